// The basic states through the real action switch, teams and team shape:
// Idle's reaction delay and switches, Wait's one second, the kick-off
// half for a human stick target and the stoppage walk's time limit.
#include "pc/source/players/action.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;

class Basic : public TeamTest {
protected:
  static void run(PlayerObject *p) { p->actionHandler(p); }
};

TEST_F(Basic, IdleWaitsOutItsReactionDelayThenPlays)
{
  struct Case {
    int phase;
    int32_t delay;
    bool stoppage;
    int32_t action;
  } cases[] = {
      {PHASE_OPEN_PLAY, 6, false, ACTION_IDLE}, {PHASE_OPEN_PLAY, 0, false, ACTION_PLAY},
      {PHASE_THROW_IN, 6, true, ACTION_IDLE},   {PHASE_THROW_IN, 0, true, ACTION_PLAY},
      {PHASE_THROW_IN, 0, false, ACTION_IDLE},
  };
  for (const Case &c : cases) {
    SetUp();
    Match_playState()->phase = c.phase;
    Match_playState()->matchFlags = c.stoppage ? 1u << 5 : 0;
    TeamAi_updateShape(c.phase, 1);
    PlayerObject *p = player(0, 4);
    Player_setAction(p, ACTION_IDLE, 0, 1, 0, 0);
    placePlayer(p, 700, -300);
    Player_runTo(p, Point3{700, 0, -300});
    p->reactionDelay = c.delay;
    run(p);
    EXPECT_EQ(p->action, c.action) << c.phase << " " << c.delay;
    const Point3 &t = Player_runTarget(p);
    if (c.delay) {
      EXPECT_EQ(t.x, 700);  // he does nothing while the delay runs
      EXPECT_EQ(t.z, -300);
    } else if (!c.stoppage && c.phase != PHASE_OPEN_PLAY) {
      Point3 want;
      Player_onsideTarget(p, *Zone_target(0, p->zoneIndex), &want);
      Pitch_clampToPitch(&want);
      EXPECT_EQ(t.x, want.x);
      EXPECT_EQ(t.z, want.z);
    }
  }
}

TEST_F(Basic, WaitSwitchesToIdleAfterOneSecond)
{
  PlayerObject *p = player(1, 3);
  for (int32_t timer : {59, 60}) {
    Player_setAction(p, ACTION_WAIT, 0, 1, 0, 0);
    p->actionTimer = timer;
    p->reactionDelay = 5;  // Idle, run at once, then waits
    run(p);
    EXPECT_EQ(p->action, timer >= 60 ? ACTION_IDLE : ACTION_WAIT) << timer;
  }
}

TEST_F(Basic, AKickOffStickTargetStaysInTheOwnHalf)
{
  Match_playState()->phase = PHASE_KICK_OFF;
  Match_playState()->matchFlags = 0;
  struct Case {
    int team;
    int32_t z, want;
  } cases[] = {{0, 500, -32}, {0, -31, -32}, {0, -33, -33}, {0, -900, -900}};
  for (const Case &c : cases) {
    for (int t = 0; t < 2; t++) {
      PlayerObject *p = player(t, 6);
      p->stickX = 1;  // the stick is off centre: the target is his own
      const int32_t sign = team(t).end == 0 ? 1 : -1;
      Point3 target{200, 0, c.z * sign};
      Action_playRestartTarget(p, &target);
      EXPECT_EQ(target.z, c.want * sign) << t << " " << c.z;
      EXPECT_EQ(target.x, 200);
    }
  }
}

TEST_F(Basic, TheStoppageWalkGivesUpAfter900Units)
{
  Match_playState()->phase = PHASE_FREE_KICK;
  Match_playState()->restartTeam = 1;
  Match_playState()->matchFlags = (1u << 5) | (1u << 1);
  BallRecord &b = *Ball_record();
  b.restartPoint = Point3{0, 0, 600};
  PlayerObject *p = player(0, 5);  // of the defending team, inside the circle
  placePlayer(p, 50, 650);
  for (int32_t timer : {0, 899, 900}) {
    p->actionTimer = timer;
    p->flags &= ~PF_REPOSITIONING;
    Point3 target{};
    EXPECT_EQ(Action_playRestartWait(p, &target), timer >= 900 ? 1 : 0) << timer;
  }
  // Outside the circle he is clear at once and the walk's timer restarts.
  placePlayer(p, 50, 2000);
  p->actionTimer = 300;
  Point3 target{};
  EXPECT_EQ(Action_playRestartWait(p, &target), 1);
  EXPECT_EQ(p->actionTimer, 0);
}

TEST_F(Basic, TakingTheBallMakesHimTheOwnerAndEndsTheKeepersTurn)
{
  PlayerObject *p = player(1, 7);
  Ball_record()->owner = nullptr;
  team(1).lastReleasingKeeper = player(1, 0);
  Action_takeBall(p);
  EXPECT_EQ(Ball_record()->owner, p);
  EXPECT_EQ(team(1).lastReleasingKeeper, nullptr);
}

} // namespace
