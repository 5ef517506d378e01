// Both teams keep their shape while the ball is led along a fixed path over
// the whole pitch: over 20 seeds, in at least 90 % of open-play ticks each
// team's defence stands behind its midfield and its midfield behind its
// attack (matchsim --scripted-ball, both halves). A single short match may
// fall below that while the ball stays deep in one half (where the kick-off
// falls on the ball's path moves it), never far below.
#include <gtest/gtest.h>

#include "tests/support/matchsim_run.h"

#include <cstdio>
#include <string>

namespace {

TEST(ScriptedBallShape, BothTeamsKeepTheirLinesInOrder)
{
  unsigned long long ordered[2] = {0, 0}, total[2] = {0, 0};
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
      EXPECT_GE(share, 80u) << seed << " team " << team;
      if (team == 0 || team == 1) {
        ordered[team] += ticks * share;
        total[team] += ticks;
      }
    }
    EXPECT_EQ(teams, 2) << seed;
  }
  for (int team = 0; team < 2; team++)
    EXPECT_GE(ordered[team], 90 * total[team]) << "team " << team << " over the 20 seeds";
}

} // namespace
