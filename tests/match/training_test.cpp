// Training: the practice match types round after round through the real
// flow and training referee, and the 24 drills judged from event streams.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/flow.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/training.h"
#include "pc/source/match/trainref.h"
#include "pc/source/players/kick.h"

#include <cstring>
#include <vector>

namespace {

using behaviourtest::BehaviourTest;

int drillResults = 0;
void onDrillResult(int, const void *) { drillResults++; }

class Training : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    Match_settings()->matchKind = 1;
    Match_settings()->teams[0].noHuman = 1;
    Match_settings()->teams[1].noHuman = 1;
    drillResults = 0;
  }
  void TearDown() override
  {
    Match_settings()->matchKind = 0;
    BehaviourTest::TearDown();
  }
  static MatchTypeState &mts() { return *Match_typeState(); }
  static const PitchGeometry &g() { return *Pitch_geometry(); }
  static void start(int type, int drill = 0)
  {
    Match_setupType(type, 0, 10, 1, 10, 1, drill);
    Match_placeTypeStart();
  }
  static void steps(int n)
  {
    for (int i = 0; i < n; i++)
      Match_step(2 << 16, 2 << 16);
  }
};

TEST_F(Training, EachTypeStartsInItsPhaseAtItsSpot)
{
  struct Case {
    int type;
    int phase;
    Point3 spot;
  } cases[] = {
      {MATCH_TYPE_CORNERS, PHASE_CORNER, {0, 0, g().length / 4}},
      {MATCH_TYPE_FREE_KICKS, PHASE_FREE_KICK, {0, 0, g().length / 4}},
      {MATCH_TYPE_KICK_OFFS, PHASE_KICK_OFF, g().centreSpot},
      {MATCH_TYPE_PENALTIES, PHASE_PENALTY, g().penaltySpot[1]},
      {MATCH_TYPE_THROW_INS, PHASE_THROW_IN, {g().halfWidth, 0, g().length / 4}},
      {MATCH_TYPE_DRILL, PHASE_OPEN_PLAY, {0, 0, 960}},  // drill 0's ball spot
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    start(c.type);
    EXPECT_EQ(Match_typePhase(c.type), c.phase);
    EXPECT_EQ(mts().typeRestartPoint.x, c.spot.x);
    EXPECT_EQ(mts().typeRestartPoint.z, c.spot.z);
    EXPECT_EQ(Ball_record()->position.x, c.spot.x);
    EXPECT_EQ(Ball_record()->position.z, c.spot.z);
    EXPECT_EQ(Referee_state()->mode, 1);  // the training referee
    EXPECT_EQ(mts().drillRestart, 0);
  }
}

// Corner practice runs round after round through the flow: the computer
// places each restart outside the areas, every round ends at a stoppage,
// and its point and log entry are kept.
TEST_F(Training, CornerRoundsRunThroughTheFlowAndKeepTheirScore)
{
  Event_registerMatchSubscribers();  // the presentation's answers to the flow's waits
  start(MATCH_TYPE_CORNERS);
  auto rounds = [] { return int(MatchRecord_get()->score[0] + MatchRecord_get()->score[1]) + mts().roundsWithoutPoint; };
  for (int i = 0; i < 60000 && rounds() < 3; i++)
    Match_step(2 << 16, 2 << 16);
  ASSERT_GE(rounds(), 3) << "the rounds do not follow each other";
  // The next round starts at the type's first spot; once the ball is placed
  // for it, the corner is taken from a corner of the pitch at the +z end.
  for (int i = 0; i < 3000 && Referee_state()->stepNumber != STEP_SET_UP_RESTART; i++)
    Match_step(2 << 16, 2 << 16);
  ASSERT_EQ(Referee_state()->stepNumber, STEP_SET_UP_RESTART);
  EXPECT_EQ(std::abs(mts().typeRestartPoint.x), g().halfWidth);
  EXPECT_EQ(mts().typeRestartPoint.z, g().halfLength);
  EXPECT_EQ(mts().firstRestart, 0);
}

TEST_F(Training, PointLogKeepsTheLastTwentyPoints)
{
  start(MATCH_TYPE_FREE_KICKS);
  for (int point = 1; point <= 21; point++) {
    mts().roundOutcome = ROUND_TEAM0;
    Match_clock()->periodSeconds = point;  // the round's length in seconds
    Match_startTypeRound();
    Match_placeTeamsForRestart();
  }
  EXPECT_EQ(mts().totalPoints, 21);
  EXPECT_EQ(mts().loggedPoints, 21);
  // The oldest (1 second) dropped, the newest (21) last.
  EXPECT_EQ(mts().pointLog[0].seconds, 2);
  EXPECT_EQ(mts().pointLog[18].seconds, 20);
  EXPECT_EQ(mts().pointLog[19].seconds, 21);
  EXPECT_EQ(mts().pointLog[19].team, 0);
  EXPECT_EQ(mts().pointLog[19].outcome, ROUND_TEAM0);
}

TEST_F(Training, RoundOutcomesScoreByType)
{
  struct Case {
    int type, humanSide, outcome;
    int team0, team1, withoutPoint, tally;
  } cases[] = {
      {MATCH_TYPE_KICK_OFFS, 2, ROUND_TEAM1, 0, 1, 0, 0},
      {MATCH_TYPE_KICK_OFFS, 2, ROUND_TIME_UP, 0, 0, 1, 0},
      {MATCH_TYPE_CORNERS, 2, ROUND_LEFT_AREA, 0, 1, 0, 0},
      {MATCH_TYPE_CORNERS, 2, ROUND_SETTLED, 0, 0, 1, 0},
      // Penalty practice: a kick that does not score is the keeper's point.
      {MATCH_TYPE_PENALTIES, 1, ROUND_SETTLED, 0, 1, 0, 1025},
      {MATCH_TYPE_PENALTIES, 0, ROUND_TEAM0, 1, 0, 0, 1025},
      {MATCH_TYPE_PENALTIES, 1, ROUND_TEAM0, 1, 0, 0, 1024},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.outcome);
    start(c.type);
    mts().humanSide = c.humanSide;
    Match_clock()->periodSeconds = 0;
    Match_clock()->tickInSecond = 0;
    mts().roundOutcome = c.outcome;
    Match_startTypeRound();
    EXPECT_EQ(MatchRecord_get()->score[0], c.team0);
    EXPECT_EQ(MatchRecord_get()->score[1], c.team1);
    EXPECT_EQ(mts().roundsWithoutPoint, c.withoutPoint);
    EXPECT_EQ(mts().roundTally, c.tally);
  }
  // The human side's best lead.
  start(MATCH_TYPE_CORNERS);
  mts().humanSide = 1;
  Match_scoreTypePoint(0);
  Match_scoreTypePoint(0);
  Match_scoreTypePoint(1);
  EXPECT_EQ(mts().bestLead, 2);
}

TEST_F(Training, RestartSpotsAreClampedToTheirSide)
{
  const int32_t hw = g().halfWidth, hl = g().halfLength, front = g().penaltyAreaFrontZ,
                half = g().halfPenaltyAreaWidth, c = hw - 16;
  struct Case {
    const char *name;
    int type;
    Point3 in;
    uint32_t flags;
    Point3 out;
  } cases[] = {
      {"corner, flag bit 0 picks -x", MATCH_TYPE_CORNERS, {500, 0, 100}, 1, {-hw, 0, hl}},
      {"corner, bit 1 keeps +x", MATCH_TYPE_CORNERS, {-500, 0, 100}, 2, {hw, 0, hl}},
      {"corner, no flag follows the side", MATCH_TYPE_CORNERS, {-500, 0, 100}, 0, {-hw, 0, hl}},
      {"throw-in short of the goal line", MATCH_TYPE_THROW_INS, {10, 0, hl + 400}, 0, {hw, 0, hl - 48}},
      {"throw-in in the own half", MATCH_TYPE_THROW_INS, {10, 0, -900}, 0, {hw, 0, 0}},
      {"free kick just inside the area goes back to its line", MATCH_TYPE_FREE_KICKS, {100, 0, front + 20}, 0,
       {100, 0, front}},
      {"free kick deep in the area is pushed out sideways", MATCH_TYPE_FREE_KICKS, {-100, 0, front + 200}, 0,
       {-half, 0, front + 200}},
      {"free kick off the pitch", MATCH_TYPE_FREE_KICKS, {hw + 300, 0, 100}, 0, {c, 0, 100}},
      {"free kick beyond the goal line", MATCH_TYPE_FREE_KICKS, {2 * hw, 0, hl + 100}, 0, {c, 0, hl - 16}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    start(k.type);
    Match_playState()->aimPoint = k.in;
    Match_clampRestartPosition(k.flags);
    const Point3 &a = Match_playState()->aimPoint;
    EXPECT_EQ(a.x, k.out.x);
    EXPECT_EQ(a.z, k.out.z);
  }
}

// The first corner is taken from the +x corner; later ones keep the side
// the aim point is on.
TEST_F(Training, FirstCornerFromTheCornerLaterOnesByTheSide)
{
  start(MATCH_TYPE_CORNERS);
  Match_setTypeAimPoint();
  EXPECT_EQ(Match_playState()->aimPoint.x, g().halfWidth);
  EXPECT_EQ(Match_playState()->aimPoint.z, g().halfLength);
  mts().firstRestart = 0;
  Match_playState()->aimPoint = Point3{-300, 0, 200};
  Match_setTypeAimPoint();
  EXPECT_EQ(Match_playState()->aimPoint.x, -g().halfWidth);
}

TEST_F(Training, TriggerPlacesThePlayersOnceAtTheirTargets)
{
  start(MATCH_TYPE_FREE_KICKS);
  ASSERT_TRUE(mts().typeFlags & 1u);
  PlayerObject *p = player(0, 5);
  static Point3 goal{700, 0, 900};
  p->loco.goal = &goal;
  Match_playState()->phase = PHASE_FREE_KICK;
  Match_checkTypeTrigger();
  EXPECT_EQ(p->loco.posX, 700);
  EXPECT_EQ(p->loco.posZ, 900);
  EXPECT_FALSE(mts().typeFlags & 1u);
  static Point3 later{-700, 0, 100};
  p->loco.goal = &later;
  Match_checkTypeTrigger();
  EXPECT_EQ(p->loco.posX, 700) << "placed once only";
}

TEST_F(Training, RefereeJudgesRoundsAndIgnoresWhatItShould)
{
  start(MATCH_TYPE_KICK_OFFS);
  // Offside is never given in training.
  Referee_onTrainingDecision(DEC_OFFSIDE, 1);
  EXPECT_EQ(mts().resultPending, 0);
  struct Case {
    int kind, team;
    int result;
  } cases[] = {
      {DEC_GOAL, 0, ROUND_TEAM0},
      {DEC_GOAL, 1, ROUND_TEAM1},
      {DEC_PERIOD_END, 0, ROUND_TIME_UP},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    mts().resultPending = 0;
    mts().roundOutcome = ROUND_NONE;
    Referee_onTrainingDecision(c.kind, c.team);
    EXPECT_EQ(mts().roundOutcome, c.result);
    EXPECT_EQ(mts().resultPending, 1);
    // A second decision while the result is pending changes nothing.
    Referee_onTrainingDecision(DEC_GOAL, 1 - c.team);
    EXPECT_EQ(mts().roundOutcome, c.result);
  }
  // The ball crossing into the other half ends a corner round as left;
  // at kick-off practice the half does not matter.
  for (const int type : {MATCH_TYPE_CORNERS, MATCH_TYPE_KICK_OFFS}) {
    SCOPED_TRACE(type);
    start(type);
    Referee_resetFlow();
    mts().resultPending = 0;
    mts().roundOutcome = ROUND_NONE;
    setPhase(PHASE_OPEN_PLAY);
    placeBall(0, 0, -200);
    Referee_stepTraining();
    const bool left = type == MATCH_TYPE_CORNERS;
    EXPECT_EQ(mts().roundOutcome, left ? ROUND_LEFT_AREA : ROUND_NONE);
    EXPECT_EQ(Referee_state()->pendingDecision == DEC_DRILL_OUT, left);
    if (left) {
      Referee_pollDecision();
      EXPECT_EQ(mts().resultPending, 1);
    }
  }
}

// Without a human the practice point is drawn outside the penalty areas;
// with one the step waits for a button.
TEST_F(Training, TakeRestartDrawsAPointOrWaitsForTheButton)
{
  start(MATCH_TYPE_FREE_KICKS);
  // The restart step as the training referee queues it.
  auto enterTakeRestart = [] {
    Flow_clearSteps();
    Match_playState()->pendingPhase = PHASE_FREE_KICK;
    Match_playState()->restartTeam = 0;
    Flow_pushStep(STEP_TAKE_RESTART);
    Flow_pushStep(STEP_SET_UP_RESTART);
    Flow_nextStep();
  };
  // Two draws put the first point in the +z area, two more outside it.
  const int32_t hw = g().halfWidth;
  const std::vector<uint32_t> draws{uint32_t(hw), uint32_t(g().halfLength - 100), uint32_t(hw + 300), 700};
  Match_scriptRandom(draws);
  Match_resetDrawCount();
  enterTakeRestart();
  EXPECT_EQ(Match_drawCount(), 4u);
  Match_scriptRandom({});
  const Point3 &a = Match_typeState()->typeRestartPoint;
  EXPECT_FALSE(Pitch_inPenaltyArea(a));
  EXPECT_EQ(a.x, -300);
  EXPECT_EQ(a.z, 700);
  EXPECT_EQ(Referee_state()->stepNumber, STEP_SET_UP_RESTART);

  // A human aim controller: the restart waits for a button 4..11.
  static ControlState pad{};
  pad = ControlState{};
  pad.player = player(0, 0);  // the restart team's first player takes it
  player(0, 0)->control = &pad;
  enterTakeRestart();
  ASSERT_EQ(SetPiece_aim()->aimControl, &pad);
  for (int i = 0; i < 5; i++)
    Flow_stepTakeRestart();
  EXPECT_EQ(Referee_state()->stepNumber, STEP_TAKE_RESTART) << "waits for the button";
  pad.processed = 1u << 3;  // a direction bit does not take it
  Flow_stepTakeRestart();
  EXPECT_EQ(Referee_state()->stepNumber, STEP_TAKE_RESTART);
  pad.processed = 1u << 6;
  Flow_stepTakeRestart();
  EXPECT_EQ(Referee_state()->stepNumber, STEP_SET_UP_RESTART);
  player(0, 0)->control = nullptr;
}

// ---- Drills ----

enum What { KICK, GAIN, AERIAL, SPECIAL, TACKLE, POLL, TRICK, SWITCHED, CALLED, CALL8, PUSHED, OWN, SHOT_ON_GOAL };
struct Beat {
  What what;
  int a = 0, b = 0, c = 0;  // KICK: kind, control kick, named receiver; GAIN/OWN: team; POLL: count
};
struct DrillCase {
  int drill;
  std::vector<Beat> success, failure;
};

class Drills : public Training {
protected:
  void SetUp() override
  {
    Training::SetUp();
    // The drill hears the match events through the bus, as in a match.
    Training_subscribe();
    Event_subscribe(EV_DRILL_RESULT, 0, onDrillResult);
  }
  static PlayerObject *kicker() { return player(0, 10); }
  static void play(const Beat &b)
  {
    TrainingState &t = *Training_state();
    switch (b.what) {
    case KICK: {
      t.controlKick = uint8_t(b.b);
      Ball_record()->lastKicker = kicker();
      kicker()->kick.receiver = b.c ? player(0, 9) : nullptr;
      struct {
        PlayerObject *kicker;
        int32_t type;
      } payload{kicker(), b.a};
      Event_broadcast(EV_BALL_KICKED, &payload, sizeof payload);
      break;
    }
    case GAIN: {
      PlayerObject *p = player(b.a, 9);
      Event_broadcast(EV_BALL_GAINED, &p, sizeof p);
      break;
    }
    case AERIAL: {
      const uint8_t none[20] = {};
      Event_broadcast(EV_AERIAL_PLAY, none, sizeof none);
      break;
    }
    case SPECIAL: {
      // b.a: the possessor's requested kick kind (the skill move's clip).
      t.lastPossessor = kicker();
      kicker()->kickKind = int16_t(b.a);
      PlayerObject *p = kicker();
      Event_broadcast(EV_SPECIAL_KICK, &p, sizeof p);
      break;
    }
    case TACKLE: {
      t.tackleKind = uint8_t(b.a);
      int32_t words[7] = {};
      Event_broadcast(EV_TACKLE_OVER, words, sizeof words);
      break;
    }
    case POLL:
      for (int i = 0; i < b.a; i++)
        Training_preStep();
      break;
    case TRICK:
      t.trickPressed = 1;
      Training_preStep();
      break;
    case SWITCHED:
      t.switched = 1;
      t.switchedTo = player(0, 9);
      break;
    case CALLED:
      Team_get(0)->calledPlayer = b.a ? player(0, 8) : nullptr;
      break;
    case CALL8:
      t.calledKick8 = 1;
      break;
    case PUSHED:
      t.pushedAhead = 1;
      break;
    case OWN:
      Ball_setOwner(player(b.a, 9), 0);
      Training_preStep();
      break;
    case SHOT_ON_GOAL:
      Ball_placeAt(Point3{0, 0, g().halfLength - 400}, 0, 0);
      Ball_kickGroundPass(nullptr, Point3{0, 0, g().halfLength + 200}, 20, 0);
      Training_preStep();
      break;
    }
  }
  // Runs a drill's beats from its set-up; the result.
  static int run(int drill, const std::vector<Beat> &beats)
  {
    start(MATCH_TYPE_DRILL, drill);
    Team_get(0)->calledPlayer = nullptr;
    drillResults = 0;
    for (const Beat &b : beats) {
      if (Training_result())
        break;
      play(b);
    }
    return Training_result();
  }
};

TEST_F(Drills, EachDrillSucceedsAndFailsOnItsEvents)
{
  const DrillCase cases[] = {
      {0, {{KICK, 3}}, {{KICK, 2}}},
      {1, {{KICK, 1}, {POLL, 10}, {KICK, 4, 14}, {AERIAL}}, {{KICK, 1}, {POLL, 70}}},
      {2, {{KICK, 1}, {POLL, 5}, {KICK, 2, 11}}, {{KICK, 1}, {AERIAL}}},
      {3, {{POLL, 3}, {SHOT_ON_GOAL}}, {{OWN, 1}}},
      {4, {{POLL, 3}, {SHOT_ON_GOAL}}, {{POLL, 136}}},
      {5, {{TRICK}, {KICK, 3}}, {{TRICK}, {KICK, 2}}},
      {6, {{SWITCHED}, {GAIN, 0}, {KICK, 3}}, {{GAIN, 0}}},
      {7, {{KICK, 2, 5, 1}, {GAIN, 0}, {KICK, 3}}, {{KICK, 2, 5, 1}, {AERIAL}}},
      {8, {{KICK, 2, 8, 1}, {GAIN, 0}}, {{KICK, 2, 8, 0}}},
      {9, {{KICK, 1, 0, 1}, {KICK, 4, 13, 1}, {GAIN, 0}}, {{KICK, 1, 0, 1}, {POLL, 90}}},
      {10, {{KICK, 1, 0, 1}, {GAIN, 0}}, {{SPECIAL, 70}}},
      {11, {{KICK, 1, 0, 1}, {KICK, 6, 9, 1}, {GAIN, 0}}, {{KICK, 1, 0, 1}, {KICK, 4, 13, 1}}},
      {12, {{KICK, 1, 0, 1}, {POLL, 61}, {GAIN, 0}}, {{KICK, 1, 0, 1}, {POLL, 62}}},
      {13, {{KICK, 2, 5, 1}, {CALLED, 1}, {GAIN, 0}, {KICK, 2, 5, 1}}, {{KICK, 2, 5, 1}, {GAIN, 0}}},
      {14,
       {{KICK, 2, 5}, {CALLED, 1}, {GAIN, 0}, {CALL8}, {KICK, 2, 8, 1}, {KICK, 3}},
       {{KICK, 2, 8}}},
      {15, {{KICK, 2, 5, 1}, {CALLED, 1}, {GAIN, 0}, {KICK, 3}}, {{KICK, 2, 5, 1}, {CALLED, 1}, {GAIN, 0}, {AERIAL}}},
      {16, {{KICK, 2, 5, 1}, {CALLED, 1}, {GAIN, 0}, {KICK, 1}}, {{KICK, 2, 5, 1}, {CALLED, 1}, {GAIN, 0}, {KICK, 3}}},
      {17, {{TACKLE, 1}, {OWN, 0}}, {{TACKLE, 2}}},
      {18, {{TACKLE, 2}, {GAIN, 0}}, {{TACKLE, 2}, {GAIN, 1}}},
      {19, {{TACKLE, 3}, {GAIN, 0}}, {{TACKLE, 1}}},
      {20, {{SPECIAL, 80}, {KICK, 3}}, {{SPECIAL, 70}}},
      {21, {{KICK, 12}, {KICK, 3}}, {{PUSHED}, {KICK, 12}}},
      {22, {{PUSHED}, {KICK, 12}, {KICK, 3}}, {{KICK, 12}}},
      {23, {{SPECIAL, 70}, {KICK, 3}}, {{SPECIAL, 81}}},
  };
  for (const DrillCase &c : cases) {
    SCOPED_TRACE(c.drill);
    EXPECT_EQ(run(c.drill, c.success), DRILL_SUCCESS);
    EXPECT_EQ(drillResults, 1);
    EXPECT_EQ(run(c.drill, c.failure), DRILL_FAILURE);
    EXPECT_EQ(drillResults, 1);
  }
  // Drill 14's third kick needs the call of kick kind 8 the control code notes.
  EXPECT_EQ(run(14, {{KICK, 2, 5}, {CALLED, 1}, {GAIN, 0}, {KICK, 2, 8, 1}}), DRILL_FAILURE);
}

TEST_F(Drills, ResultIsReportedOnceAndTheSetUpShowsTheInstruction)
{
  start(MATCH_TYPE_DRILL, 7);
  const TrainingState &t = *Training_state();
  EXPECT_EQ(t.stage, 1);
  EXPECT_EQ(t.textId, 720);
  EXPECT_TRUE(t.drillFlags & DRILL_INSTRUCTION_SHOWN);
  // The hints panel reads the instruction: drill 7 pictures button 1 with
  // wording 2 and the button line, its title the instruction text.
  TrainingHints h{};
  Training_getHints(&h);
  EXPECT_TRUE(h.shown);
  EXPECT_TRUE(h.alternate);
  EXPECT_EQ(h.step, 1);
  EXPECT_EQ(h.prompt, 2);
  EXPECT_EQ(h.titleText, 720);
  EXPECT_EQ(h.result, DRILL_RUNNING);
  // In drill 7 anything but a gain in stage 2 fails it.
  play({KICK, 2, 5, 1});
  EXPECT_EQ(t.stage, 2);
  play({AERIAL});
  EXPECT_EQ(Training_result(), DRILL_FAILURE);
  Training_getHints(&h);
  EXPECT_EQ(h.result, DRILL_FAILURE);
  play({KICK, 3});
  play({GAIN, 0});
  EXPECT_EQ(drillResults, 1);
  EXPECT_EQ(Training_result(), DRILL_FAILURE);
  // A number outside the table is drill 7.
  EXPECT_EQ(Training_drill(24), Training_drill(7));
  EXPECT_EQ(Training_drill(-1), Training_drill(7));
  EXPECT_EQ(Training_drill(255), Training_drill(7));
}

TEST_F(Drills, PlayersArePlacedAndTheRestParked)
{
  start(MATCH_TYPE_DRILL, 6);  // three attackers and two defenders
  const TeamRecord &a = *Team_get(0), &b = *Team_get(1);
  const int n = a.playerCount;
  ASSERT_EQ(n, 11);
  EXPECT_EQ(a.players[n - 3]->loco.posX, -720);
  EXPECT_EQ(a.players[n - 3]->loco.posZ, 2208);
  EXPECT_EQ(a.players[n - 1]->loco.posZ, 1632);
  for (int i = n - 3; i < n; i++)
    for (int k = 0; k < 12; k++)
      EXPECT_EQ(a.players[i]->attributes[k], 6);
  for (int i = 0; i < n - 3; i++) {
    EXPECT_EQ(a.players[i]->loco.posX, 10000) << i;
    EXPECT_EQ(a.players[i]->action, ACTION_SCRIPT_MOVE) << i;
  }
  EXPECT_EQ(b.players[1]->loco.posZ, 1872);
  EXPECT_EQ(b.players[2]->loco.posZ, 1152);
  EXPECT_EQ(b.players[0]->loco.posX, 10000);  // their goalkeeper too
  EXPECT_EQ(b.players[3]->loco.posX, 10000);
  Point3 spot;
  Training_getDrillBallSpot(&spot);
  EXPECT_EQ(spot.z, 1488);
}

} // namespace
