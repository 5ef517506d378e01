// Face animation: see face.h.
#include "pc/source/players/face.h"

#include "mosk/cmn/print.h"
#include "mosk/cmn/math.h"
#include "mosk/cmn/mem.h"

#include <cstring>

namespace {

// Plays packed tracks of 16-bit values for a set of actors and blends them into one pose per
// actor. Face_addData registers checked blocks, Face_playTrack finds a track in them and puts a
// node from a shared pool at the head of the actor's chain, Face_advance moves the clock and steps
// the nodes, and Face_sampleTrack mixes the chain into the caller's array. All of them share the
// module record F. Face_init has to come first, then Face_enable with a nonzero flag; that call
// also drops the nodes, so tracks are started after it.
constexpr int kMaxBlocks = 32;

struct FaceModule {
  int32_t enabled = 0;
  int32_t n = 0;
  int32_t stateCount = 0;
  int32_t actorCount = 0;
  int32_t freeCount = 0;
  int32_t clock = 0;
  int32_t neutralLoaded = 0;
  FaceState *states = nullptr;
  int16_t *frames = nullptr;
  FaceState **actors = nullptr;
  FaceState *freeList = nullptr;
  int32_t bufferWords = 0;
  int16_t *neutral = nullptr;
  // Registered blocks, newest first, with their sizes (the blocks' own link
  // words stay as loaded).
  const uint8_t *blocks[kMaxBlocks] = {};
  uint32_t blockSizes[kMaxBlocks] = {};
  int32_t blockCount = 0;
};
FaceModule F;

inline int32_t rd16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }
inline int32_t ru16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

int32_t trackFrames(const uint8_t *t) { return ru16(t + 4); }
int32_t trackDuration(const uint8_t *t) { return ru16(t + 10); }
const uint8_t *firstFrame(const uint8_t *t) { return t + ru16(t + 2); }

// W holds 32 bits of the packed stream, high bits first, and used counts those already spent. It
// is below 16 at the top of each pass and widths are at most 16, so a field lies inside W. With
// used 14 and width 5, the left shift drops 14 bits, the right shift by 27 keeps 5 with their
// sign, and used becomes 19, so the next word moves in and used falls to 3.
void unpackDeltas(FaceState *s, const uint8_t *frame) {
  const uint8_t *widths = s->track + 12;
  const uint8_t *packed = frame + 2;
  uint32_t W = ((uint32_t)ru16(packed) << 16) | (uint32_t)ru16(packed + 2);
  const uint8_t *next = packed + 4;
  int used = 0;
  for (int32_t i = 0; i < F.n; ++i) {
    int w = widths[i];
    int32_t d = 0;
    if (w > 0) {
      d = (int32_t)(W << used) >> (32 - w);
      used += w;
      if (used >= 16) {
        W = (W << 16) | (uint32_t)ru16(next);
        next += 2;
        used -= 16;
      }
    }
    s->deltas[1 + i] = (int16_t)d;
  }
}

// Loads a whole pose from the first record, since the later records hold only changes. Full weight
// also ends a fade.
void restartNode(FaceState *s) {
  const uint8_t *f = firstFrame(s->track);
  s->frame = f;
  s->values[0] = (int16_t)rd16(f);
  for (int32_t i = 0; i < F.n; ++i) s->values[1 + i] = (int16_t)rd16(f + 2 + 2 * i);
  if (trackFrames(s->track) > 1) {
    s->frame = f + ru16(f);
    unpackDeltas(s, s->frame);
  }
  s->frameIndex = 0;
  s->frameDuration = trackDuration(s->track) * 512;
  // Counting from the clock rather than from the old time ends the catch-up loop in Face_advance
  // when a track starts over.
  s->nextFrameTime = F.clock + s->frameDuration;
  s->flags &= (uint16_t)~4;
  s->weight = 4096;
  s->weightStep = 0;
  s->phase = 0;
}

// The lookup comes before the first write, so on -1 the node still plays what it did. The flags
// follow restartNode and replace the old ones.
int startNode(FaceState *s, const FaceRequest *r) {
  const uint8_t *t = Face_findTrack(r->track);
  if (!t) return -1;
  s->track = t;
  restartNode(s);
  s->flags = (uint16_t)r->flags;
  return 0;
}

FaceState *takeState() {
  FaceState *s = F.freeList;
  if (!s) return nullptr;
  F.freeList = s->next;
  s->next = nullptr;
  --F.freeCount;
  return s;
}

void giveBack(FaceState *s) {
  s->next = F.freeList;
  F.freeList = s;
  ++F.freeCount;
}

void freeChainTail(FaceState *s) {
  FaceState *t = s->next;
  s->next = nullptr;
  while (t) {
    FaceState *n = t->next;
    giveBack(t);
    t = n;
  }
}

void stepNode(FaceState *s) {
  int32_t count = trackFrames(s->track);
  if (s->frameIndex + 1 >= count) {
    if (s->flags & (1 | 8)) {
      restartNode(s);
    } else {
      // Time moves on for an ended node too, or the loop in Face_advance would not finish. Bit 1
      // has that same call take it off the chain.
      s->nextFrameTime += s->frameDuration;
      s->flags |= 2;
    }
    return;
  }
  ++s->frameIndex;
  // The old deltas must be added before the next record is unpacked over them.
  for (int32_t i = 1; i <= F.n; ++i) s->values[i] = (int16_t)(s->values[i] + s->deltas[i]);
  if (s->frameIndex + 1 < count) {
    s->frame += ru16(s->frame);
    unpackDeltas(s, s->frame);
    s->nextFrameTime += s->frameDuration;
    return;
  }
  const uint8_t *q = (s->flags & 8) ? Face_findTrack(s->queuedTrack) : nullptr;
  if (q) {
    s->track = q;
    s->frame = firstFrame(q);
    for (int32_t i = 0; i < F.n; ++i) s->deltas[1 + i] = (int16_t)(rd16(s->frame + 2 + 2 * i) - s->values[1 + i]);
    return;
  }
  for (int32_t i = 1; i <= F.n; ++i) s->deltas[i] = 0;
}

int32_t contribution(const FaceState *s, int32_t i) {
  if (s->phase == 0) return s->values[1 + i];
  return s->values[1 + i] + ((s->phase * s->deltas[1 + i]) >> 12);
}

// Adds the older node's share to what is already in dst. With a newer weight w of 1024 and s at
// 4096, c is 3072, so the two shares make 4096.
void mixValues(const FaceState *s, int16_t *dst, int32_t w) {
  int32_t c = ((4096 - w) * s->weight) >> 12;
  for (int32_t i = 0; i < F.n; ++i) dst[i] = (int16_t)(dst[i] + ((c * contribution(s, i)) >> 12));
  if (s->next && s->weight < 4096) mixValues(s->next, dst, s->weight);
}

// A failed Face_init leaves actorCount at 0, so this also keeps callers off a null actor table.
bool validActor(int32_t a) { return a >= 0 && a < F.actorCount; }

// A block is taken only when every track fits the module and its bounds.
const char *checkBlock(const uint8_t *b, uint32_t size) {
  if (size < 12) return "block too short";
  uint32_t tracks = (uint32_t)ru16(b + 4);
  if (12 + 4 * tracks > size) return "track table past the block";
  for (uint32_t k = 0; k < tracks; ++k) {
    uint32_t off = (uint32_t)ru16(b + 12 + 4 * k + 2) * 4;
    if (off + 12 > size) return "track past the block";
    const uint8_t *t = b + off;
    if (ru16(t + 8) != F.n) return "track value count differs from the module's";
    // Duration 0 would put the next frame time at the clock itself, and a looping track would keep
    // Face_advance stepping forever.
    if (ru16(t + 10) < 1) return "track frame duration 0";
    if (off + 12 + (uint32_t)F.n > size) return "track widths past the block";
    int32_t bits = 0;
    for (int32_t i = 0; i < F.n; ++i) {
      if (t[12 + i] > 16) return "delta width above 16";
      bits += t[12 + i];
    }
    int32_t frames = ru16(t + 4);
    if (frames < 1) return "track without frames";
    uint32_t at = off + (uint32_t)ru16(t + 2);
    for (int32_t f = 0; f < frames; ++f) {
      // A delta record is a size word, the two words unpackDeltas loads at once and one more for
      // each 16 bits spent. With 40 bits that is 2 + 2 * (2 + 2) = 10 bytes.
      uint32_t need = f == 0 ? 2 + 2 * (uint32_t)F.n : 2 + 2 * (2 + (uint32_t)bits / 16);
      if (at + need > size) return "frame past the block";
      uint32_t rec = (uint32_t)ru16(b + at);
      // The last record's size is not checked because stepNode does not move past it.
      if (f + 1 < frames) {
        if (rec < need) return "frame smaller than its content";
        at += rec;
      }
    }
  }
  return nullptr;
}

} // namespace

void Face_init(int32_t n, int32_t states, int32_t actors, int memFlags) {
  F.n = n;
  F.stateCount = states;
  F.actorCount = actors;
  // One size word and n values, rounded up to a multiple of 4 bytes: n = 6 needs 14 bytes and gets
  // 16, so 8 words.
  F.bufferWords = ((2 * n + 5) & ~3) / 2;
  F.states = (FaceState *)MEM_alloc("facestates", states * (int32_t)sizeof(FaceState), memFlags);
  F.frames = (int16_t *)MEM_alloc("faceframes", (2 * states + 1) * F.bufferWords * 2, memFlags);
  F.actors = (FaceState **)MEM_alloc("faceactors", actors * (int32_t)sizeof(FaceState *), memFlags);
  if (!F.states || !F.frames || !F.actors) {
    // Without all three blocks the module stays empty.
    MEM_free(F.states);
    MEM_free(F.frames);
    MEM_free(F.actors);
    F.states = nullptr;
    F.frames = nullptr;
    F.actors = nullptr;
    F.stateCount = F.actorCount = 0;
  } else {
    std::memset(F.frames, 0, (size_t)(2 * states + 1) * (size_t)F.bufferWords * 2);
  }
  F.neutral = F.frames ? F.frames + 2 * states * F.bufferWords : nullptr;
  F.neutralLoaded = 0;
  F.blockCount = 0;
  Face_enable(0);
}

void Face_destroy() {
  MEM_free(F.states);
  MEM_free(F.frames);
  MEM_free(F.actors);
  F = FaceModule();
}

void Face_enable(int32_t flag) {
  F.enabled = flag;
  Face_reset();
}

int32_t Face_reset() {
  if (!F.states) return 0;
  std::memset(F.states, 0, sizeof(FaceState) * (size_t)F.stateCount);
  std::memset(F.actors, 0, sizeof(FaceState *) * (size_t)F.actorCount);
  F.freeList = nullptr;
  for (int32_t i = F.stateCount - 1; i >= 0; --i) {
    FaceState *s = &F.states[i];
    s->values = F.frames + 2 * i * F.bufferWords;
    s->deltas = F.frames + (2 * i + 1) * F.bufferWords;
    s->deltas[0] = (int16_t)(F.bufferWords * 2);
    s->next = F.freeList;
    F.freeList = s;
  }
  F.freeCount = F.stateCount;
  return F.stateCount;
}

void Face_resetData() {
  Face_reset();
  F.blockCount = 0;
}

int32_t Face_addData(const uint8_t *block, uint32_t size) {
  if (!block || !F.states) return -1;
  if (const char *why = checkBlock(block, size)) {
    PRINT_alert("Face_addData - face block refused: %s\n", why);
    return -1;
  }
  if (F.blockCount == kMaxBlocks) return -1;
  // The new block goes in front, so with a duplicate track id the newest block wins in
  // Face_findTrack. Only the pointer is kept, so the block has to stay in memory while it is
  // registered.
  for (int32_t i = F.blockCount; i > 0; --i) {
    F.blocks[i] = F.blocks[i - 1];
    F.blockSizes[i] = F.blockSizes[i - 1];
  }
  F.blocks[0] = block;
  F.blockSizes[0] = size;
  ++F.blockCount;
  if (!F.neutralLoaded) {
    Face_loadNeutral();
    F.neutralLoaded = 1;
  }
  return 0;
}

// -2 means not registered, -1 that the block's word at byte 2 is not zero. Nodes point straight
// into the block, so its memory must outlive those still playing from it.
int32_t Face_removeData(const uint8_t *block) {
  for (int32_t i = 0; i < F.blockCount; ++i) {
    if (F.blocks[i] != block) continue;
    if (ru16(block + 2) != 0) return -1;
    for (int32_t j = i; j + 1 < F.blockCount; ++j) {
      F.blocks[j] = F.blocks[j + 1];
      F.blockSizes[j] = F.blockSizes[j + 1];
    }
    --F.blockCount;
    return 0;
  }
  return -2;
}

const uint8_t *Face_findTrack(int32_t id) {
  for (int32_t i = 0; i < F.blockCount; ++i) {
    const uint8_t *b = F.blocks[i];
    int32_t tracks = ru16(b + 4);
    for (int32_t k = 0; k < tracks; ++k)
      if (ru16(b + 12 + 4 * k) == (id & 0xFFFF)) return b + ru16(b + 12 + 4 * k + 2) * 4;
  }
  return nullptr;
}

void Face_loadNeutral() {
  if (!F.blockCount || !F.neutral) return;
  const uint8_t *b = F.blocks[0];
  if (ru16(b + 4) == 0) return;
  const uint8_t *f = firstFrame(b + ru16(b + 14) * 4);
  F.neutral[0] = (int16_t)rd16(f);
  for (int32_t i = 0; i < F.n; ++i) F.neutral[1 + i] = (int16_t)rd16(f + 2 + 2 * i);
}

void Face_getNeutral(int16_t *dst) {
  if (F.neutral)
    for (int32_t i = 0; i < F.n; ++i) dst[i] = F.neutral[1 + i];
}

int32_t Face_playTrack(int32_t actor, const FaceRequest *r) {
  if (!F.enabled) return -1;
  if (!validActor(actor)) return -2;
  FaceState *cur = F.actors[actor];
  if (cur && (r->flags & 8)) {
    cur->queuedTrack = r->track;
    cur->queuedFade = r->fade;
    cur->queuedFlags = r->flags;
    cur->flags |= 8;
    return 0;
  }
  if (cur && r->fade != 0) {
    // With the pool empty the fade is given up, and the current node below cuts straight to the
    // new track.
    if (FaceState *s = takeState()) {
      if (startNode(s, r) != 0) {
        giveBack(s);
        return -3;
      }
      s->next = cur;
      s->weight = 0;
      // A fade of 8 gives steps of 512. The fade flag follows startNode, which has just
      // overwritten the flags.
      s->weightStep = (int16_t)(4096 / r->fade);
      s->flags |= 4;
      F.actors[actor] = s;
      return 0;
    }
  }
  FaceState *s = cur ? cur : takeState();
  if (!s) return -2;
  if (startNode(s, r) != 0) {
    if (s != cur) giveBack(s);
    return -3;
  }
  F.actors[actor] = s;
  return 0;
}

int32_t Face_setTrackSpeed(int32_t actor, int32_t speed) {
  if (!F.enabled) return -1;
  if (!validActor(actor) || !F.actors[actor]) return -2;
  if (speed < 3276) speed = 3276;
  FaceState *s = F.actors[actor];
  int64_t p = (int64_t)(trackDuration(s->track) * 512) * MATH_recip(speed);
  s->frameDuration = (int32_t)((p >> 16) + ((p >> 15) & 1));
  // A very fast speed rounds the duration to 0, and a frame of no duration
  // would never let the advance catch up with the clock.
  if (s->frameDuration < 1) s->frameDuration = 1;
  // The current frame starts its full new length now. Only the head node changes speed, and
  // restartNode goes back to the track's own duration.
  s->nextFrameTime = F.clock + s->frameDuration;
  return 0;
}

void Face_advance(int32_t ticks) {
  if (!F.enabled || !F.actors) return;
  F.clock += ticks;
  for (int32_t a = 0; a < F.actorCount; ++a) {
    for (FaceState *s = F.actors[a]; s; s = s->next) {
      int32_t steps = 0;
      while (s->nextFrameTime - F.clock <= 0) {
        stepNode(s);
        steps += 4096;
      }
      // Wide arithmetic: long frames (slow speeds) keep a correct phase.
      int64_t dur = s->frameDuration;
      // With a duration of 1024 and 256 left, 768 * 4096 / 1024 gives 3072.
      int64_t ph = dur > 0 ? (dur - (int64_t)(s->nextFrameTime - F.clock)) * 4096 / dur : 0;
      s->phase = (int16_t)(ph < 0 ? 0 : ph > 4096 ? 4096 : ph);
      if (s->flags & 4) {
        int32_t w = s->weight + ((s->weightStep * (steps + s->phase)) >> 12);
        if (w <= 0 || w >= 4096) {
          s->weight = (int16_t)(w <= 0 ? 0 : 4096);
          s->weightStep = 0;
          s->flags &= (uint16_t)~4;
          // This clears s->next, so the walk over the chain ends here and touches no freed node.
          freeChainTail(s);
        } else {
          s->weight = (int16_t)w;
        }
      }
    }
    FaceState *kept = nullptr;
    for (FaceState *s = F.actors[a]; s;) {
      FaceState *n = s->next;
      // When a chain loses its last node, the head becomes null and Face_actorActive turns 0.
      if (s->flags & 2) {
        if (kept) kept->next = n;
        else F.actors[a] = n;
        giveBack(s);
      } else {
        kept = s;
      }
      s = n;
    }
  }
}

void Face_restartAll() {
  F.clock = 0;
  if (!F.actors) return;
  for (int32_t a = 0; a < F.actorCount; ++a)
    if (F.actors[a]) restartNode(F.actors[a]);
}

int32_t Face_sampleTrack(int32_t actor, int16_t *dst) {
  if (!F.enabled) return -1;
  if (!validActor(actor) || !F.actors[actor]) return -2;
  FaceState *s = F.actors[actor];
  // A lone node counts in full, even when the one beneath it ended in the middle of a fade.
  if (!s->next) s->weight = 4096;
  if (s->weight == 4096) {
    for (int32_t i = 0; i < F.n; ++i) dst[i] = (int16_t)contribution(s, i);
    return 0;
  }
  for (int32_t i = 0; i < F.n; ++i) dst[i] = (int16_t)((s->weight * contribution(s, i)) >> 12);
  if (s->next) mixValues(s->next, dst, s->weight);
  return 0;
}

int32_t Face_actorActive(int32_t actor) { return F.enabled && validActor(actor) && F.actors[actor] ? 1 : 0; }

int32_t Face_trackEnded(int32_t actor) {
  if (!validActor(actor) || !F.actors[actor]) return 0;
  return (F.actors[actor]->flags & 2) ? 1 : 0;
}
