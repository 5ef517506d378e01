// A front-end frame with a 3D backdrop scene at 800 x 600 x 16 through the
// project's rasterizer in its hardware class: the stadium interior (bm05)
// at night, the scene with the most models (pitch, four stands, the
// floodlight towers and their lamps), opened from the built scene file and
// models, its clock and cameras stepped and its models drawn each frame by
// DISPOBJdrawFrontEnd (the 20 ms floor's clock injected, so it never waits).
#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fescene3d.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/tm.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const int W = 800, H = 600;

uint32_t g_ms = 0;
uint32_t fakeClock() { return g_ms += 20; }
uint32_t g_tick = 0;
uint32_t sceneTicks() { return g_tick += 2; }  // 20 ms of a 100 Hz timer

Dispobj *reopen(const char *tag)
{
  FESCENEcloseScene(0);
  BackdropChoice c{};
  c.size = sizeof c;
  std::memcpy(c.firstSky, "sk20", 5);
  std::memcpy(c.sceneTag, tag, 4);
  c.lightPhase = 2;
  c.sceneFlags = 3;
  return FESCENEopenScene(&c);
}

// Opens the driver, the engine and the scene once: the benchmark's
// function runs more than once.
Dispobj *openScene(const char **why)
{
  static Dispobj *d = nullptr;
  static const char *failed = nullptr;
  static bool tried = false;
  if (tried) {
    *why = failed;
    return d;
  }
  tried = true;
  PRINT_init();
  THREAD_init(0);
  MEM_initdefault();
  FILESYS_init(0, 0, 0);
  if (!HOST_setcurrentdir(TAVO_BUILD_DIR "/game")) {
    *why = failed = "no install tree";
    return nullptr;
  }
  HIFILEinit();
  PLXDRV_setclass(0);
  if (PLXDRV_init() != 1) {
    *why = failed = "no rasterizer";
    return nullptr;
  }
  const PloxenAbout *a = PLXDRV_about();
  int mode = 0;
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == 16 && a->modes[m].width == W && a->modes[m].height == H)
      mode = int(m);
  if (!mode || PLXDRV_setvideomode(mode, 1, 0) != 1 || PLXDRV_window(2) != 1) {
    *why = failed = "no 800 x 600 x 16 page";
    return nullptr;
  }
  PLXDRV_bindentries();
  T3D_openEngine();
  T3D_useDriver(0, W, H, 16);
  TM_init(100, 512, 0);
  DISPOBJsetMappingSize(W, H);
  DISPOBJopenLists();
  DISPOBJsetTextureMode(1);
  DISPOBJsetFrameClock(fakeClock);
  DISPOBJshowPointer(0);
  FESCENEsetClockForTest(sceneTicks, 100);
  d = reopen("bm05");
  if (!d)
    *why = failed = "bm05 did not open";
  return d;
}

void BM_FrontEndSceneFrame(benchmark::State &state)
{
  const char *why = nullptr;
  Dispobj *d = openScene(&why);
  static const char *const tags[] = {"bm05", "bm00", "bm12", "bm17"};
  if (d && state.range(0) > 0)
    d = reopen(tags[state.range(0) & 3]);
  if (!d) {
    state.SkipWithError(why);
    return;
  }
  for (auto _ : state) {
    DISPOBJbeginFrame();
    DISPOBJqueue(d);
    DISPOBJdrawFrontEnd();
    PLXDRV_sync(0);
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrontEndSceneFrame)->Arg(0)->Unit(benchmark::kMillisecond);
// Others for comparison: the cup, the aircraft in flight, the stadium's approach.
BENCHMARK(BM_FrontEndSceneFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
