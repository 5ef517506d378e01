// The front end's colour swatches.
#include "pc/source/fe/glow.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/shape.h"
#include "pc/source/shell/hifile.h"

#include <cstring>

namespace {

// One block: the entries, then all their colours.
struct GlowTable {
  int count;
  // Also the start of the whole block, so freeing this pointer frees the colours too.
  GlowSwatch *swatches;
};

GlowTable table = {0, nullptr};

// The picture of directory entry i (a bank may hold two of one name).
const Shape *shapeAt(const ShapeBank *b, int i)
{
  // Directory entries are 8 bytes each after 16 bytes of header, with the offset in the second
  // half: entry 2 has its offset at byte 36.
  const auto *base = reinterpret_cast<const uint8_t *>(b);
  uint32_t offset;
  std::memcpy(&offset, base + 16 + 8 * size_t(i) + 4, 4);
  return reinterpret_cast<const Shape *>(base + offset);
}

} // namespace

int GLOWtoLower(int code) { return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code; }

// Works in two passes: the first checks every picture and counts the pixels, the second copies
// into one block sized from that count. The old table goes first, so a refused bank leaves no
// swatches.
int GLOWbuild(const void *bank, size_t size, const char *file)
{
  GLOWfree();
  const char *what = file ? file : "glow.fsh";
  char why[160] = {};
  if (!bank || !SHAPE_bankcheck(bank, size, why)) {
    PRINT_alert("GLOWinit - %s refused: %s\n", what, bank ? why : "not loaded");
    return 0;
  }
  const auto *b = static_cast<const ShapeBank *>(bank);
  const int n = SHAPE_bankcount(b);
  size_t cells = 0;
  for (int i = 0; i < n; i++) {
    char name[8] = {};
    SHAPE_bankname(b, i, name);
    const Shape *s = shapeAt(b, i);
    if ( s->type != SHAPE_TYPE_8888 || s->width <= 0 || s->height <= 0) {
      PRINT_alert("GLOWinit - %s refused: swatch %.4s is not a 32-bit picture\n", what, name);
      return 0;
    }
    cells += size_t(s->width) * size_t(s->height);
  }
  if (n <= 0) {
    PRINT_alert("GLOWinit - %s refused: no swatches\n", what);
    return 0;
  }
  const size_t bytes = sizeof(GlowSwatch) * size_t(n) + 4 * cells;
  auto *block = static_cast<uint8_t *>(MEM_alloc("GlowList", int32_t(bytes), 16));
  if (!block) {
    PRINT_alert("GLOWinit - no memory for %s\n", what);
    return 0;
  }
  auto *entries = reinterpret_cast<GlowSwatch *>(block);
  auto *colours = reinterpret_cast<uint32_t *>(block + sizeof(GlowSwatch) * size_t(n));
  for (int i = 0; i < n; i++) {
    char name[8] = {};
    SHAPE_bankname(b, i, name);
    const Shape *s = shapeAt(b, i);
    GlowSwatch &e = entries[i];
    // Lower case here matches the folding in GLOWgetColourByName; GLOWgetColour itself compares
    // names as given.
    for (int k = 0; k < 4; k++)
      e.name[k] = char(GLOWtoLower(uint8_t(name[k])));
    e.width = uint16_t(s->width);
    e.height = uint16_t(s->height);
    const size_t count = size_t(s->width) * size_t(s->height);
    const uint8_t *px = SHAPE_pixels(s);
    const int row = SHAPE_rowbytes(s);
    // Copying row by row drops any padding in the bank's rows, since GLOWgetColour expects rows
    // exactly width colours apart.
    for (int y = 0; y < s->height; y++)
      std::memcpy(colours + size_t(y) * size_t(s->width), px + size_t(y) * size_t(row), 4 * size_t(s->width));
    e.colours = colours;
    colours += count;
  }
  table.count = n;
  table.swatches = entries;
  return 1;
}

void GLOWinit()
{
  if (table.swatches)
    return;
  void *file = HIFILEload("glow.fsh", 16);
  if (!file) {
    PRINT_alert("GLOWinit - glow.fsh not found\n");
    return;
  }
  GLOWbuild(file, size_t(HIFILEdataSize(file) > 0 ? HIFILEdataSize(file) : 0), "glow.fsh");
  // The file can go because GLOWbuild copied the names and colours out of it.
  HIFILErelease(file);
}

void GLOWfree()
{
  if (table.swatches)
    MEM_free(table.swatches);
  table = {0, nullptr};
}

// An unknown name falls back to the first swatch, and among duplicates the last one wins because
// the search runs on. With no table the result is 0.
uint32_t GLOWgetColour(uint32_t name, int x, int y)
{
  if (!table.swatches)
    return 0;
  const GlowSwatch *s = &table.swatches[0];
  for (int i = 0; i < table.count; i++) {
    uint32_t n;
    std::memcpy(&n, table.swatches[i].name, 4);
    if (n == name)
      s = &table.swatches[i];
  }
  // Coordinates are clamped to the swatch: in one 8 wide, x = 12 reads column 7 and x = -3 column
  // 0. GLOWbuild refuses empty pictures, so there is a pixel to read.
  if (x >= s->width)
    x = s->width - 1;
  if (y >= s->height)
    y = s->height - 1;
  if (x < 0)
    x = 0;
  if (y < 0)
    y = 0;
  return s->colours[x + y * s->width];
}

uint32_t GLOWgetColourByName(const char *name, int x, int y)
{
  // The first character goes in the low byte, so "ab" becomes 0x6261, with zeros filling a short
  // name. This equals the four name bytes GLOWgetColour loads on a little-endian machine.
  uint32_t n = 0;
  for (int i = 0; i < 4 && name && name[i]; i++)
    n |= uint32_t(GLOWtoLower(uint8_t(name[i]))) << (8 * i);
  return GLOWgetColour(n, x, y);
}

int GLOWcount() { return table.count; }
// The pointer lasts only until the next GLOWfree or GLOWbuild.
const GlowSwatch *GLOWswatch(int index) { return index >= 0 && index < table.count ? &table.swatches[index] : nullptr; }
