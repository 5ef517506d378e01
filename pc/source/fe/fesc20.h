// The championship's team choice "SC20": the user's national team from the
// fixed list "BF00" (sorted by name, with its flag and rank), and whether
// the campaign starts in the qualifying round (on to the qualifying draw
// SC21) or straight in the final round (a message, then the final-round
// draw SC22). Only the two hosts start in the final round, unless the
// keyword was typed on this visit: then any of the sixteen final-round
// teams does.
#pragma once
#include <cstdint>

struct FEobj;
struct FEscreen;

int32_t SC20_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void fesc20_setTeam(FEobj *flag, int teamId);
void fesc20_showRank();
int fesc20_startsInFinalRound(int teamId);
// Takes the pending typed character into the keyword match (once a tick).
void fesc20_checkKeyword();
// Tests: whether the keyword was typed on this visit.
int fesc20_widened();
