// ctest-labels: threads
// Audio start-up and pump: quality by clock, category volumes and their
// apply routines, the duck ramp, and the in-match menu's music waiting for
// the commentator.
#include <gtest/gtest.h>

#include <vector>

#include "host/host_audio.h"
#include "host/host_time.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd.h"
#include "pc/source/audio/audio.h"

namespace {

struct Calls {
  std::vector<int> crowd; // duck value at each crowd volume apply
  int applied[AUDIO_CATEGORIES] = {};
  int music = 0, speechstops = 0, musicstops = 0;
  bool busy = false;
};
Calls g_calls;

class AudioTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_GT(MEM_init(16 << 20), 0);
    TIMER_init(100);
    SND_setoutputdevice(HOST_AUDIO_VIRTUAL, nullptr);
    // Cleared before Audio_init, so a routine run during start-up is counted too. The later check
    // that applied[5] is still 0 covers start-up as well.
    g_calls = Calls{};
    AudioParts &p = *Audio_parts();
    p = AudioParts{};
    p.crowdvolume = [] { g_calls.crowd.push_back(Audio_duckCurrent()); };
    p.apply[2] = [] { g_calls.applied[2]++; };
    p.apply[4] = [] { g_calls.applied[4]++; };
    p.apply[5] = [] { g_calls.applied[5]++; };
    p.speechbusy = [] { return g_calls.busy ? 1 : 0; };
    p.speechstop = [] { g_calls.speechstops++; };
    // Counts only a start at volume 100; a call with another value leaves the count as it was.
    p.musicplaylist = [](int v) { g_calls.music += v == 100; };
    p.musicstop = [] { g_calls.musicstops++; };
    Audio_setHeapSize(3145728);
    Audio_init();
    ASSERT_EQ(Audio_isOn(), 1);
  }
  void TearDown() override
  {
    // Audio goes down while the test's routines and the timer are still in place. The parts table
    // is global, so the defaults are put back for whatever runs next.
    Audio_shutdown();
    *Audio_parts() = Audio_defaultParts();
    TIMER_shutdown();
  }
};

TEST(AudioQuality, ClockTables)
{
  // The Cyrix flag lowers the level for a given clock: 300 with it gives 2, while 266 without it
  // already gives 3.
  struct Case {
    int mhz;
    bool cyrix;
    int level;
  } cases[] = {{266, false, 3}, {200, false, 2}, {100, false, 0}, {133, false, 1}, {1000, false, 4},
               {999, false, 4}, {300, true, 2},  {350, true, 3},  {90, true, 0}};
  for (auto &c : cases) EXPECT_EQ(Audio_qualityFor(c.mhz, c.cyrix), c.level) << c.mhz << " " << c.cyrix;
}

TEST_F(AudioTest, StartUpHeapAndCategories)
{
  EXPECT_NE(Audio_heap(), 0) << "the audio heap exists";
  SndSettings s;
  SND_getsettings(&s);
  EXPECT_EQ(s.set.voices, 32);
  EXPECT_EQ(SND_fxlevel(0), 60);
  const int defaults[AUDIO_CATEGORIES] = {80, 80, 80, 80, 100, 100, 100};
  for (int c = 0; c < AUDIO_CATEGORIES; c++) EXPECT_EQ(Audio_categoryPercent(c), defaults[c]);
  // The options' four volumes reach their categories; an unchanged percent
  // runs no apply routine.
  Audio_setOptionVolume(1, 100);
  EXPECT_EQ(g_calls.applied[5], 0);
  Audio_setOptionVolume(1, 50);
  // Option 1 drives category 5 and option 2 category 4. Option 3 sets categories 1, 2 and 3
  // together, yet runs apply[2] once.
  Audio_setOptionVolume(2, 70);
  Audio_setOptionVolume(3, 60);
  EXPECT_EQ(g_calls.applied[5], 1);
  EXPECT_EQ(g_calls.applied[4], 1);
  EXPECT_EQ(g_calls.applied[2], 1);
  EXPECT_EQ(Audio_categoryPercent(1), 60);
  EXPECT_EQ(Audio_categoryPercent(3), 60);
  EXPECT_EQ(Audio_getCategoryVolume(5), 50 * 127 / 100);
  EXPECT_EQ(Audio_getCategoryVolume(1), 60 * 100 * 127 / 10000);
  // Integer division drops the fraction: 508000 / 10000 gives 50. Category 0 is still at its
  // default 80, untouched by the options.
  EXPECT_EQ(Audio_scaleVolume(0, 50), 50 * 80 * 127 / 10000);
  EXPECT_EQ(Audio_scaleVolume(2, 50), 50 * 60 * 100 * 127 / 1000000);
}

TEST_F(AudioTest, DuckRampsToItsTargetAndStops)
{
  Audio_resetDuck();
  Audio_setDuck(40, 30);
  EXPECT_EQ(Audio_duckTarget(), 40);
  EXPECT_EQ(Audio_getCategoryVolume(2), 80 * 40 * 127 / 10000) << "chants follow the target at once";
  uint32_t start = TIMER_gettick();
  // The 300 tick limit keeps a stuck ramp from hanging the test; the check after the loop then
  // fails instead.
  while (Audio_duckCurrent() != 40 && TIMER_gettick() - start < 300) {
    Audio_update();
    HOST_sleepms(1);
  }
  EXPECT_EQ(Audio_duckCurrent(), 40);
  // One tick of slack, because start is read after Audio_setDuck and a tick may have passed in
  // between.
  EXPECT_GE(TIMER_gettick() - start, 29u) << "not before 30 ticks";
  // Applied at each new whole percent, falling, ending at the target.
  ASSERT_FALSE(g_calls.crowd.empty());
  // Strictly falling, so no percent is applied twice, though a late update may skip some.
  for (size_t i = 1; i < g_calls.crowd.size(); i++) EXPECT_LT(g_calls.crowd[i], g_calls.crowd[i - 1]);
  EXPECT_EQ(g_calls.crowd.back(), 40);
  size_t n = g_calls.crowd.size();
  for (int i = 0; i < 20; i++) {
    Audio_update();
    HOST_sleepms(2);
  }
  EXPECT_EQ(g_calls.crowd.size(), n) << "stopped";
  EXPECT_EQ(Audio_getCategoryVolume(1), 80 * 40 * 127 / 10000);
}

TEST_F(AudioTest, MenuMusicWaitsForTheLine)
{
  g_calls.busy = true;
  Audio_pauseMatch();
  EXPECT_EQ(Audio_inMatchMenu(), 1);
  Audio_update();
  EXPECT_EQ(g_calls.music, 0) << "the line is still spoken";
  g_calls.busy = false;
  Audio_update();
  EXPECT_EQ(g_calls.music, 1);
  EXPECT_EQ(g_calls.speechstops, 1);
  Audio_update();
  EXPECT_EQ(g_calls.music, 1) << "once";
  Audio_pauseMatch();
  // A second pause inside the menu must not restart the playlist.
  EXPECT_EQ(g_calls.music, 1) << "already paused";
  Audio_resumeMatch();
  EXPECT_EQ(g_calls.musicstops, 1);
  EXPECT_EQ(Audio_inMatchMenu(), 0);
  // Not speaking: the music starts at once.
  Audio_pauseMatch();
  // No Audio_update is needed here: with busy false the pause itself starts the music, taking the
  // count from 1 to 2.
  EXPECT_EQ(g_calls.music, 2);
  Audio_resumeMatch();
}

} // namespace
