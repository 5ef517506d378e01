// The library palette, the inverse colour map and the shade table.
#include "mosk/pc/palette.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/ddraw.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <cstring>

// Holds the library's 256 colours as alpha, red, green and blue in one word, and converts them to
// and from 6-bit and 8-bit triples. The PALETTE_set functions write here first and then call
// PALETTE_setrange, which copies the changed range to the display if it runs in an 8-bit mode.
// Colour matching is done by a direct search or by an inverse map from a 5-bit-per-channel colour
// to an index. Setting colours does not refresh PALETTE_inverse, so PALETTE_buildinverse must be
// called again after a change.
uint32_t PALETTE_library[256];
uint8_t *PALETTE_inverse = nullptr;

namespace {

// Starts as the identity table, in which each index maps to itself, and reset() brings that back.
struct Shades {
  uint8_t v[256];
  Shades() { reset(); }
  void reset()
  {
    for (int i = 0; i < 256; i++)
      v[i] = uint8_t(i);
  }
};
Shades shades;

// Rounds to the nearest step: 63 gives 255 and 32 gives 130. The input must be 0 to 63, since 64
// would come to 259 and wrap to 3.
uint8_t six_to_eight(int v) { return uint8_t((v * 255 + 32) / 63); }
uint8_t eight_to_six(int v) { return uint8_t((v * 63 + 128) / 255); }
uint32_t argb(int a, int r, int g, int b) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Keeps index and count inside the 256 entries.
bool clamp_range(int &index, int &count)
{
  if (index < 0 || index > 255 || count <= 0)
    return false;
  // Index 250 with count 10 is cut to 6 entries.
  if (count > 256 - index)
    count = 256 - index;
  return true;
}

uint8_t *make_inverse(const uint32_t *entries)
{
  // One byte for each of the 32 * 32 * 32 cells. The caller owns the returned map and releases it
  // with MEM_free; null means that memory ran out.
  auto *map = static_cast<uint8_t *>(MEM_alloc("inversetbl", 32768, MEM_defaultflags));
  if (!map)
    return nullptr;
  auto *dist = static_cast<uint32_t *>(MEM_alloc("inversetmp", 32768 * 4, MEM_defaultflags));
  if (!dist) {
    MEM_free(map);
    return nullptr;
  }
  INVCMAP_build(256, entries, 5, dist, map);
  MEM_free(dist);
  return map;
}

} // namespace

// Colour matching skips the entries marked 0, so neither PALETTE_nearest nor an inverse map picks
// 254 or 255 as a match.
const uint8_t PALETTE_usable[256] = {
// 1 for every index but 254 and 255.
#define U8(i) 1, 1, 1, 1, 1, 1, 1, 1
#define U64 U8(0), U8(0), U8(0), U8(0), U8(0), U8(0), U8(0), U8(0)
  U64, U64, U64,
  U8(0), U8(0), U8(0), U8(0), U8(0), U8(0), U8(0), 1, 1, 1, 1, 1, 1, 0, 0
#undef U64
#undef U8
};
static_assert(sizeof PALETTE_usable == 256);

void PALETTE_set24(int index, int count, const uint8_t *t)
{
  if (!clamp_range(index, count))
    return;
  for (int i = 0; i < count; i++)
    PALETTE_library[index + i] = argb(255, t[3 * i], t[3 * i + 1], t[3 * i + 2]);
  PALETTE_setrange(&GRAPH_context, index, count);
}

void PALETTE_set32(int index, int count, const uint32_t *e)
{
  if (!clamp_range(index, count))
    return;
  std::memcpy(PALETTE_library + index, e, size_t(count) * 4);
  PALETTE_setrange(&GRAPH_context, index, count);
}

void PALETTE_setvga(int index, int count, const uint8_t *t)
{
  if (!clamp_range(index, count))
    return;
  for (int i = 0; i < count; i++) {
    const int r = t[3 * i] & 63, g = t[3 * i + 1] & 63, b = t[3 * i + 2] & 63;
    // Adding the top two bits stretches 6 bits to the full range: 63 gives 252 + 3 = 255, and 32
    // gives 128 + 2 = 130.
    PALETTE_library[index + i] = argb(255, r * 4 + r / 16, g * 4 + g / 16, b * 4 + b / 16);
  }
  PALETTE_setrange(&GRAPH_context, index, count);
}

// Returns the position after the last byte written, or the buffer unchanged when the range is
// invalid.
uint8_t *PALETTE_get24(int index, int count, uint8_t *buffer)
{
  if (!clamp_range(index, count))
    return buffer;
  for (int i = 0; i < count; i++) {
    const uint32_t c = PALETTE_library[index + i];
    *buffer++ = uint8_t(c >> 16);
    *buffer++ = uint8_t(c >> 8);
    *buffer++ = uint8_t(c);
  }
  return buffer;
}

void PALETTE_get32(int index, int count, uint32_t *buffer)
{
  if (clamp_range(index, count))
    std::memcpy(buffer, PALETTE_library + index, size_t(count) * 4);
}

void PALETTE_setrange(DisplayContext *c, int index, int count)
{
  // Only an 8-bit display takes palette changes.
  if (!c || !GRAPH_settings.mode || GRAPH_settings.bits > 8 || !clamp_range(index, count))
    return;
  // A locked page is released while the palette is pushed.
  Window saved[2];
  const bool locked = WINDOW_current()->pixels && WINDOW_getpage() != 0 && WINDOW_getpage() != 255;
  if (locked) {
    WINDOW_save(saved);
    WINDOW_unset();
  }
  for (int i = index; i < index + count; i++) {
    // Red and blue trade places and alpha is dropped: 0xFF102030 is stored as 0x00302010.
    const uint32_t e = PALETTE_library[i];
    // The display's entries: red, green, blue, flags.
    c->palette[i] = (e >> 16 & 0xFF) | (e & 0xFF00) | (e & 0xFF) << 16;
  }
  // The dirty range only grows here: 10 to 20 joined with a change at 5 to 7 becomes 5 to 20.
  if (c->dirtyfirst > index)
    c->dirtyfirst = int16_t(index);
  if (c->dirtylast < index + count - 1)
    c->dirtylast = int16_t(index + count - 1);
  setwinpalette(c);
  if (locked)
    WINDOW_restore(saved);
}

void getvgapalette()
{
  SYS_errorhook("getvgapalette - STOP USING VGA PALETTES, THEY`VE BEEN OBSOLETE FOR 5 YEARS!\n");
}

// Fills a cube of n * n * n cells, with n = 1 << bits, with the index of the nearest usable
// colour. Both dist and map need that many elements, and bits must be 1 to 7 so that half is a
// valid shift.
void INVCMAP_build(int count, const uint32_t *colours, int bits, uint32_t *dist, uint8_t *map)
{
  const int n = 1 << bits, shift = 8 - bits, half = 1 << (shift - 1);
  const int cells = n * n * n;
  // The largest possible distance marks a cell as unclaimed, so the first usable colour takes
  // every cell and the map needs no clearing.
  for (int i = 0; i < cells; i++)
    dist[i] = 0xFFFFFFFFu;
  // Each colour is laid over the cube with distances to the cell centres
  // stepped incrementally: (x + s)^2 - x^2 = 2xs + s^2.
  const int step = 1 << shift;
  for (int ci = 0; ci < count && ci < 256; ci++) {
    if (!PALETTE_usable[ci])
      continue;
    const uint32_t c = colours[ci];
    const int cr = int(c >> 16 & 0xFF), cg = int(c >> 8 & 0xFF), cb = int(c & 0xFF);
    // With 5 bits, half is 4 and step is 8. For a red of 0 the distance starts at 16, grows by 128
    // to 144 and then by 256 to 400, the squares of 4, 12 and 20.
    int dr = half - cr;
    uint32_t rd = uint32_t(dr * dr);
    int32_t rinc = 2 * dr * step + step * step;
    for (int r = 0; r < n; r++) {
      int dg = half - cg;
      uint32_t gd = rd + uint32_t(dg * dg);
      int32_t ginc = 2 * dg * step + step * step;
      for (int g = 0; g < n; g++) {
        int db = half - cb;
        uint32_t d = gd + uint32_t(db * db);
        int32_t binc = 2 * db * step + step * step;
        uint32_t *dp = dist + (r * n + g) * n;
        uint8_t *mp = map + (r * n + g) * n;
        for (int b = 0; b < n; b++) {
          // The strict comparison leaves a tie with the lower index.
          if (d < dp[b]) {
            dp[b] = d;
            mp[b] = uint8_t(ci);
          }
          // A negative increment works in unsigned arithmetic too, because the sum wraps back to
          // the right value.
          d += uint32_t(binc);
          binc += 2 * step * step;
        }
        gd += uint32_t(ginc);
        ginc += 2 * step * step;
      }
      rd += uint32_t(rinc);
      rinc += 2 * step * step;
    }
  }
}

int PALETTE_buildinverse()
{
  // The old map is freed first, so if the new one cannot be allocated PALETTE_inverse is null and
  // the result 0.
  PALETTE_freeinverse();
  PALETTE_inverse = make_inverse(PALETTE_library);
  return PALETTE_inverse != nullptr;
}

void PALETTE_freeinverse()
{
  if (PALETTE_inverse)
    MEM_free(PALETTE_inverse);
  PALETTE_inverse = nullptr;
}

uint8_t *PALETTE_makeinverse(const uint32_t *entries) { return make_inverse(entries); }

uint8_t *PALETTE_makeinverse6(const uint8_t *triples)
{
  uint32_t e[256];
  PALETTE_6to32(e, triples, 256);
  return make_inverse(e);
}

uint8_t *PALETTE_makeinverse8(const uint8_t *triples)
{
  uint32_t e[256];
  PALETTE_8to32(e, triples, 256);
  return make_inverse(e);
}

void SHAPE_setblendtable(const uint8_t *table) { std::memcpy(shades.v, table, 256); }
void SHAPE_getblendtable(uint8_t *buffer) { std::memcpy(buffer, shades.v, 256); }

void SHAPE_setblendrange(int offset, int count, const uint8_t *source)
{
  if (offset < 0 || offset > 255 || count <= 0)
    return;
  if (count > 256 - offset)
    count = 256 - offset;
  std::memcpy(shades.v + offset, source, size_t(count));
}

void PALETTE_6to8(uint8_t *dst, const uint8_t *src, int count)
{
  // Each byte is read before its own place is written, so dst and src may be the same buffer.
  for (int i = 0; i < 3 * count; i++)
    dst[i] = six_to_eight(src[i]);
}

void PALETTE_6to32(uint32_t *dst, const uint8_t *src, int count)
{
  // The last entry of a full palette gets alpha 0 and the others 255. The test is on the position
  // in the array, so a part converted alone counts from 0.
  for (int i = 0; i < count; i++)
    dst[i] = argb(i == 255 ? 0 : 255, six_to_eight(src[3 * i]), six_to_eight(src[3 * i + 1]),
                  six_to_eight(src[3 * i + 2]));
}

void PALETTE_8to6(uint8_t *dst, const uint8_t *src, int count)
{
  for (int i = 0; i < 3 * count; i++)
    dst[i] = eight_to_six(src[i]);
}

void PALETTE_8to32(uint32_t *dst, const uint8_t *src, int count)
{
  for (int i = 0; i < count; i++)
    dst[i] = argb(i == 255 ? 0 : 255, src[3 * i], src[3 * i + 1], src[3 * i + 2]);
}

void PALETTE_32to6(uint8_t *dst, const uint32_t *src, int count)
{
  for (int i = 0; i < count; i++) {
    *dst++ = eight_to_six(int(src[i] >> 16 & 0xFF));
    *dst++ = eight_to_six(int(src[i] >> 8 & 0xFF));
    *dst++ = eight_to_six(int(src[i] & 0xFF));
  }
}

void PALETTE_32to8(uint8_t *dst, const uint32_t *src, int count)
{
  for (int i = 0; i < count; i++) {
    *dst++ = uint8_t(src[i] >> 16);
    *dst++ = uint8_t(src[i] >> 8);
    *dst++ = uint8_t(src[i]);
  }
}

int PALETTE_nearest(const uint32_t *palette, uint32_t colour)
{
  if (!palette)
    palette = PALETTE_library;
  const int b = int(colour & 0xFF), g = int(colour >> 8 & 0xFF), r = int(colour >> 16 & 0xFF);
  // Alpha plays no part and ties go to the lower index. If no usable entry has a squared distance
  // below 99999, the result is 0.
  int best = 99999, index = 0;
  for (int i = 0; i < 256; i++) {
    if (!PALETTE_usable[i])
      continue;
    const uint32_t e = palette[i];
    const int db = int(e & 0xFF) - b, dg = int(e >> 8 & 0xFF) - g, dr = int(e >> 16 & 0xFF) - r;
    const int d = db * db + dg * dg + dr * dr;
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

void PALETTE_reset()
{
  // Only the library copy is cleared; the colours already in the display context stay until the
  // next PALETTE_setrange.
  std::memset(PALETTE_library, 0, sizeof PALETTE_library);
  PALETTE_freeinverse();
  shades.reset();
}
