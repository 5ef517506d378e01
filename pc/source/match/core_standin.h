// Stand-ins for the match modules the simulation step, the restart reset and
// the period start call before their own modules exist: cut-scenes, set
// pieces and set plays, and the
// match-audio engine. Each does the least the core needs. Every call is
// noted in the match's call trace (tests read the order).
#pragma once
#include "pc/source/match/calltrace.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/fixmath.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/tackle.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlayerObject;

// The trace's earlier names, for work begun before it became the match's
// call trace (calltrace.h).
inline void CoreStandin_trace(bool on) { Match_traceOn(on); }
inline const std::vector<std::string> &CoreStandin_traceLog() { return Match_traceLog(); }
inline void CoreStandin_clearTrace() { Match_clearTrace(); }
inline void CoreStandin_note(const char *name) { Match_traceCall(name); }
inline void CoreStandin_noteArg(const char *name, int arg) { Match_traceCallArg(name, arg); }



// Player behaviour services the player module calls.
void Standin_resetPlayers();
// The pad code of a controller slot.
uint32_t FECONTRL_getControllerPad(int32_t slot);

int CutScene_state();  // 8 while a scene plays
void CutScene_runClock(int32_t elapsed);
void CutScene_update();
void CutScene_init();
void CutScene_end(int how);

// Training: the real modules.
#include "pc/source/match/matchtype.h"
#include "pc/source/match/training.h"
#include "pc/source/match/trainref.h"

// Referee and match flow: the real modules.
#include "pc/source/match/flow.h"
#include "pc/source/match/referee.h"


// Audio.
void AUDIOCMN_tick();
