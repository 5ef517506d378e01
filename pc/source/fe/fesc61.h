// The one-pad side select "SC61": the training match is played by one pad.
// The screen shows one row: an arrow while no pad is chosen, the chosen
// pad's icon once a pad has been pushed towards the team. The pads move
// their own side bytes while the synchronisation phase is 1; the screen
// keeps at most one of them on side 1 (the chosen pad stays chosen while it
// stays there; any other pad's push is undone in the same tick; the lowest
// pad pushed is taken when none is chosen). Leaving hands the chosen pad to
// the match as its only pad, on side 0, and records it as the one-pad slot.
#pragma once
#include <cstdint>

struct FEscreen;

enum { FESC61_PADS = 20, FESC61_NONE = 255 };

int32_t SC61_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void fesc61_tick();
void fesc61_showPad(int pad, int padType, int chosen);
void fesc61_clearSides();
// The chosen pad (255 none).
int fesc61_chosen();

// Takes the row's place from the layout (the arrow's x at the opening).
void fesc61_openRow();
// The row's display and the side bytes shared with the match's twin: one
// tick over the chosen pad (returns the new choice).
int fesc61_keepOnePad(int chosen);
// Side byte r of the controller side record (4 pads per machine).
int fesc61_side(int pad);
void fesc61_setSide(int pad, int side);
