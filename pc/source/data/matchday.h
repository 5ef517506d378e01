// The match day of a competition: the competition's next fixture turned into
// the two team parts of the match settings (database teams, their set-ups,
// the players the set-ups select, group rows, tie and leg, game mode and
// codes), the home side's reserves in a one-off match, and afterwards the
// players' goals, cards, injuries and condition written into the
// statistics.
#pragma once
#include "pc/source/data/kitchoice.h"
#include "pc/source/data/tourn.h"

// Knock-out codes of round types 1-5: 3..7, else 0.
int TOURNgetKnockoutCode(Cup *t);
// 1 for stage type 4, else 7.
int TOURNsetMatchCountCode(int stageType);
// The match settings' game mode (and sub-code) from the Cup kind.
void TOURNsetMatchGameMode(Cup *t);
// The tie mode of the next match (0 none, 1 extra time, 2 penalties, 3 a
// single-match stage, 4 the second leg of a two-legged tie), decided by the
// group's in-match code when the group is at its last fixture, and each
// side's goals in the first leg (the fixture before, sides reversed).
int TOURNgetMatchTieMode(Cup *t, int firstLegGoals[2]);
// False when a team of the match cannot be loaded (reported; the match has
// no teams then).
bool TOURNsetupNextMatchTeams(Cup *t);
void TOURNrecordMatchStats(Cup *t);
// The home side's reserves: the squad players its set-up leaves out, at
// full condition; freeing takes the block off the team part.
void FETMallocReserves();
void FETMfreeReserves();
// The match day's kit choice for the two team parts of the match settings
// (the home team first), kept for the match's renderer: it draws the
// library generator for the referee. Nothing when a part has no team.
void TOURNchooseMatchKits();
const MatchKits &TOURNmatchKits();
