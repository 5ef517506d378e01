// The run decoder: literal bytes, fills, and bytes that share a high nibble.
//
// A nibble command with count 0 takes its base byte and writes nothing: the
// count is the number of bytes a command produces, for every form.
#include "mosk/cmn/unpack.h"

#include <cstring>

uint32_t UNPACK_runs(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap)
{
  size_t hl = UNPACK_headerlen(src, srclen);
  if (hl == 0 || srclen < hl)
    return 0;
  const uint32_t size = UNPACK_size(src, srclen);
  if (size > dstcap)
    return 0;

  size_t p = hl, out = 0, remaining = size;
  uint8_t fill = 0;
  while (remaining > 0) {
    if (p >= srclen)
      return 0;
    const uint8_t d = src[p++];
    const size_t c = d & 0x3F;
    if (c > remaining)
      return 0;
    switch (d >> 6) {
    case 0:
      if (srclen - p < c)
        return 0;
      if (c)
        std::memcpy(dst + out, src + p, c);
      p += c;
      break;
    case 1:
      if (p >= srclen)
        return 0;
      fill = src[p++];
      [[fallthrough]];
    case 2:
      if (c)
        std::memset(dst + out, fill, c);
      break;
    default: {
      if (p >= srclen || srclen - p - 1 < c / 2)
        return 0;
      const uint8_t e = src[p++];
      const uint8_t high = e & 0xF0;
      if (c) {
        size_t k = 0;
        dst[out + k++] = e;
        while (k < c) {
          const uint8_t f = src[p++];
          dst[out + k++] = uint8_t((f >> 4) | high);
          if (k < c)
            dst[out + k++] = uint8_t((f & 0x0F) | high);
        }
      }
      break;
    }
    }
    out += c;
    remaining -= c;
  }
  return size;
}
