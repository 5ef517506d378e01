// The first touch of a ball that reaches the player: a high ball is let
// go or stopped on the chest, a ball at knee height is taken on the run,
// a ground ball is gathered; then he plays on in free play.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Takes the ball over for one player through a step machine that is called again until it ends.
// Step 0 sorts the ball by height: from 114 up it is let go, 91 to 113 can lead to steps 1 to 3,
// 33 to 90 to steps 4 and 5, and anything lower to step 6. A step that sets again runs the next
// one in the same call. A branch that returns has ended the state, while the others reach
// followBall, which keeps him running after the ball.
constexpr int32_t kOne = 0x10000;

int32_t fold(int32_t a)
{
  // A full turn is 1024, so headings 10 and 1010 differ by 24, not by -1000; the result lies in
  // -511 to 512.
  a &= 1023;
  return a > 512 ? a - 1024 : a;
}

int32_t headingOf(int32_t dx, int32_t dz) { return MATH_atan2(dx, dz) & 1023; }

// The ball's travel direction on the ground.
int32_t ballDirection()
{
  const BallRecord &b = *Ball_record();
  return headingOf(b.velocity.x, b.velocity.z);
}

void gain(PlayerObject *p) { Ball_setOwner(p, 0); }

void releaseAndReset(PlayerObject *p)
{
  Ball_releaseOwner(p);
  Player_resetAction(p);
}

void freePlay(PlayerObject *p) { Player_setAction(p, ACTION_FREE_PLAY, 1, 0, 0, 0); }

// Where the ball will be 5 time units ahead, or where it is.
Point3 ballAhead()
{
  const BallRecord &b = *Ball_record();
  const int32_t s = Ball_pathIndex(&b.path, 5);
  if (s >= 0)
    return Point3{b.path.slots[s].x >> 16, 0, b.path.slots[s].z >> 16};
  // No path slot that far ahead, so the present position serves.
  return Point3{b.position.x, 0, b.position.z};
}

void followBall(PlayerObject *p)
{
  const Point3 at = ballAhead();
  if (Fix_approxLength(at.x - p->loco.posX, at.z - p->loco.posZ) > 48)
    Player_runVia(p, at);
  else
    Player_runTo(p, at);
}

} // namespace

void Action_controlBall(PlayerObject *p)
{
  BallRecord &b = *Ball_record();
  LocoRecord &l = p->loco;
  // The ball is not released on this exit, as it may be another player's.
  if (Match_playState()->phase != PHASE_OPEN_PLAY || (b.owner && b.owner != p)) {
    Player_resetAction(p);
    return;
  }
  PlayerObject *key = p->team && p->team->otherTeam ? p->team->otherTeam->ballSidePlayer : nullptr;
  if (key && Player_yieldsBallTo(p, key)) {
    Ball_releaseOwner(p);
    // A longer delay that is already running is kept.
    p->reactionDelay = std::max(p->reactionDelay, Attr_lockoutTicks(p));
    Player_resetAction(p);
    return;
  }
  for (bool again = true; again;) {
    again = false;
    const int32_t h = b.position.y;
    switch (p->actionStep) {
    case 0:
      if (p->formationSlot == 0)
        Action_takeBall(p);
      if (h >= 114) {
        releaseAndReset(p);
        return;
      }
      if (h > 90) {
        Ball_releaseOwner(p);
        // The difference is near 512 when he looks straight at a ball flying towards him; above
        // 384 is within 45 degrees of that.
        if (Loco_isFacingBall(&l) && std::abs(fold(l.heading - ballDirection())) > 384) {
          // Aims two ticks before the remaining flight ends, with 1 as the least.
          Clock_scheduleBreak(std::max(b.arrivalTick - b.flightTime - 2, 1));
          p->actionStep = 1;
        } else {
          Player_resetAction(p);
          return;
        }
        break;
      }
      if (h > 32) {
        gain(p);
        // 341 is about a third of a turn, so he can take it up to 120 degrees to either side.
        if (std::abs(fold(l.heading - l.toBall.heading)) < 341) {
          Event_broadcast(EV_BALL_CONTROLLED, nullptr, 0);
          p->actionStep = 4;
          again = true;
        } else {
          releaseAndReset(p);
          return;
        }
        break;
      }
      Event_broadcast(EV_BALL_CONTROLLED, nullptr, 0);
      Event_broadcast(EV_BALL_MISCONTROLLED, &p, sizeof p);
      gain(p);
      p->actionStep = 6;
      again = true;
      break;
    case 1: {
      // A chest or thigh stop of a ball coming at him.
      const int32_t reversed = (ballDirection() + 512) & 1023;
      if (!Loco_isFacingBall(&l) || std::abs(fold(l.toBall.heading - reversed)) > 128) {
        releaseAndReset(p);
        return;
      }
      const int32_t id = Animate_resolveId((Match_random() & 3) ? 2 : 3);
      int32_t dist = 0, dir = 0;
      const int32_t span = Animate_measureSpan(id, 0, AF_WINDOW, 0, 0, &dist, &dir);
      Animate_play(&p->anim, id, nullptr, l.toBall.heading);
      Kick_setAnimation(&p->kick, id, span, dist, l.toBall.heading);
      if (span > 0)
        Clock_scheduleBreak(span);
      p->actionTimer = 0;
      p->actionStep = 2;
      break;
    }
    case 2: {
      // The ball is touched only once the contact time is reached; a negative value counts as 0.
      if (p->actionTimer < std::max<int32_t>(p->kick.contactTicks, 0))
        break;
      const int32_t reversed = (ballDirection() + 512) & 1023;
      if (b.velocity.x != 0 && b.velocity.z != 0 && std::abs(fold(reversed - l.heading)) > 114) {
        Player_resetAction(p);
        return;
      }
      gain(p);
      Event_broadcast(EV_BALL_MET, &p, sizeof p);
      PlaneVector v{};
      Fix_polarVector(32 * 1024, l.heading, &v);  // half a unit a time unit along his heading
      Ball_launchVelocity(p, Point3{v.dx, -3 * kOne, v.dz}, 0, 0, 0);
      p->actionStep = 3;
      break;
    }
    case 3:
      if (p->anim.ctrlFlags & AC_CYCLE) {
        freePlay(p);
        return;
      }
      break;
    case 4: {
      // A running touch.
      const int32_t speed = l.velocity.length;
      int32_t dir = l.toBall.heading;
      // Above 3.5 he pushes it the way he runs, above 1.5 halfway towards the ball, else straight
      // at it. The fold takes the short way round: direction 1000 and ball 40 give 1000 + 32,
      // which wraps to 8.
      if (speed > 7 * kOne / 2)
        dir = l.direction;
      else if (speed > 3 * kOne / 2)
        dir = (l.direction + fold(l.toBall.heading - l.direction) / 2) & 1023;
      // A ball he struck himself within the last 10 ticks is not pushed a second time.
      if (!(b.lastKicker == p && b.flightTime <= 10)) {
        PlaneVector base = l.velocity;
        if (speed > l.runSpeed)
          Fix_polarVector(l.runSpeed, l.direction, &base);
        PlaneVector push{};
        Fix_polarVector(4 * 128, dir, &push);
        Ball_launchVelocity(p, Point3{base.dx + push.dx, b.velocity.y / 2, base.dz + push.dz}, 0, 0, 0);
      }
      p->actionTimer = 0;
      p->actionStep = 5;
      break;
    }
    case 5:
      if (p->actionTimer >= 15) {
        freePlay(p);
        return;
      }
      break;
    case 6: {
      // A ground ball: slowed to 4.0 when it runs on, then free play.
      const int32_t away = Fix_approxLength(b.position.x - l.posX, b.position.z - l.posZ);
      if (away > 66 && b.speed > 4 * kOne) {
        PlaneVector v{};
        Fix_polarVector(4 * kOne, ballDirection(), &v);
        Ball_launchVelocity(p, Point3{v.dx, b.velocity.y, v.dz}, 0, 0, 0);
      }
      TeamRecord *team = p->team;
      if (!team || team->calledPlayer != p || (p->anim.ctrlFlags & AC_BUSY)) {
        freePlay(p);
        return;
      }
      // The called player plays the ball on as he was asked.
      if (away <= 192) {
        // The kick has to be set up before the action that plays it starts. Beyond 192 he stays in
        // step 6 and runs after the ball.
        gain(p);
        Kick_setupKind(p, team->calledKickKind, 0);
        Player_setAction(p, ACTION_KICK_BALL, 0, 0, 0, 0);
        return;
      }
      break;
    }
    default:
      Player_resetAction(p);
      return;
    }
  }
  followBall(p);
}
