// ctest-labels: threads
// Two AT-command modems in one process through the modemsim tool: B waits
// for a call, A dials B's number, messages flow both ways, and a line the
// emulator drops ends the link at the next poll.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/modem.h"
#include "mosk/pc/serial.h"
#include "mosk/pc/tapi.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/timer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Done during static initialisation, before a test can need the heap.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

struct Inbox {
  std::mutex m;
  std::vector<std::string> got;
};

// Stores a copy of each message in the Inbox that the connection's owner points to.
int take(Connection *c, const void *data, int length)
{
  auto *box = static_cast<Inbox *>(c->owner);
  std::lock_guard<std::mutex> lk(box->m);
  box->got.emplace_back(static_cast<const char *>(data), size_t(length));
  return 1;
}

// Shared by both connections, so it does not tell which end was dropped.
std::atomic<int> dropped{0};
int on_drop(Connection *)
{
  dropped++;
  return 0;
}

TEST(ModemSim, ADialsBAnswersMessagesFlowAndADroppedLineEndsTheLink)
{
  TIMER_init(100);
  std::string cmd = tavotest::build_dir() +
                    "/tests/modemsim --lines 2 --book 5550001=1 --drop 1:22000 --seconds 40 2>/dev/null";
  FILE *sim = popen(cmd.c_str(), "r");
  ASSERT_NE(sim, nullptr);
  char la[256] = {}, lb[256] = {};
  int pid = 0;
  // The read blocks until the tool has printed its two device paths and its process id. The width
  // 255 leaves room for the closing zero.
  ASSERT_EQ(std::fscanf(sim, "%255s %255s %d", la, lb, &pid), 3);
  setenv("TAVO2000_SERIAL12", la, 1);
  setenv("TAVO2000_SERIAL13", lb, 1);

  Connection ca, cb;
  std::memset(&ca, 0, sizeof ca);
  std::memset(&cb, 0, sizeof cb);
  Inbox ia, ib;
  for (Connection *c : {&ca, &cb}) {
    c->device.link.speed = 14;
    c->device.link.databits = 3;
    c->onreceive = take;
    c->ondisconnect = on_drop;
  }
  ca.device.link.port = 12;
  // The same number as 5550001 in the book, written with a hyphen.
  ca.device.link.number = "555-0001";
  ca.device.link.tone = 1;
  // B gets no number, so it waits for a call instead of dialling.
  cb.device.link.port = 13;
  ca.owner = &ia;
  cb.owner = &ib;
  std::atomic<int32_t> openb{-1};
  // The open returns only when the link is up or has failed, so B needs a thread of its own while
  // A dials.
  std::thread answer([&] { openb = CONN_openatmodem(&cb, 250, 4); });
  std::this_thread::sleep_for(std::chrono::seconds(6)); // B waits for the call first
  int32_t opena = CONN_openatmodem(&ca, 250, 4);
  answer.join();
  ASSERT_NE(opena, 0);
  ASSERT_NE(openb.load(), 0);
  EXPECT_EQ(ca.kind, CONN_KIND_ATMODEM);

  const int count = 100;
  int senta = 0, sentb = 0;
  // The texts are built from the current counters on each pass, so a refused message is sent again
  // unchanged. All of this has to be over before the line drops.
  for (int spins = 0; spins < 20000 && (senta < count || sentb < count); spins++) {
    std::string ma = "a" + std::to_string(senta), mb = "b" + std::to_string(sentb);
    if (senta < count)
      senta += CONN_send(&ca, ma.data(), uint32_t(ma.size())) ? 1 : 0;
    if (sentb < count)
      sentb += CONN_send(&cb, mb.data(), uint32_t(mb.size())) ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 5000; i++) {
    {
      std::scoped_lock lk(ia.m, ib.m);
      if (ia.got.size() >= size_t(count) && ib.got.size() >= size_t(count))
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::scoped_lock lk(ia.m, ib.m);
    // These stop the test when a count is wrong, so the indexing below stays in range.
    ASSERT_EQ(ib.got.size(), size_t(count));
    ASSERT_EQ(ia.got.size(), size_t(count));
    for (int i = 0; i < count; i++) {
      EXPECT_EQ(ib.got[size_t(i)], "a" + std::to_string(i));
      EXPECT_EQ(ia.got[size_t(i)], "b" + std::to_string(i));
    }
  }
  // The emulator closes B's line at 22 s: B's link ends at its next poll.
  for (int i = 0; i < 15000 && !CONN_isclosedlisted(&cb); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(CONN_isclosedlisted(&cb));
  // Both ends use the same callback and A may have noticed the loss too, hence at least one.
  EXPECT_GE(dropped.load(), 1);
  CONN_close(&cb);
  CONN_close(&ca);
  for (int i = 0; i < SERIAL_PORTS; i++)
    SERIAL_close(i);
  // pclose waits for the tool to end, so it is told to stop first. The id comes from the tool's
  // own output because popen does not return one.
  kill(pid, SIGTERM);
  pclose(sim);
  TIMER_shutdown();
}

std::mutex printed_m;
std::vector<std::string> printed;

// Print device that keeps the text of the connection channel and ignores the others.
int capture_connection(int channel, const char *text)
{
  std::lock_guard<std::mutex> lk(printed_m);
  if (channel == PRINT_CH_CONNECTION)
    printed.emplace_back(text);
  return 0;
}

// A modem line per failed call, each dialling a number the emulator's book
// marks busy, unanswered or without a dial tone: the call state and a message.
TEST(ModemSim, BusyNoAnswerAndNoDialtoneGiveTheirCallStatesAndAMessage)
{
  TIMER_init(100);
  std::string cmd = tavotest::build_dir() +
                    "/tests/modemsim --lines 4 --book 5550010=3:busy --book 5550011=3:noanswer"
                    " --book 5550012=3:nodialtone --seconds 40 2>/dev/null";
  FILE *sim = popen(cmd.c_str(), "r");
  ASSERT_NE(sim, nullptr);
  char path[4][256] = {};
  int pid = 0;
  ASSERT_EQ(std::fscanf(sim, "%255s %255s %255s %255s %d", path[0], path[1], path[2], path[3], &pid), 5);
  // The fourth line is left out of the list because it is the one being called, so only three are
  // counted.
  std::string list = std::string(path[0]) + ":" + path[1] + ":" + path[2];
  setenv("TAVO2000_MODEMS", list.c_str(), 1);
  ASSERT_EQ(CONN_enummodems(), 3);
  PRINT_adddevice(3, "capture", capture_connection);
  PRINT_setdevice(3, 1);
  PRINT_setchannel(PRINT_CH_CONNECTION, 1);

  struct Case {
    const char *number;
    uint32_t state;
    const char *text;
  } cases[] = {
      {"555-0010", TAPI_BUSY, "BUSY (call state 12)"},
      {"555-0011", TAPI_NOANSWER, "NO ANSWER (call state 13)"},
      {"555-0012", TAPI_FAILED, "NO DIALTONE (call state 15)"},
  };
  for (int i = 0; i < 3; i++) {
    const Case &k = cases[i];
    Connection c;
    std::memset(&c, 0, sizeof c);
    c.device.link.modem = i;
    c.device.link.speed = 14;
    c.device.link.databits = 3;
    c.device.link.number = k.number;
    c.device.link.tone = 1;
    {
      // Clearing keeps an earlier message from satisfying this case. The lock must be released
      // before the open, because capture_connection takes the same mutex while the call is
      // reported.
      std::lock_guard<std::mutex> lk(printed_m);
      printed.clear();
    }
    EXPECT_EQ(TAPI_device.open(&c, nullptr), 0) << k.number;
    EXPECT_EQ(TAPI_callstate(), k.state) << k.number;
    std::lock_guard<std::mutex> lk(printed_m);
    bool said = false;
    // Both parts have to appear in the same message, not spread over two.
    for (const auto &l : printed)
      said = said || (l.find("Call on modem line") != std::string::npos && l.find(k.text) != std::string::npos);
    EXPECT_TRUE(said) << k.number << ": no message naming " << k.text;
  }
  // The channel and the device are switched off again, so later output does not reach the capture.
  PRINT_setchannel(PRINT_CH_CONNECTION, 0);
  PRINT_setdevice(3, 0);
  unsetenv("TAVO2000_MODEMS");
  for (int i = 0; i < SERIAL_PORTS; i++)
    SERIAL_close(i);
  kill(pid, SIGTERM);
  pclose(sim);
  TIMER_shutdown();
}

} // namespace
