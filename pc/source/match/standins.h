// Stand-ins for the neighbouring services the pitch and goal modules call
// before the renderer's net cloth exists (the replay is real: its header is
// included for the goal module). Each does the least its callers need; the
// real modules replace this file.
#pragma once
#include <cstdint>

#include "pc/source/present/replay.h"

// Renderer: copies the 567-byte net cloth state (stand-in: zeros).
enum { CLOTH_STATE_BYTES = 567 };
void Cloth_copyState(void *destination);
