// Stand-ins for the match modules the simulation step, the restart reset and
// the period start call before their own modules exist: body contact,
// stamina and detours, cut-scenes, set pieces and set plays, the services
// the referee and the match flow call, statistics and the match-audio
// engine. Each does the least the core needs. Every call can be noted in a
// trace (tests read the order).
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
// Notes "name arg".
void CoreStandin_noteArg(const char *name, int arg);


// The shoot-out taker whose turn it is (stand-in: shoot-out specialist 1).
PlayerObject *Shootout_currentTaker(int team);

// Player behaviour services the player module calls.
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
// The team's boost setting for computer players (stand-in: on).
int Team_boostSetting(int team);
// Body contact between two players (stand-in: none).
int Contact_resolve(PlayerObject *a, PlayerObject *b, Point3 *points, int effectA, int effectB);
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
void SetPlay_loadScripts(const void *archive);
void SetPlay_init();
void SetPlay_unloadScripts();
void SetPlay_shutdown();
void Training_preStep();
void Match_checkTypeTrigger();

// Referee and match flow: the real modules.
#include "pc/source/match/flow.h"
#include "pc/source/match/referee.h"

// Set plays: a referee decision has nothing to cancel yet (stand-in until
// tracker issue 22).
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
