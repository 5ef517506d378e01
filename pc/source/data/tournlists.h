// The database's id lists filled from a tournament: the squads of its
// entrants, its teams, the teams flagged in its image, one group's teams.
#pragma once
#include "pc/source/data/tourn.h"

// Each clears and fills its list and gives the count.
int TOURNlistAllPlayers(Cup *t);
int TOURNlistTeams(Cup *t);
int TOURNlistFlaggedTeams(Cup *t);
int TOURNlistGroupTeams(Cup *t, int group);
