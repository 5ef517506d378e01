// The one-pad side select over a training match ("OV21"): the front end's
// SC61 row, tick and side bytes, letting the player hand the training match
// to another pad. It opens with the match's current pad chosen; back hands
// the pad chosen at the opening (or at the last confirmed start) back to
// the match; leaving re-attaches the match's controllers.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV21_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void besc21_tick();
void besc21_showPad(int pad, int padType, int chosen);
void besc21_clearSides();
// Tests: the chosen pad and the saved choice (255 none).
int besc21_chosen();
int besc21_savedChoice();
