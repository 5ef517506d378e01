// Shared by the link fuzz targets: a fake device that hands the input to a
// protocol layer as a byte stream or as datagrams (a length byte, then that
// many bytes), sends into nothing, and a cancel that ends an open that would
// wait forever.
#pragma once
#include "mosk/cmn/conn.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace linkfuzz {

struct Feed {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  bool datagram = false;
  ConnNotifyFn notify = nullptr;
  int rounds = 0;
  int maxlen = 0;
};
inline Feed feed;

// A datagram is a length byte and that many bytes.
inline size_t next_gram(size_t *start)
{
  if (feed.at >= feed.bytes.size())
    return 0;
  size_t n = feed.bytes[feed.at];
  *start = feed.at + 1;
  if (*start + n > feed.bytes.size())
    n = feed.bytes.size() - *start;
  return n;
}

inline int fd_open(Connection *, ConnNotifyFn notify)
{
  feed.notify = notify;
  return 1;
}
inline int fd_close(Connection *) { return 1; }
inline int fd_rxcount(Connection *)
{
  if (!feed.datagram)
    return int(feed.bytes.size() - feed.at);
  size_t start;
  return int(next_gram(&start));
}
inline int fd_poll(Connection *c)
{
  if (feed.notify && fd_rxcount(c) > 0)
    feed.notify(c);
  return 1;
}
inline int fd_txroom(Connection *) { return 4096; }
inline int fd_read(Connection *, void *buffer, int max)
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
inline int fd_write(Connection *, const void *, int length) { return length; }

inline ConnDeviceOps stream_ops = {fd_open, fd_close, fd_poll, fd_txroom, fd_rxcount, fd_read, fd_write, 0, 0, 0};
inline ConnDeviceOps gram_ops = {fd_open, fd_close, fd_poll, fd_txroom, fd_rxcount, fd_read, fd_write, 0, 0, 1};

inline int cancel_late(Connection *) { return ++feed.rounds > 50 ? 1 : 0; }

} // namespace linkfuzz
