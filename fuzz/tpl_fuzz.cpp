// Layouts from outside: whatever the text, the reader stops at its end or
// its closing "}", skips pages and slots beyond the tables, and the check
// reports what the texture layer could not make.
#include <cstdint>
#include <vector>

#include "mosk/cmn/mem.h"
#include "pc/source/t3d/tm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    MEM_initdefault();
    ready = true;
  }
  std::vector<char> text(data, data + size);
  text.push_back(0);
  char why[256];
  (void)TM_checkLayout(text.data(), why);
  TM_init(4, 16, 0);
  TM_parseLayout(text.data(), int(size & 1), "fuzz.tpl");
  for (int i = TM_firstSlot(); i >= 0; i = TM_nextSlot(i))
    (void)TM_findSlot(TM_getSlot(i)->name);
  TM_shutdown();
  return 0;
}
