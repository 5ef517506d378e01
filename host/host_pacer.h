// The pacer stands in for the operating system's one-shot multimedia timer:
// a thread that calls one callback, which returns the delay in milliseconds
// until its next call, as a callback that re-arms its own one-shot event
// would. The delay runs from the millisecond count the callback was given,
// on the monotonic clock, so a callback that keeps an absolute due time
// keeps an exact average period and can catch up after a stall.
//
// Manual-tick mode replaces real time for tests and fast headless runs: the
// pacer thread sleeps until HOST_paceradvance(n) asks for n ticks, runs the
// callback n times and only then lets HOST_paceradvance return. A callback
// that hands work to another thread (the library timer wakes its timer
// thread) should, in manual mode, wait until that work is done, so that
// advancing by n means n complete ticks.
//
// The test clock replaces the monotonic clock with a millisecond count that
// moves only when a test moves it, so a test can stall the pacer for a set
// time and watch what the callback does next.
#pragma once
#include <cstdint>

// Gets the millisecond count of this call; returns the delay to the next
// call in ms (0 counts as 1).
using HostPacerFn = uint32_t (*)(void *user, uint32_t now_ms);

// The first call comes first_delay_ms after the start (0 counts as 1). Only
// one pacer runs; starting a second stops the first. Returns false when the
// thread cannot be started.
bool HOST_pacerstart(uint32_t first_delay_ms, HostPacerFn fn, void *user);
void HOST_pacerstop();
bool HOST_pacerrunning();
// True when the pacer thread is the caller (callbacks may check it).
bool HOST_paceriscurrent();

// The pacer's millisecond count: HOST_tickms, or the test clock when it is on.
uint32_t HOST_pacernow();

// Manual-tick mode. Set before HOST_pacerstart or at any time; the
// environment variable TAVO2000_MANUALTICK=1 sets it at start-up.
void HOST_pacersetmanual(bool on);
bool HOST_pacermanual();
// Manual mode: runs n ticks on the pacer thread and returns when they are
// done. Does nothing when the pacer is not running or not in manual mode.
void HOST_paceradvance(int n);

// Test clock: on, it starts at start_ms; set it before HOST_pacerstart.
void HOST_pacersettestclock(bool on, uint32_t start_ms);
bool HOST_pacertestclock();
// Moves the test clock on by ms in one step (as a process stopped for that
// long sees it) and returns when the pacer has made every call that is due
// by then and is waiting for a later time.
void HOST_pacerclockadvance(uint32_t ms);

// Calls made since the program started.
uint64_t HOST_pacercalls();
