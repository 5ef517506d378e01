// Animation records, banks and clip queries.
//
// The records block ("aiseqs.tbi", little-endian): word 0 non-zero until the
// records are taken, word 1 the byte offset of the clip table, from byte 8
// 437 records of 20 bytes {id, next id, substitute id, angle offset, u32 byte
// offset of the clip's name, fade frames, chain fade frames, u32 flags}; the
// clip table holds 24-byte records {name[10], index, flags, 2 spare, data
// state, u32 header}, ended by a zero first name byte. The block's bytes stay
// as loaded; the records and the clip table live in native side tables.
#include "mosk/pc/sys.h"
#include "pc/source/players/animate.h"

#include "mosk/cmn/print.h"
#include "pc/source/players/face.h"
#include "mosk/cmn/math.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads the animation records and clip names from a loaded block, ties them to clips in the loaded
// banks and answers questions about them. Set-up runs through setUp in a fixed order (tables,
// banks, record measuring, reference pose, id tables), because the later steps read what the
// earlier ones filled. The state shared by set-up, bank changes and queries sits in A. Most
// queries resolve an id to a usable substitute, take its clip and sample it at a frame code. Scene
// groups get ids above those of the record table.
constexpr int32_t kBallRadius = 8;

struct AnimModule {
  AnimRecord records[ANIM_RECORDS];
  bool haveRecords = false;
  std::vector<ClipRecord> clips;  // ends with a zero-name record
  const uint8_t *base = nullptr, *bank = nullptr, *extra = nullptr;
  uint32_t baseSize = 0, bankSize = 0, extraSize = 0;
  // While this is 0, Animate_resolveId answers ANIM_NEUTRAL for any id; setUp sets it and
  // Animate_unloadBank clears it.
  int32_t bankLoaded = 0;
  Pose refPose;
  AnimRecord *defaultRecord = nullptr;
  SceneAnimEntry *scenes[ANIM_SCENE_SLOTS] = {};
  int32_t sceneCounts[ANIM_SCENE_SLOTS] = {};
  int32_t nextSlot = 0;
  AnimReleaseFn release = nullptr;
};
AnimModule A;

inline uint32_t le16(const uint8_t *p) { return (uint32_t)(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void putle32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// A clip without a header has no data to read, so it counts as no clip at all.
ClipRecord *usableClip(ClipRecord *c) { return (c && c->header) ? c : nullptr; }

// The clip a record plays once its id is resolved, or null.
ClipRecord *clipOf(int32_t id) {
  AnimRecord *r = Animate_record(id);
  return r ? usableClip(r->clip) : nullptr;
}

int mirrorOf(int32_t id) {
  AnimRecord *r = Animate_record(id);
  return (r && (r->flags & AR_MIRROR)) ? 1 : 0;
}

// Frame code to 8.8 time; negative when it fails.
int32_t codeTime(const ClipRecord *c, int32_t code) {
  // The header holds window start, window end and strike frame at offsets 8, 10 and 12. The window
  // end is stored two frames past the release, so 20 gives frame 18, or 4608 in 8.8 time. Stored
  // ends of 0 or 1 come out negative, which callers take as failure. A missing strike frame falls
  // back to the window start.
  int32_t ws = Clip_i16(c->header, 8), we = Clip_i16(c->header, 10), st = Clip_i16(c->header, 12);
  switch (code) {
  case AF_WINDOW: return ws * 256;
  case AF_RELEASE: return (we - 2) * 256;
  case AF_STRIKE: return (st >= 0 ? st : ws) * 256;
  case AF_END: return Motion_clipLength(c);
  default: return code * 256;
  }
}

} // namespace

AnimRecord *Animate_record(int32_t id) {
  if (!A.haveRecords || id < 0 || id >= ANIM_RECORDS) return nullptr;
  return &A.records[id];
}
ClipRecord *Animate_clipTable() { return A.clips.empty() ? nullptr : A.clips.data(); }
int32_t Animate_bankLoaded() { return A.bankLoaded; }
AnimReleaseFn Animate_releaseHook() { return A.release; }
const Pose *Animate_referencePose() { return &A.refPose; }

// Brings an angle into -511..512, with 1024 units to a full turn: 600 becomes (1111 & 1023) - 511
// = -424.
int32_t Animate_fold(int32_t a) { return ((a + 511) & 1023) - 511; }

// A block that cannot hold its records and clip table is an error: the
// match cannot animate a player without it. No block at all is a set-up
// without animation (the line-up and set-play tools).
int Animate_initTables(uint8_t *block, uint32_t size) {
  if (!block)
    return 0;
  // This test comes before any read of the block, as the clip table offset is read from byte 4
  // next.
  if (size < 8 + ANIM_RECORDS * ANIM_RECORD_BYTES) {
    SYS_errorhook("Animate_initTables - the records block holds %u bytes, fewer than the %d of its %d records\n",
                  size, 8 + ANIM_RECORDS * ANIM_RECORD_BYTES, ANIM_RECORDS);
    return 0;
  }
  uint32_t clipOff = le32(block + 4);
  if (clipOff < 8 + ANIM_RECORDS * ANIM_RECORD_BYTES || clipOff > size) {
    SYS_errorhook("Animate_initTables - the clip table lies outside the records block\n");
    return 0;
  }
  // The first word is cleared once the records are taken, so a set-up with the same block ends
  // here and keeps the records as already measured. After Animate_shutdown haveRecords is false,
  // and the block is parsed again even with a zero word.
  if (le32(block) == 0 && A.haveRecords) {
    Motion_markClipsUnloaded(Animate_clipTable());
    std::printf("Animate_initTables called twice\n");
    return 1;
  }
  A.clips.clear();
  uint32_t at = clipOff;
  for (; at + 24 <= size && block[at]; at += 24) {
    ClipRecord c{};
    std::memcpy(c.name, block + at, 10);
    c.clipIndex = (int16_t)le16(block + at + 10);
    c.clipFlags = (uint16_t)le16(block + at + 12);
    c.dataState = (int32_t)le32(block + at + 16);
    A.clips.push_back(c);
  }
  // The loop also stops when fewer than 24 bytes are left. That is fine if a zero byte stands
  // there, since the end mark needs just its first byte.
  if (at >= size || block[at]) {
    SYS_errorhook("Animate_initTables - the clip table runs past the records block\n");
    A.clips.clear();
    return 0;
  }
  // The end record goes in before the table's address is handed out below; a later push_back could
  // move the vector and leave that pointer dangling.
  A.clips.push_back(ClipRecord{});
  Motion_markClipsUnloaded(A.clips.data());
  for (int i = 0; i < ANIM_RECORDS; ++i) {
    const uint8_t *p = block + 8 + i * ANIM_RECORD_BYTES;
    AnimRecord &r = A.records[i];
    r.id = (uint16_t)le16(p);
    r.nextId = (uint16_t)le16(p + 2);
    r.substituteId = (uint16_t)le16(p + 4);
    r.angleOffset = (int16_t)le16(p + 6);
    uint32_t nameOff = le32(p + 8);
    // The name is not copied but points into the block, so the block must stay in memory while
    // records are prepared from it.
    r.clipName = nullptr;
    // A name must end inside the block.
    if (nameOff < size && std::memchr(block + nameOff, 0, size - nameOff)) r.clipName = (const char *)block + nameOff;
    r.clip = nullptr;
    r.fadeFrames = (uint16_t)le16(p + 12);
    r.chainFadeFrames = (uint16_t)le16(p + 14);
    r.flags = le32(p + 16);
  }
  // With this flag Animate_start treats record 184 as a gait cycle, and Animate_initIdTables
  // blanks a variant that resolves to it.
  A.records[184].flags |= AR_CYCLE;
  putle32(block, 0);
  A.haveRecords = true;
  return 1;
}

void Animate_prepareRecords() {
  if (!A.haveRecords) return;
  for (AnimRecord &r : A.records) {
    // Clips are looked up by name, so the banks must be registered first; Animate_resolveId then
    // depends on the pointer set here.
    r.clip = r.clipName ? Motion_findClip(r.clipName) : nullptr;
    if (!(r.flags & AR_ALWAYS) && !Motion_isClipResident(r.clip)) continue;
    ClipRecord *c = usableClip(r.clip);
    if (!c) continue;  // always usable but without data: nothing to measure
    Motion_lockClip(c);
    int32_t L = Motion_clipLength(c);
    int32_t ws = Clip_i16(c->header, 8), we = Clip_i16(c->header, 10);
    bool window = we >= 2 || ws >= 0;
    if (window) r.flags |= AR_WINDOW;
    if (r.fadeFrames < 6) r.fadeFrames = 6;
    // The fade-in is cut to end by the window start, though not below 6 frames, or else to half
    // the clip (L >> 9 is half the length in whole frames). A window start of 9 cuts a fade of 12
    // to 9, made even as 8. A 40 frame clip without a window limits it to 20.
    int32_t f = (window && ws > 0 && ws < r.fadeFrames) ? (ws > 6 ? ws : 6) : L >> 9;
    if (f < r.fadeFrames) r.fadeFrames = (uint16_t)(f & ~1);
    if (r.chainFadeFrames < 12) r.chainFadeFrames = 12;
    // Frames left from the release to the clip's end. With 40 frames and a stored window end of 22
    // this is 20, so a chain fade of 24 becomes 20. When there is no window, or the tail is long
    // enough for the fade, half the clip is the limit instead; a 10 frame clip then ends at 4,
    // below the usual 12.
    int32_t h = (L >> 8) - we + 2;
    if (!window || h < 0 || h >= r.chainFadeFrames) h = L >> 9;
    else if (h < 12) h = 12;
    if (h < r.chainFadeFrames) r.chainFadeFrames = (uint16_t)(h & ~1);
    Motion_unlockClip(c);
  }
}

void Animate_initIdTables() {
  // The tables are overwritten with resolved ids below, so they must start from the original ids,
  // or substitutes chosen for an earlier bank would stick.
  Animate_resetIdTables();
  for (auto &table : Animate_cycleIds)
    for (auto &row : table)
      for (int16_t &id : row) id = (int16_t)Animate_resolveId(id);
  for (int s = 0; s < 8; ++s)
    for (int b = 0; b < 11; ++b) {
      int32_t dist = 0, dir = 0;
      // Root travel over one whole straight cycle gives its natural speed. 60 units in 20 frames
      // is 3.0, or 196608 in 16.16, stored as 6144 after the shift by 5; matchedSpeed multiplies
      // by 32 to get it back.
      int32_t frames = Animate_measureSpan(Animate_cycleIds[0][s][b], 0, AF_END, 0, 0, &dist, &dir);
      // A single-key cycle (a standing pose) has no span: it does not move.
      Animate_naturalSpeed[s][b] =
          frames > 0 ? (uint16_t)(MATH_div(dist << 16, frames << 16) >> 5) : (uint16_t)0;
    }
  for (auto &row : Animate_variantIds)
    for (int16_t &id : row) {
      // ANIM_NONE lies just outside the record table, so resolving it would turn an empty entry
      // into the neutral animation.
      if (id == ANIM_NONE) continue;
      id = (int16_t)Animate_resolveId(id);
      AnimRecord *r = Animate_record(id);
      // A variant whose substitute chain ends at a cycle has no action to show;
      // Animate_playVariant then returns 0.
      if (r && (r->flags & AR_CYCLE)) id = ANIM_NONE;
    }
}

void Animate_registerBanks() {
  Motion_registerClips(Animate_clipTable(), (int32_t)A.clips.size());
  // All clips are marked unloaded first and then filled from the banks still held, so calling this
  // after a bank change drops clips of a bank that has gone.
  Motion_markClipsUnloaded(Animate_clipTable());
  if (A.base) Motion_loadBankClips(A.base, A.baseSize);
  if (A.bank) Motion_loadBankClips(A.bank, A.bankSize);
  if (A.extra) Motion_loadBankClips(A.extra, A.extraSize);
}

namespace {
void setUp(uint8_t *records, uint32_t recordsSize, const uint8_t *base, uint32_t baseSize, const uint8_t *bank,
           uint32_t bankSize) {
  Animate_initTables(records, recordsSize);
  for (int i = 0; i < ANIM_SCENE_SLOTS; ++i) A.scenes[i] = nullptr;
  A.nextSlot = 0;
  A.base = base;
  A.baseSize = base ? baseSize : 0;
  A.bank = bank;
  A.bankSize = bank ? bankSize : 0;
  A.extra = nullptr;
  A.extraSize = 0;
  A.defaultRecord = Animate_record(ANIM_STAND);
  // Must be set before Animate_initIdTables, which would otherwise resolve the whole id table to
  // ANIM_NEUTRAL.
  A.bankLoaded = 1;
  Animate_registerBanks();
  Animate_prepareRecords();
  Motion_buildReferencePose(&A.refPose);
  Animate_initIdTables();
}
} // namespace

void Animate_initMatch(const uint8_t *base, uint32_t baseSize, const uint8_t *bank, uint32_t bankSize,
                       uint8_t *records, uint32_t recordsSize, int memFlags, AnimReleaseFn release) {
  // Clears haveRecords, so the records are read afresh even from a block whose first word is
  // already zero.
  Animate_shutdown();
  Motion_createPool(69, memFlags);
  Motion_setClock(0);
  A.release = release;
  setUp(records, recordsSize, base, baseSize, bank, bankSize);
}

void Animate_reinit(uint8_t *records, uint32_t recordsSize, const uint8_t *base, uint32_t baseSize,
                    const uint8_t *bank, uint32_t bankSize) {
  // The pool and the release hook from Animate_initMatch are kept; the motion states are reset
  // before the tables they refer to are rebuilt.
  Motion_resetPool();
  setUp(records, recordsSize, base, baseSize, bank, bankSize);
}

void Animate_shutdown() {
  Motion_destroyPool();
  A.haveRecords = false;
  A.clips.clear();
  A.base = A.bank = A.extra = nullptr;
  A.baseSize = A.bankSize = A.extraSize = 0;
  A.bankLoaded = 0;
  A.defaultRecord = nullptr;
}

int Animate_unloadBank() {
  if (A.bank) {
    Motion_unloadBankClips(A.bank, A.bank + A.bankSize);
    A.bank = nullptr;
    A.bankSize = 0;
    A.bankLoaded = 0;
  }
  // While states still use bank clips the answer is 0 and the caller has to try again. The bank
  // pointer is already null by then, so a repeated call skips the removal and goes straight to
  // this test.
  if (Motion_countBankUsers() > 0) return 0;
  Animate_registerBanks();
  return 1;
}

int Animate_loadExtraBank(const uint8_t *bank, uint32_t size) {
  // A second extra bank is refused until the first is unloaded; a null bank passes this test and
  // drops the one held.
  if ((A.extra && bank) || Motion_countStaleStates() > 0) return 0;
  A.extra = bank;
  A.extraSize = bank ? size : 0;
  Animate_registerBanks();
  return 1;
}

int Animate_unloadExtraBank() {
  if (A.extra) {
    Motion_unloadBankClips(A.extra, A.extra + A.extraSize);
    A.extra = nullptr;
    A.extraSize = 0;
  }
  if (Motion_countBankUsers() > 0) return 0;
  Animate_registerBanks();
  return 1;
}

int Animate_canLoadExtraBank() { return !A.extra && Motion_countStaleStates() == 0; }
int Animate_canUnloadBank() { return !A.bank && Motion_countStaleStates() == 0; }

// Groups hold at most 128 entries, so that their ids never run into the next
// group's.
int32_t Animate_registerSceneAnims(SceneAnimEntry *entries, int32_t count) {
  if (!entries || count <= 0 || count > ANIM_SCENE_GROUP) return -1;
  // The search starts after the slot used last and wraps round, so a freed slot is not reused at
  // once and an old id is less likely to hit a new group.
  for (int i = 0; i < ANIM_SCENE_SLOTS; ++i) {
    int slot = (A.nextSlot + i) % ANIM_SCENE_SLOTS;
    if (A.scenes[slot]) continue;
    for (int32_t k = 0; k < count; ++k) {
      char n[13];
      // The name may fill all 12 bytes without a zero, hence the copy with room for one.
      std::memcpy(n, entries[k].name, 12);
      n[12] = 0;
      entries[k].clip = Motion_findClip(n);
    }
    // The array itself is kept, not a copy, so it must outlive the registration.
    A.scenes[slot] = entries;
    A.sceneCounts[slot] = count;
    A.nextSlot = (slot + 1) % ANIM_SCENE_SLOTS;
    // Slot 2 gives 437 + 2 * 128 = 693, and its entries are 693 + k.
    return ANIM_RECORDS + ANIM_SCENE_GROUP * slot;
  }
  return -1;
}

int Animate_unregisterSceneAnims(int32_t baseId) {
  int32_t rel = baseId - ANIM_RECORDS;
  // Just the base id of a group is accepted: 694 leaves a remainder of 1 and is refused.
  if (rel < 0 || rel % ANIM_SCENE_GROUP) return 0;
  int32_t slot = rel / ANIM_SCENE_GROUP;
  if (slot >= ANIM_SCENE_SLOTS || !A.scenes[slot]) return 0;
  A.scenes[slot] = nullptr;
  A.sceneCounts[slot] = 0;
  return 1;
}

const SceneAnimEntry *Animate_sceneEntry(int32_t id) {
  int32_t rel = id - ANIM_RECORDS;
  if (rel < 0) return nullptr;
  int32_t slot = rel / ANIM_SCENE_GROUP, k = rel % ANIM_SCENE_GROUP;
  if (slot >= ANIM_SCENE_SLOTS || !A.scenes[slot] || k >= A.sceneCounts[slot]) return nullptr;
  return &A.scenes[slot][k];
}

// Substitutes are followed a few steps at most; an id outside the table or
// a chain that never reaches a resident clip ends at the neutral animation.
int32_t Animate_resolveId(int32_t id) {
  if (!A.bankLoaded) return ANIM_NEUTRAL;
  for (int step = 0; step < 8; ++step) {
    AnimRecord *r = Animate_record(id);
    if (!r) return ANIM_NEUTRAL;
    // A record flagged AR_ALWAYS is accepted even without clip data, so users of the result still
    // have to check the clip.
    if ((r->flags & AR_ALWAYS) || Motion_isClipResident(r->clip)) return id;
    id = r->substituteId;
  }
  return ANIM_NEUTRAL;
}

int Animate_isResident(int32_t id) {
  AnimRecord *r = Animate_record(id);
  return r && ((r->flags & AR_ALWAYS) || Motion_isClipResident(r->clip));
}

int32_t Animate_lengthOf(int32_t id) {
  ClipRecord *c = clipOf(Animate_resolveId(id));
  return c ? Motion_clipLength(c) >> 8 : 0;
}

// Unlike Animate_lengthOf, the window and strike queries do not follow substitutes; an id without
// a usable clip gives -1, so resolve it first.
int32_t Animate_windowStart(int32_t id) {
  ClipRecord *c = clipOf(id);
  return c ? Clip_i16(c->header, 8) : -1;
}

int32_t Animate_windowEnd(int32_t id) {
  ClipRecord *c = clipOf(id);
  if (!c) return -1;
  int32_t we = Clip_i16(c->header, 10);
  return we > 1 ? we - 2 : -1;
}

int32_t Animate_strikeFrame(int32_t id) {
  ClipRecord *c = clipOf(id);
  if (!c) return -1;
  int32_t s = Clip_i16(c->header, 12);
  return s >= 0 ? s : Clip_i16(c->header, 8);
}

int32_t Animate_measureSpan(int32_t id, int32_t a, int32_t b, int kindA, int kindB, int32_t *distance,
                            int32_t *direction) {
  id = Animate_resolveId(id);
  *distance = *direction = 0;
  ClipRecord *c = clipOf(id);
  if (!c) return -1;
  Motion_lockClip(c);
  int32_t ta = codeTime(c, a), tb = codeTime(c, b);
  // A code that fails or a span running backwards gives -1, with distance and direction left at 0.
  if (ta < 0 || tb < 0 || tb < ta) {
    Motion_unlockClip(c);
    return -1;
  }
  int m = mirrorOf(id);
  Point3 P, Q;
  // A non-zero kind samples the ball's point instead of the root, so a span can run from the
  // player to the ball. The distance is the straight line between both ends, not the path.
  if (kindA) Motion_keyBallPoint(c, ta, m, &P);
  else Motion_keyRootPoint(c, ta, m, &P);
  if (kindB) Motion_keyBallPoint(c, tb, m, &Q);
  else Motion_keyRootPoint(c, tb, m, &Q);
  *distance = MATH_length(std::abs(Q.x - P.x) >> 16, std::abs(Q.z - P.z) >> 16);
  if (*distance != 0)
    *direction = Animate_fold(MATH_atan2(Q.x - P.x, Q.z - P.z) + Animate_record(id)->angleOffset);
  Motion_unlockClip(c);
  return (tb - ta) >> 8;
}

int32_t Animate_ballHeightAt(int32_t id, int32_t code) {
  id = Animate_resolveId(id);
  ClipRecord *c = clipOf(id);
  if (!c) return -1;
  int32_t t = codeTime(c, code);
  if (t < 0) return -1;
  Point3 P;
  Motion_keyBallPoint(c, t, mirrorOf(id), &P);
  // Takes off the ball's radius: a centre at 20 units gives 12, and one at 5 gives 0. That leaves
  // -1 free to mean failure.
  int32_t h = P.y - (8 << 16);
  return h < 0 ? 0 : h >> 16;
}

int32_t Animate_rootAngleAt(int32_t id, int32_t code) {
  id = Animate_resolveId(id);
  ClipRecord *c = clipOf(id);
  // 1024 lies outside the range of Animate_fold, so it cannot be mistaken for an angle.
  if (!c) return 1024;
  int32_t t = codeTime(c, code);
  if (t < 0) return 1024;
  return Animate_fold(Motion_keyAngle(c, t, mirrorOf(id)) + Animate_record(id)->angleOffset);
}

int Animate_bonesAt(int32_t id, int32_t code, BoneMatrix out[SKELETON_BONES]) {
  id = Animate_resolveId(id);
  ClipRecord *c = clipOf(id);
  if (!c) return 0;
  int32_t t = codeTime(c, code);
  if (t < 0) return 0;
  // The pose is built at the origin, so the bone positions are relative to the clip's start.
  Point3 origin{0, 0, 0};
  Pose pose;
  Motion_bonesAtTime(c, &origin, t, mirrorOf(id), Animate_record(id)->angleOffset, out, &pose);
  return 1;
}

// The search for the contact bone's movement is bounded by the clip; a bone
// that never moves reports a zero velocity.
int32_t Animate_findContactBone(int32_t id, int backwards, int8_t *dx, int8_t *dy, int8_t *dz) {
  *dx = *dy = *dz = 0;
  int32_t s = Animate_strikeFrame(Animate_resolveId(id));
  if (s < 0) return -1;
  BoneMatrix m[SKELETON_BONES];
  if (!Animate_bonesAt(id, s, m)) return -1;
  int32_t d = 0, dir = 0;
  // Root at the first frame to ball at the strike; the next lines turn length and direction back
  // into an x, z point in the space of the bones.
  Animate_measureSpan(id, 0, s, 0, 1, &d, &dir);
  int32_t tx = Motion_fixMul(MATH_sin(dir), d << 16) >> 16;
  int32_t tz = Motion_fixMul(MATH_cos(dir), d << 16) >> 16;
  // Animate_ballHeightAt took the radius off, so it is added again to get the ball's centre.
  int32_t ty = Animate_ballHeightAt(id, s) + kBallRadius;
  int best = 0;
  uint32_t bestLen = 30000;
  bool found = false;
  for (int k = 0; k < SKELETON_BONES; ++k) {
    int64_t ex = (m[k].t[0] >> 16) - tx, ey = (m[k].t[1] >> 16) - ty, ez = (m[k].t[2] >> 16) - tz;
    uint64_t sq = (uint64_t)(ex * ex + ey * ey + ez * ez);
    // The square root takes 32 bits, so a larger sum is capped rather than wrapped to a small
    // distance.
    uint32_t len = MATH_isqrt(sq > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)sq);
    // The first bone is taken whatever its distance, so there is a result even if no bone is
    // within 30000.
    if (!found || len < bestLen) {
      if (len < bestLen || !found) {
        best = k;
        bestLen = len;
        found = true;
      }
    }
  }
  // Copied out because Animate_bonesAt overwrites m in the search below.
  int32_t P[3] = {m[best].t[0] >> 16, m[best].t[1] >> 16, m[best].t[2] >> 16};
  int32_t lastFrame = Animate_lengthOf(id);
  for (int32_t step = 4;; step += 4) {
    int32_t f = backwards ? s - step : s + step;
    if (f < 0 || f > lastFrame) break;
    if (!Animate_bonesAt(id, f, m)) break;
    int32_t Q[3] = {m[best].t[0] >> 16, m[best].t[1] >> 16, m[best].t[2] >> 16};
    if (Q[0] == P[0] && Q[1] == P[1] && Q[2] == P[2]) continue;
    int32_t v[3];
    // Both cases give movement per frame forwards in time: x at 30 on the strike and 10 four
    // frames earlier is (30 - 10) / 4 = 5. Division drops fractions, so 3 units over 4 frames give
    // 0.
    for (int i = 0; i < 3; ++i) v[i] = backwards ? (P[i] - Q[i]) / (s - f) : (Q[i] - P[i]) / (f - s);
    auto clamp8 = [](int32_t x) { return (int8_t)(x < -128 ? -128 : x > 127 ? 127 : x); };
    *dx = clamp8(v[0]);
    *dy = clamp8(v[1]);
    *dz = clamp8(v[2]);
    break;
  }
  return best;
}

int32_t Animate_startFaceTrack(int32_t track, int32_t value) {
  // Reads the clip of the latest start request, which all controllers share, so call this right
  // after the start it belongs to.
  const ClipRecord *c = Animate_request.clip;
  if (!c) return -3;
  FaceRequest r{(uint8_t)c->name[9], value, 0};
  return Face_playTrack(track, &r);
}
