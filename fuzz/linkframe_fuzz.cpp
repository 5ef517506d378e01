// The reliable packet and unreliable datagram layers' parsers over arbitrary
// bytes from a fake device, as a byte stream or as datagrams: a greeting
// frame opens the link, then the input arrives, then the link closes. Every
// delivered message lies within the layer's maximum length.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/cmn/unrely.h"
#include "mosk/pc/timer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Feed {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  bool datagram = false;
  ConnNotifyFn notify = nullptr;
  int rounds = 0;
  int maxlen = 0;
};
Feed feed;

// A datagram is a length byte and that many bytes.
size_t next_gram(size_t *start)
{
  if (feed.at >= feed.bytes.size())
    return 0;
  size_t n = feed.bytes[feed.at];
  *start = feed.at + 1;
  if (*start + n > feed.bytes.size())
    n = feed.bytes.size() - *start;
  return n;
}

int fd_open(Connection *, ConnNotifyFn notify)
{
  feed.notify = notify;
  return 1;
}
int fd_close(Connection *) { return 1; }
int fd_rxcount(Connection *)
{
  if (!feed.datagram)
    return int(feed.bytes.size() - feed.at);
  size_t start;
  return int(next_gram(&start));
}
int fd_poll(Connection *c)
{
  if (feed.notify && fd_rxcount(c) > 0)
    feed.notify(c);
  return 1;
}
int fd_txroom(Connection *) { return 4096; }
int fd_read(Connection *, void *buffer, int max)
{
  if (max <= 0)
    return 0;
  if (!feed.datagram) {
    size_t n = feed.bytes.size() - feed.at;
    if (n > size_t(max))
      n = size_t(max);
    std::memcpy(buffer, feed.bytes.data() + feed.at, n);
    feed.at += n;
    return int(n);
  }
  size_t start;
  size_t n = next_gram(&start);
  if (feed.at >= feed.bytes.size())
    return 0;
  feed.at = start + n;
  if (n > size_t(max))
    n = size_t(max); // the rest of an oversized datagram is lost
  std::memcpy(buffer, feed.bytes.data() + start, n);
  return int(n);
}
int fd_write(Connection *, const void *, int length) { return length; }

ConnDeviceOps stream_ops = {fd_open, fd_close, fd_poll, fd_txroom, fd_rxcount, fd_read, fd_write, 0, 0, 0};
ConnDeviceOps gram_ops = {fd_open, fd_close, fd_poll, fd_txroom, fd_rxcount, fd_read, fd_write, 0, 0, 1};

int cancel_late(Connection *) { return ++feed.rounds > 50 ? 1 : 0; }
int check_receive(Connection *, const void *, int length)
{
  if (length < 0 || length > feed.maxlen)
    std::abort();
  return 1;
}

void run_one(const uint8_t *data, size_t size)
{
  bool reliable = data[0] & 1;
  feed = Feed{};
  feed.datagram = data[0] & 2;
  feed.maxlen = 16 + (data[0] >> 2) * 3;
  uint8_t hello[16];
  int n = reliable ? PACKET_buildframe(hello, nullptr, 0, PACKET_ACKONLY, 0) : UNRELY_buildframe(hello, nullptr, 0);
  if (feed.datagram)
    feed.bytes.push_back(uint8_t(n));
  feed.bytes.insert(feed.bytes.end(), hello, hello + n);
  feed.bytes.insert(feed.bytes.end(), data + 1, data + size);

  Connection c;
  std::memset(&c, 0, sizeof c);
  c.oncancel = cancel_late;
  c.onreceive = check_receive;
  c.acktime = 2;
  c.naktime = 4;
  c.resendtime = 6;
  const ConnDeviceOps *dev = feed.datagram ? &gram_ops : &stream_ops;
  if (CONN_open(&c, reliable ? &PACKET_ops : &UNRELY_ops, dev, feed.maxlen, reliable ? 3 : 0)) {
    for (int i = 0; i < 8 && feed.at < feed.bytes.size(); i++)
      TIMER_advance(1);
    CONN_close(&c);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    MEM_initdefault();
    TIMER_setcallingthread(true);
    TIMER_init(100);
    // What lives for the whole program (the connection lists, the timer's
    // registrations) is made before the first input.
    for (uint8_t kind = 0; kind < 4; kind++)
      run_one(&kind, 1);
    return true;
  }();
  if (ready && size >= 1)
    run_one(data, size);
  return 0;
}
