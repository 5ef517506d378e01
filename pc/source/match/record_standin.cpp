// Stand-in match record; see the header.
#include "pc/source/match/record_standin.h"

#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchstate_standin.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstring>

namespace {

// Holds a match record without shoot-out state and keeps its scores, logs, counters and player
// flags up to date. Goals and cards go through putEntry into raw four-byte log entries, and fouls
// and offences are counted from the referee's current incident. MatchRecord_applyCard,
// MatchRecord_markUsed and MatchRecord_awardMatch set flags that Stats_canComeOn and
// Team_mustForfeit later read. Those flags last until MatchRecord_reset, which keeps the start
// stamina alone.
MatchRecord record;

} // namespace

MatchRecord *MatchRecord_get() { return &record; }
MatchTeamRecord *MatchRecord_team(int team) { return &record.teams[team & 1]; }

void MatchRecord_reset()
{
  // Saved before the memset, which would otherwise lose it.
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
      // Entries at or past the squad size get 0, so stamina left from a larger squad does not
      // carry over.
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
  // A player taken off before either clock has moved is not marked and may return.
  if (Match_clock()->matchSeconds <= 0 && Match_clock()->periodSeconds <= 0)
    return;
  record.teams[team & 1].squad[squad].entryFlags |= PD_HAS_PLAYED;
}

bool Stats_canComeOn(int team, int squad)
{
  if (squad < 0 || squad >= 22)
    return false;
  // Either flag alone bars the player: sent off or otherwise unavailable, or already used.
  return !(record.teams[team & 1].squad[squad].entryFlags & (PD_UNAVAILABLE | PD_HAS_PLAYED));
}

bool Team_mustForfeit(int team)
{
  if (Match_settings()->matchKind == 1)
    return false;
  // Bit 0 is the flag that MatchRecord_awardMatch sets; without it, a team of six or fewer
  // forfeits.
  return (record.teams[team & 1].recordFlags & 1u) || Team_get(team)->playerCount < 7;
}

namespace {

void putEntry(uint8_t (*log)[4], int32_t *count, int cap, uint8_t flags, int squad, int32_t time)
{
  if (*count >= cap) {
    // For the card log this moves 19 entries of four bytes, 76 in all, over the oldest one and
    // frees the last place.
    std::memmove(log[0], log[1], size_t(cap - 1) * 4);
    *count = cap - 1;
  }
  // Limited to what two bytes can hold. A time of 300 is 0x012C and is stored as 0x2C, then 0x01.
  const uint16_t t = uint16_t(time < 0 ? 0 : time > 0xFFFF ? 0xFFFF : time);
  uint8_t *e = log[(*count)++];
  e[0] = flags;
  e[1] = uint8_t(squad);
  e[2] = uint8_t(t);
  e[3] = uint8_t(t >> 8);
}

bool shootoutScoring() { return Match_settings()->matchKind == 3 || Match_clock()->periodKind == PERIOD_SHOOTOUT; }

PlayerData *entryOf(const PlayerObject *p)
{
  // Null tells the counting functions to leave the record alone.
  if (!p || !p->team || p->squadIndex < 0 || p->squadIndex >= 22)
    return nullptr;
  return &record.teams[p->team->index & 1].squad[p->squadIndex];
}

} // namespace

void MatchRecord_addGoal(int team, int pitchSlot, int ownGoal, int penalty, int32_t time)
{
  team &= 1;
  const bool shootout = shootoutScoring();
  // An own goal counts for the opponents, yet the flags and the player's tally below keep the
  // scorer's own team.
  if (!shootout)
    record.score[ownGoal ? 1 - team : team]++;
  const int squad = Team_squadSlotAt(team, pitchSlot);
  // A penalty by team 1 outside a shoot-out gives 1 + 4 = 5.
  const uint8_t flags = uint8_t(team | (ownGoal ? 2 : 0) | (penalty ? 4 : 0) |
                                (Match_clock()->periodKind == PERIOD_SHOOTOUT ? 8 : 0));
  putEntry(record.goalLog, &record.goalCount, 80, flags, squad, time);
  // Shoot-out kicks and players without a valid squad slot are logged above but not added to a
  // player's goals.
  if (!shootout && squad >= 0 && squad < 22) {
    PlayerData &d = record.teams[team].squad[squad];
    if (ownGoal)
      d.ownGoals++;
    else
      d.goals++;
  }
}

void MatchRecord_addCard(int team, int pitchSlot, int red, int32_t time)
{
  team &= 1;
  record.teams[team].cards++;
  putEntry(record.cardLog, &record.cardCount, 20, uint8_t(team | (red ? 2 : 0)), Team_squadSlotAt(team, pitchSlot),
           time);
}

void MatchRecord_applyCard(int team, int squad, int level)
{
  if (squad < 0 || squad >= 22)
    return;
  PlayerData &d = record.teams[team & 1].squad[squad];
  // An unbooked player at level 1 stops in this branch, so level 1 reaches the next one only as a
  // second booking.
  if (level == 1 && !(d.entryFlags & PD_BOOKED)) {
    d.entryFlags = uint8_t((d.entryFlags | PD_BOOKED) & ~PD_BOOKING_MARK);
  } else if (level == 1 || level == 2) {
    // A second booking gives up the booked flag, while a direct sending-off keeps it.
    if (level == 1)
      d.entryFlags &= uint8_t(~PD_BOOKED);
    d.entryFlags |= PD_SENT_OFF | PD_UNAVAILABLE;
  }
}

void MatchRecord_countFoul()
{
  const RefereeIncident &inc = *Referee_incident();
  PlayerData *o = entryOf(inc.offender), *v = entryOf(inc.victim);
  // A foul needs both players; with one missing, neither the players' counts nor the team's
  // change.
  if (!o || !v)
    return;
  o->foulsCommitted++;
  v->foulsSuffered++;
  record.teams[inc.offender->team->index & 1].fouls++;
}

void MatchRecord_countOffence()
{
  const RefereeIncident &inc = *Referee_incident();
  PlayerData *o = entryOf(inc.offender);
  if (!o)
    return;
  o->offences++;
  record.teams[inc.offender->team->index & 1].offsides++;
}

void MatchRecord_awardMatch(int team)
{
  team &= 1;
  record.score[team] = 0;
  record.score[1 - team] = 2;
  // The log is emptied by its count, and the loop below clears the players' goals to agree with
  // it. Cards stay.
  record.goalCount = 0;
  record.teams[team].recordFlags |= 1u;
  for (MatchTeamRecord &t : record.teams)
    for (PlayerData &d : t.squad)
      d.goals = d.ownGoals = 0;
}
