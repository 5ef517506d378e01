// Address books from outside: whatever the bytes, the reader stays inside
// them and leaves a sealed book whose fields all end inside their 20 bytes.
#include <cstdint>
#include <cstdlib>

#include "mosk/cmn/crc.h"
#include "pc/source/fe/fesc83.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  uint8_t image[FESC83_BOOK];
  const int whole = fesc83_readBook(data, int32_t(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), image);
  if (whole && size != FESC83_BOOK)
    std::abort();
  if (CRC_calc16(image + 2, FESC83_BOOK - 2) != uint32_t(image[0] | image[1] << 8))
    std::abort();
  for (int f = 0; f < 2 * FESC83_ENTRIES; f++)
    if (image[2 + FESC83_FIELD * f + FESC83_FIELD - 1] != 0)
      std::abort();
  return 0;
}
