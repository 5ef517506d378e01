// The builder's run encoder: literal strings, fills (a new fill byte costs
// one byte more than repeating the current one) and strings of bytes that
// share a high nibble, two low nibbles to a byte. A greedy choice at each
// position is close enough to the best for the data this kind suits.
#include "tools/packers/packers.h"

#include "mosk/cmn/unpack.h"

namespace {

constexpr size_t MAXCOUNT = 63;

struct RunWriter {
  std::vector<uint8_t> &out;
  const uint8_t *src;
  size_t litstart = 0;
  size_t lit = 0;

  void flush()
  {
    if (lit == 0)
      return;
    out.push_back(uint8_t(lit));
    out.insert(out.end(), src + litstart, src + litstart + lit);
    lit = 0;
  }
  void literal(size_t i)
  {
    if (lit == 0)
      litstart = i;
    if (++lit == MAXCOUNT)
      flush();
  }
};

} // namespace

bool PACKER_runs(std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
  out.clear();
  if (in.size() > UNPACK_MAXSIZE)
    return false;
  const uint8_t *src = in.data();
  const size_t n = in.size();
  PACKER_header(out, 0x4A, uint32_t(n));
  RunWriter w{out, src};
  uint8_t fill = 0;
  size_t i = 0;
  while (i < n) {
    const uint8_t b = src[i];
    size_t r = 1;
    while (r < MAXCOUNT && i + r < n && src[i + r] == b)
      ++r;
    if ((r >= 2 && b == fill) || r >= 3) {
      w.flush();
      if (b == fill) {
        out.push_back(uint8_t(0x80 | r));
      } else {
        out.push_back(uint8_t(0x40 | r));
        out.push_back(b);
        fill = b;
      }
      i += r;
      continue;
    }
    // Bytes sharing b's high nibble, stopping before a run of four.
    size_t q = 1, same = 1;
    while (q < MAXCOUNT && i + q < n && (src[i + q] >> 4) == (b >> 4)) {
      same = src[i + q] == src[i + q - 1] ? same + 1 : 1;
      ++q;
      if (same == 4) {
        q -= 4;
        break;
      }
    }
    if (q >= 5) {
      w.flush();
      out.push_back(uint8_t(0xC0 | q));
      out.push_back(b);
      for (size_t k = 1; k < q; k += 2) {
        uint8_t f = uint8_t((src[i + k] & 0x0F) << 4);
        if (k + 1 < q)
          f |= src[i + k + 1] & 0x0F;
        out.push_back(f);
      }
      i += q;
      continue;
    }
    w.literal(i);
    ++i;
  }
  w.flush();
  return true;
}
