// Pitch files from outside: a material (its first 720 bytes) and a shape
// bank (the rest) as the pitch reads them. Whatever the bytes, the material
// reader stays inside them and names at most ten textures, and every cell
// image and map the bank check lets through is read inside the bank; the
// same bank as a sky file: a panorama the sky's check accepts is read
// inside it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mosk/cmn/shape.h"
#include "mosk/pc/sys.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/rm/rmsky.h"

namespace {
int quiet(const char *, ...) { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  SYS_hooks.errorhook = quiet;
  uint8_t cells[12][15];
  char names[PITCH_NAMES][5];
  const long head = long(size < PITCH_MATERIAL_BYTES ? size : PITCH_MATERIAL_BYTES);
  const int n = PitchRender_readMaterial(data, head, "fuzz.mat", cells, names);
  if (n < 0 || n > PITCH_NAMES)
    std::abort();
  for (auto &row : cells)
    for (uint8_t c : row)
      if (c != PITCH_NO_CELL && c >= n)
        std::abort();
  if (size <= PITCH_MATERIAL_BYTES)
    return 0;
  // The bank in a block of its own, aligned as a loaded file is.
  std::vector<uint8_t> bank(data + PITCH_MATERIAL_BYTES, data + size);
  if (!SHAPE_bankcheck(bank.data(), bank.size(), nullptr))
    return 0;
  const ShapeBank *b = reinterpret_cast<const ShapeBank *>(bank.data());
  const Shape *panorama = nullptr;
  uint32_t colours[3];
  if (Sky_readBank(bank.data(), bank.size(), "fuzz.fsh", &panorama, colours)) {
    const int rows = panorama->height < 256 ? int(panorama->height) : 256;
    uint32_t sum = 0;
    for (size_t k = 0; k < size_t(rows) * 1024 * 4; k++)
      sum += SHAPE_pixels(panorama)[k];
    (void)sum;
  }
  const uint16_t palette[16] = {};
  std::vector<uint16_t> texels;
  for (int i = 0; i < SHAPE_bankcount(b); i++) {
    char name[5] = {};
    SHAPE_bankname(b, i, name);
    const Shape *s = SHAPE_bankfind(b, name);
    if (PitchRender_isCellImage(s)) {
      texels.clear();
      PitchCache_expand(s, palette, int(size & 1), &texels);
    }
    if (PitchRender_isMap(s)) {
      uint32_t sum = 0;
      for (int k = 0; k < 16 * 13 * 4; k++)
        sum += SHAPE_pixels(s)[k];
      (void)sum;
    }
  }
  return 0;
}
