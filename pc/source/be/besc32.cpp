// The in-match highlight list; see the header.
#include "pc/source/be/besc32.h"

#include "mosk/cmn/mem.h"
#include "pc/source/fe/fesc80slots.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feutil.h"

namespace {

// Holds the slot list between INIT and DESTROY; the pointer d is null outside that time, which
// besc32_manager and the handler test for.
struct Besc32Data {
  LsHighlightSlotManager *manager;
};
Besc32Data *d;

} // namespace

LsHighlightSlotManager *besc32_manager() { return d ? d->manager : nullptr; }

int32_t OV32_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  // The shared slot list does the work of this screen: what it answers with a nonzero reply is
  // returned as it is, and the switch only creates and destroys the manager.
  if (int32_t reply; fesc80_slotListMessage(d ? d->manager : nullptr, message, argument, &reply))
    return reply;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    d = static_cast<Besc32Data *>(MEM_alloc("_BESC32_DATA_DEF", sizeof(Besc32Data), MEM_FROMTOP));
    if (!d)
      return 0;
    d->manager = fesc80_createSlotManager(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"), FE4CC("TS20"),
                                          SLOTLIST_USED_ONLY);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    if (d) {
      fesc80_destroySlotManager(d->manager, 0);
      MEM_free(d);
      d = nullptr;
    }
    return 0;
  default:
    return 0;
  }
}
