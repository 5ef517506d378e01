// The Quordel decoder: literal runs and copies of earlier output.
//
// Every command is checked against the end of the source and the unpacked
// size before it runs, and a copy may not reach before the first output
// byte; a stream that breaks any of these, or ends short, gives 0.
#include "mosk/cmn/unpack.h"

#include <cstring>

namespace {

// Bytes that do not overlap (literals, and copies at least four apart).
inline void UNPACK_copywords(uint8_t *to, const uint8_t *from, size_t n) { std::memcpy(to, from, n); }

inline void UNPACK_copybytes(uint8_t *to, const uint8_t *from, size_t n)
{
  for (size_t i = 0; i < n; ++i)
    to[i] = from[i];
}

// A copy of n bytes from dist bytes back; when n exceeds dist it repeats the
// last dist bytes, so it must run forwards in pieces of at most dist bytes.
inline void UNPACK_copymatch(uint8_t *out, size_t dist, size_t n)
{
  const uint8_t *from = out - dist;
  if (dist == 1) {
    std::memset(out, from[0], n);
  } else if (dist < 4) {
    UNPACK_copybytes(out, from, n);
  } else {
    while (n > 0) {
      size_t piece = n < dist ? n : dist;
      UNPACK_copywords(out, from, piece);
      out += piece;
      from += piece;
      n -= piece;
    }
  }
}

} // namespace

uint32_t UNPACK_quordel(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap)
{
  size_t hl = UNPACK_headerlen(src, srclen);
  if (hl == 0 || srclen < hl)
    return 0;
  const uint32_t size = UNPACK_size(src, srclen);
  if (size > dstcap)
    return 0;

  const uint8_t *in = src + hl;
  const uint8_t *inend = src + srclen;
  size_t out = 0;
  for (;;) {
    if (in >= inend)
      return 0;
    const uint8_t b0 = in[0];
    size_t lits, len = 0, dist = 0, cmdlen;
    if (b0 < 0x80) {
      cmdlen = 2;
      if (inend - in < 2)
        return 0;
      lits = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = ((b0 & 0x60u) << 3) + in[1] + 1;
    } else if (b0 < 0xC0) {
      cmdlen = 3;
      if (inend - in < 3)
        return 0;
      lits = in[1] >> 6;
      len = (b0 & 0x3Fu) + 4;
      dist = ((in[1] & 0x3Fu) << 8) + in[2] + 1;
    } else if (b0 < 0xE0) {
      cmdlen = 4;
      if (inend - in < 4)
        return 0;
      lits = b0 & 3;
      len = ((b0 & 0x0Cu) << 6) + in[3] + 5;
      dist = ((b0 & 0x10u) << 12) + (size_t(in[1]) << 8) + in[2] + 1;
    } else if (b0 < 0xFC) {
      cmdlen = 1;
      lits = ((b0 & 0x1Fu) << 2) + 4;
    } else {
      cmdlen = 1;
      lits = b0 & 3;
    }
    in += cmdlen;
    if (size_t(inend - in) < lits || size - out < lits)
      return 0;
    if (lits >= 4)
      UNPACK_copywords(dst + out, in, lits);
    else
      UNPACK_copybytes(dst + out, in, lits);
    in += lits;
    out += lits;
    if (b0 >= 0xFC)
      return out == size ? size : 0;
    if (len) {
      if (dist > out || size - out < len)
        return 0;
      UNPACK_copymatch(dst + out, dist, len);
      out += len;
    }
  }
}
