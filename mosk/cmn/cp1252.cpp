// Windows-1252 and UTF-8.
#include "mosk/cmn/cp1252.h"

#include <algorithm>
#include <cstdint>

namespace {

// Codes 0x80..0x9F and the characters they stand for (0: none).
const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// Clears out first and appends as it decodes, so after a failure out holds the characters before
// the bad one. The bytes E2 82 AC give 2, then 0x82, then 0x20AC, which is entry 0 of the table
// and comes out as 0x80.
bool CP1252_fromutf8(std::string_view utf8, std::string &out)
{
  out.clear();
  const auto *s = reinterpret_cast<const uint8_t *>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
      return false;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes.
    c &= extra == 0 ? 0x7F : 0x3F >> extra;
    for (int k = 1; k <= extra; k++) {
      if (i + size_t(k) >= n || (s[i + size_t(k)] & 0xC0) != 0x80)
        return false;
      c = c << 6 | (s[i + size_t(k)] & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
      return false;
    i += size_t(extra) + 1;
    if (c == 0)
      return false; // a NUL would end the string early
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += char(c);
      continue;
    }
    // The search sees only the low 16 bits, so 0x120AC would match the Euro sign; the range test
    // below rejects it.
    const uint16_t *hit = std::find(high, high + 32, uint16_t(c));
    if (c > 0xFFFF || hit == high + 32 || *hit == 0)
      return false;
    out += char(0x80 + (hit - high));
  }
  return true;
}

// Codes outside 0x80-0x9F are their own character numbers. No table entry exceeds 0xFFFF, so three
// bytes are enough.
std::string CP1252_toutf8(std::string_view text)
{
  std::string out;
  for (unsigned char b : text) {
    uint32_t c = b >= 0x80 && b < 0xA0 ? (high[b - 0x80] ? high[b - 0x80] : '?') : b;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
