// ctest-labels: threads
#include "host/host_pacer.h"
#include "host/host_thread.h"
#include "host/host_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

void set_flag(void *arg) { static_cast<std::atomic<int> *>(arg)->store(1); }

// The thread is created suspended, so a 30 ms wait has to time out with -1 and the flag has to
// stay 0. After the resume a timeout of -1 waits without limit and returns 0 once the thread has
// ended.
TEST(HostThread, SuspendedThreadRunsOnlyAfterResumeAndIsWaitable)
{
  std::atomic<int> ran{0};
  HostThread *t = HOST_threadcreate(set_flag, &ran, true);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(HOST_threadid(t), 0u);
  EXPECT_NE(HOST_threadid(t), HOST_currentthreadid());
  EXPECT_EQ(HOST_wait(HOST_threadwaitable(t), 30), -1);
  EXPECT_EQ(ran.load(), 0);
  HOST_threadresume(t);
  EXPECT_EQ(HOST_wait(HOST_threadwaitable(t), -1), 0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(HOST_threadended(t));
  // A thread stays signalled once ended.
  EXPECT_EQ(HOST_wait(HOST_threadwaitable(t), 0), 0);
  HOST_threadclose(t);
}

// The worker is held on the event while its handle is closed, so the close is certain to meet a
// running thread.
TEST(HostThread, ClosingARunningThreadDetachesIt)
{
  struct Ctx {
    HostEvent *go = HOST_eventcreate(true);
    std::atomic<int> done{0};
  } ctx;
  HostThread *t = HOST_threadcreate([](void *p) {
    auto *c = static_cast<Ctx *>(p);
    HOST_wait(HOST_eventwaitable(c->go), -1);
    c->done.store(1);
  }, &ctx, false);
  ASSERT_NE(t, nullptr);
  HOST_threadclose(t);
  HOST_eventset(ctx.go);
  // The context lives on this stack and the handle is gone, so done is the one way to know the
  // worker has finished. Its store is the worker's last use of the context; leaving sooner would
  // take the event and the stack from under it.
  while (!ctx.done.load())
    HOST_sleepms(1);
  HOST_eventdestroy(ctx.go);
}

TEST(HostThread, PriorityLevelsOutsideTheTableBecomeNormal)
{
  // Created suspended, the thread cannot end before its priority has been set and read back. It is
  // resumed and waited for before the handle is closed.
  HostThread *t = HOST_threadcreate([](void *) {}, nullptr, true);
  HOST_threadsetpriority(t, -1);
  EXPECT_EQ(HOST_threadgetpriority(t), -1);
  HOST_threadsetpriority(t, 7);
  EXPECT_EQ(HOST_threadgetpriority(t), 0);
  HOST_threadresume(t);
  HOST_wait(HOST_threadwaitable(t), -1);
  HOST_threadclose(t);
}

TEST(HostEvent, AutoResetIsConsumedManualResetStays)
{
  HostEvent *a = HOST_eventcreate(false);
  HostEvent *m = HOST_eventcreate(true);
  HOST_eventset(a);
  HOST_eventset(m);
  EXPECT_EQ(HOST_wait(HOST_eventwaitable(a), 0), 0);
  // The first wait used up the auto-reset signal, so this one times out at once.
  EXPECT_EQ(HOST_wait(HOST_eventwaitable(a), 0), -1);
  EXPECT_EQ(HOST_wait(HOST_eventwaitable(m), 0), 0);
  EXPECT_EQ(HOST_wait(HOST_eventwaitable(m), 0), 0);
  HOST_eventreset(m);
  EXPECT_EQ(HOST_wait(HOST_eventwaitable(m), 0), -1);
  HOST_eventdestroy(a);
  HOST_eventdestroy(m);
}

// With two events signalled the lower index is returned first. The calls give 0, then 1, then -1,
// which shows that one wait takes one signal and leaves the other for the next call.
TEST(HostEvent, WaitAnyReturnsTheSignalledObjectAndConsumesOnlyIt)
{
  HostEvent *e[3] = {HOST_eventcreate(false), HOST_eventcreate(false), HOST_eventcreate(false)};
  HostWaitable *w[3] = {HOST_eventwaitable(e[0]), HOST_eventwaitable(e[1]), HOST_eventwaitable(e[2])};
  EXPECT_EQ(HOST_waitany(3, w, 10), -1);
  std::thread setter([&] {
    HOST_sleepms(20);
    HOST_eventset(e[2]);
  });
  EXPECT_EQ(HOST_waitany(3, w, -1), 2);
  setter.join();
  HOST_eventset(e[0]);
  HOST_eventset(e[1]);
  EXPECT_EQ(HOST_waitany(3, w, 0), 0);
  EXPECT_EQ(HOST_waitany(3, w, 0), 1);
  EXPECT_EQ(HOST_waitany(3, w, 0), -1);
  for (auto *x : e)
    HOST_eventdestroy(x);
}

TEST(HostEvent, PulseReleasesWaitersAndLeavesTheEventUnsignalled)
{
  for (bool manual : {false, true}) {
    HostEvent *e = HOST_eventcreate(manual);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; i++)
      waiters.emplace_back([&] {
        // The time limit matters for the auto-reset event: a pulse frees one of the three waiters,
        // and the other two have to time out before they can be joined.
        if (HOST_wait(HOST_eventwaitable(e), 300) == 0)
          woken++;
      });
    HOST_sleepms(50); // let them block
    // A pulse reaches just the threads already waiting and leaves nothing for later ones, which is
    // why the threads are given 50 ms to block first.
    HOST_eventpulse(e);
    for (auto &t : waiters)
      t.join();
    EXPECT_EQ(woken.load(), manual ? 3 : 1) << "manual=" << manual;
    EXPECT_EQ(HOST_wait(HOST_eventwaitable(e), 0), -1);
    HOST_eventdestroy(e);
  }
}

TEST(HostLock, IsReentrantAndExcludesOtherThreads)
{
  HostLock *l = HOST_lockcreate();
  HOST_lockenter(l);
  HOST_lockenter(l);
  bool other = true;
  // The attempt has to come from another thread, because the owner may enter again and would
  // succeed.
  std::thread t([&] { other = HOST_locktryenter(l); });
  t.join();
  EXPECT_FALSE(other);
  HOST_lockleave(l);
  HOST_lockleave(l);
  // A plain int on purpose: with 4 threads adding 10000 each, the lock alone keeps additions from
  // being lost.
  int counter = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; i++)
    ts.emplace_back([&] {
      for (int k = 0; k < 10000; k++) {
        HOST_lockenter(l);
        counter++;
        HOST_lockleave(l);
      }
    });
  for (auto &x : ts)
    x.join();
  EXPECT_EQ(counter, 40000);
  HOST_lockdestroy(l);
}

// The counters are atomic because the pacer's thread writes them while the test reads them.
struct TickCount {
  std::atomic<int> calls{0};
  std::atomic<int> on_pacer{0};
};

uint32_t count_tick(void *user, uint32_t)
{
  auto *c = static_cast<TickCount *>(user);
  c->calls++;
  if (HOST_paceriscurrent())
    c->on_pacer++;
  // The return value is the delay in milliseconds until the next call.
  return 10;
}

// An advance returns after its ticks have run, so the count can be read straight away. The ticks
// still run as the pacer, which is why on_pacer matches calls.
TEST(HostPacer, ManualModeRunsExactlyTheTicksAskedForBeforeReturning)
{
  HOST_pacersetmanual(true);
  TickCount c;
  ASSERT_TRUE(HOST_pacerstart(10, count_tick, &c));
  HOST_sleepms(30);
  EXPECT_EQ(c.calls.load(), 0) << "no real-time ticks in manual mode";
  HOST_paceradvance(7);
  EXPECT_EQ(c.calls.load(), 7);
  EXPECT_EQ(c.on_pacer.load(), 7);
  HOST_paceradvance(1000);
  EXPECT_EQ(c.calls.load(), 1007);
  HOST_pacerstop();
  EXPECT_FALSE(HOST_pacerrunning());
  HOST_paceradvance(3); // not running: nothing happens, no hang
  EXPECT_EQ(c.calls.load(), 1007);
  HOST_pacersetmanual(false);
}

TEST(HostPacer, RealModeTicksOnItsOwnThread)
{
  HOST_pacersetmanual(false);
  TickCount c;
  ASSERT_TRUE(HOST_pacerstart(10, count_tick, &c));
  uint32_t start = HOST_tickms();
  // The unsigned subtraction stays right if the tick counter wraps, and the 5 second limit turns a
  // dead pacer into a failure instead of a hang.
  while (c.calls.load() < 3 && HOST_tickms() - start < 5000)
    HOST_sleepms(5);
  // Stopped before the two counters are compared, since a tick between the reads would make them
  // differ.
  HOST_pacerstop();
  EXPECT_GE(c.calls.load(), 3);
  EXPECT_EQ(c.calls.load(), c.on_pacer.load());
}

TEST(HostPacer, EachCallbackSetsTheDelayOfTheNextOnTheTestClock)
{
  HOST_pacersetmanual(false);
  HOST_pacersettestclock(true, 5000);
  struct Log {
    std::vector<uint32_t> at;
    std::vector<uint32_t> delays{3, 0, 7, 1000};
  } log;
  ASSERT_TRUE(HOST_pacerstart(2, [](void *u, uint32_t now) {
    auto *l = static_cast<Log *>(u);
    // The delay is picked before the time is logged, so the first call takes the first entry, 3,
    // and the list starts over after four calls.
    uint32_t d = l->delays[l->at.size() % l->delays.size()];
    l->at.push_back(now);
    return d;
  }, &log));
  // Twenty steps take the clock to 5020. The call at 5013 asked for 1000 ms, so the next is due at
  // 6013 and the log stays at four.
  for (int i = 0; i < 20; i++)
    HOST_pacerclockadvance(1);
  // Called at 5002, then 3 ms later, then 1 ms (0 counts as 1), then 7.
  EXPECT_EQ(log.at, (std::vector<uint32_t>{5002, 5005, 5006, 5013}));
  // A stall: the one call that was due comes once when the clock moves on.
  HOST_pacerclockadvance(5000);
  // The jump goes from 5020 to 10020, past 6013. The late call is given the present time, not the
  // time it was due, and is not repeated for the time missed.
  EXPECT_EQ(log.at.size(), 5u);
  EXPECT_EQ(log.at.back(), 10020u);
  EXPECT_EQ(HOST_pacernow(), 10020u);
  HOST_pacerstop();
  HOST_pacersettestclock(false, 0);
}

TEST(HostTime, ClocksStartAtProcessStartAndAdvance)
{
  uint32_t a = HOST_tickms();
  // The limit is ten minutes in milliseconds, far longer than this test program should have been
  // running.
  EXPECT_LT(a, 600000u) << "counts from process start, not from boot";
  HOST_sleepms(15);
  EXPECT_GE(HOST_tickms() - a, 15u);
  // The performance counter runs in nanoseconds.
  EXPECT_EQ(HOST_perffrequency(), 1000000000u);
}

} // namespace
