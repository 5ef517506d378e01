// Stand-in match record; see the header.
#include "pc/source/match/record_standin.h"

#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchstate_standin.h"
#include "pc/source/match/team.h"

#include <cstring>

namespace {

MatchRecord record;

} // namespace

MatchRecord *MatchRecord_get() { return &record; }
MatchTeamRecord *MatchRecord_team(int team) { return &record.teams[team & 1]; }

void MatchRecord_reset()
{
  uint8_t start[2][22];
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 22; i++)
      start[t][i] = record.teams[t].squad[i].startStamina;
  std::memset(&record, 0, sizeof record);
  for (int t = 0; t < 2; t++) {
    int32_t n = Match_settings()->teams[t].squadSize;
    for (int i = 0; i < 22; i++) {
      PlayerData &d = record.teams[t].squad[i];
      d.squadSlot = i;
      d.startStamina = i < n ? start[t][i] : 0;
      d.stamina = d.startStamina;
    }
  }
}

void MatchRecord_addTerritoryTime(int32_t, int, int32_t) {}

void MatchRecord_markUsed(int team, int squad)
{
  const MatchSettings &s = *Match_settings();
  if (squad < 0 || squad >= 22 || s.matchKind == 1 || s.maxSubstitutions == SUBS_UNLIMITED)
    return;
  if (Match_clock()->matchSeconds <= 0 && Match_clock()->periodSeconds <= 0)
    return;
  record.teams[team & 1].squad[squad].entryFlags |= PD_HAS_PLAYED;
}

bool Stats_canComeOn(int team, int squad)
{
  if (squad < 0 || squad >= 22)
    return false;
  return !(record.teams[team & 1].squad[squad].entryFlags & (PD_UNAVAILABLE | PD_HAS_PLAYED));
}

bool Team_mustForfeit(int team)
{
  if (Match_settings()->matchKind == 1)
    return false;
  return (record.teams[team & 1].recordFlags & 1u) || Team_get(team)->playerCount < 7;
}
