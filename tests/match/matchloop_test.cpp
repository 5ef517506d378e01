// ctest-labels: threads
// The match loop under manual ticks: the session timer's count, the frame
// loop's 15-tick cap and dropped backlog, the session requests and the
// per-mode work of a tick.
#include "tests/support/db_teams.h"
#include <gtest/gtest.h>

#include "host/host_pacer.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/match/core_standin.h"
#include "tests/match/session_fixture.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/goal.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/inputq.h"
#include "tests/support/test_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

int idleCalls;
std::vector<int32_t> frames;  // the playback rate of each frame drawn
int tickCount;

void drainFrames()
{
  while (MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0)) {
  }
}

class MatchLoop : public ::testing::Test {
protected:
  // The in-match menu screens have no layouts yet: their reports are kept.
  tavotest::ErrorRecorder menuReports;
  static void SetUpTestSuite() { matchtest_startServices(); }
  void SetUp() override
  {
    drainFrames();
    Event_reset();
    Match_resetLoop();
    Match_resetStandinState();
    Match_settings()->halfLength = 5;
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));  // a taker for each restart
    FETMglobals()->gameMode = 0;
    Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
    Match_resetForRestart(1);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    BEMENU_subscribe();
    Event_registerMatchSubscribers();
    Match_setExitCode(0);
    MenuStandin_setAnswering(false);
    frames.clear();
    Render_setFrameHook([] { frames.push_back(Clock_getPlaybackRate()); });
    idleCalls = tickCount = 0;
    Clock_startSessionTimer();
  }
  void TearDown() override
  {
    Match_setIdleHook(nullptr);
    Match_setTickHook(nullptr);
    Render_setFrameHook(nullptr);
    MenuStandin_setAnswering(true);
    Clock_stopSessionTimer();
    drainFrames();
  }
};

TEST_F(MatchLoop, TimerCountsThirtyTicksASecond)
{
  Clock_clearSessionTimer();
  std::vector<int> gaps;
  int last = 0;
  for (int i = 1; i <= 100; i++) {
    const int before = Clock_getSessionTicks();
    Clock_onSessionTimer();
    if (Clock_getSessionTicks() != before) {
      gaps.push_back(i - last);
      last = i;
    }
  }
  EXPECT_EQ(Clock_getSessionTicks(), 30);
  for (int g : gaps)
    EXPECT_TRUE(g == 3 || g == 4) << g;
  EXPECT_EQ(Clock_sessionTimer()->subTicks, 0);  // 3000 = 30 x 100
  drainFrames();
}

TEST_F(MatchLoop, WallClockKeepsItsPrecisionForLongRuns)
{
  // A 50 ms frame measures the same after a second, a day and a month of
  // running, also across the reading's wrap (every 65536 seconds).
  for (uint64_t start : {uint64_t(1000), uint64_t(65535999), uint64_t(86400000), uint64_t(2592000000)}) {
    const int32_t d = int32_t(uint32_t(Clock_secondsAt(start + 50)) - uint32_t(Clock_secondsAt(start)));
    EXPECT_NEAR(d, 50 * 65536 / 1000, 1) << start;
  }
}

TEST_F(MatchLoop, FrameRunsAtMostFifteenTicksAndDropsWhatCameMeanwhile)
{
  Match_setIdleHook([] {
    if (idleCalls++ == 0)
      TIMER_advance(100);  // 30 game ticks fall due at once
    else
      Match_setExitCode(EXIT_MATCH_ENDED);
  });
  // One more tick counted while the first frame's ticks run: discarded.
  Match_setTickHook([] {
    if (++tickCount == 5)
      TIMER_advance(4);
  });
  EXPECT_EQ(Match_frameLoop(0), EXIT_MATCH_ENDED);
  // The opening frame, then one frame of 15 from the 30 collected: the
  // barrier after a full frame flushes the frames still in flight.
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 15}));
  EXPECT_EQ(tickCount, 16);
}

TEST_F(MatchLoop, RequestsChangeTheModeOnlyAtTheStartOfATick)
{
  for (int i = 0; i < REQUEST_SLOTS; i++)
    ASSERT_NE(Match_pushRequest(REQ_CANCELLED, 0, 0), nullptr);
  EXPECT_EQ(Match_pushRequest(REQ_MENU, 1, 0), nullptr);  // the fifth
  Match_runRequests();

  ASSERT_EQ(Match_tick(), 1);  // kick-off
  const uint32_t ticks = Match_clock()->matchTicks;
  Match_queueMenuRequest(1, 1);
  EXPECT_EQ(Match_tick(), 0);  // the mode change ends the tick
  EXPECT_EQ(Match_getSessionMode(), MODE_MENU);
  EXPECT_TRUE(Match_isFrozen());
  EXPECT_EQ(BEMENU_getMenu(), 1);
  EXPECT_TRUE(Match_playState()->matchFlags & MF_MENU_SHOWN);
  EXPECT_EQ(Match_tick(), 1);  // a menu tick runs no simulation
  EXPECT_EQ(Match_clock()->matchTicks, ticks);

  Match_queueRequest(REQ_RESUME);
  EXPECT_EQ(Match_tick(), 0);
  EXPECT_EQ(Match_getSessionMode(), MODE_LIVE);
  EXPECT_FALSE(Match_isFrozen());
  EXPECT_EQ(BEMENU_getMenu(), 0);
  EXPECT_EQ(Match_getExitCode(), 0);  // the period was not over
  EXPECT_EQ(Match_tick(), 1);
  EXPECT_GT(Match_clock()->matchTicks, ticks);

  // An automatic replay freezes the simulation until play resumes.
  Match_queueRequest(REQ_AUTO_REPLAY);
  EXPECT_EQ(Match_tick(), 0);
  EXPECT_TRUE(Match_isAutoReplay());
  const uint32_t frozenAt = Match_clock()->matchTicks;
  Match_tick();
  EXPECT_EQ(Match_clock()->matchTicks, frozenAt);
  Match_queueRequest(REQ_RESUME);
  Match_tick();
  EXPECT_TRUE(Match_isLivePlay());
  EXPECT_FALSE(Match_isFrozen());
}

TEST_F(MatchLoop, RefusedMenuLeavesPlayRunning)
{
  struct Case {
    int gameMode, menu, periodKind;
  };
  const Case cases[] = {{25, 11, 0}, {0, 14, PERIOD_SHOOTOUT}, {0, 5, 0}};
  for (const Case &c : cases) {
    SetUp();
    FETMglobals()->gameMode = c.gameMode;
    Match_tick();
    Match_clock()->periodKind = c.periodKind;
    const uint32_t ticks = Match_clock()->matchTicks;
    Match_queueMenuRequest(c.menu, 1);
    EXPECT_EQ(Match_tick(), 1) << c.menu;
    EXPECT_TRUE(Match_isLivePlay()) << c.menu;
    EXPECT_FALSE(Match_isFrozen()) << c.menu;
    EXPECT_EQ(BEMENU_getMenu(), 0) << c.menu;
    if (c.periodKind != PERIOD_SHOOTOUT) {
      EXPECT_GT(Match_clock()->matchTicks, ticks) << c.menu;
    }
  }
}

TEST_F(MatchLoop, LeavingTheMenuAfterThePeriodEndsTheRound)
{
  struct Case {
    int presetExit, expected;
  };
  for (Case c : {Case{0, EXIT_NEXT_ROUND}, Case{EXIT_RESTART, EXIT_RESTART}, Case{EXIT_QUIT, EXIT_QUIT}}) {
    SetUp();
    Match_clock()->clockFlags |= CLOCK_PERIOD_OVER;
    Match_queueMenuRequest(1, 1);
    Match_tick();
    Match_setExitCode(c.presetExit);
    Match_queueRequest(REQ_RESUME);
    Match_tick();
    EXPECT_EQ(Match_getExitCode(), c.expected);
  }
  // Menus that end the match queue the resume themselves.
  SetUp();
  BEMENU_gotoMenu(21, 0);
  EXPECT_EQ(Match_getExitCode(), EXIT_MATCH_ENDED);
  EXPECT_EQ(Match_requestCount(), 1);
  BEMENU_gotoMenu(23, 0);
  EXPECT_EQ(Match_getExitCode(), EXIT_QUIT);
}

TEST_F(MatchLoop, PeriodRunsToItsEndAndThePauseMenuAnswers)
{
  // The flow ends the period after its length; the stand-in menu answers,
  // and the round ends with exit code 1 (the first half).
  MenuStandin_setAnswering(true);
  Match_setIdleHook([] { TIMER_advance(40); });
  EXPECT_EQ(Match_frameLoop(0), EXIT_NEXT_ROUND);
  EXPECT_GE(Match_clock()->periodSeconds, 300);
  // Added time, the wait for an attack and the seconds of the whistle's steps.
  EXPECT_LE(Match_clock()->periodSeconds, 300 + 75 + 60 + 5);
  EXPECT_TRUE(Match_isLivePlay());
}

TEST_F(MatchLoop, EachSessionModeDoesItsOwnWorkInATick)
{
  struct Case {
    int mode;
    bool simulates;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {MODE_LIVE, true, {"Match_pollLinkEvents", "Choreo_tick", "Replay_recordTick", "Match_updateCameras", "InfoBox_tick"}},
      {MODE_MENU, false, {"Match_pollLinkEvents", "Choreo_tick", "Match_updateCameras"}},
      {MODE_REPLAY_MENU, false, {"Match_pollLinkEvents", "Choreo_tick", "Match_stepReplay", "Match_updateCameras"}},
      {MODE_AUTO_REPLAY, false, {"Match_pollLinkEvents", "Choreo_tick", "Match_updateCameras"}},
  };
  const std::vector<std::string> watched = {"Match_pollLinkEvents", "Choreo_tick", "Replay_recordTick",
                                            "Match_updateCameras", "InfoBox_tick", "Match_stepReplay"};
  for (const Case &c : cases) {
    Match_tick();  // the kick-off
    Match_setSessionMode(c.mode);
    const uint32_t ticks = Match_clock()->matchTicks;
    Match_clearTrace();
    Match_traceOn(true);
    EXPECT_EQ(Match_tick(), 1);
    Match_traceOn(false);
    std::vector<std::string> got;
    for (const std::string &n : Match_traceLog())
      for (const std::string &w : watched)
        if (n == w)
          got.push_back(n);
    EXPECT_EQ(got, c.calls) << c.mode;
    EXPECT_EQ(Match_clock()->matchTicks != ticks, c.simulates) << c.mode;
    Match_setSessionMode(MODE_LIVE);
  }
  Match_clearTrace();
}

// A ball rolling past a corner flag in live play sets it swinging at a speed
// taken from the ball's 16.16 velocity (a whole-unit step read as 16.16 would
// leave the flag all but still).
TEST_F(MatchLoop, LivePlaySwingsACornerFlagFromTheBallsVelocity)
{
  Match_tick();  // the kick-off
  Goal_init();
  Goal_resetPosts();
  const PitchGeometry &g = *Pitch_geometry();
  Ball_placeAt(Point3{g.halfWidth - 30, 0, g.halfLength - 30}, 0, 0);
  Ball_startFlight(&Ball_record()->path, 6 << 16, 0, 6 << 16, 0, -1);
  Match_tick();
  const BallRecord &b = *Ball_record();
  ASSERT_NE(b.velocity.x, 0);
  const float expected = (std::fabs(float(b.velocity.x)) + std::fabs(float(b.velocity.z))) / 65535.0f / 30.0f;
  // One tick of the flag's motion has run since it was set swinging.
  const CornerFlag &f = *Goal_flag(0);
  EXPECT_GT(expected, 0.3f);
  EXPECT_NEAR(f.speed, expected / 1.1f, 1e-4f);
  EXPECT_NEAR(f.heading, std::atan2(float(b.velocity.z), float(b.velocity.x)), 1e-4f);
  for (int k = 1; k < 4; k++)
    EXPECT_EQ(Goal_flag(k)->speed, 0.0f) << k;
}

int continues;
void onContinue(int, const void *) { continues++; }

// Takes a merged frame whose first record carries the command word.
int takeCommand(int command)
{
  uint8_t frame[MPLY_FRAME] = {};
  frame[0] = uint8_t(command);
  frame[1] = uint8_t(command >> 8);
  drainFrames();
  EXPECT_EQ(COMMinjectFrame(frame, sizeof frame), 1);
  return Match_pollInput();
}

TEST_F(MatchLoop, PadCommands)
{
  continues = 0;
  Event_subscribe(EV_CONTINUE_REQUESTED, 0, onContinue);
  // Holding continue acts once; it acts again after a frame without it.
  for (int command : {1, 1, 1, 0, 1})
    ASSERT_EQ(takeCommand(command), 1);
  EXPECT_EQ(continues, 2);

  // The replay menu only while playable and before the whistle.
  Match_clock()->clockFlags |= CLOCK_PERIOD_ENDED;
  takeCommand(7);
  EXPECT_EQ(Match_requestCount(), 0);
  Match_clock()->clockFlags &= ~CLOCK_PERIOD_ENDED;
  takeCommand(7);
  ASSERT_EQ(Match_requestCount(), 1);
  Match_runRequests();
  EXPECT_EQ(Match_getSessionMode(), MODE_REPLAY_MENU);
  takeCommand(9);  // no session commands while a menu is open
  EXPECT_EQ(Match_requestCount(), 0);

  // Quit in the match menus of an unlinked game: the two-button question.
  SetUp();
  FESYSsetBackEnd(1);
  takeCommand(12);
  EXPECT_EQ(FEBOXgetOpenId(), MATCH_QUIT_BOX);
  FEBOXclose();
  FESYSsetBackEnd(0);

  // The screen size of the options record, in steps within 0..10.
  FEOPTset(FEOPTcurrent(), FEO_SCREENSIZE, 9);
  for (int command : {26, 28, 26})
    Match_onMenuCommand(command);
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_SCREENSIZE), 10u);
  for (int i = 0; i < 12; i++)
    Match_onMenuCommand(i % 2 ? 27 : 29);
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_SCREENSIZE), 0u);
  FEOPTset(FEOPTcurrent(), FEO_SCREENSIZE, 10);

  // A demonstration reads only whether a device was pressed (none here).
  SetUp();
  continues = 0;
  Event_subscribe(EV_CONTINUE_REQUESTED, 0, onContinue);
  Match_settings()->matchKind = 2;
  takeCommand(1);
  EXPECT_EQ(Match_getExitCode(), 0);
  EXPECT_EQ(continues, 0);
}

} // namespace
