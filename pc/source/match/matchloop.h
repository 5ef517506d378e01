// The heartbeat of a match session: the session timer that counts 30 game
// ticks a second from the 100 Hz library timer, the frame loop that runs the
// counted ticks (at most 15 before a frame is drawn), the game tick with its
// per-mode work, the queue of session requests that change the session mode
// only between ticks, the in-match menu switch and the pad commands.
#pragma once
#include <cstdint>

struct SessionTimer {
  int32_t sessionTicks;
  int32_t subTicks;
  int32_t markTicks;
  int32_t ticksSinceMark;
  int32_t playbackRate;
  int32_t totalFrameTicks;
  int32_t frameTicks;
  int32_t frameFraction;
  int32_t frameTicksFixed;
  int32_t lastTime;
};

enum { MODE_LIVE = 0, MODE_MENU = 1, MODE_REPLAY_MENU = 2, MODE_AUTO_REPLAY = 3 };
enum { REQ_AUTO_REPLAY = 0, REQ_MENU = 1, REQ_RESUME = 2, REQ_CANCELLED = 4, REQUEST_SLOTS = 4 };
enum { MAX_TICKS_PER_FRAME = 15 };

struct SessionRequest {
  int32_t kind, a, b;
};

// Session timer and frame clock.
void Clock_startSessionTimer();
void Clock_stopSessionTimer();
void Clock_clearSessionTimer();
void Clock_markFrame();
int32_t Clock_getSessionTicks();
int32_t Clock_getTicksSinceMark();
void Clock_setPlaybackRate(int32_t ticks);
int32_t Clock_getPlaybackRate();
void Clock_updateFrameTime();
int32_t Clock_getTotalFrameTicks();
int32_t Clock_getFrameTicks();
int32_t Clock_getFrameTicksFixed();
int32_t Clock_readSeconds();
// The 16.16 reading at ms milliseconds after process start.
int32_t Clock_secondsAt(uint64_t ms);
void Clock_onSessionTimer();
const SessionTimer *Clock_sessionTimer();

// Loop and tick.
int Match_frameLoop(int round);
int Match_tick();
void Match_runTicks(int ticks);
void Match_freezeSimulation();
void Match_unfreezeSimulation();
int Match_isFrozen();
void Match_updateAudio();

// The id of the quit question a player's quit command opens in the match.
constexpr uint32_t MATCH_QUIT_BOX = 'M' | 'B' << 8 | 'Q' << 16 | uint32_t('M') << 24;

// Modes and requests.
int Match_getSessionMode();
void Match_setSessionMode(int mode);
int Match_isLivePlay();
int Match_isMenuOpen();
int Match_isReplayShowing();
int Match_isAutoReplay();
SessionRequest *Match_pushRequest(int kind, int a, int b);
SessionRequest *Match_queueRequest(int kind);
SessionRequest *Match_queueMenuRequest(int menu, int arg);
void Match_cancelRequests(int kind);
int Match_runRequests();
int Match_requestCount();
void Match_enterMenuMode();
int Match_storeAutoHighlight(int kind, const void *info);

// In-match menus.
void BEMENU_subscribe();
void BEMENU_gotoMenu(int menu, int arg);
int BEMENU_getMenu();
int BEMENU_getMenuArg();
int BEMENU_getPauseFlag();

// Pad commands.
int Match_pollInput();
void Match_processPadCommands();
void Match_onMenuCommand(int command);
void Match_handleCommand(int command);
void Match_claimMenuOwner();
// The machine whose command the current frame carries (set to 0 when the
// link is opened).
void Match_setCommandMachine(int machine);
void Match_requestContinue();

// Ticks run by frame loops since the program started (the runner's report).
uint64_t Match_ticksRun();
// Called by the frame loop when a pass had no tick to run (default: wait
// for the next library tick); runners in manual-tick mode advance the timer.
void Match_setIdleHook(void (*fn)());
// Called after each game tick that ran (the runner's hashes); none by default.
void Match_setTickHook(void (*fn)());
// Clears the loop's state (tests).
void Match_resetLoop();
