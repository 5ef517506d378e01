// Animation records and banks: the table of 437 animation records, the
// clip registry fed from the loaded banks, scene animation groups, the
// locomotion id tables, and the clip queries the action code plans with.
#pragma once
#include <cstdint>

#include "pc/source/players/motion.h"

constexpr int ANIM_RECORDS = 437;
constexpr int ANIM_NONE = 437;        // "no animation" in the variant table
constexpr int ANIM_STAND = 321;       // default standing pose, scene animations
constexpr int ANIM_STAND_NEAR = 4;    // standing cycle near the ball, played in place of 321
constexpr int ANIM_NEUTRAL = 399;     // used for every id while no bank is loaded
constexpr int ANIM_SCENE_SLOTS = 99;
constexpr int ANIM_SCENE_GROUP = 128; // ids per scene group
constexpr int ANIM_RECORD_BYTES = 20;

enum : uint32_t {
  AR_CYCLE = 0x1,
  AR_TURNING = 0x2,
  AR_LOCO_POSITION = 0x4,
  AR_CHAIN_KEEPS_FACING = 0x8,
  AR_BUSY = 0x10,
  AR_WINDOW = 0x40,
  AR_ALWAYS = 0x80,
  AR_MIRROR = 0x8000,
  AR_CHAINED_LOOP = 0x20000,
};

// Frame codes of the queries.
enum : int32_t { AF_WINDOW = -100, AF_RELEASE = -99, AF_STRIKE = -98, AF_END = -97 };

struct AnimRecord {
  uint16_t id;
  uint16_t nextId;
  uint16_t substituteId;
  int16_t angleOffset;
  ClipRecord *clip;      // the registered clip, after preparation
  const char *clipName;  // the name inside the records block
  uint16_t fadeFrames;
  uint16_t chainFadeFrames;
  uint32_t flags;
};

struct SceneAnimEntry {
  ClipRecord *clip;  // filled at registration
  uint32_t flags;    // bit 15 mirrored
  char name[12];
};

using AnimReleaseFn = void (*)(void *controller);

// The controller's locomotion tables (straight, turning left, turning right;
// 8 styles x 11 bands), the natural speeds of the straight cycles (1/2048
// units per frame) and the variant table (6 rows x 11 bands). Set-up resolves
// them against the loaded banks; Animate_resetIdTables restores the ids.
extern int16_t Animate_cycleIds[3][8][11];
extern uint16_t Animate_naturalSpeed[8][11];
extern int16_t Animate_variantIds[6][11];
void Animate_resetIdTables();
// The controller's 16-bit tick stamps of the 32-bit match tick count: a
// stamp is reached when now is at or past it modulo 2^16, so stamps keep
// working after 65536 ticks (about 18 minutes of play).
int Animate_tickReached(uint32_t now, uint16_t stamp);
// The start request every controller start fills.
extern MotionStartRequest Animate_request;

// Set-up. Banks are BIG archives in memory; the records block is the loaded
// "aiseqs.tbi" (its first word is cleared when its records are taken).
void Animate_initMatch(const uint8_t *base, uint32_t baseSize, const uint8_t *bank, uint32_t bankSize,
                       uint8_t *records, uint32_t recordsSize, int memFlags, AnimReleaseFn release);
void Animate_reinit(uint8_t *records, uint32_t recordsSize, const uint8_t *base, uint32_t baseSize,
                    const uint8_t *bank, uint32_t bankSize);
void Animate_shutdown();
// Returns 0 when the block is refused (too short, clip table outside it).
int Animate_initTables(uint8_t *records, uint32_t recordsSize);
void Animate_prepareRecords();
void Animate_initIdTables();
void Animate_registerBanks();
int Animate_unloadBank();
int Animate_loadExtraBank(const uint8_t *bank, uint32_t size);
int Animate_unloadExtraBank();
int Animate_canLoadExtraBank();
int Animate_canUnloadBank();
int32_t Animate_registerSceneAnims(SceneAnimEntry *entries, int32_t count);
int Animate_unregisterSceneAnims(int32_t baseId);
const SceneAnimEntry *Animate_sceneEntry(int32_t id);

AnimRecord *Animate_record(int32_t id);
// The host's ball-release callback installed at set-up, or null.
AnimReleaseFn Animate_releaseHook();
ClipRecord *Animate_clipTable();
int32_t Animate_bankLoaded();
const Pose *Animate_referencePose();

// Queries.
int32_t Animate_resolveId(int32_t id);
int Animate_isResident(int32_t id);
int32_t Animate_lengthOf(int32_t id);
int32_t Animate_windowStart(int32_t id);
int32_t Animate_windowEnd(int32_t id);
int32_t Animate_strikeFrame(int32_t id);
int32_t Animate_measureSpan(int32_t id, int32_t a, int32_t b, int kindA, int kindB, int32_t *distance,
                            int32_t *direction);
int32_t Animate_ballHeightAt(int32_t id, int32_t code);
int32_t Animate_rootAngleAt(int32_t id, int32_t code);
int Animate_bonesAt(int32_t id, int32_t code, BoneMatrix out[SKELETON_BONES]);
int32_t Animate_findContactBone(int32_t id, int backwards, int8_t *dx, int8_t *dy, int8_t *dz);
int32_t Animate_startFaceTrack(int32_t track, int32_t value);
int32_t Animate_fold(int32_t angle);
