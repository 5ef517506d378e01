// Free play through the real switch and ball: the holder loses the state
// with the ball out of reach, and pushes it on never slower than 2.0; the
// called player kicks as called; a goalkeeper out of his area is no longer
// the active one.
#include "pc/source/match/pitch.h"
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

// Before any decision of his own, the team mate a human called plays the
// kick he was called for, unless his animation may not be broken off; and
// an active goalkeeper who has carried the ball out of his area is active
// no longer (his team mates stand off the pitch: nobody to pass to).
TEST_F(FreePlay, TheCalledPlayerKicksAndTheKeeperOutOfHisAreaIsNoLongerActive)
{
  BallRecord &b = *Ball_record();
  const int32_t own = team(0).end == 0 ? -1 : 1;
  const struct {
    bool called, busy;
    int expected;
  } calls[] = {{true, false, ACTION_KICK_BALL}, {true, true, ACTION_FREE_PLAY}, {false, false, ACTION_FREE_PLAY}};
  for (const auto &c : calls) {
    SetUp();
    for (int i = 0; i < team(0).playerCount; i++)
      if (player(0, i) != p)
        placePlayer(player(0, i), Pitch_geometry()->halfWidth + 400, 300 * i);
    b.position = Point3{0, 0, p->loco.posZ - 30 * own};
    Ball_setOwner(p, 0);
    Player_setAction(p, ACTION_FREE_PLAY, 0, 1, 0, 0);
    p->actionArg1 = 1;
    team(0).calledPlayer = c.called ? p : nullptr;
    team(0).calledKickKind = 5;
    if (c.busy)
      p->anim.ctrlFlags |= AC_BUSY;
    else
      p->anim.ctrlFlags &= ~AC_BUSY;
    p->actionHandler(p);
    EXPECT_EQ(p->action, c.expected) << c.called << c.busy;
  }
  // The goalkeeper with the ball at his feet, just inside and just outside
  // his area.
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *k = team(0).goalkeeper;
  ASSERT_NE(k, nullptr);
  for (int32_t depth : {g.halfLength - 860, g.halfLength - 870}) {
    SetUp();
    placePlayer(k, 0, own * depth);
    b.position = Point3{0, 0, own * (depth - 30)};
    Ball_setOwner(k, 0);
    Player_setAction(k, ACTION_FREE_PLAY, 0, 1, 0, 0);
    team(0).lastReleasingKeeper = k;
    k->actionHandler(k);
    EXPECT_EQ(team(0).lastReleasingKeeper, depth > g.halfLength - 864 ? k : nullptr) << depth;
  }
}

} // namespace
