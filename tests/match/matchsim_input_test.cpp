// matchsim with a scripted human on slot 0 for team 0: the match plays to
// full time and the human's moves show in the log in the script's order; a
// bad script line is named and refused.
#include <gtest/gtest.h>

#include "tests/support/matchsim_run.h"
#include "tests/support/test_support.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string repoFile(const std::string &relative)
{
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/")) + "/" + relative;
}

TEST(MatchSimInput, ScriptedHumanPlaysToFullTime)
{
  // Ten-minute halves of seed 11: long enough for his team to win a throw-in
  // late on (the presentation's fades move the match's timing).
  const tavotest::SimRun run =
      tavotest::matchsim("--seed 11 --half 10 --input " + repoFile("tools/matchsim/human_input.txt"));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(tavotest::countPrefix(run, "result complete exit 0"), 1);
  EXPECT_EQ(tavotest::countPrefix(run, "rounds 2"), 1);
  // The human's moves, each after the one before.
  // The shot button (action 3) far from the penalty area plays a pass: what
  // counts is that it reaches the player, in its turn.
  const std::vector<std::vector<std::string>> wanted = {{"kick kind", " pass "}, {"action 3 kick kind"},
                                                        {"switch from player"},   {"tackle kind"},
                                                        {"set-piece aim"},        {"set-piece kick"}};
  size_t at = 0, found = 0;
  for (const std::vector<std::string> &w : wanted) {
    for (; at < run.lines.size(); at++) {
      const std::string &l = run.lines[at];
      bool all = l.rfind("input tick ", 0) == 0;
      for (const std::string &part : w)
        all = all && l.find(part) != std::string::npos;
      if (all)
        break;
    }
    if (at == run.lines.size())
      break;
    found++;
  }
  EXPECT_EQ(found, wanted.size()) << "the log lacks move " << found;
  // One seed, one log.
  const tavotest::SimRun again =
      tavotest::matchsim("--seed 11 --half 10 --input " + repoFile("tools/matchsim/human_input.txt"));
  EXPECT_EQ(again.lines, run.lines);
}

TEST(MatchSimInput, BadLinesAreNamed)
{
  struct Case {
    const char *text;
    int line;
  } cases[] = {{"idle 3\nwait 0 10\nhold 16 0 1\n", 3},
               {"wait 11 5\n", 1},
               {"# fine\n\nidle 0\n", 3},
               {"hold 1 2\n", 1},
               {"idle 5 extra\n", 1},
               {"jump 3\n", 1}};
  const std::string path = tavotest::build_dir() + "/matchsim_input_bad.txt";
  for (const Case &c : cases) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(c.text, f);
    std::fclose(f);
    const tavotest::CommandRun r =
        tavotest::run_command(tavotest::build_dir() + "/tools/matchsim --seed 3 --input " + path + " 2>&1");
    EXPECT_EQ(r.code, 2) << c.text;
    bool named = false;
    for (const std::string &l : r.lines())
      named = named || l.find("input line " + std::to_string(c.line) + ":") != std::string::npos;
    EXPECT_TRUE(named) << c.text;
  }
  std::remove(path.c_str());
}

} // namespace
