// The game gathering.
#include "mosk/cmn/netgathr.h"

#include "mosk/cmn/list.h"
#include "mosk/cmn/llpacket.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/cmn/unrely.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Message sizes (payload after the tag).
enum {
  SIZE_R = 172,
  SIZE_D = 172,
  // Request number 4, host address 20, password 16 and player image 92 bytes make 132; the last 4
  // stay zero.
  SIZE_J = 136,
  // The first 24 bytes of the 'j' message echoed, then the result and the slot with 4 bytes each.
  SIZE_A = 32,
  SIZE_G = 28,
  // The 28 bytes of the 'g' request echoed, followed by the 92-byte player image.
  SIZE_P = 120,
  SIZE_Q = 28, // '?'
  SIZE_B = 24,
};

struct PlayerRec {
  NetPlayerImage image; // the address is the one the player's datagrams come from
  // Ticks left before the player counts as lost. Any message from the player refills it in handle,
  // and tick_one counts it down.
  int32_t countdown;
  int32_t slot;
};
static_assert(sizeof(PlayerRec) == NETGATHR_PLAYERSIZE);

// Slot i of players belongs to bit i of mask and to player number i + 1; the host is number 0 and
// has no record. The block is allocated with max - 1 records only, so no code may touch a slot
// above max - 2 or copy the struct as a whole.
struct Server {
  NetService *net;
  int32_t closed;
  char ident[IPX_IDENT];
  char password[16];
  NetJoinFn onjoin;
  uint32_t mask;
  NetDescription desc;
  int32_t max; // players including the host
  PlayerRec players[NETGATHR_MAXPLAYERS - 1];
};

// Lives on the stack of the waiting caller and is reachable through net->request, so it must be
// taken out under the lock before that caller returns. The callbacks tell the kinds apart: ongame
// for a search, onplayer for a player listing, neither for a join or a description request.
struct Request {
  uint32_t number;
  int32_t answer; // nonzero when answered; a join's result
  uint32_t mask;
  NetService *net;
  NetGameFn ongame;
  NetPlayerFn onplayer;
  NetDescription desc;
  uint8_t reply[IPX_ADDRESS]; // a join's answer: the host address
};

std::atomic<uint32_t> request_counter{0};
std::atomic<int> resend_interval{10};
// The first open starts the provider and the tick, and the last close stops them.
std::atomic<int> open_services{0};

// The fallback to 100 keeps time limits derived from the rate above zero while the timer has no
// rate set.
int rate()
{
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

// Writes the highest byte first on any machine, so 0x01020304 travels as 01 02 03 04; get32 reads
// it back the same way.
void put32(uint8_t *p, uint32_t v)
{
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void put16(uint8_t *p, uint16_t v)
{
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Holds the service's lock for a scope, so an early return or break still releases it. It keeps
// the lock pointer itself and does not look at net again on leaving.
struct Held {
  SyncLock *l;
  explicit Held(NetService *net) : l(net->lock) { LOCK_enter(l); }
  ~Held() { LOCK_leave(l); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
};

Server *server_of(NetService *net) { return static_cast<Server *>(net->server); }
Request *request_of(NetService *net) { return static_cast<Request *>(net->request); }
const NetProviderOps &prov(NetService *net) { return net->provider->ops; }

int send(NetService *net, const uint8_t *to, uint8_t tag, const void *data, int length)
{
  return net->handle ? prov(net).send(net->handle, to, tag, data, length) : 0;
}

// An address with address 0 means the machine it came from.
void fill_address(uint8_t *address, const uint8_t *sender)
{
  // Address 0 with port 5000 becomes the sender's address with port 5000. If the port is 0 too,
  // nothing is changed.
  if (IPX_addressip(address) == 0 && IPX_addressport(address) != 0)
    IPX_makeaddress(address, IPX_addressip(sender), IPX_addressport(address));
}

// The texts may arrive without a closing NUL, and the name is later printed as a string.
void terminate(NetPlayerImage *img)
{
  img->name[NET_NAME - 1] = 0;
  img->id[NET_PLAYERID - 1] = 0;
}

// Waits n ticks; on the main thread the periodic tasks are polled, and a
// negative result ends the wait early (false).
bool wait_ticks(int n)
{
  if (SYS_ismainthread())
    return SYNCTASK_pollfor(n) >= 0;
  CONN_waitticks(n);
  return true;
}

// The mask is tested first because the record of a player who left keeps its old address. The
// result is a slot, or -1.
int find_player(Server *sv, const uint8_t *address)
{
  for (int i = 0; i < sv->max - 1; i++)
    if ((sv->mask & (1u << i)) && IPX_equal(sv->players[i].image.address, address))
      return i;
  return -1;
}

// Offsets: number 0, host address 4, application identifier 24, name 40, bytes 72, words 76, longs
// 80, mask 108. Clearing the buffer first makes the gaps go out as zeros. read_description relies
// on the same offsets.
void build_description(NetService *net, Server *sv, uint32_t number, uint8_t *d)
{
  std::memset(d, 0, SIZE_D);
  put32(d, number);
  std::memcpy(d + 4, net->host, IPX_ADDRESS);
  put32(d + 24, net->app.a);
  put16(d + 28, net->app.b);
  put16(d + 30, net->app.c);
  std::memcpy(d + 32, net->app.d, 8);
  std::memcpy(d + 40, sv->desc.name, 32);
  std::memcpy(d + 72, sv->desc.bytes, 4);
  put16(d + 76, sv->desc.words[0]);
  put16(d + 78, sv->desc.words[1]);
  put32(d + 80, sv->desc.longs[0]);
  put32(d + 84, sv->desc.longs[1]);
  put32(d + 88, sv->desc.longs[2]);
  put32(d + 108, sv->mask);
}

void read_description(const uint8_t *d, NetDescription *out)
{
  std::memcpy(out->name, d + 40, 32);
  out->name[31] = 0;
  std::memcpy(out->bytes, d + 72, 4);
  // A word 0x0102 is sent as 01 02 and read back as 0x02.
  out->words[0] = uint16_t(d[77]); // only the low bytes travel back
  out->words[1] = uint16_t(d[79]);
  out->longs[0] = get32(d + 80);
  out->longs[1] = get32(d + 84);
  out->longs[2] = get32(d + 88);
}

int popcount(uint32_t m)
{
  int n = 0;
  // Each round clears the lowest set bit, so binary 1101 takes three rounds and gives 3.
  for (; m; m &= m - 1)
    n++;
  return n;
}

void drop(NetService *net, uint8_t tag, int length, const char *why)
{
  uint32_t n = ++net->dropped;
  PRINT_printf(PRINT_CH_CONNECTION, "network: gathering message '%c' of %d bytes dropped: %s (%u so far)\n",
               tag >= 32 && tag < 127 ? tag : '?', length, why, unsigned(n));
}

// The exact size check built on this is what lets handle read these messages at fixed offsets
// without further length tests.
int needed_size(uint8_t tag)
{
  switch (tag) {
  case 'r':
    return SIZE_R;
  case 'd':
    return SIZE_D;
  case 'j':
    return SIZE_J;
  case 'a':
    return SIZE_A;
  case 'g':
    return SIZE_G;
  case 'p':
    return SIZE_P;
  case '?':
    return SIZE_Q;
  case 'b':
    return SIZE_B;
  default:
    // Of these, 'w' tests its own length, '<' passes the length on, and the others handled read no
    // payload.
    return -1; // any length
  }
}

// One message, with the gathering's lock held.
void handle(NetService *net, const uint8_t *sender, uint8_t tag, const uint8_t *data, int length)
{
  int need = needed_size(tag);
  if (need >= 0 && length != need) {
    drop(net, tag, length, "wrong size");
    return;
  }
  Server *sv = server_of(net);
  Request *rq = request_of(net);
  // A host has a nonzero hostalive as well, so having no server is part of the test for being a
  // guest in someone's game.
  bool joined = !sv && net->hostalive.load() != 0;
  bool fromhost = IPX_equal(sender, net->host) != 0;
  if (sv) {
    int p = find_player(sv, sender);
    if (p >= 0)
      sv->players[p].countdown = NETGATHR_TIMEOUT; // every message from a player
  }
  switch (tag) {
  case 'w': {
    if (!sv || sv->closed || length < 1)
      break;
    // The extra zero byte ends the text even when the message fills all IPX_IDENT characters.
    char text[IPX_IDENT + 1] = {};
    std::memcpy(text, data, size_t(length < IPX_IDENT ? length : IPX_IDENT));
    if (std::strncmp(sv->ident, text, 32) == 0) {
      uint8_t d[SIZE_D];
      // Number 0 marks the answer to a search; a waiting search accepts no other number.
      build_description(net, sv, 0, d);
      send(net, sender, 'd', d, SIZE_D);
    }
    break;
  }
  case 'r':
    // Unlike 'w' this is also answered while the game is closed, and the caller's number is echoed
    // so that it can match the answer.
    if (sv) {
      uint8_t d[SIZE_D];
      build_description(net, sv, get32(data), d);
      send(net, sender, 'd', d, SIZE_D);
    }
    break;
  case 'd': {
    if (!rq)
      break;
    uint32_t number = get32(data);
    // A search keeps number 0 and takes an answer from any number of hosts. A directed request
    // takes only the first answer, and only from the host it asked and with its own number.
    bool search = rq->number == 0 && rq->ongame && number == 0;
    bool directed = !rq->ongame && !rq->onplayer && rq->number != 0 && number == rq->number && fromhost &&
                    !rq->answer;
    if (!search && !directed)
      break;
    if (directed && joined)
      net->keepalive.store(NETGATHR_KEEPALIVE);
    read_description(data, &rq->desc);
    rq->mask = get32(data + 108);
    rq->answer = 1;
    if (search) {
      uint8_t host[IPX_ADDRESS];
      std::memcpy(host, data + 4, IPX_ADDRESS);
      fill_address(host, sender);
      // The mask covers joined players only, so 1 is added for the host. Clearing ongame is the
      // signal on which g_enumgames stops waiting.
      if (!rq->ongame(net, &rq->desc, popcount(rq->mask) + 1, host))
        rq->ongame = nullptr;
    }
    break;
  }
  case 'g': {
    if (!sv)
      break;
    int32_t slot = int32_t(get32(data + 24));
    uint8_t out[SIZE_P];
    std::memcpy(out, data, SIZE_G);
    // Slot -1 asks for the host, which has no record in players. For the others the range is
    // tested before the shift; with max 4 the valid slots are 0 to 2.
    if (slot == -1) {
      std::memcpy(out + SIZE_G, &net->self, sizeof(NetPlayerImage));
      send(net, sender, 'p', out, SIZE_P);
    } else if (slot >= 0 && slot <= sv->max - 2 && (sv->mask & (1u << slot))) {
      std::memcpy(out + SIZE_G, &sv->players[slot].image, sizeof(NetPlayerImage));
      send(net, sender, 'p', out, SIZE_P);
    } else {
      send(net, sender, '?', data, SIZE_Q); // no player there, or no such slot
    }
    break;
  }
  case '?':
  case 'p': {
    if (!fromhost)
      break;
    if (joined)
      net->keepalive.store(NETGATHR_KEEPALIVE);
    // Requests are resent, so the same answer may arrive more than once; after the first one
    // rq->answer is set and the callback is not called again.
    if (!rq || !rq->onplayer || get32(data) != rq->number || rq->answer)
      break;
    if (tag == 'p') {
      int32_t slot = int32_t(get32(data + 24));
      NetPlayerImage img;
      std::memcpy(&img, data + SIZE_G, sizeof img);
      terminate(&img);
      fill_address(img.address, sender);
      if (!rq->onplayer(net, &img, slot + 1, slot == -1 ? 1 : 0))
        rq->onplayer = nullptr;
    }
    // A '?' is stored as -1, not 0, so the listing can tell an empty slot from a host that did not
    // answer.
    rq->answer = tag == 'p' ? 1 : -1;
    break;
  }
  case 'j': {
    if (!sv || sv->closed)
      break;
    uint8_t a[SIZE_A] = {};
    std::memcpy(a, data, 24);
    // Results sent back: 1 accepted, -1 wrong password, -2 game full, -3 refused by onjoin.
    int32_t result, slot = 0;
    int p = find_player(sv, sender);
    if (p >= 0) {
      // A repeated 'j', for example after a lost answer, gets the same slot again without a second
      // record or another onjoin call.
      result = 1;
      slot = p;
    } else if (popcount(sv->mask) >= sv->max - 1) {
      result = -2;
    } else if (sv->password[0] && std::strncmp(sv->password, reinterpret_cast<const char *>(data + 24), 16) != 0) {
      result = -1;
    } else {
      // The test for a full game guarantees a clear bit among the first max - 1, so the search
      // ends inside the allocated records.
      slot = 0;
      while (sv->mask & (1u << slot))
        slot++;
      PlayerRec &r = sv->players[slot];
      std::memcpy(&r.image, data + 40, sizeof(NetPlayerImage));
      terminate(&r.image);
      // The address the joiner wrote is replaced by the one its datagrams come from, because
      // find_player compares senders with this field.
      std::memcpy(r.image.address, sender, IPX_ADDRESS);
      r.countdown = NETGATHR_TIMEOUT;
      r.slot = slot;
      // The bit is set before onjoin runs, so the new player already counts as present during the
      // callback; a refusal takes it back.
      sv->mask |= 1u << slot;
      result = 1;
      if (sv->onjoin && !sv->onjoin(net, &r.image, slot + 1, 0)) {
        sv->mask &= ~(1u << slot);
        result = -3;
      }
    }
    put32(a + 24, uint32_t(result));
    put32(a + 28, uint32_t(result == 1 ? slot : 0));
    send(net, sender, 'a', a, SIZE_A);
    break;
  }
  // Accepted only from the host that was asked, with the matching number, and only once.
  case 'a':
    if (!fromhost || !rq || rq->ongame || rq->onplayer || get32(data) != rq->number || rq->answer)
      break;
    std::memcpy(rq->reply, data + 4, IPX_ADDRESS);
    rq->answer = int32_t(get32(data + 24));
    if (rq->answer == 0)
      rq->answer = -3; // an answer of 0 would read as none
    break;
  case '*':
    if (sv)
      break; // the countdown was refreshed above
    // The guest answers a ping with the same tag, which refills its countdown on the host. The
    // host does not answer back, so the exchange ends there.
    if (joined && fromhost) {
      net->hostalive.store(NETGATHR_TIMEOUT);
      send(net, sender, '*', nullptr, 0);
    }
    break;
  case '=':
    if (!sv && joined && fromhost)
      net->keepalive.store(NETGATHR_KEEPALIVE);
    break;
  case 'K':
  case 'b':
    if (sv) {
      int p = find_player(sv, sender);
      if (p >= 0) {
        sv->players[p].countdown = 0;
        sv->mask &= ~(1u << p);
      }
    } else if (joined && fromhost) {
      // Only the host may say the game is over for us.
      net->keepalive.store(0);
      net->hostalive.store(0);
    }
    break;
  case 'q':
    // A nonzero answer accepts silently. The '!' reaches the peer's dev_read, which sets that
    // connection's countdown to 0.
    if (net->onrequest && !net->onrequest(net, sender))
      send(net, sender, '!', nullptr, 0);
    break;
  case '<':
    // The function runs with the gathering's lock held, on whichever thread took the datagram. The
    // data lies in that reader's local buffer and must be copied to be kept.
    if (NetUserMessageFn fn = net->onmessage.load())
      fn(net, data, length);
    break;
  default:
    break;
  }
}

// ---- the operations ----

int g_message(NetService *net, const uint8_t *sender, uint8_t tag, const void *data, int length, int *out)
{
  {
    Held h(net);
    handle(net, sender, tag, static_cast<const uint8_t *>(data), length);
  }
  // With no device connection nobody will read data datagrams, so they are flushed for the whole
  // handle instead of being left to collect.
  if (net->connections.load() == 0 && net->handle)
    prov(net).flush(net->handle, nullptr, NET_TAG_DATA);
  if (out)
    *out = tag != NET_TAG_REFUSED;
  // Tells dev_read that the datagram is connection data and not a message already dealt with here.
  return tag == NET_TAG_DATA ? 1 : 0;
}

// Runs once per tick for an open service. A guest counts down hostalive and is no longer joined at
// 0; a host pings its players and drops the silent ones. While the game is closed or empty the
// host's counters stand still.
void tick_one(NetService *net)
{
  if (!net->open || !net->ops || net->ops->word0 != 0)
    return;
  Held h(net);
  Server *sv = server_of(net);
  if (!sv) {
    // An open device connection stops this countdown; it goes on once the last one is closed.
    int32_t ha = net->hostalive.load();
    if (ha > 0 && net->connections.load() == 0)
      net->hostalive.store(ha - 1);
    return;
  }
  if (sv->closed || sv->mask == 0)
    return;
  bool ping = false;
  // A stored 3 becomes 2 and stays quiet, while a stored 2 becomes 1, pings and starts the
  // interval again.
  int32_t ka = net->keepalive.load() - 1;
  if (ka <= 1) {
    ka = NETGATHR_KEEPALIVE;
    ping = true;
  }
  net->keepalive.store(ka);
  for (int i = 0; i < sv->max - 1; i++) {
    if (!(sv->mask & (1u << i)))
      continue;
    PlayerRec &r = sv->players[i];
    // Tested before the decrement, so a countdown of 1 goes to 0 in this tick and the player is
    // dropped in the next one unless heard in between.
    if (r.countdown <= 0) {
      sv->mask &= ~(1u << i);
      char text[32];
      prov(net).formataddress(net->handle, r.image.address, text, nullptr);
      PRINT_printf(PRINT_CH_CONNECTION, "network: player %s (%s) not heard for %d ticks, dropped from the game\n",
                   r.image.name, text, NETGATHR_TIMEOUT);
      continue;
    }
    r.countdown--;
    if (ping)
      send(net, r.image.address, '*', nullptr, 0);
  }
}

int tick_visit(void *item, uintptr_t)
{
  tick_one(static_cast<NetService *>(item));
  return 1;
}

void gathering_tick() { LIST_foreach(NET_openservices(), tick_visit, 0); }

// The request loop: 2R ticks, resent every interval, for an answer.
int request_loop(NetService *net, Request *rq, uint8_t tag, uint8_t *msg, int length)
{
  // Number 0 belongs to searches, so it is skipped when the counter wraps.
  rq->number = ++request_counter;
  if (rq->number == 0)
    rq->number = ++request_counter;
  put32(msg, rq->number);
  rq->net = net;
  {
    Held h(net);
    // Published before the first send, so that even an immediate answer finds the request.
    net->request = rq;
  }
  uint32_t start = TIMER_gettick();
  int limit = 2 * rate();
  for (;;) {
    {
      Held h(net);
      if (rq->answer)
        break;
    }
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    if (int32_t(TIMER_gettick() - start) >= limit)
      break;
    // When the send fails, the next try comes after one tick instead of a full interval.
    int queued = send(net, net->host, tag, msg, length);
    if (!wait_ticks(queued ? resend_interval.load() : 1))
      break;
  }
  // Under the lock no handler can still be writing to rq, and an answer that arrived after the
  // last check is still returned. A result of 0 means that none came.
  Held h(net);
  net->request = nullptr;
  return rq->answer;
}

int g_leavegame(NetService *net);

int g_open(NetService *net, const NetAppId *app, const uint8_t *, int port, const char *name, const char *playerid)
{
  // Only the opener that finds the count at 0 starts the provider and adds the tick. Each failure
  // below gives the count back.
  if (open_services.fetch_add(1) == 0) {
    if (!net->provider->ops.startup()) {
      open_services--;
      return 0;
    }
    LOCK_enter(LOCK_global());
    LOWTIMER_add(gathering_tick);
    LOCK_leave(LOCK_global());
  }
  // The receive thread may hear datagrams before create returns: what it
  // reads of net is written under the gathering's lock.
  IpxSocket *handle = prov(net).create(port, net, NET_notify);
  if (!handle) {
    if (open_services.fetch_sub(1) == 1) {
      LOWTIMER_remove(gathering_tick);
      prov(net).cleanup();
    }
    return 0;
  }
  Held h(net);
  net->handle = handle;
  prov(net).ownaddress(handle, net->self.address);
  if (app)
    net->app = *app;
  net->open = 1;
  std::snprintf(net->self.name, NET_NAME, "%s", name ? name : "");
  std::snprintf(net->self.id, NET_PLAYERID, "%s", playerid ? playerid : "");
  return 250;
}

// The order matters: the game is left while the handle can still send the farewell, then open is
// cleared so that dev_poll reports 0, and the socket is closed only after the last device
// connection is gone.
int g_close(NetService *net)
{
  if (!net->handle)
    return 1;
  int r = 1;
  if (net->hostalive.load() || net->server)
    r = g_leavegame(net);
  net->open = 0;
  // There is no time limit here; whoever holds a connection has to close it before this returns.
  while (net->connections.load() > 0)
    wait_ticks(1);
  prov(net).close(net->handle);
  net->handle = nullptr;
  if (open_services.fetch_sub(1) == 1) {
    LOWTIMER_remove(gathering_tick);
    prov(net).cleanup();
  }
  return r;
}

int g_enumgames(NetService *net, NetGameFn callback, int ticks, const char *)
{
  // Zeroed, so its number stays 0, which is what marks it as a search in handle.
  Request rq{};
  rq.net = net;
  rq.ongame = callback;
  char ident[IPX_IDENT];
  NETGATHR_formatident(&net->app, ident);
  {
    Held h(net);
    net->request = &rq;
  }
  bool started = false;
  uint32_t start = TIMER_gettick();
  for (;;) {
    {
      Held h(net);
      if (!rq.ongame)
        break;
    }
    if (int32_t(TIMER_gettick() - start) >= ticks)
      break;
    // Starting the search is tried again every tick until the provider accepts it.
    if (!started)
      started = prov(net).search(net->handle, ident) != 0;
    if (!wait_ticks(1))
      break;
  }
  prov(net).stopsearch(net->handle);
  Held h(net);
  net->request = nullptr;
  // Tells whether a search was started, not whether any game was found; games are reported only
  // through the callback.
  return started ? 1 : 0;
}

int g_joingame(NetService *net, const uint8_t *host, const char *password)
{
  if (!host)
    return 0;
  // Joining the game one is already in succeeds without a message; joining another leaves the
  // present one first.
  if (net->hostalive.load() && !net->server) {
    if (IPX_equal(net->host, host))
      return 1;
    g_leavegame(net);
  }
  if (net->server)
    g_leavegame(net);
  {
    Held h(net);
    // Must be set before the request: request_loop sends to net->host, and the answer is taken
    // only from that address.
    std::memcpy(net->host, host, IPX_ADDRESS);
  }
  uint8_t msg[SIZE_J] = {};
  std::memcpy(msg + 4, host, IPX_ADDRESS);
  // At most 16 characters are copied into the zeroed field; a password of exactly 16 travels
  // without a NUL, which the host's comparison allows for.
  if (password)
    std::memcpy(msg + 24, password, strnlen(password, 16));
  std::memcpy(msg + 40, &net->self, sizeof(NetPlayerImage));
  Request rq{};
  int r = request_loop(net, &rq, 'j', msg, SIZE_J);
  // Only an accepted join sets the two counters that make this a guest. A refusal or timeout
  // returns its value and leaves them alone.
  if (r == 1) {
    Held h(net);
    std::memcpy(net->host, rq.reply, IPX_ADDRESS);
    fill_address(net->host, host);
    net->hostalive.store(NETGATHR_TIMEOUT);
    net->keepalive.store(NETGATHR_KEEPALIVE);
  }
  return r;
}

// The address rules of getgamedata and enumplayers: with an address only
// when not joined (it becomes the host address); without, only when joined.
bool take_host(NetService *net, const uint8_t *host)
{
  // Counts hosting as joined too, so a host cannot have its stored host address replaced here.
  bool joined = net->hostalive.load() != 0 || net->server;
  if (host) {
    if (joined)
      return false;
    Held h(net);
    std::memcpy(net->host, host, IPX_ADDRESS);
    return true;
  }
  return joined;
}

int g_getgamedata(NetService *net, const uint8_t *host, NetDescription *out)
{
  if (!take_host(net, host))
    return 0;
  uint8_t msg[SIZE_R] = {};
  Request rq{};
  if (request_loop(net, &rq, 'r', msg, SIZE_R) != 1)
    return 0;
  // The description was written by handle under the lock before the answer was set, and
  // request_loop has since taken rq out of reach.
  if (out)
    *out = rq.desc;
  return 1;
}

int g_creategame(NetService *net, const NetDescription *desc, const char *password, NetJoinFn callback)
{
  if (!desc)
    return 0;
  // 0 asks for the largest game. The resolved value goes back into the description below, so
  // searchers see the real limit.
  uint32_t max = desc->longs[2] ? desc->longs[2] : uint32_t(NETGATHR_MAXPLAYERS);
  if (max < 2 || max > NETGATHR_MAXPLAYERS) {
    PRINT_printf(PRINT_CH_CONNECTION, "network: a game holds 2 to %d players, not %u\n", NETGATHR_MAXPLAYERS,
                 unsigned(max));
    return 0;
  }
  if (net->hostalive.load() || net->server)
    g_leavegame(net);
  // The host needs no record: a game for 4 players gets 3.
  int32_t size = int32_t(offsetof(Server, players) + sizeof(PlayerRec) * (max - 1));
  void *block = MEM_alloc("NETSRVR", size, 0);
  if (!block)
    return 0;
  std::memset(block, 0, size_t(size));
  auto *sv = static_cast<Server *>(block);
  sv->net = net;
  sv->desc = *desc;
  sv->desc.longs[2] = max;
  sv->max = int32_t(max);
  sv->onjoin = callback;
  if (password)
    std::memcpy(sv->password, password, strnlen(password, 16)); // 16 characters, no NUL needed
  NETGATHR_formatident(&net->app, sv->ident);
  {
    Held h(net);
    std::memcpy(net->host, net->self.address, IPX_ADDRESS);
    net->keepalive.store(NETGATHR_KEEPALIVE);
    net->hostalive.store(NETGATHR_TIMEOUT);
    // Published only when completely filled in, because the receive thread may use it as soon as
    // the lock is free.
    net->server = sv;
  }
  // If advertising fails, the server is taken out of net before its block is freed, so no handler
  // can reach it afterwards.
  if (!prov(net).advertise(net->handle, sv->ident)) {
    Held h(net);
    net->server = nullptr;
    net->keepalive.store(0);
    net->hostalive.store(0);
    MEM_free(sv);
    return 0;
  }
  return 1;
}

int g_setgamedata(NetService *net, const NetDescription *desc)
{
  Held h(net);
  Server *sv = server_of(net);
  if (!sv || !desc)
    return 0;
  uint32_t max = sv->desc.longs[2];
  sv->desc = *desc;
  sv->desc.longs[2] = max; // the block was sized for it
  return 1;
}

// Stops new players from finding or joining the game; those present stay in the mask. With free
// set the block is released as well, and no message is sent to the players.
int g_closegame(NetService *net, int free)
{
  Server *sv;
  {
    Held h(net);
    sv = server_of(net);
    if (!sv)
      return 0;
  }
  // A game closed earlier skips this part, so a second call may be made just to free it.
  if (!sv->closed) {
    prov(net).stopadvertise(net->handle);
    Held h(net);
    sv->ident[0] = 0;
    sv->closed = 1;
  }
  if (free) {
    Held h(net);
    net->server = nullptr;
    MEM_free(sv);
  }
  return 1;
}

// Reopens a game that g_closegame closed without freeing it. The identifier has to be built again
// because closing emptied it, and closed is cleared only once advertising has succeeded.
int g_publishgame(NetService *net)
{
  Server *sv;
  {
    Held h(net);
    sv = server_of(net);
    if (!sv || !sv->closed)
      return 0;
    NETGATHR_formatident(&net->app, sv->ident);
  }
  if (!prov(net).advertise(net->handle, sv->ident))
    return 0;
  Held h(net);
  sv->closed = 0;
  net->keepalive.store(1); // ping at the next tick
  // The block holds max - 1 player records, not the whole array.
  for (int32_t i = 0; i < sv->max - 1; i++)
    sv->players[i].countdown = NETGATHR_TIMEOUT;
  return 1;
}

int g_leavegame(NetService *net)
{
  if (net->hostalive.load() == 0 && !net->server)
    return 1;
  Server *sv;
  {
    Held h(net);
    sv = server_of(net);
  }
  uint8_t b[SIZE_B] = {};
  uint32_t counter = request_counter.load();
  // The byte order does not matter, since the receiver of a 'b' checks its size and sender but
  // reads none of its bytes.
  std::memcpy(b, &counter, 4); // machine byte order
  std::memcpy(b + 4, net->host, IPX_ADDRESS);
  if (sv) {
    if (!sv->closed) {
      prov(net).stopadvertise(net->handle);
      Held h(net);
      sv->ident[0] = 0;
      for (int i = 0; i < sv->max - 1; i++)
        if (sv->mask & (1u << i))
          send(net, sv->players[i].image.address, 'b', b, SIZE_B);
      sv->mask = 0;
    }
    Held h(net);
    // Unpublished and freed under one hold of the lock, so a handler sees either the whole server
    // or none.
    net->server = nullptr;
    MEM_free(sv);
  } else {
    // Sent once and not confirmed. If it is lost, the host drops this player when the countdown
    // runs out.
    send(net, net->host, 'b', b, SIZE_B);
  }
  net->keepalive.store(0);
  net->hostalive.store(0);
  return 1;
}

int g_enumplayers(NetService *net, const uint8_t *host, NetPlayerFn callback)
{
  if (!callback)
    return 0;
  {
    Held h(net);
    Server *sv = server_of(net);
    // The own game is listed from memory without messages, and the callback then runs with the
    // gathering's lock held.
    if (sv && (!host || IPX_equal(host, net->self.address) || IPX_equal(host, net->host))) {
      // Counts the callbacks that asked to go on: if the second of three players stops the
      // listing, the result is 1. A listing from a remote host returns just 1 or 0.
      int calls = 0;
      if (!callback(net, &net->self, 0, 1))
        return calls;
      calls++;
      for (int i = 0; i < sv->max - 1; i++) {
        if (!(sv->mask & (1u << i)))
          continue;
        if (!callback(net, &sv->players[i].image, i + 1, 0))
          return calls;
        calls++;
      }
      return calls;
    }
  }
  if (!take_host(net, host))
    return 0;
  uint8_t r[SIZE_R] = {};
  Request rq{};
  // The description is fetched only for its mask, which tells the slots worth asking for.
  if (request_loop(net, &rq, 'r', r, SIZE_R) != 1)
    return 0;
  uint32_t mask = rq.mask;
  // One request per player, the host first: mask 5 asks for slots -1, 0 and 2.
  for (int slot = -1; slot < NETGATHR_MAXPLAYERS - 1; slot++) {
    if (slot >= 0 && !(mask & (1u << slot)))
      continue;
    uint8_t g[SIZE_G] = {};
    std::memcpy(g + 4, net->host, IPX_ADDRESS);
    put32(g + 24, uint32_t(slot));
    Request pr{};
    pr.onplayer = callback;
    int answer = request_loop(net, &pr, 'g', g, SIZE_G);
    // Only a timeout gives up. An answer of -1 means the player left after the mask was read, and
    // the listing goes on with the next slot.
    if (answer == 0)
      return 0;
    if (!pr.onplayer)
      return 1; // the callback stopped the listing
  }
  return 1;
}

int g_killplayer(NetService *net, const uint8_t *player)
{
  Held h(net);
  Server *sv = server_of(net);
  if (!sv) {
    // Reported, not fatal: only the program's own logic went wrong.
    PRINT_printf(PRINT_CH_CONNECTION, "NET_killplayer - ONLY THE GAME SERVER MAY CALL killnetplayer.\n");
    return 0;
  }
  int p = player ? find_player(sv, player) : -1;
  if (p >= 0) {
    sv->players[p].countdown = NETGATHR_TIMEOUT;
    // The record's address is used while the slot is still marked; the guest that receives 'K'
    // from its host clears its own joined state.
    send(net, sv->players[p].image.address, 'K', nullptr, 0);
    sv->mask &= ~(1u << p);
  }
  return 0;
}

// Bit 14 counts only with a nonzero low byte: 0x4000 selects UNRELY_ops, 0x4001 PACKET_ops and
// 0x0001 LLPACKET_ops.
const ConnLayerOps *layer_for(int flags)
{
  if ((flags & 0xFF) == 0)
    return &UNRELY_ops;
  if (flags & (1 << 14))
    return &PACKET_ops;
  return &LLPACKET_ops;
}

int32_t g_connect(NetService *net, Connection *conn, int maxlen, int flags)
{
  if (conn) {
    int r = rate();
    conn->kind = CONN_KIND_NETPLAYER;
    // Only times left at 0 get defaults; at a rate of 100 they are 3 ticks here and 6 for the
    // other two.
    if (!conn->acktime)
      conn->acktime = uint16_t(r / 30);
    if (!conn->naktime)
      conn->naktime = uint16_t(r / 15);
    if (!conn->resendtime)
      conn->resendtime = uint16_t(r / 15);
    conn->device.net.net = net;
  }
  return CONN_open(conn, layer_for(flags), &NET_device, maxlen, flags);
}

int g_slot15(NetService *) { return 0; }
int g_slot17(NetService *) { return 1; }

int g_sendmessage(NetService *net, const void *data, int length)
{
  // The null address stands for no particular receiver. The provider's result is reduced to 1 or
  // 0.
  return send(net, nullptr, '<', data, length) ? 1 : 0;
}

} // namespace

// Filled by position, so the order must follow NetServiceOps. The leading 0 admits the service to
// the tick, and the null enumservices makes the registry report and match it by the provider's
// identifier.
const NetServiceOps NETGATHR_ops = {0,
                                    nullptr,
                                    g_open,
                                    g_close,
                                    g_enumgames,
                                    g_joingame,
                                    g_getgamedata,
                                    g_creategame,
                                    g_setgamedata,
                                    g_closegame,
                                    g_publishgame,
                                    g_leavegame,
                                    g_enumplayers,
                                    g_killplayer,
                                    g_connect,
                                    g_slot15,
                                    g_message,
                                    g_slot17,
                                    g_sendmessage};

// A tenth of the rate, rounded up so that it cannot become 0: 100 gives 10, and 5 gives 1.
void NETGATHR_init() { resend_interval.store((rate() + 9) / 10); }

// Both sides build this text from the application identifier, so a search for the same application
// produces the text the host advertises. The output is cut to IPX_IDENT and always terminated.
void NETGATHR_formatident(const NetAppId *a, char *out)
{
  std::snprintf(out, IPX_IDENT, "ZKGAME:%08x.%04x%04x.%02x%02x%02x%02x.%02x%02x%02x%02x", unsigned(a->a),
                unsigned(a->b), unsigned(a->c), a->d[0], a->d[1], a->d[2], a->d[3], a->d[4], a->d[5], a->d[6],
                a->d[7]);
}

// Copies the record out under the lock, so the caller holds no pointer into the server. Returns 0
// for an empty or impossible slot; either output may be null.
int NETGATHR_player(NetService *net, int slot, NetPlayerImage *image, int32_t *countdown)
{
  // The lock is null while the service is not open, so it is checked before being entered.
  if (!net->lock)
    return 0;
  Held h(net);
  Server *sv = server_of(net);
  if (!sv || slot < 0 || slot > sv->max - 2 || !(sv->mask & (1u << slot)))
    return 0;
  if (image)
    *image = sv->players[slot].image;
  if (countdown)
    *countdown = sv->players[slot].countdown;
  return 1;
}

// Returns 0 both when no game is hosted and when the hosted game has no guests.
uint32_t NETGATHR_mask(NetService *net)
{
  if (!net->lock)
    return 0;
  Held h(net);
  Server *sv = server_of(net);
  return sv ? sv->mask : 0;
}

void NETGATHR_tick() { gathering_tick(); }
