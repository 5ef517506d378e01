// The championship's tables and knock-out rounds. "SC26" shows the full
// table of any group of the first stage (the group list "BP00" picks it; the
// user's group first, the user's flag "FL00" on his row). "SC27" shows the
// knock-out bracket: the pages "CE27" (quarter-finals), "CE28" (semi-finals)
// and "CE29" (the final) by the round being played, with the user's flag
// on his tie; SC34 is SC27 with no way back and the history cleared (the
// classic tournament's SC74 and SC75 forward to these). "SC25" (and the
// classic tournament's SC72) is the hub with the current knock-out round's
// results, "SC33" the hub with the play-off ties over two legs.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC26_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC27_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC34_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC25_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC33_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void fesc26_showGroup(int group);
void fesc27_showBracket();
void fesc25_showRound();
void fesc33_showTies();
// The title of group g of the first stage (its text id).
int fesc26_groupTitle(int group);
