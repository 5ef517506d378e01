// The reliable packet layer.
//
// The state block holds the state record, W send slots, W receive slots, one
// control slot and the receive buffer (512 bytes on a byte stream, 256 on a
// datagram device); nothing is allocated per message. W = 2^k / 2 - 1 for
// the window exponent k in the low byte of the open flags. The records are
// native (64-bit links), so the block is larger than a 32-bit one would be;
// callers size their blocks from the open with a null connection.
#include "mosk/cmn/packet.h"

#include "mosk/cmn/crc.h"
#include "mosk/cmn/list.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

struct Slot {
  Slot *next;
  uint32_t seq; // the full sequence number (receive slots: the one awaited)
  int32_t countdown;
  // the frame follows
};
constexpr int SLOT_HEADER = int(sizeof(Slot));

uint8_t *frame_of(Slot *s) { return reinterpret_cast<uint8_t *>(s) + SLOT_HEADER; }

uint32_t slot_key(void *item, uintptr_t) { return static_cast<Slot *>(item)->seq; }

struct State {
  Connection *conn;
  const ConnDeviceOps *dev;
  int32_t maxlen;
  int32_t owned;
  int32_t deviceopen;
  int32_t gapchecked;
  std::atomic<int32_t> peerheard;
  Slot *control;
  uint8_t *rx;
  int32_t rxsize;
  int32_t rxfill;
  int32_t skipped;
  std::atomic<int32_t> ackcountdown;
  uint32_t nextsend;
  uint32_t lastacked;
  int32_t sinceprogress;
  SyncList freesend;
  SyncList unacked; // its lock also guards the sequence counters
  SyncList freerecv;
  SyncList received;
  uint32_t nextexpected;
  uint32_t nextlabel;
  PacketCounts counts;
};

constexpr int32_t align8(int32_t n) { return (n + 7) & ~7; }

int32_t slot_size(int maxlen) { return align8(SLOT_HEADER + PACKET_HEADER + maxlen); }

// The live state of a connection, or null (an owner's block after a close).
State *state_of(const Connection *c) { return CONN_stateof<State>(c); }

void put_crc(uint8_t *f, int total) { CONN_putcrc16(f, total, 4); }
bool crc_ok(uint8_t *f, int total) { return CONN_crc16ok(f, total, 4); }

// A: one less than the next expected sequence (the lowest label waiting for
// a frame), low 7 bits. Computing it postpones the next acknowledgement-only
// frame.
uint8_t compute_ack(State *s)
{
  uint32_t low = LIST_count(&s->freerecv) ? LIST_headkey(&s->freerecv) : s->nextlabel;
  s->ackcountdown.store(s->conn->acktime);
  return uint8_t((low - 1) & 0x7F);
}

int transmit(State *s, Slot *slot)
{
  uint8_t *f = frame_of(slot);
  int total = PACKET_HEADER + f[1];
  f[3] = compute_ack(s);
  put_crc(f, total);
  if (s->dev->write(s->conn, f, total) == total) {
    slot->countdown = s->conn->resendtime;
    return 1;
  }
  slot->countdown = 0;
  return 0;
}

int send_control(State *s, uint8_t sfield)
{
  uint8_t f[PACKET_HEADER];
  f[0] = PACKET_SYNC;
  f[1] = 0;
  f[2] = sfield;
  f[3] = compute_ack(s);
  put_crc(f, PACKET_HEADER);
  return s->dev->write(s->conn, f, PACKET_HEADER) == PACKET_HEADER;
}

void close_device(Connection *c)
{
  State *s = state_of(c);
  if (s && s->deviceopen) {
    s->deviceopen = 0;
    s->dev->close(c);
  }
}

void release(Connection *c)
{
  State *s = state_of(c);
  LIST_destroy(&s->freesend);
  LIST_destroy(&s->unacked);
  LIST_destroy(&s->freerecv);
  LIST_destroy(&s->received);
  bool owned = s->owned;
  s->~State();
  if (owned) {
    MEM_free(c->layerstate);
    c->layerstate = nullptr;
  } else {
    std::memset(c->layerstate, 0, sizeof(State)); // the owner's block: no longer a live state
  }
}

void process_ack(State *s, uint8_t a)
{
  LIST_lock(&s->unacked);
  uint32_t u = PACKET_unwrap(s->lastacked, a);
  if (u > s->lastacked && u < s->nextsend) {
    s->lastacked = u;
    s->sinceprogress = 0;
  }
  while (s->unacked.head && static_cast<Slot *>(s->unacked.head)->seq <= s->lastacked)
    LIST_append(&s->freesend, LIST_pophead(&s->unacked));
  LIST_unlock(&s->unacked);
}

void process_request(State *s, uint8_t r)
{
  LIST_lock(&s->unacked);
  if (auto *first = static_cast<Slot *>(s->unacked.head)) {
    uint32_t u = PACKET_unwrap(first->seq, r);
    for (auto *slot = first; slot; slot = slot->next) {
      if (slot->seq == u) {
        if (slot->countdown < s->conn->resendtime / 2 + 1)
          slot->countdown = 0;
        break;
      }
    }
  }
  LIST_unlock(&s->unacked);
}

// Parses one frame at buf[0..n); returns the bytes consumed and sets stored
// when a sequenced data frame was filed.
int parse(State *s, uint8_t *buf, int n, bool datagram, bool &stored)
{
  Connection *c = s->conn;
  int i = 0;
  if (datagram) {
    if (n < 1 || buf[0] != PACKET_SYNC)
      return n;
  } else {
    while (i < n && buf[i] != PACKET_SYNC)
      i++;
    if (i == n)
      return n;
  }
  if (i > 0)
    s->skipped++, s->counts.skipped++;
  if (n - i < PACKET_HEADER)
    return i;
  uint8_t *f = buf + i;
  int len = f[1];
  if (len > s->maxlen) {
    if (i == 0)
      s->skipped++, s->counts.skipped++;
    return i + (len == PACKET_SYNC ? 1 : 2);
  }
  if (n - i < len + PACKET_HEADER)
    return i;
  if (!crc_ok(f, len + PACKET_HEADER)) {
    if (i == 0)
      s->skipped++, s->counts.skipped++;
    s->counts.crcerrors++;
    PRINT_printf(PRINT_CH_CONNECTION, "connection %p: frame of %d bytes refused by its CRC (%u so far)\n",
                 static_cast<void *>(c), len, unsigned(s->counts.crcerrors));
    return i + 3;
  }
  int32_t cd = CONN_countdown(c);
  if (cd != 0 && cd != CONN_OPENING)
    CONN_setcountdown(c, CONNpackettimeout.load());
  if (f[3] <= 127)
    process_ack(s, f[3]);
  uint8_t sf = f[2];
  if (len == 0 && sf == PACKET_GOODBYE) {
    // Handed over before the peer counts as heard, so an open that waits
    // sees the goodbye and fails.
    CONN_handover(c, close_device);
    return i + PACKET_HEADER;
  }
  s->peerheard.store(1);
  if (len > 0) {
    if (sf <= 127) {
      s->gapchecked = 0;
      uint32_t u = PACKET_unwrap(s->nextexpected, sf);
      if (auto *slot = static_cast<Slot *>(LIST_removekey(&s->freerecv, u))) {
        std::memcpy(frame_of(slot), f, size_t(len + PACKET_HEADER));
        LIST_insertsorted(&s->received, slot);
        stored = true;
      }
    } else if (sf == PACKET_UNSEQUENCED) {
      LAYER_receive(c, f + PACKET_HEADER, len);
    }
  } else if (sf <= 127) {
    process_request(s, sf);
  }
  return i + len + PACKET_HEADER;
}

bool read_and_parse(State *s)
{
  Connection *c = s->conn;
  bool stored = false;
  if (s->dev->datagram) {
    int got = s->dev->read(c, s->rx, s->rxsize);
    if (got > 0)
      parse(s, s->rx, got, true, stored);
    return stored;
  }
  int got = s->dev->read(c, s->rx + s->rxfill, s->rxsize - s->rxfill);
  if (got > 0)
    s->rxfill += got;
  int at = 0;
  while (at < s->rxfill && CONN_countdown(c) != 0) {
    int used = parse(s, s->rx + at, s->rxfill - at, false, stored);
    if (used <= 0)
      break;
    at += used;
  }
  if (at > 0) {
    std::memmove(s->rx, s->rx + at, size_t(s->rxfill - at));
    s->rxfill -= at;
  }
  return stored;
}

// Offers the received messages that are next in order. The received list's
// lock is held throughout, so a poll and a receive thread never deliver at
// once.
void deliver(State *s)
{
  Connection *c = s->conn;
  LIST_lock(&s->received);
  while (LIST_count(&s->received) && LIST_headkey(&s->received) == s->nextexpected) {
    auto *slot = static_cast<Slot *>(LIST_pophead(&s->received));
    uint8_t *f = frame_of(slot);
    if (!LAYER_receive(c, f + PACKET_HEADER, f[1])) {
      LIST_insertsorted(&s->received, slot);
      break;
    }
    LIST_lock(&s->unacked);
    slot->seq = s->nextlabel++;
    s->nextexpected++;
    LIST_unlock(&s->unacked);
    slot->countdown = 0;
    LIST_insertsorted(&s->freerecv, slot);
    s->counts.delivered++;
  }
  LIST_unlock(&s->received);
}

void receive(Connection *c)
{
  State *s = state_of(c);
  if (!s || CONN_countdown(c) == 0)
    return;
  s->skipped = 0;
  bool stored;
  do {
    stored = false;
    if (s->dev->rxcount(c) > 0)
      stored = read_and_parse(s);
    deliver(s);
  } while (stored && CONN_countdown(c) != 0);
  if (CONN_countdown(c) == 0)
    return;
  bool gap = false;
  if (!s->gapchecked) {
    gap = LIST_count(&s->received) && LIST_headkey(&s->received) != s->nextexpected;
    s->gapchecked = 1;
  }
  if ((s->skipped || gap) && LIST_count(&s->freerecv)) {
    send_control(s, uint8_t(LIST_headkey(&s->freerecv) & 0x7F));
    s->counts.requests++;
  }
}

int32_t packet_open(Connection *c, const ConnDeviceOps *dev, int maxlen, int flags)
{
  if (maxlen < 6)
    maxlen = 6;
  if (maxlen < dev->minlen)
    maxlen = dev->minlen;
  if (maxlen > 255)
    maxlen = 255; // the width of the length byte
  int k = flags & 0xFF;
  if (k < 2 || k > 7) {
    SYS_errorhook("PACKETopen - window exponent %d outside 2..7\n", k);
    return 0;
  }
  int w = (1 << k) / 2 - 1;
  int32_t rxsize = dev->datagram ? 256 : 512;
  int32_t size = align8(int32_t(sizeof(State))) + (2 * w + 1) * slot_size(maxlen) + rxsize;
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
  s->nextsend = 1;
  s->lastacked = 0;
  s->nextexpected = 1;
  s->nextlabel = uint32_t(w + 1);
  LIST_init(&s->freesend, slot_key, 0);
  LIST_init(&s->unacked, slot_key, 0);
  LIST_init(&s->freerecv, slot_key, 0);
  LIST_init(&s->received, slot_key, 0);
  uint8_t *p = static_cast<uint8_t *>(block) + align8(int32_t(sizeof(State)));
  int32_t ss = slot_size(maxlen);
  for (int i = 0; i < w; i++, p += ss)
    LIST_append(&s->freesend, p);
  for (int i = 0; i < w; i++, p += ss) {
    reinterpret_cast<Slot *>(p)->seq = uint32_t(i + 1);
    LIST_append(&s->freerecv, p);
  }
  s->control = reinterpret_cast<Slot *>(p);
  p += ss;
  s->rx = p;
  s->rxsize = rxsize;
  s->ackcountdown.store(c->acktime & 0xFF);
  if (CONN_awaitpeer(c, dev, receive, s->peerheard, &s->deviceopen))
    return 1;
  CONN_failopen(c, close_device, release);
  return 0;
}

int packet_send(Connection *c, const void *data, uint32_t lengthflags)
{
  State *s = state_of(c);
  // A length of 0 would read as a control frame.
  const int len = s ? CONN_sendlength(c, lengthflags, s->maxlen) : 0;
  if (len == 0)
    return 0;
  if (!(lengthflags & CONN_UNSEQUENCED)) {
    auto *slot = static_cast<Slot *>(LIST_pophead(&s->freesend));
    if (!slot)
      return 0;
    LIST_lock(&s->unacked);
    slot->seq = s->nextsend++;
    uint8_t *f = frame_of(slot);
    f[0] = PACKET_SYNC;
    f[1] = uint8_t(len);
    f[2] = uint8_t(slot->seq & 0x7F);
    std::memcpy(f + PACKET_HEADER, data, size_t(len));
    transmit(s, slot);
    LIST_append(&s->unacked, slot);
    LIST_unlock(&s->unacked);
    return 1;
  }
  uint8_t f[PACKET_HEADER + 255];
  int total = PACKET_buildframe(f, data, len, PACKET_UNSEQUENCED, compute_ack(s));
  return s->dev->write(c, f, total) == total;
}

int packet_cansend(Connection *c)
{
  State *s = state_of(c);
  if (!s || CONN_countdown(c) == 0)
    return 0;
  return LIST_count(&s->freesend) > 0 && s->dev->txroom(c) >= s->maxlen + PACKET_HEADER;
}

void packet_poll(Connection *c)
{
  State *s = state_of(c);
  if (!s)
    return;
  if (!CONN_pollstep(c, s->dev, close_device))
    return;
  if (LIST_count(&s->received))
    deliver(s); // a message the owner refused is offered again
  LIST_lock(&s->unacked);
  int budget = ++s->sinceprogress;
  bool failed = false;
  for (auto *slot = static_cast<Slot *>(s->unacked.head); slot; slot = slot->next) {
    if (slot->countdown > 0)
      slot->countdown--;
    if (slot->countdown <= 0 && budget > 0 && !failed) {
      budget--;
      s->counts.resends++;
      if (!transmit(s, slot))
        failed = true;
    }
  }
  LIST_unlock(&s->unacked);
  if (s->ackcountdown.fetch_sub(1) <= 0)
    send_control(s, PACKET_ACKONLY);
}

int packet_close(Connection *c)
{
  State *s = c ? state_of(c) : nullptr;
  if (!s)
    return 0;
  if (CONN_unlistopen(c)) {
    if (CONN_countdown(c) != 0)
      CONN_saygoodbye(c, s->dev, [](Connection *conn) { return send_control(state_of(conn), PACKET_GOODBYE); });
    close_device(c);
    CONN_listclosed(c);
  }
  if (!CONN_unlistclosed(c))
    return 0;
  close_device(c);
  release(c);
  return 1;
}

} // namespace

const ConnLayerOps PACKET_ops = {packet_open, packet_send, packet_cansend, packet_poll, packet_close};

uint32_t PACKET_unwrap(uint32_t base, uint32_t v)
{
  uint32_t u = (base & ~0x7Fu) | (v & 0x7F);
  if (u < base)
    u += 128;
  return u;
}

int PACKET_buildframe(uint8_t *out, const void *payload, int length, uint8_t s, uint8_t a)
{
  out[0] = PACKET_SYNC;
  out[1] = uint8_t(length);
  out[2] = s;
  out[3] = a;
  if (length > 0)
    std::memcpy(out + PACKET_HEADER, payload, size_t(length));
  put_crc(out, PACKET_HEADER + length);
  return PACKET_HEADER + length;
}

PacketCounts PACKET_counts(const Connection *conn)
{
  State *s = conn && conn->layerstate ? state_of(conn) : nullptr;
  if (!s)
    return PacketCounts{};
  // The shared poll counts while it holds the open list.
  CONN_lockopenlist();
  PacketCounts counts = s->counts;
  CONN_unlockopenlist();
  return counts;
}
