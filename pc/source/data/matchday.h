// The match day of a competition: the competition's next fixture turned into
// the two team parts of the match settings (database teams, their set-ups,
// the players the set-ups select, group rows, tie and leg, game mode and
// codes), the home side's reserves in a one-off match, and afterwards the
// players' goals, cards, injuries and condition written into the
// statistics.
#pragma once
#include "pc/source/data/tourn.h"

// Knock-out codes of round types 1-5: 3..7, else 0.
int TOURNgetKnockoutCode(Cup *t);
// 1 for stage type 4, else 7.
int TOURNsetMatchCountCode(int stageType);
// The match settings' game mode (and sub-code) from the Cup kind.
void TOURNsetMatchGameMode(Cup *t);
// False when a team of the match cannot be loaded (reported; the match has
// no teams then).
bool TOURNsetupNextMatchTeams(Cup *t);
void TOURNrecordMatchStats(Cup *t);
// The home side's reserves: the squad players its set-up leaves out, at
// full condition; freeing takes the block off the team part.
void FETMallocReserves();
void FETMfreeReserves();
