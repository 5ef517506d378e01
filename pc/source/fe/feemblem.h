// The waving emblem: the model "embl" (a flat mesh with the game's crest)
// shown half-transparent in front of the front-end camera, its depth
// rippled by two slowly wandering sine waves. It slides back and its
// ripples fade to flat when the main menu SC00 shows, and comes forward
// waving again when the main menu is left. A model type "WAVE" of the
// display objects. Main thread only.
#pragma once
#include <cstdint>

struct Dispobj;

// One wave: phase, amplitude and speed with the biases that pull the
// random walk of speed and amplitude back into range.
struct EmblemWave {
  int32_t phase, amplitude, speed, speedBias, amplitudeBias;
};

struct PSX_WAVING_EMBLEM {
  Dispobj *display;
  int16_t *restDepths;  // the packed depth of each vector at rest
  int32_t vectorCount;  // two per vertex
  int16_t *packed;      // per vector x, depth, y, unused: the float times 40
  float *vectors;       // per vector x, y, z
  int32_t spare;
  int16_t spareWords[6];
  float strengthMultiplier;
  EmblemWave waveA, waveB;
  int32_t wavingOn;
};

struct TAVO_WAVE_DEF {
  PSX_WAVING_EMBLEM *grid;
  Dispobj *display;
  float bounds[9];
  uint32_t objectId;
  uint32_t lastTick;
  float position[3];
  float moveStart[3], moveTarget[3];
  float home[3], away[3];
  float moveElapsed, moveDuration;
  float strength;
  float strengthStart, strengthTarget, strengthElapsed, strengthDuration;
  char lastScreen[5];
  float waveCarry;
};

struct EmblemParams {
  int32_t size;  // 8
  uint32_t objectId;
};

void *EMBLEMcreateManager();
void EMBLEMfreeManager(void *manager);
// The emblem's display object, null when the model is missing.
Dispobj *EMBLEMopen(void *manager, int kind, uint32_t objectId);
TAVO_WAVE_DEF *EMBLEMcreate(const EmblemParams *params);
void EMBLEMdestroy(TAVO_WAVE_DEF *emblem);
void EMBLEMupdate(TAVO_WAVE_DEF *emblem);
void EMBLEMdraw(TAVO_WAVE_DEF *emblem);
PSX_WAVING_EMBLEM *EMBLEMbuildGrid(Dispobj *display);
void EMBLEMsetWaving(PSX_WAVING_EMBLEM *grid, int on);
void EMBLEMwaveStep(PSX_WAVING_EMBLEM *grid);
// The manager's emblem (null before one is opened).
TAVO_WAVE_DEF *EMBLEMcurrent();

// Tests: the clock (null: the library timer) and the screen treated as
// current (null: the screen system's).
void EMBLEMsetClockForTest(uint32_t (*ticks)(), int rate);
void EMBLEMsetScreenIdForTest(const char *screen);
