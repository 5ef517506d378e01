// The pacer thread: absolute deadlines on CLOCK_MONOTONIC in real mode, a
// request counter in manual mode.
#include "host/host_pacer.h"

#include <atomic>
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
  uint32_t period_units = 0;
  HostPacerFn fn = nullptr;
  void *user = nullptr;
  // Manual mode: ticks asked for and ticks done.
  uint64_t requested = 0;
  uint64_t done = 0;
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> merged{0};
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

uint64_t now_ns()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void sleep_until_ns(uint64_t t)
{
  timespec ts{time_t(t / 1000000000ull), long(t % 1000000000ull)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

void pacer_main()
{
  // Period in nanoseconds with a 1/65536 ms fraction kept exactly:
  // period_ns = units * 1e6 / 65536, carried in 1/65536 ns steps.
  const uint64_t period_q = uint64_t(pacer.period_units) * 1000000ull; // ns * 65536
  uint64_t due_q = 0;                                                  // ns * 65536 since base
  const uint64_t base = now_ns();
  for (;;) {
    if (manual_mode.load()) {
      std::unique_lock<std::mutex> lk(pacer.m);
      pacer.cv.wait(lk, [] { return pacer.stop || pacer.requested > pacer.done || !manual_mode.load(); });
      if (pacer.stop)
        return;
      if (pacer.requested <= pacer.done)
        continue; // switched back to real time
      lk.unlock();
      pacer.fn(pacer.user);
      pacer.calls++;
      lk.lock();
      pacer.done++;
      pacer.cv.notify_all();
      continue;
    }
    due_q += period_q;
    uint64_t due = base + (due_q >> 16);
    {
      std::unique_lock<std::mutex> lk(pacer.m);
      if (pacer.stop)
        return;
    }
    sleep_until_ns(due);
    {
      std::unique_lock<std::mutex> lk(pacer.m);
      if (pacer.stop)
        return;
    }
    pacer.fn(pacer.user);
    pacer.calls++;
    // Late by one period or more: skip the missed deadlines, keep the grid.
    uint64_t now_q = (now_ns() - base) << 16;
    if (now_q >= due_q + period_q) {
      uint64_t missed = (now_q - due_q) / period_q;
      due_q += missed * period_q;
      pacer.merged += missed;
    }
  }
}

} // namespace

bool HOST_pacerstart(uint32_t period_units, HostPacerFn fn, void *user)
{
  HOST_pacerstop();
  if (!fn || period_units == 0)
    return false;
  std::lock_guard<std::mutex> lk(pacer.m);
  pacer.period_units = period_units;
  pacer.fn = fn;
  pacer.user = user;
  pacer.stop = false;
  pacer.requested = pacer.done = 0;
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

uint64_t HOST_pacercalls() { return pacer.calls.load(); }
uint64_t HOST_pacermerged() { return pacer.merged.load(); }
