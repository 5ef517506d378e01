// Stand-ins for player behaviour services whose modules are still to come;
// each names the tracker issue that replaces it. They read and write the
// real player, team and ball records, and note their calls in the match
// stand-ins' trace where tests read the order.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/control.h"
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

int KickStandin_fireCount() { return bs.kickFires; }
void Kick_initAnimations() { CoreStandin_note("Kick_initAnimations"); }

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

// Action state handlers. Tracker issue 23: the basic and open-play states.
void Action_idle(PlayerObject *) {}
void Action_wait(PlayerObject *) {}
void Action_none(PlayerObject *) {}
void Action_position(PlayerObject *) {}
void Action_play(PlayerObject *) {}
void Action_kickBall(PlayerObject *) {}
void Action_aerialBall(PlayerObject *) {}
void Action_runForPass(PlayerObject *) {}
void Action_firstTime(PlayerObject *) {}
void Action_meetBall(PlayerObject *) {}
void Action_controlBall(PlayerObject *) {}
void Action_freePlay(PlayerObject *) {}
void Action_chaseBall(PlayerObject *) {}
void Action_approachKick(PlayerObject *) {}
void Action_supportRun(PlayerObject *) {}

// Tracker issue 24: the restart takers, stoppages and goalkeeper guard,
// free-kick guard, pick-up and holding.
void Action_kickOffTaker(PlayerObject *) {}
void Action_kickOffPartner(PlayerObject *) {}
void Action_throwInTaker(PlayerObject *) {}
void Action_setPieceTaker(PlayerObject *) {}
void Action_penaltyTaker(PlayerObject *) {}
void Action_goalKickTaker(PlayerObject *) {}
void Action_stoppageWalk(PlayerObject *) {}
void Action_wallPlayer(PlayerObject *) {}
void Action_celebrate(PlayerObject *) {}
void Action_confront(PlayerObject *) {}
void Keeper_guard(PlayerObject *) {}
void Keeper_holdBall(PlayerObject *) {}
void Keeper_freeKickGuard(PlayerObject *) {}
void Keeper_pickUp(PlayerObject *) {}

// Tracker issue 26: the goalkeeper's saves.
void Keeper_penaltyGuard(PlayerObject *) {}
void Keeper_intercept(PlayerObject *) {}
void Keeper_closeDown(PlayerObject *) {}
void Keeper_dive(PlayerObject *) {}
void Keeper_claim(PlayerObject *) {}
void Keeper_shotSave(PlayerObject *) {}

// Tracker issue 25: jockey, marking and the team manoeuvres.
void Action_jockey(PlayerObject *) {}
void Action_markOpponent(PlayerObject *) {}
void TeamAi_stepUp(PlayerObject *) {}
void TeamAi_coverCornerA(PlayerObject *) {}
void TeamAi_coverCornerB(PlayerObject *) {}
void TeamAi_doubleTeam(PlayerObject *) {}

// Tracker issue 27: the tackle, shielding, pressing and special kicks.
void Action_tackle(PlayerObject *) {}
void Action_sidestep(PlayerObject *) {}
void Action_press(PlayerObject *) {}
void Kick_special(PlayerObject *) {}
void Kick_toChase(PlayerObject *) {}
