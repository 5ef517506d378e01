// The match core: the step's module order, the step-break list, the speed
// factors, the period plan, the football clock and the period start.
#include <gtest/gtest.h>

#include "tests/support/db_teams.h"
#include "tests/support/test_support.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t ONE = 65536;

// The presentation releases every wait at once and a taker takes each
// restart as soon as it is ready, so the flow reaches open play.
void onAwaitResume(int, const void *) { Referee_queueResume(0); }
void onRestartReady(int, const void *) { Referee_makeDecision(DEC_PLAY_RESUMES, Match_playState()->restartTeam); }
void serveRestarts()
{
  Event_subscribe(EV_FLOW_AWAIT_RESUME, 0, onAwaitResume);
  Event_subscribe(EV_RESTART_TAKEN_READY, 20, onRestartReady);
}

// Steps until the kick-off has been taken.
void playKickOff()
{
  serveRestarts();
  for (int i = 0; i < 3000 && Match_playState()->phase != PHASE_OPEN_PLAY; i++)
    Match_step(2 * ONE, 2 * ONE);
}

class MatchCore : public ::testing::Test {
protected:
  void SetUp() override
  {
    Event_reset();
    Match_resetStandinState();
    Match_settings()->halfLength = 5;
    Match_settings()->staminaOn = 1;
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
    Match_resetForRestart(3);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    Match_clearTrace();
  }
  void TearDown() override
  {
    Match_traceOn(false);
    Match_clearTrace();
  }
};

TEST_F(MatchCore, StepRunsTheModulesInTheirOrder)
{
  Match_playState()->teamOrder = 0;  // toggles to 1: team 0 first
  Match_clock()->tacticsCounter = 30;
  Match_traceOn(true);
  Match_step(2 * ONE, 2 * ONE);
  // The team passes show through the team-AI and goalkeeper services they
  // call: the tactical pass runs the team AI for team teamOrder only.
  const std::vector<std::string> expected = {
      "Ai_countDownOnBallPlan", "Control_updateAll", "CutScene_update",
      "TeamAi_loadAttackLimits 1",
      "TeamAi_countAroundBall 1", "TeamAi_updateDefensiveLine 1", "Player_updateKeeper 0", "Player_updateKeeper 1",
      "AUDIOCMN_tick"};
  std::vector<std::string> got;
  for (const std::string &s : Match_traceLog())
    if (s != "Match_checkTypeTrigger" && s.rfind("TeamAi_clear", 0) && s != "SetPiece_forgetReceiver" &&
        s.rfind("TeamAi_endManoeuvre", 0))
      got.push_back(s);  // the referee takes the kick-off decision, which stops the set plays
  EXPECT_EQ(got, expected);
  // The team shape ran with the phase the referee left.
  EXPECT_EQ(TeamAi_shape()->lastPhase, Match_playState()->phase);

  // The next step takes team 1 first, and the team AI of team 0.
  Match_clearTrace();
  Match_step(2 * ONE, 2 * ONE);
  std::vector<std::string> order;
  for (const std::string &s : Match_traceLog())
    if (s.rfind("Player_updateKeeper", 0) == 0 || s.rfind("TeamAi_loadAttackLimits", 0) == 0)
      order.push_back(s);
  EXPECT_EQ(order, (std::vector<std::string>{"TeamAi_loadAttackLimits 0", "Player_updateKeeper 1",
                                             "Player_updateKeeper 0"}));
}

// Match init resets the behaviour modules in their order: human control,
// the tackle animations, the goalkeepers, the set-play animations.
TEST_F(MatchCore, InitResetsBehaviourInOrder)
{
  Match_traceOn(true);
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  const std::vector<std::string> watched = {"Control_initSlots", "Tackle_resolveAnimations", "Keeper_resetAll",
                                            "SetPlay_remapAnimations"};
  std::vector<std::string> got;
  for (const std::string &s : Match_traceLog())
    for (const std::string &w : watched)
      if (s == w)
        got.push_back(s);
  EXPECT_EQ(got, watched);
}

TEST_F(MatchCore, StepWithoutAWholeTickOnlyAccumulates)
{
  Match_traceOn(true);
  const uint32_t ticks = Match_clock()->matchTicks;
  Match_step(ONE / 2, ONE / 2);
  EXPECT_TRUE(Match_traceLog().empty());
  EXPECT_EQ(Match_clock()->matchTicks, ticks);
  EXPECT_EQ(Match_clock()->clockFraction, ONE / 2);
  Match_step(ONE / 2, ONE);
  EXPECT_EQ(Match_clock()->matchTicks, ticks + 1);
  EXPECT_EQ(Match_clock()->clockTicks, 1);  // 1.5 clock ticks: one whole, half kept
  EXPECT_EQ(Match_clock()->clockFraction, ONE / 2);
}

TEST_F(MatchCore, SpeedFactorsScaleSimulationTimeOnly)
{
  // Game speeds 0..3 give 1.72, 1.90, 2.10 and 2.30 units per game tick, the
  // low 8 bits cleared; the clock always gets 2.0.
  const int32_t expected[4] = {Fix_mul(2 * ONE, 56360) & ~0xFF, Fix_mul(2 * ONE, 62259) & ~0xFF,
                               Fix_mul(2 * ONE, 68812) & ~0xFF, Fix_mul(2 * ONE, 75366) & ~0xFF};
  for (int speed = 0; speed < 4; speed++) {
    SetUp();
    Match_settings()->gameSpeed = speed;
    const int32_t before = Match_clock()->accumulatedTicks * ONE + Match_clock()->accumulatedFraction;
    Match_preStep(2 * ONE, 2 * ONE);
    const int32_t after = Match_clock()->accumulatedTicks * ONE + Match_clock()->accumulatedFraction;
    EXPECT_EQ(after - before, expected[speed]) << speed;
  }
  EXPECT_EQ(expected[0], 0x1B800);  // 1.72 with the low byte cleared
}

TEST_F(MatchCore, BreakListLandsStepsOnScheduledTicks)
{
  Clock_initBreaks();
  Match_clock()->stepFraction = ONE / 2;
  ASSERT_EQ(Clock_scheduleBreak(3), 1);
  int32_t d[BREAK_ENTRIES];
  ASSERT_EQ(Clock_breakDeltas(d, BREAK_ENTRIES), 1);
  EXPECT_EQ(d[0], 5 * ONE / 2);
  // A second break at the same tick adds nothing but is accepted; one
  // earlier goes before it, undoing the head's rounding.
  EXPECT_EQ(Clock_scheduleBreak(3), 1);
  EXPECT_EQ(Clock_breakDeltas(d, BREAK_ENTRIES), 1);
  EXPECT_EQ(Clock_scheduleBreak(2), 1);
  ASSERT_EQ(Clock_breakDeltas(d, BREAK_ENTRIES), 2);
  EXPECT_EQ(d[0], 3 * ONE / 2);
  EXPECT_EQ(d[1], ONE);
  EXPECT_EQ(Clock_scheduleBreak(0), 0);

  // A step never runs over a break; the rest waits for the next pre-step.
  const uint32_t start = Match_clock()->matchTicks;
  Clock_runSteps(2 * ONE, 2 * ONE, 6 * ONE);  // stops at 1.5
  EXPECT_EQ(Clock_breakDeltas(d, BREAK_ENTRIES), 1);
  EXPECT_EQ(Match_clock()->stepFraction, 0);
  EXPECT_EQ(Match_clock()->matchTicks, start + 2);
  Clock_runSteps(0, 0, 6 * ONE);  // the carried 0.5
  EXPECT_EQ(Match_clock()->stepFraction, ONE / 2);

  Clock_initBreaks();
  for (int i = 1; i <= BREAK_ENTRIES; i++)
    ASSERT_EQ(Clock_scheduleBreak(i * 2), 1);
  EXPECT_EQ(Clock_scheduleBreak(100), 0);  // the 21st
}

TEST_F(MatchCore, PeriodPlanAndStart)
{
  const MatchPeriod *e = Match_periodPlan();
  const int k = e[0].kickOffTeam;
  EXPECT_EQ(e[0].kind, 0);
  EXPECT_EQ(e[0].length, 300);
  EXPECT_EQ(e[1].kind, 1);
  EXPECT_EQ(e[1].kickOffTeam, 1 - k);
  EXPECT_EQ(e[2].kind, 2);
  EXPECT_EQ(e[2].length, 100);
  EXPECT_EQ(e[4].kind, 3);
  Match_setPeriodPlan(0, 1);
  EXPECT_EQ(e[2].kind, 1);
  Match_setPeriodPlan(6, 2);  // beyond the bound: unchanged
  EXPECT_EQ(e[5].kind, 0);
  Match_setPeriodPlan(2, 4);
  EXPECT_EQ(e[2].length, 3000);

  Match_setPeriodPlan(0, 0);
  Match_startPeriod(1);
  const MatchClock &c = *Match_clock();
  EXPECT_EQ(c.periodKind, 1);
  EXPECT_EQ(c.fiveMinuteTicks, 300 * 60 / 45 * 5);
  EXPECT_EQ(c.clockFlags & (CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF), CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF);
  EXPECT_EQ(c.eventCountdown, 9999);
  EXPECT_EQ(Match_playState()->team0EndThisPeriod, 1);
}

TEST_F(MatchCore, FootballClock)
{
  struct Case {
    int kind, index, length, seconds;
    uint32_t shown, added;
  };
  const Case cases[] = {
      {1, 1, 300, 150, 4050, 0},    // 67:30 in a 5-minute second half
      {0, 0, 300, 330, 2700, 270},  // capped in added time, the excess returned
      {0, 0, 300, 100, 900, 0},
      {2, 2, 100, 50, 5850, 0},     // extra time scaled to 15 minutes
      {2, 3, 100, 120, 7200, 180},
  };
  for (const Case &t : cases) {
    MatchClock &c = *Match_clock();
    c.periodKind = t.kind;
    c.periodIndex = t.index;
    c.periodLength = t.length;
    c.periodSeconds = t.seconds;
    c.tickInSecond = 0;
    uint32_t s = 1, a = 99;
    Clock_getDisplayTime(&s, &a);
    EXPECT_EQ(s, t.shown) << t.kind << " " << t.seconds;
    EXPECT_EQ(a, t.added) << t.kind << " " << t.seconds;
  }
  Match_clock()->periodLength = 0;
  uint32_t s = 5, a = 7;
  Clock_getDisplayTime(&s, &a);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(a, 7u);
}

TEST_F(MatchCore, StaminaPassAndOffsideCountdown)
{
  // The summed stamina of the players on the pitch.
  auto total = [] {
    int32_t sum = 0;
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < Team_get(t)->playerCount; i++)
        sum += Team_get(t)->players[i]->playerData->stamina;
    return sum;
  };
  Match_settings()->staminaOn = 0;
  playKickOff();
  Match_traceOn(true);
  Match_clock()->offsideFreeTicks = 3;
  const int32_t fresh = total();
  for (int i = 0; i < 3000; i++)
    Match_step(3 * ONE, 2 * ONE);
  EXPECT_EQ(total(), fresh);
  EXPECT_EQ(Match_clock()->offsideFreeTicks, 0);

  Match_settings()->staminaOn = 1;
  // The pass runs in open play; the stoppages between are beside the point.
  for (int i = 0; i < 3000; i++) {
    Match_playState()->phase = PHASE_OPEN_PLAY;
    Match_step(3 * ONE, 2 * ONE);
  }
  EXPECT_LT(total(), fresh);
}

TEST_F(MatchCore, PossessionTimingInOpenPlay)
{
  playKickOff();
  ASSERT_EQ(Match_playState()->phase, PHASE_OPEN_PLAY);
  TeamRecord *team = Team_get(0);
  PlayerObject keeper{}, outfield{};
  keeper.team = outfield.team = team;
  outfield.formationSlot = 4;
  team->goalkeeper = &keeper;
  struct Case {
    PlayerObject *owner;
    int32_t speed;
    int32_t possession, slow;  // after one two-tick step from 10 and 6
  };
  const Case cases[] = {
      {&outfield, 0x10000, 12, 8},  // slower than 1.6
      {&outfield, 0x20000, 12, 0},  // faster: the slow count starts again
      {&keeper, 0, 10, 6},          // the team's goalkeeper does not count
      {nullptr, 0, 10, 6},
  };
  for (const Case &c : cases) {
    Match_playState()->possessionTicks = 10;
    Match_playState()->slowPossessionTicks = 6;
    if (c.owner)
      c.owner->loco.velocity.length = c.speed;
    Ball_record()->owner = c.owner;
    Match_step(2 * ONE, 2 * ONE);
    EXPECT_EQ(Match_playState()->possessionTicks, c.possession);
    EXPECT_EQ(Match_playState()->slowPossessionTicks, c.slow);
  }
  // A goalkeeper of a team without a goalkeeper word counts.
  team->goalkeeper = nullptr;
  Match_playState()->possessionTicks = 10;
  Ball_record()->owner = &keeper;
  Match_step(2 * ONE, 2 * ONE);
  EXPECT_EQ(Match_playState()->possessionTicks, 12);
  Ball_record()->owner = nullptr;
}

TEST_F(MatchCore, FastForwardStopsWhenThePeriodIsOver)
{
  serveRestarts();
  Match_playState()->phase = PHASE_THROW_IN;
  Match_requestFastForward(1);
  Match_clock()->clockFlags |= CLOCK_PERIOD_OVER;
  const uint32_t ticks = Match_clock()->matchTicks;
  Match_preStep(2 * ONE, 2 * ONE);
  EXPECT_EQ(Match_clock()->matchTicks, ticks);
  EXPECT_EQ(Match_playState()->fastForwardCount, 0);

  // Outside open play it runs 30-tick chunks until the flow stops it: the
  // kick-off's play-state reset ends it; the taker's kick then resumes play.
  Match_clock()->clockFlags &= ~CLOCK_PERIOD_OVER;
  Match_preStep(2 * ONE, 2 * ONE);
  EXPECT_FALSE(Match_playState()->matchFlags & MF_FAST_FORWARD);
  EXPECT_GT(Match_clock()->matchTicks, ticks);
  for (int i = 0; i < 3000 && Match_playState()->phase != PHASE_OPEN_PLAY; i++)
    Match_step(2 * ONE, 2 * ONE);
  EXPECT_EQ(Match_playState()->phase, PHASE_OPEN_PLAY);
}

TEST_F(MatchCore, FastForwardThatNeverReachesOpenPlayGoesOnTickByTick)
{
  // Nothing restarts play: the kick-off decision is forgotten.
  Referee_reset();
  Match_playState()->phase = PHASE_THROW_IN;
  Match_requestFastForward(1);
  const uint32_t ticks = Match_clock()->matchTicks;
  Match_preStep(2 * ONE, 2 * ONE);  // one game tick
  const uint32_t perTick = Match_clock()->matchTicks - ticks;
  EXPECT_GT(perTick, 0u);
  EXPECT_LE(perTick, 600u * 30u);
  EXPECT_TRUE(Match_playState()->matchFlags & MF_FAST_FORWARD);
  const int32_t chunks = Match_playState()->fastForwardCount;
  Match_preStep(2 * ONE, 2 * ONE);  // the next tick carries on
  EXPECT_EQ(Match_playState()->fastForwardCount, 2 * chunks);
  EXPECT_EQ(Match_clock()->matchTicks - ticks, 2 * perTick);
  Match_cancelFastForward(1);
  EXPECT_FALSE(Match_playState()->matchFlags & MF_FAST_FORWARD);
}

} // namespace
