// The match frame's render modules at 800 x 600 on both driver paths (the
// rasterizer's hardware path at 32 bits, its software path at 8 bits):
// frames recorded from a headless match (its camera and ball, tick by
// tick, as matchsim writes them) drawn with the built ball files; each
// module timed apart and reported in milliseconds a frame. The modules are
// a table in draw order, so the rest of the frame joins it as it is built.
// RENDER_BENCH_SHOTS=DIR also writes every 500th frame there as a TGA file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/rm/rmball.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfade.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/shell/hifile.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kTwoPi = 6.283185307f;

struct Frame {
  int32_t camera[6]; // x, y, z, yaw, pitch, half field of view (65536 a turn)
  int32_t ball[3];
};

// A match's camera and ball every tick, written by matchsim; one frame
// every second tick (a displayed frame at 30 ticks a second runs 15 frames
// a second of play at the least, so this is the denser case).
std::vector<Frame> recordedFrames(std::string &error)
{
  const std::string path = TAVO_BUILD_DIR "/bench/render_frames.txt";
  const std::string cmd = TAVO_BUILD_DIR "/tools/matchsim --seed 7 --half 2 --camera " + path + " > /dev/null 2>&1";
  std::vector<Frame> frames;
  if (std::system(cmd.c_str()) != 0) {
    error = "matchsim failed (is the data built?)";
    return frames;
  }
  std::ifstream in(path);
  std::string line;
  for (int n = 0; std::getline(in, line);) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream s(line);
    long v[12];
    int got = 0;
    while (got < 12 && s >> v[got])
      got++;
    if (got < 12 || n++ % 2)
      continue;
    Frame f;
    for (int i = 0; i < 6; i++)
      f.camera[i] = int32_t(v[3 + i]);
    for (int i = 0; i < 3; i++)
      f.ball[i] = int32_t(v[9 + i]);
    frames.push_back(f);
  }
  if (frames.empty())
    error = "no frames in " + path;
  return frames;
}

// A built match file without its check trailer, as the loader hands it over.
std::vector<uint8_t> builtFile(const std::string &path)
{
  std::ifstream in(TAVO_BUILD_DIR "/game/data/" + path, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (b.size() > 8 && !std::memcmp(&b[b.size() - 8], "\0cRC", 4))
    b.resize(b.size() - 8);
  return b;
}

struct Files {
  std::vector<std::vector<uint8_t>> keep;
  void put(int entry, const std::string &path)
  {
    keep.push_back(builtFile(path));
    RESLISTgetEntry(entry)->loaded = keep.back().data();
    RESLISTgetEntry(entry)->size = int32_t(keep.back().size());
  }
  ~Files()
  {
    for (int e : {BALL_LOW_MODEL, BALL_HIGH_MODEL, BALL_SHAPES, BALL_LAYOUT}) {
      RESLISTgetEntry(e)->loaded = nullptr;
      RESLISTgetEntry(e)->size = 0;
    }
  }
};

void bindDriver(bool soft)
{
  const int bits = soft ? 8 : 32;
  PLXDRV_setclass(soft);
  PLXDRV_init();
  const PloxenAbout *a = PLXDRV_about();
  int mode = 0;
  for (uint32_t m = 1; m <= a->nmodes; ++m)
    if (a->modes[m].bits == bits && a->modes[m].width == kWidth && a->modes[m].height == kHeight)
      mode = int(m);
  PLXDRV_setvideomode(mode, 1, soft ? 0 : 1);
  PLXDRV_bindentries();
  CLIP_sethooks(nullptr);
  PLXDRV_window(2);
  GRAPH_setdisplaysize(kWidth, kHeight);
  T3D_useDriver(soft, kWidth, kHeight, bits);
}

// The frame's camera as the render records take it from the camera.
void placeCamera(const Frame &f)
{
  T3D_selectCamera(0);
  T3D_setCameraPosition(float(f.camera[0]), float(f.camera[1]), float(f.camera[2]));
  T3D_setCameraAngles(float(f.camera[4]) * -kTwoPi / 65536.0f, float(f.camera[3]) * kTwoPi / 65536.0f, 0);
  T3D_setCameraFov(float(f.camera[5]) * kTwoPi / 65536.0f);
  T3D_setCameraViewport(float(kWidth), float(kHeight), 0, 0);
  T3D_setCameraDepthRange(1.0f, 64000.0f);
  T3D_setCameraAspect(float(kHeight * 640) / float(kWidth * 480));
  // Every light slot the ball may use takes the frame's light direction.
  for (int slot = 0; slot <= 24; slot++) {
    T3D_selectLight(slot);
    T3D_setLightSlotDirection(60.3f, 60.2f, 110.0f);
  }
  T3D_selectLight(0);
  T3D_applyCamera();
}

int frameIndex;
long ballQueued;
void fadeEvents()
{
  // A fade out and back in every 400 frames, as around a replay.
  const int32_t duration = 30;
  if (frameIndex % 400 == 100)
    Event_broadcast(FADE_OUT_EVENT, &duration, sizeof duration);
  if (frameIndex % 400 == 160)
    Event_broadcast(FADE_IN_EVENT, &duration, sizeof duration);
}

struct Module {
  const char *name;
  void (*draw)();
};
// The frame in draw order.
const Module kModules[] = {
    {"pitch_ms", [] {
       PitchRender_updateTextures();
       Pitch_draw();
     }},
    {"shadow_ms", [] { Ball_drawShadow(); }},
    {"ball_ms", [] {
       Ball_draw();
       ballQueued += T3D_queueCount() > 0;
     }},
    {"queue_ms", [] { T3D_flushQueue(); }},
    {"fade_ms", [] {
       fadeEvents();
       Fade_draw();
     }},
};
constexpr int kModuleCount = int(sizeof kModules / sizeof kModules[0]);

// The page as a TGA file (RENDER_BENCH_SHOTS=DIR: every 500th frame), to look at.
void shot(const char *dir, bool soft)
{
  std::vector<uint8_t> raw(size_t(kWidth) * kHeight * 4);
  PLXDRV_readrect(0, 0, kWidth, kHeight, raw.data());
  std::vector<uint8_t> t(18, 0);
  t[2] = 2;
  t[12] = kWidth & 255;
  t[13] = kWidth >> 8;
  t[14] = kHeight & 255;
  t[15] = kHeight >> 8;
  t[16] = 24;
  t[17] = 0x20;
  for (int i = 0; i < kWidth * kHeight; i++) {
    uint32_t px;
    if (soft)
      px = Pal8_getColour(raw[size_t(i)]);
    else
      std::memcpy(&px, &raw[size_t(i) * 4], 4);
    t.push_back(uint8_t(px));
    t.push_back(uint8_t(px >> 8));
    t.push_back(uint8_t(px >> 16));
  }
  char name[256];
  std::snprintf(name, sizeof name, "%s/%s_%05d.tga", dir, soft ? "soft" : "raster", frameIndex);
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(t.data()), std::streamsize(t.size()));
}

void BM_MatchFrame(benchmark::State &state)
{
  const bool soft = state.range(0) != 0;
  static std::string error;
  static const std::vector<Frame> frames = recordedFrames(error);
  if (frames.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  MEM_initdefault();
  static const bool started = [] {
    THREAD_init(0);
    FILESYS_init(0, 0, 0);
    HIFILEaddSearchPath(TAVO_BUILD_DIR "/game"); // the pitch's files are read by name
    return true;
  }();
  (void)started;
  T3D_openEngine();
  bindDriver(soft);
  DTEX_init(8 << 20);
  RESLISTinstallMatchFiles();
  RenderDetailInput in{};
  in.software = soft;
  in.mhz = 500;
  in.physKb = 131072;
  in.textureKb = 16384;
  in.detailOption = 100;
  in.sizeOption = 10;
  in.screenWidth = kWidth;
  in.screenHeight = kHeight;
  in.pal8 = soft;
  Render_decideDetail(in);
  Files files;
  files.put(BALL_LOW_MODEL, "enviro/lball.t3d");
  files.put(BALL_HIGH_MODEL, "enviro/hball.t3d");
  files.put(BALL_SHAPES, "enviro/90ball.fsh");
  files.put(BALL_LAYOUT, "enviro/ball.tpl");
  Event_reset();
  Clock_setPlaybackRate(1);
  const uint32_t sky = 0xFF5080C0u;
  Pal8_init();
  Pal8_addColours(1, &sky); // the sky's colour is kept in the 8-bit palette
  TM_init(80, 600, 1);
  Ball_open();
  Fade_open();
  Pitch_open(1, 0.0f, 0, 1);
  Pal8_build();
  TM_createTextures();
  CopyMipMap();
  Pal8_activate();
  // The first prepare releases and uploads every page once; a frame's
  // prepare then finds nothing to do.
  T3D_prepareTextures();
  T3D_useMainLight(1);
  T3D_setShading(1);
  double ms[kModuleCount] = {};
  frameIndex = 0;
  ballQueued = 0;
  for (auto _ : state) {
    const Frame &f = frames[size_t(frameIndex) % frames.size()];
    const uint32_t orientation = uint32_t(frameIndex * 2900) << 12 | uint32_t(frameIndex * 7 & 1023);
    Ball_takeFrame(f.ball, orientation);
    placeCamera(f);
    T3D_prepareTextures();
    T3D_beginFrame();
    PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, soft ? Pal8_nearestIndex(sky) : intptr_t(sky));
    PLXDRV_clearwindow();
    T3D_setDepthBuffer(!soft);
    double total = 0;
    for (int m = 0; m < kModuleCount; m++) {
      const auto start = std::chrono::steady_clock::now();
      kModules[m].draw();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ms[m] += s * 1000;
      total += s;
    }
    if (const char *dir = std::getenv("RENDER_BENCH_SHOTS"); dir && frameIndex % 500 == 250)
      shot(dir, soft);
    state.SetIterationTime(total);
    frameIndex++;
  }
  const double n = double(state.iterations());
  for (int m = 0; m < kModuleCount; m++)
    state.counters[kModules[m].name] = ms[m] / n;
  state.counters["frames_with_ball"] = double(ballQueued) / n;
  Fade_close();
  Ball_close();
  Pitch_close();
  TM_shutdown();
  Pal8_close();
  T3D_closeEngine();
}
BENCHMARK(BM_MatchFrame)->ArgName("soft")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
