// Packets from a peer of the session layer: any bytes, of every kind,
// control and message part, on a host or a guest, must be refused or taken
// without touching memory outside the layer's own; the merge, the messages
// and the names file reader take what arrived. The first byte chooses the
// side and the link; the rest is cut into arrivals at its 0xFF bytes.
#include "host/host_pacer.h"
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

int32_t fake_open(Connection *, const ConnDeviceOps *, int, int) { return 1; }
int fake_send(Connection *, const void *, uint32_t) { return 1; }
int fake_close(Connection *) { return 1; }
const ConnLayerOps FAKE = {fake_open, fake_send, nullptr, nullptr, fake_close};

bool started = false;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  if (!started) {
    MEM_initdefault();
    HOST_pacersetmanual(true);
    TIMER_setcallingthread(true);
    TIMER_init(0);
    COMMcommand(COMM_OPEN, nullptr, 0);
    started = true;
  }
  const bool caller = data[0] & 1;
  COMMcommand(COMM_SET_LINK_TYPE, nullptr, (data[0] & 2) ? COMM_LINK_NETWORK : COMM_LINK_SERIAL);
  Connection t{};
  t.layer = &FAKE;
  Connection *c = COMMaddConnection(&t, caller);
  if (!c)
    return 0;
  CONN_setcountdown(c, 1000);
  COMMsetConnected(1);
  std::vector<uint8_t> part;
  for (size_t i = 1; i <= size; i++) {
    if (i == size || data[i] == 0xFF) {
      COMMonReceive(c, part.data(), int(part.size()));
      part.clear();
      continue;
    }
    part.push_back(data[i]);
  }
  uint8_t record[MPLY_RECORD] = {};
  COMMcommand(COMM_SEND_INPUT, record, MPLY_RECORD);
  for (int i = 0; i < 3; i++)
    COMMpump();
  uint8_t p[COMM_PACKET];
  while (COMMcommand(COMM_RECEIVE, p, 0))
    ;
  static uint8_t buffer[4096];
  while (COMMcommand(COMM_RECEIVE_MESSAGE, buffer, sizeof buffer))
    ;
  while (COMMcommand(COMM_RECEIVE_ALL, buffer, sizeof buffer))
    ;
  MplyNames names;
  COMMparseNames(reinterpret_cast<const char *>(data), int(size), &names);
  COMMcommand(COMM_DISCONNECT, nullptr, 0);
  return 0;
}
