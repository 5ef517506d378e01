// The session layer: machine records, the packet pool and its queues, the
// lock-step input pipeline, tokens, messages, barriers and flushes.
#include "pc/source/comm/comm.h"

#include "mosk/cmn/conn.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/net.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/file.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/key.h"
#include "mosk/pc/modem.h"
#include "mosk/pc/tapi.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "pc/source/comm/lobby.h"
#include "pc/source/comm/mply.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr int NONE = -1;
// A merged frame has one slot of RECORD bytes for each machine number, so machine 2's input starts
// 2 * RECORD bytes into the payload.
constexpr int RECORD = MPLY_RECORD; // one machine's input record
constexpr int FRAME = RECORD * COMM_MACHINES;
constexpr int WAIT_LIMIT_SECONDS = 120; // a linked wait that long is a lost session
constexpr int KEY_ESCAPE = 1;

// The life of a machine record. A serial or modem peer goes from FREE straight to CONNECTED, a
// network peer waits in PENDING first. A lost peer stays in CLOSING until close_closing has shut
// its connection and made it FREE. OWN marks this machine's record, set by open_layer.
enum { LIST_FREE, LIST_PENDING, LIST_CONNECTED, LIST_CLOSING, LIST_OWN };

// A packet with its queue link. The links are indices into Comm::elements, and an element is in
// one queue at a time. In the outgoing queue, mask holds a bit for each machine number that must
// still be sent the packet.
struct Element {
  int next;
  uint8_t mask;
  uint8_t packet[COMM_PACKET];
};

// An empty queue has both head and tail at NONE; the push and pop functions keep the two in step.
struct Queue {
  int head = NONE, tail = NONE, count = 0;
};

// A message being reassembled or waiting to be read.
struct Info {
  int sender = 0;
  bool acked = false;
  uint32_t total = 0;
  uint32_t crc = 0;
  std::vector<uint8_t> data;
};

// One record per machine. The index is the machine's number in the session, not the place in the
// array: joining swaps numbers between records, so look a machine up with record_numbered and not
// by subscript.
struct Machine {
  Connection conn;
  int index;
  int list;
  int ready;
  int sync;
  uint8_t player[92];
  Queue input;
  std::unique_ptr<Info> partial;
};

// All state of the session layer. The lock guards queues, records and messages, and must be
// recursive because functions that hold it call others that take it again, such as receive_wait
// calling take_message. Atomic fields are also read without it.
struct Comm {
  std::recursive_mutex lock;
  // Flags the timer, pump and connection threads read.
  std::atomic<bool> open{false};
  bool pumpAdded = false;
  std::atomic<int> linkType{0};
  std::atomic<bool> linkOpen{false};
  std::atomic<bool> lockstep{false};
  std::atomic<bool> caller{false};
  int host = 0;
  std::atomic<bool> indexAssigned{false};
  uint32_t ownStart = 0;
  std::atomic<uint32_t> peerStart{0};
  std::atomic<int> peerStartSeen{0};
  std::atomic<intptr_t> connected{0};
  std::atomic<bool> busy{false};
  std::atomic<int> status{0};
  uint32_t deadline = 0;
  // Own inputs sent but not yet answered. send_input raises it; a merged frame lowers it, or the
  // peer's input on a direct pair. COMM_TEST_BACKLOG and COMM_TEST_INPUT_FULL compare it with
  // their limits.
  int outstanding = 0;
  // Each has one bit per machine number. connMask names the connected peers, headerMask is what
  // build_header writes into each packet, and inGameMask is a guest's copy of the mask in the
  // host's packets.
  uint8_t connMask = 0, headerMask = 0, inGameMask = 0;
  // The counter and the latest value, and the pair that packets carry. COMM_STAMP_FRAME copies the
  // first two into headerStamp at each tenth count.
  uint8_t stampCounter = 0, stampValue = 0, headerStamp[2] = {};
  CommSessionFn callback = nullptr;
  int (*abortHook)() = nullptr;
  uint8_t serialPort = 0, modemLine = 0;
  char number[61] = {};
  MplyNames names = {};
  SessionPlayer players[32] = {};
  Element elements[COMM_ELEMENTS];
  Queue freeq, outgoing, received, tokens;
  std::deque<std::unique_ptr<Info>> messages;
  Machine machines[COMM_MACHINES];
  Machine *me = nullptr;
  std::vector<uint8_t> buffers[COMM_MACHINES]; // each machine's protocol layer state
  std::atomic<uint32_t> refusals{0};
  int lastSender = -1, lastLength = -1;
  // Nested suspends of the drawing window.
  int suspends = 0;
  alignas(Window) uint8_t window[2 * sizeof(Window)];
};

Comm &cs()
{
  static Comm *c = new Comm; // lives to the end: the timer threads may still look
  return *c;
}

using Guard = std::lock_guard<std::recursive_mutex>;

int get16(const uint8_t *p) { return p[0] | p[1] << 8; }
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t *p, int v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    p[i] = uint8_t(v >> (8 * i));
}
int popcount8(uint8_t v) { return __builtin_popcount(v); }

// Element queues, all under the layer's lock.
void qpush(Comm &c, Queue &q, int e)
{
  c.elements[e].next = NONE;
  if (q.tail == NONE)
    q.head = e;
  else
    c.elements[q.tail].next = e;
  q.tail = e;
  q.count++;
}
// Used for the free pool and to put a partly sent packet back at the front, so that later packets
// cannot overtake it.
void qpushhead(Comm &c, Queue &q, int e)
{
  c.elements[e].next = q.head;
  q.head = e;
  if (q.tail == NONE)
    q.tail = e;
  q.count++;
}
int qpop(Comm &c, Queue &q)
{
  int e = q.head;
  if (e == NONE)
    return NONE;
  q.head = c.elements[e].next;
  // The tail must be emptied with the head, or the next qpush would link its element behind one
  // that has left the queue.
  if (q.head == NONE)
    q.tail = NONE;
  q.count--;
  return e;
}
// Freed elements go to the head of the pool, so the few a tick needs stay
// the same ones (and in the cache).
void qfree(Comm &c, int e) { qpushhead(c, c.freeq, e); }
void qdrain(Comm &c, Queue &q)
{
  for (int e; (e = qpop(c, q)) != NONE;)
    qfree(c, e);
}
// When the pool is empty the status bit is set and stays set until the status is stored anew;
// callers get NONE and must give up their packet.
int take_free(Comm &c)
{
  int e = qpop(c, c.freeq);
  if (e == NONE)
    c.status.fetch_or(COMM_STATUS_NO_ELEMENT);
  return e;
}

int kind_of(const uint8_t *p) { return p[0] >> 3 & 7; }
int sender_of(const uint8_t *p) { return p[0] & 7; }
int length_of(const uint8_t *p) { return get16(p + 3); }

// Before a callback is set, types 1 and 5 are answered with 1 and the others with 0.
int call_back(Comm &c, int type, int a, int b) { return c.callback ? c.callback(type, a, b) : (type == 1 || type == 5); }

bool is_host(const Comm &c) { return c.me->index == c.host; }
bool is_network(const Comm &c) { return c.linkType == COMM_LINK_NETWORK; }
// Unlinked there is just this machine, and a serial or modem link joins exactly two. On a network
// the count comes from the in-game mask.
int count_machines(const Comm &c)
{
  if (!c.connected.load())
    return 1;
  if (!is_network(c))
    return 2;
  return popcount8(c.inGameMask);
}
// Two machines on a serial or modem line. Each sends its input to the other and both merge the
// same records, so no merged frame crosses the line; on a network the host alone merges and sends
// the result.
bool direct_pair(const Comm &c) { return count_machines(c) == 2 && !is_network(c); }
bool is_merger(const Comm &c) { return is_host(c) || direct_pair(c); }

// The connected peers in machine index order.
int connected_peers(Comm &c, Machine **out)
{
  int n = 0;
  // The outer loop goes by machine number because the array order may differ after numbers were
  // swapped. The caller's array needs room for COMM_MACHINES pointers.
  for (int i = 0; i < COMM_MACHINES; i++)
    for (Machine &m : c.machines)
      if (m.list == LIST_CONNECTED && m.index == i)
        out[n++] = &m;
  return n;
}
int count_list(const Comm &c, int list)
{
  int n = 0;
  for (const Machine &m : c.machines)
    n += m.list == list;
  return n;
}
Machine *record_numbered(Comm &c, int list, int index)
{
  for (Machine &m : c.machines)
    if (m.list == list && m.index == index)
      return &m;
  return nullptr;
}

// A refused packet is dropped, counted and logged; the link itself goes on.
void refuse(Comm &c, int peer, const char *why)
{
  uint32_t n = c.refusals.fetch_add(1) + 1;
  PRINT_printf(PRINT_CH_CONNECTION, "session: packet from machine %d refused: %s (%u so far)\n", peer, why, unsigned(n));
}

// Byte 0 holds the sender in bits 0 to 2, the kind in bits 3 to 5 and two more bits on top: sender
// 1, kind 5, bits 2 give 1 + 40 + 128 = 169. Bytes 1 and 2 are the stamp, 3 and 4 the payload
// length with the low byte first, and byte 5 the mask.
void build_header(Comm &c, uint8_t *p, int kind, int bits, int length)
{
  p[0] = uint8_t((c.me->index & 7) | (kind & 7) << 3 | (bits & 3) << 6);
  p[1] = c.headerStamp[0];
  p[2] = c.headerStamp[1];
  put16(p + 3, length);
  p[5] = c.headerMask;
}

// Queues a packet built from payload to the connected machines; false when
// no element is free.
bool queue_packet(Comm &c, int kind, int bits, const void *payload, int length, uint8_t mask)
{
  int e = take_free(c);
  if (e == NONE)
    return false;
  Element &el = c.elements[e];
  // Elements are used again, and receive() copies a whole packet to its caller, so what an earlier
  // packet left here has to be cleared.
  std::memset(el.packet, 0, COMM_PACKET);
  build_header(c, el.packet, kind, bits, length);
  if (length > 0)
    std::memcpy(el.packet + COMM_HEADER, payload, size_t(length));
  el.mask = mask;
  qpush(c, c.outgoing, e);
  return true;
}

// A control is one byte of sub-command and a four-byte value. arrive_control refuses anything
// under five bytes, so the value is sent even where it means nothing.
bool send_control(Comm &c, int sub, uint32_t value, uint8_t mask)
{
  uint8_t p[5];
  p[0] = uint8_t(sub);
  put32(p + 1, value);
  return queue_packet(c, COMM_KIND_CONTROL, 0, p, 5, mask);
}

void update_header_mask(Comm &c)
{
  // Only the host derives the mask from its links and adds itself: host 0 with peers 1 and 2 has
  // connMask 0x06 and sends 0x07.
  if (is_host(c))
    c.headerMask = uint8_t(c.connMask | 1u << (c.host & 7));
}

// The drawing window is set aside while a link operation blocks.
void suspend_window(Comm &c)
{
  // Calls nest, for barrier suspends the window and then calls flush, which does so too. Only the
  // outermost pair saves and restores it, so each suspend needs its resume.
  if (c.suspends++ == 0) {
    WINDOW_save(c.window);
    WINDOW_unset();
  }
}
void resume_window(Comm &c)
{
  if (c.suspends > 0 && --c.suspends == 0)
    WINDOW_restore(c.window);
}

void reset_stamps(Comm &c)
{
  Guard g(c.lock);
  c.stampCounter = c.stampValue = 0;
  c.headerStamp[0] = c.headerStamp[1] = 0;
}

void clear_queues(Comm &c)
{
  Guard g(c.lock);
  // Queued elements go back to the pool and half-received messages are dropped. Complete messages
  // waiting in c.messages are kept.
  c.outstanding = 0;
  qdrain(c, c.outgoing);
  qdrain(c, c.tokens);
  qdrain(c, c.received);
  for (Machine &m : c.machines) {
    m.ready = 0;
    qdrain(c, m.input);
    m.partial.reset();
  }
}

// Waiting -----------------------------------------------------------------

int connection_abort_hook()
{
  Comm &c = cs();
  // A blocking connect takes the window's events, so that Escape reaches
  // the key state and closing the window is seen.
  GRAPH_pump();
  // The difference is taken as a signed number, so the test still works when the tick counter
  // wraps. COMMresetState sets the deadline 30000 ticks ahead.
  if (KEY_isdown(KEY_ESCAPE) || int32_t(TIMER_gettick() - c.deadline) > 0)
    c.status.fetch_or(COMM_STATUS_ABORT);
  return c.status.load();
}
int status_abort_hook() { return cs().status.load(); }

int abort_test()
{
  Comm &c = cs();
  return c.abortHook ? c.abortHook() : 0;
}

int rate_or_100()
{
  // Until the timer has a rate, 100 ticks a second are assumed, so the wait limit does not become
  // zero.
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

// A wait of a linked machine: polls the background tasks a tick; false once
// Escape is held or the wait has run WAIT_LIMIT_SECONDS, which loses the
// session.
struct LinkedWait {
  uint32_t start = TIMER_gettick();
  bool step()
  {
    Comm &c = cs();
    TIMER_wait(1);
    GRAPH_pump();
    // With a rate of 100 the wait gives up after 12000 ticks. The start is taken when the object
    // is made, so make a new one for each wait.
    if (KEY_isdown(KEY_ESCAPE) || int32_t(TIMER_gettick() - start) > WAIT_LIMIT_SECONDS * rate_or_100()) {
      // fetch_or returns the bits from before, so the log line and the callback happen only for
      // the first wait that sets the abort bit.
      if (!(c.status.fetch_or(COMM_STATUS_ABORT) & COMM_STATUS_ABORT)) {
        PRINT_printf(PRINT_CH_CONNECTION, "session: a machine did not answer: the session is lost\n");
        call_back(c, 3, c.me->index, c.host);
      }
      return false;
    }
    return true;
  }
};

bool any_peer(Comm &c)
{
  Guard g(c.lock);
  return count_list(c, LIST_CONNECTED) > 0;
}

// Polls until every connected peer's ready flag is set, then clears them.
void wait_ready(Comm &c)
{
  if (!c.connected.load())
    return;
  LinkedWait w;
  for (;;) {
    {
      // The lock is held just for this look at the flags. COMMonReceive needs it to set them, so
      // holding it during the wait below would keep the flags from changing.
      Guard g(c.lock);
      Machine *peers[COMM_MACHINES];
      int n = connected_peers(c, peers);
      bool all = true;
      for (int i = 0; i < n; i++)
        all = all && peers[i]->ready;
      if (all || !n) {
        // The flags are used up here, so the next wait needs a new ready control from each peer.
        for (int i = 0; i < n; i++)
          peers[i]->ready = 0;
        return;
      }
    }
    if (abort_test() || !w.step())
      return;
  }
}

void say_ready(Comm &c)
{
  if (!c.connected.load())
    return;
  {
    Guard g(c.lock);
    send_control(c, 2, 0, c.connMask);
  }
  // The control has only been queued so far; the pause, taken without the lock, gives the pump
  // time to send it.
  TIMER_wait(5);
}

// Brings the machines to a common point, empties the queues and starts again. The host waits,
// says, waits, clears, says and waits; a guest says, waits, says, waits, clears and says. Each
// wait is met by one say of the other side, so adding or removing one on a single side would leave
// the other waiting.
void flush(Comm &c, void (*callback)(intptr_t), intptr_t value)
{
  suspend_window(c);
  // While this is set, send_input, send_token, send_wait and send_all refuse, so nothing new gets
  // into queues that are about to be cleared.
  c.busy = true;
  if (c.connected.load())
    TIMER_wait(5);
  if (is_host(c)) {
    wait_ready(c);
    say_ready(c);
    wait_ready(c);
  } else {
    say_ready(c);
    wait_ready(c);
    say_ready(c);
    wait_ready(c);
  }
  reset_stamps(c);
  clear_queues(c);
  // Runs with the queues empty and before this side reports ready again, so a setting changed here
  // applies from the same point on each machine.
  if (callback)
    callback(value);
  say_ready(c);
  if (is_host(c))
    wait_ready(c);
  c.busy = false;
  resume_window(c);
}

// Barrier numbers run from 1 to 31 and then start at 1 again; 0 is left for a machine that has not
// reached a barrier yet.
int next_sync(int n) { return n >= 31 ? 1 : n + 1; }

// Each machine moves to its next barrier number and waits until its peers show the same one, then
// flushes. It returns 1 when they met, and 0 without a link, on an abort or when the peers are
// gone. Machines must therefore call it equally often.
int barrier(Comm &c)
{
  if (!c.connected.load()) {
    flush(c, nullptr, 0);
    return 0;
  }
  suspend_window(c);
  int mine;
  {
    Guard g(c.lock);
    mine = c.me->sync = next_sync(c.me->sync);
    // A guest tells its number at once. The host tells its own only after its peers have arrived,
    // so a guest that sees the host's number knows the others are there too.
    if (!is_host(c))
      send_control(c, 3, uint32_t(mine), c.connMask);
  }
  int result = 0;
  LinkedWait w;
  for (;;) {
    bool met = false, none = false;
    {
      Guard g(c.lock);
      Machine *peers[COMM_MACHINES];
      int n = connected_peers(c, peers);
      none = n == 0;
      met = n > 0;
      for (int i = 0; i < n; i++)
        met = met && peers[i]->sync == mine;
      if (met && is_host(c))
        send_control(c, 3, uint32_t(mine), c.connMask);
    }
    if (met) {
      flush(c, nullptr, 0);
      result = 1;
      break;
    }
    if (none || abort_test())
      break;
    if (!w.step() || !w.step())
      break;
  }
  resume_window(c);
  return result;
}

int test_sync(Comm &c)
{
  Guard g(c.lock);
  Machine *peers[COMM_MACHINES];
  int n = connected_peers(c, peers);
  // Tests whether the peers already stand at the barrier this machine would reach next, without
  // moving its own number.
  int want = next_sync(c.me->sync);
  for (int i = 0; i < n; i++)
    if (peers[i]->sync != want)
      return 0;
  return 1;
}

// The pipeline -------------------------------------------------------------

void check_stamps(Comm &c)
{
  const int own = c.me->input.head;
  if (own == NONE)
    return;
  const uint8_t *a = c.elements[own].packet;
  // Stamp number 0 means that no stamp has been set since the last reset, so there is nothing to
  // compare.
  if (!a[1])
    return;
  Machine *peers[COMM_MACHINES];
  int n = connected_peers(c, peers);
  for (int i = 0; i < n; i++) {
    int e = peers[i]->input.head;
    if (e == NONE)
      continue;
    const uint8_t *b = c.elements[e].packet;
    // Values are compared only under the same stamp number, since the two inputs may come from
    // different moments. The same number with another value means the matches have drifted apart.
    if (b[1] == a[1] && b[2] != a[2]) {
      c.status.store(COMM_STATUS_STAMPS);
      PRINT_printf(PRINT_CH_CONNECTION, "session: machine %d's match differs from the host's at stamp %d\n",
                   peers[i]->index, a[1]);
      call_back(c, 3, c.me->index, peers[i]->index);
      return;
    }
  }
}

void merge(Comm &c)
{
  if (c.me->input.count == 0)
    return;
  Machine *peers[COMM_MACHINES];
  int n = connected_peers(c, peers);
  // In lock-step a frame needs an input from each peer, so one slow machine holds all back.
  // Otherwise the frame goes out now, and the slot of a machine without an input stays zero.
  if (c.lockstep)
    for (int i = 0; i < n; i++)
      if (peers[i]->input.count == 0)
        return;
  int f = take_free(c);
  if (f == NONE)
    return;
  Element &out = c.elements[f];
  std::memset(out.packet, 0, COMM_PACKET);
  Machine *all[COMM_MACHINES + 1];
  all[0] = c.me;
  for (int i = 0; i < n; i++)
    all[i + 1] = peers[i];
  for (int i = 0; i <= n; i++) {
    int e = qpop(c, all[i]->input);
    if (e == NONE)
      continue;
    const uint8_t *p = c.elements[e].packet;
    // A record is at most one slot long, whatever its header says.
    int len = std::min(length_of(p), RECORD);
    std::memcpy(out.packet + COMM_HEADER + (all[i]->index & 7) * RECORD, p + COMM_HEADER, size_t(len));
    qfree(c, e);
  }
  // A direct pair uses only slots 0 and 1, so its frame is two records long; otherwise the length
  // covers the slots of all machines. The two top bits carry the callback's current tag.
  build_header(c, out.packet, COMM_KIND_FRAME, call_back(c, 0, 0, 0), direct_pair(c) ? RECORD * 2 : FRAME);
  out.mask = c.connMask;
  qpush(c, c.outgoing, f);
}

// Handles one outgoing packet per call. The kind decides whether it goes over the link, into a
// queue of this machine, or both; the element then belongs to that queue or returns to the pool.
void send_queued(Comm &c)
{
  int e = qpop(c, c.outgoing);
  if (e == NONE)
    return;
  Element &el = c.elements[e];
  const int kind = kind_of(el.packet);
  const bool linked = c.connected.load() != 0;
  Queue *local = nullptr;
  bool send = linked;
  switch (kind) {
  case COMM_KIND_INPUT:
    // A merging machine keeps its own input for merge(). The line below sends it as well, except
    // from a network host, whose peers get it inside the merged frame.
    local = is_merger(c) ? &c.me->input : nullptr;
    send = linked && (!is_host(c) || direct_pair(c));
    break;
  case COMM_KIND_TOKEN:
    local = is_merger(c) ? &c.received : nullptr;
    break;
  case COMM_KIND_FRAME:
    // The machine that merged the frame plays it itself. Only a network host sends it on, because
    // both sides of a direct pair build their own.
    local = &c.received;
    send = linked && is_host(c) && !direct_pair(c);
    break;
  default:
    break;
  }
  if (send) {
    Machine *peers[COMM_MACHINES];
    int n = connected_peers(c, peers);
    for (int i = 0; i < n; i++) {
      uint8_t bit = uint8_t(1u << (peers[i]->index & 7));
      // The bit of each machine that took the packet is cleared, so another attempt goes only to
      // those still missing.
      if ((el.mask & bit) && CONN_send(&peers[i]->conn, el.packet, uint32_t(COMM_HEADER + length_of(el.packet))))
        el.mask = uint8_t(el.mask & ~bit);
    }
    // Bits of machines that have left in the meantime no longer count; otherwise a packet for a
    // lost peer would block the queue.
    if (el.mask & c.connMask) {
      qpushhead(c, c.outgoing, e); // the rest next tick, in order
      return;
    }
  }
  // The host gets no frame back, so its own input counts as answered once the merged frame has
  // been sent to its peers.
  if (kind == COMM_KIND_FRAME && is_host(c) && !direct_pair(c) && c.outstanding > 0)
    c.outstanding--;
  if (local)
    qpush(c, *local, e);
  else
    qfree(c, e);
}

// Messages ------------------------------------------------------------------

void add_message(Comm &c, std::unique_ptr<Info> info)
{
  c.messages.push_back(std::move(info));
}

// Sends a message as parts of kind 5 through the outgoing queue.
bool queue_message(Comm &c, const uint8_t *data, int32_t length)
{
  Guard g(c.lock);
  // A message that fits one packet goes as part 3, whole and without a header. Longer ones are a
  // header (part 0), full parts (1) and a last part (2).
  if (length <= COMM_PAYLOAD)
    return queue_packet(c, COMM_KIND_MESSAGE, 3, data, int(length), c.connMask);
  // One header plus the length in payloads, rounded up: one byte more than COMM_PAYLOAD needs
  // three packets. The pool is checked for all of them first, so a message is not left half
  // queued.
  int parts = 1 + (length + COMM_PAYLOAD - 1) / COMM_PAYLOAD;
  if (c.freeq.count < parts) {
    c.status.fetch_or(COMM_STATUS_NO_ELEMENT);
    return false;
  }
  // Byte 0 stays zero, bytes 1 and 2 hold the check sum and 3 to 6 the total length; arrive_part
  // reads them at the same places.
  uint8_t h[7] = {};
  put16(h + 1, int(CRC_calc16(data, length)));
  put32(h + 3, uint32_t(length));
  queue_packet(c, COMM_KIND_MESSAGE, 0, h, 7, c.connMask);
  for (int32_t at = 0; at < length; at += COMM_PAYLOAD) {
    int n = int(std::min<int32_t>(COMM_PAYLOAD, length - at));
    queue_packet(c, COMM_KIND_MESSAGE, at + n >= length ? 2 : 1, data + at, n, c.connMask);
  }
  return true;
}

// Offers one acknowledged part to every connected peer until all took it.
bool offer_part(Comm &c, int part, const uint8_t *payload, int length)
{
  uint8_t p[COMM_PACKET];
  uint8_t mask;
  {
    Guard g(c.lock);
    std::memset(p, 0, sizeof p);
    build_header(c, p, COMM_KIND_ACKED, part, length);
    std::memcpy(p + COMM_HEADER, payload, size_t(length));
    // The peers still to be served, fixed at the start. A machine that joins during the sending is
    // not added, and one that leaves is taken out in the loop.
    mask = c.connMask;
  }
  LinkedWait w;
  for (;;) {
    {
      Guard g(c.lock);
      Machine *peers[COMM_MACHINES];
      int n = connected_peers(c, peers);
      for (int i = 0; i < n; i++) {
        uint8_t bit = uint8_t(1u << (peers[i]->index & 7));
        if ((mask & bit) && CONN_send(&peers[i]->conn, p, uint32_t(COMM_HEADER + length)))
          mask = uint8_t(mask & ~bit);
      }
      mask &= c.connMask;
      if (!mask)
        return true;
    }
    // The lock is free during this wait, so packets can arrive and a peer can be marked as gone.
    if (abort_test() || !w.step())
      return false;
  }
}

int send_wait(Comm &c, const uint8_t *data, intptr_t length)
{
  if (!c.connected.load() || c.busy || (!data && length) || length < 0 || length > COMM_MESSAGE_MAX)
    return 0;
  // Holds off inputs, tokens and other messages while the parts go out.
  c.busy = true;
  suspend_window(c);
  bool ok;
  if (length <= COMM_PAYLOAD) {
    ok = offer_part(c, 3, data, int(length));
  } else {
    uint8_t h[7] = {};
    put16(h + 1, int(CRC_calc16(data, int32_t(length))));
    put32(h + 3, uint32_t(length));
    SYNCTASK_poll(0);
    ok = offer_part(c, 0, h, 7);
    for (intptr_t at = 0; ok && at < length; at += COMM_PAYLOAD) {
      int n = int(std::min<intptr_t>(COMM_PAYLOAD, length - at));
      SYNCTASK_poll(0);
      ok = offer_part(c, at + n >= length ? 2 : 1, data + at, n);
    }
  }
  resume_window(c);
  c.busy = false;
  return 1;
}

int send_all(Comm &c, const uint8_t *data, intptr_t length)
{
  if (!c.connected.load() || c.busy || (!data && length) || length < 0 || length > COMM_MESSAGE_MAX)
    return 0;
  SYNCTASK_poll(0);
  // The sender gets its own copy at once, except a network guest: its copy comes back from the
  // host, which passes the message on to everyone.
  if (!(is_network(c) && !is_host(c))) {
    auto info = std::make_unique<Info>();
    info->sender = c.me->index;
    info->data.assign(data, data + length);
    info->total = uint32_t(length);
    info->crc = CRC_calc16(data, int32_t(length));
    Guard g(c.lock);
    add_message(c, std::move(info));
  }
  // The host sends nothing here. Its message waits in its own list, and take_message passes it on
  // when the host reads it.
  if (!is_host(c))
    queue_message(c, data, int32_t(length));
  return 1;
}

// Takes the first waiting message of that kind into buffer (capacity
// bytes); a message longer than the buffer is removed and counted.
int take_message(Comm &c, bool acked, uint8_t *buffer, intptr_t capacity)
{
  if (!buffer || !c.connected.load())
    return 0;
  SYNCTASK_poll(0);
  std::unique_ptr<Info> info;
  {
    Guard g(c.lock);
    // Both kinds share one list. The first of the wanted kind is taken, so each kind is read in
    // order of arrival while the other stays in place.
    for (auto it = c.messages.begin(); it != c.messages.end(); ++it)
      if ((*it)->acked == acked) {
        info = std::move(*it);
        c.messages.erase(it);
        break;
      }
  }
  if (!info)
    return 0;
  if (intptr_t(info->data.size()) > capacity) {
    uint32_t n = c.refusals.fetch_add(1) + 1;
    PRINT_printf(PRINT_CH_CONNECTION, "session: a message of %zu bytes from machine %d is longer than the %ld bytes "
                 "it was read into: dropped (%u so far)\n", info->data.size(), info->sender, long(capacity), unsigned(n));
    return 0;
  }
  if (!info->data.empty())
    std::memcpy(buffer, info->data.data(), info->data.size());
  c.lastSender = info->sender;
  c.lastLength = int(info->data.size());
  // The host passes on what a network guest, or it itself, sent to all.
  if (!acked && is_host(c) && (info->sender == c.me->index || is_network(c)))
    queue_message(c, info->data.data(), int32_t(info->data.size()));
  return 1;
}

int receive_wait(Comm &c, uint8_t *buffer, intptr_t capacity)
{
  if (!buffer || !c.connected.load())
    return 0;
  LinkedWait w;
  for (;;) {
    {
      Guard g(c.lock);
      bool waiting = false;
      // Only a message sent with send_wait ends this wait; one from send_all stays in the list for
      // COMM_RECEIVE_ALL.
      for (auto &m : c.messages)
        waiting = waiting || m->acked;
      if (waiting) {
        // take_message takes the lock again; the recursive lock allows it.
        return take_message(c, true, buffer, capacity);
      }
    }
    if (!any_peer(c) || abort_test() || !w.step())
      return 0;
  }
}

// Arrival -------------------------------------------------------------------

void arrive_part(Comm &c, Machine &from, const uint8_t *p, int len)
{
  // Puts the parts of a message together, one unfinished message per peer. A part that breaks the
  // order or the lengths drops the unfinished message, and later parts are refused until a new
  // header comes.
  const bool acked = kind_of(p) == COMM_KIND_ACKED;
  const int part = p[0] >> 6;
  const uint8_t *pay = p + COMM_HEADER;
  if (part == 3) {
    auto info = std::make_unique<Info>();
    info->sender = sender_of(p);
    info->acked = acked;
    info->data.assign(pay, pay + len);
    info->total = uint32_t(len);
    info->crc = CRC_calc16(pay, len);
    add_message(c, std::move(info));
    return;
  }
  if (part == 0) {
    from.partial.reset(); // a new header ends the old message
    if (len != 7)
      return refuse(c, from.index, "a message header of the wrong length");
    // A length that fits one packet is refused, since such a message is sent as part 3. The range
    // is tested before memory is reserved for it.
    uint32_t total = get32(pay + 3);
    if (total <= uint32_t(COMM_PAYLOAD) || total > uint32_t(COMM_MESSAGE_MAX))
      return refuse(c, from.index, "a message length out of range");
    auto info = std::make_unique<Info>();
    info->sender = sender_of(p);
    info->acked = acked;
    info->total = total;
    info->crc = uint32_t(get16(pay + 1));
    info->data.reserve(total);
    from.partial = std::move(info);
    return;
  }
  Info *info = from.partial.get();
  if (!info)
    return refuse(c, from.index, "a message part without its header");
  if (info->acked != acked) {
    from.partial.reset();
    return refuse(c, from.index, "message parts of two kinds mixed");
  }
  const size_t have = info->data.size();
  // A middle part must be full and leave at least one byte for the last, and the last must end
  // exactly at the total. With a total of two payloads and 5 bytes, the parts are full, full and
  // 5.
  if ((part == 1 && (len != COMM_PAYLOAD || have + size_t(len) >= info->total)) ||
      (part == 2 && (len < 1 || have + size_t(len) != info->total))) {
    from.partial.reset();
    return refuse(c, from.index, "a message part past the message's length");
  }
  info->data.insert(info->data.end(), pay, pay + len);
  if (part == 2) {
    // Taken out of the record before the check sum is tested, so the peer's slot is empty again
    // whether the message is good or not.
    std::unique_ptr<Info> done = std::move(from.partial);
    if (CRC_calc16(done->data.data(), int32_t(done->data.size())) != done->crc)
      return refuse(c, from.index, "a message whose check sum is wrong");
    add_message(c, std::move(done));
  }
}

void arrive_control(Comm &c, Machine &from, const uint8_t *p, int len)
{
  if (len < 5)
    return refuse(c, from.index, "a control too short");
  const int sub = p[COMM_HEADER];
  const uint32_t value = get32(p + COMM_HEADER + 1);
  const bool fromHost = from.index == c.host && !is_host(c);
  switch (sub) {
  case 1:
    // The calling side answers a joiner with the number it holds for it. The joiner takes the
    // first such answer from the host and refuses any later one.
    if (c.caller) {
      send_control(c, 1, uint32_t(from.index), uint8_t(1u << (from.index & 7)));
    } else if (fromHost && !c.indexAssigned && value >= 1 && value <= 7) {
      // The free record that holds the given number gets this machine's old one in exchange, so no
      // two records end up with the same number.
      Machine *other = record_numbered(c, LIST_FREE, int(value));
      if (other) {
        other->index = c.me->index;
        c.me->index = int(value);
      }
      c.indexAssigned = true;
    } else {
      refuse(c, from.index, "a machine number not from the host while joining, or out of range");
    }
    break;
  case 2:
    from.ready = 1;
    break;
  case 3:
    if (value < 1 || value > 31)
      return refuse(c, from.index, "a barrier number out of range");
    if (sender_of(p) == c.me->index)
      c.status.fetch_or(COMM_STATUS_ABORT);
    else
      from.sync = int(value);
    break;
  case 4:
    // The value is stored before the count goes up: connect() watches the count and then reads the
    // value.
    c.peerStart.store(value);
    c.peerStartSeen.fetch_add(1);
    break;
  case 5:
    if (!fromHost)
      return refuse(c, from.index, "a status word not from the host");
    c.status.store(int(value));
    break;
  default:
    refuse(c, from.index, "an unknown control");
  }
}

void arrive(Comm &c, Machine &from, const uint8_t *p, int len)
{
  const int kind = kind_of(p);
  if (kind < COMM_KIND_INPUT || kind > COMM_KIND_ACKED)
    return refuse(c, from.index, "an unknown packet kind");
  // A peer speaks for itself; only the host passes on others' packets. A
  // joiner asking the caller for its machine number does not know it yet.
  const bool fromHost = from.index == c.host && !is_host(c);
  const bool asking = kind == COMM_KIND_CONTROL && c.caller && len >= 1 && p[COMM_HEADER] == 1;
  if (sender_of(p) != from.index && !fromHost && !asking)
    return refuse(c, from.index, "a packet naming another machine as its sender");
  switch (kind) {
  case COMM_KIND_INPUT: {
    // The tag is compared with the callback's answer now, so inputs sent before a change of phase
    // are dropped without being counted as refused.
    if ((p[0] >> 6) != (call_back(c, 0, 0, 0) & 3))
      return; // another tag: an input of another phase
    if (len > RECORD)
      return refuse(c, from.index, "an input record too long");
    int e = take_free(c);
    if (e == NONE)
      return;
    std::memcpy(c.elements[e].packet, p, size_t(COMM_HEADER + len));
    qpush(c, from.input, e);
    // A direct pair sends no merged frames, so the peer's input is what answers one of ours.
    if (direct_pair(c) && c.outstanding > 0)
      c.outstanding--;
    break;
  }
  case COMM_KIND_TOKEN: {
    if (len != 4)
      return refuse(c, from.index, "a token of the wrong length");
    // The network host does not take a guest's token directly. It queues it again as a packet of
    // its own, which send_queued gives to its peers and to itself, so the machines receive the
    // tokens in one order.
    if (is_network(c) && is_host(c) && !direct_pair(c)) {
      queue_packet(c, COMM_KIND_TOKEN, 0, p + COMM_HEADER, 4, c.connMask);
      return;
    }
    int e = take_free(c);
    if (e == NONE)
      return;
    std::memcpy(c.elements[e].packet, p, size_t(COMM_HEADER + len));
    qpush(c, c.received, e);
    break;
  }
  case COMM_KIND_FRAME: {
    // Only a network guest receives merged frames; on a direct pair each side makes its own.
    if (!fromHost || direct_pair(c))
      return refuse(c, from.index, "a merged frame not from the host");
    if (len != FRAME)
      return refuse(c, from.index, "a merged frame of the wrong length");
    int e = take_free(c);
    if (e == NONE)
      return;
    std::memcpy(c.elements[e].packet, p, size_t(COMM_HEADER + len));
    qpush(c, c.received, e);
    if (c.outstanding > 0)
      c.outstanding--;
    break;
  }
  case COMM_KIND_CONTROL:
    arrive_control(c, from, p, len);
    break;
  default:
    arrive_part(c, from, p, len);
  }
}

// Connections ---------------------------------------------------------------

int conn_cancel(Connection *) { return abort_test(); }

int conn_closed(Connection *conn)
{
  Comm &c = cs();
  int index = -1;
  {
    Guard g(c.lock);
    auto *m = static_cast<Machine *>(conn->owner);
    // A record that is already closing is ignored. disconnect() relies on this: it marks the
    // records first, so closing them does not report each peer as having left.
    if (!m || m->list != LIST_CONNECTED)
      return 0;
    index = m->index;
    c.connMask = uint8_t(c.connMask & ~(1u << (index & 7)));
    m->list = LIST_CLOSING;
    update_header_mask(c);
    // With the last peer gone the link counts as down, unless this is a network host whose
    // callback answers type 1 with 0.
    if (!count_list(c, LIST_CONNECTED) && !(is_network(c) && is_host(c) && call_back(c, 1, 0, 0) == 0)) {
      c.connected.store(0);
      c.status.store(COMM_STATUS_LAST_PEER);
    }
  }
  PRINT_printf(PRINT_CH_CONNECTION, "session: machine %d left\n", index);
  // Reported after the lock has been released, with the number read while it was held.
  call_back(c, 2, 0, index);
  return 0;
}

int conn_lost(Connection *conn)
{
  auto *m = static_cast<Machine *>(conn->owner);
  if (m)
    call_back(cs(), 2, 0, m->index);
  return 0;
}

Connection serial_template()
{
  Connection t{};
  t.oncancel = conn_cancel;
  t.ondisconnect = conn_closed;
  t.ontimeout = conn_lost;
  t.onreceive = COMMonReceive;
  t.device.link.speed = 14;
  t.device.link.databits = 3;
  return t;
}

void close_closing(Comm &c)
{
  for (Machine &m : c.machines) {
    if (m.list != LIST_CLOSING)
      continue;
    // The connection is closed without this function taking the lock; only the clean-up of the
    // record is guarded. The record becomes FREE last, so it is not picked while it still holds
    // old inputs.
    if (m.conn.layer)
      CONN_close(&m.conn);
    Guard g(c.lock);
    qdrain(c, m.input);
    m.partial.reset();
    m.list = LIST_FREE;
  }
}

void (*g_disconnectHook)() = nullptr;

void disconnect(Comm &c)
{
  if (!c.open)
    return;
  // Worked out before the fields are cleared. It decides on the pause for the last packets and on
  // the hook at the end, so a disconnect without a link does neither.
  const bool was = c.linkOpen || c.connected.load() || count_list(c, LIST_CONNECTED) || count_list(c, LIST_PENDING);
  c.linkOpen = false;
  if (was)
    TIMER_wait(20);
  {
    Guard g(c.lock);
    for (Machine &m : c.machines)
      if (m.list == LIST_PENDING || m.list == LIST_CONNECTED)
        m.list = LIST_CLOSING;
    c.connMask = 0;
  }
  SYNCTASK_poll(0);
  suspend_window(c);
  close_closing(c);
  resume_window(c);
  if (is_network(c))
    LOBBYcloseSession();
  c.abortHook = nullptr;
  COMMresetState();
  // The link is already marked as down, so the waits inside return at once and this only clears
  // the stamps and queues.
  flush(c, nullptr, 0);
  close_closing(c);
  {
    Guard g(c.lock);
    // This machine is machine 0 again, the free records 1..7.
    c.me->index = 0;
    int next = 1;
    for (Machine &m : c.machines)
      if (&m != c.me)
        m.index = next++;
  }
  c.lockstep = false;
  if (was && g_disconnectHook)
    g_disconnectHook();
}

int open_link(Comm &c)
{
  // An open link is kept and its value returned, without touching the queues or the state.
  if (c.connected.load())
    return int(c.connected.load());
  c.lockstep = true;
  c.linkOpen = true;
  suspend_window(c);
  COMMresetState();
  c.abortHook = connection_abort_hook;
  clear_queues(c);
  int result = 0;
  Connection t = serial_template();
  switch (c.linkType) {
  case COMM_LINK_SERIAL:
    t.device.link.port = c.serialPort;
    if (Connection *conn = COMMaddConnection(&t, c.caller))
      result = CONN_openserial(conn, COMM_PACKET, 4);
    break;
  case COMM_LINK_MODEM:
    t.device.link.modem = c.modemLine;
    t.device.link.number = c.caller && c.number[0] ? c.number : nullptr;
    t.device.link.tone = 1;
    if (Connection *conn = COMMaddConnection(&t, c.caller))
      result = CONN_opentapi(conn, COMM_PACKET, 4);
    break;
  case COMM_LINK_NETWORK:
    // Replaces the connection hook set above, so on a network neither Escape nor the connect
    // deadline sets the abort bit through the hook.
    c.abortHook = status_abort_hook;
    result = LOBBYopenService() ? 1 : 0;
    break;
  default:
    break;
  }
  // COMMaddConnection has already marked the peer as connected, so after a failed open its record
  // must be given back.
  if (!result || c.linkType == COMM_LINK_NETWORK) {
    // A network link is connected by the lobby's join or start.
    Guard g(c.lock);
    for (Machine &m : c.machines)
      if (m.list == LIST_CONNECTED || m.list == LIST_PENDING) {
        m.list = LIST_FREE;
        c.connMask = uint8_t(c.connMask & ~(1u << (m.index & 7)));
      }
  }
  c.connected.store(c.linkType == COMM_LINK_NETWORK ? 0 : result);
  resume_window(c);
  return result;
}

uint32_t draw_start()
{
  static std::random_device rd;
  // Setting the lowest bit makes the number odd and so never 0.
  return rd() | 1u;
}

// Opens the link and meets the far side at a barrier. A serial line is opened twice: first to
// exchange start values and settle which side calls, then again in those roles. If the barrier
// fails, all is disconnected and the answer is 0.
int connect(Comm &c)
{
  if (c.connected.load())
    return int(c.connected.load());
  c.peerStart.store(0);
  c.peerStartSeen.store(0);
  c.ownStart = 0;
  int r = open_link(c);
  if (r) {
    TIMER_wait(20);
    if (c.linkType == COMM_LINK_SERIAL) {
      // The side that started later calls: it becomes machine 0, the host.
      // Equal start ticks are drawn again on both sides.
      c.ownStart = TIMER_gettick();
      auto sayStart = [&c] {
        Guard g(c.lock);
        send_control(c, 4, c.ownStart, c.connMask);
      };
      int seen = 0;
      for (;;) {
        sayStart();
        // Said again every second while the far side's start is awaited: a
        // start lost on the line is not left to the connection's time-out.
        for (int waited = 0; c.peerStartSeen.load() == seen && !abort_test() && any_peer(c); waited++) {
          if (waited && waited % 100 == 0)
            sayStart();
          TIMER_wait(1);
        }
        seen = c.peerStartSeen.load();
        // Different values settle the roles and end the loop. Equal ones make both sides draw a
        // random number and exchange again.
        if (abort_test() || !any_peer(c) || c.peerStart.load() != c.ownStart)
          break;
        c.ownStart = draw_start();
      }
      if (any_peer(c) && !abort_test()) {
        // The far side may not have our start yet (this side may have seen
        // its start first): said once more, with time for it to arrive,
        // before this side closes the line to open it in its role.
        sayStart();
        TIMER_wait(60);
        disconnect(c);
        TIMER_wait(20);
        // With an own start of 500 and a peer start of 300 this side calls; the far side compares
        // 500 with 300 and answers. Equal values never get here unless an abort or a lost peer
        // ended the loop.
        c.caller = c.peerStart.load() < c.ownStart;
        c.peerStartSeen.store(0);
        r = open_link(c);
        if (r)
          TIMER_wait(20);
      } else {
        r = 0;
      }
    }
  }
  // An open line is not enough: the link counts only once both sides have met at the first
  // barrier.
  if (r && !barrier(c))
    r = 0;
  c.connected.store(r);
  if (r)
    c.abortHook = status_abort_hook;
  else
    disconnect(c);
  return r;
}

void open_layer(Comm &c)
{
  if (c.open)
    return;
  CONN_init();
  CONN_setpackettimeout(1500);
  LOBBYopen();
  // Called without a connection just for the returned size. The buffers must suit the larger of
  // the two, as any record may serve either link.
  int need = std::max(CONN_openserial(nullptr, COMM_PACKET, 4), CONN_openatmodem(nullptr, COMM_PACKET, 4));
  // Rounds up to whole kilobytes with at least one byte to spare: 1000 becomes 1024, and 1024
  // becomes 2048.
  need = (need / 1024 + 1) * 1024;
  for (int i = 0; i < COMM_MACHINES; i++) {
    Machine &m = c.machines[i];
    c.buffers[i].assign(size_t(need), 0);
    m.conn = Connection{};
    // Points into the record's own buffer for as long as the layer is open. Code that overwrites a
    // connection must save this pointer and put it back.
    m.conn.layerstate = c.buffers[i].data();
    m.index = i;
    m.list = LIST_FREE;
    m.ready = m.sync = 0;
    m.input = Queue{};
    m.partial.reset();
  }
  c.me = &c.machines[0];
  c.me->list = LIST_OWN;
  {
    Guard g(c.lock);
    c.freeq = c.outgoing = c.received = c.tokens = Queue{};
    for (int e = 0; e < COMM_ELEMENTS; e++)
      qpush(c, c.freeq, e);
    c.messages.clear();
  }
  COMMresetState();
  clear_queues(c);
  if (!c.pumpAdded) {
    LOWTIMER_add(COMMpump);
    c.pumpAdded = true;
  }
  // Set last, because COMMpump and COMMonReceive do nothing until it is true and so do not see
  // half-built queues.
  c.open = true;
}

void close_layer(Comm &c)
{
  if (!c.open)
    return;
  // Must run while open is still true, or disconnect would return without doing anything.
  disconnect(c);
  c.open = false;
  if (c.pumpAdded) {
    LOWTIMER_remove(COMMpump);
    c.pumpAdded = false;
  }
  CONN_closeall();
  LOBBYclose();
  Guard g(c.lock);
  c.messages.clear();
}

// Before the layer is opened an input comes back at once as the next frame.
struct Unopened {
  std::mutex m;
  uint8_t frames[COMM_RECEIVED_MAX][FRAME] = {};
  int head = 0, count = 0;
};
Unopened &unopened()
{
  static Unopened u;
  return u;
}

int unopened_queue(const void *data, size_t length)
{
  Unopened &u = unopened();
  std::lock_guard<std::mutex> g(u.m);
  if (!data || u.count >= COMM_RECEIVED_MAX)
    return 0;
  // The frames form a ring: the next one is written count places behind head, modulo
  // COMM_RECEIVED_MAX, so nothing is moved when the oldest is read.
  uint8_t *f = u.frames[(u.head + u.count) % COMM_RECEIVED_MAX];
  std::memset(f, 0, FRAME);
  std::memcpy(f, data, std::min(length, size_t(FRAME)));
  u.count++;
  return 1;
}

int unopened_receive(uint8_t *p)
{
  Unopened &u = unopened();
  std::lock_guard<std::mutex> g(u.m);
  if (!u.count || !p)
    return 0;
  // Gives the frame the header of a merged frame with sender 0, so the caller can read it in the
  // same way as one from the opened layer.
  std::memset(p, 0, COMM_PACKET);
  p[0] = uint8_t(COMM_KIND_FRAME << 3);
  put16(p + 3, FRAME);
  std::memcpy(p + COMM_FRAME_OFFSET, u.frames[u.head], FRAME);
  u.head = (u.head + 1) % COMM_RECEIVED_MAX;
  u.count--;
  return COMM_KIND_FRAME;
}

int unopened_count()
{
  Unopened &u = unopened();
  std::lock_guard<std::mutex> g(u.m);
  return u.count;
}

int send_input(Comm &c, const void *record, intptr_t length)
{
  if (!record || length <= 0)
    return 0;
  if (!c.open)
    return unopened_queue(record, size_t(std::min<intptr_t>(length, RECORD)));
  Guard g(c.lock);
  if (c.busy)
    return 0;
  if (!queue_packet(c, COMM_KIND_INPUT, call_back(c, 0, 0, 0), record, int(std::min<intptr_t>(length, RECORD)),
                    c.connMask))
    return 0;
  // Counted only once the packet is queued, so an input refused for lack of a free element does
  // not look unanswered.
  c.outstanding++;
  return 1;
}

// Takes one packet and returns its kind. A token is moved to the token queue and answered with 0,
// so 0 does not prove that the received queue is empty.
int receive(Comm &c, uint8_t *buffer)
{
  if (!buffer)
    return 0;
  if (!c.open)
    return unopened_receive(buffer);
  Guard g(c.lock);
  int e = qpop(c, c.received);
  if (e == NONE)
    return 0;
  const uint8_t *p = c.elements[e].packet;
  std::memcpy(buffer, p, COMM_PACKET);
  const int kind = kind_of(p);
  if (kind == COMM_KIND_TOKEN) {
    qpush(c, c.tokens, e);
    return 0;
  }
  // Only a guest takes the mask from the host's packets, and only on a network.
  if (is_network(c) && c.connected.load() && sender_of(p) == c.host && !is_host(c))
    c.inGameMask = p[5];
  qfree(c, e);
  return kind;
}

int send_token(Comm &c, uint32_t token)
{
  Guard g(c.lock);
  if (!c.open || c.busy)
    return 0;
  uint8_t v[4];
  put32(v, token);
  return queue_packet(c, COMM_KIND_TOKEN, 0, v, 4, c.connMask) ? 1 : 0;
}

uint32_t peek_token(Comm &c)
{
  Guard g(c.lock);
  // 0 means that no token waits, so a token with the value 0 cannot be told from an empty queue
  // here.
  return c.tokens.head == NONE ? 0 : get32(c.elements[c.tokens.head].packet + COMM_HEADER);
}

int in_game_mask(const Comm &c)
{
  if (!c.connected.load())
    return 1;
  // On a serial or modem link the answer is 3, the bits of machines 0 and 1. Without a link only
  // bit 0 is set.
  return is_network(c) ? c.inGameMask : 3;
}

// The in-process link of two machines (tests) ------------------------------

struct Link {
  bool open = false;
  bool disconnected = false;
  int machine = 0; // the endpoint whose calls follow
  int guest = 1;   // the guest endpoint's machine number
  int lastSender = -1;
  int lastLength = -1;
  // Two inboxes, one for each endpoint, each with a list of sender numbers beside it. Both are
  // pushed and popped together, so entry n of one belongs to entry n of the other.
  std::deque<std::vector<uint8_t>> inbox[2];
  std::deque<int> senders[2];
};
Link g_link;
int link_machine() { return g_link.machine ? g_link.guest : 0; }

int link_send(const void *buffer, intptr_t length)
{
  if (!buffer || length < 0)
    return 0;
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  // The message goes to the other endpoint: 1 - machine turns 0 into 1 and 1 into 0.
  g_link.inbox[1 - g_link.machine].emplace_back(p, p + length);
  g_link.senders[1 - g_link.machine].push_back(link_machine());
  return 1;
}

int link_receive(void *buffer, intptr_t capacity)
{
  if (!buffer)
    return 0;
  auto &in = g_link.inbox[g_link.machine];
  if (in.empty())
    return 0;
  if (intptr_t(in.front().size()) > capacity) {
    // Too long for the buffer: removed, never left blocking the queue.
    in.pop_front();
    g_link.senders[g_link.machine].pop_front();
    cs().refusals.fetch_add(1);
    return 0;
  }
  if (!in.front().empty())
    std::memcpy(buffer, in.front().data(), in.front().size());
  g_link.lastLength = int(in.front().size());
  in.pop_front();
  g_link.lastSender = g_link.senders[g_link.machine].front();
  g_link.senders[g_link.machine].pop_front();
  return 1;
}

// The commands the in-process link answers itself; false for the rest.
bool link_command(int command, void *pointer, intptr_t value, int *result)
{
  switch (command) {
  case COMM_DISCONNECT:
    // The hook runs only for the first disconnect after the link was opened.
    if (!g_link.disconnected && g_disconnectHook)
      g_disconnectHook();
    g_link.disconnected = true;
    *result = 1;
    return true;
  case COMM_IS_LINK_OPEN:
    *result = !g_link.disconnected;
    return true;
  case COMM_GET_MY_MACHINE:
    *result = link_machine();
    return true;
  case COMM_COUNT_PEERS:
    *result = 1;
    return true;
  case COMM_IS_HOST:
    *result = g_link.machine == 0;
    return true;
  case COMM_IS_CONNECTED:
  case COMM_SYNC:
    *result = 1;
    return true;
  case COMM_COUNT_MACHINES:
    *result = 2;
    return true;
  case COMM_SEND_WAIT:
  case COMM_SEND_ALL:
    *result = link_send(pointer, value);
    return true;
  case COMM_RECEIVE_WAIT:
  case COMM_RECEIVE_MESSAGE:
  case COMM_RECEIVE_ALL:
    *result = link_receive(pointer, value);
    return true;
  case COMM_SEND_WAIT_ALIAS:
    link_send(pointer, value);
    *result = 1;
    return true;
  case COMM_RECEIVE_WAIT_ALIAS:
    link_receive(pointer, value);
    *result = 1;
    return true;
  default:
    return false;
  }
}

} // namespace

// Clears the connection's state and starts a new connect deadline. Queues, records, linkOpen and
// lockstep are left alone, so callers clear those themselves. The barrier number goes back to 0,
// so the next barrier is number 1 on each machine that resets.
void COMMresetState()
{
  Comm &c = cs();
  Guard g(c.lock);
  c.outstanding = 0;
  c.connected.store(0);
  c.busy = false;
  c.indexAssigned = false;
  c.host = 0;
  c.status.store(0);
  c.deadline = TIMER_gettick() + 30000;
  c.connMask = c.headerMask = c.inGameMask = 0;
  // There is no own record until open_layer has run, so this may be null.
  if (c.me)
    c.me->sync = 0;
}

// The periodic step of the layer. The stamps are compared before merge() takes the inputs that
// carry them, and merging comes before sending, so a new frame can go out in the same call if
// nothing is queued ahead of it.
void COMMpump()
{
  Comm &c = cs();
  Guard g(c.lock);
  if (!c.open)
    return;
  if (c.connected.load() && is_host(c) && c.status.load() == 0)
    check_stamps(c);
  if (is_merger(c))
    merge(c);
  send_queued(c);
}

int COMMonReceive(Connection *conn, const void *data, int length)
{
  Comm &c = cs();
  auto *from = conn ? static_cast<Machine *>(conn->owner) : nullptr;
  if (!from || !data || length <= 0)
    return 1;
  Guard g(c.lock);
  // A pending machine's connection may deliver before its open has returned
  // here (the far end finished first): its packets count already.
  if (!c.open || !(from->list == LIST_PENDING || (from->list == LIST_CONNECTED && c.connected.load())))
    return 1;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  // The data may hold several packets, each starting COMM_PACKET bytes after the one before. The
  // last may be shorter, as long as its header and payload are there.
  for (int at = 0; at + COMM_HEADER <= length; at += COMM_PACKET) {
    const uint8_t *p = bytes + at;
    const int len = length_of(p);
    if (len > COMM_PAYLOAD || at + COMM_HEADER + len > length) {
      refuse(c, from->index, "a payload length past what arrived");
      break;
    }
    arrive(c, *from, p, len);
  }
  if (length > 0 && length < COMM_HEADER)
    refuse(c, from->index, "a packet shorter than its header");
  return 1;
}

Connection *COMMaddConnection(const Connection *templ, bool caller)
{
  Comm &c = cs();
  Guard g(c.lock);
  if (!c.open || !templ)
    return nullptr;
  // The side that does not call becomes machine 1. Its lowest free record is then number 0, so the
  // caller is the host for both sides.
  if (!caller && c.me->index != 1) {
    if (Machine *other = record_numbered(c, LIST_FREE, 1)) {
      other->index = c.me->index;
      c.me->index = 1;
    }
  }
  Machine *pick = nullptr;
  for (Machine &m : c.machines)
    if (m.list == LIST_FREE && (!pick || m.index < pick->index))
      pick = &m;
  if (!pick)
    return nullptr;
  pick->sync = 0;
  pick->ready = 0;
  pick->list = LIST_CONNECTED;
  c.connMask = uint8_t(c.connMask | 1u << (pick->index & 7));
  // Saved across the copy, since the template has no buffer of its own and the record would lose
  // the one open_layer gave it.
  void *buffer = pick->conn.layerstate;
  pick->conn = *templ;
  pick->conn.layerstate = buffer;
  // The callbacks get only the connection; this pointer leads them back to its record.
  pick->conn.owner = pick;
  // Every peer connection reports to this layer.
  pick->conn.oncancel = conn_cancel;
  pick->conn.ondisconnect = conn_closed;
  pick->conn.ontimeout = conn_lost;
  pick->conn.onreceive = COMMonReceive;
  return &pick->conn;
}

void COMMsetDisconnectHook(void (*hook)()) { g_disconnectHook = hook; }

SessionPlayer *COMMplayer(int n) { return n >= 0 && n < 32 ? &cs().players[n] : nullptr; }
MplyNames *COMMnames() { return &cs().names; }

bool COMMaddPending(NetService *net, const uint8_t *player, bool hosting)
{
  Comm &c = cs();
  Guard g(c.lock);
  if (!c.open || !player)
    return false;
  // The 1 is this machine: with two peers the sum is 3 and another may come, with three it is 4
  // and the player is refused.
  if (hosting && count_list(c, LIST_CONNECTED) + count_list(c, LIST_PENDING) + 1 >= 4)
    return false; // a game links at most four machines
  if (!hosting && c.me->index != 1) {
    if (Machine *other = record_numbered(c, LIST_FREE, 1)) {
      other->index = c.me->index;
      c.me->index = 1;
    }
  }
  Machine *pick = nullptr;
  for (Machine &m : c.machines)
    if (m.list == LIST_FREE && (!pick || m.index < pick->index))
      pick = &m;
  if (!pick)
    return false;
  void *buffer = pick->conn.layerstate;
  pick->conn = Connection{};
  pick->conn.layerstate = buffer;
  pick->conn.owner = pick;
  pick->conn.ondisconnect = conn_closed;
  pick->conn.ontimeout = conn_lost;
  pick->conn.onreceive = COMMonReceive;
  std::memcpy(pick->conn.device.net.peer, player, NET_PLAYERID);
  pick->conn.device.net.net = net;
  std::memcpy(pick->player, player, sizeof pick->player);
  pick->sync = pick->ready = 0;
  pick->list = LIST_PENDING;
  return true;
}

namespace {
uint32_t g_joinDeadline;
int join_cancel(Connection *)
{
  return int32_t(TIMER_gettick() - g_joinDeadline) > 0 || KEY_isdown(KEY_ESCAPE);
}
} // namespace

int COMMconnectPending(NetService *net)
{
  Comm &c = cs();
  int done = 0;
  // The records are listed under the lock and then worked through without it, because connecting
  // blocks and packets must be able to arrive meanwhile.
  Machine *pending[COMM_MACHINES];
  int npending = 0;
  {
    Guard g(c.lock);
    for (Machine &m : c.machines)
      if (m.list == LIST_PENDING)
        pending[npending++] = &m;
  }
  for (int k = 0; k < npending; k++) {
    Machine &m = *pending[k];
    // Each player gets 500 ticks of its own, and the same limit covers both the connecting and the
    // wait for a machine number.
    g_joinDeadline = TIMER_gettick() + 500;
    m.conn.oncancel = join_cancel;
    if (!NET_connectplayer(&m.conn, COMM_PACKET, 4, net)) {
      Guard g(c.lock);
      m.list = LIST_FREE;
      continue;
    }
    {
      Guard g(c.lock);
      m.list = LIST_CONNECTED;
      // Must be set before the number is asked for: send_queued sends nothing while the layer
      // counts as unlinked.
      c.connected.store(1);
      c.connMask = uint8_t(c.connMask | 1u << (m.index & 7));
    }
    if (!is_host(c)) {
      // Ask the host for this machine's number until it answers.
      while (!c.indexAssigned && !join_cancel(&m.conn)) {
        {
          Guard g(c.lock);
          send_control(c, 1, uint32_t(m.index), uint8_t(1u << (m.index & 7)));
        }
        // Waits up to 20 ticks for the answer before asking again, and stops early when it comes.
        for (int i = 0; i < 20 && !c.indexAssigned; i++)
          TIMER_wait(1);
      }
      if (!c.indexAssigned) {
        PRINT_printf(PRINT_CH_CONNECTION, "session: the host gave no machine number in time\n");
        Guard g(c.lock);
        c.connected.store(0);
        c.connMask = uint8_t(c.connMask & ~(1u << (m.index & 7)));
        // The connection is already open here, so the record goes to CLOSING and close_closing can
        // shut it; FREE is enough only when connecting failed.
        m.list = LIST_CLOSING;
        continue;
      }
    }
    m.conn.oncancel = conn_cancel;
    done++;
  }
  Guard g(c.lock);
  update_header_mask(c);
  LOBBYsetPlayersChanged(1);
  return done;
}

void COMMsetCaller(bool caller) { cs().caller = caller; }

const uint8_t *COMMmachinePlayer(int n)
{
  Comm &c = cs();
  Guard g(c.lock);
  Machine *m = record_numbered(c, LIST_CONNECTED, n);
  return m ? m->player : nullptr;
}

void COMMsetConnected(intptr_t value)
{
  Comm &c = cs();
  Guard g(c.lock);
  c.connected.store(value);
  // A connected network link also turns lock-step on, and 0 turns both flags off together.
  c.linkOpen = c.lockstep = value != 0;
  update_header_mask(c);
}

uint32_t COMMrefusals() { return cs().refusals.load(); }

void COMMrefuseMessage(int machine, const char *what)
{
  uint32_t n = cs().refusals.fetch_add(1) + 1;
  PRINT_printf(PRINT_CH_CONNECTION, "session: message from machine %d refused: %s (%u so far)\n", machine, what,
               unsigned(n));
}

int COMMlastSender() { return g_link.open ? g_link.lastSender : cs().lastSender; }
int COMMlastLength() { return g_link.open ? g_link.lastLength : cs().lastLength; }

namespace {
bool s_namesRefused = false;
} // namespace

int COMMnamesRefused() { return s_namesRefused ? 1 : 0; }

void COMMparseNames(const char *text, int length, MplyNames *names)
{
  // The defaults stand when the text is missing or its length is outside 0 to 100. Otherwise
  // "ab,\ncd,\n" fills the first field up to the comma, skips the newline with it, and then fills
  // the second.
  std::memset(names, 0, sizeof *names);
  std::strcpy(names->name, "Tavo2000");
  std::strcpy(names->second, "Tavo2000");
  if (!text || length < 0 || length > 100)
    return;
  char *fields[2] = {names->name, names->second};
  int field = 0, n = 0;
  bool any[2] = {};
  fields[0][0] = 0;
  for (int i = 0; i < length && field < 2; i++) {
    char ch = text[i];
    if (ch == ',' || ch == '\n') {
      // A comma and its newline end one field.
      if (ch == ',' && i + 1 < length && text[i + 1] == '\n')
        i++;
      fields[field][n] = 0;
      any[field] = true;
      field++;
      n = 0;
      if (field < 2)
        fields[field][0] = 0;
      continue;
    }
    any[field] = true;
    // At most 63 characters are kept, with the zero behind them; the rest of a long field is read
    // and dropped. Control characters become question marks.
    if (n < 63)
      fields[field][n++] = (uint8_t(ch) < 32) ? '?' : ch;
    fields[field][n] = 0;
  }
  if (!names->name[0])
    std::strcpy(names->name, "Tavo2000");
  if (!any[1] || !names->second[0])
    std::strcpy(names->second, "Tavo2000");
}

int COMMformatNames(const MplyNames *names, char *out, int size)
{
  char a[64], b[64];
  std::snprintf(a, sizeof a, "%s", names->name[0] ? names->name : "Tavo2000");
  std::snprintf(b, sizeof b, "%s", names->second[0] ? names->second : "Tavo2000");
  int n = std::snprintf(out, size_t(size), "%s,\n%s,\n", a, b);
  // snprintf returns the length the whole text would have had, so a cut text is reported as size -
  // 1, what really lies in the buffer.
  return n < size ? n : size - 1;
}

// The one entry for all commands. While the in-process link is open it answers the commands it
// knows, and the others go on to the real layer. What pointer and value mean depends on the
// command.
int COMMcommand(int command, void *pointer, intptr_t value)
{
  if (g_link.open) {
    int r = 0;
    if (link_command(command, pointer, value, &r))
      return r;
  }
  Comm &c = cs();
  uint8_t *bytes = static_cast<uint8_t *>(pointer);
  switch (command) {
  case COMM_OPEN:
    open_layer(c);
    return 1;
  case COMM_CLOSE:
    close_layer(c);
    return 1;
  case COMM_SET_LINK_TYPE:
    c.linkType = int(value);
    return 1;
  case COMM_GET_LINK_TYPE:
    return c.linkType;
  case COMM_IS_LINK_OPEN:
    return c.linkOpen;
  case COMM_OPEN_LINK:
    return c.open ? open_link(c) : 0;
  case COMM_DISCONNECT:
    disconnect(c);
    return 1;
  case COMM_CONNECT:
    return c.open ? connect(c) : 0;
  case COMM_GET_HOST_MACHINE:
    return c.host;
  case COMM_GET_MY_MACHINE:
    return c.me ? c.me->index : 0;
  case COMM_IS_HOST:
    return c.me ? is_host(c) : 1;
  case COMM_GET_STATUS:
    return c.status.load();
  case COMM_IS_CONNECTED:
    return int(c.connected.load());
  case COMM_IS_MACHINE_IN_GAME:
    // The answer is the machine's bit itself and not 1: machine 2 gives 4. Test it against zero.
    return value >= 0 && value < 8 ? in_game_mask(c) & (1 << value) : 0;
  case COMM_COUNT_PEERS: {
    Guard g(c.lock);
    return count_list(c, LIST_CONNECTED);
  }
  case COMM_COUNT_MACHINES:
    return count_machines(c);
  case COMM_TEST_BACKLOG: {
    if (!c.open)
      return 0;
    Guard g(c.lock);
    if (!c.lockstep)
      return 0;
    // Linked, it counts own inputs still unanswered; unlinked, the frames not yet read. The fifth
    // one makes a backlog. Without lock-step there is none.
    return c.connected.load() ? c.outstanding > 4 : c.received.count > 4;
  }
  case COMM_TEST_INPUT_FULL: {
    if (!c.open)
      return unopened_count() > 4;
    Guard g(c.lock);
    if (!c.connected.load())
      return c.received.count > 4;
    // What counts depends on who merges: a direct pair may have three inputs waiting to be merged,
    // a network host none, and a guest three still unanswered.
    if (direct_pair(c))
      return c.me->input.count > 3;
    return is_host(c) ? c.me->input.count > 0 : c.outstanding > 3;
  }
  case COMM_TEST_OWN_QUEUE: {
    Guard g(c.lock);
    return c.connected.load() ? c.me->input.count : c.outstanding > 3;
  }
  case COMM_RESET_SYNC:
    if (c.me)
      c.me->sync = 1;
    return 1;
  case COMM_SYNC:
    return c.open ? barrier(c) : 0;
  case COMM_TEST_SYNC:
    return c.open ? test_sync(c) : 0;
  case COMM_RESYNC: {
    if (!c.open)
      return 1;
    static intptr_t want;
    // A value of 0 picks the default: lock-step on for serial and modem links, off for a network.
    // The change is made inside flush, when the queues are empty.
    want = value ? value : !is_network(c);
    flush(c, [](intptr_t v) { cs().lockstep = v != 0; }, want);
    return 1;
  }
  case COMM_STAMP_FRAME: {
    Guard g(c.lock);
    if (c.stampCounter % 10 == 0) {
      c.headerStamp[0] = c.stampCounter;
      // The value stored here came with the call before, as stampValue is only replaced below. Ten
      // calls set the counter to 10; the eleventh publishes stamp 10 with the tenth call's value.
      c.headerStamp[1] = c.stampValue;
    }
    c.stampCounter++;
    c.stampValue = uint8_t(value);
    return 1;
  }
  case COMM_SEND_INPUT:
    return send_input(c, pointer, value);
  case COMM_RECEIVE:
    return receive(c, bytes);
  case COMM_SEND_TOKEN:
    return send_token(c, uint32_t(value));
  case COMM_TAKE_TOKEN: {
    Guard g(c.lock);
    // The token is removed only if the first one waiting is the expected value; another stays in
    // place and the answer is 0.
    if (c.tokens.head == NONE || get32(c.elements[c.tokens.head].packet + COMM_HEADER) != uint32_t(value))
      return 0;
    qfree(c, qpop(c, c.tokens));
    return int(value);
  }
  case COMM_PEEK_TOKEN:
    return int(peek_token(c));
  case COMM_SEND_ALL:
    return send_all(c, bytes, value);
  case COMM_RECEIVE_ALL:
    return take_message(c, false, bytes, value);
  case COMM_SEND_WAIT:
    return send_wait(c, bytes, value);
  case COMM_RECEIVE_MESSAGE:
    return take_message(c, true, bytes, value);
  case COMM_RECEIVE_WAIT:
    return receive_wait(c, bytes, value);
  case COMM_GET_MODEM_LINE: {
    const TapiModem *m = CONN_modemline(int(value));
    return m ? 1 : 0;
  }
  case COMM_SET_MODEM:
    c.modemLine = uint8_t(value);
    // Having a number to dial makes this the calling side; a null pointer makes it the one that
    // answers and empties the number.
    c.caller = pointer != nullptr;
    std::snprintf(c.number, sizeof c.number, "%s", pointer ? static_cast<const char *>(pointer) : "");
    return 1;
  case COMM_SET_SERIAL_PORT:
    c.serialPort = uint8_t(value);
    return 1;
  case COMM_SET_CALLBACK:
    // A null pointer keeps the callback set before.
    if (pointer)
      c.callback = reinterpret_cast<CommSessionFn>(pointer);
    return 1;
  case COMM_COUNT_RECEIVED: {
    if (!c.open)
      return unopened_count();
    Guard g(c.lock);
    return c.received.count;
  }
  case COMM_GET_PLAYER:
  case COMM_GET_NAMES:
    return 0; // addresses do not fit the 32-bit answer: COMMplayer, COMMnames
  case COMM_LOAD_NAMES: {
    char text[101];
    int32_t n = FILE_sizequiet("saves\\mplyn.sav");
    auto *names = pointer ? static_cast<MplyNames *>(pointer) : &c.names;
    // A file that is there but too long or unreadable is damaged: the
    // defaults are taken and the screen says so.
    s_namesRefused = FILE_exists("saves\\mplyn.sav") && (n < 0 || n > 100);
    if (n < 0 || n > 100) {
      COMMparseNames(nullptr, -1, names);
      return 1;
    }
    int32_t got = n ? FILE_loadatquiet("saves\\mplyn.sav", text, n) : 0;
    s_namesRefused = got != n;
    // A short read passes length -1, so the half-filled text is not looked at and the defaults are
    // used.
    COMMparseNames(text, got == n ? n : -1, names);
    return 1;
  }
  case COMM_SAVE_NAMES: {
    char text[140];
    const auto *names = pointer ? static_cast<const MplyNames *>(pointer) : &c.names;
    int n = COMMformatNames(names, text, sizeof text);
    FILE_save("saves\\mplyn.sav", text, n);
    return 1;
  }
  case COMM_SEND_WAIT_ALIAS:
    send_wait(c, bytes, value);
    return 1;
  case COMM_RECEIVE_WAIT_ALIAS:
    receive_wait(c, bytes, value);
    return 1;
  default:
    return 1;
  }
}

int COMMinjectFrame(const uint8_t *frame, int length)
{
  Comm &c = cs();
  if (!frame || length <= 0)
    return 0;
  if (!c.open)
    return unopened_queue(frame, size_t(length));
  Guard g(c.lock);
  // Frames put in from outside are limited to COMM_RECEIVED_MAX, so they cannot use up the
  // elements that other packets need.
  if (c.received.count >= COMM_RECEIVED_MAX)
    return 0;
  int e = take_free(c);
  if (e == NONE)
    return 0;
  uint8_t *p = c.elements[e].packet;
  std::memset(p, 0, COMM_PACKET);
  p[0] = uint8_t(COMM_KIND_FRAME << 3);
  put16(p + 3, FRAME);
  std::memcpy(p + COMM_HEADER, frame, size_t(std::min(length, FRAME)));
  qpush(c, c.received, e);
  return 1;
}

void COMMreset()
{
  {
    Unopened &u = unopened();
    std::lock_guard<std::mutex> g(u.m);
    // The ring used before opening is emptied in any case, the queues of the layer only if it is
    // open. Neither ends a link.
    u.head = u.count = 0;
  }
  Comm &c = cs();
  if (c.open)
    clear_queues(c);
}

void COMMlinkOpen()
{
  g_link = Link{};
  g_link.open = true;
}

void COMMlinkUse(int machine) { g_link.machine = machine ? 1 : 0; }

// The guest may take numbers from 1 up to MPLY_MACHINES - 1. Anything else gives 1, as 0 is the
// host endpoint's number.
void COMMlinkSetGuestMachine(int number) { g_link.guest = number > 0 && number < MPLY_MACHINES ? number : 1; }

void COMMlinkClose() { g_link = Link{}; }
