// Stand-in controller-side services; see the header.
#include "pc/source/match/fecontrl_standin.h"

#include "pc/source/comm/comm.h"
#include "pc/source/shell/fepad.h"

#include <cstring>

namespace {

// Holds this machine's own pad kinds and a table of every machine's, with the link exchange that
// keeps the table in step. Local kinds go out in a record or through a sync; records from other
// machines fill single table rows. During a sync the host sends its whole table and the others
// take it over, so a newly set local kind does not show in the table at once.
struct Kinds {
  uint8_t local[FECONTRL_PADS] = {};
  uint8_t table[FECONTRL_MACHINES][FECONTRL_PADS] = {};
};
Kinds kinds;

bool knownKind(int k) { return k >= FECONTRL_KIND_NONE && k <= FECONTRL_KIND_LAST; }

} // namespace

void FECONTRL_getMachinePadKinds(uint8_t *record)
{
  if (!record)
    return;
  // Only four kinds follow, so bytes 5 to 19 are left zero; byte 0 is not touched.
  std::memset(record + 1, 0, FECONTRL_RECORD - 1);
  std::memcpy(record + 1, kinds.local, FECONTRL_PADS);
}

void FECONTRL_setMachinePadKinds(int machine, const uint8_t *record)
{
  if (!record || machine < 0 || machine >= FECONTRL_MACHINES)
    return;
  std::memcpy(kinds.table[machine], record + 1, FECONTRL_PADS);
}

int FECONTRL_checkKindTable(const uint8_t *table, int length)
{
  if (!table || length != FECONTRL_TABLE)
    return 0;
  for (int i = 0; i < length; i++)
    if (!knownKind(table[i]))
      return 0;
  return 1;
}

void FECONTRL_syncPadKinds()
{
  if (!COMMcommand(COMM_IS_CONNECTED, nullptr, 0))
    return;
  const int me = COMMcommand(COMM_GET_MY_MACHINE, nullptr, 0);
  if (COMMcommand(COMM_IS_HOST, nullptr, 0)) {
    std::memcpy(kinds.table[0], kinds.local, FECONTRL_PADS);
    COMMcommand(COMM_SEND_WAIT, kinds.table, FECONTRL_TABLE);
    return;
  }
  // Received into a buffer of its own, so a failed receive, another sender or an unknown kind
  // leaves the table as it was.
  uint8_t in[FECONTRL_TABLE];
  if (COMMcommand(COMM_RECEIVE_WAIT, in, sizeof in) &&
      COMMlastSender() == COMMcommand(COMM_GET_HOST_MACHINE, nullptr, 0) &&
      FECONTRL_checkKindTable(in, sizeof in))
    std::memcpy(kinds.table, in, sizeof in);
  // Comes after the host's table is copied, so this machine's own kinds win in its row.
  if (me >= 0 && me < FECONTRL_MACHINES)
    std::memcpy(kinds.table[me], kinds.local, FECONTRL_PADS);
}


void FECONTRL_setLocalPadKind(int pad, int kind)
{
  if (pad >= 0 && pad < FECONTRL_PADS && knownKind(kind))
    kinds.local[pad] = uint8_t(kind);
}

int FECONTRL_getLocalPadKind(int slot)
{
  return slot >= 0 && slot < FECONTRL_PADS ? int(kinds.local[slot]) : int(FECONTRL_KIND_NONE);
}

int FECONTRL_getPadKind(int machine, int pad)
{
  if (machine < 0 || machine >= FECONTRL_MACHINES || pad < 0 || pad >= FECONTRL_PADS)
    return FECONTRL_KIND_NONE;
  return kinds.table[machine][pad];
}
