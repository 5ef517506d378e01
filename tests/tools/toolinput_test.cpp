// The developer tools given a folder or an endless device where a file
// belongs: each refuses it by name with a failing exit code, and reads an
// endless input only as far as its format can reach.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the command line tools from tables of bad arguments, with error output joined to normal
// output, and compares what they print and return. The first table gives unusable inputs and looks
// for the message anywhere in the output; the second gives wrong usage and demands the message at
// the very start.
TEST(ToolInput, FoldersAndEndlessInputsAreRefusedByName)
{
  const std::string dir = tavotest::temp_root() + "/asfolder";
  // These two folders carry the names of data files, so a tool that adds the file name to the
  // folder it is given meets a folder there as well. That is why some expected messages name dir
  // itself and others dir/moai.viv or dir/kqdb.dbi.
  fs::create_directories(dir + "/moai.viv");
  fs::create_directories(dir + "/kqdb.dbi");
  struct Case {
    std::string args;
    std::string says;
  };
  const Case cases[] = {
      {"bigdump " + dir, dir + " is a folder"},
      {"bigdump /dev/zero", "/dev/zero is larger than"},
      {"fshtool list " + dir, dir + " is a folder"},
      {"fshtool list /dev/zero", "/dev/zero is larger than"},
      {"packtool unpack " + dir + " " + dir + "/out", dir + " is a folder"},
      {"packtool unpack /dev/zero " + dir + "/out", "/dev/zero is larger than"},
      {"animcheck " + dir, dir + "/moai.viv is a folder"},
      {"kqtool validate " + dir, dir + "/kqdb.dbi is a folder"},
      {"kqtool rebuild " + dir, dir + " is a folder"},
      {"matchsim --players --data " + dir, dir + "/moai.viv is a folder"},
      {"matchsim --events " + dir, "the events file " + dir + " is a folder"},
      {"matchsim --input " + dir, "the input script " + dir + " is a folder"},
      {"kqtool campaign --mode 4 --team 1318 --results " + dir, dir + " is a folder"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    // A tool that reads /dev/zero without end is stopped after 60 seconds, and timeout then exits
    // with 124, which the next check does not accept.
    tavotest::CommandRun r = tavotest::run_command("timeout 60 " + tavotest::build_dir() + "/tools/" + c.args + " 2>&1");
    EXPECT_TRUE(r.code == 1 || r.code == 2 || r.code == 3) << r.code << " " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// A usage error's first line names the bad argument and what it should be;
// the usage follows, exit 2.
TEST(ToolInput, UsageErrorsNameTheBadValueFirst)
{
  // Each first is only the beginning of the expected line, so a tool may add more after it, such
  // as a list of the valid choices.
  const struct {
    const char *args;
    const char *first;
  } cases[] = {
      {"matchsim --half 0", "matchsim: --half 0: bad argument, expected 1..120 minutes"},
      {"matchsim --seed 1 --kind 9", "matchsim: --kind 9: bad argument, expected 0..6"},
      {"matchsim --level 3:1", "matchsim: --level 3:1: bad argument, expected T:0..2 (team 0 or 1)"},
      {"kqtool team abc", "kqtool: team abc: an id is a number 0..65535"},
      {"kqtool frob 1", "kqtool: frob: no such command"},
      {"kqtool comp 76 --sort age", "kqtool: --sort age: sort by name, id or money"},
      {"kqtool conditions --city 99 --date 17.06 --seed 5", "kqtool: --city 99: expected 0..87"},
      {"kqtool campaign --mode 4 --team 1318 --play 99", "kqtool: --play 99: not an option of campaign"},
      {"kqtool create --kind 40 --team 1318", "kqtool: --kind 40: not an option"},
      {"kqtool create --kind 1 --team 1318 --seeds 1,2", "kqtool: --seeds 1,2: six numbers"},
      {"packtool pack -k zzz a b", "packtool: -k zzz: no such kind"},
      {"fshtool zap bank", "fshtool: zap: no such command"},
      {"madtool zap", "madtool: zap: no such command"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    tavotest::CommandRun r = tavotest::run_command(tavotest::build_dir() + "/tools/" + c.args + " 2>&1");
    EXPECT_EQ(r.code, 2) << r.out;
    // An ASSERT, because the next check reads the first line and there must be one.
    ASSERT_FALSE(r.lines().empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.lines()[0].rfind(c.first, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("usage: "), std::string::npos) << r.out;
  }
}

} // namespace
