// The ball-trace mode of the match simulator, run as a program.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Result {
  int status;
  std::vector<std::string> lines;
};

Result matchsim(const std::string &args, const std::string &input)
{
  std::string in = ::testing::TempDir() + "balltrace_" + std::to_string(getpid()) + ".txt";
  std::ofstream(in) << input;
  tavotest::CommandRun run =
      tavotest::run_command(tavotest::build_dir() + "/tools/matchsim " + args + " < " + in + " 2>&1");
  std::remove(in.c_str());
  return {run.code, run.lines()};
}

const std::string *lineStarting(const Result &r, const std::string &prefix, size_t from = 0)
{
  for (size_t i = from; i < r.lines.size(); i++)
    if (r.lines[i].rfind(prefix, 0) == 0)
      return &r.lines[i];
  return nullptr;
}

// Values worked out by hand from the flight equations: a drop from 100
// bounces at tick 34 and comes to rest at tick 104; a roll at 1.0 rests at
// tick 153 at z 3933986; a lob wide of the goal is first out at tick 68.
TEST(BallTrace, FlightsMatchHandWorkedValues)
{
  Result r = matchsim("--ball-trace", "0 6553600 0 0 -1 0 0\n"
                                   "0 0 0 0 0 65536 0\n"
                                   "# a lob wide of the goal\n"
                                   "39321600 0 131072000 0 393216 917504 0\n");
  ASSERT_EQ(r.status, 0);
  ASSERT_NE(lineStarting(r, "flight 3"), nullptr);
  EXPECT_NE(lineStarting(r, "34 0 0 0 40"), nullptr);
  EXPECT_NE(lineStarting(r, "35 0 220278 0 0"), nullptr);
  const std::string *m = lineStarting(r, "markers");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->find("rest=104"), std::string::npos) << *m;
  EXPECT_NE(m->find("bounce=34"), std::string::npos) << *m;
  size_t second = 0;
  while (r.lines[second] != "flight 2")
    second++;
  EXPECT_EQ(r.lines[second - 1].rfind("markers", 0), 0u);  // nothing after the rest tick
  EXPECT_EQ(r.lines[second - 2].rfind("104 ", 0), 0u);
  EXPECT_NE(lineStarting(r, "0 0 0 65536 4000200", second), nullptr);
  EXPECT_NE(lineStarting(r, "153 0 0 3933986 200", second), nullptr);
  const std::string *m2 = lineStarting(r, "markers", second);
  EXPECT_NE(m2->find("rest=153"), std::string::npos) << *m2;
  EXPECT_NE(m2->find("roll=0"), std::string::npos) << *m2;

  size_t third = second;
  while (r.lines[third] != "flight 3")
    third++;
  EXPECT_NE(lineStarting(r, "68 39321600 920680 186231241 ", third), nullptr);
  const std::string *m3 = lineStarting(r, "markers", third);
  EXPECT_NE(m3->find("out=68"), std::string::npos) << *m3;
  EXPECT_NE(m3->find("goal=-1"), std::string::npos) << *m3;
  EXPECT_NE(lineStarting(r, "179 ", third), nullptr);  // 180 ticks, no rest
  EXPECT_EQ(lineStarting(r, "180 ", third), nullptr);

  // Let go at height 100 without any velocity, the ball falls as the drop
  // above does (a velocity of -1 is too small to show): the same bounce
  // and rest ticks.
  Result still = matchsim("--ball-trace", "0 6553600 0 0 0 0 0\n");
  ASSERT_EQ(still.status, 0);
  EXPECT_NE(lineStarting(still, "34 0 0 0 40"), nullptr);
  const std::string *m4 = lineStarting(still, "markers");
  ASSERT_NE(m4, nullptr);
  EXPECT_NE(m4->find("rest=104"), std::string::npos) << *m4;
}

TEST(BallTrace, BadInputAndOptions)
{
  Result r = matchsim("--ball-trace", "1 2 3\n0 0 0 0 0 65536 0\n1 2 3 4 5 6 99999999999\n"
                                      "2147483647 0 0 2147483647 0 0 0\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(lineStarting(r, "matchsim: line 1:"), nullptr);
  EXPECT_NE(lineStarting(r, "matchsim: line 3:"), nullptr);
  EXPECT_NE(lineStarting(r, "matchsim: line 4: positions must lie within"), nullptr);
  EXPECT_NE(lineStarting(r, "flight 1"), nullptr);  // the good line still runs

  // The largest launches the tool takes fly their 180 ticks inside the
  // range (the sanitizer build checks every sum); a spin the ball cannot
  // take is refused.
  std::string extremes;
  for (const char *spin : {"786432", "-786432"})
    for (const char *v : {"6553600", "-6553600"})
      extremes += std::string("536870912 536870912 -536870912 ") + v + " 6553600 " + v + " " + spin + "\n" +
                  "-536870912 0 536870912 " + v + " 0 -6553600 " + spin + "\n";
  Result big = matchsim("--ball-trace", extremes + "0 0 0 0 0 65536 851968\n");
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(lineStarting(big, "flight 8"), nullptr);
  EXPECT_EQ(lineStarting(big, "flight 9"), nullptr);
  bool refused = false;  // its report may land inside a buffered line of the trace
  for (const std::string &l : big.lines)
    refused |= l.find("matchsim: line 9: positions must lie within +-8192 units, velocities within +-100 units a "
                      "tick and the spin within +-12.0") != std::string::npos;
  EXPECT_TRUE(refused);

  Result s = matchsim("--seed four", "");
  EXPECT_NE(s.status, 0);
  EXPECT_NE(lineStarting(s, "matchsim: --seed four: bad argument, expected 0..4294967295"), nullptr);
  EXPECT_NE(lineStarting(s, "usage: matchsim"), nullptr);
  Result u = matchsim("--bogus", "");
  EXPECT_NE(u.status, 0);
  EXPECT_NE(lineStarting(u, "matchsim: unknown option --bogus"), nullptr);
}

} // namespace
