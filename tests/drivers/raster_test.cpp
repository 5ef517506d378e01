// Rasterizer properties that do not depend on its own output: coverage of
// shared edges, exact flat fills, draw-order independence of depth, the
// one-texel-per-pixel test, and bad input.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "tests/drivers/raster_util.h"

namespace {

using rt::vtx;

constexpr int R = 64; // the rectangle the properties look at

TEST(Raster, SharedEdgesAreCoveredExactlyOnce) {
  // A jittered grid that reaches past the 64 x 64 rectangle, each cell split
  // into two triangles with alternating diagonals and windings: every pixel of
  // the rectangle must be covered by exactly one triangle.
  rt::open_page(32);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-5.0f, 5.0f);
  constexpr int N = 7;
  std::array<std::array<PloxenVertex, N + 1>, N + 1> p;
  for (int j = 0; j <= N; ++j)
    for (int i = 0; i <= N; ++i) {
      float x = -12.0f + 14.0f * i, y = -12.0f + 14.0f * j;
      if (i > 0 && i < N)
        x += (i & 1) ? std::round(jitter(rng)) : jitter(rng); // whole pixels and arbitrary fractions
      if (j > 0 && j < N)
        y += (j & 1) ? std::round(jitter(rng) * 2) / 2 : jitter(rng);
      p[j][i] = vtx(x, y);
    }
  std::vector<int> count(R * R, 0);
  auto draw = [&](const PloxenVertex &a, const PloxenVertex &b, const PloxenVertex &c, bool flip) {
    PloxenVertex A = a, B = b, C = c;
    PLXDRV_clearwindow();
    if (flip)
      PLXDRV_drawtri(&A, &C, &B);
    else
      PLXDRV_drawtri(&A, &B, &C);
    const auto px = rt::read(0, 0, R, R);
    for (int k = 0; k < R * R; ++k)
      count[k] += (px[k] & 0xFFFFFF) != 0;
  };
  int tri = 0;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      const auto &a = p[j][i], &b = p[j][i + 1], &c = p[j + 1][i + 1], &d = p[j + 1][i];
      if ((i + j) & 1) {
        draw(a, b, c, tri++ & 1);
        draw(a, c, d, tri++ & 1);
      } else {
        draw(a, b, d, tri++ & 1);
        draw(b, c, d, tri++ & 1);
      }
    }
  for (int k = 0; k < R * R; ++k)
    ASSERT_EQ(count[k], 1) << "pixel " << k % R << "," << k / R;
}

TEST(Raster, FlatFillsAreExact) {
  struct Case {
    int bits;
    uint32_t colour;
    uint32_t expect; // read back as ARGB (8-bit: the index)
  } cases[] = {
      {32, 0xFF123456, 0xFF123456}, {24, 0xFF123456, 0xFF123456}, {16, 0xFFF800FF, 0xFFFF00FF},
      {15, 0xFF00FF00, 0xFF00FF00}, {8, 0x000000A7, 0xA7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    rt::open_page(c.bits);
    PLXDRV_setstate(PLOXEN_STATE_SHADE, 0);
    // Corners on pixel edges and on pixel centres cover the same pixels:
    // x 10..29, y 5..14 (left and top edges in, right and bottom out).
    for (float off : {0.0f, 0.5f}) {
      PLXDRV_clearwindow();
      PloxenVertex a = vtx(10 + off, 5 + off, c.colour), b = vtx(30 + off, 5 + off, 0xFF000001),
                   q = vtx(30 + off, 15 + off, 0xFF000002), d = vtx(10 + off, 15 + off, 0xFF000003);
      PLXDRV_drawquad(&a, &b, &q, &d);
      const auto px = rt::read(0, 0, R, R);
      for (int y = 0; y < R; ++y)
        for (int x = 0; x < R; ++x) {
          const bool in = x >= 10 && x < 30 && y >= 5 && y < 15;
          const uint32_t blank = c.bits == 8 ? 0u : 0xFF000000u;
          ASSERT_EQ(px[y * R + x], in ? c.expect : blank) << x << "," << y << " offset " << off;
        }
    }
  }
}

// The alpha test cuts out clear texels; a flat shadow's own low alpha
// (0x12) still blends over the page instead of being dropped.
TEST(Raster, AlphaTestCutsTexelsButAFaintShadowBlends) {
  rt::open_page(32);
  PLXDRV_setstate(PLOXEN_STATE_SHADE, 0);
  PloxenVertex a = vtx(0, 0, 0xFFFFFFFF), b = vtx(40, 0, 0xFFFFFFFF), q = vtx(40, 20, 0xFFFFFFFF),
               d = vtx(0, 20, 0xFFFFFFFF);
  PLXDRV_drawquad(&a, &b, &q, &d);
  PLXDRV_setstate(PLOXEN_STATE_BLEND, 2);
  PLXDRV_setstate(PLOXEN_STATE_ALPHATEST, 1);
  // Untextured, alpha 0x12: (255 x 237 + 127) / 255 = 237 a channel.
  PloxenVertex sa = vtx(0, 0, 0x12000000), sb = vtx(20, 0, 0x12000000), sq = vtx(20, 20, 0x12000000),
               sd = vtx(0, 20, 0x12000000);
  PLXDRV_drawquad(&sa, &sb, &sq, &sd);
  // A texel of alpha 0x22 (under 0x40) is cut out whatever the vertex alpha.
  const std::vector<uint16_t> clear(4, 0x2000);
  const uintptr_t h = PLXDRV_talloc(2, 2, PLOXEN_TEXTURE_ARGB_4444, 0, 0);
  PLXDRV_tupdate(h, clear.data(), nullptr);
  PLXDRV_settexture(h);
  PloxenVertex ta = vtx(20, 0, 0xFF000000, 0, 0), tb = vtx(40, 0, 0xFF000000, 1, 0),
               tq = vtx(40, 20, 0xFF000000, 1, 1), td = vtx(20, 20, 0xFF000000, 0, 1);
  PLXDRV_drawquad(&ta, &tb, &tq, &td);
  const auto px = rt::read(0, 0, R, R);
  EXPECT_EQ(px[10 * R + 10], 0xFFEDEDEDu);
  EXPECT_EQ(px[10 * R + 30], 0xFFFFFFFFu);
}

TEST(Raster, DepthResultDoesNotDependOnDrawOrder) {
  // Three mutually intersecting triangles with sloped depth.
  PloxenVertex t[3][3] = {
      {vtx(2, 2, 0xFFFF0000, 0, 0, 0.1f), vtx(60, 8, 0xFFFF0000, 0, 0, 0.9f), vtx(10, 60, 0xFFFF0000, 0, 0, 0.5f)},
      {vtx(58, 2, 0xFF00FF00, 0, 0, 0.2f), vtx(50, 62, 0xFF00FF00, 0, 0, 0.8f), vtx(4, 30, 0xFF00FF00, 0, 0, 0.4f)},
      {vtx(30, 0, 0xFF0000FF, 0, 0, 0.9f), vtx(62, 50, 0xFF0000FF, 0, 0, 0.3f), vtx(0, 50, 0xFF0000FF, 0, 0, 0.1f)},
  };
  std::array<int, 3> order = {0, 1, 2};
  std::vector<uint32_t> first;
  do {
    rt::open_page(16, true);
    for (int k : order)
      PLXDRV_drawtri(&t[k][0], &t[k][1], &t[k][2]);
    const auto px = rt::read(0, 0, R, R);
    if (first.empty()) {
      first = px;
    } else {
      ASSERT_EQ(px, first) << order[0] << order[1] << order[2];
    }
  } while (std::next_permutation(order.begin(), order.end()));
  // All three colours survive somewhere.
  for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu})
    EXPECT_NE(std::find(first.begin(), first.end(), c), first.end());
}

// The start-up texturing test: a 128 x 128 16-bit texture, every second pixel
// of its first row white, drawn as a quad of 128 x 128 pixels.
// The start-up test switches bilinear filtering on (state 7 = 1): texel
// centres must fall on pixel centres, so the filter adds nothing.
TEST(Raster, TexelTestIsReproducedExactly) {
  for (int bits : {16, 32, 15, 24})
   for (int filter : {1, 0}) {
    SCOPED_TRACE(bits);
    SCOPED_TRACE(filter);
    rt::open_page(bits);
    PLXDRV_setstate(PLOXEN_STATE_ALPHATEST, 0);
    PLXDRV_setstate(PLOXEN_STATE_BLEND, 2);
    PLXDRV_setstate(PLOXEN_STATE_DEPTHWRITE, 0);
    PLXDRV_setstate(PLOXEN_STATE_FILTER, filter);
    std::vector<uint16_t> img(128 * 128, 0x8000);
    for (int x = 0; x < 128; x += 2)
      img[x] = 0xFFFF;
    const uintptr_t tex = PLXDRV_talloc(128, 128, PLOXEN_TEXTURE_ARGB_1555, 0, 0);
    ASSERT_GT(tex, uintptr_t{PLOXEN_SPECIAL_TEXTURES});
    PLXDRV_tupdate(tex, img.data(), nullptr);
    PLXDRV_settexture(tex);
    float z, w;
    const uint32_t zb = 0x3F7FFF00, wb = 0x37800080;
    std::memcpy(&z, &zb, 4);
    std::memcpy(&w, &wb, 4);
    PloxenVertex a = vtx(0, 0, 0xFFFFFFFF, 0, 0, z, w), b = vtx(128, 0, 0xFFFFFFFF, 1, 0, z, w),
                 c = vtx(128, 128, 0xFFFFFFFF, 1, 1, z, w), d = vtx(0, 128, 0xFFFFFFFF, 0, 1, z, w);
    PLXDRV_drawquad(&a, &b, &c, &d);
    const auto row = rt::read(0, 0, 128, 1);
    int dark = 0;
    for (int x = 0; x < 128; ++x) {
      const uint32_t lo = row[x] & 0xFF;
      const bool isdark = (lo & 0xC0) == 0;
      dark += isdark;
      EXPECT_EQ(isdark, (x & 1) == 1) << x;
    }
    EXPECT_EQ(dark, 64);
    // Beyond the quad nothing was touched.
    EXPECT_EQ(rt::read(128, 0, 1, 1)[0] & 0xFFFFFF, 0u);
  }
}

// A strip whose right end lies four times as far as its left: the hardware
// class samples the texture perspective-correct, the software class linearly
// in screen space (as its clipper cuts u and v), on the same 16-bit page and
// through every drawing path.
TEST(Raster, TextureMappingFollowsTheDriverClass) {
  std::vector<uint32_t> texels(32);
  for (int i = 0; i < 32; ++i)
    texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 8) << 16; // red names the column
  for (int software : {0, 1})
    for (int direct : {0, 1}) {
      SCOPED_TRACE(software ? "software class" : "hardware class");
      SCOPED_TRACE(direct ? "span loops" : "block loops");
      PLXDRV_setclass(software);
      ASSERT_EQ(PLXDRV_init(), 1);
      const PloxenAbout *about = PLXDRV_about();
      int mode = 0;
      for (uint32_t m = 1; m <= about->nmodes; ++m)
        if (about->modes[m].bits == 16 && about->modes[m].width == rt::kW)
          mode = static_cast<int>(m);
      ASSERT_EQ(PLXDRV_setvideomode(mode, 1, 0), 1);
      ASSERT_EQ(PLXDRV_window(2), 1);
      PLXDRV_setstate(PLX_STATE_DIRECT, direct);
      PLXDRV_settexture(rt::texture8888(32, 1, texels));
      const float w0 = 1.0f, w1 = 0.25f;
      PloxenVertex a = vtx(0, 0, 0xFFFFFFFF, 0, 0, 0.5f, w0), b = vtx(256, 0, 0xFFFFFFFF, 1, 0, 0.5f, w1),
                   c = vtx(256, 16, 0xFFFFFFFF, 1, 1, 0.5f, w1), d = vtx(0, 16, 0xFFFFFFFF, 0, 1, 0.5f, w0);
      PLXDRV_drawquad(&a, &b, &c, &d);
      const auto row = rt::read(0, 8, 256, 1);
      int checked = 0;
      for (int x = 0; x < 256; ++x) {
        const double t = (x + 0.5) / 256;
        const double u = software ? t : t * w1 / ((1 - t) * w0 + t * w1);
        const double texel = u * 32;
        if (texel - std::floor(texel) < 0.05 || texel - std::floor(texel) > 0.95)
          continue; // too close to a texel edge for rounding to be ruled out
        ++checked;
        EXPECT_EQ((row[x] >> 19) & 31, static_cast<uint32_t>(texel)) << x;
      }
      EXPECT_GT(checked, 200);
    }
}

TEST(Raster, TexturedQuadMapsEveryTexelToItsPixel) {
  rt::open_page(32);
  std::mt19937 rng(3);
  std::vector<uint32_t> tex(128 * 128);
  for (auto &t : tex)
    t = rng() | 0xFF000000u;
  PLXDRV_settexture(rt::texture8888(128, 128, tex));
  PloxenVertex a = vtx(0, 0, 0xFFFFFFFF, 0, 0), b = vtx(128, 0, 0xFFFFFFFF, 1, 0),
               c = vtx(128, 128, 0xFFFFFFFF, 1, 1), d = vtx(0, 128, 0xFFFFFFFF, 0, 1);
  PLXDRV_drawquad(&a, &b, &c, &d);
  EXPECT_EQ(rt::read(0, 0, 128, 128), tex);
}

// Bilinear filtering of a two-texel black-to-white ramp magnified to 16
// pixels: the weights of the four texels always sum to one, the ramp is
// symmetric about its middle (texel centres at half-texel positions) and
// the edges follow the addressing mode.
TEST(Raster, BilinearFilteringWeighsTheNearestTexels) {
  rt::open_page(32);
  const std::vector<uint32_t> ramp = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
  const std::vector<uint32_t> flat(4, 0x80C06020);
  auto row = [](uintptr_t tex, int address, int filterstate, int value) {
    PLXDRV_clearwindow();
    PLXDRV_settexture(tex);
    PLXDRV_setstate(PLOXEN_STATE_FILTER, 0);
    PLXDRV_setstate(PLOXEN_STATE_TEXFILTER, 1);
    PLXDRV_setstate(filterstate, value);
    PLXDRV_setstate(PLOXEN_STATE_ADDRESS, address);
    PloxenVertex a = vtx(0, 0, 0xFFFFFFFF, 0, 0), b = vtx(16, 0, 0xFFFFFFFF, 1, 0),
                 c = vtx(16, 2, 0xFFFFFFFF, 1, 1), d = vtx(0, 2, 0xFFFFFFFF, 0, 1);
    PLXDRV_drawquad(&a, &b, &c, &d);
    return rt::read(0, 0, 16, 1);
  };
  const uintptr_t tramp = rt::texture8888(2, 2, ramp), tflat = rt::texture8888(2, 2, flat);
  // Both ways of asking for the filter: state 7 on, or state 11 = 2.
  for (auto [state, value] : {std::pair{PLOXEN_STATE_FILTER, 1}, std::pair{PLOXEN_STATE_TEXFILTER, 2}}) {
    SCOPED_TRACE(state);
    for (uint32_t p : row(tflat, 0, state, value))
      EXPECT_EQ(p, 0xFFC06020u); // one colour stays exactly that colour (the page has no alpha)
    const auto clamp = row(tramp, 1, state, value);
    EXPECT_EQ(clamp[0], 0xFF000000u);
    EXPECT_EQ(clamp[15], 0xFFFFFFFFu);
    for (int x = 0; x < 16; ++x) {
      const int v = static_cast<int>(clamp[x] & 255);
      EXPECT_EQ(clamp[x], 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u) << x;
      EXPECT_NEAR(v + static_cast<int>(clamp[15 - x] & 255), 255, 1) << x;
      if (x > 0) {
        EXPECT_GE(v, static_cast<int>(clamp[x - 1] & 255)) << x;
      }
    }
    EXPECT_GT(clamp[7] & 255, 0u);
    EXPECT_LT(clamp[7] & 255, 255u);
    // Wrapped, the first pixel mixes in the texel at the far side.
    const auto wrap = row(tramp, 0, state, value);
    EXPECT_GT(wrap[0] & 255, 0u);
    EXPECT_EQ(wrap[7], clamp[7]);
  }
  // Off, the same row shows the two texels.
  const auto point = row(tramp, 1, PLOXEN_STATE_FILTER, 0);
  for (int x = 0; x < 16; ++x)
    EXPECT_EQ(point[x], x < 8 ? 0xFF000000u : 0xFFFFFFFFu) << x;
}

// Dithering on 15- and 16-bit pages: a flat colour between two levels of the
// page comes out as a mix of the two levels whose mean over each 4 x 4 block
// is the colour; without dithering every pixel is the lower level; deeper
// pages are not touched.
TEST(Raster, DitheringKeepsTheMeanColour) {
  struct Case {
    int bits;
    uint32_t colour;
  } cases[] = {{16, 0xFF847A3B}, {16, 0xFF0F0F0F}, {15, 0xFF84C2B9}, {32, 0xFF847A3B}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    SCOPED_TRACE(c.colour);
    for (int dither : {0, 1}) {
      rt::open_page(c.bits);
      PLXDRV_setstate(PLOXEN_STATE_DITHER, dither);
      PloxenVertex a = vtx(0, 0, c.colour), b = vtx(16, 0, c.colour), q = vtx(16, 16, c.colour),
                   d = vtx(0, 16, c.colour);
      PLXDRV_drawquad(&a, &b, &q, &d);
      PloxenVertex l0 = vtx(0, 20.5f, c.colour), l1 = vtx(16, 20.5f, c.colour);
      PLXDRV_drawline(&l0, &l1);
      PloxenLock *lock = PLXDRV_lockwindow();
      const uint8_t *px = static_cast<const uint8_t *>(lock->pixels);
      const int pitch = lock->pitch;
      PLXDRV_unlockwindow(lock);
      if (c.bits == 32) {
        for (int k = 0; k < 16 * 16; ++k)
          ASSERT_EQ(rt::read(k % 16, k / 16, 1, 1)[0], c.colour);
        continue;
      }
      // Channels as (shift, bits) of the page word.
      const int chan[3][2] = {{c.bits == 16 ? 11 : 10, 5}, {5, c.bits == 16 ? 6 : 5}, {0, 5}};
      for (int ch = 0; ch < 3; ++ch) {
        const int in = static_cast<int>((c.colour >> (16 - 8 * ch)) & 255);
        const double level = in / static_cast<double>(1 << (8 - chan[ch][1]));
        for (int by = 0; by < 16; by += 4)
          for (int bx = 0; bx < 16; bx += 4) {
            double sum = 0;
            for (int y = by; y < by + 4; ++y)
              for (int x = bx; x < bx + 4; ++x) {
                uint16_t v;
                std::memcpy(&v, px + y * pitch + 2 * x, 2);
                const int got = (v >> chan[ch][0]) & ((1 << chan[ch][1]) - 1);
                if (!dither) {
                  ASSERT_EQ(got, static_cast<int>(level)) << ch;
                }
                sum += got;
              }
            if (dither) {
              EXPECT_DOUBLE_EQ(sum / 16, level) << "channel " << ch;
            }
          }
        // The line is dithered the same way as the quad's rows.
        for (int x = 0; x < 16; ++x) {
          uint16_t line, quad;
          std::memcpy(&line, px + 20 * pitch + 2 * x, 2);
          std::memcpy(&quad, px + 4 * pitch + 2 * x, 2);
          ASSERT_EQ(line, quad) << x;
        }
      }
    }
  }
}

TEST(Raster, TrueColourTexelsOnAnEightBitPageTakeTheNearestIndex) {
  rt::open_page(8);
  static uint32_t pal[256];
  for (int i = 0; i < 256; ++i)
    pal[i] = 0xFF000000u | static_cast<uint32_t>((i & 7) * 36) << 16 | static_cast<uint32_t>(((i >> 3) & 7) * 36) << 8 |
             static_cast<uint32_t>((i >> 6) * 85);
  PLXDRV_setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(pal));
  // Texels that are palette colours, and one transparent texel.
  const int want[4] = {9, 200, 63, 0};
  std::vector<uint32_t> tex = {pal[want[0]], pal[want[1]], pal[want[2]], 0x00FFFFFF};
  PLXDRV_settexture(rt::texture8888(4, 1, tex));
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, 77);
  PLXDRV_clearwindow();
  PloxenVertex a = vtx(0, 0, 0, 0, 0), b = vtx(4, 0, 0, 1, 0), c = vtx(4, 1, 0, 1, 1), d = vtx(0, 1, 0, 0, 1);
  PLXDRV_drawquad(&a, &b, &c, &d);
  const auto row = rt::read(0, 0, 4, 1);
  EXPECT_EQ(row[0], 9u);
  EXPECT_EQ(row[1], 200u);
  EXPECT_EQ(row[2], 63u);
  EXPECT_EQ(row[3], 77u); // transparent: the page shows through
}

// An 8-bit image's half-clear texels (index 254) lay the colour they are
// written in half over the page: black by itself, the remapped colour
// through a remap; through the shade table the page's shade as for any
// texel. Index 255 stays clear.
TEST(Raster, HalfClearTexelsOnAnEightBitPageMixWithThePage) {
  static uint32_t pal[256];
  for (int i = 0; i < 256; ++i)
    pal[i] = 0xFF000000u | static_cast<uint32_t>((i & 7) * 36) << 16 | static_cast<uint32_t>(((i >> 3) & 7) * 36) << 8 |
             static_cast<uint32_t>((i >> 6) * 85);
  pal[254] = pal[255] = 0xFF000000u;
  static uint8_t remap[256], shade[256];
  for (int i = 0; i < 256; ++i) {
    remap[i] = 2;  // (72, 0, 0)
    shade[i] = 7;
  }
  const uint8_t page = 128; // (0, 0, 170)
  struct Case {
    int table;
    uint32_t half, solid, clear;
  } cases[] = {
      {0, 64, 10, page},  // (0, 0, 85)
      {1, 65, 2, page},   // (36, 0, 85)
      {2, 7, 7, page},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.table);
    rt::open_page(8);
    PLXDRV_setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(pal));
    const uint8_t img[4] = {254, 10, 255, 10};
    static uint32_t tpal[256];
    for (uint32_t &e : tpal)
      e = 0xFF808080u;
    const uintptr_t h = PLXDRV_talloc(4, 1, PLOXEN_TEXTURE_INDEX_8, PLOXEN_PALETTE_8888, 0);
    PLXDRV_tupdate(h, img, tpal);
    PLXDRV_settexture(h);
    PLXDRV_setstate(PLOXEN_STATE_REMAP, reinterpret_cast<intptr_t>(remap));
    PLXDRV_setstate(PLOXEN_STATE_SHADETABLE, reinterpret_cast<intptr_t>(shade));
    PLXDRV_setstate(PLOXEN_STATE_INDEXTABLE, c.table);
    PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, page);
    PLXDRV_clearwindow();
    PloxenVertex a = vtx(0, 0, 0, 0, 0), b = vtx(4, 0, 0, 1, 0), d = vtx(4, 1, 0, 1, 1), e = vtx(0, 1, 0, 0, 1);
    PLXDRV_drawquad(&a, &b, &d, &e);
    const auto row = rt::read(0, 0, 4, 1);
    EXPECT_EQ(row[0], c.half);
    EXPECT_EQ(row[1], c.solid);
    EXPECT_EQ(row[2], c.clear);
    PLXDRV_setstate(PLOXEN_STATE_INDEXTABLE, 0);
    PLXDRV_settexture(0);
    PLXDRV_tfree(h);
  }
}

// Fog on an 8-bit page writes the palette index nearest to the fogged
// colour: no fog at distance 0 leaves every index, dense fog gives the fog
// colour's nearest index everywhere, and in between the indices move towards it.
TEST(Raster, FogOnAnEightBitPageTakesTheNearestIndex) {
  static uint32_t pal[256];
  for (int i = 0; i < 256; ++i)
    pal[i] = 0xFF000000u | static_cast<uint32_t>((i & 7) * 36) << 16 | static_cast<uint32_t>(((i >> 3) & 7) * 36) << 8 |
             static_cast<uint32_t>((i >> 6) * 85);
  const uint8_t fogindex = 3 | 5 << 3 | 2 << 6;
  auto draw = [](float density, float w) {
    rt::open_page(8);
    PLXDRV_setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(pal));
    rt::set_fog(4, density, pal[fogindex]);
    // Flat indices 0..15 in columns of 4 pixels.
    for (int i = 0; i < 16; ++i) {
      PloxenVertex a = vtx(4.0f * i, 0, static_cast<uint32_t>(i * 17), 0, 0, 0.5f, w),
                   b = vtx(4.0f * i + 4, 0, 0, 0, 0, 0.5f, w), c = vtx(4.0f * i + 4, 4, 0, 0, 0, 0.5f, w),
                   d = vtx(4.0f * i, 4, 0, 0, 0, 0.5f, w);
      PLXDRV_setstate(PLOXEN_STATE_SHADE, 0);
      PLXDRV_drawquad(&a, &b, &c, &d);
    }
    return rt::read(0, 0, 64, 4);
  };
  auto distance = [](uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 24; s += 8) {
      const int k = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
      d += k * k;
    }
    return d;
  };
  const auto none = draw(0.0f, 1.0f), dense = draw(1000.0f, 1.0f), half = draw(0.7f, 1.0f);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(none[x], static_cast<uint32_t>((x / 4) * 17)) << x;
    EXPECT_EQ(dense[x], fogindex) << x;
    EXPECT_LE(distance(pal[half[x]], pal[fogindex]), distance(pal[none[x]], pal[fogindex])) << x;
  }
  EXPECT_NE(half, none);
  EXPECT_NE(half, dense);
}

// Slivers whose colour planes are steeper than the block loops' set-up
// takes on trust (their rows are checked one by one), shallower ones beside
// them, a box wider than the page, and corners held at the guard band, on
// negative fractions, of one colour or grey: the block loops draw them as
// the span loops do.
TEST(Raster, SliverColoursMatchTheSpanLoops) {
  struct Case {
    PloxenVertex a, b, c;
  } cases[] = {
      // Held at the guard band (edge quotients of 2^50 and more), drawn
      // first so that the others show over them: one colour, grey corners.
      {vtx(-5e6f, 150.3f, 0xFF20A040), vtx(5e6f, 140.7f, 0xFF20A040), vtx(150.2f, 5e6f, 0xFF20A040)},
      {vtx(-1e30f, -1e30f, 0xFF404040), vtx(1e30f, -1e30f, 0xFFC0C0C0), vtx(0.3f, 120.4f, 0xFF808080)},
      // Corners on negative fractions of a pixel, partly off the page.
      {vtx(-7.3f, -3.9f, 0xFF903050), vtx(60.6f, -0.47f, 0xFF903050), vtx(-0.53f, 70.2f, 0xFF903050)},
      {vtx(-2.97f, 80.03f, 0xFF101010), vtx(90.5f, 75.5f, 0xFFF0F0F0), vtx(-11.1f, 133.3f, 0xFF777777)},
      // Long and a few 1/16 pixel high: slopes of thousands of steps a pixel.
      {vtx(2, 10.0f, 0xFF000000), vtx(500, 10.2f, 0xFFFFFFFF), vtx(3, 10.5f, 0xFFFF00FF)},
      {vtx(5, 40.0f, 0xFFFFFFFF), vtx(505, 40.0625f, 0xFF000000), vtx(505, 40.6f, 0xFF00FF00)},
      // Steep across the row: the colour changes 255 steps over 1/16 pixel.
      {vtx(10.0f, 60, 0xFF00FF00), vtx(10.0625f, 370, 0xFFFF00FF), vtx(400, 370.1f, 0xFF0000FF)},
      // Grey light with the same slopes.
      {vtx(2, 100.0f, 0xFF000000), vtx(500, 100.3f, 0xFFFFFFFF), vtx(2, 100.6f, 0xFF808080)},
      // An ordinary triangle and one wider than the page.
      {vtx(20, 150, 0xFF000000), vtx(300, 180, 0xFFFFFFFF), vtx(40, 330, 0xFF00FFFF)},
      {vtx(-3e4f, 200, 0xFFFF0000), vtx(3e4f, 210, 0xFF0000FF), vtx(256, 260, 0xFF00FF00)},
  };
  for (int bits : {16, 32}) {
    std::vector<uint32_t> ref;
    // The span loops, the block loops, the block loops with SSE2 alone.
    for (int path : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, path " + std::to_string(path));
      const bool direct = path == 0;
      rt::open_page(bits, true);
      PLXDRV_setstate(PLX_STATE_DIRECT, direct);
      PLXDRV_setstate(PLX_STATE_SSE2ONLY, path == 2);
      for (Case &c : cases)
        PLXDRV_drawtri(&c.a, &c.b, &c.c);
      const std::vector<uint32_t> px = rt::read(0, 0, rt::kW, rt::kH);
      EXPECT_GT(std::count_if(px.begin(), px.end(), [](uint32_t v) { return v != 0xFF000000u; }), 20000);
      if (direct)
        ref = px;
      else
        EXPECT_EQ(px, ref);
      PLXDRV_restore();
    }
  }
}

TEST(Raster, BadInputDrawsNothingOutsideTheClip) {
  rt::open_page(32, true);
  PLXDRV_clip(100, 100, 200, 180);
  const float inf = INFINITY, nan = NAN;
  PloxenVertex bad[][3] = {
      {vtx(-1e30f, -1e30f), vtx(1e30f, -1e30f), vtx(0, 1e30f)},
      {vtx(-5e6f, 150), vtx(5e6f, 140), vtx(150, 5e6f)},
      {vtx(nan, 0), vtx(10, 10), vtx(0, 10)},
      {vtx(inf, 0), vtx(-inf, 300), vtx(0, 10)},
      {vtx(150, 150, 0xFFFFFFFF, 0, 0, nan, nan), vtx(160, 150), vtx(150, 160, 0xFFFFFFFF, 1e30f, -1e30f, 0, 0)},
  };
  // Texture handles never allocated, already reset and special ones draw untextured.
  const uintptr_t stale = rt::texture8888(2, 2, {0xFFFFFFFF, 0, 0, 0});
  PLXDRV_treset();
  PLXDRV_tupdate(stale, nullptr, nullptr);
  for (uintptr_t handle : {uintptr_t{0}, uintptr_t{5}, uintptr_t{0x12345}, stale, ~uintptr_t{0}}) {
    PLXDRV_settexture(handle);
    EXPECT_EQ(PLXDRV_getstate(PLOXEN_STATE_TEXTURE), 0);
    PLXDRV_tupdate(handle, bad, bad);
    for (auto &t : bad) {
      PLXDRV_drawtri(&t[0], &t[1], &t[2]);
      PLXDRV_drawquad(&t[0], &t[1], &t[2], &t[0]);
      PLXDRV_drawline(&t[0], &t[1]);
      PLXDRV_drawpoint(&t[0]);
    }
  }
  const auto px = rt::read(0, 0, rt::kW, rt::kH);
  int inside = 0;
  for (int y = 0; y < rt::kH; ++y)
    for (int x = 0; x < rt::kW; ++x) {
      const bool in = x >= 100 && x < 200 && y >= 100 && y < 180;
      if (!in) {
        ASSERT_EQ(px[y * rt::kW + x], 0xFF000000u) << x << "," << y;
      }
      inside += px[y * rt::kW + x] != 0xFF000000u;
    }
  EXPECT_GT(inside, 0); // the huge triangles did cover the clip rectangle

  // Zero and negative sizes.
  EXPECT_EQ(PLXDRV_talloc(0, 16, PLOXEN_TEXTURE_ARGB_8888, 0, 0), 0u);
  EXPECT_EQ(PLXDRV_talloc(16, -4, PLOXEN_TEXTURE_ARGB_8888, 0, 0), 0u);
  EXPECT_EQ(PLXDRV_talloc(16, 16, 99, 0, 0), 0u);
  EXPECT_EQ(PLXDRV_talloc(16, 16, PLOXEN_TEXTURE_INDEX_8, 0, 0), 0u); // indexed needs a palette kind
  EXPECT_EQ(PLXDRV_talloc(1 << 20, 1 << 20, PLOXEN_TEXTURE_ARGB_8888, 0, 0), 0u);
  uint32_t sentinel[4] = {1, 2, 3, 4};
  PLXDRV_readrect(0, 0, 0, 5, sentinel);
  PLXDRV_readrect(0, 0, -3, -3, sentinel);
  PLXDRV_readrect(-10, -10, 2, 2, sentinel); // wholly outside: nothing copied
  EXPECT_EQ(sentinel[0], 1u);
  EXPECT_EQ(sentinel[3], 4u);
  EXPECT_EQ(PLXDRV_setvideomode(0, 1, 0), 0);
  EXPECT_EQ(PLXDRV_setvideomode(10000, 1, 0), 0);
  EXPECT_EQ(PLXDRV_window(3), 0);
  EXPECT_EQ(PLXDRV_window(-1), 0);
  PLXDRV_clip(300, 300, 100, 100); // empty
  PloxenVertex a = vtx(0, 0), b = vtx(500, 0), c = vtx(0, 380);
  PLXDRV_drawtri(&a, &b, &c);
  PLXDRV_drawtrimesh(-5, &a, nullptr);
  PLXDRV_drawquadmesh(0, nullptr, nullptr);
  EXPECT_EQ(rt::read(0, 0, rt::kW, rt::kH), px);
  // No page selected: nothing to draw into, nothing to lock.
  PLXDRV_window(0);
  PLXDRV_drawtri(&a, &b, &c);
  PLXDRV_clearwindow();
  EXPECT_EQ(PLXDRV_lockwindow(), nullptr);
}

TEST(Raster, TexturesAndPagesFollowTheirLifecycle) {
  rt::open_page(32);
  // Handles are above the special numbers and stop working after treset.
  const uintptr_t t1 = rt::texture8888(4, 4, std::vector<uint32_t>(16, 0xFF00FF00));
  const uintptr_t t2 = rt::texture8888(4, 4, std::vector<uint32_t>(16, 0xFFFF0000));
  EXPECT_GT(t1, uintptr_t{PLOXEN_SPECIAL_TEXTURES});
  EXPECT_NE(t1, t2);
  PLXDRV_tfree(t1);
  PLXDRV_settexture(t1);
  EXPECT_EQ(PLXDRV_getstate(PLOXEN_STATE_TEXTURE), 0);
  PLXDRV_settexture(t2);
  EXPECT_EQ(PLXDRV_getstate(PLOXEN_STATE_TEXTURE), static_cast<intptr_t>(t2));
  PLXDRV_treset();
  PLXDRV_settexture(t2);
  EXPECT_EQ(PLXDRV_getstate(PLOXEN_STATE_TEXTURE), 0);
  // Texture memory runs out: talloc answers 0, and treset gives it all back.
  const uint32_t budget = PLXDRV_about()->texturememory;
  int made = 0;
  while (PLXDRV_talloc(1024, 1024, PLOXEN_TEXTURE_ARGB_8888, 0, 0) && made < 64)
    ++made;
  EXPECT_EQ(static_cast<uint32_t>(made), budget / (4u << 20));
  PLXDRV_treset();
  EXPECT_NE(PLXDRV_talloc(1024, 1024, PLOXEN_TEXTURE_ARGB_8888, 0, 0), 0u);

  // Two pages: drawing goes to the hidden one; a flip shows it.
  PLXDRV_setclass(0);
  ASSERT_EQ(PLXDRV_setvideomode(1 + 6 * 3, 2, 1), 1); // 32-bit, the first size
  EXPECT_EQ(PLXDRV_about()->modes[19].bits, 32);
  PLXDRV_window(2);
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, static_cast<intptr_t>(0xFF336699u));
  PLXDRV_clearwindow();
  PLXDRV_window(1);
  EXPECT_EQ(rt::read(0, 0, 1, 1)[0], 0u);
  PLXDRV_pageflip();
  EXPECT_EQ(rt::read(0, 0, 1, 1)[0], 0xFF336699u);
  // Clearing keeps inside the clip rectangle; reading back keeps inside the page.
  PLXDRV_clip(10, 20, 14, 22);
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, static_cast<intptr_t>(0xFFFF0000u));
  PLXDRV_clearwindow();
  PLXDRV_clip(0, 0, 512, 384);
  const auto around = rt::read(9, 19, 6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 1 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(around[y * 6 + x], in ? 0xFFFF0000u : 0xFF336699u) << x << "," << y;
    }
  uint32_t corner[4] = {7, 7, 7, 7};
  PLXDRV_readrect(511, 383, 2, 2, corner); // one pixel inside, three outside
  EXPECT_EQ(corner[0], 0xFF336699u);
  EXPECT_EQ(corner[1], 7u);
  EXPECT_EQ(corner[3], 7u);
  // The lock describes the selected page.
  PloxenLock *lock = PLXDRV_lockwindow();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->format, PLOXEN_TEXTURE_ARGB_8888);
  EXPECT_EQ(lock->pitch, 512 * 4);
  EXPECT_EQ(static_cast<uint32_t *>(lock->pixels)[0], 0xFF336699u);
  PLXDRV_unlockwindow(lock);
  // A depth buffer is refused by the software class.
  PLXDRV_setclass(1);
  EXPECT_EQ(PLXDRV_setvideomode(1, 1, 1), 0);
  EXPECT_EQ(PLXDRV_setvideomode(1, 3, 0), 0);
  EXPECT_EQ(PLXDRV_setvideomode(1, 2, 0), 1);
}

TEST(Raster, StatesAreAnsweredAndReadBack) {
  PLXDRV_setclass(0);
  struct Case {
    int state;
    intptr_t value;
    int32_t answer;
  } cases[] = {
      {PLOXEN_STATE_ABI, PLOXEN_ABI_VERSION, 1}, {PLOXEN_STATE_ABI, 106, 0},
      {PLOXEN_STATE_SERVICE, 0, 0},              {PLOXEN_STATE_DIRECTDRAW, 0, 0},
      {PLOXEN_STATE_DEPTHBUFFER, 1, 1},          {PLOXEN_STATE_DEPTHBUFFER, 2, 0},
      {PLOXEN_STATE_TEXFILTER, 2, 1},            {PLOXEN_STATE_TEXFILTER, 4, 0},
      {PLOXEN_STATE_TEXFILTER, 3, 1},
      {PLOXEN_STATE_BLEND, 3, 0},                {PLOXEN_STATE_DEPTHCOMPARE, 7, 1},
      {PLOXEN_STATE_FILTER, 1, 1},               {PLOXEN_STATE_FOG, 4, 1},
      {PLOXEN_STATE_FOG, 3, 0},                  {2, 12345, 1},
      {-1, 0, 0},                                {PLOXEN_STATE_COUNT, 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PLXDRV_setstate(c.state, c.value), c.answer) << c.state << "=" << c.value;
  EXPECT_EQ(PLXDRV_getstate(2), 12345);
  EXPECT_EQ(PLXDRV_getstate(PLOXEN_STATE_TEXFILTER), 3);
  // A fog mode is chosen with fog off; "on" reads back as 1.
  EXPECT_EQ(PLXDRV_getstate(PLOXEN_STATE_FOG), 0);
  EXPECT_EQ(PLXDRV_setstate(PLOXEN_STATE_FOG, 1), 1);
  EXPECT_EQ(PLXDRV_getstate(PLOXEN_STATE_FOG), 1);
  // The mode set is reported through the state callback.
  static intptr_t reported;
  reported = 0;
  PLXDRV_setstate(PLOXEN_STATE_CALLBACK, reinterpret_cast<intptr_t>(+[](int32_t s, intptr_t v) {
                    if (s == PLOXEN_STATE_MODE)
                      reported = v;
                  }));
  ASSERT_EQ(PLXDRV_setvideomode(3, 1, 1), 1);
  EXPECT_EQ(reported, 3);
}

} // namespace
