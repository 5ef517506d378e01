// Side tables, pad-kind records and pad-kind tables come from other machines: any bytes, any
// length and any sender must be refused or taken whole, and a taken one must
// hold only sides 0..2 and known kinds. The readers are then run over the
// in-process link, where the message reaches the match's side exchange.
#include "pc/source/comm/comm.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/shell/fepad.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
  const int sender = data[0] % 10 - 1;
  const int asGuest = data[1] & 1;
  data += 2;
  size -= 2;
  const int length = int(size);
  uint8_t sides[MATCHLINK_SIDES] = {};
  if (Match_readSideTable(data, length, sender, 0, sides))
    for (uint8_t s : sides)
      if (s > FEPAD_SIDE_NONE)
        std::abort();
  int machine = -1;
  if (Match_readPadKindRecord(data, length, sender, 0, &machine)) {
    if (machine != sender || machine <= 0 || machine >= FECONTRL_MACHINES)
      std::abort();
    for (int i = 1; i <= FECONTRL_PADS; i++)
      if (data[4 * i] > FECONTRL_KIND_LAST || data[4 * i + 1] || data[4 * i + 2] || data[4 * i + 3])
        std::abort();
  }
  // The host's pad-kind table: taken only whole, with every kind known.
  if (FECONTRL_checkKindTable(data, length))
    for (int i = 0; i < FECONTRL_KIND_TABLE; i++)
      if (data[4 * i] > FECONTRL_KIND_LAST || data[4 * i + 1] || data[4 * i + 2] || data[4 * i + 3])
        std::abort();

  // The same bytes from the other machine of the link.
  COMMlinkOpen();
  COMMlinkSetGuestMachine(2);
  COMMlinkUse(asGuest ? 0 : 1);
  if (size <= COMM_PACKET)
    COMMcommand(COMM_SEND_WAIT, const_cast<uint8_t *>(data), intptr_t(size));
  COMMlinkUse(asGuest ? 1 : 0);
  Match_syncControllerSides();
  for (int i = 0; i < MATCHLINK_SIDES; i++)
    if (FEPADgetSide(i / 4, i % 4) > FEPAD_SIDE_NONE || FEPADgetMatchSide(i) > FEPAD_SIDE_NONE)
      std::abort();
  for (int m = 0; m < FECONTRL_MACHINES; m++)
    for (int p = 0; p < FECONTRL_PADS; p++)
      if (FECONTRL_getPadKind(m, p) > FECONTRL_KIND_LAST)
        std::abort();
  COMMlinkClose();
  return 0;
}
