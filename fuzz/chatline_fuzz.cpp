// Chat lines come from other machines as messages to all: any bytes, any
// length, many at once. Every line kept holds at most 126 characters, none
// of them unprintable, and no more than 12 lines are kept. The first byte
// chooses which machine receives; the rest is cut into messages at its 0xFF
// bytes.
#include "host/host_pacer.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/fechat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool started = false;

void check_lines()
{
  const int n = FECHATlineCount();
  if (n < 0 || n > FECHAT_LINES)
    std::abort();
  for (int i = 0; i < n; i++) {
    const char *line = FECHATline(i);
    const size_t len = std::strlen(line);
    if (len >= FECHAT_LINE)
      std::abort();
    for (size_t k = 0; k < len; k++)
      if (uint8_t(line[k]) < 32 || line[k] == 127)
        std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  if (!started) {
    MEM_initdefault();
    THREAD_init(0);
    FILESYS_init(0, 0, 0);
    HOST_pacersetmanual(true);
    TIMER_setcallingthread(true);
    TIMER_init(0);
    started = true;
  }
  const int receiver = data[0] & 1;
  COMMlinkOpen();
  COMMlinkUse(receiver);
  FECHATopen();
  TIMER_advance(10);
  std::vector<uint8_t> line;
  for (size_t i = 1; i <= size; i++) {
    if (i < size && data[i] != 0xFF) {
      line.push_back(data[i]);
      continue;
    }
    COMMlinkUse(1 - receiver);
    COMMcommand(COMM_SEND_ALL, line.data(), intptr_t(line.size()));
    COMMlinkUse(receiver);
    FECHATtick();
    check_lines();
    line.clear();
  }
  TIMER_advance(FECHAT_EXPIRE + 1);
  FECHATtick();
  check_lines();
  FECHATclose();
  COMMlinkClose();
  return 0;
}
