// The provisional behaviour a blind match runs on, through the match step:
// restart takers kick after a short wait and the restart is reported taken
// once the ball is struck, and
// a player in Play goes for a loose ball near him, takes it and plays it on.
#include "pc/source/match/calltrace.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/players/restart.h"
#include "tests/match/behaviour_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using behaviourtest::BehaviourTest;

std::vector<int> g_heard;
void hear(int code, const void *) { g_heard.push_back(code); }

class ProvisionalPlay : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    g_heard.clear();
    for (int code : {EV_KICK_OFF_TAKEN, EV_PENALTY_TAKEN, EV_THROW_IN_TAKEN, EV_FREE_KICK_TAKEN, EV_CORNER_TAKEN,
                     EV_GOAL_KICK_TAKEN})
      Event_subscribe(code, 8, hear);
  }
  void TearDown() override
  {
    Match_traceOn(false);
    Match_clearTrace();
    BehaviourTest::TearDown();
  }
  static PlayerObject *withAction(int t, int action)
  {
    for (int i = 0; i < Team_get(t)->playerCount; i++)
      if (Team_get(t)->players[i]->action == action)
        return Team_get(t)->players[i];
    return nullptr;
  }
  // 1 when the referee holds a decision of that kind, not yet carried out.
  static int decisions(int kind)
  {
    const RefereeState &r = *Referee_state();
    return (r.decisionFlags & DF_PENDING) && r.pendingDecision == kind ? 1 : 0;
  }
};

// A computer's free kick and corner, through the match step: a corner, or a
// free kick within 576 of the goal line, is a high ball into the penalty
// area (aim state 17); a free kick outside the attacking third, or wide in
// it, a pass to a team mate on the goal side (8); one central and far out
// in the attacking third a shot (10).
TEST_F(ProvisionalPlay, AComputersFreeKickAndCornerChooseTheirKick)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t L = g.length, goal = g.halfLength;
  const struct {
    const char *name;
    int phase, taker;
    int32_t x, z;
    int state;
  } cases[] = {
      {"corner", PHASE_CORNER, ACTION_CORNER_TAKER, g.halfWidth - 8, goal + 16, 17},
      {"near the goal line", PHASE_FREE_KICK, ACTION_FREE_KICK_TAKER, 600, goal - 400, 17},
      {"own half", PHASE_FREE_KICK, ACTION_FREE_KICK_TAKER, 0, -1000, 8},
      {"wide in the attacking third", PHASE_FREE_KICK, ACTION_FREE_KICK_TAKER, g.halfWidth * 7 / 8, goal - 1000, 8},
      {"central and far out", PHASE_FREE_KICK, ACTION_FREE_KICK_TAKER, 0, goal - L / 3 + 40, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    placeBall(c.x, 0, c.z);
    Ball_record()->restartPoint = Point3{c.x, 0, c.z};
    Match_setPlayPhase(c.phase, 0);
    PlayerObject *taker = withAction(0, c.taker);
    ASSERT_NE(taker, nullptr);
    place(taker, c.x + 60, c.z);
    Player_setAction(taker, c.taker, 0, 1, 0, 0);
    for (int steps = 0; taker->action == c.taker && steps < 400; steps++)
      Match_step(2 << 16, 2 << 16);
    ASSERT_EQ(taker->action, ACTION_KICK_BALL);
    // A pass needs a free team mate on the goal side, else it is a shot.
    int state = c.state;
    if (state == 8 && !Action_findSetPieceSlot(Team_get(0), c.z, taker))
      state = 10;
    if (c.z < 0) {
      EXPECT_EQ(state, 8) << "team mates ahead of a free kick in the own half";
    }
    EXPECT_EQ(Match_playState()->aimWords[1], state);
    const KickController &k = taker->kick;
    if (state == 17) {
      // Aimed at the penalty area of the attacked goal.
      const int32_t z = c.z + k.vector.dz, x = c.x + k.vector.dx;
      EXPECT_LT(std::abs(x), 1056 - 160 + 16);
      EXPECT_GE(z, goal - 960 - 16);
      EXPECT_LE(z, goal - 480 + 16);
      EXPECT_EQ(k.kind & 0xFF, 1);
    } else if (state == 10) {
      EXPECT_EQ(k.kind & 0xFF, 3) << "a shot";
    } else {
      EXPECT_EQ(k.kind & 0xFF, 1);
      const PlayerObject *to = Team_get(0)->designatedReceiver;
      ASSERT_NE(to, nullptr) << "the mate becomes the pass target";
      EXPECT_EQ(to->team, Team_get(0));
      EXPECT_NE(to, taker);
    }
  }
}

// A computer's throw-in outside his own third waits for the team mate the
// restart chose while he is farther than 1119 away, 300 time units at most.
TEST_F(ProvisionalPlay, AComputersThrowInWaitsForAFarMate)
{
  const int32_t x = Pitch_geometry()->halfWidth, z = 600;
  placeBall(x, 0, z);
  Ball_record()->restartPoint = Point3{x, 0, z};
  Match_setPlayPhase(PHASE_THROW_IN, 0);
  Match_playState()->pendingPhase = PHASE_THROW_IN;  // as the referee's restart leaves it
  PlayerObject *taker = withAction(0, ACTION_THROW_IN_TAKER);
  ASSERT_NE(taker, nullptr);
  place(taker, x + 60, z);
  // Every team mate far across the pitch.
  for (int i = 1; i < Team_get(0)->playerCount; i++)
    if (PlayerObject *m = Team_get(0)->players[i]; m != taker)
      place(m, -x + 200 + 40 * i, -2000);
  Player_setAction(taker, ACTION_THROW_IN_TAKER, 0, 1, 0, 0);
  uint32_t from = 0;
  int32_t mateAway = 0;
  for (int steps = 0; taker->action == ACTION_THROW_IN_TAKER && steps < 600; steps++) {
    if (taker->actionStep == 6 && !from)
      from = Match_clock()->matchTicks;
    const PlayerObject *mate = SetPiece_aim()->receiver;
    mateAway = mate ? Fix_approxLength(mate->loco.posX - taker->loco.posX, mate->loco.posZ - taker->loco.posZ) : 0;
    Match_step(2 << 16, 2 << 16);
  }
  ASSERT_NE(from, 0u);
  ASSERT_NE(taker->action, ACTION_THROW_IN_TAKER);
  const int32_t waited = int32_t(Match_clock()->matchTicks - from);
  EXPECT_TRUE(mateAway <= 1119 || waited >= 300) << "thrown after " << waited << " with the mate " << mateAway;
  EXPECT_GT(waited, 20) << "he waited";
  EXPECT_EQ(Match_playState()->aimWords[1], 8);
}

TEST_F(ProvisionalPlay, RestartTakersKickAfterAShortWaitAndReportIt)
{
  const struct {
    int phase;
    int32_t x, z;
    int taker, event;
  } cases[] = {
      {PHASE_THROW_IN, 2040, 500, ACTION_THROW_IN_TAKER, EV_THROW_IN_TAKEN},
      {PHASE_CORNER, 2040, 2832, ACTION_CORNER_TAKER, EV_CORNER_TAKEN},
      {PHASE_GOAL_KICK, 300, -2600, ACTION_GOAL_KICK_TAKER, EV_GOAL_KICK_TAKEN},
      {PHASE_PENALTY, 0, 2256, ACTION_PENALTY_TAKER, EV_PENALTY_TAKEN},
      {PHASE_FREE_KICK, 0, 1850, ACTION_FREE_KICK_TAKER, EV_FREE_KICK_TAKEN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.phase);
    g_heard.clear();
    placeBall(c.x, 0, c.z);
    Ball_record()->restartPoint = Point3{c.x, 0, c.z};
    Match_setPlayPhase(c.phase, 0);
    PlayerObject *taker = withAction(0, c.taker);
    ASSERT_NE(taker, nullptr);
    // Near the ball, as the restart's positioning would leave him: the
    // specialist of some teams is far away when the phase is set directly.
    place(taker, c.x + 60, c.z);
    Player_setAction(taker, c.taker, 0, 1, 0, 0);
    Match_clearTrace();
    Match_traceOn(true);
    int steps = 0;
    while (taker->action == c.taker && steps < 400) {
      Match_step(2 << 16, 2 << 16);
      steps++;
      if (steps == 14) {  // 28 time units: still waiting
        EXPECT_TRUE(g_heard.empty());
      }
    }
    Match_traceOn(false);
    EXPECT_GT(steps, 14);
    EXPECT_LT(steps, 400);
    EXPECT_EQ(g_heard, std::vector<int>{c.event});
    // A throw leaves the hands at the throw clip's release frame, which this
    // fixture without an animation bank lacks; kicks are released by the
    // kick state from the feet.
    if (c.phase == PHASE_THROW_IN)
      continue;
    for (int i = 0; i < 60 && taker->action == ACTION_KICK_BALL && Ball_record()->lastKicker != taker; i++)
      Match_step(2 << 16, 2 << 16);
    EXPECT_EQ(Ball_record()->lastKicker, taker);
    EXPECT_GT(Ball_record()->speed, 0);
    // The kick state reports the restart taken once the ball is struck.
    bool reported = decisions(11) || Match_playState()->phase == PHASE_OPEN_PLAY;
    for (int i = 0; i < 30 && !reported; i++) {
      Match_step(2 << 16, 2 << 16);
      reported = decisions(11) || Match_playState()->phase == PHASE_OPEN_PLAY;
    }
    EXPECT_TRUE(reported);
    // He hands over to the kick state, which has let him go back to rest
    // or does at its next update.
    EXPECT_TRUE(taker->action == ACTION_KICK_BALL ||
                taker->action == (taker->indexInTeam == 0 ? ACTION_KEEPER_GUARD : ACTION_IDLE))
        << taker->action;
  }
}

// A loose ball 100 in front of him: he goes for it and plays it on towards
// the goal his team attacks (team 0: positive z), once.
TEST_F(ProvisionalPlay, PlayGoesForALooseBallAndPlaysItOn)
{
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  PlayerObject *p = player(0, 6);
  place(p, 0, 200);
  placeBall(0, 0, 300);
  Player_setAction(p, ACTION_PLAY, 0, 0, 0, 0);
  int steps = 0;
  while (!Ball_record()->lastKicker && steps < 90) {
    Match_step(2 << 16, 2 << 16);
    steps++;
  }
  ASSERT_EQ(Ball_record()->lastKicker, p);
  // He has taken the ball and plays it on: dribbling it in free play or
  // kicking it, and the ball is moving.
  EXPECT_TRUE(p->action == ACTION_FREE_PLAY || p->action == ACTION_KICK_BALL) << p->action;
  EXPECT_GT(Ball_record()->speed, 0);
  EXPECT_EQ(Action_stats().refusedCodes, 0);
}

} // namespace
