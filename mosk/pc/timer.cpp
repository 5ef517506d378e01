// The library timer over the host pacer.
//
// The pacer's callback stands where the system's one-shot multimedia callback
// stood: it advances the due time, wakes the timer thread unless a hold is
// active, and wakes the secondary timer thread. The timer thread counts the
// ticks and calls the per-tick handlers; wakes that arrive while they run
// merge into one tick. In manual-tick mode the callback waits until both
// threads have finished the tick, so advancing by n means n whole ticks.
//
// In calling-thread mode there is neither pacer nor thread: TIMER_advance
// runs the ticks itself.
//
// Every word shared between the threads is atomic. The two threads' events
// are made once and kept, so a late signal never meets a closed event.
#include "mosk/pc/timer.h"

#include "host/host_input.h"
#include "host/host_pacer.h"
#include "host/host_time.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

std::atomic<int32_t> TIMER_rate{0};
std::atomic<uint32_t> TIMER_systick{0};

namespace {

// Completed passes of a service thread, for the manual-tick handshake and the
// library's wait loops.
struct Passes {
  std::mutex m;
  std::condition_variable cv;
  uint64_t count = 0;

  uint64_t get()
  {
    std::lock_guard<std::mutex> lk(m);
    return count;
  }
  void bump()
  {
    {
      std::lock_guard<std::mutex> lk(m);
      count++;
    }
    cv.notify_all();
  }
  template <class Stop> void wait_past(uint64_t p, Stop stop)
  {
    std::unique_lock<std::mutex> lk(m);
    while (count <= p && !stop())
      cv.wait_for(lk, std::chrono::milliseconds(100));
  }
  void wake()
  {
    { std::lock_guard<std::mutex> lk(m); }
    cv.notify_all();
  }
};

struct Timer {
  std::atomic<bool> running{false};
  std::atomic<uint32_t> tick{0};
  std::atomic<uint32_t> mark{0};
  std::atomic<uint32_t> alarm{0};
  std::atomic<int> holds{0};
  std::atomic<uint32_t> resyncs{0};
  std::atomic<TimerFn> handlers[TIMER_HANDLERS];
  TimerDue due{}; // the pacer thread's own, once running
  WaitHandle *event = nullptr;
  ThreadRec rec{};
  bool thread_started = false;
  bool exit_registered = false;
  std::atomic<bool> calling_thread_asked{false};
  std::atomic<bool> calling_thread{false};  // the mode of the running timer
  Passes passes;
};
Timer timer;

struct LowTimer {
  std::atomic<SyncLock *> lock{nullptr};
  TimerFn slots[LOWTIMER_CALLBACKS] = {};
  WaitHandle *event = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<SyncLock *> destroy_at_end{nullptr};
  ThreadRec rec{};
  bool exit_registered = false;
  bool thread_started = false;  // false in calling-thread mode
  Passes passes;
};
LowTimer low;

// One tick of the 100 Hz timer: the count, then every handler. The timer
// thread and the calling-thread path both run it.
void timer_pass()
{
  timer.tick.fetch_add(1);
  TIMER_systick.fetch_add(1);
  for (auto &h : timer.handlers) {
    TimerFn fn = h.load();
    if (fn)
      fn();
  }
  timer.passes.bump();
}

// One pass of the low-rate callbacks under their lock (the low timer's
// thread, a signal in calling-thread mode and the calling-thread tick).
void low_pass(SyncLock *l)
{
  LOCK_enter(l);
  for (TimerFn fn : low.slots) {
    if (!fn)
      break;
    fn();
  }
  LOCK_leave(l);
}

// One tick of both timers in the calling thread, as the two threads run it.
void run_tick_here()
{
  if (timer.holds.load() == 0 && timer.running.load())
    timer_pass();
  SyncLock *l = low.lock.load();
  if (l && !low.stop.load())
    low_pass(l);
}

void TIMER_thread()
{
  for (;;) {
    EVENT_wait(timer.event);
    if (!timer.running.load())
      break;
    timer_pass();
  }
  TIMER_rate.store(0);
  timer.passes.wake();
}

void LOWTIMER_thread()
{
  for (;;) {
    EVENT_wait(low.event);
    if (low.stop.load())
      break;
    if (SyncLock *l = low.lock.load())
      low_pass(l);
    low.passes.bump();
  }
  // Stopped from one of its own callbacks: the lock could not go then.
  LOCK_destroy(low.destroy_at_end.exchange(nullptr));
  low.passes.wake();
}

bool low_running() { return low.lock.load() != nullptr && !low.stop.load(); }

// In manual-tick mode and on the pacer's test clock the callback waits until
// the timer threads have finished the tick, so every tick is counted.
bool handshake() { return HOST_pacermanual() || HOST_pacertestclock(); }

uint32_t TIMER_mmcallback(void *, uint32_t now)
{
  // One-shot re-arming: the next call comes one millisecond before the due
  // time, or after 1 ms while the timer is behind, so missed periods are
  // caught up one a millisecond.
  uint32_t delay = 1;
  if (!HOST_pacermanual())
    delay = uint32_t(TIMER_duestep(&timer.due, now));
  bool wait = handshake();
  if (timer.holds.load() == 0 && timer.running.load()) {
    uint64_t p = timer.passes.get();
    EVENT_set(timer.event);
    if (wait)
      timer.passes.wait_past(p, [] { return !timer.running.load(); });
  }
  if (low_running()) {
    uint64_t p = low.passes.get();
    EVENT_set(low.event);
    if (wait)
      low.passes.wait_past(p, [] { return !low_running(); });
  }
  return delay;
}

int rate_or_100()
{
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

void wininittimer()
{
  if (!low.exit_registered) {
    SYS_atexit(LOWTIMER_shutdown);
    low.exit_registered = true;
  }
  if (!low.event)
    low.event = EVENT_create();
  EVENT_reset(low.event);
  SyncLock *l = LOCK_create();
  low.stop.store(false);
  low.lock.store(l);
  if (timer.calling_thread.load() || timer.calling_thread_asked.load()) {
    // The callbacks run from TIMER_advance.
    low.thread_started = false;
    return;
  }
  LOCK_enter(l);
  WaitHandle *h = THREAD_create(LOWTIMER_thread, 0, THREAD_ABOVENORMAL, -1, &low.rec);
  LOCK_leave(l);
  low.thread_started = h != nullptr;
  if (!h) {
    SYS_errorhook("wininittimer - FAILED TO CREATE SECONDARY TIMER`S THREAD.\n");
    low.lock.store(nullptr);
    LOCK_destroy(l);
  }
}

} // namespace

int TIMER_duestep(TimerDue *d, uint32_t now)
{
  d->fraction += d->period;
  d->due += d->fraction >> 16;
  d->fraction &= 0xFFFF;
  int32_t delay = int32_t(d->due - now) - 1;
  if (delay < 1) {
    if (delay < -1000) {
      // More than a second late: start again from now rather than burst.
      d->due = now + 1;
      timer.resyncs.fetch_add(1);
    }
    delay = 1;
  }
  return delay;
}

uint32_t TIMER_resyncs() { return timer.resyncs.load(); }

void TIMER_init(int rate)
{
  TIMER_shutdown();
  if (rate == 0)
    rate = 100;
  if (rate < 1 || rate > 10000) {
    SYS_errorhook("TIMER_init - BAD TIMER FREQUENCY SPECIFIED %d\n", rate);
    rate = 100;
  }
  timer.due = {uint32_t(65536000 / rate), 0, 0};
  timer.tick.store(0);
  if (timer.due.period < 65536) {
    SYS_errorhook("TIMER_init - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
    TIMER_rate.store(0);
    return;
  }
  timer.calling_thread.store(timer.calling_thread_asked.load());
  if (timer.calling_thread.load()) {
    timer.running.store(true);
    if (!timer.exit_registered) {
      SYS_atexit(TIMER_shutdown);
      timer.exit_registered = true;
    }
    TIMER_rate.store(rate);
    return;
  }
  if (!timer.event)
    timer.event = EVENT_create();
  EVENT_reset(timer.event);
  timer.running.store(true);
  if (!THREAD_create(TIMER_thread, 0, THREAD_HIGHEST, -1, &timer.rec)) {
    timer.running.store(false);
    SYS_errorhook("TIMER_init - FAILED TO CREATE TIMER THREAD.\n");
    TIMER_rate.store(0);
    return;
  }
  timer.thread_started = true;
  if (!timer.exit_registered) {
    SYS_atexit(TIMER_shutdown);
    timer.exit_registered = true;
  }
  TIMER_rate.store(rate);
  // First arming: the due time is now and the callback's due step runs once
  // with no tick (as under a hold), which gives the delay of the first call.
  timer.due.due = HOST_pacernow();
  uint32_t first = uint32_t(TIMER_duestep(&timer.due, timer.due.due));
  if (!HOST_pacerstart(first, TIMER_mmcallback, nullptr)) {
    SYS_errorhook("TIMER_init - FAILED TO INITIALIZE MULTIMEDIA TIMER.\n");
    TIMER_shutdown();
    return;
  }
  // In manual-tick mode the first tick comes when the caller advances.
  if (!HOST_pacermanual()) {
    // The first tick must come within 5 x rate milliseconds of the clock.
    uint32_t limit = uint32_t(5 * rate);
    uint32_t start = HOST_pacernow();
    while (timer.tick.load() == 0 && HOST_pacernow() - start < limit)
      HOST_sleepms(1);
    if (timer.tick.load() == 0)
      TIMER_shutdown();
  }
  if (TIMER_rate.load() == 0)
    SYS_errorhook("TIMER_init - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n");
}

void TIMER_shutdown()
{
  if (timer.calling_thread.load() && timer.running.load()) {
    TIMER_rate.store(0);
    timer.running.store(false);
    timer.passes.wake();
  }
  if (timer.thread_started) {
    TIMER_rate.store(0);
    timer.running.store(false);
    timer.passes.wake();
    HOST_pacerstop();
    EVENT_set(timer.event);
    if (!THREAD_iscurrent(&timer.rec))
      THREAD_wait(&timer.rec, 0);
    timer.thread_started = false;
  }
  timer.due.fraction = 0;
  timer.holds.store(0);
}

uint32_t TIMER_gettick() { return timer.tick.load(); }

uint32_t TIMER_elapsed()
{
  uint32_t now = timer.tick.load();
  return now - timer.mark.exchange(now);
}

void TIMER_reset()
{
  timer.tick.store(0);
  timer.mark.store(0);
  timer.alarm.store(0);
}

uint32_t TIMER_setalarm(int ticks)
{
  uint32_t a = timer.tick.load() + uint32_t(ticks);
  timer.alarm.store(a);
  return a;
}

int TIMER_alarmdue() { return int32_t(timer.tick.load() - timer.alarm.load()) >= 0 ? 1 : 0; }

void TIMER_waitalarm()
{
  for (;;) {
    uint32_t sys = TIMER_systick.load();
    SYNCTASK_poll(0);
    if (TIMER_alarmdue())
      return;
    TIMER_sleeptick(sys);
  }
}

int TIMER_wait(int ticks)
{
  uint32_t start = timer.tick.load();
  for (;;) {
    uint32_t sys = TIMER_systick.load();
    SYNCTASK_poll(0);
    int32_t passed = int32_t(timer.tick.load() - start);
    if (passed >= ticks)
      return passed - ticks;
    TIMER_sleeptick(sys);
  }
}

void TIMER_sleeptick(uint32_t last)
{
  if (timer.calling_thread.load()) {
    // No thread moves the timer: the waiting caller does.
    if (TIMER_systick.load() == last)
      run_tick_here();
    return;
  }
  int ms = 1000 / rate_or_100() + 1;
  if (ms > 20)
    ms = 20; // a stopped or slow timer is still looked at often
  std::unique_lock<std::mutex> lk(timer.passes.m);
  timer.passes.cv.wait_for(lk, std::chrono::milliseconds(ms), [last] { return TIMER_systick.load() != last; });
}

bool TIMER_waitpass(uint32_t last)
{
  if (HOST_pacermanual() && !timer.calling_thread.load() && HOST_pacerrunning()) {
    if (TIMER_systick.load() == last)
      HOST_paceradvance(1);
  } else if (!HOST_quitsignalled()) {
    TIMER_sleeptick(last);
  }
  return !HOST_quitsignalled() && !HOST_inputquit();
}

void TIMER_advance(int n)
{
  if (!timer.calling_thread.load()) {
    HOST_paceradvance(n);
    return;
  }
  if (!timer.running.load())
    return;
  for (int i = 0; i < n; i++)
    run_tick_here();
}

void TIMER_setcallingthread(bool on) { timer.calling_thread_asked.store(on); }
bool TIMER_callingthread() { return timer.calling_thread.load(); }

void TIMER_addhandler(TimerFn fn)
{
  if (!fn)
    return;
  for (auto &h : timer.handlers)
    if (h.load() == fn)
      return;
  for (auto &h : timer.handlers) {
    TimerFn empty = nullptr;
    if (h.compare_exchange_strong(empty, fn))
      return;
  }
}

void TIMER_removehandler(TimerFn fn)
{
  if (!fn)
    return;
  for (auto &h : timer.handlers) {
    TimerFn f = fn;
    if (h.compare_exchange_strong(f, nullptr))
      return;
  }
}

void TIMER_hold() { timer.holds.fetch_add(1); }

int TIMER_release()
{
  int h = timer.holds.load();
  while (h > 0 && !timer.holds.compare_exchange_weak(h, h - 1)) {
  }
  return h > 0 ? h - 1 : 0;
}

void LOWTIMER_add(TimerFn fn)
{
  if (!fn)
    return;
  if (!low.lock.load())
    wininittimer();
  SyncLock *l = low.lock.load();
  if (!l)
    return;
  LOCK_enter(l);
  for (TimerFn &s : low.slots) {
    if (s == fn)
      break;
    if (!s) {
      s = fn;
      break;
    }
  }
  LOCK_leave(l);
}

void LOWTIMER_remove(TimerFn fn)
{
  SyncLock *l = low.lock.load();
  if (!l)
    return;
  LOCK_enter(l);
  int n = 0;
  for (int i = 0; i < LOWTIMER_CALLBACKS; i++) {
    if (low.slots[i] == fn) {
      for (int j = i; j + 1 < LOWTIMER_CALLBACKS; j++)
        low.slots[j] = low.slots[j + 1];
      low.slots[LOWTIMER_CALLBACKS - 1] = nullptr;
      break;
    }
  }
  while (n < LOWTIMER_CALLBACKS && low.slots[n])
    n++;
  LOCK_leave(l);
  if (n == 0)
    LOWTIMER_shutdown();
}

void LOWTIMER_signal()
{
  if (low_running() && !low.thread_started) {
    low_pass(low.lock.load());
    return;
  }
  if (low_running())
    EVENT_set(low.event);
}

void LOWTIMER_shutdown()
{
  SyncLock *l = low.lock.load();
  if (!l)
    return;
  low.stop.store(true);
  if (!low.thread_started) {
    low.lock.store(nullptr);
    LOCK_destroy(l);
    return;
  }
  EVENT_set(low.event);
  low.passes.wake();
  if (!THREAD_iscurrent(&low.rec)) {
    THREAD_wait(&low.rec, 0);
    low.lock.store(nullptr);
    LOCK_destroy(l);
  } else {
    low.lock.store(nullptr);
    low.destroy_at_end.store(l);
  }
}
