// Block loops: the spans of opaque triangles without fog, alpha test,
// filtering or dither (the bulk of a 3D frame) drawn four pixels at a time
// with the 128-bit vector instructions every x86-64 processor has. One loop
// is compiled per page format, texture mapping, depth test and texture
// addressing, and chosen per triangle from its states, so no state is read
// per pixel.
//
// The loops compute exactly what the span loops compute: depth, 1/w and the
// texture coordinates are stepped pixel by pixel in the same order (float
// sums depend on it), colours are 16.16 integers whose four lanes are the
// sums the span loop reaches, and texels, modulation and packing use the same
// integer formulas. Spans are never split, so a page is the same pixel for
// pixel whichever loop drew it.
#include "drivers/soft/plx_span.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace plx {
namespace {

enum { D_NONE, D_LEQUAL, D_ALWAYS };   // depth buffer: none, test z <= depth, no test
enum { T_NONE, T_AFFINE, T_PERSP };    // texture mapping
enum { A_WRAP, A_CLAMP };              // texel addressing (wrap only for power-of-two sizes)

// Texel columns or rows of four coordinates: floor, then wrap or clamp, as
// texel_coord does for one.
template <int ADDR> inline __attribute__((always_inline)) __m128i texel4(__m128 f, int size) {
  __m128i i = _mm_cvttps_epi32(f);
  i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
  const __m128i top = _mm_set1_epi32(size - 1);
  if constexpr (ADDR == A_WRAP) {
    return _mm_and_si128(i, top);
  } else {
    i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
    const __m128i over = _mm_cmpgt_epi32(i, top);
    return _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, i));
  }
}

// (a * b) >> 8 per lane for a, b < 65536 whose product is below 65536.
inline __m128i mul8(__m128i a, __m128i b) { return _mm_srli_epi32(_mm_mullo_epi16(a, b), 8); }

// What the rows of one triangle share: its planes in pairs for the vector
// unit, its steps and its context.
struct Tri {
  const Ctx *c;
  __m128d base[4], dx[4], dy[4]; // (z, w), (u, v), (r, g), (b, b)
};

inline Tri tri_of(const Ctx &c, const Plane *P) {
  Tri t;
  t.c = &c;
  const int pairs[4][2] = {{AZ, AW}, {AU, AV}, {AR, AG}, {AB, AB}};
  for (int i = 0; i < 4; ++i) {
    const Plane &a = P[pairs[i][0]], &b = P[pairs[i][1]];
    t.base[i] = _mm_setr_pd(a.base, b.base);
    t.dx[i] = _mm_setr_pd(a.dx, b.dx);
    t.dy[i] = _mm_setr_pd(a.dy, b.dy);
  }
  return t;
}

// Four lanes v, v + d, v + 2d, v + 3d in 32 bits (the sums the span loop
// reaches, taken modulo 2^32).
inline __m128i lanes(int64_t v, int64_t dv) {
  const __m128i k = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dv)));
  __m128i l = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(v)));
  l = _mm_add_epi32(l, _mm_and_si128(k, _mm_setr_epi32(0, -1, -1, -1)));
  l = _mm_add_epi32(l, _mm_and_si128(k, _mm_setr_epi32(0, 0, -1, -1)));
  return _mm_add_epi32(l, _mm_and_si128(k, _mm_setr_epi32(0, 0, 0, -1)));
}

// fixed16 of two values at once: NaN stays NaN through the clamp, as in
// std::clamp, and becomes the processor's "indefinite" integer.
inline void fixed16x2(__m128d v, int64_t &a, int64_t &b) {
  v = _mm_mul_pd(v, _mm_set1_pd(65536.0));
  v = _mm_min_pd(_mm_set1_pd(1099511627776.0), _mm_max_pd(_mm_set1_pd(-1099511627776.0), v));
  a = _mm_cvttsd_si64(v);
  b = _mm_cvttsd_si64(_mm_unpackhi_pd(v, v));
}

template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR>
inline __attribute__((always_inline)) void block_row(const Tri &tr, int y, int x0, int x1) {
  constexpr bool tex = TEX != T_NONE, persp = TEX == T_PERSP;
  const Ctx &c = *tr.c;
  // The span loop's start values, of only what these loops read: each
  // plane at the pixel's centre, base + dx * x + dy * y, in that order.
  const __m128d cx = _mm_set1_pd(x0 + 0.5), cy = _mm_set1_pd(y + 0.5);
  auto at = [&](int i) { return _mm_add_pd(_mm_add_pd(tr.base[i], _mm_mul_pd(tr.dx[i], cx)), _mm_mul_pd(tr.dy[i], cy)); };
  Steps s = c.steps;
  {
    alignas(16) float f[4];
    _mm_store_ps(f, _mm_movelh_ps(_mm_cvtpd_ps(at(0)), _mm_cvtpd_ps(at(1))));
    s.z = f[0];
    s.w = f[1];
    s.u = f[2];
    s.v = f[3];
    const __m128d half = _mm_set1_pd(0.5);
    int64_t unused;
    fixed16x2(_mm_add_pd(at(2), half), s.r, s.gg);
    fixed16x2(_mm_add_pd(at(3), half), s.b, unused);
  }
  const int n = x1 - x0 + 1;
  constexpr int64_t top = (int64_t{256} << 16) - 1;
  auto inside = [&](int64_t v, int64_t dv) {
    return static_cast<uint64_t>(v) <= static_cast<uint64_t>(top) &&
           static_cast<uint64_t>(v + dv * (n - 1)) <= static_cast<uint64_t>(top);
  };
  if (!(inside(s.r, s.dr) && inside(s.gg, s.dg) && inside(s.b, s.db))) {
    keep_in_range(s.r, s.dr, n - 1, top);
    keep_in_range(s.gg, s.dg, n - 1, top);
    keep_in_range(s.b, s.db, n - 1, top);
  }
  uint8_t *p = c.pixels + static_cast<size_t>(y) * c.pitch + static_cast<size_t>(x0) * bytes_of(F);
  float *zp = DEPTH != D_NONE ? c.depth + static_cast<size_t>(y) * c.dwidth + x0 : nullptr;
  if constexpr (DEPTH != D_NONE)
    __builtin_prefetch(zp + 2 * c.dwidth);
  __builtin_prefetch(p + 2 * c.pitch, 1);

  // Lanes of the span's pixels hold the channel's sums (0..2^24 along the
  // span); lanes past its end may wrap, and are never written.
  __m128i R = lanes(s.r, s.dr), G = lanes(s.gg, s.dg), B = lanes(s.b, s.db);
  const __m128i dR = _mm_slli_epi32(lanes(s.dr, 0), 2), dG = _mm_slli_epi32(lanes(s.dg, 0), 2),
                dB = _mm_slli_epi32(lanes(s.db, 0), 2);
  const __m128i one = _mm_set1_epi32(1), m255 = _mm_set1_epi32(255);
  const int shift = tex && ADDR == A_WRAP ? __builtin_ctz(static_cast<unsigned>(c.tw)) : 0;

  // Groups of four; the last, partial group of two or three pixels too
  // while its four lie inside the row (the lanes past the span keep their
  // pixels and depths). A last single pixel, and pixels close to the row's
  // end, are finished one at a time.
  const int room = c.pitch / bytes_of(F) - x0;
  int x = 0;
  for (; x + 1 < n && x + 4 <= room; x += 4, p += 4 * bytes_of(F)) {
    const bool full = x + 4 <= n;
    // Depth, 1/w and texture coordinates, stepped one pixel after the other
    // (in registers: a vector load of four scalar stores would stall).
    auto seq = [](float &v, float d) {
      const float a = v, b = a + d, e = b + d, f = e + d;
      v = f + d;
      return _mm_setr_ps(a, b, e, f);
    };
    const __m128 Z = seq(s.z, s.dz);
    __m128 fu = _mm_setzero_ps(), fv = _mm_setzero_ps(), fw = _mm_setzero_ps();
    if constexpr (tex) {
      fu = seq(s.u, s.du);
      fv = seq(s.v, s.dv);
      if constexpr (persp)
        fw = seq(s.w, s.dw);
    }
    const __m128i vr = _mm_add_epi32(_mm_srli_epi32(R, 16), one), vg = _mm_add_epi32(_mm_srli_epi32(G, 16), one),
                  vb = _mm_add_epi32(_mm_srli_epi32(B, 16), one);
    R = _mm_add_epi32(R, dR);
    G = _mm_add_epi32(G, dG);
    B = _mm_add_epi32(B, dB);

    __m128i pass = full ? _mm_set1_epi32(-1) : _mm_cmpgt_epi32(_mm_set1_epi32(n - x), _mm_setr_epi32(0, 1, 2, 3));
    __m128 D = Z;
    if constexpr (DEPTH != D_NONE) {
      D = _mm_loadu_ps(zp + x);
      if constexpr (DEPTH == D_LEQUAL) {
        pass = _mm_and_si128(pass, _mm_castps_si128(_mm_cmple_ps(Z, D)));
        if (_mm_movemask_ps(_mm_castsi128_ps(pass)) == 0)
          continue;
      }
    }
    const bool masked = DEPTH == D_LEQUAL || !full;

    __m128i sr, sg, sb;
    if constexpr (tex) {
      if constexpr (persp) {
        const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), fw);
        fu = _mm_mul_ps(fu, inv);
        fv = _mm_mul_ps(fv, inv);
      }
      const __m128i tu = texel4<ADDR>(fu, c.tw), tv = texel4<ADDR>(fv, c.th);
      alignas(16) int32_t iu[4], iv[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(iu), tu);
      _mm_store_si128(reinterpret_cast<__m128i *>(iv), tv);
      auto texel = [&](int k) {
        return static_cast<int32_t>(c.texels[ADDR == A_WRAP ? (iv[k] << shift) + iu[k] : iv[k] * c.tw + iu[k]]);
      };
      const __m128i T = _mm_setr_epi32(texel(0), texel(1), texel(2), texel(3));
      sr = mul8(_mm_and_si128(_mm_srli_epi32(T, 16), m255), vr);
      sg = mul8(_mm_and_si128(_mm_srli_epi32(T, 8), m255), vg);
      sb = mul8(_mm_and_si128(T, m255), vb);
    } else {
      sr = mul8(m255, vr);
      sg = mul8(m255, vg);
      sb = mul8(m255, vb);
    }

    if constexpr (F == F8888) {
      const __m128i out = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int32_t>(0xFF000000u)),
                                                    _mm_slli_epi32(sr, 16)),
                                       _mm_or_si128(_mm_slli_epi32(sg, 8), sb));
      __m128i *q = reinterpret_cast<__m128i *>(p);
      if (masked)
        _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(pass, out), _mm_andnot_si128(pass, _mm_loadu_si128(q))));
      else
        _mm_storeu_si128(q, out);
    } else {
      __m128i out;
      if constexpr (F == F565)
        out = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(sr, 3), 11),
                                        _mm_slli_epi32(_mm_srli_epi32(sg, 2), 5)),
                           _mm_srli_epi32(sb, 3));
      else
        out = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(sr, 3), 10),
                                        _mm_slli_epi32(_mm_srli_epi32(sg, 3), 5)),
                           _mm_srli_epi32(sb, 3));
      // To 16 bits: sign-extended halves pack without saturation.
      out = _mm_srai_epi32(_mm_slli_epi32(out, 16), 16);
      __m128i out16 = _mm_packs_epi32(out, out);
      __m128i *q = reinterpret_cast<__m128i *>(p);
      if (masked) {
        const __m128i pass16 = _mm_packs_epi32(pass, pass);
        out16 = _mm_or_si128(_mm_and_si128(pass16, out16), _mm_andnot_si128(pass16, _mm_loadl_epi64(q)));
      }
      _mm_storel_epi64(q, out16);
    }

    if constexpr (DEPTH != D_NONE && ZWRITE) {
      const __m128 m = _mm_castsi128_ps(pass);
      _mm_storeu_ps(zp + x, _mm_or_ps(_mm_and_ps(m, Z), _mm_andnot_ps(m, D)));
    }
  }

  // The last pixels one at a time, with the span loop's formulas.
  int64_t r = s.r + x * s.dr, gg = s.gg + x * s.dg, b = s.b + x * s.db;
  for (; x < n; ++x, p += bytes_of(F), r += s.dr, gg += s.dg, b += s.db) {
    const float z = s.z;
    float fu = s.u, fv = s.v;
    if constexpr (persp) {
      const float inv = 1.0f / s.w;
      fu *= inv;
      fv *= inv;
      s.w += s.dw;
    }
    s.z += s.dz;
    if constexpr (tex) {
      s.u += s.du;
      s.v += s.dv;
    }
    if (DEPTH == D_LEQUAL && !(z <= zp[x]))
      continue;
    uint32_t t = 0xFFFFFFFFu;
    if constexpr (tex)
      t = c.texels[texel_coord(fv, c.th, true, ADDR == A_CLAMP) * c.tw + texel_coord(fu, c.tw, true, ADDR == A_CLAMP)];
    const uint32_t vr = static_cast<uint32_t>(r >> 16) + 1, vg = static_cast<uint32_t>(gg >> 16) + 1,
                   vb = static_cast<uint32_t>(b >> 16) + 1;
    store<F>(p, (((t >> 16) & 255) * vr) >> 8, (((t >> 8) & 255) * vg) >> 8, ((t & 255) * vb) >> 8);
    if (DEPTH != D_NONE && ZWRITE)
      zp[x] = z;
  }
}

template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR> void block(const Ctx &ctx, const Plane *P, const Walk &w) {
  // The loops read the context in place (a copy of it costs more than the
  // few fields they read again after stores).
  const Tri t = tri_of(ctx, P);
  walk_rows(w, [&](int y, int x0, int x1) { block_row<F, TEX, DEPTH, ZWRITE, ADDR>(t, y, x0, x1); });
}

template <int F, int TEX, int ADDR> SpanFn pick_depth(const Ctx &c) {
  if (!c.depth)
    return block<F, TEX, D_NONE, false, ADDR>;
  if (!c.depthtest)
    return c.depthwrite ? block<F, TEX, D_ALWAYS, true, ADDR> : block<F, TEX, D_ALWAYS, false, ADDR>;
  if (c.compare == 3)
    return c.depthwrite ? block<F, TEX, D_LEQUAL, true, ADDR> : block<F, TEX, D_LEQUAL, false, ADDR>;
  return nullptr;
}

template <int F> SpanFn pick_tex(bool tex, bool persp, const Ctx &c) {
  if (!tex)
    return pick_depth<F, T_NONE, A_WRAP>(c);
  if (c.clamp)
    return persp ? pick_depth<F, T_PERSP, A_CLAMP>(c) : pick_depth<F, T_AFFINE, A_CLAMP>(c);
  if (c.pow2)
    return persp ? pick_depth<F, T_PERSP, A_WRAP>(c) : pick_depth<F, T_AFFINE, A_WRAP>(c);
  return nullptr;
}

} // namespace

SpanFn pick_fast(int format, bool tex, bool persp, const Ctx &c) {
  if (c.blend != 0 || c.fog || c.alphatest || c.bilinear || c.dither)
    return nullptr;
  switch (format) {
  case PLOXEN_TEXTURE_ARGB_8888: return pick_tex<F8888>(tex, persp, c);
  case PLOXEN_TEXTURE_RGB_565: return pick_tex<F565>(tex, persp, c);
  case PLOXEN_TEXTURE_RGB_555: return pick_tex<F555>(tex, persp, c);
  default: return nullptr;
  }
}

} // namespace plx

#else

namespace plx {
SpanFn pick_fast(int, bool, bool, const Ctx &) { return nullptr; }
} // namespace plx

#endif
