// Monotonic clock over CLOCK_MONOTONIC, zeroed at process start.
#include "host/host_time.h"

#include <sched.h>
#include <time.h>

// Gives the program its clocks and its sleep. The millisecond, nanosecond and performance counts
// all come from one monotonic reading minus the start value, so they agree with each other and do
// not jump when the date is set; only the calendar time follows the system clock.
static uint64_t monotonic_ns()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Taken during static initialisation, before main and before any thread.
static const uint64_t process_start_ns = monotonic_ns();

uint64_t HOST_ticknanos() { return monotonic_ns() - process_start_ns; }
uint32_t HOST_tickms() { return uint32_t(HOST_ticknanos() / 1000000ull); }
uint64_t HOST_perfcounter() { return HOST_ticknanos(); }
uint64_t HOST_perffrequency() { return 1000000000ull; }

void HOST_sleepms(uint32_t ms)
{
  if (ms == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns.
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps just the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void HOST_localtime(int32_t f[9])
{
  const time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  const int v[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
  for (int i = 0; i < 9; i++)
    f[i] = v[i];
}
