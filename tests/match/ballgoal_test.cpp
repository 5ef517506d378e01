#include "ball_fixture.h"
#include "mosk/cmn/math.h"

#include <cmath>
#include <tuple>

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

// A slow shot that the back net lets go: the ball lies still for many ticks
// while the net's countdown runs, so the prediction goes on; the rest marker
// moves with every tick at rest and ends at the tick the prediction ends.
TEST_F(GoalShotTest, RestMarkerFollowsABallLyingInTheNet)
{
  shoot({0, 0, 2800 * ONE}, {0, 0, 5 * ONE});
  const BallPath &p = ball().path;
  ASSERT_GE(firstTickWith(BS_ZONES), 0);
  ASSERT_EQ(p.pathFlags & 1u, 1u);
  const int32_t rest = p.marker[BM_REST];
  EXPECT_EQ(rest, p.predictedTicks - 1);
  const BallSlot &last = slotAt(rest), &earlier = slotAt(rest - 40);
  EXPECT_EQ(std::make_tuple(earlier.x, earlier.y, earlier.z), std::make_tuple(last.x, last.y, last.z));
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
// The net's hold on a ball, one tick at a time from a set state.
TEST_F(GoalShotTest, NetHoldDampsPullsAndLetsTheRoofSag)
{
  Goal_initCollision();
  const int32_t L = Pitch_geometry()->halfLength * ONE;
  BallPath &p = ball().path;
  auto hold = [&](int zone, Point3 at, Point3 v, Point3 contact) {
    p.netMode = 2;
    p.netZone = zone;
    p.pos[0] = p.prev[0] = at.x;
    p.pos[1] = p.prev[1] = at.y;
    p.pos[2] = p.prev[2] = at.z;
    p.vel[0] = v.x;
    p.vel[1] = v.y;
    p.vel[2] = v.z;
    p.netContact = contact;
    p.netReference = at;
    Ball_collideGoalFrame(&p);
  };
  // Back net: 21.0 damped to 15.75, then pulled 0.8 towards the contact
  // point 100 away: past 16.0 and faster than the damped ball, so held to 16.0.
  hold(4, {0, 0, L + 100 * ONE}, {21 * ONE, 0, 0}, {100 * ONE, 0, L + 100 * ONE});
  EXPECT_NEAR(p.vel[0] / 65536.0, 16.0, 0.01);
  EXPECT_EQ(p.vel[2], 0);
  // Damped to 7.5 and pulled to 8.3: below the limit, kept.
  hold(4, {0, 0, L + 100 * ONE}, {10 * ONE, 0, 0}, {100 * ONE, 0, L + 100 * ONE});
  EXPECT_NEAR(p.vel[0] / 65536.0, 8.3, 0.01);

  // The roof sags under a ball that stretches it by more than a tenth of
  // its depth (0.1 x 160.0 = 15.998 in 16.16); stretched by 16.001 it gives
  // way and the ball, coming down at 1.0, is sent back up.
  const int32_t pressed = 7903560;  // the ball's height where the stretch is 1048640
  hold(5, {0, pressed, L + 80 * ONE}, {0, -ONE, 0}, {0, 0, 0});
  EXPECT_NEAR(p.vel[1] / 65536.0, 0.98, 0.01);
  // A little higher the roof is not pressed that far and leaves it alone.
  hold(5, {0, pressed + ONE, L + 80 * ONE}, {0, -ONE, 0}, {0, 0, 0});
  EXPECT_EQ(p.vel[1], -ONE);
}

// Each surface's segment test on a crossing halfway (the post and bar at
// 0.7) for a type-0 pitch and a ball of radius 8: the checked tests store
// the crossing, the unchecked ones and the goal line only answer.
TEST_F(GoalShotTest, SurfaceTestsFindTheCrossing)
{
  Goal_initCollision();
  using HitFn = int (*)(const Point3 &, const Point3 &, int, int32_t *);
  auto backIn = [](const Point3 &a, const Point3 &b, int c, int32_t *t) { return Ball_hitBack(a, b, 0, c, t); };
  auto backOut = [](const Point3 &a, const Point3 &b, int c, int32_t *t) { return Ball_hitBack(a, b, 1, c, t); };
  struct Case {
    const char *name;
    HitFn fn;
    Point3 a, b;  // whole units
  };
  const Case cases[] = {
      {"roof inside y 141", Ball_hitRoofInside, {0, 131, 2900}, {0, 151, 2900}},
      {"roof outside y 157", Ball_hitRoofOutside, {0, 167, 2900}, {0, 147, 2900}},
      {"side inside x 225", Ball_hitSideInside, {215, 50, 2900}, {235, 50, 2900}},
      {"side outside x 241", Ball_hitSideOutside, {251, 50, 2900}, {231, 50, 2900}},
      {"back inside z 2976", backIn, {0, 0, 2966}, {0, 0, 2986}},
      {"back outside z 2992", backOut, {0, 0, 3002}, {0, 0, 2982}},
  };
  auto u = [](Point3 p) { return Point3{p.x * ONE, p.y * ONE, p.z * ONE}; };
  for (const Case &c : cases) {
    int32_t best = 65537;
    EXPECT_EQ(c.fn(u(c.a), u(c.b), 0, &best), 1) << c.name;
    EXPECT_EQ(best, 65537) << c.name;
    EXPECT_EQ(c.fn(u(c.a), u(c.b), 1, &best), 1) << c.name;
    EXPECT_NEAR(best, ONE / 2, 2) << c.name;
    // A later crossing than one already found does not count.
    best = ONE / 4;
    EXPECT_EQ(c.fn(u(c.a), u(c.b), 1, &best), 0) << c.name;
  }
  // Checked, the roof ends at the side nets; unchecked only the plane counts.
  int32_t best = 65537;
  EXPECT_EQ(Ball_hitRoofInside(u({230, 131, 2900}), u({230, 151, 2900}), 1, &best), 0);
  EXPECT_EQ(Ball_hitRoofInside(u({230, 131, 2900}), u({230, 151, 2900}), 0, &best), 1);

  best = 65537;
  EXPECT_EQ(Ball_hitGoalLine(u({0, 0, 2830}), u({0, 0, 2850}), &best), 1);
  EXPECT_EQ(Ball_hitGoalLine(u({300, 0, 2830}), u({300, 0, 2850}), &best), 0);  // wide of the goal
  EXPECT_EQ(best, 65537);
  // The post (centre x 233, z 2827) and the bar (the ball's lowest point at
  // 149) are met 13 before their centres.
  EXPECT_EQ(Ball_hitPost(u({233, 0, 2800}), u({233, 0, 2820}), &best), 1);
  EXPECT_NEAR(best, ONE * 7 / 10, 4);
  best = 65537;
  EXPECT_EQ(Ball_hitBar(u({0, 149, 2800}), u({0, 149, 2820}), &best), 1);
  EXPECT_NEAR(best, ONE * 7 / 10, 4);

  // Straight down at 2.0 onto a level surface, reflected at half the speed.
  BallPath &p = ball().path;
  p.vel[0] = 0;
  p.vel[1] = -2 * ONE;
  p.vel[2] = 0;
  Ball_reflect(&p, {0, ONE, 0}, ONE / 2);
  EXPECT_EQ(std::make_tuple(p.vel[0], p.vel[1], p.vel[2]), std::make_tuple(0, ONE, 0));
}
