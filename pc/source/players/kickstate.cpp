// The kick state: the player carries out the request his kick controller
// holds, up to the contact frame, then hands the ball on (and at a restart
// reports the restart taken); and the contest of two opponents who both
// play the ball first time.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Runs a player's kick as a chain of steps kept in actionStep: choose an approach, reach the ball,
// play the animation up to the contact, then release the ball and follow through. Action_kickBall
// is called repeatedly and can pass through several steps in one call when again is set. The
// approach differs by phase: in open play the ball is rolled to the foot, while at a restart the
// player moves to suit the resting ball. Calls that end by leaving the loop also run
// Action_contestBall, while those that return skip it.
constexpr int kPhaseKickBarred = 11;
constexpr int kDecisionTouch = 1, kDecisionGoalLine = 3, kDecisionRestartTaken = 11;
constexpr int32_t kNoAnimation = 13;

MatchPlayState &play() { return *Match_playState(); }
bool openPlay() { return play().phase == PHASE_OPEN_PLAY; }
// A player without a team counts as team 0.
int teamIndex(const PlayerObject *p) { return p->team ? p->team->index & 1 : 0; }

int32_t ballDistance(const PlayerObject *p)
{
  const BallRecord &b = *Ball_record();
  return Fix_approxLength(b.position.x - p->loco.posX, b.position.z - p->loco.posZ);
}

Point3 ballPoint() { return Point3{Ball_record()->position.x, 0, Ball_record()->position.z}; }

bool animationEnded(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_CYCLE) != 0; }

// Offside positions are marked only when the ball was really launched, not when the kick missed
// it.
void fire(PlayerObject *p)
{
  if (Kick_fire(&p->kick))
    Player_markOffsideAtKick(p, p->kick.vector);
}

// A request without a measured contact has no animation to wait for: it is
// armed and fired at once (firing alone would find nothing under way).
void fireUnmeasured(PlayerObject *p)
{
  p->kick.flags |= KICK_PENDING;
  if (Kick_fire(&p->kick))
    Player_markOffsideAtKick(p, p->kick.vector);
}

// Starts the kick animation, makes the owner the dribbler when the request
// asks for it and schedules the contact.
void startKick(PlayerObject *p)
{
  KickController &k = p->kick;
  Kick_playAnimation(&k);
  BallRecord &b = *Ball_record();
  // This must follow the clearing of the dribbler in closeKick, which would otherwise undo it.
  if ((k.flags & KICK_EARLY_CONTACT) && b.owner == p)
    b.dribbler = p;
  // Schedules a clock break at the contact frame. With a contact of 0 there is no wait to
  // schedule.
  if (k.contactTicks > 0)
    Clock_scheduleBreak(k.contactTicks);
}

// The ball is close: fire now without a measured animation, or roll the
// ball to where the foot will meet it and start the animation.
bool closeKick(PlayerObject *p)
{
  KickController &k = p->kick;
  // A negative value means the contact was never measured, so the player has to get within 32 of
  // the ball before it is fired without timing.
  if (k.contactTicks < 0) {
    if (ballDistance(p) > 32) {
      Player_runVia(p, ballPoint());
      return false;
    }
    fireUnmeasured(p);
    return true;
  }
  BallRecord &b = *Ball_record();
  if (b.dribbler == p)
    b.dribbler = nullptr;
  PlaneVector v{};
  Fix_polarVector(k.rootDistance, k.rootDirection, &v);
  // The animation carries the player along its root travel, so the ball must arrive at that end
  // point, not where he stands now.
  Point3 meet{p->loco.posX + v.dx, 0, p->loco.posZ + v.dz};
  const Point3 wanted = meet;
  Pitch_clampToPitch(&meet);
  // With no ticks until the contact the ball has no time to roll and is put there directly.
  if (k.contactTicks == 0)
    Ball_placeAt(meet, 0, 0);
  else
    Ball_kickGroundPass(p, meet, k.contactTicks, 0);
  // When the meeting point was pulled back inside the pitch, the body slides by the same amount so
  // that the two still meet: a clamp of x from 1010 to 1000 slides him by -10.
  if (k.contactTicks > 0)
    Animate_setSlide(&p->anim, meet.x - wanted.x, meet.z - wanted.z, k.contactTicks);
  startKick(p);
  return true;
}

} // namespace

// Flags both opponents as contesting, and settles the contest when both play the ball first time.
void Action_contestBall(PlayerObject *p)
{
  PlayerObject *q = p->team && p->team->otherTeam ? p->team->otherTeam->ballSidePlayer : nullptr;
  if (!q)
    return;
  p->flags |= PF_CONTESTING;
  q->flags |= PF_CONTESTING;
  // A kick that grew out of a first-time action still counts as one, though the action has changed
  // by then.
  auto firstTime = [](const PlayerObject *x) {
    return x->action == ACTION_FIRST_TIME ||
           (x->action == ACTION_KICK_BALL && x->previousAction == ACTION_FIRST_TIME);
  };
  if (!firstTime(p) || !firstTime(q))
    return;
  PlayerObject *winner = Ball_getFlightMemo();
  // The winner is drawn once and remembered, so later calls, from either player, keep the same
  // result. A remembered player who is neither of these two is replaced.
  if (winner != p && winner != q) {
    winner = int32_t(Match_random() & 0xFFFF) % 100 < Attr_strengthEdge(p, q) ? p : q;
    Ball_setFlightMemo(winner);
  }
  if (winner == p)
    Player_touchesAnyOpponent(p, 1);
}

void Action_kickBall(PlayerObject *p)
{
  KickController &k = p->kick;
  BallRecord &b = *Ball_record();
  TeamRecord *team = p->team;
  PlayerObject *key = team && team->otherTeam ? team->otherTeam->ballSidePlayer : nullptr;
  for (bool again = true; again;) {
    again = false;
    switch (p->actionStep) {
    case 0:
      // With no animation to play there is no contact frame to wait for, so a pending request
      // fires here.
      if (k.animId == kNoAnimation) {
        if (k.flags & KICK_PENDING)
          fire(p);
        // These kick kinds, and a ball the player already holds, need no run to the ball.
        p->actionStep = 5;
      } else if (k.kind == 4 || k.kind == 5 || k.kind == 6 || (b.owner == p && (b.flags & BF_HELD))) {
        p->actionStep = 1;
      } else {
        p->actionStep = openPlay() ? 2 : 3;
      }
      again = true;
      break;
    case 1:
      startKick(p);
      p->actionStep = 4;
      break;
    case 2: {
      const int32_t d = ballDistance(p);
      // Gives up a ball that is over 128 away and still getting further off. A last distance of 0
      // is not used for the comparison.
      if (d > 128 && d > p->loco.lastBallDistance && p->loco.lastBallDistance > 0) {
        Player_resetAction(p);
        return;
      }
      // Leaving the ball to the opponent also delays this player's next reaction, without
      // shortening a longer delay already running.
      if (key && b.owner != p && Player_yieldsBallTo(p, key)) {
        Ball_releaseOwner(p);
        p->reactionDelay = std::max(p->reactionDelay, Attr_lockoutTicks(p));
        Kick_cancel(&k);
        p->actionStep = 6;
        break;
      }
      if (b.owner && b.owner != p) {
        Kick_cancel(&k);
        p->actionStep = 6;
        break;
      }
      if (b.position.y > 28 || d > 96) {
        Player_runVia(p, ballPoint());
        break;
      }
      if (closeKick(p)) {
        // A kick without a measured contact has been fired by now and skips the wait in step 4.
        p->actionStep = k.contactTicks < 0 ? 5 : 4;
        again = true;
      }
      break;
    }
    case 3: {
      // The player faces the ball while he lines up; automatic facing comes back just before the
      // animation starts.
      p->flags &= ~PF_AUTO_FACE;
      Loco_setFacingPoint(&p->loco, ballPoint());
      if (k.contactTicks < 0) {
        if (ballDistance(p) > 32) {
          Player_runVia(p, ballPoint());
          break;
        }
        fireUnmeasured(p);
        p->actionStep = 5;
        again = true;
        break;
      }
      PlaneVector v{};
      Fix_polarVector(k.rootDistance, k.rootDirection, &v);
      // The reverse of closeKick: the ball stays, so the start point is the ball less the root
      // travel, and the kick begins within 16 of it.
      const Point3 from{b.position.x - v.dx, 0, b.position.z - v.dz};
      if (Fix_approxLength(from.x - p->loco.posX, from.z - p->loco.posZ) > 16) {
        Player_runVia(p, from);
        break;
      }
      p->flags |= PF_AUTO_FACE;
      startKick(p);
      p->actionStep = 4;
      again = true;
      break;
    }
    case 4:
      // Waits while the request is pending and its own animation still plays. If another animation
      // took over or this one ended, the request is cancelled, so it cannot fire later.
      if ((k.flags & KICK_PENDING) && Player_currentAnimId(p) == k.animId && !animationEnded(p))
        return;
      Kick_cancel(&k);
      p->actionStep = 5;
      return;
    case 5:
      p->actionTimer = 0;
      p->actionStep = 6;
      again = true;
      break;
    case 6:
      if (openPlay() || play().phase == kPhaseKickBarred) {
        // Has to come before the release below, which would take away the ownership tested here.
        if (b.owner == p && p->previousAction == ACTION_KEEPER_HOLD_BALL)
          Referee_makeDecision(kDecisionRestartTaken, teamIndex(p));
        if (b.owner == p)
          Ball_releaseOwner(p);
        p->actionStep = 7;
        break;
      }
      if (b.flags & BF_DRIBBLED)
        break;
      // A restart is reported as taken once the ball is in play; a free kick is reported even if
      // the ball has gone out.
      if (!(b.flags & BF_OUT_OF_PLAY) || play().phase == PHASE_FREE_KICK) {
        Referee_makeDecision(kDecisionRestartTaken, teamIndex(p));
        if (b.owner == p)
          Ball_releaseOwner(p);
        p->actionStep = 7;
        break;
      }
      if (b.flightSerial > 0) {
        // A restart kick straight out of play.
        const PitchGeometry &g = *Pitch_geometry();
        const bool overGoalLine = std::abs(b.position.z) > g.halfLength;
        // A corner kicked straight out passes the other team's index, with the decision set by the
        // line crossed. Other restarts pass the taker's own index.
        if (p->previousAction == ACTION_CORNER_TAKER && overGoalLine) {
          Referee_makeDecision(kDecisionGoalLine, teamIndex(p) ^ 1);
        } else if (p->previousAction == ACTION_CORNER_TAKER) {
          // The edge lies one ball radius outside the side line, and x is held within it for the
          // restart point.
          const int32_t edge = g.halfWidth + b.radius;
          b.restartPoint = Point3{std::clamp(b.position.x, -edge, edge), 0, b.position.z};
          Referee_makeDecision(kDecisionTouch, teamIndex(p) ^ 1);
        } else {
          Referee_makeDecision(kDecisionTouch, teamIndex(p));
        }
      }
      break;
    case 7:
      Player_runTo(p, ballPoint());
      if (animationEnded(p)) {
        // A kick-off taker with team mates gets a reaction delay after his kick; one alone in his
        // team does not.
        if (p->previousAction == ACTION_KICK_OFF_TAKER && team && team->playerCount > 1)
          p->reactionDelay = std::max(p->reactionDelay, Attr_lockoutTicks(p));
        Keeper_setHandlingAllowed(p, 0);
        Player_resetAction(p);
        return;
      }
      break;
    default:
      Player_resetAction(p);
      return;
    }
  }
  Action_contestBall(p);
}
