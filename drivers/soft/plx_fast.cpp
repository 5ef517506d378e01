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
enum { C_VARY, C_CONST };              // vertex colour: stepped per pixel, or one for the triangle

// Texel columns or rows of four coordinates: floor, then wrap or clamp, as
// texel_coord does for one.
// top holds the largest column or row.
template <int ADDR> inline __attribute__((always_inline)) __m128i texel4(__m128 f, __m128i top) {
  __m128i i = _mm_cvttps_epi32(f);
  i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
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

// What the rows of one triangle share: its planes in pairs for the vector
// unit, its steps, the constants of its loops and its context.
struct Tri {
  const Ctx *c;
  __m128d base[4], dx[4], dy[4]; // (z, w), (u, v), (r, g), (b, b)
  __m128 step;                   // (dz, dw, du, dv)
  __m128i dR4, dG4, dB4;         // four steps of each channel, modulo 2^32
  __m128i tmax, smax;            // the largest texel column and row
  __m128i shift, width;          // texel rows: shift of a wrapped row, or the width
  __m128i col;                   // a constant colour as four 16-bit factors (b, g, r, 0) + 1
  bool white;                    // a constant colour that keeps every texel
};

template <int COL> inline Tri tri_of(const Ctx &c, const Plane *P) {
  Tri t;
  t.c = &c;
  const int pairs[4][2] = {{AZ, AW}, {AU, AV}, {AR, AG}, {AB, AB}};
  for (int i = 0; i < 4; ++i) {
    const Plane &a = P[pairs[i][0]], &b = P[pairs[i][1]];
    t.base[i] = _mm_setr_pd(a.base, b.base);
    t.dx[i] = _mm_setr_pd(a.dx, b.dx);
    t.dy[i] = _mm_setr_pd(a.dy, b.dy);
  }
  const Steps &s = c.steps;
  t.step = _mm_setr_ps(s.dz, s.dw, s.du, s.dv);
  auto four = [](int64_t d) { return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(d) * 4u)); };
  t.dR4 = four(s.dr);
  t.dG4 = four(s.dg);
  t.dB4 = four(s.db);
  t.tmax = _mm_set1_epi32(c.tw - 1);
  t.smax = _mm_set1_epi32(c.th - 1);
  t.shift = _mm_cvtsi32_si128(c.tw > 0 ? __builtin_ctz(static_cast<unsigned>(c.tw)) : 0);
  t.width = _mm_set1_epi32(c.tw);
  t.col = _mm_setzero_si128();
  t.white = false;
  if constexpr (COL == C_CONST) {
    // The value every row starts from (its planes have no slope).
    int64_t r, gg, b, unused;
    const __m128d half = _mm_set1_pd(0.5);
    fixed16x2(_mm_add_pd(t.base[2], half), r, gg);
    fixed16x2(_mm_add_pd(t.base[3], half), b, unused);
    constexpr int64_t top = (int64_t{256} << 16) - 1;
    const int cr = static_cast<int>(std::clamp<int64_t>(r, 0, top) >> 16) + 1;
    const int cg = static_cast<int>(std::clamp<int64_t>(gg, 0, top) >> 16) + 1;
    const int cb = static_cast<int>(std::clamp<int64_t>(b, 0, top) >> 16) + 1;
    t.col = _mm_setr_epi16(static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 0,
                           static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 0);
    t.white = cr == 256 && cg == 256 && cb == 256;
  }
  return t;
}

// Whether the colour planes of a triangle have no slope.
inline bool constant_colour(const Plane *P) {
  return P[AR].dx == 0 && P[AR].dy == 0 && P[AG].dx == 0 && P[AG].dy == 0 && P[AB].dx == 0 && P[AB].dy == 0;
}

// Texels times colour factors ((t * (c + 1)) >> 8 per channel) for four
// pixels, as 0xFFRRGGBB; lo and hi hold the factors of pixels 0-1 and 2-3 as
// 16-bit (b, g, r, 0) groups.
inline __m128i modulate(__m128i T, __m128i lo, __m128i hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(T, zero), lo), 8);
  const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(T, zero), hi), 8);
  return _mm_or_si128(_mm_packus_epi16(a, b), _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}

// 0xFFRRGGBB lanes to a page's 16-bit pixels, in the low half.
template <int F> inline __m128i pack16(__m128i c) {
  __m128i out;
  if constexpr (F == F565)
    out = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xF800)),
                                    _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x07E0))),
                       _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F)));
  else
    out = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 9), _mm_set1_epi32(0x7C00)),
                                    _mm_and_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0x03E0))),
                       _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F)));
  // Sign-extended halves pack without saturation.
  out = _mm_srai_epi32(_mm_slli_epi32(out, 16), 16);
  return _mm_packs_epi32(out, out);
}

template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR, int COL>
inline __attribute__((always_inline)) void block_row(const Tri &tr, int y, int x0, int x1) {
  constexpr bool tex = TEX != T_NONE, persp = TEX == T_PERSP;
  const Ctx &c = *tr.c;
  // The span loop's start values, of only what these loops read: each
  // plane at the pixel's centre, base + dx * x + dy * y, in that order.
  const __m128d cx = _mm_set1_pd(x0 + 0.5), cy = _mm_set1_pd(y + 0.5);
  auto at = [&](int i) { return _mm_add_pd(_mm_add_pd(tr.base[i], _mm_mul_pd(tr.dx[i], cx)), _mm_mul_pd(tr.dy[i], cy)); };
  // (z, w, u, v) of the next pixel.
  __m128 A = _mm_movelh_ps(_mm_cvtpd_ps(at(0)), _mm_cvtpd_ps(tex ? at(1) : _mm_setzero_pd()));
  const int n = x1 - x0 + 1;
  int64_t r = 0, gg = 0, b = 0, dr = 0, dg = 0, db = 0;
  __m128i R = _mm_setzero_si128(), G = R, B = R;
  if constexpr (COL == C_VARY) {
    const Steps &st = c.steps;
    dr = st.dr;
    dg = st.dg;
    db = st.db;
    const __m128d half = _mm_set1_pd(0.5);
    int64_t unused;
    fixed16x2(_mm_add_pd(at(2), half), r, gg);
    fixed16x2(_mm_add_pd(at(3), half), b, unused);
    constexpr int64_t top = (int64_t{256} << 16) - 1;
    auto inside = [&](int64_t v, int64_t dv) {
      return static_cast<uint64_t>(v) <= static_cast<uint64_t>(top) &&
             static_cast<uint64_t>(v + dv * (n - 1)) <= static_cast<uint64_t>(top);
    };
    if (!(inside(r, dr) && inside(gg, dg) && inside(b, db))) {
      keep_in_range(r, dr, n - 1, top);
      keep_in_range(gg, dg, n - 1, top);
      keep_in_range(b, db, n - 1, top);
    }
    R = lanes(r, dr);
    G = lanes(gg, dg);
    B = lanes(b, db);
  }
  // A channel held for the row (keep_in_range) does not step.
  const __m128i dR = dr == c.steps.dr ? tr.dR4 : _mm_setzero_si128();
  const __m128i dG = dg == c.steps.dg ? tr.dG4 : _mm_setzero_si128();
  const __m128i dB = db == c.steps.db ? tr.dB4 : _mm_setzero_si128();
  uint8_t *p = c.pixels + static_cast<size_t>(y) * c.pitch + static_cast<size_t>(x0) * bytes_of(F);
  float *zp = DEPTH != D_NONE ? c.depth + static_cast<size_t>(y) * c.dwidth + x0 : nullptr;
  // The next rows of a small triangle lie under this one: fetch the lines
  // of the row after next while this one is drawn.
  {
    const uint8_t *pp = p + 2 * c.pitch, *pe = pp + static_cast<size_t>(n) * bytes_of(F);
    for (; pp < pe + 63; pp += 64)
      __builtin_prefetch(pp, 1);
    if constexpr (DEPTH != D_NONE) {
      const float *zz = zp + 2 * c.dwidth, *ze = zz + n;
      for (; zz < ze + 15; zz += 16)
        __builtin_prefetch(zz, 1);
    }
  }

  // Groups of four; the last, partial group of two or three pixels too
  // while its four lie inside the row (the lanes past the span keep their
  // pixels and depths). A last single pixel, and pixels close to the row's
  // end, are finished one at a time.
  const int room = c.pitch / bytes_of(F) - x0;
  int x = 0;
  for (; x + 1 < n && x + 4 <= room; x += 4, p += 4 * bytes_of(F)) {
    // Depth, 1/w and texture coordinates, stepped one pixel after the other
    // as the span loop steps them, all four at once, then turned into one
    // vector of four pixels each.
    __m128 a0 = A, a1 = _mm_add_ps(a0, tr.step), a2 = _mm_add_ps(a1, tr.step), a3 = _mm_add_ps(a2, tr.step);
    A = _mm_add_ps(a3, tr.step);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    const __m128 Z = a0;

    __m128i pass = x + 4 <= n ? _mm_set1_epi32(-1) : _mm_cmpgt_epi32(_mm_set1_epi32(n - x), _mm_setr_epi32(0, 1, 2, 3));
    __m128 D = Z;
    if constexpr (DEPTH != D_NONE) {
      D = _mm_loadu_ps(zp + x);
      if constexpr (DEPTH == D_LEQUAL)
        pass = _mm_and_si128(pass, _mm_castps_si128(_mm_cmple_ps(Z, D)));
    }
    const int bits = _mm_movemask_ps(_mm_castsi128_ps(pass));
    if (bits == 0) {
      if constexpr (COL == C_VARY) {
        R = _mm_add_epi32(R, dR);
        G = _mm_add_epi32(G, dG);
        B = _mm_add_epi32(B, dB);
      }
      continue;
    }

    __m128i T = _mm_set1_epi32(-1);
    if constexpr (tex) {
      __m128 fu = a2, fv = a3;
      if constexpr (persp) {
        const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), a1);
        fu = _mm_mul_ps(fu, inv);
        fv = _mm_mul_ps(fv, inv);
      }
      const __m128i tu = texel4<ADDR>(fu, tr.tmax), tv = texel4<ADDR>(fv, tr.smax);
      __m128i off;
      if constexpr (ADDR == A_WRAP)
        off = _mm_add_epi32(_mm_sll_epi32(tv, tr.shift), tu);
      else
        off = _mm_add_epi32(_mm_madd_epi16(tv, tr.width), tu); // both below 2^15
      alignas(16) int32_t o[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(o), off);
      const uint32_t *tx = c.texels;
      T = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(tx[o[0]])),
                                                _mm_cvtsi32_si128(static_cast<int>(tx[o[1]]))),
                             _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(tx[o[2]])),
                                                _mm_cvtsi32_si128(static_cast<int>(tx[o[3]]))));
    }
    __m128i out;
    if constexpr (COL == C_VARY) {
      // Factors (b + 1, g + 1) and (r + 1, 0) of each pixel as 16-bit pairs.
      const __m128i bg = _mm_add_epi32(_mm_or_si128(_mm_srli_epi32(B, 16), _mm_and_si128(G, _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u)))),
                                       _mm_set1_epi32(0x00010001));
      const __m128i rr = _mm_add_epi32(_mm_srli_epi32(R, 16), _mm_set1_epi32(1));
      out = modulate(T, _mm_unpacklo_epi32(bg, rr), _mm_unpackhi_epi32(bg, rr));
      R = _mm_add_epi32(R, dR);
      G = _mm_add_epi32(G, dG);
      B = _mm_add_epi32(B, dB);
    } else {
      out = tr.white ? _mm_or_si128(T, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))) : modulate(T, tr.col, tr.col);
    }

    __m128i *q = reinterpret_cast<__m128i *>(p);
    if constexpr (F == F8888) {
      if (bits != 15)
        out = _mm_or_si128(_mm_and_si128(pass, out), _mm_andnot_si128(pass, _mm_loadu_si128(q)));
      _mm_storeu_si128(q, out);
    } else {
      __m128i out16 = pack16<F>(out);
      if (bits != 15) {
        const __m128i pass16 = _mm_packs_epi32(pass, pass);
        out16 = _mm_or_si128(_mm_and_si128(pass16, out16), _mm_andnot_si128(pass16, _mm_loadl_epi64(q)));
      }
      _mm_storel_epi64(q, out16);
    }

    if constexpr (DEPTH != D_NONE && ZWRITE) {
      if (bits == 15) {
        _mm_storeu_ps(zp + x, Z);
      } else {
        const __m128 m = _mm_castsi128_ps(pass);
        _mm_storeu_ps(zp + x, _mm_or_ps(_mm_and_ps(m, Z), _mm_andnot_ps(m, D)));
      }
    }
  }

  // The last pixels one at a time, with the span loop's formulas.
  alignas(16) float f[4];
  _mm_store_ps(f, A);
  float z = f[0], w = f[1], u = f[2], v = f[3];
  const Steps &st = c.steps;
  int64_t cr = r + x * dr, cg = gg + x * dg, cb = b + x * db;
  for (; x < n; ++x, p += bytes_of(F), cr += dr, cg += dg, cb += db) {
    const float pz = z;
    float fu = u, fv = v;
    if constexpr (persp) {
      const float inv = 1.0f / w;
      fu *= inv;
      fv *= inv;
      w += st.dw;
    }
    z += st.dz;
    if constexpr (tex) {
      u += st.du;
      v += st.dv;
    }
    if (DEPTH == D_LEQUAL && !(pz <= zp[x]))
      continue;
    uint32_t t = 0xFFFFFFFFu;
    if constexpr (tex)
      t = c.texels[texel_coord(fv, c.th, true, ADDR == A_CLAMP) * c.tw + texel_coord(fu, c.tw, true, ADDR == A_CLAMP)];
    if constexpr (COL == C_VARY) {
      const uint32_t vr = static_cast<uint32_t>(cr >> 16) + 1, vg = static_cast<uint32_t>(cg >> 16) + 1,
                     vb = static_cast<uint32_t>(cb >> 16) + 1;
      store<F>(p, (((t >> 16) & 255) * vr) >> 8, (((t >> 8) & 255) * vg) >> 8, ((t & 255) * vb) >> 8);
    } else {
      const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(tr.white ? _mm_cvtsi32_si128(static_cast<int>(t))
                                                                           : modulate(_mm_cvtsi32_si128(static_cast<int>(t)), tr.col, tr.col)));
      store<F>(p, (px >> 16) & 255, (px >> 8) & 255, px & 255);
    }
    if (DEPTH != D_NONE && ZWRITE)
      zp[x] = pz;
  }
}

template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR, int COL>
void block(const Ctx &ctx, const Plane *P, const Walk &w) {
  // The loops read the context in place (a copy of it costs more than the
  // few fields they read again after stores).
  const Tri t = tri_of<COL>(ctx, P);
  walk_rows(w, [&](int y, int x0, int x1) { block_row<F, TEX, DEPTH, ZWRITE, ADDR, COL>(t, y, x0, x1); });
}

template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR>
SpanFn pick_colour(const Plane *P) {
  return P && constant_colour(P) ? block<F, TEX, DEPTH, ZWRITE, ADDR, C_CONST> : block<F, TEX, DEPTH, ZWRITE, ADDR, C_VARY>;
}

template <int F, int TEX, int ADDR> SpanFn pick_depth(const Ctx &c, const Plane *P) {
  if (!c.depth)
    return pick_colour<F, TEX, D_NONE, false, ADDR>(P);
  if (!c.depthtest)
    return c.depthwrite ? pick_colour<F, TEX, D_ALWAYS, true, ADDR>(P) : pick_colour<F, TEX, D_ALWAYS, false, ADDR>(P);
  if (c.compare == 3)
    return c.depthwrite ? pick_colour<F, TEX, D_LEQUAL, true, ADDR>(P) : pick_colour<F, TEX, D_LEQUAL, false, ADDR>(P);
  return nullptr;
}

template <int F> SpanFn pick_tex(bool tex, bool persp, const Ctx &c, const Plane *P) {
  if (!tex)
    return pick_depth<F, T_NONE, A_WRAP>(c, P);
  if (c.clamp)
    return persp ? pick_depth<F, T_PERSP, A_CLAMP>(c, P) : pick_depth<F, T_AFFINE, A_CLAMP>(c, P);
  if (c.pow2)
    return persp ? pick_depth<F, T_PERSP, A_WRAP>(c, P) : pick_depth<F, T_AFFINE, A_WRAP>(c, P);
  return nullptr;
}

} // namespace

SpanFn pick_fast(int format, bool tex, bool persp, const Ctx &c, const Plane *P) {
  if (c.blend != 0 || c.fog || c.alphatest || c.bilinear || c.dither)
    return nullptr;
  switch (format) {
  case PLOXEN_TEXTURE_ARGB_8888: return pick_tex<F8888>(tex, persp, c, P);
  case PLOXEN_TEXTURE_RGB_565: return pick_tex<F565>(tex, persp, c, P);
  case PLOXEN_TEXTURE_RGB_555: return pick_tex<F555>(tex, persp, c, P);
  default: return nullptr;
  }
}

} // namespace plx

#else

namespace plx {
SpanFn pick_fast(int, bool, bool, const Ctx &, const Plane *) { return nullptr; }
} // namespace plx

#endif
