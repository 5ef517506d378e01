// ctest-labels: threads
#include "mosk/cmn/synctask.h"

#include "host/host_pacer.h"
#include "mosk/pc/timer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> runs[SYNCTASK_SLOTS + 2];
std::atomic<int> lateness{-1};
std::atomic<int> overlap{0};

template <int N> int task(int, int late)
{
  static std::atomic<int> inside{0};
  if (inside.fetch_add(1) != 0 && N == 0)
    overlap++;
  runs[N]++;
  lateness = late;
  inside--;
  return 0;
}
using Fn = SyncTaskFn;
const Fn tasks[SYNCTASK_SLOTS + 2] = {task<0>,  task<1>,  task<2>,  task<3>,  task<4>,  task<5>,
                                      task<6>,  task<7>,  task<8>,  task<9>,  task<10>, task<11>,
                                      task<12>, task<13>, task<14>, task<15>, task<16>, task<17>};

class Tasks : public ::testing::Test {
protected:
  void SetUp() override
  {
    HOST_pacersetmanual(true);
    TIMER_init(0);
    SYNCTASK_reset();
    for (auto &r : runs)
      r = 0;
  }
  void TearDown() override
  {
    SYNCTASK_reset();
    TIMER_shutdown();
  }
};

TEST_F(Tasks, RunAtMostOncePerTickWithLatenessAndPeriod)
{
  SYNCTASK_add(tasks[0], 5, 2);
  EXPECT_EQ(SYNCTASK_poll(0), 0);
  EXPECT_EQ(runs[0].load(), 0);
  TIMER_advance(1);
  SYNCTASK_poll(0);
  EXPECT_EQ(runs[0].load(), 0); // due in two ticks
  TIMER_advance(4);
  SYNCTASK_poll(0);
  EXPECT_EQ(runs[0].load(), 1);
  EXPECT_EQ(lateness.load(), 3);
  SYNCTASK_poll(0); // same tick: nothing
  EXPECT_EQ(runs[0].load(), 1);
  TIMER_advance(4);
  SYNCTASK_poll(0);
  EXPECT_EQ(runs[0].load(), 1); // a period after the late run, not made up
  TIMER_advance(1);
  SYNCTASK_poll(0);
  EXPECT_EQ(runs[0].load(), 2);
  EXPECT_EQ(lateness.load(), 0);
  // Adding again updates the slot instead of taking another.
  SYNCTASK_add(tasks[0], 1, 0);
  for (int i = 1; i < SYNCTASK_SLOTS; i++)
    SYNCTASK_add(tasks[i], 1, 0);
  TIMER_advance(1);
  SYNCTASK_poll(0);
  for (int i = 0; i < SYNCTASK_SLOTS; i++)
    EXPECT_EQ(runs[i].load(), i == 0 ? 3 : 1) << i;
  tavotest::ErrorRecorder rec;
  SYNCTASK_add(tasks[SYNCTASK_SLOTS], 1, 0);
  EXPECT_TRUE(rec.has("SYNCTASK_add - LIST FULL"));
  SYNCTASK_remove(tasks[3]);
  SYNCTASK_add(tasks[SYNCTASK_SLOTS], 1, 0);
  TIMER_advance(1);
  SYNCTASK_poll(0);
  EXPECT_EQ(runs[3].load(), 1);
  EXPECT_EQ(runs[SYNCTASK_SLOTS].load(), 1);
}

// Due ticks compare by their difference, so a task keeps its period where
// the system tick passes the signed and the unsigned limit.
TEST_F(Tasks, DueTicksSurviveTheCounterWrapping)
{
  for (uint32_t start : {0x7FFFFFFDu, 0xFFFFFFFDu}) {
    TIMER_systick.store(start);
    SYNCTASK_reset();
    runs[0] = 0;
    SYNCTASK_add(tasks[0], 3, 3);
    std::vector<int> ran_at;
    for (int t = 1; t <= 7; t++) {
      TIMER_advance(1);
      int before = runs[0].load();
      SYNCTASK_poll(0);
      if (runs[0].load() != before)
        ran_at.push_back(t);
    }
    EXPECT_EQ(ran_at, (std::vector<int>{3, 6})) << std::hex << start;
  }
}

TEST_F(Tasks, NestedPollDoesNothingAndResultsAreOred)
{
  static std::atomic<int> nested{-1};
  SYNCTASK_add([](int arg, int) { return nested = SYNCTASK_poll(0), arg | 4; }, 1, 0);
  SYNCTASK_add([](int, int) { return 1; }, 1, 0);
  TIMER_advance(1);
  EXPECT_EQ(SYNCTASK_poll(2), 7);
  EXPECT_EQ(nested.load(), 0);
}

TEST_F(Tasks, PollForEndsOnTicksOrOnAResult)
{
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      TIMER_advance(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  SYNCTASK_add(tasks[0], 1, 0);
  uint32_t start = TIMER_gettick();
  EXPECT_EQ(SYNCTASK_pollfor(5), 0);
  EXPECT_GE(TIMER_gettick() - start, 5u);
  EXPECT_GE(runs[0].load(), 1);
  SYNCTASK_add([](int, int) { return 8; }, 3, 2);
  EXPECT_EQ(SYNCTASK_pollfor(1000000), 8);
  done = true;
  ticker.join();
}

// Pollers on four threads while ticks go by: a task runs at most once per
// tick and is never entered twice at once; adds and removes meanwhile.
TEST_F(Tasks, ConcurrentPollersAddsAndRemoves)
{
  SYNCTASK_add(tasks[0], 0, 0);
  overlap = 0;
  std::atomic<bool> done{false};
  std::vector<std::thread> th;
  for (int i = 0; i < 4; i++)
    th.emplace_back([&] {
      while (!done)
        SYNCTASK_poll(0);
    });
  for (int i = 0; i < 2; i++)
    th.emplace_back([&, i] {
      for (int k = 0; k < 2000; k++) {
        SYNCTASK_add(tasks[1 + 7 * i + k % 7], 1, 0);
        SYNCTASK_remove(tasks[1 + 7 * i + (k + 3) % 7]);
      }
    });
  const int ticks = 300;
  for (int t = 0; t < ticks; t++)
    TIMER_advance(1);
  for (size_t i = 4; i < th.size(); i++)
    th[i].join();
  done = true;
  for (int i = 0; i < 4; i++)
    th[size_t(i)].join();
  EXPECT_LE(runs[0].load(), ticks);
  EXPECT_GT(runs[0].load(), 0);
  EXPECT_EQ(overlap.load(), 0);
  // No fn ended up in two slots: a full table takes one add per fn.
  SYNCTASK_reset();
  tavotest::ErrorRecorder rec;
  for (int i = 0; i < SYNCTASK_SLOTS; i++)
    SYNCTASK_add(tasks[i], 1, 0);
  EXPECT_EQ(rec.count(), 0u);
}

} // namespace
