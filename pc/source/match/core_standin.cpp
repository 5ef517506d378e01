// Stand-in match modules; see the header.
#include "pc/source/match/core_standin.h"

#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record_standin.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstdio>
#include <cstdlib>

#include "mosk/cmn/math.h"

namespace {

struct StandinState {
  bool trace = false;
  std::vector<std::string> log;
  ControlReadButtonsFn readButtons = nullptr;
  ZoneLoaderFn zoneLoader = nullptr;
  int zoneMirrors[2] = {};
  bool alternation[2] = {};
  bool handlingAllowed[2] = {true, true};
  bool drillRestart = false;
};

StandinState st;

void note(const char *name, int arg)
{
  if (!st.trace)
    return;
  char text[64];
  std::snprintf(text, sizeof text, "%s %d", name, arg);
  st.log.emplace_back(text);
}

} // namespace

void CoreStandin_trace(bool on) { st.trace = on; }
const std::vector<std::string> &CoreStandin_traceLog() { return st.log; }
void CoreStandin_clearTrace() { st.log.clear(); }
void CoreStandin_note(const char *name)
{
  if (st.trace)
    st.log.emplace_back(name);
}

void TeamAi_updateShape(int, int) { CoreStandin_note("TeamAi_updateShape"); }
void TeamAi_updateBallThirds(int32_t) { CoreStandin_note("TeamAi_updateBallThirds"); }
void TeamAi_endManoeuvre(int team) { note("TeamAi_endManoeuvre", team); }
void TeamAi_clearSetPieceTakers(int team) { note("TeamAi_clearSetPieceTakers", team); }
void TeamAi_resetShape() { CoreStandin_note("TeamAi_resetShape"); }
void Ai_resetOnBallPlan() { CoreStandin_note("Ai_resetOnBallPlan"); }
void Ai_countDownOnBallPlan(int32_t) { CoreStandin_note("Ai_countDownOnBallPlan"); }
void Control_updateAll() { CoreStandin_note("Control_updateAll"); }
void Control_initSlots() { CoreStandin_note("Control_initSlots"); }
void Control_setReadButtonsCallback(ControlReadButtonsFn fn)
{
  if (fn)
    st.readButtons = fn;
}
void Control_setReadStickCallback(ControlReadStickFn) {}
ControlReadButtonsFn ControlStandin_readButtons() { return st.readButtons; }
void Zone_reset() { CoreStandin_note("Zone_reset"); }
void Zone_setCallback(ZoneLoaderFn fn) { st.zoneLoader = fn; }
ZoneLoaderFn ZoneStandin_callback() { return st.zoneLoader; }
void Kick_initAnimations() { CoreStandin_note("Kick_initAnimations"); }
void Keeper_resetAll()
{
  CoreStandin_note("Keeper_resetAll");
  st.handlingAllowed[0] = st.handlingAllowed[1] = true;
}

int CutScene_state() { return 0; }
void CutScene_runClock(int32_t) { CoreStandin_note("CutScene_runClock"); }
void CutScene_update() { CoreStandin_note("CutScene_update"); }
void CutScene_init() { CoreStandin_note("CutScene_init"); }
void CutScene_end(int) { CoreStandin_note("CutScene_end"); }

void SetPiece_stepAimPoint() { CoreStandin_note("SetPiece_stepAimPoint"); }
void SetPiece_forgetReceiver() { CoreStandin_note("SetPiece_forgetReceiver"); }
void SetPlay_tick() { CoreStandin_note("SetPlay_tick"); }
void SetPlay_tickAll() { CoreStandin_note("SetPlay_tickAll"); }
void SetPlay_stopAll() { CoreStandin_note("SetPlay_stopAll"); }
void SetPlay_remapAnimations() { CoreStandin_note("SetPlay_remapAnimations"); }
void SetPlay_loadScripts(const void *) { CoreStandin_note("SetPlay_loadScripts"); }
void SetPlay_init() { CoreStandin_note("SetPlay_init"); }
void SetPlay_unloadScripts() { CoreStandin_note("SetPlay_unloadScripts"); }
void SetPlay_shutdown() { CoreStandin_note("SetPlay_shutdown"); }
void Training_preStep() { CoreStandin_note("Training_preStep"); }
void Match_checkTypeTrigger() { CoreStandin_note("Match_checkTypeTrigger"); }

void Stats_step() { CoreStandin_note("Stats_step"); }
void Stats_reset() { CoreStandin_note("Stats_reset"); }
void AUDIOCMN_tick() { CoreStandin_note("AUDIOCMN_tick"); }

int TeamAi_assessAttack(int team)
{
  const PlayerObject *owner = Ball_record()->owner;
  return owner && owner->team == Team_get(team) ? 1 : 0;
}
void TeamAi_assignAttackRoles(int) {}
void TeamAi_loadAttackLimits(int team) { note("TeamAi_loadAttackLimits", team); }
void TeamAi_countAroundBall(int team) { note("TeamAi_countAroundBall", team); }
void TeamAi_updateDefensiveLine(int team) { note("TeamAi_updateDefensiveLine", team); }
void TeamAi_runManoeuvre(int) {}
void TeamAi_clearMarking(int) {}

void Control_resetInput(HumanControl *control)
{
  control->stickX = control->stickZ = 0;
  control->buttons = 0;
}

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
void Zone_mirror(int team, int, int) { st.zoneMirrors[team & 1]++; }
int ZoneStandin_mirrorCount(int team) { return st.zoneMirrors[team & 1]; }

void Ai_runBetween(const PlayerObject *player, const PlayerObject *, const PlayerObject *, int32_t reach, Point3 *out)
{
  const bool end1 = player->team && player->team->end == 1;
  *out = Point3{player->loco.posX, 0, player->loco.posZ + (end1 ? -reach : reach)};
}

namespace {

// A restart taker (stand-in until tracker issue 20): once the restart is set
// up and the flow is idle, he waits 30 ticks and reports play resumed,
// without kicking the ball.
void takeRestartStandin(PlayerObject *player)
{
  if ((Match_playState()->matchFlags & (MF_PLAY_STOPPED | MF_REPOSITIONING)) || Referee_state()->stepNumber != 0)
    return;
  player->actionTimer += Match_clock()->stepTicks;
  if (player->actionTimer >= 30 && player->team)
    Referee_makeDecision(DEC_PLAY_RESUMES, player->team->index);
}

} // namespace

void Player_setAction(PlayerObject *player, int action, int runNow, int force, int32_t arg1, int32_t arg2)
{
  if (player->flags & PF_ACTION_LOCKED)
    return;
  if (player->formationSlot == 0 && action == 4)
    action = 512;
  if (action == player->action && !force)
    return;
  player->previousAction = player->action;
  player->action = action;
  player->actionScratch = player->actionStep = player->actionTimer = 0;
  player->actionArg1 = arg1;
  player->actionArg2 = arg2;
  player->intentRaised = 0;
  player->intentCode &= 0x1FFFFFFFu;
  player->flags &= ~PF_ACTION_MARK;
  // No action table yet: every action is uninterruptible, without a handler
  // but a restart taker's.
  player->flags &= ~(PF_ACTION_INTERRUPTIBLE | PF_NO_BODY_CONTACT);
  player->actionHandler = action >= 384 && action <= 391 && action != 385 ? takeRestartStandin : nullptr;
  player->flags |= PF_AUTO_FACE | PF_AUTO_SPEED;
  player->loco.speedCap = player->loco.runSpeed;
  if (player->previousAction == 774)
    Ai_resetOnBallPlan();
  if (player->previousAction == 1024)
    player->kickKind = -1;
  const int phase = Match_playState()->phase;
  if ((player->flags & PF_DOWN) && phase != 9 && phase != 10 && Player_currentAnimId(player) == 27) {
    Animate_play(&player->anim, 28, nullptr, player->loco.heading);
    player->flags &= ~PF_DOWN;
  }
  if (Player_runHook(player) == 1 && runNow && player->actionHandler)
    player->actionHandler(player);
}

void Player_updateKeeper(PlayerObject *player)
{
  note("Player_updateKeeper", player->team ? player->team->index : -1);
  Player_update(player);
}

void Kick_cancel(KickController *kick) { kick->flags &= ~4u; }

void Keeper_clearTeamWords(int team) { st.alternation[team & 1] = false; }
bool Keeper_toggleAlternation(int team)
{
  st.alternation[team & 1] = !st.alternation[team & 1];
  return st.alternation[team & 1];
}

PlayerObject *Shootout_currentTaker(int team) { return Team_getSpecialist(team, 4); }


namespace {

struct PlayerServices {
  int impulses;
  ImpulseRecord last;
  int kickFires;
};
PlayerServices ps;

} // namespace

int32_t Player_currentAnimLength(const PlayerObject *player) { return Animate_currentLength(&player->anim); }
int32_t Player_currentAnimId(const PlayerObject *player)
{
  return player->anim.record ? player->anim.record->id : 0;
}

void Keeper_afterRelease(PlayerObject *) {}

int Contact_applyImpulse(PlayerObject *player, int kind, int32_t heading, int32_t height)
{
  ps.impulses++;
  ps.last = {player, kind, heading, height};
  return 0;
}

int Standin_impulseCount() { return ps.impulses; }
const ImpulseRecord &Standin_lastImpulse() { return ps.last; }
void Standin_resetPlayers() { ps = PlayerServices{}; }

// Speeds from the pace byte (0), acceleration from byte 2, turning from 3.
int32_t Player_computeStamina(PlayerObject *player)
{
  CoreStandin_note("Player_computeStamina");
  const int32_t s = player->playerData ? player->playerData->stamina : 100;
  const int32_t n = s - player->boostEffort / 300;
  return n < 0 ? 0 : n;
}

int Player_detourPlayers(PlayerObject *, Point3 *) { return 0; }

PlayerObject *TeamAi_getChallenger(int) { return nullptr; }
void TeamAi_releaseMark(PlayerObject *) {}

void Kick_init(KickController *kick, PlayerObject *player)
{
  *kick = KickController{};
  kick->player = player;
}

int Kick_fire(KickController *kick)
{
  const PlayerObject *p = kick->player;
  if (!(kick->flags & 4u) || !p) {
    kick->flags &= ~4u;
    return 0;
  }
  kick->flags &= ~4u;
  const BallRecord &b = *Ball_record();
  const int32_t d = Fix_approxLength(b.position.x - p->loco.posX, b.position.z - p->loco.posZ);
  if (d > 38 || std::abs(b.position.y - p->loco.posY) > 38)
    return 0;
  ps.kickFires++;
  return 1;
}

int KickStandin_fireCount() { return ps.kickFires; }

int Control_stickPolar(const HumanControl *control, int32_t *magnitude, int32_t *angle)
{
  *magnitude = control ? control->magnitude : 0;
  *angle = control ? control->angle : 0;
  return control && control->analogue;
}

int Team_boostSetting(int) { return 1; }
uint32_t FECONTRL_getControllerPad(int32_t slot) { return uint32_t(slot & 0xFF) + 1; }

int Keeper_mayHandleAt(const PlayerObject *player, const Point3 &point)
{
  return Keeper_mayHandle(player) && player->team && Pitch_inPenaltyAreaAt(player->team->end, point);
}

int Keeper_mayHandle(const PlayerObject *) { return 1; }
int Contact_resolve(PlayerObject *, PlayerObject *, Point3 *, int, int) { return 0; }
int Control_sendFeedback(HumanControl *, int, int32_t, int32_t) { return 0; }

void TeamAi_prepareRestart(int team) { note("TeamAi_prepareRestart", team); }
int TeamAi_advantageWorthwhile(int team) { return TeamAi_assessAttack(team); }
void Control_assignAllNearestToBall() { CoreStandin_note("Control_assignAllNearestToBall"); }
void Control_giveNearestToBall(PlayerObject *) {}

int Keeper_mayPickUp(const PlayerObject *player)
{
  const TeamRecord *t = player ? player->team : nullptr;
  if (!t || player->formationSlot != 0 || t->goalkeeper != player || !st.handlingAllowed[t->index & 1])
    return 0;
  const Point3 at = Player_position(player);
  const bool ownHalf = t->end == 1 ? at.z > 0 : at.z < 0;
  return ownHalf && Pitch_inPenaltyAreaAt(t->end, at) ? 1 : 0;
}

void Keeper_setHandlingAllowed(PlayerObject *player, int value)
{
  if (player && player->team)
    st.handlingAllowed[player->team->index & 1] = (value & 1) != 0;
}

void SetPlay_onRefereeDecision() { CoreStandin_note("SetPlay_onRefereeDecision"); }

namespace {
int shootoutFirst = 0;
}

void Referee_onShootoutDecision(int kind, int team)
{
  note("Referee_onShootoutDecision", kind);
  Flow_clearSteps();
  Match_playState()->restartTeam = team;
  if (kind == DEC_PERIOD_START) {
    shootoutFirst = team & 1;
    Match_clock()->clockFlags |= CLOCK_STOPPAGE | CLOCK_PERIOD_ENDED;
    Match_playState()->pendingPhase = PHASE_SHOOTOUT_KICK;
    Flow_pushStep(STEP_POSITIONING);
    Referee_finishWithWinner(shootoutFirst);
    Flow_pushStep(STEP_AWAIT_RESUME);
    Flow_pushStep(STEP_PERIOD_OVER);
  }
  Flow_nextStep();
}

int Shootout_teamToKick() { return shootoutFirst; }
int Shootout_score(int) { return 0; }

void Referee_onTrainingDecision(int kind, int) { note("Referee_onTrainingDecision", kind); }
void Referee_stepTraining() { CoreStandin_note("Referee_stepTraining"); }
void Training_takeRestart() { Flow_nextStep(); }
bool Training_drillRestartFlag() { return st.drillRestart; }
void Training_setDrillRestartFlag(bool on) { st.drillRestart = on; }
void Match_startTypeRound() { CoreStandin_note("Match_startTypeRound"); }
void Match_placeTeamsForRestart() { CoreStandin_note("Match_placeTeamsForRestart"); }
