// The datagram link layer.
#include "mosk/cmn/llpacket.h"

#include "mosk/cmn/lock.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Delivers messages in order over a device that carries datagrams, repeating those that stay
// unacknowledged. A sent message takes a free slot, goes out with copies of up to two earlier
// unacknowledged messages when they fit, and keeps its slot until the peer acknowledges it or a
// later one. An arriving payload goes into the receive slot labelled with its sequence, waits
// until the gap before it is filled, and is passed to the layer above with the lock released.
// Polling drives two tick counters, one for resends and one for acknowledgements. State, slots and
// buffers share one block laid out at open.
constexpr uint32_t kSeqs = LLPACKET_LASTSEQ + 1; // 65532 sequence numbers

// The link is inside the slot, so a slot sits in at most one queue at a time and moves between
// queues without its data being copied.
struct Slot {
  Slot *next;
  int32_t sendtime; // tick of the last whole transmission, -1 when it failed
  int32_t length;   // datagram bytes (send) or payload bytes (receive)
  int32_t resent;
  uint16_t seq;     // its sequence; for a free receive slot the one it waits for
  uint8_t *data;
};

// A small queue of slots; every use holds the state's lock.
struct Queue {
  Slot *head = nullptr;
  Slot *tail = nullptr;
  int count = 0;
  void push_back(Slot *s)
  {
    s->next = nullptr;
    if (tail)
      tail->next = s;
    else
      head = s;
    tail = s;
    count++;
  }
  void push_front(Slot *s)
  {
    s->next = head;
    head = s;
    if (!tail)
      tail = s;
    count++;
  }
  Slot *pop_front()
  {
    Slot *s = head;
    if (!s)
      return nullptr;
    head = s->next;
    if (!head)
      tail = nullptr;
    count--;
    return s;
  }
  // Takes the slot out from wherever it stands in the queue; null when no slot carries that
  // sequence.
  Slot *take_seq(uint16_t seq)
  {
    Slot *prev = nullptr;
    for (Slot *s = head; s; prev = s, s = s->next) {
      if (s->seq != seq)
        continue;
      if (prev)
        prev->next = s->next;
      else
        head = s->next;
      if (tail == s)
        tail = prev;
      count--;
      return s;
    }
    return nullptr;
  }
};

struct State {
  Connection *conn;
  const ConnDeviceOps *dev;
  int32_t maxlen;
  int32_t owned;
  int32_t deviceopen;
  std::atomic<int32_t> peerheard;
  SyncLock *lock; // the "unacknowledged list's lock": every list and counter
  uint8_t control[LLPACKET_HEADER];
  uint8_t *rx;
  int32_t rxsize;
  int32_t window;
  int32_t sinceack;   // datagrams received in order since the last acknowledgement
  int32_t acktimer;   // -1 at open: the first poll acknowledges at once
  int32_t resendtimer; // -1 none, -2 resend the never-sent now
  // Round-trip time scaled by 8 and its deviation scaled by 4, so shifts can do the averaging; rto
  // is the current resend timeout. All are in ticks.
  int32_t srtt8, var4, rto;
  // In turn: the sequence for the next new message, the newest one the peer acknowledged, the
  // newest one received without a gap, and the label for the next recycled receive slot.
  uint16_t nextsend, highest, delivered, nextlabel;
  LLPacketCounts counts;
  uint32_t opentick;
  // Send slots go between freesend and unacked. Receive slots go from freerecv to ready, by way of
  // outoforder when a gap precedes them, and back.
  Queue freesend, unacked, freerecv, outoforder, ready;
};

constexpr int32_t align8(int32_t n) { return (n + 7) & ~7; }

int rate()
{
  // The fallback keeps the timeouts computed from the rate above zero.
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

int32_t now() { return int32_t(TIMER_gettick()); }

State *state_of(const Connection *c) { return CONN_stateof<State>(c); }

struct Held {
  SyncLock *l;
  explicit Held(State *s) : l(s->lock) { LOCK_enter(l); }
  ~Held() { LOCK_leave(l); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
};

uint16_t get16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
void put16(uint8_t *p, uint16_t v)
{
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// Distance from a to b going forward over the sequence numbers.
uint32_t dist(uint16_t a, uint16_t b) { return (uint32_t(b) + kSeqs - a) % kSeqs; }

void close_device(Connection *c)
{
  State *s = state_of(c);
  if (s && s->deviceopen) {
    // Cleared before the call, so a second close of the same device does nothing.
    s->deviceopen = 0;
    s->dev->close(c);
  }
}

void release(Connection *c)
{
  State *s = state_of(c);
  // Both are copied out first because the state is destroyed before the lock and the block are
  // dealt with.
  bool owned = s->owned;
  SyncLock *lock = s->lock;
  s->~State();
  if (lock)
    LOCK_destroy(lock);
  if (owned) {
    MEM_free(c->layerstate);
    c->layerstate = nullptr;
  } else {
    std::memset(c->layerstate, 0, sizeof(State));
  }
}

// Holds the lock.
void arm_resend(State *s)
{
  // A message whose transmission failed takes priority over the timeout, wherever it stands in the
  // queue.
  for (Slot *u = s->unacked.head; u; u = u->next)
    if (u->sendtime == -1) {
      s->resendtimer = -2;
      return;
    }
  if (s->resendtimer == -2)
    return;
  if (!s->unacked.head) {
    s->resendtimer = -1;
    return;
  }
  // Counted from the oldest message: sent at tick 100 with rto 30, it leaves 20 at tick 110. An
  // overdue value becomes 0, since negative ones have their own meanings.
  int32_t t = s->rto + s->unacked.head->sendtime - now();
  s->resendtimer = t < 0 ? 0 : t;
}

// Holds the lock.
bool transmit(State *s, Slot *slot)
{
  // Written at each transmission, so a resend carries the current acknowledgement, not the one
  // from its first sending. That is also why the acknowledgement timer restarts below.
  put16(slot->data, s->delivered);
  bool whole = s->dev->write(s->conn, slot->data, slot->length) == slot->length;
  slot->sendtime = whole ? now() : -1;
  s->sinceack = 0;
  s->acktimer = rate();
  return whole;
}

void send_ackonly(State *s)
{
  // The buffer belongs to the state, so the caller must hold the lock; write_goodbye uses a local
  // one instead.
  put16(s->control, s->delivered);
  put16(s->control + 2, LLPACKET_ACKONLY);
  s->control[4] = 0;
  s->control[5] = 0;
  s->dev->write(s->conn, s->control, LLPACKET_HEADER);
}

int write_goodbye(Connection *c)
{
  State *s = state_of(c);
  uint8_t g[LLPACKET_HEADER];
  put16(g, s->delivered);
  put16(g + 2, LLPACKET_GOODBYE);
  g[4] = 0;
  g[5] = 0;
  return s->dev->write(c, g, LLPACKET_HEADER) == LLPACKET_HEADER;
}

// Holds the lock.
void process_ack(State *s, uint16_t a)
{
  if (a > LLPACKET_LASTSEQ)
    return;
  uint32_t da = dist(s->highest, a);
  // With highest 65530 and nextsend 3 the limit is 5, so 65531, 0, 1 and 2 are accepted across the
  // wrap and 3 is not.
  if (da == 0 || da >= dist(s->highest, s->nextsend))
    return; // stale, or not sent yet
  uint16_t old = s->highest;
  s->highest = a;
  int32_t sample = -1;
  bool resent = false;
  int32_t t = now();
  // The queue is in sending order, so the first message beyond the acknowledged one ends the loop.
  while (Slot *u = s->unacked.head) {
    if (dist(old, u->seq) == 0 || dist(old, u->seq) > da)
      break;
    s->unacked.pop_front();
    resent = resent || u->resent;
    if (!u->resent && u->sendtime != -1) {
      int32_t since = t - u->sendtime;
      // The shortest wait among the covered messages becomes the sample.
      if (sample < 0 || since < sample)
        sample = since;
    }
    s->freesend.push_back(u);
  }
  // An acknowledgement that covers a resent message is no sample: the
  // messages behind it waited for the repair, and timing them would make
  // every repair lengthen the timeout further.
  if (sample >= 0 && !resent) {
    // A first sample of 10 gives srtt8 80 and var4 20, so a0 is 30, b is 37 and rto is 55 before
    // the limits.
    if (s->srtt8 == 0) {
      s->srtt8 = 8 * sample;
      s->var4 = 2 * sample;
    } else {
      if (sample < 1)
        sample = 1;
      // Moves the average by an eighth of the error and the deviation by a quarter. After that
      // first 10, a sample of 18 has error 8 and gives srtt8 88 and var4 23.
      int32_t err = sample - (s->srtt8 >> 3);
      s->srtt8 += err;
      s->var4 += (err < 0 ? -err : err) - (s->var4 >> 2);
    }
    int32_t a0 = (s->srtt8 >> 3) + s->var4;
    int32_t b = a0 + (a0 >> 2);
    int32_t rto = b + (b >> 1);
    int32_t lo = (rate() + 19) / 20, hi = 60 * rate();
    s->rto = rto < lo ? lo : rto > hi ? hi : rto;
    s->counts.rto = s->rto;
  }
  arm_resend(s);
}

// Holds the lock.
void in_order(State *s, Slot *slot)
{
  if (slot->seq != LLPACKET_next(s->delivered)) {
    s->outoforder.push_back(slot);
    return;
  }
  s->ready.push_back(slot);
  s->delivered = slot->seq;
  // If 4 was delivered and 6 and 7 are parked, the arrival of 5 makes all three ready and
  // delivered becomes 7.
  while (Slot *n = s->outoforder.take_seq(LLPACKET_next(s->delivered))) {
    s->ready.push_back(n);
    s->delivered = n->seq;
  }
  // The first two arrivals since an acknowledgement went out allow half the rate for an outgoing
  // message to carry the next; from the third on, the next poll sends one.
  s->acktimer = s->sinceack < 2 ? rate() / 2 : -1;
  s->sinceack++;
}

// Holds the lock. Stores a payload in the free receive slot waiting for seq.
bool store(State *s, uint16_t seq, const uint8_t *payload, int length)
{
  if (length > s->maxlen) {
    s->counts.malformed++;
    return false;
  }
  // Each sequence in the receive window has one waiting slot, so a repeat of a stored message or
  // one beyond the window finds none and is dropped.
  Slot *slot = s->freerecv.take_seq(seq);
  if (!slot) {
    s->counts.lost++;
    return false;
  }
  std::memcpy(slot->data, payload, size_t(length));
  slot->length = length;
  in_order(s, slot);
  return true;
}

// Parses one datagram; true when it stored something. Holds the lock.
bool parse(State *s, const uint8_t *d, int n, bool *goodbye, bool *unseq, int *unseqat, int *unseqlen)
{
  if (n < LLPACKET_HEADER || n < LLPACKET_HEADER + d[5]) {
    if (n > 0)
      s->counts.malformed++;
    return false;
  }
  Connection *c = s->conn;
  int32_t cd = CONN_countdown(c);
  // Being heard restarts the countdown, but neither revives a connection at zero nor ends the
  // opening phase.
  if (cd != 0 && cd != CONN_OPENING)
    CONN_setcountdown(c, CONNpackettimeout.load());
  s->counts.received += uint32_t(n) + 28;
  // Done before the sequence is looked at, because datagrams without a payload acknowledge too.
  process_ack(s, get16(d));
  s->peerheard.store(1);
  uint16_t seq = get16(d + 2);
  int len = d[5];
  bool stored = false;
  if (len > 0 && seq <= LLPACKET_LASTSEQ) {
    stored = store(s, seq, d + LLPACKET_HEADER, len);
    int at = LLPACKET_HEADER + len;
    // Each earlier message is a length byte, a distance back from seq and its payload, so fewer
    // than three bytes cannot hold one.
    while (n - at >= 3) {
      int dl = d[at];
      uint16_t back = LLPACKET_back(seq, d[at + 1]);
      // The earlier message must lie whole within the datagram.
      if (dl > n - at - 2 || dl > s->maxlen) {
        s->counts.malformed++;
        break;
      }
      if (dl > 0 && s->freerecv.head) {
        bool took = false;
        // Looked up first so that a copy of something already received is skipped without being
        // counted as lost.
        for (Slot *f = s->freerecv.head; f; f = f->next)
          if (f->seq == back) {
            took = true;
            break;
          }
        if (took && store(s, back, d + at + 2, dl)) {
          s->counts.piggyused++;
          stored = true;
        }
      }
      at += 2 + dl;
    }
  } else if (len > 0 && seq == LLPACKET_UNSEQUENCED) {
    *unseq = true;
    *unseqat = LLPACKET_HEADER;
    *unseqlen = len;
  } else if (len == 0 && seq == LLPACKET_GOODBYE) {
    *goodbye = true;
  }
  return stored;
}

void receive(Connection *c)
{
  State *s = state_of(c);
  if (!s || CONN_countdown(c) == 0)
    return;
  if (!s->dev->datagram) {
    SYS_errorhook("packet -- attempt to read without Link Layer decoding. Implement a link layer for serial!\n");
    return;
  }
  for (;;) {
    bool stored = false, goodbye = false, unseq = false;
    int unseqat = 0, unseqlen = 0;
    if (s->dev->rxcount(c) > 0) {
      int got = s->dev->read(c, s->rx, s->rxsize);
      Held h(s);
      stored = parse(s, s->rx, got, &goodbye, &unseq, &unseqat, &unseqlen);
    }
    if (unseq)
      LAYER_receive(c, s->rx + unseqat, unseqlen);
    if (goodbye) {
      // Returns at once, so messages still in the ready queue are not passed up by this call.
      CONN_handover(c, close_device);
      return;
    }
    // Deliver what is ready, in order; a refusal keeps the message first.
    for (;;) {
      Slot *slot;
      {
        // The lock covers only the queue step, so it is not held by this function while the layer
        // above handles the message.
        Held h(s);
        slot = s->ready.pop_front();
      }
      if (!slot)
        break;
      if (!LAYER_receive(c, slot->data, slot->length)) {
        Held h(s);
        // Goes back to the front to keep the order; the next call offers it again even if no new
        // datagram has come.
        s->ready.push_front(slot);
        return;
      }
      Held h(s);
      s->counts.delivered++;
      // The slot is relabelled one window ahead: with a window of 7, the slot that held 1 next
      // waits for 8.
      slot->seq = s->nextlabel;
      s->nextlabel = LLPACKET_next(s->nextlabel);
      s->freerecv.push_back(slot);
    }
    if (!stored || CONN_countdown(c) == 0)
      return;
  }
}

int32_t ll_open(Connection *c, const ConnDeviceOps *dev, int maxlen, int flags)
{
  int k = flags & 0xFF;
  if (k < 2 || k > 8) {
    PRINT_printf(PRINT_CH_CONNECTION, "connection: window exponent %d is outside 2..8\n", k);
    return 0;
  }
  // An exponent of 4 gives 16 / 2 - 1 = 7 slots in each direction.
  int window = (1 << k) / 2 - 1;
  if (maxlen < 6)
    maxlen = 6;
  if (maxlen < dev->minlen)
    maxlen = dev->minlen;
  if (maxlen > 255)
    maxlen = 255; // L is one byte
  int32_t sendroom = align8(maxlen + LLPACKET_HEADER);
  int32_t recvroom = align8(maxlen);
  int32_t rxsize = maxlen + LLPACKET_HEADER;
  int32_t size = align8(int32_t(sizeof(State))) + window * (2 * align8(int32_t(sizeof(Slot)))) +
                 window * (sendroom + recvroom) + align8(rxsize);
  // Without a connection the call only reports how many bytes the block needs.
  if (!c)
    return size;
  bool owned = false;
  void *block = CONN_layerblock(c, size, &owned);
  if (!block)
    return 0;
  auto *s = new (block) State();
  s->conn = c;
  s->dev = dev;
  s->maxlen = maxlen;
  s->owned = owned;
  s->lock = LOCK_create();
  s->window = window;
  s->acktimer = -1;
  s->resendtimer = -1;
  s->rto = 3 * rate();
  s->counts.rto = s->rto;
  // The zeroed highest and delivered stand just before 1, so 1 is the first sequence both sent and
  // expected.
  s->nextsend = 1;
  s->opentick = TIMER_gettick();
  auto *p = static_cast<uint8_t *>(block) + align8(int32_t(sizeof(State)));
  auto *slots = reinterpret_cast<Slot *>(p);
  p += window * 2 * align8(int32_t(sizeof(Slot)));
  for (int i = 0; i < 2 * window; i++) {
    Slot *sl = new (&slots[i]) Slot();
    sl->data = p;
    // Send buffers include room for the header; receive buffers hold only the payload.
    p += i < window ? sendroom : recvroom;
    if (i < window) {
      s->freesend.push_back(sl);
    } else {
      sl->seq = uint16_t(i - window + 1); // receive slots wait for 1..W
      s->freerecv.push_back(sl);
    }
  }
  s->nextlabel = LLPACKET_next(uint16_t(window));
  s->rx = p;
  s->rxsize = rxsize;
  if (CONN_awaitpeer(c, dev, receive, s->peerheard, &s->deviceopen))
    return 1;
  CONN_failopen(c, close_device, release);
  return 0;
}

int ll_send(Connection *c, const void *data, uint32_t lengthflags)
{
  State *s = state_of(c);
  const int len = s ? CONN_sendlength(c, lengthflags, s->maxlen) : 0;
  if (len == 0)
    return 0;
  // These messages take no slot, so they are never resent, but they still carry an
  // acknowledgement.
  if (lengthflags & CONN_UNSEQUENCED) {
    uint8_t d[LLPACKET_HEADER + 255];
    Held h(s);
    put16(d, s->delivered);
    put16(d + 2, LLPACKET_UNSEQUENCED);
    d[4] = 0;
    d[5] = uint8_t(len);
    std::memcpy(d + LLPACKET_HEADER, data, size_t(len));
    return s->dev->write(c, d, LLPACKET_HEADER + len) == LLPACKET_HEADER + len ? 1 : 0;
  }
  Held h(s);
  Slot *slot = s->freesend.pop_front();
  if (!slot)
    return 0;
  slot->sendtime = -1;
  slot->seq = s->nextsend;
  s->nextsend = LLPACKET_next(s->nextsend);
  uint8_t *d = slot->data;
  put16(d + 2, slot->seq);
  d[4] = 0;
  d[5] = uint8_t(len);
  std::memcpy(d + LLPACKET_HEADER, data, size_t(len));
  int total = LLPACKET_HEADER + len;
  slot->resent = 0;
  // The newest and the next-newest unacknowledged messages travel again.
  Slot *earlier[2] = {nullptr, nullptr};
  for (Slot *u = s->unacked.head; u; u = u->next) {
    earlier[1] = earlier[0];
    earlier[0] = u;
  }
  for (Slot *e : earlier) {
    if (!e)
      continue;
    int dl = e->data[5];
    // With maxlen 100, a total of 46 and two earlier payloads of 30, the first copy fits (78) and
    // the second (110) does not. If the newest does not fit, the older one is not tried.
    if (s->maxlen < total + dl + 2)
      break;
    d[total] = uint8_t(dl);
    d[total + 1] = uint8_t(dist(e->seq, slot->seq));
    std::memcpy(d + total + 2, e->data + LLPACKET_HEADER, size_t(dl));
    total += 2 + dl;
  }
  slot->length = total;
  // A failed write still counts as accepted: sendtime stays -1 and arm_resend leaves the message
  // for the next poll.
  transmit(s, slot);
  s->unacked.push_back(slot);
  arm_resend(s);
  return 1;
}

int ll_cansend(Connection *c)
{
  State *s = state_of(c);
  if (!s || CONN_countdown(c) == 0)
    return 0;
  Held h(s);
  // The count of free slots is how many more sequenced messages the window can take now.
  return s->freesend.count;
}

void ll_poll(Connection *c)
{
  State *s = state_of(c);
  if (!s)
    return;
  if (!CONN_pollstep(c, s->dev, close_device))
    return;
  Held h(s);
  if (s->resendtimer == -2) {
    // Leaves the -2 state first, because arm_resend would otherwise keep it even after every
    // message had gone out.
    s->resendtimer = 0;
    int tries = 0;
    for (Slot *u = s->unacked.head; u && tries < 4; u = u->next) {
      if (u->sendtime != -1)
        continue;
      tries++;
      bool ok = transmit(s, u);
      arm_resend(s);
      if (!ok)
        break;
    }
  } else if (s->resendtimer >= 0) {
    if (s->resendtimer-- == 0) {
      // Each timeout doubles the wait, up to 60 times the rate, and resends only the oldest
      // message.
      s->rto = s->rto * 2 > 60 * rate() ? 60 * rate() : s->rto * 2;
      s->counts.rto = s->rto;
      if (Slot *u = s->unacked.head) {
        // Marks the message so that its acknowledgement is not used as a round-trip sample.
        u->resent = 1;
        s->counts.resends++;
        transmit(s, u);
      }
      arm_resend(s);
    }
  }
  if (s->acktimer-- <= 0) {
    send_ackonly(s);
    s->acktimer = rate();
    s->sinceack = 0;
  }
}

int ll_close(Connection *c)
{
  State *s = c ? state_of(c) : nullptr;
  if (!s)
    return 0;
  {
    Held h(s);
    while (Slot *u = s->unacked.pop_front())
      s->freesend.push_back(u); // nothing more is resent
  }
  if (CONN_unlistopen(c)) {
    // The farewell needs the device, so it comes before the close.
    if (CONN_countdown(c) != 0)
      CONN_saygoodbye(c, s->dev, write_goodbye);
    close_device(c);
    CONN_listclosed(c);
  }
  // Only the call that takes the connection off the closed list releases the state and returns 1;
  // nothing may use s after that.
  if (!CONN_unlistclosed(c))
    return 0;
  close_device(c);
  release(c);
  return 1;
}

} // namespace

const ConnLayerOps LLPACKET_ops = {ll_open, ll_send, ll_cansend, ll_poll, ll_close};

LLPacketCounts LLPACKET_counts(const Connection *c)
{
  State *s = c ? state_of(c) : nullptr;
  if (!s)
    return {};
  Held h(s);
  return s->counts;
}

void LLPACKET_setsequences(Connection *c, uint16_t next)
{
  State *s = state_of(c);
  if (!s || next > LLPACKET_LASTSEQ)
    return;
  Held h(s);
  // With next = 100, highest and delivered become 99 and the free receive slots wait for 100, 101
  // and so on. Slots in the other queues keep their old sequences, so this belongs before any
  // traffic.
  uint16_t prev = LLPACKET_back(next, 1);
  s->nextsend = next;
  s->highest = prev;
  s->delivered = prev;
  uint16_t label = next;
  for (Slot *f = s->freerecv.head; f; f = f->next) {
    f->seq = label;
    label = LLPACKET_next(label);
  }
  s->nextlabel = label;
}

uint16_t LLPACKET_next(uint16_t s) { return s >= LLPACKET_LASTSEQ ? 0 : uint16_t(s + 1); }
// Adding kSeqs before subtracting keeps the value from going below zero: 3 back from 1 is 65530.
uint16_t LLPACKET_back(uint16_t s, uint16_t d) { return uint16_t((uint32_t(s) + kSeqs - d % kSeqs) % kSeqs); }
