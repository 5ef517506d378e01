// Scan conversion and the per-pixel pipeline.
//
// Triangle corners are snapped to a 1/16-pixel grid and the three edge
// functions are evaluated exactly in 64-bit integers; a pixel (x, y) belongs
// to the triangle when its centre (x + 0.5, y + 0.5) lies inside, or on an
// edge that is a top or a left edge. Each row's span is found from the edge
// functions by integer division, so the inner loops only step attributes.
// Shared edges are therefore covered exactly once, whatever the draw order.
//
// Attributes (depth, 1/w, u and v, colour, fog) are planes: solved once per
// triangle in double precision, evaluated at the first pixel of each span and
// stepped per pixel (floats for depth and texture coordinates, 16.16 integers
// for colour and fog). The hardware class samples textures perspective-correct
// unless the three corners share one w, in which case the plain affine
// mapping is exact; the software class maps u and v linearly in screen space,
// as its clipper cuts them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "drivers/soft/plx_span.h"

namespace plx {
namespace {



double finite_or(double v, double alt) { return std::isfinite(v) ? v : alt; }


// Point sample: the texel whose square holds the coordinate (in texels).
inline __attribute__((always_inline)) uint32_t sample_point(const Ctx &c, float fu, float fv) {
  return c.texels[texel_coord(fv, c.th, c.pow2, c.clamp) * c.tw + texel_coord(fu, c.tw, c.pow2, c.clamp)];
}

// The part of a coordinate past its floor, in 1/256 (0 for values with no
// usable fraction: NaN, infinities, huge numbers).
inline int fraction256(float f) {
  const float fr = f - std::floor(f);
  if (!(fr >= 0.0f && fr < 1.0f))
    return 0;
  return std::min(255, static_cast<int>(fr * 256.0f));
}

// Bilinear sample: the four texels around the coordinate, texel centres at
// half-texel positions, weighted by the distance to each centre; each channel
// alpha included. Wrap and clamp apply to both columns and both rows.
uint32_t sample_bilinear(const Ctx &c, float fu, float fv) {
  fu -= 0.5f;
  fv -= 0.5f;
  const int x0 = texel_coord(fu, c.tw, c.pow2, c.clamp), x1 = texel_coord(fu + 1.0f, c.tw, c.pow2, c.clamp);
  const int y0 = texel_coord(fv, c.th, c.pow2, c.clamp), y1 = texel_coord(fv + 1.0f, c.th, c.pow2, c.clamp);
  const uint32_t wx = static_cast<uint32_t>(fraction256(fu)), wy = static_cast<uint32_t>(fraction256(fv));
  const uint32_t t00 = c.texels[y0 * c.tw + x0], t01 = c.texels[y0 * c.tw + x1];
  const uint32_t t10 = c.texels[y1 * c.tw + x0], t11 = c.texels[y1 * c.tw + x1];
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const uint32_t top = ((t00 >> s) & 255) * (256 - wx) + ((t01 >> s) & 255) * wx;
    const uint32_t bottom = ((t10 >> s) & 255) * (256 - wx) + ((t11 >> s) & 255) * wx;
    out |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << s;
  }
  return out;
}

// Bilinear sample of a wrapping power-of-two texture in fixed point: the
// coordinate in 1/256 texel gives the texel and the weights at once, and two
// channels (red and blue, alpha and green) are weighted together in the
// 16-bit halves of a 32-bit word (255 x 256 fits a half). Coordinates beyond
// +-2^22 texels, or not finite, take the general sample.
inline __attribute__((always_inline)) uint32_t sample_bilinear_wrap(const Ctx &c, float fu, float fv) {
  const float su = fu * 256.0f - 128.0f, sv = fv * 256.0f - 128.0f;
  if (!(su > -1073741824.0f && su < 1073741824.0f && sv > -1073741824.0f && sv < 1073741824.0f))
    return sample_bilinear(c, fu, fv);
  int iu = static_cast<int>(su), iv = static_cast<int>(sv);
  iu -= su < static_cast<float>(iu); // floor
  iv -= sv < static_cast<float>(iv);
  const uint32_t wx = static_cast<uint32_t>(iu) & 255u, wy = static_cast<uint32_t>(iv) & 255u;
  const int mu = c.tw - 1, mv = c.th - 1;
  const int x0 = (iu >> 8) & mu, x1 = (x0 + 1) & mu;
  const uint32_t *r0 = c.texels + ((iv >> 8) & mv) * c.tw, *r1 = c.texels + (((iv >> 8) + 1) & mv) * c.tw;
  const uint32_t t00 = r0[x0], t01 = r0[x1], t10 = r1[x0], t11 = r1[x1];
  constexpr uint32_t kLow = 0x00FF00FFu;
  const uint32_t ix = 256u - wx, iy = 256u - wy;
  // Rows first, each rounded back to 8 bits a channel, then the columns.
  const uint32_t toprb = (((t00 & kLow) * ix + (t01 & kLow) * wx + 0x00800080u) >> 8) & kLow;
  const uint32_t topag = ((((t00 >> 8) & kLow) * ix + ((t01 >> 8) & kLow) * wx + 0x00800080u) >> 8) & kLow;
  const uint32_t botrb = (((t10 & kLow) * ix + (t11 & kLow) * wx + 0x00800080u) >> 8) & kLow;
  const uint32_t botag = ((((t10 >> 8) & kLow) * ix + ((t11 >> 8) & kLow) * wx + 0x00800080u) >> 8) & kLow;
  const uint32_t rb = ((toprb * iy + botrb * wy + 0x00800080u) >> 8) & kLow;
  const uint32_t ag = ((topag * iy + botag * wy + 0x00800080u) >> 8) & kLow;
  return rb | ag << 8;
}

// Ordered 4 x 4 dither: a threshold 0..15 per pixel position, scaled to the
// step of each channel (8 for 5 bits, 4 for 6 bits) and added before the
// channel is cut to the page's bits.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

template <int F> inline void dither_rgb(int x, int y, uint32_t &r, uint32_t &gg, uint32_t &b) {
  if constexpr (F == F565 || F == F555) {
    const uint32_t t = kBayer[y & 3][x & 3];
    r = std::min(255u, r + (t >> 1));
    gg = std::min(255u, gg + (F == F565 ? t >> 2 : t >> 1));
    b = std::min(255u, b + (t >> 1));
  }
}


// Steps per pixel, the same for every span of a triangle.
Steps pixel_steps(const Plane *P) {
  Steps s{};
  s.dz = static_cast<float>(P[AZ].dx);
  s.dw = static_cast<float>(P[AW].dx);
  s.du = static_cast<float>(P[AU].dx);
  s.dv = static_cast<float>(P[AV].dx);
  s.dr = fixed16(P[AR].dx);
  s.dg = fixed16(P[AG].dx);
  s.db = fixed16(P[AB].dx);
  s.da = fixed16(P[AA].dx);
  s.df = fixed16(P[AF].dx);
  return s;
}


// The states a span loop may be built for, so that their tests leave the
// pixel loop: kAnyStates reads them from the context per pixel; otherwise
// bit 0 fog, bit 1 alpha test, bit 2 blending by the texel's alpha (blend
// modes other than 0 and 1), bits 3-4 the sampler (0 point, 1 bilinear of a
// wrapping power-of-two texture, 2 bilinear), with no dither and no
// constant colour.
constexpr int kAnyStates = -1;
constexpr int kFog = 1, kAlphaTest = 2, kBlend = 4, kBilinearWrap = 8, kBilinear = 16;

// One span of a triangle. DEPTH: a depth buffer takes part; SIMPLE: opaque,
// no fog, no alpha test; K: the states known in advance (above).
template <int F, bool TEX, bool PERSP, bool DEPTH, bool SIMPLE, int K = kAnyStates>
inline __attribute__((always_inline)) void span_body(const Ctx &c, const Plane *P, int y, int x0, int x1) {
  constexpr bool known = K != kAnyStates;
  const bool fog = known ? (K & kFog) != 0 : c.fog, alphatest = known ? (K & kAlphaTest) != 0 : c.alphatest;
  const bool constblend = known ? false : c.blend == 1, blend = known ? (K & kBlend) != 0 : c.blend != 0;
  const bool dither = known ? false : c.dither;
  Steps s = span_start<TEX, PERSP, true>(P, c.steps, x0, y);
  {
    const int n = x1 - x0;
    constexpr int64_t top = (int64_t{256} << 16) - 1;
    keep_in_range(s.r, s.dr, n, top);
    keep_in_range(s.gg, s.dg, n, top);
    keep_in_range(s.b, s.db, n, top);
    keep_in_range(s.a, s.da, n, top);
    keep_in_range(s.f, s.df, n, (int64_t{257} << 16) - 1);
  }
  uint8_t *p = c.pixels + static_cast<size_t>(y) * c.pitch + static_cast<size_t>(x0) * bytes_of(F);
  float *zp = DEPTH ? c.depth + static_cast<size_t>(y) * c.dwidth + x0 : nullptr;
  // The next rows of a small triangle start near this one: fetch their
  // depth and page lines while this row is drawn.
  if constexpr (DEPTH)
    __builtin_prefetch(zp + 2 * c.dwidth);
  __builtin_prefetch(p + 2 * c.pitch, 1);
  const uint32_t cr = (c.constcol >> 16) & 255, cg = (c.constcol >> 8) & 255, cb = c.constcol & 255,
                 ca = c.constcol >> 24;
  const bool wrap2 = known ? (K & kBilinearWrap) != 0 : c.pow2 && !c.clamp;
  const bool bilinear = known ? (K & (kBilinearWrap | kBilinear)) != 0 : c.bilinear;
  // Perspective on the filtered, blended or fogged spans (which the block
  // loops never draw): u/w and v/w are divided out exactly at the first and
  // last pixel of every run of kRun pixels and stepped linearly between them.
  // Opaque spans divide at every pixel, as the block loops do.
  constexpr bool kRuns = TEX && PERSP && !SIMPLE;
  constexpr int kRun = 16;
  float pu = 0, pv = 0, pdu = 0, pdv = 0;
  int left = 0;
  for (int x = x0; x <= x1; ++x, p += bytes_of(F)) {
    if constexpr (kRuns) {
      if (left == 0) {
        const int n = std::min(kRun, x1 - x + 1);
        const float inv = 1.0f / s.w;
        pu = s.u * inv;
        pv = s.v * inv;
        if (n > 1) {
          const float m = static_cast<float>(n - 1);
          const float inve = 1.0f / (s.w + s.dw * m);
          pdu = ((s.u + s.du * m) * inve - pu) / m;
          pdv = ((s.v + s.dv * m) * inve - pv) / m;
        }
        left = n;
      }
    }
    do {
      if (DEPTH && c.depthtest && (c.compare == 3 ? !(s.z <= *zp) : !depth_pass(c.compare, s.z, *zp)))
        break;
      uint32_t tr = 255, tg = 255, tb = 255, ta = 255;
      if constexpr (TEX) {
        float fu = s.u, fv = s.v;
        if constexpr (kRuns) {
          fu = pu;
          fv = pv;
        } else if constexpr (PERSP) {
          const float inv = 1.0f / s.w;
          fu *= inv;
          fv *= inv;
        }
        const uint32_t t = (SIMPLE || !bilinear) ? sample_point(c, fu, fv)
                           : wrap2 ? sample_bilinear_wrap(c, fu, fv)
                                   : sample_bilinear(c, fu, fv);
        ta = t >> 24;
        tr = (t >> 16) & 255;
        tg = (t >> 8) & 255;
        tb = t & 255;
      }
      const uint32_t vr = static_cast<uint32_t>(s.r >> 16), vg = static_cast<uint32_t>(s.gg >> 16),
                     vb = static_cast<uint32_t>(s.b >> 16), va = static_cast<uint32_t>(s.a >> 16);
      int sr, sg, sb;
      uint32_t alpha;
      if (!SIMPLE && constblend) {
        sr = static_cast<int>((cr * (vr + 1)) >> 8);
        sg = static_cast<int>((cg * (vg + 1)) >> 8);
        sb = static_cast<int>((cb * (vb + 1)) >> 8);
        alpha = (((ta * (ca + 1)) >> 8) * (va + 1)) >> 8;
      } else {
        sr = static_cast<int>((tr * (vr + 1)) >> 8);
        sg = static_cast<int>((tg * (vg + 1)) >> 8);
        sb = static_cast<int>((tb * (vb + 1)) >> 8);
        alpha = (ta * (va + 1)) >> 8;
      }
      // The test cuts out clear texels; a primitive's own alpha (a flat
      // shadow's is 0x12) only blends, as on 8-bit pages.
      if (!SIMPLE && alphatest && ta < 0x40)
        break;
      if (!SIMPLE && fog) {
        const int64_t f = s.f >> 16;
        sr = c.fogr + static_cast<int>(((sr - c.fogr) * f) >> 8);
        sg = c.fogg + static_cast<int>(((sg - c.fogg) * f) >> 8);
        sb = c.fogb + static_cast<int>(((sb - c.fogb) * f) >> 8);
      }
      if (SIMPLE) {
        store<F>(p, static_cast<uint32_t>(sr), static_cast<uint32_t>(sg), static_cast<uint32_t>(sb));
      } else {
        uint32_t orr = static_cast<uint32_t>(sr), og = static_cast<uint32_t>(sg), ob = static_cast<uint32_t>(sb);
        // A texel of full alpha covers the page: the mix would give the
        // colour itself, so the page is not read.
        if (blend && alpha != 255) {
          if (alpha == 0)
            break;
          const uint32_t d = load<F>(p);
          const uint32_t ia = 255 - alpha;
          orr = (orr * alpha + ((d >> 16) & 255) * ia + 127) / 255;
          og = (og * alpha + ((d >> 8) & 255) * ia + 127) / 255;
          ob = (ob * alpha + (d & 255) * ia + 127) / 255;
        }
        if (dither)
          dither_rgb<F>(x, y, orr, og, ob);
        store<F>(p, orr, og, ob);
      }
      if (DEPTH && c.depthwrite)
        *zp = s.z;
    } while (false);
    if (DEPTH)
      ++zp;
    s.z += s.dz;
    if constexpr (TEX) {
      s.u += s.du;
      s.v += s.dv;
      if constexpr (PERSP)
        s.w += s.dw;
      if constexpr (kRuns) {
        pu += pdu;
        pv += pdv;
        --left;
      }
    }
    s.r += s.dr;
    s.gg += s.dg;
    s.b += s.db;
    s.a += s.da;
    s.f += s.df;
  }
}

#if defined(__SSE2__)
// Four pixels of the filtered opaque span on a 32-bit page, at the texture
// coordinates fu, fv (texels) with the colours vr, vg, vb (0..255) and fog
// factors f: sample_bilinear_wrap, the modulation and the fog of the scalar
// loop, channel by channel in 16-bit lanes (every product fits: 255 x 256).
// False, with nothing written, when a coordinate is out of the fixed-point
// range; the scalar form takes those pixels.
template <bool FOG>
inline __attribute__((always_inline)) bool quad_bw8888(const Ctx &c, uint8_t *p, __m128 fu, __m128 fv,
                                                       const int *vr, const int *vg, const int *vb, const int *f) {
  const __m128 k256 = _mm_set1_ps(256.0f), k128 = _mm_set1_ps(128.0f), lim = _mm_set1_ps(1073741824.0f),
               nlim = _mm_set1_ps(-1073741824.0f);
  const __m128 su = _mm_sub_ps(_mm_mul_ps(fu, k256), k128);
  const __m128 sv = _mm_sub_ps(_mm_mul_ps(fv, k256), k128);
  const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(su, nlim), _mm_cmplt_ps(su, lim)),
                               _mm_and_ps(_mm_cmpgt_ps(sv, nlim), _mm_cmplt_ps(sv, lim)));
  if (_mm_movemask_ps(ok) != 15)
    return false;
  __m128i iu = _mm_cvttps_epi32(su), iv = _mm_cvttps_epi32(sv);
  // Floor: one less where the truncation went up.
  iu = _mm_add_epi32(iu, _mm_castps_si128(_mm_cmplt_ps(su, _mm_cvtepi32_ps(iu))));
  iv = _mm_add_epi32(iv, _mm_castps_si128(_mm_cmplt_ps(sv, _mm_cvtepi32_ps(iv))));
  alignas(16) int32_t hu[4], hv[4], wu[4], wv[4];
  const __m128i k255 = _mm_set1_epi32(255);
  _mm_store_si128(reinterpret_cast<__m128i *>(hu), _mm_srai_epi32(iu, 8));
  _mm_store_si128(reinterpret_cast<__m128i *>(hv), _mm_srai_epi32(iv, 8));
  _mm_store_si128(reinterpret_cast<__m128i *>(wu), _mm_and_si128(iu, k255));
  _mm_store_si128(reinterpret_cast<__m128i *>(wv), _mm_and_si128(iv, k255));
  const int mu = c.tw - 1, mv = c.th - 1;
  // The texels go straight into registers: vectors loaded from words just
  // stored one by one would wait for the stores to drain.
  int x0[4], x1[4];
  const uint32_t *r0[4], *r1[4];
  for (int i = 0; i < 4; ++i) {
    x0[i] = hu[i] & mu;
    x1[i] = (x0[i] + 1) & mu;
    r0[i] = c.texels + (hv[i] & mv) * c.tw;
    r1[i] = c.texels + ((hv[i] + 1) & mv) * c.tw;
  }
  auto gather = [&](const uint32_t *const *row, const int *col) {
    return _mm_setr_epi32(static_cast<int>(row[0][col[0]]), static_cast<int>(row[1][col[1]]),
                          static_cast<int>(row[2][col[2]]), static_cast<int>(row[3][col[3]]));
  };
  const __m128i zero = _mm_setzero_si128(), k80 = _mm_set1_epi16(0x80), k256i = _mm_set1_epi16(256);
  auto lanes = [](int a, int b) { // pixel a in lanes 0-3, pixel b in lanes 4-7
    return _mm_set_epi16(short(b), short(b), short(b), short(b), short(a), short(a), short(a), short(a));
  };
  auto mix = [&](__m128i a, __m128i b, __m128i wb) {
    const __m128i wa = _mm_sub_epi16(k256i, wb);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), k80), 8);
  };
  const __m128i A = gather(r0, x0), B = gather(r0, x1), C = gather(r1, x0), D = gather(r1, x1);
  __m128i out[2];
  for (int h = 0; h < 2; ++h) {
    const int i = 2 * h;
    auto half = [&](__m128i v) { return h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
    const __m128i wx = lanes(wu[i], wu[i + 1]), wy = lanes(wv[i], wv[i + 1]);
    // Rows first, then the columns; lanes hold b, g, r, a of each pixel.
    const __m128i top = mix(half(A), half(B), wx), bottom = mix(half(C), half(D), wx);
    __m128i t = mix(top, bottom, wy);
    const __m128i m = _mm_set_epi16(1, short(vr[i + 1] + 1), short(vg[i + 1] + 1), short(vb[i + 1] + 1), 1,
                                    short(vr[i] + 1), short(vg[i] + 1), short(vb[i] + 1));
    t = _mm_srli_epi16(_mm_mullo_epi16(t, m), 8);
    if constexpr (FOG) {
      const __m128i fc = _mm_set_epi16(0, short(c.fogr), short(c.fogg), short(c.fogb), 0, short(c.fogr),
                                       short(c.fogg), short(c.fogb));
      const __m128i d = _mm_sub_epi16(t, fc), fl = lanes(f[i], f[i + 1]);
      const __m128i lo = _mm_mullo_epi16(d, fl), hi = _mm_mulhi_epi16(d, fl);
      const __m128i p0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8), p1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 8);
      t = _mm_add_epi16(fc, _mm_packs_epi32(p0, p1));
    }
    out[h] = t;
  }
  const __m128i px = _mm_or_si128(_mm_packus_epi16(out[0], out[1]), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), px);
  return true;
}
#endif

// One filtered opaque pixel: the texel modulated by the vertex colour
// (each channel 0..255) and blended toward the fog colour by f (0..256).
template <int F, bool FOG>
inline __attribute__((always_inline)) void shade_filtered(const Ctx &c, uint8_t *p, uint32_t t, int r, int g, int b,
                                                          int64_t f) {
  int sr = static_cast<int>((((t >> 16) & 255) * static_cast<uint32_t>(r + 1)) >> 8);
  int sg = static_cast<int>((((t >> 8) & 255) * static_cast<uint32_t>(g + 1)) >> 8);
  int sb = static_cast<int>(((t & 255) * static_cast<uint32_t>(b + 1)) >> 8);
  if constexpr (FOG) {
    sr = c.fogr + static_cast<int>(((sr - c.fogr) * f) >> 8);
    sg = c.fogg + static_cast<int>(((sg - c.fogg) * f) >> 8);
    sb = c.fogb + static_cast<int>(((sb - c.fogb) * f) >> 8);
  }
  store<F>(p, static_cast<uint32_t>(sr), static_cast<uint32_t>(sg), static_cast<uint32_t>(sb));
}

// The filtered opaque span: perspective, bilinear from a wrapping
// power-of-two texture, no blending, alpha test or dither (the pitch's grass
// and most opaque scenery). The general loop's arithmetic in the same order,
// so the same pixels, without its per-pixel state tests: each run of kRun
// pixels is a loop of its own and fog and depth are chosen per triangle.
template <int F, bool DEPTH, bool FOG>
inline __attribute__((always_inline)) void span_bw_body(const Ctx &c, const Plane *P, int y, int x0, int x1) {
  Steps s = span_start<true, true, true>(P, c.steps, x0, y);
  {
    const int n = x1 - x0;
    constexpr int64_t top = (int64_t{256} << 16) - 1;
    keep_in_range(s.r, s.dr, n, top);
    keep_in_range(s.gg, s.dg, n, top);
    keep_in_range(s.b, s.db, n, top);
    if constexpr (FOG)
      keep_in_range(s.f, s.df, n, (int64_t{257} << 16) - 1);
  }
  uint8_t *p = c.pixels + static_cast<size_t>(y) * c.pitch + static_cast<size_t>(x0) * bytes_of(F);
  float *zp = DEPTH ? c.depth + static_cast<size_t>(y) * c.dwidth + x0 : nullptr;
  if constexpr (DEPTH)
    __builtin_prefetch(zp + 2 * c.dwidth);
  __builtin_prefetch(p + 2 * c.pitch, 1);
  const bool depthtest = DEPTH && c.depthtest, depthwrite = DEPTH && c.depthwrite;
  const int compare = c.compare;
  constexpr int kRun = 16;
  for (int x = x0; x <= x1;) {
    const int n = std::min(kRun, x1 - x + 1);
    const float inv = 1.0f / s.w;
    float pu = s.u * inv, pv = s.v * inv, pdu = 0, pdv = 0;
    if (n > 1) {
      const float m = static_cast<float>(n - 1);
      const float inve = 1.0f / (s.w + s.dw * m);
      pdu = ((s.u + s.du * m) * inve - pu) / m;
      pdv = ((s.v + s.dv * m) * inve - pv) / m;
    }
    x += n;
    int k = 0;
#if defined(__SSE2__)
    if constexpr (F == F8888 && !DEPTH) {
      for (; k + 4 <= n; k += 4, p += 16) {
        float fu[4], fv[4];
        int vr[4], vg[4], vb[4], f[4] = {};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
          fu[i] = pu;
          fv[i] = pv;
          vr[i] = static_cast<int>(s.r >> 16);
          vg[i] = static_cast<int>(s.gg >> 16);
          vb[i] = static_cast<int>(s.b >> 16);
          if constexpr (FOG)
            f[i] = static_cast<int>(s.f >> 16);
          s.u += s.du;
          s.v += s.dv;
          s.w += s.dw;
          pu += pdu;
          pv += pdv;
          s.r += s.dr;
          s.gg += s.dg;
          s.b += s.db;
          if constexpr (FOG)
            s.f += s.df;
        }
        // Built from the four values, not loaded from the arrays just written.
        const __m128 qu = _mm_setr_ps(fu[0], fu[1], fu[2], fu[3]), qv = _mm_setr_ps(fv[0], fv[1], fv[2], fv[3]);
        if (!quad_bw8888<FOG>(c, p, qu, qv, vr, vg, vb, f))
          for (int i = 0; i < 4; ++i)
            shade_filtered<F, FOG>(c, p + 4 * i, sample_bilinear_wrap(c, fu[i], fv[i]), vr[i], vg[i], vb[i], f[i]);
      }
    }
#endif
    for (; k < n; ++k, p += bytes_of(F)) {
      if (!DEPTH || !depthtest || !(compare == 3 ? !(s.z <= *zp) : !depth_pass(compare, s.z, *zp))) {
        shade_filtered<F, FOG>(c, p, sample_bilinear_wrap(c, pu, pv), static_cast<int>(s.r >> 16),
                               static_cast<int>(s.gg >> 16), static_cast<int>(s.b >> 16), FOG ? s.f >> 16 : 0);
        if (depthwrite)
          *zp = s.z;
      }
      if constexpr (DEPTH) {
        ++zp;
        s.z += s.dz;
      }
      s.u += s.du;
      s.v += s.dv;
      s.w += s.dw;
      pu += pdu;
      pv += pdv;
      s.r += s.dr;
      s.gg += s.dg;
      s.b += s.db;
      if constexpr (FOG)
        s.f += s.df;
    }
  }
}

// Fog on an 8-bit page: the palette colour of the index mixed with the fog
// colour by the factor f (256 keeps the colour), written as the nearest
// palette index.
inline uint8_t fog_index(const Ctx &c, uint8_t idx, int f) {
  const uint32_t p = g.palette[idx];
  auto mix = [f](uint32_t a, uint32_t b) { return b + static_cast<uint32_t>(((static_cast<int>(a) - static_cast<int>(b)) * f) >> 8); };
  const uint32_t r = mix((p >> 16) & 255, (c.fogcolour >> 16) & 255), gg = mix((p >> 8) & 255, (c.fogcolour >> 8) & 255),
                 b = mix(p & 255, c.fogcolour & 255);
  return nearest_index(0xFF000000u | r << 16 | gg << 8 | b);
}

// 8-bit palettised pages: indices are written as they are, through the
// selected index table; a texel of index kClearIndex leaves the page as it is,
// one of kHalfIndex (an image's half-clear edge) lays its colour half over
// the page's.
constexpr uint8_t kClearIndex = 255;
constexpr uint8_t kHalfIndex = 254;

inline uint8_t half_index(uint8_t idx, uint8_t page) {
  const uint32_t a = g.palette[idx], b = g.palette[page];
  const uint32_t r = (((a >> 16) & 255) + ((b >> 16) & 255)) >> 1, gg = (((a >> 8) & 255) + ((b >> 8) & 255)) >> 1,
                 bl = ((a & 255) + (b & 255)) >> 1;
  return nearest_index(0xFF000000u | r << 16 | gg << 8 | bl);
}
template <bool TEX, bool PERSP>
inline __attribute__((always_inline)) void span8_body(const Ctx &c, const Plane *P, int y, int x0, int x1) {
  Steps s = span_start<TEX, PERSP, false>(P, c.steps, x0, y);
  if (c.fog) {
    s.f = fixed16(P[AF].base + P[AF].dx * (x0 + 0.5) + P[AF].dy * (y + 0.5) + 0.5);
    keep_in_range(s.f, s.df, x1 - x0, (int64_t{257} << 16) - 1);
  }
  uint8_t *p = c.pixels + static_cast<size_t>(y) * c.pitch + x0;
  float *zp = c.depth ? c.depth + static_cast<size_t>(y) * c.dwidth + x0 : nullptr;
  for (int x = x0; x <= x1; ++x, ++p) {
    do {
      if (zp && c.depthtest && !depth_pass(c.compare, s.z, *zp))
        break;
      uint8_t idx = c.flatindex;
      bool half = false;
      if constexpr (TEX) {
        float fu = s.u, fv = s.v;
        if constexpr (PERSP) {
          const float inv = 1.0f / s.w;
          fu *= inv;
          fv *= inv;
        }
        const int off = texel_coord(fv, c.th, c.pow2, c.clamp) * c.tw + texel_coord(fu, c.tw, c.pow2, c.clamp);
        const uint32_t t = c.texels[off];
        if ((t >> 24) < 0x40)
          break; // transparent texel
        if (c.texidx) {
          idx = c.texidx[off];
          // Index 255 is an 8-bit image's transparent index, whatever
          // colour the texture's palette gives it.
          if (idx == kClearIndex)
            break;
          half = idx == kHalfIndex;
        } else {
          idx = nearest_index(t);
        }
      }
      switch (c.table) {
      case 1: idx = c.remap[idx]; break;
      case 2: idx = c.shade[*p]; half = false; break;
      case 4: idx = c.blendrows[idx & 15][*p]; half = false; break;
      default: break;
      }
      if (half)
        idx = half_index(idx, *p);
      if (c.fog && (s.f >> 16) < 256)
        idx = fog_index(c, idx, static_cast<int>(s.f >> 16));
      *p = idx;
      if (zp && c.depthwrite)
        *zp = s.z;
    } while (false);
    if (zp)
      ++zp;
    s.z += s.dz;
    s.f += s.df;
    if constexpr (TEX) {
      s.u += s.du;
      s.v += s.dv;
      if constexpr (PERSP)
        s.w += s.dw;
    }
  }
}

// All rows of a triangle. The context is copied: page stores through byte
// pointers could otherwise alias it and force it to be read again per pixel.
template <int F, bool TEX, bool PERSP, bool DEPTH, bool SIMPLE, int K = kAnyStates>
void span(const Ctx &ctx, const Plane *P, const Walk &w) {
  const Ctx c = ctx;
  walk_rows(w, [&](int y, int x0, int x1) { span_body<F, TEX, PERSP, DEPTH, SIMPLE, K>(c, P, y, x0, x1); });
}

// The textured, perspective, depth-buffered spans of a 32-bit page (the
// stadium, boards and goals) built for their states; null for the states
// they do not serve.
template <int K> SpanFn pick_known8888() { return span<F8888, true, true, true, false, K>; }
template <int... Ks> SpanFn pick_known8888(int k, std::integer_sequence<int, Ks...>) {
  SpanFn fn = nullptr;
  ((fn = Ks == k ? pick_known8888<Ks>() : fn), ...);
  return fn;
}
SpanFn pick_states8888(const Ctx &c) {
  if (c.dither || c.blend == 1 || c.table)
    return nullptr;
  const int k = (c.fog ? kFog : 0) | (c.alphatest ? kAlphaTest : 0) | (c.blend != 0 ? kBlend : 0) |
                (!c.bilinear ? 0 : c.pow2 && !c.clamp ? kBilinearWrap : kBilinear);
  return pick_known8888(k, std::make_integer_sequence<int, 24>{});
}

template <int F, bool DEPTH, bool FOG> void span_bw(const Ctx &ctx, const Plane *P, const Walk &w) {
  const Ctx c = ctx;
  walk_rows(w, [&](int y, int x0, int x1) { span_bw_body<F, DEPTH, FOG>(c, P, y, x0, x1); });
}

template <int F> SpanFn pick_bw(bool depth, bool fog) {
  if (depth)
    return fog ? span_bw<F, true, true> : span_bw<F, true, false>;
  return fog ? span_bw<F, false, true> : span_bw<F, false, false>;
}

template <bool TEX, bool PERSP> void span8(const Ctx &ctx, const Plane *P, const Walk &w) {
  const Ctx c = ctx;
  walk_rows(w, [&](int y, int x0, int x1) { span8_body<TEX, PERSP>(c, P, y, x0, x1); });
}

template <int F, bool DEPTH, bool SIMPLE> SpanFn pick3(bool tex, bool persp) {
  if (!tex)
    return span<F, false, false, DEPTH, SIMPLE>;
  return persp ? span<F, true, true, DEPTH, SIMPLE> : span<F, true, false, DEPTH, SIMPLE>;
}

template <int F> SpanFn pick2(bool tex, bool persp, bool depth, bool simple) {
  if (depth)
    return simple ? pick3<F, true, true>(tex, persp) : pick3<F, true, false>(tex, persp);
  return simple ? pick3<F, false, true>(tex, persp) : pick3<F, false, false>(tex, persp);
}

SpanFn pick(int format, bool tex, bool persp, const Ctx &c) {
  const bool depth = c.depth != nullptr;
  const bool simple = c.blend == 0 && !c.fog && !c.alphatest && !c.bilinear && !c.dither;
  if (tex && persp && c.bilinear && c.pow2 && !c.clamp && c.blend == 0 && !c.alphatest && !c.dither) {
    switch (format) {
    case PLOXEN_TEXTURE_INDEX_8: break;
    case PLOXEN_TEXTURE_RGB_555: return pick_bw<F555>(depth, c.fog);
    case PLOXEN_TEXTURE_RGB_565: return pick_bw<F565>(depth, c.fog);
    case PLOXEN_TEXTURE_RGB_888: return pick_bw<F888>(depth, c.fog);
    default: return pick_bw<F8888>(depth, c.fog);
    }
  }
  const bool page8888 = format != PLOXEN_TEXTURE_INDEX_8 && format != PLOXEN_TEXTURE_RGB_555 &&
                        format != PLOXEN_TEXTURE_RGB_565 && format != PLOXEN_TEXTURE_RGB_888;
  if (page8888 && tex && persp && depth && !simple)
    if (const SpanFn fn = pick_states8888(c))
      return fn;
  switch (format) {
  case PLOXEN_TEXTURE_INDEX_8: return !tex ? span8<false, false> : persp ? span8<true, true> : span8<true, false>;
  case PLOXEN_TEXTURE_RGB_555: return pick2<F555>(tex, persp, depth, simple);
  case PLOXEN_TEXTURE_RGB_565: return pick2<F565>(tex, persp, depth, simple);
  case PLOXEN_TEXTURE_RGB_888: return pick2<F888>(tex, persp, depth, simple);
  default: return pick2<F8888>(tex, persp, depth, simple);
  }
}

float state_float(int state) {
  const uint32_t bits = static_cast<uint32_t>(g.states[state]);
  float f;
  std::memcpy(&f, &bits, 4);
  return std::isfinite(f) ? f : 0.0f;
}

// Everything of the current states that a primitive needs.
Ctx make_ctx(uint32_t flatcolour) {
  Ctx c;
  c.pixels = target();
  c.pitch = g.pitch;
  if (!g.depth.empty() && g.states[PLOXEN_STATE_DEPTHBUFFER]) {
    c.depth = g.depth.data();
    c.dwidth = g.width;
    c.compare = static_cast<int>(g.states[PLOXEN_STATE_DEPTHCOMPARE]);
    c.depthtest = c.compare != 7;
    c.depthwrite = g.states[PLOXEN_STATE_DEPTHWRITE] != 0;
  }
  c.blend = static_cast<int>(g.states[PLOXEN_STATE_BLEND]);
  c.constcol = static_cast<uint32_t>(g.states[PLOXEN_STATE_CONSTCOLOUR]);
  c.alphatest = g.states[PLOXEN_STATE_ALPHATEST] != 0;
  c.fog = (g.states[PLOXEN_STATE_FOG] & 1) != 0;
  const uint32_t fc = static_cast<uint32_t>(g.states[PLOXEN_STATE_FOGCOLOUR]);
  c.fogcolour = fc;
  c.fogr = static_cast<int>((fc >> 16) & 255);
  c.fogg = static_cast<int>((fc >> 8) & 255);
  c.fogb = static_cast<int>(fc & 255);
  c.clamp = g.states[PLOXEN_STATE_ADDRESS] == 1;
  c.dither = g.states[PLOXEN_STATE_DITHER] != 0 &&
             (g.format == PLOXEN_TEXTURE_RGB_565 || g.format == PLOXEN_TEXTURE_RGB_555);
  c.flatindex = static_cast<uint8_t>(flatcolour);
  if (g.format == PLOXEN_TEXTURE_INDEX_8) {
    c.table = static_cast<int>(g.states[PLOXEN_STATE_INDEXTABLE]);
    c.remap = reinterpret_cast<const uint8_t *>(g.states[PLOXEN_STATE_REMAP]);
    c.shade = reinterpret_cast<const uint8_t *>(g.states[PLOXEN_STATE_SHADETABLE]);
    c.blendrows = reinterpret_cast<const uint8_t *const *>(g.states[PLOXEN_STATE_BLENDTABLE]);
    if ((c.table == 1 && !c.remap) || (c.table == 2 && !c.shade) || (c.table == 4 && !c.blendrows))
      c.table = 0;
  }
  return c;
}

const Texture *current_texture() {
  if (g.current < 0 || g.current >= static_cast<int>(g.textures.size()))
    return nullptr;
  const Texture &t = g.textures[g.current];
  return t.used && t.loaded ? &t : nullptr;
}

double fog_factor(int mode, float density, float w) {
  const double d = (w > 0 && std::isfinite(w)) ? 1.0 / w : 0.0;
  double f;
  switch (mode) {
  case 4: f = std::exp(-density * d); break;
  case 8: f = std::exp(-(density * d) * (density * d)); break;
  default: f = 1.0 - density * d; break;
  }
  return std::clamp(finite_or(f, 1.0), 0.0, 1.0);
}

} // namespace

View current_view() {
  View vw;
  vw.ctx = make_ctx(0);
  vw.tex = current_texture();
  vw.clipl = g.clipl;
  vw.clipt = g.clipt;
  vw.clipr = g.clipr;
  vw.clipb = g.clipb;
  vw.format = g.format;
  vw.affine = g.software;
  vw.sse2only = g.states[PLX_STATE_SSE2ONLY] != 0;
  vw.cull = g.states[PLOXEN_STATE_CULL] != 0;
  vw.gouraud = g.states[PLOXEN_STATE_SHADE] != 0;
  vw.filter = g.states[PLOXEN_STATE_FILTER] != 0;
  vw.texfilter = static_cast<int>(g.states[PLOXEN_STATE_TEXFILTER]);
  vw.fogmode = static_cast<int>(g.states[PLOXEN_STATE_FOG] & ~intptr_t{1});
  vw.density = state_float(PLOXEN_STATE_FOGDENSITY);
  return vw;
}

void draw_triangle(const PloxenVertex *a, const PloxenVertex *b, const PloxenVertex *c) {
  if (!a || !b || !c)
    return;
  // 8-bit pages read tables and the palette that the program may change
  // between draws, so their triangles are never held back.
  const PloxenVertex *v[3] = {a, b, c};
  const bool direct = g.states[PLX_STATE_DIRECT] || g.format == PLOXEN_TEXTURE_INDEX_8;
  // One thread draws at once; worker threads draw the queue at the flush.
  if (!direct && g.states[PLX_STATE_THREADS] > 1) {
    queue_triangle(a, b, c);
    return;
  }
  // Triangles queued before the thread count went down come first.
  if (queue_pending())
    flush_queue();
  // The view is built again only after a state, the clip, the target or a
  // texture changed (each of those flushes and bumps the serial), not for
  // every triangle.
  if (direct)
    draw_rows(cached_view(), v, INT64_MIN, INT64_MAX);
  else
    draw_any(cached_view(), v, INT64_MIN, INT64_MAX);
}

void draw_rows(const View &vw, const PloxenVertex *const *corners, int64_t rowlo, int64_t rowhi) {
  if (!vw.ctx.pixels || vw.clipl >= vw.clipr || vw.clipt >= vw.clipb)
    return;
  const PloxenVertex *v[3] = {corners[0], corners[1], corners[2]};
  const PloxenVertex *a = v[0];
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    const double x = v[i]->x, y = v[i]->y;
    if (!std::isfinite(x) || !std::isfinite(y))
      return;
    X[i] = static_cast<int64_t>(std::floor(std::clamp(x, -kGuard, kGuard) * 16.0 + 0.5));
    Y[i] = static_cast<int64_t>(std::floor(std::clamp(y, -kGuard, kGuard) * 16.0 + 0.5));
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0)
    return;
  // Corners running clockwise on the screen (y down) face away.
  if (vw.cull && area > 0)
    return;
  const uint32_t flat = a->colour;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }

  // Pixel rows and columns whose centres the corners' box can hold, inside the clip.
  const int64_t minx = std::min({X[0], X[1], X[2]}), maxx = std::max({X[0], X[1], X[2]});
  const int64_t miny = std::min({Y[0], Y[1], Y[2]}), maxy = std::max({Y[0], Y[1], Y[2]});
  const int64_t px0 = std::max<int64_t>(ceil_div(minx - 8, 16), vw.clipl);
  const int64_t px1 = std::min<int64_t>(floor_div(maxx - 8, 16), vw.clipr - 1);
  const int64_t py0 = std::max<int64_t>(ceil_div(miny - 8, 16), vw.clipt);
  const int64_t py1 = std::min<int64_t>(floor_div(maxy - 8, 16), vw.clipb - 1);
  if (px0 > px1 || std::max(py0, rowlo) > std::min(py1, rowhi))
    return;

  // Edge i runs from corner i to corner i + 1; inside is E >= 0. A pixel on an
  // edge counts only for top and left edges (bias 0), else E must be > 0.
  int64_t EA[3], EB[3], EC[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    EA[i] = -dy;
    EB[i] = dx;
    const bool topleft = dy < 0 || (dy == 0 && dx > 0);
    EC[i] = -(EA[i] * X[i] + EB[i] * Y[i]) + (topleft ? 0 : -1);
  }

  // Attribute planes.
  Ctx ctx = vw.ctx;
  ctx.flatindex = static_cast<uint8_t>(flat);
  const Texture *tex = vw.tex;
  int level = 0;
  const double fx[3] = {X[0] / 16.0, X[1] / 16.0, X[2] / 16.0};
  const double fy[3] = {Y[0] / 16.0, Y[1] / 16.0, Y[2] / 16.0};
  const double det = static_cast<double>(area) / 256.0;
  if (tex && tex->levels > 1 && vw.texfilter == 3) {
    const double du1 = v[1]->u - v[0]->u, dv1 = v[1]->v - v[0]->v;
    const double du2 = v[2]->u - v[0]->u, dv2 = v[2]->v - v[0]->v;
    const double texarea = std::fabs(du1 * dv2 - du2 * dv1) * tex->width * tex->height;
    const double ratio = texarea / det;
    if (std::isfinite(ratio) && ratio > 0) {
      const double lod = 0.5 * std::log2(ratio);
      level = static_cast<int>(std::clamp(std::floor(lod + 0.5), 0.0, static_cast<double>(tex->levels - 1)));
    }
  }
  bool persp = false;
  if (tex) {
    ctx.texels = tex->argb.data() + tex->off[level];
    ctx.texidx = tex->indexed ? tex->index.data() + tex->off[level] : nullptr;
    ctx.tw = tex->lw[level];
    ctx.th = tex->lh[level];
    ctx.pow2 = (ctx.tw & (ctx.tw - 1)) == 0 && (ctx.th & (ctx.th - 1)) == 0;
    bool wok = true;
    for (const PloxenVertex *p : v)
      wok = wok && std::isfinite(p->w) && p->w > 0;
    persp = !vw.affine && wok && !(v[0]->w == v[1]->w && v[1]->w == v[2]->w);
    ctx.bilinear = vw.format != PLOXEN_TEXTURE_INDEX_8 && (vw.filter || vw.texfilter == 2);
  }
  const bool gouraud = vw.gouraud;
  const int fogmode = vw.fogmode;
  const float density = vw.density;
  double val[NATTR][3];
  for (int i = 0; i < 3; ++i) {
    const PloxenVertex &p = *v[i];
    const uint32_t col = gouraud ? p.colour : flat;
    const double w = persp ? p.w : 1.0;
    val[AZ][i] = finite_or(p.z, 0.0);
    val[AW][i] = w;
    val[AU][i] = finite_or(static_cast<double>(p.u) * ctx.tw * w, 0.0);
    val[AV][i] = finite_or(static_cast<double>(p.v) * ctx.th * w, 0.0);
    val[AR][i] = (col >> 16) & 255;
    val[AG][i] = (col >> 8) & 255;
    val[AB][i] = col & 255;
    val[AA][i] = col >> 24;
    val[AF][i] = ctx.fog ? 256.0 * fog_factor(fogmode, density, p.w) : 256.0;
  }
  const SpanFn fn = pick(vw.format, tex != nullptr, persp, ctx);
  Plane P[NATTR];
  const double inv = 1.0 / det;
  for (int k = 0; k < NATTR; ++k) {
    // Planes no loop reads stay zero.
    if ((!tex && (k == AW || k == AU || k == AV)) || (!ctx.fog && k == AF)) {
      P[k] = Plane{k == AW ? 1.0 : k == AF ? 256.0 : 0.0, 0, 0};
      continue;
    }
    // A value the same at the three corners (w of an affine mapping, the
    // colour of a flat triangle) is its own plane.
    if (val[k][0] == val[k][1] && val[k][1] == val[k][2] && std::isfinite(val[k][0])) {
      P[k] = Plane{val[k][0], 0, 0};
      continue;
    }
    const double d1 = val[k][1] - val[k][0], d2 = val[k][2] - val[k][0];
    const double pdx = finite_or((d1 * (fy[2] - fy[0]) - d2 * (fy[1] - fy[0])) * inv, 0.0);
    const double pdy = finite_or((d2 * (fx[1] - fx[0]) - d1 * (fx[2] - fx[0])) * inv, 0.0);
    P[k].dx = pdx;
    P[k].dy = pdy;
    P[k].base = val[k][0] - pdx * fx[0] - pdy * fy[0];
  }

  ctx.steps = pixel_steps(P);
  // A horizontal edge only trims the first or last row.
  constexpr int64_t kFar = int64_t{1} << 40;
  Walk walk{{{-kFar, 0, 1, 0, 0}, {-kFar, 0, 1, 0, 0}}, {{kFar, 0, 1, 0, 0}, {kFar, 0, 1, 0, 0}}, py0, py1, px0, px1};
  int nl = 0, nu = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t step = 16 * EA[i];
    const int64_t e0 = EA[i] * 8 + EB[i] * (16 * py0 + 8) + EC[i];
    const int64_t k = 16 * EB[i];
    if (step == 0) {
      // E0 + k (y - py0) >= 0.
      if (k > 0)
        walk.y0 = std::max(walk.y0, py0 + ceil_div(-e0, k));
      else if (k < 0)
        walk.y1 = std::min(walk.y1, py0 + floor_div(e0, -k));
      else if (e0 < 0)
        return;
      continue;
    }
    Bound &e = step > 0 ? walk.lower[nl++] : walk.upper[nu++];
    e.d = step > 0 ? step : -step;
    const int64_t num = step > 0 ? -e0 + e.d - 1 : e0;
    const int64_t dk = step > 0 ? -k : k;
    e.q = floor_div_fast(num, e.d);
    e.r = num - e.q * e.d;
    e.kq = floor_div_fast(dk, e.d);
    e.kr = dk - e.kq * e.d;
  }
  walk.y0 = std::max(walk.y0, rowlo);
  walk.y1 = std::min(walk.y1, rowhi);
  if (walk.y0 > walk.y1)
    return;
  for (Bound *e : {&walk.lower[0], &walk.lower[1], &walk.upper[0], &walk.upper[1]})
    e->skip(walk.y0 - py0);
  fn(ctx, P, walk);
}

namespace {

// One pixel of a line or point: untextured, with the current depth and
// blending states.
void plot(const Ctx &c, int x, int y, float z, uint32_t colour) {
  if (x < g.clipl || x >= g.clipr || y < g.clipt || y >= g.clipb)
    return;
  float *zp = c.depth ? c.depth + static_cast<size_t>(y) * c.dwidth + x : nullptr;
  if (zp && c.depthtest && !depth_pass(c.compare, z, *zp))
    return;
  uint8_t *p = c.pixels + static_cast<size_t>(y) * c.pitch + static_cast<size_t>(x) * g.bpp;
  if (g.format == PLOXEN_TEXTURE_INDEX_8) {
    uint8_t idx = static_cast<uint8_t>(colour);
    if (c.table == 1)
      idx = c.remap[idx];
    else if (c.table == 2)
      idx = c.shade[*p];
    *p = idx;
  } else {
    uint32_t r = (colour >> 16) & 255, gg = (colour >> 8) & 255, b = colour & 255, a = colour >> 24;
    if (c.blend == 1) {
      r = (((c.constcol >> 16) & 255) * (r + 1)) >> 8;
      gg = (((c.constcol >> 8) & 255) * (gg + 1)) >> 8;
      b = ((c.constcol & 255) * (b + 1)) >> 8;
      a = ((c.constcol >> 24) * (a + 1)) >> 8;
    }
    if (c.alphatest && a < 0x40)
      return;
    if (c.blend != 0) {
      uint32_t d;
      switch (g.format) {
      case PLOXEN_TEXTURE_RGB_555: d = load<F555>(p); break;
      case PLOXEN_TEXTURE_RGB_565: d = load<F565>(p); break;
      case PLOXEN_TEXTURE_RGB_888: d = load<F888>(p); break;
      default: d = load<F8888>(p); break;
      }
      const uint32_t ia = 255 - a;
      r = (r * a + ((d >> 16) & 255) * ia + 127) / 255;
      gg = (gg * a + ((d >> 8) & 255) * ia + 127) / 255;
      b = (b * a + (d & 255) * ia + 127) / 255;
    }
    if (c.dither) {
      if (g.format == PLOXEN_TEXTURE_RGB_565)
        dither_rgb<F565>(x, y, r, gg, b);
      else
        dither_rgb<F555>(x, y, r, gg, b);
    }
    switch (g.format) {
    case PLOXEN_TEXTURE_RGB_555: store<F555>(p, r, gg, b); break;
    case PLOXEN_TEXTURE_RGB_565: store<F565>(p, r, gg, b); break;
    case PLOXEN_TEXTURE_RGB_888: store<F888>(p, r, gg, b); break;
    default: store<F8888>(p, r, gg, b); break;
    }
  }
  if (zp && c.depthwrite)
    *zp = z;
}

uint32_t lerp_colour(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const double ca = (a >> s) & 255, cb = (b >> s) & 255;
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << s;
  }
  return out;
}

} // namespace

void draw_line(const PloxenVertex *a, const PloxenVertex *b) {
  flush_queue();
  if (!a || !b || !target() || g.clipl >= g.clipr || g.clipt >= g.clipb)
    return;
  const double x0 = a->x, y0 = a->y, x1 = b->x, y1 = b->y;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return;
  // Pixel (x, y) is hit when the point on the line lies in [x, x + 1) x [y, y + 1).
  // Clip the segment to the clip rectangle first (Liang-Barsky), so that a line
  // from far outside costs no more than its visible part.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double lim = 1.0 / 1024;
  auto edge = [&](double p, double q) {
    if (p == 0)
      return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1)
        return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0)
        return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!edge(-dx, x0 - g.clipl) || !edge(dx, g.clipr - lim - x0) || !edge(-dy, y0 - g.clipt) ||
      !edge(dy, g.clipb - lim - y0))
    return;
  const double cx0 = x0 + dx * t0, cy0 = y0 + dy * t0, cx1 = x0 + dx * t1, cy1 = y0 + dy * t1;
  const double len = std::max(std::fabs(cx1 - cx0), std::fabs(cy1 - cy0));
  const int64_t n = static_cast<int64_t>(std::ceil(len));
  const Ctx c = make_ctx(a->colour);
  const bool gouraud = g.states[PLOXEN_STATE_SHADE] != 0;
  for (int64_t i = 0; i <= n; ++i) {
    const double s = n ? static_cast<double>(i) / static_cast<double>(n) : 0.0;
    const double t = t0 + (t1 - t0) * s;
    const double px = cx0 + (cx1 - cx0) * s, py = cy0 + (cy1 - cy0) * s;
    const float z = static_cast<float>(finite_or(a->z + (static_cast<double>(b->z) - a->z) * t, 0.0));
    const uint32_t col = gouraud ? lerp_colour(a->colour, b->colour, t) : a->colour;
    plot(c, static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py)), z, col);
  }
}

void draw_point(const PloxenVertex *a) {
  flush_queue();
  if (!a || !target() || !std::isfinite(a->x) || !std::isfinite(a->y))
    return;
  const double x = std::floor(a->x), y = std::floor(a->y);
  if (x < g.clipl || x >= g.clipr || y < g.clipt || y >= g.clipb)
    return;
  plot(make_ctx(a->colour), static_cast<int>(x), static_cast<int>(y), finite_or(a->z, 0.0f), a->colour);
}

} // namespace plx

using namespace plx;

extern "C" {

PLX_EXPORT void PLX_ENTRY(drawtri)(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c) { draw_triangle(a, b, c); }

PLX_EXPORT void PLX_ENTRY(drawquad)(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d) {
  draw_triangle(a, b, c);
  draw_triangle(a, c, d);
}

PLX_EXPORT void PLX_ENTRY(drawtrimesh)(int32_t count, PloxenVertex *v, const uint32_t *idx) {
  if (!v || !idx)
    return;
  for (int32_t i = 0; i < count; ++i)
    draw_triangle(&v[idx[3 * i]], &v[idx[3 * i + 1]], &v[idx[3 * i + 2]]);
}

PLX_EXPORT void PLX_ENTRY(drawquadmesh)(int32_t count, PloxenVertex *v, const uint32_t *idx) {
  if (!v || !idx)
    return;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t *q = idx + 4 * i;
    draw_triangle(&v[q[0]], &v[q[1]], &v[q[2]]);
    draw_triangle(&v[q[0]], &v[q[2]], &v[q[3]]);
  }
}

// Strips and fans take count triangles from count + 2 indices.
PLX_EXPORT void PLX_ENTRY(drawtristrip)(int32_t count, PloxenVertex *v, const uint32_t *idx) {
  if (!v || !idx)
    return;
  for (int32_t k = 0; k < count; ++k) {
    if (k & 1)
      draw_triangle(&v[idx[k + 2]], &v[idx[k + 1]], &v[idx[k]]);
    else
      draw_triangle(&v[idx[k]], &v[idx[k + 1]], &v[idx[k + 2]]);
  }
}

PLX_EXPORT void PLX_ENTRY(drawtrifan)(int32_t count, PloxenVertex *v, const uint32_t *idx) {
  if (!v || !idx)
    return;
  for (int32_t k = 0; k < count; ++k)
    draw_triangle(&v[idx[0]], &v[idx[k + 1]], &v[idx[k + 2]]);
}

PLX_EXPORT void PLX_ENTRY(drawline)(PloxenVertex *a, PloxenVertex *b) { draw_line(a, b); }

PLX_EXPORT void PLX_ENTRY(drawlinemesh)(int32_t count, PloxenVertex *v, const uint32_t *idx) {
  if (!v || !idx)
    return;
  for (int32_t i = 0; i < count; ++i)
    draw_line(&v[idx[2 * i]], &v[idx[2 * i + 1]]);
}

// count lines from count + 1 indices.
PLX_EXPORT void PLX_ENTRY(drawlinestrip)(int32_t count, PloxenVertex *v, const uint32_t *idx) {
  if (!v || !idx)
    return;
  for (int32_t i = 0; i < count; ++i)
    draw_line(&v[idx[i]], &v[idx[i + 1]]);
}

PLX_EXPORT void PLX_ENTRY(drawpoint)(PloxenVertex *a) { draw_point(a); }

PLX_EXPORT void PLX_ENTRY(drawpointmesh)(int32_t count, PloxenVertex *v, const uint32_t *idx) {
  if (!v || !idx)
    return;
  for (int32_t i = 0; i < count; ++i)
    draw_point(&v[idx[i]]);
}

} // extern "C"
