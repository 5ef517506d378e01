// What the open-play states read of the ball's flight and how the two
// teams' chasers talk: the flight clock, the reception point (where the
// ball comes down through head height, or the flight target when it stays
// within reach), the landing point (where it comes down through chest
// height), the flight target, and the request a chaser posts to the other
// team's key player.
#pragma once
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/team.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"

#include <algorithm>

namespace flight {

constexpr int32_t kOne = 0x10000;
constexpr uint32_t kRequestPriority = 0xE0000000u;
constexpr uint32_t kRequestCode = 0x1FFFFFFFu;

inline const BallRecord &ball() { return *Ball_record(); }
inline int32_t now() { return ball().flightTime; }
inline bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }
inline Point3 ballPoint() { return Point3{ball().position.x, 0, ball().position.z}; }
inline int32_t fold(int32_t a) { return Loco_fold(a); }
inline int32_t headingOf(int32_t dx, int32_t dz) { return MATH_atan2(dx, dz) & 1023; }
inline int32_t headingTo(const PlayerObject *p, const Point3 &q) { return headingOf(q.x - p->loco.posX, q.z - p->loco.posZ); }
inline int32_t distanceTo(const PlayerObject *p, const Point3 &q)
{
  return Fix_approxLength(q.x - p->loco.posX, q.z - p->loco.posZ);
}
inline int32_t distance(const Point3 &a, const Point3 &b) { return Fix_approxLength(b.x - a.x, b.z - a.z); }
inline int32_t ballDistance(const PlayerObject *p) { return distanceTo(p, ball().position); }
// The highest the ball is or will still be.
inline int32_t ballTop() { return std::max(ball().nextApexHeight, ball().position.y); }
inline int32_t ballDirection() { return headingOf(ball().velocity.x, ball().velocity.z); }
inline bool ballMoves() { return ball().velocity.x != 0 || ball().velocity.z != 0; }
// His distance to the ball is not growing.
inline bool approaching(const PlayerObject *p)
{
  return p->loco.lastBallDistance <= 0 || ballDistance(p) <= p->loco.lastBallDistance;
}
inline bool gettingFarther(const PlayerObject *p) { return !approaching(p); }
inline bool feetOnGround(const PlayerObject *p) { return p->loco.posY <= 0; }
inline bool animationEnded(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_CYCLE) != 0; }
inline bool animationBusy(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_BUSY) != 0; }
inline PlayerObject *keyOpponent(const PlayerObject *p)
{
  return p->team && p->team->otherTeam ? p->team->otherTeam->ballSidePlayer : nullptr;
}
inline Point3 polarFrom(const Point3 &from, int32_t length, int32_t heading)
{
  PlaneVector v{};
  Fix_polarVector(length, heading, &v);
  return Point3{from.x + v.dx, 0, from.z + v.dz};
}

// A flight time of the ball: the point and the flight tick (-1 none).
struct FlightPoint {
  Point3 point;
  int32_t tick;
  bool ahead() const { return tick >= 0 && tick >= now(); }
  int32_t left() const { return tick - now(); }
};

inline FlightPoint target() { return {Point3{ball().targetPoint.x, 0, ball().targetPoint.z}, ball().arrivalTick}; }
inline FlightPoint landing()
{
  const BallRecord &b = ball();
  return {Point3{b.chestHeightPoint.x, 0, b.chestHeightPoint.z}, b.chestHeightTick};
}
inline FlightPoint reception()
{
  const BallRecord &b = ball();
  if (b.headHeightTick >= 0 && b.headHeightTick >= b.flightTime)
    return {Point3{b.headHeightPoint.x, 0, b.headHeightPoint.z}, b.headHeightTick};
  return target();
}

// Posts request code 2 (priority 1) with the chaser's stage to the other
// team's key player, unless he has a request of priority 2 or more pending.
inline void postStage(const PlayerObject *p, int32_t stage)
{
  PlayerObject *key = keyOpponent(p);
  if (!key || (key->intentRaised && (key->intentCode >> 29) >= 2))
    return;
  key->intentCode = (1u << 29) | 2u;
  key->intentHold = stage;
  key->intentRaised = 1;
}

// Takes the player's pending request: its code and argument.
inline bool takeRequest(PlayerObject *p, int32_t *code, int32_t *argument)
{
  if (!p->intentRaised)
    return false;
  *code = int32_t(p->intentCode & kRequestCode);
  *argument = p->intentHold;
  p->intentRaised = 0;
  p->intentCode &= ~kRequestPriority;
  return true;
}

} // namespace flight
