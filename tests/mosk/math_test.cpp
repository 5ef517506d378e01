/*
 * Checks the fixed-point and float math routines against double-precision references from the
 * standard library, plus hand-picked results at the limits of 32-bit input. The lookup tables come
 * first, rebuilt entry by entry, then the functions for angles, roots, lengths, division and
 * matrices. Two integer angle scales appear, 1024 and 65536 steps per turn, while the float
 * functions measure in whole turns. Fixed-point values carry 16 fraction bits, so 65536 stands for
 * 1.0. The tests share no state, and the random sweeps use fixed seeds.
 */
#include "mosk/cmn/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The built-in tables equal the ones regenerated here from their rules.
TEST(MathTables, EqualTheirRules)
{
  const int32_t *sinq = MATH_sintable();
  for (int i = 0; i <= 256; i++) {
    // The cast drops the fraction instead of rounding. Entry 105 computes to 39362 and the table
    // holds 39361, so the four listed entries need the extra step down.
    int32_t want = (int32_t)(std::sin(2 * kPi * i / 1024) * 65536);
    if (i == 105 || i == 142 || i == 144 || i == 222)
      want -= 1;
    EXPECT_EQ(sinq[i], want) << "sine " << i;
  }
  EXPECT_EQ(sinq[105], 39361);
  EXPECT_EQ(sinq[142], 50145);
  EXPECT_EQ(sinq[144], 50659);
  EXPECT_EQ(sinq[222], 64114);
  EXPECT_EQ(sinq[256], 65536);

  for (int i = 0; i <= 256; i++) {
    // 512 / pi converts radians to 1024 steps per turn, so atan(1), 45 degrees, becomes 128. The
    // fine table uses 65536 steps and gives 8192 there.
    EXPECT_EQ(MATH_atantable()[i], std::lround(std::atan(i / 256.0) * 512 / kPi)) << "atan " << i;
    EXPECT_EQ(MATH_atanfinetable()[i], std::lround(std::atan(i / 256.0) * 32768 / kPi)) << "fine atan " << i;
  }
  EXPECT_EQ(MATH_atantable()[256], 128);
  EXPECT_EQ(MATH_atanfinetable()[256], 8192);
  // One entry past the 45 degree one must be readable, and it repeats 8192.
  EXPECT_EQ(MATH_atanfinetable()[257], 8192);

  EXPECT_EQ(MATH_sqrttable()[0], 0);
  // Only n = 256 meets the cap: 16 * 16 is 256, stored as 255.
  for (int n = 1; n <= 256; n++)
    EXPECT_EQ(MATH_sqrttable()[n], std::min(255, (int)std::floor(16 * std::sqrt((double)n)))) << "sqrt " << n;
  for (int k = 0; k < 512; k++)
    EXPECT_EQ(MATH_asintable()[k], std::lround(std::asin(k / 512.0) * 512 / kPi)) << "asin " << k;
  // The table ends one step short of a sine of 1.0, whose angle would be 256.
  EXPECT_EQ(MATH_asintable()[511], 246);

  // Per index the multiplier shrinks and the offset grows by the square root of 2, so sixteen
  // indexes make a factor of 256: 6949350 / 256 rounds to 27146.
  for (int i = 0; i < 32; i++) {
    EXPECT_EQ(MATH_sqrtmultable()[i], std::lround(16777216.0 * (std::sqrt(2.0) - 1) * std::pow(2.0, -i / 2.0))) << i;
    EXPECT_EQ(MATH_sqrtofftable()[i], std::lround(152.086135 * std::pow(2.0, i / 2.0))) << i;
  }
  EXPECT_EQ(MATH_sqrtmultable()[0], 6949350);
  EXPECT_EQ(MATH_sqrtmultable()[16], 27146);
  EXPECT_EQ(MATH_sqrtmultable()[31], 150);
  EXPECT_EQ(MATH_sqrtofftable()[0], 152);
  EXPECT_EQ(MATH_sqrtofftable()[16], 38934);
  EXPECT_EQ(MATH_sqrtofftable()[31], 7047816);
}

TEST(MathSine, QuadrantsAndFineAngles)
{
  EXPECT_EQ(MATH_sin(0), 0);
  EXPECT_EQ(MATH_sin(256), 65536);
  EXPECT_EQ(MATH_sin(768), -65536);
  EXPECT_EQ(MATH_cos(512), -65536);
  EXPECT_EQ(MATH_sin(-256), -65536);
  // Covers two full turns on either side of zero, so negative angles and wrapping are included.
  for (int a = -2048; a < 2048; a++) {
    int32_t s, c;
    MATH_sincos(a, &s, &c);
    ASSERT_EQ(s, MATH_sin(a)) << a;
    ASSERT_EQ(c, MATH_cos(a)) << a;
    ASSERT_NEAR(s, std::sin(2 * kPi * a / 1024) * 65536, 1.5) << a; // four entries are one less
  }
  // One coarse step holds 64 fine ones, and a stride of 7 lands mostly between coarse angles. The
  // range runs past a full turn of 65536 both ways.
  for (int a = -70000; a < 70000; a += 7) {
    int32_t s, c;
    MATH_sincosfine(a, &s, &c);
    ASSERT_EQ(s, MATH_sinfine(a));
    ASSERT_EQ(c, MATH_cosfine(a));
    ASSERT_NEAR(s, std::sin(2 * kPi * a / 65536) * 65536, 8.0) << a;
    ASSERT_NEAR(c, std::cos(2 * kPi * a / 65536) * 65536, 8.0) << a;
  }
}

// Returns the signed angle from minus half a turn to plus half a turn; y = 1, x = 0 with 1024
// steps gives 256.
double exact_angle(double y, double x, double steps) { return std::atan2(y, x) * steps / (2 * kPi); }

TEST(MathAtan2, AxesDiagonalsAndExtremes)
{
  // Arguments go y first, as in std::atan2. The origin yields 128 rather than 0, and the negative
  // x axis yields +512, not -512. INT32_MIN appears because its magnitude does not fit in int32_t.
  struct Case {
    int32_t y, x, angle;
  } cases[] = {
      {0, 1, 0},        {1, 0, 256},      {0, -1, 512},          {-1, 0, -256},        {1, 1, 128},
      {-1, -1, -384},   {0, 0, 128},      {1, -1, 384},          {-1, 1, -128},        {INT32_MIN, 0, -256},
      {0, INT32_MIN, 512}, {INT32_MIN, INT32_MIN, -384}, {INT32_MAX, INT32_MIN, 384},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MATH_atan2(c.y, c.x), c.angle) << c.y << "," << c.x;
  EXPECT_EQ(MATH_atan2fine(0, 1), 0);
  EXPECT_EQ(MATH_atan2fine(1, 0), 0x4000);
  EXPECT_EQ(MATH_atan2fine(0, -1), 0x8000);
  EXPECT_EQ(MATH_atan2fine(-1, 0), -0x4000);
  // Three eighths of a turn backwards: 65536 * 3 / 8 = 24576 = 0x6000.
  EXPECT_EQ(MATH_atan2fine(INT32_MIN, INT32_MIN), -0x6000);
}

TEST(MathAtan2, SweepsStayWithinTheirError)
{
  std::mt19937 rng(7);
  auto check = [](int32_t y, int32_t x) {
    // At the origin MATH_atan2 gives 128 while the reference gives 0, so the pair cannot be
    // compared.
    if (x == 0 && y == 0)
      return;
    double e = exact_angle(y, x, 1024);
    // The difference is not wrapped, so just below the negative x axis an answer of +512 against
    // an exact value near -512 would fail.
    ASSERT_LE(std::fabs(MATH_atan2(y, x) - e), 1.0) << y << "," << x;
    double ef = exact_angle(y, x, 65536);
    ASSERT_LE(std::fabs(MATH_atan2fine(y, x) - ef), 1.5) << y << "," << x;
  };
  // Every magnitude class, including those above 2^23 that take the 64-bit path.
  for (int shift = 0; shift <= 31; shift++) {
    // Shift 0 draws only -1 and 0, shift 31 the whole int32_t range. The bounds are 64-bit because
    // 1 << 31 does not fit in int32_t.
    std::uniform_int_distribution<int64_t> d(-(int64_t(1) << shift), (int64_t(1) << shift) - 1);
    for (int i = 0; i < 4000; i++)
      check((int32_t)d(rng), (int32_t)d(rng));
  }
  for (int a = 0; a < 4096; a++) {
    double t = 2 * kPi * a / 4096;
    check((int32_t)std::lround(std::sin(t) * 1e6), (int32_t)std::lround(std::cos(t) * 1e6));
    check((int32_t)std::lround(std::sin(t) * 300), (int32_t)std::lround(std::cos(t) * 300));
  }
}

TEST(MathIsqrt, ExactBelow2To24AndAbove)
{
  uint32_t r = 0;
  for (uint32_t n = 0; n < (1u << 24); n++) {
    // The root grows by at most one when n grows by one, so this running value is the exact floor
    // without calling any square root.
    if ((uint64_t)(r + 1) * (r + 1) <= n)
      r++;
    if (MATH_isqrt(n) != r)
      FAIL() << "isqrt(" << n << ") = " << MATH_isqrt(n) << ", want " << r;
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 200000; i++) {
    // Setting bit 24 keeps each sample at or above 2^24, where the exhaustive loop stopped.
    uint32_t n = rng() | (1u << 24);
    uint64_t s = (uint64_t)std::sqrt((double)n);
    // The double root is only a first guess; these integer loops settle the exact floor. At s =
    // 65535 the next square is 2^32, which needs the 64-bit type.
    while (s * s > n)
      s--;
    while ((s + 1) * (s + 1) <= n)
      s++;
    ASSERT_EQ(MATH_isqrt(n), s) << n;
  }
  EXPECT_EQ(MATH_isqrt(0xFFFFFFFFu), 65535u);
  // 0xFFFE0001 is 65535 squared, so one less must drop the root to 65534.
  EXPECT_EQ(MATH_isqrt(0xFFFE0001u), 65535u);
  EXPECT_EQ(MATH_isqrt(0xFFFE0000u), 65534u);
  EXPECT_EQ(MATH_isqrt(255), 15u);
  EXPECT_EQ(MATH_isqrt(256), 16u);
}

TEST(MathSqrtfix, WithinOnePercent)
{
  EXPECT_EQ(MATH_sqrtfix(0), 0);
  // The result is approximate even at 1.0: 66080 is about 0.8 percent high.
  EXPECT_EQ(MATH_sqrtfix(65536), 66080);
  // The + 1 keeps small values moving, since 1 * 5 / 4 is 1 again. The counter is 64-bit because
  // its last step passes INT32_MAX.
  for (int64_t x = 1; x <= INT32_MAX; x = x * 5 / 4 + 1) {
    double exact = std::sqrt((double)x / 65536) * 65536;
    ASSERT_LE(std::fabs(MATH_sqrtfix((int32_t)x) - exact), exact * 0.01 + 160) << x;
  }
}

TEST(MathAsin, TableInterpolationAndLimits)
{
  EXPECT_EQ(MATH_asinfix(65536), 256);
  // Sine -0.5 is -30 degrees, or -85.3 steps. Inputs beyond 1.0 either way are held at a quarter
  // turn.
  EXPECT_EQ(MATH_asinfix(-32768), -85);
  EXPECT_EQ(MATH_asinfix(0), 0);
  EXPECT_EQ(MATH_asinfix(INT32_MIN), -256);
  EXPECT_EQ(MATH_asinfix(INT32_MAX), 256);
  EXPECT_EQ(MATH_acosfix(65536), 0);
  EXPECT_EQ(MATH_acosfix(0), 256);
  int32_t prev = -1;
  for (int32_t m = 0; m <= 65536; m += 16) {
    int32_t a = MATH_asinfix(m);
    ASSERT_GE(a, prev) << m; // monotonic through the interpolated end
    prev = a;
    ASSERT_NEAR(a, std::asin(m / 65536.0) * 512 / kPi, m > 60000 ? 6.0 : 1.0) << m;
    ASSERT_EQ(MATH_asinfix(-m), -a);
  }
  EXPECT_EQ(MATH_asin(5, 5), 256);
  EXPECT_EQ(MATH_asin(-7, 5), -256);
  EXPECT_EQ(MATH_asin(1, 2), 85);
  EXPECT_EQ(MATH_asin(-1, 2), -85);
  // A zero divisor with a zero dividend takes the negative limit.
  EXPECT_EQ(MATH_asin(0, 0), -256);
  // a * 16384 beyond 32 bits stays exact.
  EXPECT_EQ(MATH_asin(1000000000, 2000000000), 85);
  EXPECT_EQ(MATH_asin(INT32_MIN, INT32_MAX), -256);
}

TEST(MathLength, MatchesTheEuclideanLength)
{
  EXPECT_EQ(MATH_length(0, 0), 0);
  EXPECT_EQ(MATH_length(3000, 0), 3000);
  EXPECT_EQ(MATH_length(0, -3000), 3000);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> d(-65535, 65535);
  for (int i = 0; i < 100000; i++) {
    int32_t x = d(rng), y = d(rng);
    double h = std::hypot((double)x, (double)y);
    ASSERT_NEAR(MATH_length(x, y), h, h * 0.007 + 1) << x << "," << y;
  }
  // Beyond 16 bits the 64-bit intermediate keeps the length right.
  EXPECT_NEAR(MATH_length(3000000, 4000000), 5000000, 35000);
  // The true length, about 3.04e9, exceeds int32_t and is held at the maximum.
  EXPECT_EQ(MATH_length(INT32_MIN, INT32_MIN), 0x7FFFFFFF);
}

TEST(MathDivision, ExactInRangeSaturatedOutside)
{
  // Out-of-range quotients stop at plus or minus 0x7FFFFFFF, while muldiv still returns INT32_MIN
  // when that is the exact answer. Fractions are cut toward zero: 7 / -3 is -152917.3 and gives
  // -152917. With reversed bounds, clamp returns the upper one.
  struct Case {
    const char *what;
    int32_t got, want;
  } cases[] = {
      {"div 1/2", MATH_div(1, 2), 32768},
      {"div -7/2", MATH_div(-7, 2), -3 * 65536 - 32768},
      {"div 7/-3", MATH_div(7, -3), -152917},
      {"div 32767/1", MATH_div(32767, 1), 32767 * 65536},
      {"div over", MATH_div(32768, 1), 0x7FFFFFFF},
      {"div under", MATH_div(-32769, 1), -0x7FFFFFFF},
      {"div min/-1", MATH_div(INT32_MIN, -1), 0x7FFFFFFF},
      {"div 5/0", MATH_div(5, 0), 0x7FFFFFFF},
      {"div -5/0", MATH_div(-5, 0), -0x7FFFFFFF},
      {"div 0/0", MATH_div(0, 0), 0},
      {"divfix 1.5/0.5", MATH_divfix(98304, 32768), 196608},
      {"divfix -1/3", MATH_divfix(-65536, 3 * 65536), -21845},
      {"divfix over", MATH_divfix(INT32_MAX, 1), 0x7FFFFFFF},
      {"divfix /0", MATH_divfix(-1, 0), -0x7FFFFFFF},
      {"recip 2.0", MATH_recip(131072), 32768},
      {"recip -0.5", MATH_recip(-32768), -131072},
      {"recip 1", MATH_recip(1), 0x7FFFFFFF},
      {"recip -1", MATH_recip(-1), -0x7FFFFFFF},
      {"recip 0", MATH_recip(0), 0x7FFFFFFF},
      {"muldiv", MATH_muldiv(100000, 300000, 7), 0x7FFFFFFF},
      {"muldiv exact", MATH_muldiv(100000, 300000, 70000), 428571},
      {"muldiv neg", MATH_muldiv(-100000, 300000, 70000), -428571},
      {"muldiv min", MATH_muldiv(INT32_MIN, 1, 1), INT32_MIN},
      {"muldiv /0", MATH_muldiv(-3, 4, 0), -0x7FFFFFFF},
      {"muldiv min*min", MATH_muldiv(INT32_MIN, INT32_MIN, INT32_MIN), INT32_MIN},
      {"clamp", MATH_clamp(5, 10, 0), 0},
      {"clamp lo", MATH_clamp(-5, 0, 10), 0},
      {"clamp in", MATH_clamp(5, 0, 10), 5},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(MathMatrix, ProductsAndAliasing)
{
  const int32_t id[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  // A quarter turn about z scaled by 1.5 and one with fractions that round.
  int32_t m[9] = {0, 98304, 0, -98304, 0, 0, 0, 0, 98304};
  const int32_t v[3] = {65536, 2 * 65536, -3};
  int32_t out[3];
  // The vector is a row on the left: out[0] takes v[1] * m[3], which is 2.0 * -1.5 = -3.0, or
  // -196608.
  MATH_matvec(v, m, out);
  EXPECT_EQ(out[0], -196608);
  EXPECT_EQ(out[1], 98304);
  EXPECT_EQ(out[2], -5); // -4.5 shifted, not rounded
  int32_t r[9];
  MATH_matmul(m, id, r);
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(r[i], m[i]);
  // Each product is rounded on its bit 15: 1.5 * (1/65536) -> 1.5 units -> 2.
  const int32_t a[9] = {98304, 0, 0, 0, 1, 0, 0, 0, 1};
  const int32_t b[9] = {1, 0, 0, 0, 32767, 0, 0, 0, 32768};
  MATH_matmul(a, b, r);
  EXPECT_EQ(r[0], 2);
  // 32767 / 65536 lies just under one half and falls to 0, while 32768 is exactly half and goes up
  // to 1.
  EXPECT_EQ(r[4], 0);
  EXPECT_EQ(r[8], 1);
  // out may be an input.
  int32_t sq[9] = {0, 65536, 0, -65536, 0, 0, 0, 0, 65536};
  // Writing results before the inputs are fully read would corrupt later entries. A quarter turn
  // applied twice must give the half turn below, with x and y negated.
  MATH_matmul(sq, sq, sq);
  const int32_t half[9] = {-65536, 0, 0, 0, -65536, 0, 0, 0, 65536};
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(sq[i], half[i]);
}

TEST(MathFloat, TurnsAndRoots)
{
  // Angles are fractions of a turn: 0.25 is 90 degrees and 0.125 is 45.
  EXPECT_FLOAT_EQ(MATH_fsqrt(2.25f), 1.5f);
  EXPECT_NEAR(MATH_fsin(0.25f), 1.0f, 1e-6f);
  EXPECT_NEAR(MATH_fcos(0.5f), -1.0f, 1e-6f);
  float s, c;
  MATH_fsincos(0.125f, &s, &c);
  EXPECT_NEAR(s, 0.70710678f, 1e-6f);
  EXPECT_NEAR(c, 0.70710678f, 1e-6f);
  EXPECT_NEAR(MATH_ftan(0.125f), 1.0f, 1e-5f);
  EXPECT_NEAR(MATH_fatan2(1.0f, 0.0f), 0.25f, 1e-6f);
  EXPECT_NEAR(MATH_fatan2(0.0f, -1.0f), 0.5f, 1e-6f);
}

} // namespace
