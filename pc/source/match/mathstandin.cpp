// Stand-in for the library's fixed-point maths; see the header.
#include "pc/source/match/mathstandin.h"

#include <cmath>
#include <cstdlib>

namespace mathstandin {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The quarter sine table: sin(i / 1024 turn) in 16.16, truncated.
struct SineTable {
  // 257 entries rather than 256, because the mirrored read t[256 - i] reaches index 256 when i is
  // 0.
  int32_t t[257];
  SineTable()
  {
    for (int i = 0; i <= 256; i++)
      t[i] = static_cast<int32_t>(std::sin(i * kPi / 512.0) * 65536.0);
    // Set by hand so that a quarter turn gives exactly 1.0.
    t[256] = 65536;
  }
};

// Built on the first call and shared afterwards.
const SineTable &sine_table()
{
  static const SineTable table;
  return table;
}

} // namespace

// The low 8 bits index the quarter table and the next two choose the quarter. Angle 300 is quarter
// 1 with i = 44, so sine is t[212] and cosine -t[44]. Negative angles wrap: -1 reads as 1023.
void MATH_sincos(int32_t angle, int32_t *sine, int32_t *cosine)
{
  const int32_t *t = sine_table().t;
  int i = angle & 255;
  switch ((angle >> 8) & 3) {
  case 0: *sine = t[i]; *cosine = t[256 - i]; break;
  case 1: *sine = t[256 - i]; *cosine = -t[i]; break;
  case 2: *sine = -t[i]; *cosine = -t[256 - i]; break;
  default: *sine = -t[256 - i]; *cosine = t[i]; break;
  }
}

int32_t MATH_sin(int32_t angle)
{
  int32_t s, c;
  MATH_sincos(angle, &s, &c);
  return s;
}

int32_t MATH_cos(int32_t angle)
{
  int32_t s, c;
  MATH_sincos(angle, &s, &c);
  return c;
}

int32_t MATH_atan2(int32_t y, int32_t x)
{
  // The zero vector has no direction; callers get an eighth of a turn.
  if (x == 0 && y == 0)
    return 128;
  return static_cast<int32_t>(std::lround(std::atan2(double(y), double(x)) * 512.0 / kPi));
}

int32_t MATH_length(int32_t x, int32_t y)
{
  return static_cast<int32_t>(std::hypot(double(x), double(y)));
}

// Halves the range until lo and hi are neighbours; n = 10 ends with lo = 3.
uint32_t MATH_isqrt(uint32_t n)
{
  uint32_t lo = 0, hi = 65536;  // lo*lo <= n < hi*hi
  while (hi - lo > 1) {
    uint32_t mid = (lo + hi) / 2;
    if (uint64_t(mid) * mid <= n)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

int32_t MATH_sqrtfix(int32_t x)
{
  if (x <= 0)
    return 0;
  return static_cast<int32_t>(std::sqrt(double(x) / 65536.0) * 65536.0);
}

int32_t MATH_div(int32_t a, int32_t b)
{
  // Zero over zero gives the positive limit.
  if (b == 0)
    return a < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
  // Widened first, since the scaled dividend can exceed 32 bits: 7 / 2 gives 229376, which is 3.5.
  int64_t q = (int64_t(a) * 65536) / b;
  if (q > 0x7FFFFFFF)
    return 0x7FFFFFFF;
  if (q < -0x7FFFFFFF)
    return -0x7FFFFFFF;
  return static_cast<int32_t>(q);
}

int32_t MATH_asin(int32_t a, int32_t b)
{
  // These two tests also catch b = 0, so the division below never sees it.
  if (a <= -b)
    return -256;
  if (a >= b)
    return 256;
  return static_cast<int32_t>(std::lround(std::asin(double(a) / double(b)) * 512.0 / kPi));
}

} // namespace mathstandin
