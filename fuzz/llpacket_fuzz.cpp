// The datagram link layer's parser over arbitrary datagrams from a fake
// device: an acknowledgement-only greeting opens the link, then the input
// arrives as datagrams (a length byte, then that many bytes), with the
// layer's polls between them, then the link closes. Every delivered message
// lies within the layer's maximum length.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/llpacket.h"
#include "mosk/cmn/mem.h"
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

ConnDeviceOps gram_ops = {fd_open, fd_close, fd_poll, fd_txroom, fd_rxcount, fd_read, fd_write, 0, 0, 1};

int cancel_late(Connection *) { return ++feed.rounds > 50 ? 1 : 0; }
int check_receive(Connection *, const void *, int length)
{
  if (length <= 0 || length > feed.maxlen)
    std::abort();
  return 1;
}

void run_one(const uint8_t *data, size_t size)
{
  feed = Feed{};
  feed.datagram = true;
  feed.maxlen = 6 + (data[0] >> 2) * 4;
  const uint8_t hello[] = {6, 0, 0, 0xFF, 0xFD, 0, 0};
  feed.bytes.assign(hello, hello + sizeof hello);
  feed.bytes.insert(feed.bytes.end(), data + 1, data + size);

  Connection c;
  std::memset(&c, 0, sizeof c);
  c.oncancel = cancel_late;
  c.onreceive = check_receive;
  c.acktime = 2;
  c.naktime = 4;
  c.resendtime = 6;
  if (CONN_open(&c, &LLPACKET_ops, &gram_ops, feed.maxlen, 2 + (data[0] & 3))) {
    uint8_t m[4] = {1, 2, 3, 4};
    for (int i = 0; i < 12 && feed.at < feed.bytes.size(); i++) {
      CONN_send(&c, m, 1 + uint32_t(i % 4)); // acknowledgements in the input then meet sent messages
      TIMER_advance(1);
    }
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
    for (uint8_t kind = 0; kind < 4; kind++)
      run_one(&kind, 1);
    return true;
  }();
  if (ready && size >= 1)
    run_one(data, size);
  return 0;
}
