// Stand-in for the recording half of the match-day set-up (tracker issue
// 40 replaces it): after a counted match of a competition it clears the
// image's per-match player list and brings every squad player of both teams
// forward one match in the statistics, with the goals of the match's final
// score credited to nobody.
#pragma once
#include "pc/source/data/tourn.h"

void TOURNrecordMatchStats(Cup *t);
