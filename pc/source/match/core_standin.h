// Stand-ins for the match modules the simulation step, the restart reset and
// the period start call before their own modules exist: player attributes,
// team AI and zones, human control, player actions, goalkeepers, the
// animation clock, cut-scenes, set pieces and set plays, the services the
// referee and the match flow call, statistics and the match-audio engine.
// Each does the least the core needs. Every call can be noted in a trace
// (tests read the order).
#pragma once
#include "pc/source/match/fixmath.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/tackle.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlayerObject;

// Trace of the stand-in calls; off by default.
void CoreStandin_trace(bool on);
const std::vector<std::string> &CoreStandin_traceLog();
void CoreStandin_clearTrace();
void CoreStandin_note(const char *name);


// Team AI and human control. The team-AI passes do nothing; the attack
// assessment answers 1 while the team owns the ball.
int TeamAi_assessAttack(int team);
void TeamAi_assignAttackRoles(int team);
void TeamAi_loadAttackLimits(int team);
void TeamAi_countAroundBall(int team);
void TeamAi_updateDefensiveLine(int team);
void TeamAi_runManoeuvre(int team);
void TeamAi_clearMarking(int team);
void TeamAi_updateShape(int phase, int arg);
void TeamAi_updateBallThirds(int32_t ticks);
void TeamAi_endManoeuvre(int team);
void TeamAi_clearSetPieceTakers(int team);
void TeamAi_resetShape();
void Ai_resetOnBallPlan();
void Ai_countDownOnBallPlan(int32_t ticks);
void Control_updateAll();
void Control_initSlots();
// The host callbacks of human control: a controller slot's button word and
// its analogue stick (null: none). A null argument keeps the current one.
using ControlReadButtonsFn = uint32_t (*)(int slot);
using ControlReadStickFn = int (*)(int slot, int32_t *x, int32_t *y);
void Control_setReadButtonsCallback(ControlReadButtonsFn fn);
void Control_setReadStickCallback(ControlReadStickFn fn);
ControlReadButtonsFn ControlStandin_readButtons();
// A human controller: its slot, the player it steers and its stick.
struct HumanControl {
  int32_t slot;
  PlayerObject *player;
  int32_t stickX, stickZ;  // the stick direction words: -1, 0 or 1
  uint32_t buttons;
  int32_t analogue;        // 1: the stick below is an analogue one
  int32_t magnitude;       // 16.16, 0..1
  int32_t angle;
};
void Control_resetInput(HumanControl *control);
// Zones: a home point per formation slot and end (x by the slot's place in
// its line, z by the line, mirrored for end 1, in the own half before a
// kick-off); the team's zone records are counted, not built.
void Zone_positionFor(int phase, PlayerObject *player, Point3 *out, int arg, int mode);
void Zone_assignSlots(int team, int preset);
void Zone_buildTeam(int team, int preset);
void Zone_mirror(int team, int record, int grid);
int ZoneStandin_mirrorCount(int team);
void Zone_reset();
// The zone module's loader of a named tactics block (name, buffer, size) ->
// bytes read; kept for the zone module, which nothing in it calls yet.
using ZoneLoaderFn = int32_t (*)(const char *name, void *buffer, int32_t size);
void Zone_setCallback(ZoneLoaderFn fn);
ZoneLoaderFn ZoneStandin_callback();
void Kick_initAnimations();
void Keeper_resetAll();
// A support-run target between two opponents (stand-in: straight ahead of
// the player by the reach, towards the opponents' goal).
void Ai_runBetween(const PlayerObject *player, const PlayerObject *a, const PlayerObject *b, int32_t reach,
                   Point3 *out);
// Player actions: the action code is stored with the state it clears
// (stand-in: no handlers but the restart takers' of codes 384 and 386-391,
// who report play resumed 30 ticks after the restart is set up; a locked
// player keeps his action; a goalkeeper asked to play guards his goal, 512).
void Player_setAction(PlayerObject *player, int action, int runNow, int force, int32_t arg1, int32_t arg2);
void Player_updateKeeper(PlayerObject *player);
struct KickController;
void Kick_cancel(KickController *kick);
void Keeper_clearTeamWords(int team);
// Toggles the team's alternation bit and answers it.
bool Keeper_toggleAlternation(int team);
// The shoot-out taker whose turn it is (stand-in: shoot-out specialist 1).
PlayerObject *Shootout_currentTaker(int team);

// The kick module's ball release.
void Kick_contactCallback(void *controller);

// Player behaviour services the player module calls.
// Length of the current animation in whole frames.
int32_t Player_currentAnimLength(const PlayerObject *player);
int32_t Player_currentAnimId(const PlayerObject *player);
// A goalkeeper gave the ball up (stand-in: nothing).
void Keeper_afterRelease(PlayerObject *keeper);
// Pushes a player hit by the ball (stand-in: counts the calls).
int Contact_applyImpulse(PlayerObject *player, int kind, int32_t heading, int32_t height);

// Impulses recorded by the stand-in (tests).
struct ImpulseRecord {
  const PlayerObject *player;
  int kind;
  int32_t heading, height;
};
int Standin_impulseCount();
const ImpulseRecord &Standin_lastImpulse();
void Standin_resetPlayers();
// The new stamina 0..100 (stand-in: one point less for every 300 ticks of
// boosting).
int32_t Player_computeStamina(PlayerObject *player);
// A detour around players on the way (stand-in: never).
int Player_detourPlayers(PlayerObject *player, Point3 *point);
PlayerObject *TeamAi_getChallenger(int team);
void TeamAi_releaseMark(PlayerObject *player);
// Kick requests: bound to the player; fired when the animation root is
// within 38 of the ball (stand-in: counted, the ball not launched).
void Kick_init(KickController *kick, PlayerObject *player);
int Kick_fire(KickController *kick);
int KickStandin_fireCount();
// The stick of a human controller: 1 for an analogue stick, with its
// magnitude (16.16) and angle.
int Control_stickPolar(const HumanControl *control, int32_t *magnitude, int32_t *angle);
// The team's boost setting for computer players (stand-in: on).
int Team_boostSetting(int team);
// Whether a goalkeeper may use his hands at a point (stand-in: inside the
// penalty area at his end).
int Keeper_mayHandleAt(const PlayerObject *player, const Point3 &point);
// Whether the goalkeeper is not barred from his hands (stand-in: he is not).
int Keeper_mayHandle(const PlayerObject *player);
// Body contact between two players (stand-in: none) and the controller's
// force feedback (stand-in: none sent).
int Contact_resolve(PlayerObject *a, PlayerObject *b, Point3 *points, int effectA, int effectB);
int Control_sendFeedback(HumanControl *control, int effect, int32_t direction, int32_t amount);
// The pad code of a controller slot.
uint32_t FECONTRL_getControllerPad(int32_t slot);

int CutScene_state();  // 8 while a scene plays
void CutScene_runClock(int32_t elapsed);
void CutScene_update();
void CutScene_init();
void CutScene_end(int how);

// Set pieces, set plays and training.
void SetPiece_stepAimPoint();
void SetPiece_forgetReceiver();
void SetPlay_tick();
void SetPlay_tickAll();
void SetPlay_stopAll();
void SetPlay_remapAnimations();
void SetPlay_loadScripts(const void *archive);
void SetPlay_init();
void SetPlay_unloadScripts();
void SetPlay_shutdown();
void Training_preStep();
void Match_checkTypeTrigger();

// Referee and match flow: the real modules.
#include "pc/source/match/flow.h"
#include "pc/source/match/referee.h"

// Services the referee and the flow call. Team AI: no restart preparation;
// an attack is worth playing on while the fouled team has the ball. Human
// control: no controller is handed on. Goalkeepers may pick the ball up
// inside their own penalty area while their team's handling bit is set
// (set at every reset); until tracker issue 24. Set plays: nothing to
// cancel; until tracker issue 22.
void TeamAi_prepareRestart(int team);
int TeamAi_advantageWorthwhile(int team);
void Control_assignAllNearestToBall();
void Control_giveNearestToBall(PlayerObject *player);
int Keeper_mayPickUp(const PlayerObject *player);
void Keeper_setHandlingAllowed(PlayerObject *player, int value);
void SetPlay_onRefereeDecision();
// The shoot-out (stand-in until tracker issue 22): its decision handler ends
// the match at once with the team that kicks first as the winner; the team to
// kick and the shoot-out scores answer that team and 0.
void Referee_onShootoutDecision(int kind, int team);
int Shootout_teamToKick();
int Shootout_score(int team);
// Training (stand-in until tracker issue 29): no drills run; the training
// decision handler and referee step do nothing.
void Referee_onTrainingDecision(int kind, int team);
void Referee_stepTraining();
void Training_takeRestart();
bool Training_drillRestartFlag();
void Training_setDrillRestartFlag(bool on);
void Match_startTypeRound();
void Match_placeTeamsForRestart();

// Statistics, audio.
void Stats_step();
void Stats_reset();
void AUDIOCMN_tick();
