// Skeleton maths: key interpolation, mirroring, turning, renormalisation and
// bone matrices against a double-precision reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pc/source/players/skeleton.h"
#include "tools/animbuild/clip_encode.h"

namespace {

// Header and key bytes of a whole clip with the given masks and channel values.
struct Keys {
  // The bytes are owned here, and header() and key() return pointers into them, so a Keys object
  // must outlive each use of those pointers.
  std::vector<uint8_t> clip;
  const uint8_t *header() const { return clip.data(); }
  const uint8_t *key(int k) const {
    // Header bytes 2 and 3 hold the offset of the first key, low byte first. Each key starts with
    // its own size in the same form, so key k is reached by stepping over the k keys before it.
    // Nothing checks the end: k must be less than the number of keys encoded.
    const uint8_t *p = clip.data() + (clip[2] | (clip[3] << 8));
    for (int i = 0; i < k; ++i) p += p[0] | (p[1] << 8);
    return p;
  }
};

// Each channel list holds x, y, z for every bone set in pm, lowest bit first, then qx, qy, qz, qw
// for every bone set in rm. Masks 0x5 and 0x21 therefore need 2 x 3 + 2 x 4 = 14 values per key.
Keys makeKeys(uint32_t pm, uint32_t rm, const std::vector<std::vector<int16_t>> &channels) {
  animbuild::ClipSpec s;
  s.whole = true;
  s.positionMask = pm;
  s.rotationMask = rm;
  for (const auto &c : channels) {
    animbuild::KeyFrame f;
    f.channels = c;
    s.keys.push_back(f);
  }
  return Keys{animbuild::encodeClip(s)};
}

TEST(Skeleton, MirrorTagSwapsSidesAndIsAnInvolution) {
  // 0x3A has bits 1, 3, 4 and 5 set and 0x1C4 has bits 2, 6, 7 and 8: bit 1 goes to 2, and 3 to 5
  // go to 6 to 8.
  EXPECT_EQ(Skeleton_mirrorTag(0x3A), 0x1C4u);
  for (uint32_t t = 0; t < 2048; ++t) ASSERT_EQ(Skeleton_mirrorTag(Skeleton_mirrorTag(t)), t);
  EXPECT_EQ(Skeleton_mirrorTag(0xF800), 0u);  // bits above 10 dropped
}

TEST(Skeleton, TimeZeroReproducesKeyAScaled) {
  // Root position and bone 2 position; root and bone 5 rotation.
  Keys k = makeKeys(0x5, 0x21, {{3, 80, -7, 10, 20, 30, 1, 2, 3, 256, 5, -6, 7, 250},
                                {9, 90, 9, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, 256}});
  Pose p{};
  Skeleton_interpolateKeys(&p, k.header(), k.key(0), k.key(1), 0, 0, 0);
  EXPECT_EQ(p.bone[0].x, 3 * 4096);
  EXPECT_EQ(p.bone[0].y, 80 * 4096);
  EXPECT_EQ(p.bone[0].z, -7 * 4096);
  EXPECT_EQ(p.bone[2].x, 10 * 4096);
  EXPECT_EQ(p.bone[2].z, 30 * 4096);
  EXPECT_EQ(p.bone[0].qw, 256 * 256);
  EXPECT_EQ(p.bone[0].qx, 1 * 256);
  EXPECT_EQ(p.bone[5].qx, 5 * 256);
  EXPECT_EQ(p.bone[5].qw, 250 * 256);
  // Half way: positions and rotations between the keys.
  Skeleton_interpolateKeys(&p, k.header(), k.key(0), k.key(1), 0, 0, 0x8000);
  // 0x8000 is one half in 16.16, so x is (3 + 9) / 2 = 6. The rotation is a plain average too,
  // (250 + 256) / 2 = 253, with no renormalising afterwards.
  EXPECT_EQ(p.bone[0].x, 6 * 4096);
  EXPECT_EQ(p.bone[2].x, 5 * 4096);
  EXPECT_EQ(p.bone[5].qw, 253 * 256);
}

TEST(Skeleton, HalfTurnNegatesRootHorizontalPosition) {
  Keys k = makeKeys(0x1, 0x0, {{12, 80, -20}});
  Pose p{};
  // Angles count 1024 to the full circle, so 512 is the half turn; height is unaffected.
  Skeleton_setFromKey(&p, k.header(), k.key(0), 0, 512);
  EXPECT_EQ(p.bone[0].x, -12 * 4096);
  EXPECT_EQ(p.bone[0].z, 20 * 4096);
  EXPECT_EQ(p.bone[0].y, 80 * 4096);
}

TEST(Skeleton, MirrorWritesTheMirrorBone) {
  // Mask 0x10 selects bone 4 alone, whose mirror partner is bone 7. Mirroring flips z, and a
  // reflection in z reverses the x and y parts of a rotation while keeping qz and qw.
  Keys k = makeKeys(0x10, 0x10, {{4, 5, 6, 10, 20, 30, 200}});
  Pose p{};
  Skeleton_setFromKey(&p, k.header(), k.key(0), 1, 0);
  EXPECT_EQ(p.bone[4].x, 0);
  EXPECT_EQ(p.bone[7].x, 4 * 4096);
  EXPECT_EQ(p.bone[7].y, 5 * 4096);
  EXPECT_EQ(p.bone[7].z, -6 * 4096);
  EXPECT_EQ(p.bone[7].qx, -10 * 256);
  EXPECT_EQ(p.bone[7].qy, -20 * 256);
  EXPECT_EQ(p.bone[7].qz, 30 * 256);
  EXPECT_EQ(p.bone[7].qw, 200 * 256);
}

TEST(Skeleton, NormaliserBandAndZero) {
  Pose p{};
  p.bone[0].qw = 0x10000;                      // unit: untouched
  p.bone[1].qx = p.bone[1].qw = 0x10000;       // length sqrt 2: corrected
  // 500 / 65536 is about 0.8 percent too long, which is close enough to be left alone.
  p.bone[2].qx = 0x10000 + 500;                // inside the band: untouched
  Skeleton_normalizeQuats(&p);
  EXPECT_EQ(p.bone[0].qw, 0x10000);
  EXPECT_EQ(p.bone[2].qx, 0x10000 + 500);
  EXPECT_EQ(p.bone[3].qw, 0);  // zero stays zero
  double len = std::hypot(p.bone[1].qx / 65536.0, p.bone[1].qw / 65536.0);
  EXPECT_NEAR(len, 1.0, 0.03);
}

TEST(Skeleton, BlendMovesTowardsKeyByWeight) {
  Keys k = makeKeys(0x1, 0x1, {{16, 80, 0, 0, 0, 0, 256}});
  Pose p{};
  // The key's qw is +0x10000. Averaging the two directly would give 0, which is no rotation at
  // all, so the key's sign has to be flipped first.
  p.bone[0].qw = -0x10000;  // same rotation, other sign: the blend takes the short way
  Skeleton_blendFromKey(&p, k.header(), k.key(0), 0, 0, 0x8000);
  EXPECT_EQ(p.bone[0].x, 8 * 4096);
  EXPECT_EQ(p.bone[0].y, 40 * 4096);
  EXPECT_EQ(p.bone[0].qw, -0x10000);
}

// Double-precision forward kinematics of the same rules.
void refMatrices(const Pose &pose, const double root[3], double out[16][12]) {
  // Each out entry holds a 3x3 rotation by rows, then the translation. Parents are read from out,
  // so a parent must have a lower index than its child.
  for (int i = 0; i < 16; ++i) {
    const BonePose &b = pose.bone[i];
    double x = b.qx / 65536.0, y = b.qy / 65536.0, z = b.qz / 65536.0, w = b.qw / 65536.0;
    double l[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                   2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                   2 * (x * z - w * y),     2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    double pm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, pt[3] = {root[0], root[1], root[2]};
    if (Skeleton_parent[i] >= 0) {
      std::memcpy(pm, out[Skeleton_parent[i]], sizeof pm);
      std::memcpy(pt, out[Skeleton_parent[i]] + 9, sizeof pt);
    }
    // Vectors are rows here, so the local matrix stands to the left of the parent's; swapping them
    // would change the result.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out[i][r * 3 + c] = l[r * 3] * pm[c] + l[r * 3 + 1] * pm[3 + c] + l[r * 3 + 2] * pm[6 + c];
    double v[3] = {b.x / 65536.0, b.y / 65536.0, b.z / 65536.0};
    for (int c = 0; c < 3; ++c) out[i][9 + c] = v[0] * pm[c] + v[1] * pm[3 + c] + v[2] * pm[6 + c] + pt[c];
  }
}

TEST(Skeleton, BoneMatricesMatchReference) {
  Pose p{};
  const double s = std::sqrt(0.5);
  for (int i = 0; i < 16; ++i) {
    // Offsets differ between neighbouring bones, so that a wrong parent or a swapped axis shows up
    // in the translations.
    p.bone[i].x = (i * 7 % 5 + 3) << 16;
    p.bone[i].y = (i % 3) << 15;
    p.bone[i].z = -(i % 4) << 14;
    // Alternate a quarter turn about y and one about x.
    if (i % 2) {
      p.bone[i].qy = (int32_t)(s * 65536);
      p.bone[i].qw = (int32_t)(s * 65536);
    } else {
      // A half-angle sine of 0.2 is a turn of about 23 degrees; qw is chosen to keep unit length.
      p.bone[i].qx = (int32_t)(0.2 * 65536);
      p.bone[i].qw = (int32_t)(std::sqrt(1 - 0.04) * 65536);
    }
  }
  int32_t root[3] = {100 << 16, 0, -50 << 16};
  BoneMatrix m[16];
  Skeleton_buildMatrices(m, &p, root);
  double ref[16][12], droot[3] = {100, 0, -50};
  refMatrices(p, droot, ref);
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 9; ++c) EXPECT_NEAR(m[i].m[c] / 65536.0, ref[i][c], 0.002) << "bone " << i;
    // The tolerance is wider than for rotations because small rotation errors are multiplied by
    // the bone offsets and add up along the chain.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[i].t[c] / 65536.0, ref[i][9 + c], 0.02) << "bone " << i;
  }
}

TEST(Skeleton, ScaleUsesReferenceProportions) {
  Pose ref{}, p{};
  // Bone 11 is left at zero in p, so the 20 expected below can only come from the reference: 40 x
  // 0.5.
  ref.bone[11].x = 40 << 16;
  p.bone[0].y = 80 << 16;
  Skeleton_applyScale(&p, &ref, 0x8000);
  EXPECT_EQ(p.bone[11].x, 20 << 16);
  // The root height follows a gentler factor than the bones: at half scale 80 becomes 64, not 40.
  EXPECT_NEAR(p.bone[0].y / 65536.0, 80 * 0.8, 0.01);
}

} // namespace
