// The match frame at 800 x 600 on both driver paths (the rasterizer's
// hardware path at 32 bits, its software path at 8 bits), drawn by the
// render manager from frames recorded from a headless match (its camera and
// ball, tick by tick, as matchsim writes them) with the built render files;
// the manager's own step clocks give the milliseconds a frame of each
// module, so every module joins the figures as it is built.
// RENDER_BENCH_SHOTS=DIR also writes every 500th frame there as a TGA file.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "mosk/pc/filesys.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/thread.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/rm/rmball.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfade.h"
#include "pc/source/rm/rmmanager.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/mainprog.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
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

// The render files of the modules built so far, by their match-list names
// (set by the manager's resource step), from the built data tree.
// The players' models and kits, the stadium (its crowd, model and
// floodlights), the ad boards and the goals too; the corner flags, their
// timeline and the bottle; the set-play arrow.
const int kBuiltEntries[] = {RP_RESOURCE, 8,  9,  10, 11, 31, 32, 33, 34, 51, 52, 53, 54, 55, 56, 57, 58, 59,
                             73,          74, 39, 40, 41, 45, 46, 47, 48, 49, 50, 24, 25, 26, 13, 14, 15, 16, 17,
                             18,          19, 12, 23, 35, 27, 28, 29, 30, 60, 61, 62, 63, 64, 65, 66, 67, 69,
                             70,          71, 72, 20, 21, 22};
struct Files {
  std::vector<std::vector<uint8_t>> keep;
  bool load(std::string &error)
  {
    keep.reserve(std::size(kBuiltEntries));
    for (int entry : kBuiltEntries) {
      ResFileEntry *e = RESLISTgetEntry(entry);
      std::string path = std::string(RESLISTgetDirectory(e->folder)) + "/" + e->name;
      std::replace(path.begin(), path.end(), '\\', '/');
      path = path.substr(path.find('/') + 1); // below data/
      keep.push_back(builtFile(path));
      if (keep.back().empty()) {
        error = "no " + path + " in the built data";
        return false;
      }
      e->loaded = keep.back().data();
      e->size = int32_t(keep.back().size());
    }
    return true;
  }
  ~Files()
  {
    for (int e : kBuiltEntries) {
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

// The frame's camera and ball into the render state, as the per-frame
// update takes them from the camera system and the replay frame.
void takeFrame(const Frame &f, uint32_t orientation)
{
  MatchRenderState &b = *Render_state();
  for (int i = 0; i < 3; i++)
    b.camera[i] = float(f.camera[i]);
  b.cameraYaw = float(f.camera[3]) * kTwoPi / 65536.0f;
  b.cameraPitch = float(f.camera[4]) * -kTwoPi / 65536.0f;
  b.cameraFov = float(f.camera[5]) * kTwoPi / 65536.0f;
  Ball_takeFrame(f.ball, orientation);
}

int frameIndex;
void fadeEvents()
{
  // A fade out and back in every 400 frames, as around a replay.
  const int32_t duration = 30;
  if (frameIndex % 400 == 100)
    Event_broadcast(FADE_OUT_EVENT, &duration, sizeof duration);
  if (frameIndex % 400 == 160)
    Event_broadcast(FADE_IN_EVENT, &duration, sizeof duration);
}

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
    MAINmakeSaveDirs();                          // the match faces are written there at load
    return true;
  }();
  (void)started;
  T3D_openEngine();
  bindDriver(soft);
  DTEX_init(8 << 20);
  FEOPTinit();
  FEOPTset(FEOPTcurrent(), FEO_SCREENSIZE, 10);
  SYSsetSoftwareDriver(soft);
  RESLISTinstallMatchFiles();
  Match_settings()->weatherKind = 0;
  Match_settings()->lightPhase = 0;
  Event_reset();
  Clock_setPlaybackRate(1);
  Render_setupMatch();
  Render_loadResources();
  Files files;
  if (!files.load(error)) {
    state.SkipWithError(error.c_str());
    T3D_closeEngine();
    return;
  }
  Render_openModules();
  Render_loadTextures();
  Render_finishTextures();
  Render_state()->adBoards = 1; // as the match's first update sets it
  uint64_t before[RT_STEPS];
  std::memcpy(before, Render_stepTimes(), sizeof before);
  frameIndex = 0;
  long ballQueued = 0;
  for (auto _ : state) {
    const Frame &f = frames[size_t(frameIndex) % frames.size()];
    const uint32_t orientation = uint32_t(frameIndex * 2900) << 12 | uint32_t(frameIndex * 7 & 1023);
    takeFrame(f, orientation);
    fadeEvents();
    const auto start = std::chrono::steady_clock::now();
    Render_drawFrame();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ballQueued += Render_lastQueued() > 0;
    if (const char *dir = std::getenv("RENDER_BENCH_SHOTS"); dir && frameIndex % 500 == 250)
      shot(dir, soft);
    frameIndex++;
  }
  const double n = double(state.iterations());
  const uint64_t *after = Render_stepTimes();
  for (int step = 0; step < RT_STEPS; step++)
    state.counters[std::string(Render_stepName(step)) + "_ms"] = double(after[step] - before[step]) / 1e6 / n;
  state.counters["frames_with_ball"] = double(ballQueued) / n;
  // Which driver path the row's figures (pitch_ms among them) belong to.
  state.SetLabel(soft ? "software 8-bit" : "raster 32-bit");
  Render_closeModules();
  T3D_closeEngine();
}
BENCHMARK(BM_MatchFrame)->ArgName("soft")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
