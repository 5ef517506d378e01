// Stand-in for the screen-system state and the match state that the pad
// modules read, until the screen system, the camera system and the match
// core exist: back-end mode, the front end's linked-game flag, the current
// pad of the screen, the shared pointer record, the camera's heading
// quadrant and the match's paused flag.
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
