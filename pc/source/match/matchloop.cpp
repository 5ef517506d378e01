// The match loop and game tick; see the header.
#include "pc/source/match/matchloop.h"

#include "host/host_time.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/key.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/goal.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/inputq.h"

#include <atomic>
#include <cstring>

namespace {

// Only the two counters are touched by the timer thread; word-sized atomic
// access keeps them whole without a lock.
struct TimerBlock {
  std::atomic<int32_t> sessionTicks{0};
  std::atomic<int32_t> subTicks{0};
  SessionTimer rest{};
};

// Match_resetLoop assigns a fresh value of this struct, so these initial values are also the state
// after a reset.
struct LoopState {
  int32_t mode = MODE_LIVE;
  int32_t frozen = 0;
  SessionRequest queue[REQUEST_SLOTS];
  int32_t count = 0;
  int32_t currentMenu = 0, menuArg = 0, menuPauseFlag = 1, openedFromPlay = 0;
  // In TIMER_gettick units; see Match_processPadCommands for the comparison that survives a wrap.
  uint32_t nextMenuCommandTick = 0;
  // Set while command 1 is held over successive frames, so that holding it counts once.
  int32_t continueLatch = 0;
  // The machine whose command was handled last. Menu ownership and the host-only commands are
  // decided from it.
  int32_t commandMachine = 0;
  uint64_t ticksRun = 0;
};

// Kept apart from LoopState so that Match_resetLoop leaves the installed hooks in place.
struct Hooks {
  void (*idle)() = nullptr;
  void (*tick)() = nullptr;
};
Hooks hooks;

void idle()
{
  if (hooks.idle)
    hooks.idle();
  else
    TIMER_waitpass(TIMER_systick.load());
}

TimerBlock tb;
LoopState ls;

int gameMode() { return FETMglobals()->gameMode; }
const MatchClock &clk() { return *Match_clock(); }
bool periodOverUndecided()
{
  return (clk().clockFlags & CLOCK_PERIOD_OVER) && !(clk().clockFlags & CLOCK_MATCH_DECIDED);
}

void onPauseRequest(int, const void *) { Match_queueMenuRequest(1, 1); }
void onSidesRequest(int, const void *) { Match_queueMenuRequest(11, 1); }

} // namespace

// Session timer.

void Clock_clearSessionTimer()
{
  tb.sessionTicks.store(0);
  tb.subTicks.store(0);
  tb.rest = SessionTimer{};
}

void Clock_startSessionTimer()
{
  // Cleared before the handler is added, so the first callback counts from zero.
  Clock_clearSessionTimer();
  TIMER_addhandler(Clock_onSessionTimer);
}

void Clock_stopSessionTimer()
{
  // The handler goes first, so that it cannot send more input while the loop below drains the
  // frames.
  TIMER_removehandler(Clock_onSessionTimer);
  // Frames sent for ticks that were never run; bounded in case the layer
  // keeps answering.
  for (int i = 0; i < 1024 && MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0); i++) {
  }
}

// Runs on the timer thread and turns the timer's rate into 30 session ticks a second. At rate 100
// the sum goes 30, 60, 90, 120: the fourth call makes a tick and carries 20 over, which comes to
// three ticks in ten calls.
void Clock_onSessionTimer()
{
  int32_t rate = TIMER_rate.load();
  if (rate <= 0)
    rate = 100;
  int32_t sub = tb.subTicks.load() + 30;
  if (sub < rate) {
    tb.subTicks.store(sub);
    return;
  }
  tb.subTicks.store(sub - rate);
  // The carry has already been taken, so a tick skipped for backlog is lost and not made up later.
  // It is neither counted nor given an input frame.
  if (COMMcommand(COMM_TEST_BACKLOG, nullptr, 0))
    return;
  // Each counted tick sends one input request. The frame loop relies on this pairing, as it takes
  // an input frame for every tick it runs from the backlog.
  tb.sessionTicks.fetch_add(1);
  MPLYcommand(MPLY_SEND_INPUT, nullptr, 0);
}

void Clock_markFrame()
{
  // The counter is read once for both results, so a tick that arrives meanwhile falls into the
  // next frame instead of being lost.
  int32_t now = tb.sessionTicks.load();
  tb.rest.ticksSinceMark = now - tb.rest.markTicks;
  tb.rest.markTicks = now;
}

int32_t Clock_getSessionTicks() { return tb.sessionTicks.load(); }
int32_t Clock_getTicksSinceMark() { return tb.rest.ticksSinceMark; }
void Clock_setPlaybackRate(int32_t ticks) { tb.rest.playbackRate = ticks; }
int32_t Clock_getPlaybackRate() { return tb.rest.playbackRate; }
int32_t Clock_getTotalFrameTicks() { return tb.rest.totalFrameTicks; }
int32_t Clock_getFrameTicks() { return tb.rest.frameTicks; }
int32_t Clock_getFrameTicksFixed() { return tb.rest.frameTicksFixed; }

// Copies the two atomic counters into the plain block before handing it out. The pointer is to
// shared state, so the next call, mark or clear changes what it shows.
const SessionTimer *Clock_sessionTimer()
{
  tb.rest.sessionTicks = tb.sessionTicks.load();
  tb.rest.subTicks = tb.subTicks.load();
  return &tb.rest;
}

// Milliseconds to 16.16 seconds: 1500 becomes 98304, which is 1.5.
int32_t Clock_secondsAt(uint64_t ms)
{
  // Whole integers, so a reading keeps its precision however long the
  // process has run; it wraps, and only differences of two readings are used.
  return int32_t(uint32_t(ms * 65536u / 1000u));
}

int32_t Clock_readSeconds() { return Clock_secondsAt(HOST_ticknanos() / 1000000u); }

// Turns the time since the last call into whole 1/60 s ticks and keeps the remainder for the next
// frame. A step of 1310 (20 ms) times 60 is 78600: one tick, with 13064 carried.
void Clock_updateFrameTime()
{
  SessionTimer &t = tb.rest;
  int32_t now = Clock_readSeconds();
  int64_t fixed;
  if (besc24_isOpen())
    fixed = int64_t(t.playbackRate) * (2 * int64_t(besc24_getPlaybackSpeed())) / 30;
  else
    fixed = int64_t(int32_t(uint32_t(now) - uint32_t(t.lastTime)));
  fixed *= 60;
  // A frame of more than a few hours (a suspended machine) counts as the
  // longest frame the 16.16 word holds.
  if (fixed > INT32_MAX)
    fixed = INT32_MAX;
  if (fixed < INT32_MIN)
    fixed = INT32_MIN;
  t.frameTicksFixed = int32_t(fixed);
  // The sum is 64 bits wide because the carried fraction could push a clamped value past
  // INT32_MAX.
  int64_t frac = int64_t(t.frameFraction) + t.frameTicksFixed;
  t.frameTicks = int32_t(frac >> 16);
  t.frameFraction = int32_t(frac - (int64_t(t.frameTicks) << 16));
  t.totalFrameTicks += t.frameTicks;
  t.lastTime = now;
}

// Modes and requests.

int Match_getSessionMode() { return ls.mode; }
void Match_setSessionMode(int mode) { ls.mode = mode; }
int Match_isLivePlay() { return ls.mode == MODE_LIVE; }
int Match_isMenuOpen() { return ls.mode == MODE_MENU || ls.mode == MODE_REPLAY_MENU; }
int Match_isReplayShowing() { return ls.mode == MODE_REPLAY_MENU || ls.mode == MODE_AUTO_REPLAY; }
int Match_isAutoReplay() { return ls.mode == MODE_AUTO_REPLAY; }
// The freeze stops Match_runTicks alone; cameras, replays and menus go on being stepped by
// Match_tick.
void Match_freezeSimulation() { ls.frozen = 1; }
void Match_unfreezeSimulation() { ls.frozen = 0; }
int Match_isFrozen() { return ls.frozen; }
int Match_requestCount() { return ls.count; }
uint64_t Match_ticksRun() { return ls.ticksRun; }

// A full queue returns null and the request is dropped. The returned pointer is to a queue slot,
// so it is good only until the queue is run or cleared.
SessionRequest *Match_pushRequest(int kind, int a, int b)
{
  if (ls.count >= REQUEST_SLOTS)
    return nullptr;
  SessionRequest *r = &ls.queue[ls.count++];
  *r = {kind, a, b};
  return r;
}

SessionRequest *Match_queueRequest(int kind) { return Match_pushRequest(kind, 0, 0); }
SessionRequest *Match_queueMenuRequest(int menu, int arg) { return Match_pushRequest(REQ_MENU, menu, arg); }

void Match_cancelRequests(int kind)
{
  for (int i = 0; i < ls.count; i++)
    if (ls.queue[i].kind == kind)
      ls.queue[i].kind = REQ_CANCELLED;
}

void Match_enterMenuMode()
{
  // Requests still waiting are dropped, so that an earlier resume cannot close the menu mode again
  // on the next tick.
  ls.count = 0;
  ls.mode = MODE_MENU;
  Match_freezeSimulation();
}

int Match_storeAutoHighlight(int kind, const void *info)
{
  if (kind == 1 && info)
    return Highlight_saveFile(-1, nullptr, static_cast<const HighlightInfo *>(info));
  return 0;
}

void Match_claimMenuOwner() { MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, ls.commandMachine); }
void Match_setCommandMachine(int machine) { ls.commandMachine = machine; }

// Runs the queued requests in order and returns 1 if the mode changed. The cases test old, the
// mode before the batch, while next follows the requests, so the last one decides. ls.mode keeps
// its old value until the end.
int Match_runRequests()
{
  const int old = ls.mode;
  int next = old;
  // Requests queued while these run wait for the next tick.
  SessionRequest taken[REQUEST_SLOTS];
  const int n = ls.count;
  std::memcpy(taken, ls.queue, sizeof taken);
  // Emptied before the loop because BEMENU_gotoMenu can itself queue a REQ_RESUME.
  ls.count = 0;
  for (int i = 0; i < n; i++) {
    const SessionRequest &r = taken[i];
    switch (r.kind) {
    case REQ_AUTO_REPLAY:
      next = MODE_AUTO_REPLAY;
      Match_freezeSimulation();
      break;
    case REQ_MENU: {
      const int before = next;
      const int wasFrozen = ls.frozen;
      next = MODE_MENU;
      if (r.a != 12)
        Match_freezeSimulation();
      if (r.a == 14) {
        Match_freezeSimulation();
        Match_rememberCameraMode();
        next = MODE_REPLAY_MENU;
      }
      // Only on the way in from play or an automatic replay. A change from one menu to another
      // must not pause the sound or claim ownership again. openedFromPlay has to be set before
      // BEMENU_gotoMenu, which reads and clears it.
      if (old != MODE_MENU && old != MODE_REPLAY_MENU) {
        Audio_pauseMatch();
        ls.openedFromPlay = 1;
        Match_claimMenuOwner();
      }
      // Compared after the call to detect a refusal. Asking again for the menu already open leaves
      // the number unchanged too, so that case is told apart by the requested number, and menus
      // that end the match by the exit code.
      const int menuBefore = ls.currentMenu;
      BEMENU_gotoMenu(r.a, r.b);
      // A menu the switch refused (no overlay in this game mode or period)
      // must not leave the match frozen with nothing on screen to resume it.
      if (ls.currentMenu == menuBefore && ls.currentMenu != r.a && Match_getExitCode() == EXIT_RUNNING) {
        next = before;
        ls.frozen = wasFrozen;
        ls.openedFromPlay = 0;
        if (before == MODE_LIVE)
          Audio_resumeMatch();
      }
      break;
    }
    case REQ_RESUME:
      next = MODE_LIVE;
      if (old == MODE_AUTO_REPLAY) {
        Match_unfreezeSimulation();
      } else if (old == MODE_MENU) {
        const int m = ls.currentMenu;
        const int code = Match_getExitCode();
        // Leaving a menu after an undecided period moves on to the next round, unless the menu has
        // already chosen to quit, end or restart; that choice must not be overwritten.
        if (periodOverUndecided() && code != EXIT_QUIT && code != EXIT_MATCH_ENDED && code != EXIT_RESTART)
          Match_setExitCode(EXIT_NEXT_ROUND);
        Panel_startAll();
        if (m == 14) {
          Match_restoreCameraMode();
          Match_unfreezeSimulation();
        }
        Render_setScreenSize(int(FEOPTget(FEOPTcurrent(), FEO_SCREENSIZE)));
        Audio_resumeMatch();
        Event_broadcast(EV_MENU_CLOSED);
        BEMENU_gotoMenu(0, 0);
        // Done before the next simulation tick, so play goes on with the players as the menu left
        // them.
        Match_refreshTeamPlayers(0);
        Match_unfreezeSimulation();
      } else if (old == MODE_REPLAY_MENU) {
        Audio_resumeMatch();
        if (gameMode() == 26 && Match_getExitCode() != EXIT_MATCH_ENDED)
          Match_setExitCode(EXIT_MATCH_ENDED);
        BEMENU_gotoMenu(0, 0);
        Match_unfreezeSimulation();
      }
      break;
    default:
      break;
    }
  }
  ls.mode = next;
  return next != old;
}

// Menus.

void BEMENU_subscribe()
{
  Event_subscribe(EV_MENU_REQUEST_PAUSE, 0, onPauseRequest);
  Event_subscribe(EV_MENU_REQUEST_SIDES, 0, onSidesRequest);
  ls.currentMenu = ls.menuArg = 0;
  ls.menuPauseFlag = 0;
}

int BEMENU_getMenu() { return ls.currentMenu; }
int BEMENU_getMenuArg() { return ls.menuArg; }
int BEMENU_getPauseFlag() { return ls.menuPauseFlag; }

// Each case either picks an overlay or returns early. An overlay left empty means the menu is not
// available now: ls.currentMenu stays as it was, which is how Match_runRequests recognises a
// refusal. Menu 0 closes the current menu.
void BEMENU_gotoMenu(int menu, int arg)
{
  if (ls.currentMenu == 0)
    FESYShistoryInit();
  MatchPlayState &p = *Match_playState();
  const bool shootout = clk().periodKind == PERIOD_SHOOTOUT;
  char overlay[8] = {};
  int pause = 1;
  // Copies at most seven characters into the zeroed buffer, so the text stays terminated.
  auto ov = [&](const char *id) { std::strncpy(overlay, id, sizeof overlay - 1); };
  switch (menu) {
  case 0:
    Render_setMenuMode(0);
    p.matchFlags &= ~MF_MENU_SHOWN;
    ls.currentMenu = 0;
    ls.menuArg = arg;
    ls.menuPauseFlag = 1;
    // The quit flag is raised for this one screen change and lowered straight after it.
    FESYSsetQuit(1);
    FESYSgotoScreen("XXXX");
    FESYSsetQuit(0);
    // Undoes the phase 0 that was set when the menu was opened from play.
    MPLYcommand(MPLY_SET_PHASE, nullptr, 2);
    FESYSqueueSound(9, 100);
    return;
  case 1: {
    // A four-character id, first character in the lowest byte.
    uint32_t id = FESCGLOB_get_menu_overlay();
    // The id 0x3832564F becomes OV28. An id of zero leaves the overlay empty and so refuses the
    // menu.
    for (int i = 0; i < 4; i++)
      overlay[i] = char((id >> (8 * i)) & 0xFF);
    if (gameMode() == 25)
      pause = 0;
    break;
  }
  case 11:
    if (gameMode() == 0 || gameMode() == 18 || gameMode() == 22) {
      ov("OV28");
      pause = 0;
    }
    break;
  case 14:
    if (!shootout) {
      ov("OV24");
      FESYShistoryInit();
    }
    break;
  case 16: {
    int n = FESCGLOB_get_sides_screen();
    // Kept to two digits, as the id has room for no more: 7 gives OV07, and a number outside 0 to
    // 99 gives OV00.
    if (n < 0 || n > 99)
      n = 0;
    overlay[0] = 'O';
    overlay[1] = 'V';
    overlay[2] = char('0' + n / 10);
    overlay[3] = char('0' + n % 10);
    FESYShistoryInit();
    break;
  }
  case 17:
    if (!shootout) {
      ov("OV01");
      pause = 0;
      FESYShistoryInit();
    }
    break;
  case 18:
    ov(gameMode() == 25 ? "OV96" : "OV19");
    pause = 0;
    FESYShistoryInit();
    break;
  case 21:
  case 22:
  case 24:
  case 25:
    // These menus show nothing. The exit code ends the frame loop, and the queued resume is then
    // run by the last Match_runRequests, which closes what is open.
    Match_queueRequest(REQ_RESUME);
    Match_setExitCode(EXIT_MATCH_ENDED);
    return;
  case 23:
    if (arg) {
      BESC60_setState(0);
      ov("OV60");
      pause = 0;
    } else {
      Match_queueRequest(REQ_RESUME);
      Match_setExitCode(EXIT_QUIT);
      return;
    }
    break;
  case 26:
    ov("OV09");
    pause = 0;
    break;
  case 27:
    if (!shootout) {
      ov("OV20");
      FESYShistoryInit();
    }
    break;
  case 28:
    ov("OV60");
    pause = 0;
    break;
  default:
    break;
  }
  if (!overlay[0])
    return;
  ls.currentMenu = menu;
  ls.menuArg = arg;
  ls.menuPauseFlag = pause;
  // Sent once for each opening from play; moving between menus leaves the phase alone.
  if (ls.openedFromPlay) {
    MPLYcommand(MPLY_SET_PHASE, nullptr, 0);
    ls.openedFromPlay = 0;
  }
  Render_setMenuMode(1);
  FESYSgotoScreen(overlay);
  // The flag still has its earlier value here, so the sound plays when a menu appears and not when
  // one replaces another.
  if (!(p.matchFlags & MF_MENU_SHOWN))
    FESYSqueueSound(8, 100);
  p.matchFlags |= MF_MENU_SHOWN;
}

// Loop and tick.

void Match_updateAudio()
{
  SRM_update();
  Audio_update();
}

void Match_runTicks(int ticks)
{
  if (ls.frozen)
    return;
  // Whole ticks become 16.16 values: 2 is passed as 131072.
  Match_preStep(ticks << 16, ticks << 16);
  Replay_recordTick();
  // Match kind 2 ends by itself, at an undecided end of period or once the match clock reaches 59
  // seconds.
  if (Match_settings()->matchKind == 2) {
    const MatchClock &c = clk();
    if (((c.clockFlags & CLOCK_PERIOD_OVER) && !(c.clockFlags & CLOCK_MATCH_DECIDED)) ||
        c.matchSeconds >= 59)
      Match_setExitCode(EXIT_DEMO_OVER);
  }
}

// The menu tick hook. Until the in-match menu screens exist their stand-in
// answers here, on the menu's first game tick: answered from the rendered
// frame, a menu would stay open for as many ticks as happened to run before
// the next frame, so a match would not run the same ticks at every frame rate.
namespace {
void menuTick() { MenuStandin_answer(); }
} // namespace

int Match_tick()
{
  // Requests come first so that the whole tick runs in one mode. A change of mode syncs the link
  // and returns 0: nothing was simulated, and the frame loop drops the ticks it still owed.
  if (Match_runRequests()) {
    COMMcommand(COMM_SYNC, nullptr, 0);
    return 0;
  }
  // Polled in every mode, so a lost machine is noticed while a menu is open as well.
  Match_pollLinkEvents();
  Choreo_tick();
  // The nets and flags take the ball's 16.16 velocity as it is after the
  // tick's simulation.
  const BallRecord &b = *Ball_record();
  switch (ls.mode) {
  case MODE_LIVE:
    // Two simulation ticks of 1/60 s for each session tick of 1/30 s.
    Match_runTicks(2);
    Match_updateCameras(2);
    Goal_animateNets(b.position, b.velocity);
    InfoBox_tick();
    break;
  case MODE_MENU:
    menuTick();
    Match_updateCameras(2);
    break;
  case MODE_REPLAY_MENU:
    menuTick();
    Match_stepReplay(2);
    Match_updateCameras(2);
    Goal_animateNets(b.position, b.velocity);
    break;
  case MODE_AUTO_REPLAY:
    Match_updateCameras(2);
    Goal_animateNets(b.position, b.velocity);
    break;
  default:
    break;
  }
  ls.ticksRun++;
  // Called last, so the hook sees a finished tick that is already counted.
  if (hooks.tick)
    hooks.tick();
  return 1;
}

namespace {

void drawFrame()
{
  Match_updateAudio();
  Render_updateFromMatch();
  Render_drawFrame();
}

} // namespace

// Runs one tick and draws one frame before the loop, with a sync and a clear on both sides, so
// that time spent on loading or on the first frame is not owed as ticks. It returns the exit code
// that ended the match.
int Match_frameLoop(int)
{
  COMMcommand(COMM_SYNC, nullptr, 0);
  Clock_clearSessionTimer();
  Match_tick();
  drawFrame();
  COMMcommand(COMM_SYNC, nullptr, 0);
  Clock_clearSessionTimer();
  int32_t backlog = 0;
  // The menu is only queued here; the first tick inside the loop opens it.
  if (gameMode() == 25) {
    Event_broadcast(EV_CONTINUE_REQUESTED);
    Match_queueMenuRequest(1, 0);
  }
  while (Match_getExitCode() == EXIT_RUNNING) {
    SYNCTASK_poll(0);
    // The frame is not marked while the display is lost, so the ticks counted meanwhile show up in
    // the first mark afterwards.
    if (SYSisDisplayLost()) {
      idle();
      continue;
    }
    Clock_markFrame();
    backlog += tb.rest.ticksSinceMark;
    int run = 0;
    // Match_pollInput must stay last: it takes an input frame off the queue, which may happen only
    // when a tick is certain to follow. With no frame ready the loop stops and the backlog waits
    // for the next pass.
    while (backlog != 0 && run < MAX_TICKS_PER_FRAME && Match_getExitCode() == EXIT_RUNNING && Match_pollInput()) {
      SYNCTASK_poll(0);
      if (Match_tick()) {
        backlog--;
        run++;
      } else {
        // The tick changed the mode and synced, so the ticks owed from before the change are
        // dropped.
        backlog = 0;
      }
    }
    // Without a link, a frame that reaches the limit forgets the timer ticks that arrived while it
    // ran, so a slow machine falls behind less. With a link they are kept, because their input has
    // already been sent.
    if (!COMMcommand(COMM_IS_CONNECTED, nullptr, 0) && run >= MAX_TICKS_PER_FRAME) {
      COMMcommand(COMM_SYNC, nullptr, 0);
      Clock_clearSessionTimer();
    }
    if (run != 0) {
      // Set after any clear above, which would wipe it, and before Clock_updateFrameTime, which
      // may multiply by it.
      Clock_setPlaybackRate(run);
      Clock_updateFrameTime();
      drawFrame();
    } else {
      // Nothing to run yet: wait for the timer instead of spinning.
      idle();
    }
  }
  // Handles a resume queued together with the exit code. The code is read again afterwards because
  // that resume can change it, for example to EXIT_NEXT_ROUND.
  Match_runRequests();
  return Match_getExitCode();
}

// Pad commands.

int Match_pollInput()
{
  if (!INPUTQreadNetFrame())
    return 0;
  // Handled before the tick, so a menu requested by this input frame opens in the Match_tick that
  // follows.
  Match_processPadCommands();
  return 1;
}

void Match_requestContinue() { Event_broadcast(EV_CONTINUE_REQUESTED); }

void Match_processPadCommands()
{
  if (Match_settings()->matchKind == 2) {
    if (MPLYreadAnyPad())
      Match_setExitCode(EXIT_DEMO_LEFT);
    return;
  }
  int c = MPLYcommand(MPLY_GET_MY_COMMAND, nullptr, 0);
  const uint32_t now = TIMER_gettick();
  // The signed difference still works when the counter wraps. After a command at tick 100 the
  // limit is 130: one at 130 is ignored, one at 131 is taken. The limit moves only when a command
  // is taken.
  if (c != 0 && int32_t(now - ls.nextMenuCommandTick) > 0 && ls.currentMenu == 0) {
    Match_onMenuCommand(c);
    ls.nextMenuCommandTick = now + 30;
  }
  int d = MPLYcommand(MPLY_GET_FRAME_COMMAND, nullptr, 0);
  if (d == 1) {
    if (Match_settings()->matchKind == 2) {
      Match_setExitCode(EXIT_DEMO_LEFT);
      return;
    }
    // Command 1 passes on its first frame only. The sequence 1, 1, 0, 1 gets through at the first
    // and the fourth.
    if (ls.continueLatch)
      d = 0;
    else
      ls.continueLatch = 1;
  } else {
    ls.continueLatch = 0;
  }
  if (!Match_isMenuOpen() && d != 0)
    Match_handleCommand(d);
}

void Match_onMenuCommand(int command)
{
  switch (command) {
  case 2:
  case 3:
  case 4:
  case 5:
    // Commands 2 to 5 become camera modes 0 to 3.
    if (gameMode() != 25 && clk().periodKind != PERIOD_SHOOTOUT)
      Match_setCameraMode(command - 2);
    break;
  case 21:
    Render_setOption(0, !Render_getOption(0));
    break;
  case 26:
  case 28:
  case 27:
  case 29: {
    // The options record's screen size, one step at a time within 0..10.
    FEOptions *o = FEOPTcurrent();
    uint32_t size = FEOPTget(o, FEO_SCREENSIZE);
    if ((command == 26 || command == 28) && size < 10)
      size++;
    else if ((command == 27 || command == 29) && size > 0)
      size--;
    else
      break;
    FEOPTset(o, FEO_SCREENSIZE, size);
    Render_setScreenSize(int(size));
    break;
  }
  default:
    break;
  }
}

void Match_handleCommand(int command)
{
  // Recorded before the switch, as the host checks and Match_claimMenuOwner below depend on it.
  ls.commandMachine = MPLYcommand(MPLY_GET_COMMAND_MACHINE, nullptr, 0);
  const MatchClock &c = clk();
  const bool playable = Match_isLivePlay() && (Choreo_activeFlags() & 0x460) == 0;
  const bool restricted = gameMode() == 25 || c.periodKind == PERIOD_SHOOTOUT || FETMglobals()->noMenus;
  const bool ended = (c.clockFlags & CLOCK_PERIOD_ENDED) != 0;
  switch (command) {
  case 1:
    if (ls.currentMenu != 0)
      break;
    // During a celebration replay, a machine on side 0 or 1 may skip only if its side is allowed
    // to; a machine on neither side is not held back.
    if (Replay_isRunning() && Match_playState()->phase == PHASE_CELEBRATION) {
      int side = FECONTRL_getMachineSide(ls.commandMachine);
      if (side < 0 || side > 1 || Match_playState()->continueAllowed[side])
        Match_requestContinue();
    } else if (ended) {
      // Once the period has ended, only the host can move the match on, so a guest's press has no
      // effect.
      if (ls.commandMachine == COMMcommand(COMM_GET_HOST_MACHINE, nullptr, 0))
        Match_requestContinue();
    } else {
      Match_requestContinue();
    }
    break;
  case 6:
    if (playable && !KEY_isdown(0x2A) && !KEY_isdown(0x36) && !restricted && FECONTRL_anySide())
      Match_queueMenuRequest(17, 1);
    break;
  case 7:
    if (playable && !restricted && !Replay_isRunning() && CutScene_state() != 8 && !ended)
      Match_queueMenuRequest(14, 1);
    break;
  case 8:
    if (playable && !restricted)
      Match_queueMenuRequest(27, 1);
    break;
  case 9:
    if (playable && !ended)
      Match_queueMenuRequest(18, 1);
    break;
  case 10:
    if (playable && gameMode() != 25 && c.periodKind != PERIOD_SHOOTOUT && !ended)
      Match_queueMenuRequest(16, 1);
    break;
  case 11:
    if (!FESYSisBackEnd())
      FECHATsetEntryOpen(1);
    break;
  case 12:
    // Ownership is claimed even when nothing opens below.
    Match_claimMenuOwner();
    if (FESYSisBackEnd()) {
      if (playable && COMMcommand(COMM_IS_CONNECTED, nullptr, 0)) {
        BESC60_open(1);
      } else {
        // The quit question: leave the match, or carry on.
        FEBOXopen(2, MATCH_QUIT_BOX);
        FEBOXsetLineId(0, 2000);
        FEBOXsetButtonId(0, 72);
        FEBOXsetButtonId(1, 25);
        FEBOXsetCallback(BESC60_onDisconnectBox);
      }
    }
    break;
  case 13:
    // For the host alone. The argument 1 makes menu 23 show its overlay; with 0 it would quit at
    // once.
    if (playable && ls.commandMachine == COMMcommand(COMM_GET_HOST_MACHINE, nullptr, 0))
      Match_queueMenuRequest(23, 1);
    break;
  default:
    break;
  }
}

// Passing null brings back the default wait on the timer.
void Match_setIdleHook(void (*fn)()) { hooks.idle = fn; }
void Match_setTickHook(void (*fn)()) { hooks.tick = fn; }

// The timer handler stays registered, so ticks start to count again from zero straight away.
void Match_resetLoop()
{
  Clock_clearSessionTimer();
  ls = LoopState{};
}
