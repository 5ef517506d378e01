// Small helpers the goalkeeper's save states share: his end and goal, the
// clock, the ball's flight events, the step breaks a plan asks for once per
// flight, and the request that keeps the team's key player still.
#pragma once
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/player.h"

#include <cstdint>
#include <cstdlib>

namespace keeper {

constexpr int32_t kOne = 0x10000;

inline BallRecord &ball() { return *Ball_record(); }
inline const PitchGeometry &pitch() { return *Pitch_geometry(); }
inline MatchPlayState &play() { return *Match_playState(); }
inline bool openPlay() { return play().phase == PHASE_OPEN_PLAY; }
inline bool shootout() { return Match_clock()->periodKind == PERIOD_SHOOTOUT; }
inline uint32_t now() { return Match_clock()->matchTicks; }
inline int teamOf(const PlayerObject *k) { return k->team ? k->team->index & 1 : 0; }
inline int endOf(const PlayerObject *k) { return k->team ? k->team->end & 1 : 0; }
inline Point3 goalCentre(const PlayerObject *k) { return pitch().goalCentre[endOf(k)]; }
inline int32_t goalZ(const PlayerObject *k) { return pitch().goalLineZ[endOf(k)]; }
// +1 when his own goal lies at +z.
inline int32_t endSign(const PlayerObject *k) { return endOf(k) == 1 ? 1 : -1; }
inline int32_t distance(const Point3 &a, const Point3 &b) { return Fix_approxLength(b.x - a.x, b.z - a.z); }
inline int32_t distanceTo(const PlayerObject *k, const Point3 &p) { return distance(Player_position(k), p); }
inline int32_t headingTo(const Point3 &from, const Point3 &to) { return MATH_atan2(to.x - from.x, to.z - from.z); }
inline bool animEnded(const PlayerObject *k) { return (k->anim.ctrlFlags & AC_CYCLE) != 0; }
inline Point3 whole(const Point3 &p16) { return Point3{p16.x >> 16, p16.y >> 16, p16.z >> 16}; }

// A flight event time (a tick marker of the prediction) that still lies
// ahead inside the predicted span.
inline bool eventAhead(int32_t marker)
{
  const BallRecord &b = ball();
  return marker >= 0 && marker - b.flightTime >= 0 && Ball_pathIndex(&b.path, marker - b.flightTime) >= 0;
}
// Ticks until the event, -1 when it does not lie ahead.
inline int32_t eventTicks(int32_t marker) { return eventAhead(marker) ? marker - ball().flightTime : -1; }

// The step breaks one plan has asked for on one flight. A planner that runs
// every tick asks for a break only when it lies at least a tick ahead and
// is not already asked for on this flight, so the step-break list never
// fills with copies.
struct BreakMemo {
  uint32_t serial;
  uint32_t times[4];
  int32_t count;
  uint32_t once;  // kinds of break asked for once a flight
};
inline void startFlightMemo(BreakMemo &m)
{
  if (m.serial != ball().flightSerial) {
    m = BreakMemo{};
    m.serial = ball().flightSerial;
  }
}
inline void scheduleOnce(BreakMemo &m, int32_t ticks)
{
  if (ticks < 1)
    return;
  const uint32_t at = now() + uint32_t(ticks);
  startFlightMemo(m);
  for (int32_t i = 0; i < m.count; i++)
    if (m.times[i] == at)
      return;
  if (!Clock_scheduleBreak(ticks))
    return;
  m.times[m.count % 4] = at;
  if (m.count < 4)
    m.count++;
}

// A break of a kind asked for only once a flight (the reaction delay,
// drawn afresh at every re-plan).
inline void scheduleFirst(BreakMemo &m, uint32_t kind, int32_t ticks)
{
  if (ticks < 1)
    return;
  startFlightMemo(m);
  if (m.once & kind)
    return;
  if (Clock_scheduleBreak(ticks))
    m.once |= kind;
}

// The team's key player is asked to hold still for this update: argument
// 1, pending, priority 3, code 1, when his request slot is free.
inline void holdKeyPlayer(PlayerObject *k)
{
  PlayerObject *key = k->team ? k->team->ballSidePlayer : nullptr;
  if (!key || key == k || key->intentRaised || (key->intentCode & 0x80000000u))
    return;
  key->intentCode = (3u << 29) | 1u;
  key->intentHold = 1;
  key->intentRaised = 1;
}

// The ball came from an opponent's kick, not off a body or his own touch.
bool fromOpponentsKick(const PlayerObject *k);
// A save: a shot on target for the other team, a save for his, and the
// ball deflected off him.
void countSave(PlayerObject *k);
// The keeper takes the ball: event EV_KEEPER_TAKES_BALL with the kind and
// strength of the take.
void keeperTakes(PlayerObject *k, int32_t kind, int32_t strength);
// The end of a save, dive or claim once he has the ball: held, he goes on
// to hold it (decision 4); dropped, he takes it at his feet in free play.
enum { TOUCH_GOING_ON = 0, TOUCH_MOVED_ON = 1, TOUCH_CLIP_ENDED = 2 };
int afterTouch(PlayerObject *k);

} // namespace keeper
