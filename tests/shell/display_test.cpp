// ctest-labels: threads
// Display modes and driver choice: the resolution setting, the software
// driver's modes, mode changes and the cursor hide from another thread.
#include <gtest/gtest.h>

#include "host/host_settings.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/shell/display.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/shell/feopt.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

TEST(Display, ResolutionTextIsValidated)
{
  struct Case {
    const char *text;
    bool ok;
    int w, h;
  };
  const Case cases[] = {{"800x600", true, 800, 600},   {"4096x4096", true, 4096, 4096}, {"4097x600", false, 0, 0},
                        {"0x600", false, 0, 0},         {"-640x480", false, 0, 0},      {"640", false, 0, 0},
                        {"640x480junk", false, 0, 0},   {"99999999999x1", false, 0, 0}, {"", false, 0, 0}};
  for (const Case &c : cases) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(SYSparseResolution(c.text, &w, &h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    } else {
      EXPECT_EQ(w, -1) << c.text;
    }
  }
}

TEST(Display, ModesOfTheTwoDrivers)
{
  SYSresetDisplay();
  SYSsetSoftwareDriver(0);
  SYSreadResolution();
  EXPECT_EQ(SYSdisplayMode(1)->width, 640);
  EXPECT_EQ(SYSdisplayMode(1)->depth, 16);
  EXPECT_EQ(SYSdisplayMode(1)->depthBuffer, 16);
  SYSsetSoftwareDriver(1);
  SYSreadResolution();
  EXPECT_EQ(SYSdisplayMode(1)->depth, 8);
  EXPECT_EQ(SYSdisplayMode(1)->depthBuffer, 0);
  EXPECT_EQ(SYSdisplayMode(0)->depthBuffer, 0);

  // The software driver takes the match size from the options record.
  FEOPTinit();
  FEOPTset(FEOPTcurrent(), FEO_RESOLUTION, 2);
  EXPECT_EQ(SYSsetDisplayMode(0), 1);
  EXPECT_EQ(SYSsetDisplayMode(0), 0);  // already current
  EXPECT_EQ(SYSsetDisplayMode(1), 1);
  int w = 0, h = 0;
  SYScurrentSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(SYSgetUvTest(), 0);
  EXPECT_EQ(SYSdisplayCaps()->word[9], 0x404);
  EXPECT_EQ(SYSisDisplayLost(), 0);
}

TEST(Display, ResolutionSettingReachesTheMatchMode)
{
  struct Case {
    const char *value;
    int w, h;
  };
  const Case cases[] = {{"1024x768", 1024, 768}, {"5000x600", 640, 480}, {"0x0", 640, 480}, {"wide", 640, 480}};
  for (const Case &c : cases) {
    SYSresetDisplay();
    SYSsetSoftwareDriver(0);
    ASSERT_TRUE(HOST_settingswrite("Ploxen Resolution", c.value));
    SYSreadResolution();
    EXPECT_EQ(SYSdisplayMode(1)->width, c.w) << c.value;
    EXPECT_EQ(SYSdisplayMode(1)->height, c.h) << c.value;
    EXPECT_EQ(SYSdisplayMode(0)->width, 640) << c.value;
  }
}

// PLOXEN_DRIVERNAME opens another driver than the setting names: the match's
// modes follow the driver that opened (a rasterizer chosen over the
// software setting would otherwise get the software driver's 8-bit pages).
TEST(Display, TheDriverThatOpenedChoosesTheModes)
{
  struct Case {
    const char *setting, *env;
    int software, depth;
  };
  const Case cases[] = {{"plxsoft", PLOXEN_HARD_DRIVER PLOXEN_DRIVER_SUFFIX, 0, 16},
                        {"plxraster", PLOXEN_SOFT_DRIVER PLOXEN_DRIVER_SUFFIX, 1, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.env);
    PLOXEN_reset();
    SYSresetDisplay();
    PLOXEN_setfolder((tavotest::build_dir() + "/game").c_str());
    ASSERT_TRUE(HOST_settingswrite("Ploxen Driver", c.setting));
    setenv("PLOXEN_DRIVERNAME", c.env, 1);
    EXPECT_EQ(SYSselectDriver(), 1);
    unsetenv("PLOXEN_DRIVERNAME");
    EXPECT_EQ(SYSisSoftwareDriver(), c.software);
    SYSreadResolution();
    EXPECT_EQ(SYSdisplayMode(1)->depth, c.depth);
    PLOXEN_reset();
  }
  HOST_settingswrite("Ploxen Driver", "");
  SYSresetDisplay();
}

TEST(Display, ProbeOfTheHardwareClassDriver)
{
  // The installation's hardware-class rasterizer, loaded from the game folder.
  PLOXEN_reset();
  PLOXEN_setfolder((tavotest::build_dir() + "/game").c_str());
  ASSERT_EQ(PLOXEN_open(PLOXEN_HARD_DRIVER PLOXEN_DRIVER_SUFFIX), 1);
  SYSresetDisplay();
  SYSsetSoftwareDriver(0);
  SYSprobeDisplay();
  const DisplayCaps &c = *SYSdisplayCaps();
  EXPECT_EQ(c.word[0], 0);
  EXPECT_EQ(c.word[4], 4);
  EXPECT_EQ(uint32_t(c.word[5]), MEM_totalphys() / 1024u);  // KiB
  EXPECT_EQ(c.word[6], int32_t(PLOXEN_entries.about()->texturememory / 1024));
  EXPECT_EQ(c.word[7], 2);  // not a 3dfx identification
  EXPECT_EQ(c.word[8], 6);
  // 15- and 16-bit modes and all five sizes.
  EXPECT_EQ(c.word[9], 1 | 1 << 3 | 1 << 4 | 0x1F << 10);
  EXPECT_EQ(c.word[10], 6);
  EXPECT_EQ(c.word[11], 7);
  PLOXEN_reset();
  SYSresetDisplay();
}

PloxenQuadFn g_realquad;
int g_quads;
// A driver that samples half a texel off.
void halfTexelOff(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
{
  ++g_quads;
  for (PloxenVertex *v : {a, b, c, d}) {
    v->u += 0.5f / 128;
    v->v += 0.5f / 128;
  }
  g_realquad(a, b, c, d);
}

// The texel test runs at a mode change: exact on the hardware-class driver,
// not exact on one sampling half a texel off, not run with the software one.
TEST(Display, TexelTestThroughTheModeChange)
{
  ASSERT_GT(MEM_initdefault(), 0);
  PLOXEN_reset();
  PLOXEN_setfolder((tavotest::build_dir() + "/game").c_str());
  ASSERT_EQ(PLOXEN_open(PLOXEN_HARD_DRIVER PLOXEN_DRIVER_SUFFIX), 1);
  auto setmode = [](int software) {
    SYSresetDisplay();
    SYSsetSoftwareDriver(software);
    SYSreadResolution();
    return SYSsetDisplayMode(0);
  };
  EXPECT_EQ(setmode(0), 1);
  EXPECT_EQ(SYSgetUvTest(), 0);

  g_realquad = PLOXEN_entries.drawquad;
  PLOXEN_entries.drawquad = halfTexelOff;
  PLOXEN_saveslot(3);
  PLOXEN_selectslot(3);
  g_quads = 0;
  EXPECT_EQ(setmode(0), 1);
  EXPECT_EQ(SYSgetUvTest(), 1);
  EXPECT_EQ(g_quads, 1);

  g_quads = 0;
  EXPECT_EQ(setmode(1), 1);
  EXPECT_EQ(SYSgetUvTest(), 0);
  EXPECT_EQ(g_quads, 0);

  GRAPH_resetdisplay();
  PLOXEN_reset();
  SYSresetDisplay();
}

TEST(Display, CursorHideFromAnotherThreadReturns)
{
  // The window's thread answers the request while it pumps.
  ASSERT_NE(GRAPH_init(64, 48, 0), nullptr);
  std::atomic<bool> done{false};
  std::thread t([&] {
    SYShideCursor();
    done.store(true);
  });
  while (!done.load())
    GRAPH_pump();
  t.join();
  EXPECT_EQ(GRAPH_getmsghandler(1025), nullptr);  // the previous handler is back

  // A window that never answers (nothing pumps): the wait ends after its
  // timeout instead of spinning for ever.
  const auto start = std::chrono::steady_clock::now();
  std::thread u([] { SYShideCursor(); });
  u.join();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  GRAPH_pump();
  EXPECT_EQ(GRAPH_getmsghandler(1025), nullptr);
  GRAPH_close();
}

} // namespace
