// Face animation: short tracks of facial values for a few actors, with
// looping, queued follow-up tracks and fades, blended per actor.
#pragma once
#include <cstdint>

struct FaceState {
  FaceState *next;
  const uint8_t *track;
  const uint8_t *frame;
  int16_t *values;  // word 0 a size, words 1..n the current pose
  int16_t *deltas;  // word 0 the buffer size, words 1..n the change to the next frame
  int16_t weight;   // 4096 = 1.0
  int16_t weightStep;
  int16_t phase;
  uint16_t frameIndex;
  uint16_t flags;   // bit 0 loop, bit 1 ended, bit 2 fading in, bit 3 follow-up queued
  int32_t frameDuration;
  int32_t nextFrameTime;
  int32_t queuedTrack;
  int32_t queuedFade;
  int32_t queuedFlags;
};

struct FaceRequest {
  int32_t track;
  int32_t fade;   // 0 = no fade
  int32_t flags;  // bit 0 loop, bit 3 queue behind the current track
};

void Face_init(int32_t values, int32_t states, int32_t actors, int memFlags);
void Face_destroy();
void Face_enable(int32_t flag);
int32_t Face_reset();
void Face_resetData();
// Registers a face data block of the given size; a block that does not
// match the module (value count, bounds, widths) is refused with -1.
int32_t Face_addData(const uint8_t *block, uint32_t size);
int32_t Face_removeData(const uint8_t *block);
const uint8_t *Face_findTrack(int32_t id);
void Face_loadNeutral();
void Face_getNeutral(int16_t *destination);
int32_t Face_playTrack(int32_t actor, const FaceRequest *request);
int32_t Face_setTrackSpeed(int32_t actor, int32_t speed);
void Face_advance(int32_t ticks);
void Face_restartAll();
int32_t Face_sampleTrack(int32_t actor, int16_t *destination);
int32_t Face_actorActive(int32_t actor);
int32_t Face_trackEnded(int32_t actor);
