// The player viewer's own logic: the camera's easing between the framings,
// a framing that shows nothing, the idle's pace by framing, which look
// changes rebuild what (a name alone reloads no kit), the box mapped to the
// screen, and the renderer's file names given back as they were.
#include "pc/source/fe/feplayer.h"

#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/rm/rmviewer.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/t3d.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Initialised before main runs, so the default heap exists before a fixture or test can allocate.
// The variable is there for that side effect.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Time moves only when a test writes this, so each eased value below is exact.
uint32_t gTick;
uint32_t ticks() { return gTick; }

// Supplies a player and a team with a hand-driven clock and rendering off, so the tests read the
// viewer's state without drawing.
class Viewer : public testing::Test {
protected:
  void SetUp() override
  {
    gTick = 5000;
    FEPLAYERsetClockForTest(ticks);
    FEPLAYERsetRenderForTest(0);
    team.teamId = 12;
    player.id = 400;
    player.position = 5;
    std::snprintf(player.name, sizeof player.name, "%s", "Marco Bellini");
  }
  void TearDown() override
  {
    // Closing comes first, while the test clock and the render switch still hold the values the
    // viewer was opened with.
    FEPLAYERclose();
    FEPLAYERsetClockForTest(nullptr);
    FEPLAYERsetRenderForTest(1);
  }
  const FEPlayerViewer &v() { return *FEPLAYERstate(); }
  // Takes an absolute tick and runs exactly one update, however far the clock jumps. Logic that
  // looks at the frame's starting state therefore sees what the previous call left.
  void at(uint32_t tick)
  {
    gTick = tick;
    FEPLAYERupdate();
  }
  TeamInfo team{};
  PlayerInfo player{};
};

TEST_F(Viewer, GlidesInAndEasesBetweenFramingsOver100Ticks)
{
  FEPLAYERopen(&team, &player);
  EXPECT_EQ(FEPLAYERisOpen(), 1);
  EXPECT_EQ(v().viewType, 0);
  EXPECT_EQ(v().cameraAngles[0], 66312);
  EXPECT_EQ(v().fov, 3624);
  at(5050);
  EXPECT_FLOAT_EQ(v().z, 50) << "from the camera towards z = 100";
  at(5100);
  EXPECT_FLOAT_EQ(v().z, 100);
  FEPLAYERsetView(1);
  // Each value is start + (target - start) * elapsed / 100. At 5125 a quarter has passed: z = 100
  // + 300 / 4 = 175 and x = -20 / 4 = -5. The row at 5300 shows that the target is held, not
  // overshot.
  struct {
    uint32_t tick;
    float x, y, z;
  } const steps[] = {{5100, 0, 0, 100}, {5125, -5, -2.5f, 175}, {5150, -10, -5, 250}, {5200, -20, -10, 400},
                     {5300, -20, -10, 400}};
  for (const auto &s : steps) {
    at(s.tick);
    EXPECT_FLOAT_EQ(v().x, s.x) << s.tick;
    EXPECT_FLOAT_EQ(v().y, s.y) << s.tick;
    EXPECT_FLOAT_EQ(v().z, s.z) << s.tick;
  }
  FEPLAYERsetView(2);
  at(5350);
  EXPECT_FLOAT_EQ(v().rotation, -1.55f);
  EXPECT_FLOAT_EQ(v().z, 350);
  // the same view again restarts nothing
  FEPLAYERsetView(2);
  // Had the second call restarted the move at 5350, this frame would be only halfway from there,
  // at z = 325 and rotation -2.325.
  at(5400);
  EXPECT_FLOAT_EQ(v().rotation, -3.1f);
  EXPECT_FLOAT_EQ(v().z, 300);
}

// The turn and the glide keep separate clocks here: z eases from t0 throughout, while the turn
// waits until the figure is near enough at a frame's start.
TEST_F(Viewer, TheSoftwareRasterizerTurnsNoFarFigure)
{
  T3D_useDriver(1, 640, 480, 8);
  FEPLAYERopen(&team, &player);
  FEPLAYERsetView(1);
  at(gTick + 100);
  ASSERT_FLOAT_EQ(v().z, 400);
  FEPLAYERsetView(2);
  const uint32_t t0 = gTick;
  at(t0 + 50);  // z was 400 when this frame began
  EXPECT_FLOAT_EQ(v().rotation, 0);
  EXPECT_FLOAT_EQ(v().z, 350);
  at(t0 + 90);  // still 350 at the frame's start: held, its clock restarted
  EXPECT_FLOAT_EQ(v().rotation, 0);
  EXPECT_FLOAT_EQ(v().z, 310);
  // The previous frame ended at z = 310, so the turn may run; 10 of its 100 ticks have passed,
  // giving -0.31 rather than the full -3.1.
  at(t0 + 100);  // nearer than 320: it turns, timed from t0 + 90
  EXPECT_NEAR(v().rotation, -3.1f * 10 / 100, 1e-4);
  // The fixture does not select a driver, so the test puts driver 0 back itself.
  T3D_useDriver(0, 640, 480, 16);
}

TEST_F(Viewer, AnUnknownViewShowsNothingButKeepsTheFigure)
{
  FEPLAYERopen(&team, &player);
  FEPLAYERsetView(3);
  EXPECT_TRUE(v().flags & FEPLAYER_NOTHING);
  EXPECT_EQ(FEPLAYERisOpen(), 1);
  FEPLAYERsetView(1);
  EXPECT_FALSE(v().flags & FEPLAYER_NOTHING);
}

TEST_F(Viewer, TheIdlePlaysAtAPaceByFraming)
{
  FEPLAYERopen(&team, &player);
  struct {
    int view;
    // In 8.8 fixed point 256 is one frame, so the three views advance 3, 4 and 1 frames in 12
    // ticks.
    int32_t step;  // 8.8 frames for 12 ticks
  } const cases[] = {{0, 9 * 256 / 3}, {1, 12 * 256 / 3}, {2, 3 * 256 / 3}};
  for (const auto &c : cases) {
    FEPLAYERsetView(c.view);
    // 200 ticks outlast the 100-tick ease, so the measured 12 ticks lie wholly at the settled
    // framing.
    at(gTick + 200);  // the target reached
    const int32_t before = v().animationTime;
    at(gTick + 12);
    EXPECT_EQ(v().animationTime - before, c.step) << "view " << c.view;
  }
}

TEST_F(Viewer, ALookRebuildsOnlyWhatChanged)
{
  FEPLAYERopen(&team, &player);
  // Counted after opening, so that any load made by the opening itself stays out of the
  // comparisons.
  const int reloads = v().kitReloads;
  // Uses up the five unconditional face rebuilds; before that, the flags could not show what a
  // change alone causes.
  for (int k = 0; k < 5; k++)
    FEPLAYERsetLook(&team, &player);
  EXPECT_EQ(v().faceRecomposes, 5) << "the face is rebuilt on each of the first five looks";
  EXPECT_EQ(v().kitReloads, reloads);
  FEPLAYERsetLook(&team, &player);
  EXPECT_EQ(v().faceRecomposes, 5);
  EXPECT_EQ(v().updateFlags, 4) << "nothing changed: the body elements only";

  struct Case {
    const char *what;
    void (*change)(PlayerInfo &);
    // Compared for equality, so a needless rebuild fails the case just as a missing one does.
    int flags;
  } const cases[] = {
      {"name", [](PlayerInfo &p) { std::snprintf(p.name, sizeof p.name, "%s", "M. Bellini"); }, 1 | 4},
      {"hair style", [](PlayerInfo &p) { p.p14 = uint8_t(p.p14 + 1); }, 4},
      {"skin", [](PlayerInfo &p) { p.p10 = uint8_t(p.p10 + 1); }, 1 | 4},
      {"face", [](PlayerInfo &p) { p.p16 = uint8_t(p.p16 + 3); }, 1 | 4},
      {"goalkeeper", [](PlayerInfo &p) { p.position = 0; }, 1 | 4},
  };
  for (const Case &c : cases) {
    PlayerInfo p = player;
    c.change(p);
    FEPLAYERsetLook(&team, &p);
    EXPECT_EQ(v().updateFlags, c.flags) << c.what;
    EXPECT_EQ(v().kitReloads, reloads) << c.what << ": the team's kit files are not loaded again";
    // Puts the unchanged player back, so the next case differs from the last look in one field
    // only.
    FEPLAYERsetLook(&team, &player);
  }
  EXPECT_EQ(FEPLAYERlookPlayer(), 400);
  TeamInfo other = team;
  other.teamId = 30;
  FEPLAYERsetLook(&other, &player);
  EXPECT_EQ(v().kitReloads, reloads + 1) << "another team: its kits";
  EXPECT_TRUE(v().updateFlags & 1);
  EXPECT_EQ(PlayerViewer_state()->teamId, 30);
}

// Both axes scale by width / 928: at 640 wide, x = 188 * 640 / 928 = 129.66. The smaller displays
// also move the box up, by 25 at 640 x 480 and 32 at 800 x 600, and the box itself depends on the
// screen's id.
TEST(ViewerBox, MapsTheLayoutBoxThroughTheDisplaysScale)
{
  struct {
    int w, h;
    const char *screen;
    float x, y, width, height;
  } const cases[] = {
      {928, 768, "SC07", 188, 197.75f, 375, 469.75f},
      {928, 768, "SC90", 188, 221.75f, 384, 435.75f},
      {640, 480, "SC07", 129.655167f, 136.379303f - 25, 258.620697f, 323.965515f},
      {800, 600, "SC90", 188 * 800 / 928.0f, 221.75f * 800 / 928.0f - 32, 384 * 800 / 928.0f, 435.75f * 800 / 928.0f},
  };
  for (const auto &c : cases) {
    DISPOBJsetMappingSize(c.w, c.h);
    float vp[4];
    FEPLAYERviewport(c.screen, vp);
    EXPECT_NEAR(vp[0], c.x, 1e-3) << c.w;
    EXPECT_NEAR(vp[1], c.y, 1e-3) << c.w;
    EXPECT_NEAR(vp[2], c.width, 1e-3) << c.w;
    EXPECT_NEAR(vp[3], c.height, 1e-3) << c.w;
  }
}

// The viewer renames the renderer's model, layout and face files while it
// shows a figure; whatever happens, the names it found come back (not the
// list's defaults).
TEST(ViewerFiles, TheNamesItFoundComeBack)
{
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  RESLISTresetMatchFiles();
  RESLISTinstallMatchFiles();
  // Names set on purpose after the defaults are installed, so that merely resetting the list on
  // close would fail the checks below.
  ASSERT_TRUE(RESLISTsetName(53, "plyr_h.t3d"));
  ASSERT_TRUE(RESLISTsetName(68, "fam3.fsh"));
  // Copied into a string, so the later comparison does not depend on storage the list may rewrite.
  const std::string folder = RESLISTgetDirectory(9);
  DISPOBJsetTextureMode(1);
  TeamInfo team{};
  PlayerInfo player{};
  FEPLAYERopen(&team, &player);  // no files here: nothing is shown
  // Confirms that the opening did not get as far as an active figure; the close must restore the
  // names on this path too.
  EXPECT_FALSE(PlayerViewer_active());
  FEPLAYERclose();
  EXPECT_STREQ(RESLISTgetEntry(53)->name, "plyr_h.t3d");
  EXPECT_STREQ(RESLISTgetEntry(68)->name, "fam3.fsh");
  EXPECT_EQ(folder, RESLISTgetDirectory(9));
  DISPOBJsetTextureMode(0);
  RESLISTresetMatchFiles();
  FILESYS_shutdown();
}

} // namespace
