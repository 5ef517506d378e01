// The match record on the real teams of the built database: the logs and
// their limits, cards and availability, forfeits, the restart reset, the
// counters from the referee's incident, territory time and the stored form.
#include "tests/match/team_fixture.h"

#include <array>
#include <functional>

namespace {

using teamtest::TeamTest;

// Puts the low byte first whatever the host's byte order, so the stored form is checked byte by
// byte. Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
// signed int when shifted by 24.
uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

class RecordTest : public TeamTest {};

TEST_F(RecordTest, EightyFirstGoalLeavesTheLogButTheScoreKeepsIt)
{
  // Goal i is logged at time i and spread over the eleven positions. The log holds 80, so the 81st
  // entry pushes out time 0 and leaves times 1 to 80, while the score goes on counting.
  for (int i = 0; i < 81; i++)
    MatchRecord_addGoal(0, i % 11, 0, 0, i);
  const MatchRecord &r = *MatchRecord_get();
  EXPECT_EQ(r.score[0], 81);
  EXPECT_EQ(r.goalCount, 80);
  EXPECT_EQ(r.goalLog[0].time, 1);  // the first goal is gone
  EXPECT_EQ(r.goalLog[79].time, 80);
  // The players' own counters do not depend on the log's limit: their sum must match the score,
  // not goalCount.
  int goals = 0;
  for (const PlayerData &d : r.teams[0].squad)
    goals += d.goals;
  EXPECT_EQ(goals, 81);

  // Only the last of the 21 cards is red. Times run from 100 to 120 and the log holds 20, so entry
  // 0 is time 101 and entry 19 is the red card.
  for (int i = 0; i < 21; i++)
    MatchRecord_addCard(1, 2, i == 20, 100 + i);
  EXPECT_EQ(r.cardCount, 20);
  EXPECT_EQ(r.teams[1].cards, 21);
  EXPECT_EQ(r.cardLog[0].time, 101);
  EXPECT_EQ(r.cardLog[19].flags, CARD_TEAM | CARD_RED);
  // Cards are added by position in the team, but the log keeps the squad slot.
  EXPECT_EQ(r.cardLog[19].squad, Team_squadSlotAt(1, 2));
}

TEST_F(RecordTest, GoalsCountByKindAndPeriod)
{
  struct Case {
    const char *name;
    // The first two are arguments of the goal, the other two are match state that decides whether
    // it scores at all. The rest of the row is what must come out.
    int ownGoal, penalty, matchKind, periodKind;
    int score0, score1, goals, ownGoals;
    uint8_t flags;
  } cases[] = {
      {"a goal", 0, 0, 0, 0, 1, 0, 1, 0, 0},
      {"a penalty", 0, 1, 0, 1, 1, 0, 1, 0, GOAL_PENALTY},
      {"an own goal scores for the other team", 1, 0, 0, 0, 0, 1, 0, 1, GOAL_OWN},
      {"a shoot-out kick scores nothing", 0, 1, 0, PERIOD_SHOOTOUT, 0, 0, 0, 0, GOAL_PENALTY | GOAL_SHOOTOUT},
      {"a shoot-out-only match scores nothing", 0, 0, 3, 0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MatchRecord_reset();
    Match_settings()->matchKind = c.matchKind;
    Match_clock()->periodKind = c.periodKind;
    MatchRecord_addGoal(0, 9, c.ownGoal, c.penalty, 1234);
    const MatchRecord &r = *MatchRecord_get();
    // The goal is given by position 9 in the team, while the counters sit in the squad entry, so
    // the index has to be translated first.
    const PlayerData &d = r.teams[0].squad[Team_squadSlotAt(0, 9)];
    EXPECT_EQ(r.score[0], c.score0);
    EXPECT_EQ(r.score[1], c.score1);
    EXPECT_EQ(d.goals, c.goals);
    EXPECT_EQ(d.ownGoals, c.ownGoals);
    // A kick that changes neither score nor counters still makes one log entry. Its flags are
    // compared whole, so a stray bit fails too.
    ASSERT_EQ(r.goalCount, 1);
    EXPECT_EQ(r.goalLog[0].flags, c.flags);
    EXPECT_EQ(r.goalLog[0].time, 1234);
  }
}

TEST_F(RecordTest, CardsBookSendOffAndBar)
{
  struct Case {
    const char *name;
    // Applied in order to one player: 0 is no card, 1 a yellow, 2 a red.
    std::vector<int> levels;
    uint8_t flags;
  } cases[] = {
      {"a yellow books and clears the tournament mark", {1}, PD_BOOKED},
      {"a second yellow sends off and clears the booking", {1, 1}, PD_SENT_OFF | PD_UNAVAILABLE},
      {"a red sends off and keeps the tournament mark", {2}, PD_BOOKING_MARK | PD_SENT_OFF | PD_UNAVAILABLE},
      {"a red after a yellow keeps the booking", {1, 2}, PD_BOOKED | PD_SENT_OFF | PD_UNAVAILABLE},
      {"no card changes nothing", {0}, PD_BOOKING_MARK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MatchRecord_reset();
    // Set after the reset, so that every row starts with the mark. In the second row the first
    // yellow swaps it for PD_BOOKED, and the second yellow swaps that for the two sent-off flags.
    MatchRecord_team(1)->squad[4].entryFlags = PD_BOOKING_MARK;
    for (int level : c.levels)
      MatchRecord_applyCard(1, 4, level);
    EXPECT_EQ(MatchRecord_team(1)->squad[4].entryFlags, c.flags);
    EXPECT_EQ(Stats_canComeOn(1, 4), !(c.flags & PD_UNAVAILABLE));
  }
  MatchRecord_applyCard(1, 22, 2);  // outside the squad: nothing
  MatchRecord_applyCard(1, -1, 2);
}

TEST_F(RecordTest, ATeamOfSixForfeitsNoughtToTwo)
{
  // One goal for team 1 and one own goal make it 1-1 with two log entries, so the award below has
  // something to wipe out.
  MatchRecord_addGoal(1, 9, 0, 0, 10);
  MatchRecord_addGoal(1, 9, 1, 0, 20);
  EXPECT_FALSE(Team_mustForfeit(1));
  // Takes positions 10, 9, 8 and 7, from the end downwards, which leaves seven players. Seven may
  // still play on; the next removal makes six and the forfeit applies.
  for (int i = 0; i < 4; i++)
    ASSERT_EQ(Team_removePlayer(1, 10 - i), 1);
  EXPECT_EQ(team(1).playerCount, 7);
  EXPECT_FALSE(Team_mustForfeit(1));
  ASSERT_EQ(Team_removePlayer(1, 6), 1);
  EXPECT_TRUE(Team_mustForfeit(1));
  Match_settings()->matchKind = 1;
  EXPECT_FALSE(Team_mustForfeit(1)) << "never in training";
  Match_settings()->matchKind = 0;

  // The argument is the team that forfeits; the other one gets the two goals. The result replaces
  // the score instead of adding to it.
  MatchRecord_awardMatch(1);
  const MatchRecord &r = *MatchRecord_get();
  EXPECT_EQ(r.score[0], 2);
  EXPECT_EQ(r.score[1], 0);
  EXPECT_EQ(r.goalCount, 0);
  EXPECT_TRUE(r.teams[1].recordFlags & RECORD_FORFEITED);
  EXPECT_FALSE(r.teams[0].recordFlags & RECORD_FORFEITED);
  // The awarded goals belong to nobody, and the goals scored before the award are taken back from
  // the players as well.
  for (const MatchTeamRecord &t : r.teams)
    for (const PlayerData &d : t.squad)
      EXPECT_EQ(d.goals + d.ownGoals, 0);
}

TEST_F(RecordTest, RestartResetRestoresStartStamina)
{
  const int n = Match_settings()->teams[0].squadSize;
  // The squad must leave some entries unused, or the loop below would never check that entries
  // from n on are cleared.
  ASSERT_GT(n, 11);
  ASSERT_LT(n, SQUAD_MAX);
  for (int i = 0; i < SQUAD_MAX; i++) {
    PlayerData &d = MatchRecord_team(0)->squad[i];
    // A different value in each entry shows a mix-up between slots: slot 3 must come back with 63,
    // for example. Stamina is set to 5 so that its return to the start value is visible.
    d.startStamina = uint8_t(60 + i);
    d.stamina = 5;
    d.goals = 3;
    d.entryFlags = PD_BOOKED;
  }
  MatchRecord_addGoal(0, 1, 0, 0, 5);
  MatchRecord_get()->shootout.round = 4;
  Match_resetForRestart(9);
  const MatchRecord &r = *MatchRecord_get();
  EXPECT_EQ(r.score[0], 0);
  EXPECT_EQ(r.goalCount, 0);
  EXPECT_EQ(r.shootout.round, 0u);
  for (int i = 0; i < SQUAD_MAX; i++) {
    SCOPED_TRACE(i);
    const PlayerData &d = r.teams[0].squad[i];
    EXPECT_EQ(d.squadSlot, i);
    EXPECT_EQ(d.startStamina, i < n ? 60 + i : 0);
    EXPECT_EQ(d.stamina, d.startStamina);
    EXPECT_EQ(d.goals, 0);
    EXPECT_EQ(d.entryFlags, 0);
  }
  // Each player still points at his own entry.
  EXPECT_EQ(player(0, 3)->playerData, &r.teams[0].squad[player(0, 3)->squadIndex]);
}

TEST_F(RecordTest, MarkUsedOnlyWithLimitedSubstitutionsOnceTheClockRuns)
{
  // A player is marked only if three conditions hold together. The first row meets them all and
  // each other row breaks just one.
  struct Case {
    const char *name;
    int matchKind, maxSubs, seconds;
    bool used;
  } cases[] = {
      {"a running match", 0, 3, 30, true},
      {"before the clock", 0, 3, 0, false},
      {"in training", 1, 3, 30, false},
      {"unlimited substitutions", 0, SUBS_UNLIMITED, 30, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MatchRecord_reset();
    Match_settings()->matchKind = c.matchKind;
    Match_settings()->maxSubstitutions = c.maxSubs;
    Match_clock()->matchSeconds = Match_clock()->periodSeconds = c.seconds;
    MatchRecord_markUsed(0, 14);
    EXPECT_EQ(bool(MatchRecord_team(0)->squad[14].entryFlags & PD_HAS_PLAYED), c.used);
    // With limited substitutions, a player who has been marked as used cannot come on again.
    EXPECT_EQ(Stats_canComeOn(0, 14), !c.used);
  }
}

// A yellow-card incident between the two players.
RefereeIncident incidentOf(PlayerObject *offender, PlayerObject *victim)
{
  RefereeIncident i{};
  i.cardLevel = 1;
  i.offender = offender;
  i.victim = victim;
  return i;
}

TEST_F(RecordTest, FoulsAndOffsidesCountFromTheIncident)
{
  // The two come from different teams, so a foul counted for the wrong side shows in the team
  // totals.
  PlayerObject *offender = player(1, 5), *victim = player(0, 9);
  *Referee_incident() = incidentOf(offender, victim);
  MatchRecord_countFoul();
  MatchRecord_countOffence();
  // References into the live record: the checks after the incomplete incidents read the current
  // counters through them.
  const PlayerData &o = *offender->playerData, &v = *victim->playerData;
  EXPECT_EQ(o.foulsCommitted, 1);
  EXPECT_EQ(v.foulsSuffered, 1);
  EXPECT_EQ(o.offences, 1);
  EXPECT_EQ(MatchRecord_team(1)->fouls, 1);
  EXPECT_EQ(MatchRecord_team(1)->offsides, 1);
  EXPECT_EQ(MatchRecord_team(0)->fouls, 0);
  // Without a victim no foul is counted; without an offender nothing.
  *Referee_incident() = incidentOf(offender, nullptr);
  MatchRecord_countFoul();
  *Referee_incident() = incidentOf(nullptr, victim);
  MatchRecord_countFoul();
  MatchRecord_countOffence();
  EXPECT_EQ(o.foulsCommitted, 1);
  EXPECT_EQ(v.foulsSuffered, 1);
  EXPECT_EQ(MatchRecord_team(1)->offsides, 1);
  *Referee_incident() = RefereeIncident{};
}

TEST_F(RecordTest, TerritoryTimeByBandAndEnd)
{
  // The middle band reaches a sixth of the length to either side of z = 0, edge included. One unit
  // beyond it, at band + 1, the time already counts as attacking or defending.
  const int32_t band = Pitch_geometry()->length / 6;
  // The signs of z in the table hold only while team 0 defends the negative end.
  ASSERT_EQ(team(0).end, 0);
  struct Case {
    const char *name;
    int phase, team;
    int32_t z;
    int32_t att0, mid0, def0, att1, def1;
  } cases[] = {
      {"team 0 deep in its own half", PHASE_OPEN_PLAY, 0, -band - 1, 0, 0, 4, 0, 0},
      {"team 0 in the opponents' part", PHASE_OPEN_PLAY, 0, band + 1, 4, 0, 0, 0, 0},
      {"the edge of the middle band", PHASE_OPEN_PLAY, 0, band, 0, 4, 0, 0, 0},
      {"team 1 defends the positive end", PHASE_OPEN_PLAY, 1, band + 1, 0, 0, 0, 0, 4},
      {"team 1 attacking", PHASE_OPEN_PLAY, 1, -band - 1, 0, 0, 0, 4, 0},
      {"nobody's ball", PHASE_OPEN_PLAY, 2, band + 1, 0, 0, 0, 0, 0},
      {"a dead ball", PHASE_THROW_IN, 0, band + 1, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MatchRecord_reset();
    Match_playState()->phase = c.phase;
    MatchRecord_addTerritoryTime(4, c.team, c.z);
    const MatchTeamRecord &a = *MatchRecord_team(0), &b = *MatchRecord_team(1);
    EXPECT_EQ(a.attackingTicks, c.att0);
    EXPECT_EQ(a.middleTicks, c.mid0);
    EXPECT_EQ(a.defendingTicks, c.def0);
    EXPECT_EQ(b.attackingTicks, c.att1);
    EXPECT_EQ(b.defendingTicks, c.def1);
  }
}

TEST_F(RecordTest, StoredFormFieldByField)
{
  MatchRecord_reset();
  MatchRecord &r = *MatchRecord_get();
  MatchRecord_addCard(1, 0, 1, 0x1234);
  for (int i = 0; i < 3; i++)
    MatchRecord_addGoal(1, 9, 0, 1, 600 + i);
  // Set after the goals, because addGoal changes the score too. The -1 shows that a negative
  // number is stored as 0xFFFFFFFF.
  r.score[0] = 3;
  r.score[1] = -1;
  r.teams[1].shotsOnTarget = 7;
  r.teams[1].defendingTicks = 0x01020304;
  r.teams[1].recordFlags = RECORD_FORFEITED;
  // The last entry of the second team, so an error in the size of any entry before it would shift
  // its offset.
  PlayerData &d = r.teams[1].squad[21];
  d.offences = 0x0A0B;
  d.stamina = 77;
  d.sizeClass = 2;
  d.injuryByte = 9;
  d.entryFlags = PD_BOOKED;
  d.startStamina = 88;
  d.spare[0] = 0xEE;  // the padding is never stored
  ShootoutState &s = r.shootout;
  s.marks[1][4] = 3;
  s.names[0][2] = Match_settings()->teams[0].players[7];
  s.score[1] = 5;
  s.kicksLeft[0] = 2;
  s.taker[1] = 10;
  s.round = 6;
  s.firstTeam = 1;
  s.flags = SO_DECIDED;

  std::array<uint8_t, RECORD_BYTES> b;
  // A fill that is neither zero nor an expected value: a byte the serialiser leaves unwritten
  // shows up in the checks below.
  b.fill(0xCC);
  MatchRecord_serialise(b);
  EXPECT_EQ(le32(&b[0]), 3u);
  EXPECT_EQ(le32(&b[4]), 0xFFFFFFFFu);
  EXPECT_EQ(le32(&b[8]), 3u);
  EXPECT_EQ(le32(&b[12]), 1u);
  // The header takes 16 bytes and a log entry 4: flags, squad slot and a 16-bit time. The 80 goals
  // end at 16 + 320 = 336 and the 20 cards at 336 + 80 = 416, where the teams begin.
  EXPECT_EQ(b[16 + 2 * 4], GOAL_TEAM | GOAL_PENALTY);
  EXPECT_EQ(b[16 + 2 * 4 + 1], Team_squadSlotAt(1, 9));
  EXPECT_EQ(le16(&b[16 + 2 * 4 + 2]), 602);
  EXPECT_EQ(b[336], CARD_TEAM | CARD_RED);
  EXPECT_EQ(le16(&b[338]), 0x1234);
  // A team takes 44 bytes of its own and 22 players of 24 bytes, which makes 572.
  const size_t team1 = 416 + 572;
  EXPECT_EQ(le32(&b[team1]), 7u);
  EXPECT_EQ(le32(&b[team1 + 36]), 0x01020304u);
  EXPECT_EQ(le32(&b[team1 + 40]), RECORD_FORFEITED);
  const size_t e = team1 + 44 + 21 * 24;
  EXPECT_EQ(le32(&b[e]), 21u);
  EXPECT_EQ(le16(&b[e + 4]), 0x0A0B);
  EXPECT_EQ(le16(&b[e + 14]), 77);
  EXPECT_EQ(b[e + 16], 2);
  EXPECT_EQ(b[e + 17], 9);
  EXPECT_EQ(b[e + 18], PD_BOOKED);
  EXPECT_EQ(b[e + 19], 88);
  EXPECT_EQ(le32(&b[e + 20]), 0u);
  // Two teams after 416 end at 416 + 2 * 572 = 1560. The marks and the names follow as two rows of
  // five 32-bit values each, so marks[1][4] is value 9 and the names begin at 40.
  const size_t so = 1560;
  EXPECT_EQ(le32(&b[so + 9 * 4]), 3u);
  EXPECT_EQ(le32(&b[so + 40 + 2 * 4]), 7u) << "a name is stored as the kicker's squad slot";
  EXPECT_EQ(le32(&b[so + 40]), 0xFFFFFFFFu) << "no name";
  EXPECT_EQ(le32(&b[so + 84]), 5u);
  EXPECT_EQ(le32(&b[so + 88]), 2u);
  EXPECT_EQ(le32(&b[so + 100]), 10u);
  EXPECT_EQ(le32(&b[so + 104]), 6u);
  EXPECT_EQ(le32(&b[so + 108]), 1u);
  EXPECT_EQ(le32(&b[so + 112]), SO_DECIDED);
  for (size_t i = RECORD_FIELD_BYTES; i < RECORD_BYTES; i++)
    ASSERT_EQ(b[i], 0) << "padding at " << i;

  // A single counter of one player must be enough to change the hash.
  const uint32_t h = MatchRecord_hash();
  r.teams[0].squad[0].foulsSuffered++;
  EXPECT_NE(MatchRecord_hash(), h);
}

} // namespace
