// The chunk parser over arbitrary bytes fed from memory: every chunk handed
// to a tap lies whole inside the ring, and the stream always comes to its
// end, whatever the chunk headers say.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/stream.h"
#include "mosk/pc/sys.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

int quiet(const char *, ...) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = (MEM_initdefault(), SYS_errorhook = quiet, true);
  (void)ready;
  if (size > (1 << 20))
    return 0;
  std::vector<uint8_t> input(data, data + size);
  std::vector<uint8_t> block(size_t(STREAM_overhead(2, 2, 2)) + STREAM_MINRING);
  StreamHandle s = STREAM_create(2, 2, 2, block.data(), int32_t(block.size()));
  if (!s)
    __builtin_trap();
  STREAM_setfilter(s, 1, 0xFFFF, 0x4353, 2);
  StreamHandle taps[2] = {s, STREAM_taphandle(s, 2)};
  const uint8_t *lo = block.data(), *hi = block.data() + block.size();
  STREAM_queuemem(s, input.data(), int32_t(input.size()), STREAM_tag("SCEn"));
  for (int round = 0; round < 100000; round++) {
    bool any = false;
    for (StreamHandle t : taps)
      while (uint8_t *c = STREAM_get(t)) {
        uint32_t n = MEM_getle(c + 4, 4);
        if (c < lo || n < 8 || c + n > hi)
          __builtin_trap();
        STREAM_release(t, c);
        any = true;
      }
    if (STREAM_isendofstream(taps[0]) && STREAM_isendofstream(taps[1]))
      break;
    if (!any)
      __builtin_trap(); // neither ended nor moving on: a hang
  }
  STREAM_destroy(s);
  return 0;
}
