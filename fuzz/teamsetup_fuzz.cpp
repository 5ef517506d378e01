// Team set-ups come from save files and from other machines: any 416 bytes,
// with any squad size, players on the pitch and empty squad places, either
// give a line-up in which every player on the pitch is a distinct squad
// player with his records, or a refusal, and never touch memory outside the
// team tables.
//
// Input: squad size, players on the pitch, three bytes of empty-place bits,
// one byte choosing a player to send off, then the set-up (zero-padded).
#include "fuzz/fuzz_teams.h"
#include "mosk/pc/sys.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int quiet(const char *, ...) { return 0; }

void check(bool ok)
{
  if (!ok)
    std::abort();
}

// The line-up of a team that was not refused.
void checkTeam(int team)
{
  const TeamRecord &t = *Team_get(team);
  const MatchSettingsTeam &part = Match_settings()->teams[team];
  check(t.playerCount >= 0 && t.playerCount <= 11);
  bool seen[SQUAD_MAX] = {};
  for (int i = 0; i < t.playerCount; i++) {
    const PlayerObject *p = t.players[i];
    check(p->squadIndex >= 0 && p->squadIndex < part.squadSize);
    check(p->squadMember && p->squadMember == part.players[p->squadIndex]);
    check(!seen[p->squadIndex]);
    seen[p->squadIndex] = true;
    check(p->formationSlot >= 0 && p->formationSlot < 16);
  }
  // A team with players has its set-piece takers in the squad.
  for (int r = 0; r < 9 && t.playerCount > 0; r++)
    check(t.teamData.specialists[r] == SQUAD_NONE || t.teamData.specialists[r] < part.squadSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool started = false;
  if (!started) {
    SYS_errorhook = quiet;
    started = true;
  }
  if (size < 6)
    return 0;
  Match_resetStandinState();
  if (!FUZZ_setTeams())
    return 0;
  MatchSettingsTeam &part = Match_settings()->teams[0];
  part.squadSize = data[0] % 24;
  part.playersOnPitch = data[1] % 13;
  const uint32_t empty = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16;
  for (int s = 0; s < SQUAD_MAX; s++)
    if (empty & (1u << s))
      part.players[s] = nullptr;
  const int sendOff = data[5] % 12;
  uint8_t bytes[TEAM_SETUP_BYTES] = {};
  std::memcpy(bytes, data + 6, size - 6 < sizeof bytes ? size - 6 : sizeof bytes);
  MatchTeamData_read(bytes, &part.setup);

  // The check alone: accepted with every preset seating the pitch, or refused.
  MatchTeamData copy = part.setup;
  const char *why = nullptr;
  const int n = part.playersOnPitch;
  if (Team_validateSetup(&copy, part, n, &why)) {
    for (const TacticPreset &p : copy.presets) {
      int used = 0;
      for (const TacticSlot &s : p.slots)
        used += s.used;
      check(used >= n && Formation_shapesValid(p.lineShapes));
    }
  } else {
    check(why != nullptr);
  }

  // Through the match's own set-up, then a sending-off and a restart.
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  Match_resetForRestart(1);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
  checkTeam(0);
  checkTeam(1);
  Team_removePlayer(0, sendOff);
  checkTeam(0);
  Match_setPlayPhase(PHASE_FREE_KICK, 1);
  Match_setPlayPhase(PHASE_CORNER, 0);
  Match_shutdown();
  return 0;
}
