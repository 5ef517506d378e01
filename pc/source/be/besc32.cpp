// The in-match highlight list; see the header.
#include "pc/source/be/besc32.h"

#include "mosk/cmn/mem.h"
#include "pc/source/fe/fesc80slots.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feutil.h"

namespace {

struct Besc32Data {
  LsHighlightSlotManager *manager;
};
Besc32Data *d;

} // namespace

LsHighlightSlotManager *besc32_manager() { return d ? d->manager : nullptr; }

int32_t OV32_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    d = static_cast<Besc32Data *>(MEM_alloc("_BESC32_DATA_DEF", sizeof(Besc32Data), MEM_FROMTOP));
    if (!d)
      return 0;
    d->manager = fesc80_createSlotManager(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"), FE4CC("TS20"),
                                          SLOTLIST_USED_ONLY);
    return 0;
  case FEMSG_INIT_LIST:
    return 9;
  case FEMSG_INIT_SLIDER:
    return 4;
  case FEMSG_SLIDER_CHANGED:
  case FEMSG_LIST_CHANGED:
    if (d && (argument == FE4CC("SB00") || argument == FE4CC("BF00")))
      fesc80_showSlots(d->manager, FEOBJgetValue(FEOBJfindById(argument)));
    return 0;
  case FEMSG_LIST_PICK:
    return d && fesc80_slotUsableAt(d->manager, argument) ? 10 : 0;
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
