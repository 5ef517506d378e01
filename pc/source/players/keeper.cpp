// Goalkeeping: the per-team goalkeeper words and handling rules, the
// goalkeeper's per-step update, his guard and free-kick guard, his guarding
// point between ball and goal, and holding and distributing the ball.
#include "pc/source/players/keeper.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/player_rules.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Runs the goalkeeper. Player_updateKeeper moves him and calls the handler of his state;
// Keeper_guard is the resting state, which tests claim, save, close-down, dive and interception in
// turn and otherwise runs to the guarding point. Keeper_pickUp brings a ball he owns into his
// hands and Keeper_holdBall carries it from the catch to a throw, a kick or putting it down. The
// handling rules are kept in the team record, the hold data in g_hold, one block per team.
// Headings are 1024ths of a turn, speeds 16.16 fixed point.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kTurnAnimLeft = 430, kTurnAnimRight = 431, kHoldAnim = 179;
// 85 of 1024, about 30 degrees: up to this much he counts as facing the right way.
constexpr int32_t kTurnLimit = 85;
// A turn that never comes round (no turn animation) is given up after this.
constexpr int32_t kTurnTimeout = 180;

// One per team.
struct KeeperHoldBlock {
  int32_t distance;  // walked since the catch
  int32_t deadline;  // clock second by which a human must release the ball
  // His place at the end of the previous call; distance adds up the steps from one to the next.
  Point3 last;
  int32_t mode;      // distribution mode
};
KeeperHoldBlock g_hold[2];

MatchPlayState &play() { return *Match_playState(); }

KeeperStats g_stats;
struct StayWatch {
  int32_t action;
  uint32_t since;
};
StayWatch g_stay[2];

// Counts a goalkeeper's state entries and his longest stay in a save state.
void watchStay(const PlayerObject *k)
{
  // A goalkeeper without a team shares the slot of team 0, which keeps the index within bounds.
  StayWatch &w = g_stay[k->team ? k->team->index & 1 : 0];
  const uint32_t now = Match_clock()->matchTicks;
  if (k->action != w.action) {
    w.action = k->action;
    w.since = now;
    // The state number is used as an index, so the guard to shot-save actions must stay one
    // unbroken range and entered must cover it.
    if (k->action >= ACTION_KEEPER_GUARD && k->action <= ACTION_KEEPER_SHOT_SAVE)
      g_stats.entered[k->action - ACTION_KEEPER_GUARD]++;
  } else if (k->action >= ACTION_KEEPER_INTERCEPT && k->action <= ACTION_KEEPER_SHOT_SAVE && k->action != ACTION_KEEPER_PICK_UP) {
    // Grows while he stays in a state. The pick-up is left out.
    g_stats.longestStay = std::max(g_stats.longestStay, int32_t(now - w.since));
  }
}
bool openPlay() { return play().phase == PHASE_OPEN_PLAY; }
const PitchGeometry &pitch() { return *Pitch_geometry(); }
const BallRecord &ball() { return *Ball_record(); }
KeeperHoldBlock &hold(const PlayerObject *k) { return g_hold[k->team ? k->team->index & 1 : 0]; }
Point3 ownGoalCentre(const PlayerObject *k) { return pitch().goalCentre[k->team ? k->team->end & 1 : 0]; }
int32_t ownGoalZ(const PlayerObject *k) { return pitch().goalLineZ[k->team ? k->team->end & 1 : 0]; }
// +1 when his own goal lies at +z.
int32_t ownSign(const PlayerObject *k) { return k->team && k->team->end == 1 ? 1 : -1; }
// Exactly on the halfway line it is true only for the goalkeeper whose goal lies at -z.
bool inOwnHalf(const PlayerObject *k, int32_t z) { return (z > 0) == (ownSign(k) > 0); }
int32_t distanceTo(const PlayerObject *k, const Point3 &p) { return Fix_approxLength(p.x - k->loco.posX, p.z - k->loco.posZ); }
int32_t toRun(const PlayerObject *k) { return distanceTo(k, k->loco.target); }
bool human(const PlayerObject *k) { return k->control != nullptr; }
void face(PlayerObject *k, const Point3 &p)
{
  Loco_setFacingVector(&k->loco, p.x - k->loco.posX, p.z - k->loco.posZ);
}
void clampIntoPitch(Point3 *p)
{
  p->x = MATH_clamp(p->x, -pitch().halfWidth, pitch().halfWidth);
  p->z = MATH_clamp(p->z, -pitch().halfLength, pitch().halfLength);
  p->y = 0;
}
// A run target stays until it is replaced, so standing still means running to his own place.
void stand(PlayerObject *k) { Player_runTo(k, Player_position(k)); }

} // namespace

// The rules.

void Keeper_clearTeamWords(int team)
{
  TeamRecord &t = *Team_get(team);
  t.keeperControl = nullptr;
  t.keeperHoldState = 0;
  t.keeperFlags = 0;
  t.keeperHandlingBar = 0;
  t.keeperRehandleBar = 0;
  t.keeperAlternation = 0;
}

void Keeper_initHoldBall()
{
  for (KeeperHoldBlock &h : g_hold)
    h = KeeperHoldBlock{};
  for (int t = 0; t < 2; t++)
    Team_get(t)->keeperHoldState = 0;
}

void Keeper_resetAll()
{
  Match_traceCall("Keeper_resetAll");
  Keeper_clearTeamWords(0);
  Keeper_clearTeamWords(1);
  Keeper_initClaim();
  Keeper_initShotSave();
  Keeper_initHoldBall();
  Keeper_initIntercept();
  Keeper_initCloseDown();
  Keeper_initDive();
}

// Returns the new value, so calls give true and false in turn.
bool Keeper_toggleAlternation(int team)
{
  TeamRecord &t = *Team_get(team);
  t.keeperAlternation = !t.keeperAlternation;
  return t.keeperAlternation != 0;
}

ControlState *Keeper_getHumanController(const PlayerObject *p) { return p->team ? p->team->keeperControl : nullptr; }
void Keeper_setHumanController(const PlayerObject *p, ControlState *state)
{
  if (p->team)
    p->team->keeperControl = state;
}

int Keeper_isHandlingAllowed(const PlayerObject *p) { return p->team && (p->team->keeperFlags & 1u) ? 1 : 0; }
void Keeper_setHandlingAllowed(const PlayerObject *p, int value)
{
  // Only the lowest bit of value counts, so 2 stores 0; the other flags keep their values.
  if (TeamRecord *t = p->team)
    t->keeperFlags = (t->keeperFlags & ~1u) | (uint32_t(value) & 1u);
}
int Keeper_isRehandleBarred(const PlayerObject *p) { return p->team && p->team->keeperRehandleBar ? 1 : 0; }
void Keeper_setRehandleBar(const PlayerObject *p, int on)
{
  if (p->team)
    p->team->keeperRehandleBar = on ? 1 : 0;
}

// Keeper_guard calls it on every step, so it has to be harmless when repeated. It hands a human on
// to another player unless the goalkeeper is the designated receiver, and makes him the team's
// active goalkeeper.
void Keeper_afterRelease(PlayerObject *keeper)
{
  TeamRecord *t = keeper->team;
  if (!t)
    return;
  if (keeper->control && t->designatedReceiver != keeper)
    Control_switchPlayer(keeper, 1);
  t->lastReleasingKeeper = keeper;
  // The bar on handling again ends when someone else owns the ball; a loose ball does not lift it.
  const PlayerObject *owner = ball().owner;
  if (owner && owner != keeper)
    t->keeperRehandleBar = 0;
}

int32_t Keeper_getHoldState(const PlayerObject *player) { return player->team ? player->team->keeperHoldState : 0; }

int Keeper_mayHandle(const PlayerObject *p)
{
  const TeamRecord *t = p->team;
  // Possession by his own team or the bar forbids it; the place is checked separately by
  // Keeper_mayHandleAt.
  return t && !t->inPossession && !t->keeperRehandleBar ? 1 : 0;
}

int Keeper_mayHandleAt(const PlayerObject *p, const Point3 &point)
{
  return Keeper_mayHandle(p) && p->team && Pitch_inPenaltyAreaAt(p->team->end, point);
}

int Keeper_mayPickUp(const PlayerObject *p)
{
  const TeamRecord *t = p->team;
  // lastReleasingKeeper must name him, which Keeper_guard sees to through Keeper_afterRelease.
  if (!t || t->lastReleasingKeeper != p || p->formationSlot != 0 || t->keeperRehandleBar)
    return 0;
  const Point3 at = Player_position(p);
  if (!inOwnHalf(p, at.z) || !Pitch_inPenaltyArea(at))
    return 0;
  // A held ball, or coming out of a hold or a dive, allows it whatever the team's handling flag
  // says; in other cases the flag decides.
  if ((ball().flags & BF_HELD) || p->previousAction == ACTION_KEEPER_HOLD_BALL ||
      p->previousAction == ACTION_KEEPER_DIVE)
    return 1;
  return Keeper_isHandlingAllowed(p);
}

int Keeper_hasCaughtBall(const PlayerObject *p)
{
  // A dive is not among these states, so a ball held during one does not count here.
  return (ball().flags & BF_HELD) && (p->action == ACTION_KEEPER_CLOSE_DOWN || p->action == ACTION_KEEPER_CLAIM ||
                                      p->action == ACTION_KEEPER_SHOT_SAVE);
}

// True in open play when the team word names a human controller and the ball is not with his own
// side; a loose ball counts.
int Keeper_isRushActive(const PlayerObject *p)
{
  const PlayerObject *owner = ball().owner;
  if (owner && owner->team == p->team)
    return 0;
  return openPlay() && Keeper_getHumanController(p) ? 1 : 0;
}

// The order matters: motion comes first, then moveFlags is cleared, then the handler runs, so what
// the handler asks for lasts through the motion of the next call. The state flags are added after
// the handler, because it may change his action or the ball's owner.
void Player_updateKeeper(PlayerObject *k)
{
  Match_traceCallArg("Player_updateKeeper", k->team ? k->team->index : -1);
  play().updatingPlayer = k;
  LocoRecord &l = k->loco;
  if (k->flags & PF_AUTO_SPEED)
    l.speedCap = l.runSpeed;
  Player_stepMotion(k, &l, (k->flags & PF_AUTO_FACE) != 0, (k->flags & PF_AUTO_SPEED) != 0,
                    Match_clock()->periodKind == PERIOD_SHOOTOUT);
  l.moveFlags = 0;
  k->anim.animFlags = 0;
  // The handler is skipped during a scripted hold and while his hook state is 2; motion and flags
  // go on.
  if (k->actionHandler && !(play().matchFlags & MF_SCRIPTED_HOLD) && (k->flags & PF_HOOK_STATE) != (2u << 4))
    k->actionHandler(k);
  // Bit 0 of teamFlags follows the close-down state in both directions, so it needs no clearing
  // elsewhere.
  if (k->team)
    k->team->teamFlags = (k->team->teamFlags & ~1u) | (k->action == ACTION_KEEPER_CLOSE_DOWN ? 1u : 0u);
  watchStay(k);
  const BallRecord &b = ball();
  uint32_t e = 0;
  if (b.owner == k)
    e = (b.flags & BF_HELD) ? 0x04010008u : 0u;
  else if (openPlay())
    e = k->action == ACTION_KEEPER_CLOSE_DOWN ? 0x08000000u : l.toBall.length < 1920 ? 0x00040000u : 0u;
  else
    e = k->action == ACTION_KEEPER_PENALTY_GUARD ? 0x00040000u : 0u;
  l.moveFlags |= e;
  // The upper half of moveFlags becomes the animation flags: 0x04010008 gives 0x0401, and the 8
  // stays with the movement.
  k->anim.animFlags = int32_t(l.moveFlags) >> 16;
  Animate_attachBall(&k->anim);
  k->indicatorCount = Player_updateIndicator(k, k->indicator);
}

const KeeperStats &Keeper_stats() { return g_stats; }
void Keeper_resetStats()
{
  g_stats = KeeperStats{};
  for (StayWatch &w : g_stay)
    w = StayWatch{};
}
void Keeper_noteTouch(KeeperTouch kind)
{
  // The order of these pointers must match the values of KeeperTouch, which index it without a
  // bounds check.
  int32_t *counts[] = {&g_stats.catches, &g_stats.parries, &g_stats.blocks, &g_stats.claims,
                       &g_stats.punches, &g_stats.dives, &g_stats.intercepts, &g_stats.closeDowns};
  (*counts[kind])++;
}

// Guarding points.

int Keeper_ballWide(const PlayerObject *k)
{
  const Point3 &b = ball().position;
  // Wide means 1440 or more from the middle and within 864 of his own goal line.
  return std::abs(b.x) >= 1440 && inOwnHalf(k, b.z) && std::abs(b.z) >= pitch().halfLength - 864 ? 1 : 0;
}

// A point on the line from the goal centre to the ball; how far out depends on his attributes and
// his distance to the ball.
void Keeper_depthPoint(const PlayerObject *k, Point3 *out)
{
  const Point3 g = ownGoalCentre(k);
  const Point3 &b = ball().position;
  const int32_t depth = Attr_keeperMoveScaled(k, distanceTo(k, b), 0);
  Fix_pointAtAngle(g, depth, MATH_atan2(b.x - g.x, b.z - g.z), out);
  clampIntoPitch(out);
}

// Chooses the place in this order: the ball itself in a human rush, the plain depth point beyond
// 2400, a spot near the goal centre for a wide ball, and otherwise a depth along the ball's
// bearing.
void Keeper_anglePoint(const PlayerObject *k, Point3 *out)
{
  const BallRecord &b = ball();
  if (Keeper_isRushActive(k)) {
    *out = Point3{b.position.x, 0, b.position.z};
    return;
  }
  if (distanceTo(k, b.position) > 2400) {
    Keeper_depthPoint(k, out);
    return;
  }
  if (Keeper_ballWide(k)) {
    *out = Point3{b.position.x / 32, 0, ownGoalZ(k) - ownSign(k) * Attr_keeperReaction(k)};
    return;
  }
  const Point3 g = ownGoalCentre(k);
  PlaneVector v;
  // Above 142 he goes by where the ball is headed, since its present place says little; below that
  // the team's ready-made vector is used.
  if (b.position.y > 142 || !k->team)
    Fix_vectorApproxAngle(g, b.position.y > 142 ? b.targetPoint : b.position, &v);
  else
    v = k->team->ballFromGoal;
  const int32_t axis = ownSign(k) > 0 ? 512 : 0;
  // 0 when the ball is straight in front of his goal, 256 when it is on the goal line.
  const int32_t off = Ai_angleDiff(v.heading, axis);
  // Never beyond the ball: the least depth for a ball wide of the axis is
  // about 200, so for a ball trickling along or over his line beside a post
  // it put him past it, out of reach, and nobody took it.
  const Point3 &to = b.position.y > 142 ? b.targetPoint : b.position;
  // 64-bit squares cannot overflow here, and the cap keeps the sum within the unsigned 32 bits
  // that the root takes.
  const int64_t dx = to.x - g.x, dz = to.z - g.z;
  const int32_t reach = int32_t(MATH_isqrt(uint32_t(std::min<int64_t>(dx * dx + dz * dz, 0xFFFFFFFFll))));
  // The least depth grows with the angle: at 256 off it is 204. With the ball only 120 from the
  // goal centre, reach brings that down to 120.
  const int32_t depth = std::min(std::max(Attr_keeperMoveScaled(k, v.length, 0), 228 + off - 280), reach);
  Fix_pointAtAngle(g, depth, v.heading, out);
  clampIntoPitch(out);
}

void Keeper_guardPoint(const PlayerObject *k, Point3 *out)
{
  Point3 p;
  Keeper_anglePoint(k, &p);
  const Point3 &target = k->loco.target;
  // The old target stands until the new point is farther from it than his positioning value, which
  // keeps him from shuffling after small moves of the ball. With a human controller the new point
  // is taken each time.
  if (Attr_keeperPositioning(k, p) < Fix_approxLength(p.x - target.x, p.z - target.z) ||
      Keeper_getHumanController(k))
    *out = p;
  else
    *out = target;
}

// The guard states.

int Keeper_freeKickAgainst(const PlayerObject *k)
{
  if (play().phase != PHASE_FREE_KICK || !k->team)
    return 0;
  const Point3 &spot = ball().restartPoint;
  // Times ownSign, his goal lies at positive z for either end, so this asks whether the kick is in
  // his own third.
  const bool ownThird = ownSign(k) * spot.z > pitch().length / 6;
  return play().restartTeam != k->team->index && ownThird ? 1 : 0;
}

// Checks run by urgency and the first that applies sets the new action and returns. Only when none
// does is the guarding point worked out, his facing chosen and the run target set.
void Keeper_guard(PlayerObject *k)
{
  Keeper_afterRelease(k);
  // The flag goes once he is within 144 of the target he is already running to.
  if (toRun(k) < 144)
    k->flags &= ~PF_REPOSITIONING;
  if (k->flags & PF_DOWN) {
    stand(k);
    return;
  }
  if (Keeper_freeKickAgainst(k)) {
    Player_setAction(k, ACTION_KEEPER_FREE_KICK_GUARD, 1, 0, 0, 0);
    return;
  }
  const BallRecord &b = ball();
  if (Match_clock()->periodKind == PERIOD_SHOOTOUT) {
    // During a shoot-out he waits outside the side of the area, at the end where the kicks are
    // taken.
    Point3 aside{pitch().halfPenaltyAreaWidth + 48, 0, pitch().halfLength - 720};
    if (b.restartPoint.z < 0)
      aside.z = -aside.z;
    Player_runTo(k, aside);
    // When he is level with the place or deeper but still over 320 away, he goes by a point 320
    // nearer the goal line.
    if (std::abs(k->loco.posZ) >= std::abs(aside.z) && toRun(k) > 320)
      Player_runVia(k, Point3{aside.x, 0, aside.z + (aside.z < 0 ? -320 : 320)});
    return;
  }
  const bool near = distanceTo(k, b.position) < 1680;
  if (openPlay() && near) {
    Point3 plan[3], contact;
    int32_t ticks = 0;
    // All three plans are tried; claims[1] belongs to plan 2, not to plan 1. The ticks and contact
    // point are overwritten by each call and are not used for the choice.
    const int claims[3] = {Keeper_planClaim(k, 0, &plan[0], &ticks, &contact),
                           Keeper_planClaim(k, 2, &plan[2], &ticks, &contact),
                           Keeper_planClaim(k, 1, &plan[1], &ticks, &contact)};
    if (claims[0] || claims[1] || claims[2]) {
      const Point3 &at = claims[1] ? plan[2] : claims[0] ? plan[0] : plan[1];
      uint32_t d = SEARCH_NOBODY;
      const PlayerObject *opp = k->team ? Team_nearestPlayer(at, k->team->otherTeam, SLOT_NONE, &d) : nullptr;
      const bool close = opp && d <= 560;
      // Plan 2 is taken only with an opponent within 560 of the claim point, then plan 0, then
      // plan 1. If plan 2 alone succeeds and nobody is near, the result is -1 and he goes on to
      // the other reactions.
      const int arg = close && claims[1] ? 2 : claims[0] ? 0 : claims[2] ? 1 : -1;
      if (arg >= 0) {
        Player_setAction(k, ACTION_KEEPER_CLAIM, 1, 0, arg, 0);
        return;
      }
    }
    int32_t entry = 0;
    if (Keeper_reactToShot(k, &entry)) {
      Player_setAction(k, ACTION_KEEPER_SHOT_SAVE, 1, 0, entry, 0);
      return;
    }
    if (Keeper_shouldCloseDown(k)) {
      Player_setAction(k, ACTION_KEEPER_CLOSE_DOWN, 1, 0, 0, 0);
      return;
    }
    int32_t contactTicks = 0, takeOffTicks = 0, anim = 0;
    Point3 takeOff;
    if (Keeper_planDive(k, &entry, &contactTicks, &contact, &takeOffTicks, &takeOff, &anim)) {
      Player_setAction(k, ACTION_KEEPER_DIVE, 1, 0, entry, 0);
      return;
    }
    if (Keeper_interceptPlan(k, &contact, &ticks)) {
      Player_setAction(k, ACTION_KEEPER_INTERCEPT, 1, 0, 0, 0);
      return;
    }
    // A slow loose ball on the ground at his feet is taken into free play instead of into his
    // hands.
    if (distanceTo(k, b.position) < 56 && !b.dribbler && !b.owner && b.position.y <= 0 && b.speed < 2 * kOne) {
      Ball_setOwner(k, 0);
      Player_setAction(k, ACTION_FREE_PLAY, 1, 0, 1, 0);
      return;
    }
  } else if (b.position.y == 0 && b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0) {
    Player_clearTeamRoles(k);
    Control_giveNearestToBall(k);
  }
  Point3 point;
  Keeper_guardPoint(k, &point);
  bool faceBall = play().phase != PHASE_KICK_OFF && k->team && Pitch_inPenaltyAreaAt(k->team->end, Player_position(k));
  if (openPlay() && distanceTo(k, point) > 320) {
    Player_boost(k, k->loco.sprintSpeed);
    if (!b.owner && k->team) {
      // Both start at 16000, and SEARCH_NOBODY is read as 16000 too, so a team that yields nobody
      // counts as far away.
      uint32_t d0 = 16000, d1 = 16000;
      const Point3 at{b.position.x, 0, b.position.z};
      Team_nearestPlayer(at, k->team, SLOT_NONE, &d0);
      Team_nearestPlayer(at, k->team->otherTeam, SLOT_NONE, &d1);
      // Nobody is within 160 of the loose ball, so he may turn his eyes from it and run back
      // facing his way.
      if ((d0 == SEARCH_NOBODY ? 16000 : d0) > 160 && (d1 == SEARCH_NOBODY ? 16000 : d1) > 160)
        faceBall = false;
    }
  }
  if (faceBall) {
    // This option turns him half round, so that he faces away from the ball.
    const int32_t flip = (Match_settings()->optionBits & (1u << 14)) ? 512 : 0;
    const int32_t h = Loco_fold(MATH_atan2(b.position.x - k->loco.posX, b.position.z - k->loco.posZ) + flip);
    k->loco.heading = h;
    k->loco.facing = h;
    // Automatic facing would turn him into his running direction again, so it is off while he
    // watches the ball and back on otherwise.
    k->flags &= ~PF_AUTO_FACE;
  } else {
    k->flags |= PF_AUTO_FACE;
  }
  Player_runTo(k, point);
}

void Keeper_freeKickGuard(PlayerObject *k)
{
  if (!Keeper_freeKickAgainst(k)) {
    Player_resetAction(k);
    return;
  }
  if (k->actionStep == 0) {
    k->flags |= PF_REPOSITIONING;
    Point3 spot = ownGoalCentre(k);
    // 48 in front of the goal centre, towards the field.
    spot.z -= 48 * ownSign(k);
    // Bit 21 asks for a shift of a sixth of the goal's width; bit 22 selects the side, -x when
    // set.
    if (play().matchFlags & (1u << 21))
      spot.x -= ((play().matchFlags & (1u << 22)) ? 1 : -1) * (pitch().goalWidth / 6);
    Player_runTo(k, spot);
    if (toRun(k) < 16)
      k->actionStep = 1;
  } else if (toRun(k) < 16) {
    k->flags &= ~PF_REPOSITIONING;
  }
  Keeper_wallSignal(k);
}

// Holding and distributing.

int32_t Keeper_distributionMode(int team) { return g_hold[team & 1].mode; }
void Keeper_setDistributionMode(int team, int32_t mode) { g_hold[team & 1].mode = mode; }

// Changes the run target, not his position. Times ownSign, both ends use one range: with a half
// length of 2500 and an area 800 deep, a target at -1000 becomes -1748, which is 48 inside the
// front line.
void Keeper_clampToArea(PlayerObject *k)
{
  const int32_t xMax = pitch().halfPenaltyAreaWidth - 144;
  const int32_t front = pitch().halfLength - pitch().penaltyAreaDepth + 48, back = pitch().halfLength - 48;
  Point3 t = k->loco.target;
  t.x = MATH_clamp(t.x, -xMax, xMax);
  const int32_t depth = MATH_clamp(ownSign(k) * t.z, front, back);
  t.z = ownSign(k) * depth;
  Player_runTo(k, t);
}

// The result starts at the ball, not at the goalkeeper. It leads the receiver, by up to 320, to a
// point kept inside the lines.
void Keeper_distributionTarget(PlaneVector *out, const PlayerObject *k)
{
  const PlayerObject *r = k->team ? k->team->designatedReceiver : nullptr;
  const Point3 &b = ball().position;
  if (!r) {
    Fix_polarVector(1840, k->loco.heading, out);
    return;
  }
  // A lead time that grows with distance: 960 away gives 50. At a run of 4.0 the lead is then 200.
  int32_t a = Fix_approxLength(b.x - r->loco.posX, b.z - r->loco.posZ) / 32 + 20;
  int32_t heading;
  if (r->loco.velocity.length < 19660) {
    // A receiver slower than 0.3 has no useful direction, so he is led towards the opponents' goal
    // by three times the number: 50 becomes 150.
    const Point3 &g = pitch().goalCentre[k->team->end ^ 1];
    heading = MATH_atan2(g.x - r->loco.posX, g.z - r->loco.posZ);
    a *= 3;
  } else {
    heading = MATH_atan2(r->loco.velocity.dx, r->loco.velocity.dz);
    a = Fix_mul(r->loco.velocity.length, a);
  }
  Point3 p;
  Fix_pointAtAngle(Player_position(r), std::min(a, 320), heading, &p);
  p.x = MATH_clamp(p.x, -(pitch().halfWidth - 160), pitch().halfWidth - 160);
  p.z = MATH_clamp(p.z, -(pitch().halfLength - 320), pitch().halfLength - 320);
  Fix_vectorApproxAngle(b, p, out);
}

namespace {

// Any other mode is a kick, among them 16, which Keeper_holdBall sets when the time is up.
bool throwMode(int32_t m) { return m == 1 || (m >= 12 && m <= 15); }

PlaneVector along(int32_t length, int32_t heading)
{
  PlaneVector v;
  Fix_polarVector(length, heading, &v);
  // Length and heading are written as asked for, since callers read them back from the vector.
  v.length = length;
  v.heading = heading;
  return v;
}

PlaneVector capped(const PlaneVector &v, int32_t length) { return v.length > length ? along(length, v.heading) : v; }

// A human's throw or kick: at the pass receiver the controls chose, or one
// found in his heading for a kick, else 1840 along the heading; a short
// throw is rolled. A team of one kicks a random length along his heading.
void humanDistribute(PlayerObject *k, int32_t mode)
{
  TeamRecord *t = k->team;
  const bool thrown = throwMode(mode);
  const int32_t heading = k->loco.heading, L = pitch().length;
  const Point3 b = ball().position;
  if (t && t->playerCount < 2) {
    // At least a third of the pitch, plus a random part, but not over 1440 for a throw or 2400 for
    // a kick.
    const int32_t d = std::min(L / 3 + Match_randomRange(0, std::max(L / 3 - 1, 0)), thrown ? 1440 : 2400);
    Kick_requestTowards(&k->kick, along(d, heading), nullptr, d / 2 + d / 8, -1, 0, thrown ? 10 : 1,
                        thrown ? 9 : 8, 0);
    Player_setAction(k, ACTION_KICK_BALL, 0, 0, 0, 0);
    return;
  }
  PlaneVector aim = along(1840, heading);
  PlayerObject *receiver = play().passTarget;
  if (t && receiver && receiver->team == t && receiver != k) {
    // Must be set before the call, because Keeper_distributionTarget reads the receiver from the
    // team.
    t->designatedReceiver = receiver;
    Keeper_distributionTarget(&aim, k);
  }
  int32_t type, style, apex;
  if (thrown) {
    if (aim.length < 720) {
      // The receiver becomes the man nearest to where the ball will go; his own slot is left out
      // so that he cannot pick himself.
      if (t)
        t->designatedReceiver = Team_nearestPlayer(Point3{b.x + aim.dx, 0, b.z + aim.dz}, t, k->currentSlot, nullptr);
      Loco_setFacingVector(&k->loco, aim.dx, aim.dz);
      const Point3 offset{aim.dx, 0, aim.dz};
      Kick_buildRequest(k, aim, 2, 0, &offset, 60, 0, 0, 10, 10, 0);
      Player_setAction(k, ACTION_KICK_BALL, 0, 0, 0, 0);
      return;
    }
    type = 10;
    style = 9;
    aim = capped(aim, 1200);
    // A throw stays flat: 1200 long, it rises 75 above the ball's present height.
    apex = aim.length / 16 + b.y;
    if (t)
      t->designatedReceiver = Team_nearestPlayer(Point3{b.x + aim.dx, 0, b.z + aim.dz}, t, k->currentSlot, nullptr);
  } else {
    type = 1;
    style = 8;
    // For a kick shorter than half the pitch the search in his heading replaces the chosen
    // receiver, and passTarget becomes null when it finds nobody. The aim then goes back to 1840
    // along his heading.
    if (aim.length < L / 2 && t) {
      PlayerObject *r = Player_findReceiverInDirection(b, k, heading, t, 2, 0);
      play().passTarget = r;
      if (r) {
        t->designatedReceiver = r;
        Keeper_distributionTarget(&aim, k);
      } else {
        aim = along(1840, heading);
      }
    }
    aim = capped(aim, 2400);
    // Three sixteenths of the length: a kick of 2400 peaks at 450.
    apex = aim.length / 8 + aim.length / 16;
  }
  Loco_setFacingVector(&k->loco, aim.dx, aim.dz);
  Kick_requestTowards(&k->kick, aim, nullptr, apex, -1, 0, type, style, 0);
  Player_setAction(k, ACTION_KICK_BALL, 0, 0, 0, 0);
}

void startTurn(PlayerObject *k)
{
  // The side of his own goal line decides which way round he turns.
  const Point3 line{k->loco.posX, 0, ownGoalZ(k)};
  Animate_play(&k->anim, Player_pointSide(k, line) == 0 ? kTurnAnimRight : kTurnAnimLeft, nullptr, k->loco.heading);
}

} // namespace

// Steps: 0 sets up, 1 faces him to the pitch centre, 2 waits for a turn to finish, 4 is a human
// holding the ball, 5 releases it. Each call first checks that he is both owner and dribbler, so
// any code handing him the ball must set both, as Keeper_pickUp does.
void Keeper_holdBall(PlayerObject *k)
{
  const BallRecord &b = ball();
  if (b.owner != k || b.dribbler != k || !k->team) {
    Player_resetAction(k);
    return;
  }
  KeeperHoldBlock &h = hold(k);
  TeamRecord &t = *k->team;
  const int32_t seconds = Match_clock()->matchSeconds;
  const Point3 centre{0, 0, 0};
  switch (k->actionStep) {
  case 0:
    Keeper_setHandlingAllowed(k, 1);
    stand(k);
    // The walking allowance starts here and is not renewed by later turns.
    h.distance = 0;
    h.last = Player_position(k);
    k->flags &= ~PF_REPOSITIONING;
    // He takes his release as a set piece of his own, aimed at nobody yet.
    play().setPieceTaker = k;
    SetPiece_aim()->receiver = nullptr;
    if (t.humanCount > 0)
      Team_grabHumanControl(k, nullptr, 0);
    h.mode = 0;
    {
      PlayerObject *payload[1] = {k};
      Event_broadcast(EV_KEEPER_RELEASES, payload, sizeof payload);
    }
    k->actionStep = 1;
    [[fallthrough]];
  case 1:
    k->flags &= ~PF_AUTO_FACE;
    face(k, centre);
    // Two seconds more than for a human who already faces forward, which leaves time for the turn.
    // Turns made later from step 4 do not come through here and do not extend it.
    h.deadline = seconds + 17;
    if (Ai_angleDiff(k->loco.heading, k->loco.facing) > kTurnLimit) {
      startTurn(k);
      k->actionStep = 2;
      // Remembers when the turn began, for the timeout in step 2.
      k->actionScratch = k->actionTimer;
    } else if (human(k)) {
      Animate_play(&k->anim, kHoldAnim, nullptr, k->loco.heading);
      h.deadline = seconds + 15;
      Player_runTo(k, centre);
      k->actionStep = 4;
    } else {
      k->actionStep = 5;
    }
    break;
  case 2:
    if (Ai_angleDiff(k->loco.heading, k->loco.facing) <= kTurnLimit ||
        k->actionTimer - k->actionScratch >= kTurnTimeout) {
      // The same bits Player_updateKeeper sets for a held ball.
      k->loco.moveFlags |= 0x04010008u;
      if (human(k)) {
        const int32_t line = pitch().halfLength - pitch().penaltyAreaDepth + 336;
        // With more than 48 walked, or less than 336 from the front line of his area, the hold
        // state ends here.
        if (h.distance > 48 || ownSign(k) * k->loco.posZ < line)
          t.keeperHoldState = 0;
        Animate_play(&k->anim, kHoldAnim, nullptr, k->loco.heading);
        k->actionStep = 4;
      } else {
        k->actionStep = 5;
      }
    } else if (Player_currentAnimId(k) != kTurnAnimLeft && Player_currentAnimId(k) != kTurnAnimRight) {
      const int32_t d = Loco_fold(k->loco.heading - k->loco.facing);
      Animate_play(&k->anim, d <= 0 ? kTurnAnimLeft : kTurnAnimRight, nullptr, k->loco.heading);
    }
    break;
  case 4:
    // In training he may hold on as long as he likes.
    if (seconds > h.deadline && Match_settings()->matchKind != 1)
      h.mode = 16;
    if (!human(k)) {
      // The human has gone. One attempt is made to get one back; if it fails the computer
      // distributes.
      if ((play().matchFlags & MF_REASSIGN_CONTROL) && t.humanCount > 0)
        Team_grabHumanControl(k, nullptr, 0);
      if (!human(k)) {
        k->actionStep = 5;
        break;
      }
    }
    // He puts the ball down to play it with his feet. The held flag and the dribbler are cleared
    // before the ball is stopped and taken again, and the bar keeps him from picking it straight
    // up.
    if (h.mode == 11) {
      t.keeperHoldState = 1;
      Ball_setHeldFlag(0);
      Ball_record()->dribbler = nullptr;
      Ball_stop();
      Action_takeBall(k);
      Keeper_setRehandleBar(k, 1);
      Keeper_setHandlingAllowed(k, 0);
      Referee_makeDecision(11, t.index);
      Player_setAction(k, ACTION_FREE_PLAY, 0, 0, 1, 0);
      return;
    }
    if (h.mode == 4 || h.mode >= 12) {
      k->actionStep = 5;
      break;
    }
    // He may walk forward for 48 in all, and only while at least 288 behind the front line of his
    // area.
    if (h.distance <= 48 &&
        ownSign(k) * k->loco.posZ >= pitch().halfLength - pitch().penaltyAreaDepth + 288) {
      Player_runTo(k, centre);
      // The pitch centre only gives the direction; the clamp keeps the target inside his area.
      Keeper_clampToArea(k);
    } else {
      stand(k);
      t.keeperHoldState = 0;
      // He turns to where the stick points.
      int32_t sx = 0, sz = 0;
      Control_stickVector(k->control, 1 << 16, &sx, &sz);
      if (sx || sz) {
        const int32_t stick = MATH_atan2(sx, sz);
        const int32_t d = Loco_fold(stick - k->loco.heading);
        // Small stick moves up to 43 (15 degrees) are ignored. After the turn step 2 brings him
        // back to step 4.
        if (std::abs(d) > 43) {
          k->loco.facing = stick;
          Animate_play(&k->anim, d > 0 ? kTurnAnimRight : kTurnAnimLeft, nullptr, k->loco.heading);
          k->actionStep = 2;
          k->actionScratch = k->actionTimer;
        }
      }
    }
    break;
  default:
    break;
  }
  // Placed after the switch so that a step set to 5 above releases the ball in the same call.
  if (k->actionStep == 5) {
    PlayerObject *payload[1] = {k};
    Event_broadcast(EV_KEEPER_HOLDS_BALL, payload, sizeof payload);
    if (human(k))
      humanDistribute(k, h.mode);
    else
      Ai_distribute(k, 0);
  }
  const Point3 now = Player_position(k);
  // Measured from where he really went, so being pushed or sliding counts as walking too.
  h.distance += Fix_approxLength(now.x - h.last.x, now.z - h.last.z);
  h.last = now;
}

int Keeper_wallSignal(const PlayerObject *k)
{
  const int phase = play().phase;
  const int32_t id = Player_currentAnimId(k);
  // Only during a free kick or a corner do these two animations count.
  return (phase == PHASE_FREE_KICK || phase == PHASE_CORNER) && (id == 167 || id == 168) ? 1 : 0;
}

namespace {

// A shot moves 25 units a tick and more, farther in one match step than the
// touch reach: the ball touches him when its path over the step (from where
// the step started to where it is now) passes within the reach of his
// animation's ball point, at the height difference where it passes closest.
bool ballPassedWithin(PlayerObject *k, int32_t reach, int32_t height)
{
  const BallRecord &b = ball();
  // The previous position is 16.16 and is brought to the whole units of the present one.
  const Point3 from{b.previousPosition16.x >> 16, b.previousPosition16.y >> 16, b.previousPosition16.z >> 16};
  const Point3 &to = b.position;
  Point3 at;
  Animate_ballPoint(&k->anim, &at);
  const int64_t dx = to.x - from.x, dz = to.z - from.z;
  const int64_t len2 = dx * dx + dz * dz;
  // A ball without horizontal movement has no path to test; Keeper_contactWindow has its own test
  // of the present point.
  if (len2 == 0)
    return false;
  // How far along the path the ball came closest, in 1024ths. Moving from 0 to 30 past a point at
  // 15 gives 15 * 30 * 1024 / 900 = 512. The clamp keeps the point on this step's stretch.
  int64_t t = (int64_t(at.x - from.x) * dx + int64_t(at.z - from.z) * dz) * 1024 / len2;
  t = std::clamp<int64_t>(t, 0, 1024);
  const int32_t px = from.x + int32_t(dx * t / 1024), pz = from.z + int32_t(dz * t / 1024);
  const int32_t py = from.y + int32_t(int64_t(to.y - from.y) * t / 1024);
  // Where the ball has passed it is gone: over the goal line it is in.
  if (std::abs(pz) >= pitch().halfLength || std::abs(to.z) >= pitch().halfLength)
    return false;
  return std::abs(py - at.y) <= height && Fix_approxLength(px - at.x, pz - at.z) <= reach;
}

} // namespace

// Tells a save or pick-up how its animation stands. All three results 0 means the contact window
// has not opened or is open without a touch; touching also sets state; state alone means the
// window is over or another animation was requested; ended means the animation is gone.
void Keeper_contactWindow(PlayerObject *k, int32_t animation, int32_t *state, int32_t *touching, int32_t *ended)
{
  *state = *touching = *ended = 0;
  if (Player_currentAnimId(k) != animation) {
    if (k->anim.mode == ANIM_MODE_REQUESTED)
      *state = 1;  // another animation has taken over
    else
      *ended = 1;
    return;
  }
  const int32_t frame = Animate_currentFrame(&k->anim);
  const int32_t start = Animate_windowStart(animation), end = Animate_windowEnd(animation);
  if (frame < start)
    return;
  // A negative end, or one beyond the animation's length, leaves the window open until the
  // animation is over.
  if (end < 0 || end > Animate_lengthOf(animation) || frame <= end) {
    const BallRecord &b = ball();
    // A ball someone owns or dribbles, or one he closes down, is reached from 48; a free ball must
    // come within 8 of him or of the ball point on its path.
    const int32_t reach = k->action == ACTION_KEEPER_CLOSE_DOWN || b.owner || b.dribbler ? 48 : 8;
    // The height allowance is 24 when he may use his hands and 48 when he may not.
    const int32_t height = Keeper_mayHandle(k) ? 24 : 48;
    *touching = Player_canTouchPoint(k, b.position, reach, height) || (!b.owner && ballPassedWithin(k, reach, height))
                    ? 1
                    : 0;
    *state = *touching;
    return;
  }
  *state = 1;
}

// The pick-up: he lines up with the ball, plays the pick-up animation and
// takes the ball in his hands at its contact.
void Keeper_pickUp(PlayerObject *k)
{
  constexpr int32_t kPickUp = 281;
  const BallRecord &b = ball();
  switch (k->actionStep) {
  case 0: {
    // He must own the ball before he bends for it, and it must lie in his own area.
    if (b.owner != k || !k->team || !Pitch_inPenaltyAreaAt(k->team->end, b.position)) {
      Player_resetAction(k);
      return;
    }
    int32_t span = 0, r = 0;
    const int32_t strike = Animate_strikeFrame(kPickUp);
    // The time from the start of the animation to its contact frame; without such a frame it is 0
    // and he aims at the ball's present place.
    const int32_t ticks = strike > 0 ? Animate_measureSpan(kPickUp, 0, strike, 0, 1, &span, &r) : 0;
    // The ball's place after those ticks on its present course.
    const Point3 p{b.position.x + Fix_mul(b.velocity.x, ticks << 16), 0, b.position.z + Fix_mul(b.velocity.z, ticks << 16)};
    Point3 stand;
    Player_alignStrike(k, kPickUp, p, 0, 0, nullptr, &stand);
    // Within 9 of the right spot he starts; otherwise he walks there and tries again on the next
    // call.
    if (distanceTo(k, stand) <= 9) {
      Point3 reach;
      int32_t angle = k->loco.heading;
      Player_reachableTowards(k, stand, p, ticks * 5, &reach, &angle);
      Animate_play(&k->anim, kPickUp, nullptr, Loco_fold(angle - r));
      // The remaining offset is covered by a slide lasting exactly until contact, so that hands
      // and ball meet. With 0 ticks there is nothing to spread it over.
      if (ticks > 0) {
        Clock_scheduleBreak(ticks);
        Animate_setSlide(&k->anim, reach.x - k->loco.posX, reach.z - k->loco.posZ, ticks);
      }
      k->actionStep = 2;
    } else {
      Player_runTo(k, stand);
      // A ball faster than 1.0 along either axis is slowed to nine tenths on each call, 3.0 to 2.7
      // and so on, so he can catch up with it.
      if (std::abs(b.velocity.x) > kOne || std::abs(b.velocity.z) > kOne) {
        const Point3 slower{Fix_mul(b.velocity.x, 58982), b.velocity.y, Fix_mul(b.velocity.z, 58982)};
        Ball_launchVelocity(k, slower, 0, 0, 0);
      }
    }
    return;
  }
  case 2: {
    int32_t state = 0, touching = 0, ended = 0;
    Keeper_contactWindow(k, kPickUp, &state, &touching, &ended);
    // The animation stopped or was replaced before its window was over, so the pick-up is given
    // up.
    if (ended || (state == 1 && !touching && Player_currentAnimId(k) != kPickUp)) {
      Player_resetAction(k);
      return;
    }
    if (touching) {
      Ball_setOwner(k, 1);
      // Without this Keeper_holdBall would leave at once, as it wants him as dribbler too.
      Ball_record()->dribbler = k;
    }
    // The window is over, with or without a touch before; what remains is to let the animation
    // play out.
    if (state == 1 && !touching)
      k->actionStep = 3;
    return;
  }
  default:
    // He goes on to hold the ball once the animation is finished, not at contact; if the ball is
    // no longer his, Keeper_holdBall resets him.
    if (Player_currentAnimId(k) != kPickUp) {
      Referee_makeDecision(4, k->team ? k->team->index : 0);
      Player_setAction(k, ACTION_KEEPER_HOLD_BALL, 1, 0, 0, 0);
    }
    return;
  }
}
