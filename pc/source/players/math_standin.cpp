// Stand-in for the library maths: see math_standin.h.
#include "pc/source/players/math_standin.h"

#include <cmath>
#include <cstdlib>

namespace standin {
namespace {

// Provides fixed-point trigonometry, division, lengths and 3x3 matrix products, plus zero-filled
// heap blocks. Sine and arc tangent read tables built once, on the first call that needs them.
// Both have 257 entries so that the end of the range, a quarter turn or a ratio of 1, can be
// looked up directly.
struct Tables {
  int32_t sine[257];
  int16_t atan[257];
  Tables() {
    for (int i = 0; i <= 256; ++i) {
      sine[i] = (int32_t)std::lround(std::sin(i * M_PI / 512.0) * 65536.0);
      atan[i] = (int16_t)std::lround(std::atan(i / 256.0) * 512.0 / M_PI);
    }
  }
};
const Tables &tables() {
  static const Tables t;
  return t;
}

} // namespace

int32_t MATH_sin(int32_t angle) {
  const Tables &t = tables();
  // The mask and shift also wrap negative angles. Angle 300 lies in the second quarter with i = 44
  // and reads the mirrored entry 212.
  int i = angle & 255, q = (angle >> 8) & 3;
  switch (q) {
  case 0: return t.sine[i];
  case 1: return t.sine[256 - i];
  case 2: return -t.sine[i];
  default: return -t.sine[256 - i];
  }
}

int32_t MATH_cos(int32_t angle) { return MATH_sin(angle + 256); }

int32_t MATH_recip(int32_t x) {
  if (x == 0) return 0x7FFFFFFF;
  return (int32_t)(((int64_t)1 << 32) / x);
}

int32_t MATH_div(int32_t a, int32_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return (int32_t)(((int64_t)a << 16) / b);
}

// The table covers only an eighth of a turn, so the smaller side is divided by the larger and the
// result is placed by signs and steepness. For y = 3, x = -4 the ratio index is 192, the entry 105
// and the angle 512 - 105 = 407. Equal sides skip the division, which also covers 0, 0.
int32_t MATH_atan2(int32_t y, int32_t x) {
  int32_t s = x < 0 ? 512 : 0;
  if (y < 0) s = -s;
  bool f = (x < 0) != (y < 0);
  int64_t ax = std::llabs((int64_t)x), ay = std::llabs((int64_t)y);
  int32_t t;
  if (ax == ay) {
    t = 128;
  } else {
    int64_t mn = ax < ay ? ax : ay, mx = ax < ay ? ay : ax;
    int r = (int)(((mx >> 1) + mn * 256) / mx);
    t = tables().atan[r];
  }
  if (ax >= ay) return f ? s - t : s + t;
  int32_t base = s + 256 - (f ? 512 : 0);
  return f ? base + t : base - t;
}

uint32_t MATH_isqrt(uint64_t v) {
  // The double result may be off by one for large values; the two loops correct it to the exact
  // floor.
  uint64_t r = (uint64_t)std::sqrt((double)v);
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return (uint32_t)r;
}

int32_t MATH_length(int32_t x, int32_t y) {
  return (int32_t)MATH_isqrt((uint64_t)((int64_t)x * x + (int64_t)y * y));
}

void MATH_matvec(const int32_t v[3], const int32_t m[9], int32_t out[3]) {
  // Collecting the result here first lets out be the same array as v.
  int32_t r[3];
  for (int j = 0; j < 3; ++j)
    r[j] = (int32_t)(((int64_t)v[0] * m[j] + (int64_t)v[1] * m[3 + j] + (int64_t)v[2] * m[6 + j]) >> 16);
  for (int j = 0; j < 3; ++j) out[j] = r[j];
}

void MATH_matmul(const int32_t a[9], const int32_t b[9], int32_t out[9]) {
  int32_t r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int32_t sum = 0;
      for (int k = 0; k < 3; ++k) {
        int64_t p = (int64_t)a[i * 3 + k] * b[k * 3 + j];
        // Adding bit 15 rounds to nearest: a product of 0x18000 gives 2, not 1.
        sum += (int32_t)((p >> 16) + ((p >> 15) & 1));
      }
      r[i * 3 + j] = sum;
    }
  for (int i = 0; i < 9; ++i) out[i] = r[i];
}

void *MEM_alloc(const char *, int32_t size, int) {
  return size > 0 ? std::calloc(1, (size_t)size) : nullptr;
}

int MEM_free(void *data) {
  std::free(data);
  return 0;
}

} // namespace standin
