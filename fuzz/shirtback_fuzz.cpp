// Shirt backs from any name and number bytes: the number (any 32-bit value)
// and the 18 name bytes (no terminator needed) stay inside the overlays and
// the glyph banks at both texture levels.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/source/rm/rmshirt.h"

namespace {

// A bank of 4-bit glyphs: digits filling their cells, letters of every
// code from 0x20 to 0xFF of widths 1..9.
std::vector<uint8_t> bank(int t, bool digits)
{
  const ShirtBackLevel &l = ShirtBack_level(t);
  std::vector<std::vector<uint8_t>> shapes;
  std::vector<uint32_t> names;
  for (int c = digits ? 0 : 0x20; c < (digits ? 10 : 0x100); c++) {
    char name[8];
    std::snprintf(name, sizeof name, digits ? "num%d" : "00%.2x", c);
    uint32_t word;
    std::memcpy(&word, name, 4);
    names.push_back(word);
    const int16_t w = int16_t(digits ? l.digitW : 1 + c % 9), h = int16_t(digits ? l.digitH : l.nameH);
    std::vector<uint8_t> s(16 + size_t((w + 1) / 2 * h), uint8_t(c * 17));
    std::memset(s.data(), 0, 16);
    s[0] = SHAPE_TYPE_4BIT;
    std::memcpy(&s[4], &w, 2);
    std::memcpy(&s[6], &h, 2);
    shapes.push_back(s);
  }
  std::vector<uint8_t> b(16 + shapes.size() * 8);
  std::memcpy(b.data(), "SHPI", 4);
  const uint32_t n = uint32_t(shapes.size());
  std::memcpy(&b[8], &n, 4);
  std::memcpy(&b[12], "GIMX", 4);
  for (size_t i = 0; i < shapes.size(); i++) {
    const uint32_t at = uint32_t(b.size());
    std::memcpy(&b[16 + i * 8], &names[i], 4);
    std::memcpy(&b[16 + i * 8 + 4], &at, 4);
    b.insert(b.end(), shapes[i].begin(), shapes[i].end());
  }
  const uint32_t size = uint32_t(b.size());
  std::memcpy(&b[4], &size, 4);
  return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const std::vector<uint8_t> fonts[4] = {bank(1, true), bank(1, false), bank(2, true), bank(2, false)};
  if (size < 4 + SHIRT_NAME_BYTES)
    return 0;
  int32_t number;
  std::memcpy(&number, data, 4);
  // Exactly the record's 18 name bytes, so a read past them is caught.
  std::vector<uint8_t> name(data + 4, data + 4 + SHIRT_NAME_BYTES);
  const uint32_t colours[SHIRT_TEXT_COLOURS] = {1, 2, 3, 4, 5, 6, 7};
  for (int t = 1; t <= 2; t++) {
    const ShirtBackLevel &l = ShirtBack_level(t);
    std::vector<uint16_t> num(size_t(l.numberW * l.numberH)), nam(size_t(l.nameW * l.nameH));
    const auto *digits = reinterpret_cast<const ShapeBank *>(fonts[(t - 1) * 2].data());
    const auto *letters = reinterpret_cast<const ShapeBank *>(fonts[(t - 1) * 2 + 1].data());
    ShirtBack_compose(t, number, reinterpret_cast<const char *>(name.data()), digits, letters, colours, num.data(),
                      nam.data());
  }
  return 0;
}
