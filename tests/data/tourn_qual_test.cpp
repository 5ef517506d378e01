// Qualifiers at the end of a part: advance rules into the qualified list,
// its shuffle, the campaign's group winners and best runner-up; and the
// other matches' goal events of the user's match day.
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournqual.h"
#include "tests/data/tourn_fixture.h"
#include "mosk/cmn/random.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <vector>

namespace {

class TournQual : public tourntest::BuiltDatabase {};

CupFixture played(uint16_t home, uint16_t away, int h, int a, int group)
{
  CupFixture f{};
  f.home = home, f.away = away, f.homeGoals = uint8_t(h), f.awayGoals = uint8_t(a);
  f.played = 1, f.group = uint8_t(group), f.partner = -1;
  return f;
}

TEST_F(TournQual, AdvanceRulesFillTheQualifiedListAndTheShuffleKeepsIt)
{
  auto cup = tourntest::newCup();
  Cup *t = cup.get();
  t->stageCount = 1;
  CupStage &s = t->stage0;
  s.stageType = STAGE_GROUPS;
  s.groupCount = 3;
  for (int g = 0; g < 3; ++g) {
    CupGroup &grp = s.groups[g];
    grp.teamCount = 4;
    for (int r = 0; r < 4; ++r)
      grp.rows[r].teamId = uint16_t(1318 + 4 * g + r);
    grp.advanceCount = 2;
    grp.advanceRules[0] = 14, grp.advanceRules[1] = 15;
    grp.advanceTargets[0] = grp.advanceTargets[1] = uint8_t(TOURN_ANY_GROUP);
  }
  TOURNcollectQualifiers(t, 0);
  ASSERT_EQ(s.qualifiedCount, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.qualified[i].teamId, 1318 + 4 * (i / 2) + i % 2);
    EXPECT_EQ(s.qualified[i].rule, i % 2);
    EXPECT_EQ(s.qualified[i].target, TOURN_ANY_GROUP);
  }
  std::vector<uint16_t> before, after;
  for (int i = 0; i < 6; ++i)
    before.push_back(s.qualified[i].teamId);
  t->generator[0] = 1, t->generator[5] = 9;
  Cup copy = *t;
  TOURNshuffleQualifiers(t, 0);
  for (int i = 0; i < 6; ++i)
    after.push_back(s.qualified[i].teamId);
  EXPECT_NE(after, before);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "the same teams, reordered";
  // A hundred draws: fifty pairs.
  for (int k = 0; k < 100; ++k)
    TOURNrandom(&copy);
  EXPECT_EQ(std::vector<uint32_t>(copy.generator, copy.generator + 6),
            std::vector<uint32_t>(t->generator, t->generator + 6));
}

TEST_F(TournQual, TheBestRunnerUpCountsOnlyTheFirstFourPlaces)
{
  auto cup = tourntest::newCup();
  Cup *t = cup.get();
  t->stageCount = 1;
  t->kind = CUP_QUALIFYING;
  CupStage &s = t->stage0;
  s.groupCount = 2;
  // Group 0, six teams 1318..1323 in ranked order: the runner-up 1319 drew
  // with the winner, beat the third, lost to the fourth (4 points) and won
  // big against the fifth and sixth, which do not count. Group 1, four
  // teams 1330..1333: the runner-up 1331 won all three (9 points).
  std::vector<CupFixture> fixtures = {
      played(1318, 1319, 1, 1, 0), played(1319, 1320, 1, 0, 0), played(1321, 1319, 2, 0, 0),
      played(1319, 1322, 9, 0, 0), played(1323, 1319, 0, 9, 0),
      played(1331, 1330, 1, 0, 1), played(1332, 1331, 0, 1, 1), played(1331, 1333, 1, 0, 1),
  };
  int counts[2] = {6, 4};
  uint16_t first[2] = {1318, 1330};
  int at = 0;
  for (int g = 0; g < 2; ++g) {
    CupGroup &grp = s.groups[g];
    grp.teamCount = uint8_t(counts[g]);
    for (int r = 0; r < counts[g]; ++r)
      grp.rows[r].teamId = uint16_t(first[g] + r);
    grp.firstFixture = uint16_t(at);
    for (const CupFixture &f : fixtures)
      if (f.group == g)
        s.fixtures[at++] = f;
    grp.fixtureCount = grp.fixturesPlayed = uint16_t(at - grp.firstFixture);
  }
  TOURNpickQualifyingWinners(t, 0);
  uint16_t list[16];
  TOURNgetFinalRoundTeams(t, list);
  EXPECT_EQ(list[0], 1318);
  EXPECT_EQ(list[1], 1330);
  EXPECT_EQ(list[9], 1331) << "9 points from three wins beat 4 points and the goals against 5th and 6th";
  ASSERT_EQ(s.qualifiedCount, 1);
  EXPECT_EQ(s.qualified[0].teamId, 1319);
  EXPECT_EQ(s.qualified[0].target, TOURN_ANY_GROUP);
}

TEST_F(TournQual, OtherMatchesGoalsAreShownOnTheUsersClock)
{
  auto cup = tourntest::newCup();
  Cup *t = cup.get();
  t->stageCount = 1;
  CupStage &s = t->stage0;
  s.groupCount = 1;
  CupGroup &g = s.groups[0];
  // The user's match kicks off at 20:00 (England, no offset), the other
  // match on the same day at 19:30 in Wales, 3-1.
  CupFixture user = played(1318, 1343, 0, 0, 0);
  user.played = 0, user.day = 5, user.month = 8, user.hour = 20, user.minute = 0;
  CupFixture other = played(1367, 1331, 3, 1, 0);
  other.day = 5, other.month = 8, other.hour = 19, other.minute = 30, other.venue = 45;
  CupFixture elsewhere = played(1324, 1364, 2, 2, 0);
  elsewhere.day = 6, elsewhere.month = 8;
  s.fixtures[0] = other, s.fixtures[1] = user, s.fixtures[2] = elsewhere;
  g.fixtureCount = 3;
  s.currentFixture = 1;
  s.currentGroup = 0;
  for (uint32_t seed = 1; seed < 20; ++seed) {
    // The minutes follow from the competition's seeds alone: the library's
    // generator neither decides them nor moves.
    t->initialSeeds[0] = seed;
    RANDOM_seed(seed);
    TOURNmakeOtherMatchGoalEvents(t);
    const GoalEventBlock first = *TOURNgoalEvents();
    RANDOM_seed(seed + 100);
    RANDOM_get();
    const RandomState moved = RANDOM_state;
    TOURNmakeOtherMatchGoalEvents(t);
    const GoalEventBlock &b = *TOURNgoalEvents();
    EXPECT_EQ(std::memcmp(&first, &b, sizeof b), 0);
    EXPECT_EQ(std::memcmp(&moved, &RANDOM_state, sizeof moved), 0);
    ASSERT_GE(b.count, 1);
    int h = 0, a = 0;
    for (int i = 0; i < b.count; ++i) {
      const GoalEvent &e = b.events[i];
      EXPECT_EQ(e.homeId, 1367);
      EXPECT_EQ(e.venue, 45);
      EXPECT_EQ(e.shownAt, e.minute - 30) << "kicked off 30 minutes earlier";
      EXPECT_GE(e.homeGoals, h);
      EXPECT_GE(e.awayGoals, a);
      h = e.homeGoals, a = e.awayGoals;
    }
    const GoalEvent &last = b.events[b.count - 1];
    EXPECT_EQ(last.minute, 90);
    EXPECT_EQ(last.shownAt, 60);
    EXPECT_EQ(last.homeGoals, 3);
    EXPECT_EQ(last.awayGoals, 1);
    EXPECT_STREQ(last.homeName, "Wales");
  }
  EXPECT_EQ(TOURNtimeZoneOf(1343), 1);
  EXPECT_EQ(TOURNtimeZoneOf(1324), 2);
  EXPECT_EQ(TOURNtimeZoneOf(1367), 0);
}

} // namespace
