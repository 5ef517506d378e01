// The motion-state pool, the clip registry with its hash, bank directories
// and the reference pose.
#include "pc/source/players/motion.h"

#include "mosk/cmn/print.h"
#include "pc/source/players/face.h"
#include "mosk/cmn/math.h"
#include "mosk/cmn/mem.h"

#include <cstring>

// Owns the one pool that holds layer records, the clip table, its name hash and the clock. The
// pool and hash come first, then the clip table is registered, and then banks are loaded: the walk
// over a bank's directory yields names, the hash finds their clips, and data that passes
// validation is attached by pointer. Clips therefore point into bank memory. Bit 0x8000 in a
// clip's flags means its data is not loaded, and staleUsers counts the layers still bound to such
// clips.
MotionPool g_motionPool;  // shared with the layer and sampling files

namespace {

// Indexed by the log2 of the slot count, hence 16 entries for the cap of 15. The steps are odd,
// which Motion_hashProbe relies on.
const int32_t kProbeSteps[16] = {1, 1, 3, 5, 9, 29, 51, 125, 245, 507, 1017, 2025, 4041, 8189, 16359, 32765};

struct BankWalk {
  const uint8_t *bank = nullptr;
  uint32_t size = 0;
  uint32_t dirEnd = 0;
  uint32_t cursor = 0;  // 0 before the first entry
};
// There is one walk at a time: starting another, even inside a loop over entries, loses the first
// one's place.
BankWalk s_walk;

MotionPool &pool() { return g_motionPool; }

// Bank directories are big-endian, while the clip fields read by Clip_u16 and Clip_i16 are
// little-endian.
inline uint32_t be32(const uint8_t *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

inline int foldUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline int foldLower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

} // namespace

const MotionPool &Motion_pool() { return g_motionPool; }

int32_t Clip_u16(const uint8_t *h, int off) { return (uint16_t)(h[off] | (h[off + 1] << 8)); }
int32_t Clip_i16(const uint8_t *h, int off) { return (int16_t)(uint16_t)(h[off] | (h[off + 1] << 8)); }

namespace {

// Each rotation channel of a decoded key frame must hold a quaternion near
// unit length (1.0 = 256 in a key): 0.5 to 1.41. The pose maths and their
// renormaliser take nothing longer; a damaged bank's keys can be 128 long.
bool keyRotationsSound(const uint8_t *header, const uint8_t *key) {
  uint32_t pm = Skeleton_positionMask(header) & 0xFFFFu, rm = Skeleton_rotationMask(header) & 0xFFFFu;
  // Skips the 2-byte record length, nine 16-bit channels and three 16-bit values for each bone in
  // the position mask.
  const uint8_t *q = key + 20 + 6 * __builtin_popcount(pm);
  for (int bone = 0; bone < SKELETON_BONES; ++bone) {
    if (!(rm & (1u << bone))) continue;
    int64_t sum = 0;
    for (int c = 0; c < 4; ++c) {
      int64_t v = Clip_i16(q, 2 * c);
      sum += v * v;
    }
    // In squared key units 1.0 is 65536, so the limits are 128 squared and twice 65536.
    if (sum < 16384 || sum > 131072) return false;
    // Only bones in the rotation mask have a quaternion stored, so the pointer moves for those
    // alone.
    q += 8;
  }
  return true;
}

} // namespace

// Returns null for an acceptable clip, otherwise the reason as text. The sizes are checked before
// any frame is decoded, since decoding follows the record lengths and delta widths.
const char *Clip_validate(const uint8_t *data, uint32_t size) {
  if (!data || size < CLIP_MASKS_END) return "header too short";
  int32_t channels = Clip_u16(data, 16);
  int32_t keys = Clip_u16(data, 6);
  uint32_t first = (uint32_t)Clip_u16(data, 2);
  bool whole = (Clip_u16(data, 14) & 0x8000) != 0;
  bool single = channels >= CLIP_SINGLE_FRAME_CHANNELS;
  if (channels < Skeleton_channelsFor(Skeleton_positionMask(data), Skeleton_rotationMask(data)))
    return "fewer channels than the bone masks need";
  if (keys < 1) return "no key frames";
  int frames = single ? 1 : keys;
  int32_t packedBits = 0;
  if (!whole && !single) {
    if (channels > CLIP_MAX_PACKED_CHANNELS) return "packed clip with more channels than a decode buffer holds";
    if ((uint32_t)(CLIP_WIDTHS + channels - 9) > size) return "delta widths past the data";
    for (int c = 0; c < channels - 9; ++c) {
      int w = data[CLIP_WIDTHS + c];
      if (w > 16) return "delta width above 16";
      packedBits += w;
    }
  }
  if (first < CLIP_MASKS_END || first >= size) return "first key frame outside the data";
  uint32_t wholeBytes = 2 + 2 * (uint32_t)channels;
  // Nine full channels follow the length word, then the packed deltas with one or two words to
  // spare: 100 bits fill 7 words and 8 are asked for, 36 bytes in all.
  uint32_t packedBytes = 20 + 2 * (2 + (uint32_t)packedBits / 16);
  uint32_t at = first;
  for (int k = 0; k < frames; ++k) {
    uint32_t need = (k == 0 || whole || single) ? wholeBytes : packedBytes;
    // The length word itself must lie inside the data before it is read.
    if (at + 2 > size) return "key frame record past the data";
    uint32_t rec = (uint32_t)Clip_u16(data, (int)at);
    if (at + need > size) return "key frame record past the data";
    // The last record's length leads nowhere, so it is not tested. For the others, a length of at
    // least the content also keeps the walk moving forward.
    if (k + 1 < frames) {
      if (rec < need) return "key frame record smaller than its content";
      at += rec;
    }
  }
  // The key frames as the decode ring gives them, in order.
  ClipRecord clip{};
  clip.clipIndex = -1;
  clip.header = data;
  clip.dataSize = size;
  FrameRing ring{};
  // Differs from the clip index of -1 above, so the new ring does not look as if it already held
  // this clip.
  ring.clipId = -2;
  Motion_bindFrameRing(&ring, &clip);
  for (int k = 0; k < frames; ++k)
    if (!keyRotationsSound(data, Motion_fetchFrame(&ring, k))) return "key rotation far from unit length";
  return nullptr;
}

void Motion_createPool(int32_t count, int memFlags) {
  MotionPool &p = pool();
  // A second call keeps the existing array, whatever its count, and only resets it.
  if (!p.states) {
    p.states = (MotionState *)MEM_alloc("MOSTATES", count * (int32_t)sizeof(MotionState), memFlags);
    p.totalStates = p.states ? count : 0;
    Motion_createHash(4000, memFlags);
    Face_init(30, 46, 23, memFlags);
  }
  Motion_resetPool();
}

// Returns all records to the free list, so layer pointers and chains held elsewhere must be
// dropped.
void Motion_resetPool() {
  MotionPool &p = pool();
  p.freeList = nullptr;
  // Built from the back, so the first allocation gets record 0.
  for (int32_t i = p.totalStates - 1; i >= 0; --i) {
    std::memset(&p.states[i], 0, sizeof(MotionState));
    p.states[i].next = p.freeList;
    p.freeList = &p.states[i];
  }
  p.freeCount = p.totalStates;
  p.clock = 0;
  p.spareWord = 1;
  p.blending = 1;
  Motion_countStaleStates();
  Face_reset();
}

void Motion_destroyPool() {
  MotionPool &p = pool();
  p.totalStates = p.freeCount = 0;
  p.freeList = nullptr;
  MEM_free(p.states);
  // A null array lets Motion_createPool allocate again.
  p.states = nullptr;
  Face_destroy();
  Motion_destroyHash();
}

void Motion_createHash(int32_t count, int memFlags) {
  MotionPool &p = pool();
  // The slot count must be a power of two because Motion_hashName masks with it minus one: 4000
  // becomes 4096.
  int32_t n = Motion_log2Ceil(count);
  if (n > 15) n = 15;
  MEM_free(p.hash);
  p.hash = (int16_t *)MEM_alloc("MOHASH", (1 << n) * 2, memFlags);
  // Zero slots after a failed allocation make insertion and lookup return early.
  p.hashSlots = p.hash ? 1 << n : 0;
  p.probeStep = kProbeSteps[n];
  Motion_clearHash();
}

void Motion_destroyHash() {
  MotionPool &p = pool();
  MEM_free(p.hash);
  p.hash = nullptr;
  p.hashSlots = 0;
}

void Motion_clearHash() {
  MotionPool &p = pool();
  // Bytes of 0xFF read as -1 in 16 bits, the mark of an empty slot.
  if (p.hash) std::memset(p.hash, 0xFF, (size_t)p.hashSlots * 2);
}

// Gives 12 for 4000 and 0 for a count of 1 or less; the bound of 31 keeps the shift in range.
int32_t Motion_log2Ceil(int32_t count) {
  int32_t n = 0;
  while (n < 31 && (1 << n) < count) ++n;
  return n;
}

void Motion_setClock(int32_t time) {
  pool().clock = time;
  Face_restartAll();
}

void Motion_advanceClock(int32_t delta) {
  pool().clock += delta;
  Face_advance(delta);
}

void Motion_setBlending(uint32_t on) { pool().blending = on; }
void Motion_setSpare(uint32_t value) { pool().spareWord = value; }

// Only the nine characters that names are compared on are hashed (the tenth
// byte of the name field is the face track, not part of the name).
uint32_t Motion_hashName(const char *name) {
  uint32_t h = 0;
  // Letters are folded to upper case so that names equal to Bank_nameCompare share a slot. With
  // 4096 slots, "ab" gives 65, then 66 + 33 * 65 = 2211. Callers must rule out an empty table
  // first.
  for (int i = 0; i < 9 && name[i]; ++i) h = (uint32_t)foldUpper((unsigned char)name[i]) + 33u * h;
  return h & (uint32_t)(pool().hashSlots - 1);
}

// Goes from slot to 2 * slot + 1 while that fits, so 10 leads to 21. Past the end it wraps and
// mixes in the step: with 4096 slots, 3000 gives 1906, xor 4041 is 2235, and the result is 2234.
// An even value xor an odd step is at least 1, so the result cannot be negative.
int32_t Motion_hashProbe(int32_t slot) {
  MotionPool &p = pool();
  int32_t a = 2 * slot + 2;
  if (a > p.hashSlots) a = ((a - p.hashSlots) & (p.hashSlots - 1)) ^ p.probeStep;
  return a - 1;
}

// Does not compare names: a second clip of the same name lands further along the probe path, and
// lookup finds the earlier one.
int Motion_hashInsert(ClipRecord *clip) {
  MotionPool &p = pool();
  if (!p.hash || p.hashSlots == 0) return 0;
  int32_t slot = (int32_t)Motion_hashName(clip->name);
  for (int32_t tries = 0; tries < p.hashSlots; ++tries) {
    if (p.hash[slot] == -1) {
      p.hash[slot] = clip->clipIndex;
      return 1;
    }
    slot = Motion_hashProbe(slot);
  }
  return 0;  // full
}

ClipRecord *Motion_findClipHashed(const char *name) {
  MotionPool &p = pool();
  if (!p.hash || !name || p.hashSlots == 0) return nullptr;
  int32_t slot = (int32_t)Motion_hashName(name);
  for (int32_t tries = 0; tries < p.hashSlots; ++tries) {
    int16_t idx = p.hash[slot];
    // An empty slot ends the search, so a single entry cannot be blanked without hiding those
    // placed beyond it.
    if (idx == -1) return nullptr;
    if (idx >= 0 && idx < p.clipCount) {
      char n[10];
      // The name may fill all nine characters with no terminator, so a terminated copy is
      // compared.
      std::memcpy(n, p.clips[idx].name, 9);
      n[9] = 0;
      if (Bank_nameCompare(n, name, 9) == 0) return &p.clips[idx];
    }
    slot = Motion_hashProbe(slot);
  }
  return nullptr;
}

ClipRecord *Motion_findClip(const char *name) { return Motion_findClipHashed(name); }

ClipRecord *Motion_getClip(int32_t n) {
  MotionPool &p = pool();
  return (n >= 0 && n < p.clipCount) ? &p.clips[n] : nullptr;
}

// capacity bounds the walk when the table lacks its terminating record.
void Motion_registerClips(ClipRecord *table, int32_t capacity) {
  MotionPool &p = pool();
  Motion_clearHash();
  p.clips = table;
  int32_t n = 0;
  if (table) {
    // Indices are stored in 16 bits and need a slot each. A table of 5000 clips with 4096 slots
    // registers the first 4096 and raises the alert.
    int32_t limit = capacity < p.hashSlots ? capacity : p.hashSlots;
    if (limit > 32767) limit = 32767;
    for (; n < capacity && table[n].name[0]; ++n) {
      if (n >= limit) {
        PRINT_alert("Motion_registerClips - more clips than the registry holds (%d)\n", (int)limit);
        break;
      }
      table[n].clipIndex = (int16_t)n;
      table[n].dataState = -1;
      Motion_hashInsert(&table[n]);
    }
  }
  p.clipCount = n;
  Motion_countStaleStates();
}

// Needs the table's terminating empty name, as no capacity bounds this loop. Unlike
// Motion_unloadBankClips, it also clears the data pointers.
void Motion_markClipsUnloaded(ClipRecord *table) {
  MotionPool &p = pool();
  if (table) {
    (void)p;
    for (int32_t i = 0; table[i].name[0]; ++i) {
      table[i].header = nullptr;
      table[i].dataSize = 0;
      table[i].clipFlags |= 0x8000;
    }
  }
  Motion_countStaleStates();
  Face_resetData();
}

int32_t Motion_loadBankClips(const uint8_t *bank, uint32_t size) {
  Bank_startWalk(bank, size);
  const uint8_t *data;
  uint32_t dsize;
  while (const char *name = Bank_nextEntry(&data, &dsize)) {
    // A leading '!' marks face data, which bypasses the clip registry.
    if (name[0] == '!') {
      Face_addData(data, dsize);
      continue;
    }
    ClipRecord *c = Motion_findClip(name);
    // Only clips marked as unloaded take data, so the first bank to supply a clip wins until it is
    // unloaded.
    if (!c || !(c->clipFlags & 0x8000)) continue;
    if (const char *why = Clip_validate(data, dsize)) {
      PRINT_alert("Motion_loadBankClips - clip %s refused: %s\n", name, why);
      continue;
    }
    c->header = data;
    c->dataSize = dsize;
    if (data) {
      c->dataState = 0;
      c->clipFlags &= (uint16_t)~0x8000;
    }
  }
  return Motion_countStaleStates();
}

// Must run while the bank can still be read, since its directory is walked again for the face
// data. Clips keep their header pointer and are only flagged; Motion_countBankUsers then tells how
// many layers are still bound to flagged clips.
void Motion_unloadBankClips(const uint8_t *start, const uint8_t *end) {
  MotionPool &p = pool();
  for (int32_t i = 0; i < p.clipCount; ++i) {
    const uint8_t *h = p.clips[i].header;
    if (h && h >= start && h < end) p.clips[i].clipFlags |= 0x8000;
  }
  Motion_countStaleStates();
  Bank_startWalk(start, (uint32_t)(end - start));
  const uint8_t *data;
  uint32_t dsize;
  while (const char *name = Bank_nextEntry(&data, &dsize))
    if (name[0] == '!') Face_removeData(data);
}

// A full recount, needed after clip flags change in bulk; between recounts, releasing or rebinding
// a layer lowers the number directly.
int32_t Motion_countStaleStates() {
  MotionPool &p = pool();
  int32_t n = 0;
  for (int32_t i = 0; i < p.totalStates; ++i) {
    const MotionState &s = p.states[i];
    if ((s.flags & MF_IN_USE) && s.clip && (s.clip->clipFlags & 0x8000)) ++n;
  }
  p.staleUsers = n;
  return n;
}

int32_t Motion_countBankUsers() { return pool().staleUsers; }

// If the clip is missing or has no data, the previous reference pose stays and is what the caller
// gets. A null argument only refreshes the stored pose.
void Motion_buildReferencePose(Pose *pose) {
  MotionPool &p = pool();
  ClipRecord *c = Motion_findClip("AAAAAA");
  if (c && c->header) {
    const uint8_t *key = Motion_firstFrame(c);
    Skeleton_setFromKey(&p.refPose, c->header, key, 0, 0);
  }
  if (pose) *pose = p.refPose;
}

// Lends out the frame ring of a pool record, two per object: object 3 with a nonzero layer gets
// record 7. Objects are clamped to 0 to 22, so record 45 is the highest.
FrameRing *Motion_objectCache(int32_t object, int32_t layer) {
  MotionPool &p = pool();
  if (object < 0) object = 0;
  if (object > 22) object = 22;
  int32_t i = 2 * object + (layer ? 1 : 0);
  if (i >= p.totalStates) return nullptr;
  // The ring's content is about to change, so what the record had cached from it no longer holds.
  p.states[i].cacheFlags = 0;
  p.states[i].keyIndex = -1;
  return &p.states[i].ring;
}

// The walk never reads past the bank: entries must lie inside the
// directory, their data inside the bank.
void Bank_startWalk(const uint8_t *bank, uint32_t size) {
  s_walk = BankWalk();
  s_walk.bank = bank;
  s_walk.size = bank ? size : 0;
  // A bank too short for its header leaves dirEnd at 0, and the first Bank_nextEntry returns null.
  if (bank && size >= 16) {
    uint32_t d = be32(bank + 12);
    s_walk.dirEnd = d < size ? d : size;
  }
}

const char *Bank_nextEntry(const uint8_t **data, uint32_t *size) {
  *data = nullptr;
  *size = 0;
  BankWalk &w = s_walk;
  if (!w.bank) return nullptr;
  uint32_t at = w.cursor ? w.cursor : 16;
  // An entry takes at least 9 bytes: offset, size and the name's terminator.
  if (at + 9 > w.dirEnd) return nullptr;
  uint32_t off = be32(w.bank + at), sz = be32(w.bank + at + 4);
  const char *name = (const char *)(w.bank + at + 8);
  uint32_t n = 0;
  while (at + 8 + n < w.dirEnd && name[n]) ++n;
  if (at + 8 + n >= w.dirEnd) return nullptr;  // name runs past the directory
  // Entries are packed without padding: one at 16 with a four-letter name puts the next at 29.
  w.cursor = at + 8 + n + 1;
  // Subtracting avoids the wrap that off + sz could suffer. An entry that fails still returns its
  // name, with null data and size 0, and the walk goes on.
  if (off <= w.size && sz <= w.size - off) {
    *data = w.bank + off;
    *size = sz;
  }
  return name;
}

int Bank_nameCompare(const char *a, const char *b, int n) {
  for (int i = 0; i < n; ++i) {
    int ca = foldLower((unsigned char)a[i]), cb = foldLower((unsigned char)b[i]);
    if (ca != cb) return ca - cb;
    // Both names ended together, so bytes after the terminator are not compared.
    if (!ca) return 0;
  }
  return 0;
}
