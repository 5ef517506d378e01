// The shape blitter: a pixel reader per source kind and a pixel writer per
// target depth, joined by one loop per pair (the templates below), so the
// per-pixel work is one read, one conversion and one write or skip.
#include "pc/source/fe/shpblit.h"

#include "mosk/cmn/shape.h"
#include "mosk/pc/window.h"

#include <algorithm>
#include <cstring>

// Converts pictures pixel by pixel, either into the current window or into an 8-bit picture. A
// draw clips its rectangle against this global clip and the window's own, converts the colour
// table if the picture is indexed, and then runs the loop that matches the source kind and the
// window's depth. The remap shares the pixel readers but uses neither the clip nor the window. The
// clip starts empty, so nothing is drawn until it is given an area.
SHPBLITclip SHPBLIT_clip = {0, 0, 0, 0};

namespace {

// The shared table of an indexed picture's colour-table entries, converted
// once per blit: as ARGB for the 15- and 16-bit targets and as the window's
// pixel values for the 8-bit target.
uint32_t table_argb[256];
uint8_t table_pix8[256];

uint16_t load16(const uint8_t *p)
{
  // Copying the bytes lets a pixel lie at an odd address, which reading through a cast pointer
  // would not allow.
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t load32(const uint8_t *p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Colour-table type code -> the code of the source kind (0: not drawn).
int clut_code(int type)
{
  switch (type) {
  case 45: return 1; // 1555
  case 41: return 2; // 565
  case 36: return 3; // blue, green, red bytes
  case 42: return 4; // ARGB
  default: return 0;
  }
}

// The first byte lands lowest, so the result reads as red, green, blue from the top with a zero
// high byte: bytes 0x10, 0x20, 0x30 give 0x302010. Callers that need an opaque colour add the
// alpha themselves.
uint32_t rgb3(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// 1555 through 555 -> 565: red and green move up a bit, green's new low bit 0.
uint32_t from555to565(uint32_t p) { return (p & 0x7C00) << 1 | (p & 0x03E0) << 1 | (p & 31); }
uint32_t rgb3to565(uint32_t c) { return (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31); }

// Fills the shared table from an indexed shape's colour table. An index the
// table does not cover reads as 0.
void fill_table(const Shape *clut, int code, int depth)
{
  std::memset(table_argb, 0, sizeof table_argb);
  std::memset(table_pix8, 0, sizeof table_pix8);
  // The table's width is its number of entries. Holding it to 0..256 keeps the loop inside both
  // shared arrays.
  const int n = clut->width < 0 ? 0 : clut->width > 256 ? 256 : clut->width;
  const uint8_t *e = SHAPE_pixels(clut);
  for (int i = 0; i < n; i++) {
    uint32_t argb = 0, c565 = 0;
    switch (code) {
    case 1: {
      const uint32_t p = load16(e + 2 * i);
      argb = SHPBLIT_1555toARGB(p);
      // Bit 15 is lost on this path: 0x7FFF and 0xFFFF both give 0xFFDF. That does not matter to
      // the 8-bit target, which decides what to skip from the index and not from the entry.
      c565 = from555to565(p);
      break;
    }
    case 2: {
      const uint32_t p = load16(e + 2 * i);
      argb = SHPBLIT_565toARGB(p);
      c565 = p;
      break;
    }
    case 3: {
      const uint32_t c = rgb3(e + 3 * i);
      argb = 0xFF000000u | c;
      c565 = rgb3to565(c);
      break;
    }
    default: {
      argb = load32(e + 4 * i);
      c565 = SHPBLIT_ARGBto565(argb);
      break;
    }
    }
    table_argb[i] = argb;
    // The palette lookup is made once per entry rather than once per pixel, and just for the
    // target that reads the result. Each table kind passes through 565 first, so equal 565 colours
    // ask for the same palette entry.
    if (depth == 8)
      table_pix8[i] = uint8_t(WINDOW_rgbtopixel(SHPBLIT_565toARGB(c565)));
  }
}

// ---------------------------------------------------------------------------
// Readers: raw() reads the next pixel; skip8, pix8 and argb convert it.
// ---------------------------------------------------------------------------
struct Read4 {
  const uint8_t *p;
  int phase; // 0: the low nibble is next
  void start(const uint8_t *row, int sx)
  {
    p = row + sx / 2;
    phase = sx & 1;
  }
  uint32_t raw()
  {
    // The pointer moves on after the high nibble, when both pixels of the byte are used. A start
    // at sx = 5 sets p to byte 2 and phase to 1, so the first pixel read is that byte's high
    // nibble.
    const uint32_t v = phase ? *p++ >> 4 : *p & 15u;
    phase ^= 1;
    return v;
  }
  // On 8-bit targets index 0 is the transparent one in 4-bit pictures, whatever colour its entry
  // holds. The 15- and 16-bit targets go by the entry's alpha instead.
  static bool skip8(uint32_t v) { return v == 0; }
  static uint32_t pix8(uint32_t v) { return table_pix8[v]; }
  static uint32_t argb(uint32_t v) { return table_argb[v]; }
};

struct Read8 {
  const uint8_t *p;
  void start(const uint8_t *row, int sx) { p = row + sx; }
  uint32_t raw() { return *p++; }
  // In 8-bit pictures the transparent index is 255, and index 0 is drawn like the others.
  static bool skip8(uint32_t v) { return v == 255; }
  static uint32_t pix8(uint32_t v) { return table_pix8[v]; }
  static uint32_t argb(uint32_t v) { return table_argb[v]; }
};

struct Read15 {
  const uint8_t *p;
  void start(const uint8_t *row, int sx) { p = row + 2 * sx; }
  uint32_t raw()
  {
    const uint32_t v = load16(p);
    p += 2;
    return v;
  }
  // The whole word has to be zero: 0x8000, black with its visible bit set, is drawn.
  static bool skip8(uint32_t v) { return v == 0; }
  static uint32_t pix8(uint32_t v) { return WINDOW_rgbtopixel(SHPBLIT_1555toARGB(v)); }
  static uint32_t argb(uint32_t v) { return SHPBLIT_1555toARGB(v); }
};

// Reading and the zero test come from Read15; the two conversions hide the inherited ones. This
// works without virtual calls because the loops name the reader type as a template argument.
struct Read16 : Read15 {
  static uint32_t pix8(uint32_t v) { return WINDOW_rgbtopixel(SHPBLIT_565toARGB(v)); }
  static uint32_t argb(uint32_t v) { return SHPBLIT_565toARGB(v); }
};

struct Read24 {
  const uint8_t *p;
  void start(const uint8_t *row, int sx) { p = row + 3 * sx; }
  uint32_t raw()
  {
    const uint32_t v = rgb3(p);
    p += 3;
    return v;
  }
  static bool skip8(uint32_t v) { return v == 0; }
  static uint32_t pix8(uint32_t v) { return WINDOW_rgbtopixel(v); }
  // With no alpha in the source, black pixels are opaque on 15- and 16-bit targets, while the
  // 8-bit target skips them through skip8.
  static uint32_t argb(uint32_t v) { return 0xFF000000u | v; }
};

struct Read32 {
  const uint8_t *p;
  void start(const uint8_t *row, int sx) { p = row + 4 * sx; }
  uint32_t raw()
  {
    const uint32_t v = load32(p);
    p += 4;
    return v;
  }
  static bool skip8(uint32_t v) { return v == 0; }
  static uint32_t pix8(uint32_t v) { return WINDOW_rgbtopixel(v); }
  static uint32_t argb(uint32_t v) { return v; }
};

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------
struct Write8 {
  template <class R> static void row(R &r, uint8_t *d, int n)
  {
    for (int i = 0; i < n; i++) {
      // The pixel is read before the test because raw() also steps the reader; a skipped pixel
      // still has to be consumed.
      const uint32_t v = r.raw();
      if (!R::skip8(v))
        d[i] = uint8_t(R::pix8(v));
    }
  }
};

// The colour's fields laid over a 15- or 16-bit pixel by its alpha.
inline uint16_t blend565(uint16_t d, uint32_t c)
{
  const uint32_t a = c >> 24;
  // The weighted sum would not reach the full colour: 31 over 0 at alpha 255 gives 31 * 255 >> 8 =
  // 30. Storing directly keeps opaque pixels exact.
  if (a == 255)
    return uint16_t(SHPBLIT_ARGBto565(c));
  // The two weights add up to 256, so a field cannot outgrow its bits and spill into its
  // neighbour. At alpha 128, red 0 over red 31 gives 31 * 128 >> 8 = 15.
  const uint32_t na = 256 - a;
  const uint32_t r = ((d >> 11 & 31) * na + (c >> 19 & 31) * a) >> 8;
  const uint32_t g = ((d >> 5 & 63) * na + (c >> 10 & 63) * a) >> 8;
  const uint32_t b = ((d & 31) * na + (c >> 3 & 31) * a) >> 8;
  return uint16_t(r << 11 | g << 5 | b);
}
inline uint16_t blend555(uint16_t d, uint32_t c)
{
  const uint32_t a = c >> 24;
  if (a == 255)
    return uint16_t(SHPBLIT_ARGBto1555(c));
  // As for 565, but green has five bits here and red starts at bit 10.
  const uint32_t na = 256 - a;
  const uint32_t r = ((d >> 10 & 31) * na + (c >> 19 & 31) * a) >> 8;
  const uint32_t g = ((d >> 5 & 31) * na + (c >> 11 & 31) * a) >> 8;
  const uint32_t b = ((d & 31) * na + (c >> 3 & 31) * a) >> 8;
  return uint16_t(r << 10 | g << 5 | b);
}

template <uint16_t (*Blend)(uint16_t, uint32_t)> struct Write16 {
  template <class R> static void row(R &r, uint8_t *d, int n)
  {
    for (int i = 0; i < n; i++) {
      const uint32_t c = R::argb(r.raw());
      if (!(c >> 24))
        continue;
      uint16_t p;
      std::memcpy(&p, d + 2 * i, 2);
      p = Blend(p, c);
      std::memcpy(d + 2 * i, &p, 2);
    }
  }
};

template <class R, class W> void blit(const Shape *s, int x, int y, int sx, int sy, int w, int h)
{
  const uint8_t *src = SHAPE_pixels(s);
  const int64_t rowbytes = SHAPE_rowbytes(s);
  R r{};
  for (int i = 0; i < h; i++) {
    // The reader is placed afresh on each row, since rows lie rowbytes apart and a clipped row
    // ends before the source row does.
    r.start(src + (sy + i) * rowbytes, sx);
    W::row(r, WINDOW_pixeladdr(x, y + i), w);
  }
}

template <class R> void blit_to(int depth, const Shape *s, int x, int y, int sx, int sy, int w, int h)
{
  switch (depth) {
  case 8: blit<R, Write8>(s, x, y, sx, sy, w, h); break;
  case 15: blit<R, Write16<blend555>>(s, x, y, sx, sy, w, h); break;
  case 16: blit<R, Write16<blend565>>(s, x, y, sx, sy, w, h); break;
  default: break;
  }
}

} // namespace

void SHPBLITsetRect(SHPBLITclip *rect, int left, int top, int right, int bottom)
{
  rect->left = left;
  rect->top = top;
  rect->right = right;
  rect->bottom = bottom;
}

void SHPBLITsetClip(int left, int top, int right, int bottom) { SHPBLITsetRect(&SHPBLIT_clip, left, top, right, bottom); }

void SHPBLITclipRect(const SHPBLITclip *c, int *x, int *y, int *sx, int *sy, int *w, int *h)
{
  // Cutting the top or left moves the source along with the target, while cutting the bottom or
  // right just shortens the size. The far edges are tested second because they need the moved
  // position: with a clip of 10..20, x = 4 and w = 30 first become x = 10, sx = 6, w = 24, and
  // then w = 10.
  if (c->top > *y) {
    const int d = c->top - *y;
    *sy += d;
    *y += d;
    *h -= d;
  }
  if (*y + *h > c->bottom)
    *h = c->bottom - *y;
  if (c->left > *x) {
    const int d = c->left - *x;
    *sx += d;
    *x += d;
    *w -= d;
  }
  if (*x + *w > c->right)
    *w = c->right - *x;
}

int SHPBLITkind(const Shape *s)
{
  if (!s || s->width <= 0 || s->height <= 0)
    return 0;
  switch (s->type) {
  case SHAPE_TYPE_1555: return 15;
  case SHAPE_TYPE_565: return 16;
  case SHAPE_TYPE_888: return 24;
  case SHAPE_TYPE_8888: return 32;
  case SHAPE_TYPE_4BIT:
  case SHAPE_TYPE_8BIT: {
    const Shape *clut = SHAPE_clut(const_cast<Shape *>(s));
    const int code = clut ? clut_code(clut->type) : 0;
    if (!code)
      return 0;
    // The code runs from 1 to 4, so the two depths cannot collide: a 4-bit picture with an ARGB
    // table is 8, an 8-bit one with a 565 table is 10.
    return (s->type == SHAPE_TYPE_4BIT ? 4 : 8) + code;
  }
  default: return 0;
  }
}

void SHPBLITdraw(const Shape *s, int x, int y)
{
  const Window *win = WINDOW_current();
  if (!win || !win->pixels)
    return;
  const int depth = win->depth;
  if (depth != 8 && depth != 15 && depth != 16)
    return;
  const int kind = SHPBLITkind(s);
  if (!kind)
    return;
  int sx = 0, sy = 0, w = s->width, h = s->height;
  // The caller's clip is in screen pixels; the window drawn into may be
  // smaller (a stand-in page, a shape's own window): never past its pixels.
  SHPBLITclip clip = SHPBLIT_clip;
  clip.left = std::max(clip.left, win->clipl);
  clip.top = std::max(clip.top, win->clipt);
  clip.right = std::min(clip.right, win->clipr);
  clip.bottom = std::min(clip.bottom, win->clipb);
  SHPBLITclipRect(&clip, &x, &y, &sx, &sy, &w, &h);
  if (w <= 0 || h <= 0)
    return;
  // Waits until something is known to be visible, so a picture clipped away costs no table
  // conversion. The expression takes the table code back out of the kind: 10 gives 5 % 4 + 1 = 2,
  // the 565 table.
  if (kind <= 12)
    fill_table(SHAPE_clut(const_cast<Shape *>(s)), (kind - 5) % 4 + 1, depth);
  switch (kind) {
  case 5:
  case 6:
  case 7:
  case 8: blit_to<Read4>(depth, s, x, y, sx, sy, w, h); break;
  case 9:
  case 10:
  case 11:
  case 12: blit_to<Read8>(depth, s, x, y, sx, sy, w, h); break;
  case 15: blit_to<Read15>(depth, s, x, y, sx, sy, w, h); break;
  case 16: blit_to<Read16>(depth, s, x, y, sx, sy, w, h); break;
  case 24: blit_to<Read24>(depth, s, x, y, sx, sy, w, h); break;
  case 32: blit_to<Read32>(depth, s, x, y, sx, sy, w, h); break;
  default: break;
  }
}

namespace {

// The 15-bit form the remap reads, bit 15 marking a visible pixel. 565 and
// three-byte pixels carry no such bit: their non-zero pixels are visible, as
// the 8-bit target treats them.
uint32_t visible555(uint32_t rgb888) { return rgb888 ? 0x8000 | (rgb888 >> 9 & 0x7C00) | (rgb888 >> 6 & 0x3E0) | (rgb888 >> 3 & 31) : 0; }

// Covers the area the two shapes have in common, from their top-left corners; destination pixels
// outside it keep their values. to15 turns a raw pixel or index into the 15-bit form with its
// visible bit.
template <class R, class F> void remap_rows(const Shape *s, const uint8_t *inverse, Shape *d, F to15)
{
  const int w = s->width < d->width ? s->width : d->width;
  const int h = s->height < d->height ? s->height : d->height;
  const uint8_t *src = SHAPE_pixels(s);
  const int64_t srow = SHAPE_rowbytes(s), drow = SHAPE_rowbytes(d);
  uint8_t *dst = SHAPE_pixels(d);
  R r{};
  for (int y = 0; y < h; y++) {
    r.start(src + y * srow, 0);
    uint8_t *o = dst + y * drow;
    for (int x = 0; x < w; x++) {
      const uint32_t v = to15(r.raw());
      o[x] = v & 0x8000 ? inverse[v & 0x7FFF] : 255;
    }
  }
}

} // namespace

void SHPBLITremap8(const Shape *s, const uint8_t *inverse, Shape *d)
{
  if (!s || !d || !inverse || d->type != SHAPE_TYPE_8BIT)
    return;
  const int kind = SHPBLITkind(s);
  if (!kind)
    return;
  if (kind <= 12) {
    const Shape *clut = SHAPE_clut(const_cast<Shape *>(s));
    const int code = (kind - 5) % 4 + 1;
    // Being static, the table can be read by the lambda below without a capture. It is refilled on
    // each call, and indices beyond the colour table stay 0, which is invisible and comes out as
    // 255.
    static uint32_t t15[256];
    std::memset(t15, 0, sizeof t15);
    const int n = clut->width < 0 ? 0 : clut->width > 256 ? 256 : clut->width;
    const uint8_t *e = SHAPE_pixels(clut);
    for (int i = 0; i < n; i++) {
      switch (code) {
      case 1: t15[i] = load16(e + 2 * i); break;
      case 2: {
        const uint32_t p = load16(e + 2 * i);
        // Drops green's lowest bit to fit 5:5:5. The visible bit is set from the whole word, so
        // 0x0020, which loses its one set bit, becomes 0x8000 and maps through inverse[0] instead
        // of turning invisible.
        t15[i] = p ? 0x8000 | (p >> 1 & 0x7FE0) | (p & 31) : 0;
        break;
      }
      case 3: t15[i] = visible555(rgb3(e + 3 * i)); break;
      // The visible bit is the top bit of alpha, so entries with alpha 128 or more are visible and
      // those below become 255.
      default: t15[i] = SHPBLIT_ARGBto1555(load32(e + 4 * i)); break;
      }
    }
    auto lookup = [](uint32_t v) { return t15[v]; };
    if (kind <= 8)
      remap_rows<Read4>(s, inverse, d, lookup);
    else
      remap_rows<Read8>(s, inverse, d, lookup);
    return;
  }
  switch (kind) {
  case 15: remap_rows<Read15>(s, inverse, d, [](uint32_t v) { return v; }); break;
  case 16:
    remap_rows<Read16>(s, inverse, d, [](uint32_t v) { return v ? 0x8000 | (v >> 1 & 0x7FE0) | (v & 31) : 0u; });
    break;
  case 24: remap_rows<Read24>(s, inverse, d, visible555); break;
  case 32: remap_rows<Read32>(s, inverse, d, SHPBLIT_ARGBto1555); break;
  default: break;
  }
}
