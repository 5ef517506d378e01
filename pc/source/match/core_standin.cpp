// Stand-in match modules; see the header.
#include "pc/source/match/core_standin.h"

#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/team.h"
#include "pc/source/match/training.h"
#include "pc/source/players/player.h"

#include <cstdio>
#include <cstdlib>

#include "mosk/cmn/math.h"

namespace {

struct StandinState {
  bool trace = false;
  std::vector<std::string> log;
  bool kickOffPending = false;
  int kickOffTeam = 0;
  RefereeIncident incident = {};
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

void Training_preStep() { CoreStandin_note("Training_preStep"); }
void Match_checkTypeTrigger() { CoreStandin_note("Match_checkTypeTrigger"); }

void Referee_reset()
{
  st.kickOffPending = false;
  CoreStandin_note("Referee_reset");
}

void Referee_startPeriod(int kind) { note("Referee_startPeriod", kind); }

void Referee_makeDecision(int kind, int team)
{
  note("Referee_makeDecision", kind);
  if (kind == 0) {
    st.kickOffPending = true;
    st.kickOffTeam = team;
  }
}

void Referee_endMatchNow() { CoreStandin_note("Referee_endMatchNow"); }

void Referee_step()
{
  CoreStandin_note("Referee_step");
  MatchClock &c = *Match_clock();
  if (c.clockFlags & CLOCK_PERIOD_ENDED)
    return;
  if (c.periodKind == PERIOD_SHOOTOUT) {
    // No kicks are taken yet: the shoot-out is over at once.
    c.clockFlags |= CLOCK_PERIOD_ENDED | CLOCK_PERIOD_OVER | CLOCK_MATCH_DECIDED;
    Event_broadcast(EV_MENU_REQUEST_PAUSE);
    return;
  }
  if (st.kickOffPending) {
    st.kickOffPending = false;
    Match_setPlayPhase(PHASE_OPEN_PLAY, st.kickOffTeam);
    c.clockFlags &= ~(CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF);
  }
  if (c.clockFlags & (CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF))
    return;
  c.tickInSecond += c.clockTicks;
  c.periodSeconds += c.tickInSecond / 60;
  c.matchSeconds += c.tickInSecond / 60;
  c.tickInSecond %= 60;
  if (c.periodSeconds >= c.periodLength) {
    c.clockFlags |= CLOCK_PERIOD_ENDED | CLOCK_PERIOD_OVER;
    // No goals are scored yet, so the stand-in flow calls the result settled
    // at the end of a second half, an extra-time period or free play.
    if (c.periodKind == 1 || c.periodKind == 2 || c.periodKind == 4)
      c.clockFlags |= CLOCK_MATCH_DECIDED;
    Event_broadcast(EV_PERIOD_END);
    Event_broadcast(EV_MENU_REQUEST_PAUSE);
  }
}

void AUDIOCMN_tick() { CoreStandin_note("AUDIOCMN_tick"); }








RefereeIncident *Referee_incident() { return &st.incident; }




// The player services keep no counts now.
void Standin_resetPlayers() {}






int Team_boostSetting(int) { return 1; }
uint32_t FECONTRL_getControllerPad(int32_t slot) { return uint32_t(slot & 0xFF) + 1; }

namespace {
RefereeNote g_refNote;
}

void Referee_setIncident(int kind, PlayerObject *offender, PlayerObject *, const Point3 &, int, int32_t value)
{
  g_refNote = RefereeNote{kind, offender, value, g_refNote.count + 1};
}

const RefereeNote &RefereeStandin_lastIncident() { return g_refNote; }

void Referee_figurePosition(Point3 *out) { *out = Ball_record()->restartPoint; }

// Stand-in until tracker issue 29: the one drill state record of the
// program, zero until a drill writes it.
TrainingState *Training_state()
{
  static TrainingState state;
  return &state;
}
