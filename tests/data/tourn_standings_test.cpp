// Standings and play-offs: results into rows, ranking by points and the
// group's criteria with head-to-head recounts, and the knock-out tree's
// advance round by round.
#include "pc/source/data/tournplayoff.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/data/tournstand.h"
#include "tests/data/tourn_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Result {
  uint16_t home, away;
  uint8_t h, a;
};

// A group of the given teams, its fixtures played with the given results.
void playGroup(CupStage &s, CupGroup &g, std::vector<uint16_t> teams, std::vector<Result> results,
               std::vector<uint8_t> criteria)
{
  g = CupGroup{};
  g.teamCount = uint8_t(teams.size());
  g.pointsWin = 3, g.pointsDraw = 1;
  for (size_t i = 0; i < teams.size(); ++i)
    g.rows[i].teamId = teams[i];
  g.tieBreakCount = uint8_t(criteria.size());
  for (size_t i = 0; i < criteria.size(); ++i)
    g.tieBreaks[i] = criteria[i];
  g.firstFixture = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    CupFixture &f = s.fixtures[i];
    f = CupFixture{};
    f.home = results[i].home, f.away = results[i].away;
    f.homeGoals = results[i].h, f.awayGoals = results[i].a;
    f.played = 1;
    TOURNrecordFixtureInStandings(&g, &f);
  }
  g.fixtureCount = g.fixturesPlayed = uint16_t(results.size());
}

std::vector<uint16_t> order(const CupGroup &g)
{
  std::vector<uint16_t> out;
  for (int i = 0; i < g.teamCount; ++i)
    out.push_back(g.rows[i].teamId);
  return out;
}

TEST(TournStandings, ResultsEnterBothRowsAndOnlyAnAwayWinCountsAsOne)
{
  auto cup = tourntest::newCup();
  CupStage &s = cup->stage0;
  CupGroup &g = s.groups[0];
  playGroup(s, g, {1, 2}, {{1, 2, 3, 1}, {1, 2, 0, 2}, {2, 1, 1, 1}}, {});
  const StandingsRow &a = *TOURNfindStandingsRow(&g, 1), &b = *TOURNfindStandingsRow(&g, 2);
  EXPECT_EQ(a.played, 3);
  EXPECT_EQ(a.won, 1);
  EXPECT_EQ(a.awayWins, 0);  // a home win
  EXPECT_EQ(b.awayWins, 1);
  EXPECT_EQ(a.drawn, 1);
  EXPECT_EQ(b.drawn, 1);
  EXPECT_EQ(a.points, 4);
  EXPECT_EQ(b.points, 4);
  EXPECT_EQ(a.goalsFor, 4);
  EXPECT_EQ(a.goalsAgainst, 4);
  EXPECT_EQ(a.homeGoals, 3);
  EXPECT_EQ(a.awayGoals, 1);
  EXPECT_EQ(b.awayGoals, 3);
  EXPECT_EQ(TOURNgetTeamPosition(&g, 9), 3);  // absent: team count + 1
  EXPECT_EQ(TOURNfindStandingsRow(&g, 9), nullptr);
}

TEST(TournStandings, RankingByPointsThenTheGroupsCriteria)
{
  // Teams 10, 20, 30 (and 40 in the cyclic case). User-team list: 20 first, then 10.
  struct Case {
    const char *name;
    std::vector<uint16_t> teams;
    std::vector<Result> results;
    std::vector<uint8_t> criteria;
    std::vector<uint16_t> expected;
  } cases[] = {
      // Both legs level: goals for 3 each; 10 scored 2 away (in the 2-2), 20 only 1.
      {"away goals decide a 1-1, 2-2 tie", {10, 20}, {{10, 20, 1, 1}, {20, 10, 2, 2}}, {22, 25, 31}, {10, 20}},
      // Same away goals: the user-team order decides (20 is listed first).
      {"user order decides", {10, 20}, {{10, 20, 1, 1}, {20, 10, 1, 1}}, {22, 25, 31}, {20, 10}},
      // Neither team listed: their order stays.
      {"unlisted teams keep their order", {30, 40}, {{30, 40, 1, 1}, {40, 30, 1, 1}}, {22, 25, 31}, {30, 40}},
      {"codes 0 and 26 are skipped", {10, 20}, {{10, 20, 0, 0}, {20, 10, 1, 1}}, {0, 26, 24}, {10, 20}},
      {"more points first", {30, 10}, {{30, 10, 0, 1}}, {}, {10, 30}},
      // Level on points; 20's difference is -2, which must not rank as a large number.
      {"goal difference is signed", {20, 10}, {{10, 20, 3, 0}, {20, 10, 1, 0}}, {27}, {10, 20}},
  };
  for (const Case &c : cases) {
    auto cup = tourntest::newCup();
    CupStage &s = cup->stage0;
    s.userTeamCount = 2;
    s.userTeams[0] = 20, s.userTeams[1] = 10;
    playGroup(s, s.groups[0], c.teams, c.results, c.criteria);
    s.groupCount = 1;
    TOURNrankGroup(cup.get(), 0, 0);
    EXPECT_EQ(order(s.groups[0]), c.expected) << c.name;
  }
}

TEST(TournStandings, HeadToHeadRecountsTheShorterRunInsideACycle)
{
  // A beat B, B beat C, C beat A, all 1-0, and each beat D 2-0 at home: three
  // teams level on points, difference and goals for above D.
  auto cup = tourntest::newCup();
  CupStage &s = cup->stage0;
  CupGroup &g = s.groups[0];
  playGroup(s, g, {1, 2, 3, 4},
            {{1, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}, {1, 4, 2, 0}, {2, 4, 2, 0}, {3, 4, 2, 0}, {4, 1, 0, 0}},
            {30});
  s.groupCount = 1;
  TOURNrankGroup(cup.get(), 0, 0);
  // The draw 0-0 of D against A gives A one more point: A first.
  EXPECT_EQ(g.rows[0].teamId, 1);
  // B and C form a run of their own: B beat C, so 1 and 0.
  EXPECT_EQ(order(g), (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(g.rows[1].headToHead, 1);
  EXPECT_EQ(g.rows[2].headToHead, 0);

  // Without the draw the three are level: each has 1 from the three-team run,
  // then the two lower rows are recounted between themselves (1 and 0).
  playGroup(s, g, {1, 2, 3, 4}, {{1, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}, {1, 4, 2, 0}, {2, 4, 2, 0}, {3, 4, 2, 0}},
            {30});
  TOURNrankGroup(cup.get(), 0, 0);
  EXPECT_EQ(g.rows[0].headToHead, 1);
  EXPECT_EQ(g.rows[1].headToHead + g.rows[2].headToHead, 1);
  EXPECT_EQ(g.rows[3].teamId, 4);
  // A draw between tied teams adds nothing.
  playGroup(s, g, {1, 2}, {{1, 2, 1, 1}}, {30});
  TOURNrankGroup(cup.get(), 0, 0);
  EXPECT_EQ(g.rows[0].headToHead + g.rows[1].headToHead, 0);
}

class TournPlayoff : public tourntest::BuiltDatabase {};

TEST_F(TournPlayoff, SlotListsAndFinals)
{
  EXPECT_EQ(TOURNgetPlayoffSlotList(':', 0), nullptr);
  const uint16_t *r = TOURNgetPlayoffSlotList(';', 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(r[2], 0xffff);
  EXPECT_EQ(TOURNgetPlayoffSlotList(';', 1)[0], 2);
  EXPECT_EQ(TOURNgetPlayoffSlotList('>', 4)[0], 30);
  EXPECT_EQ(TOURNgetPlayoffSlotList('=', 4), nullptr);
  auto cup = tourntest::newCup();
  cup->stage0.stageType = STAGE_PLAYOFF;
  for (auto [code, final] : {std::pair{':', 0}, {';', 2}, {'<', 6}, {'=', 14}, {'>', 30}}) {
    cup->stage0.treeCode = uint8_t(code);
    EXPECT_EQ(TOURNgetPlayoffFinalGroup(cup.get(), 0), &cup->stage0.groups[final]) << char(code);
  }
}

// A sixteen-team tree whose ties are single fixtures, played one by one.
TEST_F(TournPlayoff, WinnersAdvanceOnlyWhenTheirRoundIsComplete)
{
  auto cup = tourntest::newCup();
  Cup *t = cup.get();
  t->kind = CUP_FINAL_ROUND;
  t->stageCount = 1;
  CupStage &s = t->stage0;
  s.stageType = STAGE_PLAYOFF;
  s.treeCode = '=';
  s.partsDone = 1;  // a later part: the ties take their qualifiers
  s.scheduleType = SCHEDULE_FROM_TEMPLATES;
  for (int i = 0; i < 15; ++i) {
    s.groups[i].teamCount = 2;
    s.groups[i].schedule = 0;  // any template of the table; its first fixture is kept
    s.groups[i].tieBreakCount = 3;
    s.groups[i].tieBreaks[0] = 22, s.groups[i].tieBreaks[1] = 25, s.groups[i].tieBreaks[2] = 31;
  }
  // Teams 1318 + 2k and 1319 + 2k into tie k (nations, so names sort).
  s.qualifiedCount = 16;
  for (int i = 0; i < 16; ++i)
    s.qualified[i] = QualifierEntry{uint8_t(i / 2), uint16_t(1318 + i), 0, 0};
  TOURNsetupPlayoff(t, 0);
  ASSERT_EQ(s.groupCount, 8);
  ASSERT_EQ(s.tieTotal, 15);
  // Only the first fixture of each tie counts here.
  for (int k = 0; k < 15; ++k)
    if (s.groups[k].tieActive)
      s.groups[k].fixtureCount = 1;
  auto playTie = [&](int tie, int winnerSlot) {
    CupGroup &g = s.groups[tie];
    CupFixture &f = *TOURNgroupFixture(&s, &g, 0);
    bool homeWins = f.home == g.teamIds[winnerSlot];
    f.homeGoals = homeWins ? 2 : 0, f.awayGoals = homeWins ? 0 : 2;
    s.currentFixture = uint16_t(g.firstFixture);
    s.currentGroup = uint16_t(tie);
    t->currentStage = 0;
    TOURNcommitFixtureResult(t, 0);
    for (int k = 0; k < 15; ++k)
      if (s.groups[k].tieActive)
        s.groups[k].fixtureCount = 1;
  };
  for (int tie = 0; tie < 7; ++tie)
    playTie(tie, 0);  // the first-placed team wins
  EXPECT_EQ(s.groupCount, 8) << "a partial round does not advance";
  EXPECT_FALSE(s.groups[8].tieActive);
  playTie(7, 1);
  ASSERT_EQ(s.groupCount, 12);
  EXPECT_EQ(s.groups[8].teamIds[0], 1318);
  EXPECT_EQ(s.groups[8].teamIds[1], 1320);
  EXPECT_EQ(s.groups[11].teamIds[1], 1333);  // the second team of tie 7
  for (int tie = 8; tie < 12; ++tie)
    playTie(tie, 1);
  for (int tie = 12; tie < 14; ++tie)
    playTie(tie, 0);
  ASSERT_EQ(s.groupCount, 15);
  EXPECT_TRUE(s.groups[14].tieActive);
  playTie(14, 0);
  EXPECT_EQ(s.groupCount, 15) << "nothing advances after the final is set up";
  EXPECT_EQ(TOURNgetWinner(t, 0), s.groups[14].teamIds[0]);
  EXPECT_EQ(TOURNgetRunnerUp(t, 0), s.groups[14].teamIds[1]);
}

} // namespace
