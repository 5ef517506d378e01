// ctest-labels: threads
// The rasterizer's drawing paths give the same page pixel for pixel: the
// span loops drawing each triangle at once, the block loops, and the queue
// of triangles drawn band by band on worker threads.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "bench/raster_scenes.h"
#include "tests/drivers/raster_util.h"

namespace {

using rt::vtx;

struct Path {
  const char *name;
  int direct, threads, sse2only;
};
constexpr Path kPaths[] = {{"span loops", 1, 0, 0},   {"block loops", 0, 1, 0},  {"block loops, SSE2 only", 0, 1, 1},
                           {"two threads", 0, 2, 0}, {"five threads", 0, 5, 0}, {"three threads, SSE2 only", 0, 3, 1}};

std::vector<uint8_t> page_bytes(int w, int h) {
  PloxenLock *lock = PLXDRV_lockwindow();
  const int bpp = rt::page_bytes(lock->format);
  PLXDRV_unlockwindow(lock);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * bpp);
  PLXDRV_readrect(0, 0, w, h, out.data());
  return out;
}

size_t differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    n += a[i] != b[i];
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// The benchmark's scenes at 800 x 600, each path against the span loops.
TEST(RasterPaths, BenchmarkScenesAreTheSameOnEveryPath) {
  const scenes::Scene all[] = {scenes::scattered(), scenes::fill(), scenes::match()};
  for (const scenes::Scene &s : all)
    for (int bits : {16, 32}) {
      std::vector<uint8_t> ref;
      for (const Path &p : kPaths) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(bits) + " bits, " + p.name);
        ASSERT_TRUE(scenes::open_page(bits));
        PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, static_cast<intptr_t>(0xFF204060u));
        PLXDRV_setstate(PLX_STATE_DIRECT, p.direct);
        PLXDRV_setstate(PLX_STATE_SSE2ONLY, p.sse2only);
        ASSERT_EQ(PLXDRV_setstate(PLX_STATE_THREADS, p.threads), 1);
        const std::vector<uintptr_t> t = scenes::load_textures(s);
        scenes::draw(s, t);
        // Drawn twice: the second frame meets the first one's depth.
        scenes::draw(s, t);
        const std::vector<uint8_t> page = page_bytes(scenes::kW, scenes::kH);
        if (ref.empty())
          ref = page;
        else
          EXPECT_EQ(differing(page, ref), 0u);
        PLXDRV_restore();
      }
    }
}

// A fresh page with a depth buffer, drawn on the given path.
void open_on_path(int bits, const Path &p) {
  rt::open_page(bits, true);
  PLXDRV_setstate(PLX_STATE_DIRECT, p.direct);
  PLXDRV_setstate(PLX_STATE_SSE2ONLY, p.sse2only);
  PLXDRV_setstate(PLX_STATE_THREADS, p.threads);
}

// draw() on a fresh page of each path in turn: every page the same as the
// first path's.
void expect_same_on_every_path(int bits, const std::function<void()> &draw) {
  std::vector<uint8_t> ref;
  for (const Path &p : kPaths) {
    SCOPED_TRACE(std::to_string(bits) + " bits, " + p.name);
    open_on_path(bits, p);
    draw();
    const std::vector<uint8_t> page = page_bytes(rt::kW, rt::kH);
    if (ref.empty())
      ref = page;
    else
      EXPECT_EQ(differing(page, ref), 0u);
    PLXDRV_restore();
  }
}

// Held-back triangles keep the states, clip, texture and texels they were
// drawn with, and come before later lines, clears and triangles drawn at
// once, whatever changes after them.
void mixed_frame() {
  std::vector<uint32_t> texels(16 * 16);
  for (int i = 0; i < 256; ++i)
    texels[i] = ((i ^ (i >> 4)) & 2) ? 0xFFFF8040u : 0x80205080u;
  const uintptr_t a = PLXDRV_talloc(16, 16, PLOXEN_TEXTURE_ARGB_8888, 0, 0);
  const uintptr_t b = PLXDRV_talloc(12, 12, PLOXEN_TEXTURE_ARGB_8888, 0, 0);
  PLXDRV_tupdate(a, texels.data(), nullptr);
  PLXDRV_tupdate(b, texels.data(), nullptr);
  PloxenVertex big[4] = {vtx(-20, -10, 0xFFFFFFFF, 0, 0, 0.5f, 1), vtx(530, 0, 0xFF80FF80, 6, 0, 0.2f, 0.5f),
                         vtx(500, 390, 0xFFFF8080, 6, 5, 0.8f, 2), vtx(0, 380, 0xFF8080FF, 0, 5, 0.4f, 1)};
  for (int step = 0; step < 12; ++step) {
    PLXDRV_settexture((step / 2) % 3 == 0 ? 0 : (step / 2) % 3 == 1 ? a : b);
    PLXDRV_setstate(PLOXEN_STATE_BLEND, step % 3);
    PLXDRV_setstate(PLOXEN_STATE_CONSTCOLOUR, static_cast<intptr_t>(0xC080FF40u + step));
    PLXDRV_setstate(PLOXEN_STATE_ALPHATEST, step & 1);
    PLXDRV_setstate(PLOXEN_STATE_DEPTHCOMPARE, 2 + step % 5);
    PLXDRV_setstate(PLOXEN_STATE_DEPTHWRITE, step % 4 != 3);
    PLXDRV_setstate(PLOXEN_STATE_FILTER, step % 5 == 2);
    PLXDRV_setstate(PLOXEN_STATE_ADDRESS, step % 4 == 1);
    PLXDRV_setstate(PLOXEN_STATE_DITHER, step % 3 == 2);
    PLXDRV_setstate(PLOXEN_STATE_SHADE, step % 6 != 5);
    if (step == 4)
      rt::set_fog(4, 0.3f, 0xFF607080u);
    if (step == 7)
      PLXDRV_setstate(PLOXEN_STATE_FOG, 0);
    PLXDRV_clip(step * 13 % 90, step * 7 % 60, 512 - step * 11 % 70, 384 - step * 5 % 50);
    for (auto &v : big) {
      v.x += 3.3f;
      v.y -= 1.7f;
      v.z = 1.0f - v.z * 0.9f;
    }
    PLXDRV_drawquad(&big[0], &big[1], &big[2], &big[3]);
    if (step == 5) {
      // New texels for later triangles only.
      for (uint32_t &t : texels)
        t ^= 0x40FFFF00u;
      PLXDRV_tupdate(a, texels.data(), nullptr);
    }
    if (step == 8) {
      PloxenVertex l0 = vtx(0, 100, 0xFFFFFFFF), l1 = vtx(511, 300, 0xFF00FF00);
      PLXDRV_drawline(&l0, &l1);
    }
    if (step == 3)
      PLXDRV_setstate(PLX_STATE_DIRECT, 1 - PLXDRV_getstate(PLX_STATE_DIRECT));
    if (step == 6)
      PLXDRV_setstate(PLX_STATE_DIRECT, 1 - PLXDRV_getstate(PLX_STATE_DIRECT));
    if (step == 10)
      PLXDRV_setstate(PLX_STATE_THREADS, 1);
    if (step == 9) {
      PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, static_cast<intptr_t>(0xFF101010u));
      PLXDRV_clip(100, 100, 200, 160);
      PLXDRV_clearwindow();
    }
  }
}

TEST(RasterPaths, QueuedTrianglesKeepWhatTheyWereDrawnWith) {
  for (int bits : {15, 16, 24, 32})
    expect_same_on_every_path(bits, mixed_frame);
}

// Small triangles of every kind the block loops draw (untextured, wrapped
// and clamped textures, affine and perspective, white, one colour, grey and
// varying light, depth written or not, no depth test), scattered so that
// neighbouring rows differ in length and some reach the page's right edge.
TEST(RasterPaths, SmallTrianglesOfEveryKindAreTheSameOnEveryPath) {
  std::vector<uint32_t> texels(16 * 16);
  for (int i = 0; i < 256; ++i)
    texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010307u);
  const uint32_t colours[4][3] = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                  {0xFF80C040u, 0xFF80C040u, 0xFF80C040u},
                                  {0xFF808080u, 0xFF202020u, 0xFFF0F0F0u},
                                  {0xFFFF0000u, 0xFF00FF80u, 0xFF4060FFu}};
  for (int bits : {15, 16, 32})
    expect_same_on_every_path(bits, [&] {
      const uintptr_t wrapped = rt::texture8888(16, 16, texels);
      const uintptr_t clamped = rt::texture8888(12, 10, texels);
      std::mt19937 rng(7);
      auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
      for (int kind = 0; kind < 96; ++kind) {
        const int tex = kind % 3, colour = kind / 3 % 4, depth = kind / 12 % 4, persp = kind / 48;
        PLXDRV_settexture(tex == 0 ? 0 : tex == 1 ? wrapped : clamped);
        PLXDRV_setstate(PLOXEN_STATE_ADDRESS, tex == 2);
        PLXDRV_setstate(PLOXEN_STATE_DEPTHCOMPARE, depth == 3 ? 7 : 3);
        PLXDRV_setstate(PLOXEN_STATE_DEPTHWRITE, depth != 1);
        for (int i = 0; i < 12; ++i) {
          const float x = i < 3 ? uni(rt::kW - 12.0f, rt::kW + 2.0f) : uni(0, rt::kW - 10.0f);
          const float y = uni(0, rt::kH - 10.0f);
          PloxenVertex v[3];
          for (int k = 0; k < 3; ++k) {
            const float w = persp ? uni(0.3f, 2.0f) : 1.0f;
            v[k] = vtx(x + uni(0, 11), y + uni(0, 11), colours[colour][k], uni(-1, 2) * w, uni(-1, 2) * w,
                       uni(0.1f, 0.9f), w);
          }
          PLXDRV_drawtri(&v[0], &v[1], &v[2]);
        }
      }
    });
}

// Corners whose depth, texture position or w is not finite, or whose
// texture position overflows once scaled by the size and w: those planes
// are flat (0) on every path, the others drawn as usual.
TEST(RasterPaths, NonFiniteCornerValuesAreTheSameOnEveryPath) {
  std::vector<uint32_t> texels(16 * 16);
  for (int i = 0; i < 256; ++i)
    texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030107u);
  const float inf = INFINITY, nan = NAN, big = 3e38f;
  const float odd[] = {nan, inf, -inf, big, -big};
  for (int bits : {16, 32})
    expect_same_on_every_path(bits, [&] {
      const uintptr_t tex = rt::texture8888(16, 16, texels);
      std::mt19937 rng(11);
      auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
      for (int kind = 0; kind < 120; ++kind) {
        // Which value is odd (z, u, v or w), which corner, textured or not.
        const int what = kind % 4, corner = kind / 4 % 3, textured = kind / 12 % 2;
        const float value = odd[kind / 24 % 5];
        PLXDRV_settexture(textured ? tex : 0);
        const float x = uni(0, rt::kW - 20.0f), y = uni(0, rt::kH - 20.0f);
        PloxenVertex v[3];
        for (int k = 0; k < 3; ++k) {
          const float w = uni(0.5f, 2.0f);
          v[k] = vtx(x + uni(0, 18), y + uni(0, 18), 0xFF000000u | static_cast<uint32_t>(rng() & 0xFFFFFF),
                     uni(-1, 2) * w, uni(-1, 2) * w, uni(0.1f, 0.9f), w);
        }
        float *field[] = {&v[corner].z, &v[corner].u, &v[corner].v, &v[corner].w};
        *field[what] = value;
        PLXDRV_drawtri(&v[0], &v[1], &v[2]);
      }
    });
}

// Triangles reaching far off the page, out to the guard band and past it,
// with edges of every steepness across the page: the largest edge
// coefficients and bounds the set-up divides.
TEST(RasterPaths, FarReachingTrianglesAreTheSameOnEveryPath) {
  for (int bits : {16, 32})
    expect_same_on_every_path(bits, [&] {
      std::mt19937 rng(5);
      auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
      for (int i = 0; i < 40; ++i) {
        const float far = i % 4 == 0 ? 3e6f : i % 4 == 1 ? 1e6f : i % 4 == 2 ? 6e4f : 2e3f;
        PLXDRV_clip(static_cast<int>(uni(0, 300)), static_cast<int>(uni(0, 250)), static_cast<int>(uni(400, rt::kW)),
                    static_cast<int>(uni(300, rt::kH)));
        auto colour = [&] { return 0xFF000000u | static_cast<uint32_t>(rng() & 0xFFFFFF); };
        PloxenVertex v[3];
        v[0] = vtx(uni(0, rt::kW), uni(0, rt::kH), colour());
        v[1] = vtx(uni(-far, far), uni(-far, far), colour());
        v[2] = vtx(uni(-far, far), uni(-far, far), colour());
        for (PloxenVertex &c : v)
          c.z = uni(0.1f, 0.9f);
        PLXDRV_drawtri(&v[0], &v[1], &v[2]);
      }
    });
}

TEST(RasterPaths, ThreadCountIsChecked) {
  rt::open_page(16, true);
  EXPECT_EQ(PLXDRV_setstate(PLX_STATE_THREADS, -1), 0);
  EXPECT_EQ(PLXDRV_setstate(PLX_STATE_THREADS, 65), 0);
  EXPECT_EQ(PLXDRV_setstate(PLX_STATE_THREADS, 8), 1);
  EXPECT_EQ(PLXDRV_getstate(PLX_STATE_THREADS), 8);
}

// The driver's drawing threads (named so; the sanitizers start threads of
// their own).
size_t thread_count() {
  size_t n = 0;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    n += name == "plx draw";
  }
  return n;
}

// Drawing threads outliving the display would still run at program exit,
// where the leak checker and the libraries' own teardown meet them.
TEST(RasterPaths, TheDrawingThreadsEndWithTheDisplay) {
  PLXDRV_restore();  // an earlier test's display
  EXPECT_EQ(thread_count(), 0u);
  const scenes::Scene s = scenes::fill();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(scenes::open_page(16));
    PLXDRV_setstate(PLX_STATE_DIRECT, 0);
    ASSERT_EQ(PLXDRV_setstate(PLX_STATE_THREADS, 6), 1);
    scenes::draw(s, scenes::load_textures(s));
    PLXDRV_pageflip();
    EXPECT_EQ(thread_count(), 5u);
    PLXDRV_restore();
    EXPECT_EQ(thread_count(), 0u);
  }
}

} // namespace

// Filtered opaque perspective triangles of a wrapping texture (the pitch's
// kind) have a span loop of their own; with the alpha test switched on
// (every texel and corner opaque, so nothing is cut) the general loop draws
// them, and the pixels must be the same: with and without fog and depth,
// on 16- and 32-bit pages, texture positions up to far past the range the
// fixed-point sample takes.
TEST(RasterPaths, FilteredOpaqueSpansEqualTheGeneralLoop) {
  std::vector<uint32_t> texels(32 * 16);
  for (size_t i = 0; i < texels.size(); ++i)
    texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x050309u);
  for (int bits : {16, 32})
    for (int kind = 0; kind < 4; ++kind) {
      std::vector<uint8_t> pages[2];
      for (int alphatest = 0; alphatest < 2; ++alphatest) {
        SCOPED_TRACE(std::to_string(bits) + " bits, kind " + std::to_string(kind));
        rt::open_page(bits, kind & 2);
        PLXDRV_setstate(PLX_STATE_DIRECT, 1);
        PLXDRV_setstate(PLOXEN_STATE_SHADE, 1);
        PLXDRV_setstate(PLOXEN_STATE_FILTER, 1);
        PLXDRV_setstate(PLOXEN_STATE_ALPHATEST, alphatest);
        if (kind & 1)
          rt::set_fog(2, 0.4f, 0xFF8090A0u);
        PLXDRV_settexture(rt::texture8888(32, 16, texels));
        std::mt19937 rng(13);
        auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        for (int i = 0; i < 60; ++i) {
          const float reach = i % 3 == 0 ? 4e5f : i % 3 == 1 ? 40.0f : 2.0f; // in texture widths
          const float x = uni(-20, rt::kW - 40.0f), y = uni(-20, rt::kH - 40.0f);
          PloxenVertex v[3];
          for (int k = 0; k < 3; ++k) {
            const float w = uni(0.3f, 2.0f);
            v[k] = vtx(x + uni(0, 90), y + uni(0, 60), 0xFF000000u | static_cast<uint32_t>(rng() & 0xFFFFFF),
                       uni(-reach, reach) * w, uni(-1, 2) * w, uni(0.1f, 0.9f), w);
          }
          PLXDRV_drawtri(&v[0], &v[1], &v[2]);
        }
        pages[alphatest] = page_bytes(rt::kW, rt::kH);
        PLXDRV_restore();
      }
      EXPECT_EQ(differing(pages[0], pages[1]), 0u) << bits << " bits, kind " << kind;
    }
}
