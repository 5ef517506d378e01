#include "ball_fixture.h"

#include <cmath>

using namespace balltest;

namespace {

class GoalShotTest : public BallTest {
protected:
  PlayerObject kicker{};

  void SetUp() override
  {
    BallTest::SetUp();
    kicker = PlayerObject{};
    kicker.team = Team_get(0);  // defends the goal at negative z
    kicker.formationSlot = 9;
  }

  // A shot by team 0's kicker from a 16.16 spot.
  void shoot(Point3 at, Point3 v)
  {
    Ball_placeAt(at, 0, 1);
    Ball_launchVelocity(&kicker, v, 0, 0, 1);
    Ball_extendPrediction(Ball_record(), &Ball_record()->path, BALL_PATH_SLOTS);
  }

  void advanceTo(int32_t flightTick)
  {
    while (ball().flightTime <= flightTick)
      step();
  }
};

TEST(GoalPlanes, BackNetLimits)
{
  Pitch_clear();
  Pitch_init(0);
  Ball_clear();
  Ball_record()->radius = 8;
  Goal_initCollision();
  const int32_t L = 2832 * ONE;
  EXPECT_EQ(Goal_planes().backGroundIn, L + 144 * ONE);
  EXPECT_EQ(Goal_planes().backGroundOut, L + 160 * ONE);
  EXPECT_EQ(Goal_planes().backTopIn, L + 144 * ONE);
  EXPECT_EQ(Goal_planes().backTopOut, L + 160 * ONE);
  // A sloping back net (deeper at the ground): the ball's radius measured
  // along the slope, tan of half the slope angle.
  Pitch_geometry()->netDepth = 200;
  Goal_initCollision();
  double slope = std::atan2(157.0, 48.0) / 2;
  EXPECT_NEAR((L + 200 * ONE - Goal_planes().backGroundIn) / 65536.0, 8 / std::tan(slope), 0.05);
  EXPECT_NEAR((Goal_planes().backTopOut - (L + 152 * ONE)) / 65536.0, 8 * std::tan(slope), 0.05);
}

TEST(GoalSolvers, SmallSolvers)
{
  int32_t t = -1;
  EXPECT_EQ(Fix_safeRatio(0, ONE, &t), 0);
  EXPECT_EQ(Fix_safeRatio(1, ONE, &t), 0);  // would overflow
  EXPECT_EQ(Fix_safeRatio(2 * ONE, ONE, &t), 1);
  EXPECT_EQ(t, ONE / 2);
  EXPECT_EQ(Fix_solve2x2(ONE, ONE, ONE, ONE, ONE, ONE, &t), 0);  // parallel
  // t + u = 3, t - u = 1: t = 2.
  EXPECT_EQ(Fix_solve2x2(ONE, ONE, ONE, -ONE, 3 * ONE, ONE, &t), 1);
  EXPECT_EQ(t, 2 * ONE);
  // Moving along +x by 10 per tick towards a circle of radius 5 centred 20
  // ahead: first touch after 1.5 ticks.
  EXPECT_EQ(Fix_solveQuadratic(20 * ONE, 0, 10 * ONE, 0, 25, &t), 1);
  EXPECT_EQ(t, 3 * ONE / 2);
  EXPECT_EQ(Fix_solveQuadratic(20 * ONE, 6 * ONE, 10 * ONE, 0, 25, &t), 0);  // passes by
  EXPECT_EQ(Fix_solveQuadratic(20 * ONE, 0, 0, 0, 25, &t), 0);
}

// A ground shot into the middle of the goal: the goal entry is in the ring
// at the tick the ball is wholly over the line (z > 2840), event 61 comes
// with the prediction, the back net takes the ball (zone 4) and it settles.
TEST_F(GoalShotTest, GroundShotIntoTheNet)
{
  shoot({0, 0, 2600 * ONE}, {0, 0, 12 * ONE});
  const BallPath &p = ball().path;
  ASSERT_EQ(p.marker[BM_GOAL_ENTRY], 23);
  EXPECT_GT(slotAt(23).z, 2840 * ONE);
  EXPECT_LE(slotAt(22).z, 2840 * ONE);
  EXPECT_EQ(slotAt(23).flags & (BS_OUT | BS_GOAL), BS_OUT | BS_GOAL);
  EXPECT_EQ(balltest::count(EV_ATTEMPT_ON_GOAL), 1);
  EXPECT_EQ(heard().back().player, &kicker);
  EXPECT_TRUE(ball().flags & BF_GOAL_COMING);
  int32_t net = firstTickWith(BS_ZONES);
  ASSERT_GT(net, 23);
  EXPECT_EQ(slotAt(net).flags & (BS_ZONES | BS_NET_HOLD), (BS_ZONE1 << 3) | BS_NET_HOLD);
  EXPECT_LT(slotAt(net).z, Goal_planes().backGroundIn);
  ASSERT_GE(p.marker[BM_REST], 0);
  EXPECT_NEAR(slotAt(p.marker[BM_REST]).z / 65536.0, 2976, 40);

  // Advancing: out of play after a goal, one goal-zone event with the zone.
  advanceTo(net);
  EXPECT_TRUE(ball().flags & BF_OUT_OF_PLAY);
  EXPECT_TRUE(ball().flags & BF_WAS_GOAL);
  EXPECT_EQ(ball().frameZone, 4);
  EXPECT_GE(ball().frameContact, 1);
  EXPECT_EQ(balltest::count(EV_BALL_GOAL_ZONE), 1);
  step();
  step();
  EXPECT_EQ(balltest::count(EV_BALL_GOAL_ZONE), 1);  // the contact goes on
}

TEST_F(GoalShotTest, PostAndBarRebound)
{
  // Rolling straight at the post: reflected back at half the speed.
  shoot({233 * ONE, 0, 2600 * ONE}, {0, 0, 10 * ONE});
  int32_t hit = firstTickWith(BS_POST);
  ASSERT_EQ(hit, ball().path.marker[BM_FRAME_HIT]);
  EXPECT_EQ(slotAt(hit).z >> 16, 2827 - 13);  // on the post's surface
  double before = (slotAt(hit - 1).z - slotAt(hit - 2).z) / 65536.0;
  double after = (slotAt(hit + 1).z - slotAt(hit).z) / 65536.0;
  EXPECT_NEAR(after, -before * 0.5 * 0.985, 0.1);
  EXPECT_EQ(ball().path.marker[BM_GOAL_ENTRY], -1);
  advanceTo(hit);
  EXPECT_EQ(balltest::count(EV_BALL_FRAME_HIT_A), 1);
  EXPECT_EQ(MatchRecord_team(0)->shotsWide, 1);
  EXPECT_FALSE(ball().flags & BF_OUT_OF_PLAY);

  // Rising into the bar's face: back out with half the speed in (y, z).
  SetUp();
  shoot({0, 149 * ONE, 2700 * ONE}, {0, 3 * ONE / 2, 8 * ONE});
  hit = firstTickWith(BS_BAR);
  ASSERT_GT(hit, 0);
  EXPECT_EQ(firstTickWith(BS_POST), -1);
  EXPECT_LT(slotAt(hit + 1).z, slotAt(hit).z);
  advanceTo(hit);
  EXPECT_EQ(balltest::count(EV_BALL_FRAME_HIT_B), 1);
  kicker.kick.kind = 3;
  SetUp();
  kicker.kick.kind = 3;
  shoot({0, 149 * ONE, 2700 * ONE}, {0, 3 * ONE / 2, 8 * ONE});
  advanceTo(firstTickWith(BS_BAR));
  EXPECT_EQ(balltest::count(EV_FRAME_HIT_KEEPER), 1);
}

TEST_F(GoalShotTest, RoofOfTheNet)
{
  // Coming down fast along the roof: bounced up at 3.0..5.0, out of play.
  shoot({0, 180 * ONE, 2860 * ONE}, {0, -2 * ONE, 9 * ONE});
  int32_t hit = firstTickWith(BS_ZONE1 << 4);
  ASSERT_GT(hit, 0);
  EXPECT_TRUE(slotAt(hit).flags & BS_NET_HOLD);
  double up = (slotAt(hit + 1).y - slotAt(hit).y) / 65536.0;
  EXPECT_GE(up, 3.0 * 0.99 - 0.2);
  EXPECT_LE(up, 5.0);
  EXPECT_EQ(ball().path.marker[BM_GOAL_ENTRY], -1);
  advanceTo(hit);
  EXPECT_EQ(ball().frameZone, 5);
  EXPECT_TRUE(ball().flags & BF_OUT_OF_PLAY);
  EXPECT_FALSE(ball().flags & BF_WAS_GOAL);

  // Dropping gently onto the roof: the roof sags under it (by about a
  // tenth of its depth, plus the ball) and holds it up there.
  SetUp();
  shoot({0, 158 * ONE, 2900 * ONE}, {0, -ONE / 4, 0});
  hit = firstTickWith(BS_ZONE1 << 4);
  ASSERT_GE(hit, 0);
  for (int32_t t = hit; t < hit + 60; t++)
    EXPECT_GT(slotAt(t).y, 110 * ONE) << t;
  EXPECT_EQ(firstTickWith(BS_BOUNCE), -1);
}

TEST_F(GoalShotTest, SideNetting)
{
  // From the corner, rolling across the outside of the side net.
  shoot({700 * ONE, 0, 2700 * ONE}, {-8 * ONE, 0, 4 * ONE});
  int32_t hit = firstTickWith(BS_ZONES);
  ASSERT_GT(hit, 0);
  EXPECT_EQ(slotAt(hit).flags & BS_ZONES, BS_ZONE1 << 6);  // x and z of one sign: zone 7
  EXPECT_TRUE(slotAt(hit).flags & BS_OUT);
  EXPECT_GE(slotAt(hit).x, 241 * ONE);  // kept outside
  EXPECT_EQ(ball().path.marker[BM_GOAL_ENTRY], -1);
  advanceTo(hit);
  EXPECT_TRUE(ball().flags & BF_OUT_OF_PLAY);
  EXPECT_FALSE(ball().flags & BF_WAS_GOAL);

  // The mirror image on the other side gives zone 6.
  SetUp();
  shoot({-700 * ONE, 0, 2700 * ONE}, {8 * ONE, 0, 4 * ONE});
  EXPECT_EQ(slotAt(firstTickWith(BS_ZONES)).flags & BS_ZONES, BS_ZONE1 << 5);

  // In through the mouth and into the inside of the side net: zone 3 after
  // the goal entry.
  SetUp();
  shoot({100 * ONE, 0, 2800 * ONE}, {5 * ONE, 0, 3 * ONE});
  hit = firstTickWith(BS_ZONES);
  ASSERT_GT(hit, 0);
  EXPECT_EQ(slotAt(hit).flags & BS_ZONES, BS_ZONE1 << 2);
  EXPECT_GE(ball().path.marker[BM_GOAL_ENTRY], 0);
  EXPECT_LT(ball().path.marker[BM_GOAL_ENTRY], hit);
  EXPECT_LE(slotAt(hit).x, 225 * ONE);
}

TEST_F(GoalShotTest, OwnGoalEndSendsNoAttemptEvent)
{
  kicker.team = Team_get(1);  // defends the goal at positive z
  shoot({0, 0, 2600 * ONE}, {0, 0, 12 * ONE});
  EXPECT_EQ(ball().path.marker[BM_GOAL_ENTRY], 23);
  EXPECT_EQ(balltest::count(EV_ATTEMPT_ON_GOAL), 0);
  EXPECT_FALSE(ball().flags & BF_GOAL_COMING);
}

} // namespace
