// ctest-cost: 30
// The full-match mode of the match simulator, run as a program: a session
// through both halves, the same report for the same seed, the tick limit.
#include <gtest/gtest.h>

#include "tests/support/matchsim_run.h"
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tavotest::countPrefix;
using tavotest::matchsim;
using tavotest::SimRun;

TEST(MatchSim, SessionPlaysBothHalvesTheSameWayEachTime)
{
  SimRun a = matchsim("--seed 7 --half 2");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(countPrefix(a, "round 0 period 0 kind 0 clock 45:00"), 1);
  EXPECT_EQ(countPrefix(a, "round 1 period 1 kind 1 clock 90:00"), 1);
  EXPECT_EQ(countPrefix(a, "rounds 2"), 1);
  // Two halves of 120 s at 30 ticks a second, their added time and the
  // stoppages while the clock stands; no stall.
  long ticks = 0;
  for (const std::string &l : a.lines)
    if (l.rfind("ticks ", 0) == 0)
      ticks = std::strtol(l.c_str() + 6, nullptr, 10);
  EXPECT_GT(ticks, 7200);
  EXPECT_LT(ticks, 3 * 7200);
  EXPECT_EQ(countPrefix(a, "result complete exit 0"), 1);
  // Both teams keep defence behind midfield behind attack in open play, and
  // no kick misses the ball at its contact frame.
  int shapes = 0;
  for (const std::string &l : a.lines) {
    unsigned team = 0, share = 0;
    unsigned long long ticks = 0;
    if (std::sscanf(l.c_str(), "shape team %u open_play_ticks %llu in_line_order %u%%", &team, &ticks, &share) == 3) {
      shapes++;
      EXPECT_GE(share, 90u) << l;
    }
  }
  EXPECT_EQ(shapes, 2);
  // Open-play passes go through the kick state and fire at their contact
  // frames; no step break is refused. (How many miss depends on the clips'
  // contact geometry.)
  EXPECT_EQ(countPrefix(a, "step_breaks refused 0"), 1);
  // Nobody keeps one state and step that cannot be broken off for 20 s.
  EXPECT_EQ(countPrefix(a, "health stuck_players 0"), 1);
  int kickLines = 0;
  for (const std::string &l : a.lines) {
    int fired = 0, missed = 0;
    if (std::sscanf(l.c_str(), "kicks fired %d missed %d", &fired, &missed) == 2) {
      kickLines++;
      EXPECT_GE(fired, 20) << l;
      EXPECT_LT(missed, fired) << l;
    }
  }
  EXPECT_EQ(kickLines, 1);
  // The football counted: the restarts awarded are taken, the corners are
  // the match record's, and every health counter is 0.
  int restarts = 0, health = 0;
  for (const std::string &l : a.lines) {
    char name[32];
    int awarded = -1, taken = -1, value = -1;
    if (std::sscanf(l.c_str(), "football %31s awarded %d taken %d", name, &awarded, &taken) == 3) {
      restarts++;
      EXPECT_GE(taken, awarded - 1) << l;  // one may be under way at the end
      EXPECT_LE(taken, awarded + 1) << l;  // the kick-off of the match is not awarded
    }
    if (std::sscanf(l.c_str(), "health %31s %d", name, &value) == 2) {
      health++;
      EXPECT_EQ(value, 0) << l;
    }
  }
  EXPECT_EQ(restarts, 6);
  EXPECT_GE(health, 7);
  SimRun b = matchsim("--seed 7 --half 2");
  EXPECT_EQ(a.lines, b.lines);
  SimRun c = matchsim("--seed 9 --half 2");
  EXPECT_NE(a.lines, c.lines);
}

// The fast path steps the session in the calling thread; the threaded path
// hands every timer tick to the timer thread; real time paces the ticks.
// All three play the same match: the same report line for line, and the
// same hashes over the first 300 ticks in real time.
TEST(MatchSim, FastThreadedAndRealTimePathsPlayTheSameMatch)
{
  auto withoutMode = [](SimRun r) {
    std::vector<std::string> kept;
    for (const std::string &l : r.lines)
      if (l.rfind("matchsim seed=", 0) != 0)
        kept.push_back(l);
    return kept;
  };
  for (int seed = 1; seed <= 3; seed++) {
    const std::string args = "--seed " + std::to_string(seed) + " --half 1";
    SimRun fast = matchsim(args), threaded = matchsim(args + " --threaded");
    ASSERT_EQ(fast.status, 0) << seed;
    EXPECT_EQ(countPrefix(fast, "matchsim seed=" + std::to_string(seed) + " kind=0 half=1 mode=fast"), 1);
    EXPECT_EQ(countPrefix(threaded, "matchsim seed=" + std::to_string(seed) + " kind=0 half=1 mode=threaded"), 1);
    EXPECT_EQ(withoutMode(fast), withoutMode(threaded)) << seed;
  }
  SimRun fast = matchsim("--seed 4 --max-ticks 300 --hash-every 100");
  SimRun real = matchsim("--seed 4 --max-ticks 300 --hash-every 100 --realtime");
  std::vector<std::string> a, b;
  for (const std::string &l : fast.lines)
    if (l.rfind("hash ", 0) == 0 || l.rfind("final ", 0) == 0)
      a.push_back(l);
  for (const std::string &l : real.lines)
    if (l.rfind("hash ", 0) == 0 || l.rfind("final ", 0) == 0)
      b.push_back(l);
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(matchsim("--seed 4 --realtime --threaded").status, 2);
}

// Stamina falls through a match and stays at 100 with stamina off; the
// report counts each team's detours and falls.
TEST(MatchSim, StaminaFallsByPeriodUnlessSwitchedOff)
{
  auto means = [](const SimRun &r) {
    std::vector<std::pair<int, int>> m;
    for (const std::string &l : r.lines) {
      int a0, a1, b0, b1;
      if (std::sscanf(l.c_str(), "stamina team 0 mean %d.%d team 1 mean %d.%d", &a0, &a1, &b0, &b1) == 4)
        m.push_back({a0 * 100 + a1, b0 * 100 + b1});
    }
    return m;
  };
  SimRun on = matchsim("--seed 7 --half 5");
  ASSERT_EQ(on.status, 0);
  const auto m = means(on);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_LT(m[0].first, 10000);
  EXPECT_LT(m[1].first, m[0].first);
  EXPECT_LT(m[1].second, m[0].second);
  EXPECT_EQ(countPrefix(on, "detours team 0 "), 1);
  EXPECT_EQ(countPrefix(on, "falls team 0 "), 1);
  SimRun off = matchsim("--seed 7 --half 5 --stamina off");
  ASSERT_EQ(off.status, 0);
  for (const auto &p : means(off))
    EXPECT_EQ(p, std::make_pair(10000, 10000));
  EXPECT_EQ(matchsim("--seed 7 --stamina maybe").status, 2);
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
  // All but the speed the run reports.
  auto unpaced = [](const std::vector<std::string> &lines) {
    std::vector<std::string> kept;
    for (const std::string &l : lines)
      if (l.rfind("matchsim ticks_per_s=", 0) != 0)
        kept.push_back(l);
    return kept;
  };
  EXPECT_EQ(unpaced(same.lines()), unpaced(run.lines()));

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
  // The same value twice, or a team against itself, is refused by name.
  const std::string tool = tavotest::build_dir() + "/tools/matchsim ";
  tavotest::CommandRun twice = tavotest::run_command(tool + "--seed 1 --seed 2 2>&1");
  EXPECT_EQ(twice.code, 2);
  EXPECT_NE(twice.out.find("matchsim: --seed 2: the seed is given twice"), std::string::npos) << twice.out;
  tavotest::CommandRun itself = tavotest::run_command(tool + "--home 1318 --away 1318 2>&1");
  EXPECT_EQ(itself.code, 2);
  EXPECT_NE(itself.out.find("matchsim: --home 1318 --away 1318: a team cannot play itself"), std::string::npos)
      << itself.out;
}

TEST(MatchSim, ASignalToABatchStopsItsChildMatchesToo)
{
  // SIGTERM to the batch is passed on to every match in flight; the batch
  // waits for them and ends with exit 5, leaving none running. The odd half
  // length marks this test's processes. The signal goes once the batch and
  // its two first matches run (a slow start under a sanitizer would
  // otherwise meet the signal before the batch is set up).
  tavotest::CommandRun r = tavotest::run_command(
      "(" + tavotest::build_dir() + "/tools/matchsim --seeds 1-8 --jobs 2 --half 17 > /dev/null 2>&1 & pid=$!; "
      "for i in $(seq 600); do [ $(pgrep -f -- '--half 17$' | wc -l) -ge 3 ] && break; sleep 0.1; done; "
      "sleep 0.5; kill -TERM $pid; wait $pid; echo rc=$?; sleep 0.2; pgrep -f -- '--half 17$' | wc -l)");
  const std::vector<std::string> lines = r.lines();
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], "rc=5");
  EXPECT_EQ(lines[1], "0");
}

TEST(MatchSim, EveryModeAndKqtoolFollowTavo2000Data)
{
  // One rule for every tool: the install tree TAVO2000_DATA names, else the
  // one beside the tools.
  const std::string empty = tavotest::temp_root() + "/nodata";
  const std::string game = tavotest::build_dir() + "/game";
  for (const char *tool : {"matchsim --lineup", "matchsim --setplay 0:0", "matchsim --players", "kqtool team 1318"}) {
    SCOPED_TRACE(tool);
    const std::string cmd = tavotest::build_dir() + "/tools/" + tool + " 2>&1";
    tavotest::CommandRun none = tavotest::run_command("TAVO2000_DATA=" + empty + " " + cmd);
    EXPECT_NE(none.code, 0) << none.out;
    EXPECT_NE(none.out.find(empty), std::string::npos) << none.out;
    tavotest::CommandRun built = tavotest::run_command("TAVO2000_DATA=" + game + " " + cmd);
    EXPECT_EQ(built.code, 0) << built.out;
  }
}

TEST(MatchSim, TheHangGuardFollowsTheHalfLength)
{
  // Two hour-long halves take more than the old fixed guard of 200,000
  // ticks: the longest half the option allows still completes.
  SimRun r = matchsim("--seed 7 --half 60 --hash-every 0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(countPrefix(r, "result complete exit 0"), 1);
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
  EXPECT_EQ(countPrefix(r, "team 1 \"France\" players 10"), 1);
  EXPECT_EQ(matchsim("--lineup --sendoff 2:1").status, 2);
  EXPECT_EQ(matchsim("--lineup --sendoff 0:11").status, 2);
}

TEST(MatchSim, SetPlayRunsAnEntryToItsEnd)
{
  struct Case {
    const char *args;
    int status;
  } cases[] = {{"--setplay 13:0", 0}, {"--setplay 6:1", 0}, {"--setplay 3:3", 0},
               {"--setplay 12:1", 3}, {"--setplay 18:0", 2}, {"--setplay 1", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    SimRun r = matchsim(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(countPrefix(r, "end done"), 1);
      EXPECT_GE(countPrefix(r, "track "), 2);  // the roles
      EXPECT_GE(countPrefix(r, "step "), 3);   // and their steps
    }
  }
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

// Scripted events are applied after their ticks and reported; the report
// shows how deep action switches nested and counts a refused action code;
// a bad events file stops the run before it starts, naming its line.
TEST(MatchSim, ScriptedEventsAreAppliedAndBadFilesRefused)
{
  const std::string dir = tavotest::temp_root() + "/events";
  const auto write = [&](const std::string &name, const std::string &text) {
    tavotest::write_file(dir + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
    return dir + "/" + name;
  };
  const std::string good = write("good.txt", "# a fall, the ball moved, a player placed, a refused code\n"
                                             "300 place 3 100 100\n"
                                             "100 action 5 128\n"
                                             "200 ball 0 0 0\n"
                                             "\n"
                                             "500 action 6 9999 1 2\n");
  SimRun a = matchsim("--seed 7 --half 1 --events " + good);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(countPrefix(a, "event line "), 4);
  EXPECT_EQ(countPrefix(a, "event line 3 tick 100 player 5 action 128"), 1);
  EXPECT_EQ(countPrefix(a, "event line 2 tick 300 place 3 100 100"), 1);
  EXPECT_EQ(countPrefix(a, "actions deepest_nesting "), 1);
  bool refused = false;
  for (const std::string &l : a.lines)
    refused |= l.rfind("actions ", 0) == 0 && l.find(" refused 1") != std::string::npos;
  EXPECT_TRUE(refused);
  EXPECT_EQ(a.lines, matchsim("--seed 7 --half 1 --events " + good).lines);
  EXPECT_NE(a.lines, matchsim("--seed 7 --half 1").lines);

  const char *bad[] = {"10 place 22 0 0\n", "10 ball 9000 0 0\n", "10 ball 0 -1 0\n", "10 phase 14\n",
                       "10 jump 3\n",       "-1 phase 9\n",       "10 phase 9 9\n",   "10 action 3 4 1\n",
                       "10 action 3\n",     "x\n"};
  int n = 0;
  for (const char *text : bad)
    EXPECT_EQ(matchsim("--seed 7 --half 1 --events " + write("bad" + std::to_string(n++) + ".txt", text)).status, 2)
        << text;
  EXPECT_EQ(matchsim("--seed 7 --events " + dir + "/missing.txt").status, 2);
  EXPECT_EQ(matchsim("--seed 7 --events " + write("zero.txt", std::string("10 phase 9\0 x\n", 14))).status, 2);
  EXPECT_EQ(matchsim("--seed 7 --events " + write("long.txt", "10 phase 9" + std::string(300, ' ') + "\n")).status,
            2);
}

} // namespace

// The report ends with the match record: the score and both logs, each
// team's counters, every squad player of the match, and the hash of the
// record's stored bytes, the same for the same match.
TEST(MatchSim, ReportsTheMatchRecordWithItsHash)
{
  SimRun a = matchsim("--home 1318 --away 1335 --seed 7 --half 1");
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(countPrefix(a, "record score "), 1);
  for (const std::string &line : a.lines) {
    int home = -1, away = -1, goals = -1, cards = -1;
    if (std::sscanf(line.c_str(), "record score %d %d goals %d cards %d", &home, &away, &goals, &cards) == 4) {
      EXPECT_EQ(goals, home + away) << line;  // the goal log holds every goal of the score
      EXPECT_GE(cards, 0);
    }
  }
  EXPECT_EQ(countPrefix(a, "record team 0 "), 1);
  EXPECT_EQ(countPrefix(a, "record team 1 "), 1);
  EXPECT_EQ(countPrefix(a, "record player 0 "), 18);
  EXPECT_EQ(countPrefix(a, "record player 1 "), 18);
  ASSERT_EQ(countPrefix(a, "record hash "), 1);
  SimRun b = matchsim("--home 1318 --away 1335 --seed 7 --half 1");
  EXPECT_EQ(a.lines, b.lines);
}

namespace {

// Injected incidents: the decision, the incident, the flow steps and the
// restart set up are reported; a bad injection is refused.
TEST(MatchSim, InjectedFoulAndOffsideAreRefereed)
{
  SimRun a = matchsim("--seed 7 --half 2 --inject foul@1000 --inject offside@2500");
  ASSERT_EQ(a.status, 0);
  auto index = [&](const std::string &prefix, size_t from) {
    for (size_t i = from; i < a.lines.size(); i++)
      if (a.lines[i].rfind(prefix, 0) == 0)
        return i;
    return a.lines.size();
  };
  const size_t foul = index("inject foul tick ", 0);
  ASSERT_LT(foul, a.lines.size());
  EXPECT_NE(a.lines[foul].find("decision 7"), std::string::npos) << a.lines[foul];
  EXPECT_EQ(a.lines[foul + 1].rfind("incident kind 6 ", 0), 0u);
  const size_t restart = index("restart phase ", foul);
  ASSERT_LT(restart, a.lines.size());
  EXPECT_TRUE(a.lines[restart].rfind("restart phase 5 ", 0) == 0 || a.lines[restart].rfind("restart phase 4 ", 0) == 0)
      << a.lines[restart];
  EXPECT_LT(index("step 3 ", foul), restart) << "the booking";
  const size_t offside = index("inject offside tick ", restart);
  ASSERT_LT(offside, a.lines.size());
  EXPECT_NE(a.lines[offside].find("decision 8"), std::string::npos) << a.lines[offside];
  // The offside waits to see whether the player takes part; here play moves
  // on: a later restart is set up, or the half ends in open play.
  EXPECT_TRUE(index("restart phase ", offside) < a.lines.size() || index("round 0 ", offside) < a.lines.size());
  EXPECT_EQ(matchsim("--seed 7 --inject kick@10").status, 2);
  EXPECT_EQ(matchsim("--seed 7 --inject foul").status, 2);
  SimRun t = matchsim("--seed 7 --half 1 --trace-flow");
  EXPECT_GT(countPrefix(t, "step 16 tick "), 1);
}

} // namespace

namespace {

// A shoot-out match whose kicks score or miss as listed, refereed through
// the flow and the shoot-out's decision handler: the kick lines, the marks,
// the winner and his extra match goal.
TEST(MatchSim, ShootoutKicksGoAsListedToAWinner)
{
  struct Case {
    const char *name, *kicks;
    int lines, firstGoals, secondGoals;
  } cases[] = {
      // The list has one kick more than is taken: 3 : 0 ends it.
      {"3 : 0 is decided by the second team's third kick", "1,0,1,0,1,0,1", 6, 3, 0},
      {"4 : 4 after five each, then a round a kick", "1,1,1,1,1,1,1,1,0,0,1,1,1,0", 14, 6, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SimRun a = matchsim(std::string("--kind 3 --kicks ") + c.kicks);
    ASSERT_EQ(a.status, 0);
    std::vector<std::vector<unsigned>> kicks;  // team, scored, round, score 0, score 1
    std::vector<std::string> marks;
    for (const std::string &l : a.lines) {
      unsigned n, team, squad, round, s0, s1;
      char what[8];
      int used = 0;
      if (std::sscanf(l.c_str(), "kick %u team %u squad %u %7s round %u score %u : %u marks %n", &n, &team, &squad,
                      what, &round, &s0, &s1, &used) == 7) {
        kicks.push_back({team, std::string(what) == "scored", round, s0, s1});
        marks.push_back(l.substr(size_t(used)));
      }
    }
    ASSERT_EQ(int(kicks.size()), c.lines);
    const unsigned first = kicks[0][0];
    for (size_t i = 0; i < kicks.size(); i++) {
      EXPECT_EQ(kicks[i][0], i % 2 ? 1 - first : first) << "the teams take turns";
      EXPECT_EQ(kicks[i][1], unsigned(c.kicks[2 * i] - '0'));
      EXPECT_EQ(kicks[i][2], i / 2) << "kick " << i + 1;
    }
    EXPECT_EQ(kicks.back()[3 + first], unsigned(c.firstGoals));
    EXPECT_EQ(kicks.back()[3 + (1 - first)], unsigned(c.secondGoals));
    char winner[96];
    std::snprintf(winner, sizeof winner, "shootout winner %u score %d : %d", first,
                  first ? c.secondGoals : c.firstGoals, first ? c.firstGoals : c.secondGoals);
    EXPECT_EQ(countPrefix(a, winner), 1);
    EXPECT_EQ(countPrefix(a, first ? "record score 0 1 " : "record score 1 0 "), 1) << "the winner's extra goal";
    if (c.lines > 10) {
      // After five rounds the marks start again: only the next kick shows.
      EXPECT_EQ(marks[9], first ? "0 0 0 0 0 | 3 0 0 0 0" : "3 0 0 0 0 | 0 0 0 0 0");
    }
  }
  EXPECT_EQ(matchsim("--kind 0 --kicks 1").status, 2) << "kicks need a shoot-out match";
  EXPECT_EQ(matchsim("--kind 3 --kicks 1,2").status, 2);
}

// A shoot-out played by the computer takers and goalkeepers: every kick is
// struck, most go in, some do not, and the shoot-out is decided.
TEST(MatchSim, AComputerShootOutIsDecided)
{
  for (const char *seed : {"2", "5"}) {
    SCOPED_TRACE(seed);
    const SimRun a = matchsim(std::string("--kind 3 --max-ticks 200000 --seed ") + seed);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(countPrefix(a, "result complete exit 0"), 1);
    EXPECT_EQ(countPrefix(a, "shootout winner "), 1);
    int scored = 0, missed = 0;
    for (const std::string &l : a.lines) {
      if (l.rfind("kick ", 0) != 0)
        continue;
      scored += l.find(" scored ") != std::string::npos;
      missed += l.find(" missed ") != std::string::npos;
    }
    EXPECT_GE(scored + missed, 6) << "at least three rounds";
    EXPECT_GE(scored * 3, (scored + missed) * 2) << "most kicks go in";
    EXPECT_GE(missed, 1) << "not every kick goes in";
  }
}

// A foul in the penalty area gives a penalty through the referee, and the
// computer taker strikes it (a penalty counts as taken only once the kick is
// struck); whether it goes in depends on the goalkeeper.
TEST(MatchSim, APenaltyGivenByTheRefereeIsShotAtGoal)
{
  const std::string path = tavotest::build_dir() + "/matchsim_penalty_events.txt";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // In the area but not at the goal line, where he would score on the
  // advantage before the penalty is given.
  std::fputs("2000 ball 700 0 2000\n2000 place 9 700 1990\n2000 place 15 730 1960\n", f);
  std::fclose(f);
  const SimRun a = matchsim("--seed 7 --half 2 --end 0 --trace-flow --events " + path + " --inject foul@2002");
  std::remove(path.c_str());
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(countPrefix(a, "restart phase 4 team 0 "), 1) << "no penalty restart";
  EXPECT_EQ(countPrefix(a, "football penalties awarded 1 taken 1"), 1);
}

// A team's AI level, mentality and starting end change the match (the same
// settings play it the same way again); values out of range are refused.
// Two-minute halves: in one minute a team's mentality may not yet show.
TEST(MatchSim, TeamSettingsChangeTheMatchAndBadOnesAreRefused)
{
  auto finalLine = [](const SimRun &r) {
    for (const std::string &l : r.lines)
      if (l.rfind("final ", 0) == 0)
        return l;
    return std::string();
  };
  const SimRun plain = matchsim("--seed 7 --half 2");
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(countPrefix(plain, "play team "), 2);
  for (const char *set : {"--level 0:2", "--mentality 1:0", "--end 1"}) {
    const SimRun a = matchsim(std::string("--seed 7 --half 2 ") + set);
    ASSERT_EQ(a.status, 0) << set;
    EXPECT_NE(finalLine(a), finalLine(plain)) << set;
    EXPECT_EQ(finalLine(a), finalLine(matchsim(std::string("--seed 7 --half 2 ") + set))) << set;
  }
  for (const char *bad : {"--level 2:1", "--level 0:3", "--level 0", "--mentality 0:5", "--mentality 1:-1", "--end 2",
                          "--end"})
    EXPECT_EQ(matchsim(std::string("--seed 7 --half 1 ") + bad).status, 2) << bad;
}

} // namespace
