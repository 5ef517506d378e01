// ctest-labels: threads
// The network game service and the game gathering in one process over UDP
// on loopback: the registry, the device of kind 0 and its tag routing, and
// the gathering's games, joins, passwords, player lists, removals and
// time-outs. Raw sockets play machines that speak the protocol by hand.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/net.h"
#include "mosk/cmn/netgathr.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/ipx.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the network service against real loopback sockets and checks what its calls return, what
// its peers receive and what it prints. The fixture starts the timer, registers the provider and
// routes connection messages into `printed`; each test then opens its services through `open`, and
// `TearDown` closes them. `RawPeer` sends and receives bare datagrams whose first byte is the tag,
// so a test can see the exact traffic or send messages a service would not. What arrives on a
// socket shows up a little later, so tests sleep or poll before they check it. `MEM_initdefault`
// runs during static initialisation, before any test.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

std::mutex printed_m;
std::vector<std::string> printed;
int capture(int channel, const char *text)
{
  std::lock_guard<std::mutex> lk(printed_m);
  if (channel == PRINT_CH_CONNECTION)
    printed.emplace_back(text);
  return 0;
}
// Counts lines, not occurrences: a line that holds the text twice adds one.
size_t printed_with(const char *what)
{
  std::lock_guard<std::mutex> lk(printed_m);
  size_t n = 0;
  for (const auto &l : printed)
    n += l.find(what) != std::string::npos;
  return n;
}

const NetAppId app = {0x5441564fu, 0x3230, 0x3030, {1, 2, 3, 4, 5, 6, 7, 8}};

// A machine played by hand: a raw UDP socket on loopback.
struct RawPeer {
  int fd = -1;
  uint8_t address[IPX_ADDRESS];
  // Binding to port 0 lets the kernel pick a free port, so the port is known only after
  // `getsockname` reads it back. `IPX_makeaddress` is given IP and port in host byte order, hence
  // the `ntohs`.
  RawPeer()
  {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
    socklen_t l = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &l);
    IPX_makeaddress(address, 0x7F000001u, ntohs(sin.sin_port));
  }
  ~RawPeer() { ::close(fd); }
  void send(const uint8_t *to, uint8_t tag, const std::vector<uint8_t> &payload = {})
  {
    std::vector<uint8_t> d{tag};
    d.insert(d.end(), payload.begin(), payload.end());
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(IPX_addressport(to));
    sin.sin_addr.s_addr = htonl(IPX_addressip(to));
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
  }
  // The next datagram (tag then payload), empty after ms without one.
  std::vector<uint8_t> receive(int ms = 1000)
  {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
      return {};
    // `recv` cuts a longer datagram to the buffer without reporting it. The largest answer whose
    // size is checked here is 121 bytes.
    uint8_t buf[400];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>{};
  }
};

int popcount_of(uint32_t m) { return __builtin_popcount(m); }

// High byte first, as the messages built by hand carry their numbers: 77 gives 0, 0, 0, 77, and
// the slot -2, cast to unsigned, gives FF FF FF FE.
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

class Net : public ::testing::Test {
protected:
  const uint8_t *provider = nullptr;
  // Held by pointer so that a `NetService *` from `open` stays valid when the vector grows.
  // `TearDown` ends the lifetime of all of them.
  std::vector<std::unique_ptr<NetService>> nets;

  // Also called by hand between the cases of `JoinLimitsAndPasswords`, so it must work after a
  // `TearDown` in the same process. Each call picks a new advertiser port and empties `printed`,
  // since some tests expect an exact number of matching lines.
  void SetUp() override
  {
    setenv("TAVO2000_NET_ADVERTISER", std::to_string(tavotest::free_udp_port()).c_str(), 1);
    setenv("TAVO2000_NET_ADDRESS", "127.0.0.1", 1);
    TIMER_init(100);
    provider = IPX_addservice(nullptr);
    ASSERT_NE(provider, nullptr);
    {
      std::lock_guard<std::mutex> lk(printed_m);
      printed.clear();
    }
    PRINT_adddevice(3, "capture", capture);
    PRINT_setdevice(3, 1);
    PRINT_setchannel(PRINT_CH_CONNECTION, 1);
  }
  // `NET_close` needs the objects alive, so the vector is cleared only after the loop. The timer
  // and the capture device stop last, while no service is open any more.
  void TearDown() override
  {
    for (auto &n : nets)
      NET_close(n.get());
    nets.clear();
    PRINT_setchannel(PRINT_CH_CONNECTION, 0);
    PRINT_setdevice(3, 0);
    TIMER_shutdown();
  }
  NetService *open(const char *name)
  {
    nets.push_back(std::make_unique<NetService>());
    NetService *n = nets.back().get();
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    // `EXPECT` rather than `ASSERT`, because `ASSERT` returns without a value and cannot be used
    // in a function that returns a pointer. 250 is the same figure the enumeration reports as
    // `maxlen`.
    EXPECT_EQ(NET_open(n, nullptr, &app, provider, 0, name, "id"), 250);
    return n;
  }
  NetDescription game(uint32_t max)
  {
    NetDescription d{};
    std::snprintf(d.name, sizeof d.name, "Test match");
    // `longs[2]` is the player limit and counts the host: 8 leaves room for 7 guests.
    d.longs[2] = max;
    return d;
  }
  static void own(NetService *n, uint8_t *out) { std::memcpy(out, n->self.address, IPX_ADDRESS); }
};

int count_services(const uint8_t *, const char *name, int maxlen, int)
{
  EXPECT_STREQ(name, "UDP");
  EXPECT_EQ(maxlen, 250);
  return 1;
}
std::atomic<int> services_seen{0};
int seen_service(const uint8_t *id, const char *name, int maxlen, int flags)
{
  services_seen++;
  return count_services(id, name, maxlen, flags);
}

TEST_F(Net, RegistryListsTheServiceAndOpensOnlyItsProvider)
{
  // The two enumerations differ only in the last argument. Both return 1, but with 33 the callback
  // is not run, so the return value alone does not show that a service was listed.
  services_seen = 0;
  EXPECT_EQ(NET_enumservices(seen_service, 0, 0, 33), 1);
  EXPECT_EQ(services_seen.load(), 0);
  EXPECT_EQ(NET_enumservices(seen_service, 0, 0, 32), 1);
  EXPECT_EQ(services_seen.load(), 1);
  NetService n{};
  uint8_t foreign[16] = {1};
  EXPECT_EQ(NET_open(&n, nullptr, &app, foreign, 0, "x", "y"), 0);
  // Closing a service whose open was refused must be harmless and return 0.
  EXPECT_EQ(NET_close(&n), 0);
  EXPECT_EQ(IPX_addservice("other"), provider); // registered once
}

// Atomic because the notification can come from another thread while the test reads the count.
std::atomic<int> no_notify_calls{0};
void count_notify(Connection *) { no_notify_calls++; }

TEST_F(Net, DeviceRoutesByTagAndRequestsASilentPeer)
{
  NetService *a = open("A");
  RawPeer stranger, peer;
  // A stranger's '=' is taken by the notification and dropped.
  stranger.send(a->self.address, '=', {1, 2, 3});
  // Gives the service time to take the datagram; otherwise nothing pending could just mean that it
  // had not arrived yet.
  THREAD_sleep(50);
  EXPECT_EQ(IPX_provider.ops.pending(a->handle), 0);

  Connection c{};
  // The service and the peer's address are filled in before the open, as the device takes both
  // from the `Connection`.
  c.device.net.net = a;
  std::memcpy(c.device.net.peer, peer.address, IPX_ADDRESS);
  ASSERT_NE(NET_device.open(&c, count_notify), 0);
  // -1 until something is heard from the peer; the read further down turns it into 1.
  EXPECT_EQ(c.device.net.state, -1);
  EXPECT_EQ(NET_deviceconnections(), 1);
  // A silent peer: a 'q' goes before the fifth write's data.
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(NET_device.write(&c, "m", 1), 1);
  // Keeps only the tag of each datagram and stops after 200 ms of silence. Six writes give seven
  // datagrams: four '=', the 'q', then the last two '='.
  std::string tags;
  for (std::vector<uint8_t> d; !(d = peer.receive(200)).empty();)
    tags += char(d[0]);
  EXPECT_EQ(tags, "====q==") << "sent " << IPX_counts(a->handle).sent << " cansend " << IPX_provider.ops.cansend(a->handle);
  // The peer's data comes through the read; its '!' ends the connection,
  // a stranger's does not.
  CONN_setcountdown(&c, 100);
  stranger.send(a->self.address, '!');
  peer.send(a->self.address, '=', {9, 8});
  THREAD_sleep(50);
  EXPECT_GT(no_notify_calls, 0);
  uint8_t buf[300];
  // The two bytes are the payload alone; the tag is not handed to the reader.
  EXPECT_EQ(NET_device.read(&c, buf, sizeof buf), 2);
  EXPECT_EQ(c.device.net.state, 1);
  EXPECT_EQ(CONN_countdown(&c), 100);
  peer.send(a->self.address, '!');
  THREAD_sleep(50);
  EXPECT_EQ(NET_device.read(&c, buf, sizeof buf), 0);
  EXPECT_EQ(CONN_countdown(&c), 0);
  NET_device.close(&c);
  EXPECT_EQ(NET_deviceconnections(), 0);

  // The table holds 128 connections.
  std::vector<Connection> many(NET_DEVICECONNS + 1);
  int opened = 0;
  for (Connection &m : many) {
    m.device.net.net = a;
    opened += NET_device.open(&m, count_notify) != 0;
  }
  EXPECT_EQ(opened, NET_DEVICECONNS);
  EXPECT_EQ(printed_with("no more than 128 connections"), 1u);
  // The refused connection is closed too, and the count must still end at exactly 0.
  for (Connection &m : many)
    NET_device.close(&m);
  EXPECT_EQ(NET_deviceconnections(), 0);
}

std::mutex found_m;
std::vector<std::string> found;
std::vector<std::vector<uint8_t>> found_hosts;
// The host's address is copied out, as the test uses it to join after the enumeration has ended.
// The player count includes the host, so a fresh game is recorded as "Test match/1".
int on_game(NetService *, const NetDescription *d, int players, const uint8_t *host)
{
  std::lock_guard<std::mutex> lk(found_m);
  found.push_back(std::string(d->name) + "/" + std::to_string(players));
  found_hosts.emplace_back(host, host + IPX_ADDRESS);
  return 1;
}
std::vector<std::string> listed;
// Builds entries such as "0HHost" and "1Alice": number, an H for the host, then the name.
int on_player(NetService *, const NetPlayerImage *p, int number, int host)
{
  listed.push_back(std::to_string(number) + (host ? "H" : "") + p->name);
  return 1;
}

TEST_F(Net, HostIsFoundJoinedListedAndLeft)
{
  NetService *h = open("Host");
  NetService *g1 = open("Alice");
  NetService *g2 = open("Bob");
  NetDescription d = game(4);
  ASSERT_EQ(NET_creategame(h, &d, nullptr, nullptr), 1);
  {
    // The lock is released before `NET_enumgames` is called, because `on_game` takes the same
    // mutex and would otherwise block.
    std::lock_guard<std::mutex> lk(found_m);
    found.clear();
    found_hosts.clear();
  }
  EXPECT_EQ(NET_enumgames(g1, on_game, 50, nullptr), 1);
  std::vector<uint8_t> host;
  {
    std::lock_guard<std::mutex> lk(found_m);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "Test match/1");
    host = found_hosts[0];
  }
  EXPECT_TRUE(IPX_equal(host.data(), h->self.address));
  EXPECT_EQ(NET_joingame(g1, host.data(), nullptr), 1);
  EXPECT_EQ(NET_joingame(g2, host.data(), nullptr), 1);
  // The mask has bits for guests only: Alice is bit 0 and Bob bit 1, giving 3. In the player list
  // the host takes number 0, so the guest of bit n appears as number n + 1.
  EXPECT_EQ(NETGATHR_mask(h), 3u);
  // Joining the same host again sends nothing.
  uint64_t sent = IPX_counts(g1->handle).sent;
  EXPECT_EQ(NET_joingame(g1, host.data(), nullptr), 1);
  EXPECT_EQ(IPX_counts(g1->handle).sent, sent);
  // The same list, in slot order, on the host and on a guest.
  listed.clear();
  EXPECT_EQ(NET_enumplayers(h, nullptr, on_player), 3);
  std::vector<std::string> onhost = listed;
  listed.clear();
  // A guest gets 1 back where the host gets the number of players, though the callback lists all
  // three on both.
  EXPECT_EQ(NET_enumplayers(g2, nullptr, on_player), 1);
  EXPECT_EQ(listed, onhost);
  EXPECT_EQ(onhost, (std::vector<std::string>{"0HHost", "1Alice", "2Bob"}));
  NetDescription got{};
  // A null address asks about the game already joined;
  // `ClosedGameIgnoresSearchesButAnswersRequests` passes an address without joining.
  EXPECT_EQ(NET_getgamedata(g1, nullptr, &got), 1);
  EXPECT_STREQ(got.name, "Test match");
  EXPECT_EQ(got.longs[2], 4u);
  // A member may not remove players; the host may.
  EXPECT_EQ(NET_killplayer(g1, g2->self.address), 0);
  EXPECT_EQ(printed_with("NET_killplayer - ONLY THE GAME SERVER MAY CALL killnetplayer."), 1u);
  EXPECT_EQ(NETGATHR_mask(h), 3u);
  // Returns 0 just like the refused call above, so only the mask tells whether the player was
  // removed: 3 becomes 1.
  EXPECT_EQ(NET_killplayer(h, g2->self.address), 0);
  EXPECT_EQ(NETGATHR_mask(h), 1u);
  // The host's mask changes at once, but the guest learns of it from a datagram, so this waits
  // about 200 ms at most.
  for (int i = 0; i < 100 && g2->hostalive.load(); i++)
    THREAD_sleep(2);
  EXPECT_EQ(g2->hostalive.load(), 0); // 'K' arrived
  // Leaving tells the host at once.
  EXPECT_EQ(NET_leavegame(g1), 1);
  for (int i = 0; i < 100 && NETGATHR_mask(h); i++)
    THREAD_sleep(2);
  EXPECT_EQ(NETGATHR_mask(h), 0u);
}

TEST_F(Net, JoinLimitsAndPasswords)
{
  // Each case fills the game with `joins` guests, then tries one more and expects `last`: -2 when
  // the game is full, -1 when the password is wrong.
  struct {
    uint32_t max;
    const char *password;
    const char *given;
    int joins;    // that succeed
    int last;     // the result of one more
  } cases[] = {
      {8, nullptr, nullptr, 7, -2},  // an eighth join to 8
      {0, nullptr, "", 31, -2},      // 0 holds 31 besides the host
      {3, "key", "", 0, -1},         // a game with a password
      {3, "key", "kex", 0, -1},
      {3, "key", "key", 2, -2},
  };
  // A join that times out (0) on a loaded machine, with 32 services' threads
  // under a sanitizer, is asked again: the limits and passwords are under
  // test here, not the time (a rejoin that did reach the host answers 1).
  auto join = [](NetService *g, const uint8_t *host, const char *given) {
    // Only 0 is retried; 1, -1 and -2 are answers from the host and end the loop.
    int r = 0;
    for (int attempt = 0; attempt < 3 && r == 0; attempt++)
      r = NET_joingame(g, host, given);
    return r;
  };
  for (auto &k : cases) {
    SCOPED_TRACE(k.max);
    NetService *h = open("Host");
    NetDescription d = game(k.max);
    ASSERT_EQ(NET_creategame(h, &d, k.password, nullptr), 1);
    for (int i = 0; i < k.joins; i++) {
      NetService *g = open(("G" + std::to_string(i)).c_str());
      ASSERT_EQ(join(g, h->self.address, k.given), 1) << i;
    }
    NetService *g = open("Last");
    EXPECT_EQ(join(g, h->self.address, k.given), k.last);
    // Refused joins must leave no bit behind.
    EXPECT_EQ(popcount_of(NETGATHR_mask(h)), k.joins);
    // Closes this case's services before the next case opens its own. The closing `SetUp` is
    // matched by the fixture's own `TearDown` after the test.
    TearDown();
    SetUp();
  }
}

TEST_F(Net, ClosedGameIgnoresSearchesButAnswersRequests)
{
  NetService *h = open("Host");
  NetService *g = open("Guest");
  NetDescription d = game(4);
  ASSERT_EQ(NET_creategame(h, &d, nullptr, nullptr), 1);
  EXPECT_EQ(NET_closegame(h, 0), 1);
  {
    std::lock_guard<std::mutex> lk(found_m);
    found.clear();
  }
  // Returns 1 even when no game is found, so the test has to look at `found`.
  EXPECT_EQ(NET_enumgames(g, on_game, 30, nullptr), 1);
  {
    std::lock_guard<std::mutex> lk(found_m);
    EXPECT_TRUE(found.empty());
  }
  NetDescription got{};
  EXPECT_EQ(NET_getgamedata(g, h->self.address, &got), 1);
  EXPECT_STREQ(got.name, "Test match");
  // Published again, it is found.
  EXPECT_EQ(NET_publishgame(h), 1);
  EXPECT_EQ(NET_enumgames(g, on_game, 30, nullptr), 1);
  std::lock_guard<std::mutex> lk(found_m);
  EXPECT_EQ(found.size(), 1u);
}

TEST_F(Net, MessagesFromOutsideAreCheckedBeforeUse)
{
  NetService *h = open("Host");
  NetService *g = open("Guest");
  NetDescription d = game(4);
  ASSERT_EQ(NET_creategame(h, &d, nullptr, nullptr), 1);
  ASSERT_EQ(NET_joingame(g, h->self.address, nullptr), 1);
  RawPeer raw;
  // Wrong sizes are dropped and counted.
  uint32_t before = h->dropped.load();
  for (uint8_t tag : {'r', 'j', 'g', 'b'})
    raw.send(h->self.address, tag, std::vector<uint8_t>(5));
  for (int i = 0; i < 200 && h->dropped.load() < before + 4; i++)
    THREAD_sleep(1);
  EXPECT_EQ(h->dropped.load(), before + 4);
  EXPECT_TRUE(raw.receive(100).empty());
  // 'g' for a slot past the players gets '?'.
  struct {
    int32_t slot;
    uint8_t answer;
  } slots[] = {{-1, 'p'}, {0, 'p'}, {1, '?'}, {2, '?'}, {3, '?'}, {1000, '?'}, {-2, '?'}};
  // The guest joined above sits in slot 0, so 0 and -1 get a player back and the others get '?'.
  for (auto &k : slots) {
    std::vector<uint8_t> gm = be32(77);
    gm.insert(gm.end(), h->self.address, h->self.address + IPX_ADDRESS);
    std::vector<uint8_t> s = be32(uint32_t(k.slot));
    gm.insert(gm.end(), s.begin(), s.end());
    raw.send(h->self.address, 'g', gm);
    std::vector<uint8_t> a = raw.receive();
    ASSERT_FALSE(a.empty()) << k.slot;
    EXPECT_EQ(a[0], k.answer) << k.slot;
    EXPECT_EQ(a.size(), k.answer == 'p' ? 121u : 29u);
  }
  // A stranger's 'K', 'b' and '*' do not touch a member.
  std::vector<uint8_t> b(24);
  raw.send(g->self.address, 'K');
  raw.send(g->self.address, 'b', b);
  raw.send(g->self.address, '*');
  // The 100 ms wait also gives the three messages time to be handled before `hostalive` is read.
  EXPECT_TRUE(raw.receive(100).empty()); // no echo to a stranger
  EXPECT_NE(g->hostalive.load(), 0);
  // A joiner's name arrives without its NUL and is cut to 51 characters.
  std::vector<uint8_t> j = be32(5);
  j.insert(j.end(), h->self.address, h->self.address + IPX_ADDRESS);
  j.resize(40, 0);
  std::vector<uint8_t> image(92, 'x');
  j.insert(j.end(), image.begin(), image.end());
  j.resize(136, 0);
  raw.send(h->self.address, 'j', j);
  std::vector<uint8_t> a = raw.receive();
  ASSERT_EQ(a.size(), 33u);
  EXPECT_EQ(a[0], 'a');
  // 1 means the join was accepted; the datagram's last byte is the slot given to the joiner.
  EXPECT_EQ(a[28], 1);
  NetPlayerImage img;
  ASSERT_TRUE(NETGATHR_player(h, int(a[32]), &img, nullptr));
  EXPECT_EQ(std::strlen(img.name), 51u);
  EXPECT_TRUE(IPX_equal(img.address, raw.address)); // the sender, not the image's bytes
}

TEST_F(Net, ASilentPlayerIsDroppedAfter450Ticks)
{
  NetService *h = open("Host");
  NetDescription d = game(4);
  ASSERT_EQ(NET_creategame(h, &d, nullptr, nullptr), 1);
  RawPeer raw;
  std::vector<uint8_t> j = be32(9);
  // Joins by hand, then sends nothing more, so the join is the last the host hears from this
  // player.
  j.insert(j.end(), h->self.address, h->self.address + IPX_ADDRESS);
  j.resize(136, 0);
  raw.send(h->self.address, 'j', j);
  ASSERT_EQ(raw.receive().size(), 33u);
  EXPECT_EQ(NETGATHR_mask(h), 1u);
  uint32_t start = TIMER_gettick();
  int pings = 0;
  // The unsigned difference stays right if the tick counter wraps. The 700 limit ends the loop if
  // the player is never dropped.
  while (NETGATHR_mask(h) && TIMER_gettick() - start < 700) {
    std::vector<uint8_t> p = raw.receive(20);
    pings += !p.empty() && p[0] == '*';
  }
  uint32_t took = TIMER_gettick() - start;
  EXPECT_EQ(NETGATHR_mask(h), 0u);
  // The clock starts only after the join's answer has come back, slightly later than the host last
  // heard the player, so a little under 450 must pass.
  EXPECT_GE(took, 440u);
  EXPECT_LE(took, 520u);
  // Pings at about 100, 200, 300 and 400 ticks make four before the drop at 450.
  EXPECT_GE(pings, 4); // pinged every 100 ticks, never answered
  EXPECT_EQ(printed_with("not heard for 450 ticks"), 1u);
}

} // namespace
