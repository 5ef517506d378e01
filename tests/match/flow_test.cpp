// The referee and the match flow through the match step: the step ring and
// the resumes, the scripts of a foul with its cards and of an offside, the
// ball leaving the pitch, the clock's added time, the period outcome and a
// sending-off from the team menu.
#include "tests/support/db_teams.h"
#include "tests/support/test_support.h"
#include <gtest/gtest.h>

#include "pc/source/match/ball.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/decision.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t ONE = 65536;

struct Heard {
  int code;
  int32_t word7, word9;
  uint32_t matchFlags;
};
std::vector<Heard> heard;
std::vector<int> entered;
bool presenting = false;

void record(int code, const void *payload)
{
  const int32_t *w = static_cast<const int32_t *>(payload);
  heard.push_back({code, w[7], w[9], Match_playState()->matchFlags});
}
void noteStep(int step) { entered.push_back(step); }

std::vector<int> codes(std::initializer_list<int> only)
{
  std::vector<int> out;
  for (const Heard &h : heard)
    if (std::find(only.begin(), only.end(), h.code) != only.end())
      out.push_back(h.code);
  return out;
}

const Heard *first(int code)
{
  for (const Heard &h : heard)
    if (h.code == code)
      return &h;
  static const Heard none{-1, 0, 0, 0};
  return &none;
}

class FlowTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Event_reset();
    Match_resetStandinState();
    Match_settings()->halfLength = 5;
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
    Match_resetForRestart(3);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    heard.clear();
    entered.clear();
    presenting = false;
    for (int c = 0; c < EV_CODES; c++)
      Event_subscribe(c, 40, record);
    Flow_setTrace(noteStep);
  }
  void TearDown() override { Flow_setTrace(nullptr); }
  static void step(int n = 1)
  {
    for (int i = 0; i < n; i++)
      Match_step(2 * ONE, 2 * ONE);
  }
  // The presentation releases each wait; the takers take the kick-off.
  static void toOpenPlay()
  {
    if (!presenting)
      Event_registerMatchSubscribers();
    presenting = true;
    for (int i = 0; i < 3000 && Match_playState()->phase != PHASE_OPEN_PLAY; i++)
      step();
    ASSERT_EQ(Match_playState()->phase, PHASE_OPEN_PLAY);
  }
  // Steps until the pending decision is carried out and the flow is idle
  // again, at most n steps.
  static void untilIdle(int n = 3000)
  {
    step();
    for (int i = 0; i < n && Referee_state()->stepNumber != 0; i++)
      step();
  }
  static PlayerObject *player(int team, int i) { return Team_get(team)->players[i]; }
  static void put(PlayerObject *p, int32_t x, int32_t z) { Loco_snapTo(&p->loco, Point3{x, 0, z}); }
  // z inside the penalty area a team defends.
  static int32_t inOwnArea(int team)
  {
    const PitchGeometry &g = *Pitch_geometry();
    return Team_get(team)->end == 1 ? g.halfLength - 200 : -(g.halfLength - 200);
  }
};

// The restart set-up stands every player facing the ball after the takers
// have been sent to their spots: the kick-off taker still walks to the ball
// from where the walk-out left him, and kicks off from beside it.
TEST_F(FlowTest, TheKickOffTakerWalksToTheBallFromTheWalkOut)
{
  if (!presenting)
    Event_registerMatchSubscribers();
  presenting = true;
  const PlayerObject *taker = nullptr;
  int32_t startGap = 0, kickGap = -1;
  for (int i = 0; i < 3000 && Match_playState()->phase != PHASE_OPEN_PLAY; i++) {
    step();
    for (int t = 0; t < 2 && !taker; t++)
      for (int k = 0; k < 11; k++)
        if (player(t, k)->action == ACTION_KICK_OFF_TAKER) {
          taker = player(t, k);
          startGap = Fix_approxLength(taker->loco.posX, taker->loco.posZ);
        }
    if (taker && taker->action == ACTION_KICK_BALL && kickGap < 0)
      kickGap = Fix_approxLength(taker->loco.posX, taker->loco.posZ);
  }
  ASSERT_NE(taker, nullptr);
  EXPECT_GT(startGap, 500) << "the walk-out leaves him off the pitch";
  ASSERT_GE(kickGap, 0) << "no kick-off kick";
  EXPECT_LT(kickGap, 64) << "he kicks off from beside the ball";
  EXPECT_EQ(Match_playState()->phase, PHASE_OPEN_PLAY);
}

TEST_F(FlowTest, RingDropsTheSeventhPushAndRunsTheRestInOrder)
{
  Referee_resetFlow();
  Flow_nextStep();
  EXPECT_EQ(Referee_state()->stepNumber, 0);
  EXPECT_FALSE(Referee_isShowingCard());
  Flow_clearSteps();
  // Steps that finish at once: one call runs through all of them.
  for (int s : {1, 15, 1, 15, 1, 15, 19})
    Flow_pushStep(s);
  entered.clear();
  Flow_nextStep();
  EXPECT_EQ(entered, (std::vector<int>{1, 15, 1, 15, 1, 15}));
  EXPECT_EQ(Referee_state()->stepNumber, 0);
}

TEST_F(FlowTest, ResumesAreStackedLastFirstAndForgottenWhileIdle)
{
  RefereeState &r = *Referee_state();
  Referee_resetFlow();
  // Idle: forgotten at the next step.
  Referee_queueResume(0);
  step();
  EXPECT_EQ(r.resumeCount, 0);

  // Made during step 18: kept, and it releases the next wait at once.
  Flow_clearSteps();
  for (int s : {STEP_PLAYERS_IDLE, STEP_AWAIT_RESUME, STEP_WAIT_180})
    Flow_pushStep(s);
  Flow_nextStep();
  Referee_queueResume(0);
  step(5);
  EXPECT_EQ(r.stepNumber, STEP_PLAYERS_IDLE);
  EXPECT_EQ(r.resumeCount, 1);
  for (int i = 0; i < 40 && r.stepNumber == STEP_PLAYERS_IDLE; i++)
    step();
  EXPECT_EQ(r.stepNumber, STEP_WAIT_180);
  EXPECT_EQ(r.resumeCount, 0);

  // Two waits released in one step, the later request first.
  Flow_clearSteps();
  for (int s : {STEP_AWAIT_RESUME, STEP_AWAIT_RESUME, STEP_PLAYERS_IDLE})
    Flow_pushStep(s);
  Flow_nextStep();
  Referee_queueResume(10);
  Referee_queueResume(20);
  Referee_queueResume(30);
  step();
  EXPECT_EQ(r.stepNumber, STEP_PLAYERS_IDLE);
  ASSERT_EQ(r.resumeCount, 1);
  EXPECT_EQ(r.resumeTicks[0], 10);

  // The stack holds five: a sixth is refused.
  for (int i = 0; i < 6; i++)
    Referee_queueResume(i);
  EXPECT_EQ(r.resumeCount, 5);
  EXPECT_EQ(r.resumeTicks[4], 3);
}

// A foul on a goalkeeper holding his area with the card rules on: red for the
// outfield offender, who is sent off; the free kick is set up.
TEST_F(FlowTest, FoulScriptBooksSendsOffAndSetsTheRestartUp)
{
  Match_settings()->optionBits |= 1u;
  Match_settings()->refereeStrictness = 50;
  toOpenPlay();
  PlayerObject *keeper = Team_getGoalkeeper(1), *offender = player(0, 7);
  ASSERT_NE(keeper, nullptr);
  put(keeper, 0, inOwnArea(1));
  Keeper_setHandlingAllowed(keeper, 1);
  Ball_placeAt(Point3{0, 0, 0}, 0, 0);
  const int before = Team_get(0)->playerCount;
  heard.clear();
  entered.clear();
  const uint32_t draws = Match_getLastRandom();
  Referee_setIncident(3, offender, keeper, nullptr, 2, 0);
  Referee_makeDecision(DEC_FOUL, 1);
  EXPECT_EQ(Match_getLastRandom(), draws) << "a protected goalkeeper: no card roll";
  ASSERT_EQ(Referee_incident()->cardLevel, 2);
  untilIdle();
  EXPECT_EQ(entered, (std::vector<int>{1, 3, 16, 4, 2}));
  EXPECT_EQ(codes({4, 83, 5, 6, 7, 20, 82}), (std::vector<int>{4, 83, 6, 7, 20, 82}));
  EXPECT_EQ(first(EV_CARD_SHOWN)->word7, 4);
  EXPECT_EQ(first(EV_FOUL_PUNISHED)->word9, 4);
  EXPECT_EQ(first(EV_RESTART_SET_UP)->matchFlags & 0x23u, 0x23u);
  EXPECT_EQ(first(EV_RESTART_TAKEN_READY)->matchFlags & 0x21u, 0x20u);
  EXPECT_EQ(Match_playState()->matchFlags & 0x23u, 0x2u);
  EXPECT_EQ(Team_get(0)->playerCount, before - 1);
  EXPECT_TRUE(MatchRecord_team(0)->squad[offender->squadIndex].entryFlags & PD_SENT_OFF);
  EXPECT_EQ(MatchRecord_get()->cardCount, 1);
  EXPECT_EQ(MatchRecord_get()->cardLog[0].flags, 2) << "team 0, red";
  EXPECT_EQ(Match_playState()->phase, PHASE_FREE_KICK);
  EXPECT_EQ(Match_playState()->restartTeam, 1);
}

// A dive taken for simulation books the diver; already booked, it is a
// second yellow: a red in the log, outcome 3.
TEST_F(FlowTest, SecondYellowIsLoggedRed)
{
  Match_settings()->refereeStrictness = 50;
  toOpenPlay();
  PlayerObject *diver = player(1, 9);
  MatchRecord_team(1)->squad[diver->squadIndex].entryFlags |= PD_BOOKED;
  heard.clear();
  Referee_setIncident(INC_SIMULATION, diver, nullptr, nullptr, 1, 0);
  Referee_makeDecision(DEC_FOUL, 0);
  untilIdle();
  ASSERT_EQ(first(EV_CARD_SHOWN)->code, EV_CARD_SHOWN);
  EXPECT_EQ(first(EV_CARD_SHOWN)->word7, 3);
  EXPECT_EQ(MatchRecord_get()->cardLog[0].flags, 3) << "team 1, red";
  EXPECT_EQ(Referee_incident()->secondYellow, 1);
  EXPECT_EQ(first(EV_PLAYER_SENT_OFF)->code, EV_PLAYER_SENT_OFF);
}

TEST_F(FlowTest, OffsideWhistlesAndGivesTheFreeKick)
{
  Match_settings()->optionBits |= 2u;
  Match_settings()->refereeStrictness = 50;
  toOpenPlay();
  PlayerObject *p = player(0, 10);
  Ball_setOwner(p, 0);  // he plays on: the offside is given
  heard.clear();
  entered.clear();
  Referee_setIncident(INC_OFFSIDE, p, nullptr, nullptr, 0, 64);
  Referee_makeDecision(DEC_OFFSIDE, 1);
  untilIdle();
  EXPECT_EQ(entered, (std::vector<int>{5, 16, 2}));
  EXPECT_EQ(codes({103, 8}), (std::vector<int>{103, 8}));
  EXPECT_EQ(Match_playState()->pendingPhase, PHASE_FREE_KICK);
  EXPECT_EQ(Match_playState()->restartTeam, 1);
  EXPECT_EQ(MatchRecord_team(0)->offsides, 1);
}

TEST_F(FlowTest, JudgementNeedsStrictnessAndDrawsItsRandoms)
{
  toOpenPlay();
  PlayerObject *a = player(0, 5), *v = player(1, 5);
  // Strictness 0 gives nothing, and draws nothing.
  Match_settings()->refereeStrictness = 0;
  uint32_t last = Match_getLastRandom();
  Referee_setIncident(0, a, v, nullptr, 2, 0);
  EXPECT_EQ(Referee_judgeIncident(), 0);
  EXPECT_EQ(Match_getLastRandom(), last);
  // A standing tackle from the front: given when the 10-bit draw reaches 975
  // (49 of 1024), never a card, one draw.
  Match_settings()->refereeStrictness = 99;
  int given = 0;
  for (int k = 1; k <= 400; k++) {
    Match_seedRandom(5);
    uint32_t v0 = 0;
    for (int i = 0; i < k; i++)
      v0 = Match_random();
    Match_seedRandom(5);
    for (int i = 0; i < k - 1; i++)
      Match_random();
    Referee_setIncident(0, a, v, nullptr, 2, 0);
    const int r = Referee_judgeIncident();
    EXPECT_EQ(r, (v0 & 1023) >= 975 ? 1 : 0) << k;
    EXPECT_EQ(Referee_incident()->cardLevel, 0);
    EXPECT_EQ(Match_getLastRandom(), v0) << "one draw";
    given += r;
  }
  EXPECT_GT(given, 5);
  EXPECT_LT(given, 40);
}

TEST_F(FlowTest, AdvantagePollsAndTheDecisionTable)
{
  toOpenPlay();
  RefereeState &r = *Referee_state();
  PlayerObject *off = player(0, 5), *vic = player(1, 5);
  put(vic, 0, 0);
  Ball_placeAt(Point3{0, 0, Team_get(1)->end == 1 ? -600 : 600}, 0, 0);  // ahead of the victim
  Referee_setIncident(4, off, vic, nullptr, 2, 0);
  r.savedData.incident = *Referee_incident();
  ASSERT_EQ(r.savedData.incident.inOwnArea, 0);
  EXPECT_EQ(Referee_pollFoulAdvantage(180), 0);
  EXPECT_EQ(Referee_pollFoulAdvantage(181), 2);
  Ball_setOwner(off, 0);
  EXPECT_EQ(Referee_pollFoulAdvantage(20), 1) << "the offenders win the ball";
  Ball_releaseOwner(off);
  r.savedData.incident.inOwnArea = 1;
  EXPECT_EQ(Referee_pollFoulAdvantage(60), 0);
  EXPECT_EQ(Referee_pollFoulAdvantage(61), 1);
  r.savedData.incident.inOwnArea = 0;
  // A new decision against the pending foul.
  struct Case {
    int kind, team;
    int want;
  } cases[] = {{DEC_GOAL_KICK, 0, 2}, {DEC_KEEPER_HOLDS, 1, 2}, {DEC_THROW_IN, 0, 2}, {12, 0, 1}};
  for (const Case &c : cases)
    EXPECT_EQ(Referee_checkAdvantage(c.kind, c.team), c.want) << c.kind;
  // A goal stands when the fouled team scores, the foul is given when the
  // offenders do.
  Match_playState()->scorer = player(1, 9);
  Match_playState()->ownGoalPlayer = nullptr;
  EXPECT_EQ(Referee_checkAdvantage(DEC_GOAL, 1), 1);
  Match_playState()->scorer = player(0, 9);
  EXPECT_EQ(Referee_checkAdvantage(DEC_GOAL, 0), 2);
  // A period end always replaces the pending decision.
  r.pendingDecision = DEC_THROW_IN;
  r.decisionFlags |= DF_PENDING;
  Match_settings()->stopClock = 1;
  Referee_makeDecision(DEC_CORNER, 0);
  EXPECT_EQ(r.pendingDecision, DEC_THROW_IN);
  Referee_makeDecision(DEC_PERIOD_END, 0);
  EXPECT_EQ(r.pendingDecision, DEC_PERIOD_END);
}

// The ball over a line in open play, noticed in the step: the decision, its
// team and the restart point set up.
TEST_F(FlowTest, BallOutGivesTheRestart)
{
  toOpenPlay();
  const PitchGeometry &g = *Pitch_geometry();
  const int e0 = Team_get(0)->end;
  const int32_t goal0 = e0 == 1 ? g.halfLength + 40 : -(g.halfLength + 40);  // behind team 0's goal line
  struct Case {
    const char *what;
    int32_t x, z;
    bool inGoal;
    int lastTeam;
    int decision, team, phase;
  } cases[] = {
      {"throw-in", g.halfWidth + 40, 300, false, 0, DEC_THROW_IN, 1, PHASE_THROW_IN},
      {"corner", g.halfWidth - 100, goal0, false, 0, DEC_CORNER, 1, PHASE_CORNER},
      {"goal kick", g.halfWidth - 100, goal0, false, 1, DEC_GOAL_KICK, 0, PHASE_GOAL_KICK},
      {"goal", 0, goal0, true, 1, DEC_GOAL, 1, PHASE_KICK_OFF},
      {"own goal", 0, goal0, true, 0, DEC_GOAL, 1, PHASE_KICK_OFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (Match_playState()->phase != PHASE_OPEN_PLAY)
      toOpenPlay();
    BallRecord &b = *Ball_record();
    PlayerObject *kicker = player(c.lastTeam, 9);
    // Far from the goal he shot at: a goal kick, never a near miss.
    put(kicker, 0, 0);
    Ball_placeAt(Point3{c.x, 0, c.z}, 0, 0);
    b.owner = b.previousOwner = nullptr;
    b.lastKicker = kicker;
    b.lastKickerOfTeam[0] = b.lastKickerOfTeam[1] = nullptr;
    b.lastKickerOfTeam[c.lastTeam] = kicker;
    b.kickKind = 5;
    b.incidentPoint = Point3{c.x, 0, c.z};
    b.flags |= BF_OUT_OF_PLAY;
    b.flags = c.inGoal ? b.flags | BF_WAS_GOAL : b.flags & ~BF_WAS_GOAL;
    const int goals = MatchRecord_get()->score[1];
    step();
    EXPECT_EQ(Referee_state()->pendingDecision, c.decision);
    EXPECT_EQ(Referee_state()->pendingTeam, c.team);
    untilIdle();
    EXPECT_EQ(Match_playState()->phase, c.phase);
    EXPECT_EQ(Match_playState()->restartTeam, c.decision == DEC_GOAL ? 0 : c.team);
    if (c.decision == DEC_GOAL) {
      EXPECT_EQ(MatchRecord_get()->score[1], goals + 1);
      EXPECT_EQ(Match_playState()->ownGoalPlayer != nullptr, c.lastTeam == 0);
      EXPECT_EQ(b.restartPoint.z, 0);
    }
    if (c.phase == PHASE_THROW_IN) {
      EXPECT_EQ(b.restartPoint.x, g.halfWidth + 40 - 32);
      // A throw leaves the hands at the throw clip's release frame, which
      // this fixture without an animation bank lacks: once the thrower is
      // ready, the restart is released for him.
      for (int i = 0; i < 3000 && !Match_playState()->setPieceTaker; i++)
        step();
      Referee_makeDecision(DEC_PLAY_RESUMES, c.team);
      untilIdle();
    }
    if (c.phase == PHASE_CORNER) {
      EXPECT_GE(std::abs(b.restartPoint.z), g.halfLength - 64);
    }
  }
}

TEST_F(FlowTest, ClockAddsStoppageTimeAndAnnouncesItOnce)
{
  MatchClock &c = *Match_clock();
  c.clockFlags &= ~(CLOCK_AWAITING_KICK_OFF | CLOCK_PERIOD_ENDED);
  struct Case {
    int32_t stoppageSeconds;
    int stopClock;
    int32_t added;
  } cases[] = {{30, 0, 20}, {9, 0, 0}, {3000, 0, 75}, {30, 1, 0}};
  for (const Case &k : cases) {
    c.graceTicks = c.stoppageTicks = c.addedSeconds = 0;
    c.periodSeconds = 0;
    Match_settings()->stopClock = k.stopClock;
    c.clockFlags |= CLOCK_STOPPAGE;
    for (int32_t t = 0; t < k.stoppageSeconds * 30; t++)
      Clock_advance(2);
    c.clockFlags &= ~CLOCK_STOPPAGE;
    Clock_advance(2);
    EXPECT_EQ(c.addedSeconds, k.added) << k.stoppageSeconds << " " << k.stopClock;
    EXPECT_EQ(c.periodSeconds, k.stopClock ? 0 : k.stoppageSeconds) << "the clock runs through it";
  }
  Match_settings()->stopClock = 0;
  // Added time is announced once, at the period's length.
  c.addedSeconds = 20;
  c.periodSeconds = 299;
  c.tickInSecond = 0;
  c.clockFlags &= ~CLOCK_ADDED_TIME_SHOWN;
  heard.clear();
  for (int i = 0; i < 120; i++)
    Clock_advance(2);
  EXPECT_EQ(codes({EV_ADDED_TIME_ANNOUNCED}).size(), 1u);
  // No added time: nothing announced.
  c.addedSeconds = 0;
  c.periodSeconds = 100;
  c.clockFlags &= ~CLOCK_ADDED_TIME_SHOWN;
  heard.clear();
  c.periodLength = 101;
  for (int i = 0; i < 60; i++)
    Clock_advance(2);
  EXPECT_TRUE(codes({EV_ADDED_TIME_ANNOUNCED}).empty());
}

TEST_F(FlowTest, PeriodEndWaitsForAnAttackInTheBox)
{
  toOpenPlay();
  MatchClock &c = *Match_clock();
  PlayerObject *p = player(0, 9);
  const int32_t z = Team_get(1)->end == 1 ? Pitch_geometry()->halfLength - 300 : 300 - Pitch_geometry()->halfLength;
  put(p, 0, z);
  Ball_setOwner(p, 0);
  c.addedSeconds = 0;
  struct Case {
    int32_t seconds;
    int delay;
  } cases[] = {{300, 1}, {329, 1}, {330, 0}};
  for (const Case &k : cases) {
    c.periodSeconds = k.seconds;
    EXPECT_EQ(Referee_mustDelayPeriodEnd(), k.delay) << k.seconds;
  }
  // Outside open play the wait is capped.
  Match_playState()->phase = PHASE_THROW_IN;
  c.periodSeconds = 359;
  EXPECT_EQ(Referee_mustDelayPeriodEnd(), 1);
  c.periodSeconds = 360;
  EXPECT_EQ(Referee_mustDelayPeriodEnd(), 0);
}

TEST_F(FlowTest, PeriodAndMatchOutcome)
{
  MatchRecord &r = *MatchRecord_get();
  MatchSettings &s = *Match_settings();
  MatchClock &c = *Match_clock();
  c.periodKind = 1;
  struct Case {
    const char *what;
    int a, b;
    int tieMode, firstLeg0, firstLeg1;
    int32_t drawLimit0, winLimit1;
    int phase, winner;
  } cases[] = {
      {"a win", 2, 1, 0, 0, 0, -1, -1, PHASE_MATCH_WON, 0},
      {"a draw", 1, 1, 0, 0, 0, -1, -1, PHASE_MATCH_DRAWN, 2},
      {"level second leg won on away goals", 1, 2, 4, 1, 0, -1, -1, PHASE_MATCH_WON, 1},
      {"level on away goals too: extra time", 1, 1, 4, 1, 1, -1, -1, PHASE_NEXT_PERIOD, 2},
      {"draw limit names team 0", 1, 1, 0, 0, 0, 1, -1, PHASE_WON_BY_LIMITS, 0},
  };
  for (const Case &k : cases) {
    r.score[0] = k.a;
    r.score[1] = k.b;
    s.tieMode = k.tieMode;
    s.teams[0].firstLegGoals = k.firstLeg0;
    s.teams[1].firstLegGoals = k.firstLeg1;
    s.teams[0].decidingLimits[0] = k.drawLimit0;
    s.teams[1].decidingLimits[1] = k.winLimit1;
    Referee_decidePeriodOutcome();
    EXPECT_EQ(Match_playState()->outcomePhase, k.phase) << k.what;
    EXPECT_EQ(Match_playState()->outcomeWinner, k.winner) << k.what;
  }
  // Limits decide for a team with fewer goals: team 0 leads, team 1's losing
  // limit (at most 1 goal) is reached.
  s.tieMode = 0;
  s.teams[0].decidingLimits[0] = -1;
  s.teams[1].decidingLimits[1] = -1;
  s.teams[1].decidingLimits[2] = 1;
  r.score[0] = 3;
  r.score[1] = 1;
  Referee_decidePeriodOutcome();
  EXPECT_EQ(Match_playState()->outcomePhase, PHASE_WON_BY_LIMITS);
  EXPECT_EQ(Match_playState()->outcomeWinner, 1);
  s.teams[1].decidingLimits[2] = -1;
  // A first half always goes on.
  c.periodKind = 0;
  c.clockFlags &= ~CLOCK_MATCH_DECIDED;
  Referee_decidePeriodOutcome();
  EXPECT_EQ(Match_playState()->outcomePhase, PHASE_NEXT_PERIOD);
  EXPECT_FALSE(c.clockFlags & CLOCK_MATCH_DECIDED);
  // A forfeit: 0 : 2, won by the other team.
  r.score[0] = 3;
  r.score[1] = 0;
  MatchRecord_awardMatch(0);
  Referee_decidePeriodOutcome();
  EXPECT_EQ(Match_playState()->outcomePhase, PHASE_MATCH_WON);
  EXPECT_EQ(Match_playState()->outcomeWinner, 1);
  EXPECT_EQ(r.score[1], 2);
  EXPECT_TRUE(c.clockFlags & CLOCK_MATCH_DECIDED);
}

TEST_F(FlowTest, MenuSendOffRemovesThePlayerAndSevenAreTheLeast)
{
  toOpenPlay();
  // A send-off behind a pending decision is dropped and records nothing.
  Referee_state()->pendingDecision = DEC_GOAL_KICK;
  Referee_state()->decisionFlags |= DF_PENDING;
  PlayerObject *p = player(0, 3);
  Referee_sendOffPlayer(0, 3);
  EXPECT_FALSE(MatchRecord_team(0)->squad[p->squadIndex].entryFlags & PD_SENT_OFF);
  Referee_resetFlow();
  int forfeits = 0;
  for (int n = 11; n >= 7; n--) {
    if (Match_playState()->phase != PHASE_OPEN_PLAY && !(Match_clock()->clockFlags & CLOCK_PERIOD_ENDED))
      toOpenPlay();
    if (Match_clock()->clockFlags & CLOCK_PERIOD_ENDED)
      break;
    PlayerObject *q = player(0, 1);
    Referee_sendOffPlayer(0, 1);
    untilIdle(400);
    EXPECT_TRUE(MatchRecord_team(0)->squad[q->squadIndex].entryFlags & PD_SENT_OFF);
    EXPECT_EQ(Team_get(0)->playerCount, n - 1);
    if (first(EV_MATCH_FORFEITED)->code == EV_MATCH_FORFEITED) {
      forfeits++;
      untilIdle();  // the period ends
    }
  }
  EXPECT_EQ(Team_get(0)->playerCount, 6);
  EXPECT_EQ(forfeits, 1);
  EXPECT_EQ(MatchRecord_get()->score[1], 2);
  EXPECT_EQ(Match_playState()->outcomeWinner, 1);
}

// The offside judgement of a position short of the depth that always
// counts: straight in front of the goal, or far enough beyond the defender
// nearest the goal (the width of the goal and more across the pitch).
TEST_F(FlowTest, OffsideJudgementByAngleAndDistance)
{
  Match_settings()->optionBits |= 2u;
  Match_settings()->refereeStrictness = 50;
  toOpenPlay();
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *att = player(0, 10);
  const int end = 1 - Team_get(0)->end;  // the goal team 0 attacks
  const int32_t s = end == 1 ? 1 : -1;
  // Team 1 all far away but one defender.
  for (int i = 0; i < Team_get(1)->playerCount; i++)
    put(player(1, i), -1800, 0);
  PlayerObject *def = player(1, 4);
  struct Case {
    const char *what;
    int32_t depth, ax, az, dx, dz;
    int called;
  } cases[] = {
      {"depth 64 always counts", 64, 1800, 0, 0, s * (g.halfLength - 50), 1},
      {"in front of the goal", 10, 0, s * (g.halfLength - 900), 0, s * (g.halfLength - 50), 1},
      {"wide, same side, close to the defender", 10, 1500, s * (g.halfLength - 600), 1400, s * (g.halfLength - 600),
       0},
      {"wide, same side, well beyond", 10, 1500, s * (g.halfLength - 1500), 100, s * (g.halfLength - 100), 1},
      {"wide, other side, within the goal width", 10, -1500, s * (g.halfLength - 900), 1000,
       s * (g.halfLength - 1000), 0},
      {"wide, other side, beyond it", 10, -1500, s * (g.halfLength - 900), 500, s * (g.halfLength - 300), 1},
  };
  for (const Case &c : cases) {
    put(att, c.ax, c.az);
    put(def, c.dx, c.dz);
    Referee_setIncident(INC_OFFSIDE, att, nullptr, nullptr, 0, c.depth);
    EXPECT_EQ(Referee_judgeIncident(), c.called) << c.what;
  }
  // Offside switched off: never.
  Match_settings()->optionBits &= ~2u;
  Referee_setIncident(INC_OFFSIDE, att, nullptr, nullptr, 0, 64);
  EXPECT_EQ(Referee_judgeIncident(), 0);
}

TEST_F(FlowTest, RestartPointsAndTheFiguresPlaces)
{
  const PitchGeometry &g = *Pitch_geometry();
  BallRecord &b = *Ball_record();
  MatchPlayState &p = *Match_playState();
  p.restartTeam = 0;
  const int attacked = 1 - Team_get(0)->end, own = Team_get(0)->end;
  b.incidentPoint = Point3{g.halfWidth + 40, 0, 700};
  Referee_incident()->position = Point3{g.halfWidth, 0, g.halfLength};
  struct Case {
    int phase;
    Point3 want;
  } cases[] = {
      {PHASE_KICK_OFF, g.centreSpot},
      {PHASE_THROW_IN, {g.halfWidth + 40 - 32, 0, 700}},
      {PHASE_PENALTY, g.penaltySpot[attacked]},
      {PHASE_FREE_KICK, {g.halfWidth - 80, 0, g.halfLength - 80}},
      {PHASE_SHOOTOUT_KICK, g.penaltySpot[own]},
      {PHASE_PLACED, {g.halfWidth + 40, 0, 700}},
  };
  for (const Case &c : cases) {
    Referee_setRestartPoint(c.phase);
    EXPECT_EQ(b.restartPoint.x, c.want.x) << c.phase;
    EXPECT_EQ(b.restartPoint.z, c.want.z) << c.phase;
  }
  // Kept within 64 of the lines.
  b.incidentPoint = Point3{g.halfWidth + 500, 0, g.halfLength + 500};
  Referee_setRestartPoint(PHASE_PLACED);
  EXPECT_EQ(b.restartPoint.x, g.halfWidth + 64);
  EXPECT_EQ(b.restartPoint.z, g.halfLength + 64);
  // The figure's places.
  const LocoRecord &l = Referee_state()->figureLoco;
  Referee_placeFigure(PHASE_GOAL_KICK);
  EXPECT_EQ(l.target.x, g.centreSpot.x + 160);
  EXPECT_EQ(l.speedCap, 10 * ONE);
  Referee_placeFigure(PHASE_KICK_OFF);
  EXPECT_EQ(l.target.x, g.centreCircleRadius);
  EXPECT_EQ(l.target.z, 0);
  Referee_placeFigure(PHASE_WALK_OUT);
  EXPECT_EQ(l.target.x, Referee_touchLinePoint().x);
  EXPECT_EQ(l.speedCap, 3 * ONE);
  b.restartPoint = Point3{0, 0, 2000};
  Referee_placeFigure(PHASE_PENALTY);
  EXPECT_EQ(l.target.x, -384);
  EXPECT_EQ(l.target.z, 2000 - 480);
  // Beside the ball, three quarters of the way from halfway.
  Point3 out;
  Referee_restartSpot(Point3{0, 0, 1000}, &out);
  EXPECT_EQ(out.z, 750);
  EXPECT_EQ(out.x, -375);
}

// Over the goal line: a throw-in thrown straight into the goal is no goal;
// a shot from the edge of the area gives the near-miss goal kick and counts
// as a shot wide.
TEST_F(FlowTest, StraightOutOfAThrowInAndTheNearMiss)
{
  toOpenPlay();
  const PitchGeometry &g = *Pitch_geometry();
  const int defending = 1;
  const int32_t s = Team_get(defending)->end == 1 ? 1 : -1;
  BallRecord &b = *Ball_record();
  MatchPlayState &p = *Match_playState();
  PlayerObject *att = player(0, 9);
  // The thrower's ball in the goal.
  p.previousPhase = PHASE_THROW_IN;
  p.throwInTaker = att;
  Ball_placeAt(Point3{0, 0, s * (g.halfLength + 40)}, 0, 0);
  b.owner = b.previousOwner = nullptr;
  b.lastKicker = att;
  b.kickKind = 9;
  b.incidentPoint = b.position;
  b.flags |= BF_OUT_OF_PLAY | BF_WAS_GOAL;
  heard.clear();
  step();
  EXPECT_EQ(first(EV_THROW_IN_STRAIGHT_OUT)->code, EV_THROW_IN_STRAIGHT_OUT);
  EXPECT_EQ(Referee_state()->pendingDecision, DEC_GOAL_KICK);
  untilIdle();
  toOpenPlay();
  // A shot from the edge of the area, wide.
  put(att, 100, s * (g.penaltyAreaFrontZ - 100));
  Ball_placeAt(Point3{300, 0, s * (g.halfLength + 40)}, 0, 0);
  b.owner = b.previousOwner = nullptr;
  b.lastKicker = att;
  b.kickKind = 5;
  b.incidentPoint = b.position;
  b.flags = (b.flags | BF_OUT_OF_PLAY) & ~BF_WAS_GOAL;
  const int wide = MatchRecord_team(0)->shotsWide;
  heard.clear();
  step();
  EXPECT_EQ(Referee_state()->pendingDecision, DEC_NEAR_MISS);
  EXPECT_EQ(Referee_state()->pendingTeam, 1);
  EXPECT_EQ(MatchRecord_team(0)->shotsWide, wide + 1);
  untilIdle();
  EXPECT_EQ(codes({EV_NEAR_MISS, EV_GOAL_KICK_AWARDED}), (std::vector<int>{EV_NEAR_MISS, EV_GOAL_KICK_AWARDED}));
  EXPECT_EQ(p.phase, PHASE_GOAL_KICK);
}

// With the card rules a card roll is made (severity code 2 or 4 in the
// punished event); a drawn card survives the strictness and the match-length
// draws, which short halves pass more often.
TEST_F(FlowTest, CardsSurviveMoreOftenInShortHalves)
{
  toOpenPlay();
  Match_settings()->optionBits |= 1u;
  Match_settings()->refereeStrictness = 99;
  PlayerObject *a = player(0, 5), *v = player(1, 5);
  auto cards = [&](int32_t half) {
    Match_settings()->halfLength = half;
    int n = 0;
    for (uint32_t k = 0; k < 300; k++) {
      heard.clear();
      Referee_setIncident(6, a, v, nullptr, 4, 0);  // from behind, serious: a card is always drawn
      EXPECT_EQ(Referee_judgeIncident(), 1);
      const int code = first(EV_FOUL_PUNISHED)->word9;
      EXPECT_TRUE(code == 2 || code == 4) << code;
      n += Referee_incident()->cardLevel != 0;
    }
    return n;
  };
  const int full = cards(45), shortHalves = cards(5);
  EXPECT_GT(full, 0);
  EXPECT_LT(full, 150);
  EXPECT_GT(shortHalves, full);
}

// A goal in a golden-goal period ends the match: the celebration, a wait,
// the outcome and the period over.
TEST_F(FlowTest, GoldenGoalEndsTheMatch)
{
  toOpenPlay();
  Match_clock()->periodKind = 2;
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t s = Team_get(1)->end == 1 ? 1 : -1;
  BallRecord &b = *Ball_record();
  PlayerObject *att = player(0, 9);
  Ball_placeAt(Point3{0, 0, s * (g.halfLength + 40)}, 0, 0);
  b.owner = b.previousOwner = nullptr;
  b.lastKicker = b.lastKickerOfTeam[0] = att;
  b.kickKind = 5;
  b.incidentPoint = b.position;
  b.flags |= BF_OUT_OF_PLAY | BF_WAS_GOAL;
  heard.clear();
  entered.clear();
  for (int i = 0; i < 400 && !(Match_clock()->clockFlags & CLOCK_PERIOD_OVER); i++)
    step();
  EXPECT_EQ(entered, (std::vector<int>{1, 6, 16, 8, 16, 19}));
  EXPECT_EQ(codes({31, 99, 80}), (std::vector<int>{31, 99, 80}));
  EXPECT_EQ(Match_playState()->outcomePhase, PHASE_MATCH_WON);
  EXPECT_EQ(Match_playState()->outcomeWinner, 0);
  EXPECT_TRUE(Match_clock()->clockFlags & CLOCK_MATCH_DECIDED);
  EXPECT_TRUE(Match_clock()->clockFlags & CLOCK_PERIOD_OVER);
}

// A shot that comes off the conceding goalkeeper into the net is the
// attacker's goal: the referee names him, and he is the one who celebrates
// while his mates run to him.
TEST_F(FlowTest, TheRefereesScorerCelebratesAGoalOffTheKeeper)
{
  toOpenPlay();
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t s = Team_get(1)->end == 1 ? 1 : -1;
  BallRecord &b = *Ball_record();
  PlayerObject *att = player(0, 9), *keeper = Team_getGoalkeeper(1);
  ASSERT_NE(keeper, nullptr);
  Ball_placeAt(Point3{0, 0, s * (g.halfLength + 40)}, 0, 0);
  b.owner = b.previousOwner = nullptr;
  b.lastKicker = b.lastKickerOfTeam[1] = keeper;
  b.lastKickerOfTeam[0] = att;
  b.kickKind = 0;  // a rebound off the keeper
  b.incidentPoint = b.position;
  b.flags |= BF_OUT_OF_PLAY | BF_WAS_GOAL;
  int running = 0;
  for (int i = 0; i < 400 && Match_playState()->phase != PHASE_CELEBRATION; i++)
    step();
  ASSERT_EQ(Match_playState()->phase, PHASE_CELEBRATION);
  EXPECT_EQ(Match_playState()->scorer, att);
  step(20);
  ASSERT_EQ(Match_playState()->phase, PHASE_CELEBRATION);
  const Point3 at = Player_position(att);
  for (int k = 1; k < Team_get(0)->playerCount; k++) {
    PlayerObject *m = player(0, k);
    if (m == att || m->action != ACTION_CELEBRATE)
      continue;
    const Point3 &t = Player_runTarget(m);
    running += Fix_approxLength(t.x - at.x, t.z - at.z) < 64;
  }
  // He stays where he scored (the others walk away at 1.5335).
  EXPECT_EQ(att->action, ACTION_CELEBRATE);
  EXPECT_EQ(att->actionStep, 1);
  EXPECT_NE(att->loco.speedCap, 100500);
  EXPECT_GE(running, 5);
}

// The other matches' goals are announced at their minute, never at minute 0,
// and no more of them are read than the list holds whatever the count says.
TEST_F(FlowTest, OtherMatchGoalsAtTheirMinute)
{
  MatchClock &c = *Match_clock();
  MatchSettings &s = *Match_settings();
  c.clockFlags &= ~(CLOCK_AWAITING_KICK_OFF | CLOCK_PERIOD_ENDED | CLOCK_STOPPAGE);
  c.periodLength = 2700;  // the displayed time is the period's seconds
  c.periodSeconds = 58;
  c.tickInSecond = 0;
  s.otherGoals.count = 200;
  s.otherGoals.minutes[0] = 0;
  s.otherGoals.minutes[1] = 1;
  s.otherGoals.minutes[OTHER_GOALS_MAX - 1] = 1;
  heard.clear();
  for (int i = 0; i < 120; i++)
    Clock_advance(2);
  EXPECT_EQ(codes({EV_MINUTE_MARK}).size(), 2u);
}

// A ball over the touch line that nobody touched: the team last in
// possession gave it away.
TEST_F(FlowTest, BallOutWithNobodyToBlame)
{
  toOpenPlay();
  BallRecord &b = *Ball_record();
  Ball_placeAt(Point3{Pitch_geometry()->halfWidth + 40, 0, 0}, 0, 0);
  b.owner = b.previousOwner = b.lastKicker = nullptr;
  b.incidentPoint = b.position;
  b.flags |= BF_OUT_OF_PLAY;
  Match_playState()->ownerTeam = 1;
  step();
  EXPECT_EQ(Referee_state()->pendingDecision, DEC_THROW_IN);
  EXPECT_EQ(Referee_state()->pendingTeam, 0);
}

} // namespace
