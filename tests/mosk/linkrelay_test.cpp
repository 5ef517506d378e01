// ctest-labels: threads
// Two serial cables in one process, joined by the linkrelay tool over two
// pseudo-terminal pairs with damage on the way: numbered messages arrive
// once and in order, and the damaged frames are refused by their CRC.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/pc/modem.h"
#include "mosk/pc/serial.h"
#include "mosk/pc/timer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

struct Inbox {
  std::mutex m;
  std::vector<std::string> got;
};

int take(Connection *c, const void *data, int length)
{
  auto *box = static_cast<Inbox *>(c->owner);
  std::lock_guard<std::mutex> lk(box->m);
  box->got.emplace_back(static_cast<const char *>(data), size_t(length));
  return 1;
}

std::string message(char side, int i)
{
  // 1..250 bytes: the number, then filler that depends on it.
  int len = 1 + (i * 37) % 250;
  std::string s = std::to_string(i) + side;
  while (int(s.size()) < len)
    s += char('a' + (i + int(s.size())) % 26);
  s.resize(size_t(len) < s.size() ? s.size() : size_t(len));
  return s;
}

TEST(LinkRelay, CablesCarryMessagesThroughDamageInOrder)
{
  TIMER_init(100);
  std::string cmd = tavotest::build_dir() +
                    "/tests/linkrelay --seed 5 --loss 0.01 --flip 0.015 --dup 0.01 --garbage 0.015 "
                    "--stall 9000:2000 --seconds 60 2>/dev/null";
  FILE *relay = popen(cmd.c_str(), "r");
  ASSERT_NE(relay, nullptr);
  char pa[256] = {}, pb[256] = {};
  int pid = 0;
  ASSERT_EQ(std::fscanf(relay, "%255s %255s %d", pa, pb, &pid), 3);
  setenv("TAVO2000_SERIAL10", pa, 1);
  setenv("TAVO2000_SERIAL11", pb, 1);

  Connection ca, cb;
  std::memset(&ca, 0, sizeof ca);
  std::memset(&cb, 0, sizeof cb);
  Inbox ia, ib;
  for (Connection *c : {&ca, &cb}) {
    c->device.link.speed = 14;
    c->device.link.databits = 3;
    c->onreceive = take;
  }
  ca.device.link.port = 10;
  cb.device.link.port = 11;
  ca.owner = &ia;
  cb.owner = &ib;
  std::atomic<int32_t> openb{-1};
  std::thread other([&] { openb = CONN_openserial(&cb, 250, 4); });
  int32_t opena = CONN_openserial(&ca, 250, 4);
  other.join();
  ASSERT_NE(opena, 0);
  ASSERT_NE(openb.load(), 0);

  const int count = 1500;
  int senta = 0, sentb = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while ((senta < count || sentb < count) && std::chrono::steady_clock::now() < deadline) {
    if (senta < count) {
      std::string m = message('a', senta);
      senta += CONN_send(&ca, m.data(), uint32_t(m.size())) ? 1 : 0;
    }
    if (sentb < count) {
      std::string m = message('b', sentb);
      sentb += CONN_send(&cb, m.data(), uint32_t(m.size())) ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::scoped_lock lk(ia.m, ib.m);
      if (ia.got.size() >= size_t(count) && ib.got.size() >= size_t(count))
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    std::scoped_lock lk(ia.m, ib.m);
    ASSERT_EQ(ib.got.size(), size_t(count));
    ASSERT_EQ(ia.got.size(), size_t(count));
    for (int i = 0; i < count; i++) {
      ASSERT_EQ(ib.got[size_t(i)], message('a', i)) << i;
      ASSERT_EQ(ia.got[size_t(i)], message('b', i)) << i;
    }
  }
  PacketCounts a = PACKET_counts(&ca), b = PACKET_counts(&cb);
  EXPECT_GT(a.crcerrors + b.crcerrors, 0u);
  EXPECT_GT(a.resends + b.resends, 0u);
  std::printf("crc refusals %u + %u, resends %u + %u\n", a.crcerrors, b.crcerrors, a.resends, b.resends);

  CONN_close(&ca);
  // The goodbye ends the far end; through this relay its frames may also be
  // damaged or held in the relay's stall, and a sanitizer on a loaded
  // machine slows both ends: up to three seconds.
  const auto byeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!CONN_isclosedlisted(&cb) && std::chrono::steady_clock::now() < byeDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(CONN_isclosedlisted(&cb));
  CONN_close(&cb);
  for (int i = 0; i < SERIAL_PORTS; i++)
    SERIAL_close(i);
  kill(pid, SIGTERM);
  pclose(relay);
  TIMER_shutdown();
}

} // namespace
