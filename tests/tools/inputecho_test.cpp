// The input echo tool, run headless over a scripted event file, prints
// exactly the expected lines.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::filesystem::path &p)
{
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(InputEcho, ScriptGivesTheExpectedLines)
{
  std::filesystem::path fixtures =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "inputecho";
  std::filesystem::path tool = std::filesystem::path(tavotest::build_dir()) / "tools" / "rt_inputecho";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  std::string cmd = tool.string() + " --script " + (fixtures / "basic.script").string();
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p))
    out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(out, slurp(fixtures / "basic.expected"));
}

TEST(InputEcho, BadScriptLineIsRefused)
{
  std::filesystem::path script = std::filesystem::path(tavotest::temp_root()) / "bad.script";
  std::ofstream(script) << "frame\nkey sideways\n";
  std::filesystem::path tool = std::filesystem::path(tavotest::build_dir()) / "tools" / "rt_inputecho";
  std::string cmd = tool.string() + " --script " + script.string() + " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  while (std::fread(buf, 1, sizeof buf, p))
    ;
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

} // namespace
