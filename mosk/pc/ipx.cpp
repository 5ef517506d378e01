// The network game's socket provider over UDP.
#include "mosk/pc/ipx.h"

#include "host/host_settings.h"
#include "host/host_sys.h"
#include "mosk/cmn/list.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/thread.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries tagged game messages over UDP and lets games find each other by name. Each socket with
// an owner has a receive and a send thread, which trade fixed records with the caller through four
// lists: a record goes from a free list to a queue and back, so nothing is allocated per message.
// Separately, one advertiser thread per program broadcasts the game's name and answers queries; a
// searching socket's receive thread matches such adverts and replies to the game with a 'w'
// message. Closing must wait for the threads, as they use the socket's memory and descriptors.
struct Record {
  Record *next;
  uint8_t address[IPX_ADDRESS];
  int32_t broadcast;
  int32_t length; // tag included
  // The tag byte comes first, then the payload.
  uint8_t data[IPX_DATAGRAM];
};

} // namespace

struct IpxSocket {
  // Handed to the callbacks; null makes the socket a probe, which has no threads.
  void *owner;
  uint8_t own[IPX_ADDRESS];
  int fd;
  int stopfd; // wakes the receive thread for the close
  int wakefd; // the send thread's wake event
  IpxReceiveFn onreceive;
  // Atomic because op_setdrained may change it while the send thread runs.
  std::atomic<IpxDrainedFn> ondrained;
  // running is the request to go on; the other two are set and cleared by the threads themselves
  // to report that they have started and finished.
  std::atomic<int> running, rxrunning, txrunning;
  uint16_t port;
  // Guards searchkey, which callers write and the receive thread reads.
  SyncLock *keylock;
  char searchkey[IPX_IDENT + 1];
  // Both queues take new records at the head, so the oldest is at the tail.
  SyncList freerx, rxqueue, freetx, txqueue;
  Record rx[IPX_RECORDS], tx[IPX_RECORDS];
  // dropped counts datagrams that arrived but weren't usable; overrun counts arrivals that found
  // no free record.
  std::atomic<uint64_t> sent, received, bytessent, bytesreceived, dropped, overrun;
  ThreadRec rxthread, txthread;
};

namespace {

// ---- settings ----

bool setting(const char *env, const char *name, char *buf, size_t size)
{
  // The environment wins over the settings file; a variable that is set but empty is passed over.
  if (const char *e = HOST_getenv(env); e && *e) {
    std::snprintf(buf, size, "%s", e);
    return true;
  }
  return HOST_settingsread(name, buf, size) && *buf;
}

// Read when a socket is made (reading the settings file is slow, and the
// threads need the values for every datagram).
std::atomic<uint32_t> cached_broadcast{0x7FFFFFFFu};
std::atomic<int> cached_advertiser{IPX_ADVERTISER};

uint32_t read_broadcast_ip()
{
  char buf[64];
  in_addr a{};
  if (setting("TAVO2000_NET_BROADCAST", "network_broadcast", buf, sizeof buf) && inet_pton(AF_INET, buf, &a) == 1)
    return ntohl(a.s_addr);
  return 0x7FFFFFFFu; // 127.255.255.255
}

int read_advertiser_port()
{
  char buf[32];
  if (setting("TAVO2000_NET_ADVERTISER", "network_advertiser", buf, sizeof buf)) {
    // Text that isn't a number gives 0, which fails the range test like 70000 does, so the default
    // port is used.
    int p = std::atoi(buf);
    if (p > 0 && p < 65536)
      return p;
  }
  return IPX_ADVERTISER;
}

uint32_t broadcast_ip() { return cached_broadcast.load(); }
int advertiser_port() { return cached_advertiser.load(); }

void read_settings()
{
  cached_broadcast.store(read_broadcast_ip());
  cached_advertiser.store(read_advertiser_port());
}

// "a.b.c.d" or "a.b.c.d:port"; port stays as it is without one.
bool read_address_text(const char *text, uint32_t *ip, int *port)
{
  // Works on a copy, because the colon is overwritten to split address from port.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", text);
  char *colon = std::strchr(buf, ':');
  if (colon) {
    *colon = 0;
    char *end = nullptr;
    long p = std::strtol(colon + 1, &end, 10);
    if (!end || *end || p <= 0 || p > 65535)
      return false;
    *port = int(p);
  }
  in_addr a{};
  if (inet_pton(AF_INET, buf, &a) != 1)
    return false;
  *ip = ntohl(a.s_addr);
  return true;
}

void to_sockaddr(const uint8_t *address, sockaddr_in *sin)
{
  std::memset(sin, 0, sizeof *sin);
  sin->sin_family = AF_INET;
  // Port and address are stored in network byte order already, so they are copied without
  // conversion.
  std::memcpy(&sin->sin_port, address + 2, 2);
  std::memcpy(&sin->sin_addr, address + 4, 4);
}

int send_to(int fd, const void *data, size_t length, const uint8_t *address)
{
  sockaddr_in sin;
  to_sockaddr(address, &sin);
  LOCK_enter(LOCK_global());
  ssize_t n = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
  LOCK_leave(LOCK_global());
  return n == ssize_t(length);
}

// Adds to an event counter. Several wakes before a read merge into one, which is enough since the
// woken thread looks at its state again.
void wake(int fd)
{
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

// Reading sets the counter back to zero; without it the next poll would return at once, again and
// again.
void drain(int fd)
{
  uint64_t v;
  [[maybe_unused]] ssize_t n = ::read(fd, &v, sizeof v);
}

int open_udp(int port, bool reuse)
{
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  int on = 1;
  // Without this option the system refuses to send to a broadcast address.
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (reuse)
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Receivers of broadcasts bind every address: one bound to 127.0.0.1
  // gets none.
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(uint16_t(port));
  sin.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// ---- the advertiser (one per program) ----

struct Advertiser {
  std::atomic<int> running{0};
  // Starts at 1, as no thread exists yet.
  std::atomic<int> stopped{1};
  // Doubles as the sign that an advertiser exists: -1 when there is none.
  int fd = -1;
  int stopfd = -1;
  IpxSocket *owner = nullptr;
  uint8_t advert[IPX_ADVERT] = {};
  ThreadRec thread{};
};
Advertiser adv;

SyncLock *adv_lock()
{
  static SyncLock *const lock = LOCK_create();
  return lock;
}

void advertiser_main(void *)
{
  // Set by the thread itself, since advertiser_start waits for it before reporting success.
  adv.running.store(1);
  uint8_t broadcast[IPX_ADDRESS];
  IPX_makeaddress(broadcast, broadcast_ip(), uint16_t(advertiser_port()));
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now() + std::chrono::milliseconds(4);
  bool broadcasted = false;
  while (adv.running.load()) {
    // Time left until the next broadcast; once it has passed the value is negative and poll gets
    // 0, so it doesn't wait.
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count());
    pollfd p[2] = {{adv.fd, POLLIN, 0}, {adv.stopfd, POLLIN, 0}};
    int r = ::poll(p, 2, ms < 0 ? 0 : ms);
    if (r < 0 && errno != EINTR)
      break;
    if (!adv.running.load() || (p[1].revents & POLLIN))
      break;
    if (r > 0 && (p[0].revents & POLLIN)) {
      uint8_t buf[IPX_DATAGRAM];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = ::recvfrom(adv.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fl);
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        break;
      // A query is answered to its sender alone, without moving the time of the next broadcast.
      if (n > 0 && fl == sizeof from && IPX_isquery(buf, int(n))) {
        uint8_t to[IPX_ADDRESS];
        IPX_makeaddress(to, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        send_to(adv.fd, adv.advert, IPX_ADVERT, to);
      }
    }
    if (Clock::now() >= next) {
      send_to(adv.fd, adv.advert, IPX_ADVERT, broadcast);
      broadcasted = true;
      next = Clock::now() + std::chrono::milliseconds(60000);
    }
  }
  // The game is reported as going down only if it was broadcast before; the state word at bytes 64
  // and 65 is all that changes.
  if (broadcasted) {
    adv.advert[64] = 0;
    adv.advert[65] = IPX_GOINGDOWN;
    send_to(adv.fd, adv.advert, IPX_ADVERT, broadcast);
  }
  adv.running.store(0);
  adv.stopped.store(1);
}

// only: stop it only when it advertises that socket's game.
int advertiser_stop(IpxSocket *only)
{
  LOCK_enter(adv_lock());
  if (adv.fd >= 0 && (!only || adv.owner == only)) {
    adv.running.store(0);
    wake(adv.stopfd);
    // The descriptors are closed only after the thread has ended, so it can't use a number that
    // was given out again. The caller must not hold the global lock, as the thread may need it for
    // its last send.
    while (!adv.stopped.load() || !THREAD_hasended(&adv.thread))
      THREAD_sleep(1);
    ::close(adv.fd);
    ::close(adv.stopfd);
    adv.fd = -1;
    adv.stopfd = -1;
    adv.owner = nullptr;
  }
  LOCK_leave(adv_lock());
  return 1;
}

int advertiser_start(IpxSocket *s, const char *ident)
{
  LOCK_enter(adv_lock());
  // A running advertiser is left as it is, whatever socket or name was passed, and this counts as
  // success.
  if (adv.fd >= 0) {
    LOCK_leave(adv_lock());
    return 1;
  }
  int fd = open_udp(advertiser_port(), true);
  int stopfd = fd >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (fd < 0 || stopfd < 0) {
    PRINT_printf(PRINT_CH_CONNECTION, "network: the game advertiser cannot use port %d (%s)\n",
                 advertiser_port(), std::strerror(errno));
    if (fd >= 0)
      ::close(fd);
    LOCK_leave(adv_lock());
    return 0;
  }
  adv.fd = fd;
  adv.stopfd = stopfd;
  adv.owner = s;
  IPX_buildadvert(adv.advert, ident, s->own, IPX_UP);
  // Cleared before the thread exists; otherwise the wait below could take the old value for a
  // thread that had already ended.
  adv.stopped.store(0);
  LOCK_enter(LOCK_global());
  bool ok = THREAD_createwith(advertiser_main, nullptr, 0, THREAD_ABOVENORMAL, -1, &adv.thread) != nullptr;
  LOCK_leave(LOCK_global());
  if (!ok) {
    ::close(fd);
    ::close(stopfd);
    adv.fd = adv.stopfd = -1;
    adv.stopped.store(1);
    LOCK_leave(adv_lock());
    return 0;
  }
  // Ends on either flag, so a thread that starts and fails at once doesn't leave this waiting.
  while (!adv.running.load() && !adv.stopped.load())
    THREAD_sleep(1);
  int r = adv.running.load() ? 1 : 0;
  LOCK_leave(adv_lock());
  return r;
}

// ---- the socket object's threads ----

void receive_main(void *arg)
{
  auto *s = static_cast<IpxSocket *>(arg);
  s->rxrunning.store(1);
  while (s->running.load()) {
    pollfd p[2] = {{s->fd, POLLIN, 0}, {s->stopfd, POLLIN, 0}};
    // Waits without a time limit, so closing depends on stopfd to wake it.
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (!s->running.load() || (p[1].revents & POLLIN))
      break;
    if (!(p[0].revents & POLLIN))
      continue;
    auto *rec = static_cast<Record *>(LIST_pophead(&s->freerx));
    if (!rec) {
      rec = static_cast<Record *>(LIST_poptail(&s->rxqueue)); // the oldest unread gives way
      s->overrun++;
    }
    // No record is free or queued when callers hold them all; the datagram stays with the system
    // until a later turn.
    if (!rec)
      continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    // Poll can report a datagram that the system then discards, so the read must not block.
    ssize_t n = ::recvfrom(s->fd, rec->data, IPX_DATAGRAM, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fl);
    bool good = n > 0 && fl == sizeof from && from.sin_family == AF_INET;
    if (good) {
      s->received++;
      s->bytesreceived += uint64_t(n);
      IPX_makeaddress(rec->address, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    }
    if (good && ntohs(from.sin_port) == advertiser_port()) {
      char key[IPX_IDENT + 1];
      LOCK_enter(s->keylock);
      // Copied under the lock, so op_search or op_stopsearch can't change the name during the
      // matching.
      std::memcpy(key, s->searchkey, sizeof key);
      LOCK_leave(s->keylock);
      if (key[0]) {
        uint8_t targets[4][IPX_ADDRESS];
        int k = IPX_readadvert(rec->data, int(n), key, rec->address, targets, 4);
        // -1 means it wasn't an advert, and the datagram is handled below like any other; 0 or
        // more means it was one and has been used up.
        if (k >= 0) {
          for (int i = 0; i < k; i++)
            IPX_provider.ops.send(s, targets[i], 'w', key, int(std::strlen(key)) + 1);
          LIST_pushhead(&s->freerx, rec);
          continue;
        }
      }
    }
    // Game messages never have tag 0, as op_send refuses it. Queries and adverts start with a zero
    // byte, so those that reach this point are dropped.
    if (!good || rec->data[0] == 0) {
      if (n > 0)
        s->dropped++;
      LIST_pushhead(&s->freerx, rec);
      continue;
    }
    rec->length = int32_t(n);
    rec->broadcast = 0;
    LIST_pushhead(&s->rxqueue, rec); // newest first
    // Runs on the receive thread, after the record is queued, so the callback can already fetch
    // the message.
    if (s->onreceive)
      s->onreceive(s->owner, rec->address);
  }
  s->rxrunning.store(0);
}

void send_main(void *arg)
{
  auto *s = static_cast<IpxSocket *>(arg);
  s->txrunning.store(1);
  uint8_t broadcast[IPX_ADDRESS];
  // Broadcasts go to this socket's own port, with the address that was read when the socket was
  // made.
  IPX_makeaddress(broadcast, broadcast_ip(), s->port);
  while (s->running.load()) {
    IpxDrainedFn drained = s->ondrained.load();
    if (drained && LIST_count(&s->txqueue) == 0)
      drained(s->owner);
    // Counted again because the drained callback may just have queued something.
    if (LIST_count(&s->txqueue) == 0) {
      // The queue is looked at again every 100 ms even without a wake.
      pollfd p = {s->wakefd, POLLIN, 0};
      ::poll(&p, 1, 100);
      drain(s->wakefd);
      continue;
    }
    while (auto *rec = static_cast<Record *>(LIST_poptail(&s->txqueue))) { // oldest first
      // A failed send isn't tried again: the record goes back to the free list either way and only
      // the counters differ.
      if (send_to(s->fd, rec->data, size_t(rec->length), rec->broadcast ? broadcast : rec->address)) {
        s->sent++;
        s->bytessent += uint64_t(rec->length);
      }
      LIST_pushhead(&s->freetx, rec);
    }
  }
  s->txrunning.store(0);
}

// ---- the operations ----

int op_startup() { return 8192; }
int op_cleanup() { return 1; }

void own_address(IpxSocket *s)
{
  uint32_t ip = 0;
  int port = s->port;
  char buf[64];
  if (setting("TAVO2000_NET_ADDRESS", "network_address", buf, sizeof buf) && !read_address_text(buf, &ip, &port)) {
    PRINT_printf(PRINT_CH_CONNECTION, "network: the address \"%s\" is not a.b.c.d or a.b.c.d:port\n", buf);
    // Both are reset because the parser may have stored the port before the address failed, as
    // with "bad:6000".
    ip = 0;
    port = s->port;
  }
  IPX_makeaddress(s->own, ip, uint16_t(port));
}

// Port 0 asks for any free port. A null owner makes a probe that has its lists but no threads, so
// what it queues isn't sent.
IpxSocket *op_create(int port, void *owner, IpxReceiveFn onreceive)
{
  if (port < 0 || port > 65535)
    return nullptr;
  read_settings();
  // Sockets of a fixed port share it (every game on the machine hears the
  // port's broadcasts); an ephemeral port must be this socket's alone: the
  // kernel hands a port already held by another shared socket to a second
  // one that asks for any port, and two players would have one address.
  int fd = open_udp(port, port != 0);
  if (fd < 0) {
    PRINT_printf(PRINT_CH_CONNECTION, "network: no datagram socket on port %d (%s)\n", port, std::strerror(errno));
    return nullptr;
  }
  sockaddr_in sin{};
  socklen_t sl = sizeof sin;
  // Needed for port 0, where only the system knows which port was given.
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &sl) != 0 || sl != sizeof sin) {
    ::close(fd);
    return nullptr;
  }
  void *block = MEM_alloc("IPXSOCK", int32_t(sizeof(IpxSocket)), 0);
  if (!block) {
    ::close(fd);
    return nullptr;
  }
  std::memset(block, 0, sizeof(IpxSocket));
  // Constructs the object in the allocated block; op_close must therefore call the destructor
  // itself before freeing it.
  auto *s = new (block) IpxSocket();
  s->owner = owner;
  s->fd = fd;
  s->stopfd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s->wakefd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s->onreceive = onreceive;
  s->port = ntohs(sin.sin_port);
  s->keylock = LOCK_create();
  own_address(s);
  LIST_init(&s->freerx, nullptr, 0);
  LIST_init(&s->rxqueue, nullptr, 0);
  LIST_init(&s->freetx, nullptr, 0);
  LIST_init(&s->txqueue, nullptr, 0);
  for (int i = 0; i < IPX_RECORDS; i++) {
    LIST_append(&s->freerx, &s->rx[i]);
    LIST_append(&s->freetx, &s->tx[i]);
  }
  if (!owner)
    return s; // a probe: no threads
  // Set before the threads start, since their loops end as soon as they see 0.
  s->running.store(1);
  LOCK_enter(LOCK_global());
  bool ok = THREAD_createwith(receive_main, s, 0, THREAD_HIGHEST, -1, &s->rxthread) &&
            THREAD_createwith(send_main, s, 0, THREAD_HIGHEST, -1, &s->txthread);
  LOCK_leave(LOCK_global());
  while (ok && (!s->rxrunning.load() || !s->txrunning.load()))
    THREAD_sleep(1);
  if (!ok) {
    // Also handles the case where only the first thread was created: the close stops it and skips
    // the missing one by its null handle.
    IPX_provider.ops.close(s);
    return nullptr;
  }
  return s;
}

int op_close(IpxSocket *s)
{
  if (!s)
    return 0;
  if (s->owner)
    advertiser_stop(s); // a probe never advertises (and is closed under the global lock)
  // What is queued still goes out (a leaver's 'b' comes just before the
  // close), for at most 100 ms.
  for (int i = 0; i < 100 && s->txrunning.load() && LIST_count(&s->txqueue) > 0; i++)
    THREAD_sleep(1);
  // Cleared before the wakes, so a woken thread finds the new value and leaves its loop.
  s->running.store(0);
  wake(s->stopfd);
  wake(s->wakefd);
  while (s->rxrunning.load() || s->txrunning.load())
    THREAD_sleep(1);
  // A cleared running flag doesn't yet mean the thread is gone, and its record lies in the block
  // freed below.
  if (s->rxthread.handle)
    while (!THREAD_hasended(&s->rxthread))
      THREAD_sleep(1);
  if (s->txthread.handle)
    while (!THREAD_hasended(&s->txthread))
      THREAD_sleep(1);
  ::close(s->fd);
  ::close(s->stopfd);
  ::close(s->wakefd);
  LIST_destroy(&s->freerx);
  LIST_destroy(&s->rxqueue);
  LIST_destroy(&s->freetx);
  LIST_destroy(&s->txqueue);
  LOCK_destroy(s->keylock);
  s->~IpxSocket();
  MEM_free(s);
  return 1;
}

int op_port(IpxSocket *s) { return s ? s->port : 0; }
int op_advertise(IpxSocket *s, const char *ident) { return s && ident ? advertiser_start(s, ident) : 0; }
// Stops the advertiser whichever socket started it, unlike op_close, which stops only its own.
int op_stopadvertise(IpxSocket *) { return advertiser_stop(nullptr); }

int op_search(IpxSocket *s, const char *ident)
{
  if (!s || !ident)
    return 0;
  // The name is set before the query goes out, so an answer that comes at once is already matched.
  LOCK_enter(s->keylock);
  std::snprintf(s->searchkey, sizeof s->searchkey, "%s", ident);
  LOCK_leave(s->keylock);
  uint8_t query[IPX_QUERY] = {0, 1, uint8_t(IPX_SERVICE >> 8), uint8_t(IPX_SERVICE & 0xFF)};
  uint8_t to[IPX_ADDRESS];
  IPX_makeaddress(to, broadcast_ip(), uint16_t(advertiser_port()));
  if (!send_to(s->fd, query, sizeof query, to))
    return 0;
  s->sent++;
  s->bytessent += sizeof query;
  return 1;
}

int op_stopsearch(IpxSocket *s)
{
  if (!s)
    return 0;
  LOCK_enter(s->keylock);
  // With an empty name the receive thread no longer looks into adverts.
  s->searchkey[0] = 0;
  LOCK_leave(s->keylock);
  return 1;
}

int op_parseaddress(IpxSocket *, const char *text, uint8_t *address, int port)
{
  std::memset(address, 0, IPX_ADDRESS);
  uint32_t ip = 0;
  if (!text || !read_address_text(text, &ip, &port) || port < 0 || port > 65535)
    return 0;
  IPX_makeaddress(address, ip, uint16_t(port));
  return 1;
}

int op_formataddress(IpxSocket *, const uint8_t *address, char *text, int *port)
{
  uint32_t ip = IPX_addressip(address);
  int p = IPX_addressport(address);
  std::sprintf(text, "%u.%u.%u.%u:%d", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, p);
  if (port)
    *port = p;
  return 1;
}

int op_compare(IpxSocket *, const uint8_t *a, const uint8_t *b) { return IPX_equal(a, b); }

int op_ownaddress(IpxSocket *s, uint8_t *out)
{
  if (!s)
    return 0;
  std::memcpy(out, s->own, IPX_ADDRESS);
  return 1;
}

// True only when nothing is waiting to go out, which is stricter than op_send, which needs just a
// free record.
int op_cansend(IpxSocket *s) { return s && LIST_count(&s->txqueue) == 0 ? 1 : 0; }
int op_pending(IpxSocket *s) { return s ? LIST_count(&s->rxqueue) : 0; }

int op_send(IpxSocket *s, const uint8_t *address, uint8_t tag, const void *data, int length)
{
  // Tag 0 is refused because receivers drop messages that start with it.
  if (!s || tag == 0 || length < 0 || length > IPX_PAYLOAD || (length > 0 && !data))
    return 0;
  auto *rec = static_cast<Record *>(LIST_pophead(&s->freetx));
  if (!rec)
    return 0;
  rec->data[0] = tag;
  if (length > 0)
    std::memcpy(rec->data + 1, data, size_t(length));
  rec->length = length + 1;
  // A null address means broadcast; the send thread puts in the real address.
  rec->broadcast = address ? 0 : 1;
  if (address)
    std::memcpy(rec->address, address, IPX_ADDRESS);
  LIST_pushhead(&s->txqueue, rec); // newest first; the thread sends the oldest first
  wake(s->wakefd);
  // An empty payload returns 1, as 0 is kept for failure. Success means queued, not sent.
  return length > 0 ? length : 1;
}

struct Want {
  const uint8_t *address;
  uint8_t tag;
  bool all; // flush without an address
};

int matches_receive(void *item, uintptr_t arg)
{
  auto *r = static_cast<Record *>(item);
  auto *w = reinterpret_cast<const Want *>(arg);
  // A record with another tag is taken from any sender; just those with the given tag must also
  // come from the given address.
  if (r->data[0] != w->tag)
    return 1;
  return IPX_equal(r->address, w->address);
}

int matches_flush(void *item, uintptr_t arg)
{
  auto *r = static_cast<Record *>(item);
  auto *w = reinterpret_cast<const Want *>(arg);
  return r->data[0] == w->tag && (w->all || IPX_equal(r->address, w->address));
}

int op_receive(IpxSocket *s, uint8_t *address, uint8_t *tag, void *buffer, int max)
{
  if (!s)
    return 0;
  Want w{address, *tag, false};
  auto *r = static_cast<Record *>(LIST_extract(&s->rxqueue, matches_receive, reinterpret_cast<uintptr_t>(&w)));
  // A zero tag marks "nothing found", since a message with an empty payload also returns 0 but
  // keeps its tag.
  if (!r) {
    *tag = 0;
    return 0;
  }
  std::memcpy(address, r->address, IPX_ADDRESS);
  *tag = r->data[0];
  int n = r->length - 1;
  // A payload longer than the buffer is cut and the rest is lost, as the record goes back to the
  // free list.
  if (n > max)
    n = max;
  if (n > 0)
    std::memcpy(buffer, r->data + 1, size_t(n));
  LIST_pushhead(&s->freerx, r);
  return n;
}

int op_flush(IpxSocket *s, const uint8_t *address, uint8_t tag)
{
  if (!s)
    return 0;
  // Without an address the tag alone decides, so messages from all senders go.
  Want w{address, tag, address == nullptr};
  while (auto *r = static_cast<Record *>(LIST_extract(&s->rxqueue, matches_flush, reinterpret_cast<uintptr_t>(&w))))
    LIST_pushhead(&s->freerx, r);
  return 1;
}

int op_setdrained(IpxSocket *s, IpxDrainedFn fn)
{
  if (!s)
    return 0;
  s->ondrained.store(fn);
  // Wakes the send thread so that a new callback is tried at once instead of after up to 100 ms.
  wake(s->wakefd);
  return 1;
}

// High byte first, as in network order: 00 02 reads as 2.
uint16_t get16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

} // namespace

// Our own provider identifier (the internet form's).
const NetProvider IPX_provider = {
    "UDP",
    {0x7a, 0x4b, 0x75, 0x64, 0x70, 0x31, 0x2e, 0x00, 0x9c, 0x21, 0x5e, 0x40, 0x11, 0xd3, 0x8a, 0x6f},
    {op_startup, op_cleanup, op_create, op_close, op_port, op_advertise, op_stopadvertise, op_search,
     op_stopsearch, op_parseaddress, op_formataddress, op_compare, op_ownaddress, op_cansend, op_pending, op_send,
     op_receive, op_flush, op_setdrained}};

IpxCounts IPX_counts(IpxSocket *s)
{
  IpxCounts c{};
  // The counters are read one after another while the threads run, so they may not belong to the
  // same moment.
  if (s)
    c = {s->sent.load(), s->received.load(), s->bytessent.load(), s->bytesreceived.load(), s->dropped.load(),
         s->overrun.load()};
  return c;
}

int IPX_equal(const uint8_t *a, const uint8_t *b)
{
  // Family, port and address; the padding is not compared.
  return a && b && std::memcmp(a, b, 8) == 0 ? 1 : 0;
}

void IPX_makeaddress(uint8_t *out, uint32_t ip, uint16_t port)
{
  std::memset(out, 0, IPX_ADDRESS);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr.s_addr = htonl(ip);
  std::memcpy(out, &sin, sizeof sin);
}

uint16_t IPX_addressport(const uint8_t *a) { return get16(a + 2); }
uint32_t IPX_addressip(const uint8_t *a)
{
  return uint32_t(a[4]) << 24 | uint32_t(a[5]) << 16 | uint32_t(a[6]) << 8 | a[7];
}

int IPX_isquery(const uint8_t *d, int n)
{
  // Type 1 asks for a service, and 0xFFFF stands for any service.
  return n == IPX_QUERY && get16(d) == 1 && (get16(d + 2) == IPX_SERVICE || get16(d + 2) == 0xFFFF) ? 1 : 0;
}

int IPX_readadvert(const uint8_t *d, int n, const char *key, const uint8_t *sender, uint8_t (*targets)[IPX_ADDRESS],
                   int max)
{
  // -1 says "not an advert", while 0 means an advert without a matching game.
  if (n < 2 || get16(d) != 2)
    return -1;
  int found = 0;
  // Entries of 64 bytes follow the two type bytes; an incomplete one at the end is ignored.
  for (int at = 2; at + 64 <= n; at += 64) {
    const uint8_t *e = d + at;
    if (get16(e) != IPX_SERVICE)
      continue;
    char ident[IPX_IDENT + 1];
    std::memcpy(ident, e + 2, IPX_IDENT);
    // A name that fills its field has no ending zero in the datagram, so one is added here.
    ident[IPX_IDENT] = 0;
    if (std::strncmp(ident, key, IPX_IDENT) != 0)
      continue;
    // Only to the advertiser's own machine, at the entry's port: an entry
    // naming another address would turn the search into a reflector.
    uint16_t port = get16(e + 2 + IPX_IDENT + 10);
    if (found < max && port != 0)
      IPX_makeaddress(targets[found++], IPX_addressip(sender), port);
  }
  return found;
}

void IPX_buildadvert(uint8_t *out, const char *ident, const uint8_t *host, int state)
{
  std::memset(out, 0, IPX_ADVERT);
  out[1] = 2;
  out[2] = uint8_t(IPX_SERVICE >> 8);
  out[3] = uint8_t(IPX_SERVICE & 0xFF);
  // Pads a short name with zeros and cuts a long one at the field's size, leaving it without an
  // ending zero.
  std::strncpy(reinterpret_cast<char *>(out + 4), ident, IPX_IDENT);
  std::memcpy(out + 52, host + 4, 4); // IPv4 address, 6 zeros, the port
  std::memcpy(out + 62, host + 2, 2);
  out[64] = uint8_t(state >> 8);
  out[65] = uint8_t(state);
}

int IPX_advertiserport()
{
  // Reads the settings again, which also changes the values that running sockets and the
  // advertiser use from then on.
  read_settings();
  return advertiser_port();
}
int IPX_advertising() { return adv.running.load(); }
