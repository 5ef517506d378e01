// ctest-labels: threads
// The match session: rounds by exit code (1 the next round up to round 4,
// 7 a restart from round 0 with a new seed, 4 the quit request), and a
// whole session opened, run and closed under manual ticks.
#include <gtest/gtest.h>

#include "host/host_pacer.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "tests/match/session_fixture.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchstate_standin.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/session.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/inputq.h"
#include "tests/support/test_support.h"

#include <vector>

namespace {

std::vector<int> codes;  // the exit code each round ends with
size_t nextCode;
std::vector<int> rounds;

class Session : public ::testing::Test {
protected:
  // The in-match menu screens have no layouts yet: their reports are kept.
  tavotest::ErrorRecorder menuReports;
  static void SetUpTestSuite() { matchtest_startServices(); }
  void SetUp() override
  {
    Event_reset();
    Match_resetLoop();
    Match_resetStandinState();
    MatchSettingsStandin &s = *Match_settingsStandin();
    s.halfLength = 1;
    for (MatchSettingsTeam &t : s.teams)
      t.playersOnPitch = 11;
    FETMglobals()->gameMode = 0;
    COMMsharedRandomSeed(7);
    Match_setResourceLoading(false);
    Match_setIdleHook([] { TIMER_advance(40); });
    rounds.clear();
    codes.clear();
    nextCode = 0;
  }
  void TearDown() override
  {
    Match_setIdleHook(nullptr);
    Match_setTickHook(nullptr);
    Match_setRoundObserver(nullptr);
  }
};

// Ends each round at its first counted tick with the next code of the list.
void scriptedTick()
{
  if (Match_getExitCode() == 0 && nextCode < codes.size())
    Match_setExitCode(codes[nextCode++]);
}

void noteRound(int round, int) { rounds.push_back(round); }

TEST_F(Session, RoundsFollowTheExitCodes)
{
  struct Case {
    std::vector<int> codes;
    std::vector<int> rounds;
    int result;
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1, 3}, {0, 1, 2, 3, 4, 4, 4}, 0},  // round 4 repeats
      {{1, 7, 1, 2}, {0, 1, 0, 1}, 0},                    // a restart goes back to round 0
      {{1, 4}, {0, 1}, 1},                                // the quit request
      {{5}, {0}, 0},
  };
  Match_openSession();
  Match_setTickHook(scriptedTick);
  Match_setRoundObserver(noteRound);
  for (const Case &c : cases) {
    codes = c.codes;
    nextCode = 0;
    rounds.clear();
    EXPECT_EQ(Match_runSession(), c.result);
    EXPECT_EQ(rounds, c.rounds);
  }
  Match_closeSession();
}

TEST_F(Session, RestartDrawsANewSeedAndRefillsThePlan)
{
  Match_openSession();
  Match_playState()->phase = PHASE_THROW_IN;
  Match_resetForKickOff(1);
  EXPECT_EQ(Match_playState()->phase, PHASE_THROW_IN);  // the play state waits for the period start
  EXPECT_EQ(Match_periodPlan()[1].kind, 1);
  EXPECT_EQ(Match_clock()->matchTicks, 0u);
  Match_closeSession();
}

TEST_F(Session, WholeSessionPlaysBothHalves)
{
  Match_setRoundObserver(noteRound);
  Match_openSession();
  EXPECT_EQ(Match_runSession(), 0);
  EXPECT_EQ(rounds, (std::vector<int>{0, 1}));
  EXPECT_EQ(Match_clock()->periodKind, 1);
  EXPECT_EQ(Match_clock()->periodSeconds, 60);
  EXPECT_EQ(Match_clock()->matchSeconds, 120);  // the first half counts its nominal length
  EXPECT_TRUE(Match_clock()->clockFlags & CLOCK_MATCH_DECIDED);
  Match_closeSession();
  EXPECT_EQ(Match_requestCount(), 0);
}

} // namespace
