// Layer sampling (key pairs, root motion, ball-contact point, facing, pose),
// clip key-frame access, phase matching and the four-frame decode ring.
#include "pc/source/players/motion.h"

#include "mosk/cmn/math.h"

#include <cstdlib>
#include <cstring>

// Turns packed clip key frames into poses, root movement, facing and ball-contact points. A
// layer's time is split into a key pair and a fraction, a FrameRing supplies the two decoded
// records, and the sampling functions mix them and keep the results in the layer. Bits in
// cacheFlags mark which results are current: 1 root, 2 ball point, 4 turn, 8 key pair. Code that
// changes a layer's time has to clear them, because the readers trust them. A second group reads
// clips by time alone, without a layer.
extern MotionPool g_motionPool;

namespace {

inline int32_t rd16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }
inline void wr16(uint8_t *p, int32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

// The nine whole values of a key-frame record.
enum { K_TAG = 2, K_TURN = 4, K_PHASE = 6, K_ROOT = 8, K_BALL = 14 };

// 1 doubles the time between two keys from 512 to 1024 units, so callers add it to their shift
// counts.
inline int halfRate(const ClipRecord *c) { return Clip_u16(c->header, 14) & 1; }

// At least 1, so that clamping an index to count - 1 stays valid.
int32_t frameCount(const ClipRecord *c) {
  if (Clip_u16(c->header, 16) >= CLIP_SINGLE_FRAME_CHANNELS) return 1;
  int32_t k = Clip_u16(c->header, 6);
  return k < 1 ? 1 : k;
}

void ensurePair(MotionState *l) {
  if (!(l->cacheFlags & 8)) Motion_updateKeyPair(l);
}

// Raw values have four fraction bits, so times 4096 gives 16.16: raw 24 becomes 98304, which is
// 1.5.
int32_t lerpValue(const MotionState *l, int offset) {
  int32_t a = rd16(l->keyA + offset) * 4096;
  int32_t b = rd16(l->keyB + offset) * 4096;
  return a + Motion_fixMul(l->keyFraction, b - a);
}

// A stale root is integrated here too, so even the getters can move rootX and rootZ.
void rootUpToDate(MotionState *l) {
  if (!(l->cacheFlags & 1)) Motion_interpolateRoot(l, 0);
}

// With MF_FACING, angle is the facing wanted in the end, so the turn contained in the clip is
// taken off first.
int32_t headingOf(MotionState *l) {
  if (l->flags & MF_FACING) {
    if (!(l->cacheFlags & 4)) Motion_interpolateAngle(l);
    return l->angle - l->rootTurn;
  }
  return l->angle;
}

} // namespace

// Rounds to nearest, halves upwards: 3 * 0x8000 gives 2 and -3 * 0x8000 gives -1. The 64-bit
// product keeps the intermediate from overflowing.
int32_t Motion_fixMul(int32_t a, int32_t b) {
  int64_t p = (int64_t)a * b;
  return (int32_t)((p >> 16) + ((p >> 15) & 1));
}
int32_t Motion_fixMul2(int32_t a, int32_t b) { return Motion_fixMul(a, b); }

// At full rate, time 1300 is halved to 650 (0x28A), which gives key 2 and fraction 0x8A00, or
// 276/512.
void Motion_updateKeyPair(MotionState *l) {
  if (!l->clip || !l->clip->header) return;
  int s = 1 + halfRate(l->clip);
  int32_t v = (l->time >> s) << 8;
  l->keyFraction = v & 0xFFFF;
  int32_t k = v >> 16;
  // Only the index is compared, so a layer given another clip needs a keyIndex that cannot match.
  if (k == l->keyIndex) {
    l->cacheFlags |= 8;  // same pair, still held by the ring
    return;
  }
  l->keyIndex = k;
  l->keyA = Motion_keyFrame(l, k);
  l->keyB = Motion_keyFrame(l, k + 1);
  // Assigned, not or-ed: a new pair also makes the root, ball point and turn stale.
  l->cacheFlags = 8;
}

const uint8_t *Motion_keyFrame(MotionState *l, int32_t n) {
  FrameRing &r = l->ring;
  if (r.clipId != l->clip->clipIndex || r.clip != l->clip) Motion_bindFrameRing(&r, l->clip);
  return Motion_fetchFrame(&r, n);
}

// Adds the movement since the last sample to the world root, turned by the layer's angle. With
// noIntegration set, the previous values still advance, which sets a new base without moving the
// player.
void Motion_interpolateRoot(MotionState *l, int noIntegration) {
  if (!l->clip || !l->clip->header) return;
  ensurePair(l);
  int32_t x = lerpValue(l, K_ROOT), y = lerpValue(l, K_ROOT + 2), z = lerpValue(l, K_ROOT + 4);
  if (l->flags & MF_MIRROR) x = -x;
  l->clipRootX = x;
  l->clipRootY = y;
  l->clipRootZ = z;
  // A blocked axis adds no movement, yet its previous value is still updated, so nothing piles up
  // for later.
  int32_t dx = (l->flags & MF_NO_ROOT_X) ? 0 : x - l->prevClipRootX;
  int32_t dz = (l->flags & MF_NO_ROOT_Z) ? 0 : z - l->prevClipRootZ;
  l->prevClipRootX = x;
  l->prevClipRootY = y;
  l->prevClipRootZ = z;
  l->cacheFlags |= 1;
  if (!noIntegration && (dx || dz)) {
    l->rootX += Motion_fixMul(dx, l->cosAngle) + Motion_fixMul(dz, -l->sinNegAngle);
    l->rootY = y;
    l->rootZ += Motion_fixMul(dx, l->sinNegAngle) + Motion_fixMul(dz, l->cosAngle);
  }
}

void Motion_getRootPosition(MotionState *l, Point3 *out) {
  rootUpToDate(l);
  *out = {l->rootX, 0, l->rootZ};
}

int32_t Motion_getRootHeight(MotionState *l) {
  rootUpToDate(l);
  return l->clipRootY;
}

void Motion_computeBallPoint(MotionState *l, int32_t scale) {
  if (!l->clip || !l->clip->header) return;
  ensurePair(l);
  rootUpToDate(l);
  int32_t px = lerpValue(l, K_BALL), py = lerpValue(l, K_BALL + 2), pz = lerpValue(l, K_BALL + 4);
  if (l->flags & MF_MIRROR) px = -px;
  int32_t lx = px - l->clipRootX, lz = pz - l->clipRootZ;
  // The scale works on a height of 48 units: at 1.125 the point rises by 6, at 1.0 it is
  // unchanged.
  int32_t y = py + Motion_fixMul(48 << 16, scale) - (48 << 16);
  l->ballY = y < 0 ? 0 : y;
  l->ballX = l->rootX + Motion_fixMul(lx, l->cosAngle) + Motion_fixMul(lz, -l->sinNegAngle);
  l->ballZ = l->rootZ + Motion_fixMul(lx, l->sinNegAngle) + Motion_fixMul(lz, l->cosAngle);
  l->cacheFlags |= 2;
}

// The key pair comes first because a new pair clears bit 2. The scale counts only when the point
// is computed, not when it comes from the cache.
void Motion_ballPoint(MotionState *l, Point3 *out, int32_t scale) {
  ensurePair(l);
  if (!(l->cacheFlags & 2)) Motion_computeBallPoint(l, scale);
  *out = {l->ballX, l->ballY, l->ballZ};
}

void Motion_interpolateAngle(MotionState *l) {
  if (!l->clip || !l->clip->header) return;
  ensurePair(l);
  int32_t ta = rd16(l->keyA + K_TURN), tb = rd16(l->keyB + K_TURN);
  // Angles have 1024 units to a turn and the shorter way is taken: from 1000 to 20 is 44 forward,
  // so halfway gives 1022. An exact half turn goes backward.
  int32_t fwd = (tb - ta) & 1023, back = (ta - tb) & 1023;
  int32_t t = fwd < back ? ta + Motion_fixMul(fwd, l->keyFraction) : ta - Motion_fixMul(back, l->keyFraction);
  if (l->flags & MF_MIRROR) t = -t;
  l->rootTurn = (int16_t)t;
  l->cacheFlags |= 4;
}

// The inverse of headingOf: without MF_FACING, the clip's turn is added to the angle.
int32_t Motion_currentAngle(MotionState *l) {
  if (l->flags & MF_FACING) return l->angle;
  ensurePair(l);
  if (!(l->cacheFlags & 4)) Motion_interpolateAngle(l);
  return l->angle + l->rootTurn;
}

// Tags are not mixed; the earlier key's tag holds until the next pair.
int32_t Motion_frameTag(MotionState *l) {
  if (!l || !l->clip || !l->clip->header) return 0;
  ensurePair(l);
  int32_t tag = rd16(l->keyA + K_TAG);
  return (l->flags & MF_MIRROR) ? (int32_t)Skeleton_mirrorTag((uint32_t)tag) : tag;
}

// Without a clip both outputs stay untouched, so the caller must preset them.
void Motion_keyPhases(MotionState *l, int32_t *a, int32_t *b) {
  if (!l || !l->clip || !l->clip->header) return;
  ensurePair(l);
  *a = rd16(l->keyA + K_PHASE);
  *b = rd16(l->keyB + K_PHASE);
  if (l->flags & MF_MIRROR) {
    *a = -*a;
    *b = -*b;
  }
}

int32_t Motion_evaluateBase(MotionState *l, Pose *pose) {
  if (!l->clip || !l->clip->header) return 0;
  int32_t h = headingOf(l);
  ensurePair(l);
  Skeleton_interpolateKeys(pose, l->clip->header, l->keyA, l->keyB, l->flags & MF_MIRROR, h, l->keyFraction);
  return Motion_frameTag(l);
}

void Motion_blendLayer(MotionState *l, Pose *pose, int16_t turns[2], int32_t w) {
  if (!l || !l->clip || !l->clip->header) return;
  int32_t h = headingOf(l);
  ensurePair(l);
  Skeleton_blendKeys(pose, l->clip->header, l->keyA, l->keyB, l->flags & MF_MIRROR, h, l->keyFraction, w);
  // Moves the running turn towards this layer's by w: from 40 towards 80 at 0x4000 gives 50.
  turns[0] = (int16_t)(turns[0] + Motion_fixMul(w, l->spineTurnX - turns[0]));
  turns[1] = (int16_t)(turns[1] + Motion_fixMul(w, l->spineTurnZ - turns[1]));
}

// The head layer lays the base and provides the tag; later layers are blended over it, then the
// spine turns are applied.
int32_t Motion_evaluatePose(MotionState *head, Pose *pose) {
  if (!head) return 0;
  int16_t turns[2] = {head->spineTurnX, head->spineTurnZ};
  int32_t tag = Motion_evaluateBase(head, pose);
  if (g_motionPool.blending && head->next) {
    // The head's weight alone sets the share, and each further layer pulls the result so far
    // towards itself by the same w.
    int32_t w = 0x10000 - head->weight;
    for (MotionState *l = head->next; l; l = l->next) Motion_blendLayer(l, pose, turns, w);
    // Mixing leaves the quaternions off unit length, so this has to follow the last blend.
    Skeleton_normalizeQuats(pose);
  }
  if (turns[0]) Skeleton_turnSpineX(pose, turns[0]);
  if (turns[1]) Skeleton_turnSpineZ(pose, turns[1]);
  return tag;
}

// Picks one layer instead of blending: the second one once the head's weight is below one half.
int32_t Motion_evaluateTopLayer(MotionState *head, Pose *pose) {
  if (!head) return 0;
  if (head->next && head->weight < 0x8000) return Motion_evaluateBase(head->next, pose);
  return Motion_evaluateBase(head, pose);
}

void Motion_buildSkeleton(MotionState *head, BoneMatrix out[SKELETON_BONES], Pose *pose) {
  if (!head) return;
  rootUpToDate(head);
  Motion_buildReferencePose(pose);
  Motion_evaluatePose(head, pose);
  int32_t root[3] = {head->rootX, 0, head->rootZ};
  Skeleton_buildMatrices(out, pose, root);
}

const uint8_t *Motion_firstFrame(const ClipRecord *c) { return c->header + Clip_u16(c->header, 2); }

// Records vary in size, so frame n is reached by adding up the size words before it. The caller
// keeps n inside the clip.
const uint8_t *Motion_skipFrames(const uint8_t *record, int32_t n) {
  for (int32_t i = 0; i < n; ++i) record += Clip_u16(record, 0);
  return record;
}

// Returns the packed record. Its tag, turn, phase, root and ball values are stored whole, so they
// can be read without decoding.
const uint8_t *Motion_keyFrameRecord(const ClipRecord *c, int32_t n) {
  int32_t k = frameCount(c);
  if (n > k - 1) n = k - 1;
  if (n < 0) n = 0;
  return Motion_skipFrames(Motion_firstFrame(c), n);
}

// Counts intervals, not keys: 11 keys last 5120 units, or 10240 at half rate.
int32_t Motion_clipLength(const ClipRecord *c) {
  if (!c || !c->header) return 0;
  int32_t keys = Clip_u16(c->header, 6);
  if (keys < 1) return 0;
  return ((keys - 1) * 512) << halfRate(c);
}

// Takes the key at or before the time without mixing: 1300 reads key 2, or key 1 at half rate.
int32_t Motion_keyAngle(const ClipRecord *c, int32_t time, int mirror) {
  const uint8_t *r = Motion_keyFrameRecord(c, time >> (9 + halfRate(c)));
  int32_t a = rd16(r + K_TURN);
  return mirror ? -a : a;
}

namespace {
void keyPoint(const ClipRecord *c, int32_t time, int mirror, Point3 *out, int offset) {
  const uint8_t *r = Motion_keyFrameRecord(c, time >> (9 + halfRate(c)));
  out->x = rd16(r + offset) * 4096;
  out->y = rd16(r + offset + 2) * 4096;
  out->z = rd16(r + offset + 4) * 4096;
  if (mirror) out->x = -out->x;
}
} // namespace

void Motion_keyRootPoint(const ClipRecord *c, int32_t time, int mirror, Point3 *out) {
  keyPoint(c, time, mirror, out, K_ROOT);
}
void Motion_keyBallPoint(const ClipRecord *c, int32_t time, int mirror, Point3 *out) {
  keyPoint(c, time, mirror, out, K_BALL);
}

void Motion_sampleFrame(ClipRecord *c, int32_t time, int mirror, int32_t angle, Pose *pose, FrameRing *ring) {
  int32_t v = (time >> (1 + halfRate(c))) << 8;
  Motion_bindFrameRing(ring, c);
  const uint8_t *a = Motion_fetchFrame(ring, v >> 16);
  // The clip is already bound, so this keeps the window, and frame a stays valid while its
  // successor is fetched.
  Motion_bindFrameRing(ring, c);
  const uint8_t *b = Motion_fetchFrame(ring, (v >> 16) + 1);
  Skeleton_interpolateKeys(pose, c->header, a, b, mirror, angle, v & 0xFFFF);
}

void Motion_blendFrame(ClipRecord *c, int32_t time, int mirror, int32_t angle, Pose *pose, int32_t weight,
                       FrameRing *ring) {
  int32_t v = (time >> (1 + halfRate(c))) << 8;
  Motion_bindFrameRing(ring, c);
  const uint8_t *a = Motion_fetchFrame(ring, v >> 16);
  Motion_bindFrameRing(ring, c);
  const uint8_t *b = Motion_fetchFrame(ring, (v >> 16) + 1);
  Skeleton_blendKeys(pose, c->header, a, b, mirror, angle, v & 0xFFFF, weight);
}

void Motion_bonesAtTime(ClipRecord *c, const Point3 *origin, int32_t time, int mirror, int32_t angle,
                        BoneMatrix out[SKELETON_BONES], Pose *pose) {
  Motion_buildReferencePose(pose);
  Point3 r0, rt;
  Motion_keyRootPoint(c, 0, mirror, &r0);
  Motion_keyRootPoint(c, time, mirror, &rt);
  // The offset is the root's way from key 0 to the key at this time, in whole keys; angle goes
  // only into the pose.
  int32_t root[3] = {origin->x + rt.x - r0.x, 0, origin->z + rt.z - r0.z};
  static FrameRing ring;  // a fresh ring each call
  // The static ring outlives the call, so it is emptied to force a new bind.
  ring.clip = nullptr;
  ring.clipId = -1;
  ring.first = ring.next = ring.head = ring.tail = 0;
  Motion_sampleFrame(c, time, mirror, angle, pose, &ring);
  Skeleton_buildMatrices(out, pose, root);
}

// Compares the phase at the pair's end and the change across it. For a=10, b=14, the pair 8, 13
// costs 1 + 1 = 2. Ties keep the earliest pair, and a single-frame clip gives 0.
int32_t Motion_matchPhase(const ClipRecord *c, int mirror, int whole, int32_t a, int32_t b, int32_t n) {
  int32_t pairs = frameCount(c) - 1;
  if (!whole && n < pairs) pairs = n;
  int32_t best = 0, bestCost = 0;
  const uint8_t *r = Motion_firstFrame(c);
  for (int32_t i = 0; i < pairs; ++i) {
    const uint8_t *r2 = Motion_skipFrames(r, 1);
    int32_t e = rd16(r + K_PHASE), f = rd16(r2 + K_PHASE);
    if (mirror) {
      e = -e;
      f = -f;
    }
    int32_t cost = std::abs(f - b) + std::abs((f - e) - (b - a));
    if (i == 0 || cost < bestCost) {
      best = i;
      bestCost = cost;
    }
    r = r2;
  }
  return (best * 512) << halfRate(c);
}

void Motion_phaseAlignedStart(MotionStartRequest *req, MotionState *l) {
  if (!l || !l->clip || !l->clip->header || !req->clip || !req->clip->header) {
    req->startTime = 0;
    return;
  }
  Motion_lockClip(req->clip);
  int32_t a = 0, b = 0;
  Motion_keyPhases(l, &a, &b);
  int32_t i = Motion_matchPhase(req->clip, req->reqFlags & 1, (req->reqFlags >> 2) & 1, a, b, 6);
  // keyFraction is current because Motion_keyPhases has just updated the pair. Best pair 3 at full
  // rate with fraction 0x8000 gives 1536 + 256 = 1792.
  req->startTime = i + Motion_fixMul(l->keyFraction, 512 << halfRate(l->clip));
  Motion_unlockClip(req->clip);
}

const uint8_t *Motion_lockClip(ClipRecord *c) { return c ? c->header : nullptr; }
void Motion_unlockClip(ClipRecord *) {}

int Motion_isClipResident(const ClipRecord *c) {
  if (!c || (c->clipFlags & 0x8000)) return 0;
  return c->dataState != -1 ? 1 : 0;
}

// Adds signed bit fields of varying width to the previous frame. A width of 0 repeats the old
// value and uses no bits.
void Motion_undeltaFrame(uint8_t *out, const uint8_t *previous, const uint8_t *packed, const uint8_t *widths,
                         int32_t count) {
  uint32_t W = ((uint32_t)(uint16_t)rd16(packed) << 16) | (uint16_t)rd16(packed + 2);
  const uint8_t *nextWord = packed + 4;
  int used = 0;
  for (int32_t c = 0; c < count; ++c) {
    int w = widths[c];
    int32_t v = rd16(previous + 2 * c);
    if (w > 0) {
      // The left shift drops used bits and the arithmetic right shift extends the sign: 5 bits
      // give -16 to 15. With used below 16, a field of up to 16 bits fits in the window.
      v += (int32_t)(W << used) >> (32 - w);
      used += w;
      if (used >= 16) {
        W = (W << 16) | (uint16_t)rd16(nextWord);
        nextWord += 2;
        used -= 16;
      }
    }
    wr16(out + 2 * c, v);
  }
}

// Another clip empties the window, since its frames would otherwise pass for the new clip's.
void Motion_bindFrameRing(FrameRing *ring, ClipRecord *c) {
  if (ring->clipId != c->clipIndex || ring->clip != c) {
    ring->first = ring->next = ring->head = ring->tail = 0;
    ring->clipId = c->clipIndex;
  }
  ring->clip = c;
}

// Holds up to four consecutive frames, first to next - 1, with the oldest in slot head. Deltas run
// forward, so an index before the window restarts from frame 0.
const uint8_t *Motion_fetchFrame(FrameRing *ring, int32_t n) {
  const ClipRecord *c = ring->clip;
  const uint8_t *h = c->header;
  int32_t frames = frameCount(c);
  if (n < 0) n = 0;
  if (n > frames - 1) n = frames - 1;
  if (n >= ring->first && n < ring->next) return ring->decoded[(n - ring->first + ring->head) & 3];
  bool whole = (Clip_u16(h, 14) & 0x8000) != 0;
  int32_t channels = Clip_u16(h, 16);
  const uint8_t *prevDecoded, *record;
  int32_t steps;
  if (n >= ring->next && ring->next > ring->first) {
    int p = (ring->tail + 3) & 3;
    prevDecoded = ring->decoded[p];
    record = ring->raw[p];
    steps = n - ring->next + 1;
  } else {
    ring->first = 0;
    ring->next = 1;
    ring->head = 0;
    ring->tail = 1;
    record = Motion_firstFrame(c);
    // The first record needs no decoding and is used in place.
    ring->raw[0] = ring->decoded[0] = prevDecoded = record;
    steps = n;
  }
  // Two frames beyond the request are decoded. Away from the clip's ends the window becomes n-1 to
  // n+2, so a key A fetched just before survives the fetch of key B.
  for (int32_t i = 0; i < steps + 2 && ring->next < frames; ++i) {
    record = Motion_skipFrames(record, 1);
    const uint8_t *decoded;
    if (whole) {
      decoded = record;
    } else {
      uint8_t *buf = ring->buffers[ring->tail];
      std::memcpy(buf, record, 20);  // size word and the nine whole values
      Motion_undeltaFrame(buf + 20, prevDecoded + 20, record + 20, h + CLIP_WIDTHS, channels - 9);
      decoded = buf;
    }
    ring->raw[ring->tail] = record;
    ring->decoded[ring->tail] = decoded;
    prevDecoded = decoded;
    ++ring->next;
    ring->tail = (int16_t)((ring->tail + 1) & 3);
    // A full ring has just overwritten its oldest slot, so the window start moves on by one.
    if (ring->next - ring->first > 4) {
      ++ring->first;
      ring->head = (int16_t)((ring->head + 1) & 3);
    }
  }
  return ring->decoded[(n - ring->first + ring->head) & 3];
}
