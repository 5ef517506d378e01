// The byte-pair decoder: codes that stand for a pair of bytes or codes.
//
// The definitions come from the block itself, so they are checked before
// any data is read: a code whose expansion leads back to itself is refused,
// and every code's expansion length is known (capped just past the output
// size) so that no expansion can run past the end of the output.
#include "mosk/cmn/unpack.h"

#include <initializer_list>

namespace {

struct PairTable {
  bool defined[256];
  uint8_t left[256];
  uint8_t right[256];
  uint32_t length[256]; // expansion length, capped at cap
};

// Computes the expansion lengths depth first; false on a cycle.
bool measure(PairTable &t, uint32_t cap)
{
  enum : uint8_t { NEW, OPEN, DONE };
  uint8_t state[256] = {};
  // An explicit stack: a code is pushed while one of its halves is open.
  uint8_t stack[257];
  for (int root = 0; root < 256; ++root) {
    if (!t.defined[root] || state[root] == DONE)
      continue;
    int sp = 0;
    stack[sp++] = uint8_t(root);
    state[root] = OPEN;
    while (sp > 0) {
      const uint8_t c = stack[sp - 1];
      bool pushed = false;
      for (uint8_t half : {t.left[c], t.right[c]}) {
        if (!t.defined[half] || state[half] == DONE)
          continue;
        if (state[half] == OPEN)
          return false;
        state[half] = OPEN;
        stack[sp++] = half;
        pushed = true;
        break;
      }
      if (pushed)
        continue;
      uint64_t n = 0;
      for (uint8_t half : {t.left[c], t.right[c]})
        n += t.defined[half] ? t.length[half] : 1;
      t.length[c] = n > cap ? cap : uint32_t(n);
      state[c] = DONE;
      --sp;
    }
  }
  return true;
}

// Writes the expansion of code c; the caller has checked its length.
uint8_t *UNPACK_pairexpand(const PairTable &t, uint8_t c, uint8_t *out)
{
  uint8_t stack[257];
  int sp = 0;
  stack[sp++] = c;
  while (sp > 0) {
    uint8_t x = stack[--sp];
    while (t.defined[x]) {
      stack[sp++] = t.right[x];
      x = t.left[x];
    }
    *out++ = x;
  }
  return out;
}

} // namespace

uint32_t UNPACK_pairs(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap)
{
  size_t hl = UNPACK_headerlen(src, srclen);
  if (hl == 0 || srclen < hl + 2)
    return 0;
  const uint32_t size = UNPACK_size(src, srclen);
  if (size > dstcap)
    return 0;

  const uint8_t escape = src[hl];
  const size_t count = src[hl + 1];
  size_t p = hl + 2;
  if (srclen - p < 3 * count)
    return 0;
  PairTable t{};
  for (size_t k = 0; k < count; ++k, p += 3) {
    const uint8_t code = src[p];
    t.defined[code] = true;
    t.left[code] = src[p + 1];
    t.right[code] = src[p + 2];
  }
  if (!measure(t, size + 1))
    return 0;

  uint8_t *out = dst;
  uint8_t *const end = dst + size;
  for (;;) {
    if (p >= srclen)
      return 0;
    const uint8_t c = src[p++];
    if (t.defined[c]) {
      if (t.length[c] > size_t(end - out))
        return 0;
      out = UNPACK_pairexpand(t, c, out);
    } else if (c == escape) {
      if (p >= srclen)
        return 0;
      const uint8_t b = src[p++];
      if (b == 0)
        return out == end ? size : 0;
      if (out == end)
        return 0;
      *out++ = b;
    } else {
      if (out == end)
        return 0;
      *out++ = c;
    }
  }
}
