// Body contact: the pieces of the exchange (status by push and velocity
// change, damping of soft pushes, direction classes, deflection, separation)
// and when two players touch at all.
#include <gtest/gtest.h>

#include "pc/source/players/contact.h"
#include "mosk/cmn/math.h"
#include "pc/source/players/player.h"

#include <cstdlib>

namespace {

constexpr int32_t ONE = 0x10000;

TEST(Contact, StatusByPushAndVelocityChange)
{
  const PlayerObject p{};
  struct Case {
    int push;
    int32_t dvx, dvz;  // the change of velocity
    int status;
  } cases[] = {
      {2, 0, 0, 2},            // a hard push is always hard
      {1, 20 * ONE, 0, 1},     // a soft one always soft
      {0, 20 * ONE, 0, 0},
      {3, 3 * ONE, 0, 0},      // exactly 3.0: 9.0 squared is not more than 9.0
      {3, 3 * ONE + 64, 0, 1},
      {3, 0, -12 * ONE, 2},    // 144.0 squared
      {3, 12 * ONE - 64, 0, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Contact_distanceStatus(&p, ONE, 2 * ONE, ONE + c.dvx, 2 * ONE + c.dvz, c.push), c.status)
        << c.push << " " << c.dvx << " " << c.dvz;
}

TEST(Contact, SoftPushesOfARunnerStayNearHisTravel)
{
  struct Case {
    int push;
    int32_t vx, vz;
    int32_t offset, want;  // push direction and result against travel 256
  } cases[] = {
      {1, ONE, 0, 100, 100},    {1, ONE, 0, 200, 171},   {1, ONE, 0, -200, -171}, {1, 0, -ONE, 511, 171},
      {1, ONE - 1, ONE - 1, 200, 200},  // slower than 1.0 along both
      {2, ONE, 0, 200, 200},            // hard pushes are not damped
  };
  for (const Case &c : cases) {
    PlayerObject p{};
    p.loco.direction = 256;
    p.loco.velocity.dx = c.vx;
    p.loco.velocity.dz = c.vz;
    int32_t d = Loco_fold(256 + c.offset);
    Contact_damp(&p, c.push, &d);
    EXPECT_EQ(d, Loco_fold(256 + c.want)) << c.push << " " << c.offset;
  }
}

TEST(Contact, DirectionClassesAgainstTheHeading)
{
  struct Case {
    int32_t relative;
    int cls;
  } cases[] = {{-39, 4}, {46, 4},   {47, 5},   {132, 5},  {133, 6},  {390, 6},  {391, 7},  {476, 7}, {477, 0},
               {512, 0}, {-40, 3},  {-125, 3}, {-126, 2}, {-383, 2}, {-384, 1}, {-469, 1}, {-470, 0}};
  PlayerObject p{};
  p.loco.heading = 300;
  for (const Case &c : cases)
    EXPECT_EQ(Contact_directionClass(&p, Loco_fold(300 + c.relative)), c.cls) << c.relative;
}

TEST(Contact, OutcomeFlagsOfAStandingPlayer)
{
  // Root height 0: raised height 0, stage 1. Class 2 times in two bands at
  // 57, the others in three at 38 and 76.
  const PlayerObject p{};
  EXPECT_EQ(Contact_outcomeFlags(&p, 0, 2, 10), 16u | 0x2000u | 1u | CONTACT_HARD);
  EXPECT_EQ(Contact_outcomeFlags(&p, 1, 1, 38), 528u | 0x4000u | 1u | CONTACT_SOFT);
  EXPECT_EQ(Contact_outcomeFlags(&p, 3, 0, 76), 544u | 0x1000u | 1u);
  EXPECT_EQ(Contact_outcomeFlags(&p, 2, 0, 56), 576u | 0x10000u | 1u);
  EXPECT_EQ(Contact_outcomeFlags(&p, 6, 0, 57), 320u | 0x8000u | 1u);
  EXPECT_EQ(Contact_kindFlags(5, 1), 528u);
  EXPECT_EQ(Contact_isEarly(&p, 40), 1);
  EXPECT_EQ(Contact_isEarly(&p, 41), 0);
}

TEST(Contact, DeflectionAndSeparation)
{
  // Own velocity along +x (256); a new one 100 off is mirrored to 100 off on
  // the other side with its length; one more than a quarter turn off is
  // reversed.
  struct Case {
    int32_t newHeading, want;
  } cases[] = {{356, 156}, {200, 312}, {0, 512}};
  for (const Case &c : cases) {
    int32_t s, co;
    MATH_sincos(c.newHeading, &s, &co);
    int32_t nx = Fix_mul(s, 4 * ONE), nz = Fix_mul(co, 4 * ONE);
    Contact_deflect(2 * ONE, 0, &nx, &nz);
    const int32_t h = Loco_fold(MATH_atan2(nx, nz));
    EXPECT_LE(std::abs(Loco_fold(h - c.want)), 2) << c.newHeading << " " << h;
    EXPECT_NEAR(MATH_length(nx, nz), 4 * ONE, 4 * ONE / 64);
  }
  int32_t a = 10, b = 30;
  Contact_separateAngles(&a, &b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 41);
  a = 30, b = 10;
  Contact_separateAngles(&a, &b);
  EXPECT_EQ(a, 41);
  EXPECT_EQ(b, -1);
  a = 0, b = 43;
  Contact_separateAngles(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 43);
  // Equal masses swap velocities; a wall of 256.0 sends a light one back.
  int32_t oa, ob;
  Contact_shareVelocity(2 * ONE, 0, 80 * ONE, 80 * ONE, &oa, &ob);
  EXPECT_EQ(oa, 0);
  EXPECT_EQ(ob, 2 * ONE);
  Contact_shareVelocity(2 * ONE, 0, 80 * ONE, 256 * ONE, &oa, &ob);
  EXPECT_LT(oa, 0);
}

// Two runners closing on each other, each standing with his root 90 above
// the ground.
struct Runners {
  MotionState layers[2] = {};
  PlayerObject a{}, b{};
  Runners(int32_t gapX, int32_t gapZ, int32_t speed)
  {
    for (MotionState &l : layers) {
      l.length = 40 * 256;
      l.clipRootY = 90 << 16;
      l.cacheFlags |= 1;  // the root is up to date
    }
    a.anim.motion = &layers[0];
    b.anim.motion = &layers[1];
    b.loco.posX = gapX;
    b.loco.posZ = gapZ;
    a.loco.velocity.dx = speed;
    b.loco.velocity.dx = -speed;
    a.loco.heading = 256;
    b.loco.heading = -256;
  }
};

TEST(Contact, TouchOnlyWithin40AndNotMovingApart)
{
  struct Case {
    int32_t gapX, gapZ, speed;
    int pushA, pushB;
    int touch;
  } cases[] = {
      {40, 0, 2 * ONE, 3, 3, 1},  {41, 0, 2 * ONE, 3, 3, 0},   {0, 41, 2 * ONE, 3, 3, 0},
      {40, 40, 2 * ONE, 3, 3, 1}, {30, 0, -2 * ONE, 3, 3, 0},  // moving apart
      {30, 0, 2 * ONE, 0, 0, 0},                                // nobody pushes
  };
  for (const Case &c : cases) {
    Runners r(c.gapX, c.gapZ, c.speed);
    int sa = -1, sb = -1;
    EXPECT_EQ(Contact_resolve(&r.a, &r.b, nullptr, nullptr, c.pushA, c.pushB, &sa, &sb), c.touch)
        << c.gapX << " " << c.gapZ << " " << c.speed;
    if (!c.touch) {
      EXPECT_EQ(sa | sb, 0);
    }
  }
  // A player whose action is locked cannot be knocked down: his status is
  // 0 and only the other falls.
  {
    Runners l(30, 0, 6 * ONE);
    l.a.flags |= PF_ACTION_LOCKED;
    int sa = -1, sb = -1;
    EXPECT_EQ(Contact_resolve(&l.a, &l.b, nullptr, nullptr, 3, 3, &sa, &sb), 1);
    EXPECT_EQ(sa, 0);
    EXPECT_EQ(l.a.action, 0);
    EXPECT_NE(sb, 0);
    EXPECT_EQ(l.b.action, 128);
  }
  // A player on the ground (his root 32 or lower) does not push.
  Runners r(30, 0, 2 * ONE);
  r.layers[0].clipRootY = r.layers[1].clipRootY = 32 << 16;
  EXPECT_EQ(Contact_resolve(&r.a, &r.b, nullptr, nullptr, 3, 3, nullptr, nullptr), 0);
}

} // namespace
