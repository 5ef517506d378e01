// Front-end picture operations and the dirty-rectangle list.
#include "pc/source/fe/feshape.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/window.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/fe/shpblit.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies, stretches, tints and converts front-end pictures, fills rectangles of the current
// window, and keeps the list of screen areas to redraw. Functions that return a picture build it
// in a new memory block, with any colour table placed behind the pixels, while the tints and the
// gradient rewrite the picture they are given. Added rectangles are widened, then cut against
// those already listed so that little area is covered twice, and emptied entries are squeezed out
// at the end. The list, its bounds and the back-end switch are shared state that lasts between
// calls.
struct DirtyList {
  FERect rect[FESHAPE_MAXDIRTY];
  int count = 0;
  int free = FESHAPE_MAXDIRTY;
  int width = 0, height = 0; // 0: the display size
};
DirtyList dirty;
int backend = 0;

// Copying the two bytes allows a pixel at any address, aligned or not.
uint16_t load16(const uint8_t *p)
{
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
// Only the low 16 bits of v are stored.
void store16(uint8_t *p, uint32_t v)
{
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}

// The bytes of a colour table block (header included), 0 for none.
int clut_bytes(const Shape *clut)
{
  if (!clut)
    return 0;
  // A height of zero or less counts as one row, so a 256-entry table of 4-byte entries gives 1024
  // bytes, or 1040 with its 16-byte header.
  const int64_t n = int64_t(SHAPE_clutentrybytes(clut->type)) * clut->width * (clut->height > 0 ? clut->height : 1);
  // An entry size of zero or an implausibly large table counts as the header alone.
  return n > 0 && n < (1 << 24) ? int(16 + n) : 16;
}

// A colour table has no table of its own, so it gives null. The cast is there because SHAPE_clut
// takes a non-const picture.
Shape *clut_of(const Shape *s) { return SHAPE_isclut(s->type) ? nullptr : SHAPE_clut(const_cast<Shape *>(s)); }

// ---------------------------------------------------------------------------
// Tint rules: a channel value v scaled by colour channel c is v * (c + 1) >> 8.
// ---------------------------------------------------------------------------
struct Factors {
  uint32_t r, g, b;
};
// Adding one makes 255 an exact no-change factor (256 / 256), while 0 becomes 1 and scales every
// 8-bit value down to 0.
Factors factors(uint32_t c) { return {(c >> 16 & 0xFF) + 1, (c >> 8 & 0xFF) + 1, (c & 0xFF) + 1}; }

// Pixel 0 stays 0, and no other pixel may turn into it: one scaled to black becomes 1 instead.
// With all factors at 128, 0x8410 (16, 32, 16) becomes 0x4208 (8, 16, 8).
uint32_t tint565(uint32_t p, Factors f)
{
  if (!p)
    return 0;
  const uint32_t r = (p >> 11 & 31) * f.r >> 8, g = (p >> 5 & 63) * f.g >> 8, b = (p & 31) * f.b >> 8;
  return r | g | b ? r << 11 | g << 5 | b : 1;
}
// The top bit is not copied from the source: it is set whenever some colour remains after scaling.
uint32_t tint1555(uint32_t p, Factors f)
{
  if (!p)
    return 0;
  const uint32_t r = (p >> 10 & 31) * f.r >> 8, g = (p >> 5 & 31) * f.g >> 8, b = (p & 31) * f.b >> 8;
  return r | g | b ? 0x8000 | r << 10 | g << 5 | b : 1;
}
// Any non-zero pixel comes out with full alpha, whatever alpha it had.
uint32_t tint4444(uint32_t p, Factors f)
{
  if (!p)
    return 0;
  const uint32_t r = (p >> 8 & 15) * f.r >> 8, g = (p >> 4 & 15) * f.g >> 8, b = (p & 15) * f.b >> 8;
  return r | g | b ? 0xF000 | r << 8 | g << 4 | b : 0xF001;
}

// The two LOW rules are for 4-byte entries whose 16-bit colour sits in the first two bytes.
enum Rule { R_NONE, R_8888, R_888, R_565, R_1555, R_4444, R_565LOW, R_1555LOW };

// Applies a rule to rows of count pixels, rows advancing by stride bytes.
void tint_rows(uint8_t *p, int rows, int count, int64_t stride, Rule rule, Factors f)
{
  for (int y = 0; y < rows; y++, p += stride) {
    uint8_t *q = p;
    for (int x = 0; x < count; x++) {
      switch (rule) {
      // Blue is the first byte here, and the fourth byte is skipped, so alpha is kept.
      case R_8888: {
        q[0] = uint8_t(q[0] * f.b >> 8);
        q[1] = uint8_t(q[1] * f.g >> 8);
        q[2] = uint8_t(q[2] * f.r >> 8);
        q += 4;
        break;
      }
      case R_888:
        // Byte 0 by red, 1 by green, 2 by blue.
        q[0] = uint8_t(q[0] * f.r >> 8);
        q[1] = uint8_t(q[1] * f.g >> 8);
        q[2] = uint8_t(q[2] * f.b >> 8);
        q += 3;
        break;
      case R_565: store16(q, tint565(load16(q), f)); q += 2; break;
      case R_1555: store16(q, tint1555(load16(q), f)); q += 2; break;
      case R_4444: store16(q, tint4444(load16(q), f)); q += 2; break;
      case R_565LOW: store16(q, tint565(load16(q), f)); q += 4; break;
      case R_1555LOW: store16(q, tint1555(load16(q), f)); q += 4; break;
      // R_NONE ends the whole call at the first pixel, so unknown formats stay untouched.
      default: return;
      }
    }
  }
}

// Maps a colour table's type code to its tint rule. Code 42 is the 0x2A that FESHAPEremapTo8 gives
// its table of 32-bit entries.
Rule clut_rule_by_code(int type)
{
  switch (type) {
  case 36: return R_888;
  case 41: return R_565;
  case 42: return R_8888;
  case 44: return R_565LOW;
  case 45: return R_1555;
  case 46: return R_1555LOW;
  default: return R_NONE;
  }
}

// A colour table tinted as a picture of its entries.
void tint_clut(Shape *clut, Rule rule, Factors f)
{
  // The entries are taken as tightly packed, so the stride is just the entry size times the width.
  const int eb = SHAPE_clutentrybytes(clut->type);
  const int rows = clut->height > 0 ? clut->height : 1;
  if (eb && clut->width > 0)
    tint_rows(SHAPE_pixels(clut), rows, clut->width, int64_t(eb) * clut->width, rule, f);
}

// The Bresenham stepper of the gradient: from a toward b over n steps.
struct Stepper {
  int value, delta, dir, err, n;
  void start(int a, int b, int steps)
  {
    value = a;
    delta = b > a ? b - a : a - b;
    dir = b > a ? 1 : -1;
    err = 0;
    n = steps;
  }
  void step()
  {
    // Without this test a count of zero would keep the loop below running forever.
    if (n <= 0)
      return;
    // The error term carries the remainder over, so b is reached exactly after n steps. From 0 to
    // 10 in 4 steps the values are 2, 5, 7 and 10.
    err += delta;
    while (err >= n) {
      value += dir;
      err -= n;
    }
  }
};

// Steps red, green and blue separately, in that order in c; the top byte of a colour is ignored.
struct Stepper3 {
  Stepper c[3];
  void start(uint32_t a, uint32_t b, int n)
  {
    for (int i = 0; i < 3; i++)
      c[i].start(int(a >> (16 - 8 * i) & 0xFF), int(b >> (16 - 8 * i) & 0xFF), n);
  }
  void step()
  {
    for (Stepper &s : c)
      s.step();
  }
  uint32_t colour() const { return uint32_t(c[0].value) << 16 | uint32_t(c[1].value) << 8 | uint32_t(c[2].value); }
};

// 8-bit fills of a clipped rectangle of the current window.
bool clip_to_window(int &x, int &y, int &w, int &h)
{
  // Fails when there is no window or it has no pixels, so callers may use WINDOW_current() freely
  // after a true result.
  const Window *win = WINDOW_current();
  if (!win || !win->pixels)
    return false;
  // Moving the left edge must also shorten the width. With clipl 10, x 4 and w 20 become x 10 and
  // w 14.
  if (x < win->clipl) {
    w -= win->clipl - x;
    x = win->clipl;
  }
  if (y < win->clipt) {
    h -= win->clipt - y;
    y = win->clipt;
  }
  // The right and bottom clip limits are exclusive.
  if (x + w > win->clipr)
    w = win->clipr - x;
  if (y + h > win->clipb)
    h = win->clipb - y;
  return w > 0 && h > 0;
}

Shape *new8(const Shape *s)
{
  // Room for a 16-byte header, one byte per pixel and 4 spare bytes, which puts the table at width
  // * height + 20. The other 1044 bytes hold a table header and 256 four-byte entries, with 4 to
  // spare.
  const int64_t size = int64_t(s->width) * s->height + 1064;
  if (s->width <= 0 || s->height <= 0 || size > (1 << 30))
    return nullptr;
  auto *d = static_cast<Shape *>(MEM_alloc("8-bit remap shape", int32_t(size), 0));
  if (!d)
    return nullptr;
  std::memset(d, 0, size_t(size));
  // Takes over the source's size, hot spot and placement; the type and the link to the next block
  // are then replaced.
  std::memcpy(d, s, 16);
  d->type = SHAPE_TYPE_8BIT;
  SHAPE_setnext(d, s->width * s->height + 20);
  return d;
}

// --- the dirty list ---
bool inside(const FERect &r, int x, int y) { return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom; }
// Counts how many corners of r lie in outer, from 0 to 4. The callers read the kind of overlap
// from this count.
int corners_in(const FERect &outer, const FERect &r)
{
  return inside(outer, r.left, r.top) + inside(outer, r.right, r.top) + inside(outer, r.left, r.bottom) +
         inside(outer, r.right, r.bottom);
}
// Edges are inclusive, so a trimmed or split piece one pixel wide or high
// still covers pixels and must stay: only inverted rectangles are empty.
bool empty(const FERect &r) { return r.left > r.right || r.top > r.bottom; }

// Cuts off the side of r that s covers; s must hold exactly two corners of r. For r 0..10 both
// ways and s covering x from 5 on, r.right becomes 4.
void trim(FERect &r, const FERect &s)
{
  if (inside(s, r.left, r.top)) {
    if (s.right < r.right)
      r.left = s.right + 1;
    else
      r.top = s.bottom + 1;
  } else {
    if (r.left < s.left)
      r.right = s.left - 1;
    else
      r.bottom = s.top - 1;
  }
}

// Declared early because place, split and add_piece call each other.
void place(FERect n);

void add_piece(int l, int t, int r, int b)
{
  if (r < l || b < t)
    return;
  // A piece may still overlap later entries, so it goes through the whole list again.
  place({l, t, r, b});
}

void split(const FERect &n, const FERect &o)
{
  if (inside(n, o.left, o.top)) {
    add_piece(n.left, n.top, n.right, o.top - 1);
    add_piece(n.left, o.top, o.left - 1, n.bottom);
  } else if (inside(n, o.right, o.bottom)) {
    add_piece(o.right + 1, n.top, n.right, o.bottom);
    add_piece(n.left, o.bottom + 1, n.right, n.bottom);
  } else if (inside(n, o.right, o.top)) {
    add_piece(n.left, n.top, n.right, o.top - 1);
    add_piece(o.right + 1, o.top, n.right, n.bottom);
  } else {
    add_piece(n.left, n.top, o.left - 1, o.bottom);
    add_piece(n.left, o.bottom + 1, n.right, n.bottom);
  }
}

void append(const FERect &n)
{
  if (dirty.count == FESHAPE_MAXDIRTY) {
    // A full list becomes one rectangle over the whole screen, which takes in
    // every later addition.
    const int w = dirty.width ? dirty.width : GRAPH_displaywidth();
    const int h = dirty.height ? dirty.height : GRAPH_displayheight();
    dirty.rect[0] = {-1, -1, w + 1, h + 1};
    dirty.count = 1;
    dirty.free = FESHAPE_MAXDIRTY - 1;
    return;
  }
  dirty.rect[dirty.count++] = n;
  dirty.free = FESHAPE_MAXDIRTY - dirty.count;
}

// Takes n by value because trimming changes it while the loop runs on.
void place(FERect n)
{
  for (int i = 0; i < dirty.count; i++) {
    FERect &o = dirty.rect[i];
    if (empty(o))
      continue;
    // Rectangles that share no more than an edge line count as apart here.
    if (o.left >= n.right || o.top >= n.bottom || n.left >= o.right || n.top >= o.bottom)
      continue;
    const int oin = corners_in(n, o);
    if (oin == 4) {
      // The new rectangle swallows the old one. Marking it empty instead of removing it keeps the
      // indices steady for this loop and any outer one; compact drops it later.
      o = {0, 0, -1, -1};
      continue;
    }
    const int nin = corners_in(o, n);
    if (nin == 4)
      return;
    // When n covers one side of the old entry, the old entry shrinks; when the old entry covers
    // one side of n, n shrinks. Two that cross like a plus have no corners in each other, so both
    // stay whole.
    if (oin == 2) {
      trim(o, n);
    } else if (oin == 1) {
      split(n, o);
      return;
    } else if (nin == 2) {
      trim(n, o);
    }
  }
  append(n);
}

// Keeps the order of the entries. k never passes i, so no entry is overwritten before it is read.
void compact()
{
  int k = 0;
  for (int i = 0; i < dirty.count; i++)
    if (!empty(dirty.rect[i]))
      dirty.rect[k++] = dirty.rect[i];
  dirty.count = k;
  dirty.free = FESHAPE_MAXDIRTY - k;
}

} // namespace

// Puts the picture and its colour table into one new block. Returns null for a null or packed
// picture, or when memory runs out.
Shape *FESHAPEduplicate(const Shape *s)
{
  if (!s || (s->type & SHAPE_PACKED))
    return nullptr;
  const int image = SHAPE_bytes(s);
  if (image <= 0)
    return nullptr;
  const Shape *clut = clut_of(s);
  const int table = clut_bytes(clut);
  auto *d = static_cast<Shape *>(MEM_alloc("TestShape", image + table, 0));
  if (!d)
    return nullptr;
  std::memcpy(d, s, size_t(image));
  if (table)
    std::memcpy(reinterpret_cast<uint8_t *>(d) + image, clut, size_t(table));
  // With no table the copy ends its chain instead of pointing past its block.
  SHAPE_setnext(d, table ? image : 0);
  if (table)
    SHAPE_setnext(reinterpret_cast<Shape *>(reinterpret_cast<uint8_t *>(d) + image), 0);
  return d;
}

// Returns a resized copy with its own colour table, or null for a bad size, a packed picture or an
// unknown depth. The source must be writable, since its header changes during the call.
Shape *FESHAPEstretch(Shape *s, int width, int height)
{
  if (!s || (s->type & SHAPE_PACKED) || width <= 0 || height <= 0 || width > SHAPE_MAXWIDTH ||
      height > SHAPE_MAXHEIGHT)
    return nullptr;
  int d = SHAPE_depth(s->type);
  if (!d)
    return nullptr;
  if (d == 15)
    d = 16;
  // Allows for one extra column, rounded up to whole bytes, and the next line adds one extra row.
  // A 100 x 50 picture at 16 bits takes 202 bytes a row, or 51 * 202 + 16 = 10318 in all.
  const int64_t row = ((((int64_t(width) + 1) * d + 7) & ~int64_t(7)) / d * d) / 8;
  const int64_t image = (int64_t(height) + 1) * row + 16;
  const Shape *clut = clut_of(s);
  const int table = clut_bytes(clut);
  if (image + table > (1 << 30))
    return nullptr;
  char name[48];
  std::snprintf(name, sizeof name, "SHP-Stretch%dx%dx%d", width, height, d);
  auto *n = static_cast<Shape *>(MEM_alloc(name, int32_t(image + table), 0));
  if (!n)
    return nullptr;
  std::memset(n, 0, size_t(image));
  // The copy keeps the source's pixel format (a 1555 or 4444 picture stays
  // one, so its alpha survives).
  n->type = s->type;
  SHAPE_setnext(n, table ? int32_t(image) : 0);
  n->width = int16_t(width);
  n->height = int16_t(height);
  if (table) {
    std::memcpy(reinterpret_cast<uint8_t *>(n) + image, clut, size_t(table));
    SHAPE_setnext(reinterpret_cast<Shape *>(reinterpret_cast<uint8_t *>(n) + image), 0);
  }
  const int16_t hx = s->hotx, hy = s->hoty;
  const uint32_t placement = s->placement;
  // The hot spot and the two 12-bit placement fields are cleared for the drawing, so they cannot
  // shift it, and are put back below.
  s->hotx = s->hoty = 0;
  s->placement = placement & ~0x0FFF0FFFu;
  alignas(16) uint8_t saved[2 * sizeof(Window)];
  WINDOW_save(saved);
  Window *win = WINDOW_fromshape(n, 0);
  // If no window can be made, the copy is still returned with its pixels at zero.
  if (win) {
    WINDOW_set(win);
    SHAPE_stretch(s, width, height);
    WINDOW_unset();
    WINDOW_destroy(win);
  }
  WINDOW_restore(saved);
  s->hotx = hx;
  s->hoty = hy;
  s->placement = placement;
  return n;
}

// Tints in place, so repeated calls add up and can only darken.
void FESHAPEtint(Shape *s, uint32_t colour)
{
  if (!s || (s->type & SHAPE_PACKED))
    return;
  const Factors f = factors(colour);
  // A colour table passed directly has its own texture type numbering: 1 means 1555 here, but a
  // picture with a table further down.
  if (s->type >= 0x20 && s->type <= 0x2F) {
    Rule rule = R_NONE;
    switch (SHAPE_texturetype(s) & 0xFF) {
    case 1:
    case 6: rule = R_1555; break;
    case 2: rule = R_565; break;
    case 3: rule = R_888; break;
    case 4: rule = R_8888; break;
    case 5: rule = R_4444; break;
    default: break;
    }
    tint_clut(s, rule, f);
    return;
  }
  Rule rule = R_NONE;
  switch (SHAPE_texturetype(s) & 0xFF) {
  case 1:
  case 2: {
    // The pixels of these pictures are indices, so the table is tinted instead, which affects
    // whatever else uses that table.
    Shape *clut = clut_of(s);
    if (clut)
      tint_clut(clut, clut_rule_by_code(clut->type), f);
    return;
  }
  case 3: rule = R_1555; break;
  case 4: rule = R_565; break;
  case 5: rule = R_888; break;
  case 6: rule = R_8888; break;
  case 7: rule = R_4444; break;
  default: return;
  }
  if (s->width > 0 && s->height > 0)
    tint_rows(SHAPE_pixels(s), s->height, s->width, SHAPE_rowbytes(s), rule, f);
}

void FESHAPEgradient(Shape *s, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br)
{
  if (!s || (s->type & SHAPE_PACKED) || s->width <= 0 || s->height <= 0)
    return;
  // Only the 16-bit formats are handled; any other picture is left as it is.
  const uint32_t tt = SHAPE_texturetype(s) & 0xFF;
  if (tt != 3 && tt != 4 && tt != 7)
    return;
  Stepper3 left, right, along;
  left.start(tl, bl, s->height);
  right.start(tr, br, s->height);
  const int64_t stride = SHAPE_rowbytes(s);
  uint8_t *row = SHAPE_pixels(s);
  for (int y = 0; y < s->height; y++, row += stride) {
    // The steppers move before they are used, so the last row and column get the exact end colours
    // and the first ones are already a step in.
    left.step();
    right.step();
    along.start(left.colour(), right.colour(), s->width);
    for (int x = 0; x < s->width; x++) {
      along.step();
      uint8_t *q = row + 2 * x;
      const uint32_t p = load16(q);
      // Zero pixels are skipped only after along has stepped, so the gradient stays in place
      // across gaps.
      if (!p)
        continue;
      const Factors f = factors(along.colour());
      uint32_t out;
      // Written out because a 1555 pixel scaled to black becomes 0x8001 here, not the 1 that
      // tint1555 gives.
      if (tt == 3) {
        const uint32_t r = (p >> 10 & 31) * f.r >> 8, g = (p >> 5 & 31) * f.g >> 8, b = (p & 31) * f.b >> 8;
        out = r | g | b ? 0x8000 | r << 10 | g << 5 | b : 0x8001;
      } else if (tt == 4) {
        out = tint565(p, f);
      } else {
        out = tint4444(p, f);
      }
      store16(q, out);
    }
  }
}

// Blends the colour over the window by its top byte. An 8-bit window ignores the colour and
// darkens or clears its pixels instead.
void FESHAPEfillRect(int x, int y, int w, int h, uint32_t colour)
{
  if (!clip_to_window(x, y, w, h))
    return;
  const Window *win = WINDOW_current();
  if (win->depth == 8) {
    // Areas of 5000 pixels or more, such as 100 x 50, are set to index 0 when the back-end switch
    // and the detail setting are both on.
    if (backend && int64_t(w) * h > 4999 && Render_detailFirstSetting()) {
      for (int i = 0; i < h; i++)
        std::memset(WINDOW_pixeladdr(x, y + i), 0, size_t(w));
      return;
    }
    const uint8_t *shade = Pal8_getTable();
    const int groups = w / 4 * 4; // the last w % 4 pixels of a row keep their value
    for (int i = 0; i < h; i++) {
      uint8_t *p = WINDOW_pixeladdr(x, y + i);
      for (int k = 0; k < groups; k++)
        p[k] = shade[p[k]];
    }
    return;
  }
  const uint32_t a = colour >> 24;
  const uint32_t cr = colour >> 16 & 0xFF, cg = colour >> 8 & 0xFF, cb = colour & 0xFF;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) {
      const uint32_t p = WINDOW_pixeltorgb(WINDOW_getpixel(i, j));
      // The weights add up to 256: at alpha 128, 200 over 100 gives 150. Alpha 255 is not quite
      // solid, as 255 over 0 gives 254.
      const uint32_t r = (cr * a + (p >> 16 & 0xFF) * (256 - a)) >> 8;
      const uint32_t g = (cg * a + (p >> 8 & 0xFF) * (256 - a)) >> 8;
      const uint32_t b = (cb * a + (p & 0xFF) * (256 - a)) >> 8;
      WINDOW_putpixel(i, j, WINDOW_rgbtopixel(0xFF000000u | r << 16 | g << 8 | b));
    }
}

// Writes one solid palette index, the nearest to the colour, without reading the old pixels.
// Windows of other depths are left alone.
void FESHAPEfillRectTinted(int x, int y, int w, int h, uint32_t colour)
{
  if (!clip_to_window(x, y, w, h) || WINDOW_current()->depth != 8)
    return;
  const int index = Pal8_nearestIndex(colour);
  for (int i = 0; i < h; i++)
    std::memset(WINDOW_pixeladdr(x, y + i), index, size_t(w));
}

Shape *FESHAPEremapTo8(const Shape *s)
{
  if (!s || (s->type & SHAPE_PACKED))
    return nullptr;
  Shape *d = new8(s);
  if (!d)
    return nullptr;
  // Pixels start at index 255, and all of them stay there if there is no inverse table.
  std::memset(SHAPE_pixels(d), 255, size_t(s->width) * s->height);
  if (const uint8_t *inverse = Pal8_getInverseTable())
    SHPBLITremap8(s, inverse, d);
  // Must match the table offset that new8 stored as the link.
  auto *clut = reinterpret_cast<Shape *>(reinterpret_cast<uint8_t *>(d) + s->width * s->height + 20);
  clut->type = 0x2A;
  clut->width = 256;
  clut->height = 1;
  uint32_t palette[256];
  Pal8_copyPalette(palette);
  // Entry 255 is the one for unfilled pixels, so its colour is zeroed after the palette is copied.
  palette[255] = 0;
  std::memcpy(SHAPE_pixels(clut), palette, sizeof palette);
  d->placement |= 1u << 12;
  d->hotx = 0;
  return d;
}

Shape *FESHAPEexpand4To8(const Shape *s)
{
  if (!s || s->type != SHAPE_TYPE_4BIT)
    return nullptr;
  Shape *d = new8(s);
  if (!d)
    return nullptr;
  const uint8_t *src = SHAPE_pixels(s);
  const int srow = SHAPE_rowbytes(s);
  uint8_t *dst = SHAPE_pixels(d);
  for (int y = 0; y < s->height; y++)
    for (int x = 0; x < s->width; x++) {
      const uint8_t b = src[y * srow + x / 2];
      // The low half of a byte is the left pixel: 0x5A gives 10, then 5.
      dst[y * s->width + x] = x & 1 ? b >> 4 : b & 15;
    }
  if (const Shape *clut = clut_of(s)) {
    // The copy stops at 1044 bytes, all that new8 leaves behind the table offset.
    const int n = clut_bytes(clut) < 1044 ? clut_bytes(clut) : 1044;
    uint8_t *at = reinterpret_cast<uint8_t *>(d) + s->width * s->height + 20;
    std::memcpy(at, clut, size_t(n));
    SHAPE_setnext(reinterpret_cast<Shape *>(at), 0);
  } else {
    SHAPE_setnext(d, 0);
  }
  return d;
}

// The bounds set by FESHAPEsetDirtyBounds are kept.
void FESHAPEresetDirty()
{
  dirty.count = 0;
  dirty.free = FESHAPE_MAXDIRTY;
}

void FESHAPEaddDirtyRect(int left, int top, int right, int bottom)
{
  if (left == right || top == bottom || right < left || bottom < top)
    return;
  // Grows the area by a pixel on each side, so 10..20 becomes 9..21. Nothing is clipped to the
  // screen, so edges may be negative.
  place({left - 1, top - 1, right + 1, bottom + 1});
  compact();
}

// Hands out the live list, not a copy, so it holds only until the next add or reset. Either
// pointer may be null.
void FESHAPEgetDirtyRects(int *count, const FERect **list)
{
  if (count)
    *count = dirty.count;
  if (list)
    *list = dirty.rect;
}

// Edges are inclusive, so 0..10 and 10..20 meet in column 10 and give 1. On 0, out is left
// unchanged.
int FESHAPEintersectRect(const FERect *a, const FERect *b, FERect *out)
{
  if (b->right < a->left || a->right < b->left || b->bottom < a->top || a->bottom < b->top)
    return 0;
  out->left = a->left > b->left ? a->left : b->left;
  out->top = a->top > b->top ? a->top : b->top;
  out->right = a->right < b->right ? a->right : b->right;
  out->bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
  return 1;
}

// Sets the size used when a full list collapses into one rectangle; 0 falls back to the display
// size.
void FESHAPEsetDirtyBounds(int width, int height)
{
  dirty.width = width;
  dirty.height = height;
}

void FESHAPEsetBackEnd(int on) { backend = on; }
