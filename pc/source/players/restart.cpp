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
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/shotaim.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kCalledOff = 1u << 2, kStoppage = 1u << 5;
constexpr int32_t kArrived = 16;
// A taker who cannot reach his spot gives up walking after this.
constexpr int32_t kWalkLimit = 600;

MatchPlayState &play() { return *Match_playState(); }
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
    Player_resetAction(p);
    return false;
  }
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

// Tells the flow the restart is taken; stand-in until tracker issue 21,
// whose flow releases play from the kick itself.
void reportTaken(PlayerObject *p) { Referee_makeDecision(11, p->team ? p->team->index : 0); }

void kickNow(PlayerObject *p)
{
  reportTaken(p);
  Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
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
    const int32_t side = p->loco.posX < 0 ? -1 : 1;
    walkTo(p, Point3{r.x + 32 * side, 0, r.z - 6 * forwardSign(p)});
    go(p, 1);
    break;
  }
  case 1:
    if (arrived(p))
      go(p, 2);
    break;
  case 2:
    p->flags &= ~PF_REPOSITIONING;
    if (!(play().matchFlags & kStoppage))
      go(p, 3);
    break;
  case 3: {
    if (since(p) < 60)
      break;
    const int32_t d = Fix_approxLength(ball().position.x - p->loco.posX, ball().position.z - p->loco.posZ);
    if (d > 133 && since(p) < 120)
      break;
    Event_broadcast(EV_KICK_OFF_TAKEN);
    PlayerObject *mate = p->team ? Team_nearestPlayer(Player_position(p), p->team, p->currentSlot, nullptr) : nullptr;
    PlaneVector v;
    if (mate) {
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
    PlayerObject *key = p->team ? p->team->kickerSlot : nullptr;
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

void Action_throwInTaker(PlayerObject *p)
{
  if (!stillOn(p, PHASE_THROW_IN) || (play().matchFlags & (1u << 19))) {
    if (p->action == ACTION_THROW_IN_TAKER)
      Player_resetAction(p);
    return;
  }
  const Point3 r = restartPoint();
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
    Ball_setHeldFlag(1);
    gainBall(p, 1);
    Ball_record()->dribbler = p;
    p->flags &= ~PF_REPOSITIONING;
    // A team with a human takes its throw-ins by hand: the taker gets a
    // controller and the human aim.
    if (p->team && p->team->humanCount > 0)
      SetPiece_setTaker(p, p->loco.facing, 1);
    go(p, 2);
    break;
  case 2:
    if (!(play().matchFlags & kStoppage))
      go(p, 3);
    break;
  case 3: {
    // The human's throw: his set-piece kick built the request; one who
    // does not aim within ten seconds throws as the computer would.
    if (p->control && play().aimMode == AIM_HUMAN) {
      if (!play().aimWords[0] && (p->kick.flags & KICK_BUILT)) {
        Event_broadcast(EV_TAKER_IN_POSITION);
        announce(EV_THROW_IN_TAKEN, p);
        SetPiece_clearTaker();
        kickNow(p);
        break;
      }
      if (since(p) < 90 + 600)
        break;
      SetPiece_clearTaker();
    }
    if (since(p) < 90)
      break;
    const bool ownThird = forwardSign(p) * r.z < -pitch().length / 6;
    if (!ownThird) {
      go(p, 6);
      break;
    }
    const int32_t n = Match_randomRange(0, 59);
    p->actionArg1 = 60 + n;
    p->actionArg2 = n + Match_randomRange(0, 29) + 90;
    go(p, 5);
    break;
  }
  case 5:
    // The set play the taker may ask for has no running script to wait
    // for; the wait is bounded by argument 2 in any case.
    if (since(p) >= p->actionArg1 && Ai_setPiecePass(p)) {
      Event_broadcast(EV_TAKER_IN_POSITION);
      announce(EV_THROW_IN_TAKEN, p);
      kickNow(p);
      break;
    }
    if (since(p) >= p->actionArg2)
      go(p, 6);
    break;
  case 6: {
    const int32_t attackDepth = forwardSign(p) * p->loco.posZ;
    Point3 facePoint;
    if (attackDepth > 960)
      facePoint = Point3{0, 0, (p->loco.posZ + pitch().goalLineZ[p->team ? p->team->end ^ 1 : 1]) / 2};
    else
      facePoint = Point3{(p->loco.posX < 0 ? -1 : 1) * Match_randomRange(0, 719), 0, p->loco.posZ};
    Event_broadcast(EV_TAKER_IN_POSITION);
    announce(EV_THROW_IN_TAKEN, p);
    Loco_setFacingPoint(&p->loco, facePoint);
    reportTaken(p);
    Ai_distribute(p, 11);
    break;
  }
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
    gainBall(p, 0);
    Point3 spot;
    if (corner) {
      const int index = r.z <= 0 ? (r.x > 0 ? 1 : 0) | 2 : (r.x <= 0 ? 1 : 0);
      static const int32_t kCornerHeading[4] = {256, -256, -256, 256};
      Fix_pointAtAngle(r, 160, kCornerHeading[index], &spot);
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
      go(p, 3);
    }
    break;
  case 3:
    if (since(p) < 90)
      break;
    go(p, 6);
    break;
  case 6: {
    gainBall(p, 0);
    bool done = false;
    if (!corner && p->team) {
      PlayerObject *mate = Action_findSetPieceSlot(p->team, r.z, p);
      const int32_t toGoal = std::abs(pitch().goalLineZ[p->team->end ^ 1] - r.z);
      if (mate && toGoal > 576) {
        PlaneVector v;
        Fix_vectorApproxAngle(ball().position, Player_position(mate), &v);
        Kick_requestTowards(&p->kick, v, nullptr, v.length / (6 + Match_randomRange(0, 7)), -1, 0, 1, 1, 0);
        Action_nearestSupport(p, Player_position(mate));
        done = true;
      } else if (!mate || toGoal <= 576) {
        ShotCandidate c[5];
        const ShotCandidate &s = c[Ai_aimPoint(p, c)];
        PlaneVector v;
        Fix_vectorApproxAngle(ball().position, Point3{s.x, s.y, s.z}, &v);
        Kick_requestTowards(&p->kick, v, nullptr, std::max(s.powerHint, 0), s.y, 0, 3, 2, 0);
        done = true;
      }
    }
    if (!done) {
      // A high ball into the area.
      const int32_t side = (Match_random() & 1u) ? 1 : -1;
      const int32_t x = side * Match_randomRange(0, 1056 - 160 - 1);
      const int32_t depth = pitch().length / 2 - 480 - Match_randomRange(0, 479);
      const Point3 aim{x, 0, depth * forwardSign(p)};
      PlaneVector v;
      Fix_vectorApproxAngle(ball().position, aim, &v);
      Kick_requestTowards(&p->kick, v, nullptr, v.length / (6 + Match_randomRange(0, 7)), -1, 0, 1, 1, 0);
      Action_nearestSupport(p, aim);
    }
    Event_broadcast(EV_TAKER_IN_POSITION);
    announce(corner ? EV_CORNER_TAKEN : EV_FREE_KICK_TAKEN, p);
    kickNow(p);
    break;
  }
  default:
    break;
  }
}

void Action_penaltyTaker(PlayerObject *p)
{
  if (!stillOn(p, p->action == ACTION_SHOOTOUT_TAKER ? PHASE_SHOOTOUT_KICK : PHASE_PENALTY))
    return;
  const Point3 r = restartPoint();
  switch (p->actionStep) {
  case 0: {
    play().setPieceTaker = p;
    gainBall(p, 0);
    const int32_t side = (Match_random() & 1u) ? 96 : -96;
    const int32_t back = r.z > 0 ? -192 : 192;
    walkTo(p, Point3{r.x + side, 0, r.z + back});
    Ball_placeAt(r, 1, 0);
    Loco_setFacingPoint(&p->loco, r);
    go(p, 3);
    break;
  }
  case 3:
    if (arrived(p))
      p->flags &= ~PF_REPOSITIONING;
    if ((play().matchFlags & kStoppage) || since(p) < 60)
      break;
    announce(EV_PENALTY_TAKEN, p);
    go(p, 5);
    break;
  case 5: {
    if (since(p) < 60)
      break;
    gainBall(p, 0);
    ShotCandidate c[5];
    const ShotCandidate &s = c[Ai_aimPoint(p, c)];
    PlaneVector v;
    Fix_vectorApproxAngle(ball().position, Point3{s.x, s.y, s.z}, &v);
    Kick_requestTowards(&p->kick, v, nullptr, std::max(s.powerHint, 0), s.y, 0, 3, 2, 0);
    kickNow(p);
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
  case 3: {
    if ((play().matchFlags & kStoppage) || since(p) < 240)
      break;
    gainBall(p, 0);
    PlaneVector v;
    Action_goalKickSpot(p, &v);
    Kick_requestTowards(&p->kick, v, nullptr, v.length / 8, -1, 0, 1, 1, 0);
    Event_broadcast(EV_TAKER_IN_POSITION);
    announce(EV_GOAL_KICK_TAKEN, p);
    kickNow(p);
    break;
  }
  default:
    break;
  }
}
