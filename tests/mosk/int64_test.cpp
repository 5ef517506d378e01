/*
 * Checks 64-bit arithmetic built from pairs of 32-bit words against the compiler's own wide
 * integers. A fixed set of edge and random operands feeds both tests, and word pairs are joined
 * into one value before they are compared. Quotients are 32 bits wide, so the signed division loop
 * passes over larger ones. Fixed cases at the end cover zero divisors and results held at a limit.
 */
#include "mosk/cmn/int64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t join(Int64 v) { return (uint64_t)v.hi << 32 | v.lo; }

// Values that reach the carries and signs, plus random ones.
std::vector<uint32_t> samples()
{
  std::vector<uint32_t> v = {0, 1, 2, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFF0000u};
  // The fixed seed gives the same operands on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int i = 0; i < 40; i++)
    v.push_back(rng());
  return v;
}

TEST(Int64, ProductsSumsAndShiftsAgainstWideArithmetic)
{
  const auto s = samples();
  for (uint32_t a : s)
    for (uint32_t b : s) {
      ASSERT_EQ(join(INT64_umul(a, b)), (uint64_t)((u128)a * b)) << a << " " << b;
      ASSERT_EQ((int64_t)join(INT64_mul((int32_t)a, (int32_t)b)), (int64_t)(int32_t)a * (int32_t)b);
      // Words are passed low first, so this adds b:a to a:b, and the sum wraps at 64 bits on both
      // sides.
      ASSERT_EQ(join(INT64_add(a, b, b, a)), ((uint64_t)b << 32 | a) + ((uint64_t)a << 32 | b));
      uint64_t v = (uint64_t)a << 32 | b;
      ASSERT_EQ(join(INT64_neg(b, a)), 0 - v);
      // Counts on both sides of 32, where bits start to cross a whole word.
      for (int n : {0, 1, 15, 31, 32, 33, 40, 63}) {
        ASSERT_EQ(join(INT64_shl(b, a, n)), v << n);
        ASSERT_EQ(join(INT64_shr(b, a, n)), v >> n);
        ASSERT_EQ((int64_t)join(INT64_sar(b, a, n)), (int64_t)v >> n);
        ASSERT_EQ((int64_t)join(INT64_fromshl((int32_t)a, n)), (int64_t)((uint64_t)(int64_t)(int32_t)a << n));
      }
    }
  // High word all ones, low word zero, shifted by 40.
  EXPECT_EQ(join(INT64_shr(0, 0xFFFFFFFFu, 40)), (1u << 24) - 1u);
  EXPECT_EQ((int64_t)join(INT64_sar(0, 0xFFFFFFFFu, 40)), -1);
}

TEST(Int64, DivisionAndRemainders)
{
  const auto s = samples();
  std::mt19937 rng(9);
  for (uint32_t d : s) {
    if (d == 0)
      continue;
    for (int i = 0; i < 200; i++) {
      // Unsigned: keep the quotient below 2^32.
      uint64_t q = rng(), r = rng() % d;
      // Built backwards from a chosen quotient and a remainder below d, so the expected answers
      // are known.
      u128 v = (u128)q * d + r;
      if (v >> 64)
        continue;
      uint64_t val = (uint64_t)v;
      ASSERT_EQ(INT64_udiv((uint32_t)val, (uint32_t)(val >> 32), d), (uint32_t)q);
      ASSERT_EQ(INT64_umod((uint32_t)val, (uint32_t)(val >> 32), d), (uint32_t)r);
      // Signed: the quotient truncates toward zero.
      int32_t sd = (int32_t)d;
      int64_t sv = (int64_t)(int32_t)rng() * (rng() % 4 + 1);
      int64_t sq = sv / sd;
      // With a small divisor the quotient may not fit the 32-bit result, so such cases are not
      // compared.
      if (sq > INT32_MAX || sq < INT32_MIN)
        continue;
      ASSERT_EQ(INT64_div((uint32_t)sv, (uint32_t)((uint64_t)sv >> 32), sd), (int32_t)sq) << sv << " / " << sd;
      ASSERT_EQ(INT64_mod((uint32_t)sv, (uint32_t)((uint64_t)sv >> 32), sd), (int32_t)(sv % sd)) << sv << " % " << sd;
    }
  }
  EXPECT_EQ(INT64_udiv(5, 0, 0), 0xFFFFFFFFu); // no trap on a zero divisor

  int32_t rem = 0;
  EXPECT_EQ(INT64_divmod16(3, 2, &rem), 98304);
  EXPECT_EQ(rem, 0);
  // The dividend is scaled by 65536 first: -458752 / 3 truncates to -152917 and leaves -1.
  EXPECT_EQ(INT64_divmod16(-7, 3, &rem), -152917);
  EXPECT_EQ(rem, (int32_t)((-7LL * 65536) % 3));
  // 2^20 scaled by 2^16 is 2^36, too large, so the result stops at the limit. The negative limit
  // is -0x7FFFFFFF, not INT32_MIN.
  EXPECT_EQ(INT64_divmod16(1 << 20, 1, &rem), 0x7FFFFFFF);
  EXPECT_EQ(INT64_divmod16(INT32_MIN, 1, &rem), -0x7FFFFFFF);
  EXPECT_EQ(INT64_divmod16(4, 0, &rem), 0x7FFFFFFF);
  EXPECT_EQ(rem, 0);
}

} // namespace
