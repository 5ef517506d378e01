// A friendly played through the real input path: the title's movies (the
// first to its end, the second skipped by a key held through the first), the
// main menu, the options (the shortest match length, saved), the team
// choice, the sides (pad 0, the keyboard, to the left)
// and the pre-match screen, which starts the match on its third frame; the
// match stops at half time and full time on its menus, which the script
// answers (a drawn match's choice ends the run), and the front end comes back on the screen the
// tournament front end names after a friendly, the team choice. A TGA of
// every screen. Headless the match plays unpaced; with
// TAVOTEST_FRIENDLY_WINDOW=1 (the "fe-xvfb" run under xvfb-run) the game
// opens its window on SDL's X11 driver and runs on manual ticks instead.
// ctest-cost: 100
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(FrontEndFriendly, PlaysThroughTheScreensToFullTimeAndBack)
{
  const char *window = std::getenv("TAVOTEST_FRIENDLY_WINDOW");
  const bool windowed = window && window[0] == '1';
  const std::string dir = tavotest::temp_root() + "/friendly";
  std::filesystem::create_directories(dir);
  auto shot = [&](const char *screen) { return dir + "/" + screen + ".tga"; };
  const std::string hold = "wait 30\n";
  const std::string select = "key s down\nwait 3\nkey s up\n";
  const std::string script = dir + "/friendly.scr";
  std::ofstream(script) << "key escape down\n"
                           "until screen SC91\nshot " << shot("SC91") << "\nkey escape up\n"
                        << "until screen SC00\n" << hold << "shot " << shot("SC00") << "\n"
                        // The shortest match, set on the options screen and
                        // saved from its curve bar: down to the length, one
                        // step up, then the bar's save and its box, and back.
                        << "goto SC93\nwait 10\nkey down\nwait 5\nkey s\nwait 10\nkey up\nwait 5\nkey s\nwait 10\n"
                           "shot " << shot("SC93") << "\nkey d\nwait 10\nkey up\nwait 10\nkey s\nwait 10\nkey s\n"
                           "wait 10\nkey s\nwait 10\nkey escape\nuntil screen SC00\n" << hold << select
                        << "until screen SC10\n" << hold << "shot " << shot("SC10") << "\n" << select
                        << "until screen SC16\n" << hold << "key left down\nwait 3\nkey left up\n" << hold
                        << "shot " << shot("SC16") << "\n" << select
                        << "until screen SC19\nwait 1\nshot " << shot("SC19") << "\n"
                        // The match waits at half time on its pause page and at
                        // full time on its end menu: start resumes, then continues.
                        << "wait 9000\nuntil screen OV00\nwait 5\nshot " << shot("OV00") << "\nkey return\n"
                        << "wait 9000\nuntil screen OV13|OV28\nwait 5\nshot " << shot("OV13") << "\n"
                        // A drawn match stops on its choice OV28: its picture, and
                        // the run ends there.
                        << "if screen OV28 shot " << shot("OV28") << "\nif screen OV28 quit\nkey return\n"
                        << "until screen SC10\nwait 5\nshot " << shot("after") << "\nquit\n";
  const std::string env = windowed ? "env -u TAVO2000_HEADLESS -u SDL_VIDEODRIVER TAVO2000_WINDOWED=1 "
                                     "TAVO2000_MANUALTICK=1"
                                   : "env TAVO2000_HEADLESS=1 SDL_VIDEODRIVER=dummy";
  tavotest::CommandRun run = tavotest::run_command("cd " + tavotest::build_dir() + "/game && timeout 500 " + env +
                                                   " PRINT_CHANNEL=system TAVO2000_SCRIPT=" + script +
                                                   " ./tavo2000 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  // In this order: the movies, the match started by the pre-match screen,
  // the match, the front end again.
  const char *const order[] = {"FEMOVIEplayWait - movie 0 ended", "FEMOVIEplayWait - movie 1 skipped",
                               "SC19_handler - SC19 starts the match on its frame 3", "start: MAINmatch",
                               "fescript: shot " };
  size_t at = 0;
  for (const char *line : order) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << run.out;
    at = found;
  }
  const bool drawn = run.out.find("fescript: shot " + shot("OV28"), at) != std::string::npos;
  if (!drawn) {
    EXPECT_NE(run.out.find("fescript: shot " + shot("after"), at), std::string::npos) << run.out;
  }
  for (const char *screen : {"SC91", "SC00", "SC93", "SC10", "SC16", "SC19", "OV00", "OV13", drawn ? "OV28" : "after"}) {
    SCOPED_TRACE(screen);
    const std::vector<uint8_t> tga = tavotest::read_file(shot(screen));
    ASSERT_GT(tga.size(), 18u);
    EXPECT_TRUE(tga[2] == 1 || tga[2] == 2) << "an uncompressed TGA (the match's 8-bit page colour-mapped)";
  }
}

} // namespace
