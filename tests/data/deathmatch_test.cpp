// The deathmatch: the first-round draw, the bracket filled from results,
// computer matches decided at random, restarts and the final's rules.
#include "mosk/cmn/random.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/match/matchsettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Eight entrants, team id 100 + the slot they were given, humans where asked.
void enter(std::initializer_list<int> humans, int count = 8)
{
  DMinit();
  DMsetEntrantCount(count);
  for (int s = 0; s < count; ++s)
    DMsetEntrant(100 + s, s, DM_COMPUTER);
  for (int s : humans)
    DMsetEntrant(100 + s, s, DM_HUMAN);
}

// The first round as the entrants' slots before the draw.
Pairs firstRound()
{
  DMgetNextMatch();
  Pairs out;
  for (int k = 0; k < DMgetEntrantCount() / 2; ++k)
    out.push_back({DMgetMatchTeamId(0, k) - 100, DMgetMatchTeamId(1, k) - 100});
  return out;
}

TEST(Deathmatch, FirstRoundDraws)
{
  struct Case {
    std::initializer_list<int> humans;
    Pairs want;
  } cases[] = {
      {{3, 6}, {{3, 0}, {6, 1}, {7, 2}, {5, 4}}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, {{0, 7}, {1, 6}, {2, 5}, {3, 4}}},
      // four of each: every pair a human against the computer
      {{0, 1, 2, 3}, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}},
      // no human: the others fill the list from its back
      {{}, {{7, 0}, {6, 1}, {5, 2}, {4, 3}}},
  };
  for (const Case &c : cases) {
    enter(c.humans);
    EXPECT_EQ(firstRound(), c.want);
  }
  enter({2}, 4);
  EXPECT_EQ(firstRound(), (Pairs{{2, 0}, {3, 1}}));
}

TEST(Deathmatch, ResultsFillTheBracketAndComputerMatchesHaveAWinner)
{
  RANDOM_seed(7);
  enter({3, 6});
  // the humans win the first round: 3 beats 0, 6 beats 1; the computer
  // pairs are decided without being played
  ASSERT_EQ(DMprepareNextMatch(), 1);
  EXPECT_EQ(DMgetNextHomeTeamId(), 103);
  DMstoreResult(2, 0);
  ASSERT_EQ(DMprepareNextMatch(), 1);
  EXPECT_EQ(DMgetNextHomeTeamId(), 106);
  DMstoreResult(1, 1);  // level: the second entrant (slot 1) goes through
  ASSERT_EQ(DMprepareNextMatch(), 1);
  for (int k : {2, 3}) {
    const DeathmatchMatch *m = DMgetMatchRecord(k);
    ASSERT_TRUE(m);
    EXPECT_NE(m->firstGoals, m->secondGoals);
    EXPECT_LE(m->firstGoals, 3);
    EXPECT_LE(m->secondGoals, 3);
  }
  // semi-final 4: winner of match 0 (3) against the winner of match 2
  EXPECT_EQ(DMgetNextHomeTeamId(), 103);
  EXPECT_EQ(DMgetMatch(5)->first, DMfindEntrant(101));
  EXPECT_EQ(DMgetMatchKickOffIndex(4), 6);
  DMmarkCurrentMatch();
  DMsetMatchInProgress(1);
  DMstoreResult(0, 1);
  DMsetMatchInProgress(0);

  // restarting semi-final 4 keeps both pairings, clears both results and
  // the final
  const DeathmatchMatch semi4 = *DMgetMatch(4), semi5 = *DMgetMatch(5);
  DMrestartCurrentMatch();
  EXPECT_EQ(DMgetMatch(4)->first, semi4.first);
  EXPECT_EQ(DMgetMatch(4)->second, semi4.second);
  EXPECT_EQ(DMgetMatch(5)->first, semi5.first);
  EXPECT_FALSE(DMgetMatchRecord(4));
  EXPECT_FALSE(DMgetMatchRecord(5));
  EXPECT_EQ(DMgetMatch(6)->first, DM_EMPTY);
  EXPECT_TRUE(DMgetMatchRecord(0));
  EXPECT_EQ(DMisMatchInProgress(), 0);

  // play on to the end: the final gets its rules, then nothing is left
  while (DMprepareNextMatch()) {
    DMmarkCurrentMatch();
    DMsetFinalRules();
    if (DMgetMatch(6)->first != DM_EMPTY && !DMgetMatchRecord(6)) {
      EXPECT_EQ(Match_settings()->leg, 2);
      EXPECT_EQ(Match_settings()->matchKindCode, 2);
    }
    DMstoreResult(3, 1);
  }
  EXPECT_TRUE(DMgetMatchRecord(6));
  EXPECT_EQ(DMgetNextMatch(), nullptr);
  EXPECT_EQ(DMprepareNextMatch(), 0);
}

TEST(Deathmatch, ShuffleKeepsTheEntrants)
{
  RANDOM_seed(11);
  enter({3, 6});
  DMshuffleEntrants();
  std::vector<int> seen;
  for (int s = 0; s < 8; ++s)
    seen.push_back(DMgetEntrantTeamId(s));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107}));
  EXPECT_EQ(DMcountHumanEntrants(), 2);
  EXPECT_EQ(DMcountComputerEntrants(), 6);
  EXPECT_EQ(DMgetEntrantKind(DMfindEntrant(103)), DM_HUMAN);
  DMsetEntrantCount(4);
  EXPECT_EQ(DMgetEntrantTeamId(5), DM_NO_TEAM);
  EXPECT_EQ(DMfindFreeEntrant(), 4);
}

} // namespace
