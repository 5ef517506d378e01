// Blits of a 256 x 256 shape into 640 x 480 windows of 16 and 32 bits:
// plain, keyed, stretched (to 320 x 320) and blended, in pixels per second,
// beside a memcpy of the same bytes.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/window.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Scene {
  Window *window;
  Shape *shape;
};

// A shape of the window's own format with some see-through pixels.
Scene setup(int depth)
{
  static bool heap = MEM_initdefault() > 0;
  (void)heap;
  Scene s{WINDOW_new(640, 480, depth, 0), SHAPE_create(256, 256, depth == 16 ? 16 : 32, 0)};
  std::memset(s.window->pixels, 0x40, size_t(s.window->pitch) * 480);
  uint8_t *p = SHAPE_pixels(s.shape);
  const int bytes = SHAPE_rowbytes(s.shape) * 256;
  for (int i = 0; i < bytes; i++)
    p[i] = uint8_t(i * 37 >> 3);
  WINDOW_set(s.window);
  return s;
}

void done(Scene &s)
{
  WINDOW_destroy(s.window);
  MEM_free(s.shape);
}

template <void (*Draw)(Shape *)> void run(benchmark::State &state, int depth, int64_t pixels)
{
  Scene s = setup(depth);
  for (auto _ : state) {
    Draw(s.shape);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  done(s);
}

void plain(Shape *s) { SHAPE_draw(s, 100, 100); }
void keyed(Shape *s) { SHAPE_drawkeyed(s, 100, 100); }
void stretched(Shape *s) { SHAPE_stretchxy(s, 100, 100, 320, 320); }
void blended(Shape *s) { SHAPE_drawblend(s, 100, 100); }

void BM_Draw16(benchmark::State &st) { run<plain>(st, 16, 65536); }
void BM_Draw32(benchmark::State &st) { run<plain>(st, 32, 65536); }
void BM_Keyed16(benchmark::State &st) { run<keyed>(st, 16, 65536); }
void BM_Keyed32(benchmark::State &st) { run<keyed>(st, 32, 65536); }
void BM_Stretch16(benchmark::State &st) { run<stretched>(st, 16, 320 * 320); }
void BM_Stretch32(benchmark::State &st) { run<stretched>(st, 32, 320 * 320); }
void BM_Blend16(benchmark::State &st) { run<blended>(st, 16, 65536); }
void BM_Blend32(benchmark::State &st) { run<blended>(st, 32, 65536); }

// The same rows by memcpy: the ceiling of a plain blit.
void BM_MemcpyRows32(benchmark::State &state)
{
  std::vector<uint8_t> src(256 * 1024), dst(480 * 2560);
  for (auto _ : state) {
    for (int y = 0; y < 256; y++)
      std::memcpy(dst.data() + (100 + y) * 2560 + 400, src.data() + y * 1024, 1024);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}

BENCHMARK(BM_Draw16);
BENCHMARK(BM_Draw32);
BENCHMARK(BM_Keyed16);
BENCHMARK(BM_Keyed32);
BENCHMARK(BM_Stretch16);
BENCHMARK(BM_Stretch32);
BENCHMARK(BM_Blend16);
BENCHMARK(BM_Blend32);
BENCHMARK(BM_MemcpyRows32);

} // namespace

BENCHMARK_MAIN();
