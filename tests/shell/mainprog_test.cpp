// ctest-cost: 300
// The program spine: the start-up and shutdown order of the program run
// headless, the version option, the activation hook and the language map.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include "host/host_settings.h"
#include "mosk/pc/sys.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "mosk/pc/graph.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/shell/main_standin.h"
#include "pc/source/shell/mainprog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct ProgramRun {
  int status;
  std::vector<std::string> lines;
};

ProgramRun runProgram(const std::string &args, const std::string &env = "")
{
  tavotest::CommandRun run = tavotest::run_command("cd " + tavotest::build_dir() + "/game && " + env +
                                                   " PRINT_CHANNEL=system TAVO2000_HEADLESS=1 ./tavo2000 " + args + " 2>&1");
  return {run.code, run.lines()};
}

std::vector<std::string> steps(const ProgramRun &r)
{
  std::vector<std::string> out;
  for (const std::string &l : r.lines)
    if (l.rfind("start: ", 0) == 0)
      out.push_back(l.substr(7));
  return out;
}

TEST(MainProgram, StartsAndShutsDownInOrder)
{
  ProgramRun r = runProgram("");
  ASSERT_EQ(r.status, 0);
  const std::vector<std::string> expected = {
      "hide cursor", "CMDLINEregister", "CMDLINEparse",
      // display set-up: driver, modes, then the library's services
      "SYSinitDisplay", "SYSselectDriver", "SYSreadResolution", "FONT_setdriver", "PRINT_init", "SYS_installabort",
      "THREAD_init", "MEM_init", "TIMER_init", "FILESYS_init", "ASYNCFILE_init", "FONT_initsystem",
      "SYScheckColourDepth", "SYScheckDiskSpace", "SYSinitPaths", "SRM_init", "Audio_setHeapSize", "T3D_openEngine",
      "SYSreadResolution", "FEOPTresetGameSetup", "MPLYinit", "FESCGLOB_setStadiumChoice", "MAINmakeSaveDirs",
      "HIFILEinit", "HIFILEaddSearchPath fsh", "MAINsetSystemLanguage", "FEOPTinit", "FEOPTload", "MPLYcommand open", "COMMcommand open",
      "INPUTQinit", "MPLYinitPads", "INPUTregisterDevices", "MAINregisterLayouts",
      // back in main
      "FESCGLOB_init", "FEOPTresetGameSetup", "SAVEloadConfigOptions", "FECHATopen", "Highlight_scanFiles",
      "SYSsetDisplayMode 0", "GRAPH_setkeyhook", "SYShideCursor", "SYSprobeDisplay",
      "Render_initDetailSettings", "Audio_init", "FESYSsetVolumes", "ZONE_init",
      "Loading_showLogoScreen", "RANDOM_seed", "FEOPTuseUserCopy", "TEXTopen",
      // the outer loop's first pass: the front end quits at its first frame
      "HIFILEaddSearchPath fe", "MAINinstallActivateHook", "RESLISTinstallMatchFiles", "MAINfrontEnd",
      // after the front end quits
      "FECHATclose", "Highlight_deleteAllFiles", "CMDLINEclear", "T3D_closeDisplay", "T3D_closeEngine",
      "Audio_shutdown", "SRM_shutdown", "SYSclosePaths", "SYSexit", "ASYNCFILE_shutdown", "GRAPH_close"};
  EXPECT_EQ(steps(r), expected);

  // The audio option leaves the audio out.
  ProgramRun q = runProgram("-AUDIO");
  ASSERT_EQ(q.status, 0);
  for (const std::string &s : steps(q))
    EXPECT_NE(s, "Audio_init");
}

TEST(MainProgram, AFreshAccountGetsItsFoldersSettingsAndOptionFile)
{
  // A new user: an empty home and no XDG variables.
  std::string home = tavotest::temp_root() + "/newuser";
  ASSERT_TRUE(std::filesystem::create_directory(home));
  ProgramRun r = runProgram("", "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME=" + home);
  ASSERT_EQ(r.status, 0);
  std::string saves = home + "/.local/share/tavo2000/saves";
  EXPECT_TRUE(std::filesystem::is_directory(saves + "/hilights"));
  EXPECT_EQ(std::filesystem::file_size(saves + "/options_fe.dat"), uintmax_t(FEOPT_FILESIZE));
  EXPECT_TRUE(std::filesystem::is_regular_file(home + "/.config/tavo2000/settings.ini"));
}

TEST(MainProgram, TheDriverSettingNamesADriverFileOfTheInstallation)
{
  auto says_not_installed = [](const ProgramRun &r) {
    for (const std::string &l : r.lines)
      if (l.find("not installed correctly") != std::string::npos)
        return true;
    return false;
  };
  HOST_settingswrite("CD Drive", (tavotest::build_dir() + "/game/").c_str());
  // A name that is not there, or that tries to leave the install folder,
  // ends with message 0; it never falls back to another driver.
  for (const char *name : {"nosuch", "../game/plxsoft", "/tmp/plxsoft", "3oxen/plxsoft"}) {
    ASSERT_TRUE(HOST_settingswrite("Ploxen Driver", name));
    ProgramRun r = runProgram("");
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_TRUE(says_not_installed(r)) << name;
  }
  // A driver given by its file name is told how to name it, with the file.
  ASSERT_TRUE(HOST_settingswrite("Ploxen Driver", "plxsoftd.so"));
  ProgramRun file = runProgram("");
  EXPECT_EQ(file.status, 2);
  bool told = false;
  for (const std::string &l : file.lines)
    told |= l.find("Ploxen Driver=plxsoftd.so in ") != std::string::npos &&
            l.find("settings.ini: name the driver without its file ending") != std::string::npos;
  EXPECT_TRUE(told);
  // The name in capitals finds the installation's file.
  ASSERT_TRUE(HOST_settingswrite("Ploxen Driver", "PLXSOFT"));
  EXPECT_EQ(runProgram("").status, 0);
  // Any driver file of the installation is loaded by its name, here one in
  // the "3oxen" folder of a copy of the program with no other driver.
  namespace fs = std::filesystem;
  std::string inst = tavotest::temp_root() + "/install";
  fs::create_directories(inst + "/3oxen");
  fs::copy_file(tavotest::build_dir() + "/game/tavo2000", inst + "/tavo2000");
  fs::copy_file(tavotest::build_dir() + "/game/plxsoftd.so", inst + "/3oxen/mysoftd.so");
  ASSERT_TRUE(HOST_settingswrite("Ploxen Driver", "mysoft"));
  tavotest::CommandRun run = tavotest::run_command("cd " + inst + " && TAVO2000_DATA=" + tavotest::build_dir() +
                                                   "/game TAVO2000_HEADLESS=1 ./tavo2000 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
}

TEST(MainProgram, VersionOptionShowsTheLineAndEnds)
{
  ProgramRun r = runProgram("-MVER");
  EXPECT_EQ(r.status, 0);
  bool found = false;
  for (const std::string &l : r.lines)
    found |= l.find("TAVO 2000 PC Version F.01") != std::string::npos;
  EXPECT_TRUE(found);
  std::vector<std::string> s = steps(r);
  EXPECT_EQ(s, (std::vector<std::string>{"hide cursor", "CMDLINEregister", "CMDLINEparse"}));
  EXPECT_STREQ(MAINversionText(), "TAVO 2000 PC Version F.01");

  EXPECT_EQ(runProgram("-NOSUCH").status, 2);
}

TEST(MainProgram, ScriptedFrontEndQuits)
{
  std::string path = ::testing::TempDir() + "quit_" + std::to_string(getpid()) + ".scr";
  std::ofstream(path) << "# a few frames, then quit\nwait 5\nquit\n";
  ProgramRun r = runProgram("", "TAVO2000_SCRIPT=" + path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(steps(r).back(), "GRAPH_close");
  std::remove(path.c_str());
}

TEST(MainProgram, ScriptedInputShotsAndExpectations)
{
  // Keys and the mouse go in through SDL's queue, a shot saves the page shown
  // as TGA, and a screen that is not showing ends the run as a failure with
  // a message naming the line.
  const std::string dir = tavotest::temp_root();
  const std::string path = dir + "/input.scr", shot = dir + "/page.tga";
  std::ofstream(path) << "wait 2\nkey down\nkey return down\nkey return up\nmouse 100 120 click\n"
                         "type Abc 12\n"
                         "wait 1\nshot "
                      << shot << "\nexpect screen ZZ99\nwait 5\nmatch\n";
  ProgramRun r = runProgram("", "TAVO2000_SCRIPT=" + path);
  EXPECT_EQ(r.status, 2);
  bool expected = false;
  for (const std::string &l : r.lines)
    expected |= l.find("TAVO2000_SCRIPT line 9: expected screen ZZ99, showing ") != std::string::npos;
  EXPECT_TRUE(expected);
  for (const std::string &s : steps(r))
    EXPECT_NE(s, "MAINmatch") << "the run ended at the failed expectation";
  const std::vector<uint8_t> tga = tavotest::read_file(shot);
  ASSERT_GT(tga.size(), 18u);
  EXPECT_EQ(tga[2], 2) << "an uncompressed true-colour TGA";
}

TEST(MainProgram, AHealthyStartOpensTheTitleScreen)
{
  // The title screen's layout is in the data: no line says the screens are
  // missing, and no layout error is printed.
  ProgramRun r = runProgram("");
  EXPECT_EQ(r.status, 0);
  int said = 0, layoutErrors = 0;
  for (const std::string &l : r.lines) {
    said += l.find("the front-end screens are not built yet") != std::string::npos;
    layoutErrors += l.find("unable to load layout") != std::string::npos;
  }
  EXPECT_EQ(said, 0);
  EXPECT_EQ(layoutErrors, 0);
}

TEST(MainProgram, AScriptThatCannotDriveTheRunEndsItNamingTheLine)
{
  const std::string dir = tavotest::temp_root() + "/scripts";
  std::filesystem::create_directories(dir + "/folder.scr");
  std::ofstream(dir + "/unknown.scr") << "wait 5\n\nfly\n";
  std::ofstream(dir + "/negative.scr") << "wait -5\n";
  std::ofstream(dir + "/key.scr") << "key nosuch\n";
  struct Case {
    std::string path, says;
  } cases[] = {
      {dir + "/unknown.scr", "unknown.scr: line 3 \"fly\": not a command"},
      {dir + "/negative.scr", "negative.scr: line 1 \"wait -5\": wait takes a number of frames"},
      {dir + "/key.scr", "key.scr: line 1 \"key nosuch\": unknown key"},
      {dir + "/folder.scr", "folder.scr: is a folder"},
      {dir + "/missing.scr", "missing.scr: cannot be read"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    ProgramRun r = runProgram("", "TAVO2000_SCRIPT=" + c.path);
    EXPECT_EQ(r.status, 2);
    bool said = false;
    for (const std::string &l : r.lines)
      said |= l.find(c.says) != std::string::npos;
    EXPECT_TRUE(said);
  }
}

TEST(MainProgram, ASavesFolderThatIsAFileIsWarnedOfAtTheStart)
{
  const std::string data = tavotest::temp_root() + "/savesfile";
  tavotest::write_file(data + "/tavo2000/saves", {'x'});
  ProgramRun r = runProgram("", "XDG_DATA_HOME=" + data);
  EXPECT_EQ(r.status, 0);
  bool warned = false;
  for (const std::string &l : r.lines)
    warned |= l.find("the saves folder " + data + "/tavo2000/saves is not a folder") != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST(MainProgram, ATextTableThatCannotBeReadIsNamed)
{
  namespace fs = std::filesystem;
  const std::string game = tavotest::temp_root() + "/notext";
  fs::create_directories(game);
  fs::copy(tavotest::build_dir() + "/game", game, fs::copy_options::recursive);
  const std::string table = game + "/data/cmn/fe/text/VfeENG.loc";
  fs::remove(table);
  fs::create_directories(table);
  tavotest::CommandRun run =
      tavotest::run_command("cd " + game + " && TAVO2000_HEADLESS=1 ./tavo2000 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("TEXTopen - the text table " + table + " cannot be read"), std::string::npos) << run.out;
  fs::remove_all(game);
}

TEST(MainProgram, ALoadBankThatCannotBeReadIsNamed)
{
  // The logo's bank replaced by a folder, or by bytes that are no bank: the
  // start goes on without the logo and says which file it could not use.
  namespace fs = std::filesystem;
  const std::string game = tavotest::temp_root() + "/nobank";
  const std::string bank = game + "/data/cmn/fe/load/lgle.fsh";
  fs::create_directories(game);
  fs::copy(tavotest::build_dir() + "/game", game, fs::copy_options::recursive);
  const struct {
    bool folder;
    const char *message;
  } cases[] = {{true, " cannot be read (missing, a folder or empty)"}, {false, " is damaged: not a shape bank"}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove_all(bank);
    if (c.folder)
      fs::create_directories(bank);
    else
      std::ofstream(bank) << std::string(100, 'x');
    tavotest::CommandRun run = tavotest::run_command("cd " + game + " && TAVO2000_HEADLESS=1 ./tavo2000 2>&1");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("Loading - the load bank " + bank + c.message), std::string::npos) << run.out;
  }
  fs::remove_all(game);
}

TEST(MainProgram, ARunawayScriptStopsAtItsLimits)
{
  // A device that never ends is read up to the size limit: the front end
  // quits instead of hanging.
  ProgramRun zero = runProgram("", "timeout 60 env TAVO2000_SCRIPT=/dev/zero");
  EXPECT_EQ(zero.status, 0);
  EXPECT_EQ(steps(zero).back(), "GRAPH_close");
  // Blank lines count toward the line limit: a command after a thousand of
  // them is never read.
  std::string path = tavotest::temp_root() + "/blank.scr";
  std::ofstream(path) << std::string(1000, '\n') << "match\n";
  ProgramRun blank = runProgram("", "TAVO2000_SCRIPT=" + path);
  EXPECT_EQ(blank.status, 0);
  for (const std::string &s : steps(blank))
    EXPECT_NE(s, "MAINmatch");
}

TEST(MainProgram, QuitSignalsEndTheRunThroughItsExitHandlers)
{
  std::string path = ::testing::TempDir() + "long_" + std::to_string(getpid()) + ".scr";
  std::ofstream(path) << "wait 1000000\n";
  const std::string log = ::testing::TempDir() + "signal_" + std::to_string(getpid()) + ".log";
  for (const char *sig : {"TERM", "INT"}) {
    SCOPED_TRACE(sig);
    // The front end runs its frames (about 100 a second) until the signal.
    tavotest::CommandRun run = tavotest::run_command(
        "cd " + tavotest::build_dir() + "/game && (TAVO2000_SCRIPT=" + path +
        " PRINT_CHANNEL=system,graphics TAVO2000_HEADLESS=1 ./tavo2000 > " + log + " 2>&1 & pid=$!; sleep 1; kill -" +
        sig + " $pid; wait $pid; echo rc=$?; cat " + log + "; rm -f " + log + ")");
    const std::vector<std::string> lines = run.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "rc=0");
    bool opened = false, closed = false;
    for (const std::string &l : lines) {
      opened |= l.rfind("GRAPH_setdisplay - mode", 0) == 0;
      closed |= l == "GRAPH_closedisplay - display closed";
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed);
    // The settings written at the first start are whole.
    std::vector<uint8_t> ini = tavotest::read_file(tavotest::config_home() + "/tavo2000/settings.ini");
    const std::string text(ini.begin(), ini.end());
    EXPECT_NE(text.find("Ploxen Driver="), std::string::npos);
  }
  std::remove(path.c_str());
}

TEST(MainProgram, ManualTickRunsAdvanceTheirOwnClock)
{
  // Nothing else moves the clock of a manual-tick run: the logo's hold and
  // the match loop's waits move it themselves instead of waiting for ever.
  ProgramRun start = runProgram("", "timeout -s KILL 120 env TAVO2000_MANUALTICK=1");
  EXPECT_EQ(start.status, 0);
  std::string path = tavotest::temp_root() + "/manual_match.scr";
  std::ofstream(path) << "wait 5\nmatch\n";
  // The match renderer draws the match (players in their kits, the boxes
  // and panels) and the mix goes into a WAV file, which grows only as the
  // clock moves: once it holds 40 seconds of sound the match loop has run
  // more than a thousand ticks on a clock nothing else moved, and a quit
  // request ends the run through its exit handlers. The limit only catches
  // a run that hangs.
  const std::string wav = tavotest::temp_root() + "/manual_match.wav";
  const std::string log = tavotest::temp_root() + "/manual_match.log";
  std::remove(wav.c_str());
  tavotest::CommandRun run = tavotest::run_command(
      "cd " + tavotest::build_dir() + "/game && (TAVO2000_MANUALTICK=1 TAVO2000_SCRIPT=" + path +
      " TAVO2000_AUDIOWAV=" + wav + " PRINT_CHANNEL=system TAVO2000_HEADLESS=1 ./tavo2000 > " + log +
      " 2>&1 & pid=$!; grown=no; for i in $(seq 1 500); do sleep 1;"
      " kill -0 $pid 2>/dev/null || break;"
      " rate=$(od -An -t u4 -j 28 -N 4 " + wav + " 2>/dev/null | tr -d ' '); [ -n \"$rate\" ] || continue;"
      " need=$((rate * 40 + 44)); if [ \"$need\" -gt 44 ] && [ $(stat -c %s " + wav + ") -ge \"$need\" ]; then"
      " grown=yes; break; fi; done;"
      " kill -TERM $pid 2>/dev/null; wait $pid; echo rc=$?; echo grown=$grown; cat " + log + ")");
  const std::vector<std::string> lines = run.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "rc=0");
  EXPECT_EQ(lines[1], "grown=yes");
  ProgramRun match{run.code, lines};
  std::vector<std::string> s = steps(match);
  EXPECT_NE(std::find(s.begin(), s.end(), "MAINmatch"), s.end());
  std::remove(wav.c_str());
  std::remove(log.c_str());
}

TEST(MainProgram, QuitSignalsEndEveryWaitAtOnce)
{
  // A signal during the clock measurement or the logo's four-second hold
  // (both under way 1.5 s after the start) ends the program through its exit
  // handlers at once, not when the wait is over; SIGHUP as SIGTERM does.
  for (const char *sig : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(sig);
    tavotest::CommandRun run = tavotest::run_command(
        "cd " + tavotest::build_dir() + "/game && (TAVO2000_HEADLESS=1 ./tavo2000 > /dev/null 2>&1 & pid=$!; "
        "sleep 1.5; kill -" + sig + " $pid; t0=$(date +%s%N); wait $pid; rc=$?; t1=$(date +%s%N); "
        "echo $rc $(( (t1 - t0) / 1000000 )))");
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 1u) << run.out;
    int rc = -1, ms = -1;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d %d", &rc, &ms), 2) << run.out;
    EXPECT_EQ(rc, 0);
    // Well under the logo's hold: a hang check, not a speed figure.
    EXPECT_LT(ms, 2500);
  }
}

TEST(MainProgram, WithoutAScriptTheWindowStaysUntilClosedUnderXvfb)
{
  if (tavotest::run_command("command -v xvfb-run").code != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  // On a (virtual) X display, as ./play.sh starts it: the front end shows
  // its frames until the program is told to close. The two seconds count
  // from the display's opening (a loaded machine may take longer to start). Its own range of server
  // numbers: two xvfb-run -a starting together can take the same one, and
  // the loser runs without a display. On X the window is presented through
  // the system's GL library, whose thirty threads live until the library
  // unloads, after the leak checker's exit check; its thread tracer has
  // crashed stopping them (a sanitizer fault, "Tracer caught signal 11"), so
  // this run leaves leaks to the headless runs of the same program.
  const std::string log = ::testing::TempDir() + "xvfb_" + std::to_string(getpid()) + ".log";
  tavotest::CommandRun run = tavotest::run_command(
      "cd " + tavotest::build_dir() +
      "/game && xvfb-run -a -n 140 sh -c 'env -u TAVO2000_HEADLESS -u SDL_VIDEODRIVER PRINT_CHANNEL=graphics "
      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
      "./tavo2000 > " + log + " 2>&1 & p=$!; "
      "for i in $(seq 600); do grep -q GRAPH_setdisplay " + log + " && break; sleep 0.1; done; "
      "sleep 2; kill -0 $p && echo running; kill -TERM $p; wait $p; "
      "echo rc=$?'; cat " + log + "; rm -f " + log);
  const std::vector<std::string> lines = run.lines();
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "running") << "still showing its window after two seconds";
  EXPECT_EQ(lines[1], "rc=0") << run.out;
  bool closed = false;
  for (const std::string &l : lines)
    closed |= l == "GRAPH_closedisplay - display closed";
  EXPECT_TRUE(closed) << run.out;
}

TEST(MainProgram, ActivationHookOnlyStoresState)
{
  ASSERT_NE(GRAPH_init(64, 48, 0), nullptr);
  MAINreset();
  GRAPH_setmsghandler(6, nullptr);
  MAINinstallActivateHook();  // sends an activation at once
  EXPECT_EQ(MAINgetActivation(), 1);
  EXPECT_EQ(MAINjustActivated(), 1);
  MAINclearJustActivated();
  intptr_t result = 0;
  MAINonActivate(nullptr, GRAPH_gethwnd(), 6, 0, 0, &result);
  EXPECT_EQ(MAINgetActivation(), 0);
  EXPECT_EQ(MAINjustActivated(), 0);
  // Activated by a click while the screens run: the pointer is shown, but
  // only when the main thread applies what the hook stored.
  FESYSsetQuit(0);
  DISPOBJshowPointer(0);
  MAINonActivate(nullptr, GRAPH_gethwnd(), 6, 0x10002, 0, &result);  // the high word is ignored
  EXPECT_EQ(MAINgetActivation(), 2);
  EXPECT_EQ(MAINjustActivated(), 1);
  EXPECT_EQ(DISPOBJisPointerShown(), 0);
  MAINapplyActivation();  // the main thread's part
  EXPECT_EQ(DISPOBJisPointerShown(), 1);
  DISPOBJshowPointer(0);
  MAINapplyActivation();  // applied once
  EXPECT_EQ(DISPOBJisPointerShown(), 0);
  // A plain activation (1) does not show it.
  MAINonActivate(nullptr, GRAPH_gethwnd(), 6, 1, 0, &result);
  MAINapplyActivation();
  EXPECT_EQ(DISPOBJisPointerShown(), 0);
}

TEST(MainProgram, HalfLengthOptionGivesTheMatchItsMinutes)
{
  FEOPTinit();
  FEOPTsetDefaults();
  MATCHSETUPfromOptions();
  EXPECT_EQ(Match_settings()->halfLength, 4); // the default option
  const int32_t minutes[8] = {2, 4, 6, 8, 10, 20, 45, 0};
  for (uint32_t v = 0; v < 8; v++) {
    FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, v);
    MATCHSETUPfromOptions();
    EXPECT_EQ(Match_settings()->halfLength, minutes[v]) << v;
  }
}

TEST(MainProgram, InstallLanguagesMapToTextLanguages)
{
  const int expected[12] = {0, 0, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0};
  for (int i = 0; i < 12; i++)
    EXPECT_EQ(MAINlanguageFor(i), expected[i]) << i;
  EXPECT_EQ(MAINlanguageFor(-1), 0);
}

} // namespace

TEST(MainProgram, NoDisplayEndsAtOnceSayingSo)
{
  // Unset, or naming a display that is not there: the program says which
  // display it could not open and how to run headless, and fails at once.
  const struct {
    const char *env, *named;
  } rows[] = {{"", "DISPLAY is not set"}, {"DISPLAY=:97", "DISPLAY=:97"}};
  for (const auto &r : rows) {
    tavotest::CommandRun run = tavotest::run_command(
        "cd " + tavotest::build_dir() + "/game && timeout 60 env -u TAVO2000_HEADLESS -u DISPLAY -u WAYLAND_DISPLAY "
        "-u SDL_VIDEODRIVER " + std::string(r.env) + " ./tavo2000 2>&1");
    EXPECT_EQ(run.code, SYS_EXIT_FATAL) << r.env << "\n" << run.out;
    EXPECT_NE(run.out.find("no display could be opened"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(r.named), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("TAVO2000_HEADLESS=1"), std::string::npos) << run.out;
  }
}
