// The menus that decide what happens when a match stops: the full-time menu
// "OV13" (continue, replay the match, leave, quit; in a deathmatch it shows
// the bracket first), the drawn match's choice "OV28" (accept the draw,
// extra time, penalties, replay), the goal target of a replayed match of the
// goal-count game "OV27", and the deathmatch's in-match menu "OV10", the
// pause page under another id.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV13_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV28_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV27_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV10_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// The full-time menu's continue: in a deathmatch the bracket the first time,
// the next match after it; else the match ends and the front end follows.
void besc13_continue();
// The deathmatch's bracket-shown flag, cleared at every kick-off.
void besc13_clearBracketShown();
int besc13_bracketShown();
