// The rasterizer's hot path on one 800 x 600 page, in 16 and 32 bits: three
// scenes (scattered small triangles, large fill-rate triangles, a match-like
// frame), each printing frames, triangles and pixels per second and its
// speed against the same driver's direct span path ("x_direct", whose frames
// alternate with the measured ones, in the same states but the direct one).
// That path is not the driver before the block loops, which was quicker:
// the speed against that driver is bench/raster_commit.sh's ratio. The last
// argument is the driver's thread count.
// Beside them a memset of the same page, the floor that no frame can beat.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/raster_scenes.h"

namespace {

const scenes::Scene &scene_of(int k) {
  static const scenes::Scene s[3] = {scenes::scattered(), scenes::fill(), scenes::match()};
  return s[k];
}

void frame(const scenes::Scene &s, const std::vector<uintptr_t> &t) {
  scenes::draw(s, t);
  PLXDRV_pageflip();
  benchmark::ClobberMemory();
}

void BM_scene(benchmark::State &state) {
  const scenes::Scene &s = scene_of(static_cast<int>(state.range(0)));
  const int bits = static_cast<int>(state.range(1));
  if (!scenes::open_page(bits)) {
    state.SkipWithError("no 800 x 600 mode");
    return;
  }
  const std::vector<uintptr_t> t = scenes::load_textures(s);
  PLXDRV_setstate(PLX_STATE_THREADS, state.range(2));
  // Each frame is followed by one of the direct span path, timed apart, so
  // that both meet the same load of the machine.
  using clock = std::chrono::steady_clock;
  clock::duration direct{};
  for (auto _ : state) {
    frame(s, t);
    state.PauseTiming();
    PLXDRV_setstate(PLX_STATE_DIRECT, 1);
    const auto start = clock::now();
    frame(s, t);
    direct += clock::now() - start;
    PLXDRV_setstate(PLX_STATE_DIRECT, 0);
    state.ResumeTiming();
  }
  const double before = static_cast<double>(state.iterations()) / std::chrono::duration<double>(direct).count();
  const double n = static_cast<double>(state.iterations());
  state.SetLabel(std::string(s.name) + "/" + std::to_string(bits) + "bit/" + std::to_string(state.range(2)) +
                 "thr");
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["Mtri/s"] = benchmark::Counter(n * static_cast<double>(s.triangles) / 1e6,
                                                benchmark::Counter::kIsRate);
  state.counters["Mpix/s"] = benchmark::Counter(n * s.pixels / 1e6, benchmark::Counter::kIsRate);
  state.counters["fps_direct"] = before;
  state.counters["x_direct"] = benchmark::Counter(n / before, benchmark::Counter::kIsRate);
  PLXDRV_restore();
}
BENCHMARK(BM_scene)
    ->ArgsProduct({{0, 1, 2}, {16, 32}, {1}})
    ->ArgsProduct({{0, 1, 2}, {16, 32}, {4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
