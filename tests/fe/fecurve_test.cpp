// The curve slideshow: the picture lists by screen and their cycle, the
// phases over time (3 s shown, one strip a frame into the hidden set, a
// 1 s fade), what is queued in the front end and in the in-match menus, a
// picture strip that does not fit the shared bank, and freeing while a load
// never ends.
#include "pc/source/fe/fecurve.h"

#include "host/host_file.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/hifile.h"
#include "tests/support/test_support.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

uint32_t gMs;
uint32_t clock() { return gMs; }

std::vector<std::string> gAlerts;
int captureAlert(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    gAlerts.emplace_back(text);
  return 1;
}

// A strip of w x h 8-bit pixels of one value and a four-entry table.
FshEntry strip(const std::string &name, int w, int h, uint8_t value, int entries = 4, int type = SHAPE_TYPE_8BIT)
{
  FshEntry e;
  e.name = name;
  e.type = type;
  e.width = w;
  e.height = h;
  e.pixels.assign(FSH_imagebytes(type, w, h, 0), value);
  if (type == SHAPE_TYPE_8BIT) {
    e.cluttype = 42;
    e.clutcount = entries;
    for (int i = 0; i < entries; i++)
      for (int k = 0; k < 4; k++)
        e.clut.push_back(uint8_t(value + i));
  }
  return e;
}

std::vector<uint8_t> bank(const std::vector<FshEntry> &entries)
{
  std::string error;
  std::vector<uint8_t> out = FSH_write("GIMX", entries, error);
  EXPECT_FALSE(out.empty()) << error;
  return out;
}

// A picture file: eleven 6 x 4 strips, strip i of the value base + i.
std::vector<uint8_t> picture(uint8_t base)
{
  std::vector<FshEntry> e;
  for (int i = 0; i < CURVE_STRIPS; i++) {
    char n[8];
    std::snprintf(n, sizeof n, "cv%02d", i);
    e.push_back(strip(n, 6, 4, uint8_t(base + i)));
  }
  return bank(e);
}

// The strips' numbers in a set's order: the main column, then the extra one.
const int kNumbers[CURVE_STRIPS] = {0, 3, 5, 7, 9, 1, 2, 4, 6, 8, 10};

uint8_t firstPixel(const Dispobj *d) { return d && d->shape.source ? SHAPE_pixels(d->shape.source)[0] : 0; }

class Curve : public testing::Test {
protected:
  void SetUp() override
  {
    // the slideshow's files in a folder of their own: its "data\curve\"
    // and the bank beside them
    dir = tavotest::temp_root() + "/curve";
    std::filesystem::create_directories(dir + "/data/curve");
    std::vector<FshEntry> e;
    for (const char *prefix : {"cv", "c2"})
      for (int i = 0; i < CURVE_STRIPS; i++) {
        char n[8];
        std::snprintf(n, sizeof n, "%s%02d", prefix, i);
        e.push_back(strip(n, 6, 4, 0));
      }
    for (int i = 0; i < CURVE_FRAMES; i++)
      e.push_back(strip("cb0" + std::to_string(i), 6, 2, 0));
    tavotest::write_file(dir + "/curv.fsh", bank(e));
    for (int i = 0; i <= 10; i++) {
      char n[32];
      std::snprintf(n, sizeof n, "/data/curve/ca%02d.fsh", i);
      tavotest::write_file(dir + n, picture(uint8_t(20 * (i + 1))));
    }
    previous = HOST_currentdir();
    HOST_setcurrentdir(dir.c_str());
    FILESYS_init(0, 0, 0);
    ASYNCFILE_init(8, 0);
    HIFILEinit();
    HIFILEaddSearchPath(".\\");
    DISPOBJsetMappingSize(640, 480);
    DISPOBJopenLists();
    gMs = 100000;
    CURVEsetClockForTest(clock);
    CURVEresetForTest();
    gAlerts.clear();
    PRINT_adddevice(3, "capture", captureAlert);
    PRINT_setdevice(3, 1);
  }
  void TearDown() override
  {
    PRINT_setdevice(3, 0);
    if (curve)
      CURVEdestroy(curve);
    DISPOBJcloseLists();
    CURVEsetClockForTest(nullptr);
    ASYNCFILE_shutdown();
    HOST_setcurrentdir(previous.c_str());
  }
  // Updates until the phase leaves the wait with the loaded picture (the
  // file system's workers read it meanwhile).
  void untilLoaded()
  {
    const auto start = std::chrono::steady_clock::now();
    while (curve->phase == CURVE_WAIT && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      CURVEupdate(curve);
      THREAD_sleep(1);
    }
    ASSERT_EQ(curve->phase, CURVE_COPY);
  }
  std::string dir;
  std::string previous;
  CURVE_OBJECT_DEF *curve = nullptr;
};

TEST_F(Curve, EachScreenHasItsListWhichCyclesAndRestartsWhenTheListChanges)
{
  struct Case {
    int screen, context;
    const char *first, *last;
    int count;
  } cases[] = {{0, 0, "ca00", "ca10", 11},  {10, 1, "cf00", "cf10", 11}, {40, 2, "cd00", "cd12", 13},
               {50, 3, "cg00", "cg12", 13}, {60, 4, "cs02", "cs04", 3},  {70, 7, "cc00", "cc08", 9},
               {72, 8, "cc00", "cc08", 9},  {20, 5, "ch00", "cj05", 17}};
  char name[16];
  for (const Case &c : cases) {
    CURVEresetForTest();
    CURVEfollowScreen(c.screen);
    EXPECT_EQ(CURVEcontext(), c.context) << c.screen;
    CURVEnextImage(name);
    EXPECT_EQ(std::string(name), std::string(c.first) + ".fsh") << c.screen;
    for (int i = 1; i < c.count - 1; i++)
      CURVEnextImage(name);
    CURVEnextImage(name);
    EXPECT_EQ(std::string(name), std::string(c.last) + ".fsh") << c.screen;
    CURVEnextImage(name);
    EXPECT_EQ(std::string(name), std::string(c.first) + ".fsh") << c.screen << ": back to the first";
  }
  // a screen with no context keeps the last; another list starts at its first
  CURVEresetForTest();
  CURVEnextImage(name);
  CURVEnextImage(name);
  CURVEfollowScreen(91);
  CURVEnextImage(name);
  EXPECT_STREQ(name, "ca02.fsh");
  CURVEfollowScreen(10);
  CURVEnextImage(name);
  EXPECT_STREQ(name, "cf00.fsh");
  CURVEfollowScreen(0);
  CURVEnextImage(name);
  EXPECT_STREQ(name, "ca00.fsh");
  // the lists hold the 206 pictures, no name twice
  EXPECT_EQ(CURVEpictureCount(), 206);
}

// The hubs' note of the last match, taken when the slideshow starts on one
// of them: the user's side won or lost by the two scores; a draw, or a
// match without the user's team, leaves none.
TEST_F(Curve, TheHubsNoteTheUsersLastResult)
{
  TeamInfo a{}, b{};
  a.teamId = 1318;
  b.teamId = 1335;
  struct Case {
    int home, away, user, note;
  } cases[] = {{2, 1, 1318, 1}, {2, 1, 1335, 2}, {0, 3, 1335, 1}, {1, 1, 1318, 0}, {2, 1, 1227, 0}};
  for (const Case &c : cases) {
    Match_settings()->teams[0].teamInfo = &a;
    Match_settings()->teams[1].teamInfo = &b;
    Match_playState()->lastScore[0] = c.home;
    Match_playState()->lastScore[1] = c.away;
    FETMglobals()->userTeams[0] = uint16_t(c.user);
    CURVEresetForTest();
    CURVEfollowScreen(24);
    void *m = CURVEcreateManager();
    EXPECT_EQ(CURVEresultNote(), c.note) << c.home << "-" << c.away << " " << c.user;
    CURVEfreeManager(m);
  }
  Match_settings()->teams[0].teamInfo = Match_settings()->teams[1].teamInfo = nullptr;
  // elsewhere no note is taken
  CURVEresetForTest();
  Match_settings()->teams[0].teamInfo = &a;
  Match_settings()->teams[1].teamInfo = &b;
  FETMglobals()->userTeams[0] = 1318;
  Match_playState()->lastScore[0] = 3;
  Match_playState()->lastScore[1] = 0;
  void *m = CURVEcreateManager();
  EXPECT_EQ(CURVEresultNote(), 0);
  CURVEfreeManager(m);
  Match_settings()->teams[0].teamInfo = Match_settings()->teams[1].teamInfo = nullptr;
}

TEST_F(Curve, ShowsThreeSecondsCopiesOneStripAFrameAndFadesInOneSecond)
{
  const CurveParams p{12, 3, 0};
  curve = CURVEcreate(&p);
  ASSERT_NE(curve, nullptr);
  // both sets begin with the first picture, each strip in its place
  for (int k = 0; k < CURVE_STRIPS; k++) {
    EXPECT_EQ(firstPixel(curve->setA[k]), 20 + kNumbers[k]) << k;
    EXPECT_EQ(firstPixel(curve->setB[k]), 20 + kNumbers[k]) << k;
  }
  EXPECT_EQ(curve->phase, CURVE_WAIT);
  gMs += 2999;
  CURVEupdate(curve);
  EXPECT_EQ(curve->phase, CURVE_WAIT);
  EXPECT_FALSE(curve->loadStarted);
  // at 3 s the first fade starts (to the same picture) while the next loads
  gMs += 1;
  CURVEupdate(curve);
  EXPECT_EQ(curve->phase, CURVE_FADE);
  EXPECT_STREQ(curve->path, "data\\curve\\ca01.fsh");
  gMs += 500;
  CURVEupdate(curve);
  EXPECT_EQ(curve->fade, 128);
  gMs += 500;
  CURVEupdate(curve);
  EXPECT_EQ(curve->phase, CURVE_WAIT);
  EXPECT_EQ(curve->fade, 0);
  EXPECT_EQ(curve->shownSet, 1);
  gMs += 3000;
  untilLoaded();
  // eleven frames, one strip each, into the hidden set A
  for (int frame = 0; frame < CURVE_STRIPS; frame++) {
    EXPECT_EQ(curve->phase, CURVE_COPY) << frame;
    CURVEupdate(curve);
    EXPECT_EQ(firstPixel(curve->setA[frame]), 40 + kNumbers[frame]) << frame;
    if (frame + 1 < CURVE_STRIPS) {
      EXPECT_EQ(firstPixel(curve->setA[frame + 1]), 20 + kNumbers[frame + 1]) << frame;
    }
  }
  EXPECT_EQ(curve->phase, CURVE_FADE);
  EXPECT_STREQ(curve->path, "data\\curve\\ca02.fsh");
  for (int k = 0; k < CURVE_STRIPS; k++)
    EXPECT_EQ(firstPixel(curve->setB[k]), 20 + kNumbers[k]) << "the shown set is untouched";
  gMs += 250;
  CURVEupdate(curve);
  EXPECT_EQ(curve->fade, 64);
  gMs += 750;
  CURVEupdate(curve);
  EXPECT_EQ(curve->shownSet, 0);
  EXPECT_TRUE(gAlerts.empty()) << (gAlerts.empty() ? "" : gAlerts[0]);
}

TEST_F(Curve, AMissingPictureIsNamedAndSkippedForTheNext)
{
  std::filesystem::remove(dir + "/data/curve/ca01.fsh");
  const CurveParams p{12, 3, 0};
  curve = CURVEcreate(&p);
  ASSERT_NE(curve, nullptr);
  gMs += 3000;
  CURVEupdate(curve);  // the first fade; ca01 is asked for
  gMs += 1000;
  CURVEupdate(curve);
  gMs += 3000;
  const auto start = std::chrono::steady_clock::now();
  while (gAlerts.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    CURVEupdate(curve);
    THREAD_sleep(1);
  }
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_NE(gAlerts[0].find("ca01.fsh"), std::string::npos) << gAlerts[0];
  // the shown picture stays another period while the next one loads
  EXPECT_EQ(curve->phase, CURVE_WAIT);
  EXPECT_STREQ(curve->path, "data\\curve\\ca02.fsh");
  gMs += 3000;
  untilLoaded();
}

TEST_F(Curve, InTheMatchMenusOnlyTheMainColumnAndTheFirstFramePiecesAreQueued)
{
  for (int flags : {3, 2}) {
    const CurveParams p{12, flags, 0};
    curve = CURVEcreate(&p);
    ASSERT_NE(curve, nullptr);
    DISPOBJbeginFrame();
    CURVEqueue(curve);
    const int frames = flags & 1 ? 6 : 3, strips = flags & 1 ? 11 : 5;
    EXPECT_EQ(DISPOBJdrawCount(), frames + 2 * strips) << flags;
    CURVEdestroy(curve);
    curve = nullptr;
  }
}

TEST_F(Curve, AStripThatDoesNotFitTheSharedBankIsSkippedAndNamed)
{
  const std::vector<uint8_t> into = bank({strip("c200", 6, 4, 0)});
  struct Case {
    const char *what;
    FshEntry from;
    bool copied;
  } cases[] = {
      {"fits", strip("cv00", 6, 4, 7), true},
      {"wider", strip("cv00", 7, 4, 7), false},
      {"taller", strip("cv00", 6, 5, 7), false},
      {"another type", strip("cv00", 6, 4, 7, 0, SHAPE_TYPE_565), false},
      {"a larger table", strip("cv00", 6, 4, 7, 8), false},
  };
  for (Case &c : cases) {
    std::vector<uint8_t> to = into;
    const std::vector<uint8_t> src = bank({c.from});
    Shape *target = SHAPE_bankfind(reinterpret_cast<ShapeBank *>(to.data()), "c200");
    const Shape *source = SHAPE_bankfind(reinterpret_cast<const ShapeBank *>(src.data()), "cv00");
    gAlerts.clear();
    EXPECT_EQ(CURVEcopyStrip(source, target, "cx01.fsh"), c.copied ? 1 : 0) << c.what;
    EXPECT_EQ(SHAPE_pixels(target)[0], c.copied ? 7 : 0) << c.what;
    if (c.copied) {
      EXPECT_EQ(to.size(), into.size());
      EXPECT_TRUE(gAlerts.empty()) << c.what;
    } else {
      EXPECT_EQ(to, into) << c.what << ": the bank is untouched";
      ASSERT_EQ(gAlerts.size(), 1u) << c.what;
      EXPECT_NE(gAlerts[0].find("cx01.fsh"), std::string::npos) << gAlerts[0];
    }
  }
  // a first picture with a strip too wide: that strip keeps the bank's
  std::vector<FshEntry> e;
  for (int i = 0; i < CURVE_STRIPS; i++) {
    char n[8];
    std::snprintf(n, sizeof n, "cv%02d", i);
    e.push_back(strip(n, i == 3 ? 9 : 6, 4, 30));
  }
  tavotest::write_file(dir + "/data/curve/ca00.fsh", bank(e));
  gAlerts.clear();
  const CurveParams p{12, 3, 0};
  curve = CURVEcreate(&p);
  ASSERT_NE(curve, nullptr);
  for (int k = 0; k < CURVE_STRIPS; k++)
    EXPECT_EQ(firstPixel(curve->setA[k]), kNumbers[k] == 3 ? 0 : 30) << kNumbers[k];
  EXPECT_EQ(gAlerts.size(), 2u) << "set A's and set B's strip 03";
}

TEST_F(Curve, FreeingGivesUpALoadThatNeverEnds)
{
  // a picture that is a pipe nobody writes: its read waits for ever
  const std::string fifo = dir + "/data/curve/ca01.fsh";
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const CurveParams p{12, 3, 0};
  curve = CURVEcreate(&p);
  ASSERT_NE(curve, nullptr);
  gMs += 3000;
  CURVEupdate(curve);
  ASSERT_TRUE(curve->loadStarted);
  gAlerts.clear();
  const auto start = std::chrono::steady_clock::now();
  CURVEdestroy(curve);
  curve = nullptr;
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(CURVE_FREE_WAIT_MS - 50));
  EXPECT_LT(waited, std::chrono::milliseconds(CURVE_FREE_WAIT_MS + 1500));
  ASSERT_FALSE(gAlerts.empty());
  EXPECT_NE(gAlerts.back().find("ca01.fsh"), std::string::npos) << gAlerts.back();
  // let the worker go: a writer opens and closes the pipe
  const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (w >= 0)
    close(w);
}

} // namespace
