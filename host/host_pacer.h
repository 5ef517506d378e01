// The pacer stands in for the operating system's multimedia timer: a thread
// that calls one callback at a fixed period, sleeping to absolute deadlines on
// the monotonic clock. A late wake calls the callback once and moves on to the
// next deadline of the grid: late ticks merge, they never arrive as a burst.
//
// Manual-tick mode replaces real time for tests and fast headless runs: the
// pacer thread sleeps until HOST_paceradvance(n) asks for n ticks, runs the
// callback n times and only then lets HOST_paceradvance return. A callback
// that hands work to another thread (the library timer wakes its timer
// thread) should, in manual mode, wait until that work is done, so that
// advancing by n means n complete ticks.
#pragma once
#include <cstdint>

using HostPacerFn = void (*)(void *user);

// Period in 1/65536 ms (655360 = 10 ms). Only one pacer runs; starting a
// second stops the first. Returns false when the thread cannot be started.
bool HOST_pacerstart(uint32_t period_units, HostPacerFn fn, void *user);
void HOST_pacerstop();
bool HOST_pacerrunning();
// True when the pacer thread is the caller (callbacks may check it).
bool HOST_paceriscurrent();

// Manual-tick mode. Set before HOST_pacerstart or at any time; the
// environment variable TAVO2000_MANUALTICK=1 sets it at start-up.
void HOST_pacersetmanual(bool on);
bool HOST_pacermanual();
// Manual mode: runs n ticks on the pacer thread and returns when they are
// done. Does nothing when the pacer is not running or not in manual mode.
void HOST_paceradvance(int n);

// Real mode statistics: callbacks made and deadlines merged into a late one.
uint64_t HOST_pacercalls();
uint64_t HOST_pacermerged();
