// Stand-ins for player behaviour services whose modules are still to come;
// each names the tracker issue that replaces it. They read and write the
// real player, team and ball records, and note their calls in the match
// stand-ins' trace where tests read the order.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/shotaim.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/setplay.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cstdlib>

namespace {

struct BehaviourStandin {
  // The on-ball plan block of the computer ball holder.
  PlayerObject *planDecider;
  int32_t planValue;
  int32_t planCounters[5];
  int kickFires;
  int zoneMirrors[2];
  ZoneLoaderFn zoneLoader;
  ControlReadButtonsFn readButtons;
  ControlReadStickFn readStick;
};
BehaviourStandin bs;

} // namespace

// Tracker issue 23: the team shape, formation zones and the kick module.

void TeamAi_updateShape(int, int) { CoreStandin_note("TeamAi_updateShape"); }
void TeamAi_resetShape() { CoreStandin_note("TeamAi_resetShape"); }
void TeamAi_updateBallThirds(int32_t) { CoreStandin_note("TeamAi_updateBallThirds"); }

// A home point per formation slot and end: x by the slot's place in its
// line, z by the line, mirrored for end 1, in the own half before a kick-off.
void Zone_positionFor(int phase, PlayerObject *player, Point3 *out, int, int)
{
  static const int32_t kLineDepth[4] = {2600, 1700, 800, 100};
  const int slot = player->formationSlot < 0 || player->formationSlot > 15 ? 0 : player->formationSlot;
  const int line = slot == 0 ? 0 : (slot - 1) / 5 + 1;
  const int lane = slot == 0 ? 2 : (slot - 1) % 5;
  int32_t depth = kLineDepth[line];
  if (phase == PHASE_KICK_OFF && depth < 200)
    depth = 200;
  const int32_t x = (lane - 2) * 700, z = -depth;
  const bool end1 = player->team && player->team->end == 1;
  *out = Point3{end1 ? -x : x, 0, end1 ? -z : z};
}
void Zone_assignSlots(int, int) {}
void Zone_buildTeam(int, int) {}
// The zone records are counted, not built.
void Zone_mirror(int team, int, int) { bs.zoneMirrors[team & 1]++; }
int ZoneStandin_mirrorCount(int team) { return bs.zoneMirrors[team & 1]; }
void Zone_reset() { CoreStandin_note("Zone_reset"); }
void Zone_setCallback(ZoneLoaderFn fn) { bs.zoneLoader = fn; }
ZoneLoaderFn ZoneStandin_callback() { return bs.zoneLoader; }

void Ai_initAimPoints() {}

void Kick_init(KickController *kick, PlayerObject *player)
{
  *kick = KickController{};
  kick->player = player;
}

void Kick_cancel(KickController *kick) { kick->flags &= ~KICK_PENDING; }

// Fired kicks are counted; the ball is not launched.
int Kick_fire(KickController *kick)
{
  const PlayerObject *p = kick->player;
  const bool pending = (kick->flags & KICK_PENDING) != 0;
  kick->flags &= ~KICK_PENDING;
  if (!pending || !p)
    return 0;
  const BallRecord &b = *Ball_record();
  const int32_t d = Fix_approxLength(b.position.x - p->loco.posX, b.position.z - p->loco.posZ);
  if (d > 38 || std::abs(b.position.y - p->loco.posY) > 38)
    return 0;
  bs.kickFires++;
  return 1;
}

// The request is kept and the ball launched at once as a ground pass to the
// aimed point when the player owns it or stands within a run-up of it.
int Kick_requestTowards(KickController *kick, const PlaneVector &aim, const Point3 *target, int32_t, int32_t,
                        int32_t, int32_t kickType, int32_t, int32_t)
{
  PlayerObject *p = kick->player;
  kick->vector = aim;
  kick->kind = kickType & 0xFF;
  kick->receiver = p && p->team ? p->team->designatedReceiver : nullptr;
  kick->flags |= KICK_PENDING;
  const BallRecord &b = *Ball_record();
  if (!p || (b.owner && b.owner != p))
    return 1;
  if (b.owner != p && Fix_approxLength(b.position.x - p->loco.posX, b.position.z - p->loco.posZ) > 320)
    return 1;
  Point3 to = target ? Point3{target->x, 0, target->z} : Point3{b.position.x + aim.dx, 0, b.position.z + aim.dz};
  Pitch_clampToPitch(&to);
  kick->flags &= ~KICK_PENDING;
  Ball_releaseOwner(p);
  const int32_t d = Fix_approxLength(to.x - b.position.x, to.z - b.position.z);
  Ball_kickGroundPass(p, to, d / 16 < 15 ? 15 : d / 16 > 90 ? 90 : d / 16, 1);
  p->reactionDelay = Attr_lockoutTicks(p);
  bs.kickFires++;
  return 1;
}

int KickStandin_fireCount() { return bs.kickFires; }
void Kick_initAnimations() { CoreStandin_note("Kick_initAnimations"); }

// Tracker issue 25: the on-ball plan and the team-AI passes, which do
// nothing; the attack assessment answers 1 while the team owns the ball.

void Ai_resetOnBallPlan()
{
  CoreStandin_note("Ai_resetOnBallPlan");
  bs.planDecider = nullptr;
  for (int32_t &c : bs.planCounters)
    c = 0;
  bs.planValue = int32_t(Match_random() & 3);
}

void Ai_countDownOnBallPlan(int32_t ticks)
{
  CoreStandin_note("Ai_countDownOnBallPlan");
  for (int32_t &c : bs.planCounters)
    c = c > ticks ? c - ticks : 0;
}

int TeamAi_assessAttack(int team)
{
  const PlayerObject *owner = Ball_record()->owner;
  return owner && owner->team == Team_get(team) ? 1 : 0;
}
void TeamAi_assignAttackRoles(int) {}
void TeamAi_loadAttackLimits(int team) { CoreStandin_noteArg("TeamAi_loadAttackLimits", team); }
void TeamAi_countAroundBall(int team) { CoreStandin_noteArg("TeamAi_countAroundBall", team); }
void TeamAi_updateDefensiveLine(int team) { CoreStandin_noteArg("TeamAi_updateDefensiveLine", team); }
void TeamAi_runManoeuvre(int) {}
void TeamAi_clearMarking(int) {}
void TeamAi_releaseMark(PlayerObject *) {}
void TeamAi_endManoeuvre(int team) { CoreStandin_noteArg("TeamAi_endManoeuvre", team); }
void TeamAi_clearSetPieceTakers(int team) { CoreStandin_noteArg("TeamAi_clearSetPieceTakers", team); }
void TeamAi_prepareRestart(int) {}
int TeamAi_advantageWorthwhile(int) { return 0; }

// A player who already holds another slot swaps with the holder of slot n,
// or moves into it when it is empty.
void TeamAi_setSetPieceMember(int team, PlayerObject *player, int slot)
{
  if (slot < 0 || slot > 2)
    return;
  TeamRecord &t = *Team_get(team);
  PlayerObject *holder = t.setPieceMembers[slot];
  if (!player) {
    if (holder)
      holder->setPieceSlot = -1;
    t.setPieceMembers[slot] = nullptr;
    return;
  }
  const int old = player->setPieceSlot;
  if (old >= 0 && old <= 2 && old != slot && t.setPieceMembers[old] == player) {
    t.setPieceMembers[old] = holder;
    if (holder)
      holder->setPieceSlot = old;
  } else if (holder && holder != player) {
    holder->setPieceSlot = -1;
  }
  t.setPieceMembers[slot] = player;
  player->setPieceSlot = slot;
}

// Tracker issue 28: human control, with no slot attached.

void Control_initSlots() { CoreStandin_note("Control_initSlots"); }
void Control_initButtons(ControlState *control, int)
{
  control->buttons = 0;
}
void Control_updateAll() { CoreStandin_note("Control_updateAll"); }
void Control_resetInput(ControlState *control)
{
  control->stickX = control->stickZ = 0;
  control->buttons = 0;
}
void Control_setReadButtonsCallback(ControlReadButtonsFn fn)
{
  if (fn)
    bs.readButtons = fn;
}
void Control_setReadStickCallback(ControlReadStickFn fn)
{
  if (fn)
    bs.readStick = fn;
}
ControlReadButtonsFn ControlStandin_readButtons() { return bs.readButtons; }
void Control_assignAllNearestToBall() {}
void Control_giveNearestToBall(PlayerObject *) {}
void Control_nextTactic(PlayerObject *, const int32_t *) {}
int Control_sendFeedback(ControlState *, int, int32_t, int32_t) { return 0; }

void Control_stickVector(const ControlState *control, int32_t length, int32_t *x, int32_t *z)
{
  *x = *z = 0;
  if (!control || control->magnitude == 0)
    return;
  const int32_t m = Fix_mul(control->magnitude, length);
  *x = Fix_mul(MATH_sin(control->angle), m);
  *z = Fix_mul(MATH_cos(control->angle), m);
}

int Control_stickPolar(const ControlState *control, int32_t *magnitude, int32_t *angle)
{
  *magnitude = control ? control->magnitude : 0;
  *angle = control ? control->angle : 0;
  return control && control->analogue;
}

// Tracker issue 22: the set-play table's animations are not remapped.
void SetPlay_remapAnimations() { CoreStandin_note("SetPlay_remapAnimations"); }

// Action state handlers with the least behaviour a match needs. Players on
// the ball play it on with a ground pass to a drawn point ahead; restart
// takers kick after a short wait and report the restart taken; states that
// nothing enters yet go back to rest.
namespace {

constexpr int32_t kReach = 40;            // a loose ball this close can be played
constexpr int32_t kTakerReach = 48;       // a restart taker kicks from this close
constexpr int32_t kChaseRange = 320;      // Play goes for a ball this close
constexpr int32_t kTakerWait = 30;        // time units before a restart is taken
constexpr int32_t kTakerDeadline = 600;   // a taker who cannot reach the ball gives up
constexpr int32_t kLieTime = 60;          // time units on the ground
constexpr int32_t kMaxPlayHeight = 60;
constexpr int32_t kOne = 0x10000;
constexpr int kRestartTaken = 11;
constexpr int kPassKind = 1;

const BallRecord &ball() { return *Ball_record(); }
Point3 ballPoint() { return Point3{ball().position.x, 0, ball().position.z}; }
int32_t ballDistance(const PlayerObject *p)
{
  return Fix_approxLength(ball().position.x - p->loco.posX, ball().position.z - p->loco.posZ);
}
// +1 when the team attacks the goal at positive z.
int32_t attackSign(const PlayerObject *p) { return p->team && p->team->end == 1 ? -1 : 1; }
bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }

void runTo(PlayerObject *p, const Point3 &point)
{
  Player_runTo(p, point);
  Player_chooseRunSpeed(p);
}

void runHome(PlayerObject *p)
{
  Point3 home;
  Zone_positionFor(Match_playState()->phase, p, &home, 0, 0);
  runTo(p, home);
}

// A loose ball low and close enough to play, not the one he has just kicked.
bool canPlay(const PlayerObject *p)
{
  const BallRecord &b = ball();
  return (!b.owner || b.owner == p) && b.position.y < kMaxPlayHeight && ballDistance(p) <= kReach &&
         (b.lastKicker != p || b.speed < kOne);
}

// A drawn point ahead of the ball: across within +-spread, along lo..hi
// towards the opponents' goal.
Point3 pointAhead(const PlayerObject *p, int32_t lo, int32_t hi, int32_t spread)
{
  const int32_t dx = Match_randomRange(-spread, spread);
  const int32_t dz = Match_randomRange(lo, hi) * attackSign(p);
  return Point3{ball().position.x + dx, 0, ball().position.z + dz};
}

void kickTo(PlayerObject *p, Point3 target)
{
  Pitch_clampToPitch(&target);
  Ball_releaseOwner(p);
  const int32_t d = Fix_approxLength(target.x - ball().position.x, target.z - ball().position.z);
  const int32_t ticks = d / 16 < 15 ? 15 : d / 16 > 90 ? 90 : d / 16;
  Ball_kickGroundPass(p, target, ticks, kPassKind);
  p->reactionDelay = Attr_lockoutTicks(p);
}

void playOn(PlayerObject *p) { kickTo(p, pointAhead(p, 500, 1100, 700)); }

// Goes for the ball and plays it on when it is at his feet.
void chaseAndPlay(PlayerObject *p)
{
  if (canPlay(p))
    playOn(p);
  else
    runTo(p, ballPoint());
}

void backToRest(PlayerObject *p) { Player_resetAction(p); }

void restAfter(PlayerObject *p, int32_t time)
{
  if (p->actionTimer >= time)
    Player_resetAction(p);
}

} // namespace

// Tracker issue 23: the basic and open-play states.
void Action_idle(PlayerObject *) {}
void Action_wait(PlayerObject *) {}
void Action_none(PlayerObject *) {}
void Action_position(PlayerObject *player) { runHome(player); }
// In open play the team's chaser, or anyone near the ball, goes for it;
// the others keep their places. Outside open play he waits.
void Action_play(PlayerObject *player)
{
  if (!openPlay())
    return;
  const bool chaser = player->team && player->team->chaser == player;
  if (canPlay(player) || chaser || ballDistance(player) < kChaseRange)
    chaseAndPlay(player);
  else
    runHome(player);
}
void Action_kickBall(PlayerObject *player) { backToRest(player); }
void Action_aerialBall(PlayerObject *player) { backToRest(player); }
void Action_runForPass(PlayerObject *player) { backToRest(player); }
void Action_firstTime(PlayerObject *player) { backToRest(player); }
void Action_meetBall(PlayerObject *player) { backToRest(player); }
void Action_controlBall(PlayerObject *player) { backToRest(player); }
void Action_freePlay(PlayerObject *player)
{
  if (canPlay(player))
    playOn(player);
  Player_resetAction(player);
}
void Action_chaseBall(PlayerObject *player) { chaseAndPlay(player); }
void Action_approachKick(PlayerObject *player) { backToRest(player); }
void Action_supportRun(PlayerObject *player)
{
  if (canPlay(player))
    playOn(player);
  else
    runHome(player);
}

// Tracker issue 26: the goalkeeper's saves; the planners plan nothing.
int Keeper_planClaim(PlayerObject *, int, Point3 *) { return 0; }
int Keeper_reactToShot(PlayerObject *, int32_t *) { return 0; }
int Keeper_shouldCloseDown(PlayerObject *) { return 0; }
int Keeper_planDive(PlayerObject *, int32_t *) { return 0; }
int Keeper_interceptPlan(PlayerObject *) { return 0; }
void Keeper_initClaim() {}
void Keeper_initShotSave() {}
void Keeper_initIntercept() {}
void Keeper_initCloseDown() {}
void Keeper_initDive() {}
void Keeper_penaltyGuard(PlayerObject *) {}
void Keeper_intercept(PlayerObject *player) { backToRest(player); }
void Keeper_closeDown(PlayerObject *player) { backToRest(player); }
void Keeper_dive(PlayerObject *player) { restAfter(player, kLieTime); }
void Keeper_claim(PlayerObject *player) { backToRest(player); }
void Keeper_shotSave(PlayerObject *player) { backToRest(player); }

// Tracker issue 25: jockey, marking and the team manoeuvres.
void Action_jockey(PlayerObject *player) { runTo(player, ballPoint()); }
void Action_markOpponent(PlayerObject *player) { runHome(player); }
void TeamAi_stepUp(PlayerObject *player) { backToRest(player); }
void TeamAi_coverCornerA(PlayerObject *player) { backToRest(player); }
void TeamAi_coverCornerB(PlayerObject *player) { backToRest(player); }
void TeamAi_doubleTeam(PlayerObject *player) { backToRest(player); }



// Tracker issue 25: the on-ball decision. In the attacking third the best
// shot candidate is shot; an opponent within 240 makes him pass to the best
// good receiver; else he steps 24 towards the goal he attacks.
int Ai_onBallDecision(PlayerObject *player)
{
  TeamRecord *team = player->team;
  if (!team)
    return 0;
  const PitchGeometry &g = *Pitch_geometry();
  const Point3 &goal = g.goalCentre[team->end ^ 1];
  const int32_t towardsGoal = team->end == 1 ? -player->loco.posZ : player->loco.posZ;
  const Point3 at = Player_position(player);
  if (towardsGoal > g.length / 6) {
    ShotCandidate c[5];
    const ShotCandidate &s = c[Ai_aimPoint(player, c)];
    if (s.total > 0) {
      PlaneVector v;
      Fix_vectorApproxAngle(at, Point3{s.x, s.y, s.z}, &v);
      Kick_requestTowards(&player->kick, v, nullptr, std::max(s.powerHint, 0), s.y, 0, 3, 2, 0);
      return 1;
    }
  }
  uint32_t d = SEARCH_NOBODY;
  Team_nearestPlayer(at, team->otherTeam, SLOT_NONE, &d);
  if (d < 240) {
    ReceiverRating ratings[11];
    ReceiverBest best[3];
    int32_t indexes[2];
    Ai_rateReceivers(player, ratings, best, indexes, -1, 0);
    const ReceiverRating &r = ratings[indexes[1]];
    if (r.rating > 0) {
      team->designatedReceiver = team->players[indexes[1]];
      PlaneVector v;
      Fix_vectorApproxAngle(at, Point3{r.x, 0, r.z}, &v);
      Kick_requestTowards(&player->kick, v, nullptr, r.risk, -1, 0, r.risk ? 1 : 2, 0, 0);
      return 1;
    }
  }
  Point3 step;
  Fix_pointAtAngle(at, 24, MATH_atan2(goal.x - at.x, goal.z - at.z), &step);
  Player_runTo(player, step);
  return 0;
}
