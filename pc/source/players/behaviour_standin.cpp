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

// Tracker issue 24: no follow-up run is made after a pass; the chaser never
// chooses a kick at the landing point.
void Ai_followUpPass(PlayerObject *) {}
int Ai_chaseChoice(PlayerObject *, int32_t) { return 0; }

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

constexpr int32_t kTakerReach = 48;       // a restart taker kicks from this close
constexpr int32_t kTakerWait = 30;        // time units before a restart is taken
constexpr int32_t kTakerDeadline = 600;   // a taker who cannot reach the ball gives up
constexpr int32_t kLieTime = 60;          // time units on the ground
constexpr int kRestartTaken = 11;
constexpr int kPassKind = 1;

const BallRecord &ball() { return *Ball_record(); }
Point3 ballPoint() { return Point3{ball().position.x, 0, ball().position.z}; }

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

void backToRest(PlayerObject *p) { Player_resetAction(p); }

void restAfter(PlayerObject *p, int32_t time)
{
  if (p->actionTimer >= time)
    Player_resetAction(p);
}

} // namespace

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



