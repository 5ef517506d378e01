// The in-match set pieces; see the header.
#include "pc/source/be/besc30.h"

#include "pc/source/be/besc01.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fesc04.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t s_side;
TeamSetup s_data;  // the side's exported team data (squad indexes)

MatchSettingsTeam &part() { return Match_settings()->teams[s_side & 1]; }

uint16_t idOfSquad(int squad)
{
  const PlayerInfo *p = squad >= 0 && squad < SQUAD_MAX ? part().players[squad] : nullptr;
  return p ? p->id : 0;
}

// A player's index among the first 18 squad entries, -1 when absent.
int squadOfId(uint16_t id)
{
  for (int i = 0; i < MATCH_SQUAD && id; i++)
    if (part().players[i] && part().players[i]->id == id)
      return i;
  return -1;
}

} // namespace

void besc30_load(TeamInfo *team, TeamSetup *setup)
{
  s_side = FEmenuTeam & 1;
  if (part().teamInfo)
    std::memcpy(team, part().teamInfo, sizeof *team);
  for (int i = 0; i < 3; i++) {
    team->setPlay[i] = uint8_t(std::clamp(int(part().freeKickRoutines[i]), 0, 5));
    team->setPlay[3 + i] = uint8_t(std::clamp(int(part().cornerRoutines[i]), 0, 5));
  }
  uint8_t bytes[TEAM_SETUP_BYTES];
  Team_exportTeamData(bytes, s_side);
  MatchTeamData_read(bytes, &s_data);
  // The screen works on player ids: preset 0's slots and the roles.
  *setup = s_data;
  for (TacticSlot &slot : setup->presets[0].slots)
    if (slot.used == 1)
      slot.squad = idOfSquad(slot.squad);
  for (uint16_t &role : setup->specialists)
    role = role < SQUAD_MAX ? idOfSquad(role) : 0;
}

int besc30_player(uint16_t id, PlayerInfo *out)
{
  const int s = besc01_findSquadIndex(s_side, id);
  if (s < 0)
    return 0;
  std::memcpy(out, part().players[s], sizeof *out);
  return 1;
}

void besc30_commit(const TeamInfo &team, const TeamSetup &setup)
{
  for (int r = 0; r < 9; r++) {
    const int s = squadOfId(setup.specialists[r]);
    // a holder the screen did not show keeps his entry
    if (s >= 0)
      s_data.specialists[r] = uint16_t(s);
  }
  for (int i = 0; i < 3; i++) {
    part().freeKickRoutines[i] = team.setPlay[i];
    part().cornerRoutines[i] = team.setPlay[3 + i];
  }
  Team_loadTactics(&s_data, s_side);
}

namespace {
const Fesc04Source kMatchSource = {"OV30data", besc30_load, besc30_player, besc30_commit, nullptr, nullptr};
} // namespace

int32_t OV30_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return fesc04_handle(&kMatchSource, screen, message, argument);
}
