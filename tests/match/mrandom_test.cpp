#include "pc/source/match/mrandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> draws(int n)
{
  std::vector<uint32_t> v;
  for (int i = 0; i < n; i++)
    v.push_back(Match_random());
  return v;
}

// The first values after each seed. For seed 0 the words are the bytes of
// the seed text "TAVO2000" (84 65 86 79 50 48): 48 + 50 = 98, then + 79, + 86,
// + 65, + 84 gives 412.
TEST(MatchRandom, SequencePerSeed)
{
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> first;
  } cases[] = {
      {0, {412, 1327, 3350, 7250, 14096, 25310}},
      {1, {2972, 8495, 18710, 35410, 60688, 31454}},
      {5, {13212, 37167, 14614, 16979, 50449, 56032}},
      {127, {63390, 59700, 53535, 44640, 33060, 19193}},
  };
  for (const Case &c : cases) {
    Match_seedRandom(c.seed);
    EXPECT_EQ(draws(6), c.first) << "seed " << c.seed;
    EXPECT_EQ(Match_getLastRandom(), c.first.back());
  }
}

TEST(MatchRandom, OnlyTheLowSevenSeedBitsMatter)
{
  Match_seedRandom(5);
  std::vector<uint32_t> want = draws(1000);
  for (uint32_t seed : {5u + 128u, 5u + 0x4000u, 0xFFFFFF85u}) {
    Match_seedRandom(seed);
    EXPECT_EQ(draws(1000), want) << seed;
  }
  Match_seedRandom(6);
  EXPECT_NE(draws(1000), want);
}

// The counting word rolls over after 65488 draws of seed 5 and carries into
// the next word, which changes the sequence from there on.
TEST(MatchRandom, CountingWordCarries)
{
  Match_seedRandom(5);
  std::vector<uint32_t> v = draws(70000);
  std::vector<uint32_t> around(v.begin() + 65484, v.begin() + 65496);
  EXPECT_EQ(around, (std::vector<uint32_t>{528, 15884, 29313, 13797, 39547, 11855, 64317, 34546, 53999,
                                          23695, 7438, 35215}));
  uint32_t h = 0;
  for (uint32_t x : v) {
    ASSERT_LE(x, 65535u);
    h = h * 31 + x;
  }
  EXPECT_EQ(h, 0x772729cdu);
}

TEST(MatchRandom, StartStateIsTheSeedZeroState)
{
  Match_seedRandom(0);
  std::vector<uint32_t> want = draws(50);
  Match_resetRandom();
  EXPECT_EQ(draws(50), want);
}

TEST(MatchRandom, RangesDrawOnceEach)
{
  Match_seedRandom(9);
  std::vector<uint32_t> raw = draws(6);
  Match_seedRandom(9);
  EXPECT_EQ(Match_randomRange(5, 5), 5);
  EXPECT_EQ(Match_randomRange(0, 65535), int32_t(raw[1]));
  EXPECT_EQ(Match_randomRange(-10, 10), -10 + int32_t(raw[2] % 21));
  EXPECT_EQ(Match_randomRange(3, 2), 3);  // empty: lo, and no division by zero
  EXPECT_EQ(Match_randomRange(7, -7), 7);
  EXPECT_EQ(Match_randomRange(100, 103), 100 + int32_t(raw[5] % 4));
  EXPECT_EQ(Match_getLastRandom(), raw[5]);
}

// Scripted values answer the next draws without moving the generator, whose
// sequence resumes where it was; every draw is counted, scripted or not.
TEST(MatchRandom, ScriptedValuesAndTheDrawCount)
{
  Match_seedRandom(3);
  const std::vector<uint32_t> raw = draws(4);
  Match_seedRandom(3);
  Match_resetDrawCount();
  const uint32_t script[] = {7, 0x12345};
  Match_scriptRandom(script);
  EXPECT_EQ(Match_scriptedRemaining(), 2);
  EXPECT_EQ(Match_random(), 7u);
  EXPECT_EQ(Match_randomRange(0, 9), 0x2345 % 10);  // values are 16-bit
  EXPECT_EQ(Match_getLastRandom(), 0x2345u);
  EXPECT_EQ(Match_scriptedRemaining(), 0);
  EXPECT_EQ(draws(4), raw);
  EXPECT_EQ(Match_drawCount(), 6u);
  Match_scriptRandom(script);
  Match_scriptRandom({});
  EXPECT_EQ(Match_scriptedRemaining(), 0);
  Match_resetRandom();
  EXPECT_EQ(Match_drawCount(), 0u);
}

} // namespace
