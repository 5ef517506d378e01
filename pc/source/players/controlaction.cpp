// The control actions: the table of 64 entries with their flag bytes, the
// dispatch with its per-slot queue, and the actions by group (kicks, first
// time balls, calls for a team mate, tackles, switches, skill moves, team
// manoeuvres and tactics, the goalkeeper's distribution, set pieces).
#include "pc/source/players/control.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/team.h"
#include "pc/source/match/training.h"
#include "pc/source/players/action.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// 1.0 in the 16.16 fixed point used here for speeds, kick power and sine products. Plain distances
// and positions are whole units, so mixing the two needs a shift by 16.
constexpr int32_t ONE = 65536;
ControlDispatchHook g_hook;
ControlGaugeSource g_gauge{-1, -1};

MatchPlayState &play() { return *Match_playState(); }
BallRecord &ball() { return *Ball_record(); }
TrainingState &drill() { return *Training_state(); }
bool openPlay() { return play().phase == PHASE_OPEN_PLAY; }
bool busy(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_BUSY) != 0; }
bool interruptible(const PlayerObject *p) { return (p->flags & PF_ACTION_INTERRUPTIBLE) != 0; }
// A player without player data counts as fit, since the null test comes first.
bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }
bool isKeeper(const PlayerObject *p) { return p->formationSlot == 0; }
bool shootout() { return Match_clock()->periodKind == PERIOD_SHOOTOUT; }
int gameMode() { return Match_settings()->matchKind; }
int matchType() { return Match_typeState()->type; }
int matchTypeValue() { return Match_typeState()->typeValue; }
// End 1 attacks towards -z, any other end towards +z. A player without a team is treated as
// attacking +z, so the helpers built on this still give an answer for him.
int32_t attackSign(const PlayerObject *p) { return p->team && p->team->end == 1 ? -1 : 1; }
// z measured towards the goal the player attacks.
int32_t forwardZ(const PlayerObject *p) { return p->loco.posZ * attackSign(p); }
bool ownHalf(const PlayerObject *p) { return forwardZ(p) < 0; }
// z is 0 at the centre spot and a pitch of length L runs from -L/2 to L/2, so the outer thirds
// begin at L/6. With L = 6000, a forward z of -1001 is in the own third and -1000 is not.
bool ownThird(const PlayerObject *p) { return forwardZ(p) < -Pitch_geometry()->length / 6; }
bool attackingThird(const PlayerObject *p) { return forwardZ(p) > Pitch_geometry()->length / 6; }
int32_t duration(const ControlPress *press) { return press ? press->duration : 0; }
int32_t event(const ControlPress *press) { return press ? press->event : 0; }
// Ground distance only: the height of the point is ignored, so a ball high overhead counts as
// close.
int32_t distanceTo(const PlayerObject *p, const Point3 &at)
{
  return Fix_approxLength(at.x - p->loco.posX, at.z - p->loco.posZ);
}
// Headings have 1024 steps to a turn, with sine on x and cosine on z. Heading 0 is therefore +z
// and heading 256 is +x; length 400 along 256 gives about dx 400, dz 0.
PlaneVector along(int32_t heading, int32_t length)
{
  PlaneVector v;
  v.heading = heading;
  v.length = length;
  v.dx = Fix_mul(MATH_sin(heading), length);
  v.dz = Fix_mul(MATH_cos(heading), length);
  return v;
}
// -1 stands for no controller, both for a null player and for one steered by the computer.
int slotOf(const PlayerObject *p) { return p && p->control ? p->control->slot : -1; }

// A goalkeeper set-piece taker holding the ball in action 513.
bool keeperTakerHolding()
{
  PlayerObject *t = play().setPieceTaker;
  return t && isKeeper(t) && t->action == ACTION_KEEPER_HOLD_BALL && ball().owner == t;
}

void switchAction(PlayerObject *p, const ControlPress *press);

// --- Workers -------------------------------------------------------------

void requestKick(PlayerObject *p, int kind)
{
  // Recorded before the checks below, so the training state sees the requested kind even when the
  // kick is then refused.
  drill().controlKick = uint8_t(kind);
  if (!openPlay() || !interruptible(p))
    return;
  BallRecord &b = ball();
  // With an owner, only the owner himself may kick and he does so at once. A press by anyone else
  // is dropped here, not turned into an approach.
  if (b.owner) {
    if (b.owner != p)
      return;
    Ball_setOwner(p, 0);
    Kick_setupKind(p, kind, b.position.y);
    Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
    return;
  }
  if (distanceTo(p, b.position) <= 160)
    return;
  p->kickKind = int16_t(kind);
  Player_setAction(p, ACTION_APPROACH_KICK, 1, 0, 0, 0);
}

PlayerObject *nearestMate(PlayerObject *p, const Point3 &at)
{
  return p->team ? Team_nearestEligible(at, p->team, p->currentSlot, 1) : nullptr;  // he himself is eligible
}

// The kick kind recorded and the eligible mate nearest the ball's landing
// point given the controller: the mate who is to kick, or none.
PlayerObject *kickingMate(PlayerObject *p, int kind)
{
  // Written even when no mate is found, so the training state holds the last kind asked for and
  // not the last one kicked.
  drill().controlKick = uint8_t(kind);
  PlayerObject *mate = nearestMate(p, ball().targetPoint);
  if (mate && mate != p)
    Team_switchControl(p, mate);
  return mate;
}

void passToMate(PlayerObject *p, int kind)
{
  PlayerObject *mate = kickingMate(p, kind);
  // A busy mate loses the request here, although control has already moved to him. mateKick
  // instead queues it on the mate's slot.
  if (!mate || busy(mate))
    return;
  mate->kickKind = int16_t(kind);
  Player_setAction(mate, ACTION_FIRST_TIME, 1, 0, 0, 0);
}

void mateKick(PlayerObject *p, int kind, int code)
{
  PlayerObject *mate = kickingMate(p, kind);
  if (!mate)
    return;
  if (busy(mate)) {
    // The code is the mate's own action code, so his slot can replay the whole action later. A
    // mate without a controller has no slot, and Control_queueAction ignores the null. Replay also
    // needs him to own the ball in open play, because Control_releaseQueue empties the queue
    // otherwise.
    Control_queueAction(mate->control, code, nullptr);
    return;
  }
  mate->kickKind = int16_t(kind);
  Kick_setupKind(mate, kind, 90);
  mate->kick.requestedKind = kind;
  Player_setAction(mate, ACTION_APPROACH_KICK, 1, 1, 0, 0);
}

void callMate(PlayerObject *p, int kind)
{
  TeamRecord *t = p->team;
  if (!t)
    return;
  // An outstanding call is preferred, then the receiver of a pass already under way, and only then
  // the mate nearest the landing point. Repeated presses thus stay with one player instead of
  // hopping between mates.
  PlayerObject *target = t->calledPlayer ? t->calledPlayer : t->designatedReceiver;
  if (!target)
    target = nearestMate(p, ball().targetPoint);
  if (!target)
    return;
  if (target != p) {
    // A target who already has a controller belongs to another human or slot, so he is neither
    // taken over nor ordered about.
    if (target->control)
      return;
    Team_switchControl(p, target);
  }
  if (isKeeper(target) || busy(target))
    return;
  const ControlState *s = target->control;
  const bool offBall = s && s->context && s->context->kind == 4 &&
                       !(gameMode() == 1 && drill().callAlways);
  if (target == t->calledPlayer && !offBall)
    return;
  t->calledPlayer = target;
  // Fills the chaser only when there is none, so a call does not pull the present chaser off the
  // ball.
  if (!t->chaser)
    t->chaser = target;
  t->calledKickKind = kind;
  t->calledTimer = 100;
  // The target chases the ball when he is nearer than twelve times its speed, otherwise he runs
  // for the pass. At speed 20.0 the reach is 240: a mate 200 away chases, one exactly 240 away
  // runs. Both sides are 64-bit because a distance above 32767 shifted by 16 no longer fits in 32
  // bits.
  const int64_t reach = int64_t(ball().speed) * 12;  // 16.16 product with the distance in 16.16
  const int64_t d = int64_t(distanceTo(target, ball().position)) << 16;
  Player_setAction(target, d < reach ? ACTION_CHASE_BALL : ACTION_RUN_FOR_PASS, 1, 0, 0, 0);
}

void kickWithPower(PlayerObject *p, const ControlPress *press, int wing, int plain, bool call)
{
  Control_setPower(p, duration(press));
  const int kind = Control_inCrossingZone(p) ? wing : plain;
  if (call)
    callMate(p, kind);
  else
    requestKick(p, kind);
}

// The ball knocked along a heading, the owner its last dribbler.
void knock(PlayerObject *p, int32_t heading, int32_t length, int32_t apex, int32_t style)
{
  Kick_requestTowards(&p->kick, along(heading, length), nullptr, apex, -1, 0, 12, style, 0);
  ball().dribbler = ball().owner;
  Player_setAction(p, ACTION_KICK_BALL, 1, 0, 0, 0);
}

void manoeuvre(PlayerObject *p, int arg)
{
  if (injured(p) || !p->team)
    return;
  const int ph = play().phase;
  // Argument 0 is the open-play manoeuvre and is refused while the ball is held or in a shootout.
  // The others are accepted only in match phases 1, 2, 3 and 5.
  if (arg == 0) {
    if (!openPlay() || shootout() || (ball().flags & BF_HELD))
      return;
  } else if (ph != 1 && ph != 2 && ph != 3 && ph != 5) {
    return;
  }
  TeamRecord &t = *p->team;
  // Pressing argument 0 again while that same manoeuvre runs ends it, so the button works as a
  // toggle. Arguments 1 to 3 have no such toggle and start again.
  if (t.manoeuvre == 4 && arg == 0 && t.targetIndex == arg) {
    TeamAi_endManoeuvre(t.index);
    return;
  }
  TeamAi_startManoeuvre4(t.index, arg);
  t.manoeuvreControlSlot = slotOf(p);
}

void setPiecePass(PlayerObject *p, int n)
{
  TeamRecord *t = p->team;
  // aimWords[0] is the permission to take the set piece. It is cleared at the end of a successful
  // pass, so a second press cannot kick again. The early returns leave it set, and the taker may
  // still choose another receiver.
  if (!play().aimWords[0] || !t || t->ballSidePlayer != p)
    return;
  PlayerObject *r = t->setPieceMembers[n];
  if (!r)
    return;
  Point3 point;
  Ai_leadPoint(p, r, &point);
  PlaneVector v;
  Fix_vectorApproxAngle(ball().position, point, &v);
  // Two thirds of the pitch length, dividing first: 3500 gives 2 * 1166 = 2332. A longer pass
  // keeps its heading and is cut to this length.
  const int32_t cap = 2 * (Pitch_geometry()->length / 3);
  if (v.length > cap)
    v = along(v.heading, cap);
  if (play().phase == PHASE_THROW_IN) {
    Control_setPieceKick(p, v.length + 160, v.heading);
  } else {
    int32_t lift = 0;
    const int32_t score = Ai_passLaneOpen(p, r, point, v, &lift, 0);
    // When the lane check asks for no lift but scores 60 or less, a pass longer than 320 is lifted
    // anyway. At length 800 that is 800 / 8 + 142 = 242. Shorter passes stay on the ground.
    if (lift == 0 && score <= 60 && v.length > 320)
      lift = v.length / 8 + 142;
    lift = std::clamp(lift, 0, 1600);
    // No lift sends a ground pass of the exact length. A lifted pass is aimed 160 units further
    // along the same heading.
    if (lift == 0)
      Kick_requestTowards(&p->kick, v, nullptr, lift, -1, 1, 2, 0, 0);
    else
      Kick_requestTowards(&p->kick, along(v.heading, v.length + 160), nullptr, lift, -1, 1, 1, 1, 0);
  }
  t->designatedReceiver = r;
  play().aimWords[0] = 0;
}

void setDistribution(PlayerObject *p, int32_t mode)
{
  if (p->team)
    Keeper_setDistributionMode(p->team->index, mode);
}

// --- The actions ----------------------------------------------------------

void kickPowered(PlayerObject *p, const ControlPress *press) { kickWithPower(p, press, 19, 4, false); }
void kick5(PlayerObject *p, const ControlPress *) { requestKick(p, 5); }
void kickForward(PlayerObject *p, const ControlPress *)
{
  const TeamRecord *t = p->team;
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t z = ball().position.z;
  // Distance from the ball to the nearer of the two penalty area front lines, one at each end of
  // the pitch. With the lines at z = 1800 and -1800, a ball at z = -1500 is min(3300, 300) = 300
  // away.
  const int32_t toLine = std::min(std::abs(z - g.penaltyAreaFrontZ), std::abs(z + g.penaltyAreaFrontZ));
  const bool fresh = t && play().possessionTicks < 30 && ball().previousOwner && ball().previousOwner->team != t;
  // For the first 30 ticks after winning the ball from the other team the kick is ignored, unless
  // the ball is within 320 of one of those lines. This keeps a press meant for the challenge from
  // giving the ball straight back.
  if (fresh && toLine > 320)
    return;
  requestKick(p, ownThird(p) ? 18 : 6);
}
void boostRun(PlayerObject *p, const ControlPress *)
{
  // Must come before Control_boostSpeed, which stores the press time and speed. A refused press
  // therefore does not count towards the rhythm of later ones.
  if (!interruptible(p))
    return;
  const int32_t speed = Control_boostSpeed(p);
  // Running with the ball withdraws any call: the timer stops, and the receiver is dropped along
  // with the called player. A receiver without a called player is left in place.
  if (TeamRecord *t = p->team) {
    t->calledTimer = 0;
    if (t->calledPlayer) {
      t->calledPlayer = nullptr;
      t->designatedReceiver = nullptr;
    }
  }
  Player_boost(p, speed);
}
void kickClear(PlayerObject *p, const ControlPress *) { requestKick(p, ownHalf(p) ? 18 : 2); }
void stopOrKnockOn(PlayerObject *p, const ControlPress *)
{
  // Above a speed of 2.5 the ball is knocked 400 units ahead along the heading. At 2.5 or below
  // the player stops dead and makes a kick of kind 3.
  if (p->loco.velocity.length > 5 * ONE / 2) {
    knock(p, p->loco.heading, 400, 192, 3);
    return;
  }
  LocoRecord &l = p->loco;
  l.speedCap = 0;
  l.direction = l.heading;
  l.velocity.length = l.velocity.dx = l.velocity.dz = 0;
  const Point3 at{l.posX, 0, l.posZ};
  // Both movement points are set to where he stands. Otherwise he would still have an old
  // destination to run to after his speed was zeroed.
  l.target = at;
  l.via = at;
  // Set 90 ticks ahead, which is 1.5 seconds of match time.
  Match_clock()->contactFreeTick = Match_clock()->matchTicks + 90;
  if (p->team)
    p->team->chaser = p;
  requestKick(p, 3);
}
void kickLofted(PlayerObject *p, const ControlPress *press) { kickWithPower(p, press, 20, 7, false); }
void keeperCollect(PlayerObject *p, const ControlPress *)
{
  const BallRecord &b = ball();
  const PitchGeometry &g = *Pitch_geometry();
  // Tests the keeper's own position, not the ball's. forwardZ is negative towards his goal, so the
  // second test means he is deeper than the front line of his own area whichever end he defends.
  const bool inArea = std::abs(p->loco.posX) < g.halfPenaltyAreaWidth && forwardZ(p) < -(g.halfLength - g.penaltyAreaDepth);
  // Every condition must hold for the keeper to go for a low ball, at height 15 or less. If one
  // fails, the same button is an ordinary kick of kind 8.
  if (isKeeper(p) && inArea && p->team && !p->team->inPossession && !p->team->keeperRehandleBar &&
      b.position.y <= 15 && !(b.flags & BF_HELD)) {
    Player_setAction(p, 519, 1, 0, 0, 0);
    return;
  }
  requestKick(p, 8);
}
void kick1(PlayerObject *p, const ControlPress *) { requestKick(p, 1); }
void firstTime12(PlayerObject *p, const ControlPress *) { passToMate(p, 12); }
void firstTime13(PlayerObject *p, const ControlPress *press)
{
  if (keeperTakerHolding())
    switchAction(p, press);
  else
    passToMate(p, 13);
}
void firstTime14(PlayerObject *p, const ControlPress *) { passToMate(p, 14); }
void cancelReceive(PlayerObject *p, const ControlPress *)
{
  if (p->action == ACTION_FIRST_TIME || p->action == ACTION_APPROACH_KICK)
    Player_resetAction(p);
}
void switchAction(PlayerObject *p, const ControlPress *)
{
  // The ball owner keeps his controller, and so does the chosen receiver at a set piece; otherwise
  // the aim would lose the player it is for.
  if (drill().noSwitch || ball().owner == p || (!openPlay() && SetPiece_aim()->receiver == p))
    return;
  drill().switched = 1;
  Control_switchPlayer(p, 1);
}
void switchOrCall(PlayerObject *p, const ControlPress *press)
{
  if (!openPlay() && SetPiece_aim()->receiver == p)
    return;
  PlayerObject *holder = p;
  // The owner skips the switch and goes straight to the call. For others the switch is tried
  // first, and the call follows only on result 2 with nobody owning the ball.
  if (ball().owner != p) {
    const int r = Control_switchPlayer(p, 1);
    if (r == 1 || !(r == 2 && !ball().owner))
      return;
  }
  if (TeamRecord *t = holder->team) {
    t->calledPlayer = holder;
    t->calledKickKind = event(press) ? 8 : 5;
    t->calledTimer = 60;
  }
}
void mateKick10(PlayerObject *p, const ControlPress *) { mateKick(p, 10, 16); }
void mateKick9(PlayerObject *p, const ControlPress *press)
{
  if (keeperTakerHolding())
    switchAction(p, press);
  else
    mateKick(p, 9, 17);
}
void mateKick11(PlayerObject *p, const ControlPress *)
{
  const TeamRecord *o = p->team ? p->team->otherTeam : nullptr;
  if (attackingThird(p) && o && o->ballSidePlayer && o->ballSidePlayer->action == ACTION_FIRST_TIME)
    passToMate(p, 17);
  else
    mateKick(p, 11, 18);
}
// Each caller passes the tackle kind plus one as the record, so kind 0 is stored as 1. The record
// is written whether or not Tackle_try starts a tackle.
void tackleWith(PlayerObject *p, int kind, int record)
{
  Tackle_try(p, kind);
  drill().tackleKind = uint8_t(record);
}
void tackle1(PlayerObject *p, const ControlPress *) { tackleWith(p, 1, 2); }
void tackle0(PlayerObject *p, const ControlPress *) { tackleWith(p, 0, 1); }
void tackle2(PlayerObject *p, const ControlPress *) { tackleWith(p, 2, 3); }
void autoCharge(PlayerObject *p, const ControlPress *)
{
  const BallRecord &b = ball();
  // While a goalkeeper has the ball in his hands, he himself, the set-piece taker and the aimed
  // receiver must not charge.
  if (b.owner && isKeeper(b.owner) && (b.flags & BF_HELD) &&
      (p == b.owner || p == play().setPieceTaker || p == SetPiece_aim()->receiver))
    return;
  if (openPlay() && interruptible(p) && !injured(p))
    Tackle_try(p, 2);
}
void callKickPowered(PlayerObject *p, const ControlPress *press) { kickWithPower(p, press, 19, 4, true); }
// Tells only that somebody kicked the ball less than 10 ticks ago. Whether the kicker was a mate
// is checked by the callers, which then ignore the call so that the press that made a pass does
// not also call for it.
bool freshMateKick()
{
  const BallRecord &b = ball();
  return b.flightTime < 10 && b.lastKicker;
}
void callKick5(PlayerObject *p, const ControlPress *press)
{
  if (gameMode() == 1 && drill().callAlways)
    ball().flightTime = 0;
  if (play().setPieceTaker == p) {
    switchAction(p, press);
    return;
  }
  if (freshMateKick() && ball().lastKicker != p && ball().lastKicker->team == p->team)
    return;
  callMate(p, 5);
}
void callKick6(PlayerObject *p, const ControlPress *) { callMate(p, 6); }
void callKickForward(PlayerObject *p, const ControlPress *) { callMate(p, ownHalf(p) ? 18 : 2); }
void callKickLofted(PlayerObject *p, const ControlPress *press) { kickWithPower(p, press, 20, 7, true); }
void callKick8(PlayerObject *p, const ControlPress *)
{
  if (freshMateKick() && ball().lastKicker != p && ball().lastKicker->team == p->team)
    return;
  callMate(p, 8);
  drill().calledKick8 = 1;
}
void callKick1(PlayerObject *p, const ControlPress *) { callMate(p, 1); }
void nothing(PlayerObject *, const ControlPress *) {}
void specialKick(PlayerObject *p, int first, int second)
{
  if (injured(p))
    return;
  // The two kinds are the two sides of one move; Control_specialKickSide returning 1 picks the
  // first.
  p->kickKind = int16_t(Control_specialKickSide(p) ? first : second);
  Player_setAction(p, ACTION_SPECIAL_KICK, 1, 0, 0, 0);
}
void specialKickA(PlayerObject *p, const ControlPress *) { specialKick(p, 80, 81); }
void specialKickB(PlayerObject *p, const ControlPress *) { specialKick(p, 84, 85); }
void specialKickC(PlayerObject *p, const ControlPress *) { specialKick(p, 86, 87); }
void dive(PlayerObject *p, const ControlPress *) { Player_setAction(p, ACTION_DIVE, 1, 0, 0, 0); }
void pushAhead(PlayerObject *p, const ControlPress *)
{
  if (injured(p))
    return;
  drill().pushedAhead = 1;
  // Uses the direction of movement, while knockAhead uses the heading, so the two differ when the
  // player is not moving the way he faces.
  knock(p, p->loco.direction, 384, 64, 12);
}
void knockAhead(PlayerObject *p, const ControlPress *)
{
  if (!injured(p))
    knock(p, p->loco.heading, 580, 144, 3);
}
void specialKickD(PlayerObject *p, const ControlPress *)
{
  if (injured(p))
    return;
  p->kickKind = 78;
  Player_setAction(p, ACTION_SPECIAL_KICK, 1, 0, 0, 0);
}
void offsideTrap(PlayerObject *p, const ControlPress *)
{
  if (!openPlay() || shootout() || !p->team)
    return;
  TeamRecord &t = *p->team;
  // A second press while manoeuvre 1 is running ends it. Otherwise the step-up starts and the slot
  // that asked for it is remembered, -1 if there is none.
  if (t.manoeuvre == 1) {
    TeamAi_endManoeuvre(t.index);
    return;
  }
  TeamAi_startStepUp(t.index);
  t.manoeuvreControlSlot = slotOf(p);
}
void manoeuvre0(PlayerObject *p, const ControlPress *) { manoeuvre(p, 0); }
void mode13(PlayerObject *p, const ControlPress *) { setDistribution(p, 13); }
void mode12(PlayerObject *p, const ControlPress *) { setDistribution(p, 12); }
void mode4(PlayerObject *p, const ControlPress *) { setDistribution(p, 4); }
void mode15(PlayerObject *p, const ControlPress *) { setDistribution(p, 15); }
void mode14(PlayerObject *p, const ControlPress *) { setDistribution(p, 14); }
void mode16(PlayerObject *p, const ControlPress *) { setDistribution(p, 16); }
void mode11(PlayerObject *p, const ControlPress *) { setDistribution(p, 11); }
void takeSetPiece(PlayerObject *p, const ControlPress *)
{
  MatchPlayState &pl = play();
  // Only the ball owner may take the kick, and only while aimWords[0] is set. It is cleared once
  // the kick is requested, so each aim gives one kick.
  if (pl.aimMode == AIM_NONE || ball().owner != p || !pl.aimWords[0])
    return;
  if (pl.aimMode == AIM_COMPUTER) {
    PlaneVector landing;
    int32_t ticks = 0, spin = 0;
    SetPiece_predictLanding(&landing, &ticks, &spin);
    const Point3 at{ball().position.x + landing.dx, -1, ball().position.z + landing.dz};
    if (ticks == 0)
      Kick_requestTowards(&p->kick, landing, &at, ticks, -1, spin ? spin : 1, 2, 0, 0);
    else
      Kick_requestTowards(&p->kick, landing, &at, ticks, -1, spin ? spin : 1, 3, 1, 0);
  } else {
    PlaneVector v;
    Fix_vectorApproxAngle(ball().position, pl.aimPoint, &v);
    Control_setPieceKick(p, v.length, v.heading);
  }
  pl.aimWords[0] = 0;
}
void setPieceMark(PlayerObject *p, const ControlPress *press)
{
  MatchPlayState &pl = play();
  ControlState *s = p->control;
  // A gauge source already set is not replaced; it stays until Control_clearGaugeSource is called
  // or its record is reset to slot -1.
  if (ball().owner != p || !pl.aimWords[0] || pl.aimMode != AIM_COMPUTER || g_gauge.slot >= 0 || !s || !press)
    return;
  for (int b = 0; b < CONTROL_BUTTONS; b++)
    if (&s->buttons[b].press == press) {
      s->buttons[b].press.duration = 0;
      g_gauge = {s->slot, b};
    }
}
void mode0(PlayerObject *p, const ControlPress *)
{
  setDistribution(p, 0);
  // Unlike the plain distribution modes, this one and mode4b also withdraw the permission to take
  // the set piece.
  play().aimWords[0] = 0;
}
void mode4b(PlayerObject *p, const ControlPress *)
{
  setDistribution(p, 4);
  play().aimWords[0] = 0;
}
void handPenalty(PlayerObject *p, const ControlPress *)
{
  if (gameMode() == 1 && matchType() == 3)
    return;
  // A goalkeeper and one outfield player leave nobody else to take the penalty, hence the minimum
  // of three.
  if (play().pendingPhase != PHASE_PENALTY || !p->team || p->team->playerCount < 3 || play().phase == 6)
    return;
  PlayerObject *next = Team_nextOutfieldPlayer(p);
  // Read before the reset so that the next taker is given the same argument as the present one.
  const int32_t arg = p->actionArg1;
  Player_resetAction(p);
  if (next)
    Player_setAction(next, ACTION_PENALTY_TAKER, 1, 1, arg, 0);
}
void setPieceRequest(PlayerObject *p, const ControlPress *)
{
  // The bits from 29 up rank the intent. One of rank 2 or more is not overwritten by this request,
  // which has rank 1 (0x20000005), and neither is one already raised.
  if (!play().aimWords[0] || p->intentRaised || (p->intentCode >> 29) >= 2)
    return;
  p->intentHold = 1;
  p->intentRaised = 1;
  p->intentCode = (1u << 29) | 5u;
}
void chooseSetPlay(PlayerObject *, const ControlPress *)
{
  if ((gameMode() == 1 && matchTypeValue() == 0) || gameMode() == 3 || shootout())
    return;
  const MatchPlayState &pl = play();
  const int ph = pl.phase;
  const TeamRecord *t = Team_get(pl.restartTeam & 1);
  if (t && t->ballSidePlayer && (ph == 1 || ph == 2 || ph == 5))
    SetPlay_cycleVariant(t->index);
}
void setPiecePass0(PlayerObject *p, const ControlPress *) { setPiecePass(p, 0); }
void setPiecePass1(PlayerObject *p, const ControlPress *) { setPiecePass(p, 1); }
void setPiecePass2(PlayerObject *p, const ControlPress *) { setPiecePass(p, 2); }
void manoeuvre1(PlayerObject *p, const ControlPress *) { manoeuvre(p, 1); }
void manoeuvre2(PlayerObject *p, const ControlPress *) { manoeuvre(p, 2); }
void manoeuvre3(PlayerObject *p, const ControlPress *) { manoeuvre(p, 3); }

// Code n is at index n - 1, so the order is fixed by the binding tables and by mateKick, which
// queues codes 16 to 18. Flags 1 never block. With 3 the action waits while the animation is busy,
// and with 5 while trickTicks runs. With 6 either one blocks and the press is lost, because bit 1
// is missing.
const ControlActionEntry kActions[64] = {
    {kickPowered, 3},      {kick5, 3},          {kickForward, 3},     {boostRun, 5},        {kickClear, 3},
    {stopOrKnockOn, 3},    {kickLofted, 3},     {keeperCollect, 3},   {kick1, 3},           {firstTime12, 1},
    {firstTime13, 1},      {firstTime14, 1},    {cancelReceive, 1},   {switchAction, 1},    {switchOrCall, 1},
    {mateKick10, 1},       {mateKick9, 1},      {mateKick11, 1},      {tackle1, 3},         {tackle0, 3},
    {tackle2, 3},          {autoCharge, 3},     {callKickPowered, 1}, {callKick5, 1},       {callKick6, 1},
    {callKickForward, 1},  {callKickLofted, 1}, {callKick8, 1},       {callKick1, 1},       {nothing, 1},
    {nothing, 1},          {nothing, 1},        {nothing, 1},         {specialKickA, 6},    {specialKickB, 6},
    {specialKickC, 6},     {dive, 6},           {pushAhead, 6},       {knockAhead, 6},      {specialKickD, 6},
    {Control_nextTactic, 1}, {offsideTrap, 1},  {manoeuvre0, 1},      {mode13, 3},          {mode12, 3},
    {mode4, 3},            {mode15, 3},         {mode14, 3},          {mode16, 3},          {mode11, 3},
    {takeSetPiece, 3},     {setPieceMark, 3},   {mode0, 3},           {nothing, 3},         {mode4b, 3},
    {handPenalty, 1},      {setPieceRequest, 3}, {chooseSetPlay, 1},  {setPiecePass0, 1},   {setPiecePass1, 1},
    {setPiecePass2, 1},    {manoeuvre1, 1},     {manoeuvre2, 1},      {manoeuvre3, 1},
};

bool blocked(const PlayerObject *p, uint8_t flags)
{
  return ((flags & 2) && busy(p)) || ((flags & 4) && p->trickTicks != 0);
}

} // namespace

const ControlActionEntry *Control_actionEntry(int code)
{
  return code >= 1 && code <= 64 ? &kActions[code - 1] : nullptr;
}

void Control_setDispatchHook(ControlDispatchHook hook) { g_hook = hook; }

void Control_dispatch(ControlState *s, int code, const ControlPress *press)
{
  const ControlActionEntry *e = Control_actionEntry(code);
  if (!s || !s->player || !e)
    return;
  PlayerObject *p = s->player;
  // The flags are checked before the handler, so a blocked action has no effect beyond a place in
  // the queue, and no hook is called for it.
  if (blocked(p, e->flags)) {
    if (e->flags & 1)
      Control_queueAction(s, code, press);
    return;
  }
  if (s->context && s->context->kind == 9)
    drill().trickPressed = 1;
  // Stands in for a missing press, so handlers get a valid record with event, duration and taps
  // all 0.
  static const ControlPress kNone{};
  e->handler(p, press ? press : &kNone);
  if (g_hook)
    g_hook(s, p, code, press);
}

void Control_queueAction(ControlState *s, int code, const ControlPress *press)
{
  // One action is accepted until Control_releaseQueue finds the queue empty, empties it or drops
  // it. The mark is set even when the queue turns out to be full, and later presses are refused
  // just the same.
  if (!s || s->queuedThisRound)
    return;
  s->queuedThisRound = 1;
  if (s->pendingCount >= CONTROL_QUEUE)
    return;
  s->queuedCodes[s->pendingCount] = uint8_t(code);
  // Copied, not pointed to, since the button's record may change before the action is released. A
  // null press is stored as zeros.
  s->queuedPress[s->pendingCount] = press ? *press : ControlPress{};
  s->pendingCount++;
}

void Control_releaseQueue(ControlState *s, int *code, const ControlPress **press, ControlPress *scratch)
{
  if (!s)
    return;
  if (s->pendingCount == 0) {
    s->queuedThisRound = 0;
    return;
  }
  PlayerObject *p = s->player;
  // A waiting action is meant for the ball at the player's feet. Once he has lost it, or open play
  // has ended, the whole queue is thrown away so that nothing stale fires later.
  if (!p || ball().owner != p || !openPlay()) {
    s->pendingCount = 0;
    s->queuedThisRound = 0;
    return;
  }
  const ControlActionEntry *e = Control_actionEntry(s->queuedCodes[0]);
  // While the oldest action is still blocked the queue is left as it is, and this step's own
  // action goes on to the dispatch unchanged.
  if (e && blocked(p, e->flags))
    return;
  const int oldest = s->queuedCodes[0];
  *scratch = s->queuedPress[0];
  for (int i = 1; i < s->pendingCount; i++) {
    s->queuedCodes[i - 1] = s->queuedCodes[i];
    s->queuedPress[i - 1] = s->queuedPress[i];
  }
  s->pendingCount--;
  // This step's action takes the place behind the others, and the oldest runs instead. With 5
  // waiting and 9 pressed, the queue becomes 9 and the step runs 5. The incoming press must not
  // already be the scratch record, because that was overwritten above.
  if (*code && s->pendingCount < CONTROL_QUEUE) {
    s->queuedCodes[s->pendingCount] = uint8_t(*code);
    s->queuedPress[s->pendingCount] = *press ? **press : ControlPress{};
    s->pendingCount++;
  }
  *code = oldest;
  *press = scratch;
  if (s->pendingCount == 0)
    s->queuedThisRound = 0;
}

void Control_setPower(PlayerObject *p, int32_t d)
{
  // 1.3 - clamp(d / 40, 0.4, 1.0) in 16.16.
  int32_t f = int32_t((int64_t(d) << 16) / 40);
  // The limits are 0.4 and 1.0. A duration of 16 or less gives 0.9, 20 gives 0.8, and 40 or more
  // gives 0.3, so a longer press lowers the stored value.
  f = std::clamp(f, 0x6666, ONE);
  p->kickPower = 0x14CCC - f;
}

// Turns the rhythm of presses into a running speed. Each call stores its own time and result for
// the next one, so it must run once per accepted press.
int32_t Control_boostSpeed(PlayerObject *p)
{
  const int32_t now = int32_t(Match_clock()->matchTicks);
  const int32_t elapsed = now - p->lastBoostPressTime;
  p->lastBoostPressTime = now;
  const int32_t sprint = p->loco.sprintSpeed, normal = p->loco.runSpeed;
  // A gap of up to 8 ticks costs nothing, and the speed then falls in 16 steps. A gap above 24
  // counts as a fresh start from normal speed.
  int32_t c = elapsed - 8, previous = p->lastBoostSpeed;
  // A press time from before a restart reset counts as long ago.
  if (elapsed < 0 || c > 16) {
    c = 16;
    previous = normal;
  }
  c = std::clamp(c, 0, 16);
  // Three parts new speed to one part previous. With sprint 160, normal 96 and previous 96, a gap
  // of 16 gives c = 8, a new speed of 128 and a result of 120. Gaps of 8 or less give 144, then
  // 156, approaching the sprint. After a long pause the result is 96.
  const int32_t speed = (3 * (sprint - c * (sprint - normal) / 16) + previous) / 4;
  p->lastBoostSpeed = speed;
  return speed;
}

void Control_setPieceKick(PlayerObject *p, int32_t power, int32_t heading)
{
  power = std::clamp(power, 192, 1600);
  // Must follow the clamp, which keeps the apex between 117 and 315. A power of 640 gives 10 + 80
  // + 90 = 180.
  const int32_t apex = (power >> 6) + (power >> 3) + 90;
  Kick_requestTowards(&p->kick, along(heading, power), nullptr, apex, 90, 1, 9, 11, 0);
}

int Control_specialKickSide(PlayerObject *p)
{
  const TeamRecord *o = p->team ? p->team->otherTeam : nullptr;
  // The angle to the opponents' ball-side player, or the player's own heading when there is none.
  const int32_t a = o && o->ballSidePlayer ? PlayerPair_angle(p, o->ballSidePlayer) : p->loco.heading;
  const Point3 &b = ball().position;
  const int32_t h = MATH_atan2(b.x - p->loco.posX, b.z - p->loco.posZ);
  const int32_t c = p->loco.direction & 1023;
  // Folds the direction to its distance from +z, 0 to 512. Front and back are then within 84
  // steps, about 30 degrees, of +z and -z; 1000 folds to 24 and is front.
  const int32_t d = c <= 512 ? c : 1024 - c;
  const int front = d <= 84, back = d >= 428;
  int right = 0, left = 0;
  // Roughly 60 to 120 degrees from +z, which is movement across the pitch. The sign then tells +x
  // (right) from -x (left).
  if (d > 171 && d <= 340) {
    const int32_t cf = ((c + 512) & 1023) - 512;
    right = cf > 0;
    left = !right;
  }
  // 1 when a lies up to half a turn on from h, the angle to the ball: a = 300, h = 100 gives 200
  // and 1, while a = 100, h = 300 wraps to 824 and gives 0.
  int result = ((a - h) & 1023) <= 512;
  const PitchGeometry &g = *Pitch_geometry();
  // Within 240 of a touchline, running along it, the line decides and the opponent does not
  // matter. At positive x, front gives 1 and back gives 0; at negative x it is the reverse. Any
  // other direction keeps the opponent's result. This test comes first, so in a corner the goal
  // line is not considered.
  if (std::abs(p->loco.posX) > g.halfWidth - 240) {
    result = !front && (result || back);
    if (front || back)
      return (p->loco.posX <= 0) == (result != 0);
    return result;
  }
  // The same rule for the goal lines, for movement across the pitch. At positive z, right gives 0
  // and left gives 1, and at negative z the reverse.
  if (std::abs(p->loco.posZ) > g.halfLength - 240) {
    result = right || (result && !left);
    if (right || left)
      return (p->loco.posZ <= 0) == (result != 0);
    return result;
  }
  return result;
}

void Control_nextTactic(PlayerObject *p, const ControlPress *)
{
  if (!p || !p->team || gameMode() == 1 || gameMode() == 3 || shootout())
    return;
  TeamRecord &t = *p->team;
  t.tacticChangeTimer = 120;
  // Steps through three presets in a ring: 0, 1, 2, then 0 again.
  Team_selectTacticPreset(t.index, (t.teamData.currentPreset + 1) % 3);
}

// Hands out the record itself, so a caller can change the source and also sees later changes.
ControlGaugeSource *Control_gaugeSource() { return &g_gauge; }
void Control_clearGaugeSource() { g_gauge = {-1, -1}; }
