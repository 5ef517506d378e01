// Clip key frames: delta unpacking, the encoder/decoder round trip through
// the decode ring, clip validation and the clip access functions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/players/anim_fixture.h"

namespace {

int16_t rd16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

TEST(KeyFrames, UndeltaWorkedExample) {
  uint8_t prev[6] = {100, 0, 50, 0, 0, 0};
  uint8_t packed[6] = {0x23, 0x91, 0x67, 0x45, 0, 0};
  uint8_t widths[3] = {4, 0, 12};
  uint8_t out[6];
  Motion_undeltaFrame(out, prev, packed, widths, 3);
  EXPECT_EQ(rd16(out), 100 - 7);
  EXPECT_EQ(rd16(out + 2), 50);
  EXPECT_EQ(rd16(out + 4), 291);
}

ClipRecord clipOf(const std::vector<uint8_t> &bytes, int16_t index = 0) {
  ClipRecord c{};
  c.clipIndex = index;
  c.header = bytes.data();
  c.dataSize = (uint32_t)bytes.size();
  c.dataState = 0;
  return c;
}

// Random clips, whole and packed, decoded through the ring in random order
// give back exactly the encoder's frames.
TEST(KeyFrames, RoundTripThroughRing) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    bool whole = trial % 3 == 0;
    int keys = 1 + (int)(rng() % 20);
    animbuild::ClipSpec s = animtest::simpleClip(keys, 0, 0x3, 0xFFF);
    s.whole = whole;
    // Positions of any range; rotations random unit quaternions (1.0 = 256),
    // as the validation takes no other.
    int range = 1 << (rng() % 16);
    for (auto &k : s.keys) {
      k.tag = (int16_t)(rng() & 0x7FF);
      for (size_t c = 0; c < 6; ++c) k.channels[c] = (int16_t)((int)(rng() % (2 * range + 1)) - range);
      for (size_t c = 6; c < k.channels.size(); c += 4) {
        double q[4], len = 0;
        for (double &v : q) {
          v = (double)(rng() % 513) - 256.0;
          len += v * v;
        }
        len = len > 0 ? std::sqrt(len) : 1.0;
        for (int i = 0; i < 4; ++i) k.channels[c + i] = (int16_t)std::lround(q[i] * 256.0 / len);
        if (len == 1.0) k.channels[c + 3] = 256;
      }
    }
    std::vector<uint8_t> bytes = animbuild::encodeClip(s);
    ASSERT_EQ(Clip_validate(bytes.data(), (uint32_t)bytes.size()), nullptr);
    ClipRecord c = clipOf(bytes);
    FrameRing ring{};
    ring.clipId = -1;
    for (int q = 0; q < 60; ++q) {
      int n = (int)(rng() % (keys + 4)) - 2;
      Motion_bindFrameRing(&ring, &c);
      const uint8_t *f = Motion_fetchFrame(&ring, n);
      int want = n < 0 ? 0 : n >= keys ? keys - 1 : n;
      ASSERT_EQ(rd16(f + 2), s.keys[want].tag);
      for (size_t ch = 0; ch < s.keys[want].channels.size(); ++ch)
        ASSERT_EQ(rd16(f + 20 + 2 * ch), s.keys[want].channels[ch]) << "trial " << trial << " key " << want;
    }
  }
}

TEST(KeyFrames, ValidationRefusesBadClips) {
  std::vector<uint8_t> good = animbuild::encodeClip(animtest::simpleClip(4));
  EXPECT_EQ(Clip_validate(good.data(), (uint32_t)good.size()), nullptr);
  EXPECT_NE(Clip_validate(good.data(), (uint32_t)good.size() - 1), nullptr);  // last record cut short
  EXPECT_NE(Clip_validate(good.data(), 20), nullptr);
  // A packed clip of 84 channels would overflow its decode buffer.
  std::vector<uint8_t> big = good;
  big[16] = 84;
  big[17] = 0;
  EXPECT_NE(Clip_validate(big.data(), (uint32_t)big.size()), nullptr);
  std::vector<uint8_t> wide = good;
  wide[CLIP_WIDTHS] = 17;
  EXPECT_NE(Clip_validate(wide.data(), (uint32_t)wide.size()), nullptr);

  // A key rotation far from unit length, in the first (whole) key or in a
  // later packed one, as a damaged bank gives: the pose maths cannot take it.
  struct Case {
    int key;
    int16_t w;
    bool sound;
  };
  const Case cases[] = {{0, 32767, false}, {2, 32767, false}, {3, 0, false}, {1, 181, true}, {2, 362, true}};
  for (const Case &c : cases) {
    animbuild::ClipSpec s = animtest::simpleClip(4);
    s.keys[(size_t)c.key].channels[3 + 4 * 5 + 3] = c.w;  // bone 5's w
    std::vector<uint8_t> b = animbuild::encodeClip(s);
    const char *why = Clip_validate(b.data(), (uint32_t)b.size());
    if (c.sound)
      EXPECT_EQ(why, nullptr) << c.key << " " << c.w;
    else
      EXPECT_STREQ(why, "key rotation far from unit length") << c.key << " " << c.w;
  }
  animbuild::ClipSpec longest = animtest::simpleClip(2);
  for (int i = 0; i < 4; ++i) longest.keys[1].channels[(size_t)(3 + 4 * 5 + i)] = -32768;
  std::vector<uint8_t> lb = animbuild::encodeClip(longest);
  EXPECT_STREQ(Clip_validate(lb.data(), (uint32_t)lb.size()), "key rotation far from unit length");
}

TEST(KeyFrames, ClipAccess) {
  std::vector<uint8_t> b25 = animbuild::encodeClip(animtest::simpleClip(25));
  ClipRecord c = clipOf(b25);
  EXPECT_EQ(Motion_clipLength(&c), 12288);
  animbuild::ClipSpec half = animtest::simpleClip(25);
  half.halfRate = true;
  std::vector<uint8_t> h25 = animbuild::encodeClip(half);
  ClipRecord ch = clipOf(h25);
  EXPECT_EQ(Motion_clipLength(&ch), 24576);
  std::vector<uint8_t> one = animbuild::encodeClip(animtest::simpleClip(1));
  ClipRecord c1 = clipOf(one);
  EXPECT_EQ(Motion_clipLength(&c1), 0);
  Point3 p;
  Motion_keyRootPoint(&c, 4 * 512, 0, &p);
  EXPECT_EQ(p.z, 4 * 16 * 4096);
  Motion_keyRootPoint(&c, 100 * 512, 0, &p);  // clamped to the last key
  EXPECT_EQ(p.z, 24 * 16 * 4096);
  Motion_keyBallPoint(&c, 0, 1, &p);
  EXPECT_EQ(p.y, 64 * 4096);
}

TEST(KeyFrames, PhaseMatchPicksCheapestPair) {
  animbuild::ClipSpec s = animtest::simpleClip(8);
  const int16_t phases[8] = {0, 300, 600, 200, -200, -600, -300, 0};
  for (int i = 0; i < 8; ++i) s.keys[(size_t)i].phase = phases[i];
  std::vector<uint8_t> b = animbuild::encodeClip(s);
  ClipRecord c = clipOf(b);
  EXPECT_EQ(Motion_matchPhase(&c, 0, 1, -200, -600, 6), 4 * 512);
  EXPECT_EQ(Motion_matchPhase(&c, 1, 1, -200, -600, 6), 1 * 512);  // mirrored phases
  EXPECT_EQ(Motion_matchPhase(&c, 0, 0, -200, -600, 2), 0);        // only two pairs searched
}

} // namespace
