// The front end's 2D drawing at 1024 x 768 x 16: a full-screen still and 60
// translucent pictures through the shape blitter, drawn whole, and redrawn
// by dirty rectangles when one picture moves a frame.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/fe/shpblit.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

const int W = 1024, H = 768, N = 60, PW = 64, PH = 48;

struct Scene {
  Window *win = nullptr;
  Shape *still = nullptr;
  Shape *pic = nullptr;
  int x[N], y[N];
  Scene()
  {
    MEM_initdefault();
    win = WINDOW_new(W, H, 16, 0);
    still = SHAPE_create(W, H, 16, 0);
    auto *s = reinterpret_cast<uint16_t *>(SHAPE_pixels(still));
    // The multiplication scatters the values, and the OR sets bits 0, 5 and 11, so no pixel is
    // zero.
    for (int i = 0; i < W * H; i++)
      s[i] = uint16_t(i * 2654435761u >> 16 | 0x0821);
    pic = SHAPE_create(PW, PH, 32, 0);
    auto *p = reinterpret_cast<uint32_t *>(SHAPE_pixels(pic));
    // Every ninth pixel gets 0xFF in its top byte and the rest 0xA0, so the picture mixes two
    // alpha values.
    for (int i = 0; i < PW * PH; i++)
      p[i] = (i % 9 ? 0xA0000000u : 0xFF000000u) | uint32_t(i * 40503u & 0xFFFFFF);
    for (int i = 0; i < N; i++) {
      // Ten columns and six rows: the last picture starts at 910, 620 and ends inside the 1024 x
      // 768 window.
      x[i] = (i % 10) * 100 + 10;
      y[i] = (i / 10) * 120 + 20;
    }
    WINDOW_set(win);
  }
  // The right and bottom edges are exclusive. The still is painted first, because translucent
  // pictures drawn over the old frame would blend with themselves. Pictures that miss the
  // rectangle are skipped.
  void draw(int l, int t, int r, int b)
  {
    SHPBLITsetClip(l, t, r, b);
    SHPBLITdraw(still, 0, 0);
    for (int i = 0; i < N; i++)
      if (x[i] < r && x[i] + PW > l && y[i] < b && y[i] + PH > t)
        SHPBLITdraw(pic, x[i], y[i]);
  }
};

Scene &scene()
{
  static Scene s;
  return s;
}

void BM_FullFrame2D(benchmark::State &state)
{
  Scene &s = scene();
  for (auto _ : state) {
    s.draw(0, 0, W, H);
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullFrame2D)->Unit(benchmark::kMillisecond);

void BM_DirtyFrameOneMoving(benchmark::State &state)
{
  Scene &s = scene();
  int f = 0;
  for (auto _ : state) {
    // The old place is saved before the move, since both the area left and the area entered must
    // be repainted.
    const int ox = s.x[0], oy = s.y[0];
    // x stays in 10 to 949, so the picture's last column is at most 1012.
    s.x[0] = 10 + (f++ * 7) % (W - PW - 20);
    FESHAPEresetDirty();
    // Dirty rectangles include their last row and column, hence the -1 here and the +1 when they
    // are drawn: x = 10 is stored as 10 to 73 and drawn with a right edge of 74. The drawing also
    // clamps them to the screen.
    FESHAPEaddDirtyRect(ox, oy, ox + PW - 1, oy + PH - 1);
    FESHAPEaddDirtyRect(s.x[0], s.y[0], s.x[0] + PW - 1, s.y[0] + PH - 1);
    int n;
    const FERect *r;
    FESHAPEgetDirtyRects(&n, &r);
    for (int i = 0; i < n; i++)
      s.draw(r[i].left > 0 ? r[i].left : 0, r[i].top > 0 ? r[i].top : 0, r[i].right + 1 < W ? r[i].right + 1 : W,
             r[i].bottom + 1 < H ? r[i].bottom + 1 : H);
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirtyFrameOneMoving)->Unit(benchmark::kMicrosecond);

} // namespace
