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
void CoreStandin_noteArg(const char *name, int arg) { note(name, arg); }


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
void SetPlay_loadScripts(const void *) { CoreStandin_note("SetPlay_loadScripts"); }
void SetPlay_init() { CoreStandin_note("SetPlay_init"); }
void SetPlay_unloadScripts() { CoreStandin_note("SetPlay_unloadScripts"); }
void SetPlay_shutdown() { CoreStandin_note("SetPlay_shutdown"); }
void Training_preStep() { CoreStandin_note("Training_preStep"); }
void Match_checkTypeTrigger() { CoreStandin_note("Match_checkTypeTrigger"); }

void Stats_step() { CoreStandin_note("Stats_step"); }
void Stats_reset() { CoreStandin_note("Stats_reset"); }
void AUDIOCMN_tick() { CoreStandin_note("AUDIOCMN_tick"); }








PlayerObject *Shootout_currentTaker(int team) { return Team_getSpecialist(team, 4); }


namespace {

struct PlayerServices {
  int impulses;
  ImpulseRecord last;
};
PlayerServices ps;

} // namespace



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






int Team_boostSetting(int) { return 1; }
uint32_t FECONTRL_getControllerPad(int32_t slot) { return uint32_t(slot & 0xFF) + 1; }


int Contact_resolve(PlayerObject *, PlayerObject *, Point3 *, int, int) { return 0; }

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
