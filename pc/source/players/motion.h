// Animation layers and their clips: the motion-state pool and clip registry,
// layer chains with cross-fades and frame events, layer sampling, the
// four-frame decode ring, and direct access to clip key frames.
//
// Time is counted in 8.8 frames (256 = one frame = one match tick); a clip has
// a key frame every 2 frames (every 4 for half-rate clips).
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"
#include "pc/source/players/skeleton.h"

// Clip header (little-endian; byte offsets from the header start):
//   +2 offset of the first key frame, +6 key count, +8 window start frame
//   (-1 none), +10 window end frame, +12 strike frame (-1 none), +14 flags
//   (bit 0 half rate, bit 15 key frames stored whole), +16 channels per key
//   frame (the nine whole values included; 85 or more: a single frame),
//   +20 position mask, +24 rotation mask (32-bit each), +45 one delta width
//   per channel after the ninth.
constexpr int CLIP_MASKS_END = 28;
constexpr int CLIP_WIDTHS = 45;
constexpr int CLIP_SINGLE_FRAME_CHANNELS = 85;
// A decode buffer holds the size word, the nine whole values and the
// channels: 84 words, so a packed clip has at most 83 channels.
constexpr int FRAME_BUFFER_WORDS = 84;
constexpr int CLIP_MAX_PACKED_CHANNELS = FRAME_BUFFER_WORDS - 1;

int32_t Clip_u16(const uint8_t *header, int offset);
int32_t Clip_i16(const uint8_t *header, int offset);
// Checks a clip's data against its size: header, masks, widths, every key
// frame record. Returns null when sound, else the reason.
const char *Clip_validate(const uint8_t *data, uint32_t size);

struct ClipRecord {
  char name[10];      // NUL-padded; the tenth byte is the clip's face track
  int16_t clipIndex;
  uint16_t clipFlags; // bit 15: data not resident
  int32_t dataState;  // -1 no data, 0 data taken from a bank
  const uint8_t *header;
  uint32_t dataSize;  // bytes of the clip's data in its bank
};

struct FrameRing {
  ClipRecord *clip;
  int16_t clipId;  // -1 none
  int16_t first;   // oldest frame held
  int16_t next;    // next frame to decode
  int16_t head;    // ring position of frame first
  int16_t tail;    // ring position for the next decoded frame
  const uint8_t *raw[4];
  const uint8_t *decoded[4];
  uint8_t buffers[4][FRAME_BUFFER_WORDS * 2];
};

struct MotionState;
using MotionEventFn = void (*)(MotionState *layer);

enum : uint32_t {
  MF_MIRROR = 0x1,
  MF_FADING_IN = 0x2,
  MF_LOOP = 0x4,
  MF_ENDED = 0x10,
  MF_HAS_FADED = 0x20,
  MF_FADING_OUT = 0x40,
  MF_BLENDING_IN = 0x80,
  MF_FROZEN = 0x100,
  MF_NO_ROOT_X = 0x200,
  MF_NO_ROOT_Z = 0x400,
  MF_RUN_PAST_END = 0x800,
  MF_FACING = 0x1000,
  MF_CONTINUOUS = 0x2000,
  MF_EV_WINDOW = 0x4000,
  MF_EV_RELEASE = 0x8000,
  MF_IN_WINDOW = 0x10000,
  MF_EV_WRAP = 0x20000,
  MF_WINDOW_PASSED = 0x40000,
  MF_EV_TICK = 0x80000,
  MF_IN_USE = 0x80000000u,
};

struct MotionState {
  MotionState *prev;
  MotionState *next;
  int16_t spineTurnX;
  int16_t spineTurnZ;
  uint32_t flags;
  int32_t eventTime;
  int32_t time;
  int32_t keyIndex;
  int32_t keyFraction;
  int32_t lastClock;
  int32_t length;
  int32_t nextEvent;
  int32_t weight;
  int32_t weightRate;
  int32_t speed;
  int16_t cacheFlags;
  int16_t angle;
  int16_t rootTurn;
  int32_t cosAngle;
  int32_t sinNegAngle;
  int32_t ballX, ballY, ballZ;
  int32_t rootX, rootY, rootZ;
  int32_t prevClipRootX, prevClipRootY, prevClipRootZ;
  int32_t clipRootX, clipRootY, clipRootZ;
  ClipRecord *clip;
  void *owner;
  MotionEventFn eventFn;
  const uint8_t *keyA;
  const uint8_t *keyB;
  FrameRing ring;
  int32_t releasePending;  // freed by its own callback: returned after the advance
  int32_t binds;           // counts binds, so an advance sees its callback restart the layer
};

struct MotionStartRequest {
  ClipRecord *clip;
  uint32_t reqFlags;
  int32_t startTime;
  void *owner;
  MotionEventFn eventFn;
  int16_t angle;
  int32_t rootX, rootY, rootZ;
};

struct MotionPool {
  int32_t totalStates;
  int32_t freeCount;
  MotionState *freeList;
  MotionState *states;
  int32_t clipCount;
  ClipRecord *clips;
  int32_t clock;
  uint32_t spareWord;
  uint32_t blending;
  int32_t staleUsers;
  int32_t hashSlots;
  int32_t probeStep;
  int16_t *hash;
  Pose refPose;
};

const MotionPool &Motion_pool();

// Pool and registry.
void Motion_createPool(int32_t count, int memFlags);
void Motion_resetPool();
void Motion_destroyPool();
void Motion_createHash(int32_t count, int memFlags);
void Motion_destroyHash();
void Motion_clearHash();
int32_t Motion_log2Ceil(int32_t count);
void Motion_setClock(int32_t time);
void Motion_advanceClock(int32_t delta);
void Motion_setBlending(uint32_t on);
void Motion_setSpare(uint32_t value);
void Motion_registerClips(ClipRecord *table, int32_t capacity);
uint32_t Motion_hashName(const char *name);
int32_t Motion_hashProbe(int32_t slot);
int Motion_hashInsert(ClipRecord *clip);
ClipRecord *Motion_findClip(const char *name);
ClipRecord *Motion_findClipHashed(const char *name);
ClipRecord *Motion_getClip(int32_t n);
void Motion_markClipsUnloaded(ClipRecord *table);
int32_t Motion_loadBankClips(const uint8_t *bank, uint32_t size);
void Motion_unloadBankClips(const uint8_t *bankStart, const uint8_t *bankEnd);
int32_t Motion_countStaleStates();
int32_t Motion_countBankUsers();
void Motion_buildReferencePose(Pose *pose);
FrameRing *Motion_objectCache(int32_t object, int32_t layer);

// Bank directories (BIG archives in memory, big-endian).
void Bank_startWalk(const uint8_t *bank, uint32_t size);
const char *Bank_nextEntry(const uint8_t **data, uint32_t *size);
int Bank_nameCompare(const char *a, const char *b, int n);

// Layers.
MotionState *Motion_alloc();
MotionState *Motion_pushLayer(MotionState *layer);
MotionState *Motion_free(MotionState *layer);
void Motion_dropFadedLayers(MotionState *layer);
void Motion_trimChain(MotionState **chain);
void Motion_bindClip(MotionState *layer, const MotionStartRequest *request);
MotionState *Motion_start(MotionState **chain, const MotionStartRequest *request);
MotionState *Motion_crossFade(MotionState **chain, const MotionStartRequest *request, int32_t fade);
void Motion_updateWindowEvents(MotionState *layer);
void Motion_advance(MotionState **link);
void Motion_advanceChain(MotionState **chain);
void Motion_setSpineTurnX(MotionState *layer, int16_t angle);
void Motion_setSpineTurnZ(MotionState *layer, int16_t angle);
void Motion_setSpeed(MotionState *layer, int32_t speed);
void Motion_setAngle(MotionState *layer, int32_t angle);
void Motion_setRootPosition(MotionState *layer, const Point3 *point);

// Layer sampling.
int32_t Motion_fixMul(int32_t a, int32_t b);
int32_t Motion_fixMul2(int32_t a, int32_t b);
void Motion_updateKeyPair(MotionState *layer);
const uint8_t *Motion_keyFrame(MotionState *layer, int32_t n);
void Motion_interpolateRoot(MotionState *layer, int noIntegration);
void Motion_getRootPosition(MotionState *layer, Point3 *out);
int32_t Motion_getRootHeight(MotionState *layer);
void Motion_ballPoint(MotionState *layer, Point3 *out, int32_t scale);
void Motion_computeBallPoint(MotionState *layer, int32_t scale);
void Motion_interpolateAngle(MotionState *layer);
int32_t Motion_currentAngle(MotionState *layer);
int32_t Motion_frameTag(MotionState *layer);
// Motion_frameTag read in place while the layer's key pair is current (the
// recorder asks for it for every figure every tick); otherwise the call,
// which brings the pair up to date first.
inline int32_t Motion_frameTagOf(MotionState *layer) {
  if (layer && (layer->cacheFlags & 8) && layer->clip && layer->clip->header) {
    const int32_t tag = int16_t(uint16_t(layer->keyA[2] | layer->keyA[3] << 8));
    return (layer->flags & MF_MIRROR) ? int32_t(Skeleton_mirrorTag(uint32_t(tag))) : tag;
  }
  return Motion_frameTag(layer);
}
void Motion_keyPhases(MotionState *layer, int32_t *a, int32_t *b);
int32_t Motion_evaluateBase(MotionState *layer, Pose *pose);
void Motion_blendLayer(MotionState *layer, Pose *pose, int16_t turns[2], int32_t weight);
int32_t Motion_evaluatePose(MotionState *head, Pose *pose);
int32_t Motion_evaluateTopLayer(MotionState *head, Pose *pose);
void Motion_buildSkeleton(MotionState *head, BoneMatrix out[SKELETON_BONES], Pose *pose);

// Clip access without a layer.
const uint8_t *Motion_firstFrame(const ClipRecord *clip);
const uint8_t *Motion_skipFrames(const uint8_t *record, int32_t n);
const uint8_t *Motion_keyFrameRecord(const ClipRecord *clip, int32_t n);
int32_t Motion_clipLength(const ClipRecord *clip);
int32_t Motion_keyAngle(const ClipRecord *clip, int32_t time, int mirror);
void Motion_keyRootPoint(const ClipRecord *clip, int32_t time, int mirror, Point3 *out);
void Motion_keyBallPoint(const ClipRecord *clip, int32_t time, int mirror, Point3 *out);
void Motion_sampleFrame(ClipRecord *clip, int32_t time, int mirror, int32_t angle, Pose *pose, FrameRing *ring);
void Motion_blendFrame(ClipRecord *clip, int32_t time, int mirror, int32_t angle, Pose *pose, int32_t weight,
                       FrameRing *ring);
void Motion_bonesAtTime(ClipRecord *clip, const Point3 *origin, int32_t time, int mirror, int32_t angle,
                        BoneMatrix out[SKELETON_BONES], Pose *pose);
int32_t Motion_matchPhase(const ClipRecord *clip, int mirror, int whole, int32_t a, int32_t b, int32_t n);
void Motion_phaseAlignedStart(MotionStartRequest *request, MotionState *layer);
const uint8_t *Motion_lockClip(ClipRecord *clip);
void Motion_unlockClip(ClipRecord *clip);
int Motion_isClipResident(const ClipRecord *clip);
// Channels are little-endian 16-bit values; out and previous may be equal.
void Motion_undeltaFrame(uint8_t *out, const uint8_t *previous, const uint8_t *packed, const uint8_t *widths,
                         int32_t count);

// The four-frame decode ring.
void Motion_bindFrameRing(FrameRing *ring, ClipRecord *clip);
const uint8_t *Motion_fetchFrame(FrameRing *ring, int32_t n);
