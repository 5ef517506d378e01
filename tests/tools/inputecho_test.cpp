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

// Runs the built tool as a separate process and judges it by its exit code and its output, which
// is compared whole with a stored fixture. A second script with an invalid line must end in exit
// code 2. A file that can't be opened reads as empty text here.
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
  tavotest::CommandRun run = tavotest::run_command(tool.string() + " --script " + (fixtures / "basic.script").string());
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, slurp(fixtures / "basic.expected"));
}

TEST(InputEcho, BadScriptLineIsRefused)
{
  std::filesystem::path script = std::filesystem::path(tavotest::temp_root()) / "bad.script";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the tool starts.
  std::ofstream(script) << "frame\nkey sideways\n";
  std::filesystem::path tool = std::filesystem::path(tavotest::build_dir()) / "tools" / "rt_inputecho";
  EXPECT_EQ(tavotest::run_command(tool.string() + " --script " + script.string() + " 2>/dev/null").code, 2);
}

} // namespace
