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
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"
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
  ControlReadButtonsFn readButtons;
  ControlReadStickFn readStick;
};
BehaviourStandin bs;

} // namespace

// Tracker issue 24: goalkeeper rules, pass freedom and support runs.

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

void Keeper_resetAll()
{
  CoreStandin_note("Keeper_resetAll");
  Keeper_clearTeamWords(0);
  Keeper_clearTeamWords(1);
}

bool Keeper_toggleAlternation(int team)
{
  TeamRecord &t = *Team_get(team);
  t.keeperAlternation = !t.keeperAlternation;
  return t.keeperAlternation != 0;
}

// No human controller moves on: no slot is attached yet.
void Keeper_afterRelease(PlayerObject *keeper)
{
  TeamRecord *t = keeper->team;
  if (!t)
    return;
  t->lastReleasingKeeper = keeper;
  const PlayerObject *owner = Ball_record()->owner;
  if (owner && owner != keeper)
    t->keeperRehandleBar = 0;
}

int32_t Keeper_getHoldState(const PlayerObject *player) { return player->team ? player->team->keeperHoldState : 0; }

// The goalkeeper is never barred from his hands.
int Keeper_mayHandle(const PlayerObject *) { return 1; }

int Keeper_mayHandleAt(const PlayerObject *player, const Point3 &point)
{
  return Keeper_mayHandle(player) && player->team && Pitch_inPenaltyAreaAt(player->team->end, point);
}

int Keeper_mayPickUp(const PlayerObject *player)
{
  const TeamRecord *t = player->team;
  if (!t || t->goalkeeper != player || player->formationSlot != 0 || t->keeperRehandleBar)
    return 0;
  const Point3 at = Player_position(player);
  const bool ownHalf = (at.z < 0) == (t->end == 0);
  if (!ownHalf || !Pitch_inPenaltyAreaAt(t->end, at))
    return 0;
  return player->previousAction == ACTION_KEEPER_HOLD_BALL || player->previousAction == ACTION_KEEPER_DIVE ||
         (t->keeperFlags & 1u);
}

void Keeper_setHandlingAllowed(const PlayerObject *player, int value)
{
  if (TeamRecord *t = player->team)
    t->keeperFlags = (t->keeperFlags & ~1u) | (uint32_t(value) & 1u);
}

// The outfield update.
void Player_updateKeeper(PlayerObject *player)
{
  CoreStandin_noteArg("Player_updateKeeper", player->team ? player->team->index : -1);
  Player_update(player);
}

// No follow-up run is made.
void Ai_followUpPass(PlayerObject *) {}

// No opponent is counted.
int32_t Ai_passFreedom(const PlayerObject *, const PlayerObject *, const PlaneVector *) { return 2; }

// Straight ahead of the player by the reach, towards the opponents' goal.
void Ai_runBetween(const PlayerObject *player, const PlayerObject *, const PlayerObject *, int32_t reach, Point3 *out)
{
  const bool end1 = player->team && player->team->end == 1;
  *out = Point3{player->loco.posX, 0, player->loco.posZ + (end1 ? -reach : reach)};
}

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
// Tracker issue 25: no marking, so no presser.
void TeamAi_applyMarking(int) {}

// Tracker issue 25: the on-ball decision. A shot in the attacking third, a
// pass with an opponent within 192, else he dribbles on towards the goal he
// attacks.
int32_t Ai_dribbleDirection(const PlayerObject *player)
{
  const bool end1 = player->team && player->team->end == 1;
  return end1 ? 512 : 0;
}

int Ai_onBallDecision(PlayerObject *player)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t z = player->loco.posZ;
  const bool attackingThird = player->team && (player->team->end == 1 ? z < -g.length / 6 : z > g.length / 6);
  int kind = 0;
  if (attackingThird) {
    kind = 1;
  } else if (const TeamRecord *other = player->team ? player->team->otherTeam : nullptr) {
    for (int i = 0; i < other->playerCount && !kind; i++)
      if (PlayerPair_distance(player, other->players[i]) < 192)
        kind = 4;
  }
  if (!kind)
    return 0;
  Kick_setupKind(player, kind, 0);
  Player_setAction(player, ACTION_KICK_BALL, 1, 0, 0, 0);
  return 1;
}

// The goalkeeper plays the ball upfield.
void Ai_distribute(PlayerObject *player, int)
{
  Kick_setupKind(player, 4, 0);
  Player_setAction(player, ACTION_KICK_BALL, 1, 0, 0, 0);
}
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

// Tracker issue 27: tackles and special kicks.

void Tackle_resolveAnimations() { CoreStandin_note("Tackle_resolveAnimations"); }
int Tackle_try(PlayerObject *, int) { return 0; }
int32_t Kick_specialRule(const PlayerObject *, const PlayerObject *, int32_t, int32_t, int32_t) { return -1; }
PlayerObject *TeamAi_getChallenger(int) { return nullptr; }

// Tracker issue 27: the entry kind is kept in actionArg1 and the contact
// phase is reached once actionStep is non-zero.
int Tackle_isStanding(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 0; }
int Tackle_isCharge(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 2; }
int Tackle_isSlideEarly(const PlayerObject *player)
{
  return player->action == 256 && player->actionArg1 == 1 && player->actionStep == 0;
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
constexpr int32_t kTakerWait = 30;        // time units before a restart is taken
constexpr int32_t kTakerDeadline = 600;   // a taker who cannot reach the ball gives up
constexpr int32_t kLieTime = 60;          // time units on the ground
constexpr int32_t kKeeperHoldTime = 60;   // time units the goalkeeper keeps the ball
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
  Zone_positionFor(Match_playState()->phase, p, &home);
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



// A restart taker: waits where the restart put him, walks to the ball, kicks it to the target and
// reports the restart taken (the event with the taker as payload, then the
// decision); one who cannot reach the ball in time reports it all the same.
void takeRestart(PlayerObject *p, int event, const Point3 &target)
{
  if (p->actionTimer < kTakerWait)
    return;
  const bool near = ballDistance(p) <= kTakerReach;
  if (!near && p->actionTimer < kTakerDeadline) {
    runTo(p, ballPoint());
    return;
  }
  if (near)
    kickTo(p, target);
  PlayerObject *payload[1] = {p};
  Event_broadcast(event, payload, sizeof payload);
  Referee_makeDecision(kRestartTaken, p->team ? p->team->index : 0);
  Player_resetAction(p);
}

Point3 opponentsGoal(const PlayerObject *p, int32_t spread)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int end = attackSign(p) > 0 ? 1 : 0;
  return Point3{Match_randomRange(-spread, spread), 0, g.goalLineZ[end]};
}

void backToRest(PlayerObject *p) { Player_resetAction(p); }

void restAfter(PlayerObject *p, int32_t time)
{
  if (p->actionTimer >= time)
    Player_resetAction(p);
}

} // namespace

// Tracker issue 23: the open-play states.
void Action_aerialBall(PlayerObject *player) { backToRest(player); }
void Action_runForPass(PlayerObject *player) { backToRest(player); }
void Action_firstTime(PlayerObject *player) { backToRest(player); }
void Action_meetBall(PlayerObject *player) { backToRest(player); }
// The chaser takes his first touch when the ball reaches him.
void Action_chaseBall(PlayerObject *player)
{
  if (canPlay(player))
    Player_setAction(player, ACTION_CONTROL_BALL, 1, 0, 0, 0);
  else
    runTo(player, ballPoint());
}
void Action_approachKick(PlayerObject *player) { backToRest(player); }

// Tracker issue 24: the restart takers, stoppages and goalkeeper guard,
// free-kick guard, pick-up and holding.
void Action_kickOffTaker(PlayerObject *player)
{
  const Point3 back{ball().position.x + Match_randomRange(-300, 300), 0, ball().position.z - 200 * attackSign(player)};
  takeRestart(player, EV_KICK_OFF_TAKEN, back);
}
void Action_kickOffPartner(PlayerObject *) {}
void Action_throwInTaker(PlayerObject *player)
{
  takeRestart(player, EV_THROW_IN_TAKEN, pointAhead(player, 100, 500, 400));
}
// A corner goes across to the penalty spot, other set pieces ahead.
void Action_setPieceTaker(PlayerObject *player)
{
  if (player->action == ACTION_CORNER_TAKER) {
    const Point3 spot = Pitch_geometry()->penaltySpot[attackSign(player) > 0 ? 1 : 0];
    takeRestart(player, EV_CORNER_TAKEN, Point3{spot.x + Match_randomRange(-300, 300), 0, spot.z});
    return;
  }
  const int event = player->action == ACTION_FREE_KICK_TAKER ? EV_FREE_KICK_TAKEN : EV_SETPIECE_TAKEN;
  takeRestart(player, event, pointAhead(player, 300, 900, 600));
}
void Action_penaltyTaker(PlayerObject *player) { takeRestart(player, EV_PENALTY_TAKEN, opponentsGoal(player, 200)); }
void Action_goalKickTaker(PlayerObject *player)
{
  takeRestart(player, EV_GOAL_KICK_TAKEN, pointAhead(player, 1200, 2000, 900));
}
void Action_stoppageWalk(PlayerObject *player) { runHome(player); }
void Action_wallPlayer(PlayerObject *) {}
void Action_celebrate(PlayerObject *) {}
void Action_confront(PlayerObject *) {}
// He keeps his place and clears a loose ball that reaches him.
void Keeper_guard(PlayerObject *player)
{
  if (openPlay() && canPlay(player))
    kickTo(player, pointAhead(player, 1200, 2000, 900));
  else
    runHome(player);
}
void Keeper_holdBall(PlayerObject *player)
{
  if (player->actionTimer < kKeeperHoldTime)
    return;
  if (ball().owner == player)
    kickTo(player, pointAhead(player, 1200, 2000, 900));
  Player_resetAction(player);
}
void Keeper_freeKickGuard(PlayerObject *player) { runHome(player); }
void Keeper_pickUp(PlayerObject *player) { backToRest(player); }

// Tracker issue 24: reactions to opponents are not played.
void Action_findReactionTarget(PlayerObject *) {}
int Action_reactToOpponent(PlayerObject *, PlayerObject *) { return 0; }
void Action_backToStand(PlayerObject *) {}

// Tracker issue 26: the goalkeeper's saves.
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

// Tracker issue 27: the tackle, shielding, pressing and special kicks.
void Action_tackle(PlayerObject *player) { backToRest(player); }
void Action_sidestep(PlayerObject *player) { backToRest(player); }
void Action_press(PlayerObject *player) { runTo(player, ballPoint()); }
void Kick_special(PlayerObject *player) { backToRest(player); }
void Kick_toChase(PlayerObject *player) { backToRest(player); }

// Tracker issue 20: falls, dives, injury and the script-driven states. A
// fallen player lies a second and gets up; scripted players hold still.
void ActionStandin_fall(PlayerObject *player) { restAfter(player, kLieTime); }
void ActionStandin_dive(PlayerObject *player) { restAfter(player, kLieTime); }
void ActionStandin_injured(PlayerObject *player) { restAfter(player, kLieTime); }
void ActionStandin_scriptMove(PlayerObject *) {}
void ActionStandin_scriptHold(PlayerObject *) {}
void ActionStandin_scriptDropBall(PlayerObject *) {}
