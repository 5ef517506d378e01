// The render manager on the project's rasterizer, on the hardware path at 32
// bits and the software path at 8: the first frame after the modules open is
// black, later frames are cleared to the sky colour; on the software path a
// smaller screen size leaves a black border and clears the page whole once;
// screenshots take the first free number and go on from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/soft/plxdrv.h"
#include "drivers/soft/plxdrv_bind.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmmanager.h"
#include "pc/source/shell/mainprog.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "tests/support/test_support.h"

namespace {

constexpr int W = 512, H = 384;
// The sky drawn from the built sky files: blue above all, neither black
// nor the colour the page held before.
bool skyLike(uint32_t c)
{
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return c != 0xFF000000u && c != 0xFF102030u && b > r && b > g;
}
// Drawn by the frame: neither black nor the colour the page held before.
bool drawn(uint32_t c) { return c != 0xFF000000u && c != 0xFF102030u; }
const char kParams[] = "clear day sky argbtop ff4080c0";

int clears = 0;
PloxenVoidFn realClear = nullptr;
void countingClear()
{
  clears++;
  realClear();
}
int frames = 0;
// The built files the modules open: the ball, misc page and trophy, the sky,
// the players' models, and the stadium with its crowd and floodlights, the ad
// boards and the goals, the corner flags with their timeline and the bottle,
// the set-play arrow, and the kits.
const int kBuiltEntries[] = {8,  9,  10, 11, 31, 32, 33, 34, 51, 52, 53, 54, 55, 56, 57, 58, 59, 73,
                             74, 39, 40, 41, 45, 46, 47, 48, 49, 50, 24, 25, 26, 13, 14, 15, 16, 17, 18, 19,
                             12, 23, 35, 27, 28, 29, 30, 60, 61, 62, 63, 64, 65, 66, 67, 69, 70, 71, 72, 20, 21, 22};

class RenderManager : public testing::TestWithParam<int> {
protected:
  void SetUp() override
  {
    static const bool started = [] {
      MEM_initdefault();
      THREAD_init(0);
      FILESYS_init(0, 0, 0);
      return true;
    }();
    (void)started;
    saved_ = PLOXEN_entries;
    T3D_openEngine();
    const int bits = GetParam();
    PLXDRV_setclass(bits == 8);
    ASSERT_EQ(PLXDRV_init(), 1);
    const PloxenAbout *a = PLXDRV_about();
    int mode = 0;
    for (uint32_t m = 1; m <= a->nmodes; ++m)
      if (a->modes[m].bits == bits && a->modes[m].width == W && a->modes[m].height == H)
        mode = int(m);
    ASSERT_NE(mode, 0);
    ASSERT_EQ(PLXDRV_setvideomode(mode, 1, bits == 8 ? 0 : 1), 1);
    PLXDRV_bindentries();
    CLIP_sethooks(nullptr);
    ASSERT_EQ(PLXDRV_window(2), 1);
    PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, bits == 8 ? 7 : intptr_t(0xFF102030u));
    PLXDRV_clearwindow();  // something other than black and the sky
    GRAPH_setdisplaysize(W, H);
    T3D_useDriver(bits == 8, W, H, bits);
    realClear = PLOXEN_entries.clearwindow;
    PLOXEN_entries.clearwindow = countingClear;
    clears = frames = 0;
    Render_setFrameHook([] { frames++; });
    DTEX_init(8 << 20);
    FEOPTinit();
    SYSsetSoftwareDriver(bits == 8);
    RESLISTinstallMatchFiles();
    ResFileEntry *e = RESLISTgetEntry(RP_RESOURCE);
    e->loaded = const_cast<char *>(kParams);
    e->size = int32_t(sizeof kParams - 1);
    Match_settings()->weatherKind = 0;
    Match_settings()->lightPhase = 0;
  }
  void TearDown() override
  {
    Render_closeModules();
    for (int entry : kBuiltEntries) {
      RESLISTgetEntry(entry)->loaded = nullptr;
      RESLISTgetEntry(entry)->size = 0;
    }
    files_.clear();
    Render_setFrameHook(nullptr);
    RESLISTgetEntry(RP_RESOURCE)->loaded = nullptr;
    RESLISTgetEntry(RP_RESOURCE)->size = 0;
    T3D_closeEngine();
    PLOXEN_entries = saved_;
  }
  void open(int size)
  {
    FEOPTset(FEOPTcurrent(), FEO_SCREENSIZE, uint32_t(size));
    Render_setupMatch();
    // The pitch's files and the face library are read by name from the
    // built data.
    HIFILEaddSearchPath((tavotest::build_dir() + "/game").c_str());
    MAINmakeSaveDirs(); // the match faces are written there at load
    Render_loadResources();
    // The ball's, the misc page's and the trophy's files as the builder
    // wrote them (their names are set by the resource step above).
    for (int entry : kBuiltEntries) {
      ResFileEntry *e = RESLISTgetEntry(entry);
      std::string path = tavotest::build_dir() + "/game/" + RESLISTgetDirectory(e->folder) + "/" + e->name;
      std::replace(path.begin(), path.end(), '\\', '/');
      files_.push_back(tavotest::read_file(path));
      ASSERT_FALSE(files_.back().empty()) << path;
      e->loaded = files_.back().data();
      e->size = int32_t(files_.back().size());
    }
    Render_openModules();
    ASSERT_TRUE(Render_modulesOpen());
    Render_loadTextures();
    Render_finishTextures();
  }
  void frame()
  {
    Render_updateFromMatch();
    Render_drawFrame();
  }
  // The page as ARGB.
  std::vector<uint32_t> page()
  {
    const bool eight = GetParam() == 8;
    std::vector<uint8_t> raw(size_t(W) * H * 4);
    PLXDRV_window(2);
    PLXDRV_readrect(0, 0, W, H, raw.data());
    std::vector<uint32_t> out(size_t(W) * H);
    for (size_t i = 0; i < out.size(); i++) {
      if (eight)
        out[i] = Pal8_getColour(raw[i]) | 0xFF000000u;
      else
      {
        std::memcpy(&out[i], &raw[i * 4], 4);
        out[i] |= 0xFF000000u;
      }
    }
    return out;
  }
  PloxenEntryTable saved_{};
  std::deque<std::vector<uint8_t>> files_;  // deque: entries keep their blocks as it grows
};

TEST_P(RenderManager, FirstFrameBlackThenTheSky)
{
  open(10);
  frame();
  EXPECT_EQ(frames, 1);
  std::vector<uint32_t> p = page();
  size_t black = 0;
  for (uint32_t c : p)
    black += c == 0xFF000000u;
  EXPECT_EQ(black, p.size());
  frame();
  p = page();
  for (int x = 0; x < W; x++)
    ASSERT_TRUE(skyLike(p[size_t(x)])) << x << " " << std::hex << p[size_t(x)];  // the top row
  EXPECT_TRUE(drawn(p[size_t(H / 2) * W + W / 2]));
  EXPECT_EQ(frames, 2);
}

TEST_P(RenderManager, SmallerScreenLeavesABlackBorderClearedWholeOnce)
{
  open(5);
  const RenderDetail &d = Render_detail();
  const bool soft = GetParam() == 8;
  clears = 0;
  for (int i = 0; i < 3; i++)
    frame();
  std::vector<uint32_t> p = page();
  const auto at = [&](int x, int y) { return p[size_t(y) * W + size_t(x)]; };
  if (soft) {
    ASSERT_LT(d.viewWidth, W);
    EXPECT_EQ(clears, 1);  // the software page is cleared only for the border
    EXPECT_EQ(at(0, 0), 0xFF000000u);
    EXPECT_EQ(at(W - 1, H - 1), 0xFF000000u);
    EXPECT_EQ(at(d.viewX - 1, H / 2), 0xFF000000u);
    EXPECT_TRUE(drawn(at(d.viewX, H / 2)));
    EXPECT_EQ(at(W / 2, d.viewY - 1), 0xFF000000u);
    EXPECT_TRUE(skyLike(at(W / 2, d.viewY)));
    EXPECT_TRUE(drawn(at(d.viewX + d.viewWidth - 1, d.viewY + d.viewHeight - 1)));
    EXPECT_EQ(at(d.viewX + d.viewWidth, H / 2), 0xFF000000u);
  } else {
    // A hardware driver always draws the whole screen.
    EXPECT_EQ(d.viewWidth, W);
    EXPECT_TRUE(skyLike(at(0, 0)));
  }
}

TEST_P(RenderManager, ScreenshotsTakeTheFirstFreeNumberAndGoOn)
{
  open(10);
  frame();
  frame();
  const std::string dir = tavotest::temp_root() + "/shots" + std::to_string(GetParam());
  std::filesystem::create_directories(dir);
  tavotest::write_file(dir + "/QORVPC00.TGA", {1});
  tavotest::write_file(dir + "/QORVPC01.TGA", {1});
  EXPECT_EQ(std::string(Render_screenshot(dir.c_str())), dir + "/QORVPC02.TGA");
  const std::vector<uint8_t> tga = tavotest::read_file(dir + "/QORVPC02.TGA");
  ASSERT_GT(tga.size(), 18u);
  EXPECT_EQ(tga[12] | tga[13] << 8, W);
  std::filesystem::remove(dir + "/QORVPC02.TGA");
  EXPECT_EQ(std::string(Render_screenshot(dir.c_str())), dir + "/QORVPC03.TGA");
}

INSTANTIATE_TEST_SUITE_P(Drivers, RenderManager, testing::Values(32, 8),
                         [](const testing::TestParamInfo<int> &i) { return i.param == 8 ? "Soft8" : "Raster32"; });

} // namespace
