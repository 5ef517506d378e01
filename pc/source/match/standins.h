// The neighbouring services the goal module calls: the replay (its header
// included for the goal module) and the renderer's net cloth.
#pragma once
#include <cstdint>

#include "pc/source/present/replay.h"

// Renderer (the net cloth, pc/source/rm/rmgoals.cpp): copies its 567-byte
// state (zeros before the goals open).
enum { CLOTH_STATE_BYTES = 567 };
void Cloth_copyState(void *destination);
