// The movie player over a movie clock the test drives: the built movies play
// to their end, late frames drop up to the next key frame without touching
// the clock, movie 3 loops at the caller's place, and damaged files (a first
// inter frame, a file cut short, scrambled frame data, an oversized frame)
// are refused naming the file without showing a broken frame.
#include "pc/source/fe/fmv.h"
#include "pc/source/fe/femovie.h"

#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/graph.h"
#include "host/host_input.h"
#include "mosk/pc/zone.h"
#include "tests/support/test_support.h"
#include "tools/chunkw/chunkw.h"
#include "tools/madenc/madenc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

uint32_t g_now = 0;
uint32_t clock() { return g_now; }

std::vector<std::string> g_alerts;
int capture(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    g_alerts.push_back(text);
  return 0;
}

// A small movie: frames of 32 x 32 with a key frame every 5, 100 ms each.
std::vector<uint8_t> movie(int frames)
{
  MadMovie m;
  m.width = 32;
  m.height = 32;
  m.frames = frames;
  m.keyinterval = 5;
  m.duration = 100u << 16;
  m.source = [](int f, MadPicture &p) {
    p.width = p.height = 32;
    p.y.assign(32 * 32, 0);
    p.cb.assign(16 * 16, 64);
    p.cr.assign(16 * 16, 64);
    for (int i = 0; i < 32 * 32; i++)
      p.y[size_t(i)] = uint8_t((i % 32 + f * 3 + i / 32) & 127);
  };
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(MADENC_movie(m, out, nullptr, error)) << error;
  return out;
}

class Movie : public testing::Test {
protected:
  std::string old;
  std::filesystem::path dir;
  void SetUp() override
  {
    old = HOST_currentdir();
    dir = tavotest::temp_root() + "/fmv_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir / "data" / "video");
    ASSERT_TRUE(HOST_setcurrentdir(dir.string().c_str()));
    FILESYS_init(0, 0, 0);
    ZONE_init(nullptr, 64);
    GRAPH_setdisplaysize(640, 480);
    PRINT_adddevice(6, "test", capture);
    PRINT_setdevice(6, 1);
    g_alerts.clear();
    g_now = 1000;
    FMVsetClock(clock);
    FMVinit();
    ASSERT_TRUE(FMVisOpen());
  }
  void TearDown() override
  {
    FMVshutdown();
    FMVsetClock(nullptr);
    PRINT_setdevice(6, 0);
    ZONE_shutdown();
    FILESYS_shutdown();
    HOST_setcurrentdir(old.c_str());
  }
  void write(int index, const std::vector<uint8_t> &bytes)
  {
    std::string name = FMVfileName(index);
    for (char &c : name)
      if (c == '\\')
        c = '/';
    tavotest::write_file((dir / name).string(), bytes);
  }
  // Pumps until the request is done (or a pump limit), the clock stepping.
  int run(FEMovieRequest &r, uint32_t step, int limit = 2000)
  {
    int pumps = 0;
    while (!r.done && pumps < limit) {
      FMVupdate();
      g_now += step;
      pumps++;
    }
    return pumps;
  }
  bool alerted(const std::string &what)
  {
    for (const std::string &a : g_alerts)
      if (a.find(what) != std::string::npos && a.find("video") != std::string::npos &&
          a.find(".mad") != std::string::npos)
        return true;
    return false;
  }
};

TEST_F(Movie, PlaysToItsEndCentredAndStopsOnlyOnce)
{
  write(0, movie(20));
  FEMovieRequest r{0, 0, 0, 0, 0, 0, 7};
  ASSERT_EQ(FMVplay(&r), 1);
  EXPECT_EQ(r.done, 0);
  EXPECT_EQ(FMVplay(&r), 0) << "a second movie while one plays";
  run(r, 20);
  EXPECT_EQ(r.done, 1);
  EXPECT_FALSE(FMVisPlaying());
  const FMVStats s = FMVgetStats();
  EXPECT_EQ(s.decoded + s.dropped, 20);
  EXPECT_EQ(s.refused, 0);
  EXPECT_GT(s.shown, 15);
  EXPECT_TRUE(g_alerts.empty()) << g_alerts[0];
  // Centred on the 640 x 480 screen, at the frame's size or doubled.
  if (s.kind == 0) {
    EXPECT_EQ(s.x, (640 - 32) / 2);
    EXPECT_EQ(s.y, (480 - 32) / 2);
  } else {
    EXPECT_EQ(s.x, 320 - 32);
    EXPECT_EQ(s.y, 240 - 32);
  }
}

TEST_F(Movie, TheBuiltMoviesPlay)
{
  ASSERT_TRUE(HOST_setcurrentdir(std::filesystem::absolute(tavotest::build_dir() + "/game").string().c_str()));
  for (int m = 0; m < FMV_MOVIES; m++) {
    SCOPED_TRACE(m);
    FEMovieRequest r{0, 0, 0, 0, m, 0, 0};
    ASSERT_EQ(FMVplay(&r), 1);
    run(r, 20, m == 3 ? 3000 : 100000);
    const FMVStats s = FMVgetStats();
    EXPECT_EQ(r.done, m == 3 ? 0 : 1);
    EXPECT_GT(s.shown, 10);
    EXPECT_EQ(s.refused, 0);
    if (m == 3)
      EXPECT_GE(s.loops, 1) << "the credits loop";
    else
      EXPECT_EQ(s.loops, 0);
    FMVstop();
  }
  EXPECT_TRUE(g_alerts.empty()) << g_alerts[0];
}

TEST_F(Movie, LateFramesDropUpToTheNextKeyFrameAndTheClockStays)
{
  write(1, movie(20));
  FEMovieRequest r{0, 0, 0, 0, 1, 0, 0};
  ASSERT_EQ(FMVplay(&r), 1);
  // Fill: six frames (0..500 ms) decoded ahead, the clock starting at 1000;
  // the step then shows frame 0 (due at 0) and decodes frame 6 into its buffer.
  FMVupdate();
  EXPECT_EQ(FMVgetStats().decoded, 7);
  // Frame 7 is due at 700 ms: at 650 it is late, and so are 8 and 9 by the
  // time they come up; frame 10 (a key frame, due at 1000) is not.
  g_now = 1000 + 650;
  FMVupdate();
  FMVStats s = FMVgetStats();
  EXPECT_EQ(s.dropped, 3);
  EXPECT_EQ(s.decoded, 8);
  EXPECT_EQ(s.refused, 0);
  // The clock did not move: frame 5 (due at 500) is the one shown now, and
  // frames keep their times to the end.
  run(r, 20);
  s = FMVgetStats();
  EXPECT_EQ(s.decoded + s.dropped, 20);
  EXPECT_TRUE(g_alerts.empty());
}

TEST_F(Movie, CreditsLoopAtTheCallersPlaceWhateverTheFlag)
{
  write(3, movie(6));
  FEMovieRequest r{24, 40, 0, 0, 3, 0, 0};
  ASSERT_EQ(FMVplay(&r), 1);
  run(r, 50, 200);
  const FMVStats s = FMVgetStats();
  EXPECT_EQ(r.done, 0);
  EXPECT_TRUE(FMVisPlaying());
  EXPECT_GE(s.loops, 2);
  EXPECT_EQ(s.x, 24);
  EXPECT_EQ(s.y, 40);
  FMVstop();
  EXPECT_FALSE(FMVisPlaying());
}

TEST_F(Movie, TheFlagWordPlaysAMovieAgain)
{
  write(2, movie(6));
  FEMovieRequest r{0, 0, 0, 0, 2, 1, 0};
  ASSERT_EQ(FMVplay(&r), 1);
  run(r, 50, 100);
  EXPECT_GE(FMVgetStats().loops, 1);
  r.flags = 0;
  run(r, 50);
  EXPECT_EQ(r.done, 1);
}

// Damaged files: refused or cut off with the file named; no broken frame shown.
TEST_F(Movie, DamagedFilesAreRefusedNamingTheFile)
{
  std::vector<uint8_t> good = movie(10);
  std::vector<size_t> at;
  ASSERT_TRUE(CHUNKW_split(good, at));
  ASSERT_EQ(at.size(), 10u);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    bool starts;
    const char *says;
  };
  std::vector<uint8_t> inter = good, cut(good.begin(), good.begin() + long(at[6]) + 30), scrambled = good,
                       big = good, empty;
  inter[3] = 'm';
  for (size_t i = at[3] + 24; i < at[4]; i++)
    scrambled[i] = uint8_t(0xFF ^ (i * 37));
  big[16] = big[18] = 0; // 1024 x 1024
  big[17] = big[19] = 4;
  std::vector<Case> cases = {
      {"a first inter frame", inter, false, "does not start with a key frame"},
      {"an empty file", empty, false, "holds no frame"},
      {"an oversized frame", big, false, "frame size"},
      {"a file cut short", cut, true, "cut short"},
      {"scrambled frame data", scrambled, true, "damaged"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_alerts.clear();
    write(0, c.bytes);
    FEMovieRequest r{0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(FMVplay(&r), c.starts ? 1 : 0);
    if (c.starts) {
      run(r, 20);
      EXPECT_EQ(r.done, 1);
    }
    EXPECT_FALSE(FMVisPlaying());
    EXPECT_TRUE(alerted(c.says)) << (g_alerts.empty() ? std::string("no alert") : g_alerts[0]);
    EXPECT_LE(g_alerts.size(), 1u) << "named once";
  }
  // A missing file.
  g_alerts.clear();
  FEMovieRequest r{0, 0, 0, 0, 2, 0, 0};
  EXPECT_EQ(FMVplay(&r), 0);
}

TEST(MovieClock, DriftFollowsTheSoundPastTheLimit)
{
  // The sound 40 ms ahead each reading: the averaged drift passes 264 and
  // the clock start moves back by drift / 8.
  int32_t drift = 0, moved = 0;
  int readings = 0;
  while (!moved && readings < 20) {
    moved = FMVdriftStep(1000, 1040, drift);
    readings++;
  }
  EXPECT_LT(readings, 20);
  EXPECT_GE(moved, 33);
  EXPECT_EQ(drift, 0);
  // 20 ms ahead never passes the limit (the average settles at 160).
  drift = 0;
  for (int i = 0; i < 100; i++)
    EXPECT_EQ(FMVdriftStep(1000, 1020, drift), 0);
  EXPECT_LE(drift, 264);
}

TEST(MovieClosed, EveryCallDoesNothing)
{
  FEMovieRequest r{0, 0, 0, 0, 0, 0, 5};
  EXPECT_EQ(FMVplay(&r), 0);
  FMVupdate();
  FMVstop();
  FMVshutdown();
  EXPECT_EQ(r.done, 5);
}

} // namespace

namespace {
uint32_t g_auto = 0;
// Each reading of the clock moves it on 7 ms: the wait loop runs the movie
// through without a clock of its own.
uint32_t autoClock() { return g_auto += 7; }
} // namespace

// The play-and-wait loop plays to the end unless skippable and skipped;
// an unskippable movie ignores Esc.
TEST_F(Movie, PlayAndWaitRunsToTheEndOrIsSkipped)
{
  write(0, movie(20));
  FMVshutdown();
  FMVsetClock(autoClock);
  FEMOVIEopen();
  EXPECT_EQ(FEMOVIEplayWait(0, 1), 0);  // nothing pressed
  EXPECT_EQ(FMVgetStats().decoded + FMVgetStats().dropped, 20);
  EXPECT_EQ(FEMOVIEplayWait(2, 1), 0) << "a movie that cannot be played";
  ASSERT_EQ(g_alerts.size(), 1u);  // named once
  EXPECT_NE(g_alerts[0].find("cross30.mad"), std::string::npos);
  g_alerts.clear();
  GraphMsgHandler down = GRAPH_getmsghandler(HOST_MSG_KEYDOWN);
  if (down) {
    intptr_t result = 0;
    down(nullptr, nullptr, HOST_MSG_KEYDOWN, 0, intptr_t(1) << 16, &result);  // Esc held
    ASSERT_EQ(GRAPH_keydown(1), 1);
    EXPECT_EQ(FEMOVIEplayWait(0, 0), 0);
    EXPECT_EQ(FMVgetStats().decoded + FMVgetStats().dropped, 20) << "played through";
    EXPECT_EQ(FEMOVIEplayWait(0, 1), 1);
    EXPECT_FALSE(FMVisPlaying());
    GRAPH_clearkeydown();
  }
  FEMOVIEclose();
  for (const std::string &a : g_alerts)
    ADD_FAILURE() << a;
}
