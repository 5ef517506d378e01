// A front-end frame of display objects at 1024 x 768 x 16: a full-screen
// still and 60 translucent pictures queued each frame and drawn by
// DISPOBJdrawFrontEnd with the 20 ms floor's clock injected (each reading
// 20 ms on, so the floor never waits). 2D mode: nothing changed, one picture
// moving, and everything redrawn; texture mode through the project's
// rasterizer in its hardware class (the pictures untextured quads: the
// front end's texture pages are not made here).
#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/t3d/t3d.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

const int W = 1024, H = 768, N = 60, PW = 64, PH = 48;

uint32_t g_ms = 0;
// Time moves only when it is read, 20 ms a reading, so two successive readings are always a full
// frame floor apart.
uint32_t fakeClock() { return g_ms += 20; }

struct Scene {
  Window *win = nullptr;
  Dispobj *still = nullptr;
  Dispobj *pics[N] = {};
  Shape *stillShape = nullptr, *picShape = nullptr;
  int frame = 0;
  Scene()
  {
    MEM_initdefault();
    DISPOBJsetMappingSize(W, H);
    T3D_useDriver(1, W, H, 16);
    win = WINDOW_new(W, H, 16, 0);
    stillShape = SHAPE_create(W, H, 16, 0);
    auto *s = reinterpret_cast<uint16_t *>(SHAPE_pixels(stillShape));
    for (int i = 0; i < W * H; i++)
      s[i] = uint16_t(i * 2654435761u >> 16 | 0x0821);
    picShape = SHAPE_create(PW, PH, 32, 0);
    picShape->hotx = 2; // through the blender
    auto *p = reinterpret_cast<uint32_t *>(SHAPE_pixels(picShape));
    for (int i = 0; i < PW * PH; i++)
      p[i] = (i % 9 ? 0xA0000000u : 0xFF000000u) | uint32_t(i * 40503u & 0xFFFFFF);
  }
  static void give(Dispobj *d, Shape *shape)
  {
    // Both pointers name the same shape, which the scene owns and all 60 pictures share. close has
    // to clear them before the lists go.
    d->shape.source = d->shape.rendered = shape;
    std::strcpy(d->shape.file, "benc");
    // Sizes are converted to a layout 928 units wide: 64 pixels become 58 units. The height is
    // scaled by the width's ratio too, which keeps the proportions, so 48 pixels become 43.5.
    d->width = float(shape->width) * 928.0f / W;
    d->height = float(shape->height) * 928.0f / W;
  }
  void open(bool texture)
  {
    // Each run starts from freshly opened lists, whatever state the lists were in before.
    DISPOBJcloseLists();
    DISPOBJopenLists();
    DISPOBJsetTextureMode(texture);
    DISPOBJsetDrawTarget(win);
    DISPOBJsetFrameClock(fakeClock);
    DISPOBJshowPointer(0);
    still = DISPOBJcreateShape(nullptr, "stil", 0, 0);
    give(still, stillShape);
    // The offset undoes the display origin; dividing by the scale turns it into the objects' own
    // units.
    still->y = -DISPOBJgetOriginY() / DISPOBJgetScale();
    for (int i = 0; i < N; i++) {
      pics[i] = DISPOBJcreateShape(nullptr, "pict", float((i % 10) * 90 + 10), float((i / 10) * 110 + 20));
      give(pics[i], picShape);
    }
    WINDOW_set(win);
  }
  void queue()
  {
    DISPOBJbeginFrame();
    DISPOBJqueue(still);
    for (Dispobj *d : pics)
      DISPOBJqueue(d);
  }
  void close()
  {
    // the pictures belong to the scene, not to the objects
    for (int i = 0; i < DISPOBJobjectCount(); i++)
      DISPOBJobjectAt(i)->shape.source = DISPOBJobjectAt(i)->shape.rendered = nullptr;
    DISPOBJcloseLists();
    DISPOBJsetDrawTarget(nullptr);
    DISPOBJsetFrameClock(nullptr);
  }
};

Scene &scene()
{
  static Scene s;
  return s;
}

void run2D(benchmark::State &state, int kind)
{
  Scene &s = scene();
  s.open(false);
  // One frame is drawn before timing starts, so the loop measures changes against a screen that is
  // already painted.
  s.queue();
  DISPOBJdrawFrontEnd();
  for (auto _ : state) {
    // Kind 0 leaves everything in place, kind 1 moves the first picture and kind 2 marks the whole
    // screen dirty. The frame number belongs to the shared scene, so the movement carries on from
    // one run to the next, with x between 10 and 809.
    if (kind == 1)
      s.pics[0]->x = float(10 + (s.frame++ * 7) % 800);
    s.queue();
    // The rectangle is added after the frame has begun and its objects are queued, just before the
    // draw that is to use it.
    if (kind == 2)
      FESHAPEaddDirtyRect(0, 0, W, H);
    DISPOBJdrawFrontEnd();
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  s.close();
}

void BM_FrontEnd2DNothingChanged(benchmark::State &state) { run2D(state, 0); }
void BM_FrontEnd2DOneMoving(benchmark::State &state) { run2D(state, 1); }
void BM_FrontEnd2DFullRedraw(benchmark::State &state) { run2D(state, 2); }
BENCHMARK(BM_FrontEnd2DNothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontEnd2DOneMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontEnd2DFullRedraw)->Unit(benchmark::kMillisecond);

void BM_FrontEndTextureMode(benchmark::State &state)
{
  // The class is chosen before the rasterizer is initialized.
  PLXDRV_setclass(0);
  if (PLXDRV_init() != 1) {
    state.SkipWithError("no rasterizer");
    return;
  }
  const PloxenAbout *a = PLXDRV_about();
  int mode = 0;
  // Modes are counted from 1 and the bound is inclusive, which leaves 0 free to mean that none
  // fits. The loop does not stop at a match, so the last fitting mode wins.
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == 16 && a->modes[m].width == W && a->modes[m].height == H)
      mode = int(m);
  // The tests run from left to right and stop at the first failure, so no mode is set without a
  // match and no window is asked for unless the mode was accepted.
  if (!mode || PLXDRV_setvideomode(mode, 1, 0) != 1 || PLXDRV_window(2) != 1) {
    state.SkipWithError("no 1024 x 768 x 16 page");
    return;
  }
  PLXDRV_bindentries();
  T3D_useDriver(0, W, H, 16);
  Scene &s = scene();
  s.open(true);
  for (auto _ : state) {
    s.pics[0]->x = float(10 + (s.frame++ * 7) % 800);
    s.queue();
    DISPOBJdrawFrontEnd();
    // The sync is inside the loop, so its cost counts in each frame's time.
    PLXDRV_sync(0);
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // The objects are closed while the driver's entries are still bound; only then is the table
  // emptied.
  s.close();
  PLOXEN_entries = PloxenEntryTable{};
  // The scene's constructor selects driver 1 just once, so it is selected again here for any 2D
  // run that follows.
  T3D_useDriver(1, W, H, 16);
}
BENCHMARK(BM_FrontEndTextureMode)->Unit(benchmark::kMillisecond);

} // namespace
