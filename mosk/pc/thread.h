// Library threads and events.
//
// Every library thread starts through THREAD_create or THREAD_createwith:
// created suspended under the create lock, recorded in the thread table with
// a sequence number, given its priority, resumed, and waited for until it has
// taken its start parameters. When its function returns the thread is
// unregistered and its handle closed, so a ThreadRec outliving its thread is
// recognised by its sequence number no longer being in the table.
#pragma once
#include <cstdint>

// A waitable handle: an event or a thread.
struct WaitHandle;

using ThreadFn = void (*)();
using ThreadArgFn = void (*)(void *arg);

struct ThreadRec {
  WaitHandle *handle; // closed when the thread's function returns
  int32_t stacksize;
  int32_t priority; // the level it was started with, -3..3
  uint64_t id;
  int32_t sequence;
  int32_t slot;
};

struct ThreadTableEntry {
  int32_t sequence; // 0: free
  WaitHandle *handle;
  uint64_t id;
};

// A ThreadRec argument of -1 means "the calling thread".
#define THREAD_SELF (reinterpret_cast<ThreadRec *>(intptr_t(-1)))

enum {
  THREAD_IDLE = -3,
  THREAD_LOWEST = -2,
  THREAD_BELOWNORMAL = -1,
  THREAD_NORMAL = 0,
  THREAD_ABOVENORMAL = 1,
  THREAD_HIGHEST = 2,
  THREAD_TIMECRITICAL = 3,
};

void THREAD_init(int max);
// (fn, stack size, level, -1, record) -> the handle, NULL on failure.
WaitHandle *THREAD_create(ThreadFn fn, int stacksize, int level, int reserved, ThreadRec *rec);
WaitHandle *THREAD_createwith(ThreadArgFn fn, void *arg, int stacksize, int level, int reserved,
                              ThreadRec *rec);
// Only the calling thread may be ended (THREAD_SELF); others are refused.
void THREAD_kill(ThreadRec *rec);
void THREAD_exit();
void THREAD_forget(ThreadRec *rec);
int THREAD_hasended(const ThreadRec *rec);
ThreadTableEntry *THREAD_entry(const ThreadRec *rec);
int THREAD_iscurrent(const ThreadRec *rec);
WaitHandle *THREAD_handle(const ThreadRec *rec);
uint64_t THREAD_id(const ThreadRec *rec);
void THREAD_setpriority(ThreadRec *rec, int level);
int THREAD_getpriority(const ThreadRec *rec);
// ticks 0: until the thread has ended; otherwise up to ticks; 1 when ended.
int THREAD_wait(ThreadRec *rec, int ticks);
void THREAD_sleep(int ms);
void THREAD_sleepticks(int ticks);
// Entries in the table (for tests and diagnostics).
int THREAD_tablesize();

WaitHandle *EVENT_create();
WaitHandle *EVENT_createmanual();
void EVENT_set(WaitHandle *event);
void EVENT_reset(WaitHandle *event);
void EVENT_pulse(WaitHandle *event);
void EVENT_setclose(WaitHandle *event);
// Closes an event. A library thread's handle is left alone: the thread table
// closes it when the thread ends.
void EVENT_destroy(WaitHandle *handle);
// Returns the handle that was signalled, NULL on time-out (ms < 0: no limit).
WaitHandle *EVENT_waitany(int count, WaitHandle *const *handles, int ms);
WaitHandle *EVENT_waitanyinfinite(int count, WaitHandle *const *handles);
int EVENT_wait(WaitHandle *handle);
// 1 when signalled now (an auto-reset event is consumed).
int EVENT_test(WaitHandle *handle);
int EVENT_waitticks(WaitHandle *handle, int ticks);
