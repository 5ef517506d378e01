// Falling snow and rain: a few hundred screen-facing particles in front of
// the scene. Each lives at a world position; every frame it falls, is
// projected and is spawned again at a screen edge once it leaves the view.
// Snowflakes that reach the ground lie there and fade; rain streaks
// alternate with small ripple sprites on the ground.
#pragma once
#include <cstdint>

enum {
  DROP_FLAKE = 0,
  DROP_SETTLED = 1,
  DROP_STREAK = 2,
  DROP_RIPPLE = 3,
  DROPS_MAX = 400,
};

struct WeatherDrop {
  uint8_t kind;
  uint8_t visible;
  uint16_t slot;    // the ripple's texture slot
  int32_t counter;  // fall speed (kinds 0, 2) or remaining life (1, 3)
  uint32_t colour;
};

void Drops_open();
void Drops_close();
void Drops_setKind(int kind);
void Drops_setAmount(float fraction);
void Drops_setCount(int n);
void Drops_setWetPitch(float fraction);
void Drops_draw();

// Tests: the state of the particles and the module.
int Drops_count();
int Drops_maximum();
int Drops_kindEnabled(int kind);
const WeatherDrop *Drops_drop(int index);
const float *Drops_position(int index);
int Drops_respawnAllPending();
int Drops_wetPitch();
// The module's random numbers restart from a seed.
void Drops_seed(uint32_t seed);
// Spawns one particle at an edge (0 whole view, 1 top, 2 left, 3 bottom,
// 4 right, 5 inner, 6 any side) and moves one a frame in a direction.
void Drop_spawn(int index, int edge);
void Drop_move(int index, int direction);
// The near-far interpolation by depth (0..4000).
int Drops_lerp(int nearValue, int farValue, float depth);
uint32_t Drops_lerpColour(uint32_t nearColour, uint32_t farColour, float depth);
