// Colour-set banks (svc0.fsh) from outside: whatever the bytes, the reader
// stays inside the bank and hands over only sets of 16 whole colours.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mosk/cmn/shape.h"
#include "mosk/pc/sys.h"
#include "pc/source/rm/rmstadium.h"

namespace {
int quiet(const char *, ...) { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  SYS_hooks.errorhook = quiet;
  if (size < 2)
    return 0;
  // The first two bytes choose the sets, the rest is the bank.
  std::vector<uint8_t> bank(data + 2, data + size);
  const Shape *first = nullptr, *second = nullptr;
  if (Stadium_readColourSets(bank.data(), int32_t(bank.size()), data[0] % 8, data[1] % 8, &first, &second,
                             "fuzz.fsh")) {
    uint32_t sum = 0, c;
    for (const Shape *s : {first, second})
      for (int k = 0; k < 16; k++) {
        std::memcpy(&c, SHAPE_pixels(s) + 4 * k, 4);
        sum += c;
      }
    volatile uint32_t sink = sum;
    (void)sink;
  }
  return 0;
}
