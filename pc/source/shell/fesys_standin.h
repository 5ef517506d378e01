// Stand-in for the state the pad modules and the screen system read before
// its owners exist: the front end's linked-game flag (until the link layers,
// subsystem 14, keep it); the camera's heading quadrant comes from the camera system. It
// also holds the shared
// pointer record's type, which the pads fill and the input tick reads.
#pragma once
#include <cstdint>

#include "pc/source/shell/fesys.h"
#include "pc/source/present/camera.h"

struct PointerState {
  float x, y;
  uint32_t buttons;
  uint8_t moved;
};

int FESYSisLinkedGame();

// Tests and the tools set these.
void FESYSsetLinkedGame(int on);
