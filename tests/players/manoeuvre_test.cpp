// Team manoeuvres through the real teams: the step-up pausing while the
// forward is level with the ball and sending at most six, its players
// running up to the trap line; the double team taking players from
// different sides and reading 0 for a set-piece target; the timed runs 2
// and 3 started directly and run through their steps.
#include "tests/match/behaviour_fixture.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using behaviourtest::BehaviourTest;

class Manoeuvre : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    setPhase(PHASE_OPEN_PLAY);
    for (int t = 0; t < 2; t++) {
      Team_get(t)->humanCount = 0;
      TeamAi_endManoeuvre(t);
      for (int i = 0; i < 11; i++) {
        place(player(t, i), -1800 + 300 * i, t == 0 ? -2400 : 2400);
        Player_setAction(player(t, i), ACTION_PLAY, 0, 0, 0, 0);
        player(t, i)->reactionDelay = 0;
      }
    }
  }
  void TearDown() override
  {
    TeamAi_endManoeuvre(0);
    TeamAi_endManoeuvre(1);
    BehaviourTest::TearDown();
  }
  static int count(int t, int action)
  {
    int n = 0;
    for (int i = 0; i < 11; i++)
      n += player(t, i)->action == action;
    return n;
  }
  static int32_t approach(const PlayerObject *p, const PlayerObject *target)
  {
    return MATH_atan2(target->loco.posX - p->loco.posX, target->loco.posZ - p->loco.posZ);
  }
};

// Team 1 defends the +z goal; team 0's front player comes at it.
TEST_F(Manoeuvre, StepUpPausesWhileTheForwardIsLevelAndSendsAtMostSix)
{
  TeamRecord &t = *Team_get(1);
  PlayerObject *forward = player(0, 9);
  for (int i = 1; i < 11; i++)
    place(player(1, i), -1500 + 300 * i, 1500);
  Team_get(0)->mostAdvancedPlayer = forward;
  place(forward, 0, 1000);
  placeBall(0, 0, 900, player(0, 5));
  place(player(0, 5), 0, 900);
  Ball_record()->targetPoint = Ball_record()->position;

  Player_setAction(player(1, 1), ACTION_TACKLE, 0, 0, 0, 0);  // not to be broken off
  TeamAi_startStepUp(1);
  ASSERT_EQ(t.manoeuvre, 1);
  TeamAi_runManoeuvre(1);
  EXPECT_EQ(t.manoeuvreFlags & 1u, 1u);  // level: paused
  EXPECT_EQ(count(1, ACTION_STEP_UP), 0);

  // The ball 1000 behind the forward: the line is 240 up from him.
  place(player(0, 5), 0, 0);
  placeBall(0, 0, 0, player(0, 5));
  Ball_record()->targetPoint = Ball_record()->position;
  TeamAi_runManoeuvre(1);
  EXPECT_EQ(t.manoeuvreFlags & 1u, 0u);
  EXPECT_EQ(t.trapLineZ, 760);
  EXPECT_EQ(t.trapCount, 6);
  EXPECT_EQ(count(1, ACTION_STEP_UP), 6);
  TeamAi_runManoeuvre(1);
  EXPECT_EQ(count(1, ACTION_STEP_UP), 6);
  EXPECT_EQ(player(1, 1)->action, ACTION_TACKLE);
  for (int i = 2; i <= 7; i++)
    EXPECT_EQ(player(1, i)->action, ACTION_STEP_UP) << i;  // in list order

  // A sent player runs up onto the line.
  PlayerObject *up = nullptr;
  for (int i = 1; i < 11 && !up; i++)
    if (player(1, i)->action == ACTION_STEP_UP)
      up = player(1, i);
  ASSERT_NE(up, nullptr);
  TeamAi_stepUp(up);
  EXPECT_EQ(up->action, ACTION_STEP_UP);
  EXPECT_TRUE(up->flags & PF_MANOEUVRE);
  EXPECT_LE(Player_runTarget(up).z, 760);

  // Paused again: the players leave on their next update.
  place(player(0, 5), 0, 900);
  placeBall(0, 0, 900, player(0, 5));
  Ball_record()->targetPoint = Ball_record()->position;
  TeamAi_runManoeuvre(1);
  TeamAi_stepUp(up);
  EXPECT_NE(up->action, ACTION_STEP_UP);
  EXPECT_EQ(t.trapCount, 5);
  EXPECT_FALSE(up->flags & PF_MANOEUVRE);

  // After 360 time units it ends.
  t.manoeuvreTimer = 360;
  TeamAi_runManoeuvre(1);
  EXPECT_EQ(t.manoeuvre, 0);
  // Too few players: no start.
  Team_get(0)->playerCount = 1;
  TeamAi_startStepUp(1);
  EXPECT_EQ(t.manoeuvre, 0);
  Team_get(0)->playerCount = 11;
}

TEST_F(Manoeuvre, DoubleTeamersNeverComeFromWithin114OfEachOther)
{
  PlayerObject *target = player(0, 9);
  place(target, 0, 0);
  placeBall(0, 0, 0, target);
  // Rings of team-1 players at chosen bearings and distances: the nearest
  // two share a side in most layouts.
  const struct {
    int32_t bearing[4];  // 1024ths of a turn, from the target
    int32_t radius[4];
  } layouts[] = {
      {{0, 40, 512, 300}, {200, 220, 400, 500}},
      {{100, 150, 200, 700}, {150, 160, 170, 600}},
      {{0, 113, 230, 512}, {200, 210, 220, 230}},
      {{256, 260, 270, 768}, {300, 310, 320, 900}},
  };
  for (const auto &l : layouts) {
    TeamAi_endManoeuvre(1);
    for (int i = 1; i < 11; i++) {
      place(player(1, i), -1800 + 300 * i, 2400);
      Player_setAction(player(1, i), ACTION_PLAY, 0, 0, 0, 0);
    }
    for (int k = 0; k < 4; k++) {
      Point3 at;
      Fix_pointAtAngle(Point3{0, 0, 0}, l.radius[k], l.bearing[k], &at);
      place(player(1, 2 + k), at.x, at.z);
      Player_setAction(player(1, 2 + k), ACTION_PLAY, 0, 0, 0, 0);
    }
    const int engaged = TeamAi_startManoeuvre4(1, 0);
    EXPECT_EQ(engaged, 2);
    EXPECT_EQ(Team_get(1)->doubleTarget, target);
    std::vector<PlayerObject *> in;
    for (int i = 0; i < 11; i++)
      if (player(1, i)->action == ACTION_DOUBLE_TEAM) {
        in.push_back(player(1, i));
        EXPECT_TRUE(player(1, i)->flags & PF_MANOEUVRE);
      }
    ASSERT_EQ(in.size(), 2u);
    EXPECT_GT(std::abs(Animate_fold(approach(in[0], target) - approach(in[1], target))), 114);
    // The nearest player always goes.
    const PlayerObject *nearest = player(1, 2 + int(std::min_element(l.radius, l.radius + 4) - l.radius));
    EXPECT_TRUE(in[0] == nearest || in[1] == nearest);
  }
  // Running it keeps two in while the target holds the ball.
  TeamAi_runManoeuvre(1);
  EXPECT_EQ(Team_get(1)->manoeuvre, 4);
  for (int i = 0; i < 11; i++)
    if (player(1, i)->action == ACTION_DOUBLE_TEAM)
      TeamAi_doubleTeam(player(1, i));
  EXPECT_EQ(Team_get(1)->engagedCount + count(1, ACTION_TACKLE), 2);
  // A team mate winning the ball ends it; the players leave.
  Ball_releaseOwner(target);
  placeBall(0, 0, 0, player(1, 3));
  TeamAi_runManoeuvre(1);
  EXPECT_EQ(Team_get(1)->manoeuvre, 0);
  for (int i = 0; i < 11; i++)
    if (player(1, i)->action == ACTION_DOUBLE_TEAM) {
      TeamAi_doubleTeam(player(1, i));
      EXPECT_NE(player(1, i)->action, ACTION_DOUBLE_TEAM);
    }
}

TEST_F(Manoeuvre, AnIndexedTargetReadsZero)
{
  TeamRecord &other = *Team_get(0);
  PlayerObject *member = player(0, 7);
  place(member, 0, 800);
  other.setPieceMembers[0] = member;
  placeBall(0, 0, 0, player(0, 5));
  EXPECT_EQ(TeamAi_manoeuvreTarget(1, 1), member);
  EXPECT_EQ(TeamAi_manoeuvreTarget(1, 0), player(0, 5));
  TeamAi_startManoeuvre4(1, 1);
  EXPECT_EQ(Team_get(1)->manoeuvre, 4);
  EXPECT_EQ(TeamAi_getManoeuvre(1), 0);
  EXPECT_EQ(Team_get(1)->doubleTarget, member);
  TeamAi_startManoeuvre4(1, 0);
  EXPECT_EQ(TeamAi_getManoeuvre(1), 4);
  // Outside open play only an indexed target with a member starts it.
  TeamAi_endManoeuvre(1);
  setPhase(PHASE_FREE_KICK);
  TeamAi_startManoeuvre4(1, 0);
  EXPECT_EQ(Team_get(1)->manoeuvre, 0);
  TeamAi_startManoeuvre4(1, 1);
  EXPECT_EQ(Team_get(1)->manoeuvre, 4);
  other.setPieceMembers[0] = nullptr;
}

TEST_F(Manoeuvre, TimedRunsStartedDirectlyRun)
{
  // Team 0 attacks +z, with its keeper holding nothing and the ball loose
  // on the -x side of its half.
  const PitchGeometry &g = *Pitch_geometry();
  placeBall(-600, 0, -800);
  Ball_record()->lastKicker = nullptr;
  Team_get(0)->ballSidePlayer = player(0, 0);
  Team_get(1)->deepestPlayer = player(1, 3);
  place(player(1, 3), 0, 900);  // the opponents' deepest: the reference is 900
  for (int state : {2, 3}) {
    TeamRecord &t = *Team_get(0);
    for (int i = 1; i < 11; i++)
      place(player(0, i), -1500 + 300 * i, -1500);
    if (state == 2)
      TeamAi_coverCornerAStart(0);
    else
      TeamAi_coverCornerBStart(0);
    ASSERT_EQ(t.manoeuvre, state);
    PlayerObject *runner = state == 2 ? t.cornerRunnerA : t.cornerRunnerB;
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->action, state == 2 ? ACTION_COVER_CORNER_A : ACTION_COVER_CORNER_B);
    EXPECT_TRUE(runner->flags & PF_MANOEUVRE);
    // Manoeuvre 2's runner is the one nearest the far (+x) attacked corner,
    // 3's the one nearest the own corner on the ball's (-x) side.
    if (state == 2)
      EXPECT_EQ(runner, player(0, 10));
    else
      EXPECT_EQ(runner, player(0, 1));
    auto handler = [&] {
      if (state == 2)
        TeamAi_coverCornerA(runner);
      else
        TeamAi_coverCornerB(runner);
    };
    // Step 0: in to the middle (2) or out to the touch line (3), short of
    // the reference.
    place(runner, runner->loco.posX, -1500);
    handler();
    const int32_t wantX = state == 2 ? 0 : -(g.halfWidth - 128);
    EXPECT_EQ(Player_runTarget(runner).x, wantX);
    EXPECT_LE(Player_runTarget(runner).z, 900 - 160);
    EXPECT_GT(Player_runTarget(runner).z, -1500);
    EXPECT_EQ(runner->actionStep, 0);
    place(runner, wantX + 50, -1000);
    handler();
    EXPECT_EQ(runner->actionStep, 1);
    // Step 1: along and up the line.
    handler();
    EXPECT_EQ(Player_runTarget(runner).z, -1000 + 160);
    EXPECT_EQ(Player_runTarget(runner).x, state == 2 ? wantX + 50 - 240 : wantX + 50);
    EXPECT_EQ(t.manoeuvre, state);
    // Beyond the reference by more than 160: the run is over.
    place(runner, wantX, 900 + 161);
    handler();
    EXPECT_EQ(t.manoeuvre, 0);
    EXPECT_NE(runner->action, state == 2 ? ACTION_COVER_CORNER_A : ACTION_COVER_CORNER_B);
  }
  // The team update runs a started manoeuvre; a restart ends it.
  TeamAi_coverCornerAStart(0);
  setPhase(PHASE_THROW_IN);
  Team_stepTactics(0);
  EXPECT_EQ(Team_get(0)->manoeuvre, 0);
}

} // namespace
