// ctest-labels: threads
// The socket provider over UDP on loopback: searches and advertisements,
// the tag-filtered receive, broadcasts to a port, the queue bounds, the
// address form and the readers of what other machines send.
#include "mosk/cmn/mem.h"
#include "mosk/pc/ipx.h"
#include "mosk/pc/thread.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;
const NetProviderOps &ops = IPX_provider.ops;

std::atomic<int> heard{0};
void on_heard(void *, const uint8_t *) { heard++; }

// Every test runs with an advertiser port of its own, on loopback.
struct NetEnv {
  NetEnv()
  {
    setenv("TAVO2000_NET_ADVERTISER", std::to_string(tavotest::free_udp_port()).c_str(), 1);
    setenv("TAVO2000_NET_ADDRESS", "127.0.0.1", 1);
    unsetenv("TAVO2000_NET_BROADCAST");
  }
};

bool wait_pending(IpxSocket *s, int n, int ms = 2000)
{
  for (int i = 0; i < ms && ops.pending(s) < n; i++)
    THREAD_sleep(1);
  return ops.pending(s) >= n;
}

// A raw socket on the advertiser port that answers one query with an
// advertisement of its own.
struct FakeAdvertiser {
  int fd = -1;
  explicit FakeAdvertiser()
  {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(uint16_t(IPX_advertiserport()));
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0);
  }
  ~FakeAdvertiser() { ::close(fd); }
  // Waits for a query and answers it with an advertisement of ident for a
  // game at port (its address bytes naming another machine).
  bool answer(const char *ident, uint16_t port)
  {
    pollfd p = {fd, POLLIN, 0};
    while (::poll(&p, 1, 2000) > 0) {
      uint8_t buf[300];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fl);
      if (!IPX_isquery(buf, int(n)))
        continue;
      uint8_t host[IPX_ADDRESS], ad[IPX_ADVERT];
      IPX_makeaddress(host, 0x0A000001u, port); // 10.0.0.1: must not be used
      IPX_buildadvert(ad, ident, host, IPX_UP);
      return ::sendto(fd, ad, sizeof ad, 0, reinterpret_cast<sockaddr *>(&from), fl) == IPX_ADVERT;
    }
    return false;
  }
};

TEST(IpxProvider, TwoHostsOfOneGameGiveTwoWAndAnotherGameIsConsumed)
{
  NetEnv env;
  IpxSocket *host1 = ops.create(0, &heard, on_heard);
  IpxSocket *host2 = ops.create(0, &heard, on_heard);
  IpxSocket *seeker = ops.create(0, &heard, on_heard);
  ASSERT_TRUE(host1 && host2 && seeker);
  ASSERT_EQ(ops.advertise(host1, "ZKGAME:test"), 1);
  EXPECT_EQ(IPX_advertising(), 1);
  {
    FakeAdvertiser other;
    std::thread t([&] { EXPECT_TRUE(other.answer("ZKGAME:test", uint16_t(ops.port(host2)))); });
    ASSERT_EQ(ops.search(seeker, "ZKGAME:test"), 1);
    t.join();
  }
  ASSERT_TRUE(wait_pending(host1, 1));
  ASSERT_TRUE(wait_pending(host2, 1));
  for (IpxSocket *h : {host1, host2}) {
    uint8_t from[IPX_ADDRESS] = {}, tag = 0;
    char text[64] = {};
    int n = ops.receive(h, from, &tag, text, sizeof text);
    EXPECT_EQ(tag, 'w');
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(text, "ZKGAME:test");
    uint8_t own[IPX_ADDRESS];
    ops.ownaddress(seeker, own);
    EXPECT_TRUE(IPX_equal(from, own));
  }
  EXPECT_EQ(ops.pending(seeker), 0); // advertisements are consumed by the search

  // An advertisement of another game: consumed, no 'w'.
  ops.stopadvertise(host1);
  EXPECT_EQ(IPX_advertising(), 0);
  IpxCounts before = IPX_counts(seeker);
  {
    FakeAdvertiser other;
    std::thread t([&] { EXPECT_TRUE(other.answer("ZKGAME:another", uint16_t(ops.port(host2)))); });
    ASSERT_EQ(ops.search(seeker, "ZKGAME:test"), 1);
    t.join();
  }
  for (int i = 0; i < 2000 && IPX_counts(seeker).received == before.received; i++)
    THREAD_sleep(1);
  THREAD_sleep(50);
  EXPECT_EQ(IPX_counts(seeker).received, before.received + 1);
  EXPECT_EQ(IPX_counts(seeker).sent, before.sent + 1); // the query only
  EXPECT_EQ(ops.pending(seeker), 0);
  EXPECT_EQ(ops.pending(host2), 0);
  for (IpxSocket *s : {host1, host2, seeker})
    ops.close(s);
}

TEST(IpxProvider, ReceiveByTagPassesOverOtherSendersOfThatTag)
{
  NetEnv env;
  IpxSocket *r = ops.create(0, &heard, on_heard);
  IpxSocket *a = ops.create(0, &heard, on_heard);
  IpxSocket *b = ops.create(0, &heard, on_heard);
  ASSERT_TRUE(r && a && b);
  uint8_t to[IPX_ADDRESS], aa[IPX_ADDRESS], ba[IPX_ADDRESS];
  ops.ownaddress(r, to);
  ops.ownaddress(a, aa);
  ops.ownaddress(b, ba);
  // Oldest first: a '=' 1, b '=' 2, a 'x' 3, b '=' 4.
  struct {
    IpxSocket *from;
    uint8_t tag;
    char n;
  } sends[] = {{a, '=', '1'}, {b, '=', '2'}, {a, 'x', '3'}, {b, '=', '4'}};
  int k = 0;
  for (auto &s : sends) {
    ASSERT_EQ(ops.send(s.from, to, s.tag, &s.n, 1), 1);
    ASSERT_TRUE(wait_pending(r, ++k));
  }
  uint8_t from[IPX_ADDRESS];
  char got = 0;
  // Newest first: b's '=' 4 is passed over, a's 'x' 3 is taken.
  std::memcpy(from, aa, IPX_ADDRESS);
  uint8_t tag = '=';
  EXPECT_EQ(ops.receive(r, from, &tag, &got, 1), 1);
  EXPECT_EQ(tag, 'x');
  EXPECT_EQ(got, '3');
  std::memcpy(from, aa, IPX_ADDRESS);
  tag = '=';
  EXPECT_EQ(ops.receive(r, from, &tag, &got, 1), 1);
  EXPECT_EQ(tag, '=');
  EXPECT_EQ(got, '1');
  EXPECT_TRUE(IPX_equal(from, aa));
  std::memcpy(from, aa, IPX_ADDRESS);
  tag = '=';
  EXPECT_EQ(ops.receive(r, from, &tag, &got, 1), 0);
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(ops.pending(r), 2);
  // The flush of one sender's tag leaves the queue empty.
  EXPECT_EQ(ops.flush(r, ba, '='), 1);
  EXPECT_EQ(ops.pending(r), 0);
  IpxCounts c = IPX_counts(r);
  EXPECT_EQ(c.received, 4u);
  EXPECT_EQ(c.bytesreceived, 8u);
  EXPECT_EQ(IPX_counts(a).sent, 2u);
  for (IpxSocket *s : {r, a, b})
    ops.close(s);
}

TEST(IpxProvider, NullAddressReachesEverySocketOfThePortAndAFullQueueDropsTheOldest)
{
  NetEnv env;
  int port = tavotest::free_udp_port();
  IpxSocket *s = ops.create(port, &heard, on_heard);
  IpxSocket *r1 = ops.create(port, &heard, on_heard);
  IpxSocket *r2 = ops.create(port, &heard, on_heard);
  IpxSocket *elsewhere = ops.create(0, &heard, on_heard);
  ASSERT_TRUE(s && r1 && r2 && elsewhere);
  EXPECT_EQ(ops.send(s, nullptr, '<', "hi", 2), 2);
  EXPECT_TRUE(wait_pending(r1, 1));
  EXPECT_TRUE(wait_pending(r2, 1));
  THREAD_sleep(20);
  EXPECT_EQ(ops.pending(elsewhere), 0);

  // Nine datagrams into eight records: the oldest unread gives way.
  uint8_t to[IPX_ADDRESS];
  ops.ownaddress(elsewhere, to);
  for (char i = 0; i < 9; i++) {
    while (!ops.cansend(r1))
      THREAD_sleep(1);
    ops.send(r1, to, 'n', &i, 1);
    for (int w = 0; w < 2000 && IPX_counts(elsewhere).received < uint64_t(i + 1); w++)
      THREAD_sleep(1);
  }
  EXPECT_EQ(ops.pending(elsewhere), IPX_RECORDS);
  EXPECT_EQ(IPX_counts(elsewhere).overrun, 1u);
  uint8_t from[IPX_ADDRESS], tag = 0;
  char got = -1, last = -1;
  while (ops.receive(elsewhere, from, &tag, &got, 1) == 1) {
    last = got;
    tag = 0;
  }
  EXPECT_EQ(last, 1); // 0 was dropped; the oldest left is 1
  // Tag 0 is not sent.
  EXPECT_EQ(ops.send(r1, to, 0, "x", 1), 0);
  for (IpxSocket *x : {s, r1, r2, elsewhere})
    ops.close(x);
}

TEST(IpxProvider, SocketsOnAnyPortNeverShareOne)
{
  // Sharing a port was allowed for every socket once, and among a few
  // hundred ephemeral ones two came out with the same port (one address
  // for two players).
  NetEnv env;
  std::vector<IpxSocket *> probes;
  std::set<int> ports;
  for (int i = 0; i < 400; i++) {
    IpxSocket *p = ops.create(0, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << i;
    probes.push_back(p);
    ports.insert(ops.port(p));
  }
  EXPECT_EQ(ports.size(), probes.size());
  for (IpxSocket *p : probes)
    ops.close(p);
}

TEST(IpxProvider, AddressesCompareFamilyPortAndAddress)
{
  uint8_t a[IPX_ADDRESS], b[IPX_ADDRESS], c[IPX_ADDRESS];
  IPX_makeaddress(a, 0x7F000001u, 5000);
  IPX_makeaddress(b, 0x7F000001u, 5001);
  IPX_makeaddress(c, 0x7F000002u, 5000);
  EXPECT_FALSE(IPX_equal(a, b)); // two processes on one machine are two peers
  EXPECT_FALSE(IPX_equal(a, c));
  std::memcpy(b, a, IPX_ADDRESS);
  b[12] = 9; // padding
  b[19] = 9;
  EXPECT_TRUE(IPX_equal(a, b));
  char text[64];
  int port = 0;
  ops.formataddress(nullptr, a, text, &port);
  EXPECT_STREQ(text, "127.0.0.1:5000");
  EXPECT_EQ(port, 5000);
  struct {
    const char *text;
    int port;
    int ok;
    uint16_t want;
  } cases[] = {{"127.0.0.1:5000", 7, 1, 5000}, {"127.0.0.1", 7, 1, 7}, {"127.0.0", 7, 0, 0},
               {"127.0.0.1:0", 7, 0, 0},       {"127.0.0.1:70000", 7, 0, 0}, {"x", 7, 0, 0}};
  for (auto &k : cases) {
    uint8_t out[IPX_ADDRESS];
    EXPECT_EQ(ops.parseaddress(nullptr, k.text, out, k.port), k.ok) << k.text;
    if (k.ok) {
      EXPECT_EQ(IPX_addressport(out), k.want) << k.text;
    }
  }
}

TEST(IpxProvider, ReadersOfQueriesAndAdvertisements)
{
  const uint8_t q1[] = {0, 1, 0x08, 0xBE}, q2[] = {0, 1, 0xFF, 0xFF}, q3[] = {0, 1, 0x08, 0xBF},
                q4[] = {0, 2, 0x08, 0xBE};
  EXPECT_TRUE(IPX_isquery(q1, 4));
  EXPECT_TRUE(IPX_isquery(q2, 4));
  EXPECT_FALSE(IPX_isquery(q3, 4));
  EXPECT_FALSE(IPX_isquery(q4, 4));
  EXPECT_FALSE(IPX_isquery(q1, 3));

  uint8_t sender[IPX_ADDRESS], host[IPX_ADDRESS], ad[2 + 2 * 64] = {};
  IPX_makeaddress(sender, 0x7F000005u, 1106);
  IPX_makeaddress(host, 0xC0A80001u, 4321);
  IPX_buildadvert(ad, "ZKGAME:a", host, IPX_UP);
  std::memcpy(ad + 66, ad + 2, 64); // a second entry, of another game
  std::memcpy(ad + 66 + 2, "ZKGAME:b", 9);
  uint8_t t[4][IPX_ADDRESS];
  ASSERT_EQ(IPX_readadvert(ad, sizeof ad, "ZKGAME:a", sender, t, 4), 1);
  EXPECT_EQ(IPX_addressip(t[0]), 0x7F000005u); // the sender's machine, not the entry's
  EXPECT_EQ(IPX_addressport(t[0]), 4321);
  EXPECT_EQ(IPX_readadvert(ad, sizeof ad, "ZKGAME:b", sender, t, 4), 1);
  EXPECT_EQ(IPX_readadvert(ad, sizeof ad, "ZKGAME:c", sender, t, 4), 0);
  EXPECT_EQ(IPX_readadvert(ad, 65, "ZKGAME:a", sender, t, 4), 0); // an entry cut short
  EXPECT_EQ(IPX_readadvert(q1, 4, "ZKGAME:a", sender, t, 4), -1); // not an advertisement
  EXPECT_EQ(IPX_readadvert(ad, 1, "ZKGAME:a", sender, t, 4), -1);
}

} // namespace
