// ctest-labels: threads
// Waiting for a key while the timer runs on its own thread.
#include "host/host_input.h"
#include "host/host_pacer.h"
#include "mosk/pc/key.h"
#include "mosk/pc/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Checks that a wait for a key hands back a queued code, or 0 once its ticks or the alarm have run
// out. The fixture puts the pacer in manual mode, so a wait that must time out runs on the test's
// thread while a second thread advances the timer.
class KeyWait : public testing::Test {
protected:
  void SetUp() override
  {
    HOST_pacersetmanual(true);
    TIMER_init(0);
    ASSERT_EQ(KEY_init(), 1);
    KEY_flush();
  }
  void TearDown() override
  {
    KEY_flush();
    TIMER_shutdown();
    HOST_pacersetmanual(false);
  }
  // Advances the timer one tick at a time until the wait has returned.
  template <typename Fn> static int while_ticking(Fn wait)
  {
    std::atomic<bool> done{false};
    std::thread ticker([&] {
      while (!done.load())
        TIMER_advance(1);
    });
    int k = wait();
    // The ticker leaves its loop only on this store, so it has to come before the join.
    done = true;
    ticker.join();
    return k;
  }
};

TEST_F(KeyWait, AKeyWaitingIsReturnedAtOnce)
{
  HOST_injectkey(HOST_KEY_A, true);
  HOST_inputpump();
  EXPECT_EQ(KEY_waitkey(5), 'a');
  HOST_injectkey(HOST_KEY_A, false);
  HOST_injectkey(HOST_KEY_F1, true);
  HOST_inputpump();
  EXPECT_EQ(KEY_waitkey(0), 0x3B00);
  HOST_injectkey(HOST_KEY_F1, false);
  HOST_inputpump();
}

TEST_F(KeyWait, NoKeyEndsWhenTheTicksHavePassed)
{
  uint32_t start = TIMER_systick.load();
  EXPECT_EQ(while_ticking([] { return KEY_waitkey(5); }), 0);
  // A lower bound, because the ticker may add ticks between the wait's return and this load.
  EXPECT_GE(TIMER_systick.load() - start, 5u);
  TIMER_setalarm(3);
  start = TIMER_systick.load();
  EXPECT_EQ(while_ticking([] { return KEY_waitalarm(); }), 0);
  EXPECT_GE(TIMER_systick.load() - start, 3u);
}

} // namespace
