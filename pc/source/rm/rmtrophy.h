// The trophy of a cup presentation: one model on bone 0, textured from
// its own layout and shapes, placed each frame by the matrix the pose of
// the player holding it gives; with the software driver drawn among that
// player's faces.
#pragma once

// Match resource list entries of the trophy.
enum { TROPHY_MODEL = 59, TROPHY_SHAPES = 73, TROPHY_LAYOUT = 74 };

struct TrophyState {
  int slot;      // object slot
  int attached;  // drawn inside the holder this frame
};

// Draws from the render state's trophy pose: shown while posed, with its
// bone-0 matrix.

void Trophy_setResources();
void Trophy_open();
void Trophy_close();
void Trophy_draw();
void Trophy_attach();
const TrophyState &Trophy_state();
