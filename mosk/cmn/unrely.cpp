// The unreliable datagram layer.
#include "mosk/cmn/unrely.h"

#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Sends and receives single checksummed frames over a connection's device, with the layer's state
// and receive buffer in one block hung on the connection. unrely_open sets up the block and waits
// for the peer. Incoming bytes then reach receive, which feeds parse, and intact payloads go
// straight on to LAYER_receive. unrely_poll runs the connection's upkeep and sends empty frames as
// keep-alives. unrely_close says goodbye, closes the device and only then gives the block back.
struct State {
  Connection *conn;
  const ConnDeviceOps *dev;
  int32_t maxlen;
  int32_t owned;
  int32_t deviceopen;
  std::atomic<int32_t> peerheard;
  uint8_t *rx;
  int32_t rxsize;
  int32_t rxfill;
  int32_t keepalive;
  uint32_t crcerrors; // datagrams refused by their CRC
};

constexpr int32_t align8(int32_t n) { return (n + 7) & ~7; }

State *state_of(const Connection *c) { return CONN_stateof<State>(c); }

void put_crc(uint8_t *f, int total) { CONN_putcrc16(f, total, 2); }
bool crc_ok(uint8_t *f, int total) { return CONN_crc16ok(f, total, 2); }

void close_device(Connection *c)
{
  State *s = state_of(c);
  if (s && s->deviceopen) {
    // Cleared before the call, so a second close_device on the same connection does nothing.
    s->deviceopen = 0;
    s->dev->close(c);
  }
}

void release(Connection *c)
{
  State *s = state_of(c);
  // Read out first, since the destructor ends the object that holds the flag.
  bool owned = s->owned;
  s->~State();
  if (owned) {
    MEM_free(c->layerstate);
    c->layerstate = nullptr;
  } else {
    std::memset(c->layerstate, 0, sizeof(State));
  }
}

int write_frame(State *s, const void *payload, int len, int wirelen)
{
  uint8_t f[UNRELY_HEADER + 255];
  int total = UNRELY_buildframe(f, payload, len);
  if (wirelen == UNRELY_GOODBYE) {
    f[1] = UNRELY_GOODBYE;
    // The CRC covers the length byte, so it is computed again once 255 has replaced the 0.
    put_crc(f, UNRELY_HEADER);
    total = UNRELY_HEADER;
  }
  if (s->dev->txroom(s->conn) < total)
    return 0;
  return s->dev->write(s->conn, f, total) == total;
}

// Returns how many bytes are used up; 0 in a stream means the frame at the front is still
// incomplete. A 3-byte payload behind one stray byte uses 1 + 3 + 4 = 8.
int parse(State *s, uint8_t *buf, int n, bool datagram)
{
  Connection *c = s->conn;
  int i = 0;
  if (datagram) {
    if (n < 1 || buf[0] != 0xFE)
      return n;
  } else {
    while (i < n && buf[i] != 0xFE)
      i++;
    if (i == n)
      return n;
  }
  if (n - i < UNRELY_HEADER)
    return i;
  uint8_t *f = buf + i;
  int len = f[1];
  if (len == UNRELY_GOODBYE && crc_ok(f, UNRELY_HEADER)) {
    CONN_handover(c, close_device);
    return i + UNRELY_HEADER;
  }
  if (len > s->maxlen)
    return i + (len == 0xFE ? 1 : 2);
  if (n - i < len + UNRELY_HEADER)
    return i;
  if (!crc_ok(f, len + UNRELY_HEADER)) {
    s->crcerrors++;
    PRINT_printf(PRINT_CH_CONNECTION, "connection %p: datagram of %d bytes refused by its CRC (%u so far)\n",
                 static_cast<void *>(c), len, unsigned(s->crcerrors));
    return i + 2;
  }
  int32_t cd = CONN_countdown(c);
  // An intact frame, keep-alives included, restarts the timeout, but a countdown of 0 or
  // CONN_OPENING is left alone.
  if (cd != 0 && cd != CONN_OPENING)
    CONN_setcountdown(c, CONNpackettimeout.load());
  s->peerheard.store(1);
  if (len > 0)
    LAYER_receive(c, f + UNRELY_HEADER, len);
  return i + len + UNRELY_HEADER;
}

void receive(Connection *c)
{
  State *s = state_of(c);
  if (!s || CONN_countdown(c) == 0 || s->dev->rxcount(c) <= 0)
    return;
  if (s->dev->datagram) {
    int got = s->dev->read(c, s->rx, s->rxsize);
    if (got > 0)
      parse(s, s->rx, got, true);
    return;
  }
  int got = s->dev->read(c, s->rx + s->rxfill, s->rxsize - s->rxfill);
  if (got > 0)
    s->rxfill += got;
  int at = 0;
  while (at < s->rxfill && CONN_countdown(c) != 0) {
    int used = parse(s, s->rx + at, s->rxfill - at, false);
    if (used <= 0)
      break;
    at += used;
  }
  if (state_of(c) != s)
    return;
  // An unfinished frame moves to the front. It is shorter than 258 bytes, so the 508-byte buffer
  // has room for the rest.
  std::memmove(s->rx, s->rx + at, size_t(s->rxfill - at));
  s->rxfill -= at;
}

int32_t unrely_open(Connection *c, const ConnDeviceOps *dev, int maxlen, int)
{
  if (maxlen < 6)
    maxlen = 6;
  if (maxlen < dev->minlen)
    maxlen = dev->minlen;
  if (maxlen > 254)
    maxlen = 254; // 255 is the goodbye
  int32_t rxsize = dev->datagram ? 254 : 508;
  int32_t size = align8(int32_t(sizeof(State))) + rxsize;
  // Without a connection the call just reports the block size; dev has been read by now and must
  // be valid even then.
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
  // release reads this, so it has to be set before CONN_failopen can run.
  s->owned = owned;
  s->rx = static_cast<uint8_t *>(block) + align8(int32_t(sizeof(State)));
  s->rxsize = rxsize;
  s->keepalive = c->acktime;
  if (CONN_awaitpeer(c, dev, receive, s->peerheard, &s->deviceopen))
    return 1;
  CONN_failopen(c, close_device, release);
  return 0;
}

// 1 only when the frame was written: a frame dropped for want of room is
// reported, so callers can tell.
int unrely_send(Connection *c, const void *data, uint32_t lengthflags)
{
  State *s = state_of(c);
  const int len = s ? CONN_sendlength(c, lengthflags, s->maxlen) : 0;
  if (len == 0)
    return 0;
  return write_frame(s, data, len, len);
}

int unrely_cansend(Connection *c)
{
  State *s = state_of(c);
  if (!s || CONN_countdown(c) == 0)
    return 0;
  // Asks for room for the largest frame, so a yes holds for every permitted length.
  return s->dev->txroom(c) >= s->maxlen + UNRELY_HEADER;
}

void unrely_poll(Connection *c)
{
  State *s = state_of(c);
  if (!s)
    return;
  if (!CONN_pollstep(c, s->dev, close_device))
    return;
  // Tested before the decrement: with an acktime of 3 the fourth counted poll sends. Ordinary
  // sends do not restart the count.
  if (s->keepalive-- <= 0) {
    write_frame(s, nullptr, 0, 0);
    s->keepalive = c->acktime;
  }
}

int unrely_close(Connection *c)
{
  State *s = c ? state_of(c) : nullptr;
  if (!s)
    return 0;
  if (CONN_unlistopen(c)) {
    // The goodbye needs the device, so it comes before close_device.
    if (CONN_countdown(c) != 0)
      CONN_saygoodbye(c, s->dev, [](Connection *conn) { return write_frame(state_of(conn), nullptr, 0, UNRELY_GOODBYE); });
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

const ConnLayerOps UNRELY_ops = {unrely_open, unrely_send, unrely_cansend, unrely_poll, unrely_close};

int UNRELY_buildframe(uint8_t *out, const void *payload, int length)
{
  out[0] = 0xFE;
  out[1] = uint8_t(length);
  if (length > 0)
    std::memcpy(out + UNRELY_HEADER, payload, size_t(length));
  put_crc(out, UNRELY_HEADER + length);
  return UNRELY_HEADER + length;
}
