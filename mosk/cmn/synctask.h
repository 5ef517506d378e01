// Periodic background tasks: up to 16 functions that run on whichever thread
// polls the task list, at most once per timer tick. A late run is not made
// up: the next run is one period after the task finished.
#pragma once
#include <atomic>

// (poll argument, ticks late) -> a result ORed into the poll's result.
using SyncTaskFn = int (*)(int arg, int lateness);

enum { SYNCTASK_SLOTS = 16 };

// Called at the start of every poll, before the once-a-tick check: the game
// window pumps its events here (the hook itself keeps to the window's
// thread). Null while there is no window module.
using SyncPumpFn = void (*)();
extern std::atomic<SyncPumpFn> SYNCTASK_pumphook;

void SYNCTASK_add(SyncTaskFn fn, int period, int delay);
void SYNCTASK_remove(SyncTaskFn fn);
int SYNCTASK_poll(int arg);
// Polls until ticks timer ticks have passed or a poll returns nonzero.
int SYNCTASK_pollfor(int ticks);
// Empties the table (tests).
void SYNCTASK_reset();
