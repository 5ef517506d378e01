// Threads, events and critical sections for the library, in the shapes the
// library expects of its platform: threads may start suspended and are
// waitable objects like events (signalled once their function has returned);
// events are auto- or manual-reset, can be pulsed and waited on in groups.
//
// Every waitable object shares one wait hub (a mutex and a condition
// variable). The program has a handful of threads, so one hub is simple and
// makes "wait for any of these" exact: the object that satisfied the wait is
// the one consumed.
#pragma once
#include <cstdint>

struct HostWaitable;
struct HostEvent;
struct HostThread;
struct HostLock;

using HostThreadFn = void (*)(void *arg);

// Threads. The returned handle stays valid until HOST_threadclose, whether or
// not the thread has ended; closing a running thread detaches it.
HostThread *HOST_threadcreate(HostThreadFn fn, void *arg, bool suspended);
void HOST_threadresume(HostThread *t);
void HOST_threadclose(HostThread *t);
bool HOST_threadended(const HostThread *t);
uint64_t HOST_threadid(const HostThread *t);
uint64_t HOST_currentthreadid();
// True on the process's first thread (its thread id is the process id; a
// forked child's only thread counts as its first).
bool HOST_isfirstthread();
HostWaitable *HOST_threadwaitable(HostThread *t);
// Priority levels -3 (idle) .. 3 (time critical). Raising above normal needs
// privileges most users lack, so it is best effort; the level is remembered.
void HOST_threadsetpriority(HostThread *t, int level);
int HOST_threadgetpriority(const HostThread *t);
// The calling thread's own priority (for the main thread and "current").
void HOST_currentsetpriority(int level);
int HOST_currentgetpriority();

// Events.
HostEvent *HOST_eventcreate(bool manual_reset);
void HOST_eventdestroy(HostEvent *e);
void HOST_eventset(HostEvent *e);
void HOST_eventreset(HostEvent *e);
// Releases the threads waiting now (all of them for a manual-reset event, one
// for an auto-reset event) and leaves the event unsignalled.
void HOST_eventpulse(HostEvent *e);
HostWaitable *HOST_eventwaitable(HostEvent *e);

// Waits until one of the objects is signalled, or ms milliseconds have passed
// (ms < 0: no limit; 0: test only). Returns the index of the object that ended
// the wait (an auto-reset event is consumed), or -1 on time-out.
int HOST_waitany(int count, HostWaitable *const *objects, int ms);
int HOST_wait(HostWaitable *object, int ms);

// Re-entrant critical sections.
HostLock *HOST_lockcreate();
void HOST_lockdestroy(HostLock *l);
void HOST_lockenter(HostLock *l);
bool HOST_locktryenter(HostLock *l);
void HOST_lockleave(HostLock *l);
