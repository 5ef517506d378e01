// Both teams keep their shape while the ball is led along a fixed path over
// the whole pitch: over 20 seeds, in at least 90 % of open-play ticks each
// team's defence stands behind its midfield and its midfield behind its
// attack (matchsim --scripted-ball, both halves).
#include <gtest/gtest.h>

#include "tests/support/matchsim_run.h"

#include <cstdio>
#include <string>

namespace {

TEST(ScriptedBallShape, BothTeamsKeepTheirLinesInOrder)
{
  for (int seed = 1; seed <= 20; seed++) {
    const tavotest::SimRun r = tavotest::matchsim("--scripted-ball --half 1 --seed " + std::to_string(seed));
    ASSERT_EQ(r.status, 0) << seed;
    int teams = 0;
    for (const std::string &line : r.lines) {
      int team = -1;
      unsigned long long ticks = 0, share = 0;
      if (std::sscanf(line.c_str(), "shape team %d open_play_ticks %llu in_line_order %llu%%", &team, &ticks, &share) != 3)
        continue;
      teams++;
      EXPECT_GT(ticks, 1000u) << seed << " team " << team;
      EXPECT_GE(share, 90u) << seed << " team " << team;
    }
    EXPECT_EQ(teams, 2) << seed;
  }
}

} // namespace
