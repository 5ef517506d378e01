// The match session: opens a prepared match behind the loading screen, runs
// it period by period (a round per period) and closes it again.
#pragma once
#include <cstdint>

enum {
  EXIT_RUNNING = 0,
  EXIT_NEXT_ROUND = 1,
  EXIT_DEMO_OVER = 2,
  EXIT_MATCH_ENDED = 3,
  EXIT_QUIT = 4,
  EXIT_DEMO_LEFT = 5,
  EXIT_RESTART = 7,
};

void Match_openSession();
// 1 when the session ended with the quit request.
int Match_runSession();
void Match_closeSession();
void Match_setExitCode(int code);
int Match_getExitCode();
void Match_setRound(int round);
int Match_getRound();
void Match_resetForKickOff(int fullReset);
void Match_resetState(int fullReset);
void Match_setupPeriod(int round);
void Match_openSimulation();
void Match_closeSimulation();
void Match_loadScenes();
void Match_freeScenes();
// Scene scripts kept (at most 176).
int Match_sceneScriptCount();
int32_t Match_readTbmFile(const char *name, void *buffer, int32_t size);
void Match_openDatabase(int language);
void Match_equaliseAttributes();

// Called at the end of each round with the round and its exit code (the
// match runner's report); none by default.
using RoundObserverFn = void (*)(int round, int exitCode);
void Match_setRoundObserver(RoundObserverFn fn);
// Whether opening a session loads the match resource groups (the runner
// runs without the installed data); on by default.
void Match_setResourceLoading(bool on);
