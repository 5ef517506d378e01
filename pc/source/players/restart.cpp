// The restart takers (384..391, 393): each walks his taker to the ball,
// lines him up, waits for the restart to be released, lets the computer
// choose and requests the kick, then hands over to the kick state. Times
// are match time units; actionScratch holds the timer at the step's start.
#include "pc/source/players/restart.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/shootout.h"
#include "pc/source/match/flow.h"
#include "pc/source/data/fetm.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/flight.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/shotaim.h"
#include "pc/source/players/stoppage.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kCalledOff = 1u << 2, kStoppage = 1u << 5;
constexpr int32_t kArrived = 16;
// A taker who cannot reach his spot gives up walking after this.
constexpr int32_t kWalkLimit = 600;
// The run-ups of the kick-off and the penalty, each played once.
constexpr int32_t kKickOffAnim = 298, kPenaltyAnim = 321;
const uint32_t kKickOffScript[] = {Action_scriptEntry(kKickOffAnim, 1)};
const uint32_t kPenaltyScript[] = {Action_scriptEntry(kPenaltyAnim, 1)};
// A human kick-off taker's buttons (logical buttons 0..2) and his longest
// wait for them outside training.
constexpr uint32_t kKickOffButtons = 0x70;
constexpr int32_t kKickOffHumanWait = 1800;
// The request a human penalty taker's button posts on him.
constexpr uint32_t kGoSignal = 5;
bool animEnded(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_CYCLE) != 0; }

MatchPlayState &play() { return *Match_playState(); }

// The human's aim: the deadline of the restart being aimed (the clock's
// time units, 30 after the aim window opens).
int32_t aimDeadline = 0;
int32_t clockNow() { return int32_t(Match_clock()->matchTicks); }
bool trainingMode() { return FETMglobals()->gameMode == 1; }
// A human takes this restart: his controller, or an aim other than the
// computer's.
bool humanAim(const PlayerObject *p) { return p->control || Match_playState()->aimMode != AIM_COMPUTER; }
// The human has given his aim: the kick button has charged the gauge.
bool humanAimGiven()
{
  const ControlGaugeSource &g = *Control_gaugeSource();
  return g.slot >= 0 && Control_buttonHoldTime(g.slot, g.button) > 0;
}
// The kick a human aimed: along the predicted landing, lifted to its apex,
// with at least a little curl.
void aimedKick(PlayerObject *p)
{
  PlaneVector v;
  int32_t apex = 0, spin = 0;
  SetPiece_predictLanding(&v, &apex, &spin);
  PlayerObject *owner = Ball_record()->owner ? Ball_record()->owner : p;
  if (apex > 0)
    Kick_requestTowards(&owner->kick, v, nullptr, apex, -1, std::max(spin, 1), 3, 1, 0);
  else
    Kick_requestTowards(&owner->kick, v, nullptr, 0, -1, std::max(spin, 1), 2, 0, 0);
}
const PitchGeometry &pitch() { return *Pitch_geometry(); }
const BallRecord &ball() { return *Ball_record(); }
int32_t since(const PlayerObject *p) { return p->actionTimer - p->actionScratch; }
void go(PlayerObject *p, int32_t step)
{
  p->actionStep = step;
  p->actionScratch = p->actionTimer;
}
int32_t toRun(const PlayerObject *p)
{
  return Fix_approxLength(p->loco.target.x - p->loco.posX, p->loco.target.z - p->loco.posZ);
}
bool arrived(const PlayerObject *p) { return toRun(p) < kArrived || since(p) >= kWalkLimit; }
int32_t forwardSign(const PlayerObject *p) { return p->team && p->team->end == 1 ? -1 : 1; }
Point3 restartPoint() { return ball().restartPoint; }

// The taker's restart is over or called off: he goes back to rest. The
// restart's own phase counts as pending while the flow has not named one.
bool stillOn(PlayerObject *p, int ownPhase)
{
  const int phase = play().phase;
  if ((play().matchFlags & kCalledOff) ||
      (phase != PHASE_OPEN_PLAY && phase != play().pendingPhase && phase != ownPhase)) {
    p->flags &= ~PF_REPOSITIONING;
    // A human aiming at the restart aims no more.
    SetPiece_clearHumanAim();
    Player_resetAction(p);
    return false;
  }
  return true;
}

// Controllers have changed sides (match flags bit 3): the taker is placed
// again as the set-piece taker at his desired facing, which gives the aim
// to a human who now steers him. True when he was.
bool replacedAsTaker(PlayerObject *p)
{
  if (!(play().matchFlags & MF_REASSIGN_CONTROL))
    return false;
  SetPiece_setTaker(p, p->loco.facing, 0);
  return true;
}

void walkTo(PlayerObject *p, const Point3 &spot)
{
  p->flags |= PF_REPOSITIONING;
  Player_runTo(p, spot);
  Player_chooseRunSpeed(p);
}

void gainBall(PlayerObject *p, int held)
{
  if (ball().owner != p)
    Ball_setOwner(p, held);
}

void announce(int code, PlayerObject *p)
{
  PlayerObject *payload[1] = {p};
  Event_broadcast(code, payload, sizeof payload);
}

// The controller the referee's incident remembers on the fouled player, when
// a human of the taker's team still holds it.
ControlState *rememberedHuman(const PlayerObject *p)
{
  const RefereeIncident &inc = *Referee_incident();
  if (!inc.victim || inc.victim->team != p->team)
    return nullptr;
  for (int i = 0; i < CONTROL_SLOTS; i++) {
    ControlState *s = Control_slot(i);
    if (s == inc.victimControl && s->player && s->player->team == p->team)
      return s;
  }
  return nullptr;
}

// A taker of a team with human controllers is given one: at a free kick or
// a penalty the remembered human's, otherwise the team's next controller in
// turn.
void giveController(PlayerObject *p)
{
  TeamRecord *t = p->team;
  if (!t || t->humanCount <= 0 || p->control)
    return;
  if (p->action == ACTION_FREE_KICK_TAKER || p->action == ACTION_PENALTY_TAKER) {
    if (ControlState *s = rememberedHuman(p)) {
      Team_switchControl(s->player, p);
      return;
    }
  }
  Control_assignNth(t->controllerTurn++, p);
}

// The restart kick: the kick state tells the flow the restart is taken
// once the ball is struck, so play opens with the ball on its way.
void kickNow(PlayerObject *p) { Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0); }

// The taker's end of the restart: event 25 and the ball's owner becomes the
// restart kicker; throw-ins and corners set the restart's time-out.
void restartTaken(PlayerObject *p, int32_t timeout)
{
  Event_broadcast(EV_TAKER_IN_POSITION);
  play().restartKicker = ball().owner ? ball().owner : p;
  if (timeout)
    play().restartTimeout = timeout;
}

// A computer taker may ask for a set play (variant 0..2): a 5-bit draw below
// 15 when far from the goal that counts, else below 10.
void maybeAskForSetPlay(PlayerObject *p, int32_t distance)
{
  const uint32_t draw = Match_random() & 31u;
  if (draw < (distance > 1199 ? 15u : 10u) && p->team)
    SetPlay_request(p->team->index, Match_randomRange(0, 2));
}

// The waiting times of a set play: argument 1 before the set-piece pass is
// tried, argument 2 before the taker goes on without it.
void setPlayWaits(PlayerObject *p)
{
  const int32_t r = Match_randomRange(0, 59);
  p->actionArg1 = 60 + r;
  p->actionArg2 = r + Match_randomRange(0, 29) + 90;
}

// Steps 4 and 5 of a taker who may have asked for a set play, timed from
// the start of step 4: he waits until the set play is ready (never longer
// than argument 2: a request may be ignored or its routine missing), then,
// after argument 1 and while the set play runs, tries the set-piece pass.
// True when the pass was requested; past argument 2 he goes on to step 6.
bool setPlayWait(PlayerObject *p)
{
  if (since(p) >= p->actionArg2) {
    go(p, 6);
    return false;
  }
  if (p->actionStep == 4) {
    if (SetPlay_isRunning() && !SetPlay_isReadyForKick())
      return false;
    p->actionStep = 5;  // the same time base
  }
  return since(p) >= p->actionArg1 && SetPlay_isRunning() && Ai_setPiecePass(p);
}

} // namespace

namespace {

// The corner aim heading by the corner's index (0..3 by the signs of the
// restart point).
int32_t cornerHeading(const Point3 &r)
{
  static const int32_t kCornerHeading[4] = {256, -256, -256, 256};
  const int index = r.z <= 0 ? (r.x > 0 ? 1 : 0) | 2 : (r.x <= 0 ? 1 : 0);
  return kCornerHeading[index];
}

// Step 7 of a corner or free kick: the kick is announced (a corner sets the
// restart's time-out) and the ball's owner plays it.
void setPieceKicked(PlayerObject *p, bool corner)
{
  PlayerObject *owner = ball().owner ? ball().owner : p;
  if (corner)
    play().restartTimeout = 300;
  announce(corner ? EV_CORNER_TAKEN : EV_FREE_KICK_TAKEN, owner);
  kickNow(owner);
}

} // namespace

PlayerObject *Action_findSetPieceSlot(TeamRecord *team, int32_t z, const PlayerObject *excluded)
{
  if (!team)
    return nullptr;
  const int32_t line = pitch().goalLineZ[team->end ^ 1];
  PlayerObject *best = nullptr;
  int32_t bestScore = 0x7FFFFFFF;
  for (int i = 0; i < team->playerCount; i++) {
    PlayerObject *q = team->players[i];
    if (q == excluded || (q->flags & (PF_DOWN | PF_RESERVED)))
      continue;
    const bool goalSide = line > 0 ? q->loco.posZ > z : q->loco.posZ < z;
    if (!goalSide)
      continue;
    const int32_t score = std::abs(q->loco.posZ - line) + std::abs(q->loco.posX);
    if (score < bestScore) {
      bestScore = score;
      best = q;
    }
  }
  return best;
}

void Action_setPieceAim(int teamEnd, int32_t distance, Point3 *out)
{
  const Point3 r = restartPoint();
  const Point3 &g = pitch().goalCentre[(teamEnd ^ 1) & 1];
  Fix_pointAtAngle(r, distance, Loco_fold(MATH_atan2(g.x - r.x, g.z - r.z) + 512), out);
  out->y = 0;
}

void Action_goalKickSpot(const PlayerObject *p, PlaneVector *out)
{
  const int32_t L3 = pitch().length / 3;
  int32_t dx = Match_randomRange(0, std::max(pitch().width / 3 / 8 - 1, 0));
  if (Match_random() & 1u)
    dx = -dx;
  int32_t dz = L3 + Match_randomRange(0, L3 - 1);
  dz = std::max(std::min(dz, 4 * L3 + std::abs(p->loco.posZ) - pitch().length / 2), L3);
  dz *= forwardSign(p);
  out->dx = dx;
  out->dz = dz;
  out->length = Fix_approxLength(dx, dz);
  out->heading = MATH_atan2(dx, dz);
}

PlayerObject *Action_nearestSupport(PlayerObject *p, const Point3 &point)
{
  uint32_t d = SEARCH_NOBODY;
  PlayerObject *mate = p->team ? Team_nearestPlayer(point, p->team, p->currentSlot, &d) : nullptr;
  if (mate && d <= 384)
    p->team->designatedReceiver = mate;
  return p;
}

void Action_kickOffTaker(PlayerObject *p)
{
  if (play().phase != PHASE_KICK_OFF) {
    p->flags &= ~PF_REPOSITIONING;
    Player_resetAction(p);
    return;
  }
  const Point3 r = restartPoint();
  switch (p->actionStep) {
  case 0: {
    gainBall(p, 0);
    Loco_snapTo(&p->loco, Player_position(p));
    Team_grabHumanControl(p, nullptr, 0);
    const int32_t side = p->loco.posX < 0 ? -1 : 1;
    if (Animate_isResident(kKickOffAnim)) {
      // He stands where the run-up's root travel brings his foot to the ball.
      int32_t distance = 0, direction = 0;
      const int32_t ticks = Animate_measureSpan(kKickOffAnim, 0, AF_WINDOW, 0, 0, &distance, &direction);
      Kick_setAnimation(&p->kick, kKickOffAnim, ticks, distance, direction);
      Point3 spot;
      Fix_pointAtAngle(r, distance, Loco_fold(direction + (p->team && p->team->end == 0 ? 512 : 0)), &spot);
      walkTo(p, Point3{spot.x + 16 * side, 0, spot.z});
    } else {
      walkTo(p, Point3{r.x + 32 * side, 0, r.z - 6 * forwardSign(p)});
    }
    go(p, 1);
    break;
  }
  case 1:
    Team_grabHumanControl(p, nullptr, 0);
    if (!arrived(p))
      break;
    if (Animate_isResident(kKickOffAnim)) {
      const int32_t toBall = MATH_atan2(ball().position.x - p->loco.posX, ball().position.z - p->loco.posZ);
      Action_startScript(p, Loco_fold(toBall - p->kick.kickAngle), kKickOffScript, 1);
    }
    go(p, 2);
    break;
  case 2:
    p->flags &= ~PF_REPOSITIONING;
    if (!(play().matchFlags & kStoppage))
      go(p, 3);
    break;
  case 3: {
    // A human kicks off with one of his first three buttons (in training he
    // is waited for as long as he holds the taker, elsewhere 30 seconds at
    // most); a computer first waits a second.
    const ControlState *human = p->control;
    if (!human && since(p) < 60)
      break;
    const int32_t d = Fix_approxLength(ball().position.x - p->loco.posX, ball().position.z - p->loco.posZ);
    if (d > 133 && since(p) < 120)
      break;
    if (human && !(human->processed & kKickOffButtons) && (trainingMode() || since(p) < kKickOffHumanWait))
      break;
    Event_broadcast(EV_KICK_OFF_TAKEN);
    PlayerObject *mate = p->team ? Team_nearestPlayer(Player_position(p), p->team, p->currentSlot, nullptr) : nullptr;
    PlaneVector v;
    if (mate) {
      Team_grabHumanControl(mate, nullptr, 0);
      Fix_vectorApproxAngle(ball().position, Point3{mate->loco.posX, 0, mate->loco.posZ + 16 * forwardSign(p)}, &v);
    } else {
      Fix_polarVector(288, p->loco.heading, &v);
      v.heading = p->loco.heading;
    }
    if (v.dz * forwardSign(p) <= 0) {
      v.dz = 16 * forwardSign(p);
      v.length = Fix_approxLength(v.dx, v.dz);
      v.heading = MATH_atan2(v.dx, v.dz);
    }
    if (p->team && p->team->playerCount > 1)
      play().restartKicker = p;
    Kick_requestTowards(&p->kick, v, nullptr, 8, -1, 0, 2, 0, 0);
    kickNow(p);
    break;
  }
  default:
    break;
  }
}

void Action_kickOffPartner(PlayerObject *p)
{
  const int phase = play().phase;
  if (p->actionStep == 0) {
    if (phase != PHASE_KICK_OFF) {
      Player_resetAction(p);
      return;
    }
    PlayerObject *key = p->team ? p->team->ballSidePlayer : nullptr;
    if (key) {
      const int32_t side = key->loco.target.x < 0 ? 1 : -1;
      walkTo(p, Point3{key->loco.target.x + 128 * side, 0, -16 * forwardSign(p)});
      go(p, 1);
    } else if (p->actionTimer >= 600) {
      p->flags &= ~PF_REPOSITIONING;
      Player_resetAction(p);
    }
    return;
  }
  if (phase != PHASE_KICK_OFF && phase != PHASE_OPEN_PLAY) {
    Player_resetAction(p);
    return;
  }
  if (p->actionStep == 1 && arrived(p)) {
    p->flags &= ~PF_REPOSITIONING;
    go(p, 2);
  }
  if (p->actionStep == 2 && phase == PHASE_OPEN_PLAY) {
    if (p->control) {
      Player_setAction(p, ACTION_CHASE_BALL, 1, 0, 0, 0);
      return;
    }
    go(p, 3);
  }
  if (p->actionStep != 3)
    return;
  // He plays the ball back into his own half.
  const BallRecord &b = ball();
  if ((b.owner && b.owner != p) || since(p) >= kWalkLimit) {
    Player_resetAction(p);
    return;
  }
  const Point3 at{b.position.x, 0, b.position.z};
  if (Fix_approxLength(at.x - p->loco.posX, at.z - p->loco.posZ) > 64) {
    Player_runTo(p, at);
    Player_chooseRunSpeed(p);
    return;
  }
  gainBall(p, 0);
  const int32_t L = pitch().length;
  const int32_t depth = L / 12 + Match_randomRange(0, L / 6);
  const Point3 point{Match_randomRange(-pitch().halfWidth, pitch().halfWidth), 0, -depth * forwardSign(p)};
  TeamRecord *t = p->team;
  PlayerObject *mate = t ? Team_nearestPlayer(point, t, p->currentSlot, nullptr) : nullptr;
  if (!mate) {
    Player_setAction(p, ACTION_FREE_PLAY, 1, 0, 0, 0);
    return;
  }
  t->designatedReceiver = mate;
  // The two nearest opponents hold back while it is played.
  if (TeamRecord *o = t->otherTeam) {
    PlayerObject *first = Team_nearestAiPlayer(at, o, SLOT_NONE), *second = nullptr;
    if (first) {
      first->flags |= PF_RESERVED;  // set aside for the second search
      second = Team_nearestAiPlayer(at, o, SLOT_NONE);
      first->flags &= ~PF_RESERVED;
    }
    for (PlayerObject *q : {first, second}) {
      if (!q)
        continue;
      q->reactionDelay = std::max(q->reactionDelay, Attr_lockoutTicks(q));
      Player_setAction(q, ACTION_IDLE, 1, 0, 0, 0);
    }
  }
  PlaneVector v;
  Fix_vectorApproxAngle(b.position, Player_position(mate), &v);
  Kick_requestTowards(&p->kick, v, nullptr, v.length / 16, -1, 0, 2, 0, 0);
  Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
}

namespace {

// A human's throw: after the aim deadline the throw he aimed, or the default
// one at the aim point (160..1920 away, launch value 114 + length / 8); while
// he is still aiming, the request follows his aim and he waits.
void humanThrow(PlayerObject *p)
{
  MatchPlayState &s = play();
  Ball_setHeldFlag(1);
  if (s.aimMode == AIM_COMPUTER)
    SetPiece_updateAim(p);
  if (!p->team || p->team->humanCount == 0 || clockNow() < aimDeadline || trainingMode())
    return;
  PlayerObject *owner = ball().owner ? ball().owner : p;
  PlaneVector v;
  int32_t launch;
  Point3 target;
  const Point3 b = ball().position;
  if (s.aimMode == AIM_COMPUTER) {
    int32_t apex = 0, spin = 0;
    SetPiece_predictLanding(&v, &apex, &spin);
    launch = apex + 114;
    target = Point3{b.x + v.dx, 0, b.z + v.dz};
  } else {
    Fix_vectorApproxAngle(Point3{b.x, 0, b.z}, s.aimPoint, &v);
    const int32_t length = MATH_clamp(v.length, 160, 1920);
    if (length != v.length) {
      Fix_polarVector(length, v.heading, &v);
      v.length = length;
    }
    launch = 114 + v.length / 8;
    target = s.aimPoint;
  }
  Kick_requestTowards(&owner->kick, v, nullptr, launch, -1, 0, 9, 11, 0);
  Action_nearestSupport(p, target);
  // Still aiming: the window stays open.
  if (s.aimWords[0] == 1 && SetPiece_aim()->aimTaker)
    return;
  SetPiece_clearHumanAim();
  restartTaken(p, 300);
  announce(EV_THROW_IN_TAKEN, p);
  s.kickedTaker = p;
  Ball_record()->dribbler = owner;
  kickNow(owner);
}

} // namespace

void Action_throwInTaker(PlayerObject *p)
{
  if (!stillOn(p, PHASE_THROW_IN) || (play().matchFlags & (1u << 19))) {
    if (p->action == ACTION_THROW_IN_TAKER)
      Player_resetAction(p);
    return;
  }
  const Point3 r = restartPoint();
  if (p->actionStep > 1 && replacedAsTaker(p))
    Ball_setHeldFlag(1);
  switch (p->actionStep) {
  case 0: {
    gainBall(p, 1);
    const int32_t out = r.x < 0 ? -64 : 64;
    const Point3 spot{r.x + out, 0, r.z};
    walkTo(p, spot);
    Loco_snapTo(&p->loco, spot);
    Ball_placeAt(r, 1, 0);
    p->flags &= ~PF_AUTO_FACE;
    Loco_setFacingVector(&p->loco, r.x < 0 ? 1 : -1, 0);
    go(p, 1);
    break;
  }
  case 1:
    play().throwInTaker = p;
    play().setPieceTaker = p;
    SetPiece_setTaker(p, r.x < 0 ? 256 : -255, 1);
    Ball_setHeldFlag(1);
    gainBall(p, 1);
    Ball_record()->dribbler = p;
    p->flags &= ~PF_REPOSITIONING;
    aimDeadline = clockNow() + 30;
    go(p, 2);
    break;
  case 2:
    if (!(play().matchFlags & kStoppage))
      go(p, 3);
    break;
  case 3: {
    if (humanAim(p)) {
      go(p, 6);
      break;
    }
    if (since(p) < 90)
      break;
    const bool ownThird = forwardSign(p) * r.z < -pitch().length / 6;
    if (!ownThird) {
      go(p, 6);
      break;
    }
    // The distance to the centre of the goal line at +z for team 0, at -z
    // for team 1.
    const int32_t lineZ = p->team && p->team->index == 1 ? -pitch().halfLength : pitch().halfLength;
    maybeAskForSetPlay(p, Fix_approxLength(p->loco.posX, lineZ - p->loco.posZ));
    setPlayWaits(p);
    go(p, 4);
    break;
  }
  case 4:
  case 5:
    if (setPlayWait(p)) {
      restartTaken(p, 300);
      announce(EV_THROW_IN_TAKEN, p);
      play().kickedTaker = p;
      kickNow(p);
    }
    break;
  case 6:
    if (humanAim(p)) {
      humanThrow(p);
      break;
    }
    {
    // The chosen team mate far off: the taker waits for him, 300 units at most.
    const PlayerObject *mate = SetPiece_aim()->receiver;
    if (mate && mate != p && since(p) <= 300 &&
        Fix_approxLength(mate->loco.posX - p->loco.posX, mate->loco.posZ - p->loco.posZ) > 1119)
      break;
    play().aimWords[1] = 8;
    const int32_t attackDepth = forwardSign(p) * p->loco.posZ;
    Point3 facePoint;
    if (attackDepth > 960)
      facePoint = Point3{0, 0, (p->loco.posZ + pitch().goalLineZ[p->team ? p->team->end ^ 1 : 1]) / 2};
    else
      facePoint = Point3{(p->loco.posX < 0 ? -1 : 1) * Match_randomRange(0, 719), 0, p->loco.posZ};
    restartTaken(p, 300);
    announce(EV_THROW_IN_TAKEN, p);
    play().kickedTaker = p;
    Loco_setFacingPoint(&p->loco, facePoint);
    Ai_distribute(p, 11);
    }
    break;
  default:
    break;
  }
}

void Action_setPieceTaker(PlayerObject *p)
{
  const int own = p->action == ACTION_CORNER_TAKER ? PHASE_CORNER : PHASE_FREE_KICK;
  if (!stillOn(p, own))
    return;
  const Point3 r = restartPoint();
  const bool corner = p->action == ACTION_CORNER_TAKER;
  switch (p->actionStep) {
  case 0: {
    play().setPieceTaker = p;
    giveController(p);
    gainBall(p, 0);
    Point3 spot;
    if (corner) {
      Fix_pointAtAngle(r, 160, cornerHeading(r), &spot);
    } else {
      Action_setPieceAim(p->team ? p->team->end : 0, 160, &spot);
    }
    walkTo(p, spot);
    Ball_placeAt(r, 1, 0);
    go(p, 1);
    break;
  }
  case 1:
    if (!arrived(p) || since(p) < 60)
      break;
    Loco_snapTo(&p->loco, p->loco.target);
    p->flags |= PF_AUTO_FACE;
    if (!corner)
      announce(EV_SETPIECE_TAKEN, p);
    go(p, 2);
    break;
  case 2:
    p->flags &= ~PF_REPOSITIONING;
    if (!(play().matchFlags & kStoppage)) {
      Loco_setFacingPoint(&p->loco, r);
      SetPiece_setTaker(p, corner ? Loco_fold(cornerHeading(r) + 512) : p->loco.facing, 1);
      aimDeadline = clockNow() + 30;
      go(p, 3);
    }
    break;
  case 3: {
    if (humanAim(p)) {
      go(p, 6);
      break;
    }
    if (since(p) < 90)
      break;
    const bool otherHalf = forwardSign(p) * r.z > 0;
    if (!otherHalf) {
      go(p, 6);
      break;
    }
    const TeamRecord *other = p->team ? p->team->otherTeam : nullptr;
    maybeAskForSetPlay(p, other ? other->ballFromGoal.length : 0);
    setPlayWaits(p);
    go(p, 4);
    break;
  }
  case 4:
  case 5:
    if (setPlayWait(p)) {
      restartTaken(p, 0);
      setPieceKicked(p, corner);
    }
    break;
  case 6: {
    if (replacedAsTaker(p))
      break;
    gainBall(p, 0);
    if (humanAim(p)) {
      // A human: his aim once given, or after the deadline the gauge's
      // aim as it stands, lofted.
      SetPiece_updateAim(p);
      const bool given = humanAimGiven();
      if (!given && (clockNow() < aimDeadline || trainingMode()))
        break;
      if (given) {
        aimedKick(p);
      } else {
        PlaneVector v;
        int32_t apex = 0, spin = 0;
        SetPiece_predictLanding(&v, &apex, &spin);
        Kick_requestTowards(&p->kick, v, nullptr, apex + 114, -1, spin, 1, 1, 0);
      }
      SetPiece_clearHumanAim();
      restartTaken(p, 0);
      setPieceKicked(p, corner);
      break;
    }
    // The computer's choice: a corner, or a free kick near the goal line,
    // is a high ball into the area; a free kick outside the attacking
    // third, or wide, or far out by the distance draw, a pass to a free
    // team mate on the goal side; the rest a shot.
    const PitchGeometry &g = pitch();
    const int32_t toGoal = p->team ? std::abs(g.goalLineZ[p->team->end ^ 1] - r.z) : g.length;
    int state = 17;
    PlayerObject *mate = nullptr;
    if (!corner) {
      if (toGoal > g.length / 3)
        state = 8;
      else if (toGoal <= 576)
        state = 17;
      else if (std::abs(r.x) > g.halfWidth * 3 / 4)
        state = 8;
      else
        state = toGoal - 960 < Match_randomRange(0, 719) ? 8 : 10;
      if (state == 8) {
        mate = p->team ? Action_findSetPieceSlot(p->team, r.z, p) : nullptr;
        if (!mate)
          state = 10;
      }
    }
    play().aimWords[1] = state;
    if (state == 8) {
      const Point3 to = Player_position(mate);
      PlaneVector v;
      Fix_vectorApproxAngle(ball().position, to, &v);
      if ((Match_random() & 1u) || v.length > g.length / 3) {
        const int32_t spin = 3000 + 1000 * Match_randomRange(0, 3);
        if (v.length > 2 * g.length / 3)
          Fix_polarVector(2 * g.length / 3, v.heading, &v);
        Kick_requestTowards(&p->kick, v, nullptr, v.length / (6 + Match_randomRange(0, 7)), -1, spin, 1, 1, 0);
      } else {
        Kick_buildRequest(p, v, 0, 1, &to, 0, 0, 0, 1, 1, 0);
      }
      Action_nearestSupport(p, to);
    } else if (state == 10) {
      // A shot with the taker's error at 0.3; its type chooses the curl.
      PlaneVector v;
      int32_t power = 0, height = 0;
      Ai_aimShot(p, &v, &power, &height, 6, 19661);
      Kick_requestTowards(&p->kick, v, nullptr, power, height, 0, 3, 2, 0);
    } else {
      // A high ball to a random point of the penalty area.
      const int32_t side = (Match_random() & 1u) ? 1 : -1;
      const int32_t x = side * Match_randomRange(0, 1056 - 160 - 1);
      const int32_t depth = Match_randomRange(0, 479);
      const Point3 aim{x, 0, (g.length / 2 - 480 - depth) * forwardSign(p)};
      const int32_t turns = Match_randomRange(0, 3) + Match_randomRange(0, 3) + Match_randomRange(0, 1);
      const int32_t spin = (depth + 160) * 1000 * turns / 800;
      PlaneVector v;
      Fix_vectorApproxAngle(ball().position, aim, &v);
      Kick_requestTowards(&p->kick, v, nullptr, v.length / (6 + Match_randomRange(0, 7)), -1, spin, 1, 1, 0);
      Action_nearestSupport(p, aim);
    }
    restartTaken(p, 0);
    setPieceKicked(p, corner);
    break;
  }
  default:
    break;
  }
}

namespace {

// The penalty taker of a team with human controllers is given one: at a
// shoot-out the controller of the side's current kicker in its order, in
// training the team's first (the drill's), else the remembered human's or
// the team's next in turn. An open aim window follows him.
void giveShooterController(PlayerObject *p)
{
  TeamRecord *t = p->team;
  if (!t || t->humanCount <= 0 || p->control)
    return;
  if (p->action == ACTION_SHOOTOUT_TAKER)
    Control_assignNth(MatchRecord_get()->shootout.taker[t->index & 1], p);
  else if (trainingMode())
    Control_assignNth(0, p);
  else
    giveController(p);
  if (p->control && play().aimWords[0])
    SetPiece_setHumanAim(p->control);
}

} // namespace

void Action_penaltyTaker(PlayerObject *p)
{
  if (!stillOn(p, p->action == ACTION_SHOOTOUT_TAKER ? PHASE_SHOOTOUT_KICK : PHASE_PENALTY))
    return;
  const Point3 r = restartPoint();
  switch (p->actionStep) {
  case 0: {
    play().setPieceTaker = p;
    SetPiece_clearHumanAim();
    gainBall(p, 0);
    Kick_init(&p->kick, p);
    const int32_t side = (Match_random() & 1u) ? 96 : -96;
    const int32_t back = r.z > 0 ? -192 : 192;
    walkTo(p, Point3{r.x + side, 0, r.z + back});
    Ball_placeAt(r, 1, 0);
    Loco_setFacingPoint(&p->loco, r);
    go(p, Animate_isResident(kPenaltyAnim) ? 1 : 3);
    break;
  }
  case 1:
    // Turned and on his spot: the run-up script.
    if (!arrived(p) || Ai_angleDiff(p->loco.heading, p->loco.facing) > 16)
      break;
    Action_startScript(p, p->loco.heading, kPenaltyScript, 1);
    go(p, 2);
    break;
  case 2: {
    if (!animEnded(p) && since(p) < kWalkLimit)
      break;
    const int32_t side = p->loco.posX < 0 ? -96 : 96;
    walkTo(p, Point3{r.x + side, 0, r.z});
    p->flags &= ~(PF_AUTO_FACE | PF_AUTO_SPEED);
    p->loco.speedCap = 3 << 16;
    Loco_setFacingPoint(&p->loco, r);
    announce(EV_PENALTY_TAKER_READY, p);
    go(p, 3);
    break;
  }
  case 3:
    // Within 24 of his place beside the ball he stands.
    if (toRun(p) <= 24 || since(p) >= kWalkLimit)
      p->flags &= ~PF_REPOSITIONING;
    if ((play().matchFlags & kStoppage) || since(p) < 60)
      break;
    announce(EV_PENALTY_TAKEN, p);
    go(p, 4);
    break;
  case 4: {
    // The goalkeeper must be on his line (a goalkeeper who never gets there
    // is waited for no longer than a walk); then the aim window opens.
    const TeamRecord *other = p->team ? p->team->otherTeam : nullptr;
    const PlayerObject *keeper = other ? other->goalkeeper : nullptr;
    if (keeper && (keeper->flags & PF_REPOSITIONING) && since(p) < kWalkLimit)
      break;
    p->flags |= PF_AUTO_FACE;
    SetPiece_setHumanAim(p->control);
    play().aimWords[1] = 0;
    // A human's 150 units to shoot start once the goalkeeper is set, so a
    // slow goalkeeper never costs him his aim.
    p->actionArg1 = clockNow() + 150;
    go(p, 5);
    break;
  }
  case 5: {
    // His human's go signal: he moves across to stand on the other side of
    // the ball and stops tracking it with his head.
    if (p->intentRaised && (p->intentCode & flight::kRequestCode) == kGoSignal) {
      int32_t code = 0, argument = 0;
      flight::takeRequest(p, &code, &argument);
      const int32_t other = p->loco.target.x < r.x ? 96 : -96;
      Player_runTo(p, Point3{r.x + other, 0, r.z});
      p->flags &= ~PF_AUTO_FACE;
    }
    giveShooterController(p);
    // A human shoots when he closes the window with his button, or when his
    // time runs out (aim state 1); a computer 60 units after it opened.
    if (p->control) {
      if (play().aimWords[0] && clockNow() > p->actionArg1 && !trainingMode()) {
        play().aimWords[0] = 0;
        play().aimWords[1] = 1;
      }
    } else if (since(p) >= 60) {
      play().aimWords[0] = 0;
    }
    if (play().aimWords[0])
      break;
    SetPiece_clearHumanAim();
    gainBall(p, 0);
    PlaneVector v;
    int32_t power = 0, height = 0;
    Ai_aimShot(p, &v, &power, &height, p->control ? play().aimWords[1] : 7, 1 << 16);
    play().penaltyTaker = p;
    Kick_requestTowards(&p->kick, v, nullptr, power, height, 0, 3, 2, 0);
    // The kick state reports the restart taken once the ball is struck: the
    // goalkeeper guards his line until then, and reacts to the shot itself.
    Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
    break;
  }
  default:
    break;
  }
}

void Action_goalKickTaker(PlayerObject *p)
{
  if (!stillOn(p, PHASE_GOAL_KICK))
    return;
  const Point3 r = restartPoint();
  switch (p->actionStep) {
  case 0: {
    giveController(p);
    gainBall(p, 0);
    const int32_t back = r.z > 0 ? 160 : -160;
    const int32_t side = r.x < 0 ? -140 : 140;
    walkTo(p, Point3{r.x + side, 0, r.z + back});
    Ball_placeAt(r, 1, 0);
    go(p, 1);
    break;
  }
  case 1:
    if (!arrived(p))
      break;
    p->flags &= ~(PF_AUTO_FACE | PF_REPOSITIONING);
    Loco_setFacingPoint(&p->loco, r);
    go(p, 3);
    break;
  case 3:
    if ((play().matchFlags & kStoppage) || (!p->control && since(p) < 240))
      break;
    // He becomes the set-piece taker facing upfield, and a human aims.
    SetPiece_setTaker(p, p->team && p->team->end == 1 ? 512 : 0, 1);
    gainBall(p, 0);
    aimDeadline = clockNow() + 30;
    go(p, 4);
    [[fallthrough]];
  case 4: {
    if (replacedAsTaker(p))
      break;
    gainBall(p, 0);
    PlaneVector v;
    if (humanAim(p)) {
      SetPiece_updateAim(p);
      const bool given = humanAimGiven();
      if (!given && (clockNow() < aimDeadline || trainingMode()))
        break;
      if (given) {
        aimedKick(p);
      } else {
        Action_goalKickSpot(p, &v);
        Kick_requestTowards(&p->kick, v, nullptr, v.length / 8, -1, 0, 1, 1, 0);
      }
      SetPiece_clearHumanAim();
    } else {
      Action_goalKickSpot(p, &v);
      Kick_requestTowards(&p->kick, v, nullptr, v.length / 8, -1, 0, 1, 1, 0);
    }
    restartTaken(p, 0);
    announce(EV_GOAL_KICK_TAKEN, p);
    kickNow(ball().owner ? ball().owner : p);
    break;
  }
  default:
    break;
  }
}
