// The one-off match's team choice "SC10": the user's team in the popup list
// "BP00" and the opponent in "BP10" (the national teams sorted by name,
// each side's flag and rank beside it); the pair goes to the tournament
// front end whenever the screen changes to anything but the main menu, and
// the curve bar stores it as the default pair or resets it.
#pragma once
#include <cstdint>

struct FEobj;
struct FEscreen;

int32_t SC10_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Side 0 sets the user's match team, side 1 the opponent's; the picture
// shows the team's flag.
void fesc10_setTeam(FEobj *flag, int side, int teamId);
// "TX01" (side 0) or "TX02" (side 1) shows the side's team's rank.
void fesc10_showRank(int side);
// Stores the pair (and on SC50 the goal count) in the configuration file.
void fesc10_savePair();
