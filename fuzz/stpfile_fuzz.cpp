// A set-play preview file is outside input: any bytes are either refused by
// the loader, keeping the last play, or load and animate inside the buffer.
#include "mosk/cmn/mem.h"
#include "pc/source/fe/fesc04.h"
#include "pc/source/shell/hifile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool once = [] {
    MEM_initdefault();
    HIFILEinit();
    return true;
  }();
  (void)once;
  if (size > 4096)
    return 0;
  void *block = MEM_alloc("fuzz play", int32_t(size ? size : 1), MEM_defaultflags);
  if (!block)
    return 0;
  std::memcpy(block, data, size);
  HIFILEregister("stp\\play7.stp", block, int32_t(size));
  SetPlayPreview *p = fesc04_preview();
  *p = SetPlayPreview{};
  p->trackCount = 0;
  p->pageState = 0;
  const int loaded = fesc04_loadPlay(7);
  if (loaded) {
    check(p->trackCount >= 0 && p->trackCount <= SETPLAY_TRACKS);
    check(size >= size_t(1 + p->trackCount * SETPLAY_TRACK_BYTES) && size <= SETPLAY_BUFFER);
  } else
    check(p->trackCount == 0);
  for (int i = 0; i < 250; i++)
    fesc04_advancePreview();
  HIFILEinit();
  return 0;
}
