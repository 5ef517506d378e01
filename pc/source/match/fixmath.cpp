// The match's fixed-point toolkit; see the header.
#include "pc/source/match/fixmath.h"

#include "mosk/cmn/math.h"


namespace {

// 32-bit wrapping add and subtract, as the integer unit does them.
constexpr int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// Widened before it is negated, so INT32_MIN gives 2147483648 instead of overflowing.
constexpr int64_t abs64(int32_t a) { return a < 0 ? -int64_t(a) : int64_t(a); }

constexpr int32_t saturate(int64_t v)
{
  if (v > INT32_MAX)
    return INT32_MAX;
  if (v < INT32_MIN)
    return INT32_MIN;
  return int32_t(v);
}

Point3 sub3(const Point3 &a, const Point3 &b)
{
  return {sub32(a.x, b.x), sub32(a.y, b.y), sub32(a.z, b.z)};
}

// v scaled by the 16.16 factor k.
Point3 scale3(const Point3 &v, int32_t k) { return {Fix_mul(v.x, k), Fix_mul(v.y, k), Fix_mul(v.z, k)}; }

// The planar offset of a distance at a heading.
void offset_at(int32_t distance, int32_t heading, int32_t *ox, int32_t *oz)
{
  int32_t s, c;
  MATH_sincos(heading, &s, &c);
  *ox = Fix_mul(distance, s);
  *oz = Fix_mul(distance, c);
}

// One step of the shift-and-add rotation for an oscillator pair.
void rotate_step(int32_t *u, int32_t *v, int n)
{
  *u = sub32(*u, *v >> n);
  *v = add32(*v, *u >> n);
}

// The half step that starts the recurrence on the mid-point of its first arc.
void half_step(int32_t *u, int32_t v, int n)
{
  // With e = 2^-n, the three shifts are e²/8, e⁴/128 and e⁶/1024 of u, the first terms of 1 -
  // sqrt(1 - e²/4). Adding half of v's share lets the full rotate_step that follows leave u half a
  // step behind v, which keeps the pair on its ellipse. For n = 3 the first shift is 9, or u /
  // 512.
  int32_t a1 = *u >> (2 * n + 3);
  int32_t a2 = a1 >> (2 * n + 4);
  int32_t a3 = a2 >> (2 * n + 3);
  *u = add32(sub32(sub32(sub32(*u, a1), a2), a3), v >> (n + 1));
}

} // namespace

int32_t Fix_approxLength(int32_t dx, int32_t dz)
{
  // Taken in 64 bits, since the two absolute values can add up to more than 32 bits hold. Offsets
  // of 300 and 400 give 700 - 150 = 550, against an exact length of 500.
  int64_t ax = abs64(dx), az = abs64(dz);
  int64_t m = ax < az ? ax : az;
  return saturate(ax + az - (m >> 1));
}

int32_t Fix_vectorExact(const Point3 &from, const Point3 &to, PlaneVector *out)
{
  out->dx = sub32(to.x, from.x);
  out->dz = sub32(to.z, from.z);
  out->length = MATH_length(out->dx, out->dz);
  return out->length;
}

// Leaves out->heading as it was; Fix_vectorApproxAngle builds on this and fills it in.
int32_t Fix_vectorApprox(const Point3 &from, const Point3 &to, PlaneVector *out)
{
  out->dx = sub32(to.x, from.x);
  out->dz = sub32(to.z, from.z);
  out->length = Fix_approxLength(out->dx, out->dz);
  return out->length;
}

int32_t Fix_vectorApproxAngle(const Point3 &from, const Point3 &to, PlaneVector *out)
{
  int32_t length = Fix_vectorApprox(from, to, out);
  out->heading = MATH_atan2(out->dx, out->dz);
  return length;
}

// Leaves out->length as it was and returns the heading, not a length.
int32_t Fix_vectorAngle(const Point3 &from, const Point3 &to, PlaneVector *out)
{
  out->dx = sub32(to.x, from.x);
  out->dz = sub32(to.z, from.z);
  out->heading = MATH_atan2(out->dx, out->dz);
  return out->heading;
}

void Fix_vector3(const Point3 &from, const Point3 &to, Vector3Len *out)
{
  out->dx = sub32(to.x, from.x);
  out->dy = sub32(to.y, from.y);
  out->dz = sub32(to.z, from.z);
  // Summed unsigned, so that wrapping is defined. The length holds only while the sum of squares
  // stays below 2^32, which along a single axis means offsets up to 65535.
  uint32_t sum = uint32_t(out->dx) * uint32_t(out->dx) + uint32_t(out->dy) * uint32_t(out->dy) +
                 uint32_t(out->dz) * uint32_t(out->dz);
  out->length = int32_t(MATH_isqrt(sum));
}

int32_t Fix_polarVector(int32_t distance, int32_t heading, PlaneVector *out)
{
  offset_at(distance, heading, &out->dx, &out->dz);
  out->length = distance;
  out->heading = heading;
  return heading;
}

// Leaves out->y alone. Both offsets are worked out before anything is written, so out may be the
// origin itself.
void Fix_pointAtAngle(const Point3 &origin, int32_t distance, int32_t heading, Point3 *out)
{
  int32_t ox, oz;
  offset_at(distance, heading, &ox, &oz);
  out->x = add32(origin.x, ox);
  out->z = add32(origin.z, oz);
}

void Fix_pointBehindAngle(const Point3 &origin, int32_t distance, int32_t heading, Point3 *out)
{
  int32_t ox, oz;
  offset_at(distance, heading, &ox, &oz);
  out->x = sub32(origin.x, ox);
  out->z = sub32(origin.z, oz);
}

void Fix_vectorFromAngle(int32_t distance, int32_t heading, Point3 *out)
{
  offset_at(distance, heading, &out->x, &out->z);
}

int Fix_intersectLines(const Point3 &p1, int32_t d1x, int32_t d1z, const Point3 &p2, int32_t d2x,
                       int32_t d2z, Point3 *out)
{
  // Solves p1 + t * d1 = p2 + s * d2 for t by crossing both sides with d2. For p1 = (0, 0) heading
  // along x and p2 = (100, 50) heading along z, num is -100 and den is -1.0, so t = 100 and the
  // lines meet at (100, 0).
  int32_t e = Fix_mul(d1x, d2z);
  int32_t f = Fix_mul(d1z, d2x);
  if (e == f)
    return 0;
  int32_t num = sub32(Fix_mul(sub32(p1.x, p2.x), d2z), Fix_mul(sub32(p1.z, p2.z), d2x));
  int32_t den = sub32(f, e);
  // A ratio of 2^14 or more would put t at 2^30 or beyond, close to the 32-bit limit, so such a
  // crossing counts as too distant.
  if (abs64(den) <= (abs64(num) >> 14))
    return 0;
  int32_t t = MATH_div(num, den);
  out->x = add32(p1.x, Fix_mul(t, d1x));
  out->z = add32(p1.z, Fix_mul(t, d1z));
  out->y = 0;
  return 1;
}

void Fix_cross3(const Point3 &a, const Point3 &b, Point3 *out)
{
  // Built in a local first, so out may be a or b.
  Point3 r = {sub32(Fix_mul(a.y, b.z), Fix_mul(a.z, b.y)), sub32(Fix_mul(a.z, b.x), Fix_mul(a.x, b.z)),
              sub32(Fix_mul(a.x, b.y), Fix_mul(a.y, b.x))};
  *out = r;
}

int32_t Fix_dot3(const Point3 &a, const Point3 &b)
{
  return add32(add32(Fix_mul(a.x, b.x), Fix_mul(a.y, b.y)), Fix_mul(a.z, b.z));
}

int32_t Fix_length3(const Point3 &v)
{
  // Halving keeps the sum of squares below 32768.0.
  int64_t x = abs64(v.x), y = abs64(v.y), z = abs64(v.z);
  int count = 0;
  for (;;) {
    int64_t m = x > y ? x : y;
    if (z > m)
      m = z;
    // 0x680000 is 104.0, and 3 * 104 * 104 = 32448 still fits a signed 16.16 number.
    if (m <= 0x680000)
      break;
    x >>= 1;
    y >>= 1;
    z >>= 1;
    count++;
  }
  int32_t xi = int32_t(x), yi = int32_t(y), zi = int32_t(z);
  int32_t sum = add32(add32(Fix_mul(xi, xi), Fix_mul(yi, yi)), Fix_mul(zi, zi));
  // Each halving is undone by one doubling of the root: (400.0, 0, 0) is halved twice to 100.0,
  // and 100.0 shifted left by 2 is 400.0 again.
  return int32_t(uint32_t(MATH_sqrtfix(sum)) << count);
}

void Fix_normalize3(const Point3 &in, Point3 *out)
{
  // Worked on a copy, so in and out may be the same vector, as Fix_rayCylinderHit has it.
  Point3 v = in;
  if (v.x == 0 && v.y == 0 && v.z == 0) {
    // Doubling would never end; there is no direction to give.
    *out = v;
    return;
  }
  // Short vectors are scaled up first for precision.
  while (abs64(v.x) <= 0xFFFF && abs64(v.y) <= 0xFFFF && abs64(v.z) <= 0xFFFF) {
    // The loop ends once a component reaches 1.0, and none can reach 2.0, so doubling cannot
    // overflow. A largest component of 0.25 takes two rounds.
    v.x *= 2;
    v.y *= 2;
    v.z *= 2;
  }
  int32_t length = Fix_length3(v);
  *out = {MATH_div(v.x, length), MATH_div(v.y, length), MATH_div(v.z, length)};
}

int Fix_rayCylinderHit(const Point3 &rayStart, const Point3 &rayDir, const Point3 &axisStart,
                       const Point3 &axisDir, int32_t radius, int32_t *tIn, int32_t *tOut,
                       Point3 *normal)
{
  Point3 rc = sub3(rayStart, axisStart);
  Point3 n;
  Fix_cross3(rayDir, axisDir, &n);
  int32_t ln = Fix_length3(n);
  if (ln == 0) {
    // Parallel to the axis: inside the cylinder or never touching it.
    Point3 d = sub3(rc, scale3(axisDir, Fix_dot3(rc, axisDir)));
    *normal = {-rayDir.x, -rayDir.y, -rayDir.z};
    *tIn = int32_t(0x80010000u);
    *tOut = 0x7FFF0000;
    // Compared in whole units: a ray 5.9 from the axis still counts as inside a radius of 5.0.
    return (radius >> 16) >= (Fix_length3(d) >> 16);
  }
  Fix_normalize3(n, &n);
  // n is the common perpendicular of ray and axis, so the offset measured along it is the shortest
  // distance between the two lines.
  int64_t d = abs64(Fix_dot3(rc, n));
  if (d > radius)
    return 0;
  Point3 o;
  Fix_cross3(rc, axisDir, &o);
  // The ray parameter at which the ray comes closest to the axis; entry and exit lie equally far
  // on either side of it. ln is the length n had before it was normalized.
  int32_t t = sub32(0, MATH_div(Fix_dot3(o, n), ln));
  Fix_cross3(n, axisDir, &o);
  Fix_normalize3(o, &o);
  int32_t di = int32_t(d);
  // Half the chord through the cross-section, stretched by the ray's slant to the axis. With
  // radius 5.0, distance 3.0 and a ray square to the axis, it is sqrt(25 - 9) = 4.0.
  int32_t s = MATH_div(MATH_sqrtfix(sub32(Fix_mul(radius, radius), Fix_mul(di, di))), Fix_dot3(rayDir, o));
  if (s < 0)
    s = sub32(0, s);
  *tIn = sub32(t, s);
  *tOut = add32(t, s);
  Point3 entry = {add32(rayStart.x, Fix_mul(*tIn, rayDir.x)), add32(rayStart.y, Fix_mul(*tIn, rayDir.y)),
                  add32(rayStart.z, Fix_mul(*tIn, rayDir.z))};
  Fix_cylinderNormal(axisStart, axisDir, radius, entry, normal);
  return 1;
}

void Fix_cylinderNormal(const Point3 &axisStart, const Point3 &axisDir, int32_t radius,
                        const Point3 &point, Point3 *out)
{
  // Pythagoras gives the way along the axis: a point 5.0 from axisStart on a cylinder of radius
  // 3.0 lies 4.0 along it. Taking that part away leaves the radial direction. The root is never
  // negative, so the point must lie on the surface, ahead of axisStart in the direction of
  // axisDir.
  Point3 v = sub3(point, axisStart);
  int32_t b = Fix_length3(v);
  int32_t c;
  if (abs64(b) < 0xB50001) {
    int32_t sq = sub32(Fix_mul(b, b), Fix_mul(radius, radius));
    c = MATH_sqrtfix(sq > 0 ? sq : 0);
  } else {
    // Beyond 181.0 the 16.16 squares overflow: work in whole units.
    int64_t bw = b >> 16, rw = radius >> 16;
    int64_t sq = bw * bw - rw * rw;
    c = int32_t(uint32_t(MATH_isqrt(uint32_t(sq > 0 ? (sq > UINT32_MAX ? UINT32_MAX : sq) : 0))) << 16);
  }
  Fix_normalize3(sub3(v, scale3(axisDir, c)), out);
}

int32_t Fix_lerp(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t x)
{
  if (x1 == x0)
    return y0;
  // The slope is a 16.16 quotient, so plain integers go in and come out: through (0, 10) and (100,
  // 60), x = 50 gives 10 + 0.5 * 50 = 35.
  return add32(y0, Fix_mul(MATH_div(sub32(y1, y0), sub32(x1, x0)), sub32(x, x0)));
}

void Fix_circleTangentPoints(const Point3 &centre, int32_t radius, const Point3 &from, Point3 *out1,
                             Point3 *out2)
{
  int32_t dx = sub32(from.x, centre.x), dz = sub32(from.z, centre.z);
  // Seen from the centre, each touching point lies a quarter turn (256) less b to one side of the
  // line to `from`. With a radius of half the distance, b is about 85 steps and the points lie
  // about 171 steps either way. The radius must not exceed the distance.
  int32_t b = MATH_asin(radius, MATH_length(dx, dz));
  int32_t c = MATH_atan2(dx, dz);
  Fix_pointAtAngle(centre, radius, c - b + 256, out1);
  Fix_pointAtAngle(centre, radius, c + b - 256, out2);
  out1->y = 0;
  out2->y = 0;
}

void Fix_initCurve(const Point3 &start, const Point3 &end, const Point3 &corner, CurvePath *path,
                   int n)
{
  // The centre is start + end - corner; v leads from it to the start and u to the end. For start
  // (0, 0), end (100, 100) and corner (100, 0) the centre is (0, 100), v is (0, -100) and u is
  // (100, 0). The differences are shifted up by 16, so they must fit in 16 signed bits.
  path->vx = int32_t(uint32_t(sub32(corner.x, end.x)) << 16);
  path->ux = int32_t(uint32_t(sub32(corner.x, start.x)) << 16);
  path->vz = int32_t(uint32_t(sub32(corner.z, end.z)) << 16);
  path->uz = int32_t(uint32_t(sub32(corner.z, start.z)) << 16);
  path->baseX = add32(sub32(int32_t(uint32_t(start.x) << 16), path->vx), 0x8000);
  path->baseY = 0;
  path->baseZ = add32(sub32(int32_t(uint32_t(start.z) << 16), path->vz), 0x8000);
  // Has to run before rotate_step, since it needs v at its starting value. The rotation then takes
  // the first step, so the first point handed out is already one step past the start.
  half_step(&path->ux, path->vx, n);
  half_step(&path->uz, path->vz, n);
  rotate_step(&path->ux, &path->vx, n);
  rotate_step(&path->uz, &path->vz, n);
  // 102944 is pi/2 in 16.16: a quarter turn in steps of 2^-n radian.
  path->stepsLeft = ((102944 << n) >> 16) - 1;
  path->shift = n;
  path->endX = end.x;
  path->endY = end.y;
  path->endZ = end.z;
}

int32_t Fix_nextCurvePoint(CurvePath *path, Point3 *out)
{
  // The last point is the stored end, not an oscillator value, so rounding never leaves the path
  // short. Further calls repeat it. The end's own y appears only here; earlier points have y = 0.
  if (path->stepsLeft == 0) {
    *out = {path->endX, path->endY, path->endZ};
    return 0;
  }
  *out = {add32(path->baseX, path->vx) >> 16, 0, add32(path->baseZ, path->vz) >> 16};
  rotate_step(&path->ux, &path->vx, path->shift);
  rotate_step(&path->uz, &path->vz, path->shift);
  // With n = 5 the count starts at 49: the stepped points return 49 down to 1, then the end point
  // returns 0.
  return path->stepsLeft--;
}

int32_t Fix_curveLength(const CurvePath &path, const Point3 &point, int32_t *lengthAt,
                        Point3 *pointAt)
{
  CurvePath walk = path;
  Point3 centre = {path.baseX >> 16, 0, path.baseZ >> 16};
  int64_t d1 = Fix_approxLength(sub32(point.x, centre.x), sub32(point.z, centre.z));
  int64_t d2 = Fix_approxLength(sub32(path.endX, centre.x), sub32(path.endZ, centre.z));
  // Counts run downwards, so the mark is compared with the steps left: 49 steps left and equal
  // distances give 50 / 2 = 25.
  int64_t mark = d1 + d2 > 0 ? (int64_t(path.stepsLeft) + 1) * d1 / (d1 + d2) : 0;
  Point3 prev = point, p;
  int32_t sum = 0;
  for (;;) {
    int32_t count = Fix_nextCurvePoint(&walk, &p);
    sum = add32(sum, MATH_length(sub32(p.x, prev.x), sub32(p.z, prev.z)));
    if (count == mark) {
      if (lengthAt)
        *lengthAt = sum;
      if (pointAt)
        *pointAt = p;
    }
    prev = p;
    if (count == 0)
      break;
  }
  return sum;
}

int32_t Fix_firstAbove(const int16_t *table, int count, int32_t value)
{
  // Returns the entry itself, not its index, and the first in table order: 10, 20, 30 with value
  // 20 gives 30. An empty table gives -1.
  for (int i = 0; i < count; i++)
    if (table[i] > value)
      return table[i];
  return -1;
}
