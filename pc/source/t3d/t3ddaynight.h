// Day/night vertex colours: one model (the stadium) authored with palette
// indices in its vertex colours (red byte into the first colour set, green
// byte into the second, 0..15) fades between two 16-colour sets as the light
// level goes from 0 to 1. A 16 x 16 table of mixtures is rebuilt a row at a
// time and written into the object's projected-vertex colours 320 vertices a
// step, so a large model converges over a few frames at a bounded cost.
#pragma once
#include <cstdint>

struct Shape;

enum { DAYNIGHT_STEP_VERTICES = 320 };

// Selects the object, computes its flat colours and sets the tables up from
// the two colour-set shapes (the first 64 bytes of each one's pixels: 16
// colours 0xAARRGGBB). Returns 0 (the module left unset) when the object or
// a set is missing or a block cannot be had.
int T3D_initDayNight(int slot, const Shape *first, const Shape *second, int twoPalettes);
// The level 0.0..1.0 (clamped; x 256 truncated), then one update step. Does
// nothing while the module is unset or its object is gone.
void T3D_setDayNightLevel(float level);
void T3D_freeDayNight();

// Tests and tools: the module is set up, the mixture entry (row, k), the
// next vertex to update and the index byte of a vertex.
int T3D_dayNightReady();
uint32_t T3D_dayNightMixture(int row, int k);
int T3D_dayNightNextVertex();
int T3D_dayNightIndex(int vertex);
