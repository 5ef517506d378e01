#include "mosk/cmn/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kSeed0[6] = {0xF22D0E56u, 0x883126E9u, 0xC624DD2Fu, 0x0702C49Cu, 0x9E353F7Du, 0x6FDF3B64u};

std::vector<uint32_t> draw(int n)
{
  std::vector<uint32_t> v(n);
  for (uint32_t &x : v)
    x = RANDOM_get();
  return v;
}

// First in the file: the generator has not been seeded or drawn yet.
TEST(Random, UnseededEqualsSeedZero)
{
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(RANDOM_state.w[i], kSeed0[i]) << i;
  std::vector<uint32_t> unseeded = draw(1000);
  RANDOM_seed(0);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(RANDOM_state.w[i], kSeed0[i]) << i;
  EXPECT_EQ(draw(1000), unseeded);
}

TEST(Random, KnownValuesAndRepeatableSequences)
{
  RANDOM_seed(0);
  EXPECT_EQ(draw(3), (std::vector<uint32_t>{0x559A51EDu, 0x274EA7F5u, 0xE827F7E0u}));
  RANDOM_seed(12345);
  EXPECT_EQ(draw(3), (std::vector<uint32_t>{0x559B7343u, 0x27529CA2u, 0xE8328458u}));
  RANDOM_seed(0xDEADBEEF);
  std::vector<uint32_t> a = draw(5000);
  RANDOM_seed(0xDEADBEEF);
  EXPECT_EQ(draw(5000), a);
  RANDOM_seed(0xDEADBEEE);
  EXPECT_NE(draw(5000), a);
}

// The carries of the additions and of the final increment.
TEST(Random, CarriesThroughTheWholeState)
{
  // w3 + w4 and w2 + w3 + 1 wrap and carry; w1 + w2 + 1 does not.
  RANDOM_state = RandomState{{1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}};
  EXPECT_EQ(RANDOM_get(), 0u);
  const uint32_t after[6] = {0, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu, 1};
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(RANDOM_state.w[i], after[i]) << i;
  // Every word becomes all ones, so the increment ripples up to w0.
  RANDOM_state = RandomState{{0, 0, 0, 0, 0, 0xFFFFFFFFu}};
  EXPECT_EQ(RANDOM_get(), 0u);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(RANDOM_state.w[i], 0u) << i;
}

} // namespace
