// The developer tools given a folder or an endless device where a file
// belongs: each refuses it by name with a failing exit code, and reads an
// endless input only as far as its format can reach.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(ToolInput, FoldersAndEndlessInputsAreRefusedByName)
{
  const std::string dir = tavotest::temp_root() + "/asfolder";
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
    tavotest::CommandRun r = tavotest::run_command("timeout 60 " + tavotest::build_dir() + "/tools/" + c.args + " 2>&1");
    EXPECT_TRUE(r.code == 1 || r.code == 2 || r.code == 3) << r.code << " " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

} // namespace
