// The block loops and their triangle set-up (see plx_fast.cpp), included
// by plx_fast.cpp once for each instruction set it compiles them for, inside
// a namespace of that set's own; no include guard for that reason.
// PLX_BLOCK_AVX2 is 1 in the copy compiled for processors with AVX2.
namespace {

enum { D_NONE, D_LEQUAL, D_ALWAYS };   // depth buffer: none, test z <= depth, no test
enum { T_NONE, T_AFFINE, T_PERSP };    // texture mapping
enum { A_WRAP, A_CLAMP };              // texel addressing (wrap only for power-of-two sizes)
// Vertex colour: stepped per pixel, stepped with red, green and blue the
// same (grey light), or one for the triangle.
enum { C_VARY, C_GREY, C_CONST };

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

// Lanes 0, d, 2d, 3d in 32 bits (modulo 2^32, as the span loop's sums are
// in the lanes).
inline __m128i offsets(int64_t d) {
  const uint32_t k = static_cast<uint32_t>(d);
  return _mm_setr_epi32(0, static_cast<int32_t>(k), static_cast<int32_t>(2 * k), static_cast<int32_t>(3 * k));
}

// fixed16 of two values at once: NaN stays NaN through the clamp, as in
// std::clamp, and becomes the processor's "indefinite" integer.
inline void fixed16x2(__m128d v, int64_t &a, int64_t &b) {
  v = _mm_mul_pd(v, _mm_set1_pd(65536.0));
  v = _mm_min_pd(_mm_set1_pd(1099511627776.0), _mm_max_pd(_mm_set1_pd(-1099511627776.0), v));
  a = _mm_cvttsd_si64(v);
  b = _mm_cvttsd_si64(_mm_unpackhi_pd(v, v));
}

// fixed16 of a value already scaled by 2^16 (the low lane).
inline int64_t fixed16_scaled(__m128d v) {
  return _mm_cvttsd_si64(_mm_min_pd(_mm_set1_pd(1099511627776.0), _mm_max_pd(_mm_set1_pd(-1099511627776.0), v)));
}

// Rows fetched ahead of the row being drawn: 4 measured quicker than 2, 3
// or 6 on small scattered triangles and on the match frame.
constexpr int kAhead = 4;

// a where the lanes of m are all ones, else b.
inline __m128i blend(__m128i m, __m128i a, __m128i b) {
#if PLX_BLOCK_AVX2
  return _mm_blendv_epi8(b, a, m);
#else
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
#endif
}

// Lanes of the first 0 to 4 pixels of a group.
alignas(16) constexpr int32_t kFirst[5][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};

#if PLX_BLOCK_AVX2
// What the two-row loops read of a triangle in both halves, made once for
// all its pairs of rows.
struct Pair {
  __m256 step, onef;
  __m256d cbase, cdx, cdy;  // the colour planes (r, g, b, b) times 2^16
  __m256d half16, oned;     // 0.5 times 2^16, and 1
  __m256i offR, offG, offB; // lanes 0, d, 2d, 3d of each channel
  __m256i dR, dG, dB;       // four steps of each channel
  __m256i top_u, top_v, width, col;
  __m256i lane, four, one, ones16, high16, alpha; // constants of the loop
};
#endif

// What the rows of one triangle read: where it draws, its texture level,
// its planes in pairs for the vector unit, (z, w), (u, v), (r, g), (b, b),
// its steps and the constants of its loops.
struct Tri {
  uint8_t *pixels;
  float *depth;
  const uint32_t *texels;
  ptrdiff_t pitch, dwidth;    // in bytes and in depth values
  ptrdiff_t ahead, zahead;    // kAhead rows of pixels in bytes, of depth values
  int rowpixels, tw, th;
  __m128d base[4], dx[4], dy[4];
  __m128 step;                // (dz, dw, du, dv)
  float dz, dw, du, dv;
  int64_t dr, dg, db;         // colour steps, 16.16
  __m128i offR, offG, offB;   // lanes 0, d, 2d, 3d of each channel
  __m128i dR4, dG4, dB4;      // four steps of each channel
  __m128i tmax, smax;         // the largest texel column and row
  __m128i shift, width;       // texel rows: shift of a wrapped row, or the width
  __m128i col;                // a constant colour as 16-bit factors (b, g, r, 0) + 1, twice
  bool white;                 // a constant colour that keeps every texel
  bool inrange;               // no row's colours can leave 0..255 (see draw_fast)
#if PLX_BLOCK_AVX2
  Pair pair;                  // made by the row walk (block)
#endif
};

#if PLX_BLOCK_AVX2
// The texels at four offsets, by insertion (measured quicker than the
// hardware gather). The offsets are never negative: as unsigned they index
// without a sign extension.
inline __attribute__((always_inline)) __m128i texels4(const uint32_t *tx, __m128i off) {
  auto at = [tx](int o) { return static_cast<int>(tx[static_cast<uint32_t>(o)]); };
  __m128i t = _mm_cvtsi32_si128(at(_mm_cvtsi128_si32(off)));
  t = _mm_insert_epi32(t, at(_mm_extract_epi32(off, 1)), 1);
  t = _mm_insert_epi32(t, at(_mm_extract_epi32(off, 2)), 2);
  return _mm_insert_epi32(t, at(_mm_extract_epi32(off, 3)), 3);
}
#endif

// Texels times colour factors ((t * (c + 1)) >> 8 per channel) for four
// pixels, as 0xFFRRGGBB; lo and hi hold the factors of pixels 0-1 and 2-3 as
// 16-bit (b, g, r, 0) groups. Without ALPHA the top byte is 0 (16-bit pages
// drop it).
template <bool ALPHA = true> inline __m128i modulate(__m128i T, __m128i lo, __m128i hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(T, zero), lo), 8);
  const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(T, zero), hi), 8);
  const __m128i out = _mm_packus_epi16(a, b);
  return ALPHA ? _mm_or_si128(out, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))) : out;
}

// 0xAARRGGBB lanes to a page's 16-bit pixels, in the low half. Red and
// blue's top bits, masked as 16-bit halves, are placed by one multiply-add
// (blue + red * 2^11 or 2^10), green's beside them, and the sum, eight times
// the pixel, is shifted down into a sign-extended low half that packs
// without saturation.
template <int F> inline __m128i pack16(__m128i c) {
  const __m128i rb = _mm_and_si128(c, _mm_set1_epi32(0x00F800F8));
  __m128i out;
  if constexpr (F == F565)
    out = _mm_or_si128(_mm_madd_epi16(rb, _mm_set1_epi32(0x08000001)),
                       _mm_srli_epi32(_mm_and_si128(c, _mm_set1_epi32(0xFC00)), 2));
  else
    out = _mm_or_si128(_mm_madd_epi16(rb, _mm_set1_epi32(0x04000001)),
                       _mm_srli_epi32(_mm_and_si128(c, _mm_set1_epi32(0xF800)), 3));
  out = _mm_srai_epi32(_mm_slli_epi32(out, 13), 16);
  return _mm_packs_epi32(out, out);
}

// The colours of a row that may leave 0..255 (a sliver's rounding): its
// lanes start from r, g and b, and a channel that leaves the range is held
// for the row (keep_in_range).
inline __attribute__((always_inline)) void row_colours(int64_t &r, int64_t &gg, int64_t &b, int64_t &dr, int64_t &dg,
                                                 int64_t &db, int n, __m128i &R, __m128i &G, __m128i &B, __m128i &dR,
                                                 __m128i &dG, __m128i &dB, const Tri &tr) {
  constexpr int64_t top = (int64_t{256} << 16) - 1;
  auto start = [&](int64_t &v, int64_t &dv, __m128i &L, __m128i &dL, const __m128i &off) {
    L = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(v)), off);
    keep_in_range(v, dv, n - 1, top);
    if (dv == 0) {
      L = _mm_set1_epi32(static_cast<int32_t>(v));
      dL = _mm_setzero_si128();
    }
  };
  start(r, dr, R, dR, tr.offR);
  start(gg, dg, G, dG, tr.offG);
  start(b, db, B, dB, tr.offB);
}

// What a row starts from at its first pixel x0 (n pixels): (z, w, u, v)
// and the colour lanes with their steps, in 16.16 also as scalars for the
// pixels finished one at a time.
struct RowStart {
  __m128 A;
  __m128i R, G, B, dR, dG, dB;
  int64_t r, gg, b, dr, dg, db;
};

template <int TEX, int COL>
inline __attribute__((always_inline)) RowStart start_row(const Tri &tr, int y, int x0, int n) {
  constexpr bool tex = TEX != T_NONE;
  // The span loop's start values, of only what these loops read: each
  // plane at the pixel's centre, base + dx * x + dy * y, in that order.
  const __m128d cx = _mm_set1_pd(x0 + 0.5), cy = _mm_set1_pd(y + 0.5);
  auto at = [&](int i) { return _mm_add_pd(_mm_add_pd(tr.base[i], _mm_mul_pd(tr.dx[i], cx)), _mm_mul_pd(tr.dy[i], cy)); };
  // (z, w, u, v) of the next pixel.
#if PLX_BLOCK_AVX2
  // The planes (z, w) and (u, v) side by side, the same operations on each.
  const __m256d cx4 = _mm256_set1_pd(x0 + 0.5), cy4 = _mm256_set1_pd(y + 0.5);
  auto at4 = [&](int i) {
    const double *base = reinterpret_cast<const double *>(&tr.base[i]);
    const double *dx = reinterpret_cast<const double *>(&tr.dx[i]), *dy = reinterpret_cast<const double *>(&tr.dy[i]);
    return _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(base), _mm256_mul_pd(_mm256_loadu_pd(dx), cx4)),
                         _mm256_mul_pd(_mm256_loadu_pd(dy), cy4));
  };
  const __m128 A = tex ? _mm256_cvtpd_ps(at4(0)) : _mm_movelh_ps(_mm_cvtpd_ps(at(0)), _mm_setzero_ps());
#else
  const __m128 A = _mm_movelh_ps(_mm_cvtpd_ps(at(0)), _mm_cvtpd_ps(tex ? at(1) : _mm_setzero_pd()));
#endif
  int64_t r = 0, gg = 0, b = 0, dr = 0, dg = 0, db = 0;
  __m128i R = _mm_setzero_si128(), G = R, B = R, dR = R, dG = R, dB = R;
  if constexpr (COL == C_GREY) {
    // One channel stands for the three (their planes are the same).
    dr = tr.dr;
    int64_t unused;
    fixed16x2(_mm_add_pd(at(2), _mm_set1_pd(0.5)), r, unused);
    constexpr int64_t top = (int64_t{256} << 16) - 1;
    R = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(r)), tr.offR);
    dR = tr.dR4;
    if (!tr.inrange && (static_cast<uint64_t>(r) > static_cast<uint64_t>(top) ||
                        static_cast<uint64_t>(r + dr * (n - 1)) > static_cast<uint64_t>(top))) {
      keep_in_range(r, dr, n - 1, top);
      R = _mm_set1_epi32(static_cast<int32_t>(r));
      dR = _mm_setzero_si128();
    }
    gg = b = r;
    dg = db = dr;
  }
  if constexpr (COL == C_VARY) {
    dr = tr.dr;
    dg = tr.dg;
    db = tr.db;
    dR = tr.dR4;
    dG = tr.dG4;
    dB = tr.dB4;
    // (r, g, b, b) in 16.16. Rows whose values stay in 0..255 (tr.inrange)
    // convert them in 32-bit lanes at once (below 2^24, far from the clamp);
    // others as fixed16x2 takes them.
#if PLX_BLOCK_AVX2
    const __m256d c4 = _mm256_mul_pd(_mm256_add_pd(at4(2), _mm256_set1_pd(0.5)), _mm256_set1_pd(65536.0));
    const __m128d rg = _mm256_castpd256_pd128(c4), bb = _mm256_extractf128_pd(c4, 1);
    const __m128i c = _mm256_cvttpd_epi32(c4);
#else
    const __m128d half = _mm_set1_pd(0.5), k16 = _mm_set1_pd(65536.0);
    const __m128d rg = _mm_mul_pd(_mm_add_pd(at(2), half), k16), bb = _mm_mul_pd(_mm_add_pd(at(3), half), k16);
    const __m128i c = _mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(bb));
#endif
    if (tr.inrange) [[likely]] {
      R = _mm_add_epi32(_mm_shuffle_epi32(c, 0x00), tr.offR);
      G = _mm_add_epi32(_mm_shuffle_epi32(c, 0x55), tr.offG);
      B = _mm_add_epi32(_mm_shuffle_epi32(c, 0xAA), tr.offB);
      r = _mm_cvtsi128_si32(c);
      gg = _mm_cvtsi128_si32(_mm_shuffle_epi32(c, 0x55));
      b = _mm_cvtsi128_si32(_mm_shuffle_epi32(c, 0xAA));
    } else {
      r = fixed16_scaled(rg);
      gg = fixed16_scaled(_mm_unpackhi_pd(rg, rg));
      b = fixed16_scaled(bb);
      row_colours(r, gg, b, dr, dg, db, n, R, G, B, dR, dG, dB, tr);
    }
  }
  return RowStart{A, R, G, B, dR, dG, dB, r, gg, b, dr, dg, db};
}

template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR, int COL>
inline __attribute__((always_inline)) void block_row(const Tri &tr, int y, int x0, int x1) {
  constexpr bool tex = TEX != T_NONE, persp = TEX == T_PERSP;
  const int n = x1 - x0 + 1;
  const RowStart rs = start_row<TEX, COL>(tr, y, x0, n);
  __m128 A = rs.A;
  __m128i R = rs.R, G = rs.G, B = rs.B;
  const __m128i dR = rs.dR, dG = rs.dG, dB = rs.dB;
  const int64_t r = rs.r, gg = rs.gg, b = rs.b, dr = rs.dr, dg = rs.dg, db = rs.db;
  uint8_t *p = tr.pixels + static_cast<size_t>(y) * tr.pitch + static_cast<size_t>(x0) * bytes_of(F);
  float *zp = DEPTH != D_NONE ? tr.depth + static_cast<size_t>(y) * tr.dwidth + x0 : nullptr;
  // The next rows of a small triangle lie under this one: fetch the lines
  // of the row kAhead rows on while this one is drawn (a short row takes
  // less time than a line's trip from memory).
  __builtin_prefetch(p + kAhead * tr.pitch, 1);
  __builtin_prefetch(p + kAhead * tr.pitch + n * bytes_of(F), 1);
  if constexpr (DEPTH != D_NONE) {
    __builtin_prefetch(zp + kAhead * tr.dwidth, 1);
    __builtin_prefetch(zp + kAhead * tr.dwidth + n, 1);
  }

  // Groups of four, the last one partial too while its four lie inside the
  // row (the lanes past the span keep their pixels and depths). Pixels
  // close to the row's end are finished one at a time.
  const int end = std::min(n, tr.rowpixels - x0 - 3);
  int x = 0;
  for (; x < end; x += 4, p += 4 * bytes_of(F)) {
    // Depth, 1/w and texture coordinates, stepped one pixel after the other
    // as the span loop steps them, all four at once, then turned into one
    // vector of four pixels each.
    __m128 a0 = A, a1 = _mm_add_ps(a0, tr.step), a2 = _mm_add_ps(a1, tr.step), a3 = _mm_add_ps(a2, tr.step);
    A = _mm_add_ps(a3, tr.step);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    const __m128 Z = a0;

    __m128i pass = x + 4 <= n ? _mm_set1_epi32(-1) : _mm_load_si128(reinterpret_cast<const __m128i *>(kFirst[n - x]));
    __m128 D = Z;
    if constexpr (DEPTH != D_NONE) {
      D = _mm_loadu_ps(zp + x);
      if constexpr (DEPTH == D_LEQUAL)
        pass = _mm_and_si128(pass, _mm_castps_si128(_mm_cmple_ps(Z, D)));
    }
    const int bits = _mm_movemask_ps(_mm_castsi128_ps(pass));
    const __m128i cR = R, cG = G, cB = B;
    if constexpr (COL != C_CONST)
      R = _mm_add_epi32(R, dR);
    if constexpr (COL == C_VARY) {
      G = _mm_add_epi32(G, dG);
      B = _mm_add_epi32(B, dB);
    }
    if (bits == 0)
      continue;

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
      const uint32_t *tx = tr.texels;
#if PLX_BLOCK_AVX2
      T = texels4(tx, off);
#else
      const uint32_t o0 = static_cast<uint32_t>(_mm_cvtsi128_si32(off)),
                     o1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(off, 1))),
                     o2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(off, 2))),
                     o3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(off, 3)));
      T = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(tx[o0])),
                                                _mm_cvtsi32_si128(static_cast<int>(tx[o1]))),
                             _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(tx[o2])),
                                                _mm_cvtsi32_si128(static_cast<int>(tx[o3]))));
#endif
    }
    __m128i out;
    if constexpr (COL == C_GREY) {
      const __m128i f = _mm_add_epi32(_mm_srli_epi32(cR, 16), _mm_set1_epi32(1));
      const __m128i ff = _mm_or_si128(f, _mm_slli_epi32(f, 16));
      out = modulate<F == F8888>(T, _mm_unpacklo_epi32(ff, f), _mm_unpackhi_epi32(ff, f));
    } else if constexpr (COL == C_VARY) {
      // Factors (b + 1, g + 1) and (r + 1, 0) of each pixel as 16-bit pairs.
      const __m128i bg = _mm_add_epi32(_mm_or_si128(_mm_srli_epi32(cB, 16), _mm_and_si128(cG, _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u)))),
                                       _mm_set1_epi32(0x00010001));
      const __m128i rr = _mm_add_epi32(_mm_srli_epi32(cR, 16), _mm_set1_epi32(1));
      out = modulate<F == F8888>(T, _mm_unpacklo_epi32(bg, rr), _mm_unpackhi_epi32(bg, rr));
    } else {
      if constexpr (F == F8888)
        out = tr.white ? _mm_or_si128(T, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))) : modulate(T, tr.col, tr.col);
      else
        out = tr.white ? T : modulate<false>(T, tr.col, tr.col);
    }

    // Blended with what the group covers and stored whole (the lanes left
    // as they were lie inside the row): a branch on which lanes pass costs
    // more than the blend.
    __m128i *q = reinterpret_cast<__m128i *>(p);
    if constexpr (F == F8888)
      _mm_storeu_si128(q, blend(pass, out, _mm_loadu_si128(q)));
    else
      _mm_storel_epi64(q, blend(_mm_packs_epi32(pass, pass), pack16<F>(out), _mm_loadl_epi64(q)));
    if constexpr (DEPTH != D_NONE && ZWRITE)
      _mm_storeu_ps(zp + x, _mm_castsi128_ps(blend(pass, _mm_castps_si128(Z), _mm_castps_si128(D))));
  }
  if (x >= n)
    return;

  // The last pixels one at a time, with the span loop's formulas.
  alignas(16) float f[4];
  _mm_store_ps(f, A);
  float z = f[0], w = f[1], u = f[2], v = f[3];
  int64_t cr = r + x * dr, cg = gg + x * dg, cb = b + x * db;
  for (; x < n; ++x, p += bytes_of(F), cr += dr, cg += dg, cb += db) {
    const float pz = z;
    float fu = u, fv = v;
    if constexpr (persp) {
      const float inv = 1.0f / w;
      fu *= inv;
      fv *= inv;
      w += tr.dw;
    }
    z += tr.dz;
    if constexpr (tex) {
      u += tr.du;
      v += tr.dv;
    }
    if (DEPTH == D_LEQUAL && !(pz <= zp[x]))
      continue;
    uint32_t t = 0xFFFFFFFFu;
    if constexpr (tex)
      t = tr.texels[texel_coord(fv, tr.th, true, ADDR == A_CLAMP) * tr.tw + texel_coord(fu, tr.tw, true, ADDR == A_CLAMP)];
    if constexpr (COL != C_CONST) {
      const uint32_t vr = static_cast<uint32_t>(cr >> 16) + 1, vg = static_cast<uint32_t>(cg >> 16) + 1,
                     vb = static_cast<uint32_t>(cb >> 16) + 1;
      store<F>(p, (((t >> 16) & 255) * vr) >> 8, (((t >> 8) & 255) * vg) >> 8, ((t & 255) * vb) >> 8);
    } else {
      const __m128i one = _mm_cvtsi32_si128(static_cast<int>(t));
      const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(tr.white ? one : modulate(one, tr.col, tr.col)));
      store<F>(p, (px >> 16) & 255, (px >> 8) & 255, px & 255);
    }
    if (DEPTH != D_NONE && ZWRITE)
      zp[x] = pz;
  }
}

#if PLX_BLOCK_AVX2
// texel4 on eight coordinates.
template <int ADDR> inline __attribute__((always_inline)) __m256i texel8(__m256 f, __m256i top) {
  __m256i i = _mm256_cvttps_epi32(f);
  i = _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_LT_OS)));
  if constexpr (ADDR == A_WRAP) {
    return _mm256_and_si256(i, top);
  } else {
    i = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), i), i);
    const __m256i over = _mm256_cmpgt_epi32(i, top);
    return _mm256_blendv_epi8(i, top, over);
  }
}

inline __m256i both(__m128i v) { return _mm256_broadcastsi128_si256(v); }
inline __m256i pair_of(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }
inline __m128i upper(__m256i v) { return _mm256_extracti128_si256(v, 1); }

// The set-up stores each bound's q, r, d and kq as one 256-bit row, and the
// row walk loads them so.
static_assert(offsetof(Bound, r) == offsetof(Bound, q) + 8 && offsetof(Bound, d) == offsetof(Bound, q) + 16 &&
                  offsetof(Bound, kq) == offsetof(Bound, q) + 24,
              "q, r, d and kq stored as one 32-byte row");

// The two-row loops' constants of a triangle. The loops read them from
// memory where they use them: held in registers across the rows they were
// spilled and rebuilt for every pair.
inline void pair_constants(Tri &tr) {
  Pair &pc = tr.pair;
  pc.step = _mm256_broadcast_ps(&tr.step);
  pc.onef = _mm256_set1_ps(1.0f);
  // The colours' start (p + 0.5) * 2^16 is, exactly, p * 2^16 + 2^15, and
  // p * 2^16 the same sums of the planes times 2^16: the scaled planes save
  // the row a multiply.
  const __m256d k16 = _mm256_set1_pd(65536.0);
  auto planes = [&](const __m128d *p) { return _mm256_set_m128d(p[3], p[2]); };
  pc.cbase = _mm256_mul_pd(planes(tr.base), k16);
  pc.cdx = _mm256_mul_pd(planes(tr.dx), k16);
  pc.cdy = _mm256_mul_pd(planes(tr.dy), k16);
  pc.half16 = _mm256_set1_pd(32768.0);
  pc.oned = _mm256_set1_pd(1.0);
  pc.offR = both(tr.offR);
  pc.offG = both(tr.offG);
  pc.offB = both(tr.offB);
  pc.dR = both(tr.dR4);
  pc.dG = both(tr.dG4);
  pc.dB = both(tr.dB4);
  pc.top_u = both(tr.tmax);
  pc.top_v = both(tr.smax);
  pc.width = both(tr.width);
  pc.col = both(tr.col);
  pc.lane = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
  pc.four = _mm256_set1_epi32(4);
  pc.one = _mm256_set1_epi32(1);
  pc.ones16 = _mm256_set1_epi32(0x00010001);
  pc.high16 = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
  pc.alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
}

// Two rows at once, y in the low four lanes of each vector and y + 1 in the
// high four, each from its own first pixel and stepped as block_row steps
// it, so that every lane computes what block_row computes for its pixel;
// groups run to the longer row's end, the shorter one's lanes past its end
// masked. Only for rows whose colours cannot leave their range and whose
// groups all lie inside the page's rows (no pixel finished one at a time).
template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR, int COL>
inline __attribute__((always_inline)) void block_pair(const Tri &tr, uint8_t *row, float *zrow, double cy, int64_t x0a,
                                                      int na, double cxa, int64_t x0b, int nb, double cxb) {
  constexpr bool tex = TEX != T_NONE, persp = TEX == T_PERSP;
  const Pair &pc = tr.pair;
  // Each row's start as start_row takes it: the planes (z, w, u, v) and
  // (r, g, b, b) at its first pixel's centre, base + dx * x + dy * y in that
  // order, the colours in 16.16 (in range, so a 32-bit conversion holds them).
  // row and zrow are row y's, cy its centre, cxa and cxb the centres of the
  // first pixels.
  const __m256d cxa4 = _mm256_set1_pd(cxa), cya4 = _mm256_set1_pd(cy);
  const __m256d cxb4 = _mm256_set1_pd(cxb), cyb4 = _mm256_add_pd(cya4, pc.oned);
  auto plane4 = [&](int i, __m256d cx, __m256d cy) {
    const double *base = reinterpret_cast<const double *>(&tr.base[i]);
    const double *dx = reinterpret_cast<const double *>(&tr.dx[i]), *dy = reinterpret_cast<const double *>(&tr.dy[i]);
    return _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(base), _mm256_mul_pd(_mm256_loadu_pd(dx), cx)),
                         _mm256_mul_pd(_mm256_loadu_pd(dy), cy));
  };
  __m256 A = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(plane4(0, cxa4, cya4))),
                                  _mm256_cvtpd_ps(plane4(0, cxb4, cyb4)), 1);
  __m256i R = _mm256_setzero_si256(), G = R, B = R;
  if constexpr (COL != C_CONST) {
    auto colours = [&](__m256d cx, __m256d cy) {
      return _mm256_cvttpd_epi32(_mm256_add_pd(
          _mm256_add_pd(_mm256_add_pd(pc.cbase, _mm256_mul_pd(pc.cdx, cx)), _mm256_mul_pd(pc.cdy, cy)), pc.half16));
    };
    const __m256i c = pair_of(colours(cxa4, cya4), colours(cxb4, cyb4));
    R = _mm256_add_epi32(_mm256_shuffle_epi32(c, 0x00), pc.offR);
    if constexpr (COL == C_VARY) {
      G = _mm256_add_epi32(_mm256_shuffle_epi32(c, 0x55), pc.offG);
      B = _mm256_add_epi32(_mm256_shuffle_epi32(c, 0xAA), pc.offB);
    }
  }
  uint8_t *pa = row + x0a * bytes_of(F), *pb = row + tr.pitch + x0b * bytes_of(F);
  float *za = nullptr, *zb = nullptr;
  if constexpr (DEPTH != D_NONE) {
    za = zrow + x0a;
    zb = zrow + tr.dwidth + x0b;
  }
  // The lines of the rows kAhead on, as block_row fetches them for each.
  {
    uint8_t *const qa = pa + tr.ahead, *const qb = pb + tr.ahead;
    __builtin_prefetch(qa, 1);
    __builtin_prefetch(qa + na * bytes_of(F), 1);
    __builtin_prefetch(qb, 1);
    __builtin_prefetch(qb + nb * bytes_of(F), 1);
  }
  if constexpr (DEPTH != D_NONE) {
    float *const qa = za + tr.zahead, *const qb = zb + tr.zahead;
    __builtin_prefetch(qa, 1);
    __builtin_prefetch(qa + na, 1);
    __builtin_prefetch(qb, 1);
    __builtin_prefetch(qb + nb, 1);
  }
  const int n = na > nb ? na : nb;
  __m256i left = pair_of(_mm_set1_epi32(na), _mm_set1_epi32(nb));
  for (int x = 0; x < n; x += 4) {
    __m256 a0 = A, a1 = _mm256_add_ps(a0, pc.step), a2 = _mm256_add_ps(a1, pc.step), a3 = _mm256_add_ps(a2, pc.step);
    A = _mm256_add_ps(a3, pc.step);
    {
      // _MM_TRANSPOSE4_PS in each half.
      const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpacklo_ps(a2, a3);
      const __m256 t2 = _mm256_unpackhi_ps(a0, a1), t3 = _mm256_unpackhi_ps(a2, a3);
      a0 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
      a1 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
      a2 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
      a3 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
    }
    const __m256 Z = a0;
    // The lanes still inside each row: pixels left above the lane's place.
    __m256i pass = _mm256_cmpgt_epi32(left, pc.lane);
    left = _mm256_sub_epi32(left, pc.four);
    __m256 D = Z;
    if constexpr (DEPTH != D_NONE) {
      D = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(za + x)), _mm_loadu_ps(zb + x), 1);
      if constexpr (DEPTH == D_LEQUAL)
        pass = _mm256_and_si256(pass, _mm256_castps_si256(_mm256_cmp_ps(Z, D, _CMP_LE_OS)));
    }
    const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
    const __m256i cR = R, cG = G, cB = B;
    if constexpr (COL != C_CONST)
      R = _mm256_add_epi32(R, pc.dR);
    if constexpr (COL == C_VARY) {
      G = _mm256_add_epi32(G, pc.dG);
      B = _mm256_add_epi32(B, pc.dB);
    }
    if (bits == 0)
      continue;

    __m256i T = _mm256_set1_epi32(-1);
    if constexpr (tex) {
      __m256 fu = a2, fv = a3;
      if constexpr (persp) {
        const __m256 inv = _mm256_div_ps(pc.onef, a1);
        fu = _mm256_mul_ps(fu, inv);
        fv = _mm256_mul_ps(fv, inv);
      }
      const __m256i tu = texel8<ADDR>(fu, pc.top_u), tv = texel8<ADDR>(fv, pc.top_v);
      __m256i off;
      if constexpr (ADDR == A_WRAP)
        off = _mm256_add_epi32(_mm256_sll_epi32(tv, tr.shift), tu);
      else
        off = _mm256_add_epi32(_mm256_madd_epi16(tv, pc.width), tu);
      const uint32_t *tx = tr.texels;
      T = pair_of(texels4(tx, _mm256_castsi256_si128(off)), texels4(tx, upper(off)));
    }
    __m256i out;
    const __m256i zero = _mm256_setzero_si256();
    auto modulate8 = [&](__m256i lo, __m256i hi) {
      const __m256i a = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(T, zero), lo), 8);
      const __m256i b = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(T, zero), hi), 8);
      const __m256i o = _mm256_packus_epi16(a, b);
      return F == F8888 ? _mm256_or_si256(o, pc.alpha) : o;
    };
    if constexpr (COL == C_GREY) {
      const __m256i f = _mm256_add_epi32(_mm256_srli_epi32(cR, 16), pc.one);
      const __m256i ff = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
      out = modulate8(_mm256_unpacklo_epi32(ff, f), _mm256_unpackhi_epi32(ff, f));
    } else if constexpr (COL == C_VARY) {
      const __m256i bg = _mm256_add_epi32(
          _mm256_or_si256(_mm256_srli_epi32(cB, 16), _mm256_and_si256(cG, pc.high16)), pc.ones16);
      const __m256i rr = _mm256_add_epi32(_mm256_srli_epi32(cR, 16), pc.one);
      out = modulate8(_mm256_unpacklo_epi32(bg, rr), _mm256_unpackhi_epi32(bg, rr));
    } else {
      const __m256i white = F == F8888 ? _mm256_or_si256(T, pc.alpha) : T;
      out = tr.white ? white : modulate8(pc.col, pc.col);
    }

    // Both rows' groups blended with what they cover and stored whole: the
    // lanes left as they were are pixels of the same rows (no group passes a
    // row's end), and a branch on which lanes pass costs more than the blend.
    if constexpr (F == F8888) {
      __m128i *qa = reinterpret_cast<__m128i *>(pa + x * 4), *qb = reinterpret_cast<__m128i *>(pb + x * 4);
      const __m256i o = _mm256_blendv_epi8(pair_of(_mm_loadu_si128(qa), _mm_loadu_si128(qb)), out, pass);
      _mm_storeu_si128(qa, _mm256_castsi256_si128(o));
      _mm_storeu_si128(qb, upper(o));
    } else {
      // pack16 of both halves at once.
      const __m256i c = out;
      const __m256i rb = _mm256_and_si256(c, _mm256_set1_epi32(0x00F800F8));
      __m256i o16;
      if constexpr (F == F565)
        o16 = _mm256_or_si256(_mm256_madd_epi16(rb, _mm256_set1_epi32(0x08000001)),
                              _mm256_srli_epi32(_mm256_and_si256(c, _mm256_set1_epi32(0xFC00)), 2));
      else
        o16 = _mm256_or_si256(_mm256_madd_epi16(rb, _mm256_set1_epi32(0x04000001)),
                              _mm256_srli_epi32(_mm256_and_si256(c, _mm256_set1_epi32(0xF800)), 3));
      o16 = _mm256_srai_epi32(_mm256_slli_epi32(o16, 13), 16);
      o16 = _mm256_packs_epi32(o16, o16);
      __m128i *qa = reinterpret_cast<__m128i *>(pa + x * 2), *qb = reinterpret_cast<__m128i *>(pb + x * 2);
      const __m256i o = _mm256_blendv_epi8(pair_of(_mm_loadl_epi64(qa), _mm_loadl_epi64(qb)), o16,
                                           _mm256_packs_epi32(pass, pass));
      _mm_storel_epi64(qa, _mm256_castsi256_si128(o));
      _mm_storel_epi64(qb, upper(o));
    }
    if constexpr (DEPTH != D_NONE && ZWRITE) {
      const __m256 z = _mm256_blendv_ps(D, Z, _mm256_castsi256_ps(pass));
      _mm_storeu_ps(za + x, _mm256_castps256_ps128(z));
      _mm_storeu_ps(zb + x, _mm256_extractf128_ps(z, 1));
    }
  }
}
#endif

// One step of a bound's quotient and remainder, as Bound::step takes it,
// its constants held apart.
struct Step {
  int64_t kq, kr, d;
};
inline __attribute__((always_inline)) void step_bound(int64_t &q, int64_t &r, const Step &b) {
  r += b.kr;
  const int64_t carry = -static_cast<int64_t>(r >= b.d); // 0 or all ones
  q += b.kq - carry;
  r -= b.d & carry;
}

// The rows of a walk, its bounds' quotients and remainders held in plain
// locals so that they stay in registers; of the two bounds of the side with
// one sloped edge, only that edge's is stepped (the other stays far out).
template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR, int COL> void block(Tri &t, const Walk &w) {
#if PLX_BLOCK_AVX2
  // The four bounds' quotients and remainders side by side in 64-bit lanes,
  // (lower, lower, upper, upper), all stepped at once as Bound::step steps
  // one (the far ones have no steps and stay far).
  // Each bound's (q, r, d, kq) is loaded as one row and the four rows
  // transposed: built from single fields through the stack, each vector
  // waited for four stores to reach memory.
  auto row = [&](const Bound &b) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&b.q)); };
  const __m256i r0 = row(w.lower[0]), r1 = row(w.lower[1]), r2 = row(w.upper[0]), r3 = row(w.upper[1]);
  const __m256i t0 = _mm256_unpacklo_epi64(r0, r1), t1 = _mm256_unpackhi_epi64(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi64(r2, r3), t3 = _mm256_unpackhi_epi64(r2, r3);
  __m256i Q = _mm256_permute2x128_si256(t0, t2, 0x20), R = _mm256_permute2x128_si256(t1, t3, 0x20);
  const __m256i D = _mm256_permute2x128_si256(t0, t2, 0x31), KQ = _mm256_permute2x128_si256(t1, t3, 0x31);
  const __m256i KR = pair_of(_mm_insert_epi64(_mm_cvtsi64_si128(w.lower[0].kr), w.lower[1].kr, 1),
                             _mm_insert_epi64(_mm_cvtsi64_si128(w.upper[0].kr), w.upper[1].kr, 1));
  const __m256i D1 = _mm256_sub_epi64(D, _mm256_set1_epi64x(1));
  const int64_t px0 = w.px0, px1 = w.px1;
  // The bounds stepped to the next row.
  auto next = [&] {
    R = _mm256_add_epi64(R, KR);
    const __m256i carry = _mm256_cmpgt_epi64(R, D1); // r >= d: all ones
    Q = _mm256_sub_epi64(_mm256_add_epi64(Q, KQ), carry);
    R = _mm256_sub_epi64(R, _mm256_and_si256(D, carry));
  };
  // This row's span, and the bounds stepped to the next row.
  auto span = [&](int64_t &lo, int64_t &hi) {
    const __m128i lower = _mm256_castsi256_si128(Q), upper = _mm256_extracti128_si256(Q, 1);
    const int64_t l0 = _mm_cvtsi128_si64(lower), l1 = _mm_extract_epi64(lower, 1);
    const int64_t u0 = _mm_cvtsi128_si64(upper), u1 = _mm_extract_epi64(upper, 1);
    lo = l0 > l1 ? l0 : l1;
    hi = u0 < u1 ? u0 : u1;
    lo = lo > px0 ? lo : px0;
    hi = hi < px1 ? hi : px1;
    next();
  };
  // The spans of this row and the next, as span takes each, side by side:
  // (lo, lo of the next, hi, hi of the next); the bounds stepped two rows.
  const __m256i P = _mm256_setr_epi64x(px0, px0, px1, px1);
  auto spans = [&] {
    const __m256i Q0 = Q;
    next();
    const __m256i Q1 = Q;
    next();
    // (lower 0, upper 0) and (lower 1, upper 1) of both rows: the larger
    // lower and the smaller upper, then the same against the box.
    const __m256i X = _mm256_unpacklo_epi64(Q0, Q1), Y = _mm256_unpackhi_epi64(Q0, Q1);
    // Blends by the compares' 64-bit lanes (a byte blend took one more
    // operation to widen each mask).
    auto pick = [&](__m256i a, __m256i b, __m256i m) {
      return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b), _mm256_castsi256_pd(m)));
    };
    const __m256i gt = _mm256_cmpgt_epi64(X, Y);
    const __m256i L = _mm256_blend_epi32(pick(Y, X, gt), pick(X, Y, gt), 0xF0);
    const __m256i gp = _mm256_cmpgt_epi64(L, P);
    return _mm256_blend_epi32(pick(P, L, gp), pick(L, P, gp), 0xF0);
  };
  // Rows two at a time where both draw and their groups need no pixel
  // finished one at a time (short rows gain most: one row's start-up and
  // loop for two). A row that draws nothing (at a top or bottom corner) is
  // passed over, so that the rows after it still pair. The groups of a row
  // lie inside the page's row where the box leaves room right of it for the
  // longest row's last group.
  // The spans of a batch of rows are taken first and the rows drawn after:
  // walked beside the loops, the bounds were spilled and reloaded around
  // every pair.
  int64_t y = w.y0;
  if (t.inrange) {
    pair_constants(t);
    const bool fits = 2 * px1 - px0 + 4 <= t.rowpixels;
    constexpr int kBatch = 32;
    // Each row's span, and the centre of its first pixel.
    alignas(16) int64_t los[kBatch], his[kBatch];
    alignas(16) double cxs[kBatch];
    // Integers below 2^51 to doubles by the exponent of 1.5 * 2^52.
    const __m128i magic = _mm_set1_epi64x(0x4338000000000000);
    const __m128d big = _mm_castsi128_pd(magic), half = _mm_set1_pd(0.5);
    while (y <= w.y1) {
      const int rows = static_cast<int>(std::min<int64_t>(kBatch, w.y1 - y + 1));
      // Two rows at a time; the odd one past the last row is not read.
      for (int i = 0; i < rows; i += 2) {
        const __m256i S = spans();
        const __m128i lo = _mm256_castsi256_si128(S);
        _mm_store_si128(reinterpret_cast<__m128i *>(los + i), lo);
        _mm_store_si128(reinterpret_cast<__m128i *>(his + i), _mm256_extracti128_si256(S, 1));
        _mm_store_pd(cxs + i, _mm_add_pd(_mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(lo, magic)), big), half));
      }
      uint8_t *const row = t.pixels + y * t.pitch;
      float *const zrow = DEPTH != D_NONE ? t.depth + y * t.dwidth : nullptr;
      const double cy = static_cast<double>(y) + 0.5;
      for (int i = 0; i < rows;) {
        const int64_t lo0 = los[i], hi0 = his[i];
        if (lo0 > hi0) {
          ++i;
          continue;
        }
        if (i + 1 < rows) {
          const int64_t lo1 = los[i + 1], hi1 = his[i + 1];
          const int64_t n0 = hi0 - lo0 + 1, n1 = hi1 - lo1 + 1;
          if (lo1 <= hi1 && (fits || std::max(lo0, lo1) + ((std::max(n0, n1) + 3) & ~int64_t{3}) <= t.rowpixels)) {
            float *const z = DEPTH != D_NONE ? zrow + i * t.dwidth : nullptr;
            block_pair<F, TEX, DEPTH, ZWRITE, ADDR, COL>(t, row + i * t.pitch, z, cy + i, lo0, static_cast<int>(n0),
                                                         cxs[i], lo1, static_cast<int>(n1), cxs[i + 1]);
            i += 2;
            continue;
          }
        }
        block_row<F, TEX, DEPTH, ZWRITE, ADDR, COL>(t, static_cast<int>(y + i), static_cast<int>(lo0), static_cast<int>(hi0));
        ++i;
      }
      y += rows;
    }
    return;
  }
  for (; y <= w.y1; ++y) {
    int64_t lo, hi;
    span(lo, hi);
    if (lo <= hi)
      block_row<F, TEX, DEPTH, ZWRITE, ADDR, COL>(t, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
  }
#else
  const bool two = w.twolower;
  // The third sloped edge's bound (with two sloped edges only, one far out
  // that stays so); the fourth is always far out.
  const Bound &third = two ? w.lower[1] : w.upper[1];
  int64_t q0 = w.lower[0].q, q2 = w.upper[0].q, q3 = third.q;
  int64_t r0 = w.lower[0].r, r2 = w.upper[0].r, r3 = third.r;
  const Step s0{w.lower[0].kq, w.lower[0].kr, w.lower[0].d}, s2{w.upper[0].kq, w.upper[0].kr, w.upper[0].d},
      s3{third.kq, third.kr, third.d};
  const int64_t px0 = w.px0, px1 = w.px1;
  for (int64_t y = w.y0; y <= w.y1; ++y) {
    int64_t lo = q0, hi = q2;
    if (two)
      lo = lo > q3 ? lo : q3;
    else
      hi = hi < q3 ? hi : q3;
    lo = lo > px0 ? lo : px0;
    hi = hi < px1 ? hi : px1;
    if (lo <= hi)
      block_row<F, TEX, DEPTH, ZWRITE, ADDR, COL>(t, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi));
    step_bound(q0, r0, s0);
    step_bound(q2, r2, s2);
    step_bound(q3, r3, s3);
  }
#endif
}

using BlockFn = void (*)(Tri &, const Walk &);

template <int F, int TEX, int DEPTH, bool ZWRITE, int ADDR> BlockFn pick_colour(int colour) {
  return colour == C_CONST  ? block<F, TEX, DEPTH, ZWRITE, ADDR, C_CONST>
         : colour == C_GREY ? block<F, TEX, DEPTH, ZWRITE, ADDR, C_GREY>
                            : block<F, TEX, DEPTH, ZWRITE, ADDR, C_VARY>;
}

template <int F, int TEX, int ADDR> BlockFn pick_depth(int depth, bool zwrite, int colour) {
  switch (depth) {
  case D_NONE: return pick_colour<F, TEX, D_NONE, false, ADDR>(colour);
  case D_ALWAYS:
    return zwrite ? pick_colour<F, TEX, D_ALWAYS, true, ADDR>(colour) : pick_colour<F, TEX, D_ALWAYS, false, ADDR>(colour);
  default:
    return zwrite ? pick_colour<F, TEX, D_LEQUAL, true, ADDR>(colour) : pick_colour<F, TEX, D_LEQUAL, false, ADDR>(colour);
  }
}

template <int F> BlockFn pick_tex(int tex, bool clamp, int depth, bool zwrite, int colour) {
  if (tex == T_NONE)
    return pick_depth<F, T_NONE, A_WRAP>(depth, zwrite, colour);
  if (clamp)
    return tex == T_PERSP ? pick_depth<F, T_PERSP, A_CLAMP>(depth, zwrite, colour)
                          : pick_depth<F, T_AFFINE, A_CLAMP>(depth, zwrite, colour);
  return tex == T_PERSP ? pick_depth<F, T_PERSP, A_WRAP>(depth, zwrite, colour)
                        : pick_depth<F, T_AFFINE, A_WRAP>(depth, zwrite, colour);
}

// floor_div_fast of a and b by one divisor, both quotients from one
// division of the pair, with their remainders (0 <= r < d).
inline void floor_div_pair(int64_t a, int64_t b, int64_t d, int64_t &qa, int64_t &ra, int64_t &qb, int64_t &rb) {
  const __m128d q = _mm_div_pd(_mm_setr_pd(static_cast<double>(a), static_cast<double>(b)),
                               _mm_set1_pd(static_cast<double>(d)));
  qa = _mm_cvttsd_si64(q);
  qb = _mm_cvttsd_si64(_mm_unpackhi_pd(q, q));
  // Off by at most one either way, as in floor_div_fast; the remainder
  // shows which.
  auto fix = [d](int64_t &q, int64_t &r, int64_t v) {
    r = v - q * d;
    if (__builtin_expect(r < 0 || r >= d, 0)) {
      while (r < 0)
        --q, r += d;
      while (r >= d)
        ++q, r -= d;
    }
  };
  fix(qa, ra, a);
  fix(qb, rb, b);
}

inline __m128d finite_or_zero(__m128d v) {
  // v * 0 is NaN for infinities and NaN.
  const __m128d z = _mm_mul_pd(v, _mm_setzero_pd());
  return _mm_and_pd(v, _mm_cmpord_pd(z, z));
}

// The loop of every combination of page format (8888, 565, 555), mapping,
// clamp, depth test, depth write and colour, picked once: a triangle's is
// one load, not a tree of branches.
struct Loops {
  BlockFn fn[3][3][2][3][2][3];
};
inline const Loops &loops() {
  static const Loops table = [] {
    Loops l{};
    for (int m = 0; m < 3; ++m)
      for (int cl = 0; cl < 2; ++cl)
        for (int d = 0; d < 3; ++d)
          for (int zw = 0; zw < 2; ++zw)
            for (int co = 0; co < 3; ++co) {
              l.fn[0][m][cl][d][zw][co] = pick_tex<F8888>(m, cl, d, zw, co);
              l.fn[1][m][cl][d][zw][co] = pick_tex<F565>(m, cl, d, zw, co);
              l.fn[2][m][cl][d][zw][co] = pick_tex<F555>(m, cl, d, zw, co);
            }
    return l;
  }();
  return table;
}

#if PLX_BLOCK_AVX2
// Where each edge's bound goes in a walk, as bytes into it, by which of the
// three edges bound the left side (bit i for edge i): the left side's
// bounds, then the right side's, in edge order.
struct Places {
  uint8_t at[8][3];
};
constexpr Places places() {
  Places p{};
  for (int m = 0; m < 8; ++m) {
    size_t nl = 0, nu = 0;
    for (int i = 0; i < 3; ++i)
      p.at[m][i] = static_cast<uint8_t>(m >> i & 1 ? offsetof(Walk, lower) + sizeof(Bound) * (nl++ & 1)
                                                   : offsetof(Walk, upper) + sizeof(Bound) * (nu++ & 1));
  }
  return p;
}
constexpr Places kPlaces = places();
#endif

bool draw(const View &vw, const PloxenVertex *const *corners, int64_t rowlo, int64_t rowhi) {
  const Ctx &c = vw.ctx;
  if (c.blend != 0 || c.fog || c.alphatest || c.dither)
    return false;
  int format;
  switch (vw.format) {
  case PLOXEN_TEXTURE_ARGB_8888: format = F8888; break;
  case PLOXEN_TEXTURE_RGB_565: format = F565; break;
  case PLOXEN_TEXTURE_RGB_555: format = F555; break;
  default: return false;
  }
  const int depth = !c.depth ? D_NONE : !c.depthtest ? D_ALWAYS : c.compare == 3 ? D_LEQUAL : -1;
  if (depth < 0)
    return false;
  const Texture *tex = vw.tex;
  if (tex && (vw.filter || vw.texfilter == 2))
    return false; // bilinear
  if (!c.pixels || vw.clipl >= vw.clipr || vw.clipt >= vw.clipb)
    return true;

  const PloxenVertex *v[3] = {corners[0], corners[1], corners[2]};
  const uint32_t flat = v[0]->colour;
  // The corners on the 1/16-pixel grid, x and y of each at once: held
  // within the guard band, floor(c * 16 + 0.5), as the span loops snap them
  // (below 2^25 in size, so 32-bit lanes hold them).
  int64_t X[3], Y[3];
#if PLX_BLOCK_AVX2
  __m128i q[2]; // (X0, Y0, X1, Y1) and (X2, Y2) twice
  {
    // (x0, y0, x1, y1) and (x2, y2) twice, each lane snapped as below.
    auto xy = [](const PloxenVertex *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&p->x)); };
    const __m128i c2 = xy(v[2]);
    const __m256d lo = _mm256_set1_pd(-kGuard), hi = _mm256_set1_pd(kGuard), zero = _mm256_setzero_pd();
    const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    int finite = 15;
    for (int k = 0; k < 2; ++k) {
      const __m256d c = _mm256_cvtps_pd(_mm_castsi128_ps(k == 0 ? _mm_unpacklo_epi64(xy(v[0]), xy(v[1]))
                                                                : _mm_unpacklo_epi64(c2, c2)));
      finite &= _mm256_movemask_pd(_mm256_cmp_pd(_mm256_sub_pd(c, c), zero, _CMP_EQ_OQ));
      const __m256d g = _mm256_add_pd(_mm256_mul_pd(_mm256_min_pd(_mm256_max_pd(c, lo), hi), _mm256_set1_pd(16.0)),
                                      _mm256_set1_pd(0.5));
      const __m128i t0 = _mm256_cvttpd_epi32(g);
      const __m256d below = _mm256_cmp_pd(g, _mm256_cvtepi32_pd(t0), _CMP_LT_OS);
      q[k] = _mm_add_epi32(t0, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(below), pick)));
    }
    if (finite != 15)
      return true;
    X[0] = _mm_cvtsi128_si32(q[0]);
    Y[0] = _mm_extract_epi32(q[0], 1);
    X[1] = _mm_extract_epi32(q[0], 2);
    Y[1] = _mm_extract_epi32(q[0], 3);
    X[2] = _mm_cvtsi128_si32(q[1]);
    Y[2] = _mm_extract_epi32(q[1], 1);
  }
#else
  {
    const __m128d lo = _mm_set1_pd(-kGuard), hi = _mm_set1_pd(kGuard), zero = _mm_setzero_pd();
    int finite = 3;
    for (int i = 0; i < 3; ++i) {
      const __m128d xy = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&v[i]->x))));
      finite &= _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(xy, xy), zero)); // c - c is NaN for infinities and NaN
      const __m128d g = _mm_add_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(xy, lo), hi), _mm_set1_pd(16.0)), _mm_set1_pd(0.5));
      __m128i q = _mm_cvttpd_epi32(g);
      const __m128d below = _mm_cmplt_pd(g, _mm_cvtepi32_pd(q));
      q = _mm_add_epi32(q, _mm_shuffle_epi32(_mm_castpd_si128(below), _MM_SHUFFLE(3, 3, 2, 0)));
      X[i] = _mm_cvtsi128_si32(q);
      Y[i] = _mm_cvtsi128_si32(_mm_shuffle_epi32(q, 1));
    }
    if (finite != 3)
      return true;
  }
#endif
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0 || (vw.cull && area > 0))
    return true;
#if PLX_BLOCK_AVX2
  const bool flipped = area < 0; // corners 1 and 2 swapped, not in q
#endif
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  // The box of pixel centres, inside the clip (floor and ceiling of /16 by shifts).
#if PLX_BLOCK_AVX2
  // x and y at once in 32-bit lanes (the corners are below 2^25).
  int64_t px0, px1, py0, py1;
  {
    const __m128i mn = _mm_min_epi32(q[0], q[1]), mx = _mm_max_epi32(q[0], q[1]);
    const __m128i lo = _mm_min_epi32(mn, _mm_shuffle_epi32(mn, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i hi = _mm_max_epi32(mx, _mm_shuffle_epi32(mx, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i eight = _mm_set1_epi32(8);
    const __m128i first = _mm_max_epi32(_mm_sub_epi32(_mm_setzero_si128(), _mm_srai_epi32(_mm_sub_epi32(eight, lo), 4)),
                                        _mm_setr_epi32(vw.clipl, vw.clipt, 0, 0));
    const __m128i last = _mm_min_epi32(_mm_srai_epi32(_mm_sub_epi32(hi, eight), 4),
                                       _mm_setr_epi32(vw.clipr - 1, vw.clipb - 1, 0, 0));
    px0 = _mm_cvtsi128_si32(first);
    py0 = _mm_extract_epi32(first, 1);
    px1 = _mm_cvtsi128_si32(last);
    py1 = _mm_extract_epi32(last, 1);
  }
#else
  const int64_t minx = std::min({X[0], X[1], X[2]}), maxx = std::max({X[0], X[1], X[2]});
  const int64_t miny = std::min({Y[0], Y[1], Y[2]}), maxy = std::max({Y[0], Y[1], Y[2]});
  const int64_t px0 = std::max<int64_t>(-((8 - minx) >> 4), vw.clipl);
  const int64_t px1 = std::min<int64_t>((maxx - 8) >> 4, vw.clipr - 1);
  const int64_t py0 = std::max<int64_t>(-((8 - miny) >> 4), vw.clipt);
  const int64_t py1 = std::min<int64_t>((maxy - 8) >> 4, vw.clipb - 1);
#endif
  if (px0 > px1 || std::max(py0, rowlo) > std::min(py1, rowhi))
    return true;
  // The first kAhead rows' lines, fetched while the rest is set up (each
  // row fetches the lines of the row kAhead rows on).
  {
    const int64_t y = std::max(py0, rowlo), rows = std::min({py1, rowhi, y + kAhead - 1}) - y + 1;
    const int bpp = format == F8888 ? 4 : 2;
    const uint8_t *row = c.pixels + static_cast<size_t>(y) * c.pitch + px0 * bpp;
    const int64_t across = (px1 - px0) * bpp;
    if (c.depth) {
      // Both buffers in one loop.
      const float *drow = c.depth + static_cast<size_t>(y) * c.dwidth + px0;
      // At least one row (the rows are not empty).
      int64_t n = rows;
      do {
        __builtin_prefetch(row, 1);
        __builtin_prefetch(row + across, 1);
        __builtin_prefetch(drow, 1);
        __builtin_prefetch(drow + (px1 - px0), 1);
        row += c.pitch;
        drow += c.dwidth;
      } while (--n > 0);
    } else {
      int64_t n = rows;
      do {
        __builtin_prefetch(row, 1);
        __builtin_prefetch(row + across, 1);
        row += c.pitch;
      } while (--n > 0);
    }
  }

  // Texture level and mapping, as the span loops choose them.
  const double fx[3] = {X[0] / 16.0, X[1] / 16.0, X[2] / 16.0};
  const double fy[3] = {Y[0] / 16.0, Y[1] / 16.0, Y[2] / 16.0};
  const double det = static_cast<double>(area) / 256.0;
  Tri t;
  t.texels = nullptr;
  t.tw = t.th = 0;
  int mapping = T_NONE;
  if (tex) {
    int level = 0;
    if (tex->levels > 1 && vw.texfilter == 3) {
      const double du1 = v[1]->u - v[0]->u, dv1 = v[1]->v - v[0]->v;
      const double du2 = v[2]->u - v[0]->u, dv2 = v[2]->v - v[0]->v;
      const double texarea = std::fabs(du1 * dv2 - du2 * dv1) * tex->width * tex->height;
      const double ratio = texarea / det;
      if (std::isfinite(ratio) && ratio > 0) {
        const double lod = 0.5 * std::log2(ratio);
        level = static_cast<int>(std::clamp(std::floor(lod + 0.5), 0.0, static_cast<double>(tex->levels - 1)));
      }
    }
    t.texels = tex->argb.data() + tex->off[level];
    t.tw = tex->lw[level];
    t.th = tex->lh[level];
    const bool pow2 = (t.tw & (t.tw - 1)) == 0 && (t.th & (t.th - 1)) == 0;
    if (!c.clamp && !pow2)
      return false;
    // w finite and above 0 at every corner, and whether it is one value:
    // the corners' w in lanes (w0, w1, w2, w0), against (w1, w2, w0, w0).
    const __m128 w = _mm_setr_ps(v[0]->w, v[1]->w, v[2]->w, v[0]->w);
    const bool wok = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(w, _mm_setzero_ps()), _mm_cmplt_ps(w, _mm_set1_ps(INFINITY)))) == 15;
    const bool one = (_mm_movemask_ps(_mm_cmpeq_ps(w, _mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 2, 1)))) & 3) == 3;
    mapping = !vw.affine && wok && !one ? T_PERSP : T_AFFINE;
  }

  const double inv = 1.0 / det;
#if PLX_BLOCK_AVX2
  __m256d colx, coly; // the colour slopes, (r, g, b, b)
  // Planes two pairs at a time, (z, w, u, v) and (r, g, b, b), each lane
  // solved in the double operations of the pair solve below; one colour at
  // the three corners, or grey ones, come out of it as the shortcuts there
  // give them, so every plane is solved.
  {
    const __m256d ones = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    const __m256d scale = _mm256_setr_pd(1.0, 1.0, t.tw, t.th);
    // w is 1 but for perspective; u and v are 0 without a texture.
    const __m256d notw = mapping == T_PERSP ? zero : _mm256_castsi256_pd(_mm256_setr_epi64x(0, -1, 0, 0));
    const __m256d keep = mapping == T_NONE ? _mm256_castsi256_pd(_mm256_setr_epi64x(-1, -1, 0, 0))
                                           : _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    __m256d A[3], B[3];
    for (int i = 0; i < 3; ++i) {
      const PloxenVertex &p = *v[i];
      const uint32_t col = vw.gouraud ? p.colour : flat;
      // Bytes (b, g, r, a) as lanes, to (r, g, b, b).
      B[i] = _mm256_cvtepi32_pd(_mm_shuffle_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(col))),
                                                  _MM_SHUFFLE(0, 0, 1, 2)));
      const __m128i zw = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&p.z));
      const __m128i uv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&p.u));
      __m256d a = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_unpacklo_epi64(zw, uv)));
      a = _mm256_blendv_pd(a, ones, notw);
      // z * 1 and w * 1 are themselves; u and v scaled by the size, then by w.
      const __m256d s = _mm256_mul_pd(a, scale);
      a = _mm256_blend_pd(s, _mm256_mul_pd(s, _mm256_permute4x64_pd(a, 0x55)), 0xC);
      // x * 0 is NaN for infinities and NaN: those lanes become 0 (z too).
      const __m256d nz = _mm256_mul_pd(a, zero);
      A[i] = _mm256_and_pd(_mm256_and_pd(a, _mm256_cmp_pd(nz, nz, _CMP_ORD_Q)), keep);
    }
    const __m256d fx0 = _mm256_set1_pd(fx[0]), fy0 = _mm256_set1_pd(fy[0]);
    const __m256d ey1 = _mm256_set1_pd(fy[1] - fy[0]), ey2 = _mm256_set1_pd(fy[2] - fy[0]);
    const __m256d ex1 = _mm256_set1_pd(fx[1] - fx[0]), ex2 = _mm256_set1_pd(fx[2] - fx[0]), vinv = _mm256_set1_pd(inv);
    auto finite4 = [zero](__m256d x) {
      const __m256d nz = _mm256_mul_pd(x, zero);
      return _mm256_and_pd(x, _mm256_cmp_pd(nz, nz, _CMP_ORD_Q));
    };
    auto solve = [&](const __m256d *P, int k, __m256d &x, __m256d &y) {
      const __m256d v0 = P[0], d1 = _mm256_sub_pd(P[1], v0), d2 = _mm256_sub_pd(P[2], v0);
      const __m256d pdx = finite4(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d1, ey2), _mm256_mul_pd(d2, ey1)), vinv));
      const __m256d pdy = finite4(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d2, ex1), _mm256_mul_pd(d1, ex2)), vinv));
      const __m256d base = _mm256_sub_pd(_mm256_sub_pd(v0, _mm256_mul_pd(pdx, fx0)), _mm256_mul_pd(pdy, fy0));
      const __m256d same = _mm256_and_pd(_mm256_cmp_pd(P[0], P[1], _CMP_EQ_OQ), _mm256_cmp_pd(P[1], P[2], _CMP_EQ_OQ));
      const __m256d b = _mm256_blendv_pd(base, v0, same);
      x = _mm256_andnot_pd(same, pdx);
      y = _mm256_andnot_pd(same, pdy);
      // Stored whole: the rows load both pairs at once, and a load across
      // two stores waits for them to reach memory.
      _mm256_storeu_pd(reinterpret_cast<double *>(&t.base[k]), b);
      _mm256_storeu_pd(reinterpret_cast<double *>(&t.dx[k]), x);
      _mm256_storeu_pd(reinterpret_cast<double *>(&t.dy[k]), y);
    };
    __m256d ax, ay;
    solve(A, 0, ax, ay);
    solve(B, 2, colx, coly);
  }
#else
  // Planes in pairs: (z, w), (u, v), (r, g), (b, b).
  __m128d val[4][3];
  uint32_t cols[3];
  for (int i = 0; i < 3; ++i) {
    const PloxenVertex &p = *v[i];
    const uint32_t col = vw.gouraud ? p.colour : flat;
    cols[i] = col & 0xFFFFFF;
    const double w = mapping == T_PERSP ? p.w : 1.0;
    const double z = std::isfinite(p.z) ? p.z : 0.0;
    val[0][i] = _mm_setr_pd(z, mapping != T_NONE ? w : 1.0);
    val[1][i] = mapping == T_NONE ? _mm_setzero_pd()
                                  : finite_or_zero(_mm_mul_pd(_mm_mul_pd(_mm_setr_pd(p.u, p.v), _mm_setr_pd(t.tw, t.th)),
                                                              _mm_set1_pd(w)));
    val[2][i] = _mm_setr_pd((col >> 16) & 255, (col >> 8) & 255);
    val[3][i] = _mm_set1_pd(col & 255);
  }
  const __m128d fx0 = _mm_set1_pd(fx[0]), fy0 = _mm_set1_pd(fy[0]);
  const __m128d ey1 = _mm_set1_pd(fy[1] - fy[0]), ey2 = _mm_set1_pd(fy[2] - fy[0]);
  const __m128d ex1 = _mm_set1_pd(fx[1] - fx[0]), ex2 = _mm_set1_pd(fx[2] - fx[0]), vinv = _mm_set1_pd(inv);
  // The colour planes are solved only where they differ from what the solve
  // gives without them: one colour at the three corners is its own plane
  // (below), and where red, green and blue are the same at each corner the
  // blue plane is the red one.
  const bool onecolour = cols[0] == cols[1] && cols[1] == cols[2];
  auto grey_at = [](uint32_t c) { return (c >> 16) == (c & 255) && ((c >> 8) & 255) == (c & 255); };
  const bool greycorners = grey_at(cols[0]) && grey_at(cols[1]) && grey_at(cols[2]);
  const int solved = onecolour ? 2 : greycorners ? 3 : 4;
  if (solved < 4) {
    t.base[3] = val[3][0];
    t.dx[3] = t.dy[3] = _mm_setzero_pd();
  }
  if (solved < 3) {
    t.base[2] = val[2][0];
    t.dx[2] = t.dy[2] = _mm_setzero_pd();
  }
  for (int k = 0; k < solved; ++k) {
    const __m128d v0 = val[k][0], d1 = _mm_sub_pd(val[k][1], v0), d2 = _mm_sub_pd(val[k][2], v0);
    const __m128d pdx = finite_or_zero(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, ey2), _mm_mul_pd(d2, ey1)), vinv));
    const __m128d pdy = finite_or_zero(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, ex1), _mm_mul_pd(d1, ex2)), vinv));
    const __m128d base = _mm_sub_pd(_mm_sub_pd(v0, _mm_mul_pd(pdx, fx0)), _mm_mul_pd(pdy, fy0));
    // A value the same at the three corners is its own plane.
    const __m128d same = _mm_and_pd(_mm_cmpeq_pd(val[k][0], val[k][1]), _mm_cmpeq_pd(val[k][1], val[k][2]));
    t.base[k] = _mm_or_pd(_mm_and_pd(same, v0), _mm_andnot_pd(same, base));
    t.dx[k] = _mm_andnot_pd(same, pdx);
    t.dy[k] = _mm_andnot_pd(same, pdy);
  }
  if (solved == 3) {
    t.base[3] = _mm_unpacklo_pd(t.base[2], t.base[2]);
    t.dx[3] = _mm_unpacklo_pd(t.dx[2], t.dx[2]);
    t.dy[3] = _mm_unpacklo_pd(t.dy[2], t.dy[2]);
  }
#endif
  alignas(16) float st[4];
  _mm_store_ps(st, _mm_movelh_ps(_mm_cvtpd_ps(t.dx[0]), _mm_cvtpd_ps(t.dx[1])));
  t.dz = st[0];
  t.dw = st[1];
  t.du = st[2];
  t.dv = st[3];
  t.step = _mm_load_ps(st);
  int64_t unused;
#if PLX_BLOCK_AVX2
  // fixed16x2 of the four colour slopes at once.
  {
    const __m256d f = _mm256_min_pd(_mm256_set1_pd(1099511627776.0),
                                    _mm256_max_pd(_mm256_set1_pd(-1099511627776.0),
                                                  _mm256_mul_pd(colx, _mm256_set1_pd(65536.0))));
    const __m128d lo = _mm256_castpd256_pd128(f);
    t.dr = _mm_cvttsd_si64(lo);
    t.dg = _mm_cvttsd_si64(_mm_unpackhi_pd(lo, lo));
    t.db = _mm_cvttsd_si64(_mm256_extractf128_pd(f, 1));
  }
  const __m256d zero4 = _mm256_setzero_pd();
  const bool constant =
      _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(colx, zero4, _CMP_EQ_OQ), _mm256_cmp_pd(coly, zero4, _CMP_EQ_OQ))) ==
      15;
#else
  fixed16x2(t.dx[2], t.dr, t.dg);
  fixed16x2(t.dx[3], t.db, unused);
  const bool constant = _mm_movemask_pd(_mm_and_pd(_mm_and_pd(_mm_cmpeq_pd(t.dx[2], _mm_setzero_pd()),
                                                              _mm_cmpeq_pd(t.dy[2], _mm_setzero_pd())),
                                                   _mm_and_pd(_mm_cmpeq_pd(t.dx[3], _mm_setzero_pd()),
                                                              _mm_cmpeq_pd(t.dy[3], _mm_setzero_pd())))) == 3;
#endif

  constexpr int64_t kFar = int64_t{1} << 40;
  // Field by field: an aggregate of the whole walk is cleared first by a
  // block store that costs more than the fields.
  // Only the second bound of each side can stay far: the edges' steps sum
  // to 0 and are not all 0 (the area is not), so each side has an edge.
  Walk walk;
#if PLX_BLOCK_AVX2
  // (q, r, d, kq) as the rows the loops load (see block).
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(&walk.lower[1].q), _mm256_setr_epi64x(-kFar, 0, 1, 0));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(&walk.upper[1].q), _mm256_setr_epi64x(kFar, 0, 1, 0));
#else
  walk.lower[1].q = -kFar;
  walk.upper[1].q = kFar;
  walk.lower[1].r = walk.upper[1].r = walk.lower[1].kq = walk.upper[1].kq = 0;
  walk.lower[1].d = walk.upper[1].d = 1;
#endif
  walk.lower[1].kr = walk.upper[1].kr = 0;
  walk.y0 = py0;
  walk.y1 = py1;
  walk.px0 = px0;
  walk.px1 = px1;
#if PLX_BLOCK_AVX2
  // The three edges side by side in 64-bit lanes (the fourth is not
  // read). Corners within the guard band, below 2^24 in 1/16 pixels, and
  // rows within the page keep the coefficients below 2^26 and the
  // numerators below 2^51: they convert to doubles exactly, and the floor of
  // a rounded quotient of such integers is the exact floor (the quotient is
  // at least 1/d from the next integer, more than half its last place), so
  // the quotients and remainders are those of floor_div_pair.
  static_assert(kGuard <= (1 << 20), "corners within 2^24 in 1/16 pixels");
  {
    // (X0, X1, X2, X2) and the same of Y from the snapped lanes, in the
    // corners' order.
    __m128i xs = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(q[0]), _mm_castsi128_ps(q[1]), _MM_SHUFFLE(0, 0, 2, 0)));
    __m128i ys = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(q[0]), _mm_castsi128_ps(q[1]), _MM_SHUFFLE(1, 1, 3, 1)));
    if (flipped) {
      xs = _mm_shuffle_epi32(xs, _MM_SHUFFLE(3, 1, 2, 0));
      ys = _mm_shuffle_epi32(ys, _MM_SHUFFLE(3, 1, 2, 0));
    }
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi64x(-1);
    const __m256i vx = _mm256_cvtepi32_epi64(xs), vy = _mm256_cvtepi32_epi64(ys);
    const __m256i dx = _mm256_sub_epi64(_mm256_cvtepi32_epi64(_mm_shuffle_epi32(xs, _MM_SHUFFLE(1, 0, 2, 1))), vx);
    const __m256i dy = _mm256_sub_epi64(_mm256_cvtepi32_epi64(_mm_shuffle_epi32(ys, _MM_SHUFFLE(1, 0, 2, 1))), vy);
    const __m256i ea = _mm256_sub_epi64(zero, dy), eb = dx;
    const __m256i topleft = _mm256_or_si256(_mm256_cmpgt_epi64(zero, dy), _mm256_and_si256(_mm256_cmpeq_epi64(dy, zero),
                                                                                          _mm256_cmpgt_epi64(dx, zero)));
    // -(a x + b y), less one off the top and left edges; the products of
    // 32-bit values.
    const __m256i ec = _mm256_sub_epi64(_mm256_andnot_si256(topleft, ones),
                                        _mm256_add_epi64(_mm256_mul_epi32(ea, vx), _mm256_mul_epi32(eb, vy)));
    const __m256i step = _mm256_slli_epi64(ea, 4), k = _mm256_slli_epi64(eb, 4);
    const __m256i e0 = _mm256_add_epi64(
        _mm256_add_epi64(_mm256_slli_epi64(ea, 3), _mm256_mul_epi32(eb, _mm256_set1_epi64x(16 * py0 + 8))), ec);
    const __m256i pos = _mm256_cmpgt_epi64(step, zero), flat0 = _mm256_cmpeq_epi64(step, zero);
    // Horizontal edges divide by 1 (their lanes are not read).
    const __m256i d = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_sub_epi64(zero, step), step, pos),
                                         _mm256_set1_epi64x(1), flat0);
    const __m256i num = _mm256_blendv_epi8(e0, _mm256_sub_epi64(_mm256_add_epi64(d, ones), e0), pos);
    const __m256i dk = _mm256_blendv_epi8(k, _mm256_sub_epi64(zero, k), pos);
    // Integers below 2^51 to doubles and back by the exponent of 1.5 * 2^52.
    const __m256i magic = _mm256_set1_epi64x(0x4338000000000000);
    const __m256d big = _mm256_castsi256_pd(magic);
    auto real = [&](__m256i x) { return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(x, magic)), big); };
    auto whole = [&](__m256d x) { return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(x, big)), magic); };
    const __m256d dd = real(d), nd = real(num), kd = real(dk);
    const __m256d q = _mm256_floor_pd(_mm256_div_pd(nd, dd)), kq = _mm256_floor_pd(_mm256_div_pd(kd, dd));
    const __m256i vq = whole(q), vr = whole(_mm256_sub_pd(nd, _mm256_mul_pd(q, dd)));
    const __m256i vkq = whole(kq), vkr = whole(_mm256_sub_pd(kd, _mm256_mul_pd(kq, dd)));
    const int right = _mm256_movemask_pd(_mm256_castsi256_pd(pos)) & 7;
    if (__builtin_expect((_mm256_movemask_pd(_mm256_castsi256_pd(flat0)) & 7) == 0, 1)) {
      // Three sloped edges: each one's (q, r, d, kq) a row of a 4 x 4
      // transpose of the lanes, stored whole, and its kr. (The AVX2 walk
      // steps all four bounds, so it does not read which side has two.)
      const __m256i t0 = _mm256_unpacklo_epi64(vq, vr), t1 = _mm256_unpackhi_epi64(vq, vr);
      const __m256i t2 = _mm256_unpacklo_epi64(d, vkq), t3 = _mm256_unpackhi_epi64(d, vkq);
      const __m256i rows[3] = {_mm256_permute2x128_si256(t0, t2, 0x20), _mm256_permute2x128_si256(t1, t3, 0x20),
                               _mm256_permute2x128_si256(t0, t2, 0x31)};
      alignas(32) int64_t KR[4];
      _mm256_store_si256(reinterpret_cast<__m256i *>(KR), vkr);
      char *const at = reinterpret_cast<char *>(&walk);
      for (int i = 0; i < 3; ++i) {
        Bound *e = reinterpret_cast<Bound *>(at + kPlaces.at[right][i]);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&e->q), rows[i]);
        e->kr = KR[i];
      }
    } else {
      alignas(32) int64_t Q[4], R[4], KQ[4], KR[4], Dv[4], S[4], E0[4], K[4];
      _mm256_store_si256(reinterpret_cast<__m256i *>(Q), vq);
      _mm256_store_si256(reinterpret_cast<__m256i *>(R), vr);
      _mm256_store_si256(reinterpret_cast<__m256i *>(KQ), vkq);
      _mm256_store_si256(reinterpret_cast<__m256i *>(KR), vkr);
      _mm256_store_si256(reinterpret_cast<__m256i *>(Dv), d);
      _mm256_store_si256(reinterpret_cast<__m256i *>(S), step);
      int nl = 0, nu = 0;
      for (int i = 0; i < 3; ++i) {
        if (S[i] == 0) {
          // Rare: the coefficients of the horizontal edge.
          _mm256_store_si256(reinterpret_cast<__m256i *>(E0), e0);
          _mm256_store_si256(reinterpret_cast<__m256i *>(K), k);
          if (K[i] > 0)
            walk.y0 = std::max(walk.y0, py0 + ceil_div(-E0[i], K[i]));
          else if (K[i] < 0)
            walk.y1 = std::min(walk.y1, py0 + floor_div(E0[i], -K[i]));
          else if (E0[i] < 0)
            return true;
          continue;
        }
        Bound &e = S[i] > 0 ? walk.lower[nl++] : walk.upper[nu++];
        e.q = Q[i];
        e.r = R[i];
        e.kq = KQ[i];
        e.kr = KR[i];
        e.d = Dv[i];
      }
    }
  }
#else
  // The edge walk, as the span loops walk it.
  int64_t EA[3], EB[3], EC[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    EA[i] = -dy;
    EB[i] = dx;
    const bool topleft = dy < 0 || (dy == 0 && dx > 0);
    EC[i] = -(EA[i] * X[i] + EB[i] * Y[i]) + (topleft ? 0 : -1);
  }
  int nl = 0, nu = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t step = 16 * EA[i];
    const int64_t e0 = EA[i] * 8 + EB[i] * (16 * py0 + 8) + EC[i];
    const int64_t k = 16 * EB[i];
    if (step == 0) {
      if (k > 0)
        walk.y0 = std::max(walk.y0, py0 + ceil_div(-e0, k));
      else if (k < 0)
        walk.y1 = std::min(walk.y1, py0 + floor_div(e0, -k));
      else if (e0 < 0)
        return true;
      continue;
    }
    Bound &e = step > 0 ? walk.lower[nl++] : walk.upper[nu++];
    e.d = step > 0 ? step : -step;
    const int64_t num = step > 0 ? -e0 + e.d - 1 : e0;
    const int64_t dk = step > 0 ? -k : k;
    floor_div_pair(num, dk, e.d, e.q, e.r, e.kq, e.kr);
  }
  walk.twolower = nl == 2;
#endif
  walk.y0 = std::max(walk.y0, rowlo);
  walk.y1 = std::min(walk.y1, rowhi);
  if (walk.y0 > walk.y1)
    return true;
  // Sloped edges: one on each side and a third on one of them, or one on
  // each side beside a horizontal edge (its side's second bound stays far).
  for (Bound *e : {&walk.lower[0], &walk.lower[1], &walk.upper[0], &walk.upper[1]})
    e->skip(walk.y0 - py0);

  // The loops' constants.
  t.pixels = c.pixels;
  t.depth = c.depth;
  t.pitch = c.pitch;
  t.rowpixels = c.pitch / (format == F8888 ? 4 : 2);
  t.dwidth = c.dwidth;
  t.ahead = kAhead * t.pitch;
  t.zahead = kAhead * t.dwidth;
#if PLX_BLOCK_AVX2
  // Lanes 0, d, 2d, 3d and four steps, from one broadcast of each.
  {
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i r = _mm_set1_epi32(static_cast<int32_t>(t.dr)), g = _mm_set1_epi32(static_cast<int32_t>(t.dg)),
                  b = _mm_set1_epi32(static_cast<int32_t>(t.db));
    t.offR = _mm_mullo_epi32(r, lanes);
    t.offG = _mm_mullo_epi32(g, lanes);
    t.offB = _mm_mullo_epi32(b, lanes);
    t.dR4 = _mm_slli_epi32(r, 2);
    t.dG4 = _mm_slli_epi32(g, 2);
    t.dB4 = _mm_slli_epi32(b, 2);
  }
#else
  t.offR = offsets(t.dr);
  t.offG = offsets(t.dg);
  t.offB = offsets(t.db);
  auto four = [](int64_t d) { return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(d) * 4u)); };
  t.dR4 = four(t.dr);
  t.dG4 = four(t.dg);
  t.dB4 = four(t.db);
#endif
  t.tmax = _mm_set1_epi32(t.tw - 1);
  t.smax = _mm_set1_epi32(t.th - 1);
  t.shift = _mm_cvtsi32_si128(t.tw > 0 ? __builtin_ctz(static_cast<unsigned>(t.tw)) : 0);
  t.width = _mm_set1_epi32(t.tw);
  t.col = _mm_setzero_si128();
  t.white = false;
  if (constant) {
    // The value every row starts from (its planes have no slope).
    int64_t r, gg, b;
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
  const bool zwrite = c.depthwrite;
  // Grey: the blue plane (b, b) and the red and green one (r, g) are the same.
#if PLX_BLOCK_AVX2
  // (r, g) against (b, b): the low lanes of (r, g, b, b) against blue in every lane.
  const __m256d cb = _mm256_set_m128d(t.base[3], t.base[2]);
  const __m256d eq = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(cb, _mm256_permute4x64_pd(cb, 0xAA), _CMP_EQ_OQ),
                    _mm256_cmp_pd(colx, _mm256_permute4x64_pd(colx, 0xAA), _CMP_EQ_OQ)),
      _mm256_cmp_pd(coly, _mm256_permute4x64_pd(coly, 0xAA), _CMP_EQ_OQ));
  const bool grey = !constant && (_mm256_movemask_pd(eq) & 3) == 3;
#else
  const __m128d rg = t.base[2], bb = t.base[3];
  const bool grey = !constant && _mm_movemask_pd(_mm_and_pd(_mm_and_pd(_mm_cmpeq_pd(rg, bb), _mm_cmpeq_pd(t.dx[2], t.dx[3])),
                                                            _mm_cmpeq_pd(t.dy[2], t.dy[3]))) == 3;
#endif
  const int colour = constant ? C_CONST : grey ? C_GREY : C_VARY;
  // Every pixel of a row lies inside the triangle, where the exact colour
  // planes stay within the corner colours, 0..255, so the rows' values
  // (+ 0.5 for rounding) keep half a step, 32,767 in 16.16, from either end
  // of the range. What the rows compute differs from the exact planes by
  // the planes' double rounding (below 2^-12 for slopes up to 2^16 a pixel
  // at corners within 2^20) and by the truncated step, under one 16.16 unit
  // a pixel: rows of up to 2^14 pixels stay inside, so the rows' check
  // (keep_in_range) would find nothing to hold. Steeper slopes (slivers)
  // and wider boxes are checked row by row.
  {
#if PLX_BLOCK_AVX2
    const __m256d lim = _mm256_set1_pd(65536.0), sign = _mm256_set1_pd(-0.0);
    const __m256d steep = _mm256_or_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, colx), lim, _CMP_GT_OS),
                                       _mm256_cmp_pd(_mm256_andnot_pd(sign, coly), lim, _CMP_GT_OS));
    t.inrange = _mm256_movemask_pd(steep) == 0 && px1 - px0 < (int64_t{1} << 14);
#else
    const __m128d lim = _mm_set1_pd(65536.0), sign = _mm_set1_pd(-0.0);
    const __m128d steep = _mm_or_pd(_mm_or_pd(_mm_cmpgt_pd(_mm_andnot_pd(sign, t.dx[2]), lim),
                                              _mm_cmpgt_pd(_mm_andnot_pd(sign, t.dy[2]), lim)),
                                    _mm_or_pd(_mm_cmpgt_pd(_mm_andnot_pd(sign, t.dx[3]), lim),
                                              _mm_cmpgt_pd(_mm_andnot_pd(sign, t.dy[3]), lim)));
    t.inrange = _mm_movemask_pd(steep) == 0 && px1 - px0 < (int64_t{1} << 14);
#endif
  }
  const int page = format == F8888 ? 0 : format == F565 ? 1 : 2;
  loops().fn[page][mapping][c.clamp][depth][zwrite][colour](t, walk);
  return true;
}

} // namespace
