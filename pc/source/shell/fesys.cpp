// The screen system core.
#include "pc/source/shell/fesys.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/fetmdb.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"
#include "pc/source/shell/system.h"
#include "mosk/cmn/print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Keeps the one open screen and moves between screens, all on the single state block below. A
// change starts in FESYSgotoScreen, which may redirect or refuse the destination, then purges the
// old screen and opens the new one. Each frame, the clock update drives the delayed release of a
// button, whose message can lead to the next change, and input frames are fed to the input tick. A
// pending flag decides whether the screen being left enters the history, and a second mode flag
// separates the match menus from the front end throughout.
struct {
  FEscreen screen = {};
  uint8_t backEndMode = 0;
  uint8_t inputEnabled = 0;
  uint8_t exitState = 0;
  uint8_t historyPushPending = 0;
  uint8_t ticksEnabled = 0;
  uint32_t currentTick = 0, previousTick = 0;
  uint32_t holdUntilTick = 0;
  uint32_t releaseAtTick = 0;
  uint32_t releaseObjectId = 0;
  uint32_t pendingDestination = 0;
  int32_t pendingSound = -1;
  void *screenBlock = nullptr;
  char *quitText = nullptr;
  int32_t historyCount = 0;
  char history[FESYS_HISTORY][5] = {};
  uint8_t askBeforeMainMenu = 0;
  uint8_t quitBoxOpen = 0;
  uint8_t preExitActive = 0;
  uint32_t idleSinceTick = 0;
  uint8_t managingOpponent = 0;
  uint32_t lastPadButtons = 0;
  int32_t lastPadIndex = 0;
  int8_t activePad = -1;
  uint8_t curveBarOpen = 0;
  uint32_t curveReturnHilite = 0;
} s_sys;

// An empty id means no screen is open. FESYSopen zeroes the whole record, so the first change
// skips the exit queries.
bool screenOpen() { return s_sys.screen.id[0] != 0; }

// Set between FESYSopen and FESYSclose: the screens' layouts are checked
// before a change only in a running screen system.
bool s_systemOpen = false;

// The front end's own screens are "SC" followed by two digits.
bool isFrontEndScreen(const char *d)
{
  // The tests stop at the first mismatch, so a short string ends them at its terminator. "SC07"
  // passes, "OV07" and "SC071" do not.
  return (d[0] == 'S' || d[0] == 's') && (d[1] == 'C' || d[1] == 'c') && d[2] >= '0' && d[2] <= '9' && d[3] >= '0' &&
         d[3] <= '9' && d[4] == 0;
}

void freeQuitText()
{
  if (s_sys.quitText)
    MEM_free(s_sys.quitText);
  // Clearing the pointer lets the purge, the close and the quit question all call this without
  // freeing a block twice.
  s_sys.quitText = nullptr;
}

void setDest(char *d, uint32_t code)
{
  // The buffer must hold 8 bytes: all are zeroed, then the four characters and their terminator
  // are copied in.
  std::memset(d, 0, 8);
  std::memcpy(d, FEUTILidToText(code), 5);
}

bool isTeamScreen(int n) { return (n >= 1 && n <= 5) || n == 8; }

// The quit question's text with its number, in a block sized for both.
char *formatQuitText(const char *format, int value)
{
  if (!format)
    format = "";
  // The 16 spare bytes cover the terminator and the longest 32-bit number, which takes 11
  // characters with its sign.
  int cap = int(std::strlen(format)) + 16;
  char *out = static_cast<char *>(MEM_alloc("QUIT MESSAGE TEXT", cap, MEM_defaultflags));
  if (out)
    FEUTILsubstituteNumber(format, value, out, cap);
  return out;
}

bool historyHas(const char *id)
{
  // Comparing four characters alone would let a longer id match, so the lengths must agree too:
  // "SC011" is not "SC01".
  for (int i = 0; i < s_sys.historyCount; i++)
    if (std::strncmp(s_sys.history[i], id, 4) == 0 && std::strlen(s_sys.history[i]) == std::strlen(id))
      return true;
  return false;
}

void pushId(const char *id)
{
  // A screen already in the list keeps its old place; pushing it again does not move it to the
  // top.
  if (!id[0] || historyHas(id))
    return;
  if (s_sys.historyCount >= FESYS_HISTORY) {
    // Full: drop the oldest entry, keeping the front end's "SC00" floor.
    int drop = (!s_sys.backEndMode && std::strcmp(s_sys.history[0], "SC00") == 0) ? 1 : 0;
    // With ten entries and "SC00" first, entry 1 is lost, entries 2 to 9 move down one place and
    // the new id takes slot 9.
    for (int i = drop; i + 1 < FESYS_HISTORY; i++)
      std::memcpy(s_sys.history[i], s_sys.history[i + 1], 5);
    s_sys.historyCount = FESYS_HISTORY - 1;
  }
  std::snprintf(s_sys.history[s_sys.historyCount], 5, "%.4s", id);
  s_sys.historyCount++;
}
} // namespace

FEscreen *FESYSgetScreen() { return &s_sys.screen; }
int FESYSisBackEnd() { return s_sys.backEndMode; }
int FESYSisOpen() { return s_systemOpen ? 1 : 0; }

void FESYSopen(uint8_t mode)
{
  s_systemOpen = true;
  // The mode must be set before the calls below, since FESYShistoryInit reads it to decide whether
  // to place "SC00".
  s_sys.backEndMode = mode;
  if (!mode)
    MPLYcommand(MPLY_SET_PHASE, nullptr, 0);
  Audio_loadFrontEndSfx();
  DISPOBJsetBackEnd(mode ? 1 : 0);
  FEPANELinitSlots();
  FEBOXinit();
  s_sys.screen = {};
  s_sys.exitState = 0;
  s_sys.historyPushPending = 0;
  // Id 0 cancels a waiting release; another id would arm one.
  FESYSinitRelease(0, 0);
  s_sys.quitBoxOpen = 0;
  // This pointer and the quit text are cleared here, not freed. FESYSclose releases both blocks,
  // so it has to run before a second open.
  s_sys.screenBlock = nullptr;
  s_sys.curveBarOpen = 0;
  s_sys.curveReturnHilite = 0;
  FEOBJsetOpenList(nullptr);
  s_sys.quitText = nullptr;
  s_sys.idleSinceTick = 0;
  s_sys.lastPadIndex = 0;
  s_sys.pendingSound = -1;
  s_sys.askBeforeMainMenu = 0;
  FESYSdisableInput();
  FESYStimerInit();
  FESYShistoryInit();
  FESYSdisableTicks();
  FEOPTsetSetupFlag(1);
  FETMpushScreenHistory();
  if (!mode)
    BACKDROPinit();
  DISPOBJinit();
  GLOWinit();
  DISPOBJshowPointer(1);
  FESYSsetVolumes();
  if (!mode)
    Music_play(100);
}

void FESYSclose()
{
  s_systemOpen = false;
  if (!s_sys.backEndMode)
    BACKDROPshutdown();
  freeQuitText();
  // The purge sends the exit message, so it runs before the boxes, panels and display objects are
  // shut down.
  FESYSpurgeScreen();
  s_sys.screen.previousId[0] = 0;
  FESYSfreeScreenBlock();
  DISPOBJshowPointer(0);
  FEBOXclose();
  FEPANELfreeSlots();
  FE3DcloseAll();
  DISPOBJshutdown();
  GLOWfree();
  if (!s_sys.backEndMode) {
    Music_fadeOut(200);
    if (Speech_isLoaded()) {
      Speech_stop();
      Speech_unload();
    }
  }
  Audio_freeFrontEndSfx();
}

int FESYSgotoScreen(const char *destination)
{
  char d[8] = {};
  // The local copy takes at most seven characters, and a null destination becomes an empty id.
  std::snprintf(d, sizeof d, "%s", destination ? destination : "");
  uint32_t code = FE4CC(d);
  FEscreen *s = &s_sys.screen;

  if (!s_sys.backEndMode) {
    // Numbers 15 and 16 are both replaced by the sides screen in use. The clamp keeps it to two
    // digits, so the id stays four characters long.
    int n = FEUTILidNumber(code);
    if (n == 15 || n == 16) {
      std::snprintf(d, sizeof d, "SC%02d", std::clamp(FESCGLOB_get_sides_screen(), 0, 99));
      code = FE4CC(d);
    }
  }

  // "XXXX" skips this test, so neither a list nor a slider can hold it back. For other ids a fixed
  // list is told to close and the change goes on, while another kind of open list, or a selected
  // slider, refuses the change.
  if (std::strcmp(d, "XXXX") != 0) {
    FEobj *list = FEOBJgetOpenList();
    FEobj *h = FESCRgetHiliteObject(s);
    if (list) {
      if (list->subKind == FESUB_LIST_FIXED) {
        FEMSGsend(s, FEMSG_LIST_CLOSED, list->id);
      } else {
        // A refusal drops the pending push, or it would be applied to a later change that was not
        // meant to store its screen.
        s_sys.historyPushPending = 0;
        return 0;
      }
    } else if (h && (h->subKind == FESUB_SLIDER_H || h->subKind == FESUB_SLIDER_V) && (h->flags & FEF_SELECTED)) {
      s_sys.historyPushPending = 0;
      return 0;
    }
  }

  // FESYSpurgeScreen passes this on with the exit message.
  s_sys.pendingDestination = code;
  bool askQuit = false;
  if (screenOpen()) {
    // A handler can redirect the change by answering with another screen's code; the pre-exit
    // query below then gets that code.
    int32_t r = FEMSGsend(s, FEMSG_GOTO_SCREEN, code);
    if (r) {
      code = uint32_t(r);
      setDest(d, code);
    }
    s_sys.preExitActive = 1;
    // An answer of 0 lets the change go on, 1 cancels it, 8 brings up the quit question, and
    // another value is the code of a new destination.
    r = FEMSGsendDirect(s, FEMSG_PRE_EXIT, code);
    if (r == 1) {
      s_sys.preExitActive = 0;
      s_sys.historyPushPending = 0;
      return 0;
    }
    if (r == 8) {
      askQuit = true;
    } else if (r) {
      code = uint32_t(r);
      setDest(d, code);
    }
    s_sys.preExitActive = 0;
  }

  if (!s_sys.backEndMode) {
    char upper[8];
    std::memcpy(upper, d, sizeof upper);
    FEUTILupperCase(upper);
    int mode = FETMgetGameMode();
    // The question needs a tournament in mode 4, 5 or 24 and the flag from
    // FESYSsetAskBeforeMainMenu. While the box is marked open the change passes through, so the
    // question is not put a second time.
    if ((std::strcmp(upper, "SC00") == 0 || askQuit) && s_sys.askBeforeMainMenu && !s_sys.quitBoxOpen &&
        FETMhasTournament() && (mode == 4 || mode == 5 || mode == 24)) {
      s_sys.quitBoxOpen = 1;
      freeQuitText();
      // Mode 24 shows 60 plus four for each classic number, so 3 gives 72. The other two modes
      // show 2000.
      int value = mode == 24 ? 60 + 4 * FETMgetClassicNumber() : 2000;
      s_sys.quitText = formatQuitText(TEXTget(1109), value);
      FEBOXopen(2, FESYS_QUITBOX);
      FEBOXsetLine(0, s_sys.quitText);
      FEBOXsetButtonText(0, 70);
      FEBOXsetButtonText(1, 71);
      s_sys.historyPushPending = 0;
      return 0;
    }
  }

  // A front-end screen whose layout is missing or damaged is not opened:
  // a box names the file and the screen shown stays; without a screen to
  // stay on (the first one) the program ends, naming it.
  if (s_systemOpen && !s_sys.backEndMode && isFrontEndScreen(d)) {
    // The layout is checked before the purge, while the objects of the screen to stay on still
    // exist.
    if (const char *why = LAYMANlayoutProblem(d)) {
      char text[512];
      std::snprintf(text, sizeof text, "%s\n\ndata\\cmn\\fe\\bly\\%.8s.BLY: %s", SYSgetMessage(SYSMSG_NOT_INSTALLED, -1),
                    d, why);
      PRINT_alert("FESYSgotoScreen - %s not opened: %.8s.BLY %s\n", d, d, why);
      s_sys.historyPushPending = 0;
      if (!screenOpen()) {
        SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
        return 0;
      }
      FEBOXopen(1, FE4CC("MBLY"));
      FEBOXsetLine(0, text);
      FEBOXsetButtonText(0, 933);
      return 0;
    }
  }

  FESYSleaveCurveBar();
  if (screenOpen() && !s_sys.backEndMode)
    for (int i = 0; i < 2; i++) {
      FESYSdrawScreen();
      FEBOXdraw();
    }
  if (s_sys.historyPushPending) {
    // The push stores the current screen's id, so it has to run before the purge and the open
    // replace that id.
    FESYShistoryPush();
    s_sys.historyPushPending = 0;
  }
  FESYSplayQueuedSound();
  // Both go off before the old objects are deleted. FESYSopenScreen turns them on again for the
  // new screen.
  FESYSdisableInput();
  FESYSdisableTicks();
  // The exit message is the last chance to redirect: a nonzero answer is the code of the screen to
  // open instead.
  uint32_t r = FESYSpurgeScreen();
  if (r) {
    code = r;
    setDest(d, code);
  }
  // With an exit state set, the old screen is purged and no other is opened, yet the change counts
  // as done.
  if (s_sys.exitState)
    return 1;
  MPLYcommand(MPLY_SET_PHASE, nullptr, 0);
  if (s_sys.backEndMode) {
    if (std::strcmp(d, "XXXX") != 0) {
      Match_cancelRequests(2);
      Match_setExitCode(0);
    } else {
      s->previousId[0] = 0;
    }
  }
  FESYSopenScreen(d);
  FEOBJupdateStates();
  FESYSupdateHook();
  FESCRdrawObjects(s);
  FESYSplaceCursor(s->hiliteId);
  FESYSdrawScreen();
  DISPOBJclipMouse(nullptr);
  // Exit and init handlers can still read the block. It is freed after the first draw, so one set
  // while the screen opens does not outlive the change.
  FESYSfreeScreenBlock();
  return 1;
}

int FESYSgotoScreenAndPush(const char *destination)
{
  // The flag is only a request: FESYSgotoScreen does the push once the change has passed its
  // checks, and drops it on a refusal.
  FESYSsetHistoryPush(1);
  return FESYSgotoScreen(destination);
}

void FESYSgotoLastPushedScreen()
{
  char out[8] = {};
  FESYShistoryPop(out);
  // With "SC00" shown and alone in the history, the pop removes that entry, gives an empty id and
  // puts the floor back, so nothing changes here.
  if (!out[0] || std::strcmp(out, s_sys.screen.id) == 0)
    return;
  FESYSqueueSound(s_sys.screen.startDest == FE4CC("RTRN") ? 7 : 4, 100);
  // The screen being left must not be stored, or the next step back would return to it.
  FESYSsetHistoryPush(0);
  FESYSgotoScreen(out);
}

void FESYSopenScreen(const char *id)
{
  FEscreen *s = &s_sys.screen;
  FESCRscreenOpen(s, id);
  // The pad is kept aside because the reset below would lose it for a move between two team
  // screens.
  int8_t saved = s_sys.activePad;
  s_sys.activePad = -1;
  if (s_sys.backEndMode) {
    uint32_t overlay = FESCGLOB_get_menu_overlay();
    if (overlay && s->number == FEUTILidNumber(overlay)) {
      // Arriving at the menu's own overlay empties the history, so it holds no screen to go back
      // to.
      FESYShistoryInit();
    } else if (isTeamScreen(s->number)) {
      int prev = FEUTILidNumber(FE4CC(s->previousId));
      // Going from one team screen to another keeps the active pad; arriving from elsewhere takes
      // the last pad used.
      s_sys.activePad = isTeamScreen(prev) && s->previousId[0] ? saved : int8_t(s_sys.lastPadIndex & 0xFF);
    }
    int side = 0;
    // A linked game looks up the pad's side in the match, a local one its side on this machine.
    // With no active pad the side stays 0, which selects the user's team.
    if (s_sys.activePad >= 0)
      side = COMMcommand(COMM_IS_CONNECTED, nullptr, 0) ? FEPADgetMatchSide(s_sys.activePad) : FEPADgetLocalSide(s_sys.activePad);
    if (side == 0 || FETMspecialFlag()) {
      s_sys.managingOpponent = 0;
      FESCGLOB_set_team_management_team_to_user();
    } else {
      s_sys.managingOpponent = 1;
      FESCGLOB_set_team_management_team_to_opponent();
    }
  }
  FEMSGsend(s, FEMSG_INIT_SCREEN, FE4CC(s->id));
  FESYSbuildCurveBar();
  if (FEobj *crsh = FEOBJfindById(FE4CC("CRSH"))) {
    // With curve buttons, "CRSH" is put directly before "BC00" by moving it after the object that
    // precedes "BC00"; if it already stands there it is left alone. "CRSR" then follows "CRSH".
    FEobj *bc = LAYMANgetCurveCount() > 0 ? FEOBJfindById(FE4CC("BC00")) : nullptr;
    FEobj *before = bc ? FEOBJfindPrevious(bc) : nullptr;
    if (bc && before != crsh)
      FEOBJmoveAfter(crsh, before ? before->id : 0);
    else if (!bc)
      FEOBJmoveAfter(crsh, 0);
    if (FEobj *crsr = FEOBJfindById(FE4CC("CRSR")))
      FEOBJmoveAfter(crsr, FE4CC("CRSH"));
  }
  // The search table is built once the init handler, the curve bar and the moves above have
  // settled the object list.
  FEOBJbuildSearch();
  if (!s_sys.backEndMode) {
    int mode = FETMgetGameMode();
    if ((mode == 4 || mode == 5) && s->number != 90 && s->number != 7)
      BACKDROPcreate(0);
  }
  FEOBJsetOpenList(nullptr);
  FEOBJpreProcessAll();
  FESYSenableTicks();
  // The first hilite is set before the post-init message, so a handler can still change it there.
  FESYSsetHilite(LAYMANgetFirstHilite());
  FEMSGsend(s, FEMSG_POST_INIT_SCREEN, FE4CC(s->id));
  FEOBJinitIcons();
  COMMcommand(COMM_SYNC, nullptr, 0);
  s_sys.historyPushPending = 0;
  // A release armed on the old screen must not fire at an object of the new one.
  FESYSinitRelease(0, 0);
  s_sys.lastPadButtons = 0;
  s_sys.holdUntilTick = 0;
  s_sys.curveBarOpen = 0;
  s_sys.idleSinceTick = 0;
  // Reset this late because the choice of the active pad above still reads it.
  s_sys.lastPadIndex = 0;
  FEPADunfreezeSides();
  if (!s->hiliteId)
    DISPOBJshowPointer(0);
  if (DISPOBJisPointerShown())
    FESYSmovePointerToHilite();
  FESYSshowModeCaption();
  COMMcommand(COMM_SYNC, nullptr, 0);
  // Input opens after the second sync, when the objects, the hilite and the pointer are in place.
  FESYSenableInput();
  if (!s_sys.backEndMode) {
    FECHATupdateIcons();
    FECHATonScreenOpen();
  }
}

uint32_t FESYSpurgeScreen()
{
  FEscreen *s = &s_sys.screen;
  uint32_t r = 0;
  // The exit message goes out before the screen is closed. Its answer is returned, and
  // FESYSgotoScreen takes a nonzero one as a new destination.
  if (screenOpen())
    r = uint32_t(FEMSGsend(s, FEMSG_EXIT_SCREEN, s_sys.pendingDestination));
  FESCRscreenClose(s);
  COMMcommand(COMM_SYNC, nullptr, 0);
  FECHATonScreenClose();
  FEOBJsetOpenList(nullptr);
  s_sys.holdUntilTick = 0;
  BACKDROPclear();
  freeQuitText();
  // FESYSgotoScreen sets the phase back to 0 when another screen follows.
  if (s_sys.backEndMode)
    MPLYcommand(MPLY_SET_PHASE, nullptr, 2);
  return r;
}

// ---------------------------------------------------------------------------
// Per-frame entry points

void FESYStimerInit() { s_sys.currentTick = s_sys.previousTick = TIMER_gettick(); }

void FESYStimerUpdate()
{
  s_sys.previousTick = s_sys.currentTick;
  // a linked game counts input frames: every machine runs on the same clock
  s_sys.currentTick = FESYSisLinkedGame() ? FEINPUTgetRepeatClock() : TIMER_gettick();
}

uint32_t FESYSgetPrevTick() { return s_sys.previousTick; }
uint32_t FESYSgetTick() { return s_sys.currentTick; }

void FESYStickScreen()
{
  if (!s_sys.backEndMode)
    Music_update();
  // The release goes first because its message can change the screen; the tick message then
  // reaches the new one.
  FESYSprocessRelease();
  if (screenOpen()) {
    if (!s_sys.backEndMode) {
      // Chat activity resets the idle mark to 0, as opening a screen does.
      if (FECHATtick())
        s_sys.idleSinceTick = 0;
      FECHATupdateIcons();
    }
    FESCRtickCount(&s_sys.screen);
    FEMSGsend(&s_sys.screen, FEMSG_TICK_SCREEN, 0);
  }
}

void FESYSprocessInput()
{
  // A linked game runs one input tick for each frame counted. Without a link, the match menus run
  // a single tick per call and the front end drains its source.
  if (COMMcommand(COMM_IS_CONNECTED, nullptr, 0)) {
    COMMsession(SESSION_TAKE_EVENT, nullptr, 0);
    if (COMMsession(SESSION_PEEK_EVENT, nullptr, 0))
      COMMsession(SESSION_GET_EVENT, nullptr, 0);
    // The count is read once, so frames that arrive during the loop wait for the next call.
    int count = s_sys.backEndMode ? INPUTQcount() : COMMcommand(COMM_COUNT_RECEIVED, nullptr, 0);
    for (int i = 0; i < count; i++) {
      if (!s_sys.backEndMode)
        MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0);
      int c = MPLYcommand(MPLY_GET_FRAME_COMMAND, nullptr, 0);
      // Commands 11 and 12 reach the match before the input tick handles the same frame.
      if (c == 11 || c == 12)
        Match_handleCommand(c);
      FESYStickInput();
    }
  } else if (s_sys.backEndMode) {
    FESYStickInput();
  } else {
    // bounded so that a source that never runs dry cannot hold the frame
    for (int i = 0; i < 1000 && MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0); i++)
      FESYStickInput();
  }
}

void FESYSdrawScreen()
{
  if (!s_sys.backEndMode && BACKDROPgetObject())
    BACKDROPupdate();
  FEOBJupdateStates();
  DISPOBJbeginFrame();
  FESYSupdateHook();
  FESCRdrawObjects(&s_sys.screen);
  FEBOXdraw();
  DISPOBJdrawFrontEnd();
}

// There is one slot: a sound queued before the last one was played replaces it, and -1 means that
// none waits.
void FESYSqueueSound(int sound, int) { s_sys.pendingSound = sound; }

void FESYSplayQueuedSound()
{
  if (s_sys.pendingSound != -1) {
    Audio_playFrontEndSfx(s_sys.pendingSound);
    s_sys.pendingSound = -1;
  }
}

int FESYSgetPendingSound() { return s_sys.pendingSound; }

void FESYSenableInput()
{
  s_sys.inputEnabled = 1;
  // On the host, network input is held and released together with the local flag, so each disable
  // needs a later enable.
  if (COMMcommand(COMM_IS_HOST, nullptr, 0))
    FEPADreleaseNetInput();
}

void FESYSdisableInput()
{
  s_sys.inputEnabled = 0;
  if (COMMcommand(COMM_IS_HOST, nullptr, 0))
    FEPADholdNetInput();
}

void FESYSenableTicks() { s_sys.ticksEnabled = 1; }
void FESYSdisableTicks() { s_sys.ticksEnabled = 0; }
uint8_t FESYSticksEnabled() { return s_sys.ticksEnabled; }
uint8_t FESYSinputEnabled() { return s_sys.inputEnabled; }

// ---------------------------------------------------------------------------
// History

void FESYShistoryInit()
{
  s_sys.historyCount = 0;
  std::memset(s_sys.history, 0, sizeof s_sys.history);
  if (!s_sys.backEndMode) {
    std::memcpy(s_sys.history[0], "SC00", 5);
    s_sys.historyCount = 1;
  }
}

int32_t FESYShistoryCount() { return s_sys.historyCount; }
void FESYShistoryPush() { pushId(s_sys.screen.id); }

void FESYShistoryPushName(const char *id)
{
  if (id)
    pushId(id);
}

void FESYSremoveScreenFromStack(const char *id)
{
  // Compacts the list in place, with w as the next slot to keep. Removing "SC02" from "SC00",
  // "SC02", "SC05" leaves two entries, and the third slot is zeroed.
  int w = 0;
  for (int i = 0; i < s_sys.historyCount; i++)
    if (std::strcmp(s_sys.history[i], id) != 0) {
      if (w != i)
        std::memcpy(s_sys.history[w], s_sys.history[i], 5);
      w++;
    }
  for (int i = w; i < s_sys.historyCount; i++)
    std::memset(s_sys.history[i], 0, 5);
  s_sys.historyCount = w;
}

void FESYShistoryPop(char *out)
{
  // The shown screen's own entry goes first, so the pop yields a different screen to return to.
  if (s_sys.screen.id[0])
    FESYSremoveScreenFromStack(s_sys.screen.id);
  out[0] = 0;
  if (s_sys.historyCount > 0) {
    s_sys.historyCount--;
    std::memcpy(out, s_sys.history[s_sys.historyCount], 5);
    std::memset(s_sys.history[s_sys.historyCount], 0, 5);
  }
  // "SC00" is the floor of the front end's history: it is never empty
  if (!s_sys.backEndMode && s_sys.historyCount == 0) {
    std::memcpy(s_sys.history[0], "SC00", 5);
    s_sys.historyCount = 1;
  }
}

void FESYSsetHistoryPush(uint8_t flag) { s_sys.historyPushPending = flag; }

const char *FESYShistoryEntry(int index)
{
  // An index out of range gives an empty string, not null, so callers can compare the result
  // directly.
  return index >= 0 && index < s_sys.historyCount ? s_sys.history[index] : "";
}

// ---------------------------------------------------------------------------
// Exit state, release, screen block

uint8_t FESYSgetQuit() { return s_sys.exitState; }
void FESYSsetQuit(uint8_t state) { s_sys.exitState = state; }
int FESYSisQuitting() { return s_sys.exitState == FESYS_QUIT; }

void FESYSinitRelease(int delay, uint32_t id)
{
  if (id == 0) {
    s_sys.releaseAtTick = 0;
    s_sys.releaseObjectId = 0;
    return;
  }
  s_sys.releaseAtTick = s_sys.currentTick + uint32_t(delay);
  // Tick 0 means that no release is waiting, so a sum that wraps round to 0 is moved to 1.
  if (s_sys.releaseAtTick == 0)
    s_sys.releaseAtTick = 1;
  s_sys.releaseObjectId = id;
  FEobj *o = FEOBJfindById(id);
  FESYSqueueSound(o && o->destination ? 7 : 3, 100);
}

void FESYSprocessRelease()
{
  if (!s_sys.releaseAtTick || s_sys.currentTick < s_sys.releaseAtTick)
    return;
  uint32_t id = s_sys.releaseObjectId;
  // Disarmed before a message goes out, since the handler may change the screen or arm a new
  // release.
  s_sys.releaseAtTick = 0;
  s_sys.releaseObjectId = 0;
  FEobj *o = FEOBJfindById(id);
  if (!o)
    return;
  // An id keeps its two letters in the low half and its two digits in the high half, so "BC07"
  // splits into "BC" and "07".
  uint32_t digits = id & 0xFFFF0000u;
  bool curveDigits = (id & 0xFFFF) == FE4CC("BC") && ((digits >> 16) & 0xFF) >= '0' && ((digits >> 16) & 0xFF) <= '9' &&
                     (digits >> 24) >= '0' && (digits >> 24) <= '9';
  if (o->subKind == FESUB_CURVE && curveDigits) {
    int nn = FEUTILidNumber(id);
    // Joining "TC" to the same digits finds the button's caption: "BC07" leads to "TC07".
    if (FEobj *caption = FEOBJfindById(FE4CC("TC") | digits))
      caption->flags &= ~FEF_SELECTED;
    FEOBJunselectButton(id);
    FEMSGsend(&s_sys.screen, FEMSG_CURVE_BUTTON, uint32_t(LAYMANgetCurveKind(nn)));
  } else {
    FEMSGsend(&s_sys.screen, FEMSG_CHANGE_SCREEN, id);
  }
}

// The screen system takes over the block and releases it with MEM_free, so it must come from the
// matching allocator.
void FESYSsetScreenBlock(void *block) { s_sys.screenBlock = block; }

void FESYSfreeScreenBlock()
{
  if (s_sys.screenBlock)
    MEM_free(s_sys.screenBlock);
  s_sys.screenBlock = nullptr;
}

// ---------------------------------------------------------------------------
// Volumes, language, captions

void FESYSsetVolumes()
{
  // One word packs four volumes of a byte each, not in channel order: 0x11223344 sets channels 0
  // to 3 to 0x11, 0x44, 0x33 and 0x22.
  uint32_t w = FEOPTgetWord(12);
  Audio_setOptionVolume(0, int((w >> 24) & 0xFF));
  Audio_setOptionVolume(1, int(w & 0xFF));
  Audio_setOptionVolume(2, int((w >> 8) & 0xFF));
  Audio_setOptionVolume(3, int((w >> 16) & 0xFF));
}

void FESYSchangeLanguage()
{
  int language = int(FEOPTgetWord(8) & 0xFF);
  // the screens' added texts (pointers their owners keep) survive the
  // change, each in its own slot
  const char *saved[256] = {};
  for (int i = 0; i < 256; i++)
    saved[i] = TEXTget(30000 + i);
  TEXTclose();
  TEXTopen(language, s_sys.backEndMode ? 1 : 0);
  int32_t fillers[256];
  int fillerCount = 0;
  for (int i = 0; i < 256; i++) {
    // A slot that was empty gets a filler, so that the texts after it keep their numbers. With
    // slots 0 and 2 in use, slot 1 is filled for the moment.
    int32_t n = TEXTaddString(saved[i] ? saved[i] : "");
    if (!saved[i] && n)
      fillers[fillerCount++] = n;
  }
  // The fillers go only after all the texts are placed; a slot freed earlier could be taken by the
  // next text.
  for (int i = 0; i < fillerCount; i++)
    TEXTremoveString(fillers[i]);
  if (!s_sys.backEndMode)
    FETMloadLanguageDatabase(language);
  FESYSshowModeCaption();
  FESCGLOB_set_current_teams(FESCGLOB_get_match_team(0), FESCGLOB_get_match_team(1));
  if (!s_sys.backEndMode) {
    // The language is carried by the first letter of these two file names, which is overwritten in
    // place. A missing or empty name is left alone.
    char letter = FEUTILlanguageLetter(language);
    for (const char *t : {"TX96", "TX97"})
      if (FEobj *o = FEOBJfindById(FE4CC(t)))
        if (o->fileName && o->fileName[0])
          o->fileName[0] = letter;
  }
}

void FESYSshowModeCaption()
{
  FEobj *tx98 = FEOBJfindById(FE4CC("TX98"));
  // A caption with alpha 0 is passed over, so one hidden below stays hidden until other code
  // raises its alpha.
  if (tx98 && tx98->alpha) {
    FEobj *tx99 = FEOBJfindById(FE4CC("TX99"));
    int textId = 0;
    // With the special flag set, or in a mode not listed, the text id stays 0 and both objects are
    // hidden.
    if (!FETMspecialFlag()) {
      switch (FETMgetGameMode()) {
      case 0: textId = 4; break;
      case 3: textId = 16; break;
      case 4:
      case 5: textId = 14; break;
      case 23: textId = 101; break;
      case 24: textId = 18; break;
      case 25: textId = 17; break;
      case 26: textId = 19; break;
      default: textId = 0; break;
      }
    }
    if (textId) {
      tx98->flags |= FEF_PROGSIZED;
      tx98->textId = uint16_t(textId);
      if (tx98->display2) {
        DISPOBJsetText(tx98->display2, TEXTget(textId));
        // The first display is widened to the text plus 6 but not narrowed, and "TX99" moves to
        // its new right edge. At x 20 with a text 94 wide, the width becomes 100 and "TX99" goes
        // to 120.
        float want = tx98->display2->width + 6;
        if (tx98->display && tx98->display->width < want) {
          DISPOBJsetWidth(tx98->display, want);
          if (tx99)
            tx99->x = int16_t(tx98->x + int(want));
        }
      }
      tx98->alpha = 255;
      if (tx99)
        tx99->alpha = 255;
    } else {
      tx98->alpha = 0;
      if (tx99)
        tx99->alpha = 0;
    }
  }
  if (FEobj *zk = FEOBJfindById(FE4CC("ZKBN")))
    zk->alpha = 0;
}

int FESYSstoreInputDeviceIndex(uint32_t mask)
{
  int pad = FEINPUTfindPad(mask);
  // A negative result means no pad was found; pad 0 is stored then, so the index can be used
  // directly.
  s_sys.lastPadIndex = pad < 0 ? 0 : pad;
  return s_sys.lastPadIndex;
}

void FESYSupdateHook() {}

void FESYSsetAskBeforeMainMenu(uint8_t flag) { s_sys.askBeforeMainMenu = flag; }
uint8_t FESYSisQuitBoxOpen() { return s_sys.quitBoxOpen; }
void FESYSsetQuitBoxOpen(uint8_t flag) { s_sys.quitBoxOpen = flag; }
uint8_t FESYSpreExitActive() { return s_sys.preExitActive; }
uint8_t FESYSmanagingOpponent() { return s_sys.managingOpponent; }
uint32_t FESYSgetCurveReturnHilite() { return s_sys.curveReturnHilite; }
int FESYSgetLastPadIndex() { return s_sys.lastPadIndex; }
int FESYSgetActivePad() { return s_sys.activePad; }
// This changes the flag alone and runs none of the set-up that FESYSopen does for a mode.
void FESYSsetBackEnd(int on) { s_sys.backEndMode = uint8_t(on ? 1 : 0); }
// The value is stored in eight signed bits, and -1 means that no pad is active.
void FESYSsetActivePad(int pad) { s_sys.activePad = int8_t(pad); }
uint32_t FESYSgetHoldUntil() { return s_sys.holdUntilTick; }
void FESYSsetHoldUntil(uint32_t tick) { s_sys.holdUntilTick = tick; }
uint32_t FESYSgetReleaseAtTick() { return s_sys.releaseAtTick; }
uint32_t FESYSgetLastPadButtons() { return s_sys.lastPadButtons; }
void FESYSsetLastPadButtons(uint32_t word) { s_sys.lastPadButtons = word; }
uint32_t FESYSgetIdleSince() { return s_sys.idleSinceTick; }
void FESYSsetIdleSince(uint32_t tick) { s_sys.idleSinceTick = tick; }
uint8_t FESYSisCurveBarOpen() { return s_sys.curveBarOpen; }
void FESYSsetCurveBarOpen(uint8_t open) { s_sys.curveBarOpen = open; }
void FESYSsetCurveReturnHilite(uint32_t id) { s_sys.curveReturnHilite = id; }
// Null when there is no quit text. The pointer stays valid until the next purge, quit question or
// close frees the block.
const char *FESYSgetQuitText() { return s_sys.quitText; }
