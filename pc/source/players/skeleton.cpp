// Skeleton maths: see skeleton.h.
#include "pc/source/players/skeleton.h"

#include "mosk/cmn/math.h"

#include <bit>
#include <initializer_list>

// Turns packed key frames into bone poses, mixes and repairs those poses, and builds bone matrices
// from them. walkKeys decodes the channels both for Skeleton_interpolateKeys, which overwrites the
// pose, and for Skeleton_blendKeys, which moves it part of the way; bones outside the header's
// masks keep their old values. Mixing by component changes a quaternion's length, so
// Skeleton_normalizeQuats belongs before Skeleton_buildMatrices, whose formula assumes unit
// length. A parent's index is below its child's in this table, which lets the matrices be built in
// one forward pass.
const int8_t Skeleton_parent[SKELETON_BONES] = {-1, 0, 1, 2, 1, 4, 5, 1, 7, 8, 0, 10, 11, 0, 13, 14};
const int8_t Skeleton_mirror[SKELETON_BONES] = {0, 1, 2, 3, 7, 8, 9, 4, 5, 6, 13, 14, 15, 10, 11, 12};

namespace {

inline int32_t rd16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// One bone's key values before they are written: position or rotation.
struct KeyTurn {
  int32_t c, s, ch, sh;
};

// The values are cut to 8 fractional bits so that a product with another 8-bit fraction lands in
// 16.16. The full angle turns the root's position, the half angle its quaternion.
KeyTurn turnFor(int32_t heading) {
  KeyTurn k;
  k.c = MATH_cos(-heading) >> 8;
  k.s = MATH_sin(-heading) >> 8;
  int32_t half = (-heading) >> 1;
  k.ch = MATH_cos(half) >> 8;
  k.sh = MATH_sin(half) >> 8;
  return k;
}

// Walks the masked channels of two keys and hands each bone's computed value
// to the sink (bone index already mirrored).
template <typename PosSink, typename RotSink>
void walkKeys(const uint8_t *header, const uint8_t *a, const uint8_t *b, int mirror, int32_t heading, int32_t t,
              PosSink pos, RotSink rot) {
  // A key holds the masked bones' positions first, then their rotations. The pointers run on from
  // the first loop into the second, so with a mask that does not match the key the rotations are
  // read from the wrong place.
  uint32_t pm = Skeleton_positionMask(header), rm = Skeleton_rotationMask(header);
  const uint8_t *pa = a + 20, *pb = b + 20;
  int32_t t4 = t >> 12, t12 = t >> 4, t8 = t >> 8;
  KeyTurn k = turnFor(heading);
  for (int i = 0; i < SKELETON_BONES; ++i) {
    if (!(pm & (1u << i))) continue;
    int32_t ax = rd16(pa), ay = rd16(pa + 2), az = rd16(pa + 4);
    int32_t bx = rd16(pb), by = rd16(pb + 2), bz = rd16(pb + 4);
    pa += 6;
    pb += 6;
    int32_t v[3];
    int dst = mirror ? Skeleton_mirror[i] : i;
    if (i == 0) {
      // Position keys carry 4 fractional bits. With a = 16, b = 32 and t = 0x8000, t4 is 8 and the
      // result is 256 + 128 = 384, or 1.5 with 8 fractional bits; the 8-bit cosine then brings it
      // to 16.16.
      int32_t px = ax * 16 + t4 * (bx - ax), pz = az * 16 + t4 * (bz - az);
      if (mirror) px = -px;
      v[0] = k.c * px - k.s * pz;
      v[1] = (ay * 16 + t4 * (by - ay)) * 256;
      v[2] = k.s * px + k.c * pz;
    } else {
      v[0] = ax * 4096 + t12 * (bx - ax);
      v[1] = ay * 4096 + t12 * (by - ay);
      v[2] = az * 4096 + t12 * (bz - az);
      // Below the root the mirror flips the bone's local z, so the quaternion's x and y change
      // sign to match in the second loop; the root flips x instead.
      if (mirror) v[2] = -v[2];
    }
    pos(dst, v);
  }
  for (int i = 0; i < SKELETON_BONES; ++i) {
    if (!(rm & (1u << i))) continue;
    int32_t qa[4], qb[4];
    for (int c = 0; c < 4; ++c) {
      qa[c] = rd16(pa + 2 * c);
      qb[c] = rd16(pb + 2 * c);
    }
    pa += 8;
    pb += 8;
    int32_t q[4];
    int dst = mirror ? Skeleton_mirror[i] : i;
    if (i == 0) {
      int32_t r[4];
      for (int c = 0; c < 4; ++c) r[c] = qa[c] + ((t12 * (qb[c] - qa[c])) >> 12);
      if (mirror) {
        r[0] = -r[0];
        r[2] = -r[2];
      }
      q[0] = k.ch * r[0] - k.sh * r[2];
      q[1] = k.sh * r[3] + k.ch * r[1];
      q[2] = k.ch * r[2] + k.sh * r[0];
      q[3] = k.ch * r[3] - k.sh * r[1];
    } else {
      for (int c = 0; c < 4; ++c) q[c] = qa[c] * 256 + t8 * (qb[c] - qa[c]);
      if (mirror) {
        q[0] = -q[0];
        q[1] = -q[1];
      }
    }
    rot(dst, q);
  }
}

} // namespace

uint32_t Skeleton_positionMask(const uint8_t *header) { return rd32(header + 20); }
uint32_t Skeleton_rotationMask(const uint8_t *header) { return rd32(header + 24); }

int Skeleton_channelsFor(uint32_t pm, uint32_t rm) {
  return 9 + 3 * std::popcount(pm & 0xFFFFu) + 4 * std::popcount(rm & 0xFFFFu);
}

// The product is formed in 64 bits, and adding bit 15 rounds halves upwards: 1 x 0x8000 gives 1,
// -1 x 0x8000 gives 0.
int32_t Skeleton_fixMul(int32_t a, int32_t b) {
  int64_t p = (int64_t)a * b;
  return (int32_t)((p >> 16) + ((p >> 15) & 1));
}

void Skeleton_interpolateKeys(Pose *pose, const uint8_t *header, const uint8_t *a, const uint8_t *b, int mirror,
                              int32_t heading, int32_t time) {
  walkKeys(
      header, a, b, mirror, heading, time,
      [pose](int d, const int32_t *v) {
        pose->bone[d].x = v[0];
        pose->bone[d].y = v[1];
        pose->bone[d].z = v[2];
      },
      [pose](int d, const int32_t *q) {
        pose->bone[d].qx = q[0];
        pose->bone[d].qy = q[1];
        pose->bone[d].qz = q[2];
        pose->bone[d].qw = q[3];
      });
}

void Skeleton_setFromKey(Pose *pose, const uint8_t *header, const uint8_t *key, int mirror, int32_t heading) {
  Skeleton_interpolateKeys(pose, header, key, key, mirror, heading, 0);
}

int Skeleton_blendKeys(Pose *pose, const uint8_t *header, const uint8_t *a, const uint8_t *b, int mirror,
                       int32_t heading, int32_t time, int32_t weight) {
  // The weight keeps 6 fractional bits: 0x10000 becomes 64 and lands on the key, 0x8000 becomes 32
  // and goes half way, and 0 to 1023 become 0 and change nothing.
  int32_t w = weight >> 10;
  walkKeys(
      header, a, b, mirror, heading, time,
      [pose, w](int d, const int32_t *v) {
        BonePose &p = pose->bone[d];
        p.x += (int32_t)(((int64_t)(v[0] - p.x) * w) >> 6);
        p.y += (int32_t)(((int64_t)(v[1] - p.y) * w) >> 6);
        p.z += (int32_t)(((int64_t)(v[2] - p.z) * w) >> 6);
      },
      [pose, w](int d, const int32_t *qk) {
        BonePose &p = pose->bone[d];
        int32_t pq[4] = {p.qx, p.qy, p.qz, p.qw};
        int32_t k[4] = {qk[0], qk[1], qk[2], qk[3]};
        // A quaternion and its negative are the same rotation. dm and dp are the squared distances
        // to the key and to its negative; blending towards the nearer one avoids passing close to
        // zero length.
        int64_t dm = 0, dp = 0;
        for (int c = 0; c < 4; ++c) {
          int64_t m = (pq[c] >> 8) - (k[c] >> 8), s = (pq[c] >> 8) + (k[c] >> 8);
          dm += m * m;
          dp += s * s;
        }
        if (dm >= dp)
          for (int c = 0; c < 4; ++c) k[c] = -k[c];
        for (int c = 0; c < 4; ++c) pq[c] += (int32_t)(((int64_t)(k[c] - pq[c]) * w) >> 6);
        p.qx = pq[0];
        p.qy = pq[1];
        p.qz = pq[2];
        p.qw = pq[3];
      });
  return 0;
}

int Skeleton_blendFromKey(Pose *pose, const uint8_t *header, const uint8_t *key, int mirror, int32_t heading,
                          int32_t weight) {
  return Skeleton_blendKeys(pose, header, key, key, mirror, heading, 0, weight);
}

void Skeleton_normalizeQuats(Pose *pose) {
  for (BonePose &b : pose->bone) {
    int32_t c[4] = {b.qx >> 2, b.qy >> 2, b.qz >> 2, b.qw >> 2};
    auto energy = [&c]() {
      int64_t s = 0;
      for (int i = 0; i < 4; ++i) s += (int64_t)c[i] * c[i];
      return (int32_t)(s >> 14);
    };
    int32_t e = energy();
    int corrections = 0;
    // Energy is the squared length with 1.0 as 16384, accepted from about 0.97 to 1.05. The cap of
    // ten passes ends the loop for an all-zero quaternion, which scaling cannot change.
    while ((e < 15892 || e > 17203) && corrections < 10) {
      // The factor is 0.375 e^2 - 1.25 e + 1.875, which approximates 1/sqrt(e) around 1. For e =
      // 8192 it is 22016, or 1.34 where 1.41 is exact, so a second pass follows.
      int32_t f = (int32_t)(((((int64_t)e * e) >> 14) * 6144) >> 14) - (int32_t)(((int64_t)e * 20480) >> 14) + 30720;
      for (int i = 0; i < 4; ++i) c[i] = (int32_t)(((int64_t)c[i] * f) >> 14);
      e = energy();
      ++corrections;
    }
    if (corrections > 0) {
      b.qx = c[0] << 2;
      b.qy = c[1] << 2;
      b.qz = c[2] << 2;
      b.qw = c[3] << 2;
    }
  }
}

namespace {

// Multiplies by the quaternion (sin, 0, 0, cos) of the angle as passed, so the bone turns by twice
// that angle.
void turnAboutX(BonePose &b, int32_t angle) {
  int32_t c1 = MATH_cos(angle) >> 8, s1 = MATH_sin(angle) >> 8;
  int32_t w = b.qw >> 8, x = b.qx >> 8, y = b.qy >> 8, z = b.qz >> 8;
  b.qw = c1 * w - s1 * x;
  b.qx = c1 * x + s1 * w;
  b.qy = c1 * y - s1 * z;
  b.qz = c1 * z + s1 * y;
}

void turnAboutZ(BonePose &b, int32_t angle) {
  int32_t c1 = MATH_cos(angle) >> 8, s1 = MATH_sin(angle) >> 8;
  int32_t w = b.qw >> 8, x = b.qx >> 8, y = b.qy >> 8, z = b.qz >> 8;
  b.qw = c1 * w - s1 * z;
  b.qz = c1 * z + s1 * w;
  b.qx = c1 * x - s1 * y;
  b.qy = c1 * y + s1 * x;
}

} // namespace

void Skeleton_turnSpineX(Pose *pose, int32_t angle) {
  // For angle 128, bone 1 is passed -32 and turns by 64 units, and bone 3 is passed -64 and turns
  // by 128. Skeleton_turnSpineZ gives both bones the smaller share.
  turnAboutX(pose->bone[1], (-angle) >> 2);
  turnAboutX(pose->bone[3], (-angle) >> 1);
}

void Skeleton_turnSpineZ(Pose *pose, int32_t angle) {
  turnAboutZ(pose->bone[1], (-angle) >> 2);
  turnAboutZ(pose->bone[3], (-angle) >> 2);
}

void Skeleton_applyScale(Pose *pose, const Pose *refPose, int32_t scale) {
  // These come from the reference pose, so a repeated call does not scale them twice. The root
  // height below is scaled from the pose itself and would compound; a scale of 1.5 multiplies it
  // by 1.2.
  for (int b : {1, 11, 14}) pose->bone[b].x = Skeleton_fixMul(refPose->bone[b].x, scale);
  int32_t y = pose->bone[0].y;
  pose->bone[0].y = Skeleton_fixMul(y, 39322) + Skeleton_fixMul(y, Skeleton_fixMul(26214, scale));
}

void Skeleton_quatToMatrix(BoneMatrix *out, const BoneMatrix *parent, const BonePose *bone) {
  int32_t x = bone->qx, y = bone->qy, z = bone->qz, w = bone->qw;
  auto m = Skeleton_fixMul;
  int32_t xx = m(x, 2 * x), xy = m(x, 2 * y), xz = m(x, 2 * z), yy = m(y, 2 * y), yz = m(y, 2 * z),
          zz = m(z, 2 * z), wx = m(w, 2 * x), wy = m(w, 2 * y), wz = m(w, 2 * z);
  const int32_t one = 0x10000;
  int32_t local[9] = {one - yy - zz, xy - wz, xz + wy, xy + wz, one - xx - zz, yz - wx, xz - wy, yz + wx, one - xx - yy};
  MATH_matmul(local, parent->m, out->m);
  int32_t p[3] = {bone->x, bone->y, bone->z}, r[3];
  // The parent's rotation is read again after out->m has been written, so out and parent must be
  // different objects.
  MATH_matvec(p, parent->m, r);
  for (int i = 0; i < 3; ++i) out->t[i] = r[i] + parent->t[i];
}

void Skeleton_buildMatrices(BoneMatrix out[SKELETON_BONES], const Pose *pose, const int32_t rootPosition[3]) {
  BoneMatrix frame = {{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000}, {rootPosition[0], rootPosition[1], rootPosition[2]}};
  for (int i = 0; i < SKELETON_BONES; ++i) {
    const BoneMatrix *parent = Skeleton_parent[i] < 0 ? &frame : &out[Skeleton_parent[i]];
    Skeleton_quatToMatrix(&out[i], parent, &pose->bone[i]);
  }
}

uint32_t Skeleton_mirrorTag(uint32_t tag) {
  // Bits 1 and 2 change places, bits 3 to 5 change with 6 to 8, and bits above 10 are dropped. Tag
  // 0x0A becomes 0x04 | 0x40 = 0x44.
  return (tag & 1) | ((tag & 2) << 1) | ((tag & 4) >> 1) | ((tag & 0x38) << 3) | ((tag & 0x1C0) >> 3) | (tag & 0x600);
}
