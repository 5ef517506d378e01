// The version text a guest sends the host in the match handshake: any
// bytes of any length. The host's check takes it whole as a message from a
// scripted guest, and passes exactly the texts that start with its own; a
// text that differs posts the version event, one that matches posts none.
#include "host/host_pacer.h"
#include "mosk/cmn/conn.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int32_t fake_open(Connection *, const ConnDeviceOps *, int, int) { return 1; }
int fake_send(Connection *, const void *, uint32_t) { return 1; }
int fake_close(Connection *) { return 1; }
const ConnLayerOps FAKE = {fake_open, fake_send, nullptr, nullptr, fake_close};

// One part of an acknowledged message from machine 1.
void arrive(Connection *c, int bits, const uint8_t *payload, size_t n)
{
  std::vector<uint8_t> p(COMM_HEADER);
  p[0] = uint8_t(1 | COMM_KIND_ACKED << 3 | bits << 6);
  p[3] = uint8_t(n);
  p[4] = uint8_t(n >> 8);
  p.insert(p.end(), payload, payload + n);
  COMMonReceive(c, p.data(), int(p.size()));
}

// The whole message as the layer cuts it: one part, or a header (CRC and
// length) and parts of 244 bytes.
void send_message(Connection *c, const uint8_t *m, size_t n)
{
  if (n <= COMM_PAYLOAD) {
    arrive(c, 3, m, n);
    return;
  }
  const uint16_t crc = uint16_t(CRC_calc16(m, int32_t(n)));
  const uint8_t header[] = {0, uint8_t(crc), uint8_t(crc >> 8), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                            uint8_t(n >> 24)};
  arrive(c, 0, header, sizeof header);
  for (size_t at = 0; at < n; at += COMM_PAYLOAD) {
    const size_t len = std::min<size_t>(COMM_PAYLOAD, n - at);
    arrive(c, at + len >= n ? 2 : 1, m + at, len);
  }
}

bool started = false;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (!started) {
    MEM_initdefault();
    THREAD_init(0);
    FILESYS_init(0, 0, 0);
    HOST_pacersetmanual(true);
    TIMER_setcallingthread(true);
    TIMER_init(0);
    COMMcommand(COMM_OPEN, nullptr, 0);
    COMMsession(SESSION_OPEN, nullptr, 0);
    started = true;
  }
  // The reader alone, over exactly what arrived.
  std::vector<char> text(data, data + size);
  const int matches = SESSIONversionMatches(text.data(), int(size));

  // The host's check: the host waits for the text only as long as the
  // 1,024-byte buffer it reads into (longer texts are dropped by the layer
  // and the host would wait out its deadline).
  if (size > 1024)
    return 0;
  COMMcommand(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_SERIAL);
  Connection t{};
  t.layer = &FAKE;
  Connection *c = COMMaddConnection(&t, true);
  if (!c)
    std::abort();
  CONN_setcountdown(c, 1000);
  COMMsetConnected(1);
  COMMsession(SESSION_CLEAR_EVENTS, nullptr, 0);
  send_message(c, data, size);
  const int ok = COMMcheckVersion();
  if (ok != matches || COMMsession(SESSION_COUNT_EVENTS, nullptr, 0) != (ok ? 0 : 1))
    std::abort();
  COMMcommand(COMM_DISCONNECT, nullptr, 0);
  COMMcommand(COMM_SET_LINK_TYPE, nullptr, 0);
  while (int token = COMMcommand(COMM_PEEK_TOKEN, nullptr, 0))
    COMMcommand(COMM_TAKE_TOKEN, nullptr, token);
  return 0;
}
