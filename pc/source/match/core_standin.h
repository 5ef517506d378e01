// Stand-ins for the match modules the simulation step, the restart reset and
// the period start call before their own modules exist: body contact,
// stamina and detours, cut-scenes, set pieces and set plays, the referee and
// match flow, statistics and the match-audio engine. Each does the
// least the core needs; the referee stand-in runs the clock and ends each
// period when its length has run, so that a session can finish. Every call
// can be noted in a trace (tests read the order).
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
// The referee's current incident: a card level and its offender.
struct RefereeIncident {
  int32_t cardLevel;
  PlayerObject *offender;
};
RefereeIncident *Referee_incident();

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

// Referee and match flow. The stand-in flow: the kick-off decision puts the
// ball in play at the next step; the clock runs in open play; when the
// period's length has run the period ends (a second half, a free-play period
// or a shoot-out also decides the match) and the pause menu is requested.
void Referee_step();
void Referee_reset();
void Referee_startPeriod(int kind);
void Referee_makeDecision(int kind, int team);
void Referee_endMatchNow();
// Notes an incident for the referee's decision (stand-in: kept for tests).
struct RefereeNote {
  int kind;
  PlayerObject *offender;
  int32_t value;
  int count;
};
void Referee_setIncident(int kind, PlayerObject *offender, PlayerObject *victim, const Point3 &at, int arg,
                         int32_t value);
const RefereeNote &RefereeStandin_lastIncident();

// Statistics, audio.
void Stats_step();
void Stats_reset();
void AUDIOCMN_tick();
