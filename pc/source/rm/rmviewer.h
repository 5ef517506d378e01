// The front end's player viewer's record that the player renderer reads
// (kept by the viewer, pc/source/fe/feplayer.cpp): while mode bit 0 is set
// the renderer loads and draws the viewer's one person at the one level of
// detail it names, in its team's kits.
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
