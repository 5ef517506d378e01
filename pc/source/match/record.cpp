// The match record; see the header.
#include "pc/source/match/record.h"

#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds the one match record, updates it as goals, cards, fouls and territory time are reported,
// and writes it out in a fixed byte layout that can be hashed. Goals and cards go through a shared
// capped log, while the counters sit in the team and squad entries. MatchRecord_addCard counts and
// logs a card but leaves the player's flags alone; MatchRecord_applyCard sets the flags that
// Stats_canComeOn reads. MatchRecord_reset carries only the start stamina over, so that value has
// to be in the record before it runs.
MatchRecord record;

// A match of kind 3 scores as a shoot-out whatever period the clock shows.
bool shootoutScoring()
{
  return Match_settings()->matchKind == 3 || Match_clock()->periodKind == PERIOD_SHOOTOUT;
}

// Appends to a log of cap entries; a full log drops its oldest entry.
void append(RecordLogEntry *log, int32_t *count, int cap, uint8_t flags, int squad, int32_t time)
{
  if (*count < 0)
    *count = 0;
  if (*count >= cap) {
    // With 20 of 20 entries used, 19 move down one place, the count drops to 19 and the new entry
    // lands at index 19, so the log is full again.
    std::memmove(log, log + 1, size_t(cap - 1) * sizeof *log);
    *count = cap - 1;
  }
  // The time is limited to 0..65535 to fit its 16 bits, so a long time sticks at the top instead
  // of wrapping. A squad slot of -1 is stored as 255.
  log[(*count)++] = RecordLogEntry{flags, uint8_t(squad), uint16_t(std::clamp<int32_t>(time, 0, 0xFFFF))};
}

PlayerData *entryOf(const PlayerObject *p)
{
  // Callers take null to mean that there is nobody to count for; the range check keeps the index
  // inside the squad array.
  if (!p || !p->team || p->squadIndex < 0 || p->squadIndex >= SQUAD_MAX)
    return nullptr;
  return &record.teams[p->team->index & 1].squad[p->squadIndex];
}

// Little-endian writer over the stored form.
struct Writer {
  std::span<uint8_t> out;
  size_t at = 0;
  void u8(uint8_t v) { out[at++] = v; }
  void u16(uint16_t v)
  {
    // Splitting by shifts makes the bytes the same whatever the machine's byte order.
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v)
  {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
};

// The squad slot of a shoot-out kicker's name in his team part, -1 none.
int32_t nameSlot(int team, const PlayerInfo *name)
{
  if (!name)
    return -1;
  const MatchSettingsTeam &part = Match_settings()->teams[team];
  // Compares pointers, not the text of names, so the kicker must point at the same PlayerInfo as
  // the settings do.
  for (int i = 0; i < SQUAD_MAX; i++)
    if (part.players[i] == name)
      return i;
  return -1;
}

} // namespace

MatchRecord *MatchRecord_get() { return &record; }
MatchTeamRecord *MatchRecord_team(int team) { return &record.teams[team & 1]; }

void MatchRecord_reset()
{
  // Copied out first because the assignment below wipes the whole record, shoot-out included.
  uint8_t start[2][SQUAD_MAX];
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < SQUAD_MAX; i++)
      start[t][i] = record.teams[t].squad[i].startStamina;
  record = MatchRecord{};
  for (int t = 0; t < 2; t++) {
    const int32_t n = Match_settings()->teams[t].squadSize;
    for (int i = 0; i < SQUAD_MAX; i++) {
      PlayerData &d = record.teams[t].squad[i];
      d.squadSlot = i;
      // With a squad size of 16, entries 0 to 15 keep their stamina and 16 to 21 get 0.
      d.startStamina = i < n ? start[t][i] : 0;
      d.stamina = d.startStamina;
    }
  }
}

void MatchRecord_addCard(int team, int pitchSlot, int red, int32_t time)
{
  team &= 1;
  record.teams[team].cards++;
  // The team is bit 0 and red is bit 1, so a red card for team 1 is logged as 3.
  append(record.cardLog, &record.cardCount, CARD_LOG_MAX, uint8_t(team | (red ? CARD_RED : 0)),
         Team_squadSlotAt(team, pitchSlot), time);
}

void MatchRecord_addGoal(int team, int pitchSlot, int ownGoal, int penalty, int32_t time)
{
  team &= 1;
  const bool shootout = shootoutScoring();
  // An own goal by team 0 raises score[1], while the log entry and the player's count below stay
  // with team 0.
  if (!shootout)
    record.score[ownGoal ? 1 - team : team]++;
  const int squad = Team_squadSlotAt(team, pitchSlot);
  const uint8_t flags = uint8_t(team | (ownGoal ? GOAL_OWN : 0) | (penalty ? GOAL_PENALTY : 0) |
                                (Match_clock()->periodKind == PERIOD_SHOOTOUT ? GOAL_SHOOTOUT : 0));
  // Logged before the squad slot is checked, so a goal whose player cannot be resolved still
  // appears in the log.
  append(record.goalLog, &record.goalCount, GOAL_LOG_MAX, flags, squad, time);
  if (shootout || squad < 0 || squad >= SQUAD_MAX)
    return;
  PlayerData &d = record.teams[team].squad[squad];
  if (ownGoal)
    d.ownGoals++;
  else
    d.goals++;
}

void MatchRecord_countFoul()
{
  const RefereeIncident &inc = *Referee_incident();
  PlayerData *o = entryOf(inc.offender), *v = entryOf(inc.victim);
  // Both players must resolve before anything is counted, which keeps fouls committed, fouls
  // suffered and the team total in step.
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

void MatchRecord_addTerritoryTime(int32_t ticks, int team, int32_t ballZ)
{
  // Team 2, meaning no possession, drops out here.
  if (team < 0 || team > 1 || Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  MatchTeamRecord &t = record.teams[team];
  // A length of 5664 gives a band of 944; a ball at exactly 944 still counts as the middle.
  const int32_t band = Pitch_geometry()->length / 6;
  if (ballZ > band || ballZ < -band) {
    const bool ownHalf = Team_get(team)->end == 0 ? ballZ < 0 : ballZ > 0;
    (ownHalf ? t.defendingTicks : t.attackingTicks) += ticks;
  } else {
    t.middleTicks += ticks;
  }
}

void MatchRecord_applyCard(int team, int squad, int level)
{
  if (squad < 0 || squad >= SQUAD_MAX)
    return;
  PlayerData &d = record.teams[team & 1].squad[squad];
  if (level == 1 && !(d.entryFlags & PD_BOOKED)) {
    // The first booking turns flags 0x04 into 0x02: booked, with the mark gone.
    d.entryFlags = uint8_t((d.entryFlags | PD_BOOKED) & ~PD_BOOKING_MARK);
  } else if (level == 1) {
    // The second booking turns 0x02 into 0x28, sent off and unavailable, so the booked flag no
    // longer stands beside a sending-off.
    d.entryFlags = uint8_t((d.entryFlags & ~PD_BOOKED) | PD_SENT_OFF | PD_UNAVAILABLE);
  } else if (level == 2) {
    // A direct sending-off leaves an earlier booking in place.
    d.entryFlags |= PD_SENT_OFF | PD_UNAVAILABLE;
  }
}

void MatchRecord_awardMatch(int team)
{
  team &= 1;
  record.score[team] = 0;
  record.score[1 - team] = 2;
  // Resetting the count is enough to empty the log for readers that go by it; the old entry bytes
  // stay where they are. Cards and fouls are kept.
  record.goalCount = 0;
  record.teams[team].recordFlags |= RECORD_FORFEITED;
  for (MatchTeamRecord &t : record.teams)
    for (PlayerData &d : t.squad)
      d.goals = d.ownGoals = 0;
}

void MatchRecord_markUsed(int team, int squad)
{
  const MatchSettings &s = *Match_settings();
  if (squad < 0 || squad >= SQUAD_MAX || s.matchKind == 1 || s.maxSubstitutions == SUBS_UNLIMITED)
    return;
  // While both clocks stand at zero the match has not begun, so a player replaced then can still
  // come on later.
  if (Match_clock()->matchSeconds <= 0 && Match_clock()->periodSeconds <= 0)
    return;
  record.teams[team & 1].squad[squad].entryFlags |= PD_HAS_PLAYED;
}

bool Stats_canComeOn(int team, int squad)
{
  if (squad < 0 || squad >= SQUAD_MAX)
    return false;
  return !(record.teams[team & 1].squad[squad].entryFlags & (PD_UNAVAILABLE | PD_HAS_PLAYED));
}

bool Team_mustForfeit(int team)
{
  if (Match_settings()->matchKind == 1)
    return false;
  // Seven players may carry on; six may not.
  return (record.teams[team & 1].recordFlags & RECORD_FORFEITED) || Team_get(team)->playerCount < 7;
}

void MatchRecord_serialise(std::span<uint8_t, RECORD_BYTES> out)
{
  // Bytes that the writer skips as padding must have a fixed value, or equal records could hash
  // differently.
  std::fill(out.begin(), out.end(), uint8_t(0));
  Writer w{out};
  w.i32(record.score[0]);
  w.i32(record.score[1]);
  w.i32(record.goalCount);
  w.i32(record.cardCount);
  for (const RecordLogEntry &e : record.goalLog) {
    w.u8(e.flags);
    w.u8(e.squad);
    w.u16(e.time);
  }
  for (const RecordLogEntry &e : record.cardLog) {
    w.u8(e.flags);
    w.u8(e.squad);
    w.u16(e.time);
  }
  for (const MatchTeamRecord &t : record.teams) {
    for (int32_t v : {t.shotsOnTarget, t.saves, t.shotsWide, t.corners, t.cards, t.fouls, t.offsides,
                      t.attackingTicks, t.middleTicks, t.defendingTicks})
      w.i32(v);
    w.u32(t.recordFlags);
    for (const PlayerData &d : t.squad) {
      const size_t begin = w.at;
      w.i32(d.squadSlot);
      for (uint16_t v : {d.offences, d.foulsCommitted, d.foulsSuffered, d.goals, d.ownGoals, d.stamina})
        w.u16(v);
      for (uint8_t v : {d.sizeClass, d.injuryByte, d.entryFlags, d.startStamina})
        w.u8(v);
      // The fields take 4 + 12 + 4 = 20 bytes, and the jump leaves four zero bytes after them.
      w.at = begin + sizeof(PlayerData);  // padded to 24
    }
  }
  // 1,560 bytes are written by now: 16 of scores and counts, 400 of logs and 572 for each team.
  // The shoot-out adds 116, which makes 1,676.
  const ShootoutState &s = record.shootout;
  for (const auto &row : s.marks)
    for (int32_t v : row)
      w.i32(v);
  for (int t = 0; t < 2; t++)
    for (const PlayerInfo *name : s.names[t])
      w.i32(nameSlot(t, name));
  for (uint32_t v : {s.score[0], s.score[1], s.kicksLeft[0], s.kicksLeft[1]})
    w.u32(v);
  w.i32(s.taker[0]);
  w.i32(s.taker[1]);
  w.u32(s.round);
  w.i32(s.firstTeam);
  w.u32(s.flags);
  // The remaining 20 bytes are the block's padding.
}

uint32_t MatchRecord_hash()
{
  uint8_t bytes[RECORD_BYTES];
  // Hashing the stored form rather than the struct keeps pointer values out, so the same match
  // state hashes alike in different runs.
  MatchRecord_serialise(bytes);
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) {
    // FNV-1a needs the xor before the multiply; the product is meant to wrap at 32 bits.
    h ^= b;
    h *= 16777619u;
  }
  return h;
}
