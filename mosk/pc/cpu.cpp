// Processor identification and clock measurement.
#include "mosk/pc/cpu.h"

#include "mosk/pc/timer.h"

#include "host/host_input.h"
#include "host/host_pacer.h"
#include "host/host_sys.h"
#include "host/host_time.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

CpuInfo CPU_info;

namespace {

// The counting loop runs on the library timer's ticks; a zero rate (timer
// not running) is taken as 100 Hz.
uint32_t timer_ticks() { return TIMER_gettick(); }

struct CpuState {
  CpuTickSource ticks = timer_ticks;
  int rate = 0;
};
CpuState g;

// The smallest and second smallest of a few measurements.
struct BestTwo {
  int n = 0;
  uint64_t first = 0, second = 0;
  void add(uint64_t v)
  {
    if (n == 0 || v < first) {
      second = first;
      first = v;
    } else if (n == 1 || v < second) {
      second = v;
    }
    n++;
  }
  // The second smallest, or the smallest when there is no second.
  uint64_t pick() const { return n >= 2 ? second : first; }
};

// An environment override lowers a flag the processor has; it never raises
// one it lacks, since that would run instructions the processor cannot.
void apply_override(const char *name, int32_t *flag)
{
  const char *v = HOST_getenv(name);
  if (!v || *flag == 0)
    return;
  long n = std::strtol(v, nullptr, 10);
  if (n > INT32_MAX)
    n = INT32_MAX;
  if (n < INT32_MIN)
    n = INT32_MIN;
  *flag = (int32_t)n;
}

void identify()
{
  CpuInfo &c = CPU_info;
  uint32_t r[4];
  if (!HOST_cpuid(0, r)) {
    // No identification instruction: the flag-preserving division test of
    // older processors cannot be made here, so no vendor is known.
    return;
  }
  uint32_t highest = r[0];
  std::memcpy(c.vendor + 0, &r[1], 4);
  std::memcpy(c.vendor + 4, &r[3], 4);
  std::memcpy(c.vendor + 8, &r[2], 4);
  c.vendor[12] = 0;
  if (highest >= 1) {
    if (std::strcmp(c.vendor, "GenuineIntel") == 0)
      c.intel = 1;
    else if (std::strcmp(c.vendor, "AuthenticAMD") == 0)
      c.amd = 1;
    else if (std::strcmp(c.vendor, "CyrixInstead") == 0)
      c.cyrix = 1;
    else if (std::strcmp(c.vendor, "CentaurHauls") == 0)
      c.centaur = 1;
    HOST_cpuid(1, r);
    c.family = (r[0] >> 8) & 15;
    c.model = (r[0] >> 4) & 15;
    c.stepping = r[0] & 15;
    c.family5 = c.family >= 5;
    c.family6 = c.family >= 6;
    uint32_t d = r[3];
    c.mmx = (d >> 23) & 1;
    c.kni = (d >> 25) & 1;
    c.tsc = (d >> 4) & 1;
    c.cmov = (d >> 15) & 1;
    c.movnt = (d >> 25) & 1;
    if (c.amd && c.family >= 6)
      c.movnt = 1;
  }
  HOST_cpuid(0x80000000u, r);
  if (r[0] > 0x80000000u) {
    HOST_cpuid(0x80000001u, r);
    c.threednow = (r[3] >> 31) & 1;
  }
  apply_override("ISMMX", &c.mmx);
  apply_override("ISK3D", &c.threednow);
  apply_override("ISKNI", &c.kni);
  apply_override("ISMOVNT", &c.movnt);
}

// Waits until the performance counter moves; false after a million
// unchanged reads.
bool wait_counter_change(uint64_t *now)
{
  uint64_t start = HOST_perfcounter();
  for (int n = 0; n < 1000000; n++) {
    uint64_t v = HOST_perfcounter();
    if (v != start) {
      *now = v;
      return true;
    }
  }
  *now = start;
  return false;
}

float round_nearest(float v) { return std::nearbyint(v); }

} // namespace

void CPU_setticksource(CpuTickSource ticks, int rate)
{
  g.ticks = ticks ? ticks : timer_ticks;
  g.rate = ticks && rate > 0 ? rate : 0;
}

int64_t CPU_measuretsc()
{
  uint64_t span = HOST_perffrequency() / 5;
  BestTwo best;
  for (int round = 0; round < 5; round++) {
    // A second of measuring is not worth holding up a quit signal for: the
    // clock stays unknown.
    if (HOST_quitsignalled())
      return 0;
    uint64_t base;
    wait_counter_change(&base);
    uint64_t t0 = HOST_readtsc();
    // Wait a fifth of a second; give up when the counter stalls.
    uint64_t last = base;
    for (int unchanged = 0; unchanged < 1000000;) {
      uint64_t v = HOST_perfcounter();
      if (v - base >= span || HOST_quitsignalled())
        break;
      if (v == last) {
        unchanged++;
      } else {
        unchanged = 0;
        last = v;
      }
    }
    // The whole 64-bit difference: fast processors pass 2^32 cycles in well
    // under the 200 ms of a round.
    uint64_t diff = HOST_readtsc() - t0;
    if (round > 0)
      best.add(diff);
  }
  uint64_t hz = best.pick() * 5;
  return hz > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)hz;
}

int64_t CPU_measureloop()
{
  // Without a running timer (or with one that only moves when told) there is
  // nothing to count against: the clock stays unknown.
  if (g.ticks == timer_ticks && (TIMER_rate.load() == 0 || HOST_pacermanual()))
    return 0;
  BestTwo best;
  volatile uint32_t dividend = 0x7FFFFFFF, divisor = 7, sink = 0;
  int rate = g.rate > 0 ? g.rate : TIMER_rate.load();
  uint32_t quarter = (uint32_t)((rate > 0 ? rate : 100) / 4);
  for (int round = 0; round < 5; round++) {
    uint32_t t = g.ticks();
    while (g.ticks() == t) {
    }
    uint32_t start = g.ticks();
    uint64_t count = 0;
    while (g.ticks() - start < quarter) {
      sink = dividend / divisor;
      count++;
    }
    if (round > 0)
      best.add(count);
  }
  (void)sink;
  float perpass;
  const CpuInfo &c = CPU_info;
  if (c.amd)
    perpass = 46.134934f;
  else if (c.family >= 6)
    perpass = 41.342031f;
  else if (c.family == 5)
    perpass = 57.443423f;
  else if (c.cyrix)
    perpass = 57.298996f;
  else
    perpass = 58.400052f;
  float passes = (float)(best.pick() * 4);
  return std::llrint(passes * perpass);
}

int64_t CPU_nominalmhz(int64_t hz)
{
  int64_t mi = (hz + 500000) / 1000000;
  float m = (float)mi;
  float step = mi > 292 ? 50.0f : 75.0f;
  float a = 30.0f * round_nearest(m / 30.0f + 0.25f);
  float b = round_nearest(33.333332f * round_nearest(m * 0.03f + 0.25f));
  float c = step * round_nearest(m / step + 0.25f);
  // A candidate below the measured value counts double.
  auto error = [m](float cand, float weight) {
    float e = (cand - m) * weight;
    return e < 0 ? -2.0f * e : e;
  };
  float ea = error(a, 1.1f);
  float eb = error(b, mi > 392 ? 1.1f : 1.0f);
  float ec = error(c, mi > 392 ? 1.0f : 1.1f);
  float chosen = b, ec_chosen = eb;
  if (ea < eb && mi > 52 && mi < 188)
    chosen = a, ec_chosen = ea;
  if (ec < ec_chosen)
    chosen = c;
  return (int64_t)chosen * 1000000;
}

int64_t CPU_detect()
{
  CPU_info = CpuInfo{};
  identify();
  int64_t measured = 0;
  if (HOST_perffrequency() != 0)
    measured = CPU_info.tsc ? CPU_measuretsc() : CPU_measureloop();
  int64_t hz = CPU_nominalmhz(measured);
  // Exported in 32 bits, saturated.
  CPU_info.clock = hz > 0x7FFFFFFF ? 0x7FFFFFFF : hz < 0 ? 0 : (int32_t)hz;
  return hz;
}
