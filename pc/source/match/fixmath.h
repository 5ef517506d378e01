// The match's fixed-point toolkit: the rounded 16.16 multiply, planar
// vectors between pitch points (exact or octagonal length, heading), points at
// a heading and distance, 16.16 3-vectors, a ray against a cylinder, a linear
// map for attribute curves and a quarter-ellipse path stepper.
//
// Pitch positions are integer pitch units, x across, y up, z along the pitch.
// Headings have 1024 steps per turn: 0 points along +z, 256 along +x, so the
// unit direction of heading h is (sin h, cos h). Everything here is integer
// arithmetic with 32-bit wrapping, so every machine computes the same values.
#pragma once
#include <cstdint>

struct Point3 {
  int32_t x, y, z;
};

struct PlaneVector {
  int32_t length;  // exact or octagonal, by the operation that filled it
  int32_t dx, dz;  // target minus origin
  int32_t heading;
};

struct Vector3Len {
  int32_t length;
  int32_t dx, dy, dz;
};

// A quarter ellipse walked in steps of 2^-shift radian.
struct CurvePath {
  int32_t stepsLeft;
  int32_t shift;
  int32_t ux, vx;        // x oscillator pair, 16.16
  int32_t uz, vz;        // z oscillator pair, 16.16
  int32_t baseX, baseY, baseZ;  // ellipse centre, 16.16 plus one half
  int32_t endX, endY, endZ;     // end point, pitch units
};

// (a * b) >> 16 of the 64-bit product, rounded half up on bit 15. The result
// is bits 16..47 of the product, so it wraps like the 32-bit original.
constexpr int32_t Fix_mul(int32_t a, int32_t b)
{
  int64_t p = int64_t(a) * int64_t(b);
  uint32_t r = uint32_t(uint64_t(p) >> 16) + uint32_t((uint64_t(p) >> 15) & 1u);
  return int32_t(r);
}

// Octagonal length |dx| + |dz| - min(|dx|, |dz|) / 2, saturated at 0x7FFFFFFF.
int32_t Fix_approxLength(int32_t dx, int32_t dz);

int32_t Fix_vectorExact(const Point3 &from, const Point3 &to, PlaneVector *out);
int32_t Fix_vectorApprox(const Point3 &from, const Point3 &to, PlaneVector *out);
int32_t Fix_vectorApproxAngle(const Point3 &from, const Point3 &to, PlaneVector *out);
int32_t Fix_vectorAngle(const Point3 &from, const Point3 &to, PlaneVector *out);
void Fix_vector3(const Point3 &from, const Point3 &to, Vector3Len *out);
int32_t Fix_polarVector(int32_t distance, int32_t heading, PlaneVector *out);
void Fix_pointAtAngle(const Point3 &origin, int32_t distance, int32_t heading, Point3 *out);
void Fix_pointBehindAngle(const Point3 &origin, int32_t distance, int32_t heading, Point3 *out);
void Fix_vectorFromAngle(int32_t distance, int32_t heading, Point3 *out);

// Intersection of two planar lines given by a point and a 16.16 direction.
// 1 with out set (y = 0); 0 for parallel or too distant lines, out untouched.
int Fix_intersectLines(const Point3 &p1, int32_t d1x, int32_t d1z, const Point3 &p2, int32_t d2x,
                       int32_t d2z, Point3 *out);

// 16.16 3-vectors.
void Fix_cross3(const Point3 &a, const Point3 &b, Point3 *out);
int32_t Fix_dot3(const Point3 &a, const Point3 &b);
int32_t Fix_length3(const Point3 &v);
// Unit vector of in; the zero vector gives the zero vector.
void Fix_normalize3(const Point3 &in, Point3 *out);

// A ray (unit direction) against an infinite cylinder around an axis (unit
// direction). 1 on a hit with the entry and exit parameters and the normal at
// the entry point; 0 on a miss, outputs untouched.
int Fix_rayCylinderHit(const Point3 &rayStart, const Point3 &rayDir, const Point3 &axisStart,
                       const Point3 &axisDir, int32_t radius, int32_t *tIn, int32_t *tOut,
                       Point3 *normal);
void Fix_cylinderNormal(const Point3 &axisStart, const Point3 &axisDir, int32_t radius,
                        const Point3 &point, Point3 *out);

// The straight line through (x0, y0) and (x1, y1) at x, unclamped; y0 when
// x0 = x1.
int32_t Fix_lerp(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t x);

// The two points where lines from `from` touch the circle (y = 0 on both).
void Fix_circleTangentPoints(const Point3 &centre, int32_t radius, const Point3 &from, Point3 *out1,
                             Point3 *out2);

// Quarter-ellipse path from start to end, bent towards corner, in steps of
// 2^-n radian.
void Fix_initCurve(const Point3 &start, const Point3 &end, const Point3 &corner, CurvePath *path,
                   int n);
// The next point; returns the steps left before this step (0 when finished,
// out then being the end point).
int32_t Fix_nextCurvePoint(CurvePath *path, Point3 *out);
// Length of the whole path from `point`, walked on a copy. When given, the
// length and the point at the step that splits the path in the ratio of the
// point's and the end's distance to the centre.
int32_t Fix_curveLength(const CurvePath &path, const Point3 &point, int32_t *lengthAt,
                        Point3 *pointAt);

// The first entry greater than value, or -1.
int32_t Fix_firstAbove(const int16_t *table, int count, int32_t value);
