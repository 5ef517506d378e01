// Training practice through the match simulator: rounds of one practice
// type run through the real session, flow and training referee.
#include "tests/support/matchsim_run.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using tavotest::countPrefix;
using tavotest::matchsim;

struct Totals {
  int rounds = -1, team0 = 0, team1 = 0, withoutPoint = 0;
};

Totals totals(const tavotest::SimRun &r)
{
  Totals t;
  for (const std::string &l : r.lines) {
    char name[32];
    if (std::sscanf(l.c_str(), "practice %31s rounds %d points %d:%d without_point %d", name, &t.rounds, &t.team0,
                    &t.team1, &t.withoutPoint) == 5)
      return t;
  }
  return Totals{};
}

TEST(MatchSimPractice, CornerRoundsFollowEachOtherAndKeepTheLastTwentyPoints)
{
  const tavotest::SimRun r = matchsim("--kind 1 --practice corners --rounds 25 --seed 3");
  ASSERT_EQ(r.status, 0);
  const Totals t = totals(r);
  EXPECT_EQ(t.rounds, 25);
  EXPECT_EQ(countPrefix(r, "practice round "), 25);
  // Every round ends with a point or counts as one without.
  EXPECT_EQ(t.team0 + t.team1 + t.withoutPoint, 25);
  const int points = t.team0 + t.team1;
  EXPECT_EQ(countPrefix(r, "practice log "), points < 20 ? points : 20);
}

TEST(MatchSimPractice, EveryPenaltyRoundGivesAPoint)
{
  // A kick that does not score is the keeper's point.
  const tavotest::SimRun r = matchsim("--kind 1 --practice penalties --rounds 8 --seed 5");
  ASSERT_EQ(r.status, 0);
  const Totals t = totals(r);
  EXPECT_EQ(t.rounds, 8);
  EXPECT_EQ(t.withoutPoint, 0);
  EXPECT_EQ(t.team0 + t.team1, 8);
}

TEST(MatchSimPractice, BadPracticeArgumentsAreRefused)
{
  for (const char *args : {"--kind 1", "--kind 1 --practice dribbles", "--practice corners", "--kind 1 --practice corners --rounds 0"})
    EXPECT_EQ(matchsim(args).status, 2) << args;
}

} // namespace
