// Stand-in match modules; see the header.
#include "pc/source/match/core_standin.h"

#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/team_standin.h"

#include <cstdio>

namespace {

struct StandinState {
  bool trace = false;
  std::vector<std::string> log;
  bool kickOffPending = false;
  int kickOffTeam = 0;
  ControlReadButtonsFn readButtons = nullptr;
  ZoneLoaderFn zoneLoader = nullptr;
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

void Team_updateStamina(int team) { note("Team_updateStamina", team); }
void Team_stepSecondPass(int team) { note("Team_stepSecondPass", team); }
void Team_updateTacticalLevel(int team) { note("Team_updateTacticalLevel", team); }
void Team_stepTactics(int team) { note("Team_stepTactics", team); }
void Team_stepPlayers(int team) { note("Team_stepPlayers", team); }
void Team_assignRestartControl(int team) { note("Team_assignRestartControl", team); }
void Team_assignRestartRoles(int team) { note("Team_assignRestartRoles", team); }
void Team_clearOffsidePositions(int team) { note("Team_clearOffsidePositions", team); }
void Team_setRepositioning(int team, int) { note("Team_setRepositioning", team); }
void Team_takeEnd(int team, int end, int)
{
  Team_get(team)->end = end;
  note("Team_takeEnd", team);
}
void Team_refreshPeriodData(int team) { note("Team_refreshPeriodData", team); }
void Team_initForMatch(int team, int) { note("Team_initForMatch", team); }
void Team_initPlayers() { CoreStandin_note("Team_initPlayers"); }
void Formation_init() { CoreStandin_note("Formation_init"); }
void Formation_mirrorZones() { CoreStandin_note("Formation_mirrorZones"); }
void Attr_refreshTeam(int team, int) { note("Attr_refreshTeam", team); }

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
void Keeper_resetAll() { CoreStandin_note("Keeper_resetAll"); }
void PlayerPair_reset() { CoreStandin_note("PlayerPair_reset"); }
void Player_preStep() { CoreStandin_note("Player_preStep"); }
void Player_initReciprocals() { CoreStandin_note("Player_initReciprocals"); }
void Player_initModule() { CoreStandin_note("Player_initModule"); }

void Animate_tick(int32_t) { CoreStandin_note("Animate_tick"); }
void Kick_contactCallback(void *) { CoreStandin_note("Kick_contactCallback"); }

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

void Stats_step() { CoreStandin_note("Stats_step"); }
void Stats_reset() { CoreStandin_note("Stats_reset"); }
void MatchRecord_reset() { CoreStandin_note("MatchRecord_reset"); }
void MatchRecord_addTerritoryTime(int32_t, int, int32_t) { CoreStandin_note("MatchRecord_addTerritoryTime"); }
void AUDIOCMN_tick() { CoreStandin_note("AUDIOCMN_tick"); }
