#include "ball_fixture.h"
#include "mosk/cmn/math.h"
#include "pc/source/match/mrandom.h"
#include "tools/balltables/balltables_gen.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace balltest;

namespace {

using LaunchTest = BallTest;

double toD(int32_t v) { return v / 65536.0; }

// Whole-unit planar distance between a slot and a target.
double miss(const BallSlot &s, const Point3 &target)
{
  return std::hypot(s.x / 65536.0 - target.x, s.z / 65536.0 - target.z);
}

TEST(BallTables, CommittedTablesAreWhatTheGeneratorWrites)
{
  std::string here = __FILE__;
  std::string root = here.substr(0, here.rfind("/tests/match/"));
  std::ifstream in(root + "/pc/source/match/balltables.cpp", std::ios::binary);
  ASSERT_TRUE(in) << root;
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), balltables::generate());
}

TEST(BallMaths, ExponentialAndLogarithm)
{
  EXPECT_EQ(Fix_exp(0), ONE);
  EXPECT_EQ(Fix_exp(-681392), 0);
  EXPECT_EQ(Fix_exp(-0x7FFFFFFF), 0);
  EXPECT_EQ(Fix_log(ONE), 0);
  EXPECT_LT(Fix_log(ONE / 2), 0);
  // Digit tables and rounded products: within 0.05 % (plus one step of
  // 1/65536 for small results) of the true values.
  for (double x = -10.0; x <= 10.0; x += 0.37) {
    double want = std::exp(x), got = toD(Fix_exp(int32_t(std::lround(x * 65536))));
    EXPECT_NEAR(got, want, want * 5e-4 + 2.0 / 65536) << x;
  }
  for (double x = 0.01; x < 30000; x *= 1.7) {
    double got = toD(Fix_log(int32_t(std::lround(x * 65536))));
    EXPECT_NEAR(got, std::log(x), 2e-3) << x;
  }
}

TEST(BallMaths, LambertW)
{
  int32_t w0, w1;
  EXPECT_EQ(Fix_lambertW(1, &w0, &w1), 0);
  ASSERT_EQ(Fix_lambertW(-24109, &w0, &w1), 1);  // -1/e
  EXPECT_NEAR(toD(w0), -1.0, 0.01);
  EXPECT_NEAR(toD(w1), -1.0, 0.01);
  for (double x = -0.36; x < -0.19; x += 0.013) {
    ASSERT_EQ(Fix_lambertW(int32_t(std::lround(x * 65536)), &w0, &w1), 1);
    // Both branches satisfy w e^w = x; the tables step by 1/(1024 e).
    EXPECT_NEAR(toD(w0) * std::exp(toD(w0)), x, 2e-4) << x;
    EXPECT_NEAR(toD(w1) * std::exp(toD(w1)), x, 2e-4) << x;
    EXPECT_GT(w0, w1);
    EXPECT_EQ(Fix_lambertWLower(int32_t(std::lround(x * 65536))), w1);
  }
  EXPECT_EQ(Fix_lambertWLower(-ONE / 100), 0);  // outside the table
}

TEST(BallMaths, DragParametersFollowTheRollFactor)
{
  const double fs[5] = {0.985, 0.985, 0.97, 0.95, 0.96};
  for (int type = 0; type < 5; type++) {
    Ball_setDragParams(type);
    int32_t d[4];
    Ball_dragParams(d);
    double f = fs[type];
    EXPECT_NEAR(toD(d[0]), 512 * std::log(f), 1e-4);
    EXPECT_NEAR(toD(d[1]), 1 / (1 - f), 1e-4);
    EXPECT_NEAR(toD(d[2]), 4 * (1 - f), 1e-4);
    EXPECT_NEAR(toD(d[3]), 1 / std::log(f), 1e-4);
  }
}

TEST_F(LaunchTest, TablesFromTheIntegrator)
{
  const uint16_t *travel = Ball_travelTable();
  EXPECT_EQ(travel[0], 0);
  EXPECT_EQ(travel[1], 0xFFFF);  // 1 unit: 1.0 does not fit
  EXPECT_EQ(travel[3], 32768);   // 2.98 units: 2 whole units
  for (int i = 3; i < BALL_TABLE_TICKS; i++)
    EXPECT_LE(travel[i], travel[i - 1]) << i;
  const int32_t(*rows)[4] = Ball_pushAheadRows();
  for (int r = 1; r < BALL_PUSH_ROWS; r++) {
    EXPECT_GT(rows[r][0], rows[r - 1][0]);
    EXPECT_GE(rows[r][2], rows[r - 1][2]);
    EXPECT_GT(rows[r][3], 0);
  }
  EXPECT_EQ(ball().flightSerial, 0u);  // building the rows left no flight behind
  EXPECT_EQ(Ball_ticksForDistance(0, 5 * ONE), 319);  // no distance: the smallest ratio
  EXPECT_EQ(Ball_ticksForDistance(1000 * ONE, 1), 319);
  EXPECT_EQ(Ball_ticksForDistance(ONE, 100 * ONE), 1);
}

// Ground passes roll to the target: the roll equations give the speed that
// covers the distance in the ticks; within 1 % + 2 units (the exponential
// table, the 16.16 roll factor 64552/65536 against 0.985 and whole-unit
// headings).
TEST_F(LaunchTest, GroundPassGrid)
{
  PlayerObject kicker{};
  kicker.team = Team_get(0);
  for (int32_t dist : {80, 300, 700, 1200}) {
    for (int32_t heading : {0, 150, 400, 777}) {
      for (int32_t ticks : {15, 40, 90}) {
        SetUp();
        Point3 target;
        Fix_pointAtAngle(Point3{0, 0, 0}, dist, heading, &target);
        int r = Ball_kickGroundPass(&kicker, target, ticks, 1);
        const BallRecord &b = ball();
        double need = dist * (1 - 0.985) / (1 - std::pow(0.985, ticks));
        SCOPED_TRACE(testing::Message() << dist << " " << heading << " " << ticks);
        if (need > 30.0) {
          EXPECT_EQ(r & BALL_SOLVE_CAPPED, BALL_SOLVE_CAPPED);
          EXPECT_NEAR(toD(b.speed), 35.0 - 17.5 * 0, 35.0 * 0.5);  // octagonal length of 35.0
          EXPECT_NEAR(std::hypot(toD(b.velocity.x), toD(b.velocity.z)), 35.0, 0.01);
          continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_NEAR(std::hypot(toD(b.velocity.x), toD(b.velocity.z)), need, need * 0.005 + 0.01);
        EXPECT_EQ(b.arrivalTick, ticks);
        EXPECT_EQ(b.lastKicker, &kicker);
        Ball_extendPrediction(Ball_record(), &Ball_record()->path, ticks);
        EXPECT_NEAR(miss(slotAt(ticks - 1), target), 0, dist * 0.01 + 2);
      }
    }
  }
}

// Aerial launches by time arrive at the 3D point after the ticks; within
// 2 % of the distance + 3 units horizontally and 3 units vertically (the
// closed forms approximate the tick-by-tick drag; the travel table assumes
// a fixed spin).
TEST_F(LaunchTest, LaunchByTimeGrid)
{
  PlayerObject kicker{};
  kicker.team = Team_get(0);
  int arrivals = 0;
  for (int32_t dist : {100, 400, 900}) {
    for (int32_t height : {0, 40, 120}) {
      for (int32_t ticks : {20, 45, 80}) {
        for (int32_t spin : {0, 800}) {
          SetUp();
          Point3 target;
          Fix_pointAtAngle(Point3{0, 0, 0}, dist, 300, &target);
          target.y = height;
          int r = Ball_kickToPoint(&kicker, target, ticks, spin, 1);
          SCOPED_TRACE(testing::Message() << dist << " " << height << " " << ticks << " " << spin);
          const BallRecord &b = ball();
          EXPECT_LE(std::hypot(toD(b.velocity.x), toD(b.velocity.z)), 35.0 + 1e-3);
          EXPECT_LE(b.velocity.y, 0x190000);
          if (r & BALL_SOLVE_CAPPED)
            continue;
          Ball_extendPrediction(Ball_record(), &Ball_record()->path, ticks);
          const BallSlot &s = slotAt(ticks - 1);
          const BallPath &bp = ball().path;
          if (bp.bounces.count == 0 || bp.bounces.tick[0] >= ticks - 1) {  // no bounce before
            EXPECT_NEAR(miss(s, target), 0, dist * 0.02 + 3);
            EXPECT_NEAR(s.y / 65536.0, height, 3);
            arrivals++;
          }
        }
      }
    }
  }
  EXPECT_GT(arrivals, 25);
  Point3 v;
  EXPECT_EQ(Ball_solveLaunchByTime(Point3{0, 0, 0}, Point3{0, 0, 100 * ONE}, 0, 320, &v), BALL_SOLVE_CAPPED);
  EXPECT_EQ(v.x | v.y | v.z, 0);
  // A far target in few ticks: the caps hold and bit 0 tells.
  EXPECT_EQ(Ball_solveLaunchByTime(Point3{0, 0, 0}, Point3{0, 300 * ONE, 2000 * ONE}, 0, 10, &v),
            BALL_SOLVE_CAPPED);
  EXPECT_EQ(v.y, 0x190000);
  EXPECT_NEAR(std::hypot(toD(v.x), toD(v.z)), 35.0, 0.01);
}

TEST_F(LaunchTest, LaunchBySpeedUsesTheTableSpeed)
{
  Point3 v;
  for (int32_t speed : {8 * ONE, 15 * ONE, 25 * ONE}) {
    for (int32_t dist : {200, 600, 1500}) {
      int r = Ball_solveLaunchBySpeed(Point3{0, 0, 0}, Point3{0, 0, dist * ONE}, 0, speed, 4 * ONE, &v);
      int32_t t = Ball_ticksForDistance(dist * ONE, speed);
      EXPECT_EQ(v.z, Fix_mul(Ball_travelTable()[t], dist * ONE));
      EXPECT_EQ(bool(r & BALL_SOLVE_SPEED_CHANGED), std::abs(v.z - speed) > 0x8000);
      EXPECT_LE(std::abs(v.y), 4 * ONE);
      EXPECT_EQ(bool(r & BALL_SOLVE_CAPPED), std::abs(v.y) == 4 * ONE);
    }
  }
}

// Lobs: apex near the asked height (within 4 units: the apex time and
// speed come from closed forms), and the caps on the combined speed.
TEST_F(LaunchTest, LobsReachTheirApexAndRespectTheCaps)
{
  PlayerObject kicker{};
  kicker.team = Team_get(0);
  int solved = 0;
  for (int32_t apex : {60, 150, 300}) {
    for (int32_t dist : {300, 800}) {
      SetUp();
      int r = Ball_kickLob(&kicker, Point3{0, 0, dist}, 0, 0, apex * ONE, 1);
      SCOPED_TRACE(testing::Message() << apex << " " << dist);
      Ball_extendPrediction(Ball_record(), &Ball_record()->path, BALL_PATH_SLOTS);
      const BallRecord &b = ball();
      double h = std::hypot(toD(b.velocity.x), toD(b.velocity.z)), vy = toD(b.velocity.y);
      EXPECT_LE(std::hypot(h, vy), std::hypot(30.0, 25.0) * 1.01);
      EXPECT_LE(vy, 25.0);
      if (r == 0) {
        EXPECT_NEAR(b.nextApexHeight, apex, 4);
        ASSERT_GT(b.path.bounces.count, 0);
        EXPECT_NEAR(miss(slotAt(b.path.bounces.tick[0]), Point3{0, 0, dist}), 0, dist * 0.03 + 4);
        solved++;
      }
    }
  }
  EXPECT_GE(solved, 4);
  // Long, low lobs ask for horizontal speeds far above the caps (over 200
  // units a tick for 5600 units under an apex of 20): they are scaled down
  // onto the caps and say so.
  for (int32_t apex : {20, 30}) {
    for (int32_t dist : {4000, 5600}) {
      Point3 v;
      EXPECT_EQ(Ball_solveLaunchByApex(Point3{0, 0, 0}, Point3{0, 0, dist * ONE}, 0, apex * ONE, 0, 30 * ONE,
                                       25 * ONE, &v),
                BALL_SOLVE_CAPPED)
          << apex << " " << dist;
      EXPECT_LE(std::hypot(std::hypot(toD(v.x), toD(v.z)), toD(v.y)), std::hypot(30.0, 25.0) * 1.01)
          << apex << " " << dist;
    }
  }
  // A target above the apex: the pass times meet at the apex, so the lob
  // peaks over the target.
  Point3 over;
  EXPECT_EQ(Ball_solveLaunchByApex(Point3{0, 0, 0}, Point3{0, 200 * ONE, 300 * ONE}, 0, 100 * ONE, 0, 30 * ONE,
                                   25 * ONE, &over),
            0);
  EXPECT_EQ(over.y, Ball_speedForApexTime(Ball_timeToApexHeight(0, 100 * ONE)));
  // An apex below the ball is taken 4.0 above it.
  ball().position16 = {0, 50 * ONE, 0};
  int32_t ta = Ball_timeToApexHeight(50 * ONE, 54 * ONE);
  Point3 v1, v2;
  Ball_solveLaunchByApex(Point3{0, 50 * ONE, 0}, Point3{0, 0, 300 * ONE}, 0, 10 * ONE, 0, 30 * ONE, 25 * ONE, &v1);
  Ball_solveLaunchByApex(Point3{0, 50 * ONE, 0}, Point3{0, 0, 300 * ONE}, 0, 54 * ONE, 0, 30 * ONE, 25 * ONE, &v2);
  EXPECT_GT(ta, 0);
  EXPECT_EQ(v1.y, v2.y);
  EXPECT_EQ(v1.z, v2.z);
}

TEST_F(LaunchTest, KickAlongAndPushAhead)
{
  PlayerObject kicker{};
  kicker.team = Team_get(0);
  kicker.kick.aimMode = 1;
  // An offset of 15 launches nothing but still records the kick.
  PlaneVector shortOffset{15, 0, 15, 0};
  Ball_kickAlong(&kicker, shortOffset, 0, 0, 0, 1);
  EXPECT_EQ(ball().velocity.x | ball().velocity.y | ball().velocity.z, 0);
  EXPECT_EQ(ball().lastKicker, &kicker);
  EXPECT_EQ(ball().kickKind, 1);
  EXPECT_GT(ball().flightSerial, 0u);

  // Along an offset at the capped speed: 27.0 horizontal at most.
  SetUp();
  PlaneVector far{1200, 0, 1200, 0};
  Ball_kickAlong(&kicker, far, 0, 0, 0, 1);
  EXPECT_LE(ball().velocity.z, 0x1B0000 + 0x8000);
  EXPECT_GT(ball().velocity.z, 0);

  // Kind 2 over 15 becomes a push ahead: a short one rolls at the speed
  // that covers the offset in its ground time.
  SetUp();
  PlaneVector push{200, 0, 200, 0};
  Ball_kickAlong(&kicker, push, 0, 0, 0, 2);
  EXPECT_EQ(ball().kickKind, 2);
  EXPECT_EQ(ball().velocity.y, 0);
  EXPECT_EQ(ball().targetPoint.z, 200);
  const int32_t arrive = ball().arrivalTick;
  double t = -std::log(1 + 200 * 0.015 / 9.0) / std::log(0.985);
  EXPECT_NEAR(arrive, t, 1.0);
  EXPECT_FALSE(ball().flags & BF_LONG_PUSH);

  // A long push takes a row of the measured table.
  SetUp();
  PlaneVector longPush{1000, 0, 1000, 0};
  Ball_kickPushAhead(&kicker, longPush);
  EXPECT_TRUE(ball().flags & BF_LONG_PUSH);
  EXPECT_GT(ball().velocity.y, 0);
  EXPECT_EQ(ball().targetPoint.z, 1000);

  // A push that needs more than 50.0 goes at 35.0 with bit 0.
  Point3 v;
  EXPECT_EQ(Ball_solveGroundPass(Point3{0, 0, 0}, Point3{0, 0, 600 * ONE}, 2, 50 * ONE, &v), BALL_SOLVE_CAPPED);
  EXPECT_EQ(v.z, 0x230000);
  // One needing 31.0 as a pass also goes at 35.0.
  int32_t d31 = int32_t(31.0 * (1 - std::pow(0.985, 20)) / 0.015);
  EXPECT_EQ(Ball_solveGroundPass(Point3{0, 0, 0}, Point3{0, 0, d31 * ONE}, 20, 30 * ONE, &v), BALL_SOLVE_CAPPED);
  EXPECT_EQ(v.z, 0x230000);
}

TEST_F(LaunchTest, VelocityReboundStopAndShotCaps)
{
  PlayerObject kicker{};
  kicker.team = Team_get(1);
  Ball_launchVelocity(&kicker, Point3{ONE, 2 * ONE, 3 * ONE}, 500, 9, 5);
  EXPECT_EQ(ball().touchValue, 9);
  EXPECT_EQ(ball().spin, 500);
  EXPECT_EQ(ball().lastKickerOfTeam[1], &kicker);
  Ball_stop();
  EXPECT_EQ(ball().velocity.z, 0);
  EXPECT_EQ(ball().touchValue, 9);  // no kicker: left as it was
  EXPECT_EQ(ball().lastKicker, nullptr);

  // A ball moving along -z met by a normal along +z comes straight back at
  // the factor times its speed.
  launch16({0, 0, 0}, {0, 0, -10 * ONE});
  step();
  Ball_rebound(&kicker, Point3{0, 0, ONE}, 0x8000, 1);
  EXPECT_NEAR(toD(ball().velocity.z), 5.0 * 0.985, 0.1);
  EXPECT_EQ(ball().kickKind, 0);
  EXPECT_EQ(ball().path.count, 8);

  // Shot caps: a plain aim outside the area, inside it, and with a receiver.
  int32_t maxV, maxH;
  kicker.kick.aimMode = 1;
  kicker.loco.posZ = 0;
  Ball_shotSpeedLimits(&kicker, &maxV, &maxH);
  EXPECT_EQ(maxH, 18 * ONE);
  EXPECT_EQ(maxV, 4 * ONE);
  kicker.loco.posZ = -2500;  // team 1 attacks the goal at negative z
  Ball_shotSpeedLimits(&kicker, &maxV, &maxH);
  EXPECT_EQ(maxH, 24 * ONE);
  EXPECT_EQ(maxV, 0);
  kicker.kick.receiver = &kicker;
  Ball_placeAt(Point3{0, 0, 0}, 0, 0);  // the ball still before the kick
  Ball_shotSpeedLimits(&kicker, &maxV, &maxH);
  EXPECT_EQ(maxV, 5 * ONE);
  EXPECT_LE(maxH, 18 * ONE);

  // A kind-4 kick at speed keeps to those caps.
  kicker.kick.receiver = nullptr;
  kicker.loco.posZ = 0;
  Ball_placeAt(Point3{0, 0, 0}, 0, 0);
  Ball_kickAtSpeed(&kicker, Point3{0, 50, -2800}, 30 * ONE, 0, 4);
  EXPECT_LE(-ball().velocity.z, 18 * ONE + 0x8000);
  EXPECT_LE(ball().velocity.y, 4 * ONE);
}

TEST_F(LaunchTest, PowerBonusOnlyForARunningShotAtMidRange)
{
  static const uint8_t attrs[12] = {0, 0, 0, 0, 0, 50};
  PlayerObject k{};
  k.team = Team_get(0);
  k.attributes = attrs;
  k.loco.heading = 0;
  k.loco.velocity.length = 6 * ONE;
  PlaneVector offset{1300, 0, 1300, 0};
  int32_t most = 0;
  for (int i = 0; i < 200; i++) {
    int32_t b = Ball_shotPowerBonus(&k, offset);
    EXPECT_GE(b, 0);
    // e = min(57^2, (1300 - 720) / 4, (1920 - 1300) / 4) = 145: at most 145 >> 4.
    EXPECT_LE(b, 145 >> 4);
    most = b > most ? b : most;
  }
  EXPECT_GT(most, 0);
  const uint32_t before = Match_getLastRandom();
  PlaneVector near{700, 0, 700, 0};
  EXPECT_EQ(Ball_shotPowerBonus(&k, near), 0);
  offset.heading = 300;  // not along the run
  EXPECT_EQ(Ball_shotPowerBonus(&k, offset), 0);
  offset.heading = 0;
  k.loco.velocity.length = 3 * ONE;  // walking
  EXPECT_EQ(Ball_shotPowerBonus(&k, offset), 0);
  EXPECT_EQ(Match_getLastRandom(), before);  // no draw when no bonus is due
}

TEST_F(LaunchTest, PushAtHeadingAndCarryPrediction)
{
  PlayerObject p{};
  p.team = Team_get(0);
  launch16({0, 20 * ONE, 0}, {0, -9 * ONE, 0});
  step();
  Ball_pushAtHeading(&p, 256, 4 * ONE);  // along +x, keeping a limited vy
  EXPECT_EQ(ball().velocity.x, 4 * ONE);
  EXPECT_GE(ball().velocity.y, -6 * ONE);
  EXPECT_EQ(ball().path.count, 5);
  PlaneVector out;
  int32_t apex;
  Ball_predictCarry(0, 10 * ONE, 6 * ONE, 0, &out, &apex);
  launch16({0, 0, 0}, {0, 6 * ONE, 10 * ONE});
  // Landing offset and apex of the closed forms against the integrator:
  // within 3 % + 3 units.
  EXPECT_NEAR(apex, ball().nextApexHeight, 3);
  EXPECT_NEAR(out.dz, slotAt(ball().path.bounces.tick[0]).z >> 16, out.dz * 0.03 + 3);
}

} // namespace
