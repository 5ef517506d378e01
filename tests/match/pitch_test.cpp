/*
 * Pins down the numbers the pitch module derives from a pitch type and the border rules of the
 * tests built on them. The geometry lives in one shared block, so the tests reset it through
 * fresh() or Pitch_clear() and then read it, change it or call the position functions that depend
 * on it. The position tests run on type 0, where z grows towards end 1 and end 0 lies at negative
 * z.
 */
#include "pc/source/match/pitch.h"

#include <gtest/gtest.h>

namespace {

// Clears before initialising because a sized block and chosen entry points outlive Pitch_init. The
// reference returned is to the shared block itself, so a later Pitch_init shows through it.
const PitchGeometry &fresh(int type)
{
  Pitch_clear();
  Pitch_init(type);
  return *Pitch_geometry();
}

TEST(Pitch, DimensionsForEveryType)
{
  struct Case {
    // "used" is the type stored after initialising: 4 on a cleared block, 7 and -1 all fall back
    // to type 2. For type 0 the half length 2832 gives the area front 2832 - 864 = 1968, the spot
    // 2832 - 576 = 2256 and the goal area front 2832 - 288 = 2544.
    int type, used, width, length, halfLength, areaFront, spot, third, goalAreaFront;
  } cases[] = {
      {0, 0, 4080, 5664, 2832, 1968, 2256, 944, 2544},
      {1, 1, 3840, 5376, 2688, 1824, 2112, 896, 2400},
      {2, 2, 3648, 5088, 2544, 1680, 1968, 848, 2256},
      {3, 3, 3600, 4800, 2400, 1536, 1824, 800, 2112},
      {4, 2, 3648, 5088, 2544, 1680, 1968, 848, 2256},  // nothing to keep
      {7, 2, 3648, 5088, 2544, 1680, 1968, 848, 2256},
      {-1, 2, 3648, 5088, 2544, 1680, 1968, 848, 2256},
  };
  for (const Case &c : cases) {
    const PitchGeometry &g = fresh(c.type);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(g.pitchType, c.used);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.length, c.length);
    EXPECT_EQ(g.halfWidth, c.width / 2);
    EXPECT_EQ(g.halfLength, c.halfLength);
    EXPECT_EQ(g.penaltyAreaFrontZ, c.areaFront);
    EXPECT_EQ(g.penaltySpot[0].z, -c.spot);
    EXPECT_EQ(g.penaltySpot[1].z, c.spot);
    EXPECT_EQ(g.thirdLineZ[0], -c.third);
    EXPECT_EQ(g.thirdLineZ[1], c.third);
    EXPECT_EQ(g.goalAreaFrontZ, c.goalAreaFront);
    EXPECT_EQ(g.goalLineZ[0], -c.halfLength);
    EXPECT_EQ(g.goalLineZ[1], c.halfLength);
    EXPECT_EQ(g.goalCentre[0].z, -c.halfLength);
    EXPECT_EQ(g.goalCentre[1].z, c.halfLength);
    // lengthThird is a whole third, 1888 for type 0, while the third lines lie half of that, 944,
    // either side of the centre.
    EXPECT_EQ(g.lengthThird, c.length / 3);
    EXPECT_EQ(g.widthFifth, c.width / 5);
  }
  const PitchGeometry &g = fresh(0);
  EXPECT_EQ(g.halfPenaltyAreaWidth, 1056);
  EXPECT_EQ(g.halfGoalAreaWidth, 480);
  EXPECT_EQ(g.halfGoalWidth, 228);
  EXPECT_EQ(g.halfPenaltyAreaDepth, 432);
  EXPECT_EQ(g.goalHeight, 152);
  EXPECT_EQ(g.netDepth, 152);
  EXPECT_EQ(g.centreCircleRadius, 384);
}

TEST(Pitch, TypeFourKeepsASizedBlock)
{
  Pitch_clear();
  PitchGeometry &g = *Pitch_geometry();
  Pitch_init(0);
  // Written straight into the live block; Pitch_init(4) then keeps width and length and derives
  // the rest again: 4000 / 2 - 800 = 1200 for the area front and 4000 / 6 = 666, rounded down, for
  // the third line.
  g.width = 3000;
  g.length = 4000;
  g.penaltyAreaDepth = 800;  // marks stay as they are
  Pitch_init(4);
  EXPECT_EQ(g.pitchType, 4);
  EXPECT_EQ(g.width, 3000);
  EXPECT_EQ(g.halfLength, 2000);
  EXPECT_EQ(g.penaltyAreaFrontZ, 1200);
  EXPECT_EQ(g.thirdLineZ[1], 666);
  // The default entry points from type 0 stood at 2040 + 720. They follow the new width, unlike
  // points given through Pitch_setEntryPoints.
  EXPECT_EQ(g.entryPoints[0].x, 1500 + 720);
}

TEST(Pitch, EntryPointsDefaultOrKept)
{
  const PitchGeometry &g = fresh(0);
  EXPECT_EQ(g.entryPoints[0].x, 2040 + 720);
  EXPECT_EQ(g.entryPoints[0].z, -80);
  EXPECT_EQ(g.entryPoints[3].x, 2040 - 480);
  EXPECT_EQ(g.entryPoints[3].z, 112);
  Pitch_setEntryPoints({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
  // Another type has another width, yet the points set by hand survive the new initialisation.
  Pitch_init(1);
  EXPECT_EQ(g.entryPoints[0].x, 1);
  EXPECT_EQ(g.entryPoints[3].z, 12);
}

// The two kinds of test differ at the lines. Pitch_inPenaltyArea leaves out the front and side
// lines, accepts either end and has no limit behind the goal line; the tests for one end include
// their lines and stop at the goal line, so 2832 is in and 2833 is out.
TEST(Pitch, AreaTestsAtTheirBorders)
{
  fresh(0);  // area front 1968, half area width 1056, goal area front 2544, half 480
  struct Case {
    Point3 p;
    bool area, areaAt0, areaAt1, goalAreaAt0, goalAreaAt1;
  } cases[] = {
      {{0, 0, 1968}, false, false, true, false, false},   // on the front line
      {{0, 0, 1969}, true, false, true, false, false},
      {{0, 0, -1968}, false, true, false, false, false},
      {{1055, 0, 2000}, true, false, true, false, false},
      {{1056, 0, 2000}, false, false, true, false, false},  // on the side line
      {{1057, 0, 2000}, false, false, false, false, false},
      {{0, 0, 2832}, true, false, true, false, true},     // on the goal line
      {{0, 0, 2833}, true, false, false, false, false},   // behind it
      {{480, 0, -2544}, true, true, false, true, false},
      {{481, 0, -2544}, true, true, false, false, false},
      {{-480, 0, 2543}, true, false, true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.z);
    EXPECT_EQ(Pitch_inPenaltyArea(c.p), c.area);
    EXPECT_EQ(Pitch_inPenaltyAreaAt(0, c.p), c.areaAt0);
    EXPECT_EQ(Pitch_inPenaltyAreaAt(1, c.p), c.areaAt1);
    EXPECT_EQ(Pitch_inGoalAreaAt(0, c.p), c.goalAreaAt0);
    EXPECT_EQ(Pitch_inGoalAreaAt(1, c.p), c.goalAreaAt1);
  }
}

// The goal reaches from the goal line to 2832 + 152 = 2984, with its borders included: 228 to
// either side and 152 high. A point on the goal line between the posts is therefore both in the
// goal and on the pitch.
TEST(Pitch, GoalAndPitchTests)
{
  fresh(0);
  struct Case {
    Point3 p;
    bool inGoal, onPitch;
  } cases[] = {
      {{0, 0, 2832}, true, true},      {{0, 0, 2984}, true, false},  {{0, 0, 2985}, false, false},
      {{228, 152, 2900}, true, false}, {{229, 0, 2900}, false, false}, {{0, 153, 2900}, false, false},
      {{0, 0, 2831}, false, true},     {{-228, 0, -2900}, true, false}, {{2040, 0, -2832}, false, true},
      {{2041, 0, 0}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
    // Either end's test passes a point in either goal.
    EXPECT_EQ(Pitch_inGoal(0, c.p), c.inGoal);
    EXPECT_EQ(Pitch_inGoal(1, c.p), c.inGoal);
    EXPECT_EQ(Pitch_isOnPitch(c.p), c.onPitch);
  }
  // Only x and z are pulled back to the lines; the height stays.
  Point3 p = {-5000, 9, 3000};
  Pitch_clampToPitch(&p);
  EXPECT_EQ(p.x, -2040);
  EXPECT_EQ(p.y, 9);
  EXPECT_EQ(p.z, 2832);
}

// The signs of the ball's x and z pick the quarter, and 0 counts as positive. The spots are 480 -
// 16 = 464 and 2544 + 32 = 2576 for a goal kick, 2040 - 16 = 2024 and 2832 - 28 = 2804 for a
// corner. The ball's height is not carried over.
TEST(Pitch, RestartSpotsFollowTheBallsQuarter)
{
  fresh(0);
  struct Case {
    Point3 ball, goalKick, corner;
  } cases[] = {
      {{-10, 0, 3000}, {-464, 0, 2576}, {-2024, 0, 2804}},
      {{10, 5, -3000}, {464, 0, -2576}, {2024, 0, -2804}},
      {{0, 0, 0}, {464, 0, 2576}, {2024, 0, 2804}},
  };
  for (const Case &c : cases) {
    Point3 g, k;
    Pitch_goalKickSpot(c.ball, &g);
    Pitch_cornerSpot(c.ball, &k);
    EXPECT_EQ(g.x, c.goalKick.x);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.z, c.goalKick.z);
    EXPECT_EQ(k.x, c.corner.x);
    EXPECT_EQ(k.z, c.corner.z);
  }
}

TEST(Pitch, KeepOutOfArea)
{
  fresh(0);  // area front 1968: checks begin at 1824, the guard line is 1936
  struct Case {
    int positiveEnd;
    Point3 from, target;
    int32_t ballZ;
    Point3 want;
  } cases[] = {
      {1, {0, 0, 1910}, {0, 0, 2500}, 100, {0, 0, 1936}},       // in front: stops short
      {1, {0, 0, 1900}, {0, 0, 2500}, 100, {0, 0, 2500}},       // not yet near the line
      {0, {0, 0, -1910}, {0, 0, -2500}, -100, {0, 0, -1936}},
      {0, {0, 0, 1910}, {0, 0, 2500}, 100, {0, 0, 2500}},       // the other end's area
      {1, {0, 0, 1910}, {0, 0, 2500}, -100, {0, 0, 2500}},      // ball in the other half
      {1, {0, 0, 1800}, {0, 0, 2500}, 100, {0, 0, 2500}},       // still far off
      {1, {1080, 0, 1950}, {900, 0, 2300}, 0, {1088, 0, 2300}}, // beside: kept outside
      {1, {-1080, 0, 1950}, {-900, 0, 2300}, 0, {-1088, 0, 2300}},
      {1, {0, 0, 1900}, {0, 0, 1000}, 100, {0, 0, 1000}},       // running away
  };
  for (const Case &c : cases) {
    // The target is rewritten in place, so each row works on a copy.
    Point3 t = c.target;
    Pitch_keepOutOfArea(c.positiveEnd, c.from, &t, c.ballZ);
    EXPECT_EQ(t.x, c.want.x) << c.from.x << ", " << c.from.z;
    EXPECT_EQ(t.z, c.want.z) << c.from.x << ", " << c.from.z;
  }
}

} // namespace
