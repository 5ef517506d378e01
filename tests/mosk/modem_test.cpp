// ctest-cost: 40
// ctest-labels: threads
// The AT-command dialogue and the serial cable and AT-modem devices over a
// pty, with a small modem played on the master end by a thread of the test.
#include "mosk/pc/modem.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/serial.h"
#include "mosk/pc/timer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs during static initialisation, so the heap exists before the first test starts.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Feeds the text byte by byte and stops at the first result. It returns -1 if the text ends
// without one.
int feed(const char *bytes, bool numeric = false)
{
  ModemLine line;
  MODEM_linereset(&line);
  int r = -1;
  for (const char *p = bytes; *p && r < 0; p++)
    r = MODEM_linefeed(&line, uint8_t(*p), &numeric);
  return r;
}

TEST(ModemResult, LinesAndTheirResults)
{
  struct Case {
    const char *line;
    bool numeric;
    int result;
  } cases[] = {
      {"\r\nOK\r\n", false, 0},
      {"\r\n1\r", false, 1},            // "_1_" in the numeric column
      {"\r\n12\r", true, 1},            // not in the table: a connect speed
      {"\r\n7\r", true, 7},             // BUSY
      {"NO DIAL TONE", false, 6},
      {"NO DIALTONE", false, 6},
      {"CONNECT 9600", false, 1},       // "CONNECT" matches first
      {"\r\nBUSY\r\n", false, 7},
      {"\r\nNO ANSWER\r\n", false, 8},
      {"\r\nNO CARRIER\r\n", false, 3},
      {"RI", false, -1},
      {"12", false, -1},                // digits without numeric codes known
      {"\r\n22222222222222\r", true, 1}, // a long number is no overflow
  };
  // The line text is streamed into the failure message, since one loop covers all the cases.
  for (const Case &k : cases)
    EXPECT_EQ(feed(k.line, k.numeric), k.result) << k.line;
}

TEST(ModemResult, ALongLineKeepsItsNewestCharacters)
{
  // The noise shares its line with nothing useful, and the OK after it must still be recognised.
  std::string noise(200, 'x');
  noise += "\r\nOK\r";
  EXPECT_EQ(feed(noise.c_str()), 0);
  ModemLine line;
  MODEM_linereset(&line);
  bool numeric = false;
  // 7 is odd, so the low byte of i * 7 takes all 256 values, among them CR, LF and zero.
  for (int i = 0; i < 500; i++)
    MODEM_linefeed(&line, uint8_t(i * 7), &numeric);
  EXPECT_LE(line.length, int(MODEM_LINEBUF));
  // Holds only if the text stays terminated and no zero byte was stored inside it.
  EXPECT_EQ(int(std::strlen(line.text)), line.length);
}

TEST(ModemStrings, DialAndInitStringsAreChecked)
{
  char msg[160];
  // A null return means the string is accepted. Otherwise the result is not null and msg holds the
  // reason.
  EXPECT_EQ(MODEM_checknumber("0-(800) 555,1234*#+W P T!@", msg, sizeof msg), nullptr);
  ASSERT_NE(MODEM_checknumber("555;ATZ", msg, sizeof msg), nullptr);
  // The message has to quote the character that was refused.
  EXPECT_NE(std::strstr(msg, "';'"), nullptr);
  EXPECT_NE(MODEM_checknumber("12\r3", msg, sizeof msg), nullptr);
  EXPECT_EQ(MODEM_checkinit("AT&F&C1&D2", msg, sizeof msg), nullptr);
  // The letter A is accepted in the string above, so here it is the length that is refused.
  EXPECT_NE(MODEM_checkinit(std::string(50, 'A').c_str(), msg, sizeof msg), nullptr);
  EXPECT_NE(MODEM_checkinit("AT\x1b", msg, sizeof msg), nullptr);
}

// A modem on a pty master: echoes, answers "OK" to AT commands and the
// given result to a dial. silent: a cable's far end that never answers.
struct FakeModem {
  // Stays -1 without a pty, which tells the destructor that there is nothing to close.
  int master = -1;
  std::string path;
  std::atomic<bool> stop{false};
  // silent and dialresult are read by the worker without a lock, so set them before start().
  bool silent = false;
  std::string dialresult = "CONNECT 9600";
  std::mutex m;
  // Guarded by m, because the worker appends while the test reads.
  std::string heard; // every command line, '|' after each
  std::thread worker;

  FakeModem()
  {
    int slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
      return;
    // The device under test opens the slave side itself by this path, so the descriptor from
    // openpty is not needed. Until then reads on the master bring no byte and run() just waits.
    path = name;
    ::close(slave);
    // Raw mode stops the terminal layer from echoing or translating CR, since run() does its own
    // echo and looks for a bare CR.
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    // A blocking read would keep run() from noticing stop, and the destructor would hang in
    // join().
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  void start()
  {
    worker = std::thread([this] { run(); });
  }
  ~FakeModem()
  {
    stop = true;
    // The thread is joined before the master is closed, so it never reads from a closed or reused
    // descriptor.
    if (worker.joinable())
      worker.join();
    if (master >= 0)
      ::close(master);
  }
  void say(const std::string &s)
  {
    ssize_t n = ::write(master, s.data(), s.size());
    (void)n;
  }
  void run()
  {
    std::string line;
    while (!stop) {
      char c;
      ssize_t n = ::read(master, &c, 1);
      if (n != 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      // A silent end still reads the bytes and drops them, so the sender's output does not pile
      // up.
      if (silent)
        continue;
      say(std::string(1, c)); // echo
      if (c != '\r') {
        line += c;
        continue;
      }
      // Whatever precedes AT is dropped, so "xxATH0" counts as "ATH0". A line without AT gets no
      // reply and is not recorded.
      size_t at = line.find("AT");
      std::string cmd = at == std::string::npos ? "" : line.substr(at);
      line.clear();
      if (cmd.empty())
        continue;
      {
        // The command is recorded before it is answered, so a test that has seen the device react
        // to the answer also finds the command in heard.
        std::lock_guard<std::mutex> lk(m);
        heard += cmd + "|";
      }
      if (cmd.rfind("ATD", 0) == 0) {
        say("\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // An empty dialresult sends only line ends, which leaves the caller waiting without a
        // result.
        say(dialresult + "\r\n");
      } else if (cmd.rfind("ATS0=1", 0) == 0) {
        // Switching auto-answer on is accepted first, then a call appears to arrive shortly after.
        say("\r\nOK\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        say("\r\nRING\r\n\r\nCONNECT 14400\r\n");
      } else {
        say("\r\nOK\r\n");
      }
    }
  }
  // Returns a copy, so the caller can search it without holding the lock.
  std::string commands()
  {
    std::lock_guard<std::mutex> lk(m);
    return heard;
  }
};

class ModemLink : public ::testing::Test {
protected:
  void SetUp() override { TIMER_init(100); }
  void TearDown() override
  {
    // Closes every port, so a test that stopped early leaves none open for the next one.
    for (int i = 0; i < SERIAL_PORTS; i++)
      SERIAL_close(i);
    TIMER_shutdown();
  }
  // Points the port's environment variable at the pty and clears the whole connection. Number,
  // tone, owner and callbacks must therefore be set after this call.
  static void on_port(FakeModem &fm, int port, Connection &c)
  {
    std::string var = "TAVO2000_SERIAL" + std::to_string(port);
    setenv(var.c_str(), fm.path.c_str(), 1);
    std::memset(&c, 0, sizeof c);
    c.device.link.port = port;
    c.device.link.speed = 14;
    c.device.link.databits = 3;
  }
};

TEST_F(ModemLink, CableOpensAgainstASilentEndAndFailsWhereAModemAnswers)
{
  FakeModem cable;
  cable.silent = true;
  cable.start();
  Connection c;
  on_port(cable, 3, c);
  // The open succeeds because nothing answers, which is how a plain cable behaves.
  EXPECT_EQ(MODEM_serialdevice.open(&c, nullptr), 1);
  EXPECT_EQ(c.device.link.connected, 1);
  MODEM_serialdevice.close(&c);

  FakeModem modem;
  modem.start();
  on_port(modem, 4, c);
  // Here the far end replies to AT, so it is a modem and the cable device must refuse it.
  EXPECT_EQ(MODEM_serialdevice.open(&c, nullptr), 0);
  EXPECT_EQ(SERIAL_rxcount(4), 0);
  EXPECT_EQ(SERIAL_txfree(4), 0); // the port was closed
  EXPECT_NE(modem.commands().find("AT|"), std::string::npos);
}

TEST_F(ModemLink, DialConnectsThenCloseLeavesTheHangUpToTheTask)
{
  FakeModem fm;
  fm.start();
  Connection c;
  on_port(fm, 6, c);
  c.device.link.number = "555-0101";
  c.device.link.tone = 1;
  ASSERT_EQ(MODEM_atdevice.open(&c, nullptr), 1);
  EXPECT_EQ(MODEM_atdevice.poll(&c), 1);
  std::string said = fm.commands();
  // The bar in front of AT shows that another command was sent before it.
  EXPECT_NE(said.find("|AT|ATE1Q0X4|"), std::string::npos) << said; // no init1: "AT"
  EXPECT_NE(said.find("ATDT555-0101|"), std::string::npos) << said;

  EXPECT_EQ(MODEM_atdevice.close(&c), 1); // at once
  // One bit for each port: port 6 gives 1 << 6 = 64.
  EXPECT_EQ(MODEM_pendinghangups(), 1u << 6);
  SYNCTASK_pollfor(2); // the next task poll hangs up
  EXPECT_EQ(MODEM_pendinghangups(), 0u);
  said = fm.commands();
  // The search starts at the last dial command, so a hang-up or reset sent while opening cannot
  // pass for the one sent after the close.
  size_t tail = said.rfind("ATDT");
  ASSERT_NE(tail, std::string::npos);
  EXPECT_NE(said.find("ATH0|", tail), std::string::npos) << said;
  EXPECT_NE(said.find("ATZS7=60S11=55|", tail), std::string::npos) << said;
}

TEST_F(ModemLink, BusyFailsTheOpenAndABadNumberIsRefusedBeforeDialling)
{
  FakeModem fm;
  // Set before start(), as the worker reads it without a lock.
  fm.dialresult = "BUSY";
  fm.start();
  Connection c;
  on_port(fm, 7, c);
  c.device.link.number = "5551234";
  EXPECT_EQ(MODEM_atdevice.open(&c, nullptr), 0);
  EXPECT_EQ(c.device.link.connected, 0);

  on_port(fm, 7, c);
  c.device.link.number = "555;H";
  EXPECT_EQ(MODEM_atdevice.open(&c, nullptr), 0);
}

} // namespace

namespace {

// Two raw pty pairs whose masters a thread joins byte for byte: two cables.
struct CableRelay {
  // Their start() is never called, so no modem thread competes with the relay for the bytes.
  FakeModem a, b; // used only for their ptys
  std::atomic<bool> stop{false};
  std::thread worker;
  void start()
  {
    worker = std::thread([this] {
      while (!stop) {
        bool moved = false;
        char buf[256];
        for (int dir = 0; dir < 2; dir++) {
          int from = dir ? b.master : a.master, to = dir ? a.master : b.master;
          ssize_t n = ::read(from, buf, sizeof buf);
          if (n > 0) {
            moved = true;
            // The masters do not block, so a write may take only part of the data or none. The
            // rest is retried, and stop is checked so that a full far end cannot hold up the
            // destructor.
            for (ssize_t off = 0; off < n && !stop;) {
              ssize_t w = ::write(to, buf + off, size_t(n - off));
              if (w > 0)
                off += w;
              else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          }
        }
        // Sleeps only when both directions were idle, which keeps the relay quick under load.
        if (!moved)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~CableRelay()
  {
    // This body runs before the members are destroyed, so the thread has ended when the masters
    // are closed.
    stop = true;
    if (worker.joinable())
      worker.join();
  }
};

// Received messages in order of arrival, locked because the receive callback and the test may run
// on different threads.
struct Inbox {
  std::mutex m;
  std::vector<std::string> got;
};

// Receive callback: finds the Inbox through the connection's owner and copies the bytes with their
// given length, as a message need not end in a zero.
int take(Connection *c, const void *data, int length)
{
  auto *box = static_cast<Inbox *>(c->owner);
  std::lock_guard<std::mutex> lk(box->m);
  box->got.emplace_back(static_cast<const char *>(data), size_t(length));
  return 1;
}

} // namespace

TEST_F(ModemLink, TwoCablesLinkAndCarryMessagesBothWays)
{
  CableRelay relay;
  relay.start();
  Connection ca, cb;
  on_port(relay.a, 8, ca);
  on_port(relay.b, 9, cb);
  Inbox ia, ib;
  ca.owner = &ia;
  cb.owner = &ib;
  ca.onreceive = take;
  cb.onreceive = take;
  std::atomic<int32_t> openb{-1};
  // The two ends are opened at the same time, since each has to hear from the other before the
  // link is up.
  std::thread other([&] { openb = CONN_openserial(&cb, 250, 4); });
  int32_t opena = CONN_openserial(&ca, 250, 4);
  other.join();
  ASSERT_NE(opena, 0);
  ASSERT_NE(openb.load(), 0);
  EXPECT_EQ(ca.kind, CONN_KIND_SERIAL);

  const int count = 200;
  int senta = 0, sentb = 0;
  // A counter moves only when its send is accepted, so a refused message is tried again under the
  // same number and none is skipped. The spin limit ends the loop if the link stalls.
  for (int spins = 0; spins < 20000 && (senta < count || sentb < count); spins++) {
    char msg[64];
    if (senta < count) {
      int n = std::snprintf(msg, sizeof msg, "a%d", senta);
      senta += CONN_send(&ca, msg, uint32_t(n)) ? 1 : 0;
    }
    if (sentb < count) {
      int n = std::snprintf(msg, sizeof msg, "b%d", sentb);
      sentb += CONN_send(&cb, msg, uint32_t(n)) ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 5000; i++) {
    {
      // Takes both locks together, which avoids a deadlock over their order.
      std::scoped_lock lk(ia.m, ib.m);
      if (ia.got.size() >= size_t(count) && ib.got.size() >= size_t(count))
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::scoped_lock lk(ia.m, ib.m);
    EXPECT_EQ(ib.got.size(), size_t(count));
    EXPECT_EQ(ia.got.size(), size_t(count));
    // The size checks above do not stop the test, so the loop also stays within what really
    // arrived.
    for (int i = 0; i < count && i < int(ia.got.size()) && i < int(ib.got.size()); i++) {
      EXPECT_EQ(ib.got[size_t(i)], "a" + std::to_string(i));
      EXPECT_EQ(ia.got[size_t(i)], "b" + std::to_string(i));
    }
  }
  // The goodbye ends the far side too.
  CONN_close(&ca);
  for (int i = 0; i < 2000 && !CONN_isclosedlisted(&cb); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(CONN_isclosedlisted(&cb));
  CONN_close(&cb);
}

#include "mosk/pc/tapi.h"

namespace {

// The owner is a call counter here. Calls 1 to 40 return 0 and let the dial go on, and from call
// 41 the result 1 cancels it.
int cancel_after_some(Connection *c)
{
  auto *n = static_cast<std::atomic<int> *>(c->owner);
  return ++*n > 40 ? 1 : 0;
}

} // namespace

TEST_F(ModemLink, ModemLinesComeFromTheConfigurationAndABadIndexFailsTheOpen)
{
  // Neither modem is started, as this test needs only their paths.
  FakeModem one, two;
  std::string list = one.path + ":/nonexistent/modem:" + two.path;
  setenv("TAVO2000_MODEMS", list.c_str(), 1);
  // The missing device still counts as a line and keeps its index 1, but bit 0 of its flags is
  // clear.
  EXPECT_EQ(CONN_enummodems(), 3);
  ASSERT_NE(CONN_modemline(0), nullptr);
  EXPECT_STREQ(CONN_modemline(0)->name, one.path.c_str());
  EXPECT_EQ(CONN_modemline(0)->flags & 1, 1);
  EXPECT_EQ(CONN_modemline(1)->flags & 1, 0);
  EXPECT_EQ(CONN_modemline(3), nullptr);
  EXPECT_EQ(CONN_modemline(-1), nullptr);

  Connection c;
  std::memset(&c, 0, sizeof c);
  c.device.link.modem = 7;
  EXPECT_EQ(TAPI_device.open(&c, nullptr), 0); // and the program goes on
  EXPECT_EQ(TAPI_callstate(), uint32_t(TAPI_BADMODEM));
  // Index 1 is a valid line whose device cannot be opened, so the call state differs from that of
  // a bad index.
  c.device.link.modem = 1;
  EXPECT_EQ(TAPI_device.open(&c, nullptr), 0);
  EXPECT_EQ(TAPI_callstate(), uint32_t(TAPI_SETUPFAILED));
  unsetenv("TAVO2000_MODEMS");
}

TEST_F(ModemLink, CallStatesOfFailedDialsAndACancel)
{
  struct Case {
    const char *result;
    uint32_t state;
    bool cancel;
  } cases[] = {
      {"BUSY", TAPI_BUSY, false},
      {"NO ANSWER", TAPI_NOANSWER, false},
      {"NO DIALTONE", TAPI_FAILED, false},
      {"", TAPI_FAILED, true}, // the far end never answers: oncancel stops it
  };
  for (const Case &k : cases) {
    FakeModem fm;
    fm.dialresult = k.result;
    fm.start();
    setenv("TAVO2000_MODEMS", fm.path.c_str(), 1);
    CONN_enummodems();
    Connection c;
    std::memset(&c, 0, sizeof c);
    std::atomic<int> polls{0};
    c.owner = &polls;
    if (k.cancel)
      c.oncancel = cancel_after_some;
    c.device.link.speed = 14;
    c.device.link.databits = 3;
    c.device.link.number = "5550199";
    EXPECT_EQ(TAPI_device.open(&c, nullptr), 0) << k.result;
    EXPECT_EQ(TAPI_callstate(), k.state) << k.result;
    // A failed open must not leave the connection attached to a port.
    EXPECT_EQ(c.device.link.port, -1);
  }
  unsetenv("TAVO2000_MODEMS");
}

TEST_F(ModemLink, AnsweredCallConnectsAndALostLineEndsItAtTheNextPoll)
{
  // Held by pointer so that the test can destroy the modem while the connection is still up.
  auto fm = std::make_unique<FakeModem>();
  fm->start();
  setenv("TAVO2000_MODEMS", fm->path.c_str(), 1);
  CONN_enummodems();
  Connection c;
  std::memset(&c, 0, sizeof c);
  c.device.link.speed = 14;
  c.device.link.databits = 3;
  ASSERT_EQ(TAPI_device.open(&c, nullptr), 1); // no number: answers
  EXPECT_EQ(TAPI_callstate(), uint32_t(TAPI_CONNECTED));
  EXPECT_EQ(c.device.link.port, 15); // attached at the highest free index
  EXPECT_NE(fm->commands().find("ATS0=1|"), std::string::npos);
  EXPECT_EQ(TAPI_device.poll(&c), 1);
  // The destructor closes the master, which hangs up the side the device holds.
  fm.reset(); // the line goes away
  int up = 1;
  // The loss may take a moment to show, so polling goes on for up to about two seconds.
  for (int i = 0; i < 2000 && up; i++) {
    up = TAPI_device.poll(&c);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(up, 0);
  EXPECT_EQ(TAPI_callstate(), uint32_t(TAPI_DISCONNECTED));
  TAPI_device.close(&c);
  unsetenv("TAVO2000_MODEMS");
}
