// Stand-ins for the match modules the simulation step, the restart reset and
// the period start call before their own modules exist: teams, formations,
// team AI, human control, the animation controller and motion pool, player
// objects, cut-scenes, set pieces and set plays, the referee and match flow,
// statistics, the match record and the match-audio engine. Each does the
// least the core needs; the referee stand-in runs the clock and ends each
// period when its length has run, so that a session can finish. Every call
// can be noted in a trace (tests read the order).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PlayerObject;

// Trace of the stand-in calls; off by default.
void CoreStandin_trace(bool on);
const std::vector<std::string> &CoreStandin_traceLog();
void CoreStandin_clearTrace();
void CoreStandin_note(const char *name);

// Teams and their players.
void Team_updateStamina(int team);
void Team_stepSecondPass(int team);
void Team_updateTacticalLevel(int team);
void Team_stepTactics(int team);
void Team_stepPlayers(int team);
void Team_assignRestartControl(int team);
void Team_assignRestartRoles(int team);
void Team_clearOffsidePositions(int team);
void Team_setRepositioning(int team, int on);
void Team_takeEnd(int team, int end, int phase);
void Team_refreshPeriodData(int team);
void Team_initForMatch(int team, int players);
void Team_initPlayers();
void Formation_init();
void Formation_mirrorZones();
void Attr_refreshTeam(int team, int updateStamina);

// Team AI and human control.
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
void Zone_reset();
// The zone module's loader of a named tactics block (name, buffer, size) ->
// bytes read; kept for the zone module, which nothing in it calls yet.
using ZoneLoaderFn = int32_t (*)(const char *name, void *buffer, int32_t size);
void Zone_setCallback(ZoneLoaderFn fn);
ZoneLoaderFn ZoneStandin_callback();
void Kick_initAnimations();
void Keeper_resetAll();
void PlayerPair_reset();
void Player_preStep();
void Player_initReciprocals();
void Player_initModule();

// Animation: the controller's clock (the set-up, the shutdown and the motion
// pool are the real ones), and the kick module's ball release.
void Animate_tick(int32_t elapsed);
void Kick_contactCallback(void *controller);

// Cut-scenes (presentation).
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

// Referee and match flow. The stand-in flow: the kick-off decision puts the
// ball in play at the next step; the clock runs in open play; when the
// period's length has run the period ends (a second half, a free-play period
// or a shoot-out also decides the match) and the pause menu is requested.
void Referee_step();
void Referee_reset();
void Referee_startPeriod(int kind);
void Referee_makeDecision(int kind, int team);
void Referee_endMatchNow();

// Statistics, match record, audio.
void Stats_step();
void Stats_reset();
void MatchRecord_reset();
void MatchRecord_addTerritoryTime(int32_t ticks, int team, int32_t ballZ);
void AUDIOCMN_tick();
