// Fixed-point and float maths over the built-in tables.
#include "mosk/cmn/math.h"

#include <cmath>
#include <cstdlib>

namespace {

#include "mosk/cmn/math_tables.inc"

// Computes fixed-point angles, roots and quotients from small tables and integer arithmetic, while
// the MATH_f helpers use the standard float functions. The trigonometry folds its input into one
// quadrant or octant, reads a table there and mirrors or negates the result back. Products that
// could exceed 32 bits are formed in 64, and the division helpers and MATH_length pass their
// results through saturate. The functions keep no state, so they can be called in any order.
constexpr int64_t kSatMax = 0x7FFFFFFF;

// A 64-bit result brought into 32 bits: +-0x7FFFFFFF beyond the range.
int32_t saturate(int64_t v)
{
  if (v > kSatMax)
    return (int32_t)kSatMax;
  // INT32_MIN itself fits and passes unchanged; only values below it become -0x7FFFFFFF.
  if (v < INT32_MIN)
    return (int32_t)-kSatMax;
  return (int32_t)v;
}

// The saturated answer to a division by zero, by the sign of the dividend.
int32_t div_by_zero(int64_t num)
{
  return num > 0 ? (int32_t)kSatMax : num < 0 ? (int32_t)-kSatMax : 0;
}

int64_t mag(int32_t v) { return v < 0 ? -(int64_t)v : (int64_t)v; }

} // namespace

int32_t MATH_sin(int32_t angle)
{
  // The low 8 bits are the place within a quadrant and the next 2 choose the quadrant. Odd
  // quadrants read the table backwards, which needs its 257th entry when i is 0. Angle 300 is
  // quadrant 1 with i = 44, so it reads entry 212.
  int i = angle & 255;
  switch ((angle >> 8) & 3) {
  case 0:
    return kSinQuarter[i];
  case 1:
    return kSinQuarter[256 - i];
  case 2:
    return -kSinQuarter[i];
  default:
    return -kSinQuarter[256 - i];
  }
}

// Cosine is sine a quarter turn ahead; the unsigned addition wraps where a signed one could
// overflow.
int32_t MATH_cos(int32_t angle) { return MATH_sin((int32_t)((uint32_t)angle + 256)); }

void MATH_sincos(int32_t angle, int32_t *sin, int32_t *cos)
{
  int i = angle & 255;
  int32_t a = kSinQuarter[i], b = kSinQuarter[256 - i];
  switch ((angle >> 8) & 3) {
  case 0:
    *sin = a, *cos = b;
    break;
  case 1:
    *sin = b, *cos = -a;
    break;
  case 2:
    *sin = -a, *cos = -b;
    break;
  default:
    *sin = -b, *cos = a;
    break;
  }
}

void MATH_sincosfine(int32_t angle, int32_t *sin, int32_t *cos)
{
  int32_t s, c;
  // The table gives the values at the coarse step below, and the 6 bits shifted out become a
  // first-order correction, s + c * r and c - s * r. c >> 2 has 14 fraction bits and r has 23, so
  // shifting the product right by 21 leaves 16.
  MATH_sincos(angle >> 6, &s, &c);
  // The rest of the angle in units of 2^-23 radian.
  int64_t r = ((int64_t)(angle & 63) * 411774) >> 9;
  *sin = s + (int32_t)(((int64_t)(c >> 2) * r) >> 21);
  *cos = c + (int32_t)(((int64_t)((-s) >> 2) * r) >> 21);
}

int32_t MATH_sinfine(int32_t angle)
{
  int32_t s, c;
  MATH_sincosfine(angle, &s, &c);
  return s;
}

int32_t MATH_cosfine(int32_t angle)
{
  int32_t s, c;
  MATH_sincosfine(angle, &s, &c);
  return c;
}

int32_t MATH_atan2(int32_t y, int32_t x)
{
  int32_t s = x < 0 ? 512 : 0;
  if (y < 0)
    s = -s;
  bool f = (x < 0) != (y < 0);
  // Magnitudes in 64 bits, so that INT32_MIN has one.
  int64_t ax = mag(x), ay = mag(y);
  int32_t t;
  // Equal magnitudes are an exact eighth of a turn; taking them here also keeps (0, 0) from
  // dividing by zero below.
  if (ax == ay) {
    t = 128;
  } else {
    int64_t mn = ax < ay ? ax : ay, mx = ax < ay ? ay : ax;
    int64_t r;
    // r is the ratio mn / mx rounded to 256ths. It can reach 256, the table's last entry: 999 /
    // 1000 gives (500 + 255744) / 1000 = 256.
    if (mx < 0x800000) {
      r = ((mx >> 1) + mn * 256) / mx;
    } else {
      uint64_t q = ((uint64_t)mn << 32) / (uint64_t)mx;
      r = (int64_t)((q >> 24) + ((q >> 23) & 1));
    }
    t = kAtan[r];
  }
  // Nearer the x axis, t is measured from 0 or the half turn in s; otherwise from the quarter turn
  // on y's side. For x = -2, y = 1: s = 512, r = 128, t = 76, and the result is 436.
  if (ax >= ay)
    return f ? s - t : s + t;
  int32_t base = s + 256 - (f ? 512 : 0);
  return f ? base + t : base - t;
}

int32_t MATH_atan2fine(int32_t y, int32_t x)
{
  int64_t ax = mag(x), ay = mag(y);
  int32_t v;
  // c numbers the octant: 4 for negative y, 2 for negative x, and 1, added below, when |y| is the
  // larger.
  int c = 2 * (x < 0) + 4 * (y < 0);
  if (ax == ay) {
    v = 8192;
  } else {
    int64_t mn = ax < ay ? ax : ay, mx = ax < ay ? ay : ax;
    uint32_t d = (uint32_t)(((uint64_t)mn << 32) / (uint64_t)mx);
    uint32_t i = d >> 24;
    // The top byte of d picks the entry and the next 16 bits interpolate towards the following
    // one.
    v = kAtanFine[i] + (int32_t)(((int64_t)(kAtanFine[i + 1] - kAtanFine[i]) * ((d >> 8) & 0xFFFF)) >> 16);
    c += ax < ay;
  }
  switch (c) {
  case 0:
    return v;
  case 1:
    return 0x4000 - v;
  case 2:
    return 0x8000 - v;
  case 3:
    return v + 0x4000;
  case 4:
    return -v;
  case 5:
    return v - 0x4000;
  case 6:
    return v - 0x8000;
  default:
    return -v - 0x4000;
  }
}

int32_t MATH_length(int32_t x, int32_t y)
{
  // The angle is folded into 0..256 so that the larger coordinate is divided by its own cosine or
  // sine, which keeps the divisor far from zero. (3, 4) gives angle 151, so 4 is divided by about
  // 0.8, giving 5.
  int32_t a = std::abs(MATH_atan2(y, x));
  if (a > 256)
    a = 512 - a;
  // 64-bit products: the lengths of large vectors do not wrap.
  if (a <= 128)
    return saturate(mag(x) * 32768 / (MATH_cos(a) >> 1));
  return saturate(mag(y) * 32768 / (MATH_sin(a) >> 1));
}

uint32_t MATH_isqrt(uint32_t n)
{
  if (n < 256)
    return kSqrt[n] >> 4;
  if (n < 65536) {
    uint32_t b, a;
    if (n >= 16384) {
      b = kSqrt[n >> 8];
      a = kSqrt[(n >> 8) + 1];
    } else if (n >= 4096) {
      b = kSqrt[n / 64] >> 1;
      a = kSqrt[n / 64 + 1] >> 1;
    } else if (n >= 1024) {
      b = kSqrt[n / 16] >> 2;
      a = kSqrt[n / 16 + 1] >> 2;
    } else {
      b = kSqrt[n / 4] >> 3;
      a = kSqrt[n / 4 + 1] >> 3;
    }
    // b and a are table roots at the points around n, scaled back. For n = 5000 they are 70 and
    // 71; 71 * 71 = 5041 is too large, so 70 is returned.
    if (a > b) {
      uint32_t mid = (a + b + 1) >> 1;
      if (mid * mid <= n)
        return mid;
    }
    return b;
  }
  uint64_t lo, hi;
  if (n < (1u << 24)) {
    lo = (uint64_t)kSqrt[n >> 16] << 4;
    hi = (uint64_t)(kSqrt[(n >> 16) + 1] + 1) << 4;
  } else {
    lo = (uint64_t)kSqrt[n >> 24] << 8;
    hi = (uint64_t)(kSqrt[(n >> 24) + 1] + 1) << 8;
  }
  // Throughout, lo * lo <= n < hi * hi. The 1 added to hi's table byte makes up for the table
  // rounding down.
  while (hi - lo > 1) {
    uint64_t mid = (lo + hi) >> 1;
    if (n < mid * mid)
      hi = mid;
    else
      lo = mid;
  }
  return (uint32_t)lo;
}

int32_t MATH_sqrtfix(int32_t x)
{
  if (x == 0)
    return 0;
  // i is the highest set bit, and each power-of-two range has its own straight line. For 65536, i
  // = 16 gives 27146 + 38934 = 66080, about 0.8% high. Zero left earlier because __builtin_clz is
  // undefined for it.
  int i = 31 - __builtin_clz((uint32_t)x);
  int64_t p = (int64_t)x * kSqrtMul[i];
  return (int32_t)((p >> 16) + ((p >> 15) & 1)) + kSqrtOff[i];
}

int32_t MATH_asinfix(int32_t x)
{
  int64_t m = mag(x);
  int32_t r;
  if (m <= 64000) {
    int k = (int)(m >> 7);
    r = kAsin[(m & 64) ? k + 1 : k];
  } else if (m >= 65536) {
    r = 256;
  } else {
    int k = (int)(m >> 7);
    // Near 1.0 the curve is steep, so entries are interpolated instead of rounded to the nearest.
    // The table stops at 511, hence the literal 256 for 1.0.
    int32_t lo = kAsin[k], hi = k == 511 ? 256 : kAsin[k + 1];
    r = lo + (((hi - lo) * (int32_t)(m & 127)) >> 7);
  }
  return x < 0 ? -r : r;
}

int32_t MATH_acosfix(int32_t x) { return 256 - MATH_asinfix(x); }

int32_t MATH_asin(int32_t a, int32_t b)
{
  // These two tests catch every b <= 0, so the division below never meets a zero divisor.
  if ((int64_t)a <= -(int64_t)b)
    return -256;
  if (a >= b)
    return 256;
  // Here b > |a|; the 64-bit product keeps large values exact.
  return MATH_asinfix((int32_t)(((int64_t)a * 16384) / b * 4));
}

int32_t MATH_div(int32_t a, int32_t b)
{
  if (b == 0)
    return div_by_zero(a);
  // Quotient and remainder are scaled apart and share a sign: 7 / 2 gives 3 * 65536 + 32768 =
  // 229376, which is 3.5.
  int64_t q = (int64_t)a / b, r = (int64_t)a % b;
  return saturate(q * 65536 + r * 65536 / b);
}

int32_t MATH_divfix(int32_t a, int32_t b)
{
  if (b == 0)
    return div_by_zero(a);
  return saturate((int64_t)a * 65536 / b);
}

int32_t MATH_recip(int32_t x)
{
  if (x == 0)
    return div_by_zero(1);
  // For x = 1 or 2 the quotient exceeds 32 bits and saturates.
  return saturate(((int64_t)1 << 32) / x);
}

int32_t MATH_muldiv(int32_t a, int32_t b, int32_t c)
{
  int64_t p = (int64_t)a * b;
  if (c == 0)
    return div_by_zero(p);
  return saturate(p / c);
}

int32_t MATH_clamp(int32_t v, int32_t lo, int32_t hi)
{
  if (v < lo)
    v = lo;
  if (v > hi)
    v = hi;
  return v;
}

void MATH_matvec(const int32_t v[3], const int32_t m[9], int32_t out[3])
{
  // Collecting the results in r first lets out be the same array as v.
  int32_t r[3];
  for (int j = 0; j < 3; j++) {
    int64_t sum = (int64_t)v[0] * m[j] + (int64_t)v[1] * m[3 + j] + (int64_t)v[2] * m[6 + j];
    r[j] = (int32_t)(sum >> 16);
  }
  for (int j = 0; j < 3; j++)
    out[j] = r[j];
}

void MATH_matmul(const int32_t a[9], const int32_t b[9], int32_t out[9])
{
  int32_t r[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      uint32_t sum = 0;
      for (int k = 0; k < 3; k++) {
        int64_t p = (int64_t)a[i * 3 + k] * b[k * 3 + j];
        // Each product is rounded on its own, and the unsigned sum wraps on overflow without
        // undefined behaviour.
        sum += (uint32_t)((p >> 16) + ((p >> 15) & 1));
      }
      r[i * 3 + j] = (int32_t)sum;
    }
  for (int i = 0; i < 9; i++)
    out[i] = r[i];
}

// Turns to radians as the float helpers have always scaled them.
static constexpr float kTwoPi = 6.2831845f;
static constexpr float kInvTwoPi = 0.15915495f;

float MATH_fsqrt(float x) { return std::sqrt(x); }
float MATH_fsin(float turns) { return std::sin(turns * kTwoPi); }
float MATH_fcos(float turns) { return std::cos(turns * kTwoPi); }
void MATH_fsincos(float turns, float *sin, float *cos)
{
  *sin = MATH_fsin(turns);
  *cos = MATH_fcos(turns);
}
float MATH_ftan(float turns) { return MATH_fsin(turns) / MATH_fcos(turns); }
float MATH_fatan2(float y, float x) { return std::atan2(y, x) * kInvTwoPi; }

const int32_t *MATH_sintable() { return kSinQuarter; }
const uint8_t *MATH_atantable() { return kAtan; }
const int32_t *MATH_atanfinetable() { return kAtanFine; }
const uint8_t *MATH_sqrttable() { return kSqrt; }
const uint8_t *MATH_asintable() { return kAsin; }
const int32_t *MATH_sqrtmultable() { return kSqrtMul; }
const int32_t *MATH_sqrtofftable() { return kSqrtOff; }
