// The rasterizer's hot path: 20,000 textured, depth-tested triangles a frame
// on an 800 x 600 page, in 16 and 32 bits, on one core; beside it a memset of
// the same page, the floor that no frame can beat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "drivers/soft/plxdrv.h"

namespace {

constexpr int kTriangles = 20000;

struct Scene {
  std::vector<PloxenVertex> v;
  double area = 0; // pixels covered, summed over the triangles
};

int open_800x600(int bits) {
  PLXDRV_setclass(0);
  PLXDRV_init();
  const PloxenAbout *a = PLXDRV_about();
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].width == 800 && a->modes[m].height == 600 && a->modes[m].bits == bits)
      return PLXDRV_setvideomode(static_cast<int32_t>(m), 2, 1) ? static_cast<int>(m) : 0;
  return 0;
}

// Triangles of 10 to 30 pixels a side spread over the page, depth and
// perspective weights varying, with a 64 x 64 texture.
Scene make_scene() {
  Scene s;
  std::mt19937 rng(2000);
  std::uniform_real_distribution<float> pos(0, 800), posy(0, 600), d(-20, 20), z(0.05f, 0.95f), w(0.5f, 2.0f),
      uv(0, 1);
  for (int i = 0; i < kTriangles; ++i) {
    const float x = pos(rng), y = posy(rng);
    for (int k = 0; k < 3; ++k) {
      PloxenVertex p{};
      p.x = x + (k ? d(rng) : 0);
      p.y = y + (k ? d(rng) : 0);
      p.z = z(rng);
      p.w = w(rng);
      p.colour = 0xFF000000u | (rng() & 0xFFFFFF) | 0x808080;
      p.u = uv(rng);
      p.v = uv(rng);
      s.v.push_back(p);
    }
    const PloxenVertex *t = &s.v[s.v.size() - 3];
    s.area += std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x)) / 2;
  }
  return s;
}

void BM_frame(benchmark::State &state) {
  const int bits = static_cast<int>(state.range(0));
  if (!open_800x600(bits)) {
    state.SkipWithError("no 800 x 600 mode");
    return;
  }
  std::vector<uint32_t> tex(64 * 64);
  for (int i = 0; i < 64 * 64; ++i)
    tex[i] = 0xFF000000u | static_cast<uint32_t>(((i & 8) ^ ((i >> 6) & 8)) ? 0xE0C080 : 0x406020);
  const uintptr_t t = PLXDRV_talloc(64, 64, PLOXEN_TEXTURE_ARGB_8888, 0, 0);
  PLXDRV_tupdate(t, tex.data(), nullptr);
  PLXDRV_settexture(t);
  PLXDRV_setstate(PLOXEN_STATE_DEPTHBUFFER, 1);
  PLXDRV_window(2);
  Scene s = make_scene();
  std::vector<uint32_t> idx(3 * kTriangles);
  for (int i = 0; i < 3 * kTriangles; ++i)
    idx[i] = static_cast<uint32_t>(i);
  for (auto _ : state) {
    PLXDRV_clearwindow();
    PLXDRV_drawtrimesh(kTriangles, s.v.data(), idx.data());
    PLXDRV_pageflip();
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mtri/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTriangles / 1e6,
                                                benchmark::Counter::kIsRate);
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * s.area / 1e6,
                                                benchmark::Counter::kIsRate);
  PLXDRV_restore();
}
BENCHMARK(BM_frame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The same page filled by memset: frames per second of the plain store rate.
void BM_memset_page(benchmark::State &state) {
  const size_t bytes = 800u * 600u * static_cast<size_t>(state.range(0)) / 8;
  std::vector<uint8_t> page(bytes);
  int v = 0;
  for (auto _ : state) {
    std::memset(page.data(), ++v, bytes);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_memset_page)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
