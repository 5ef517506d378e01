// The software font driver.
#include "mosk/pc/fontpc.h"

#include "mosk/cmn/convrow.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char *kHeap = "SOFTFONT";
// The page draw() reads from; set by selectpage and cleared when that page is destroyed.
SoftFontPage *g_selected;

// Gives null for sizes of 0 or less without asking the heap.
void *softalloc(int32_t bytes) { return bytes > 0 ? MEM_alloc(kHeap, bytes, MEM_defaultflags) : nullptr; }
void softfree(void *block)
{
  if (block)
    MEM_free(block);
}

// Scales the channels by alpha, rounded to nearest: 0x80FF0000 becomes 0x80800000. Blending then
// needs no multiplication by source alpha.
uint32_t premultiply(uint32_t c)
{
  const uint32_t a = c >> 24;
  uint32_t out = a << 24;
  for (int s = 0; s < 24; s += 8)
    out |= ((((c >> s) & 0xFF) * a + 128) / 255) << s;
  return out;
}

// Row j, entry i: the palette index of level j laid over palette colour i.
void fillblend(SoftFontPage *p)
{
  for (int j = 0; j < 16; ++j) {
    const uint32_t c = p->premul[j], a = c >> 24;
    uint8_t *row = p->blend + j * 256;
    for (int i = 0; i < 256; ++i) {
      // A fully transparent level keeps the index itself; going through a colour match could pick
      // another entry.
      if (a == 0) {
        row[i] = uint8_t(i);
        continue;
      }
      const uint32_t pal = PALETTE_library[i];
      // The level's premultiplied colour plus what shows through of the palette colour, limited so
      // that no channel spills into the next. The table holds the palette as it is now, so a new
      // palette needs another tupdate.
      uint32_t out = a << 24;
      for (int s = 0; s < 24; s += 8)
        out |= std::min<uint32_t>(255, ((c >> s) & 0xFF) + (255 - a) * ((pal >> s) & 0xFF) / 255) << s;
      row[i] = uint8_t(WINDOW_rgbtopixel(out));
    }
  }
}

void *createpage(int width, int height)
{
  auto *p = static_cast<SoftFontPage *>(softalloc(int32_t(sizeof(SoftFontPage))));
  if (!p)
    return nullptr;
  // The page starts without pixels, and draw() does nothing with it until tupdate has supplied
  // them.
  std::memset(p, 0, sizeof *p);
  p->width = width;
  p->height = height;
  return p;
}

int tupdate(void *page, const uint8_t *pixels, const uint32_t *ramp)
{
  auto *p = static_cast<SoftFontPage *>(page);
  const Window *w = WINDOW_current();
  // Without a current window the depth counts as 0, which also gets the 8-bit table built.
  p->depth = w ? w->depth : 0;
  // The pixels are not copied: the page reads from the font's image for as long as it draws.
  p->pixels = pixels;
  for (int k = 0; k < 16; ++k) {
    p->ramp[k] = ramp[k];
    const uint32_t m = premultiply(ramp[k]);
    p->premul[k] = m;
    // Rounds to 5, 6 and 5 bits, so 128 becomes 16 in red, and the full 8-bit alpha stays in the
    // top byte for the blend.
    const uint32_t r = (((m >> 16) & 0xFF) * 31 + 128) / 255, g = (((m >> 8) & 0xFF) * 63 + 128) / 255,
                   b = ((m & 0xFF) * 31 + 128) / 255;
    p->ramp565[k] = (m & 0xFF000000u) | r << 11 | g << 5 | b;
  }
  if (p->depth <= 8) {
    // 16 levels by 256 palette entries. The table is allocated once, refilled on later updates and
    // freed with the page.
    if (!p->blend)
      p->blend = static_cast<uint8_t *>(softalloc(4096));
    if (p->blend)
      fillblend(p);
  }
  return 1;
}

void destroypage(void *page)
{
  auto *p = static_cast<SoftFontPage *>(page);
  if (!p)
    return;
  // Keeps draw() from reading a page that has been freed.
  if (g_selected == p)
    g_selected = nullptr;
  softfree(p->blend);
  softfree(p);
}

void selectpage(void *page) { g_selected = static_cast<SoftFontPage *>(page); }

// Over-compositing of a premultiplied colour onto a 32-bit pixel.
uint32_t over32(uint32_t d, uint32_t c)
{
  const uint32_t a = c >> 24, da = d >> 24;
  // An opaque source, or a destination with alpha 0, takes the new colour as it is.
  if (a == 255 || da == 0)
    return c;
  if (a == 0)
    return d;
  // Coverage combines through what both leave open: alpha 128 on 128 gives 255 - 127 * 127 / 255 =
  // 192.
  uint32_t out = (255 - (255 - da) * (255 - a) / 255) << 24;
  for (int s = 0; s < 24; s += 8)
    out |= std::min<uint32_t>(255, ((c >> s) & 0xFF) + ((d >> s) & 0xFF) * (255 - a) / 256) << s;
  return out;
}

// The level of picture pixel x of a row (the left pixel in the high half).
int level(const uint8_t *row, int x) { return (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15; }

// The glyph rectangle at u, v of the picture, width x height pixels, drawn
// with its top-left corner at x, y of the current window. Exactly the
// rectangle's pixels are read, whether it starts on an odd column or has an
// odd width: glyphs packed side by side never bring a neighbour's column.
void drawglyph(const SoftFontPage *p, Window &win, int x, int y, int u, int v, int width, int height)
{
  // Font states 18 and 19 shift u and v, so a rectangle can leave the picture; it is then skipped
  // whole.
  if (width <= 0 || height <= 0 || u < 0 || v < 0 || u + width > p->width || v + height > p->height)
    return;
  const int stride = (p->width + 1) / 2; // the row bytes of a 4-bit picture
  const uint8_t *src = p->pixels + v * stride;
  // When the whole rectangle lies inside the clip area, the direct paths below can write without
  // testing single pixels.
  const bool inside = x >= win.clipl && y >= win.clipt && x + width <= win.clipr && y + height <= win.clipb;
  if (inside && win.pixels) {
    if (win.depth <= 8) {
      // An even start and width mean whole source bytes, two pixels each. The last two arguments
      // skip to the next row: width 6 in a stride of 10 reads 3 bytes and skips 7.
      if (!(u & 1) && !(width & 1)) {
        WINDOW_blendglyph8(p->blend, src + u / 2, WINDOW_pixeladdr(x, y), width / 2, height, stride - width / 2,
                           win.pitch - width);
        return;
      }
      for (int r = 0; r < height; ++r) {
        uint8_t *dst = WINDOW_pixeladdr(x, y + r);
        // One lookup per pixel: the level picks the row, the present palette index the column.
        for (int i = 0; i < width; ++i)
          dst[i] = p->blend[level(src + r * stride, u + i) * 256 + dst[i]];
      }
      return;
    }
    if (win.depth == 15 || win.depth == 16 || win.depth == 32) {
      for (int r = 0; r < height; ++r) {
        uint8_t *dst = WINDOW_pixeladdr(x, y + r);
        for (int i = 0; i < width; ++i) {
          const int k = level(src + r * stride, u + i);
          if (win.depth == 16) {
            PIXEL_blend565(dst + 2 * i, p->ramp565[k]);
          } else if (win.depth == 15) {
            PIXEL_blend8888to1555(dst + 2 * i, p->premul[k]);
          } else {
            uint32_t d;
            std::memcpy(&d, dst + 4 * i, 4);
            d = over32(d, p->premul[k]);
            std::memcpy(dst + 4 * i, &d, 4);
          }
        }
      }
      return;
    }
  }
  // Reached when the rectangle crosses the clip edge or the depth has no direct path above.
  for (int r = 0; r < height; ++r)
    for (int i = 0; i < width; ++i)
      if (const int k = level(src + r * stride, u + i))
        WINDOW_plotblend(x + i, y + r, p->premul[k]);
}

int draw(int quads, PloxenVertex *v, const uint32_t *indices)
{
  Window *win = WINDOW_current();
  if (!win || !win->pixels) {
    SYS_errorhook("FONT_drawtext - Using software font driver to draw into a PLOXEN window.\nEither call "
                  "WINDOW_set, WINDOW_hidden, WINDOW_display, or install a PLOXEN font driver\n");
    return 1;
  }
  SoftFontPage *p = g_selected;
  if (!p || !p->pixels)
    return 1;
  // Happens when the last tupdate ran at a higher depth; the table needs another one with the
  // 8-bit window current.
  if (win->depth <= 8 && !p->blend) {
    SYS_errorhook("FONT_drawtext - 8bit draws not initialized, Must call FONT_tupdate while 8bit WINDOW_set is active");
    return 1;
  }
  for (int q = 0; q < quads; ++q) {
    // Position comes from the top left corner, size from the differences in u and v. Glyphs
    // therefore appear at picture size whatever the font's scale, and a quad cut by the layout
    // shrinks with its u and v.
    const PloxenVertex &a = v[indices ? indices[4 * q] : uint32_t(4 * q)];
    const PloxenVertex &b = v[indices ? indices[4 * q + 1] : uint32_t(4 * q + 1)];
    const PloxenVertex &c = v[indices ? indices[4 * q + 2] : uint32_t(4 * q + 2)];
    const int u0 = int(std::lround(a.u)), v0 = int(std::lround(a.v));
    drawglyph(p, *win, int(std::lround(a.x)), int(std::lround(a.y)), u0, v0, int(std::lround(b.u - a.u)),
              int(std::lround(c.v - a.v)));
  }
  return 1;
}

} // namespace

// The entries must keep the slot order of FontDriverOps, as they are matched by position.
const FontDriverOps FONT_softdriver = {createpage, tupdate, destroypage, selectpage, draw, softalloc, softfree};
