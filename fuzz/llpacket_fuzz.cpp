// The datagram link layer's parser over arbitrary datagrams from a fake
// device: an acknowledgement-only greeting opens the link, then the input
// arrives as datagrams (a length byte, then that many bytes), with the
// layer's polls between them, then the link closes. Every delivered message
// lies within the layer's maximum length.
#include "fuzz/link_fuzz_device.h"
#include "mosk/cmn/conn.h"
#include "mosk/cmn/llpacket.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace linkfuzz;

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
