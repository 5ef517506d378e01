// Windows over shapes, the clip rectangle, pixel values of the current
// window, single-pixel writes and rectangle fills.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <cstdlib>
#include <cstring>

namespace {

// Written by WINDOW_setclip alone; selecting another window leaves these values as they are until
// the next call.
float clipf[4];

// Counterpart of the pixel reads in WINDOW_getpixel. At depth 4 the neighbour nibble survives:
// writing 3 over 0x5A gives 0x3A at an odd x and 0x53 at an even one. Depth 1 writes nothing.
void store(uint8_t *p, int depth, int x, uint32_t v)
{
  switch (depth) {
  case 4: *p = uint8_t(x & 1 ? (*p & 0x0F) | (v & 15) << 4 : (*p & 0xF0) | (v & 15)); break;
  case 8: *p = uint8_t(v); break;
  case 15:
  case 16:
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    break;
  case 24:
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    break;
  case 32: std::memcpy(p, &v, 4); break;
  default: break;
  }
}

// True does not promise pixels: a memory window may have a null pointer, so WINDOW_putpixel tests
// that separately.
bool in_memory(const Window &c) { return c.page == 0 || c.page == 255 || c.pixels; }

// Row writers of the fills by storage bits; each lays the pattern over
// count pixels.
void fill8(uint8_t *d, int n, uint32_t p) { std::memset(d, int(p & 0xFF), size_t(n)); }
void fill16(uint8_t *d, int n, uint32_t p)
{
  for (int i = 0; i < n; i++) {
    d[2 * i] = uint8_t(p);
    d[2 * i + 1] = uint8_t(p >> 8);
  }
}
void fill24(uint8_t *d, int n, uint32_t p)
{
  for (int i = 0; i < n; i++) {
    d[3 * i] = uint8_t(p);
    d[3 * i + 1] = uint8_t(p >> 8);
    d[3 * i + 2] = uint8_t(p >> 16);
  }
}
void fill32(uint8_t *d, int n, uint32_t p)
{
  for (int i = 0; i < n; i++)
    std::memcpy(d + 4 * i, &p, 4);
}

} // namespace

// Makes an ordinary window, points it at the shape and then shrinks the block to the record. The
// pitch from WINDOW_create stays, so the shape's rows must be packed to whole bytes. The shape has
// to outlive the window.
Window *WINDOW_fromshape(Shape *shape, int memflags)
{
  if (!shape)
    return nullptr;
  const int depth = SHAPE_depth(shape->type);
  Window *w = WINDOW_new(shape->width, shape->height, depth, memflags);
  if (!w)
    return nullptr;
  w->shape = shape;
  w->pixels = SHAPE_pixels(shape);
  // One depth can have several types, so the shape's own type is copied; WINDOW_rgbtopixel treats
  // SHAPE_TYPE_4444 apart from other 16-bit pixels.
  w->type = shape->type;
  // The record only: the pixels are the shape's. The embedded header stays,
  // since selecting a window copies the whole record.
  MEM_resize(w, int32_t(sizeof(Window)));
  return w;
}

// Each edge is clamped by itself: on a 640-wide window, -10 becomes 0 and 700 becomes 640. Swapped
// edges are not exchanged; they leave an empty clip that takes no drawing.
void WINDOW_setclip(int left, int top, int right, int bottom)
{
  Window &c = *WINDOW_current();
  const int w = c.width ? c.width : GRAPH_displaywidth();
  const int h = c.height ? c.height : GRAPH_displayheight();
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  c.clipl = clamp(left, w);
  c.clipr = clamp(right, w);
  c.clipt = clamp(top, h);
  c.clipb = clamp(bottom, h);
  clipf[0] = float(c.clipl);
  clipf[1] = float(c.clipt);
  clipf[2] = float(c.clipr);
  clipf[3] = float(c.clipb);
}

const float *WINDOW_clipf() { return clipf; }

// Fills the clip rectangle, not the whole window; colour is a pixel value, as in WINDOW_fillrect.
void WINDOW_clear(uint32_t colour)
{
  const Window &c = *WINDOW_current();
  WINDOW_fillrect(c.clipl, c.clipt, c.clipr - c.clipl, c.clipb - c.clipt, colour);
}

// Must stay the same formula as WINDOW_pixeladdr, which adds it to the pixel base.
int64_t WINDOW_pixeloffset(int x, int y)
{
  const Window &c = *WINDOW_current();
  return int64_t(y) * c.pitch + (int64_t(x) * c.storagebits) / 8;
}

uint32_t WINDOW_rgbtopixel(uint32_t colour)
{
  const Window &c = *WINDOW_current();
  const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
  switch (c.depth) {
  case 1:
  case 4:
  case 8:
    // The inverse table is indexed by 5 bits a channel: 0xFF8000 gives 31, 16, 0 and so entry
    // 32256. Without a table the palette is searched for the nearest colour.
    if (PALETTE_inverse)
      return PALETTE_inverse[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
    return uint32_t(PALETTE_nearest(nullptr, colour));
  // Only a colour of exactly 0 becomes pixel 0; opaque black, 0xFF000000, becomes 0x8000.
  case 15: return colour ? 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) : 0;
  case 16:
    if (c.type == SHAPE_TYPE_4444)
      return (colour >> 28) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    // 0xFF8000 packs to 31, 32, 0, which is 0xFC00.
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
  case 24:
  case 32: return colour;
  default: return 0;
  }
}

// Channels are shifted up with zeros in the low bits, so a round trip loses precision: 0xFF8000 at
// 16 bits returns as 0xFFF88000.
uint32_t WINDOW_pixeltorgb(uint32_t p)
{
  const Window &c = *WINDOW_current();
  switch (c.depth) {
  case 15:
    return (p & 0x8000 ? 0xFF000000u : 0) | (p >> 10 & 31) << 19 | (p >> 5 & 31) << 11 | (p & 31) << 3;
  case 16:
    if (c.type == SHAPE_TYPE_4444)
      return (p >> 12 & 15) << 28 | (p >> 8 & 15) << 20 | (p >> 4 & 15) << 12 | (p & 15) << 4;
    // This format has no alpha bit, so pixel 0 stands for transparent and any other value becomes
    // opaque.
    return (p ? 0xFF000000u : 0) | (p >> 11 & 31) << 19 | (p >> 5 & 63) << 10 | (p & 31) << 3;
  case 24:
  case 32: return p;
  default: return PALETTE_library[p & 0xFF];
  }
}

void WINDOW_putpixel(int x, int y, uint32_t value)
{
  const Window &c = *WINDOW_current();
  if (in_memory(c)) {
    if (!c.pixels || x < c.clipl || x >= c.clipr || y < c.clipt || y >= c.clipb)
      return;
    store(WINDOW_pixeladdr(x, y), c.depth, x, value);
    return;
  }
  // A driver page that is not held locked: lock it for this one write.
  if (!PLOXEN_entries.lockwindow)
    return;
  PloxenLock *l = PLOXEN_entries.lockwindow();
  if (!l)
    return;
  const int depth = GRAPH_settings.bits ? GRAPH_settings.bits : 16;
  // The window's clip is not applied on this path; the locked page's own size bounds the write.
  if (l->pixels && x >= 0 && y >= 0 && x < l->width && y < l->height) {
    const int64_t off = depth == 4 ? x / 2 : int64_t(x) * (((depth == 15 ? 16 : depth) + 7) / 8);
    store(static_cast<uint8_t *>(l->pixels) + int64_t(y) * l->pitch + off, depth, x, value);
  }
  if (PLOXEN_entries.unlockwindow)
    PLOXEN_entries.unlockwindow(l);
}

void WINDOW_plot(int x, int y, uint32_t value) { WINDOW_putpixel(x, y, value); }

// Releases a held driver page and locks it again, which renews its pixel address. The array has
// two records because WINDOW_save writes two.
int WINDOW_reselect()
{
  Window saved[2];
  WINDOW_save(saved);
  WINDOW_unset();
  WINDOW_restore(saved);
  return 1;
}

int SYS_setenv(const char *name, const char *value)
{
  // Names that are null, empty or contain '=' are ignored, still with a result of 0. A null value
  // is stored as an empty string, and an existing variable is overwritten.
  if (name && *name && !std::strchr(name, '='))
    setenv(name, value ? value : "", 1);
  return 0;
}

void movevideowindow() { SYS_errorhook("movevideowindow - STUBBED.  REQUIRES LIBRARY WORK.\n"); }

// Takes a pixel value in the window's format, not RGB; WINDOW_rgbtopixel converts one.
void WINDOW_fillrect(int x, int y, int width, int height, uint32_t colour)
{
  const Window &c = *WINDOW_current();
  // The fills write window memory only; a driver page that is not held
  // locked takes none.
  if (!c.pixels)
    return;
  int x0 = x < c.clipl ? c.clipl : x, y0 = y < c.clipt ? c.clipt : y;
  // Summed in 64 bits so that a huge width cannot wrap. With a clip of 0 to 640, x = -5 and width
  // 20 end at 15, so pixels 0 to 14 are filled.
  const int64_t xe = int64_t(x) + width, ye = int64_t(y) + height;
  const int x1 = int(xe > c.clipr ? c.clipr : xe), y1 = int(ye > c.clipb ? c.clipb : ye);
  // Also catches zero and negative sizes, so the row writers get a count of at least 1.
  if (x0 >= x1 || y0 >= y1)
    return;
  uint32_t p;
  void (*fill)(uint8_t *, int, uint32_t);
  switch (c.depth) {
  case 4: {
    // Nibble rows: pixel by pixel, keeping the neighbour nibbles.
    for (int yy = y0; yy < y1; yy++)
      for (int xx = x0; xx < x1; xx++)
        store(WINDOW_pixeladdr(xx, yy), 4, xx, colour);
    return;
  }
  case 8:
    p = (colour & 0xFF) * 0x01010101u;
    fill = fill8;
    break;
  case 15:
  case 16:
    p = (colour & 0xFFFF) * 0x10001u;
    fill = fill16;
    break;
  case 24:
    p = colour;
    fill = fill24;
    break;
  case 32:
    p = colour;
    fill = fill32;
    break;
  default: return;
  }
  // The address is computed anew for each row, since the pitch may be larger than the pixels of a
  // row.
  for (int yy = y0; yy < y1; yy++)
    fill(WINDOW_pixeladdr(x0, yy), x1 - x0, p);
}
