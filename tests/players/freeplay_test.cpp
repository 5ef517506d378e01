// Free play through the real switch and ball: the holder loses the state
// with the ball out of reach, and pushes it on never slower than 2.0.
#include "pc/source/players/action.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/player_reach.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;

class FreePlay : public TeamTest {
protected:
  PlayerObject *p = nullptr;
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
    p = player(0, 5);
    placePlayer(p, 0, team(0).end == 0 ? -900 : 900);  // his own half: no shot
    team(1).ballSidePlayer = nullptr;
    for (int i = 0; i < team(1).playerCount; i++)
      placePlayer(player(1, i), 1500, 2000);  // nobody near him
  }
};

TEST_F(FreePlay, TheBallOutOfReachEndsItAndPushesAreAtLeast2)
{
  BallRecord &b = *Ball_record();
  for (int32_t away : {192, 193}) {
    b.position = Point3{away, 12, p->loco.posZ};
    Ball_setOwner(p, 0);
    Player_setAction(p, ACTION_FREE_PLAY, 1, 1, 0, 0);
    EXPECT_EQ(p->action == ACTION_FREE_PLAY, away <= 192) << away;
  }
  // At his feet and standing: the push sends the ball on at 2.0 or more.
  b.position = Point3{0, 12, p->loco.posZ + (team(0).end == 0 ? 30 : -30)};
  b.velocity = Point3{};
  b.speed = 0;
  placePlayer(p, 0, p->loco.posZ);
  Ball_setOwner(p, 0);
  Player_setAction(p, ACTION_FREE_PLAY, 0, 1, 0, 0);
  p->actionArg1 = 1;  // past his first touch
  p->anim.ctrlFlags |= AC_CYCLE;  // no animation running
  p->actionHandler(p);
  EXPECT_EQ(p->action, ACTION_FREE_PLAY);
  EXPECT_GE(Ball_record()->speed, 2 << 16);
}

// A clip with no action window has no touch to measure: the ball rolls on
// as it was, instead of being passed back to the dribbler's own feet.
TEST_F(FreePlay, ATouchWithoutAnActionWindowLeavesTheBallRolling)
{
  BallRecord &b = *Ball_record();
  placePlayer(p, 0, 0);
  b.position = Point3{0, 0, 40};
  b.velocity = Point3{0, 0, 3 << 16};
  b.speed = 3 << 16;
  Ball_setOwner(p, 0);
  Animate_play(&p->anim, ANIM_STAND, nullptr, 0);  // no window to reach
  ASSERT_LT(Animate_windowStart(p->anim.record ? p->anim.record->id : ANIM_STAND), 0);
  Player_dribbleTouch(p);
  EXPECT_EQ(b.velocity.x, 0);
  EXPECT_EQ(b.velocity.z, 3 << 16);
  EXPECT_EQ(b.dribbler, p);
}

} // namespace
