// The packed-block header and the dispatch to the decoder of each kind.
#include "mosk/cmn/unpack.h"

namespace {

using Decoder = uint32_t (*)(const uint8_t *, size_t, uint8_t *, size_t);

struct KindEntry {
  uint8_t kind; // kind byte with bit 0 cleared
  Decoder decode;
};

// The dispatch goes by the kind byte with bit 0 cleared.
const KindEntry kinds[] = {
    {0x10, UNPACK_quordel}, {0x18, UNPACK_blocks}, {0x30, UNPACK_huffman}, {0x32, UNPACK_huffman},
    {0x34, UNPACK_huffman}, {0x46, UNPACK_pairs},  {0x4A, UNPACK_runs},
};

bool marker(uint8_t b) { return b == 0xFB || b == 0x32; }

const KindEntry *find_kind(uint8_t kindbyte)
{
  for (const KindEntry &k : kinds)
    if (k.kind == (kindbyte & 0xFE))
      return &k;
  return nullptr;
}

// Where the unpacked size sits: offset 5 in the long forms, else 2.
size_t size_offset(const uint8_t *src)
{
  switch (src[0]) {
  case 0x11:
  case 0x31:
  case 0x33:
  case 0x35:
    return 5;
  case 0x47:
    return src[1] == 0xFB ? 5 : 2;
  default:
    return 2;
  }
}

uint32_t u24(const uint8_t *p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

} // namespace

bool UNPACK_lookspacked(const uint8_t *src, size_t srclen)
{
  return src && srclen >= 2 && marker(src[1]) && find_kind(src[0]);
}

size_t UNPACK_headerlen(const uint8_t *src, size_t srclen)
{
  if (!UNPACK_lookspacked(src, srclen))
    return 0;
  switch (src[0] & 0xFE) {
  case 0x18:
    return 8;
  case 0x4A:
    return 5;
  case 0x46:
    return src[0] == 0x47 && src[1] == 0xFB ? 8 : 5;
  default:
    return (src[0] & 1) ? 8 : 5;
  }
}

uint32_t UNPACK_rawsize(const uint8_t *src, size_t srclen)
{
  return src && srclen >= 5 ? u24(src + 2) : 0;
}

uint32_t UNPACK_size(const uint8_t *src, size_t srclen)
{
  size_t hl = UNPACK_headerlen(src, srclen);
  if (hl == 0 || srclen < hl)
    return 0;
  return u24(src + size_offset(src));
}

uint32_t UNPACK_data(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap)
{
  if (!src || srclen < 2 || !marker(src[1]))
    return 0;
  const KindEntry *k = find_kind(src[0]);
  if (!k || (!dst && dstcap))
    return 0;
  return k->decode(src, srclen, dst, dstcap);
}
