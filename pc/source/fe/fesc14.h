// The choose-sides screens "SC14".."SC18": one row per pad with the pad's
// icon on the first or the second team's side or an arrow in the middle.
// The pads move themselves (the front-end pad reader turns a pad's left and
// right into its side byte while the synchronisation phase is 1); these
// screens mirror the side bytes into the screen globals' side choices each
// frame, refuse a side whose team has no squad place left for the row, and
// restore the sides they found when left backward. SC14 is the linked
// game's, with a line per other machine (its pads on each side, its name).
// The screens differ only in their row counts: 4, 2, 4, 5 and 8.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC14_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC15_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC16_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC17_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC18_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void fesc14_updateRow(int row);
void fesc14_setArrowShapes();
void fesc14_showNetworkInfo();
// Tests: the two limits (squad places of the first and the second team; in
// the match, the match teams' players).
int fesc14_limit(int team);
// The synchronisation phase found when the screen opened, restored.
void fesc14_restorePhase();
