// The full-match mode of the match simulator, run as a program: a session
// through both halves, the same report for the same seed, the tick limit.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SimRun {
  int status;
  std::vector<std::string> lines;
};

SimRun matchsim(const std::string &args)
{
  tavotest::CommandRun run = tavotest::run_command(tavotest::build_dir() + "/tools/matchsim " + args + " 2>/dev/null");
  return {run.code, run.lines()};
}

int countPrefix(const SimRun &r, const std::string &prefix)
{
  int n = 0;
  for (const std::string &l : r.lines)
    n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(MatchSim, SessionPlaysBothHalvesTheSameWayEachTime)
{
  SimRun a = matchsim("--seed 7 --half 2");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(countPrefix(a, "round 0 period 0 kind 0 clock 45:00"), 1);
  EXPECT_EQ(countPrefix(a, "round 1 period 1 kind 1 clock 90:00"), 1);
  EXPECT_EQ(countPrefix(a, "rounds 2"), 1);
  // Two halves of 120 s at 30 ticks a second, and the referee's stoppages
  // before each kick-off and after each period.
  long ticks = 0;
  for (const std::string &l : a.lines)
    if (l.rfind("ticks ", 0) == 0)
      ticks = std::strtol(l.c_str() + 6, nullptr, 10);
  EXPECT_GT(ticks, 7200);
  EXPECT_LT(ticks, 7200 + 2 * 30 * 60);
  EXPECT_EQ(countPrefix(a, "result complete exit 0"), 1);
  SimRun b = matchsim("--seed 7 --half 2");
  EXPECT_EQ(a.lines, b.lines);
  SimRun c = matchsim("--seed 9 --half 2");
  EXPECT_NE(a.lines, c.lines);
}

// Teams of the built database: both named with their line-ups, the five kits
// and the conditions, the same report each time; an unknown team stops it.
TEST(MatchSim, PlaysTeamsOfTheBuiltDatabase)
{
  SimRun a = matchsim("--home 1318 --away 1335 --seed 7 --half 1");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(countPrefix(a, "team home 1318 "), 1);
  EXPECT_EQ(countPrefix(a, "team away 1335 "), 1);
  EXPECT_EQ(countPrefix(a, "  slot "), 22);
  EXPECT_EQ(countPrefix(a, "kit "), 5);
  EXPECT_EQ(countPrefix(a, "conditions city "), 1);
  EXPECT_EQ(countPrefix(a, "result complete exit 0"), 1);
  EXPECT_EQ(a.lines, matchsim("--home 1318 --away 1335 --seed 7 --half 1").lines);
  EXPECT_EQ(matchsim("--home 1318 --away 7 --seed 7 --half 1").status, 2);
  EXPECT_EQ(matchsim("--home 1318 --seed 7").status, 2);
}

// Run from the tools folder, the simulator takes the install tree's data (the
// animation set-up finds its records); pointed at a folder without data it
// stops at once and names what is missing.
TEST(MatchSim, ReadsTheInstallTreesDataAndNamesWhatIsMissing)
{
  const std::string tool = tavotest::build_dir() + "/tools/matchsim --seed 7 --half 1 2>&1";
  tavotest::CommandRun run = tavotest::run_command(tool);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out.find("records block"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("result complete exit 0"), std::string::npos);

  tavotest::CommandRun same = tavotest::run_command("TAVO2000_DATA=" + tavotest::build_dir() + "/game " + tool);
  EXPECT_EQ(same.code, 0);
  EXPECT_EQ(same.out, run.out);

  const std::string empty = tavotest::temp_root() + "/nodata";
  tavotest::write_file(empty + "/data/readme.txt", {'x'});
  tavotest::CommandRun missing = tavotest::run_command("TAVO2000_DATA=" + empty + " " + tool);
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.out.find("matchsim: no game data: data\\cmn\\be\\zones.big is missing in " + empty),
            std::string::npos)
      << missing.out;
  EXPECT_EQ(missing.out.find("result"), std::string::npos);
  tavotest::CommandRun nowhere = tavotest::run_command("TAVO2000_DATA=" + empty + "/none " + tool);
  EXPECT_EQ(nowhere.code, 2);
  EXPECT_NE(nowhere.out.find("matchsim: no game data: cannot enter"), std::string::npos) << nowhere.out;
}

TEST(MatchSim, TickLimitAndBadArguments)
{
  SimRun r = matchsim("--seed 7 --max-ticks 100");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(countPrefix(r, "result tick limit"), 1);
  EXPECT_EQ(matchsim("--seed 7 --half 0").status, 2);
  EXPECT_EQ(matchsim("--max-ticks -5").status, 2);
}

TEST(MatchSim, LineupShowsEverySlotAndTheSendingOff)
{
  SimRun r = matchsim("--lineup --sendoff 1:4");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(countPrefix(r, "team 0 "), 1);
  EXPECT_EQ(countPrefix(r, "team 1 "), 2);  // again after the sending-off
  EXPECT_EQ(countPrefix(r, "preset "), 9);
  EXPECT_EQ(countPrefix(r, "  slot "), 6 * 11 + 3 * 10);
  EXPECT_EQ(countPrefix(r, "sent off team 1 pitch 4"), 1);
  EXPECT_EQ(countPrefix(r, "team 1 \"Calder Vale Athletic\" players 10"), 1);
  EXPECT_EQ(matchsim("--lineup --sendoff 2:1").status, 2);
  EXPECT_EQ(matchsim("--lineup --sendoff 0:11").status, 2);
}

TEST(MatchSim, PlayersArriveStandAndKickOnce)
{
  SimRun r = matchsim("--players --ticks 360");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(countPrefix(r, "tick "), 12 * 22);
  EXPECT_EQ(countPrefix(r, "player "), 21);
  EXPECT_EQ(countPrefix(r, "kick anim "), 1);
  EXPECT_EQ(countPrefix(r, "repeat same"), 1);
  // Runners play the running cycles of their bands, not only the standing pose.
  int running = 0;
  for (const std::string &l : r.lines)
    running += l.rfind("tick ", 0) == 0 && l.find(" band  0 ") == std::string::npos;
  EXPECT_GT(running, 20);
  EXPECT_EQ(matchsim("--players --ticks 1").status, 2);
  EXPECT_EQ(matchsim("--players --data /nonexistent").status, 3);
}

} // namespace
