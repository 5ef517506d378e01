// ctest-labels: threads
#include "mosk/pc/thread.h"

#include "host/host_thread.h"
#include "mosk/pc/sys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

std::atomic<int> ran{0};
// -1 means not yet written, which keeps a thread that never ran apart from the answers 0 and 1.
std::atomic<int> iscurrent_inside{-1};
std::atomic<int> ismain_inside{-1};
ThreadRec shared_rec;
// The thread functions here take no argument, so the event they block on is passed through this
// global. It must be set before the thread starts.
WaitHandle *gate = nullptr;

void blocked_until_gate()
{
  ran++;
  // Asks about shared_rec whichever record the thread was started with, so the answer is 1 only
  // for the thread that shared_rec describes.
  iscurrent_inside = THREAD_iscurrent(&shared_rec);
  ismain_inside = THREAD_iscurrent(nullptr);
  EVENT_wait(gate);
}

TEST(Thread, StartedThroughTheTableWaitedForAndEnded)
{
  // Manual reset matters: once set, the gate stays open, so the second thread started below passes
  // straight through it.
  gate = EVENT_createmanual();
  ran = 0;
  WaitHandle *h = THREAD_create(blocked_until_gate, 0, THREAD_ABOVENORMAL, -1, &shared_rec);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(shared_rec.handle, h);
  EXPECT_EQ(shared_rec.priority, THREAD_ABOVENORMAL);
  EXPECT_GT(shared_rec.sequence, 0);
  ThreadTableEntry *e = THREAD_entry(&shared_rec);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sequence, shared_rec.sequence);
  EXPECT_EQ(e->id, shared_rec.id);
  EXPECT_EQ(THREAD_hasended(&shared_rec), 0);
  // A nonzero second argument limits the wait, and 0 comes back when it runs out. Passing 0 waits
  // until the thread ends.
  EXPECT_EQ(THREAD_wait(&shared_rec, 2), 0); // still blocked
  EXPECT_EQ(THREAD_iscurrent(&shared_rec), 0);
  EXPECT_EQ(THREAD_iscurrent(nullptr), 1);
  EXPECT_EQ(THREAD_iscurrent(THREAD_SELF), 1);
  // Closing the thread's handle as an event leaves it to the table, which
  // closes it once when the thread ends.
  EVENT_destroy(h);
  EXPECT_EQ(THREAD_wait(&shared_rec, 1), 0);

  EVENT_set(gate);
  EXPECT_EQ(THREAD_wait(&shared_rec, 0), 1);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(iscurrent_inside.load(), 1);
  EXPECT_EQ(ismain_inside.load(), 0);
  EXPECT_EQ(THREAD_hasended(&shared_rec), 1);
  EXPECT_EQ(THREAD_entry(&shared_rec), nullptr);
  // Its handle is closed, yet waiting again still answers.
  EXPECT_EQ(THREAD_wait(&shared_rec, 0), 1);
  EXPECT_EQ(THREAD_wait(&shared_rec, 3), 1);

  // A later thread in the same slot does not revive the old record.
  ThreadRec old = shared_rec, next{};
  ASSERT_NE(THREAD_create(blocked_until_gate, 0, 0, -1, &next), nullptr);
  EXPECT_NE(next.sequence, old.sequence);
  EXPECT_EQ(THREAD_entry(&old), nullptr);
  // The thread may still be inside EVENT_wait, so it has to end before the gate is destroyed.
  THREAD_wait(&next, 0);
  EVENT_destroy(gate);
}

TEST(Thread, ArgumentFormAndPriorities)
{
  // Static because a lambda without captures, as passed below, can still name static variables.
  static std::atomic<void *> seen{nullptr};
  static std::atomic<int> level_inside{99};
  WaitHandle *hold = EVENT_createmanual();
  int token = 0;
  ThreadRec rec{};
  // Carries two addresses through the single void pointer. The array and what it points to live on
  // this stack, so the thread must end before the test returns.
  void *args[2] = {&token, &hold};
  ASSERT_NE(THREAD_createwith(
                [](void *arg) {
                  seen = static_cast<void **>(arg)[0];
                  level_inside = THREAD_getpriority(THREAD_SELF);
                  EVENT_wait(*static_cast<WaitHandle **>(static_cast<void **>(arg)[1]));
                },
                args, 0, THREAD_BELOWNORMAL, -1, &rec),
            nullptr);
  EXPECT_EQ(THREAD_getpriority(&rec), THREAD_BELOWNORMAL);
  THREAD_setpriority(&rec, 7); // not a level: normal
  EXPECT_EQ(THREAD_getpriority(&rec), THREAD_NORMAL);
  THREAD_setpriority(&rec, THREAD_LOWEST);
  EXPECT_EQ(THREAD_getpriority(&rec), THREAD_LOWEST);
  EVENT_set(hold);
  EXPECT_EQ(THREAD_wait(&rec, 0), 1);
  EXPECT_EQ(seen.load(), &token);
  EXPECT_EQ(THREAD_getpriority(&rec), 0); // no handle any more
  EVENT_destroy(hold);
}

TEST(Thread, FullTableRefusesAndNeverRunsTheThread)
{
  gate = EVENT_createmanual();
  ran = 0;
  // One record more than the table has entries, so at least one creation must be refused while the
  // gate keeps the others alive.
  std::vector<ThreadRec> recs(size_t(THREAD_tablesize()) + 1);
  size_t made = 0;
  // Catches the table-full report, which would otherwise go to the default hook and abort.
  tavotest::ErrorRecorder errors;
  for (ThreadRec &r : recs) {
    if (!THREAD_create([] { ran++, EVENT_wait(gate); }, 0, 0, -1, &r))
      break;
    made++;
  }
  // Other tests' threads may hold entries; the table is full either way.
  EXPECT_LE(made, size_t(THREAD_tablesize()));
  EXPECT_TRUE(errors.has("THREAD_create - THREAD TABLE FULL"));
  EVENT_set(gate);
  for (size_t i = 0; i < made; i++)
    EXPECT_EQ(THREAD_wait(&recs[i], 0), 1);
  // Read after all the waits, so the count is final. A refused thread that ran anyway would make
  // it larger than made.
  EXPECT_EQ(ran.load(), int(made));
  EVENT_destroy(gate);
}

TEST(Thread, OnlyTheCallingThreadMayBeEnded)
{
  static std::atomic<int> after{0};
  ThreadRec rec{};
  WaitHandle *hold = EVENT_createmanual();
  static WaitHandle *h;
  h = hold;
  ASSERT_NE(THREAD_create([] { EVENT_wait(h); }, 0, 0, -1, &rec), nullptr);
  {
    tavotest::ErrorRecorder errors;
    // The target is blocked on its event, so it is certainly alive; the call must report the error
    // and leave it running.
    THREAD_kill(&rec);
    EXPECT_TRUE(errors.has("THREAD_kill - CANNOT END ANOTHER THREAD"));
    EXPECT_EQ(THREAD_hasended(&rec), 0);
  }
  EVENT_set(hold);
  THREAD_wait(&rec, 0);

  ThreadRec self{};
  // The comma puts the increment after the kill, so after stays 0 only if the call does not
  // return. THREAD_exit is checked the same way below.
  ASSERT_NE(THREAD_create([] { THREAD_kill(THREAD_SELF), after++; }, 0, 0, -1, &self), nullptr);
  EXPECT_EQ(THREAD_wait(&self, 0), 1);
  ThreadRec ex{};
  ASSERT_NE(THREAD_create([] { THREAD_exit(), after++; }, 0, 0, -1, &ex), nullptr);
  EXPECT_EQ(THREAD_wait(&ex, 0), 1);
  EXPECT_EQ(after.load(), 0);
  EVENT_destroy(hold);
}

TEST(Event, SetResetPulseAndWaitAny)
{
  WaitHandle *a = EVENT_create(), *m = EVENT_createmanual(), *c = EVENT_create();
  WaitHandle *all[3] = {a, m, c};
  // With a timeout of 0 this only polls, and nothing is signalled yet.
  EXPECT_EQ(EVENT_waitany(3, all, 0), nullptr);
  EVENT_set(c);
  // The result is the handle itself, not its index, and a successful wait resets an automatic
  // event.
  EXPECT_EQ(EVENT_waitany(3, all, 10), c);
  EXPECT_EQ(EVENT_test(c), 0); // consumed
  EVENT_set(a);
  EXPECT_EQ(EVENT_test(a), 1);
  EXPECT_EQ(EVENT_test(a), 0);
  EVENT_set(m);
  EXPECT_EQ(EVENT_test(m), 1);
  EXPECT_EQ(EVENT_test(m), 1); // manual reset stays signalled
  EVENT_reset(m);
  EXPECT_EQ(EVENT_test(m), 0);
  EVENT_pulse(a); // nobody waits: nothing stays signalled
  EXPECT_EQ(EVENT_test(a), 0);
  EXPECT_EQ(EVENT_waitticks(a, 1), 0);
  EVENT_setclose(m);
  EVENT_destroy(a);
  EVENT_destroy(c);
  // Two of these handles are destroyed by now, so a count of 0 must return without looking at the
  // array.
  EXPECT_EQ(EVENT_waitany(0, all, 0), nullptr);
}

} // namespace
