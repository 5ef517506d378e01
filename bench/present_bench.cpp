// Showing a page in the game window, once a frame: 8-bit pages through the
// palette and 16-bit pages, at the page's size and scaled to a desktop.
#include "host/host_window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

struct Page {
  std::vector<uint8_t> pixels;
  uint32_t palette[256];
  int pitch;
  Page(int w, int h, int bpp) : pixels(size_t(w) * h * bpp), pitch(w * bpp)
  {
    for (size_t i = 0; i < pixels.size(); i++)
      pixels[i] = uint8_t(i * 2654435761u >> 24);
    for (int i = 0; i < 256; i++)
      palette[i] = 0xFF000000u | uint32_t(i) * 0x010203u;
  }
};

void BM_present(benchmark::State &state)
{
  // Benchmarks never open a window on the desktop.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const int format = int(state.range(0));
  const bool fullscreen = state.range(1) != 0;
  void *w = HOST_windowcreate("present", 640, 480, fullscreen, false);
  if (!w) {
    state.SkipWithError("no window");
    return;
  }
  Page page(640, 480, format == HOST_PAGE_INDEX8 ? 1 : 2);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        HOST_windowpresent(w, page.pixels.data(), page.pitch, 640, 480, format, page.palette));
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
  HOST_windowdestroy(w);
}
BENCHMARK(BM_present)
    ->ArgNames({"format", "scaled"})
    ->Args({HOST_PAGE_INDEX8, 0})
    ->Args({HOST_PAGE_RGB565, 0})
    ->Args({HOST_PAGE_INDEX8, 1})
    ->Args({HOST_PAGE_RGB565, 1});

} // namespace
