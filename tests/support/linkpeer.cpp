// linkpeer: one end of a link test. Opens one connection of --kind on
// --path (reliable packets, window 4): a serial cable (the default), or an
// AT-command modem that dials --number, or waits for a call without one.
// Sends --count numbered messages of 1..250 bytes and checks that the far
// side's arrive each once and in order, then says goodbye (a modem is hung
// up by the hang-up task). Exit code 0 when every message went and came
// right, 1 on a fault, 3 when the time ran out. A test tool bounded by
// --seconds.
//
//   linkpeer --path TTY --side a|b [--kind cable|atmodem] [--number N]
//            [--count N] [--seconds S]
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/pc/modem.h"
#include "mosk/pc/serial.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string message(char side, int i)
{
  int len = 1 + (i * 37) % 250;
  std::string s = std::to_string(i) + side;
  while (int(s.size()) < len)
    s += char('a' + (i + int(s.size())) % 26);
  return s;
}

char other_side = 'b';
std::atomic<int> received{0};
std::atomic<int> faults{0};
std::atomic<bool> peergone{false};

int on_receive(Connection *, const void *data, int length)
{
  int i = received.load();
  std::string want = message(other_side, i);
  if (size_t(length) != want.size() || std::memcmp(data, want.data(), want.size()) != 0) {
    if (faults++ < 5)
      std::fprintf(stderr, "linkpeer: message %d arrived wrong\n", i);
  }
  received++;
  return 1;
}

int on_disconnect(Connection *)
{
  peergone = true;
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  const char *path = nullptr;
  const char *number = nullptr;
  std::string kind = "cable";
  char side = 'a';
  int count = 1000, seconds = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--path")
      path = argv[i + 1];
    else if (k == "--side")
      side = argv[i + 1][0];
    else if (k == "--kind")
      kind = argv[i + 1];
    else if (k == "--number")
      number = argv[i + 1];
    else if (k == "--count")
      count = std::atoi(argv[i + 1]);
    else if (k == "--seconds")
      seconds = std::atoi(argv[i + 1]);
  }
  bool atmodem = kind == "atmodem";
  if (!path || (side != 'a' && side != 'b') || (!atmodem && kind != "cable")) {
    std::fprintf(stderr, "linkpeer: --path TTY --side a|b [--kind cable|atmodem] [--number N] [--count N] "
                         "[--seconds S]\n");
    return 2;
  }
  other_side = side == 'a' ? 'b' : 'a';
  MEM_initdefault();
  TIMER_init(100);
  setenv("TAVO2000_SERIAL0", path, 1);
  Connection c;
  std::memset(&c, 0, sizeof c);
  c.device.link.port = 0;
  c.device.link.speed = 14;
  c.device.link.databits = 3;
  c.onreceive = on_receive;
  c.ondisconnect = on_disconnect;
  if (atmodem) {
    c.device.link.number = number;
    c.device.link.tone = 1;
  }
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::seconds(seconds);
  if (!(atmodem ? CONN_openatmodem(&c, 250, 4) : CONN_openserial(&c, 250, 4))) {
    std::fprintf(stderr, "linkpeer: the link did not open\n");
    return 1;
  }
  int sent = 0;
  while ((sent < count || received.load() < count) && std::chrono::steady_clock::now() < deadline &&
         !peergone.load()) {
    if (sent < count) {
      std::string m = message(side, sent);
      if (CONN_send(&c, m.data(), uint32_t(m.size()))) {
        sent++;
        continue;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  PacketCounts pc = PACKET_counts(&c);
  std::printf("linkpeer %c: sent %d received %d faults %d crc refusals %u resends %u\n", side, sent,
              received.load(), faults.load(), pc.crcerrors, pc.resends);
  std::fflush(stdout);
  bool done = sent == count && received.load() == count;
  // Both sides stay a moment so that the last acknowledgements get through.
  if (done && !peergone.load())
    for (int i = 0; i < 1000 && !peergone.load(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CONN_close(&c);
  // A modem's close leaves the escape, ATH0 and the reset to the hang-up
  // task, which the periodic tasks run.
  for (int i = 0; i < 1000 && MODEM_pendinghangups(); i++)
    if (SYNCTASK_pollfor(1) < 0)
      break;
  SERIAL_close(0);
  TIMER_shutdown();
  if (faults.load())
    return 1;
  return done ? 0 : 3;
}
