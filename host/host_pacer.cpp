// The pacer thread: the callback's delays as deadlines on CLOCK_MONOTONIC
// (or on the test clock), a request counter in manual mode.
#include "host/host_pacer.h"

#include "host/host_time.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <time.h>

namespace {

struct Pacer {
  std::mutex m;
  std::condition_variable cv;
  std::thread thread;
  std::thread::id thread_id;
  bool running = false;
  bool stop = false;
  HostPacerFn fn = nullptr;
  void *user = nullptr;
  uint64_t target = 0; // ms of the pacer's clock of the next call
  // Manual mode: ticks asked for and ticks done.
  uint64_t requested = 0;
  uint64_t done = 0;
  // Test clock: its count, and whether the thread waits for a later time.
  bool test_clock = false;
  uint64_t test_now = 0;
  bool idle = false;
  std::atomic<uint64_t> calls{0};
  // A pacer still running at exit is stopped here, never left to terminate
  // the program from a joinable thread's destructor.
  ~Pacer()
  {
    {
      std::lock_guard<std::mutex> lk(m);
      stop = true;
    }
    cv.notify_all();
    if (thread.joinable())
      thread.join();
  }
};

Pacer pacer;

bool manual_from_env()
{
  const char *v = std::getenv("TAVO2000_MANUALTICK");
  return v && std::strcmp(v, "0") != 0 && *v;
}

std::atomic<bool> manual_mode{manual_from_env()};

uint64_t monotonic_ns()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The pacer's clock in ms, 64 bits wide so that deadlines never wrap;
// callers hold the lock.
uint64_t clock_ms() { return pacer.test_clock ? pacer.test_now : HOST_ticknanos() / 1000000ull; }

void pacer_main()
{
  // The steady clock is CLOCK_MONOTONIC; HOST_ticknanos counts from the
  // process start on the same clock.
  const uint64_t base_ns = monotonic_ns() - HOST_ticknanos();
  std::unique_lock<std::mutex> lk(pacer.m);
  for (;;) {
    if (pacer.stop)
      return;
    if (manual_mode.load()) {
      pacer.cv.wait(lk, [] { return pacer.stop || pacer.requested > pacer.done || !manual_mode.load(); });
      if (pacer.stop)
        return;
      if (pacer.requested <= pacer.done) {
        pacer.target = clock_ms() + 1; // switched back to real time
        continue;
      }
      lk.unlock();
      pacer.fn(pacer.user, uint32_t(clock_ms()));
      pacer.calls++;
      lk.lock();
      pacer.done++;
      pacer.cv.notify_all();
      continue;
    }
    if (clock_ms() < pacer.target) {
      if (pacer.test_clock) {
        pacer.idle = true;
        pacer.cv.notify_all();
        pacer.cv.wait(lk);
        pacer.idle = false;
      } else {
        auto at = std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(base_ns + pacer.target * 1000000ull));
        pacer.cv.wait_until(lk, at);
      }
      continue; // stop, a mode change or the time: look again
    }
    uint64_t now = clock_ms();
    lk.unlock();
    uint32_t delay = pacer.fn(pacer.user, uint32_t(now));
    pacer.calls++;
    lk.lock();
    pacer.target = now + (delay ? delay : 1);
  }
}

} // namespace

bool HOST_pacerstart(uint32_t first_delay_ms, HostPacerFn fn, void *user)
{
  HOST_pacerstop();
  if (!fn)
    return false;
  std::lock_guard<std::mutex> lk(pacer.m);
  pacer.fn = fn;
  pacer.user = user;
  pacer.stop = false;
  pacer.idle = false;
  pacer.requested = pacer.done = 0;
  pacer.target = clock_ms() + (first_delay_ms ? first_delay_ms : 1);
  try {
    pacer.thread = std::thread(pacer_main);
  } catch (...) {
    return false;
  }
  pacer.thread_id = pacer.thread.get_id();
  pacer.running = true;
  return true;
}

void HOST_pacerstop()
{
  std::thread t;
  {
    std::lock_guard<std::mutex> lk(pacer.m);
    if (!pacer.running)
      return;
    pacer.stop = true;
    pacer.running = false;
    t = std::move(pacer.thread);
  }
  pacer.cv.notify_all();
  if (t.get_id() == std::this_thread::get_id())
    t.detach(); // stopped from its own callback: it returns after this call
  else if (t.joinable())
    t.join();
}

bool HOST_pacerrunning()
{
  std::lock_guard<std::mutex> lk(pacer.m);
  return pacer.running;
}

bool HOST_paceriscurrent()
{
  std::lock_guard<std::mutex> lk(pacer.m);
  return pacer.running && std::this_thread::get_id() == pacer.thread_id;
}

uint32_t HOST_pacernow()
{
  std::lock_guard<std::mutex> lk(pacer.m);
  return uint32_t(clock_ms());
}

void HOST_pacersetmanual(bool on)
{
  manual_mode.store(on);
  // Wake a thread sleeping in manual mode so that it can return to real time.
  std::lock_guard<std::mutex> lk(pacer.m);
  pacer.cv.notify_all();
}

bool HOST_pacermanual() { return manual_mode.load(); }

void HOST_paceradvance(int n)
{
  if (n <= 0 || !manual_mode.load())
    return;
  std::unique_lock<std::mutex> lk(pacer.m);
  if (!pacer.running || std::this_thread::get_id() == pacer.thread_id)
    return;
  uint64_t target = pacer.requested + uint64_t(n);
  pacer.requested = target;
  pacer.cv.notify_all();
  pacer.cv.wait(lk, [target] { return pacer.done >= target || pacer.stop; });
}

void HOST_pacersettestclock(bool on, uint32_t start_ms)
{
  std::lock_guard<std::mutex> lk(pacer.m);
  pacer.test_clock = on;
  pacer.test_now = start_ms;
  pacer.cv.notify_all();
}

bool HOST_pacertestclock()
{
  std::lock_guard<std::mutex> lk(pacer.m);
  return pacer.test_clock;
}

void HOST_pacerclockadvance(uint32_t ms)
{
  std::unique_lock<std::mutex> lk(pacer.m);
  if (!pacer.test_clock)
    return;
  pacer.test_now += ms;
  pacer.cv.notify_all();
  if (std::this_thread::get_id() == pacer.thread_id)
    return;
  pacer.cv.wait(lk, [] {
    return pacer.stop || !pacer.running || manual_mode.load() || !pacer.test_clock ||
           (pacer.idle && pacer.test_now < pacer.target);
  });
}

uint64_t HOST_pacercalls() { return pacer.calls.load(); }
