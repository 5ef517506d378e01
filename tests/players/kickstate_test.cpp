// The kick state through the real switch, kick set-up, controller and ball:
// a player on the ball carries out a set-up pass and lets the ball go; two
// first-time opponents get one winner per flight.
#include "pc/source/match/mrandom.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/kick.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;

class KickState : public TeamTest {
protected:
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
  }
};

TEST_F(KickState, APlayerOnTheBallKicksTheSetUpPassAndLetsItGo)
{
  PlayerObject *p = player(0, 7);
  placePlayer(p, 100, -300);
  p->loco.facing = team(0).end == 0 ? 0 : 512;
  BallRecord &b = *Ball_record();
  b.position = Point3{100, 12, -290};
  Ball_setOwner(p, 0);
  Kick_setupKind(p, 8, 0);  // a ground pass ahead
  ASSERT_TRUE(p->kick.flags & KICK_BUILT);
  const KickStats before = Kick_stats();
  Player_setAction(p, ACTION_KICK_BALL, 1, 1, 0, 0);
  EXPECT_EQ(Kick_stats().fired - before.fired, 1);
  EXPECT_EQ(b.lastKicker, p);
  EXPECT_EQ(b.owner, nullptr);
  EXPECT_EQ(p->action, ACTION_KICK_BALL);
  EXPECT_EQ(p->actionStep, 7);
  // He stays with it until his animation has ended, then rests.
  p->anim.ctrlFlags &= ~AC_CYCLE;
  p->actionHandler(p);
  EXPECT_EQ(p->action, ACTION_KICK_BALL);
  p->anim.ctrlFlags |= AC_CYCLE;
  p->actionHandler(p);
  EXPECT_NE(p->action, ACTION_KICK_BALL);
}

TEST_F(KickState, TwoFirstTimeOpponentsGetOneWinnerPerFlight)
{
  PlayerObject *p = player(0, 8), *q = player(1, 8);
  team(1).ballSidePlayer = q;
  team(0).ballSidePlayer = p;
  for (PlayerObject *x : {p, q})
    x->action = ACTION_FIRST_TIME;
  BallRecord &b = *Ball_record();
  b.flightSerial = 40;
  Match_resetDrawCount();
  Action_contestBall(p);
  const PlayerObject *winner = Ball_getFlightMemo();
  ASSERT_TRUE(winner == p || winner == q);
  EXPECT_EQ(Match_drawCount(), 1u);
  for (int i = 0; i < 5; i++) {
    Action_contestBall(i & 1 ? q : p);
    EXPECT_EQ(Ball_getFlightMemo(), winner);
  }
  EXPECT_EQ(Match_drawCount(), 1u);  // drawn once for the flight
  EXPECT_TRUE(p->flags & PF_CONTESTING);
  EXPECT_TRUE(q->flags & PF_CONTESTING);
  b.flightSerial = 41;  // a new flight draws again
  Action_contestBall(q);
  EXPECT_EQ(Match_drawCount(), 2u);
  // A player in another state is not contested.
  q->action = ACTION_PLAY;
  b.flightSerial = 42;
  Action_contestBall(p);
  EXPECT_EQ(Match_drawCount(), 2u);
}

} // namespace
