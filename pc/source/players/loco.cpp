// Locomotion and steering; see the header.
#include "pc/source/players/loco.h"

#include <cstdlib>

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/players/animctl.h"

namespace {

// Speed caps of the forward, sideways and backwards gaits.
constexpr int32_t kGaitCap[3] = {0xC0000, 0x50000, 0x50000};
// {lower, upper} offset-angle thresholds chosen by the current gait.
constexpr int32_t kGaitLimits[3][2] = {{171, 455}, {114, 455}, {114, 398}};
// 12 units a tick in 16.16, the same as the forward gait's cap; speeds measured from root motion
// are cut to it.
constexpr int32_t kMaxSpeed = 0xC0000;
// Bits of moveFlags that Loco_update copies into stepFlags. Bit 0, MV_FOLLOW_DIRECTION, is the one
// Loco_isTurnDone reads back.
constexpr uint32_t kStepCopyMask = 0x5010009;

Point3 wholePosition(const LocoRecord *l) { return Point3{l->posX, 0, l->posZ}; }

// Adding half a sector centres sector 0 on heading 0: -64..63 give 0, 64 gives 1 and -65 wraps
// round to 7.
int32_t octantOf(int32_t heading) { return ((heading + 64) & 1023) >> 7; }

// Keeps both forms of the position equal. The shift rounds down and the fraction stays positive,
// so -0.5 is stored as posX -1 with fracX 0x8000, and pos * 65536 + frac gives fixX back.
void setFixPosition(LocoRecord *l, int32_t fx, int32_t fz)
{
  l->fixX = fx;
  l->fixZ = fz;
  l->posX = fx >> 16;
  l->fracX = fx & 0xFFFF;
  l->posZ = fz >> 16;
  l->fracZ = fz & 0xFFFF;
}

void setWholePosition(LocoRecord *l, int32_t x, int32_t z) { setFixPosition(l, x * 65536, z * 65536); }

// Measures from whole units. The bearing is left to Loco_headingToTarget, so whoever moves the
// body or the goal must also clear LF_GOAL_HEADING or a stale angle is used.
void refreshToGoal(LocoRecord *l)
{
  Fix_vectorApprox(wholePosition(l), *l->goal, &l->toGoal);
}

void refreshToBall(LocoRecord *l)
{
  // Saved before toBall is overwritten, so it holds the distance found by the previous call.
  l->lastBallDistance = l->toBall.length;
  Fix_vectorApprox(wholePosition(l), Ball_record()->position, &l->toBall);
  l->toBall.heading = Loco_fold(MATH_atan2(l->toBall.dx, l->toBall.dz));
}

// posY and fracY from the height of the animation root, 80 units above the feet.
void updateHeight(LocoRecord *l)
{
  int32_t h = 0;
  if (l->animCtl && l->animCtl->motion)
    h = Motion_getRootHeight(l->animCtl->motion) - 0x500000;
  // A root lower than 80 units counts as standing on the ground; so does a record with no
  // controller or motion.
  if (h < 0)
    h = 0;
  l->posY = h >> 16;
  l->fracY = h & 0xFFFF;
  l->fixY = 0;
}

// The limit must not be negative: clampAbs(0, -3) would give -3. Loco_applyRootMotion floors its
// limit at 0 for this reason.
int32_t clampAbs(int32_t v, int32_t limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// Distance (16.16) covered in T while the speed goes from s to cap at the
// rate, reaching it after tChange, then at cap.
int32_t changingDistance(int32_t s, int32_t cap, int32_t tChange, int32_t rate, bool slowing, int32_t T)
{
  int32_t sum = 0;
  // The time runs out before the cap is reached, so the average of the first and last speed covers
  // all of T.
  if (tChange >= T) {
    const int32_t v = slowing ? s - Fix_mul(rate, T) : s + Fix_mul(rate, T);
    if (s >= LOCO_SLOW || v >= LOCO_SLOW)
      sum += Fix_mul((s + v) >> 1, T);
  } else {
    // From rest to 4 units a tick in 8 ticks, with T 20 ticks: 2 * 8 while speeding up, then 4 *
    // 12 at the cap, 64 units. A stretch that is below LOCO_SLOW at both ends adds nothing, as
    // Loco_speedStep stands the body still there.
    if (s >= LOCO_SLOW || cap >= LOCO_SLOW)
      sum += Fix_mul((s + cap) >> 1, tChange);
    if (cap >= LOCO_SLOW)
      sum += Fix_mul(cap, T - tChange);
  }
  return sum;
}

} // namespace

// Masking also wraps negative angles. 513 becomes -511, while 512 and -512 both become 512, so a
// half turn has one form and folded angles can be compared with ==.
int32_t Loco_fold(int32_t angle)
{
  int32_t a = angle & 1023;
  return a > 512 ? a - 1024 : a;
}

int32_t Loco_fixMul(int32_t a, int32_t b) { return Fix_mul(a, b); }

// The thresholds depend on the present gait so that it does not flicker near a boundary. At 150 a
// forward runner stays forward and a sideways one stays sideways; at 420 a sideways runner stays
// sideways and a backwards one backwards. A gait out of range uses the forward row.
int32_t Loco_gaitFor(int32_t gait, int32_t offsetAngle)
{
  const int32_t *t = kGaitLimits[gait < 0 || gait > 2 ? 0 : gait];
  return offsetAngle <= t[0] ? 0 : offsetAngle <= t[1] ? 1 : 2;
}

void Loco_init(LocoRecord *loco, AnimController *controller, const Point3 &at)
{
  *loco = LocoRecord{};
  setWholePosition(loco, at.x, at.z);
  loco->goal = &loco->target;
  // The cleared target is (0, 0), so a start at that point would look unchanged and Loco_setTarget
  // would return before measuring toGoal.
  loco->locoFlags = LF_REAIM;
  Loco_setTarget(loco, at);
  loco->octant = octantOf(0);
  loco->animCtl = controller;
  if (controller)
    controller->loco = loco;
  refreshToBall(loco);
  // refreshToBall has just saved the cleared length, 0; this makes the first distance and the last
  // one equal.
  loco->lastBallDistance = loco->toBall.length;
}

// Works out the bearing on first use and caches it until the body or goal moves. Within 8 units
// the bearing is too coarse to steer by, so the current heading is returned and not cached.
int32_t Loco_headingToTarget(LocoRecord *l)
{
  if (l->locoFlags & LF_GOAL_HEADING)
    return l->toGoal.heading;
  if (l->toGoal.length < 8)
    return l->heading;
  l->toGoal.heading = Loco_fold(MATH_atan2(l->toGoal.dx, l->toGoal.dz));
  l->locoFlags |= LF_GOAL_HEADING;
  return l->toGoal.heading;
}

// Turns the direction of travel towards the goal first, then the body towards its reference, and
// derives offset angle and gait from the two. Returns 1 when the goal lies so far outside the
// possible turn that Loco_speedStep should brake.
int Loco_turnStep(LocoRecord *l, int32_t ticks)
{
  const int32_t speed = l->velocity.length;
  const bool slow = speed < LOCO_SLOW;
  const int32_t g = Loco_headingToTarget(l);
  const int32_t oldDirection = l->direction, oldHeading = l->heading;
  int overshoot = 0;
  l->turnStep = 0;
  if (l->direction != g) {
    // Almost at rest there is no momentum to bend, so the direction jumps straight to the goal.
    if (slow) {
      l->direction = g;
    } else {
      int32_t d = Loco_fold(g - l->direction);
      // The flags force the sense of the turn even if it is the long way round: 100 with
      // MV_TURN_NEGATIVE becomes -924.
      if (l->moveFlags & MV_TURN_NEGATIVE) {
        if (d > 0)
          d -= 1024;
      } else if (l->moveFlags & MV_TURN_POSITIVE) {
        if (d < 0)
          d += 1024;
      } else if (std::abs(d) > 455) {
        // Close to a reversal both ways round are about equally long, so he turns through the side
        // he is to face. With d -480 and facing 50 to the positive side, d becomes 544.
        const int32_t f = Loco_fold(l->facing - l->direction);
        if (f > 0 && d < 0)
          d += 1024;
        else if (f < 0 && d > 0)
          d -= 1024;
      }
      // The whole turn still wanted, stored before it is cut to this step's limit.
      l->turnStep = d;
      // The faster he runs, the wider he turns. With turnAbility 0 at 8 units a tick the rate is
      // 6, so 2 ticks allow 12; a wanted turn of 40 moves him 12 and reports overshoot, because
      // the remaining 28 exceeds 4 * 6.
      const int32_t rate = l->turnAbility + 14 - (speed >> 16);
      int32_t limit = rate * ticks;
      if (l->moveFlags & MV_SLOW_TURN) {
        // Half the turn but at least 2, so a slow turn still makes progress. This branch does not
        // report overshoot.
        limit = limit >> 1 > 2 ? limit >> 1 : 2;
        d = clampAbs(d, limit);
      } else if (d > limit) {
        overshoot = d - limit > 4 * rate;
        d = limit;
      } else if (d < -limit) {
        overshoot = d + limit < -4 * rate;
        d = -limit;
      }
      l->direction = Loco_fold(l->direction + d);
    }
    // The root angles follow the steered ones, so root motion carries on from here without a jump.
    l->rootDirection = l->direction;
  }
  // At running speed with the flag set the body lines up with its travel; otherwise it turns to
  // the requested facing, which may mean running sideways or backwards.
  const int32_t reference = (l->moveFlags & MV_FOLLOW_DIRECTION) && !slow ? l->direction : l->facing;
  int32_t e = Loco_fold(reference - l->heading);
  if (e != 0) {
    int32_t limit2 = (l->turnAbility + 14) * ticks;
    if (l->moveFlags & MV_SLOW_TURN)
      limit2 >>= 1;
    // The direction has already jumped to the goal, so the turn to report is the body's.
    if (slow)
      l->turnStep = e;
    e = clampAbs(e, limit2);
    l->heading = Loco_fold(l->heading + e);
    l->rootHeading = l->heading;
    l->octant = octantOf(l->heading);
  }
  if (l->direction != oldDirection || l->heading != oldHeading) {
    const int32_t o = Loco_fold(l->direction - l->heading);
    l->offsetAngle = std::abs(o);
    const int32_t gait = Loco_gaitFor(l->gait, l->offsetAngle);
    const uint32_t side = gait == 1 && o < 0 ? uint32_t(LF_SIDE_LEFT) : 0u;
    // A change of gait, or of side within the sideways gait, is flagged to the animation
    // controller. The comparison needs the old values, so they are stored after it.
    if (gait != l->gait || side != (l->locoFlags & LF_SIDE_LEFT)) {
      if (l->animCtl)
        l->animCtl->animFlags |= 0x80;
    }
    l->gait = gait;
    l->locoFlags = (l->locoFlags & ~LF_SIDE_LEFT) | side;
  }
  return overshoot;
}

// Narrows the speed cap, moves the speed towards it and advances the position along the direction.
// It uses the direction and gait left by Loco_turnStep, which therefore runs first.
void Loco_speedStep(LocoRecord *l, int32_t ticks, int overshoot)
{
  AnimController *c = l->animCtl;
  int32_t cap = l->speedCap;
  // Brakes for the final target but runs through a via-point. The cap is length / 32 + 1 units a
  // tick: 4 at 96 units away, and 0 within 8.
  if (!(l->locoFlags & LF_VIA) && l->toGoal.length < 160) {
    if (l->toGoal.length < 8)
      cap = 0;
    else {
      const int32_t near = ((l->toGoal.length << 16) >> 5) + 0x10000;
      cap = near < cap ? near : cap;
    }
  }
  if (overshoot && !(l->moveFlags & MV_KEEP_SPEED))
    cap = 0;
  const int32_t s = l->velocity.length;
  // Slow and not meant to speed up: he stops dead where he is instead of creeping.
  if (s < LOCO_SLOW && cap < LOCO_SLOW) {
    l->velocity.length = l->velocity.dx = l->velocity.dz = 0;
    if (c)
      Animate_driveFromLoco(c, l);
    updateHeight(l);
    return;
  }
  // If several of these flags are set, the tightest wins.
  if (l->moveFlags & MV_CAP_1_5)
    cap = cap < 0x18000 ? cap : 0x18000;
  else if (l->moveFlags & MV_CAP_4_0)
    cap = cap < 0x40000 ? cap : 0x40000;
  else if (l->moveFlags & MV_CAP_6_5)
    cap = cap < 0x68000 ? cap : 0x68000;
  int32_t top = l->runSpeed, rate = l->accel;
  if (l->moveFlags & MV_SPRINT) {
    top = l->sprintSpeed;
    rate = l->sprintAccel;
  }
  if (l->moveFlags & MV_TURN_FACTOR)
    top = Fix_mul(top, l->turnFactor);
  cap = cap < top ? cap : top;
  if (l->moveFlags & MV_FOLLOW_DIRECTION) {
    // Tests the gait he would need to run with the requested facing. If the cap is at least half
    // of what that gait allows, bit 2 is raised; the actual limit below comes from the gait he is
    // in now.
    const int32_t a = std::abs(Loco_fold(l->facing - l->direction));
    const int32_t g = Loco_gaitFor(l->gait, a);
    if (cap >= kGaitCap[g] / 2)
      l->stepFlags |= 2;
    const int32_t gaitCap = kGaitCap[l->gait];
    if (cap > gaitCap) {
      if (s >= gaitCap)
        l->stepFlags |= 2;
      cap = gaitCap;
    }
  }
  int32_t next, distance;
  if (s == cap) {
    next = cap;
    distance = cap * ticks;
  } else if (s > cap) {
    if (c)
      c->animFlags |= 0x40;
    next = s - l->decel * ticks;
    if (next >= cap)
      distance = ((s + next) >> 1) * ticks;
    else {
      next = cap;
      // The cap is reached within the step. This counts half the time at the average of s and cap
      // and half at cap: from 8 down to 4 gives 5 units a tick.
      distance = ((s + 3 * cap) >> 2) * ticks;
    }
  } else {
    if (c)
      c->animFlags |= 0x20;
    next = s + rate * ticks;
    if (next <= cap)
      distance = ((s + next) >> 1) * ticks;
    else {
      next = cap;
      distance = ((s + 3 * cap) >> 2) * ticks;
    }
  }
  Point3 at;
  // Starts from the 16.16 position so that fractions of a unit add up over the steps. The result
  // is stored after the controller has been driven, replacing any fixX or fixZ left by that call.
  Fix_pointAtAngle(Point3{l->fixX, 0, l->fixZ}, distance, l->direction, &at);
  Fix_polarVector(next, l->direction, &l->velocity);
  if (next > l->runSpeed)
    l->stepFlags |= 0x100000;
  if (c)
    Animate_driveFromLoco(c, l);
  setFixPosition(l, at.x, at.z);
  // The body has moved, so the cached bearing no longer holds.
  l->locoFlags &= ~LF_GOAL_HEADING;
  updateHeight(l);
}

// Expects the new root position in fixX and fixZ while pos and frac still hold the old one; the
// difference is this step's movement. With keepStill the position is taken over but angles and
// velocity stay.
void Loco_applyRootMotion(LocoRecord *l, int32_t ticks, int keepStill)
{
  const int32_t curX = l->posX * 65536 + l->fracX, curZ = l->posZ * 65536 + l->fracZ;
  const int32_t moved = Fix_approxLength(l->fixX - curX, l->fixZ - curZ);
  // A step of no ticks has no speed to measure: the body keeps its state.
  if (!keepStill && ticks > 0) {
    // 30 units in 4 ticks give 7.5 units a tick.
    int32_t speed = MATH_div(moved, ticks << 16);
    speed = speed < kMaxSpeed ? speed : kMaxSpeed;
    l->turnStep = 0;
    l->offsetAngle = std::abs(Loco_fold(l->rootDirection - l->rootHeading));
    l->gait = Loco_gaitFor(l->gait, l->offsetAngle);
    int32_t dir = l->rootDirection;
    // While the animation allows turning, the root's direction is bent towards the goal at the
    // same speed-dependent rate as in Loco_turnStep.
    if (l->animCtl && (l->animCtl->ctrlFlags & AC_TURNING) && l->toGoal.length > 8) {
      const int32_t limit = (l->turnAbility + 14 - (speed >> 16)) * ticks;
      dir += clampAbs(Loco_fold(Loco_headingToTarget(l) - dir), limit < 0 ? 0 : limit);
    }
    l->direction = Loco_fold(dir);
    l->heading = Loco_fold(l->rootHeading);
    l->octant = octantOf(l->heading);
    if (moved != 0) {
      Fix_polarVector(speed, l->direction, &l->velocity);
      setFixPosition(l, l->fixX, l->fixZ);
    } else {
      l->fixX = curX;
      l->fixZ = curZ;
    }
  } else if (moved != 0) {
    setFixPosition(l, l->fixX, l->fixZ);
  }
  if (l->velocity.length > l->runSpeed)
    l->stepFlags |= 0x100000;
  updateHeight(l);
}

void Loco_update(LocoRecord *l, int32_t ticks)
{
  AnimController *c = l->animCtl;
  // Cleared first because the rest of the step adds bits to it.
  l->stepFlags = 0;
  int moved = 0;
  if (!c || !(c->ctrlFlags & AC_LOCO_POSITION)) {
    if (c)
      Animate_driveFromLoco(c, l);
    // The flag was clear above, so keepStill is set just when Animate_driveFromLoco has handed the
    // position over to locomotion during this step.
    Loco_applyRootMotion(l, ticks, c && (c->ctrlFlags & AC_LOCO_POSITION));
    refreshToGoal(l);
  } else if (ticks != 0) {
    const int overshoot = (c->ctrlFlags & AC_TURNING) ? Loco_turnStep(l, ticks) : 0;
    Loco_speedStep(l, ticks, overshoot);
    const int32_t oldDx = l->toGoal.dx, oldDz = l->toGoal.dz;
    refreshToGoal(l);
    // Both components changing sign means he ran past the goal. Together with the 80-unit limit
    // this catches a fast runner who steps over the 8-unit circle.
    const bool passed = (oldDx ^ l->toGoal.dx) < 0 && (oldDz ^ l->toGoal.dz) < 0;
    if (l->toGoal.length < 80 && passed) {
      if (l->locoFlags & LF_VIA) {
        const Point3 via = l->via;
        l->locoFlags &= ~LF_VIA;
        // Set before the snap, so that Loco_snapTo measures toGoal to the final target.
        l->goal = &l->target;
        l->stepFlags |= 4;
        Loco_snapTo(l, via);
      } else {
        // Copied because goal points at target, which Loco_placeStanding rewrites.
        const Point3 goal = *l->goal;
        Loco_placeStanding(l, &goal, nullptr);
      }
    } else if ((l->locoFlags & LF_VIA) && l->toGoal.length < 8) {
      l->locoFlags &= ~LF_VIA;
      l->goal = &l->target;
      l->stepFlags |= 4;
      refreshToGoal(l);
    }
  }
  l->stepFlags |= l->moveFlags & kStepCopyMask;
  // The hook may move the player by whole units; a non-zero return accepts its point. The old
  // fraction is kept and the fix form rebuilt to match.
  if (l->positionHook) {
    Point3 at = wholePosition(l);
    if (l->positionHook(l, &at)) {
      l->posX = at.x;
      l->posZ = at.z;
      l->fixX = (l->posX << 16) + l->fracX;
      l->fixZ = (l->posZ << 16) + l->fracZ;
      moved = 1;
    }
  }
  if (c)
    Animate_syncWithLoco(c, l, moved, nullptr);
  refreshToBall(l);
  l->locoFlags &= ~LF_GOAL_HEADING;
}

// Within about 30 degrees: 85 counts as facing, 86 does not.
int Loco_isFacingBall(const LocoRecord *l) { return std::abs(Loco_fold(l->toBall.heading - l->heading)) < 86; }

int Loco_isTurnDone(const LocoRecord *l)
{
  if (!(l->stepFlags & 1) || l->velocity.length <= LOCO_SLOW)
    return l->heading == l->facing;
  // A runner following his direction can twist his body up to 114 away from it, so the turn is
  // done at that limit: direction 0 with facing 300 is complete at heading 114.
  const int32_t b = clampAbs(Loco_fold(l->facing - l->direction), 114);
  return Loco_fold(l->direction + b) == l->heading;
}

void Loco_setFacingVector(LocoRecord *l, int32_t dx, int32_t dz)
{
  // A zero vector has no angle, so the old facing stays.
  if (dx != 0 || dz != 0)
    l->facing = Loco_fold(MATH_atan2(dx, dz));
}

void Loco_setFacingPoint(LocoRecord *l, const Point3 &point)
{
  Loco_setFacingVector(l, point.x - l->posX, point.z - l->posZ);
}

// Forecasts the whole units he can cover towards a heading in the given ticks without changing the
// record.
int32_t Loco_reachableDistance(const LocoRecord *l, int32_t cap, int32_t heading, int32_t ticks, int sprint,
                               int forwardCap)
{
  const int32_t gaitCap = forwardCap ? kMaxSpeed : kGaitCap[l->gait < 0 || l->gait > 2 ? 0 : l->gait];
  int32_t rate, rateRecip;
  if (sprint) {
    cap = cap < l->sprintSpeed ? cap : l->sprintSpeed;
    rate = l->sprintAccel;
    rateRecip = l->sprintAccelRecip;
  } else {
    cap = cap < l->runSpeed ? cap : l->runSpeed;
    rate = l->accel;
    rateRecip = l->accelRecip;
  }
  cap = cap < gaitCap ? cap : gaitCap;
  const int32_t s = l->velocity.length;
  const int32_t turn = std::abs(Loco_fold(l->direction - heading));
  // Turning costs time in proportion to angle and speed: a turn of 256 at 8 units a tick takes 8 *
  // 2 = 16 ticks, leaving 14 of 30. If nothing is left he gets nowhere.
  int32_t T = (ticks - (turn >> 5) * ((s >> 2) >> 16)) << 16;
  if (T <= 0)
    return 0;
  if (s == cap)
    return cap >= 0x10000 ? Fix_mul(cap, T) >> 16 : 0;
  if (s > cap)
    return changingDistance(s, cap, Fix_mul(s - cap, l->decelRecip), l->decel, true, T) >> 16;
  return changingDistance(s, cap, Fix_mul(cap - s, rateRecip), rate, false, T) >> 16;
}

void Loco_setAccel(LocoRecord *l, int32_t rate)
{
  // Rates and reciprocals must change together, since Loco_reachableDistance multiplies by the
  // reciprocal to get the time of a speed change. The sprint pair is not touched.
  l->accel = l->decel = rate;
  l->accelRecip = l->decelRecip = MATH_recip(rate);
}

// The rate is a 16.16 percentage to take off the top speed: 25 gives a factor of 0.75, used under
// MV_TURN_FACTOR.
void Loco_setTurnRate(LocoRecord *l, int32_t rate) { l->turnFactor = MATH_div(100 * 65536 - rate, 100 * 65536); }

void Loco_setTarget(LocoRecord *l, const Point3 &point)
{
  // Repeating the same target costs nothing, but while a via-point is active the call still goes
  // through and drops it.
  if (!(l->locoFlags & (LF_REAIM | LF_VIA)) && point.x == l->target.x && point.z == l->target.z)
    return;
  l->target.x = point.x;
  l->target.z = point.z;
  l->locoFlags &= ~(LF_VIA | LF_GOAL_HEADING | LF_REAIM);
  l->goal = &l->target;
  refreshToGoal(l);
}

// Detours through the point while target is kept for afterwards. Returns 1 if he is already within
// 8 units of it, and 0 if this via-point was active before.
int Loco_setViaPoint(LocoRecord *l, const Point3 &point)
{
  if ((l->locoFlags & LF_VIA) && l->via.x == point.x && l->via.z == point.z)
    return 0;
  l->via.x = point.x;
  l->via.z = point.z;
  l->locoFlags = (l->locoFlags | LF_VIA) & ~LF_GOAL_HEADING;
  l->goal = &l->via;
  refreshToGoal(l);
  return l->toGoal.length < 8;
}

void Loco_dropViaPoint(LocoRecord *l)
{
  if (!(l->locoFlags & LF_VIA))
    return;
  l->goal = &l->target;
  l->locoFlags &= ~(LF_VIA | LF_GOAL_HEADING);
  refreshToGoal(l);
}

// Moves the body at once; velocity, angles and goal stay.
void Loco_snapTo(LocoRecord *l, const Point3 &point)
{
  setWholePosition(l, point.x, point.z);
  l->locoFlags &= ~LF_GOAL_HEADING;
  refreshToGoal(l);
  refreshToBall(l);
  if (l->animCtl)
    Animate_syncWithLoco(l->animCtl, l, 1, nullptr);
}

void Loco_placeStanding(LocoRecord *l, const Point3 *point, const Point3 *face)
{
  if (point)
    setWholePosition(l, point->x, point->z);
  l->locoFlags |= LF_REAIM;
  // His own position becomes the target, so nothing is left to run to. LF_REAIM makes it count
  // even if the target was already there.
  Loco_setTarget(l, wholePosition(l));
  if (face) {
    // Direction, heading and both root angles are set alike, which makes offset 0 and the forward
    // gait correct.
    l->direction = l->heading = Loco_fold(MATH_atan2(face->x - l->posX, face->z - l->posZ));
    l->rootDirection = l->rootHeading = l->heading;
    l->offsetAngle = 0;
    l->octant = octantOf(l->heading);
    l->gait = 0;
  }
  if (l->animCtl)
    Animate_syncWithLoco(l->animCtl, l, point != nullptr, face);
  l->velocity.length = l->velocity.dx = l->velocity.dz = 0;
  refreshToBall(l);
}
