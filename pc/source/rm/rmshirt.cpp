// Shirt-back numbers and names; see the header.
#include "pc/source/rm/rmshirt.h"

#include <cstdio>
#include <cstring>

namespace {

// Index 0 is texture level 1, index 1 is level 2. The cell and overlay sizes double between them,
// but the name position and the digit table do not, so neither row can be derived from the other.
const ShirtBackLevel kLevels[2] = {
    {32, 20, 56, 9, 16, 20, 16, 26, 6, 10,
     {{2, 13}, {4, 10}, {2, 13}, {2, 13}, {1, 15}, {2, 13}, {2, 13}, {2, 13}, {1, 14}, {2, 13}}},
    {64, 40, 112, 18, 32, 40, 32, 52, 9, 26,
     {{3, 27}, {8, 19}, {3, 27}, {4, 25}, {2, 29}, {5, 24}, {3, 27}, {4, 25}, {3, 26}, {3, 26}}},
};

// Lower-case accented letters and their capitals.
const uint8_t kAccents[31][2] = {
    {228, 196}, {229, 197}, {227, 195}, {226, 194}, {225, 193}, {224, 192}, {234, 202}, {235, 203},
    {232, 200}, {233, 201}, {239, 207}, {238, 206}, {236, 204}, {237, 205}, {148, 153}, {242, 210},
    {243, 211}, {244, 212}, {245, 213}, {246, 214}, {249, 217}, {250, 218}, {251, 219}, {252, 220},
    {231, 199}, {241, 209}, {240, 208}, {230, 198}, {152, 138}, {253, 221}, {248, 216}};

// Builds the shape name from the character code in lower-case hex: 'a' is folded to 0x41 and
// looked up as "0041". Accented letters are not folded here, which is why ShirtBack_compose runs
// Text_toUpperAccented first.
const Shape *letterShape(const ShapeBank *letters, uint8_t c)
{
  if (c >= 'a' && c <= 'z')
    c = uint8_t(c - 'a' + 'A');
  char name[8];
  std::snprintf(name, sizeof name, "00%.2x", c);
  return letters ? SHAPE_bankfind(letters, name) : nullptr;
}

} // namespace

const ShirtBackLevel &ShirtBack_level(int t) { return kLevels[t == 1 ? 0 : 1]; }

void Text_toUpperAccented(const char *text, char *out, size_t outSize)
{
  // With no room even for the terminator, the final write to out[n] would land outside the buffer.
  if (!outSize)
    return;
  size_t n = 0;
  for (; text && text[n] && n + 1 < outSize; n++) {
    uint8_t c = uint8_t(text[n]);
    bool mapped = false;
    for (const auto &a : kAccents)
      if (a[0] == c) {
        c = a[1];
        mapped = true;
        break;
      }
    if (!mapped && c >= 'a' && c <= 'z')
      c = uint8_t(c - 'a' + 'A');
    out[n] = char(c);
  }
  out[n] = 0;
}

// Must advance exactly as ShirtText_draw does, or the centring goes wrong. Letters 8 and 7 wide
// with a space between give 9 + 4 + 8 = 21; the gap after the last letter is counted too.
int ShirtText_width(const ShapeBank *letters, const char *text)
{
  int w = 0;
  for (const char *p = text; *p; p++) {
    if (*p == ' ') {
      w += 4;
      continue;
    }
    const Shape *s = letterShape(letters, uint8_t(*p));
    w += s ? s->width + 1 : 2;
  }
  return w;
}

void ShirtText_clear(uint16_t *overlay, int w, int h) { std::memset(overlay, 0, size_t(w) * size_t(h) * 2); }

void ShirtText_pixel(uint16_t *overlay, int w, int h, int x, int y, uint32_t argb)
{
  if (x < 0 || y < 0 || x >= w || y >= h)
    return;
  // Keeps the top five bits of each channel and ignores the alpha given: 0xFFFF8000 becomes 31,
  // 16, 0 and is stored as 0xFE00. The top bit marks the pixel as drawn against the zeroes of a
  // cleared overlay.
  const uint32_t r = (argb >> 19) & 31, g = (argb >> 11) & 31, b = (argb >> 3) & 31;
  overlay[y * w + x] = uint16_t(0x8000u | r << 10 | g << 5 | b);
}

void ShirtText_blitGlyph(const Shape *glyph, uint16_t *overlay, int x, int w, int h, const uint32_t *colours)
{
  if (!glyph || glyph->type != SHAPE_TYPE_4BIT)
    return;
  const int gw = glyph->width, gh = glyph->height;
  // Rows are padded to whole bytes: a 13-pixel glyph takes 7 bytes a row.
  const int rowBytes = (gw + 1) / 2;
  const uint8_t *p = SHAPE_pixels(glyph);
  for (int y = 0; y < gh && y < h; y++)
    for (int i = 0; i < gw; i++) {
      const uint8_t b = p[y * rowBytes + i / 2];
      // The left pixel of each pair sits in the low four bits.
      const int v = i & 1 ? b >> 4 : b & 15;
      if (v < SHIRT_TEXT_COLOURS)
        ShirtText_pixel(overlay, w, h, x + i, y, colours[v]);
    }
}

void ShirtText_blitDigit(const ShapeBank *digits, int d, uint16_t *overlay, int x, int w, int h,
                         const uint32_t *colours)
{
  char name[8];
  std::snprintf(name, sizeof name, "num%d", d % 10);
  ShirtText_blitGlyph(digits ? SHAPE_bankfind(digits, name) : nullptr, overlay, x, w, h, colours);
}

void ShirtText_draw(const char *text, const ShapeBank *letters, uint16_t *overlay, int x, int w, int h,
                    int textWidth, const uint32_t *colours)
{
  // A text as wide as the overlay or wider is left out whole, not cut off.
  if (textWidth >= w)
    return;
  for (const char *p = text; *p; p++) {
    if (*p == ' ') {
      x += 4;
      continue;
    }
    const Shape *s = letterShape(letters, uint8_t(*p));
    if (!s) {
      x += 2;
      continue;
    }
    ShirtText_blitGlyph(s, overlay, x, w, h, colours);
    x += s->width + 1;
  }
}

void ShirtBack_compose(int t, int number, const char *name, const ShapeBank *digits, const ShapeBank *letters,
                       const uint32_t colours[SHIRT_TEXT_COLOURS], uint16_t *numberOverlay, uint16_t *nameOverlay)
{
  const ShirtBackLevel &l = ShirtBack_level(t);
  ShirtText_clear(numberOverlay, l.numberW, l.numberH);
  if (number >= 0) {
    // The digit tables hold ten entries: a number past 99 shows its last two digits.
    const bool two = number > 9;
    // The two-digit choice is made before this reduction, so 105 is shown as 05, with its leading
    // zero.
    number %= 100;
    if (two) {
      const int d1 = number / 10, d2 = number % 10;
      // Centres the inked parts, not the cells. For 10 at level 1 the total is 10 + 13 + 1 = 24
      // and x0 is 4; the 1 is blitted at 4 - 4 = 0 and the 0 at 4 + 10 + 1 - 2 = 13, so its ink
      // starts at 15, one pixel after the 1 ends.
      const int total = l.digit[d1][1] + l.digit[d2][1] + 1;
      const int x0 = (l.numberW - total) / 2;
      ShirtText_blitDigit(digits, d1, numberOverlay, x0 - l.digit[d1][0], l.numberW, l.numberH, colours);
      ShirtText_blitDigit(digits, d2, numberOverlay, x0 + l.digit[d1][1] + 1 - l.digit[d2][0], l.numberW,
                          l.numberH, colours);
    } else {
      ShirtText_blitDigit(digits, number, numberOverlay, (l.numberW - l.digit[number][1]) / 2 - l.digit[number][0],
                          l.numberW, l.numberH, colours);
    }
  }
  ShirtText_clear(nameOverlay, l.nameW, l.nameH);
  if (!name)
    return;
  // The record's name field is 18 bytes and need not end in a terminator.
  char raw[SHIRT_NAME_BYTES + 1] = {};
  std::memcpy(raw, name, strnlen(name, SHIRT_NAME_BYTES));
  const char *shown = raw[0] && raw[1] == '.' ? raw + 2 : raw;
  char upper[SHIRT_NAME_BYTES + 1];
  Text_toUpperAccented(shown, upper, sizeof upper);
  // Measured on the same upper-cased text that is drawn, since capitals pick the glyphs and so the
  // widths.
  const int width = ShirtText_width(letters, upper);
  ShirtText_draw(upper, letters, nameOverlay, (l.nameW - width) / 2, l.nameW, l.nameH, width, colours);
}
