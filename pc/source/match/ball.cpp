// The ball record, its prediction ring, advancing along it, and possession.
#include "pc/source/match/ball.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/training.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/decision.h"
#include "pc/source/players/player.h"
#include "pc/source/players/keeper.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace {

BallRecord theBall;

struct Type {
  int32_t restitution, friction, roll;
};
// Each value is a fraction of 65536; a roll of 64552, for example, keeps about 98.5% of the speed
// each tick.
const Type kBallTypes[5] = {
    {39321, 47185, 64552}, {42598, 52428, 64552}, {32768, 45875, 63569},
    {19660, 58982, 62259}, {36044, 49152, 62914},
};

int32_t iabs(int32_t v) { return v < 0 ? -v : v; }

// a + b kept inside +-0x7FFFFFFF. The curl of a spin above about 13.1 grows
// the velocity without bound (each tick turns it by more than it can take);
// such a flight pins at the edge of the range instead of wrapping round.
int32_t addKept(int32_t a, int64_t b)
{
  const int64_t r = int64_t(a) + b;
  // The lower bound is -INT32_MAX and not INT32_MIN, so that iabs can negate every result.
  return r > INT32_MAX ? INT32_MAX : r < -INT32_MAX ? -INT32_MAX : int32_t(r);
}

Point3 toWhole(const Point3 &p) { return {p.x >> 16, p.y >> 16, p.z >> 16}; }

void broadcastPlayer(int code, PlayerObject *player)
{
  PlayerObject *payload[1] = {player};
  Event_broadcast(code, payload, sizeof payload);
}

// With last at -1 the next slot written is slot 0, where start points. Room and count add up to
// BALL_PATH_SLOTS here, and the prediction and Ball_advance keep that sum by moving ticks from one
// to the other.
void emptyRing(BallPath &p)
{
  p.last = -1;
  p.start = 0;
  p.room = BALL_PATH_SLOTS;
  p.count = 0;
}

// The slot of a flight tick still ahead in the ring, or null.
const BallSlot *slotOfTick(const BallRecord &b, int32_t flightTick)
{
  if (flightTick < 0)
    return nullptr;
  int32_t s = Ball_pathIndex(&b.path, flightTick - b.flightTime);
  return s < 0 ? nullptr : &b.path.slots[s];
}

} // namespace

BallRecord *Ball_record() { return &theBall; }

void Ball_clear() { std::memset(&theBall, 0, sizeof theBall); }

// Leaves the position and the path as they are; Ball_placeAt sets those.
void Ball_reset()
{
  BallRecord &b = theBall;
  b.flightSerial = 0;
  b.flags &= ~BF_HELD;
  b.radius = 8;
  b.owner = b.previousOwner = b.ownerBeforeThat = nullptr;
  b.stepTickCount = -1;
  Ball_setType(nullptr, Match_settings()->ballType);
}

// A null ball means the match ball. A type outside the table falls back to type 0.
void Ball_setType(BallRecord *ball, int type)
{
  BallRecord &b = ball ? *ball : theBall;
  if (type < 0 || type > 4)
    type = 0;
  b.bounceRestitution = kBallTypes[type].restitution;
  b.bounceFriction = kBallTypes[type].friction;
  b.rollFactor = kBallTypes[type].roll;
  Ball_setDragParams(type);
  Ball_buildFlightTables();
}

// The position comes in 16.16 fixed point when is16 is set and in whole units otherwise; both
// stored forms are filled from it.
void Ball_placeAt(const Point3 &position, int keepDribbler, int is16)
{
  BallRecord &b = theBall;
  b.spin = 0;
  b.landingVector = {};
  b.velocity = {0, 0, 0};
  b.speed = 0;
  b.lastKicker = nullptr;
  b.flightTime = 0;
  // -1 stands for "none" in these fields, as 0 is a valid tick and height.
  b.nextApexHeight = b.arrivalTick = b.headHeightTick = b.chestHeightTick = -1;
  b.flags &= ~(BF_WAS_GOAL | BF_GOAL_COMING | BF_LONG_PUSH | BF_UNGAINED);
  b.frameContact = b.frameZone = 0;
  b.flags |= BF_PLACED;
  if (is16) {
    b.position16 = position;
    b.position = toWhole(position);
  } else {
    b.position = position;
    b.position16 = {position.x << 16, position.y << 16, position.z << 16};
  }
  b.previousPosition16 = b.previousTick16 = b.position16;
  b.launchPoint = b.targetPoint = b.headHeightPoint = b.chestHeightPoint = b.position;
  if (!keepDribbler) {
    b.dribbler = nullptr;
    b.flags &= ~BF_DRIBBLED;
  }
  // This must come after position16 is set, because the new flight starts there. Zero velocity
  // empties the ring, so no slot of the old flight can be played.
  Ball_startFlight(&b.path, 0, 0, 0, 0, 0);
}

void Ball_placeForPeriod()
{
  BallRecord &b = theBall;
  const MatchSettings &s = *Match_settings();
  MatchClock &clock = *Match_clock();
  b.owner = b.previousOwner = b.ownerBeforeThat = nullptr;
  bool shootout = clock.periodKind == PERIOD_SHOOTOUT;
  // A shootout uses the centre spot unless the match kind is 1 or 3, which use the restart point.
  // A drill in kind 1 has its own spot in every period, and otherwise the ball stays where it lies
  // and only loses its motion.
  if (shootout && s.matchKind != 1 && s.matchKind != 3) {
    Ball_placeAt(Pitch_geometry()->centreSpot, 0, 0);
  } else if (s.matchKind == 1 && Match_typeState()->type == MATCH_TYPE_DRILL) {
    Point3 spot;
    Training_getDrillBallSpot(&spot);
    Ball_placeAt(spot, 0, 0);
  } else if (shootout) {
    Referee_setRestartPoint(PHASE_SHOOTOUT_KICK);
    Point3 spot = b.restartPoint;
    Ball_placeAt(spot, 0, 0);
    Match_playState()->focusPoint = &b.position;
  } else {
    Point3 here = b.position;
    Ball_placeAt(here, 0, 0);
  }
  b.previousPosition = b.restartPoint = b.position;
  b.lastKickerOfTeam[0] = b.lastKickerOfTeam[1] = nullptr;
  b.flags &= ~BF_GOAL_COMING;
  b.spin = 0;
}

// Throws away the old prediction and starts a new one at the ball's current position16. Whatever
// path is passed, the start position, serial, flight time, velocity, speed and spin are those of
// the match ball, so a call with another path changes the live ball too.
void Ball_startFlight(BallPath *path, int32_t vx, int32_t vy, int32_t vz, int32_t spin, int32_t ticks)
{
  BallRecord &b = theBall;
  BallPath &p = *path;
  // Ball_advance compares this number before and after its contact handling to notice that a
  // flight began within the tick.
  b.flightSerial++;
  // The flight clock counts the ticks of this flight, so that its tick
  // markers and path points (slot = flight tick mod 180) read the new ring;
  // the damped bounce and the carried ball start flights without a placement.
  b.flightTime = 0;
  p.launch16 = b.position16;
  p.pos[0] = b.position16.x;
  p.pos[1] = b.position16.y;
  p.pos[2] = b.position16.z;
  p.prev[0] = p.pos[0];
  p.prev[1] = p.pos[1];
  p.prev[2] = p.pos[2];
  b.velocity = p.launchVelocity = {vx, vy, vz};
  p.vel[0] = vx;
  p.vel[1] = vy;
  p.vel[2] = vz;
  b.speed = Fix_approxLength(vx, vz);
  b.spin = p.launchSpin = p.spin = spin;
  p.startStamp = Match_clock()->matchTicks;
  p.predictedTicks = 0;
  p.netCountdown = p.netMode = p.netZone = 0;
  p.netContact = p.netReference = {0, 0, 0};
  p.prevSlotFlags = 0;
  p.apexes.count = p.bounces.count = 0;
  p.passes142.count = p.passes90.count = p.passesLate.count = 0;
  emptyRing(p);
  for (int16_t &m : p.marker)
    m = -1;
  p.pathFlags &= ~2u;
  if (vx != 0 || vy != 0 || vz != 0) {
    p.pathFlags &= ~1u;
    // -1 asks for the default length of 60 ticks.
    if (ticks == -1)
      ticks = 60;
    if (ticks > BALL_PATH_SLOTS)
      ticks = BALL_PATH_SLOTS;
    Ball_extendPrediction(&b, &p, ticks);
  } else {
    p.pathFlags |= 1u;
  }
}

// Carries on from the position, velocity and spin that the last predicted tick left in the path,
// so repeated calls give one continuous flight. Each tick moves the ball, tests the goals, applies
// drag, curl and gravity or rolling, and then stores the slot.
void Ball_extendPrediction(BallRecord *ball, BallPath *path, int32_t ticks)
{
  BallPath &p = *path;
  BallRecord &b = *ball;
  // A prediction that reached a ball at rest on the ground has nothing more
  // to add. A ball stopped or placed above the ground is not at rest: it
  // falls from there.
  if (p.pathFlags & 1u) {
    if (p.pos[1] <= 0)
      return;
    p.pathFlags &= ~1u;
  }
  // Cutting to the free room keeps the new slots from overwriting ones that have not been played
  // yet.
  int32_t n = ticks < p.room ? ticks : p.room;
  int32_t done = 0;
  while (done < n) {
    const int32_t T = p.predictedTicks;
    int32_t s = p.last + 1;
    if (s >= BALL_PATH_SLOTS || s < 0)
      s = 0;
    BallSlot &slot = p.slots[s];
    slot.flags = 0;
    for (int a = 0; a < 3; a++) {
      p.prev[a] = p.pos[a];
      p.pos[a] = addKept(p.pos[a], p.vel[a]);
    }
    p.absX = iabs(p.pos[0]);
    p.absZ = iabs(p.pos[2]);
    p.absPrevX = iabs(p.prev[0]);
    p.absPrevZ = iabs(p.prev[2]);
    Ball_collideGoals(&b, &p, &slot);

    // Taken after the goal test, so the sign checks below see changes made by the goal frame call,
    // drag, curl, gravity and rolling, but not those made inside Ball_collideGoals.
    const int32_t ox = p.vel[0], oy = p.vel[1], oz = p.vel[2];
    if (p.netMode == 2) {
      Ball_collideGoalFrame(&p);
    } else if (p.netMode == 1) {
      if (--p.netCountdown <= 0) {
        p.netMode = 0;
        p.netZone = 0;
      }
    }

    int32_t &vx = p.vel[0], &vy = p.vel[1], &vz = p.vel[2];
    // Height or vertical speed means the ball is in the air. Drag takes 235/65536, about 0.36%,
    // off each component per tick.
    if (p.pos[1] != 0 || vy != 0) {
      vx -= Fix_mul(235, vx);
      vy -= Fix_mul(235, vy);
      vz -= Fix_mul(235, vz);
      if (p.spin != 0) {
        vx = addKept(vx, Fix_mul(Fix_mul(p.spin, vz), 10000));
        // This uses the vx that the line above has just changed, so swapping the two lines would
        // alter the flight.
        vz = addKept(vz, -int64_t(Fix_mul(Fix_mul(p.spin, vx), 10000)));
        p.spin = Fix_mul(p.spin, 63963);
      }
      // Gravity: about 0.185 units per tick, each tick.
      vy -= 12124;
    } else if (vx != 0 || vz != 0) {
      slot.flags |= BS_ROLLING;
      if (p.marker[BM_ROLL_START] < 0)
        p.marker[BM_ROLL_START] = int16_t(T);
      vx = Fix_mul(vx, b.rollFactor);
      vz = Fix_mul(vz, b.rollFactor);
      // 42941809 is 6553 squared, so the ball stops below about a tenth of a unit per tick. The
      // two single tests come first because they keep the squares within 32 bits. With both
      // components at 5000 the sum is 50000000 and the ball rolls on.
      if (iabs(vx) < 6553 && iabs(vz) < 6553 && vx * vx + vz * vz < 42941809) {
        vx = 0;
        vz = 0;
      }
    } else {
      // Every tick at rest moves the marker: a ball the net still holds
      // keeps being predicted, and the marker is its latest rest tick.
      p.marker[BM_REST] = int16_t(T);
      if (p.netMode == 0)
        p.pathFlags |= 1u;
    }

    // Dropping to exactly zero counts as a reversal too, so a ball that rolls to a stop sets these
    // markers.
    if ((ox > 0 && vx <= 0) || (ox < 0 && vx >= 0))
      p.marker[BM_X_REVERSAL] = int16_t(T);
    if ((oz > 0 && vz <= 0) || (oz < 0 && vz >= 0))
      p.marker[BM_Z_REVERSAL] = int16_t(T);
    if (vy <= 0) {
      slot.flags |= BS_NOT_RISING;
      // The vertical speed changed sign within this tick. From 12000, drag takes 43 and gravity
      // 12124, which leaves -167: an apex.
      if (oy > 0) {
        slot.flags |= BS_APEX;
        if (p.apexes.count < 12) {
          // Only the first apex in the list sets the height; Ball_advance moves it on to later
          // ones as bounces are played.
          if (p.apexes.count == 0)
            b.nextApexHeight = p.pos[1] >> 16;
          p.apexes.add(T);
        }
      }
    }

    slot.x = p.pos[0];
    slot.y = p.pos[1];
    slot.z = p.pos[2];
    p.prevSlotFlags = slot.flags;
    p.predictedTicks++;
    p.last = s;
    done++;
    // The loop ends only after the resting slot is stored, so the ring's last slot holds the place
    // where the ball lies.
    if (p.pathFlags & 1u)
      break;
  }
  p.room -= done;
  p.count += done;
}

// Fills the ring with a straight line towards the dribble position at constant speed, without
// drag, curl or gravity.
void Ball_predictCarried(BallRecord *ball, BallPath *path, int32_t ticks)
{
  BallPath &p = *path;
  BallRecord &b = *ball;
  // A flight started with zero velocity has set the rest bit; it must go, or later predictions
  // would take a carried ball on the ground as finished.
  p.pathFlags &= ~1u;
  int32_t n = ticks < p.room ? ticks : p.room;
  // Also keeps zero out of the reciprocal below.
  if (n <= 0)
    return;
  const int32_t target[3] = {b.dribblePosition.x << 16, b.dribblePosition.y << 16, b.dribblePosition.z << 16};
  const int32_t inv = MATH_recip(n << 16);
  int32_t v[3];
  for (int a = 0; a < 3; a++)
    v[a] = Fix_mul(target[a] - p.pos[a], inv);
  // At most 15 units per tick along x and z and 10 along y, so a far target is not reached in one
  // call: with n = 4, a target 100 units away along x is approached by 60.
  v[0] = MATH_clamp(v[0], -0xF0000, 0xF0000);
  v[1] = MATH_clamp(v[1], -0xA0000, 0xA0000);
  v[2] = MATH_clamp(v[2], -0xF0000, 0xF0000);
  int32_t len = MATH_sqrtfix(Fix_mul(v[0], v[0]) + Fix_mul(v[1], v[1]) + Fix_mul(v[2], v[2]));
  if (len > 0x1E0000) {
    int32_t f = MATH_div(0x1E0000, len);
    for (int32_t &c : v)
      c = Fix_mul(c, f);
  }
  int32_t done = 0;
  for (; done < n; done++) {
    int32_t s = p.last + 1;
    if (s >= BALL_PATH_SLOTS || s < 0)
      s = 0;
    BallSlot &slot = p.slots[s];
    slot.flags = 0;
    for (int a = 0; a < 3; a++) {
      // Set again every tick, so a velocity change made by Ball_collideGoals does not carry over
      // into the next one.
      p.vel[a] = v[a];
      p.prev[a] = p.pos[a];
      p.pos[a] += v[a];
    }
    p.absX = iabs(p.pos[0]);
    p.absZ = iabs(p.pos[2]);
    p.absPrevX = iabs(p.prev[0]);
    p.absPrevZ = iabs(p.prev[2]);
    Ball_collideGoals(&b, &p, &slot);
    slot.x = p.pos[0];
    slot.y = p.pos[1];
    slot.z = p.pos[2];
    p.prevSlotFlags = slot.flags;
    p.predictedTicks++;
    p.last = s;
  }
  p.room -= done;
  p.count += done;
}

bool Ball_markerAhead(int32_t marker)
{
  const BallRecord &b = theBall;
  return marker >= 0 && Ball_pathIndex(&b.path, marker - b.flightTime) >= 0;
}

// Plays the given number of predicted slots, one per tick: moves the ball to the slot, then
// handles body contact, out of play, goal zones, frame hits and bounces from its flags. Any of
// these steps may start a new flight, so the ring may only be stepped on after them.
void Ball_advance(int32_t ticks)
{
  BallRecord &b = theBall;
  BallPath &p = b.path;
  MatchPlayState &play = *Match_playState();
  const bool shootout = Match_clock()->periodKind == PERIOD_SHOOTOUT;
  // stepPositions is filled for the first six ticks only, so the count is capped to match.
  b.stepTickCount = ticks < 6 ? ticks : 6;
  for (int32_t i = 0; i < ticks; i++) {
    if (p.count <= 0) {
      // Nothing predicted: the ball stays where the last slot put it.
      emptyRing(p);
      b.previousTick16 = b.position16;
      b.previousPosition = b.position;
      b.velocity = {0, 0, 0};
      b.speed = 0;
      if (i < 6)
        b.stepPositions[i] = b.position;
      continue;
    }
    const BallSlot &slot = p.slots[p.start];
    b.previousTick16 = b.position16;
    b.previousPosition = b.position;
    b.position16 = {slot.x, slot.y, slot.z};
    b.position = toWhole(b.position16);
    if (i < 6)
      b.stepPositions[i] = b.position;
    // Derived from the two positions, because the velocity in the path belongs to the end of the
    // prediction and not to this tick.
    b.velocity = {b.position16.x - b.previousTick16.x, b.position16.y - b.previousTick16.y,
                  b.position16.z - b.previousTick16.z};
    b.speed = Fix_approxLength(b.velocity.x, b.velocity.z);

    // The slot is a reference into the ring. Its flags are copied before the contact test, since a
    // rebound's new flight writes the ring again from slot 0.
    uint32_t flags = slot.flags;
    const uint32_t serial = b.flightSerial;
    if (!(flags & BS_NO_BODY_TEST) && Ball_checkBodyContacts()) {
      // The rebound's flight starts here; its first slot is the next tick.
      flags = 0;
    }
    b.tickFlags = flags;

    // In other phases an out-of-play slot neither sets nor clears the ball's flag.
    if ((flags & BS_OUT_OF_PLAY) && (play.phase == PHASE_OPEN_PLAY || play.phase == PHASE_FREE_KICK || shootout)) {
      Team_get(0)->designatedReceiver = nullptr;
      Team_get(1)->designatedReceiver = nullptr;
      b.flags |= BF_OUT_OF_PLAY;
      b.flags &= ~BF_HELD;
      // Pushed one unit further from the middle along z; z = 120 gives 121 and z = -120 gives
      // -121.
      b.incidentPoint = {b.position.x, b.position.y, b.position.z > 0 ? b.position.z + 1 : b.position.z - 1};
      if (p.marker[BM_GOAL_ENTRY] >= 0)
        b.flags |= BF_WAS_GOAL;
    } else if (!(flags & BS_OUT_OF_PLAY)) {
      b.flags &= ~BF_OUT_OF_PLAY;
    }

    if (flags & BS_ZONES) {
      // The lowest zone bit that is set wins; if none of the first seven is set, the zone is 8.
      int zone = 1;
      while (zone < 8 && !(flags & (BS_ZONE1 << (zone - 1))))
        zone++;
      b.frameZone = zone;
      // frameContact still holds the last tick's value here, so the event goes out once on entry
      // and not on every tick inside.
      if (b.frameContact == 0) {
        int32_t payload[7] = {b.velocity.x,  b.velocity.y,  b.velocity.z, b.position16.x,
                              b.position16.y, b.position16.z, zone};
        Event_broadcast(EV_BALL_GOAL_ZONE, payload, sizeof payload);
      }
      b.dribbler = nullptr;
      if (b.owner)
        Ball_releaseOwner(b.owner);
      b.frameContact = (flags & BS_NET_HOLD) ? 2 : 1;
    } else {
      b.frameContact = b.frameZone = 0;
    }

    if (flags & (BS_POST | BS_BAR)) {
      if (!Ball_markerAhead(p.marker[BM_GOAL_ENTRY]) && !shootout) {
        // The end is 1 for positive z. The team whose end this is defends, and the other one is
        // charged with the miss, but only if the ball is loose and its last kicker belongs to that
        // team.
        int end = b.position.z > 0 ? 1 : 0;
        int defending = play.team0EndThisPeriod == end ? 0 : 1;
        TeamRecord *attacking = Team_get(defending ^ 1);
        if (!b.owner && b.lastKicker && b.lastKicker->team == attacking)
          MatchRecord_team(attacking->index)->shotsWide++;
      }
      const uint8_t none[20] = {};
      for (uint32_t mask : {uint32_t(BS_POST), uint32_t(BS_BAR)}) {
        if (!(flags & mask))
          continue;
        Event_broadcast(mask == BS_POST ? EV_BALL_FRAME_HIT_A : EV_BALL_FRAME_HIT_B, none, sizeof none);
        if (b.lastKicker && b.lastKicker->kick.kind == 3)
          Event_broadcast(EV_FRAME_HIT_KEEPER, none, sizeof none);
      }
    }

    if (flags & BS_BOUNCE) {
      // Close to its owner the bounce is damped: a new flight starts from here with a quarter of
      // the vertical speed. Otherwise the ball follows the bounce already predicted.
      if (b.owner && b.owner->loco.toBall.length < 64) {
        Ball_startFlight(&p, b.velocity.x, b.velocity.y >> 2, b.velocity.z, b.spin, 60);
      } else {
        const uint8_t none[20] = {};
        Event_broadcast(EV_BALL_BOUNCE, none, sizeof none);
        // The apex before this bounce and the bounce itself are now past, so both lists move on
        // and the next entries give the coming height and landing point. Without another apex in
        // the ring the height is -1.
        p.apexes.dropFirst();
        const BallSlot *apex = p.apexes.count > 0 ? slotOfTick(b, p.apexes.tick[0]) : nullptr;
        b.nextApexHeight = apex ? apex->y >> 16 : -1;
        p.bounces.dropFirst();
        if (!(b.flags & BF_LONG_PUSH) && p.bounces.count > 0) {
          if (const BallSlot *next = slotOfTick(b, p.bounces.tick[0]))
            b.targetPoint = {next->x >> 16, 0, next->z >> 16};
        }
      }
      b.bounceCount++;
    }

    if (flags & BS_ROLLING)
      b.nextApexHeight = 0;

    if (b.flightSerial != serial)
      continue;  // a new flight began at this tick; its first slot is next
    b.flightTime++;
    if (++p.start >= BALL_PATH_SLOTS)
      p.start = 0;
    if (p.count > 0) {
      p.room++;
      p.count--;
    } else {
      emptyRing(p);
    }
  }

  // An arrival tick of -1 is below every flight time, so without a set arrival the target simply
  // follows the ball.
  if (b.arrivalTick < b.flightTime)
    b.targetPoint = b.position;

  if (!(b.flags & BF_HELD)) {
    // Two lines that nearly meet at half a unit per tick, where both give about 12500 to 13100. At
    // one unit per tick the step is 1134 + 12516 = 13650.
    int32_t add = b.speed < 0x8000 ? Fix_mul(25032, b.speed) : Fix_mul(1134, b.speed) + 12516;
    // The mask wraps the sum at 4.0 in 16.16, so the phase runs through 0 to 3. At 13650 per tick
    // a phase lasts about 4.8 ticks.
    b.rollAccumulator = (b.rollAccumulator + ticks * add) & 0x3FFFF;
    b.rollPhase = b.rollAccumulator >> 16;
    // A ball without horizontal motion keeps its last heading.
    if (b.velocity.x != 0 || b.velocity.z != 0)
      b.rollHeading = int16_t(MATH_atan2(b.velocity.x, b.velocity.z));
  }
}

void Ball_step()
{
  BallRecord &b = theBall;
  const int32_t k = Match_clock()->stepTicks;
  b.previousPosition16 = b.position16;
  if ((b.flags & BF_DRIBBLED) && b.frameContact == 0) {
    // Ball_setDribblePosition has already moved the whole-unit position to the target and saved
    // the old one. It goes back here so that Ball_advance covers the way tick by tick, starting
    // from position16, which was never moved.
    b.position = b.previousPosition;
    Ball_startFlight(&b.path, 0, 0, 0, 0, 0);
    Ball_predictCarried(&b, &b.path, k);
    Ball_advance(k);
    // The flag lasts one step; the dribbler has to set a new position before each step to keep
    // carrying the ball.
    b.flags &= ~BF_DRIBBLED;
  } else {
    // Up to eight times the ticks played are added, so the ring fills up over the first steps of a
    // flight until its room runs out.
    Ball_extendPrediction(&b, &b.path, 8 * k);
    Ball_advance(k);
  }
  b.observedVelocity = b.velocity;
  b.observedPosition = b.position;
}

// The event and the held flag are handled even when the player is null or already the owner; only
// then does the call return 0 without touching possession.
int Ball_setOwner(PlayerObject *player, int held)
{
  BallRecord &b = theBall;
  MatchPlayState &play = *Match_playState();
  broadcastPlayer(EV_BALL_GAINED, player);
  if (held)
    b.flags |= BF_HELD;
  else
    b.flags &= ~BF_HELD;
  b.flags &= ~BF_UNGAINED;
  if (!player || b.owner == player)
    return 0;
  b.possessionChangeTick = Match_clock()->matchTicks;
  Player_offsideOnReceive(player);
  play.specialKickCount = 0;
  PlayerObject *old = b.owner;
  // The same player takes a loose ball back, so the entry made by the release is undone. After X
  // and then A, releasing A leaves A, X as history; when A regains the ball, the previous owner is
  // X again.
  if (!old && player == b.previousOwner) {
    b.previousOwner = b.ownerBeforeThat;
    b.owner = player;
  } else if (old) {
    // Taken straight from another owner: no release has run, so the history is shifted here.
    b.ownerBeforeThat = b.previousOwner;
    b.previousOwner = old;
    b.owner = player;
    if (old->formationSlot == 0 && (!old->team || old->team->committedPlayer != old))
      Keeper_afterRelease(old);
    if (old == b.dribbler)
      b.dribbler = nullptr;
  } else {
    // Someone else picks up a loose ball; Ball_releaseOwner has already recorded the former owner.
    b.owner = player;
  }
  play.lastKickReceiver = nullptr;
  play.throwInTaker = nullptr;
  play.penaltyTaker = nullptr;
  if (play.phase == PHASE_OPEN_PLAY)
    play.setPieceTaker = nullptr;
  // Possession time runs on when the ball stays within one team.
  if (!(b.previousOwner && b.previousOwner->team == player->team))
    play.possessionTicks = 0;
  play.slowPossessionTicks = 0;
  if (TeamRecord *own = player->team) {
    TeamRecord *other = Team_get(own->index ^ 1);
    own->ballSidePlayer = player;
    if (!own->calledPlayer || own->designatedReceiver == player || player->formationSlot == 0)
      own->designatedReceiver = nullptr;
    other->designatedReceiver = nullptr;
    other->committedPlayer = nullptr;
    if (own->committedPlayer == player)
      own->committedPlayer = nullptr;
  }
  return Team_updatePossessionFlags(player, 1);
}

// Returns the owner after the call: null once released, or the present owner if the player does
// not have the ball.
PlayerObject *Ball_releaseOwner(PlayerObject *player)
{
  BallRecord &b = theBall;
  if (!player)
    return nullptr;
  if (player != b.owner)
    return b.owner;
  MatchPlayState &play = *Match_playState();
  broadcastPlayer(EV_BALL_LOST, player);
  play.specialKickCount = 0;
  // The older entry must be saved first, before previousOwner is overwritten.
  b.ownerBeforeThat = b.previousOwner;
  b.previousOwner = b.owner;
  b.owner = nullptr;
  b.flags &= ~BF_HELD;
  play.possessionTicks = 0;
  if (player->formationSlot == 0 && (!player->team || player->team->committedPlayer != player))
    Keeper_afterRelease(player);
  if (b.dribbler == player)
    b.dribbler = nullptr;
  if (player->team && player->team->committedPlayer != player)
    player->team->committedPlayer = nullptr;
  Team_updatePossessionFlags(player, 0);
  return nullptr;
}

void Ball_setHeldFlag(int held)
{
  if (held)
    theBall.flags |= BF_HELD;
  else
    theBall.flags &= ~BF_HELD;
}

// Ignored unless the player being updated is both owner and dribbler, so a player who has just
// lost the ball cannot move it.
void Ball_setDribblePosition(const PlayerObject *updating, const Point3 &position)
{
  BallRecord &b = theBall;
  if (b.owner && b.owner == updating && b.dribbler == updating) {
    b.previousPosition = b.position;
    b.position = b.dribblePosition = position;
    b.flags |= BF_DRIBBLED;
  }
}

// Here t = 0 is the slot at start, the next one to be played. With start 170, t = 15 gives 185,
// which wraps to slot 5.
int32_t Ball_pathIndex(const BallPath *path, int32_t t)
{
  if (t > path->predictedTicks)
    return -1;
  int32_t s = path->start + t;
  if (s >= BALL_PATH_SLOTS)
    s -= BALL_PATH_SLOTS;
  else if (s < 0)
    s += BALL_PATH_SLOTS;
  return s < 0 || s >= BALL_PATH_SLOTS ? -1 : s;
}

// Counts from 1, unlike Ball_pathIndex: the slot at start is one tick away. With start 170, slot 5
// gives 5 - 170 + 180 = 15 and so 16 ticks.
int32_t Ball_pathTicksAt(const BallPath *path, int32_t slot)
{
  int32_t t = slot - path->start;
  if (slot < path->start)
    t += BALL_PATH_SLOTS;
  return t > path->count ? -1 : t + 1;
}

namespace {

// Here t counts from the start of the flight, not from now. On failure 0 is returned and the
// outputs stay untouched.
int pathPoint(int32_t t, Point3 *out, int32_t *ticksAhead, uint32_t *flags, bool fix)
{
  const BallRecord &b = theBall;
  if (t < 0 || t < b.flightTime)
    return 0;
  // Only ticks the ring still holds.
  if (t - b.flightTime >= b.path.count)
    return 0;
  // Works because every flight starts with slot 0 at tick 0: tick 200 lies in slot 20, which by
  // then no longer holds tick 20.
  const BallSlot &s = b.path.slots[t % BALL_PATH_SLOTS];
  *out = fix ? Point3{s.x, s.y, s.z} : Point3{s.x >> 16, s.y >> 16, s.z >> 16};
  if (ticksAhead)
    *ticksAhead = t - b.flightTime;
  if (flags)
    *flags = s.flags;
  return 1;
}

// Makes the ring reach n ticks ahead when asked and allowed; whether it does.
bool reachAhead(int32_t n, int extend)
{
  BallRecord &b = theBall;
  if (n <= b.path.count)
    return true;
  if (!extend || n > BALL_PATH_SLOTS)
    return false;
  Ball_extendPrediction(&b, &b.path, n - b.path.count);
  // Tested again because the prediction stops early when the ball comes to rest.
  return n <= b.path.count;
}

// Here n counts from 1 and must not exceed the ring's count. With start 170, n = 15 is slot 184 %
// 180 = 4.
const BallSlot &slotAhead(int32_t n)
{
  const BallPath &p = theBall.path;
  return p.slots[(p.start + n - 1) % BALL_PATH_SLOTS];
}

// n cut to the ticks left before the ball comes to rest.
int32_t cutToRest(int32_t n)
{
  const BallRecord &b = theBall;
  const int32_t rest = b.path.marker[BM_REST];
  bool still = b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0 && b.position16.y == 0;
  if (Ball_markerAhead(rest) || still) {
    // Converts the rest marker from flight ticks to ticks from now. A rest at tick 50 in a flight
    // that began at 1000 leaves 50 + 1000 - 1020 - 1 = 29 at match tick 1020.
    int32_t left = rest + int32_t(b.path.startStamp - Match_clock()->matchTicks) - 1;
    if (left < n)
      n = left;
  }
  return n;
}

} // namespace

int Ball_getPathPoint(int32_t t, Point3 *out, int32_t *ticksAhead, uint32_t *flags)
{
  return pathPoint(t, out, ticksAhead, flags, false);
}

int Ball_getPathPoint16(int32_t t, Point3 *out, int32_t *ticksAhead, uint32_t *flags)
{
  return pathPoint(t, out, ticksAhead, flags, true);
}

// Returns 2 when the position is known and 0 when it is not; in the second case the output still
// receives the current position.
int Ball_getPredictedPosition(int32_t n, int extend, Point3 *out)
{
  const BallRecord &b = theBall;
  if (n <= 0) {
    *out = b.position;
    return n == 0 ? 2 : 0;
  }
  if (!reachAhead(n, extend)) {
    *out = b.position;
    return 0;
  }
  const BallSlot &s = slotAhead(n);
  *out = {s.x >> 16, s.y >> 16, s.z >> 16};
  return 2;
}

int Ball_getPredictedVelocity(int32_t n, int extend, Point3 *out)
{
  const BallRecord &b = theBall;
  if (n == 0) {
    *out = b.velocity;
    return 2;
  }
  if (n < 0 || !reachAhead(n, extend)) {
    *out = {0, 0, 0};
    return 0;
  }
  const BallSlot &s = slotAhead(n);
  // The velocity is the difference of two neighbouring slots. The tick before n = 1 is the
  // present, which is no longer in the ring, so the current position takes its place.
  Point3 before = b.position16;
  if (n > 1) {
    const BallSlot &p = slotAhead(n - 1);
    before = {p.x, p.y, p.z};
  }
  *out = {s.x - before.x, s.y - before.y, s.z - before.z};
  return 2;
}

// The apex is worked out from the height and vertical speed at tick n, not looked up in the apex
// list. On failure the output is not written.
int Ball_getPredictedApexHeight(int32_t n, int extend, int32_t *out)
{
  const BallRecord &b = theBall;
  int32_t h, vy;
  if (n == 0) {
    h = b.position16.y;
    vy = b.velocity.y;
  } else {
    Point3 v;
    if (n < 0 || Ball_getPredictedVelocity(n, extend, &v) == 0)
      return 0;
    h = slotAhead(n).y;
    vy = v.y;
  }
  *out = Ball_heightAfter(h, Ball_timeToApex(vy));
  return 2;
}

// Asking beyond the rest tick would fail, since the prediction ends there; the shortened n stays
// within it.
int Ball_predictPosition(int32_t n, int extend, Point3 *out)
{
  return Ball_getPredictedPosition(cutToRest(n), extend, out);
}

int Ball_predictVelocity(int32_t n, int extend, Point3 *out)
{
  return Ball_getPredictedVelocity(cutToRest(n), extend, out);
}

int Ball_predictApexHeight(int32_t n, int extend, int32_t *out)
{
  return Ball_getPredictedApexHeight(cutToRest(n), extend, out);
}
