// Locomotion: the speed step's caps near the target and at rest, the turn
// limits, gait hysteresis, stopping on a passed target, via-points, root
// motion of a step without ticks and the reachable distance.
#include <gtest/gtest.h>

#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/loco.h"

namespace {

constexpr int32_t ONE = 0x10000;

// A runner whose controller steers procedurally (a running cycle without
// clips), at the origin, heading +z.
struct Runner {
  AnimController anim{};
  LocoRecord loco{};
  explicit Runner(Point3 at = {0, 0, 0})
  {
    Loco_init(&loco, &anim, at);
    anim.ctrlFlags = AC_TURNING | AC_CYCLE | AC_LOCO_POSITION;
    loco.turnAbility = 10;
    loco.runSpeed = loco.speedCap = 6 * ONE;
    loco.sprintSpeed = 8 * ONE;
    Loco_setAccel(&loco, ONE / 2);
  }
  void runAt(int32_t speed, int32_t heading)
  {
    loco.direction = loco.heading = loco.facing = heading;
    Fix_polarVector(speed, heading, &loco.velocity);
  }
};

TEST(Loco, SpeedStepCapsNearTheTargetAndStops)
{
  struct Case {
    int32_t distance, speed, rate, expect;
  } cases[] = {
      {100, 6 * ONE, 4 * ONE, 0x42000},  // 1 + 100/32 = 4.125
      {200, 6 * ONE, 4 * ONE, 6 * ONE},  // far: the run speed
      {7, ONE, 4 * ONE, 0},              // within 8: stop
      {1000, 0, ONE / 2, ONE},           // accelerating 0.5 a tick for 2 ticks
      {1000, 3 * ONE, ONE / 4, 0x38000}, // 3.5
  };
  for (const Case &c : cases) {
    Runner r;
    Loco_setAccel(&r.loco, c.rate);
    Loco_setTarget(&r.loco, Point3{0, 0, c.distance});
    r.runAt(c.speed, 0);
    Loco_update(&r.loco, 2);
    EXPECT_EQ(r.loco.velocity.length, c.expect) << c.distance << " " << c.speed;
  }
}

TEST(Loco, SlowestMovingSpeedIsPointThree)
{
  for (int32_t speed : {0x4CCC, 0x4CCB}) {
    Runner r;
    Loco_setTarget(&r.loco, Point3{0, 0, 4});  // cap 0
    r.runAt(speed, 0);
    r.loco.fixZ = r.loco.posZ = 0;
    Loco_update(&r.loco, 2);
    if (speed == 0x4CCC) {
      EXPECT_GT(r.loco.fixZ, 0) << "0.3 still moves";
    } else {
      EXPECT_EQ(r.loco.fixZ, 0);
      EXPECT_EQ(r.loco.velocity.length, 0);
      EXPECT_EQ(r.loco.velocity.dz, 0);
    }
  }
}

TEST(Loco, TurnLimitsAndGaitHysteresis)
{
  // Running at 6.5 the direction turns (10 + 14 - 6) x 2 = 36 a step; slow,
  // it jumps to the target heading.
  for (int32_t speed : {0x68000, 0x3000}) {
    Runner r;
    Loco_setTarget(&r.loco, Point3{1000, 0, 0});
    r.runAt(speed, 0);
    Loco_turnStep(&r.loco, 2);
    EXPECT_EQ(r.loco.direction, speed > LOCO_SLOW ? 36 : 256) << speed;
  }
  struct Case {
    int32_t gait, angle, expect;
  } cases[] = {{0, 171, 0}, {0, 172, 1}, {1, 115, 1}, {1, 114, 0}, {1, 455, 1}, {1, 456, 2}, {2, 398, 1},
               {2, 399, 2}, {2, 114, 0}};
  for (const Case &c : cases) EXPECT_EQ(Loco_gaitFor(c.gait, c.angle), c.expect) << c.gait << " " << c.angle;
  // Through the turn step: facing away from where he runs goes sideways, and
  // the controller is asked to choose its cycle again.
  Runner r;
  Loco_setTarget(&r.loco, Point3{0, 0, 1000});
  r.runAt(4 * ONE, 0);
  r.loco.facing = 300;
  for (int i = 0; i < 10; i++) Loco_turnStep(&r.loco, 2);
  EXPECT_EQ(r.loco.heading, 300);
  EXPECT_EQ(r.loco.gait, 1);
  EXPECT_TRUE(r.anim.animFlags & 0x80);
  EXPECT_TRUE(r.loco.locoFlags & LF_SIDE_LEFT);
}

TEST(Loco, PassedTargetStopsOnItAndViaPointsResume)
{
  Runner r;
  Loco_setTarget(&r.loco, Point3{4, 0, 4});
  r.runAt(6 * ONE, 128);
  Loco_update(&r.loco, 2);
  EXPECT_EQ(r.loco.posX, 4);
  EXPECT_EQ(r.loco.posZ, 4);
  EXPECT_EQ(r.loco.velocity.length, 0);

  Runner v;
  Loco_setTarget(&v.loco, Point3{0, 0, 2000});
  EXPECT_EQ(Loco_setViaPoint(&v.loco, Point3{5, 0, 5}), 0);
  EXPECT_EQ(Loco_setViaPoint(&v.loco, Point3{5, 0, 5}), 0) << "the same via-point again";
  EXPECT_EQ(v.loco.goal, &v.loco.via);
  v.runAt(6 * ONE, 128);
  Loco_update(&v.loco, 2);
  EXPECT_TRUE(v.loco.stepFlags & 4);
  EXPECT_EQ(v.loco.posX, 5);
  EXPECT_EQ(v.loco.posZ, 5);
  EXPECT_EQ(v.loco.goal, &v.loco.target);
  EXPECT_GT(v.loco.velocity.length, 0) << "he keeps running to the target";
  EXPECT_EQ(Loco_setViaPoint(&v.loco, Point3{0, 0, 3}), 1) << "within 8";
}

TEST(Loco, RootMotionOfAStepWithoutTicksOnlyMoves)
{
  Runner r;
  r.anim.ctrlFlags = 0;  // the animation drives the body
  r.loco.fixX += 10 * ONE;
  Loco_update(&r.loco, 0);
  EXPECT_EQ(r.loco.posX, 10);
  EXPECT_EQ(r.loco.velocity.length, 0);
  // Two ticks later the same move gives a speed of 5.
  r.loco.fixX += 10 * ONE;
  Loco_update(&r.loco, 2);
  EXPECT_EQ(r.loco.posX, 20);
  EXPECT_EQ(r.loco.velocity.length, 5 * ONE);
}

TEST(Loco, ReachableDistance)
{
  Runner r;
  r.loco.runSpeed = 6 * ONE;
  Loco_setAccel(&r.loco, 4 * ONE);
  // 1.5 ticks to reach 6 (4.5 units), then 8.5 ticks at 6.
  EXPECT_EQ(Loco_reachableDistance(&r.loco, 6 * ONE, 0, 10, 0, 1), 55);
  // Already at speed, straight on; a turn costs time.
  r.runAt(6 * ONE, 0);
  EXPECT_EQ(Loco_reachableDistance(&r.loco, 6 * ONE, 0, 10, 0, 1), 60);
  EXPECT_EQ(Loco_reachableDistance(&r.loco, 6 * ONE, 256, 10, 0, 1), 12);
  EXPECT_EQ(Loco_reachableDistance(&r.loco, 6 * ONE, 512, 10, 0, 1), 0);
}

} // namespace
