// The network game service: registry, NET_ calls and the device of kind 0.
#include "mosk/cmn/net.h"

#include "mosk/cmn/list.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/netgathr.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The provider is held by value while the operations are only pointed to. NET_open hands out
// pointers into this entry, so a registered entry must stay where it is; the fixed array and
// append-only count see to that.
struct Service {
  NetProvider provider;
  const NetServiceOps *ops;
};

struct Registry {
  Service services[NET_SERVICES];
  int count = 0;
  // Set before the probe in IPX_addservice, so a failed attempt is remembered too: later calls
  // return the null addedid without probing again.
  bool added = false;
  const uint8_t *addedid = nullptr;
};
Registry reg;

SyncList openlist;
std::once_flag openlist_once;

struct DeviceEntry {
  Connection *conn;
  NetService *net;
  uint8_t peer[IPX_ADDRESS];
  int32_t busy;         // notifications running for it
  std::thread::id busyon; // the thread of the last one
};
DeviceEntry table[NET_DEVICECONNS];
int tablecount = 0;

// The static local creates the lock on first use, and the language guarantees that only one thread
// runs its initializer.
SyncLock *table_lock()
{
  static SyncLock *const lock = LOCK_create();
  return lock;
}

// Takes item 0 each time because NET_close removes it from the list, which moves the next one to
// the front.
void close_all_at_exit()
{
  while (auto *net = static_cast<NetService *>(LIST_nth(&openlist, 0)))
    NET_close(net);
}

// Both NET_open and NET_openservices come through here, so the list is usable whichever runs
// first, and the exit handler is registered only once.
void make_openlist()
{
  std::call_once(openlist_once, [] {
    LIST_init(&openlist, nullptr, 0);
    SYS_atexit(close_all_at_exit);
  });
}

int same_item(void *item, uintptr_t arg) { return item == reinterpret_cast<void *>(arg); }

// The list is in the order the services were opened, not sorted by address.
bool is_open(NetService *net)
{
  // Only the pointer value is compared and net itself is not read, so NET_open may ask this about
  // an object that has not been initialized yet.
  return net && LIST_find(&openlist, same_item, reinterpret_cast<uintptr_t>(net)) != nullptr;
}

NetService *net_of(Connection *c) { return static_cast<NetService *>(c->device.net.net); }

// The state is written by the owner's and the timer's writes and by the
// receive thread's reads.
std::atomic_ref<int32_t> state_of(Connection *c) { return std::atomic_ref<int32_t>(c->device.net.state); }

// ---- the device ----

int dev_open(Connection *c, ConnNotifyFn notify)
{
  c->notify = notify;
  NetService *net = net_of(c);
  if (!net || !net->handle) {
    state_of(c).store(0);
    return 0;
  }
  LOCK_enter(table_lock());
  if (tablecount >= NET_DEVICECONNS) {
    LOCK_leave(table_lock());
    PRINT_printf(PRINT_CH_CONNECTION, "network: no more than %d connections may be open\n", NET_DEVICECONNS);
    state_of(c).store(0);
    return 0;
  }
  // Data left over from an earlier connection with the same peer must not be read as part of this
  // one, so it is flushed before the entry appears in the table.
  net->provider->ops.flush(net->handle, c->device.net.peer, NET_TAG_DATA);
  table[tablecount].conn = c;
  table[tablecount].net = net;
  table[tablecount].busy = 0;
  std::memcpy(table[tablecount].peer, c->device.net.peer, IPX_ADDRESS);
  tablecount++;
  // g_close waits for this count to reach 0, and g_message flushes unread data while it is 0.
  net->connections++;
  // State values: 0 is closed, 1 means the peer has been heard, and -1 to -5 count the writes made
  // while waiting to hear it.
  state_of(c).store(-1);
  LOCK_leave(table_lock());
  return -1;
}

// Removes the table entry first and flushes afterwards, so no notification can find the connection
// once this returns. An unknown connection just ends with state 0.
int dev_close(Connection *c)
{
  NetService *net = net_of(c);
  if (net && net->handle) {
    LOCK_enter(table_lock());
    for (int i = 0; i < tablecount; i++) {
      if (table[i].conn == c) {
        // A notification running on another thread finishes first (one on
        // this thread is what closes it: a goodbye).
        if (table[i].busy > 0 && table[i].busyon != std::this_thread::get_id()) {
          LOCK_leave(table_lock());
          THREAD_sleep(1);
          LOCK_enter(table_lock());
          // The table may have been shifted while the lock was released, so the search starts
          // over; the loop's increment turns -1 into 0.
          i = -1;
          continue;
        }
        // Shifting the later entries down keeps the used part dense. For the last entry the size
        // is 0 and nothing moves.
        std::memmove(&table[i], &table[i + 1], sizeof(DeviceEntry) * size_t(tablecount - i - 1));
        tablecount--;
        net->connections--;
        break;
      }
    }
    LOCK_leave(table_lock());
    net->provider->ops.flush(net->handle, c->device.net.peer, NET_TAG_DATA);
  }
  state_of(c).store(0);
  return 1;
}

// A negative state counts as alive, so a connection still waiting for its peer's first datagram
// polls as 1. Clearing net->open in g_close turns this to 0.
int dev_poll(Connection *c)
{
  NetService *net = net_of(c);
  return state_of(c).load() != 0 && net && net->open ? 1 : 0;
}

int dev_txroom(Connection *c)
{
  NetService *net = net_of(c);
  return net && net->handle && net->provider->ops.cansend(net->handle) ? NET_UNIT : 0;
}

// An estimate: each pending item counts as a full unit, so 3 pending give 774. The provider is
// asked about the whole handle, not about this peer alone.
int dev_rxcount(Connection *c)
{
  NetService *net = net_of(c);
  return net && net->handle ? NET_UNIT * net->provider->ops.pending(net->handle) : 0;
}

// Takes datagrams until one carries connection data or nothing is left, which tag 0 reports.
// Gathering messages met on the way are passed to the service, so reading a connection also moves
// the gathering forward.
int dev_read(Connection *c, void *buffer, int max)
{
  NetService *net = net_of(c);
  if (!net || !net->handle)
    return 0;
  for (;;) {
    uint8_t from[IPX_ADDRESS];
    // The address and tag go in as the wanted peer and tag and come back describing what was
    // received, so both must be set again in each round.
    std::memcpy(from, c->device.net.peer, IPX_ADDRESS);
    uint8_t tag = NET_TAG_DATA;
    uint8_t data[IPX_PAYLOAD];
    int n = net->provider->ops.receive(net->handle, from, &tag, data, sizeof data);
    if (tag == 0)
      return 0;
    int out = 0;
    int isdata = net->ops->message ? net->ops->message(net, from, tag, data, n, &out) : tag == NET_TAG_DATA;
    if (tag == NET_TAG_REFUSED) {
      // The peer refused the connection; a stranger's '!' is not the peer's
      // answer.
      if (IPX_equal(from, c->device.net.peer))
        CONN_setcountdown(c, 0);
      continue;
    }
    if (isdata && tag == NET_TAG_DATA) {
      int32_t was = state_of(c).load();
      // A failed exchange reloads the state. A concurrent decrement in dev_write only causes
      // another try, while a 0 stored by dev_close ends the loop and is not overwritten by 1.
      while (was != 0 && was != 1 && !state_of(c).compare_exchange_weak(was, 1)) {
      }
      // The datagram has already left the provider, so whatever exceeds max is lost and not
      // delivered by the next read.
      if (n > max)
        n = max;
      std::memcpy(buffer, data, size_t(n));
      return n;
    }
  }
}

int dev_write(Connection *c, const void *data, int length)
{
  NetService *net = net_of(c);
  if (!net || !net->handle)
    return 0;
  const NetProviderOps &p = net->provider->ops;
  // A peer not heard yet gets a connection request with every fifth write.
  int32_t st = state_of(c).load();
  // Starting from -1, four writes bring the state to -5 and the fifth sends the request and
  // returns it to -1. If that send fails the state stays at -5 and the next write tries again.
  // Writes of length 0 count as well.
  if (st < 0) {
    if (st > -5)
      state_of(c).compare_exchange_strong(st, st - 1);
    else if (p.send(net->handle, c->device.net.peer, NET_TAG_REQUEST, nullptr, 0))
      state_of(c).store(-1);
  }
  // All or nothing: a send that reports anything but the full length returns 0.
  return length > 0 && p.send(net->handle, c->device.net.peer, NET_TAG_DATA, data, length) == length ? length : 0;
}

} // namespace

const ConnDeviceOps NET_device = {dev_open, dev_close, dev_poll, dev_txroom, dev_rxcount, dev_read, dev_write,
                                  NET_UNIT, NET_MINLEN, 1};

// A sender with a table entry has its connection's handler called, which is left to read the
// datagrams. For other senders the datagrams are taken here and given to the service's message
// operation. owner is the NetService that g_open passed to the provider's create.
void NET_notify(void *owner, const uint8_t *sender)
{
  auto *net = static_cast<NetService *>(owner);
  // The connection's receive handler runs without the table's lock (it
  // may hand the connection over, which takes the open list's lock, while
  // the shared poll holds that one and closes a device); the entry is
  // marked busy meanwhile, so its close waits.
  LOCK_enter(table_lock());
  for (int i = 0; i < tablecount; i++) {
    if (table[i].net == net && IPX_equal(table[i].peer, sender)) {
      Connection *c = table[i].conn;
      ConnNotifyFn notify = c->notify;
      table[i].busy++;
      table[i].busyon = std::this_thread::get_id();
      LOCK_leave(table_lock());
      if (notify)
        notify(c);
      LOCK_enter(table_lock());
      // The index from before the call may be stale, so the entry is looked up again by
      // connection. If the handler closed the connection there is no entry left and nothing to
      // decrement.
      for (int k = 0; k < tablecount; k++)
        if (table[k].conn == c) {
          table[k].busy--;
          break;
        }
      LOCK_leave(table_lock());
      return;
    }
  }
  LOCK_leave(table_lock());
  LOCK_enter(net->lock); // the open may still be storing the handle
  bool ready = net->ops && net->ops->message && net->handle;
  LOCK_leave(net->lock);
  if (!ready)
    return;
  for (;;) {
    uint8_t from[IPX_ADDRESS];
    std::memcpy(from, sender, IPX_ADDRESS);
    uint8_t tag = NET_TAG_DATA;
    // Large enough for the longest fixed-size gathering messages, 'r' and 'd' with 172 bytes.
    uint8_t data[172];
    int n = net->provider->ops.receive(net->handle, from, &tag, data, sizeof data);
    if (tag == 0)
      break;
    int out = 0;
    net->ops->message(net, from, tag, data, n, &out);
  }
}

SyncList *NET_openservices()
{
  make_openlist();
  return &openlist;
}

int NET_deviceconnections()
{
  LOCK_enter(table_lock());
  int n = tablecount;
  LOCK_leave(table_lock());
  return n;
}

// The provider is copied, so replacing the name changes only the registry's copy. The operations
// are kept by pointer and must outlive the registry.
int NET_register(const NetProvider *provider, const NetServiceOps *ops, const char *name)
{
  LOCK_enter(LOCK_global());
  if (reg.count >= NET_SERVICES) {
    LOCK_leave(LOCK_global());
    PRINT_printf(PRINT_CH_CONNECTION, "network: no more than %d services may be registered\n", NET_SERVICES);
    return 0;
  }
  Service &s = reg.services[reg.count++];
  s.provider = *provider;
  if (name)
    s.provider.name = name;
  s.ops = ops;
  LOCK_leave(LOCK_global());
  return 1;
}

// Holds the global lock across NET_register, which enters it again, so that lock has to allow
// nested entry by its holder.
const uint8_t *IPX_addservice(const char *name)
{
  LOCK_enter(LOCK_global());
  if (reg.added) {
    LOCK_leave(LOCK_global());
    return reg.addedid;
  }
  reg.added = true;
  const NetProviderOps &p = IPX_provider.ops;
  if (p.startup()) {
    // Opening and closing a trial socket shows that the provider works here before it is
    // registered. Startup is matched by cleanup in either case; g_open does its own startup.
    if (IpxSocket *probe = p.create(0, nullptr, nullptr)) {
      p.close(probe);
      if (NET_register(&IPX_provider, &NETGATHR_ops, name))
        reg.addedid = reg.services[reg.count - 1].provider.id;
    }
    p.cleanup();
  }
  const uint8_t *id = reg.addedid;
  LOCK_leave(LOCK_global());
  return id;
}

// Stops at the first 0 from a callback and returns the last answer. An empty registry gives 1.
int NET_enumservices(NetEnumServiceFn callback, intptr_t a, intptr_t b, int max)
{
  int r = 1;
  for (int i = 0; i < reg.count && r; i++) {
    Service &s = reg.services[i];
    // A service without its own enumeration is reported directly, but only if max is at most 32;
    // with 33 it is skipped and the walk goes on.
    if (s.ops->enumservices)
      r = s.ops->enumservices(callback, a, b, max);
    else if (max <= 32)
      r = callback(s.provider.id, s.provider.name, 250, 0);
  }
  return r;
}

// Tries the registered services in order until one opens and returns that service's nonzero
// result. After a failure ops and provider are null, which makes the other calls fall back to
// their defaults.
int NET_open(NetService *net, NetConnRequestFn callback, const NetAppId *app, const uint8_t *providerid, int port,
             const char *name, const char *playerid)
{
  if (!net)
    return 0;
  make_openlist();
  NETGATHR_init();
  // Must come before the object is cleared, or the handle and lock of the open service would be
  // lost while the list still held it.
  if (is_open(net))
    NET_close(net);
  uintptr_t user = net->user;
  std::memset(static_cast<void *>(net), 0, sizeof *net);
  net->user = user;
  for (int i = 0; i < reg.count; i++) {
    Service &s = reg.services[i];
    net->ops = s.ops;
    net->provider = &s.provider;
    net->onrequest = callback;
    // A service without its own enumeration must match all 16 identifier bytes, and a null
    // identifier matches none of these. Other services get to judge the identifier in their open.
    if (!s.ops->enumservices && (!providerid || std::memcmp(providerid, s.provider.id, 16) != 0))
      continue;
    // Created before open runs, because g_open enters it and the receive thread may need it as
    // soon as the socket exists.
    net->lock = LOCK_create();
    int r = s.ops->open(net, app, providerid, port, name, playerid);
    if (r) {
      LIST_append(&openlist, net);
      return r;
    }
    LOCK_destroy(net->lock);
    net->lock = nullptr;
  }
  net->ops = nullptr;
  net->provider = nullptr;
  return 0;
}

int NET_close(NetService *net)
{
  if (!is_open(net))
    return 0;
  int r = net->ops->close(net);
  // Taken off the list before the lock is destroyed, since the tick walks this list and enters
  // each service's lock.
  LIST_remove(&openlist, net);
  if (net->lock) {
    LOCK_destroy(net->lock);
    net->lock = nullptr;
  }
  return r;
}

// Uses the caller's variable net and yields 0 for a service that is not open or lacks the slot. It
// needs at least one argument after the slot, so operations taking only net are written out below.
#define NET_CALL(slot, ...) (is_open(net) && net->ops->slot ? net->ops->slot(net, __VA_ARGS__) : 0)

int NET_enumgames(NetService *net, NetGameFn callback, int ticks, const char *password)
{
  return NET_CALL(enumgames, callback, ticks, password);
}
int NET_joingame(NetService *net, const uint8_t *host, const char *password)
{
  return NET_CALL(joingame, host, password);
}
int NET_getgamedata(NetService *net, const uint8_t *host, NetDescription *out)
{
  return NET_CALL(getgamedata, host, out);
}
int NET_creategame(NetService *net, const NetDescription *desc, const char *password, NetJoinFn callback)
{
  return NET_CALL(creategame, desc, password, callback);
}
int NET_setgamedata(NetService *net, const NetDescription *desc) { return NET_CALL(setgamedata, desc); }
int NET_closegame(NetService *net, int free) { return NET_CALL(closegame, free); }
int NET_publishgame(NetService *net) { return is_open(net) ? net->ops->publishgame(net) : 0; }
// Returns 1 for a service that is not open: being in no game counts as having left.
int NET_leavegame(NetService *net) { return is_open(net) ? net->ops->leavegame(net) : 1; }
int NET_enumplayers(NetService *net, const uint8_t *host, NetPlayerFn callback)
{
  return NET_CALL(enumplayers, host, callback);
}
int NET_killplayer(NetService *net, const uint8_t *player) { return NET_CALL(killplayer, player); }

int32_t NET_connectplayer(Connection *conn, int maxlen, int flags, NetService *net)
{
  if (conn) {
    // Done before the checks below, so a connection whose connect fails still reads as closed.
    std::atomic_ref<int32_t>(conn->device.net.state).store(0);
    conn->device.net.net = net;
  }
  if (!net || !net->ops || !net->ops->connect)
    return 0;
  return net->ops->connect(net, conn, maxlen, flags);
}

int NET_setusermessage(NetService *net, NetUserMessageFn fn)
{
  if (!net)
    return 0;
  // Atomic because the thread handling a '<' message loads it. Set it after NET_open, which clears
  // the object.
  net->onmessage.store(fn);
  return net->ops && net->ops->slot17 ? net->ops->slot17(net) : 1;
}

int NET_slot15(NetService *net) { return net && net->ops && net->ops->slot15 ? net->ops->slot15(net) : 0; }

int NET_sendusermessage(NetService *net, const void *data, int length)
{
  return net && net->ops && net->ops->sendmessage ? net->ops->sendmessage(net, data, length) : 0;
}

int NET_compareaddress(NetService *net, const uint8_t *a, const uint8_t *b)
{
  return net && net->provider ? net->provider->ops.compare(net->handle, a, b) : IPX_equal(a, b);
}
int NET_parseaddress(NetService *net, const char *text, uint8_t *address, int port)
{
  return net && net->provider ? net->provider->ops.parseaddress(net->handle, text, address, port) : 0;
}
int NET_formataddress(NetService *net, const uint8_t *address, char *text, int *port)
{
  return net && net->provider ? net->provider->ops.formataddress(net->handle, address, text, port) : 0;
}
int NET_port(NetService *net) { return net && net->provider ? net->provider->ops.port(net->handle) : 0; }
