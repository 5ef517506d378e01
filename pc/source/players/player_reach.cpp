// Reach geometry; see the header.
#include "pc/source/players/player_reach.h"

#include <cstdlib>

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/keeper.h"

namespace {

int32_t headingTo(const Point3 &from, const Point3 &to) { return MATH_atan2(to.x - from.x, to.z - from.z); }
bool same(const Point3 &a, const Point3 &b) { return a.x == b.x && a.z == b.z; }
int64_t squared(int64_t v) { return v * v; }
int64_t squaredDistance(const Point3 &a, const Point3 &b) { return squared(a.x - b.x) + squared(a.z - b.z); }

} // namespace

int32_t Player_interceptPoint(const Point3 &runner, int32_t speed, const Point3 &point, int32_t vx, int32_t vz,
                              int32_t boundX, int32_t boundZ, Point3 *out)
{
  const int32_t s = speed >> 16, wx = vx >> 16, wz = vz >> 16;
  *out = Point3{point.x, 0, point.z};
  int32_t r = 10000;
  for (int32_t n = 1; n < 180; n++) {
    out->x += wx;
    out->z += wz;
    if (std::abs(out->x) > boundX || std::abs(out->z) > boundZ)
      return -1;
    const int32_t rn = Player_reciprocal(n);
    // The speed that takes him to the point's place at tick n.
    const int32_t u = Fix_approxLength(Fix_mul(point.x - runner.x, rn) + wx, Fix_mul(point.z - runner.z, rn) + wz);
    if (s >= u && u >= r)
      return n;
    r = u;
  }
  return -1;
}

void Player_leadVector(const PlayerObject *p, int32_t length, int32_t heading, PlaneVector *out)
{
  int32_t l = length < 32 ? length : 32;
  if (p->boostTicks != 0 && !p->boostExhausted)
    l *= 2;
  Fix_polarVector(l, heading, out);
}

int Player_pointSide(const PlayerObject *p, const Point3 &point)
{
  const Point3 at = Player_position(p);
  if (same(at, point))
    return 1;
  return ((headingTo(at, point) - p->loco.heading) & 1023) > 512;
}

int Player_relativeDirection(const PlayerObject *p, const PlayerObject *other, const int32_t *heading)
{
  const int32_t h = heading ? *heading : PlayerPair_angle(p, other);
  const int32_t a = Loco_fold(h - p->loco.heading);
  if (std::abs(a) < 128)
    return 0;
  if (std::abs(a) > 384)
    return 1;
  return a <= 0 ? 2 : 3;
}

void Player_runUpPoint(const PlayerObject *p, int32_t distance, int32_t direction, int32_t rootAngle,
                       const Point3 &target, int32_t dx, int32_t dz, const Point3 *face, Point3 *out)
{
  int32_t f;
  if (face)
    f = same(*face, target) ? 0 : headingTo(target, *face);
  else if (dx || dz)
    f = MATH_atan2(dx, dz);
  else
    f = headingTo(target, Pitch_geometry()->goalCentre[p->team ? p->team->end & 1 : 0]);
  const int32_t s = face ? 0 : Loco_fold(direction - rootAngle);
  f += s + 512;
  if (Match_settings()->optionBits & (1u << 14))
    f += 512;
  Fix_pointBehindAngle(target, distance, Loco_fold(f), out);
  out->y = 0;
}

void Player_alignStrike(const PlayerObject *p, int32_t id, const Point3 &target, int32_t dx, int32_t dz,
                        const Point3 *face, Point3 *out)
{
  const int32_t root = Animate_rootAngleAt(id, 0);
  int32_t d = 0, dir = 0;
  Animate_measureSpan(id, 0, AF_STRIKE, 0, 1, &d, &dir);
  Player_runUpPoint(p, d, dir, root, target, dx, dz, face, out);
}

int Animate_predictEndPoint(int32_t id, const Point3 &start, const Point3 &target, int32_t dx, int32_t dz,
                            Point3 *out)
{
  int32_t d1, a1, d2, a2;
  if (Animate_measureSpan(id, 0, AF_STRIKE, 0, 1, &d1, &a1) < 0 || Animate_measureSpan(id, 0, AF_END, 0, 1, &d2, &a2) < 0)
    return 0;
  const Point3 s{start.x + dx, 0, start.z + dz};
  int32_t h;
  if (!same(s, target))
    h = headingTo(s, target);
  else if (dx || dz)
    h = headingTo(start, target);
  else
    h = start.z > 0 ? 512 : 0;
  Fix_pointAtAngle(s, d2, h + a2 - a1, out);
  out->y = 0;
  return 1;
}

int Player_chooseReachAnimation(const PlayerObject *p, const PlayerObject *rival, ReachCandidate *c, int count,
                                int32_t *tick, Point3 *ballOut, int32_t *waitOut, Point3 *pointOut, int32_t *idOut)
{
  if (!c || count <= 0)
    return -1;
  for (int i = 0; i < count; i++) {
    ReachCandidate &k = c[i];
    k.dropped = 0;
    k.strikeHeight = Animate_ballHeightAt(k.animId, AF_STRIKE);
    k.rootAngle = Animate_rootAngleAt(k.animId, 0);
    k.ticksToStrike = Animate_measureSpan(k.animId, 0, AF_STRIKE, 0, 1, &k.spanDistance, &k.spanDirection);
    if (k.ticksToStrike < 0)
      return -1;
  }
  const Point3 at = Player_position(p);
  for (*tick = 5; *tick <= 960; *tick += 5) {
    if (!Ball_predictPosition(*tick, 0, ballOut))
      return -1;
    if (ballOut->y >= 142)
      continue;
    Point3 v;
    if (!Ball_predictVelocity(*tick, 0, &v))
      return -1;
    bool any = false;
    for (int i = 0; i < count; i++) {
      ReachCandidate &k = c[i];
      if (k.dropped)
        continue;
      any = true;
      k.usable = 0;
      if (*tick < k.ticksToStrike)
        continue;
      if (rival && rival != p) {
        const Point3 ra = Player_position(rival);
        const int64_t g = Loco_reachableDistance(&rival->loco, rival->loco.sprintSpeed, headingTo(ra, *ballOut),
                                                 *tick, 1, 1);
        const int64_t q = squaredDistance(ra, *ballOut);
        if (q < squared(k.rivalNear + g)) {
          k.dropped = 1;
          continue;
        }
        if (q > squared(k.rivalFar + g))
          continue;
      }
      if (k.apexCheck) {
        int32_t apex;
        if (!Ball_predictApexHeight(*tick, 0, &apex)) {
          k.dropped = 1;
          continue;
        }
        if ((apex >> 16) >= k.apexLimit)
          continue;
      }
      if (std::abs(ballOut->y - k.strikeHeight) >= 25)
        continue;
      Player_runUpPoint(p, k.spanDistance, k.spanDirection, k.rootAngle, *ballOut, v.x, v.z,
                        k.faceVelocity ? nullptr : &at, &k.runUpPoint);
      const int64_t reach = Loco_reachableDistance(&p->loco, p->loco.sprintSpeed, headingTo(at, k.runUpPoint),
                                                   *tick - k.ticksToStrike, 1, 1);
      if (squaredDistance(at, k.runUpPoint) > squared(reach))
        continue;
      if (k.onPitchOnly && !Pitch_isOnPitch(k.runUpPoint))
        continue;
      const bool hands = p->formationSlot == 0 && Keeper_mayHandleAt(p, *ballOut);
      if ((k.needHands && !hands) || (k.noHands && hands))
        continue;
      k.usable = 1;
      *waitOut = *tick - k.ticksToStrike;
      *pointOut = k.runUpPoint;
      *idOut = k.animId;
      return i;
    }
    if (!any)
      return -1;
  }
  return -1;
}

int Player_reachableTowards(const PlayerObject *p, const Point3 &target, const Point3 &face, int32_t budget,
                            Point3 *out, int32_t *outHeading)
{
  const Point3 at = Player_position(p);
  if (same(at, target)) {
    *out = Point3{target.x, 0, target.z};
    if (!same(target, face))
      *outHeading = headingTo(target, face);
    return 1;
  }
  PlaneVector v;
  Fix_vectorExact(at, target, &v);
  const int32_t c = MATH_cos(std::abs(Loco_fold(p->loco.direction - MATH_atan2(v.dx, v.dz))));
  const int32_t ratio = MATH_div(p->loco.velocity.length, 12 << 16);
  budget += Fix_mul(Fix_mul(budget << 16, ratio), c) >> 16;
  if (budget < 0)
    budget = 0;
  const int32_t g = v.length > 0 ? MATH_div(v.length < budget ? v.length : budget, v.length) : 0x10000;
  *out = Point3{at.x + Fix_mul(g, v.dx), 0, at.z + Fix_mul(g, v.dz)};
  *outHeading = same(*out, face) ? 0 : headingTo(*out, face);
  return g > 64224;
}

int Player_canTouchPoint(PlayerObject *p, const Point3 &point, int32_t distance, int32_t height)
{
  Point3 b;
  Animate_ballPoint(&p->anim, &b);
  return std::abs(b.y - point.y) <= height && Fix_approxLength(b.x - point.x, b.z - point.z) <= distance;
}

void Player_predictPosition(const PlayerObject *p, int32_t ticks, Point3 *out)
{
  *out = Point3{p->loco.posX + (Fix_mul(ticks << 16, p->loco.velocity.dx) >> 16), 0,
                p->loco.posZ + (Fix_mul(ticks << 16, p->loco.velocity.dz) >> 16)};
}

int Player_canReachLandingPoint(const PlayerObject *p)
{
  const BallRecord &b = *Ball_record();
  if (b.chestHeightTick < 0)
    return 0;
  const int32_t t = b.chestHeightTick - b.flightTime;
  if (t <= 5)
    return 0;
  PlaneVector v;
  Fix_vectorExact(b.chestHeightPoint, Player_position(p), &v);
  return v.length < 12 * t + 64;
}

int Player_pointsWithin(const Point3 &a, const Point3 &b, int32_t distance)
{
  return MATH_length(a.x - b.x, a.z - b.z) < distance;
}

int Player_detourPassed(const Point3 &p, const Point3 &p1, const Point3 &p2, const Point3 &t)
{
  if (same(p, t))
    return 0;
  const int32_t c = headingTo(p, t), d = headingTo(p, p1), e = headingTo(p, p2);
  return ((c - d) & 1023) > 512 || ((e - c) & 512) != 0;
}

int Player_detourBlockedAhead(const Point3 &p, const Point3 &centre, int32_t r, const Point3 &t)
{
  if (Fix_approxLength(t.x - centre.x, t.z - centre.z) <= r)
    return 0;
  return std::abs(Loco_fold(headingTo(centre, t) - headingTo(centre, p))) < 256;
}

int Player_detourBlockedSide(const Point3 &p, const Point3 &centre, int32_t r, const Point3 &t)
{
  if (Fix_approxLength(t.x - centre.x, t.z - centre.z) <= r)
    return 0;
  return std::abs(Loco_fold(headingTo(centre, t) - headingTo(centre, p))) >= 256;
}

int Player_detourBetween(const Point3 &, const Point3 &centre, const Point3 &p1, const Point3 &p2, const Point3 &t)
{
  const int32_t c = headingTo(centre, t);
  return Loco_fold(headingTo(centre, p1) - c) < 0 && Loco_fold(headingTo(centre, p2) - c) > 0;
}

void Player_detourPickTangent(const Point3 &centre, const Point3 &p, const Point3 &p1, const Point3 &p2,
                              Point3 *t)
{
  *t = ((headingTo(centre, p) - headingTo(centre, *t)) & 512) ? p1 : p2;
  t->y = 0;
}

void Player_detourEdgePoint(const Point3 &p, const Point3 &centre, int32_t radius, Point3 *t)
{
  const int32_t h = same(*t, centre) ? headingTo(centre, p) : headingTo(centre, *t);
  Fix_pointAtAngle(centre, radius, h, t);
  t->y = 0;
}

int Player_detourAround(const PlayerObject *player, const Point3 &centre, int32_t radius, Point3 *t)
{
  const int32_t r = radius - 8;
  const Point3 p = Player_position(player);
  const int32_t b = headingTo(centre, p);
  if (Player_pointsWithin(p, centre, r)) {
    if (!same(p, *t) && std::abs(Loco_fold(headingTo(p, *t) - Loco_fold(b + 512))) >= 256)
      return 0;
    Fix_pointAtAngle(centre, radius, b, t);
    t->y = 0;
    return 1;
  }
  Point3 p1, p2;
  Fix_circleTangentPoints(centre, r, p, &p1, &p2);
  if (Player_detourPassed(p, p1, p2, *t) || Player_detourBlockedAhead(p, centre, r, *t))
    return 0;
  if (Player_detourBlockedSide(p, centre, r, *t) || Player_detourBetween(p, centre, p1, p2, *t))
    Player_detourPickTangent(centre, p, p1, p2, t);
  else
    Player_detourEdgePoint(p, centre, radius, t);
  return 1;
}

void Player_dribbleTouch(PlayerObject *p)
{
  const PitchGeometry &g = *Pitch_geometry();
  AnimController &a = p->anim;
  const int32_t id = a.record ? a.record->id : ANIM_NEUTRAL;
  const Point3 at = Player_position(p);
  BallRecord &b = *Ball_record();
  int32_t d = 0, dir = 0;
  if (std::abs(p->loco.posZ) < g.halfLength - 320 && std::abs(p->loco.posX) < g.halfWidth - 320) {
    // A clip without an action window has no touch to measure: the ball
    // rolls on (passing it to his own position would kick it backwards).
    const int32_t n = Animate_measureSpan(id, 0, AF_WINDOW, 0, 1, &d, &dir);
    if (n >= 0) {
      Point3 to;
      Fix_pointAtAngle(at, d, a.baseAngle + dir, &to);
      to.y = 0;
      Ball_kickGroundPass(p, to, n < 1 ? 1 : n, 2);
    }
  } else {
    // Near the lines the ball is slowed to his pace and he slides to it.
    const int32_t half = p->loco.runSpeed / 2;
    const int32_t v = p->loco.velocity.length < half ? p->loco.velocity.length : half;
    if (v < b.speed)
      Ball_pushAtHeading(p, b.rollHeading, v);
    const int32_t n = Animate_measureSpan(id, 0, AF_WINDOW, 0, 1, &d, &dir);
    Point3 ball;
    if (n > 0 && Ball_predictPosition(n, !(a.ctrlFlags & AC_CYCLE), &ball)) {
      Fix_pointAtAngle(ball, d, dir + a.baseAngle - 512, &ball);
      Animate_setSlide(&a, ball.x - at.x, ball.z - at.z, n);
    }
  }
  if (b.owner == p)
    b.dribbler = p;
}

int Player_sidestepTouch(PlayerObject *p)
{
  const bool cycle = p->anim.ctrlFlags & AC_CYCLE;
  if (p->loco.velocity.length < 0x18000 && Ball_record()->speed == 0 && cycle)
    return 1;
  if (cycle && Animate_playVariant(&p->anim, 0, p->loco.heading))
    Player_dribbleTouch(p);
  Player_runTo(p, Player_position(p));
  return 0;
}
