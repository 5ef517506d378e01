// The library timer and the secondary timer.
//
// A pacer thread stands in for the system's one-shot multimedia timer. Its
// callback keeps the due time of the next tick, re-arms itself for one
// millisecond before it (so the average period is exact, and after a short
// stall the missed ticks are caught up one a millisecond; more than a second
// late, it starts again from now), wakes the timer thread, which advances
// the tick counts and calls up to 8 per-tick handlers (wakes that arrive
// while they run merge into one tick), and wakes the secondary timer thread,
// which calls up to 8 callbacks on its own thread.
//
// Manual-tick mode (HOST_pacersetmanual, or TAVO2000_MANUALTICK=1 in the
// environment) replaces real time: TIMER_advance(n) makes the timer thread
// run its handlers n times, and the secondary thread its callbacks n times,
// before it returns.
//
// Calling-thread mode (TIMER_setcallingthread before TIMER_init) has no pacer
// and no timer threads: TIMER_advance(n) counts the n ticks and calls the
// per-tick handlers and the secondary callbacks in the caller's own thread,
// in the order the threads would, and the library's wait loops advance the
// timer themselves. Headless runs use it to step the match without a thread
// hand-over per tick.
#pragma once
#include <atomic>
#include <cstdint>

using TimerFn = void (*)();

enum { TIMER_HANDLERS = 8, LOWTIMER_CALLBACKS = 8 };

// The running rate in Hz, 0 while the timer is stopped.
extern std::atomic<int32_t> TIMER_rate;
// Advanced with the tick count but never reset.
extern std::atomic<uint32_t> TIMER_systick;

void TIMER_init(int rate);
void TIMER_shutdown();
uint32_t TIMER_gettick();
uint32_t TIMER_elapsed();
void TIMER_reset();
uint32_t TIMER_setalarm(int ticks);
int TIMER_alarmdue();
void TIMER_waitalarm();
// Polls the task list until ticks have passed; returns the overshoot.
int TIMER_wait(int ticks);
void TIMER_addhandler(TimerFn fn);
void TIMER_removehandler(TimerFn fn);
void TIMER_hold();
int TIMER_release();
// The idle step of the library's wait loops: blocks until TIMER_systick
// differs from last, or about one period has passed.
void TIMER_sleeptick(uint32_t last);
// One pass of the program's own waits (the logo's hold, the match loop's
// idle step, the front end's frames): sleeps until the next tick and returns
// false once a quit signal or a close request has come. In manual-tick mode
// no thread moves the clock for the program, so the waiting caller moves it
// by one tick instead of waiting for ever.
bool TIMER_waitpass(uint32_t last);
// Manual-tick and calling-thread modes: runs n complete ticks; does nothing
// in real time.
void TIMER_advance(int n);
// Calling-thread mode on or off; takes effect at the next TIMER_init.
void TIMER_setcallingthread(bool on);
bool TIMER_callingthread();

// The due-time step of the multimedia callback: the fraction carries the
// sub-millisecond rest of the period (1/65536 ms), so the average period is
// exact; more than a second late, the due time resynchronises to now + 1.
struct TimerDue {
  uint32_t period;   // 1/65536 ms
  uint32_t fraction; // 16 bits
  uint32_t due;      // ms of the tick count
};
// Advances the due time by one period and returns the delay to arm (>= 1 ms).
int TIMER_duestep(TimerDue *d, uint32_t now);
// Times the due step found the timer more than a second late.
uint32_t TIMER_resyncs();

void LOWTIMER_add(TimerFn fn);
void LOWTIMER_remove(TimerFn fn);
void LOWTIMER_signal();
void LOWTIMER_shutdown();
