// The types and inner pieces shared by the rasterizer's span loops: the
// drawing context of a primitive, attribute planes and steps, the row walk of
// a triangle, texel addressing and the pixel formats of pages.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "drivers/soft/plx_internal.h"
#include "drivers/soft/plx_states.h"

namespace plx {

enum { F8888, F888, F565, F555 };

struct Steps {
  float z, dz, w, dw, u, du, v, dv;
  int64_t r, dr, gg, dg, b, db, a, da, f, df;
};

struct Ctx {
  uint8_t *pixels = nullptr;
  int pitch = 0;
  float *depth = nullptr;
  int dwidth = 0;
  bool depthtest = false, depthwrite = false;
  int compare = 3;
  int blend = 0;
  uint32_t constcol = 0;
  bool alphatest = false;
  bool fog = false;
  int fogr = 0, fogg = 0, fogb = 0;
  uint32_t fogcolour = 0;
  bool bilinear = false; // four texels weighted by the sample's position
  bool dither = false;   // ordered dither on 15- and 16-bit pages
  // Texture level.
  const uint32_t *texels = nullptr;
  const uint8_t *texidx = nullptr;
  int tw = 0, th = 0;
  bool clamp = false, pow2 = false;
  // 8-bit pages.
  int table = 0;
  const uint8_t *remap = nullptr, *shade = nullptr;
  const uint8_t *const *blendrows = nullptr;
  uint8_t flatindex = 0;
  Steps steps{}; // per pixel, for the triangle being drawn
};

// a(x, y) = base + dx * x + dy * y at pixel-centre coordinates.
struct Plane {
  double base = 0, dx = 0, dy = 0;
};
enum { AZ, AW, AU, AV, AR, AG, AB, AA, AF, NATTR };

constexpr double kGuard = 1 << 20; // corners are held within +-1M pixels

inline int64_t floor_div(int64_t a, int64_t b) { // b > 0
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0)
    --q;
  return q;
}
// The same for |a| and b below 2^53: a double division, off by at most one
// either way, then corrected (quicker than a 64-bit integer division).
inline int64_t floor_div_fast(int64_t a, int64_t b) {
  int64_t q = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
  while (q * b > a)
    --q;
  while ((q + 1) * b <= a)
    ++q;
  return q;
}
inline int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

inline __attribute__((always_inline)) int64_t fixed16(double v) {
  v = std::clamp(v * 65536.0, -1099511627776.0, 1099511627776.0);
  return static_cast<int64_t>(v);
}


inline __attribute__((always_inline)) bool depth_pass(int compare, float z, float d) {
  switch (compare) {
  case 1: return false;
  case 2: return z < d;
  case 3: return z <= d;
  case 4: return z == d;
  case 5: return z > d;
  case 6: return z >= d;
  case 8: return z != d;
  default: return true;
  }
}

// The texel column or row of a coordinate in texels: floor, then wrap or clamp.
inline __attribute__((always_inline)) int texel_coord(float f, int size, bool pow2, bool clampmode) {
#if defined(__SSE__)
  // The processor's truncation gives INT_MIN for NaN and values out of range,
  // which the wrap or clamp below brings back inside the texture.
  int i = _mm_cvtt_ss2si(_mm_set_ss(f));
#else
  if (!(f > -1e9f))
    f = -1e9f; // also NaN
  if (!(f < 1e9f))
    f = 1e9f;
  int i = static_cast<int>(f);
#endif
  // Unsigned: below the range (INT_MIN, then one less) it wraps to INT_MAX
  // as the vector loops' 32-bit lanes do, rather than overflowing.
  i = static_cast<int>(static_cast<unsigned>(i) - static_cast<unsigned>(f < static_cast<float>(i)));
  if (clampmode)
    return i < 0 ? 0 : i >= size ? size - 1 : i;
  if (pow2)
    return i & (size - 1);
  const int m = i % size;
  return m < 0 ? m + size : m;
}

template <int F> uint32_t load(const uint8_t *p) {
  if constexpr (F == F8888) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else if constexpr (F == F888) {
    return 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
  } else {
    uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (F == F565) {
      const uint32_t r = (v >> 11) & 31, gg = (v >> 5) & 63, b = v & 31;
      return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((gg << 2) | (gg >> 4)) << 8 | ((b << 3) | (b >> 2));
    } else {
      const uint32_t r = (v >> 10) & 31, gg = (v >> 5) & 31, b = v & 31;
      return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((gg << 3) | (gg >> 2)) << 8 | ((b << 3) | (b >> 2));
    }
  }
}

template <int F> void store(uint8_t *p, uint32_t r, uint32_t gg, uint32_t b) {
  if constexpr (F == F8888) {
    const uint32_t v = 0xFF000000u | r << 16 | gg << 8 | b;
    std::memcpy(p, &v, 4);
  } else if constexpr (F == F888) {
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(gg);
    p[2] = static_cast<uint8_t>(r);
  } else if constexpr (F == F565) {
    const uint16_t v = static_cast<uint16_t>((r >> 3) << 11 | (gg >> 2) << 5 | b >> 3);
    std::memcpy(p, &v, 2);
  } else {
    const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (gg >> 3) << 5 | b >> 3);
    std::memcpy(p, &v, 2);
  }
}

constexpr int bytes_of(int F) { return F == F8888 ? 4 : F == F888 ? 3 : 2; }

// Attribute values at the first pixel of a span; only what the loop uses.
template <bool TEX, bool PERSP, bool COLOUR>
inline __attribute__((always_inline)) Steps span_start(const Plane *P, const Steps &steps, int x, int y) {
  const double cx = x + 0.5, cy = y + 0.5;
  auto at = [&](int k) { return P[k].base + P[k].dx * cx + P[k].dy * cy; };
  Steps s = steps;
  s.z = static_cast<float>(at(AZ));
  if constexpr (TEX) {
    if constexpr (PERSP)
      s.w = static_cast<float>(at(AW));
    s.u = static_cast<float>(at(AU));
    s.v = static_cast<float>(at(AV));
  }
  if constexpr (COLOUR) {
    // Rounded to the nearest step; the channels stay within 0..255 (fog
    // 0..256) along the span, which keep_in_range makes sure of.
    s.r = fixed16(at(AR) + 0.5);
    s.gg = fixed16(at(AG) + 0.5);
    s.b = fixed16(at(AB) + 0.5);
    s.a = fixed16(at(AA) + 0.5);
    s.f = fixed16(at(AF) + 0.5);
  }
  return s;
}

// Every pixel centre of a span lies inside the triangle, so its colour is a
// mix of the corner colours; a value that leaves the range anyway (rounding
// in a sliver) is held at the nearer end for the whole span. Checked at the
// two ends, which bound the span because the values are linear.
inline void keep_in_range(int64_t &v, int64_t &dv, int n, int64_t top) {
  const int64_t end = v + dv * n;
  if (v >= 0 && v <= top && end >= 0 && end <= top)
    return;
  v = std::clamp<int64_t>(v, 0, top);
  dv = 0;
}

// The rows of a triangle: each sloped edge bounds the span on one side,
// x >= ceil(-E0 / s) for s > 0, x <= floor(E0 / -s) for s < 0, where E0 is the
// edge function at the centre of pixel 0 of the row and s its step per pixel.
// The quotients are carried from row to row exactly (quotient and remainder),
// without a division.
struct Bound {
  int64_t q, r, d, kq, kr;
  void step() {
    r += kr;
    const int64_t carry = r >= d;
    q += kq + carry;
    r -= carry * d;
  }
  // n rows on at once (n >= 0); a few rows are stepped, more are jumped.
  void skip(int64_t n) {
    if (n <= 4) {
      for (; n > 0; --n)
        step();
      return;
    }
    r += kr * n;
    q += kq * n + r / d;
    r %= d;
  }
};
struct Walk {
  Bound lower[2], upper[2];
  int64_t y0, y1, px0, px1;
  bool twolower = false; // two sloped edges bound the left side, else the right one
};

template <class Body> inline __attribute__((always_inline)) void walk_rows(Walk w, Body &&body) {
  for (int64_t y = w.y0; y <= w.y1; ++y) {
    const int64_t lo = std::max(w.px0, std::max(w.lower[0].q, w.lower[1].q));
    const int64_t hi = std::min(w.px1, std::min(w.upper[0].q, w.upper[1].q));
    if (lo <= hi)
      body(static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
    w.lower[0].step();
    w.lower[1].step();
    w.upper[0].step();
    w.upper[1].step();
  }
}

using SpanFn = void (*)(const Ctx &, const Plane *, const Walk &);

// The driver's state as a triangle's set-up reads it, taken once per state
// change for queued triangles.
struct View {
  Ctx ctx; // of the current states; the flat colour is the triangle's
  const Texture *tex = nullptr;
  int clipl = 0, clipt = 0, clipr = 0, clipb = 0;
  int format = 0;
  bool cull = false, gouraud = true, filter = false;
  bool affine = false; // the software class maps textures linearly in screen space
  bool sse2only = false; // the block loops keep to SSE2 (PLX_STATE_SSE2ONLY)
  int texfilter = 1, fogmode = 0;
  float density = 0;
};

View current_view();
// Sets up a triangle and draws its rows rowlo..rowhi with the span loops of
// its states.
void draw_rows(const View &vw, const PloxenVertex *const *corners, int64_t rowlo, int64_t rowhi);
// The same with the block loops; false (nothing drawn) where they do not
// serve the states.
bool draw_fast(const View &vw, const PloxenVertex *const *corners, int64_t rowlo, int64_t rowhi);
// The block loops where they serve the states, else the span loops.
inline void draw_any(const View &vw, const PloxenVertex *const *corners, int64_t rowlo, int64_t rowhi) {
  if (!draw_fast(vw, corners, rowlo, rowhi))
    draw_rows(vw, corners, rowlo, rowhi);
}
// The view of the current states, built again only when they change.
const View &cached_view();
// The queue of triangles held back until the frame's pixels are needed.
void queue_triangle(const PloxenVertex *a, const PloxenVertex *b, const PloxenVertex *c);
// Whether triangles are waiting in the queue.
bool queue_pending();

} // namespace plx
