// Screen capture to TGA and the texture-format choice.
#include "mosk/pc/capture.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <cstring>

namespace {

// One word per texture format: bit 0 indexed, bits 8-15 alpha bits, bits
// 16-23 bits per pixel.
constexpr uint32_t props(bool indexed, int alpha, int bits) { return uint32_t(indexed) | uint32_t(alpha) << 8 | uint32_t(bits) << 16; }
// Indexed by format number. Format 3, for example, gives 0x100100: not indexed, 1 alpha bit, 16
// bits per pixel.
constexpr uint32_t FORMAT_PROPS[13] = {props(false, 0, 0),  props(true, 0, 4),   props(true, 0, 8),
                                       props(false, 1, 16), props(false, 0, 16), props(false, 0, 24),
                                       props(false, 8, 32), props(false, 4, 16), props(false, 4, 8),
                                       props(true, 8, 16),  props(false, 0, 16), props(false, 0, 16),
                                       props(false, 0, 4)};

// Must agree byte for byte with what build writes: an 18-byte header, 768 palette bytes for 8-bit
// images, then the pixels. A 640 by 480 8-bit capture takes 18 + 768 + 307200 = 307986 bytes.
size_t image_size(const Window &c, int bits)
{
  const int64_t w = c.clipr - c.clipl, h = c.clipb - c.clipt;
  const bool mapped = bits == 8;
  return 18 + (mapped ? 768 : 0) + size_t(w > 0 && h > 0 ? w * h * (bits / 8) : 0);
}

void build(uint8_t *out, const Window &c, int bits)
{
  const int w = c.clipr - c.clipl, h = c.clipb - c.clipt;
  const bool mapped = bits == 8;
  std::memset(out, 0, 18);
  out[1] = mapped ? 1 : 0;
  out[2] = mapped ? 1 : 2;
  out[5] = mapped ? 0 : 0;
  out[6] = mapped ? 1 : 0; // 256 entries
  out[7] = mapped ? 24 : 0;
  auto put16 = [&](int at, int v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  put16(8, c.clipl);
  // The origin counts up from the window's bottom edge: height 480 with clipb 400 stores 80.
  put16(10, c.height - c.clipb);
  put16(12, w > 0 ? w : 0);
  put16(14, h > 0 ? h : 0);
  out[16] = uint8_t(bits);
  out[17] = 0x20; // rows top to bottom
  uint8_t *p = out + 18;
  if (mapped) {
    for (int i = 0; i < 256; i++) {
      const uint32_t e = PALETTE_library[i];
      *p++ = uint8_t(e);
      *p++ = uint8_t(e >> 8);
      *p++ = uint8_t(e >> 16);
    }
  }
  // The palette is already written by now, so an empty rectangle in an 8-bit window still gives a
  // 786-byte image.
  if (w <= 0 || h <= 0 || c.depth == 0 || c.depth > 32)
    return;
  const bool is565 = c.depth == 16 && c.type != 109;
  for (int y = c.clipt; y < c.clipb; y++)
    for (int x = c.clipl; x < c.clipr; x++) {
      uint32_t v = WINDOW_getpixel(x, y);
      // Green loses its lowest bit: 0x07E0 becomes 0x03E0, and 0xFFFF becomes 0x7FFF.
      if (is565) // TGA's 16-bit pixels are 5-5-5
        v = (v >> 1 & 0x7FE0) | (v & 0x1F);
      for (int b = 0; b < bits / 8; b++)
        *p++ = uint8_t(v >> (8 * b));
    }
}

// Rounds up to whole bytes, so a 15-bit window is stored with 16 bits per pixel.
int capture_bits(const Window &c) { return (c.depth + 7) / 8 * 8; }

} // namespace

std::vector<uint8_t> GRAPH_captureimage()
{
  const Window &c = *WINDOW_current();
  const int bits = capture_bits(c);
  std::vector<uint8_t> img(image_size(c, bits));
  build(img.data(), c, bits);
  return img;
}

int GRAPH_capture(int flags, const char *path, void **image)
{
  if (!(flags & (GRAPH_CAPTURE_SAVE | GRAPH_CAPTURE_BUILD)))
    return 0;
  if (!(flags & GRAPH_CAPTURE_SAVE) && !image)
    return 0; // an image nobody would take is not built
  const Window &c = *WINDOW_current();
  const int bits = capture_bits(c);
  const size_t size = image_size(c, bits);
  // The allocator and the file call take a signed 32-bit size.
  if (size > 0x7FFFFFFF)
    return 0;
  auto *block = static_cast<uint8_t *>(MEM_allocanon(int32_t(size)));
  if (!block)
    return 0;
  build(block, c, bits);
  if (!(flags & GRAPH_CAPTURE_SAVE)) {
    *image = block;
    return 1;
  }
  // The window is unset only while the file is written. build has to run before this, because it
  // reads the pixels through the current window.
  Window saved[2];
  WINDOW_save(saved);
  WINDOW_unset();
  const int r = FILE_savecompat(path, block, int32_t(size));
  WINDOW_restore(saved);
  MEM_freeanon(block);
  return r;
}

// Penalties add up. Wanting format 3 with flags 1, format 4 scores 512 for being another format
// plus (1 + 8) * 16 for the missing alpha bit, 656 in all. Format 6 scores 512 + 156 for extra
// alpha + 80 for extra depth, 748, so format 4 wins.
int DTEX_formatscore(int c, int w, uint32_t f)
{
  static const int base[4] = {10000, 0, 1024, 64};
  int score = base[f & 3];
  if (c != w)
    score += 512;
  const uint32_t pc = FORMAT_PROPS[c], pw = FORMAT_PROPS[w];
  // Indexed and direct formats never replace each other: 10000 is already too high for
  // DTEX_bestformat to accept, and later steps only add to it.
  if ((pc & 1) != (pw & 1))
    score = 10000;
  const int ac = int(pc >> 8 & 0xFF), aw = int(pw >> 8 & 0xFF);
  if (ac < aw)
    score += (aw - ac + 8) * 16;
  else if (ac > aw)
    score += (ac - aw) * 4 + 128;
  if (ac && (f & 4))
    score += 256;
  const int bc = int(pc >> 16 & 0xFF), bw = int(pw >> 16 & 0xFF);
  if (bc < bw)
    score += (bw - bc) * 4 + 64;
  else if (bc > bw)
    score += (bc - bw) + 64;
  return score;
}

int DTEX_bestformat(int wanted)
{
  wanted &= 0x7FFFFFFF;
  if (wanted < 0 || wanted > 12 || !PLOXEN_entries.about)
    return 0;
  const PloxenAbout *a = PLOXEN_entries.about();
  if (!a || !a->formatcaps)
    return 0;
  int best = 0, bestscore = 10000;
  for (int c = 1; c <= 12; c++) {
    // A format past the end of the driver's list counts as flags 0, which scores at least 10000.
    const uint32_t f = uint32_t(c) <= a->nformats ? a->formatcaps[c] : 0;
    const int s = DTEX_formatscore(c, wanted, f);
    // Strictly less, so on a tie the lower format number stays.
    if (s < bestscore) {
      best = c;
      bestscore = s;
      if (s == 0)
        break;
    }
  }
  return best;
}
