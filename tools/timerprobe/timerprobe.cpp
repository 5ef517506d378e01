// Runs the library timer in real time for a few seconds and reports its
// ticks per second, how many per-tick handler calls were made, and the
// jitter of the intervals between ticks.
//
//   rt_timerprobe [--seconds N] [--rate HZ]
#include "host/host_pacer.h"
#include "host/host_time.h"
#include "mosk/pc/timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Measures how evenly the library timer ticks. The handler stamps each call with the host clock
// while main sleeps; main then removes the handler, stops the timer and works out the deviations
// from the nominal period. The stamp array and its counter are shared by both, so the array gets
// its full size before the handler is added.
constexpr size_t MAXSTAMPS = 1 << 20;
std::vector<uint64_t> stamps;
std::atomic<size_t> count{0};

void on_tick()
{
  size_t i = count.load(std::memory_order_relaxed);
  if (i < MAXSTAMPS) {
    stamps[i] = HOST_ticknanos();
    // Release, paired with the acquire load in main, makes the stamp visible before the count that
    // covers it.
    count.store(i + 1, std::memory_order_release);
  }
}

int usage()
{
  std::fprintf(stderr, "usage: rt_timerprobe [--seconds N] [--rate HZ]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  double seconds = 3;
  int rate = 100;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
      rate = std::atoi(argv[++i]);
    else
      return usage();
  }
  // Also catches arguments that are not numbers, since atof and atoi turn them into 0.
  if (seconds <= 0 || seconds > 3600 || rate < 1 || rate > 1000)
    return usage();
  stamps.assign(MAXSTAMPS, 0);
  HOST_pacersetmanual(false);
  TIMER_init(rate);
  if (TIMER_rate.load() != rate) {
    std::fprintf(stderr, "timerprobe: the timer did not start\n");
    return 1;
  }
  TIMER_addhandler(on_tick);
  uint32_t tick0 = TIMER_gettick();
  uint64_t t0 = HOST_ticknanos();
  HOST_sleepms(uint32_t(seconds * 1000));
  uint64_t t1 = HOST_ticknanos();
  // Unsigned subtraction stays right if the tick counter wraps during the run.
  uint32_t ticks = TIMER_gettick() - tick0;
  TIMER_removehandler(on_tick);
  TIMER_shutdown();

  size_t n = count.load(std::memory_order_acquire);
  double elapsed = double(t1 - t0) / 1e9;
  double period_ms = 1000.0 / rate;
  std::vector<double> dev;
  // Starts at 1 because an interval needs two stamps; with fewer, dev stays empty and the figures
  // print as 0. At 100 Hz, stamps 10.4 ms apart give +0.4.
  for (size_t i = 1; i < n; i++)
    dev.push_back(double(stamps[i] - stamps[i - 1]) / 1e6 - period_ms);
  double mean = 0, sq = 0, worst = 0;
  for (double d : dev) {
    mean += d;
    sq += d * d;
    worst = std::max(worst, std::fabs(d));
  }
  if (!dev.empty()) {
    mean /= double(dev.size());
    // The rms is taken around the nominal period, not the mean, so a steady drift raises it too.
    sq = std::sqrt(sq / double(dev.size()));
  }
  std::printf("rate            %d Hz\n", rate);
  std::printf("measured        %.3f s\n", elapsed);
  std::printf("ticks           %u (%.2f per second)\n", ticks, double(ticks) / elapsed);
  std::printf("handler calls   %zu\n", n);
  std::printf("interval        mean deviation %+.3f ms, rms %.3f ms, worst %.3f ms\n", mean, sq, worst);
  std::printf("resyncs         %u\n", TIMER_resyncs());
  return 0;
}
