/*
 * Checks the fixed-point helpers: multiplication, lengths, headings, intersections, tangents,
 * curves and a table lookup. The tests share no state; each feeds small cases to a function and
 * compares the results, exactly where the arithmetic is exact and within a tolerance where roots
 * or angles are approximated. Scaled values have 16 fraction bits, so ONE is 1.0, and a full turn
 * is 1024 heading units. Several outputs are filled with odd values beforehand to show which
 * fields a call leaves alone.
 */
#include "pc/source/match/fixmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

constexpr int32_t ONE = 0x10000;

// The results match adding 0x8000 to the full 64-bit product, shifting down by 16 and keeping the
// low 32 bits. For 3 * 0x8000: 98304 + 32768 = 131072, which shifts to 2.
TEST(FixMul, RoundsHalfUpAndWrapsAtTheExtremes)
{
  struct Case {
    int32_t a, b, want;
  } cases[] = {
      {0x8000, 1, 1},          // 0.5 of the last place rounds up
      {-1, 0x8000, 0},         // -0.5 rounds up to 0
      {-0x8001, 1, -1},        // just below -0.5
      {3, 0x8000, 2},          // 1.5 -> 2
      {ONE, INT_MAX, INT_MAX},
      {ONE, INT_MIN, INT_MIN},
      {-ONE, INT_MAX, -INT_MAX},
      {INT_MAX, INT_MAX, -65536},  // bits 16..47 of 2^62 - 2^32 + 1
      {INT_MIN, INT_MIN, 0},       // bits 16..47 of 2^62
      {INT_MIN, -ONE, INT_MIN},    // 2^31 wraps
      {3 * ONE, -2 * ONE, -6 * ONE},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Fix_mul(c.a, c.b), c.want) << c.a << " * " << c.b;
  // Also proves that the function can be evaluated at compile time.
  static_assert(Fix_mul(0x8000, 1) == 1);
}

// The length is the larger side plus half the smaller, with a half rounded up: 3 and 4 give 4 +
// 1.5, so 6. The magnitude of INT_MIN does not fit in 32 bits and saturates to INT_MAX.
TEST(FixApproxLength, OctagonalDistanceAndSaturation)
{
  struct Case {
    int32_t dx, dz, want;
  } cases[] = {
      {3, 4, 6},   {-10, 0, 10}, {0, -10, 10},     {1, 1, 2},         {1000, -1000, 1500},
      {0, 0, 0},   {INT_MAX, 0, INT_MAX},          {INT_MIN, 0, INT_MAX},
      {INT_MAX, INT_MAX, INT_MAX}, {0x40000000, 2, 0x40000001},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Fix_approxLength(c.dx, c.dz), c.want) << c.dx << ", " << c.dz;
}

TEST(FixVectors, ComponentsLengthsAndHeadings)
{
  const Point3 o = {100, 5, -200};
  PlaneVector v = {-1, -1, -1, 77};
  // The heights 5 and 0 differ but do not count: only dx 3 and dz 4 enter the length.
  EXPECT_EQ(Fix_vectorApprox(o, {103, 0, -196}, &v), 6);
  EXPECT_EQ(v.dx, 3);
  EXPECT_EQ(v.dz, 4);
  EXPECT_EQ(v.heading, 77);  // left alone

  // Heading 0 is +z, 256 is +x.
  struct Case {
    Point3 to;
    int32_t heading;
  } cases[] = {{{100, 0, 0}, 0}, {{300, 0, -200}, 256}, {{100, 0, -400}, 512}, {{-100, 0, -200}, -256}};
  for (const Case &c : cases) {
    // A marker: the angle-only call must not write the length.
    v.length = 99;
    EXPECT_EQ(Fix_vectorAngle(o, c.to, &v), c.heading);
    EXPECT_EQ(v.length, 99);
    // Each target lies 200 away along one axis, so the smaller side is 0 and the approximate
    // length equals the exact one.
    EXPECT_EQ(Fix_vectorApproxAngle(o, c.to, &v), 200);
    EXPECT_EQ(v.heading, c.heading);
    EXPECT_EQ(Fix_vectorExact(o, c.to, &v), 200);
  }

  Vector3Len l;
  Fix_vector3({1, 2, 3}, {3, 5, 9}, &l);
  EXPECT_EQ(l.dx, 2);
  EXPECT_EQ(l.dy, 3);
  EXPECT_EQ(l.dz, 6);
  EXPECT_EQ(l.length, 7);
}

TEST(FixVectors, PointsAtAHeading)
{
  const Point3 o = {100, 7, 200};
  Point3 p = {0, 42, 0};
  Fix_pointAtAngle(o, 1000, 256, &p);
  EXPECT_EQ(p.x, 1100);
  EXPECT_EQ(p.z, 200);
  EXPECT_EQ(p.y, 42);  // y is never written
  // Subtracts the offset that the previous call added: 100 - 1000 = -900.
  Fix_pointBehindAngle(o, 1000, 256, &p);
  EXPECT_EQ(p.x, -900);
  EXPECT_EQ(p.z, 200);
  Fix_vectorFromAngle(1000, 0, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.z, 1000);
  PlaneVector v;
  // The return value is the heading passed in, not the length.
  EXPECT_EQ(Fix_polarVector(1000, 512, &v), 512);
  EXPECT_EQ(v.dx, 0);
  EXPECT_EQ(v.dz, -1000);
  EXPECT_EQ(v.length, 1000);
}

TEST(FixIntersectLines, CrossingParallelAndTooFar)
{
  Point3 out = {1, 2, 3};
  // A line along x through the origin meets a line along z through x = 100. The second point's
  // height of 9 is ignored and the result's y is 0.
  EXPECT_EQ(Fix_intersectLines({0, 0, 0}, ONE, 0, {100, 9, 50}, 0, ONE, &out), 1);
  EXPECT_EQ(out.x, 100);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(out.z, 0);

  out = {1, 2, 3};
  EXPECT_EQ(Fix_intersectLines({0, 0, 0}, ONE, 0, {0, 0, 50}, -ONE, 0, &out), 0);
  // Nearly parallel: the crossing lies beyond the range.
  EXPECT_EQ(Fix_intersectLines({0, 0, 0}, ONE, 0, {0, 0, 100000}, ONE, 1, &out), 0);
  // The second line rises 1 for every 65536 along x, so closing a gap of 100000 would need x near
  // -6.5 billion, outside 32 bits. Both refusals leave the output as it was.
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.z, 3);
}

double length_of(const Point3 &v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

TEST(Fix3, LengthsStayInRangeAndNormalising)
{
  // Large vectors are halved before squaring, so nothing overflows.
  for (Point3 v : {Point3{3 * ONE, 4 * ONE, 0}, Point3{200 * ONE, 0, 0}, Point3{0, -30000 * ONE, 0},
                   Point3{15000 * ONE, -15000 * ONE, 15000 * ONE}, Point3{ONE / 4, 0, 0}}) {
    // The widest case, 15000 on all three axes, has a true length of about 25981, still below the
    // 32768 limit of the format.
    double want = length_of(v);
    EXPECT_NEAR(Fix_length3(v), want, want * 0.012) << v.x << " " << v.y << " " << v.z;
  }

  Point3 n;
  Fix_normalize3({0, 0, 0}, &n);  // no direction: zero, and it returns
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0);
  for (Point3 v : {Point3{0, 0, 5}, Point3{-7 * ONE, 0, 0}, Point3{3 * ONE, 4 * ONE, 12 * ONE}}) {
    Fix_normalize3(v, &n);
    EXPECT_NEAR(length_of(n), ONE, ONE * 0.015);
  }

  Point3 c;
  Fix_cross3({ONE, 0, 0}, {0, ONE, 0}, &c);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, ONE);
  // 2 * 0.5 + 3 * 1 = 4; the 7 is multiplied by 0.
  EXPECT_EQ(Fix_dot3({2 * ONE, 3 * ONE, 0}, {ONE / 2, ONE, 7}), 4 * ONE);
}

TEST(FixRayCylinder, HitMissAndParallel)
{
  const Point3 axis = {0, ONE, 0};  // a vertical post through the origin
  int32_t tIn = 11, tOut = 22;
  Point3 normal = {1, 2, 3};
  // The ray passes 5 from the axis of a cylinder of radius 2, so it misses and must leave the
  // outputs unwritten.
  EXPECT_EQ(Fix_rayCylinderHit({-10 * ONE, 0, 5 * ONE}, {ONE, 0, 0}, {0, 0, 0}, axis, 2 * ONE, &tIn, &tOut,
                               &normal),
            0);
  EXPECT_EQ(tIn, 11);
  EXPECT_EQ(normal.x, 1);

  ASSERT_EQ(Fix_rayCylinderHit({-10 * ONE, 0, 0}, {ONE, 0, 0}, {0, 0, 0}, axis, 2 * ONE, &tIn, &tOut, &normal),
            1);
  // The square roots are approximations (about 1%), and the normal's
  // distance along the axis is the root of a small difference.
  EXPECT_NEAR(tIn, 8 * ONE, ONE / 4);
  EXPECT_NEAR(tOut, 12 * ONE, ONE / 4);
  EXPECT_NEAR(normal.x, -ONE, ONE / 10);  // facing the ray
  EXPECT_NEAR(normal.z, 0, ONE / 50);

  // Along the axis: inside the cylinder always hits.
  EXPECT_EQ(Fix_rayCylinderHit({ONE, 0, 0}, axis, {0, 0, 0}, axis, 2 * ONE, &tIn, &tOut, &normal), 1);
  // A parallel ray never crosses the side, so the range becomes the extremes -32767.0 and 32767.0.
  // The normal then points against the ray, and a ray 5 from the axis misses.
  EXPECT_EQ(tIn, int32_t(0x80010000u));
  EXPECT_EQ(tOut, 0x7FFF0000);
  EXPECT_EQ(normal.y, -ONE);
  EXPECT_EQ(Fix_rayCylinderHit({5 * ONE, 0, 0}, axis, {0, 0, 0}, axis, 2 * ONE, &tIn, &tOut, &normal), 0);
}

TEST(FixLerp, StraightLineAndEqualEnds)
{
  // The arguments are the two inputs, their two values, then the input to look up: 0 + 100 * 5 /
  // 10 = 50.
  EXPECT_EQ(Fix_lerp(0, 10, 0, 100, 5), 50);
  EXPECT_EQ(Fix_lerp(0, 10, 0, 100, 20), 200);  // no clamping
  EXPECT_EQ(Fix_lerp(10, 20, 100, 0, 15), 50);
  // Equal inputs would otherwise mean dividing by zero.
  EXPECT_EQ(Fix_lerp(4, 4, 70, 90, 123), 70);   // a single point: its value
}

TEST(FixTangents, TouchPointsLieOnTheCircle)
{
  const Point3 centre = {0, 0, 0};
  Point3 a, b;
  // From 1000 away, a circle of radius 500 is touched at about x = 433 and x = -433, z = -250. The
  // height 9 of the outside point must not reach the results.
  Fix_circleTangentPoints(centre, 500, {0, 9, -1000}, &a, &b);
  for (const Point3 &p : {a, b}) {
    EXPECT_EQ(p.y, 0);
    EXPECT_NEAR(std::hypot(p.x, p.z), 500, 5);
    // The radius to a touch point is square to the line from `from`.
    double dot = double(p.x) * (p.x - 0) + double(p.z) * (p.z + 1000);
    // Dividing by the radius and the tangent length, sqrt(1000² - 500²) = 866, turns the dot
    // product into a cosine, which is 0 for a right angle.
    EXPECT_NEAR(dot / (500.0 * 866.0), 0.0, 0.02);
  }
  EXPECT_NEAR(a.x, -b.x, 2);
}

TEST(FixCurve, StepCountsAndAQuarterCircle)
{
  CurvePath path;
  Fix_initCurve({0, 0, 0}, {1000, 0, 1000}, {1000, 0, 0}, &path, 1);
  Point3 p;
  // Each call returns the steps left before it moves on, and 0 once the path is used up; a further
  // call keeps returning 0.
  EXPECT_EQ(Fix_nextCurvePoint(&path, &p), 2);
  EXPECT_EQ(Fix_nextCurvePoint(&path, &p), 1);
  EXPECT_EQ(Fix_nextCurvePoint(&path, &p), 0);
  EXPECT_EQ(p.x, 1000);
  EXPECT_EQ(p.z, 1000);
  EXPECT_EQ(Fix_nextCurvePoint(&path, &p), 0);

  // A quarter circle of radius 1000 around (0, 0, 1000), from the start
  // bending towards the corner.
  Fix_initCurve({0, 0, 0}, {1000, 0, 1000}, {1000, 0, 0}, &path, 3);
  EXPECT_EQ(path.stepsLeft, 11);
  int32_t lengthAt = -1;
  Point3 at = {-1, -1, -1};
  int32_t total = Fix_curveLength(path, {0, 0, 0}, &lengthAt, &at);
  // A quarter of the circumference is 1000 * pi / 2, about 1571; the tolerance leaves room for the
  // path being made of short steps.
  EXPECT_NEAR(total, 1571, 60);
  EXPECT_GT(lengthAt, total / 3);
  EXPECT_LT(lengthAt, total * 2 / 3);
  // Starts below 0 so that a first point at x = 0 still counts as moving forward.
  int32_t prevX = -1;
  for (int32_t left = 11; left > 0; left--) {
    ASSERT_EQ(Fix_nextCurvePoint(&path, &p), left);
    EXPECT_NEAR(std::hypot(p.x, p.z - 1000), 1000, 40) << left;
    EXPECT_GT(p.x, prevX);
    prevX = p.x;
  }
  EXPECT_EQ(Fix_nextCurvePoint(&path, &p), 0);
}

// The table is searched in order and need not be sorted: above 10 the answer is 40, passing over
// the 3. An equal entry does not count, and a length of 0 gives -1.
TEST(FixFirstAbove, FirstGreaterEntryOrNone)
{
  const int16_t table[] = {-5, 10, 3, 40};
  EXPECT_EQ(Fix_firstAbove(table, 4, -10), -5);
  EXPECT_EQ(Fix_firstAbove(table, 4, 5), 10);
  EXPECT_EQ(Fix_firstAbove(table, 4, 10), 40);
  EXPECT_EQ(Fix_firstAbove(table, 4, 40), -1);
  EXPECT_EQ(Fix_firstAbove(table, 0, -100), -1);
}

} // namespace
