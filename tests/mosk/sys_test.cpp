/*
 * Checks the error, assert and exit paths against exact return values, exit codes and the text on
 * standard error. Calls that end the process run inside EXPECT_EXIT, in a child process, so the
 * answerers and exit handlers they install do not reach the other tests. Tests that stay in this
 * process swap the global error hook or box answerer and put it back before they end.
 */
#include "mosk/pc/sys.h"

#include "host/host_sys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>

namespace {

// SYS_assert turns the box answer into its own result: 1 comes back as 1, 2 comes back as 0.
int answer_retry(const char *, const char *, int) { return 1; }
int answer_ignore(const char *, const char *, int) { return 2; }

TEST(Sys, ErrorHookDefaultsToAbortAndCanBeReplaced)
{
  EXPECT_EQ(SYS_errorhook, &SYS_abort);
  {
    // The recorder holds the hook only within this block; without it the call would reach
    // SYS_abort and end the test program.
    tavotest::ErrorRecorder rec;
    SYS_errorhook("TIMER_init - BAD TIMER FREQUENCY SPECIFIED %d\n", 20000);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.reports()[0], "TIMER_init - BAD TIMER FREQUENCY SPECIFIED 20000\n");
  }
  EXPECT_EQ(SYS_errorhook, &SYS_abort);
  EXPECT_EQ(SYS_hooks.cursordown(), 0);
  EXPECT_EQ(SYS_hooks.mousebutton(3), 0);
}

TEST(SysDeathTest, AbortShowsTheMessageAndExitsWithCode3)
{
  EXPECT_EXIT(SYS_abort("FILE_load - unable to open file %s\n", "x.dat"), testing::ExitedWithCode(SYS_EXIT_ABORT),
              "Abort Message: FILE_load - unable to open file x.dat");
}

TEST(SysDeathTest, AbortOnAnotherThreadWritesToStandardErrorWithoutABox)
{
  // A box from a thread that does not own the window would end the program
  // with the answerer's code 9 here.
  EXPECT_EXIT(
      {
        HOST_setboxanswerer([](const char *, const char *, int) -> int { std::_Exit(9); });
        std::thread t([] { SYS_abort("%s", "from a worker"); });
        t.join();
      },
      testing::ExitedWithCode(SYS_EXIT_ABORT), "Abort Message: from a worker");
}

TEST(SysDeathTest, AReportMadeDuringTheAbortBoxReturnsAtOnce)
{
  EXPECT_EXIT(
      {
        HOST_setboxanswerer([](const char *, const char *, int) {
          // This runs inside the first abort. If the nested call opened a box too, it would call
          // this answerer again without end.
          int again = SYS_abort("second");
          fprintf(stderr, "nested returned %d\n", again);
          return 0;
        });
        SYS_abort("first");
      },
      testing::ExitedWithCode(SYS_EXIT_ABORT), "nested returned 1");
}

TEST(Sys, AssertRetryAndIgnoreReturn)
{
  HOST_setboxanswerer(answer_retry);
  EXPECT_EQ(SYS_assert("src/x.cpp", 12, "a == b"), 1);
  HOST_setboxanswerer(answer_ignore);
  EXPECT_EQ(SYS_assert("src/x.cpp", 12, "a == b"), 0);
  HOST_setboxanswerer(nullptr);
}

TEST(SysDeathTest, AssertAbortReportsFileAndLineAndExitsWithCode3)
{
  EXPECT_EXIT(SYS_assert("mosk/cmn/list.cpp", 77, "item != NULL"), testing::ExitedWithCode(SYS_EXIT_ABORT),
              "MOSK Library: Assertion Failed!\n\nFile:\tmosk/cmn/list.cpp\nLine:\t77\n\n\nitem != NULL is FALSE");
}

TEST(Sys, ErrorStringCarriesTheLibraryCode)
{
  char buf[64];
  // The result is 0 with or without a buffer, so only the text shows that something was written.
  // The number is padded to five columns.
  EXPECT_EQ(SYS_errorstring(buf), 0);
  EXPECT_STREQ(buf, "[    0] sorry, not implemented");
  SYS_setlasterror(5);
  EXPECT_EQ(SYS_getlasterror(), 5u);
  EXPECT_EQ(SYS_errorstring(nullptr), 0);
}

TEST(SysDeathTest, ExitEndsWithCode0AndRunsExitHandlers)
{
  EXPECT_EXIT(
      {
        SYS_atexit([] { fprintf(stderr, "handler ran\n"); });
        SYS_exit();
      },
      testing::ExitedWithCode(0), "handler ran");
}

TEST(Sys, MainThreadIsKnown)
{
  EXPECT_TRUE(SYS_ismainthread());
  // Starts as true so that a worker that never stores its answer fails the test.
  bool other = true;
  std::thread t([&] { other = SYS_ismainthread(); });
  t.join();
  EXPECT_FALSE(other);
}

} // namespace
