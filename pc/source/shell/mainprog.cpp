// The program spine; see the header.
#include "pc/source/shell/mainprog.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/comm/commsession.h"

#include "host/host_file.h"
#include "host/host_input.h"
#include "host/host_pacer.h"
#include "host/host_sys.h"
#include "host/host_time.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/random.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/zone.h"
#include "mosk/pc/input.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/match/session.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/infobox.h"
#include "pc/source/shell/cmdline.h"
#include "pc/source/shell/display.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/fescript.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/input.h"
#include "pc/source/shell/inputq.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/shell/main_standin.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/standins.h"
#include "pc/source/shell/startlog.h"
#include "pc/source/shell/system.h"
#include "pc/source/shell/text.h"
#include "pc/source/shell/vcoord_standin.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <atomic>
#include <cstdio>

namespace {

constexpr uint32_t WM_ACTIVATE = 6;

struct MainState {
  uint32_t startScreen = 'S' | 'C' << 8 | '9' << 16 | uint32_t('1') << 24;
  std::atomic<int32_t> activation{1};
  std::atomic<int32_t> justActivated{0};
  // What the window thread's hook leaves for the main thread to apply.
  std::atomic<int32_t> pendingPointer{0};
  std::atomic<int32_t> pendingUnclip{0};
  GraphMsgHandler previousHook = nullptr;
  bool hookCaptured = false;
  int defaultLanguage = 0;
  char version[64] = {};
};

MainState ms;

const int languageMap[11] = {0, 0, 2, 3, 4, 5, 6, 7, 0, 0, 0};

void hideSystemCursor() { HOST_showcursor(false); }

int currentLanguage()
{
  const FEOptions *o = FEOPTcurrent();
  return o ? int(o->word[2] & 0xFF) : 0;
}

// Makes the folder and the folders above it (a new account has none of
// them yet).
int makeDir(const char *name)
{
  char path[1024];
  if (!HOST_translatepath(name, path, sizeof path))
    return 0;
  return HOST_makefolders(path) ? 1 : 0;
}

// During a match the frame loop polls the periodic tasks on the main thread;
// this one applies what the activation hook stored.
int applyActivationTask(int, int)
{
  if (SYS_ismainthread())
    MAINapplyActivation();
  return 0;
}

// Each machine gets its own settings back when a link is left.
void restoreHostOptionsHook() { fesc82_restoreHostOptions(); }

void idText(uint32_t id, char out[5])
{
  for (int i = 0; i < 4; i++)
    out[i] = char((id >> (8 * i)) & 0xFF);
  out[4] = 0;
}

} // namespace

void MAINnoop() {}
void MAINzoneCallback() {}
int MAINgetActivation() { return ms.activation.load(); }
int MAINjustActivated() { return ms.justActivated.load(); }
void MAINclearJustActivated() { ms.justActivated.store(0); }
uint32_t MAINgetStartScreen() { return ms.startScreen; }
const char *MAINgetVersion() { return "1.0.0"; }

void MAINreset()
{
  ms.startScreen = 'S' | 'C' << 8 | '9' << 16 | uint32_t('1') << 24;
  ms.activation.store(1);
  ms.justActivated.store(0);
  ms.pendingPointer.store(0);
  ms.pendingUnclip.store(0);
  ms.previousHook = nullptr;
  ms.hookCaptured = false;
}

int MAINlanguageFor(int installLanguage)
{
  if (installLanguage < 0 || installLanguage >= 11)
    return 0;
  return languageMap[installLanguage];
}

const char *MAINversionText()
{
  std::snprintf(ms.version, sizeof ms.version, "%s PC Version %s.%.2d", "TAVO 2000", "F", 1);
  return ms.version;
}

void MAINshowVersion() { SYSmessageBoxExit(nullptr, MAINversionText(), 1, 1, 0); }

void MAINsetSystemLanguage()
{
  ms.defaultLanguage = MAINlanguageFor(SYSgetLanguage());
  FEOPTsetDefaultLanguage(ms.defaultLanguage);
}

void MAINmakeSaveDirs()
{
  makeDir("saves");
  makeDir("saves\\hilights");
}

void MAINregisterLayouts()
{
  HIFILEaddSearchPath("data\\cmn\\fe\\bly\\");
  HIFILEregisterArchiveUnpacked("bly.viv");
}

intptr_t MAINonActivate(void *user, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                        intptr_t *result)
{
  // Runs on the window thread: it only stores what the main thread applies
  // in MAINapplyActivation.
  const int state = int(wparam & 0xFFFF);
  if (state == 1 || state == 2) {
    ms.activation.store(state);
    ms.justActivated.store(1);
    if (state == 2)
      ms.pendingPointer.store(1);
  } else {
    ms.activation.store(0);
    ms.pendingUnclip.store(1);
  }
  hideSystemCursor();
  if (ms.previousHook)
    ms.previousHook(user, window, message, wparam, lparam, result);
  return 0;
}

void MAINapplyActivation()
{
  if (ms.pendingPointer.exchange(0) && FESYSgetQuit() == 0)
    DISPOBJshowPointer(1);
  if (ms.pendingUnclip.exchange(0))
    DISPOBJclipMouse(nullptr);
}

void MAINinstallActivateHook()
{
  if (!ms.hookCaptured) {
    GraphMsgHandler current = GRAPH_getmsghandler(WM_ACTIVATE);
    ms.previousHook = current == MAINonActivate ? nullptr : current;
    ms.hookCaptured = true;
  }
  GRAPH_setmsghandler(WM_ACTIVATE, MAINonActivate);
  GRAPH_postmessage(WM_ACTIVATE, 0, 1, 1);
}

void MAINinit(int argc, char **argv)
{
  MAINlog("CMDLINEregister");
  CMDLINEregister(MAINoptions, CMDLINE_OPTIONS);
  MAINlog("CMDLINEparse");
  CMDLINEparse(argc, argv);
  if (CMDLINEisSet(CMDLINE_MVER))
    MAINshowVersion();
  MAINlog("SYSinitDisplay");
  SYSinitDisplay();
  MAINlog("SYScheckColourDepth");
  SYScheckColourDepth(8);
  MAINlog("SYScheckDiskSpace");
  // Measured where the game writes: the file system of the saves folder.
  SYScheckDiskSpace("saves", 52428800u);
  MAINlog("SYSinitPaths");
  SYSinitPaths();
  MAINlog("SRM_init");
  SRM_init();
  MAINlog("Audio_setHeapSize");
  Audio_setHeapSize(3145728);
  T3D_openEngine();
  SYSreadResolution();
  MAINlog("FEOPTresetGameSetup");
  FEOPTresetGameSetup();
  MAINlog("MPLYinit");
  MPLYinit();
  MAINlog("FESCGLOB_setStadiumChoice");
  FESCGLOB_setStadiumChoice(2);
  MAINlog("MAINmakeSaveDirs");
  MAINmakeSaveDirs();
  MAINlog("HIFILEinit");
  HIFILEinit();
  MAINlog("HIFILEaddSearchPath fsh");
  HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
  MAINlog("MAINsetSystemLanguage");
  MAINsetSystemLanguage();
  MAINlog("FEOPTinit");
  FEOPTinit();
  MAINlog("FEOPTload");
  // Loads the option file (the defaults are written when it cannot be
  // read), switches the title archive to a loaded language, repairs
  // out-of-range settings and writes the file when anything was repaired.
  FEOPTloadAtStartup();
  MAINlog("MPLYcommand open");
  MPLYcommand(MPLY_OPEN, nullptr, 0);
  MAINlog("COMMcommand open");
  COMMcommand(COMM_OPEN, nullptr, 0);
  MAINlog("INPUTQinit");
  INPUTQinit();
  MAINlog("MPLYinitPads");
  MPLYinitPads();
  FESCRIPTload();
  MAINlog("INPUTregisterDevices");
  INPUTregisterDevices();
  MAINlog("MAINregisterLayouts");
  MAINregisterLayouts();
  COMMsetDisconnectHook(restoreHostOptionsHook);
}

bool MAINfrontEnd(bool first)
{
  SYSsetDisplayMode(0);
  FESYSsetQuit(1);
  Loading_showLoadScreen(first ? 1 : 0);
  Loading_openBar();
  if (first)
    Loading_layoutBar();
  FEINPUTinit(FEPADenumerate, FEPADreadPad, FEPADreadPointer);
  FEINPUTreset();
  FESCREENSinstall();
  FESYSopen(0);
  Loading_closeBar();
  char id[5];
  idText(ms.startScreen, id);
  FESYSgotoScreen(id);
  for (;;) {
    for (;;) {
      const int quit = FESYSgetQuit();
      if ((quit != 0 && COMMsession(SESSION_IS_MENU_OWNER, nullptr, 0)) || quit == 1)
        break;
      MAINapplyActivation();
      if (COMMcommand(COMM_IS_CONNECTED, nullptr, 0) && FESYSgetQuit() != 0) {
        FESYSsetQuit(0);
        COMMcommand(COMM_DISCONNECT, nullptr, 0);
        FESYSsetLinkedGame(0);
      }
      SRM_update();
      Audio_update();
      FESYStimerUpdate();
      FESCRIPTtick();
      FESYStickScreen();
      if (FESYSgetQuit() == 0) {
        FESYSprocessInput();
        if (FESYSgetQuit() == 0)
          FESYSdrawScreen();
      }
      const FEscreen *screen = FESYSgetScreen();
      if (screen && std::strncmp(screen->id, "SC91", 4) == 0)
        FESYSqueueSound(-1, 0);
      FESYSplayQueuedSound();
    }
    if (fesc82_syncHostSettings() || FESYSgetQuit() == 2)
      break;
    // The host is gone (or sent settings that were refused): the link was
    // left; back to the main menu.
    FESYSsetLinkedGame(0);
    FESYSsetQuit(0);
    FESYSgotoScreen("SC00");
  }
  DISPOBJclipMouse(nullptr);
  const int quit = FESYSgetQuit();
  if (quit != 2) {
    if (FETMglobals()->gameMode == 22) {
      // Opening mode 0 clears the one-off match flag: it is read first and
      // set again, so that a one-off match stays one.
      const int oneOff = FETMspecialFlagOn();
      FETMopen(0);
      if (oneOff)
        FETMopen(2);
      FEOPTuseTempCopy();
      MATCHSETUPfromOptions();
      FETMsetMatchTitle();
    }
    if (FETMglobals()->nextTeams[0] == 0xFFFF || FETMglobals()->nextTeams[1] == 0xFFFF) {
      FETMsetNextMatchTeams();
      FETMsetUserTeams(FETMglobals()->nextTeams[0], FETMglobals()->nextTeams[1]);
    }
    FETMenterBackendForMatch();
  }
  TEXTclose();
  FESYSclose();
  FETMclose(1);
  FEPADstopNetTimer();
  INPUT_shutdown();
  DTEX_reset();
  return quit != 2;
}

int MAINmatch()
{
  RESLISTreleaseAll();
  INPUT_init();
  FEINPUTreset();
  TEXTopen(currentLanguage(), 1);
  Match_openSession();
  BESCREENSinstall();
  FESYSopen(1);
  MAINinstallActivateHook();
  Music_fadeOut(250);
  SYNCTASK_add(applyActivationTask, 1, 0);
  // A headless scripted run plays its match unpaced: the match loop asks the
  // timer for each tick itself, so a whole match takes seconds; windowed
  // runs keep the timer's own pace.
  const char *script = std::getenv("TAVO2000_SCRIPT");
  const bool unpaced = HOST_headless() && script && script[0] && !HOST_pacermanual();
  if (unpaced)
    HOST_pacersetmanual(true);
  const int result = Match_runSession();
  if (unpaced)
    HOST_pacersetmanual(false);
  SYNCTASK_remove(applyActivationTask);
  // The match's info boxes are panels of the screen system, which frees
  // every panel it holds as it closes: they go first, or the session's
  // close would free them a second time.
  InfoBox_free();
  FESYSclose();
  Match_closeSession();
  TEXTclose();
  MAINclearJustActivated();
  DTEX_reset();
  return result;
}

void MAINshutdown()
{
  MAINlog("CMDLINEclear");
  CMDLINEclear();
  T3D_closeDisplay();
  T3D_closeEngine();
  MAINlog("Audio_shutdown");
  Audio_shutdown();
  MAINlog("SRM_shutdown");
  SRM_shutdown();
  MAINlog("SYSclosePaths");
  SYSclosePaths();
  SYSexit();
  // SYS_exit does not return.
  for (;;) {
  }
}

void MAINwarnUnwritableSaves()
{
  // The program runs on without saves, but says so at the start rather than
  // at the first save that fails.
  const char *dir = HOST_savesdir();
  if (!dir || !*dir)
    return;
  struct stat st;
  if (stat(dir, &st) != 0)
    return; // made at the first save
  if (!S_ISDIR(st.st_mode))
    PRINT_alert("the saves folder %s is not a folder: games and options cannot be saved\n", dir);
  else if (access(dir, W_OK) != 0)
    PRINT_alert("the saves folder %s cannot be written: games and options cannot be saved\n", dir);
}

void MAINrun(int argc, char **argv)
{
  // Ctrl+C and a termination request close the window as its close box
  // does, so the program ends through its exit handlers.
  HOST_catchquitsignals();
  MAINnoop();
  MAINlog("hide cursor");
  hideSystemCursor();
  MAINinit(argc, argv);
  MAINlog("FESCGLOB_init");
  FESCGLOB_init();
  MAINlog("FEOPTresetGameSetup");
  FEOPTresetGameSetup();
  MAINlog("SAVEloadConfigOptions");
  SAVEloadConfigOptions();
  MAINwarnUnwritableSaves();
  MAINlog("FECHATopen");
  FECHATopen();
  MAINlog("Highlight_scanFiles");
  Highlight_scanFiles();
  MAINlog("SYSsetDisplayMode 0");
  SYSsetDisplayMode(0);
  if (!CMDLINEisSet(CMDLINE_AUDIO)) {
    MAINlog("Audio_init");
    Audio_init();
  }
  MAINlog("FESYSsetVolumes");
  FESYSsetVolumes();
  MAINlog("ZONE_init");
  ZONE_init(MAINzoneCallback, 1000);
  Loading_showLogoScreen();
  MAINlog("RANDOM_seed");
  RANDOM_seed(HOST_tickms());
  MAINlog("FEOPTuseUserCopy");
  FEOPTuseUserCopy();
  MAINlog("TEXTopen");
  TEXTopen(currentLanguage(), 0);

  bool first = true, done = false;
  while (!done) {
    MAINlog("HIFILEaddSearchPath fe");
    HIFILEaddSearchPath("data\\cmn\\fe");
    MAINlog("MAINinstallActivateHook");
    MAINinstallActivateHook();
    MAINlog("RESLISTinstallMatchFiles");
    RESLISTinstallMatchFiles();
    done = true;
    MAINlog("MAINfrontEnd");
    if (MAINfrontEnd(first)) {
      MAINlog("MAINmatch");
      done = MAINmatch() != 0;
      if (done && !COMMsession(SESSION_IS_MENU_OWNER, nullptr, 0)) {
        done = false;
        COMMcommand(COMM_DISCONNECT, nullptr, 0);
        FESYSsetLinkedGame(0);
      }
      if (!done) {
        FETMupdateAfterMatch();
        FEOPTuseUserCopy();
        TEXTopen(currentLanguage(), 0);
        ms.startScreen = FETMgetScreenAfterMatch();
      }
      MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
    }
    first = false;
  }
  MAINlog("FECHATclose");
  FECHATclose();
  MAINlog("Highlight_deleteAllFiles");
  Highlight_deleteAllFiles(1);
  DISPOBJclipMouse(nullptr);
  MAINshutdown();
}
