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
//
// Network mode: the game gathering over UDP and datagram links. --net host
// hosts a game of --players machines (itself included) on --port (0: the
// system's choice), waits for the others to join, lists the players and
// opens a connection to each guest; --net join searches for the game, joins
// it, waits until all --players have joined, lists them and opens a
// connection to the host. Then --count messages go each way per connection
// and are checked; SIGTERM leaves at once (goodbye and 'b'). It prints
//   linkpeer NAME: hosting                     (the host, once its game is up)
//   linkpeer NAME: found in T ticks            (a guest)
//   linkpeer NAME: players A,B,...             (slot order)
//   linkpeer NAME: sent S received R faults F resends X peers P
//   linkpeer NAME: peer P gone at MS           (a connection ended)
//   linkpeer NAME: player P left at MS (players N)   (the host)
//
//   linkpeer --net host|join --name NAME [--players N] [--port P]
//            [--count N] [--seconds S] [--linger S]
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/modem.h"
#include "mosk/pc/serial.h"
#include "mosk/cmn/llpacket.h"
#include "mosk/cmn/net.h"
#include "mosk/cmn/netgathr.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <vector>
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

// ---- network mode ----

volatile std::sig_atomic_t terminated = 0;
void on_term(int) { terminated = 1; }

const NetAppId test_app = {0x4c4b3130u, 0x0002, 0x0001, {'l', 'i', 'n', 'k', 'p', 'e', 'e', 'r'}};

// One connection's stream: what arrives is checked against the far side's
// numbered messages.
struct Stream {
  Connection conn{};
  std::string farname;
  std::atomic<int> received{0};
  std::atomic<int> faults{0};
  std::atomic<bool> gone{false};
  int sent = 0;
};

std::string net_message(const std::string &from, int i)
{
  int len = 1 + (i * 37) % 250;
  std::string s = std::to_string(i) + from + ":";
  while (int(s.size()) < len)
    s += char('a' + (i + int(s.size())) % 26);
  s.resize(size_t(len));
  return s;
}

int stream_receive(Connection *c, const void *data, int length)
{
  auto *st = static_cast<Stream *>(c->owner);
  int i = st->received.load();
  std::string want = net_message(st->farname, i);
  if (size_t(length) != want.size() || std::memcmp(data, want.data(), want.size()) != 0) {
    if (st->faults++ < 5)
      std::fprintf(stderr, "linkpeer: message %d from %s arrived wrong\n", i, st->farname.c_str());
  }
  st->received++;
  return 1;
}

std::chrono::steady_clock::time_point net_deadline;
// An open that waits for a peer is given up at the deadline or SIGTERM.
int open_cancel(Connection *) { return terminated || std::chrono::steady_clock::now() >= net_deadline ? 1 : 0; }

int stream_gone(Connection *c)
{
  static_cast<Stream *>(c->owner)->gone = true;
  return 0;
}

std::atomic<int> found_ticks{-1};
uint8_t found_host[IPX_ADDRESS];
uint32_t search_start = 0;
int on_found(NetService *, const NetDescription *, int, const uint8_t *host)
{
  std::memcpy(found_host, host, IPX_ADDRESS);
  found_ticks = int(TIMER_gettick() - search_start);
  return 0;
}

std::vector<NetPlayerImage> roster;
int on_player(NetService *, const NetPlayerImage *p, int, int)
{
  roster.push_back(*p);
  return 1;
}

int list_players(NetService *net)
{
  roster.clear();
  NET_enumplayers(net, nullptr, on_player);
  return int(roster.size());
}

int run_net(bool host, const std::string &name, int players, int port, int count, int seconds, int linger)
{
  std::signal(SIGTERM, on_term);
  MEM_initdefault();
  TIMER_init(100);
  CONN_setpackettimeout(400);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  net_deadline = deadline;
  auto late = [&] { return terminated || std::chrono::steady_clock::now() >= deadline; };
  const uint8_t *provider = IPX_addservice(nullptr);
  static NetService net;
  if (!provider || NET_open(&net, nullptr, &test_app, provider, port, name.c_str(), "linkpeer") != 250) {
    std::fprintf(stderr, "linkpeer %s: the network service did not open\n", name.c_str());
    return 1;
  }
  if (host) {
    NetDescription d{};
    std::snprintf(d.name, sizeof d.name, "linkpeer game");
    d.longs[2] = uint32_t(players);
    if (!NET_creategame(&net, &d, nullptr, nullptr)) {
      std::fprintf(stderr, "linkpeer %s: the game could not be hosted\n", name.c_str());
      return 1;
    }
    std::printf("linkpeer %s: hosting\n", name.c_str());
    std::fflush(stdout);
    while (__builtin_popcount(NETGATHR_mask(&net)) < players - 1 && !late())
      SYNCTASK_pollfor(5);
  } else {
    search_start = TIMER_gettick();
    while (found_ticks.load() < 0 && !late())
      NET_enumgames(&net, on_found, 200, nullptr);
    if (found_ticks.load() < 0) {
      std::fprintf(stderr, "linkpeer %s: no game found\n", name.c_str());
      return 3;
    }
    std::printf("linkpeer %s: found in %d ticks\n", name.c_str(), found_ticks.load());
    std::fflush(stdout);
    int r = 0;
    while ((r = NET_joingame(&net, found_host, nullptr)) != 1 && !late())
      SYNCTASK_pollfor(10);
    if (r != 1) {
      std::fprintf(stderr, "linkpeer %s: the join failed (%d)\n", name.c_str(), r);
      return 1;
    }
    while (list_players(&net) < players && !late())
      SYNCTASK_pollfor(20);
  }
  if (!host || list_players(&net) >= 0) {
    std::string names;
    for (const NetPlayerImage &p : roster)
      names += (names.empty() ? "" : ",") + std::string(p.name);
    std::printf("linkpeer %s: players %s\n", name.c_str(), names.c_str());
    std::fflush(stdout);
  }
  // The host connects to every guest, a guest to the host.
  std::vector<std::unique_ptr<Stream>> streams;
  for (const NetPlayerImage &p : roster) {
    if (IPX_equal(p.address, net.self.address) || (!host && !IPX_equal(p.address, net.host)))
      continue;
    auto st = std::make_unique<Stream>();
    st->farname = p.name;
    st->conn.owner = st.get();
    st->conn.onreceive = stream_receive;
    st->conn.ondisconnect = stream_gone;
    st->conn.oncancel = open_cancel;
    std::memcpy(st->conn.device.net.peer, host ? p.address : net.host, IPX_ADDRESS);
    streams.push_back(std::move(st));
  }
  std::vector<std::thread> openers;
  std::atomic<int> opened{0};
  for (auto &st : streams)
    openers.emplace_back([&, s = st.get()] { opened += NET_connectplayer(&s->conn, 250, 4, &net) ? 1 : 0; });
  for (auto &t : openers)
    t.join();
  if (opened.load() != int(streams.size()) || streams.empty()) {
    std::fprintf(stderr, "linkpeer %s: %d of %zu connections opened\n", name.c_str(), opened.load(),
                 streams.size());
    return 1;
  }
  // Finished when every message went, came, and was acknowledged (a close
  // resends nothing).
  auto finished = [&] {
    for (auto &st : streams)
      if ((st->sent < count || st->received.load() < count || CONN_cansend(&st->conn) < 7) && !st->gone.load())
        return false;
    return true;
  };
  while (!finished() && !late()) {
    bool any = false;
    for (auto &st : streams) {
      if (st->sent < count && !st->gone.load()) {
        std::string m = net_message(name, st->sent);
        if (CONN_send(&st->conn, m.data(), uint32_t(m.size()))) {
          st->sent++;
          any = true;
        }
      }
    }
    if (!any)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int sent = 0, received = 0, faults = 0, gone = 0;
  uint32_t resends = 0;
  for (auto &st : streams) {
    sent += st->sent;
    received += st->received.load();
    faults += st->faults.load();
    gone += st->gone.load() ? 1 : 0;
    resends += LLPACKET_counts(&st->conn).resends;
  }
  std::printf("linkpeer %s: sent %d received %d faults %d resends %u peers %zu\n", name.c_str(), sent, received,
              faults, resends, streams.size());
  std::fflush(stdout);
  bool done = sent == count * int(streams.size()) && received == count * int(streams.size());
  // Stay a while for the last acknowledgements and for the tests to act;
  // the host reports peers whose connection ends and players who leave,
  // with the wall-clock time in milliseconds.
  auto wall_ms = [] {
    return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  std::vector<bool> seen_gone(streams.size(), false);
  for (size_t i = 0; i < streams.size(); i++)
    seen_gone[i] = streams[i]->gone.load();
  uint32_t mask = NETGATHR_mask(&net);
  std::vector<std::string> slotname(32);
  for (int slot = 0; slot < 31; slot++) {
    NetPlayerImage img;
    if (NETGATHR_player(&net, slot, &img, nullptr))
      slotname[size_t(slot)] = img.name;
  }
  for (int i = 0; i < linger * 100 && !terminated && !(done && gone == int(streams.size()) && !host); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int g = 0;
    for (size_t k = 0; k < streams.size(); k++) {
      bool now = streams[k]->gone.load();
      g += now ? 1 : 0;
      if (now && !seen_gone[k]) {
        seen_gone[k] = true;
        std::printf("linkpeer %s: peer %s gone at %lld\n", name.c_str(), streams[k]->farname.c_str(), wall_ms());
        std::fflush(stdout);
      }
    }
    gone = g;
    uint32_t m = NETGATHR_mask(&net);
    for (int slot = 0; slot < 31; slot++)
      if ((mask & ~m) & (1u << slot)) {
        std::printf("linkpeer %s: player %s left at %lld (players %d)\n", name.c_str(),
                    slotname[size_t(slot)].c_str(), wall_ms(), __builtin_popcount(m) + 1);
        std::fflush(stdout);
      }
    mask = m;
  }
  for (auto &st : streams)
    CONN_close(&st->conn);
  NET_leavegame(&net);
  NET_close(&net);
  TIMER_shutdown();
  if (faults)
    return 1;
  return done || terminated ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
  std::string netmode, name = "peer";
  int players = 2, port = 0, linger = 1;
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
    else if (k == "--net")
      netmode = argv[i + 1];
    else if (k == "--name")
      name = argv[i + 1];
    else if (k == "--players")
      players = std::atoi(argv[i + 1]);
    else if (k == "--port")
      port = std::atoi(argv[i + 1]);
    else if (k == "--linger")
      linger = std::atoi(argv[i + 1]);
    else if (k == "--number")
      number = argv[i + 1];
    else if (k == "--count")
      count = std::atoi(argv[i + 1]);
    else if (k == "--seconds")
      seconds = std::atoi(argv[i + 1]);
  }
  if (netmode == "host" || netmode == "join")
    return run_net(netmode == "host", name, players, port, count, seconds, linger);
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
  // A call nobody answers is given up at the deadline too, and the modem's
  // own reason for a failed open goes to stderr.
  net_deadline = deadline;
  c.oncancel = open_cancel;
  PRINT_adddevice(3, "stderr", [](int, const char *text) { return std::fputs(text, stderr); });
  PRINT_setdevice(3, 1);
  PRINT_setchannel(PRINT_CH_CONNECTION, 1);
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
