// ctest-labels: threads
// Serial ports over pseudo-terminal pairs: the port is the pty's slave end,
// the test plays the far side on the master.
#include "mosk/pc/serial.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"

#include "host/host_pacer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The initialiser sets up the heap before gtest starts a test; the value itself is not read again.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Owns the master descriptor and names the slave by path. Pass it by reference, as open_on does,
// because the destructor closes the descriptor. If openpty fails, path stays empty.
struct Pty {
  int master = -1;
  std::string path;
  Pty()
  {
    int slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
      path = name;
      ::close(slave); // the port opens it again by name
      // Without O_NONBLOCK, a read with no bytes waiting would block and readmaster could not time
      // out.
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
      termios t{};
      tcgetattr(master, &t);
      // Raw mode turns off echo and newline translation, so binary patterns cross unchanged.
      cfmakeraw(&t);
      tcsetattr(master, TCSANOW, &t);
    }
  }
  ~Pty() { closemaster(); }
  void closemaster()
  {
    if (master >= 0)
      ::close(master);
    master = -1;
  }
  // Sleeps 1 ms after each read that brings nothing, so it gives up after about two seconds with
  // fewer bytes than wanted. It can also return up to 511 more, since a whole chunk is appended.
  std::vector<uint8_t> readmaster(size_t want)
  {
    std::vector<uint8_t> got;
    for (int tries = 0; tries < 2000 && got.size() < want; tries++) {
      uint8_t buf[512];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0)
        got.insert(got.end(), buf, buf + n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
  }
};

// Opens port index on a fresh pty through the environment's path.
int open_on(Pty &pty, int index)
{
  std::string var = "TAVO2000_SERIAL" + std::to_string(index);
  setenv(var.c_str(), pty.path.c_str(), 1);
  int r = SERIAL_open(index);
  unsetenv(var.c_str());
  return r;
}

bool eventually(bool (*test)(int), int arg)
{
  for (int i = 0; i < 2000; i++) {
    if (test(arg))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class Serial : public ::testing::Test {
protected:
  void SetUp() override
  {
    HOST_pacersetmanual(true);
    TIMER_init(0);
  }
  void TearDown() override
  {
    // This runs after a failed ASSERT too, so no port stays open for the next test.
    for (int i = 0; i < SERIAL_PORTS; i++)
      SERIAL_close(i);
    TIMER_shutdown();
    HOST_pacersetmanual(false);
  }
};

TEST(SerialPath, EnvironmentThenDefault)
{
  char buf[64];
  setenv("TAVO2000_SERIAL3", "/dev/pts/77", 1);
  ASSERT_TRUE(SERIAL_path(3, buf, sizeof buf));
  EXPECT_STREQ(buf, "/dev/pts/77");
  unsetenv("TAVO2000_SERIAL3");
  ASSERT_TRUE(SERIAL_path(4, buf, sizeof buf));
  EXPECT_STREQ(buf, "/dev/ttyS4");
  EXPECT_FALSE(SERIAL_path(16, buf, sizeof buf));
  EXPECT_FALSE(SERIAL_path(-1, buf, sizeof buf));
}

TEST_F(Serial, IndexOutsideTheTableIsRefused)
{
  EXPECT_EQ(SERIAL_open(16), -1);
  EXPECT_EQ(SERIAL_open(-1), -1);
  EXPECT_EQ(SERIAL_open(1000), -1);
  EXPECT_EQ(SERIAL_rxcount(16), 0);
  setenv("TAVO2000_SERIAL2", "/nonexistent/tty", 1);
  EXPECT_EQ(SERIAL_open(2), -1);
  unsetenv("TAVO2000_SERIAL2");
  EXPECT_FALSE(SERIAL_workerrunning());
}

TEST_F(Serial, BytesCrossBothWaysAndAHangUpEndsTheCarrier)
{
  Pty pty;
  ASSERT_EQ(open_on(pty, 0), 0);
  ASSERT_EQ(SERIAL_setup(0, 14, 0, 0, 3), 1);
  EXPECT_EQ(SERIAL_carrier(0), 1); // a pty: no modem lines
  SERIAL_setdtr(0);
  SERIAL_clrdtr(0);

  std::vector<uint8_t> out = tavotest::pattern(1500, 3);
  size_t sent = 0;
  std::vector<uint8_t> far;
  // SERIAL_put takes what fits, so 1500 bytes need several rounds, each sending on from sent while
  // the master is drained. An empty read means readmaster timed out; leaving the loop then lets
  // the comparison fail instead of hanging.
  while (far.size() < out.size()) {
    if (sent < out.size())
      sent += size_t(SERIAL_put(0, int(out.size() - sent), out.data() + sent));
    std::vector<uint8_t> got = pty.readmaster(1);
    far.insert(far.end(), got.begin(), got.end());
    if (got.empty())
      break;
  }
  EXPECT_EQ(far, out);

  std::vector<uint8_t> in = tavotest::pattern(300, 9);
  ASSERT_EQ(::write(pty.master, in.data(), in.size()), ssize_t(in.size()));
  std::vector<uint8_t> back(300);
  ASSERT_EQ(SERIAL_readwait(0, 300, back.data()), 300);
  EXPECT_EQ(back, in);

  pty.closemaster();
  EXPECT_TRUE(eventually([](int i) { return SERIAL_carrier(i) == 0; }, 0));
  uint8_t b;
  EXPECT_EQ(SERIAL_readwait(0, 1, &b), 0);
}

TEST_F(Serial, TransmitRingRoomAndWrappedReads)
{
  Pty pty;
  ASSERT_EQ(open_on(pty, 5), 5);
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // With 505 of 512 bytes held, 7 are free. SERIAL_write takes all or nothing and returns 0 for
  // ten bytes, while SERIAL_put takes the 7 that fit.
  ASSERT_TRUE(SERIAL_testholdtx(5, 505));
  EXPECT_EQ(SERIAL_txfree(5), 7);
  EXPECT_EQ(SERIAL_write(5, 10, ten), 0);
  EXPECT_EQ(SERIAL_put(5, 10, ten), 7);
  EXPECT_EQ(SERIAL_txcount(5), 512);
  SERIAL_purgetx(5);
  EXPECT_EQ(SERIAL_txcount(5), 0);

  // 500 bytes from head 300: 212 up to the ring's end, 288 from its start.
  std::vector<uint8_t> ring = tavotest::pattern(500, 21);
  ASSERT_TRUE(SERIAL_testfillrx(5, 300, 500, ring.data()));
  std::vector<uint8_t> got(512);
  // SERIAL_readall refuses a count it cannot meet in full and consumes nothing; SERIAL_peek copies
  // without consuming, so SERIAL_read still finds all 500.
  EXPECT_EQ(SERIAL_readall(5, 501, got.data()), 0);
  EXPECT_EQ(SERIAL_peek(5, 512, got.data()), 500);
  EXPECT_EQ(SERIAL_rxcount(5), 500);
  EXPECT_EQ(SERIAL_read(5, 512, got.data()), 500);
  got.resize(500);
  EXPECT_EQ(got, ring);
  EXPECT_EQ(SERIAL_rxcount(5), 0);
}

TEST_F(Serial, WriteTimedWaitsTicksForRoom)
{
  Pty pty;
  ASSERT_EQ(open_on(pty, 1), 1);
  // Two bytes are free, so a write of four has to wait. It blocks in its own thread while this one
  // advances the ticks, and returns 0 once its 3 ticks have passed without room.
  ASSERT_TRUE(SERIAL_testholdtx(1, 510));
  const uint8_t four[4] = {};
  std::atomic<int> result{-1};
  std::thread writer([&] { result = SERIAL_writetimed(1, 4, four, 3); });
  for (int i = 0; i < 200 && result.load() < 0; i++) {
    TIMER_advance(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  writer.join();
  EXPECT_EQ(result.load(), 0);
  SERIAL_purgetx(1);
  EXPECT_EQ(SERIAL_writetimed(1, 4, four, 3), 4);
}

TEST_F(Serial, AttachMinusOneTakesTheHighestFreeIndex)
{
  Pty a, b, c;
  ASSERT_EQ(open_on(a, 15), 15);
  ASSERT_EQ(open_on(b, 14), 14);
  int fd = ::open(c.path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SERIAL_attach(-1, fd), 13);
  // The refused call gets a duplicate, so whatever it does with that descriptor, port 13 keeps its
  // own.
  EXPECT_EQ(SERIAL_attach(13, ::dup(fd)), -1); // taken
  EXPECT_EQ(open_on(a, 15), 15);               // already open: left as it is
}

TEST_F(Serial, SpeedsAndLineSettingsReadBack)
{
  struct Case {
    // Either a small code or the rate itself: 13 reads back as 57600, and 38400 as 38400.
    int32_t speed;
    int parity, stop, data;
    int32_t rate;
  } cases[] = {
      {13, 0, 0, 3, 57600}, {38400, 1, 1, 2, 38400}, {9, 3, 0, 0, 9600}, {10, 0, 0, 3, 14400},
      {28800, 0, 1, 1, 28800}, {0, 0, 0, 3, 300},
  };
  for (const Case &k : cases) {
    Pty pty;
    ASSERT_EQ(open_on(pty, 2), 2);
    ASSERT_EQ(SERIAL_setup(2, k.speed, k.parity, k.stop, k.data), 1) << k.speed;
    termios t{};
    ASSERT_EQ(tcgetattr(pty.master, &t), 0);
    // Linux's termios.h has no B constant for 14400 or 28800, so the rate is compared as a number.
    EXPECT_EQ(SERIAL_ttyrate(pty.master), k.rate) << k.speed;
    if (k.rate == 57600) {
      EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    }
    if (k.rate == 38400) {
      EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
    }
    // The pty driver keeps eight data bits and no parity whatever is asked;
    // the speeds and the stop bits are what it reports back.
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, k.stop == 1);
    // With software flow control on, data bytes 0x11 and 0x13 would be taken as start and stop
    // signals.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    // An open on an index already in use leaves the port as it is, so without this close the next
    // row's fresh pty would not be used.
    SERIAL_close(2);
  }
}

TEST_F(Serial, ClosingTheLastPortEndsTheWorkerAndAnOpenStartsANewOne)
{
  Pty pty;
  ASSERT_EQ(open_on(pty, 0), 0);
  uint32_t first = SERIAL_workergeneration();
  EXPECT_TRUE(SERIAL_workerrunning());
  SERIAL_close(0);
  // There is no polling here: the worker must have ended by the time SERIAL_close returns.
  EXPECT_FALSE(SERIAL_workerrunning());
  EXPECT_EQ(SERIAL_rxcount(0), 0);
  Pty again;
  ASSERT_EQ(open_on(again, 0), 0);
  EXPECT_EQ(SERIAL_workergeneration(), first + 1);
  const char hi[] = "hi";
  EXPECT_EQ(SERIAL_write(0, 2, hi), 2);
  std::vector<uint8_t> got = again.readmaster(2);
  EXPECT_EQ(std::string(got.begin(), got.end()), "hi");
}

} // namespace
