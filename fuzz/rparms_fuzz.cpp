// Render parameter files from outside: whatever the bytes, the parser stays
// inside them and stores only into the twelve blocks.
#include <cstdint>
#include <cstdio>

#include "mosk/pc/sys.h"
#include "pc/source/rm/rparms.h"

namespace {
int quiet(const char *, ...) { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  SYS_hooks.errorhook = quiet;
  (void)RParams_parse(reinterpret_cast<const char *>(data), size, "fuzz.txt");
  RParams_selectBlock(int(size % 5), int(size % 3));
  (void)RParams_fog(RP_PITCH_FOG);
  return 0;
}
