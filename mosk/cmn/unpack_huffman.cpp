// The Huffman decoder, with the two delta filters.
//
// Layout after the header: the escape symbol (8 bits), the count of codes of
// each length until the code space is full, the symbols as steps through the
// byte values not yet used, then the codes. The escape symbol is followed by
// a number: L > 0 repeats the last byte L times, 0 then a bit: 1 ends the
// data, 0 brings a plain 8-bit byte. Repeats copy the byte as decoded; the
// filters run over the whole output afterwards.
//
// The bit reader pads the input with zero bits so that it may look ahead,
// and the decoder fails once it has consumed any bit of that padding.
#include "mosk/cmn/unpack.h"

#include <cstring>

namespace {

enum {
  MAXLEN = 16,
  FASTBITS = 8,
  MAXZEROS = 21, // a longer prefix makes a number beyond any size in a block
};

struct BitReader {
  const uint8_t *p;
  const uint8_t *end;
  uint64_t bits = 0; // left-aligned: bit 63 is the next bit
  unsigned count = 0;
  size_t padding = 0; // zero bytes appended past the end

  void refill()
  {
    while (count <= 56) {
      uint64_t b = 0;
      if (p < end)
        b = *p++;
      else
        ++padding;
      bits |= b << (56 - count);
      count += 8;
    }
  }
  // True once a consumed bit lies past the real input.
  bool overrun() const { return padding * 8 > count; }
  uint32_t peek(unsigned n) const { return uint32_t(bits >> (64 - n)); }
  void skip(unsigned n)
  {
    bits <<= n;
    count -= n;
  }
  uint32_t get(unsigned n)
  {
    if (count < n)
      refill();
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
};

// The number code: 1vv is 0..3; z zeros, a 1, then k bits v give v + 2^k - 4,
// with k = z + 2 for z <= 15 and k = z + 3 beyond. Returns false when too long.
bool read_number(BitReader &r, uint32_t &value)
{
  r.refill();
  if (r.get(1)) {
    value = r.get(2);
    return true;
  }
  unsigned z = 1;
  while (r.peek(1) == 0) {
    r.skip(1);
    if (++z > MAXZEROS)
      return false;
  }
  r.skip(1);
  const unsigned k = z <= 15 ? z + 2 : z + 3;
  r.refill();
  value = r.get(k) + (uint32_t(1) << k) - 4;
  return true;
}

struct Code {
  uint8_t escape;
  unsigned maxlen;
  uint32_t first[MAXLEN + 1];
  uint32_t count[MAXLEN + 1];
  uint32_t base[MAXLEN + 1];    // list index of the first symbol of each length
  uint32_t endleft[MAXLEN + 1]; // end of each length's codes, left-aligned to 16 bits
  uint8_t list[256];
  uint8_t fastsym[1 << FASTBITS];
  uint8_t fastlen[1 << FASTBITS]; // 0: the code is longer than FASTBITS
};

bool read_code(BitReader &r, Code &c)
{
  r.refill();
  c.escape = uint8_t(r.get(8));
  uint32_t code = 0, symbols = 0;
  c.maxlen = 0;
  for (unsigned len = 1; len <= MAXLEN; ++len) {
    uint32_t n;
    if (!read_number(r, n) || n > 256)
      return false;
    code *= 2;
    c.first[len] = code;
    c.count[len] = n;
    c.base[len] = symbols;
    symbols += n;
    code += n;
    if (symbols > 256 || code > (uint32_t(1) << len))
      return false;
    c.endleft[len] = code << (MAXLEN - len);
    if (n && code == (uint32_t(1) << len)) {
      c.maxlen = len;
      break;
    }
  }
  if (c.maxlen == 0)
    return false;

  bool used[256] = {};
  unsigned prev = 255, unused = 256;
  for (uint32_t s = 0; s < symbols; ++s) {
    uint32_t n;
    if (!read_number(r, n))
      return false;
    uint32_t step = n % unused + 1;
    unsigned v = prev;
    while (step) {
      v = (v + 1) & 0xFF;
      if (!used[v])
        --step;
    }
    used[v] = true;
    --unused;
    c.list[s] = uint8_t(v);
    prev = v;
  }

  std::memset(c.fastlen, 0, sizeof c.fastlen);
  for (unsigned len = 1; len <= FASTBITS && len <= c.maxlen; ++len)
    for (uint32_t k = 0; k < c.count[len]; ++k) {
      const uint32_t lo = (c.first[len] + k) << (FASTBITS - len);
      const uint32_t hi = lo + (uint32_t(1) << (FASTBITS - len));
      for (uint32_t e = lo; e < hi; ++e) {
        c.fastsym[e] = c.list[c.base[len] + k];
        c.fastlen[e] = uint8_t(len);
      }
    }
  return true;
}

// The next symbol; the reader holds at least 16 bits.
inline uint8_t read_symbol(BitReader &r, const Code &c)
{
  const uint32_t top = r.peek(FASTBITS);
  if (c.fastlen[top]) {
    r.skip(c.fastlen[top]);
    return c.fastsym[top];
  }
  const uint32_t top16 = r.peek(MAXLEN);
  unsigned len = FASTBITS + 1;
  while (len < c.maxlen && (c.count[len] == 0 || top16 >= c.endleft[len]))
    ++len;
  r.skip(len);
  return c.list[c.base[len] + (top16 >> (MAXLEN - len)) - c.first[len]];
}

} // namespace

uint32_t UNPACK_huffman(const uint8_t *src, size_t srclen, uint8_t *dst, size_t dstcap)
{
  size_t hl = UNPACK_headerlen(src, srclen);
  if (hl == 0 || srclen < hl)
    return 0;
  const uint32_t size = UNPACK_size(src, srclen);
  if (size > dstcap)
    return 0;

  BitReader r{src + hl, src + srclen};
  Code code;
  if (!read_code(r, code) || r.overrun())
    return 0;

  size_t out = 0;
  for (;;) {
    if (r.count < MAXLEN)
      r.refill();
    if (r.overrun())
      return 0;
    const uint8_t s = read_symbol(r, code);
    if (s != code.escape) {
      if (out == size)
        return 0;
      dst[out++] = s;
      continue;
    }
    uint32_t run;
    if (!read_number(r, run))
      return 0;
    if (run > 0) {
      if (out == 0 || run > size - out)
        return 0;
      std::memset(dst + out, dst[out - 1], run);
      out += run;
    } else if (r.get(1)) {
      break;
    } else {
      const uint8_t b = uint8_t(r.get(8));
      if (out == size)
        return 0;
      dst[out++] = b;
    }
  }
  if (r.overrun() || out != size)
    return 0;

  if (src[1] == 0xFB && (src[0] & 0xFE) == 0x32) {
    uint8_t sum = 0;
    for (size_t k = 0; k < out; ++k)
      dst[k] = sum = uint8_t(sum + dst[k]);
  } else if (src[1] == 0xFB && (src[0] & 0xFE) == 0x34) {
    uint8_t d = 0, a = 0;
    for (size_t k = 0; k < out; ++k) {
      d = uint8_t(d + dst[k]);
      a = uint8_t(a + d);
      dst[k] = a;
    }
  }
  return size;
}
