// Texture timelines (flag.txb) from outside: whatever the bytes, the reader
// checks every offset, count and name index, and a timeline it accepts
// plays without leaving its tables.
#include <cstdint>

#include "mosk/pc/sys.h"
#include "pc/source/rm/rmtimeline.h"

namespace {
int quiet(const char *, ...) { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  SYS_hooks.errorhook = quiet;
  Timeline tl;
  if (!Timeline_relocate(data, size, "fuzz.txb", &tl) || tl.animations.empty())
    return 0;
  char name[16];
  for (int i = 0; i < 16; i++)
    name[i] = tl.animations[0].name[i];
  TxbAnimation *a = Timeline_find(&tl, name);
  for (int step = 0; step < 64 && a; step++)
    if (Timeline_advance(&tl, a, 1 + (step * 7) % 23))
      break;
  return 0;
}
