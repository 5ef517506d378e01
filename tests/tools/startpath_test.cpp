// Tools run from a folder of the user's own: the relative paths they are
// given are that folder's, for what they read and what they write, never
// the install folder's.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(ToolPaths, RelativeOutputsLandInTheCallersFolder)
{
  const std::string b = tavotest::build_dir();
  const std::string here = tavotest::temp_root() + "/caller";
  fs::create_directories(here);
  fs::copy_file(b + "/game/data/video/credits.mad", here + "/credits.mad", fs::copy_options::overwrite_existing);
  fs::copy_file(b + "/game/data/cmn/fe/load/ld04.fsh", here + "/ld04.fsh", fs::copy_options::overwrite_existing);
  const std::string env = "cd " + here + " && SDL_VIDEODRIVER=dummy TAVO2000_HEADLESS=1 ";
  const struct {
    std::string command, output;
  } rows[] = {
      {b + "/tools/matchsim --seed 4 --max-ticks 90 --journal short.jnl", "short.jnl"},
      {b + "/tools/matchview --journal short.jnl --sheet sheet.tga", "sheet.tga"},
      {b + "/tools/madtool frames credits.mad movie", "movie/frame0000.tga"},
      {"mkdir -p shapes && " + b + "/tools/fshtool extract ld04.fsh '' shapes", "shapes/ld01.tga"},
      {b + "/tools/packtool pack -k runs sheet.tga sheet.pak", "sheet.pak"},
      {b + "/tools/packtool unpack sheet.pak sheet2.tga", "sheet2.tga"},
  };
  for (const auto &r : rows) {
    const tavotest::CommandRun run = tavotest::run_command(env + r.command + " 2>&1");
    EXPECT_TRUE(run.code == 0 || run.code == 4) << r.command << "\n" << run.out; // 4: matchsim's tick limit
    EXPECT_TRUE(fs::exists(here + "/" + r.output)) << r.command << "\n" << run.out;
  }
  EXPECT_FALSE(fs::exists(b + "/tools/sheet.tga"));
}

} // namespace
