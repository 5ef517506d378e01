// The zone manager: the dirty rectangles of a 2D picture composed in a
// memory window. Each flip copies the zones of this frame and the last one
// to the display page as pieces that never overlap, then calls the redraw
// function for this frame's zones. Main thread only.
#pragma once
#include <cstdint>

// All coordinates inclusive.
struct Zone {
  int32_t left, top, right, bottom;
};

using ZoneRedrawFn = void (*)();

void ZONE_init(ZoneRedrawFn redraw, int n);
void ZONE_new();
void ZONE_add(int x, int y);
void ZONE_addrect(int x, int y, int width, int height);
void ZONE_reset();
void ZONE_flip();

// Builds the copy list of the current and the previous frame's zones (what
// ZONE_flip copies) and returns it with its count.
const Zone *ZONE_copylist(int *count);
// The zones of the frame being built.
const Zone *ZONE_current(int *count);
// Tests: frees the block.
void ZONE_shutdown();
