// ctest-labels: threads
#include "mosk/pc/timer.h"

#include "host/host_pacer.h"
#include "host/host_thread.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/sys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> calls[10];
std::atomic<uint64_t> caller[10];
template <int N> void handler()
{
  calls[N]++;
  caller[N] = HOST_currentthreadid();
}
const TimerFn handlers[10] = {handler<0>, handler<1>, handler<2>, handler<3>, handler<4>,
                              handler<5>, handler<6>, handler<7>, handler<8>, handler<9>};

class ManualTimer : public ::testing::Test {
protected:
  void SetUp() override
  {
    HOST_pacersetmanual(true);
    for (auto &c : calls)
      c = 0;
    TIMER_init(0);
    ASSERT_EQ(TIMER_rate.load(), 100);
  }
  void TearDown() override
  {
    for (TimerFn fn : handlers) {
      TIMER_removehandler(fn);
      LOWTIMER_remove(fn);
    }
    TIMER_shutdown();
  }
};

TEST(TimerDue, PeriodFractionKeepsTheAverageExact)
{
  struct Case {
    int rate;
    std::vector<uint32_t> steps;
  } cases[] = {
      {100, {10, 10, 10, 10, 10}},
      {3, {333, 333, 333, 334, 333, 333, 334}},
      {1000, {1, 1, 1}},
      {30, {33, 33, 33, 34, 33, 33, 34}},
  };
  for (const Case &c : cases) {
    TimerDue d{uint32_t(65536000 / c.rate), 0, 5000};
    uint32_t last = d.due;
    for (size_t i = 0; i < c.steps.size(); i++) {
      TIMER_duestep(&d, d.due); // on time
      EXPECT_EQ(d.due - last, c.steps[i]) << c.rate << " Hz step " << i;
      last = d.due;
    }
  }
}

TEST(TimerDue, DelayIsAtLeastOneAndALateTimerResynchronises)
{
  TimerDue d{655360, 0, 1000};
  EXPECT_EQ(TIMER_duestep(&d, 1000), 9); // due 1010, armed 1 ms early
  EXPECT_EQ(TIMER_duestep(&d, 1500), 1); // late: catch up without resync
  EXPECT_EQ(d.due, 1020u);
  uint32_t before = TIMER_resyncs();
  EXPECT_EQ(TIMER_duestep(&d, 5000), 1); // more than a second late
  EXPECT_EQ(d.due, 5001u);
  EXPECT_EQ(TIMER_resyncs(), before + 1);
  // The due time wraps with the millisecond count.
  TimerDue w{655360, 0, 0xFFFFFFF0u};
  EXPECT_EQ(TIMER_duestep(&w, 0xFFFFFFF0u), 9);
  EXPECT_EQ(w.due, 0xFFFFFFFAu);
  EXPECT_EQ(TIMER_duestep(&w, 0xFFFFFFF8u), 11);
  EXPECT_EQ(w.due, 4u);
}

TEST_F(ManualTimer, AdvancingRunsEveryHandlerExactlyNTimes)
{
  for (TimerFn fn : handlers)
    TIMER_addhandler(fn); // the ninth and tenth find no slot
  TIMER_addhandler(handlers[0]);
  uint32_t tick = TIMER_gettick(), sys = TIMER_systick.load();
  TIMER_advance(37);
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(calls[i].load(), 37) << i;
  EXPECT_EQ(calls[8].load(), 0);
  EXPECT_EQ(calls[9].load(), 0);
  EXPECT_EQ(TIMER_gettick(), tick + 37);
  EXPECT_EQ(TIMER_systick.load(), sys + 37);
  EXPECT_NE(caller[0].load(), HOST_currentthreadid()); // on the timer thread

  TIMER_removehandler(handlers[3]);
  TIMER_addhandler(handlers[8]); // takes the freed slot
  TIMER_advance(3);
  EXPECT_EQ(calls[3].load(), 37);
  EXPECT_EQ(calls[8].load(), 3);
}

TEST_F(ManualTimer, HoldsStopTheTicksAndResetKeepsTheSystemTick)
{
  TIMER_addhandler(handlers[0]);
  TIMER_hold();
  TIMER_hold();
  TIMER_advance(5);
  EXPECT_EQ(calls[0].load(), 0);
  EXPECT_EQ(TIMER_release(), 1);
  EXPECT_EQ(TIMER_release(), 0);
  EXPECT_EQ(TIMER_release(), 0);
  TIMER_advance(2);
  EXPECT_EQ(calls[0].load(), 2);

  uint32_t sys = TIMER_systick.load();
  TIMER_reset();
  EXPECT_EQ(TIMER_gettick(), 0u);
  EXPECT_EQ(TIMER_elapsed(), 0u);
  TIMER_advance(4);
  EXPECT_EQ(TIMER_gettick(), 4u);
  EXPECT_EQ(TIMER_elapsed(), 4u);
  EXPECT_EQ(TIMER_elapsed(), 0u);
  EXPECT_EQ(TIMER_systick.load(), sys + 4);

  EXPECT_EQ(TIMER_setalarm(3), 7u);
  EXPECT_EQ(TIMER_alarmdue(), 0);
  TIMER_advance(2);
  EXPECT_EQ(TIMER_alarmdue(), 0);
  TIMER_advance(1);
  EXPECT_EQ(TIMER_alarmdue(), 1);
}

TEST_F(ManualTimer, WaitLoopsPollTasksAndReturnTheOvershoot)
{
  static std::atomic<int> runs{0};
  runs = 0;
  SYNCTASK_reset();
  SYNCTASK_add([](int, int) { return runs++, 0; }, 1, 0);
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      TIMER_advance(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int over = TIMER_wait(6);
  TIMER_setalarm(4);
  TIMER_waitalarm();
  done = true;
  ticker.join();
  EXPECT_GE(over, 0);
  EXPECT_EQ(TIMER_alarmdue(), 1);
  EXPECT_GE(runs.load(), 2);
  SYNCTASK_reset();
}

TEST_F(ManualTimer, SecondaryTimerCallsUpToEightCallbacksOnItsOwnThread)
{
  for (TimerFn fn : handlers)
    LOWTIMER_add(fn);
  LOWTIMER_add(handlers[1]);
  TIMER_advance(12);
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(calls[i].load(), 12) << i;
  EXPECT_EQ(calls[8].load(), 0);
  EXPECT_NE(caller[0].load(), HOST_currentthreadid());

  // Removing packs the slots; the last removal stops the thread, the next
  // add starts it again.
  LOWTIMER_remove(handlers[0]);
  TIMER_advance(1);
  EXPECT_EQ(calls[0].load(), 12);
  EXPECT_EQ(calls[7].load(), 13);
  for (TimerFn fn : handlers)
    LOWTIMER_remove(fn);
  TIMER_advance(2);
  EXPECT_EQ(calls[7].load(), 13);
  LOWTIMER_add(handlers[9]);
  TIMER_advance(2);
  EXPECT_EQ(calls[9].load(), 2);
  LOWTIMER_remove(handlers[9]);
}

// Calling-thread mode: no pacer and no thread; the ticks, the handlers, the
// secondary callbacks and the wait loops all run in the caller's thread.
TEST(CallingThreadTimer, TicksRunInTheCallersThreadAndWaitsAdvanceThemselves)
{
  for (auto &c : calls)
    c = 0;
  TIMER_setcallingthread(true);
  TIMER_init(0);
  ASSERT_TRUE(TIMER_callingthread());
  ASSERT_EQ(TIMER_rate.load(), 100);
  const uint64_t pacerCalls = HOST_pacercalls();
  TIMER_addhandler(handlers[0]);
  LOWTIMER_add(handlers[1]);
  const uint32_t tick = TIMER_gettick();
  TIMER_advance(25);
  EXPECT_EQ(calls[0].load(), 25);
  EXPECT_EQ(calls[1].load(), 25);
  EXPECT_EQ(caller[0].load(), HOST_currentthreadid());
  EXPECT_EQ(caller[1].load(), HOST_currentthreadid());
  EXPECT_EQ(TIMER_gettick(), tick + 25);
  TIMER_hold();
  TIMER_advance(3);
  EXPECT_EQ(calls[0].load(), 25);
  TIMER_release();
  // A wait loop returns although nobody else moves the timer.
  EXPECT_EQ(TIMER_wait(6), 0);
  EXPECT_EQ(calls[0].load(), 31);
  EXPECT_EQ(HOST_pacercalls(), pacerCalls);
  TIMER_removehandler(handlers[0]);
  LOWTIMER_remove(handlers[1]);
  TIMER_shutdown();
  EXPECT_EQ(TIMER_rate.load(), 0);
  TIMER_advance(2);
  EXPECT_EQ(calls[0].load(), 31);
  TIMER_setcallingthread(false);
}

TEST(TimerInit, RatesOutsideTheRangeAreReported)
{
  HOST_pacersetmanual(true);
  tavotest::ErrorRecorder rec;
  TIMER_init(2000);
  EXPECT_TRUE(rec.has("TIMER_init - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY."));
  EXPECT_EQ(TIMER_rate.load(), 0);
  rec.clear();
  TIMER_init(20000);
  EXPECT_TRUE(rec.has("TIMER_init - BAD TIMER FREQUENCY SPECIFIED 20000"));
  EXPECT_EQ(TIMER_rate.load(), 100); // goes on at 100 Hz
  rec.clear();
  TIMER_init(1000);
  EXPECT_EQ(rec.count(), 0u);
  EXPECT_EQ(TIMER_rate.load(), 1000);
  TIMER_init(0); // init twice: the first timer is stopped
  EXPECT_EQ(TIMER_rate.load(), 100);
  TIMER_shutdown();
  EXPECT_EQ(TIMER_rate.load(), 0);
  TIMER_shutdown();
}

// The library timer on the pacer's test clock: time moves only when the
// test moves it, so stalls can be made exactly.
class ClockedTimer : public ::testing::Test {
protected:
  void SetUp() override
  {
    HOST_pacersetmanual(false);
    HOST_pacersettestclock(true, 100000);
  }
  void TearDown() override
  {
    TIMER_shutdown();
    HOST_pacersettestclock(false, 0);
    HOST_pacersetmanual(true);
  }
  // TIMER_init waits for the first tick while another thread moves the
  // clock on a millisecond at a time; returns the milliseconds it took.
  uint32_t init_on_clock(int rate)
  {
    std::atomic<bool> done{false};
    uint32_t start = HOST_pacernow();
    std::thread clock([&] {
      while (!done) {
        HOST_pacerclockadvance(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    TIMER_init(rate);
    done = true;
    clock.join();
    return HOST_pacernow() - start;
  }
  // Moves the clock on ms milliseconds, one at a time.
  static void run_ms(int ms)
  {
    for (int i = 0; i < ms; i++)
      HOST_pacerclockadvance(1);
  }
};

TEST_F(ClockedTimer, InitWaitsFiveTimesTheRateInMillisecondsForTheFirstTick)
{
  tavotest::ErrorRecorder rec;
  init_on_clock(100); // the first tick 10 ms in, well inside 500 ms
  EXPECT_EQ(TIMER_rate.load(), 100);
  EXPECT_GE(TIMER_gettick(), 1u);
  EXPECT_EQ(rec.count(), 0u);
  // At 2 Hz the first tick is due after 500 ms, but the wait gives up
  // after 10 ms.
  uint32_t waited = init_on_clock(2);
  EXPECT_EQ(TIMER_rate.load(), 0);
  EXPECT_TRUE(rec.has("TIMER_init - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING."));
  EXPECT_GE(waited, 10u);
  EXPECT_LT(waited, 499u);
}

TEST_F(ClockedTimer, AShortStallIsCaughtUpAndALongOneResynchronises)
{
  init_on_clock(100);
  ASSERT_EQ(TIMER_rate.load(), 100);
  run_ms(20); // settle on the 10 ms grid
  uint32_t tick = TIMER_gettick();
  uint32_t resyncs = TIMER_resyncs();
  // The process stops for 300 ms: the 30 ticks due meanwhile come one a
  // millisecond once it runs again, and the grid goes on.
  HOST_pacerclockadvance(300);
  run_ms(100);
  EXPECT_EQ(TIMER_gettick() - tick, 40u);
  EXPECT_EQ(TIMER_resyncs(), resyncs);
  // More than a second late: the missed ticks are dropped and the timer
  // starts again from now.
  tick = TIMER_gettick();
  HOST_pacerclockadvance(1500);
  run_ms(100);
  EXPECT_EQ(TIMER_resyncs(), resyncs + 1);
  uint32_t got = TIMER_gettick() - tick;
  EXPECT_GE(got, 10u);
  EXPECT_LE(got, 12u);
}

} // namespace
