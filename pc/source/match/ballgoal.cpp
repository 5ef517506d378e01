// What the ball meets inside one predicted tick: the height bands, the
// ground, the goal frames (posts and bar), the nets (roof, sides and back,
// from inside and outside), the goal lines, the lines of the pitch and the
// areas. All quantities are 16.16; the ball's y is its lowest point.
#include "pc/source/match/ball.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstring>

namespace {

constexpr int32_t ONE = 0x10000;

GoalPlanes planes;

int32_t iabs(int32_t v) { return v < 0 ? -v : v; }
// sgn gives 0 for 0, so a ball without speed on an axis never matches an outward direction; signOf
// gives 1, so that a side of the pitch is always chosen.
int32_t sgn(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
int32_t signOf(int32_t v) { return v < 0 ? -1 : 1; }

// The goal's measures in 16.16 for the current pitch and ball.
struct Measures {
  // The planes are shifted by the ball's radius, so the tests can move a single point: x and z of
  // the ball's centre, y of its lowest point.
  int32_t r, P, B, H, w, L;
  int32_t postX, postZ;     // post centre: w + P/2, L - P/2
  int32_t sideIn, sideOut;  // w + P/2 -+ r
  int32_t roofIn, roofOut;  // H + B/2 - 2r, H + B/2
  int32_t barY;             // bar centre height for the ball's lowest point: H + B/2 - r
};

Measures measures(const BallRecord &b)
{
  const PitchGeometry &g = *Pitch_geometry();
  Measures m;
  m.r = b.radius << 16;
  m.P = g.postThickness << 16;
  m.B = g.barThickness << 16;
  m.H = g.goalHeight << 16;
  m.w = g.halfGoalWidth << 16;
  m.L = g.halfLength << 16;
  // Halved in whole units before the shift, so an odd thickness of 5 counts as 2.
  const int32_t halfP = (g.postThickness >> 1) << 16, halfB = (g.barThickness >> 1) << 16;
  m.postX = m.w + halfP;
  m.postZ = m.L - halfP;
  m.sideIn = m.postX - m.r;
  m.sideOut = m.postX + m.r;
  m.roofOut = m.H + halfB;
  // The inside roof is met by the ball's top, hence two radii lower. With a goal height of 100, a
  // bar of 4 and a radius of 5, roofOut is 102, roofIn 92 and barY 97.
  m.roofIn = m.roofOut - 2 * m.r;
  m.barY = m.roofOut - m.r;
  return m;
}

struct Seg {
  Point3 a, b;  // from, to
  Point3 v() const { return {b.x - a.x, b.y - a.y, b.z - a.z}; }
  Point3 at(int32_t t) const
  {
    Point3 d = v();
    return {a.x + Fix_mul(t, d.x), a.y + Fix_mul(t, d.y), a.z + Fix_mul(t, d.z)};
  }
};

// Callers share one *best across several surfaces, so a later test wins only with an earlier
// crossing. They start it at 65537, one above 1.0, so that a hit exactly at the segment's end
// still counts.
bool accept(int32_t t, int32_t *best, bool store)
{
  if (t < 0 || t >= *best)
    return false;
  if (store)
    *best = t;
  return true;
}

// Crossing of the plane coordinate = value along one axis; the segment's
// parameter in t.
bool planeT(int32_t from, int32_t delta, int32_t value, int32_t *t)
{
  return Fix_safeRatio(delta, value - from, t) != 0;
}

Seg segmentOf(const BallPath &p)
{
  return {{p.prev[0], p.prev[1], p.prev[2]}, {p.pos[0], p.pos[1], p.pos[2]}};
}

// The contact-point z of a side net: the ball's z a little ahead, kept
// between the goal line and the back.
int32_t sideContactZ(const Measures &m, int32_t hz, int32_t vz)
{
  // Looks 7.5 ticks ahead. With the goal line at 1000, a hit at z 1010 and a speed of -4 give 980,
  // in front of the line, so the result is 1002.
  int32_t e = hz + Fix_mul(vz, 0x78000);
  int32_t sg = signOf(hz);
  if (iabs(e) > planes.backGroundIn)
    return sg * (planes.backGroundIn - 2 * ONE);
  if (iabs(e) < m.L)
    return sg * (m.L + 2 * ONE);
  return e;
}

void scaleNet(int32_t *v, int axis)
{
  // The net takes the speed out of the ball: the axis into the net bounces
  // back weakly, the others keep 15 %.
  for (int a = 0; a < 3; a++)
    v[a] = a == axis ? -Fix_mul(v[a], 9830) : Fix_mul(v[a], 9830);
}

// How far the back net lies in from its ground line at height y.
int32_t backShift(int32_t y, int32_t top, int32_t groundZ, int32_t topZ)
{
  // The net leans in evenly with height: with 60 units of depth at the ground and 20 at the top, a
  // ball at half height gets a shift of 20. Heights outside the net are held to its ends.
  int32_t k = MATH_div(y, top);
  if (k < 0)
    return 0;
  if (k > ONE)
    return groundZ - topZ;
  return Fix_mul(k, groundZ) - Fix_mul(k, topZ);
}

void passHeight(BallPath &p, BallSlot &slot, int32_t band, uint32_t flag, BallTickList<8> &list,
                int32_t &tick, Point3 &point)
{
  const int32_t ay = p.prev[1], by = p.pos[1], T = p.predictedTicks;
  // A tick that ends exactly on the band counts and one that starts on it does not, so a ball
  // touching the band height is counted once, not twice.
  if (!((ay < band && band <= by) || (ay > band && band >= by)))
    return;
  const bool descending = by < ay;
  slot.flags |= BS_BAND | flag;
  if (p.passesLate.count < 8 && (T > 20 || descending))
    p.passesLate.add(T);
  if (list.count < 8) {
    list.add(T);
    // Only a descent among the first two crossings sets the point: the second for a ball kicked
    // from below the band, the first for one that starts above it. The point is the ball's place
    // at the end of the tick, in whole units.
    if (list.count <= 2 && descending) {
      point = {p.pos[0] >> 16, p.pos[1] >> 16, p.pos[2] >> 16};
      tick = T;
    }
  }
}

} // namespace

const GoalPlanes &Goal_planes() { return planes; }

// Works in the x, z plane only; the caller limits the height. The post is taken on the side where
// the segment ends, and its circle has the post's half thickness plus the ball's radius, in whole
// units because the solver expects a whole squared radius.
int Ball_hitPost(const Point3 &a, const Point3 &bp, int32_t *best)
{
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  Point3 v = s.v();
  int32_t cx = signOf(s.b.x) * m.postX - s.a.x;
  int32_t cz = signOf(s.b.z) * m.postZ - s.a.z;
  int32_t R = (m.P >> 17) + (m.r >> 16);
  int32_t t;
  return Fix_solveQuadratic(cx, cz, v.x, v.z, R * R, &t) && accept(t, best, true);
}

// The same circle test as for the post, turned into the y, z plane; x is bounded by the caller.
int Ball_hitBar(const Point3 &a, const Point3 &bp, int32_t *best)
{
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  Point3 v = s.v();
  int32_t cy = m.barY - s.a.y;
  int32_t cz = signOf(s.b.z) * m.postZ - s.a.z;
  int32_t R = (m.B >> 17) + (m.r >> 16);
  int32_t t;
  return Fix_solveQuadratic(cy, cz, v.y, v.z, R * R, &t) && accept(t, best, true);
}

int Ball_hitBack(const Point3 &a, const Point3 &bp, int outside, int checked, int32_t *best)
{
  // The back net is the line from (y 0, z ground) to (y top, z topZ) in the
  // (y, z) plane of the segment's end; checked hits lie within the net's
  // width and between the two depths.
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  const int32_t groundZ = outside ? planes.backGroundOut : planes.backGroundIn;
  const int32_t topZ = outside ? planes.backTopOut : planes.backTopIn;
  const int32_t top = outside ? m.roofOut : m.roofIn;
  const int32_t halfWidth = outside ? m.sideOut : m.sideIn;
  Point3 v = s.v();
  int32_t sg = s.b.z < 1 ? -1 : 1;
  int32_t t;
  // Solves for the point shared by the ball's path and the net's slanted line. Only the path's
  // parameter is returned; the place along the net is checked through z below.
  if (!Fix_solve2x2(v.y, v.z, top, sg * (topZ - groundZ), -s.a.y, sg * groundZ - s.a.z, &t))
    return false;
  if (t < 0 || t >= *best)
    return false;
  if (checked) {
    Point3 h = s.at(t);
    if (iabs(h.x) >= halfWidth)
      return false;
    // On a slanted net the depth range also bounds the height. For an upright net the range is a
    // single value that rounding would miss, so the check is skipped.
    if (topZ != groundZ) {
      int32_t lo = topZ < groundZ ? topZ : groundZ, hi = topZ < groundZ ? groundZ : topZ;
      if (iabs(h.z) < lo || iabs(h.z) > hi)
        return false;
    }
  }
  return accept(t, best, checked);
}

int Ball_hitSideInside(const Point3 &a, const Point3 &bp, int checked, int32_t *best)
{
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  Point3 v = s.v();
  int32_t t;
  if (!planeT(s.a.x, v.x, signOf(s.b.x) * m.sideIn, &t) || t < 0 || t >= *best)
    return false;
  if (checked) {
    Point3 h = s.at(t);
    // The side net gets shallower with height, so the rear limit is taken at the height of the
    // hit.
    int32_t o = backShift(h.y, m.roofIn, planes.backGroundIn, planes.backTopIn);
    int32_t z = iabs(h.z);
    if (!(z > m.L && z < planes.backGroundIn - o))
      return false;
  }
  return accept(t, best, checked);
}

int Ball_hitRoofInside(const Point3 &a, const Point3 &bp, int checked, int32_t *best)
{
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  Point3 v = s.v();
  int32_t t;
  if (!planeT(s.a.y, v.y, m.roofIn, &t) || t < 0 || t >= *best)
    return false;
  if (checked) {
    Point3 h = s.at(t);
    int32_t z = iabs(h.z);
    if (!(iabs(h.x) < m.sideIn && z > m.L && z < planes.backTopIn))
      return false;
  }
  return accept(t, best, checked);
}

int Ball_hitGoalLine(const Point3 &a, const Point3 &bp, int32_t *best)
{
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  Point3 v = s.v();
  int32_t t;
  // The plane lies one radius behind the goal line, so the whole ball has to be over it. *best is
  // read but never written, which lets the caller ask without disturbing the nearest contact.
  if (!planeT(s.a.z, v.z, signOf(s.b.z) * (m.L + m.r), &t) || t < 0 || t >= *best)
    return false;
  Point3 h = s.at(t);
  return iabs(h.x) <= m.sideIn && h.y <= m.roofIn;
}

int Ball_hitRoofOutside(const Point3 &a, const Point3 &bp, int checked, int32_t *best)
{
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  Point3 v = s.v();
  int32_t t;
  if (!planeT(s.a.y, v.y, m.roofOut, &t) || t < 0 || t >= *best)
    return false;
  if (checked) {
    Point3 h = s.at(t);
    int32_t z = iabs(h.z);
    if (!(iabs(h.x) < m.sideOut && z > m.L && z < planes.backTopOut))
      return false;
  }
  return accept(t, best, checked);
}

int Ball_hitSideOutside(const Point3 &a, const Point3 &bp, int checked, int32_t *best)
{
  const Measures m = measures(*Ball_record());
  const Seg s{a, bp};
  Point3 v = s.v();
  int32_t t;
  if (!planeT(s.a.x, v.x, signOf(s.b.x) * m.sideOut, &t) || t < 0 || t >= *best)
    return false;
  if (checked) {
    Point3 h = s.at(t);
    int32_t o = backShift(h.y, m.roofOut, planes.backGroundOut, planes.backTopOut);
    int32_t z = iabs(h.z);
    if (!(z > m.L && z < planes.backGroundOut - o + 8 * ONE))
      return false;
  }
  return accept(t, best, checked);
}

void Ball_noteGoalEntry(BallPath *path, BallSlot *slotp)
{
  BallRecord &b = *Ball_record();
  BallPath &p = *path;
  BallSlot &slot = *slotp;
  const int32_t T = p.predictedTicks;
  if (p.marker[BM_GOAL_ENTRY] >= 0)
    return;
  // A ball that went out earlier may still score for fewer than 10 ticks: out at tick 100, an
  // entry at 109 counts and one at 110 does not.
  if (p.marker[BM_FIRST_OUT] >= 0 && T >= p.marker[BM_FIRST_OUT] + 10)
    return;
  slot.flags |= BS_OUT | BS_GOAL;
  p.marker[BM_GOAL_ENTRY] = int16_t(T);
  PlayerObject *k = b.lastKicker;
  // The slot and marker are set for every entry, but the flag and the event only when the goal's
  // end differs from the end of the last kicker's team.
  if (k && k->team && k->team->end != (p.pos[2] > 0 ? 1 : 0)) {
    b.flags |= BF_GOAL_COMING;
    uint8_t bytes[20] = {};
    std::memcpy(bytes, &k, sizeof k);
    Event_broadcast(EV_ATTEMPT_ON_GOAL, bytes, sizeof bytes);
  }
}

// Turns back a held ball that has reached one of the surfaces next to the one it hit, keeping a
// quarter of the speed. The direction test matters: without it a ball already on its way back
// would be reversed again on the next tick.
void Ball_netResponse(BallPath *path)
{
  BallPath &p = *path;
  const Measures m = measures(*Ball_record());
  int32_t &vx = p.vel[0], &vy = p.vel[1], &vz = p.vel[2];
  const int32_t x = p.pos[0], z = p.pos[2];
  switch (p.netZone) {
  case 1:
    if (iabs(x) >= m.sideIn && sgn(vx) == sgn(x))
      vx = -Fix_mul(vx, 0x4000);
    if (iabs(z) >= planes.backTopIn && sgn(vz) == sgn(z))
      vz = -Fix_mul(vz, 0x4000);
    break;
  case 4:
    if (iabs(x) >= m.sideIn && sgn(vx) == sgn(x))
      vx = -Fix_mul(vx, 0x4000);
    break;
  case 2:
  case 3:
    if (p.prev[1] >= m.roofIn && vy > 0)
      vy = -Fix_mul(vy, 0x4000);
    if (iabs(z) >= planes.backTopIn && sgn(vz) == sgn(z))
      vz = -Fix_mul(vz, 0x4000);
    break;
  default:
    break;
  }
}

// n points back along the path, and 2(n.N)N - n mirrors it about the normal. For a speed of 10
// straight down, N straight up and a factor of 0.3, n is (0, 1, 0), k is 2 and the ball leaves
// upwards at 3. The sign of N does not matter, but its length must be 1.
void Ball_reflect(BallPath *path, const Point3 &N, int32_t f)
{
  int32_t *v = path->vel;
  int32_t s = MATH_sqrtfix(Fix_mul(v[0], v[0]) + Fix_mul(v[1], v[1]) + Fix_mul(v[2], v[2]));
  Point3 n{0, 0, 0};
  if (s != 0)
    n = {MATH_div(-v[0], s), MATH_div(-v[1], s), MATH_div(-v[2], s)};
  int32_t k = 2 * (Fix_mul(n.x, N.x) + Fix_mul(n.y, N.y) + Fix_mul(n.z, N.z));
  int32_t g = Fix_mul(f, s);
  v[0] = Fix_mul(Fix_mul(k, N.x) - n.x, g);
  v[1] = Fix_mul(Fix_mul(k, N.y) - n.y, g);
  v[2] = Fix_mul(Fix_mul(k, N.z) - n.z, g);
}

// The angle b points back to where the ball came from, and 2a - b mirrors it about the normal:
// with the normal at 0 and b at 30 degrees it leaves at -30. The path is read from prev and pos,
// so pos must not yet have been moved to the hit point.
void Ball_postResponse(BallPath *path, int32_t nx, int32_t nz)
{
  BallPath &p = *path;
  int32_t a = MATH_atan2fine(nx, nz);
  int32_t b = MATH_atan2fine(p.prev[0] - p.pos[0], p.prev[2] - p.pos[2]);
  int32_t s, c;
  MATH_sincosfine(2 * a - b, &s, &c);
  int32_t h = Fix_mul(MATH_sqrtfix(Fix_mul(p.vel[0], p.vel[0]) + Fix_mul(p.vel[2], p.vel[2])), 0x8000);
  p.vel[1] = Fix_mul(p.vel[1], 0x8000);
  p.vel[0] = Fix_mul(h, s);
  p.vel[2] = Fix_mul(h, c);
}

void Ball_barResponse(BallPath *path, int32_t ny, int32_t nz)
{
  BallPath &p = *path;
  int32_t a = MATH_atan2fine(ny, nz);
  int32_t b = MATH_atan2fine(p.prev[1] - p.pos[1], p.prev[2] - p.pos[2]);
  int32_t s, c;
  MATH_sincosfine(2 * a - b, &s, &c);
  int32_t g = Fix_mul(MATH_sqrtfix(Fix_mul(p.vel[1], p.vel[1]) + Fix_mul(p.vel[2], p.vel[2])), 0x8000);
  // Along the bar the ball keeps three quarters of its speed; across it, only half.
  p.vel[0] = Fix_mul(p.vel[0], 0xC000);
  p.vel[1] = Fix_mul(g, s);
  p.vel[2] = Fix_mul(g, c);
}

void Ball_collideGoalZones(BallRecord *ball, BallPath *path, BallSlot *slotp, int kind, const Point3 &h)
{
  BallRecord &b = *ball;
  BallPath &p = *path;
  BallSlot &slot = *slotp;
  const Measures m = measures(b);
  const int32_t T = p.predictedTicks;
  int32_t *v = p.vel;
  if (kind == 1 || kind == 2) {
    // The marker keeps the first frame hit of the flight; later ones only set the slot flag.
    if (p.marker[BM_FRAME_HIT] < 0)
      p.marker[BM_FRAME_HIT] = int16_t(T);
    if (kind == 1) {
      slot.flags |= BS_POST;
      Ball_postResponse(&p, h.x - signOf(h.x) * m.postX, h.z - signOf(h.z) * m.postZ);
    } else {
      slot.flags |= BS_BAR;
      Ball_barResponse(&p, h.y - m.barY, h.z - signOf(h.z) * m.postZ);
    }
    p.pos[0] = h.x;
    p.pos[1] = h.y;
    p.pos[2] = h.z;
    return;
  }
  int zone;
  switch (kind) {
  case 5: zone = 1; break;
  case 6: zone = sgn(h.x) != sgn(h.z) ? 2 : 3; break;
  case 7: zone = 4; break;
  case 8: zone = 5; break;
  case 9: zone = sgn(h.x) != sgn(h.z) ? 6 : 7; break;
  default: zone = 8; break;
  }
  const Point3 A{p.prev[0], p.prev[1], p.prev[2]};
  // Remembers the ball before the contact, because the release test needs to know which goal and
  // side it came from after pos has been changed.
  p.netReference = A;
  slot.flags |= (BS_ZONE1 << (zone - 1)) | BS_NET_HOLD;
  p.netZone = zone;
  // Mode 2 means held: following ticks skip the contact tests until Ball_collideGoalFrame changes
  // the mode to 1.
  p.netMode = 2;
  p.netContact = h;
  Point3 &c = p.netContact;
  // netContact is the point the held ball is pulled towards, mostly put on the ground, while at is
  // where the ball is placed now, one unit off the net on the side it came from.
  Point3 at = h;
  switch (zone) {
  case 1:
    v[1] = 0;
    Ball_noteGoalEntry(&p, &slot);
    c.y = 0;
    b.targetPoint = {c.x >> 16, 0, c.z >> 16};
    Ball_netResponse(&p);
    v[0] >>= 1;
    v[2] >>= 1;
    at.y = h.y - ONE;
    break;
  case 2:
  case 3:
    // A side hit counts as an entry only if the whole movement stayed in front of the top depth of
    // the back net.
    if (iabs(p.pos[2]) < planes.backTopIn && iabs(A.z) < planes.backTopIn)
      Ball_noteGoalEntry(&p, &slot);
    c.z = sideContactZ(m, h.z, v[2]);
    c.y = 0;
    b.targetPoint = {c.x >> 16, 0, c.z >> 16};
    Ball_netResponse(&p);
    scaleNet(v, 0);
    at.x = h.x - signOf(h.x) * ONE;
    break;
  case 4: {
    Ball_noteGoalEntry(&p, &slot);
    // Aims at where the ball would drift in 5 ticks, or 16 units inside the side net if that lies
    // beyond it.
    int32_t e = h.x + Fix_mul(v[0], 5 * ONE);
    c.x = iabs(e) > m.sideIn ? signOf(v[0]) * (m.sideIn - 16 * ONE) : e;
    c.y = 0;
    b.targetPoint = {c.x >> 16, 0, c.z >> 16};
    Ball_netResponse(&p);
    scaleNet(v, 2);
    at.z = h.z - signOf(h.z) * ONE;
    break;
  }
  case 5:
    c.y = h.y - 6 * ONE;
    b.targetPoint = {h.x >> 16, c.y >> 16, h.z >> 16};
    return;  // the roof's hold moves the ball from here
  case 6:
  case 7:
    c.z = sideContactZ(m, h.z, v[2]);
    c.y = 0;
    b.targetPoint = {c.x >> 16, 0, c.z >> 16};
    scaleNet(v, 0);
    at.x = h.x + signOf(h.x) * ONE;
    break;
  default:
    c.z = signOf(h.z) * planes.backGroundOut;
    c.y = 0;
    b.targetPoint = {c.x >> 16, 0, c.z >> 16};
    scaleNet(v, 2);
    at.z = h.z + signOf(h.z) * ONE;
    break;
  }
  p.pos[0] = at.x;
  p.pos[1] = at.y;
  p.pos[2] = at.z;
}

void Ball_checkInsideGoal(BallPath *path, BallSlot *slotp, int32_t *best, int *kind)
{
  BallPath &p = *path;
  BallSlot &slot = *slotp;
  const Measures m = measures(*Ball_record());
  const Seg s = segmentOf(p);
  const int32_t bz = iabs(s.b.z), az = iabs(s.a.z);
  if (bz >= planes.backTopIn) {
    // The back net is tested only for a ball that has already entered, during a celebration, or if
    // this tick started before the ball was wholly over the line.
    bool allowed = p.marker[BM_GOAL_ENTRY] >= 0 || Match_playState()->phase == PHASE_CELEBRATION || az < m.L + m.r;
    if (allowed && Ball_hitBack(s.a, s.b, 0, 1, best))
      *kind = 7;
  }
  if (bz < m.L)
    return;
  // The back, side and roof tests share *best, so the kind left at the end is that of the earliest
  // surface met.
  if (iabs(s.b.x) >= m.sideIn && Ball_hitSideInside(s.a, s.b, 1, best))
    *kind = 6;
  if (s.b.y >= m.roofIn && Ball_hitRoofInside(s.a, s.b, 1, best))
    *kind = 5;
  // Only the tick that carries the whole ball over the line is examined. The copy holds the
  // nearest contact so far, so a net or frame hit at 0.3 rules out a line crossing at 0.6.
  if (bz > m.L + m.r && m.L + m.r >= az) {
    int32_t copy = *best;
    if (Ball_hitGoalLine(s.a, s.b, &copy))
      Ball_noteGoalEntry(&p, &slot);
  }
}

// Derives the back planes from the pitch and the ball's radius. They are stored, not recomputed
// per test, so this has to run again whenever either changes.
void Goal_initCollision()
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t r = Ball_record()->radius << 16;
  const int32_t L = g.halfLength << 16, dG = g.netDepth << 16, dT = g.netTopDepth << 16;
  int32_t c = r, d = r;
  if (dG != dT) {
    int32_t a = MATH_atan2fine(((g.barThickness >> 1) + g.goalHeight) << 16, dG - dT);
    int32_t s, k;
    MATH_sincosfine(a / 2, &s, &k);
    int32_t t = MATH_div(s, k);
    // The ball's contact with a slanted net shifts with the half angle. For a 60 degree slope and
    // a radius of 10, tan 30 is 0.577, so d is 17.3 where the net narrows to the ground and c is
    // 5.8. An upright net gives the plain radius for both.
    d = Fix_mul(r, MATH_recip(t));
    c = Fix_mul(r, t);
  }
  planes.backGroundIn = (L + dG) - d;
  planes.backGroundOut = (L + dG) + c;
  planes.backTopIn = (L + dT) - c;
  planes.backTopOut = (L + dT) + c;
}

int Fix_safeRatio(int32_t a, int32_t b, int32_t *t)
{
  if (a == 0)
    return 0;
  // Refuses a quotient of 32768 or more, which does not fit 16.16: for a = 1/256 the limit on b is
  // 128.0. The 64-bit shift keeps the comparison itself from overflowing.
  if (iabs(a) < ONE && int64_t(iabs(b)) >= (int64_t(iabs(a)) << 15))
    return 0;
  *t = MATH_div(b, a);
  return 1;
}

// Solves a*t + c*u = e and b*t + d*u = f for t; u is not returned. A zero determinant means
// parallel lines. With a = 0, b = 20, c = 92, d = -40, e = -46 and f = 30, the determinant is
// -1840 and t = -920 / -1840 = 0.5.
int Fix_solve2x2(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t *t)
{
  int32_t den = Fix_mul(a, d) - Fix_mul(b, c);
  if (den == 0)
    return 0;
  *t = MATH_div(Fix_mul(e, d) - Fix_mul(f, c), den);
  return 1;
}

// Gives the earlier crossing of a circle centred at (cx, cz) from the start; r2 is a whole number,
// the rest 16.16. For a centre 10 ahead, a movement of 20 and a radius of 5, vv is 400, the root
// is 100 and t = (200 - 100) / 400 = 0.25.
int Fix_solveQuadratic(int32_t cx, int32_t cz, int32_t vx, int32_t vz, int32_t r2, int32_t *t)
{
  int32_t vv = Fix_mul(vx, vx) + Fix_mul(vz, vz);
  if (vv == 0)
    return 0;
  int32_t q = Fix_mul(vz, cx) - Fix_mul(vx, cz);
  // Both products drop to whole numbers here, which is why the root is shifted back by 16 below. A
  // negative value means that the path misses the circle.
  int64_t disc = int64_t(Fix_mul(vv, r2)) - int64_t(Fix_mul(q, q >> 16));
  if (disc < 0)
    return 0;
  uint32_t root = MATH_isqrt(disc > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(disc));
  *t = MATH_div(Fix_mul(vx, cx) + Fix_mul(vz, cz) - int32_t(root << 16), vv);
  return 1;
}

void Ball_collideGoals(BallRecord *ball, BallPath *path, BallSlot *slotp)
{
  BallRecord &b = *ball;
  BallPath &p = *path;
  BallSlot &slot = *slotp;
  const int32_t T = p.predictedTicks;
  const PitchGeometry &g = *Pitch_geometry();
  const Measures m = measures(b);

  // Runs before the ground and the goal change pos, so the crossing is judged on the free movement
  // of the tick. The bands are 142.0 and 90.0.
  passHeight(p, slot, 0x8E0000, BS_PASS_142, p.passes142, b.headHeightTick, b.headHeightPoint);
  passHeight(p, slot, 0x5A0000, BS_PASS_90, p.passes90, b.chestHeightTick, b.chestHeightPoint);

  if (p.pos[1] < 0) {
    slot.flags |= BS_BOUNCE;
    p.pos[1] = 0;
    p.vel[1] = Fix_mul(-p.vel[1], b.bounceRestitution);
    p.vel[0] = Fix_mul(p.vel[0], b.bounceFriction);
    p.vel[2] = Fix_mul(p.vel[2], b.bounceFriction);
    // Bounces slower than 0.75 are dropped, otherwise the ball would go on with ever smaller hops.
    if (p.vel[1] < 0xC000)
      p.vel[1] = 0;
    if (p.marker[BM_FIRST_BOUNCE] < 0) {
      p.marker[BM_FIRST_BOUNCE] = int16_t(T);
      // The first bounce becomes the ball's target and arrival, except for a long push, which
      // keeps the values it already has.
      if (!(b.flags & BF_LONG_PUSH)) {
        b.targetPoint = {p.pos[0] >> 16, 0, p.pos[2] >> 16};
        b.arrivalTick = T;
        Fix_vectorApprox(b.position, b.targetPoint, &b.landingVector);
      }
    }
    p.bounces.add(T);
  }

  if (p.netMode == 2) {
    Ball_netResponse(&p);
  } else {
    int32_t best = 65537;
    int kind = 0;
    const Seg s = segmentOf(p);
    const int32_t ax = iabs(s.a.x), bx = iabs(s.b.x), az = iabs(s.a.z), bz = iabs(s.b.z);
    const int32_t ten = 10 * ONE;
    // A predicate with two limits needs one end of the movement inside both. Two separate calls
    // may be met by different ends, so they also cover a movement that spans the whole range.
    auto either = [](int32_t u, int32_t w, auto pred) { return pred(u) || pred(w); };
    const bool inBandZ =
        either(az, bz, [&](int32_t z) { return z >= m.L - m.P - m.r - ten && z <= m.L + m.r + ten; });
    if (inBandZ && either(ax, bx, [&](int32_t x) { return x <= m.w + m.P + m.r + ten; })) {
      if (either(ax, bx, [&](int32_t x) { return x >= m.w - m.r - ten; }) &&
          either(s.a.y, s.b.y, [&](int32_t y) { return y <= m.barY; }) && Ball_hitPost(s.a, s.b, &best))
        kind = 1;
      if (either(s.a.y, s.b.y, [&](int32_t y) { return y >= m.H - m.r - ten; }) &&
          either(s.a.y, s.b.y, [&](int32_t y) { return y <= m.H + m.B + m.r + ten; }) && Ball_hitBar(s.a, s.b, &best))
        kind = 2;
    }
    if (ax <= m.sideIn + 32 * ONE && az <= planes.backGroundIn && s.a.y <= m.roofIn)
      Ball_checkInsideGoal(&p, &slot, &best, &kind);
    if (either(az, bz, [&](int32_t z) { return z >= m.L; }) &&
        either(az, bz, [&](int32_t z) { return z <= planes.backGroundOut; }) &&
        either(ax, bx, [&](int32_t x) { return x <= m.sideOut; }) &&
        either(s.a.y, s.b.y, [&](int32_t y) { return y <= m.roofOut; })) {
      if (bz >= m.L && bx <= m.sideOut && Ball_hitSideOutside(s.a, s.b, 1, &best))
        kind = 9;
      if (Ball_hitRoofOutside(s.a, s.b, 1, &best))
        kind = 8;
      if (bz <= planes.backGroundOut &&
          Ball_hitBack(s.a, s.b, 1, 1, &best))
        kind = 10;
    }
    if (kind) {
      Ball_collideGoalZones(&b, &p, &slot, kind, s.at(best));
      // The contact moved the ball, so the cached absolute values have to follow; the line and
      // area tests below read the corrected position as well.
      p.absX = iabs(p.pos[0]);
      p.absZ = iabs(p.pos[2]);
    }
  }

  const int32_t x = iabs(p.pos[0]), z = iabs(p.pos[2]);
  if (z > m.L + m.r || x > (g.halfWidth << 16) + m.r) {
    slot.flags |= BS_OUT;
    if (p.marker[BM_FIRST_OUT] < 0)
      p.marker[BM_FIRST_OUT] = int16_t(T);
  }
  if (z > (g.penaltyAreaFrontZ << 16) && x < (g.halfPenaltyAreaWidth << 16)) {
    slot.flags |= BS_PENALTY_AREA;
    if (p.marker[BM_PENALTY_AREA] < 0)
      p.marker[BM_PENALTY_AREA] = int16_t(T);
  }
  if (z > (g.goalAreaFrontZ << 16) && x < (g.halfGoalAreaWidth << 16)) {
    slot.flags |= BS_GOAL_AREA;
    if (p.marker[BM_GOAL_AREA] < 0)
      p.marker[BM_GOAL_AREA] = int16_t(T);
  }
  // A tick without a new contact inherits the zone of the previous one, so the zone stays visible
  // in the forecast after the release, while the hold flag goes with mode 2 only.
  if (p.netMode != 0 && !(slot.flags & BS_ZONES)) {
    slot.flags |= p.prevSlotFlags & BS_ZONES;
    if (p.netMode == 2)
      slot.flags |= BS_NET_HOLD;
  }
}

void Ball_collideGoalFrame(BallPath *path)
{
  BallPath &p = *path;
  const BallRecord &b = *Ball_record();
  const Measures m = measures(b);
  int32_t *v = p.vel;
  const int zone = p.netZone;
  const Point3 ball{p.pos[0], p.pos[1], p.pos[2]};
  const Point3 &ref = p.netReference;

  // Release: a segment from an anchor behind the net surface to the ball no
  // longer crosses the surface once the ball has come back out of it.
  Point3 q{0, 16 * ONE, signOf(ref.z) * (planes.backTopIn - 16 * ONE)};
  bool test = true;
  if (zone == 4) {
    int32_t cap = m.roofIn - 16 * ONE;
    // At the ball's own height the segment is level, so the slanted net is judged where the ball
    // is.
    q.y = ball.y < cap ? ball.y : cap;
    test = iabs(ball.z) < planes.backGroundIn + 16 * ONE;
  } else if (zone == 5) {
    q.y = m.roofOut + 16 * ONE;
  } else if (zone == 6 || zone == 7) {
    q.x = signOf(ref.x) * (m.sideOut + 16 * ONE);
  } else if (zone == 8) {
    q.z = signOf(ref.z) * (planes.backGroundOut + 16 * ONE);
  }
  if (test) {
    const Seg s{q, ball};
    int32_t best = 65537;
    bool meets;
    switch (zone) {
    case 1: meets = Ball_hitRoofInside(s.a, s.b, 0, &best); break;
    case 2:
    case 3: meets = Ball_hitSideInside(s.a, s.b, 0, &best); break;
    case 4: meets = Ball_hitBack(s.a, s.b, 0, 0, &best); break;
    case 5: meets = Ball_hitRoofOutside(s.a, s.b, 0, &best); break;
    case 6:
    case 7: meets = Ball_hitSideOutside(s.a, s.b, 0, &best); break;
    default: meets = Ball_hitBack(s.a, s.b, 1, 0, &best); break;
    }
    if (!meets) {
      // The release only changes the state; the damping and pull below still act in this call.
      p.netMode = 1;
      p.netCountdown = 60;
    }
  }

  if (zone != 5) {
    for (int a = 0; a < 3; a++)
      v[a] = Fix_mul(v[a], 0xC000);
    // The pull may not speed the damped ball up past 16.0.
    const int32_t before = Fix_approxLength(v[0], v[2]);
    int32_t d[3] = {p.netContact.x - ball.x, p.netContact.y - ball.y, p.netContact.z - ball.z};
    uint32_t sum = 0;
    for (int32_t c : d) {
      int64_t w = c >> 16;
      int64_t add = w * w;
      sum = uint32_t(sum + add > 0xFFFFFFFFll ? 0xFFFFFFFFll : sum + add);
    }
    int32_t n = int32_t(MATH_isqrt(sum));
    // The pull is 0.8 per tick towards the contact point from any distance of 5 or more. Closer in
    // it fades, 2 units away giving 0.32, so the ball settles, and n is never zero.
    if (n < 5)
      n = 5;
    int32_t f = MATH_div(52428, n << 16);
    for (int a = 0; a < 3; a++)
      v[a] += Fix_mul(d[a], f);
    int32_t after = Fix_approxLength(v[0], v[2]);
    // Only horizontal speed gained from the pull is cut; a ball that was faster before it and is
    // slowing down is left alone.
    if (after > before && after > 16 * ONE) {
      int32_t s, c;
      MATH_sincos(MATH_atan2(v[0], v[2]), &s, &c);
      v[0] = Fix_mul(16 * ONE, s);
      v[2] = Fix_mul(16 * ONE, c);
    }
    return;
  }

  // The ball on the roof of the net.
  if (Fix_mul(v[0], v[0]) + Fix_mul(v[2], v[2]) > 64 * ONE && v[1] < 0) {
    // A fast landing, over 8.0 horizontally, hops off: falling at 4 gives 1.2, raised to the
    // minimum of 3, while the horizontal speed drops to a fifth.
    v[1] = MATH_clamp(Fix_mul(-v[1], 19660), 3 * ONE, 5 * ONE);
    v[0] = Fix_mul(v[0], 13107);
    v[2] = Fix_mul(v[2], 13107);
    return;
  }
  const int32_t c = m.roofOut - ball.y;
  const int32_t sz = signOf(ball.z);
  const int32_t e = sz * planes.backTopOut - ball.z, f = sz * m.L - ball.z;
  const int32_t span = planes.backTopOut - m.L;
  // The net is treated like a string from the goal line to the back edge; sag is how much longer
  // the way over the ball is than the straight span. With a span of 60 and the ball 20 down in the
  // middle it is 12.1, above the tenth of 6.
  int32_t sag = MATH_sqrtfix(Fix_mul(e, e) + Fix_mul(c, c)) + MATH_sqrtfix(Fix_mul(f, f) + Fix_mul(c, c)) - span;
  if (sag > Fix_mul(span, 6553)) {  // a tenth of the roof's depth
    // The normal halves the angle between the directions to the two edges; in the middle they
    // cancel and it points straight up. Angles have 1024 steps per turn, so the sum is brought to
    // -512..511 before halving. Left at 1000 it would give 500, almost straight down, instead of
    // -12.
    int32_t sum = (MATH_atan2(e, c) + MATH_atan2(f, c)) & 1023;
    if (sum >= 512)
      sum -= 1024;
    int32_t half = sum >> 1;
    Point3 N{0, MATH_cos(half), MATH_sin(half)};
    int32_t avy = iabs(v[1]);
    // Below 2.0 the ball springs either way with 0.98 of its speed; a faster one is turned only
    // while falling, with 0.3, so that a ball already thrown up gets away. Almost no vertical
    // speed, 0.005 or less, is replaced by a small lift of 0.185.
    if (avy > 326) {
      if (avy < 2 * ONE)
        Ball_reflect(&p, N, 64225);
      else if (v[1] < 0)
        Ball_reflect(&p, N, 19660);
    } else {
      v[0] = v[1] = v[2] = 0;
      v[1] = 12124;
    }
  }
  if (iabs(ball.x) > m.sideOut)
    v[0] = -v[0];
}
