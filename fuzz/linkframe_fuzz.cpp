// The reliable packet and unreliable datagram layers' parsers over arbitrary
// bytes from a fake device, as a byte stream or as datagrams: a greeting
// frame opens the link, then the input arrives, then the link closes. Every
// delivered message lies within the layer's maximum length.
#include "fuzz/link_fuzz_device.h"
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/cmn/unrely.h"
#include "mosk/pc/timer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace linkfuzz;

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
