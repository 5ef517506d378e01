// The archive directory reader over arbitrary bytes: every lookup must stay
// inside the image, and whatever it finds must lie whole inside it.
#include "mosk/cmn/big.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // An allocation of exactly the input's size, so that any read past the end
  // is caught.
  std::vector<uint8_t> image(data, data + size);
  const uint8_t *img = image.data();
  BIG_headertype(img, size);
  BIG_headersize(img, size);
  uint32_t count = BIG_entrycount(img, size);
  char name[260];
  for (int i = 0; i < 64; i++) {
    uint32_t off = 0, len = 0;
    const char *e = BIG_findentry(img, size, nullptr, i, &off, &len);
    if (!e)
      break;
    size_t n = std::strlen(e);
    if (reinterpret_cast<const uint8_t *>(e) + n >= img + size)
      __builtin_trap();
    if (BIG_findentry(img, size, e, 0, nullptr, nullptr) == nullptr)
      __builtin_trap();
    if (const void *d = BIG_entrybynumber(img, size, i)) {
      const uint8_t *p = static_cast<const uint8_t *>(d);
      if (p < img || p + len > img + size)
        __builtin_trap();
      if (len)
        (void)(p[0] + p[len - 1]);
    }
    BIG_entryname(img, size, i, name, sizeof name);
  }
  BIG_findentry(img, size, nullptr, int(count), nullptr, nullptr);
  const void *out[3];
  BIG_locatemany(img, size, "a,B\\c,readme.txt", out);
  return 0;
}
