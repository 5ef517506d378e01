// Stand-ins for the match modules the simulation step, the restart reset and
// the period start call before their own modules exist: cut-scenes, set
// pieces and set plays, the referee and match flow, statistics and the
// match-audio engine. Each does the
// least the core needs; the referee stand-in runs the clock and ends each
// period when its length has run, so that a session can finish. Every call
// can be noted in a trace (tests read the order).
#pragma once
#include "pc/source/match/setplay.h"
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


// The referee's current incident: a card level and its offender.
struct RefereeIncident {
  int32_t cardLevel;
  PlayerObject *offender;
  PlayerObject *victim;
};
RefereeIncident *Referee_incident();

// Player behaviour services the player module calls.
void Standin_resetPlayers();
// The team's boost setting for computer players (stand-in: on).
int Team_boostSetting(int team);
// The pad code of a controller slot.
uint32_t FECONTRL_getControllerPad(int32_t slot);

int CutScene_state();  // 8 while a scene plays
void CutScene_runClock(int32_t elapsed);
void CutScene_update();
void CutScene_init();
void CutScene_end(int how);

// Training.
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
// Where the referee figure stands (stand-in until tracker issue 21: the
// ball's restart point).
void Referee_figurePosition(Point3 *out);

// Audio.
void AUDIOCMN_tick();
