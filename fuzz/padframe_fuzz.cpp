// Merged input frames come from other machines: any 184 bytes, any menu
// owner and any pad number must be read without touching memory outside the
// pad module's tables.
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/inputq.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 3)
    return 0;
  int owner = int8_t(data[0]);
  int pad = int8_t(data[1]);
  int phase = data[2] % 3;
  int network = data[2] >> 7;
  data += 3;
  size -= 3;
  uint8_t frame[MPLY_FRAME] = {};
  std::memcpy(frame, data, size < sizeof frame ? size : sizeof frame);
  COMMreset();
  COMMinjectFrame(frame, MPLY_FRAME);
  MPLYcommand(MPLY_SET_PHASE, nullptr, phase);
  MPLYcommand(MPLY_SET_MENU_OWNER, nullptr, owner);
  MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0);
  FEPADsetNetworkGame(network);
  FEPADupdateSides();
  FEPADreadPad(pad);
  FEPADgetMatchSide(pad);
  FEPADcountSide(pad & 3, pad);
  if (INPUTQcount() < 0)
    INPUTQcreate(4);
  INPUTQpush();
  uint8_t out[INPUTQ_STATE];
  INPUTQtake(out);
  return 0;
}
