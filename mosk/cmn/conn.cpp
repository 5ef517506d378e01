// Connections, their open and closed lists, the shared poll and the LAYER
// stack.
#include "mosk/cmn/conn.h"

#include "mosk/cmn/crc.h"

#include "mosk/cmn/list.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/timer.h"

#include <cstring>
#include <vector>

// Keeps track of connections from open to close and carries their data between the owner, the hook
// stack and the protocol layer. CONN_open starts the shared poll if the layer needs it and calls
// the layer's open, which can use CONN_awaitpeer to list the connection and wait for the peer. A
// drop goes through CONN_handover to the closed list, and CONN_close ends the layer and frees the
// hooks. The countdown is the shared sign of life: at 0 sends are refused and the shared poll
// passes the connection by.
std::atomic<int32_t> CONNpackettimeout{400};

// A null hook does not let data through: LAYER_passdown or LAYER_passup returns 0 when it reaches
// one.
struct ConnLayerEntry {
  ConnLayerEntry *next;
  ConnHookFn sendhook;
  ConnHookFn receivehook;
  uintptr_t user;
};

struct ConnLayerStack {
  SyncList entries; // position 0 at the head
};

// One pass through the stack: which stack, where this call stands, and the
// room for elements the hooks add.
struct ConnCursor {
  // The position is that of the entry now running. A receive starts at -1 and counts up; a send
  // starts at the number of entries and counts down.
  ConnLayerStack *stack;
  int position;
};

namespace {

struct ConnLists {
  std::atomic<bool> ready{false};
  SyncList open;
  SyncList closed;
  int pollusers = 0; // under the global lock
  bool exitregistered = false;
};
ConnLists lists;

// Default callback: as oncancel it lets a wait go on, as ontimeout it gives the connection up.
int returns_zero(Connection *) { return 0; }
// The lists keep connections in the order they came, not by address.
uint32_t same_key(void *, uintptr_t) { return 0; }
int refuses(Connection *, const void *, int) { return 0; }

// Every open connection whose layer polls is polled once a timer tick, while
// the open list's lock is held. The walk goes over a copy of the list, so a
// connection handed over during its poll leaves the others their turn.
void shared_poll()
{
  if (!lists.ready.load())
    return;
  LIST_lock(&lists.open);
  Connection *batch[64];
  int n = 0;
  for (Connection *c = static_cast<Connection *>(lists.open.head); c && n < 64; c = c->next)
    batch[n++] = c;
  for (int i = 0; i < n; i++) {
    Connection *c = batch[i];
    // An earlier poll in this pass may have taken the connection off the list, so membership is
    // checked before the pointer is followed.
    if (LIST_indexof(&lists.open, c) < 0)
      continue;
    if (CONN_countdown(c) != 0 && c->layer && c->layer->poll)
      c->layer->poll(c);
  }
  LIST_unlock(&lists.open);
}

void exit_closeall()
{
  if (lists.ready.load())
    CONN_closeall();
}

// Only the change from 0 to 1 users adds the timer and only the change back to 0 removes it; with
// two polling connections the second open and the first close leave it alone.
void count_polluser(int delta)
{
  LOCK_enter(LOCK_global());
  int before = lists.pollusers;
  lists.pollusers += delta;
  if (lists.pollusers < 0)
    lists.pollusers = 0;
  if (before == 0 && lists.pollusers > 0)
    LOWTIMER_add(shared_poll);
  else if (before > 0 && lists.pollusers == 0)
    LOWTIMER_remove(shared_poll);
  LOCK_leave(LOCK_global());
}

// Gathers a vector into one message for the protocol layer's send.
int gather_send(Connection *conn, int count, const ConnBuf *vec)
{
  if (count <= 0)
    return 0;
  // A single buffer goes to the layer as it is, without a copy.
  if (count == 1)
    return conn->layer->send(conn, vec[0].data, (vec[0].flags & 0xFF000000u) | (vec[0].length & 0xFFFFFFu));
  // One buffer for each thread, so sends on different threads do not mix; the next gather on the
  // same thread overwrites it.
  thread_local std::vector<uint8_t> scratch;
  uint32_t flags = 0;
  size_t total = 0;
  for (int i = 0; i < count; i++) {
    // A flag on one element counts for the whole message: lengths 3 and 5 with CONN_UNSEQUENCED on
    // the second give the word 0x80000008.
    flags |= vec[i].flags & 0xFF000000u;
    total += vec[i].length & 0xFFFFFFu;
  }
  // A longer total would run into the flag bits of the length word.
  if (total > 0xFFFFFFu)
    return 0;
  scratch.resize(total);
  size_t at = 0;
  for (int i = 0; i < count; i++) {
    uint32_t len = vec[i].length & 0xFFFFFFu;
    if (len)
      std::memcpy(scratch.data() + at, vec[i].data, len);
    at += len;
  }
  return conn->layer->send(conn, scratch.data(), flags | uint32_t(total));
}

ConnLayerEntry *entry_at(ConnLayerStack *stack, int position)
{
  if (position < 0)
    return nullptr;
  return static_cast<ConnLayerEntry *>(LIST_nth(&stack->entries, position));
}

} // namespace

int CONN_setpackettimeout(int32_t ticks)
{
  // CONN_awaitpeer stores this value as the countdown, where 0 would mean the connection is down.
  if (ticks <= 0) {
    SYS_errorhook("CONNpackettimeout - MUST BE NONZERO\n");
    return 0;
  }
  CONNpackettimeout.store(ticks);
  return 1;
}

void CONN_init()
{
  // Once made, the lists are never made again: the global lock is not taken
  // (a poll holding the timer's lock hands connections over through here).
  if (lists.ready.load())
    return;
  LOCK_enter(LOCK_global());
  // Looked at again under the lock, since another thread may have made the lists after the first
  // test.
  if (!lists.ready.load()) {
    LIST_init(&lists.open, same_key, 0);
    LIST_init(&lists.closed, same_key, 0);
    // Set last: other functions use the lists without the global lock as soon as this is true.
    lists.ready.store(true);
    if (!lists.exitregistered) {
      SYS_atexit(exit_closeall);
      lists.exitregistered = true;
    }
  }
  LOCK_leave(LOCK_global());
}

int32_t CONN_countdown(const Connection *conn)
{
  // The field is a plain integer in the caller's record, so the atomic access is made here.
  return std::atomic_ref<int32_t>(const_cast<Connection *>(conn)->countdown).load();
}

void CONN_setcountdown(Connection *conn, int32_t value)
{
  std::atomic_ref<int32_t>(conn->countdown).store(value);
}

void CONN_listopen(Connection *conn)
{
  CONN_init();
  LIST_append(&lists.open, conn);
}

int CONN_unlistopen(Connection *conn) { return lists.ready.load() ? LIST_remove(&lists.open, conn) : 0; }

void CONN_listclosed(Connection *conn)
{
  CONN_init();
  LIST_append(&lists.closed, conn);
}

int CONN_unlistclosed(Connection *conn) { return lists.ready.load() ? LIST_remove(&lists.closed, conn) : 0; }

int CONN_isopenlisted(Connection *conn) { return lists.ready.load() && LIST_indexof(&lists.open, conn) >= 0; }

int CONN_isclosedlisted(Connection *conn)
{
  return lists.ready.load() && LIST_indexof(&lists.closed, conn) >= 0;
}

int CONN_pollusers()
{
  LOCK_enter(LOCK_global());
  int n = lists.pollusers;
  LOCK_leave(LOCK_global());
  return n;
}

void CONN_lockopenlist()
{
  CONN_init();
  LIST_lock(&lists.open);
}

void CONN_unlockopenlist() { LIST_unlock(&lists.open); }

int CONN_handover(Connection *conn, void (*closedevice)(Connection *conn))
{
  // Taking it off the list is also the claim: a second caller finds it gone and stops, so
  // ondisconnect is not called twice for one drop.
  if (!CONN_unlistopen(conn))
    return 0;
  // Cleared before the device closes, so that CONN_sendv refuses new sends.
  CONN_setcountdown(conn, 0);
  if (closedevice)
    closedevice(conn);
  conn->ondisconnect(conn);
  CONN_listclosed(conn);
  return 1;
}

// A block given by the owner must hold at least size bytes, as that many are cleared. The caller
// uses owned to know whether the block was allocated here.
void *CONN_layerblock(Connection *conn, int32_t size, bool *owned)
{
  if (CONNpackettimeout.load() <= 0) {
    SYS_errorhook("CONNpackettimeout - MUST BE NONZERO\n");
    return nullptr;
  }
  *owned = conn->layerstate == nullptr;
  void *block = *owned ? MEM_alloc("PKTBUF", size, 0) : conn->layerstate;
  if (!block)
    return nullptr;
  std::memset(block, 0, size_t(size));
  conn->layerstate = block;
  return block;
}

int CONN_pollstep(Connection *conn, const ConnDeviceOps *device, void (*closedevice)(Connection *conn))
{
  int32_t cd = CONN_countdown(conn) - 1;
  // A countdown of 400 is stored as 399 and the poll goes on; a countdown of 1 reaches 0 and asks
  // ontimeout.
  if (cd <= 0) {
    cd = conn->ontimeout(conn);
    if (cd <= 0) {
      CONN_handover(conn, closedevice);
      return 0;
    }
  }
  // Stored before the device is polled: a receive handler run by that poll may clear or renew the
  // countdown, and a later store would undo it.
  CONN_setcountdown(conn, cd);
  if (!device->poll(conn)) {
    CONN_handover(conn, closedevice);
    return 0;
  }
  return CONN_countdown(conn) != 0;
}

int CONN_waitround(Connection *conn)
{
  if (SYS_ismainthread()) {
    // A negative result ends the wait without asking oncancel.
    if (SYNCTASK_pollfor(1) < 0)
      return 0;
  } else {
    uint32_t start = TIMER_gettick();
    while (TIMER_gettick() == start)
      TIMER_sleeptick(TIMER_systick.load());
  }
  return conn->oncancel(conn) == 0;
}

void CONN_waitticks(int n)
{
  if (n <= 0)
    return;
  if (SYS_ismainthread()) {
    TIMER_wait(n);
    return;
  }
  uint32_t start = TIMER_gettick();
  // The signed difference holds when the tick counter wraps: from 0xFFFFFFFF to 1 counts as 2
  // ticks.
  while (int32_t(TIMER_gettick() - start) < n)
    TIMER_sleeptick(TIMER_systick.load());
}

int CONN_awaitpeer(Connection *c, const ConnDeviceOps *dev, ConnNotifyFn receive,
                   const std::atomic<int32_t> &peerheard, int32_t *deviceopen)
{
  c->next = nullptr;
  CONN_setcountdown(c, 0);
  const ConnFn owners = c->ondisconnect;
  // A drop while the open still waits is reported by the return value, not through the owner's
  // callback.
  c->ondisconnect = returns_zero;
  bool ok = false;
  if (dev->open(c, receive)) {
    *deviceopen = 1;
    // Set before listing, because the shared poll skips a countdown of 0 and the loop below would
    // end at once.
    CONN_setcountdown(c, CONN_OPENING);
    CONN_listopen(c);
    while (!peerheard.load() && CONN_countdown(c) != 0) {
      if (!CONN_waitround(c))
        break;
    }
    // A peer that was heard but dropped again before this test counts as a failed open.
    ok = peerheard.load() && CONN_countdown(c) != 0;
  }
  // A poll may be handing the connection over (it calls the stand-in under
  // the open list's lock): the owner's callback goes back once that is over.
  CONN_lockopenlist();
  c->ondisconnect = owners;
  CONN_unlockopenlist();
  CONN_setcountdown(c, ok ? CONNpackettimeout.load() : 0);
  return ok;
}

void CONN_saygoodbye(Connection *c, const ConnDeviceOps *dev, int (*goodbye)(Connection *))
{
  // The shared poll now leaves this connection alone, and the loop below polls the device itself.
  CONN_setcountdown(c, 0);
  for (int i = 0; i < 4; i++) {
    if (goodbye(c))
      break;
    if (!dev->poll(c))
      break;
    CONN_waitticks(1);
  }
  CONN_waitticks(3);
}

int32_t CONN_open(Connection *conn, const ConnLayerOps *layer, const ConnDeviceOps *device, int maxlen,
                  int flags)
{
  CONN_init();
  // Without a connection this only asks the layer for the size of its state block.
  if (!conn)
    return layer->open(nullptr, device, maxlen, flags);
  // Missing callbacks get defaults, so later calls need no null test; times left at 0 get default
  // values too.
  if (!conn->oncancel)
    conn->oncancel = returns_zero;
  if (!conn->ondisconnect)
    conn->ondisconnect = returns_zero;
  if (!conn->ontimeout)
    conn->ontimeout = returns_zero;
  if (!conn->onreceive)
    conn->onreceive = refuses;
  if (!conn->acktime)
    conn->acktime = 2;
  if (!conn->naktime)
    conn->naktime = 4;
  if (!conn->resendtime)
    conn->resendtime = 6;
  conn->layer = layer;
  bool polling = layer->poll != nullptr;
  // Counted before the layer's open, because CONN_awaitpeer relies on the shared poll to hear the
  // peer. A failed open gives the count back.
  if (polling)
    count_polluser(+1);
  // The open starts with no hooks, so LAYER_add has to come after this point.
  conn->layers = nullptr;
  int32_t ok = layer->open(conn, device, maxlen, flags);
  if (!ok && polling)
    count_polluser(-1);
  return ok;
}

int CONN_send(Connection *conn, const void *data, uint32_t lengthflags)
{
  ConnBuf one{lengthflags & 0xFF000000u, lengthflags & 0xFFFFFFu, data};
  return CONN_sendv(conn, 1, &one);
}

int CONN_sendv(Connection *conn, int count, const ConnBuf *vector)
{
  if (!conn || CONN_countdown(conn) == 0 || !conn->layer)
    return 0;
  if (!conn->layers)
    return gather_send(conn, count, vector);
  int layers = LIST_count(&conn->layers->entries);
  // A copy with one spare element for each hook, so each can add one in place without touching the
  // caller's vector: 2 buffers and 3 hooks give 5 slots.
  std::vector<ConnBuf> room(size_t(count + layers));
  for (int i = 0; i < count; i++)
    room[size_t(i)] = vector[i];
  ConnCursor cur{conn->layers, layers};
  return LAYER_passdown(conn, count, room.data(), &cur);
}

int CONN_cansend(Connection *conn)
{
  if (!conn || CONN_countdown(conn) == 0 || !conn->layer)
    return 0;
  // A layer without a test of its own answers -1, which is nonzero but not a real count.
  if (!conn->layer->cansend)
    return -1;
  return conn->layer->cansend(conn);
}

int CONN_close(Connection *conn)
{
  int result = 0;
  if (conn && conn->layer && conn->layerstate) {
    result = conn->layer->close(conn);
    // Gives back the poll user counted in CONN_open, and only when the layer reports that it
    // closed.
    if (result && conn->layer->poll)
      count_polluser(-1);
  }
  if (conn && conn->layers) {
    while (void *e = LIST_pophead(&conn->layers->entries))
      MEM_free(e);
    LIST_destroy(&conn->layers->entries);
    MEM_free(conn->layers);
    conn->layers = nullptr;
  }
  if (SYS_ismainthread())
    SYNCTASK_poll(0);
  return result;
}

void CONN_closeall()
{
  if (!lists.ready.load())
    return;
  // The head is read afresh each round, since a close changes the list. Open connections go first,
  // so one that drops meanwhile is still met in the closed list below.
  while (auto *c = static_cast<Connection *>(lists.open.head)) {
    if (!CONN_close(c))
      CONN_unlistopen(c); // a layer that no longer knows it must not stall the loop
  }
  while (auto *c = static_cast<Connection *>(lists.closed.head)) {
    if (!CONN_close(c))
      CONN_unlistclosed(c);
  }
}

int LAYER_add(Connection *conn, ConnHookFn sendhook, ConnHookFn receivehook, uintptr_t user)
{
  if (!conn->layers) {
    auto *stack = static_cast<ConnLayerStack *>(MEM_alloc("LAYER", int32_t(sizeof(ConnLayerStack)), 0));
    if (!stack)
      return 0;
    LIST_init(&stack->entries, same_key, 0);
    conn->layers = stack;
  }
  auto *e = static_cast<ConnLayerEntry *>(MEM_alloc("LAYER", int32_t(sizeof(ConnLayerEntry)), 0));
  if (!e)
    return 0;
  e->next = nullptr;
  e->sendhook = sendhook;
  e->receivehook = receivehook;
  e->user = user;
  // The newest hook becomes position 0, nearest the wire. After adding A and then B, a send runs A
  // then B and a receive runs B then A.
  LIST_pushhead(&conn->layers->entries, e);
  return 1;
}

int LAYER_receive(Connection *conn, const void *data, int length)
{
  if (!conn->layers)
    return conn->onreceive(conn, data, length);
  ConnBuf one{0, uint32_t(length), data};
  ConnCursor cur{conn->layers, -1};
  return LAYER_passup(conn, 1, &one, &cur);
}

int LAYER_passup(Connection *conn, int count, ConnBuf *vector, ConnCursor *cursor)
{
  int position = cursor->position + 1;
  if (position >= LIST_count(&cursor->stack->entries)) {
    if (count < 1)
      return 0;
    // The owner gets the first element only, so the hooks must leave the whole message there.
    return conn->onreceive(conn, vector[0].data, int(vector[0].length & 0xFFFFFFu));
  }
  ConnLayerEntry *e = entry_at(cursor->stack, position);
  if (!e || !e->receivehook)
    return 0;
  // A new cursor for each step, so a hook may pass data on more than once from the same position.
  ConnCursor next{cursor->stack, position};
  return e->receivehook(conn, e->user, count, vector, &next);
}

int LAYER_passdown(Connection *conn, int count, ConnBuf *vector, ConnCursor *cursor)
{
  int position = cursor->position - 1;
  // Below position 0 the hooks are done and the vector becomes one message for the layer.
  if (position < 0)
    return gather_send(conn, count, vector);
  ConnLayerEntry *e = entry_at(cursor->stack, position);
  if (!e || !e->sendhook)
    return 0;
  ConnCursor next{cursor->stack, position};
  return e->sendhook(conn, e->user, count, vector, &next);
}

void CONN_failopen(Connection *c, void (*closedevice)(Connection *), void (*release)(Connection *))
{
  closedevice(c);
  // Both lists are tried, as a poll may already have handed the connection over; the state is
  // released only once it is on neither.
  CONN_unlistopen(c);
  CONN_unlistclosed(c);
  release(c);
}

int CONN_sendlength(const Connection *c, uint32_t lengthflags, int maxlen)
{
  if (CONN_countdown(c) == 0)
    return 0;
  const int len = int(lengthflags & 0xFFFFFFu);
  return len > 0 && len <= maxlen ? len : 0;
}

void CONN_putcrc16(uint8_t *f, int total, int at)
{
  // The check zeroes the same two bytes, so both sides compute over equal data.
  f[at] = 0;
  f[at + 1] = 0;
  const uint32_t crc = CRC_calc16(f, total);
  f[at] = uint8_t(crc >> 8);
  f[at + 1] = uint8_t(crc);
}

bool CONN_crc16ok(uint8_t *f, int total, int at)
{
  const uint8_t hi = f[at], lo = f[at + 1];
  f[at] = 0;
  f[at + 1] = 0;
  const uint32_t crc = CRC_calc16(f, total);
  // The stored bytes are put back whether or not they match, so the frame is left as it came; it
  // must be writable all the same.
  f[at] = hi;
  f[at + 1] = lo;
  return hi == uint8_t(crc >> 8) && lo == uint8_t(crc);
}
