// Save slot files of any bytes: the check reads inside the file, accepts
// only a whole slot whose checksum matches, and a slot it accepts holds
// terminated texts and an image a rebuild may use.
#include "pc/source/data/saveslot.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static auto slot = std::make_unique<SaveSlot>();
  const std::string why = SAVEcheckSlotFile(std::span<const uint8_t>(data, size), slot.get());
  if (why.empty()) {
    if (size != size_t(SAVE_FILE_BYTES) || std::memcmp(data, "SLOT", 4) != 0)
      std::abort();
    if (!std::memchr(slot->title, 0, sizeof slot->title) || !std::memchr(slot->line2, 0, sizeof slot->line2))
      std::abort();
    if (slot->inUse == 1 && !TOURNcheckImage(std::span<const uint8_t>(slot->image, IMG_SIZE)).empty())
      std::abort();
  }
  return 0;
}
