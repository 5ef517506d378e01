// The front end's player viewer state the player renderer reads. Stand-in
// until the front end's player viewer draws its figure through the player
// renderer: a plain record that only tests set yet.
#pragma once
#include <cstdint>

struct PlayerViewerState {
  int32_t mode;       // bit 0: the viewer draws through the player renderer
  int32_t quality;    // 2 or 4: the one level of detail the viewer shows
  int32_t teamId;     // its team wears every kit bank
  uint8_t player[56]; // the viewer's copy of the shown player's PlayerInfo
};

PlayerViewerState *PlayerViewer_state();
// The viewer uses the player renderer (mode bit 0).
bool PlayerViewer_active();
