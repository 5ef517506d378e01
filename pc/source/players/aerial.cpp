// The states that meet a ball in the air or play it first time: the header
// or volley at a high ball's landing point, the first-time hit of a ball
// played to the player, the one-touch meet chosen by direction; and the
// tests they share (can a high ball be attacked, a slide to the ball, who
// of two computer chasers waits for the other).
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/control.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/flight.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/player_rules.h"

#include <cstdlib>

using namespace flight;

namespace {

// Takes a player through meeting a ball: an attempt at a high one, a first-time hit at the
// reception point, or a one-touch meet at the landing point. Each handler reads the flight afresh
// on every call and returns early until the condition of its actionStep is met. The kick record
// p->kick carries the measured animation between steps, and its contactTicks, set against the time
// left, decides when to start. The first-time state hands over to the aerial one when the reach
// test passes; both fill in the kick before switching to the kicking state, while a successful
// meet ends in free play.
constexpr int32_t kLow = 57, kHeaderTop = 114;
constexpr int32_t kPostHalfWidth = 228;  // the goal's half width
constexpr int32_t kMaxHeaderLength = 1920;
// The control word's volley modifier and the two buttons that let a meet go
// by the ball.
constexpr uint32_t kVolleyModifier = 1u << 2;
constexpr uint32_t kLetGo = 3u << 10;
// The one-touch meets by direction against the ball's travel, 64 units each.
constexpr int16_t kMeetAnims[16] = {376, 375, 373, 373, 379, 379, 377, 377, 381, 378, 378, 380, 380, 374, 374, 376};
// The same animation as entry 8 of the table, the direction straight against the ball's travel.
constexpr int32_t kMeetStickAtRest = 381;

bool volleyModifier(const PlayerObject *p) { return p->control && (p->control->processed & kVolleyModifier); }
bool noHumans(const PlayerObject *p) { return !p->team || p->team->humanCount == 0; }
bool isKeeper(const PlayerObject *p) { return p->formationSlot == 0; }
// The goal at the other end from his own team's; a player without a team is given index 1.
int32_t attackedGoalZ(const PlayerObject *p) { return Pitch_geometry()->goalLineZ[p->team ? p->team->end ^ 1 : 1]; }
// z seen from his own goal: positive in the other team's half.
int32_t forwardZ(const PlayerObject *p, int32_t z) { return p->team && p->team->end == 1 ? -z : z; }

// The stand animation starts after the reset, so a meet is broken off without waiting for its own
// animation to end.
void leave(PlayerObject *p, int32_t angle)
{
  Player_resetAction(p);
  Animate_play(&p->anim, ANIM_STAND, nullptr, angle);
}

// Automatic facing has to be off for the facing point to hold. Nothing here turns it on again; the
// next Player_setAction does.
void lookAtBall(PlayerObject *p)
{
  p->flags &= ~PF_AUTO_FACE;
  Loco_setFacingPoint(&p->loco, ball().position);
}

// The point the foot must be at for the kick to meet point: the approach
// distance back along the approach heading.
Point3 approachPoint(const PlayerObject *p, const Point3 &point)
{
  // Adding 512 turns the heading by half of the 1024-unit circle and the mask wraps it: 700
  // becomes 1212 and then 188.
  return polarFrom(point, p->kick.rootDistance, (p->kick.rootDirection + 512) & 1023);
}

} // namespace

// A chain of vetoes; the answer is 1 when none applies. It changes nothing, so it can be asked on
// every update.
int Action_ballReachable(PlayerObject *p, const Point3 &point, int32_t t)
{
  const BallRecord &b = ball();
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t hl = g.halfLength;
  // The point must lie in the half he attacks, within 864 of the goal line and no farther from the
  // middle than a quarter of the pitch width.
  if (!openPlay() || b.lastKicker == p || ballTop() < kLow || forwardZ(p, point.z) < 0 ||
      std::abs(point.x) > g.width / 4 || std::abs(point.z) < hl - 864 || std::abs(point.z) > hl)
    return 0;
  const int32_t goalZ = attackedGoalZ(p);
  // He has to come from behind the ball: a player nearer the goal line than the point is refused,
  // one level with it is not.
  if (std::abs(goalZ - p->loco.posZ) < std::abs(goalZ - point.z))
    return 0;
  const int32_t side = std::abs(point.x - p->loco.posX), depth = std::abs(point.z - p->loco.posZ);
  const bool centreSide = point.x > 0 ? p->loco.posX < point.x : point.x < 0 && p->loco.posX > point.x;
  // In front of the goal, or coming from the middle outwards, his run must be nearly straight: 30
  // units sideways need at least 90 in depth.
  if (depth < 3 * side && (std::abs(point.x) < kPostHalfWidth || centreSide))
    return 0;
  // The width allowed without this test grows with the distance from the goal line: 400 out it is
  // 228 + 100 = 328. Beyond that he must come at least as much from the side as from behind.
  if (std::abs(point.x) > kPostHalfWidth + (hl - std::abs(point.z)) / 4 && side < depth)
    return 0;
  const int32_t gap = distanceTo(p, point);
  const FlightPoint r = reception();
  const int32_t toReception = distanceTo(p, r.point);
  // A player already within 32 of the reception point, with more than 60 time units left, stays
  // for the easier ball there.
  if (toReception < gap && toReception < 32 && r.left() > 60)
    return 0;
  // Reckons with 7 units of ground per time unit: with t at 20 he reaches a point up to 140 away.
  if (7 * t < gap)
    return 0;
  const PlayerObject *key = keyOpponent(p);
  // By the same reckoning the key opponent must not be able to get to the reception point first;
  // without such an opponent the ball is free to attack.
  return !key || distanceTo(key, r.point) >= 7 * t ? 1 : 0;
}

int Action_slideToBall(PlayerObject *p, int32_t t)
{
  // The slide covers less than 16 units per time unit, held between 32 and 128: t of 1 allows 32,
  // t of 5 allows 80, t of 10 allows 128.
  const int32_t limit = std::clamp(16 * t, int32_t(32), int32_t(128));
  const Point3 &to = Player_runTarget(p);
  const int32_t mine = distanceTo(p, to);
  if (mine >= limit)
    return 0;
  if (const PlayerObject *key = keyOpponent(p)) {
    const Point3 &theirs = Player_runTarget(key);
    const int32_t apart = distance(to, theirs);
    // When both run to nearly the same spot, he slides only if he is strictly nearer to it than
    // the opponent is, so the two are not drawn onto one point.
    if (apart == 32 || (apart < 32 && mine >= distanceTo(key, theirs)))
      return 0;
  }
  // The duration is at least 1, even if the caller has no time left.
  Animate_setSlide(&p->anim, to.x - p->loco.posX, to.z - p->loco.posZ, std::max(t, int32_t(1)));
  return 1;
}

int32_t Action_meetKickAnim(PlayerObject *p)
{
  int32_t a;
  if (p->control) {
    int32_t x = 0, z = 0;
    Control_stickVector(p->control, kOne, &x, &z);
    if (x == 0 && z == 0)
      return kMeetStickAtRest;
    a = headingOf(x, z);
  } else {
    a = Ai_dribbleDirection(p);
  }
  // Adding 32 rounds to the nearest of the 16 directions and the mask wraps negative ones: an
  // angle of 100 gives entry 2 (373), an angle of -40 gives entry 15 (376).
  return kMeetAnims[((fold(a - ballDirection()) + 32) >> 6) & 15];
}

int Action_meetWaitsForMate(PlayerObject *p)
{
  if (!noHumans(p) || ball().owner == p)
    return 0;
  const PlayerObject *key = keyOpponent(p);
  if (!key || (key->action != ACTION_AERIAL_BALL && key->action != ACTION_FIRST_TIME && key->action != ACTION_MEET_BALL))
    return 0;
  const int32_t theirs = distanceTo(key, Player_runTarget(key));
  // The opponent must be within 64 of his target and this player more than 16 farther from his
  // own: against 40, he gives way from 57 on.
  if (theirs > 64 || distanceTo(p, Player_runTarget(p)) <= theirs + 16)
    return 0;
  // The first-time handler has already run when this returns, so a caller that gets 1 must return
  // at once and leave the new state's step alone.
  Player_setAction(p, ACTION_FIRST_TIME, 1, 0, 0, 0);
  return 1;
}

void Action_aerialBall(PlayerObject *p)
{
  const BallRecord &b = ball();
  if (!openPlay() || b.owner) {
    Player_resetAction(p);
    return;
  }
  LocoRecord &l = p->loco;
  l.moveFlags |= 1;
  if (distanceTo(p, Player_runTarget(p)) > 128)
    Player_boost(p, l.sprintSpeed);
  else
    p->boostTicks = 0;
  KickController &k = p->kick;
  const FlightPoint land = landing();
  // On true he is already in the chase state, so the step that asked must return without touching
  // actionStep.
  const auto tooLow = [&] {
    if (ballTop() >= kLow)
      return false;
    Player_runVia(p, ballPoint());
    Player_setAction(p, ACTION_CHASE_BALL, 0, 0, 0, 0);
    return true;
  };
  // Step 0 picks the animation, 1 runs up and waits for the moment to start it, 2 waits for
  // contact and heads the ball, 3 lets the animation play out.
  switch (p->actionStep) {
  case 0: {
    if (tooLow())
      return;
    if (Keeper_isBarredInArea(p)) {
      Player_resetAction(p);
      return;
    }
    // Animation 189 or 190 is drawn before the run, because its measured reach and timing decide
    // where he has to stand and when he must start.
    const int32_t id = Animate_resolveId(189 + int32_t(Match_random() & 1));
    int32_t dist = 0, dir = 0;
    const int32_t span = Animate_measureSpan(id, 0, AF_WINDOW, 0, 0, &dist, &dir);
    Kick_setAnimation(&k, id, span, dist, dir);
    k.rootDirection = dir;
    Player_runTo(p, land.point);
    p->actionStep = 1;
    return;
  }
  case 1: {
    if (tooLow())
      return;
    const int32_t h = b.position.y, a = k.kickAngle;
    Point3 to;
    // For a high ball he stops the animation's reach short of the landing point, on his own side
    // of it. For a lower one he runs to intercept, at the mean of his present and his running
    // speed, and falls back on the landing point if there is no intercept.
    if (h > 113) {
      to = polarFrom(land.point, k.rootDistance, (headingTo(p, land.point) + 512 + a) & 1023);
    } else {
      const PitchGeometry &g = *Pitch_geometry();
      if (Player_interceptPoint(Player_position(p), (l.velocity.length + l.runSpeed) / 2, ballPoint(), b.velocity.x,
                                b.velocity.z, g.halfWidth, g.halfLength, &to) < 0)
        to = land.point;
      to.y = 0;
    }
    Player_runTo(p, to);
    Point3 at;
    // Asks where the ball will be at contact if the animation started now.
    Ball_getPredictedPosition(std::max<int32_t>(k.contactTicks, 0), 0, &at);
    // Still too high at that moment: he keeps running and asks again next time. A ball that would
    // be below 57 or past the goal line ends the state further down.
    if (at.y > kHeaderTop)
      return;
    if (at.y >= kLow && std::abs(at.z) <= Pitch_geometry()->halfLength) {
      const int32_t gap = distanceTo(p, at);
      // With a reach of 100 he may start from 52 to 260 away; outside that he waits, and the slide
      // makes up the rest.
      if (gap < k.rootDistance - 48 || gap > k.rootDistance + 160)
        return;
      const int32_t d = headingTo(p, at);
      // A computer player gives up when the ball lies more than 242 units, about 85 degrees, off
      // his line to the goal; a human is left to try.
      if (!p->control && std::abs(fold(d - Ai_angleToEndGoal(p))) > 242) {
        Player_resetAction(p);
        return;
      }
      // Where the animation alone would bring him into contact. The slide below adds the
      // difference between this point and the ball.
      const Point3 contact = polarFrom(Player_position(p), k.rootDistance, (d - a) & 1023);
      Animate_play(&p->anim, k.animId, nullptr, (d - 2 * a) & 1023);
      if (k.contactTicks > 0) {
        Clock_scheduleBreak(k.contactTicks);
        Animate_setSlide(&p->anim, at.x - contact.x, at.z - contact.z, k.contactTicks);
      }
      p->actionTimer = 0;
      p->actionStep = 2;
      return;
    }
    Player_resetAction(p);
    return;
  }
  case 2: {
    if (b.lastKicker == p) {
      p->actionStep = 3;
      return;
    }
    if (p->actionTimer < k.contactTicks)
      return;
    // A ball more than 47 away or outside heights 57 to 114 is a miss: he touches nothing and goes
    // on to the last step.
    if (ballDistance(p) > 47) {
      p->actionStep = 3;
      return;
    }
    const int32_t h = b.position.y;
    if (h < kLow || h > kHeaderTop) {
      p->actionStep = 3;
      return;
    }
    // Taking the ball and switching to the kick must happen in one call, because this handler
    // resets the player as soon as it finds the ball owned.
    Ball_setOwner(p, 0);
    // Aim at the other team's goal mouth, a human's stick pulling it wide.
    int32_t sx = 0, sz = 0;
    if (p->control)
      Control_stickVector(p->control, kOne, &sx, &sz);
    // The random factor is 48 to 160, so a stick value of 65536 aims that far from the middle.
    // With the stick at rest, or for a computer player, the aim is anywhere from -127 to 128.
    int32_t x;
    if (sx != 0 || sz != 0)
      x = int32_t((int64_t(sx) * ((int32_t(Match_random() & 7) + 3) * 16)) >> 16);
    else
      x = 128 - int32_t(Match_random() & 0xFF);
    // Aims at the goal line or 48, 96 or 144 in front of it.
    const int32_t z = Pitch_geometry()->halfLength - int32_t(Match_random() & 3) * 48;
    const Point3 aimAt{x, 0, attackedGoalZ(p) < 0 ? -z : z};
    const int32_t heading = l.heading & 1023;
    // The header can turn at most 142 units, about 50 degrees, from the way he faces: heading 1000
    // with the target 200 to the side gives 1142, wrapped to 118.
    const int32_t dir = (heading + std::clamp(fold(headingOf(aimAt.x - b.position.x, aimAt.z - b.position.z) - heading),
                                              int32_t(-142), int32_t(142))) &
                        1023;
    // Strength falls with height: at 57 n is 87 and the length 1840, at 114 n is 30 and the length
    // 700.
    const int32_t n = std::max(96 - std::abs(h - 48), int32_t(10));
    PlaneVector v{};
    Fix_polarVector(std::min(20 * n + 100, kMaxHeaderLength), dir, &v);
    v.length = std::min(20 * n + 100, kMaxHeaderLength);
    v.heading = dir;
    Event_broadcast(EV_AERIAL_PLAY, &p, sizeof p);
    Kick_requestTowards(&k, v, nullptr, h + int32_t(Match_random() & 63), -1, 0, 4, 13, 0);
    // The kick handler runs inside this call, so the request above has to be complete before it.
    Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
    return;
  }
  default:
    if (animationEnded(p))
      Player_resetAction(p);
    return;
  }
}

void Action_firstTime(PlayerObject *p)
{
  const BallRecord &b = ball();
  if (Keeper_isBarredInArea(p) || b.owner || !openPlay()) {
    Player_resetAction(p);
    return;
  }
  const FlightPoint land = landing();
  // Asked on every update, so the change to the aerial state can come at any step. A computer
  // player in a team with humans never qualifies.
  if ((noHumans(p) || (p->control && (p->kickKind == 14 || volleyModifier(p)))) && land.ahead() &&
      Action_ballReachable(p, land.point, land.left())) {
    Player_setAction(p, ACTION_AERIAL_BALL, 1, 0, 0, 0);
    return;
  }
  postStage(p, 1);
  const FlightPoint r = reception();
  Point3 at = r.point;
  Pitch_clampToPitch(&at);
  KickController &k = p->kick;
  // Aims the run so that the foot, not the body, arrives at the ball. It needs the distances of a
  // chosen kick, so step 1 calls it after the choice.
  const auto adjust = [&] {
    Player_runTo(p, approachPoint(p, at));
    lookAtBall(p);
  };
  switch (p->actionStep) {
  case 0:
    Player_runTo(p, at);
    p->actionStep = 1;
    return;
  case 1: {
    // Fewer than 10 time units left is too late to set up a kick. This also ends the wait below
    // for a player whose feet never come to the ground.
    if (distanceTo(p, Player_runTarget(p)) > 336 || r.left() < 10 || b.owner) {
      Player_resetAction(p);
      return;
    }
    if (distanceTo(p, at) > 112) {
      Player_runTo(p, at);
      return;
    }
    if (!(p->control || approaching(p)) || !feetOnGround(p))
      return;
    // A human's own kick kind is used unless he holds the modifier with a kind other than 14;
    // otherwise the computer chooses.
    if (!p->control || (volleyModifier(p) && p->kickKind != 14))
      Ai_firstTimeChoice(p);
    else
      Kick_setupKind(p, p->kickKind, 178);
    adjust();
    // The time until the kick has to start: with 30 left and contact after 12, the break falls 18
    // ahead, when the next step stops waiting.
    const int32_t when = r.left() - k.contactTicks;
    if (when > 0)
      Clock_scheduleBreak(when);
    p->actionStep = 2;
    return;
  }
  default:
    if (distanceTo(p, Player_runTarget(p)) <= 32)
      adjust();
    // Starts the kick once the time left is no more than the animation needs to reach contact.
    if (k.contactTicks < r.left()) {
      lookAtBall(p);
      return;
    }
    Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
    return;
  }
}

// Steps 0 and 1 bring him to the landing point, 2 waits to start the animation, 3 decides at
// contact whether he gets the ball, 4 plays the animation out and picks the next state.
void Action_meetBall(PlayerObject *p)
{
  BallRecord &b = *Ball_record();
  TeamRecord *team = p->team;
  if (!p->control && Action_meetWaitsForMate(p))
    return;
  // Tested on every call, so he also drops out midway when his team makes another player its
  // ball-side player; a keeper is exempt from that.
  if (!openPlay() || !team || (team->ballSidePlayer != p && !isKeeper(p))) {
    leave(p, p->loco.heading);
    return;
  }
  postStage(p, 2);
  const FlightPoint land = landing();
  Point3 at = land.point;
  Pitch_clampToPitch(&at);
  KickController &k = p->kick;
  switch (p->actionStep) {
  case 0:
    Player_runTo(p, at);
    p->actionStep = 1;
    return;
  case 1: {
    if (!land.ahead() || b.owner) {
      leave(p, p->loco.heading);
      return;
    }
    const int32_t gap = distanceTo(p, at);
    if (gap <= 48)
      Player_runTo(p, at);
    else
      Player_runVia(p, at);
    if (gap > 112)
      return;
    // There is one try: if he is not approaching, is off the ground or has less time than the
    // animation's span, he leaves the state.
    if (approaching(p) && feetOnGround(p)) {
      const int32_t id = Animate_resolveId(Action_meetKickAnim(p));
      p->kickKind = int16_t(id);
      int32_t dist = 0, dir = 0;
      const int32_t span = Animate_measureSpan(id, 0, AF_WINDOW, 0, 0, &dist, &dir);
      Kick_setAnimation(&k, id, span, dist, dir);
      k.rootDirection = dir;
      if (land.left() >= span) {
        // He waits the animation's own travel short of the ball, on the side he comes from. With
        // 20 left and a span of 12 the break falls 8 ahead.
        Player_runTo(p, polarFrom(at, dist, headingOf(p->loco.posX - at.x, p->loco.posZ - at.z)));
        if (land.left() - span > 0)
          Clock_scheduleBreak(land.left() - span);
        lookAtBall(p);
        p->actionStep = 2;
        return;
      }
    }
    leave(p, p->loco.heading);
    return;
  }
  case 2: {
    if (k.contactTicks < land.left()) {
      lookAtBall(p);
      return;
    }
    // Chosen again because the stick may have moved since step 1. The animation is not measured
    // anew, so the contact time is still that of the earlier choice.
    const int32_t id = Animate_resolveId(Action_meetKickAnim(p));
    p->kickKind = int16_t(id);
    k.animId = int16_t(id);
    Animate_play(&p->anim, id, nullptr, p->loco.toBall.heading);
    Action_slideToBall(p, std::max<int32_t>(k.contactTicks, 1));
    if (k.contactTicks > 0)
      Clock_scheduleBreak(k.contactTicks);
    Ball_suppressContactsFor(20);
    p->actionTimer = 0;
    p->actionStep = 3;
    return;
  }
  case 3: {
    if (!(b.owner || !openPlay())) {
      if (p->actionTimer < k.contactTicks)
        return;
      Ball_suppressContactsFor(5);
      const int32_t gap = ballDistance(p), h = b.position.y - p->loco.posY;
      const int32_t reversed = (ballDirection() + 512) & 1023;
      // Beyond 16 units the ball must also come towards him, within 200 units (about 70 degrees)
      // of head-on; closer than that the angle does not matter. Height is taken from his own, not
      // from the ground.
      if (gap > 64 || h < 57 || h > 130 || (gap > 16 && std::abs(fold(p->loco.toBall.heading - reversed)) >= 200)) {
        Animate_play(&p->anim, ANIM_STAND, nullptr, p->loco.direction);
      } else {
        if (isKeeper(p))
          Action_takeBall(p);
        // Letting the ball run works with animations 375 and 376, which the table holds for
        // directions close to the ball's travel. He still runs after it, but without owning it.
        const bool letGo = p->control && (p->control->processed & kLetGo) && (p->kickKind == 376 || p->kickKind == 375);
        if (!letGo) {
          Ball_setOwner(p, 0);
          b.dribbler = p;
          Match_playState()->lastKickReceiver = nullptr;
          team->designatedReceiver = nullptr;
          Event_broadcast(EV_BALL_MET, &p, sizeof p);
          if (team->humanCount > 0 && !team->committedPlayer)
            Team_grabHumanControl(p, nullptr, 0);
        }
        Player_runTo(p, ballPoint());
      }
    }
    // A clean meet, a miss, a ball let go and a ball taken by somebody else all end here; the last
    // step tells them apart by the owner.
    p->actionStep = 4;
    return;
  }
  default:
    if (!animationEnded(p))
      return;
    if (b.owner != p) {
      Match_playState()->lastKickReceiver = nullptr;
      team->designatedReceiver = nullptr;
      Player_resetAction(p);
      return;
    }
    // He owns the ball but it is still in the air: he follows it and free play waits until it is
    // below 32.
    if (b.position.y >= 32) {
      Player_runTo(p, ballPoint());
      return;
    }
    Player_setAction(p, ACTION_FREE_PLAY, 1, 0, 0, 0);
    return;
  }
}
