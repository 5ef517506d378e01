// The chase states: the player nearest a loose ball goes for it by the
// stage of its flight and plays it on arrival, telling the other team's
// chaser where he is; the team mate a human called for a one-two runs to
// meet the return pass; and a player runs to where the ball lands or is
// heading to play a requested kick there.
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/flight.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/player_rules.h"

#include <cstdlib>

using namespace flight;

namespace {

// The chaser's steps.
enum : int32_t {
  // Held in actionStep. A chase leaves kChoose once the flight is known. kLanding lasts one update
  // and passes to kLandingLate or kFlightTarget, and kFlightTarget is also where the later steps
  // fall back when their chance has gone. kShadow returns to kChoose and is served by the switch's
  // default label.
  kChoose = 0,
  kLanding = 1,
  kFlightTarget = 2,
  kReception = 3,
  kLandingLate = 4,
  kWaitAtLanding = 5,
  kDribbleIn = 6,
  kShadow = 7,
};

// A ball above kHigh is not played on arrival. A flight whose top reaches kMeetHeight can be met
// in the air, and kLow bounds the low balls that are cleared under pressure or leave a human free
// to steer away.
constexpr int32_t kHigh = 114, kMeetHeight = 91, kLow = 57;
constexpr uint32_t kVolleyModifier = 1u << 2;  // the control word's volley modifier
constexpr uint32_t kStickChase = 1u << 20;     // the chaser follows his stick

bool noHumans(const PlayerObject *p) { return !p->team || p->team->humanCount == 0; }
bool volleyModifier(const PlayerObject *p) { return p->control && (p->control->processed & kVolleyModifier); }
bool isCalled(const PlayerObject *p) { return p->team && p->team->calledPlayer == p; }
PlayerObject *pendingReceiver() { return Match_playState()->lastKickReceiver; }
const PitchGeometry &pitch() { return *Pitch_geometry(); }
// z seen from his own goal line: positive towards the goal he attacks.
int32_t forwardZ(const PlayerObject *p, int32_t z) { return p->team && p->team->end == 1 ? -z : z; }
bool inOwnHalf(const PlayerObject *p, int32_t z) { return forwardZ(p, z) < 0; }
// Measured from the halfway line: with a pitch length of 1200 the third begins 200 units behind
// it, leaving 400 to the goal line.
bool inOwnThird(const PlayerObject *p, int32_t z) { return forwardZ(p, z) < -pitch().length / 6; }
bool inAttackingThird(const PlayerObject *p, int32_t z) { return forwardZ(p, z) > pitch().length / 6; }
const Point3 &ownGoalCentre(const PlayerObject *p) { return pitch().goalCentre[p->team ? p->team->end : 0]; }
// a is nearer his own goal line than b.
bool goalSideOf(const PlayerObject *p, int32_t a, int32_t b) { return forwardZ(p, a) < forwardZ(p, b); }

// Compares what he can cover towards the point under his present speed cap with the distance to
// it. Negative ticks count as zero, so a moment already past gives him no time.
bool reachableBy(const PlayerObject *p, const Point3 &point, int32_t ticks)
{
  const int32_t reach =
      Loco_reachableDistance(&p->loco, p->loco.speedCap, headingTo(p, point), std::max(ticks, int32_t(0)), 0, 0);
  return reach >= distanceTo(p, point);
}

// The volley chance at a point of the flight.
bool volleyChance(PlayerObject *p, const Point3 &point, int32_t left)
{
  // On true the action has already been changed, so the caller must return at once. In a team with
  // humans only a controlled player holding the modifier qualifies; his computer team mates do
  // not.
  if (!(noHumans(p) || volleyModifier(p)) || !Action_ballReachable(p, point, left))
    return false;
  Player_setAction(p, ACTION_AERIAL_BALL, 1, 0, 0, 0);
  return true;
}

Point3 approachPoint(const PlayerObject *p, const Point3 &point)
{
  // Steps back from the ball by the kick's root offset. Angles have 1024 units to the turn, so
  // adding 512 reverses the direction and the mask wraps it: 700 becomes 188.
  return polarFrom(point, p->kick.rootDistance, (p->kick.rootDirection + 512) & 1023);
}

// A computer chaser leaves the ball to an opponent who is nearer by more
// than the team's margin.
bool givesUp(PlayerObject *p, int32_t argument, const Point3 &target)
{
  const BallRecord &b = ball();
  const PlayerObject *key = keyOpponent(p);
  if (!key)
    return false;
  const Point3 &theirs = Player_runTarget(key);
  // Giving up needs an opponent who is close to his own run target and approaching, and this
  // player must be goal side of him, so that he still covers the goal.
  if (distanceTo(key, theirs) > 288 || !approaching(key) || !goalSideOf(p, p->loco.posZ, key->loco.posZ))
    return false;
  static const int16_t kAimedKinds[] = {1, 2, 4, 6, 9, 10, 11, 12, 14};
  const bool aimed = b.lastKicker && std::find(std::begin(kAimedKinds), std::end(kAimedKinds), b.kickKind) !=
                                         std::end(kAimedKinds);
  // A ball his own team played with one of the listed kinds is not given up.
  if (b.lastKicker && aimed && b.lastKicker->team == p->team)
    return false;
  // Either distance, to the ball or to the run target, can decide. With a margin of 50 and the
  // opponent 100 from the ball, a player 160 away gives up and one 140 away does not. Argument 7,
  // the stage Action_runForPass posts, removes the margin.
  const int32_t margin = argument == 7 ? 0 : Attr_teamShotRate(p);
  const bool nearer = ballDistance(key) + margin < ballDistance(p) || distanceTo(key, theirs) + margin < distanceTo(p, target);
  if (!nearer)
    return false;
  const Point3 t = flight::target().point;
  if (inOwnHalf(p, t.z) && Pitch_inPenaltyArea(t)) {
    const Point3 &g = ownGoalCentre(p);
    // In his own penalty area he gives up if the point is wide of goal or the flight is not high.
    // Offsets of 400 in x and 90 in z count as wide, since 100 >= 90. Otherwise he still gives up
    // on three of the four random values.
    const bool wide = std::abs(t.x - g.x) / 4 >= std::abs(t.z - g.z);
    return wide || ballTop() <= kHigh || (Match_random() & 3) != 0;
  }
  return true;
}

// Whether he should leave the chase to play the ball on arrival: 0 leaves
// the caller to run on.
bool arrives(PlayerObject *p)
{
  const BallRecord &b = ball();
  const int32_t d = ballDistance(p);
  if ((gettingFarther(p) && d > 32) || d > 96 || b.position.y > kHigh)
    return false;
  if (d > 32 && std::abs(fold(p->loco.toBall.heading - p->loco.heading)) > 341)
    return false;
  // Leaves the ball to the opponent who is nearer, free of delay, facing it within 341 units
  // (about 120 degrees) and coming from nearly the same side, within 85 units (about 30 degrees).
  if (const PlayerObject *key = keyOpponent(p)) {
    if (ballDistance(key) < d && key->reactionDelay <= 0 &&
        std::abs(fold(key->loco.toBall.heading - key->loco.heading)) <= 341 &&
        std::abs(fold(key->loco.toBall.heading - p->loco.toBall.heading)) <= 85)
      return false;
  }
  // Even when close he lets a hard ball pass during the first 15 ticks of its flight.
  if (d > 56 || (b.flightTime <= 15 && b.speed >= 25 * kOne))
    return false;
  return true;
}

} // namespace

// The result tells Action_chaseBall whether a computer chaser should sprint. When shadowing, he
// sprints only if far from his run target and not goal side of the ball.
int Action_chaseTargetPoint(PlayerObject *p, int shadowing)
{
  const Point3 &mine = Player_runTarget(p);
  const int32_t toMine = distanceTo(p, mine);
  if (shadowing)
    return toMine > 320 && !goalSideOf(p, p->loco.posZ, ball().position.z) ? 1 : 0;
  if (Pitch_inPenaltyArea(Player_position(p)))
    return 1;
  // The receiver of the pending kick need not hurry to a free ball outside the attacking third.
  // The penalty area test above comes first and overrides this.
  if (pendingReceiver() == p && !ball().owner && !inAttackingThird(p, p->loco.posZ))
    return 0;
  const PlayerObject *key = keyOpponent(p);
  if (!key)
    return 0;
  if (distance(Player_position(p), Player_position(key)) <= 240 && key->loco.velocity.length >= p->loco.velocity.length)
    return 1;
  // How much further he has to run than the opponent. At 500 against 300 the lag is 200: he
  // sprints in his own half or the attacking third, but between them only if the opponent is goal
  // side of him. With no lag he does not sprint for this reason.
  const int32_t m = toMine - distanceTo(key, Player_runTarget(key));
  if (m > 0) {
    if (goalSideOf(p, key->loco.posZ, p->loco.posZ))
      return 1;
    if (inOwnHalf(p, p->loco.posZ) && m < 480)
      return 1;
    if (inAttackingThird(p, p->loco.posZ) && m < 320)
      return 1;
  }
  return 0;
}

// Gives 1 when the stick points within 114 units, about 40 degrees, of the ball. A centred stick
// or a player without control gives 0.
int Action_chaseStickAngle(const PlayerObject *p)
{
  if (!p->control)
    return 0;
  int32_t x = 0, z = 0;
  Control_stickVector(p->control, kOne, &x, &z);
  return (x || z) && std::abs(fold(headingOf(x, z) - p->loco.toBall.heading)) <= 114 ? 1 : 0;
}

// Each update first reads the opposing chaser's message, then lets one step choose the point to
// run to, and lastly gives a single run order and tests for arrival. Branches that set another
// action return at once, so the chase does not overwrite the new state.
void Action_chaseBall(PlayerObject *p)
{
  BallRecord &b = *Ball_record();
  LocoRecord &l = p->loco;
  TeamRecord *team = p->team;
  const MatchPlayState &play = *Match_playState();

  // 1. What the other team's chaser told him.
  bool hold = false;
  int32_t code = 0, argument = 0;
  if (takeRequest(p, &code, &argument)) {
    if (code == 1) {
      // A hold stops a computer chaser for this update. A human's player runs on but may not play
      // the ball on arrival.
      hold = true;
    } else if (code == 2) {
      if (argument == 1)
        p->actionStep = kReception;
      else if (argument == 2 && p->actionStep == kFlightTarget)
        p->actionStep = kLandingLate;
      else if (argument == 4 && p->actionStep == kFlightTarget)
        p->actionStep = kWaitAtLanding;
      else if (argument == 6 && p->actionStep == kShadow)
        p->actionStep = kChoose;
      // Arguments 5 and 6 are the stages posted by a chaser who is shadowing or steering away, so
      // they give no cause to leave him the ball.
      if (!p->control && p->actionStep != kChoose && p->actionStep != kShadow && argument != 5 && argument != 6 &&
          givesUp(p, argument, Player_runTarget(p)))
        p->actionStep = kShadow;
    }
  }
  // 2. Those who do not chase on this update.
  const MatchSettings &s = *Match_settings();
  // Returns without resetting the action, so the chase resumes at the same step once the cause has
  // passed.
  if (play.setPieceTaker == p || p->reactionDelay > 0 || Match_clock()->periodKind == PERIOD_SHOOTOUT ||
      (s.matchKind == 1 && Match_typeState()->type == MATCH_TYPE_PENALTIES) || (!p->control && hold))
    return;
  // 3.
  if (!openPlay() || b.owner) {
    Player_resetAction(p);
    return;
  }
  // 4. A high ball he can meet.
  Player_chooseRunSpeed(p);
  const FlightPoint land = landing(), flightTarget = flight::target(), r = reception();
  // A computer player in a team without humans gets this chance only in the kLandingLate step;
  // teams with humans get it in any step.
  if ((!noHumans(p) || p->actionStep == kLandingLate) && ballTop() >= kMeetHeight && land.ahead() && !b.owner &&
      approaching(p) && feetOnGround(p) && Player_canReachLandingPoint(p)) {
    Player_setAction(p, ACTION_MEET_BALL, 1, 0, 0, 0);
    return;
  }
  // 5.
  if (isCalled(p))
    Player_boost(p, l.sprintSpeed);
  Point3 to = flightTarget.point;
  // True runs straight to the point with Player_runTo; false uses Player_runVia.
  bool direct = false;
  const bool high = ballTop() > kHigh;
  switch (p->actionStep) {
  case kChoose:
    if (flightTarget.tick >= 0 || land.tick >= 0 || (b.position.y == 0 && b.velocity.y == 0)) {
      if (noHumans(p) && Ai_chaseDecision(p, keyOpponent(p)))
        p->actionStep = kReception;
      else
        p->actionStep = high ? kLanding : kFlightTarget;
    }
    break;
  case kLanding: {
    const int32_t reach = Loco_reachableDistance(&l, l.speedCap, headingTo(p, land.point), std::max(land.left(), 0), 0, 0);
    // The landing point is chosen only with at least 49 units to spare: a reach of 300 serves a
    // point 251 away but not one 252 away.
    if (!land.ahead() || reach - distanceTo(p, land.point) < 49) {
      p->actionStep = kFlightTarget;
    } else {
      to = land.point;
      if (land.left() > 4)
        Clock_scheduleBreak(land.left() - 4);
      p->actionStep = kLandingLate;
    }
    break;
  }
  case kFlightTarget: {
    postStage(p, 3);
    const PlayerObject *key = keyOpponent(p);
    if (key && key->action == ACTION_MEET_BALL) {
      p->actionStep = kReception;
      break;
    }
    if (high) {
      if (land.ahead() && volleyChance(p, land.point, land.left()))
        return;
      // Already at his run target with more than 60 ticks until the ball lands, he changes to
      // waiting.
      if (distanceTo(p, Player_runTarget(p)) <= 16 && land.left() > 60)
        p->actionStep = kWaitAtLanding;
      break;
    }
    // The player called for a one-two takes the ball within 128 units and plays the requested kick
    // at once, without a separate control action.
    if (isCalled(p) && !animationBusy(p) && ballDistance(p) <= 128) {
      Ball_setOwner(p, 0);
      Kick_setupKind(p, team->calledKickKind, 0);
      Player_setAction(p, ACTION_KICK_BALL, 0, 0, 0, 0);
      return;
    }
    int cutOff = 0;
    if (Ai_interceptPoint(p, key, &to, &cutOff, 0)) {
      direct = true;
    } else {
      const bool boosting = p->boostTicks > 0 && !p->boostExhausted;
      // Estimates his average speed to the meeting, less a cost for turning. At 4 now and 8
      // running, in units of kOne, the mean is 6; 300 units off his direction costs a runner 1,
      // leaving 5. The floor of kOne keeps the planned speed positive.
      int32_t speed = (l.velocity.length + (boosting ? l.sprintSpeed : l.runSpeed)) / 2;
      const int32_t off = std::abs(fold(l.direction - headingTo(p, ballPoint())));
      if (off > 398)
        speed -= (boosting ? 3 : 2) * kOne;
      else if (off > 256)
        speed -= (boosting ? 2 : 1) * kOne;
      speed = std::max(speed, kOne);
      const int32_t ticks = Player_interceptPoint(Player_position(p), speed, ballPoint(), b.velocity.x, b.velocity.z,
                                                  pitch().halfWidth, pitch().halfLength, &to);
      to.y = 0;
      // No meeting within the pitch limits was found, so he falls back to the flight's own target.
      if (ticks < 0) {
        to = flightTarget.point;
      } else if (noHumans(p) && Action_ballReachable(p, to, ticks)) {
        Player_setAction(p, ACTION_AERIAL_BALL, 1, 0, 0, 0);
        return;
      }
      direct = distanceTo(p, to) <= (boosting ? 96 : 48);
    }
    // The ball comes almost straight at him and he runs almost straight at it, so he goes for the
    // ball itself instead of a predicted point.
    if (ballMoves() && approaching(p) &&
        std::abs(fold(l.toBall.heading - ballDirection())) > 495 &&
        std::abs(fold(l.direction - l.toBall.heading)) <= 16 && (!p->control || Action_chaseStickAngle(p))) {
      to = ballPoint();
      p->actionStep = kDribbleIn;
    }
    break;
  }
  case kReception:
    postStage(p, 1);
    if (r.ahead()) {
      // A team without humans tries the volley here on one random value in 64, so it normally goes
      // on to the reception.
      if (land.ahead() && (!noHumans(p) || (Match_random() & 63) == 0) && volleyChance(p, land.point, land.left()))
        return;
      to = r.point;
      if (!p->control && noHumans(p) && distanceTo(p, r.point) <= 256) {
        Player_setAction(p, ACTION_FIRST_TIME, 1, 0, 0, 0);
        return;
      }
    } else {
      postStage(p, 3);
      p->actionStep = kFlightTarget;
    }
    break;
  case kLandingLate:
    postStage(p, 2);
    if (land.ahead()) {
      if (volleyChance(p, land.point, land.left()))
        return;
      if ((noHumans(p) || volleyModifier(p)) && distanceTo(p, land.point) <= 128 && land.left() > 60 &&
          Ai_chaseChoice(p, 90)) {
        Player_setAction(p, ACTION_APPROACH_KICK, 1, 0, 0, 0);
        return;
      }
      to = land.point;
    } else {
      postStage(p, 3);
      p->actionStep = kFlightTarget;
    }
    break;
  case kWaitAtLanding:
    postStage(p, 4);
    if (gettingFarther(p)) {
      p->actionStep = kFlightTarget;
      break;
    }
    if (land.ahead() && volleyChance(p, land.point, land.left()))
      return;
    // Until the turn is finished, the point stays at the flight target set before the switch.
    if (Loco_isTurnDone(&l))
      to = land.point;
    break;
  case kDribbleIn:
    postStage(p, 3);
    to = ballPoint();
    if (!p->control || Action_chaseStickAngle(p)) {
      if (distanceTo(p, Player_runTarget(p)) <= 16 && !Loco_isFacingBall(&l)) {
        direct = true;
        break;
      }
      // These limits are one unit looser than those that led into this step, 494 and 17 against
      // 495 and 16, so a tiny change of angle does not throw him out again.
      if (std::abs(fold(l.toBall.heading - ballDirection())) > 494 && std::abs(fold(l.direction - l.toBall.heading)) <= 17)
        break;
    }
    p->actionStep = kFlightTarget;
    break;
  default: {  // shadowing the opposing key player
    postStage(p, 5);
    const PlayerObject *key = keyOpponent(p);
    if (!key) {
      p->actionStep = kChoose;
      break;
    }
    int32_t gap = Attr_teamTableValue(p);
    if (inOwnThird(p, flightTarget.point.z))
      gap /= 2;
    const Point3 &theirs = Player_runTarget(key);
    const Point3 &g = ownGoalCentre(p);
    // Stands off the opponent's run target by the gap, on the side towards his own goal, and by
    // half the gap when the ball is heading for his own third.
    to = polarFrom(theirs, gap, headingOf(g.x - key->loco.posX, g.z - key->loco.posZ));
    if (key->action == ACTION_IDLE || key->action == ACTION_PLAY)
      p->actionStep = kChoose;
    break;
  }
  }

  // 6. A human far from the ball may steer away with the stick.
  if (p->control && ballDistance(p) > 192 && (ballTop() < kLow || b.previousOwner == p) && team &&
      !team->calledPlayer && pendingReceiver() != p && team->designatedReceiver != p) {
    Point3 stick;
    Control_stickTarget(p, &stick);
    p->flags |= kStickChase;
    const bool atRest = p->stickX == 0 && p->stickZ == 0;
    // The stick takes over when it is at rest or points more than 85 units, about 30 degrees, away
    // from the chosen point. Otherwise the chase target stands.
    if (atRest || std::abs(fold(headingOf(p->stickX, p->stickZ) - headingTo(p, to))) > 85) {
      postStage(p, 6);
      to = stick;
      direct = true;
    }
  }
  // 7.
  Pitch_clampToPitch(&to);
  if (!p->control && Action_chaseTargetPoint(p, p->actionStep == kShadow))
    Player_boost(p, l.sprintSpeed);
  if (direct)
    Player_runTo(p, to);
  else
    Player_runVia(p, to);
  // 8. The ball reaches him.
  if (hold || !arrives(p))
    return;
  if (noHumans(p) && b.position.y < kLow) {
    const PlayerObject *key = keyOpponent(p);
    const int32_t keyGap = key ? ballDistance(key) : INT32_MAX;
    // With an opponent this close to the ball near his own goal, he takes it and distributes at
    // once instead of spending time on control. The penalty area allows the opponent twice the
    // distance.
    if ((inOwnThird(p, l.posZ) && keyGap <= 96) ||
        (Pitch_inPenaltyAreaAt(team->end, Player_position(p)) && keyGap <= 192)) {
      Ball_setOwner(p, 0);
      Ai_distribute(p, 1);
      return;
    }
  }
  Player_setAction(p, ACTION_CONTROL_BALL, 1, 0, 0, 0);
}

// Step 0 plans the meeting, step 1 waits for the moment to start the kick, and later steps watch
// it through. The plan lives in the team record as window, tick and point, so the steps depend on
// those fields staying unchanged between updates.
void Action_runForPass(PlayerObject *p)
{
  BallRecord &b = *Ball_record();
  LocoRecord &l = p->loco;
  TeamRecord *team = p->team;
  KickController &k = p->kick;
  // From step 2 the kick is under way, so losing the pending receiver is left to the last step,
  // which also applies the delay.
  if (!team || (b.owner && b.owner != p) || (pendingReceiver() != p && b.owner != p && p->actionStep < 2)) {
    if (team)
      team->calledPlayer = nullptr;
    Player_resetAction(p);
    return;
  }
  l.moveFlags |= 1;
  postStage(p, 7);
  if (isCalled(p))
    Player_boost(p, l.sprintSpeed);
  // The ball is at his feet and in front of him while his run target is still far off. Its
  // sideways motion is stopped, the vertical part is kept, and the meeting is planned afresh.
  if (p->actionStep == 1 && ballDistance(p) <= 48 && distanceTo(p, Player_runTarget(p)) > 80 &&
      std::abs(fold(l.toBall.heading - l.heading)) <= 199) {
    Ball_launchVelocity(p, Point3{0, b.velocity.y, 0}, 0, 0, 0);
    p->actionStep = 0;
  }
  if (!isCalled(p)) {
    Player_setAction(p, ACTION_CHASE_BALL, 0, 0, 0, 0);
    return;
  }
  switch (p->actionStep) {
  case 0: {
    if (animationBusy(p))
      return;
    if (!p->control && !team->committedPlayer) {
      team->calledPlayer = nullptr;
      Player_setAction(p, ACTION_CHASE_BALL, 0, 0, 0, 0);
      return;
    }
    Kick_setupKind(p, team->calledKickKind, 0);
    const int32_t window = std::max(Animate_windowStart(k.animId), int32_t(0));
    team->passWindowStart = window;
    // The meeting: as soon after the kick's window as the ball can be
    // met, or where the pass arrives.
    const FlightPoint arrival = flight::target();
    int32_t ahead;
    Point3 at;
    // The pass would arrive before the animation can reach its window, so a later point on the
    // path is used. With a window of 10 and arrival in 12 ticks, the meeting is 15 ticks ahead, or
    // 14 if the path does not go that far.
    if (arrival.left() < window + 4) {
      ahead = Ball_pathIndex(&b.path, window + 5) >= 0 ? window + 5 : window + 4;
      // The call lasts until the meeting.
      team->calledTimer = std::max(team->calledTimer, ahead);
      Ball_getPredictedPosition(ahead, 0, &at);
    } else {
      ahead = arrival.left();
      at = arrival.point;
    }
    at.y = 0;
    // Later while he cannot get there, but never past the end of the
    // prediction: then he chases instead.
    bool chase = false;
    while (!reachableBy(p, at, ahead)) {
      chase = true;
      if (ahead + 2 >= BALL_PATH_SLOTS)
        break;
      ahead += 2;
      Ball_getPredictedPosition(ahead, 0, &at);
      at.y = 0;
    }
    if (chase)
      Player_setAction(p, ACTION_CHASE_BALL, 0, 0, 0, 0);
    team->passMeetingTick = now() + ahead;
    team->passMeetingPoint = at;
    // He runs to the spot behind the ball from which the animation meets it, and faces along the
    // kick. Automatic facing is switched off so that it does not compete with this heading.
    Player_runTo(p, polarFrom(at, k.rootDistance, (k.kickAngle + 512) & 1023));
    p->flags &= ~PF_AUTO_FACE;
    PlaneVector look{};
    Fix_polarVector(256, k.kickAngle & 1023, &look);
    Loco_setFacingVector(&l, look.dx, look.dz);
    if (ahead - window > 0)
      Clock_scheduleBreak(ahead - window);
    p->actionStep = 1;
    return;
  }
  case 1: {
    const int32_t window = team->passWindowStart;
    // Ticks until the animation must start: a meeting at tick 500 with a window of 12 starts it at
    // 488. He must then be within 72 units, six per window tick and never less than 40. A start
    // tick already missed cancels the kick.
    const int32_t left = team->passMeetingTick - now() - window;
    if (left > 0)
      return;
    const Point3 &to = Player_runTarget(p);
    if (left == 0 && distanceTo(p, to) <= std::max(6 * window, int32_t(40))) {
      Kick_playAnimation(&k);
      if (window > 0) {
        // The slide spreads the remaining distance over the window, so he reaches the spot as the
        // window opens.
        Animate_setSlide(&p->anim, to.x - l.posX, to.z - l.posZ, window);
        Clock_scheduleBreak(window);
      }
      p->actionStep = 2;
    } else {
      Kick_cancel(&k);
      Player_setAction(p, ACTION_CHASE_BALL, 0, 0, 0, 0);
      return;
    }
    [[fallthrough]];
  }
  default:
    if (team->passMeetingTick < now() || pendingReceiver() != p) {
      team->calledPlayer = nullptr;
      team->committedPlayer = nullptr;
      // Takes the larger value, so a longer delay already running is not cut short.
      p->reactionDelay = std::max(p->reactionDelay, Attr_lockoutTicks(p));
      Player_resetAction(p);
    }
    return;
  }
}

// Step 0 picks the landing or the flight target, steps 1 and 2 run there and prepare the kick, and
// steps 3 and 4 wait for its start tick. An owner other than himself or the end of open play
// abandons it from any step.
void Action_approachKick(PlayerObject *p)
{
  const BallRecord &b = ball();
  KickController &k = p->kick;
  if ((b.owner && b.owner != p) || !openPlay()) {
    Player_resetAction(p);
    return;
  }
  const FlightPoint land = landing(), flightTarget = flight::target();
  int32_t code = 0, argument = 0;
  // takeRequest stands first in the test, so a waiting message is taken even when a human controls
  // him and it changes nothing.
  if (takeRequest(p, &code, &argument) && !p->control && code == 2 && argument == 1 && reception().left() > 60) {
    Player_setAction(p, ACTION_FIRST_TIME, 1, 0, 0, 0);
    return;
  }
  switch (p->actionStep) {
  case 0: {
    const int32_t reach = p->control ? 480 : 240;
    if (land.ahead() && (p->control || distanceTo(p, land.point) < distanceTo(p, flightTarget.point))) {
      if (distanceTo(p, land.point) > reach) {
        Player_resetAction(p);
        return;
      }
      Player_runVia(p, land.point);
      p->actionStep = 1;
      return;
    }
    if (distanceTo(p, flightTarget.point) > reach || flightTarget.left() <= 30) {
      Player_resetAction(p);
      return;
    }
    Player_runTo(p, flightTarget.point);
    p->actionStep = 2;
    return;
  }
  case 1:
    postStage(p, 2);
    if (!land.ahead()) {
      Player_resetAction(p);
      return;
    }
    if (distanceTo(p, land.point) > 192) {
      Player_runTo(p, land.point);
      return;
    }
    // The kick is set up before the run order because approachPoint and the break below read the
    // kick's root offset and contact ticks.
    if (p->control && !volleyModifier(p))
      Kick_setupKind(p, p->kickKind, 90);
    Player_runTo(p, approachPoint(p, land.point));
    if (land.left() - k.contactTicks > 0)
      Clock_scheduleBreak(land.left() - k.contactTicks);
    p->actionStep = 3;
    return;
  case 2:
    postStage(p, 3);
    if (!approaching(p)) {
      Player_resetAction(p);
      return;
    }
    if (distanceTo(p, flightTarget.point) > 288) {
      Player_runTo(p, flightTarget.point);
      return;
    }
    if (!p->control || volleyModifier(p)) {
      // The old aim is copied first because the request is handed the same controller that holds
      // it.
      const int32_t a = k.launchA;
      const PlaneVector aim = k.vector;
      if (k.aimMode == 1) {
        const Point3 at = k.target;
        Kick_requestTowards(&k, aim, &at, a, at.y, 0, 3, 2, 0);
      } else if (a > 0) {
        Kick_requestTowards(&k, aim, nullptr, a, -1, 0, 1, 1, 0);
      } else {
        Kick_requestTowards(&k, aim, nullptr, a, -1, 0, 2, 0, 0);
      }
    } else {
      const int kind = p->kickKind == 9 ? 5 : p->kickKind == 10 ? 4 : p->kickKind == 11 ? 6 : p->kickKind;
      Kick_setupKind(p, kind, 0);
    }
    Player_runTo(p, approachPoint(p, flightTarget.point));
    if (flightTarget.left() - k.contactTicks > 0)
      Clock_scheduleBreak(flightTarget.left() - k.contactTicks);
    p->actionStep = 4;
    return;
  default: {
    postStage(p, p->actionStep == 3 ? 2 : 3);
    const Point3 &to = Player_runTarget(p);
    if (distanceTo(p, to) <= 32)
      Player_runTo(p, to);
    // Starts the kick early enough for contact to fall on the ball's arrival: a landing at tick
    // 900 with 14 contact ticks starts it at 886.
    const int32_t when = (p->actionStep == 3 ? land.tick : flightTarget.tick) - k.contactTicks;
    if (now() < when)
      return;
    // By the start tick the ball is moving away and he is over 48 units from his spot, so he drops
    // the kick.
    if (gettingFarther(p) && distanceTo(p, to) > 48) {
      Player_resetAction(p);
      return;
    }
    Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
    return;
  }
  }
}
