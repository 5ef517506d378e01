// Stand-in for the state the pad modules and the screen system read before
// its owners exist: the front end's linked-game flag (until the link layers
// keep it), the camera's heading quadrant and the match's paused flag. It
// also holds the shared pointer record's type, which the pads fill and the
// input tick reads.
#pragma once
#include <cstdint>

#include "pc/source/shell/fesys.h"

struct PointerState {
  float x, y;
  uint32_t buttons;
  uint8_t moved;
};

int FESYSisLinkedGame();
int Camera_exists();
int Camera_getHeadingQuadrant();
// Bit 11 of the match state's flag word.
int Match_isPaused();

// Tests and the tools set these.
void FESYSsetLinkedGame(int on);
void Camera_setHeadingQuadrant(int exists, int quadrant);
void Match_setPaused(int on);
