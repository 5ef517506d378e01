// The front end's software font driver.
#include "pc/source/fe/softfont.h"

#include "drivers/ploxen_abi.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/window.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"

#include <cmath>
#include <cstring>

// Draws glyphs from 4-bit coverage pictures straight into the current window's pixels, blending
// the text colour by coverage. On 8-bit windows the blend is a lookup in a table built per colour
// and kept in a small cache; deeper windows compute it per pixel. The page and the clip are shared
// state, set before drawing. Quads reach the glyph blitter either through SOFTFONTdraw, or through
// SOFTFONTsnapQuads followed by SOFTFONTdrawQuads.
uint32_t SOFTFONT_colour = 0xFFFFFFFF;

namespace {

// Coverage takes 16 values, so a table row has one more column than is looked up; LEVELS is also
// the row stride, making a table 256 * 17 = 4352 bytes.
enum { CACHE = 10, LEVELS = 17 };

struct Cached {
  uint32_t colour;
  int valid; // its table is built for its colour
  uint8_t table[256 * LEVELS];
};

struct {
  int clip[4] = {0, 0, 0, 0};
  SoftfontPage *page = nullptr;
  Cached cache[CACHE];
  int position = 0;
  const uint8_t *table = nullptr; // the current 8-bit table
  int built = 0;
} sf;

int display_depth()
{
  // A current window that has a depth decides; otherwise the graphics settings do.
  const Window *w = WINDOW_current();
  if (w && w->depth)
    return w->depth;
  return GRAPH_settings.bits;
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void build_table(uint8_t *t, uint32_t colour)
{
  const int R = int(colour >> 16 & 0xFF), G = int(colour >> 8 & 0xFF), B = int(colour & 0xFF);
  const uint8_t *inverse = Pal8_getInverseTable();
  for (int p = 0; p < 256; p++) {
    const uint32_t P = Pal8_getRemap(p);
    const int pr = int(P >> 16 & 0xFF), pg = int(P >> 8 & 0xFF), pb = int(P & 0xFF);
    for (int q = 0; q < LEVELS; q++) {
      // Coverage 0..15 becomes a weight of 0..255. At q = 8 the weight is 136, so a red of 255
      // over 0 gives 255 * 136 >> 8 = 135.
      const int a = 17 * q;
      // The 17th column (never read) is kept in range too.
      const int r = clamp255((pr * (256 - a) + R * a) >> 8), g = clamp255((pg * (256 - a) + G * a) >> 8),
                b = clamp255((pb * (256 - a) + B * a) >> 8);
      const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
      // No coverage keeps the background index itself: the inverse map of
      // its colour may name a near twin of it.
      if (q == 0) {
        t[p * LEVELS] = uint8_t(p);
        continue;
      }
      // The inverse table is indexed by 5:5:5 colour, hence the three shifts by 3; without it the
      // nearest entry is searched for each cell.
      t[p * LEVELS + q] = inverse ? inverse[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)]
                                  : uint8_t(Pal8_nearestIndex(0xFF000000u | rgb));
    }
  }
  sf.built++;
}

uint32_t coverage(const uint8_t *row, int i)
{
  // The even pixel is the high nibble: byte 0xA3 holds coverage 10, then 3.
  return i & 1 ? row[i >> 1] & 15u : uint32_t(row[i >> 1] >> 4);
}

void store16(uint8_t *d, uint32_t v)
{
  const uint16_t w = uint16_t(v);
  std::memcpy(d, &w, 2);
}
uint32_t load16(const uint8_t *d)
{
  uint16_t w;
  std::memcpy(&w, d, 2);
  return w;
}

} // namespace

void SOFTFONTresetColours()
{
  // The tables blend the palette's own colours, so those built before a palette change no longer
  // fit. Clearing the current table as well makes the next 8-bit glyph fetch a new one.
  for (Cached &c : sf.cache) {
    c.colour = 0x808080;
    c.valid = 0;
  }
  sf.position = 0;
  sf.table = nullptr;
}

void SOFTFONTsetClip(int left, int top, int right, int bottom)
{
  sf.clip[0] = left;
  sf.clip[1] = top;
  sf.clip[2] = right;
  sf.clip[3] = bottom;
}

void SOFTFONTsetColour(uint32_t colour)
{
  SOFTFONT_colour = colour;
  if (display_depth() != 8)
    return;
  for (Cached &c : sf.cache)
    if (c.valid && c.colour == colour) {
      sf.table = c.table;
      return;
    }
  // Slots are reused in turn, so a miss replaces the table built longest ago, even if it was used
  // recently.
  sf.position = (sf.position + 1) % CACHE;
  Cached &e = sf.cache[sf.position];
  e.colour = colour;
  e.valid = 1;
  build_table(e.table, colour);
  sf.table = e.table;
}

void SOFTFONTsnapQuads(int count, PloxenVertex *q)
{
  for (int i = 0; i < count; i++, q += 4) {
    const float u = std::nearbyint(q[0].u), v = std::nearbyint(q[0].v);
    // The sizes are taken before the first corner is overwritten. They then replace the second
    // corner's texture coordinates, which is the layout SOFTFONTdrawQuads expects, so a quad must
    // be snapped just once.
    const float w = std::nearbyint(q[1].u - q[0].u), h = std::nearbyint(q[2].v - q[0].v);
    q[0].x = std::nearbyint(q[0].x);
    q[0].y = std::nearbyint(q[0].y);
    q[0].u = u;
    q[0].v = v;
    q[1].u = w;
    q[1].v = h;
  }
}

void SOFTFONTdrawQuads(int count, const PloxenVertex *q)
{
  WINDOW_setclip(sf.clip[0], sf.clip[1], sf.clip[2], sf.clip[3]);
  for (int i = 0; i < count; i++, q += 4) {
    const int w = int(q[1].u), h = int(q[1].v);
    if (w && h)
      SOFTFONTblitGlyph(int(q[0].x), int(q[0].y), int(q[0].u), int(q[0].v), w, h);
  }
}

int SOFTFONTselectPage(void *page)
{
  sf.page = static_cast<SoftfontPage *>(page);
  return 1;
}

void SOFTFONTblitGlyph(int x, int y, int u, int v, int width, int height)
{
  const SoftfontPage *pg = sf.page;
  const Window *win = WINDOW_current();
  if (!pg || !pg->image || !win || !win->pixels)
    return;
  // The clip's left and top edges are taken one pixel further out.
  const int cl = win->clipl - 1 > 0 ? win->clipl - 1 : 0, ct = win->clipt - 1 > 0 ? win->clipt - 1 : 0;
  // Cutting the top or left advances the source by the same amount, so the rest of the glyph stays
  // in place: with ct = 10 and y = 7, three rows are dropped and v grows by 3.
  if (y < ct) {
    v += ct - y;
    height -= ct - y;
    y = ct;
  }
  if (y + height > win->clipb)
    height = win->clipb - y;
  if (x < cl) {
    u += cl - x;
    width -= cl - x;
    x = cl;
  }
  if (x + width > win->clipr)
    width = win->clipr - x;
  // Nothing is read outside the glyph picture.
  if (u < 0 || v < 0)
    return;
  if (u + width > pg->width)
    width = pg->width - u;
  if (v + height > pg->height)
    height = pg->height - v;
  if (width <= 0 || height <= 0)
    return;
  const int rowbytes = pg->width / 2;
  const int depth = win->depth;
  // No table is current at the start or after a reset, so the one for the present colour is
  // fetched here.
  if (depth == 8 && !sf.table)
    SOFTFONTsetColour(SOFTFONT_colour);
  const uint32_t c = SOFTFONT_colour;
  const uint32_t cr = c >> 16 & 0xFF, cg = c >> 8 & 0xFF, cb = c & 0xFF;
  for (int j = 0; j < height; j++) {
    const uint8_t *src = pg->image + int64_t(v + j) * rowbytes;
    uint8_t *dst = WINDOW_pixeladdr(x, y + j);
    switch (depth) {
    case 8: {
      const uint8_t *t = sf.table;
      if (!t)
        return;
      for (int i = 0; i < width; i++)
        dst[i] = t[dst[i] * LEVELS + coverage(src, u + i)];
      break;
    }
    case 15:
    case 16: {
      const bool six = depth == 16;
      // The text colour is cut to the window's field sizes once per row. The two depths share the
      // loop and differ in green's width and red's position.
      const uint32_t r5 = cr >> 3, g = six ? cg >> 2 : cg >> 3, b5 = cb >> 3;
      const int gshift = 5, rshift = six ? 11 : 10;
      const uint32_t gmask = six ? 63 : 31;
      for (int i = 0; i < width; i++) {
        const uint32_t a = coverage(src, u + i) * 17;
        if (!a)
          continue;
        uint8_t *d = dst + 2 * i;
        // Full coverage stores the colour itself, as the weighted sum would fall just short: 31 *
        // 255 >> 8 is 30.
        if (a == 255) {
          store16(d, r5 << rshift | g << gshift | b5);
          continue;
        }
        const uint32_t p = load16(d);
        const uint32_t r = ((p >> rshift & 31) * (256 - a) + r5 * a) >> 8;
        const uint32_t gg = ((p >> gshift & gmask) * (256 - a) + g * a) >> 8;
        const uint32_t bb = ((p & 31) * (256 - a) + b5 * a) >> 8;
        store16(d, r << rshift | gg << gshift | bb);
      }
      break;
    }
    case 32: {
      for (int i = 0; i < width; i++) {
        const uint32_t a = coverage(src, u + i) * 17;
        if (!a)
          continue;
        uint8_t *d = dst + 4 * i;
        // The bytes lie in the order blue, green, red, and the fourth is set to 0xFF on each pixel
        // touched.
        d[0] = uint8_t((d[0] * (256 - a) + cb * a) >> 8);
        d[1] = uint8_t((d[1] * (256 - a) + cg * a) >> 8);
        d[2] = uint8_t((d[2] * (256 - a) + cr * a) >> 8);
        d[3] = 0xFF;
      }
      break;
    }
    default: return;
    }
  }
}

void *SOFTFONTcreatePage(int width, int height)
{
  auto *p = static_cast<SoftfontPage *>(SOFTFONTalloc(int32_t(sizeof(SoftfontPage))));
  if (!p)
    return nullptr;
  // The zeroed image pointer makes the blitter skip this page until SOFTFONTupdatePage supplies a
  // picture.
  std::memset(p, 0, sizeof *p);
  p->width = width;
  p->height = height;
  return p;
}

int SOFTFONTupdatePage(void *page, const uint8_t *image, const uint32_t *ramp)
{
  auto *p = static_cast<SoftfontPage *>(page);
  if (!p)
    return 0;
  // The picture is referenced, not copied, so it must stay alive and in place as long as the page
  // is drawn from. The ramp, by contrast, is copied, and a null one leaves the earlier values.
  p->image = image;
  p->depth = display_depth();
  if (ramp)
    std::memcpy(p->ramp, ramp, sizeof p->ramp);
  return 1;
}

void SOFTFONTdestroyPage(void *page)
{
  // Keeps the blitter from using a freed page. The glyph picture is not freed with it.
  if (sf.page == page)
    sf.page = nullptr;
  SOFTFONTfree(page);
}

int SOFTFONTdraw(int quads, PloxenVertex *q, const uint32_t *)
{
  alignas(16) uint8_t saved[2 * sizeof(Window)];
  // The window state is saved before WINDOW_hidden and restored after WINDOW_unset, and the loop
  // between has no early exit that could bypass the restore.
  WINDOW_save(saved);
  WINDOW_hidden();
  WINDOW_setclip(sf.clip[0], sf.clip[1], sf.clip[2], sf.clip[3]);
  for (int i = 0; i < quads; i++, q += 4) {
    // These quads still carry real corner coordinates, so the size is the difference between
    // corners, unlike the snapped quads of SOFTFONTdrawQuads.
    const int u = int(std::nearbyint(q[0].u)), v = int(std::nearbyint(q[0].v));
    const int w = int(q[1].u) - u, h = int(q[2].v) - v;
    if (w && h)
      SOFTFONTblitGlyph(int(q[0].x), int(q[0].y), u, v, w, h);
  }
  WINDOW_unset();
  WINDOW_restore(saved);
  return 1;
}

void *SOFTFONTalloc(int32_t bytes) { return MEM_alloc("SOFTFONT", bytes, 0); }
void SOFTFONTfree(void *block)
{
  if (block)
    MEM_free(block);
}

namespace {
void select_slot(void *page) { SOFTFONTselectPage(page); }
} // namespace

const FontDriverOps SOFTFONT_driver = {SOFTFONTcreatePage, SOFTFONTupdatePage, SOFTFONTdestroyPage, select_slot,
                                       SOFTFONTdraw,       SOFTFONTalloc,      SOFTFONTfree};

// The count grows with each table built and is not cleared by a reset, so an unchanged count after
// setting a colour on an 8-bit display means the cache already held it.
int SOFTFONTtablesBuilt() { return sf.built; }
