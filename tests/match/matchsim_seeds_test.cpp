// The batch mode of the match simulator, run as a program: each seed of a
// range played twice with the same hash, and bad ranges refused.
#include <gtest/gtest.h>

#include "tests/support/matchsim_run.h"
#include "tests/support/test_support.h"

#include <regex>
#include <string>
#include <vector>

namespace {

using tavotest::countPrefix;
using tavotest::matchsim;
using tavotest::SimRun;

TEST(MatchSimSeeds, SeedBatchesRepeatEachSeedAndRefuseBadRanges)
{
  SimRun a = matchsim("--seeds 3-4 --half 1 --jobs 2");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(countPrefix(a, "seed 3 exit 0 hash "), 1);
  EXPECT_EQ(countPrefix(a, "seed 4 exit 0 hash "), 1);
  for (const std::string &l : a.lines)
    if (l.rfind("seed ", 0) == 0 && l.find(" exit ") != std::string::npos) {
      EXPECT_NE(l.find(" repeats "), std::string::npos) << l;
      EXPECT_NE(l.find(" ok"), std::string::npos) << l;
    }
  // Each match's football, every figure beside its band, then the batch's
  // means, the share of goalless matches and the order of the restarts.
  for (const char *seed : {"seed 3 football ", "seed 4 football "}) {
    ASSERT_EQ(countPrefix(a, seed), 1) << seed;
    for (const std::string &l : a.lines) {
      if (l.rfind(seed, 0) != 0)
        continue;
      for (const char *figure : {"goals", "shots", "passes", "fouls", "throw_ins", "corners", "goal_kicks",
                                 "offsides", "dead_ball"})
        EXPECT_TRUE(std::regex_search(l, std::regex(std::string("  ") + figure +
                                                    " [0-9.]+%? \\[[0-9.]+-[0-9.]+\\] (in|low|high)")))
            << figure << ": " << l;
      for (const char *figure : {"on_target", "completion", "possession"})
        EXPECT_TRUE(std::regex_search(l, std::regex(std::string("  ") + figure +
                                                    " (-|[0-9.]+% \\[[0-9.]+-[0-9.]+\\] (in|low|high))")))
            << figure << ": " << l;
    }
  }
  for (const char *line : {"batch goals mean ", "batch possession mean ", "batch dead_ball mean ",
                           "batch penalties mean ", "batch goalless ", "batch restarts throw_ins "})
    EXPECT_EQ(countPrefix(a, line), 1) << line;
  // Two one-minute halves each, with their stoppages: at least 3600 ticks a match.
  EXPECT_EQ(countPrefix(a, "batch seeds 2 failed 0 ticks "), 1);
  EXPECT_EQ(countPrefix(a, "batch result complete"), 1);
  // Computer players tackle, and none of them ever shields or presses.
  EXPECT_EQ(countPrefix(a, "batch duels tackles "), 1);
  EXPECT_EQ(countPrefix(a, "batch duels shield_press entered 0 "), 1);
  // The two sides compared: team 0's results, goals and shots of each.
  EXPECT_EQ(countPrefix(a, "batch teams team 0 won "), 1);
  // The shape of play: where the ball is, marking, how close defenders are.
  bool shape = false;
  for (const std::string &l : a.lines)
    shape = shape || std::regex_search(l, std::regex("^batch shape ball thirds [0-9.]+% [0-9.]+% [0-9.]+% areas "
                                                     "[0-9.]+% [0-9.]+% of open play; marking entries [0-9.]+ a "
                                                     "match; nearest defender [1-9][0-9]*; own goals [0-9.]+"));
  EXPECT_TRUE(shape);
  // Defenders hold marking links: some attackers are marked, from a distance.
  bool marked = false;
  for (const std::string &l : a.lines)
    marked = marked || std::regex_search(l, std::regex("^batch shape marked attackers [1-9][0-9.]*% of those "
                                                       "sampled, marker distance [1-9][0-9]*; marking "
                                                       "step entries [1-9][0-9.]* a match"));
  EXPECT_TRUE(marked) << "markers run the marking step of their positioning";
  for (const char *bad : {"--seeds", "--seeds 5-2", "--seeds 1-", "--seeds -3", "--seeds 1-x", "--seeds 0-1000",
                          "--seeds 1-2 --seed 3", "--seeds 1-2 --half 0", "--seeds 1-2 --jobs 0", "--seeds 1-2 --jobs x"})
    EXPECT_EQ(matchsim(bad).status, 2) << bad;
}

} // namespace
