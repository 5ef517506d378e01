#include "ball_fixture.h"

#include <vector>

using namespace balltest;

namespace {

using BallRecordTest = BallTest;

// Whatever the flight, each advanced tick lands on the slot the ring held
// for it when the flight was predicted.
TEST_F(BallRecordTest, AdvancingFollowsThePredictionExactly)
{
  struct Case {
    Point3 at, v;
    int32_t spin;
  } cases[] = {
      {{0, 0, 0}, {3 * ONE, 9 * ONE, 12 * ONE}, 900},          // curling lob
      {{100 * ONE, 0, 2400 * ONE}, {0, 0, 11 * ONE}, 0},       // ground shot into the net
      {{0, 150 * ONE, 2700 * ONE}, {ONE, -2 * ONE, 6 * ONE}, 0},  // dropping over the bar
      {{-500 * ONE, 0, 0}, {ONE / 3, 0, -ONE / 2}, 0},         // slow roll to rest
  };
  for (const Case &c : cases) {
    SetUp();
    launch16(c.at, c.v, c.spin);
    std::vector<Point3> expected;
    for (int32_t t = 0; t < ball().path.count; t++)
      expected.push_back({slotAt(t).x, slotAt(t).y, slotAt(t).z});
    const uint32_t serial = ball().flightSerial;
    size_t next = 0;
    while (next + 2 <= expected.size()) {
      step();
      ASSERT_EQ(ball().flightSerial, serial);
      for (int i = 0; i < 2; i++, next++) {
        Point3 w{expected[next].x >> 16, expected[next].y >> 16, expected[next].z >> 16};
        EXPECT_EQ(ball().stepPositions[i].x, w.x) << next;
        EXPECT_EQ(ball().stepPositions[i].z, w.z) << next;
      }
      EXPECT_EQ(ball().position16.x, expected[next - 1].x);
      EXPECT_EQ(ball().position16.y, expected[next - 1].y);
      EXPECT_EQ(ball().position16.z, expected[next - 1].z);
      EXPECT_EQ(ball().flightTime, int32_t(next));
    }
    // Each step tops the ring up again, so it keeps reaching ahead.
    EXPECT_EQ(ball().stepTickCount, 2);
  }
}

// Values worked out by hand from the flight equations (drag 235/65536 per
// tick, gravity 12124, type-0 restitution 0.6, friction 0.72, roll 0.985).
TEST_F(BallRecordTest, DropRollAndLobMatchHandWorkedTicks)
{
  // A drop from height 100: bounces at ticks 34, 71, 92 and 104, where the
  // rebound is below 0.75 and the ball rests.
  launch16({0, 100 * ONE, 0}, {0, -1, 0});
  const BallPath &p = ball().path;
  ASSERT_EQ(p.bounces.count, 4);
  EXPECT_EQ(p.bounces.tick[0], 34);
  EXPECT_EQ(p.bounces.tick[1], 71);
  EXPECT_EQ(p.bounces.tick[2], 92);
  EXPECT_EQ(p.bounces.tick[3], 104);
  EXPECT_EQ(p.marker[BM_REST], 104);
  EXPECT_EQ(p.marker[BM_FIRST_BOUNCE], 34);
  EXPECT_EQ(p.pathFlags & 1u, 1u);
  EXPECT_EQ(slotAt(35).y, 220278);
  EXPECT_EQ(slotAt(34).flags & BS_BOUNCE, BS_BOUNCE);
  EXPECT_EQ(p.count, 105);  // the prediction ends at the rest tick

  // A roll at 1.0: 1.5 % lost per tick, at rest from tick 153 at z 3933986.
  launch16({0, 0, 0}, {0, 0, ONE});
  EXPECT_EQ(slotAt(1).z - slotAt(0).z, 64552);
  EXPECT_EQ(p.marker[BM_ROLL_START], 0);
  EXPECT_EQ(p.marker[BM_REST], 153);
  EXPECT_EQ(slotAt(153).z, 3933986);
  EXPECT_EQ(p.marker[BM_Z_REVERSAL], 152);  // the stop zeroes vz

  // A lob wide of the goal from z 2000: first out of the pitch at tick 68
  // (z > 2832 + 8), bounces at 63 and 98, rolling from 127.
  launch16({600 * ONE, 0, 2000 * ONE}, {0, 6 * ONE, 14 * ONE});
  EXPECT_EQ(p.marker[BM_FIRST_OUT], 68);
  EXPECT_EQ(slotAt(68).z, 186231241);
  EXPECT_EQ(slotAt(68).y, 920680);
  EXPECT_TRUE(slotAt(68).flags & BS_OUT);
  EXPECT_FALSE(slotAt(67).flags & BS_OUT);
  EXPECT_EQ(p.bounces.tick[0], 63);
  EXPECT_EQ(p.bounces.tick[1], 98);
  EXPECT_EQ(p.marker[BM_ROLL_START], 127);
  EXPECT_EQ(p.marker[BM_GOAL_ENTRY], -1);
  EXPECT_EQ(ball().targetPoint.z, slotAt(63).z >> 16);  // first bounce point
  EXPECT_EQ(ball().arrivalTick, 63);

  // Advanced in open play, the ball is out of play from that tick.
  for (int i = 0; i < 34; i++)
    step();
  EXPECT_FALSE(ball().flags & BF_OUT_OF_PLAY);
  step();  // ticks 68 and 69
  EXPECT_TRUE(ball().flags & BF_OUT_OF_PLAY);
  EXPECT_EQ(ball().incidentPoint.z, ball().position.z + 1);
  EXPECT_EQ(balltest::count(EV_BALL_BOUNCE), 1);
}

TEST_F(BallRecordTest, BandsApexesAndHeadHeight)
{
  // Up through 90 and 142 and down again: the descents set the head- and
  // chest-height ticks, the apex sets the next apex height.
  launch16({0, 0, 0}, {0, 9 * ONE, 2 * ONE});
  const BallPath &p = ball().path;
  ASSERT_GE(p.passes142.count, 2);
  EXPECT_GT(ball().headHeightTick, p.passes142.tick[0]);
  EXPECT_EQ(ball().headHeightTick, p.passes142.tick[1]);
  EXPECT_TRUE(slotAt(ball().headHeightTick).flags & BS_PASS_142);
  EXPECT_TRUE(slotAt(ball().headHeightTick).flags & BS_BAND);
  ASSERT_GE(p.apexes.count, 1);
  const int32_t apex = p.apexes.tick[0];
  EXPECT_TRUE(slotAt(apex).flags & BS_APEX);
  EXPECT_EQ(ball().nextApexHeight, slotAt(apex).y >> 16);
  EXPECT_FALSE(slotAt(apex - 1).flags & BS_NOT_RISING);
  EXPECT_TRUE(slotAt(apex).flags & BS_NOT_RISING);
  EXPECT_EQ(ball().chestHeightTick, p.passes90.tick[1]);
}

TEST_F(BallRecordTest, PlacedBallPredictsNothingAndQueriesAnswerTheCurrentPosition)
{
  Ball_placeAt(Point3{10, 0, 20}, 0, 0);
  EXPECT_EQ(ball().path.pathFlags & 1u, 1u);
  EXPECT_TRUE(ball().flags & BF_PLACED);
  Point3 q;
  EXPECT_EQ(Ball_getPredictedPosition(5, 0, &q), 0);
  EXPECT_EQ(q.x, 10);
  EXPECT_EQ(q.z, 20);
  EXPECT_EQ(Ball_getPredictedPosition(0, 0, &q), 2);
  EXPECT_EQ(Ball_getPredictedPosition(-1, 0, &q), 0);
  step();
  EXPECT_EQ(ball().position.x, 10);
  EXPECT_EQ(ball().position.z, 20);
  EXPECT_EQ(ball().velocity.x, 0);
  EXPECT_EQ(Ball_predictPosition(10, 1, &q), 0);
}

// A ball placed or stopped above the ground is not at rest: from the next
// step it falls under drag and gravity (the first predicted tick keeps the
// height, as the velocity is applied before the drag and gravity change it).
TEST_F(BallRecordTest, BallLetGoInTheAirFalls)
{
  Ball_placeAt(Point3{0, 60, 0}, 0, 0);
  EXPECT_EQ(ball().path.count, 0);  // the placement itself predicts nothing
  int32_t y = 60 * ONE, vy = 0, groundTick = -1;
  for (int32_t t = 0; groundTick < 0; t++) {
    y += vy;
    if (y < 0)
      groundTick = t;
    vy -= Fix_mul(235, vy);
    vy -= 12124;
  }
  step();
  EXPECT_LT(ball().position16.y, 60 * ONE);
  step();  // the ring now reaches past the ground (16 ticks ahead a step)
  EXPECT_EQ(ball().path.marker[BM_FIRST_BOUNCE], groundTick);
  for (int i = 0; i < 20; i++)
    step();
  EXPECT_GE(balltest::count(EV_BALL_BOUNCE), 1);

  // Stopped at the top of a rising flight: it drops back from there.
  SetUp();
  launch16({0, 0, 0}, {0, 6 * ONE, 0});
  for (int i = 0; i < 8; i++)
    step();
  const int32_t h = ball().position16.y;
  ASSERT_GT(h, 30 * ONE);
  Ball_stop();
  EXPECT_EQ(ball().velocity.y, 0);
  step();
  EXPECT_LT(ball().position16.y, h);
  for (int i = 0; i < 40 && ball().position16.y > 0; i++)
    step();
  EXPECT_EQ(ball().position16.y, 0);
}

// A spin far above what the ball takes turns its velocity further each tick
// until it leaves the 16.16 range: the flight then pins at the range's edge
// and never wraps round to the other side; advancing along it stays
// defined too.
TEST_F(BallRecordTest, SpinBeyondWhatTheBallTakesPinsAtTheRangeEdge)
{
  launch16({0, 8000 * ONE, 0}, {100 * ONE, 0, 100 * ONE}, 64 * ONE);
  const BallPath &p = ball().path;
  ASSERT_EQ(p.count, BALL_PATH_SLOTS);
  int32_t pinned = -1;
  for (int32_t t = 0; t < p.count && pinned < 0; t++)
    if (slotAt(t).x == INT32_MAX || slotAt(t).x == -INT32_MAX)
      pinned = t;
  ASSERT_GE(pinned, 0);
  for (int32_t t = pinned; t < p.count; t++)
    EXPECT_EQ(slotAt(t).x, slotAt(pinned).x) << t;
  for (int i = 0; i < 30; i++)
    step();
  EXPECT_EQ(ball().position16.x, slotAt(0).x);
}

TEST_F(BallRecordTest, QueriesReadTheRingAndExtendOnRequest)
{
  launch16({0, 0, 0}, {0, 5 * ONE, 4 * ONE}, 0, 10);
  Point3 q, v;
  EXPECT_EQ(Ball_getPredictedPosition(3, 0, &q), 2);
  EXPECT_EQ(q.z, slotAt(2).z >> 16);
  EXPECT_EQ(Ball_getPredictedVelocity(1, 0, &v), 2);
  EXPECT_EQ(v.z, 4 * ONE);
  EXPECT_EQ(Ball_getPredictedVelocity(3, 0, &v), 2);
  EXPECT_EQ(v.y, slotAt(2).y - slotAt(1).y);
  EXPECT_EQ(Ball_getPredictedPosition(30, 0, &q), 0);  // beyond, not extended
  EXPECT_EQ(ball().path.count, 10);
  EXPECT_EQ(Ball_getPredictedPosition(30, 1, &q), 2);
  EXPECT_EQ(ball().path.count, 30);
  EXPECT_EQ(Ball_getPredictedPosition(181, 1, &q), 0);  // no further than the ring

  Point3 pp;
  int32_t ahead;
  uint32_t flags;
  EXPECT_EQ(Ball_getPathPoint(4, &pp, &ahead, &flags), 1);
  EXPECT_EQ(ahead, 4);
  EXPECT_EQ(Ball_getPathPoint(-1, &pp, &ahead, &flags), 0);
  step();
  EXPECT_EQ(Ball_getPathPoint(1, &pp, &ahead, &flags), 0);  // already behind the ball
  EXPECT_EQ(Ball_getPathPoint(2, &pp, &ahead, &flags), 1);
  EXPECT_EQ(ahead, 0);
  EXPECT_EQ(Ball_pathIndex(&ball().path, 0), 2);
  EXPECT_EQ(Ball_pathTicksAt(&ball().path, 2), 1);

}

TEST_F(BallRecordTest, ApexHeightFromTheClosedForm)
{
  // The closed form ignores the tick steps; it agrees with the ring's
  // highest point to within 2 units for ordinary lobs.
  for (int32_t vy : {2 * ONE, 5 * ONE, 9 * ONE, 14 * ONE}) {
    launch16({0, 0, 0}, {0, vy, ONE});
    int32_t top = 0;
    for (int32_t t = 0; t < ball().path.count; t++)
      top = slotAt(t).y > top ? slotAt(t).y : top;
    int32_t apex;
    ASSERT_EQ(Ball_getPredictedApexHeight(0, 0, &apex), 2);
    EXPECT_NEAR(apex >> 16, top >> 16, 2) << vy;
    EXPECT_EQ(ball().nextApexHeight, top >> 16);
  }
}

TEST_F(BallRecordTest, PossessionHistoryAndEvents)
{
  PlayerObject a{}, b{}, c{};
  a.team = b.team = Team_get(0);
  c.team = Team_get(1);
  a.formationSlot = b.formationSlot = c.formationSlot = 5;
  Match_playState()->possessionTicks = 40;

  Ball_setOwner(&a, 1);
  EXPECT_EQ(ball().owner, &a);
  EXPECT_TRUE(ball().flags & BF_HELD);
  EXPECT_EQ(Team_get(0)->ballSidePlayer, &a);
  EXPECT_EQ(Match_playState()->possessionTicks, 0);

  Match_playState()->possessionTicks = 7;
  heard().clear();
  Ball_setOwner(&a, 0);  // the owner again: only the held flag and event 51
  EXPECT_FALSE(ball().flags & BF_HELD);
  EXPECT_EQ(heard().size(), 1u);
  EXPECT_EQ(heard()[0].code, EV_BALL_GAINED);
  EXPECT_EQ(Match_playState()->possessionTicks, 7);

  Ball_setOwner(&b, 0);  // a team mate: possession time runs on
  EXPECT_EQ(ball().previousOwner, &a);
  EXPECT_EQ(Match_playState()->possessionTicks, 7);
  EXPECT_EQ(Ball_releaseOwner(&c), &b);  // not the owner: nothing changes
  EXPECT_EQ(ball().owner, &b);
  EXPECT_EQ(Ball_releaseOwner(nullptr), nullptr);
  heard().clear();
  EXPECT_EQ(Ball_releaseOwner(&b), nullptr);
  EXPECT_EQ(heard()[0].code, EV_BALL_LOST);
  EXPECT_EQ(heard()[0].player, &b);
  EXPECT_EQ(ball().owner, nullptr);
  EXPECT_EQ(ball().previousOwner, &b);
  EXPECT_EQ(ball().ownerBeforeThat, &a);
  Ball_setOwner(&b, 0);  // the previous owner takes it back
  EXPECT_EQ(ball().owner, &b);
  EXPECT_EQ(ball().previousOwner, &a);
  Ball_setOwner(&c, 0);
  EXPECT_EQ(Match_playState()->possessionTicks, 0);
  EXPECT_EQ(Team_get(0)->inPossession, 0);
  EXPECT_EQ(Team_get(1)->inPossession, 1);
}

TEST_F(BallRecordTest, DribbledBallIsCarriedToTheFoot)
{
  PlayerObject a{};
  a.team = Team_get(0);
  a.formationSlot = 4;
  a.loco.toBall.length = 10;
  Ball_placeAt(Point3{0, 0, 0}, 0, 0);
  Ball_setOwner(&a, 0);
  ball().dribbler = &a;
  Ball_setDribblePosition(&a, Point3{6, 0, 8});
  EXPECT_TRUE(ball().flags & BF_DRIBBLED);
  step();
  EXPECT_FALSE(ball().flags & BF_DRIBBLED);
  EXPECT_EQ(ball().position.x, 6);
  EXPECT_EQ(ball().position.z, 8);
  EXPECT_EQ(ball().stepPositions[0].x, 3);
  EXPECT_EQ(ball().stepPositions[0].z, 4);
  // Someone else's update does not move the ball.
  PlayerObject other{};
  Ball_setDribblePosition(&other, Point3{100, 0, 100});
  EXPECT_EQ(ball().position.x, 6);
}

// A dribbled ball that bounces at the owner's feet is damped by a new
// flight; its flight clock starts again, so its path points and markers are
// read from the new ring.
TEST_F(BallRecordTest, DampedBounceStartsItsOwnFlightClock)
{
  PlayerObject a{};
  a.team = Team_get(0);
  a.formationSlot = 4;
  a.loco.toBall.length = 10;
  launch16({0, 12 * ONE, 0}, {0, 2 * ONE, 3 * ONE});
  Ball_setOwner(&a, 0);
  const uint32_t serial = ball().flightSerial;
  for (int i = 0; i < 40 && ball().flightSerial == serial; i++)
    step();
  ASSERT_NE(ball().flightSerial, serial);
  EXPECT_EQ(balltest::count(EV_BALL_BOUNCE), 0);  // damped, not announced
  EXPECT_LE(ball().flightTime, 1);
  Point3 next;
  int32_t ahead = -1;
  uint32_t flags = 0;
  ASSERT_EQ(Ball_getPathPoint16(ball().flightTime, &next, &ahead, &flags), 1);
  EXPECT_EQ(ahead, 0);
  EXPECT_EQ(next.z, slotAt(0).z);
  EXPECT_EQ(next.y, slotAt(0).y);
  const int32_t bounce = ball().path.marker[BM_FIRST_BOUNCE];
  ASSERT_GE(bounce, 0);
  EXPECT_TRUE(Ball_markerAhead(bounce));
  ASSERT_EQ(Ball_getPathPoint16(bounce, &next, &ahead, &flags), 1);
  EXPECT_TRUE(flags & BS_BOUNCE);
}

TEST_F(BallRecordTest, TypesAndPeriodPlacement)
{
  Ball_setType(nullptr, 3);
  EXPECT_EQ(ball().bounceRestitution, 19660);
  EXPECT_EQ(ball().rollFactor, 62259);
  int32_t d[4];
  Ball_dragParams(d);
  EXPECT_EQ(d[1], 1310720);

  ball().position = {40, 0, 50};
  ball().owner = reinterpret_cast<PlayerObject *>(&d);
  ball().flags |= BF_GOAL_COMING;
  Ball_placeForPeriod();
  EXPECT_EQ(ball().owner, nullptr);
  EXPECT_EQ(ball().restartPoint.x, 40);
  EXPECT_FALSE(ball().flags & BF_GOAL_COMING);
  Match_clock()->periodKind = PERIOD_SHOOTOUT;
  Ball_placeForPeriod();
  EXPECT_EQ(ball().position.x, 0);  // the centre spot
  EXPECT_EQ(ball().position.z, 0);
}

} // namespace
