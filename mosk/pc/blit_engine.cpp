// The blit engine (movdfl), the scaled row copiers and the driver tiles.
#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <cstring>
#include <memory>
#include <vector>

// Draws images in three separate ways. movdfl clips a shape to the current window's clip
// rectangle, converts its pixel type where needed and passes its rows to a row writer. The scaled
// copiers pick source pixels through an index table; they share the two pointers that
// ScaleRow_setSource stores, so that call and a filled table must come before any of them. The
// CHOP functions do not touch the window's pixels: they cut a shape into tiles, convert each into
// a work shape and draw it as a textured quad through PLOXEN_entries.
uint32_t CHOP_colour = 0xFFFFFFFFu;

namespace {

const uint8_t *scale_base = nullptr;
const int32_t *scale_table = nullptr;
bool reported_depth = false;

// A 15-bit pixel takes two bytes, so offsets must be figured with 16: ten pixels are 20 bytes,
// where 10 * 15 / 8 would give 18.
int storage(int depth) { return depth == 15 ? 16 : depth; }

struct MemFree {
  void operator()(void *p) const
  {
    if (p)
      MEM_free(p);
  }
};

// The window's bytes per pixel as the scaled copiers write them.
int window_bytes(const Window &c) { return c.depth <= 8 ? 1 : c.depth <= 16 ? 2 : c.depth == 24 ? 3 : 4; }


} // namespace

void movdfl(Shape *shape, int x, int y, const RowOps *ops)
{
  if (!shape)
    return;
  if (!SHAPE_depth(shape->type)) {
    SYS_errorhook("movdfl - INVALID SHAPE TYPE ($%02x)\n", shape->type);
    return;
  }
  const Window &c = *WINDOW_current();
  if (!c.pixels)
    return;
  BlitRowFn writer = nullptr;
  switch (c.depth) {
  case 8: writer = ops->row8; break;
  case 15: writer = ops->row15; break;
  case 16: writer = ops->row16; break;
  case 24: writer = ops->row24; break;
  case 32: writer = ops->row32; break;
  default:
    // 1- and 4-bit windows take no blits.
    if (!reported_depth) {
      reported_depth = true;
      SYS_errorhook("movdfl - NO ROW WRITER FOR %d BIT WINDOWS\n", c.depth);
    }
    return;
  }
  Shape *src = shape;
  std::unique_ptr<Shape, MemFree> temp;
  ConvRowFn pre = nullptr;
  // An override gets the source rows as they are, with no type check and no conversion.
  if (ops->override) {
    writer = ops->override;
  } else {
    const int want = ops->srctype ? ops->srctype : c.type;
    if (shape->type != want) {
      const ConvRowFn fn =
          (shape->type & SHAPE_PACKED) ? nullptr : SHAPE_findconverter(shape, want, ops->mode != 2);
      // In mode 2 a row converter writes straight to the window in place of the writer; in the
      // other modes it fills the row buffer that the writer then reads. Packed shapes and types
      // without a row converter are converted whole into temp, which has to live until the last
      // row is written because sp points into it.
      if (fn && ops->mode == 2)
        writer = fn;
      else if (fn)
        pre = fn;
      else {
        temp.reset(SHAPE_converttype(shape, want, ops->mode == 1, ops->mode != 2));
        if (!temp)
          return;
        src = temp.get();
      }
    }
  }
  if (!writer)
    return;
  // Taken from src and not from shape, since a whole conversion can change both the pixel size and
  // the row length.
  const int srcbits = storage(SHAPE_depth(src->type));
  const int64_t srow = SHAPE_rowbytes(src);
  const uint8_t *sp = SHAPE_pixels(src);
  int w = src->width, h = src->height;
  // The source skips as many rows as the target moves down: y = -5 with clipt 0 skips 5 rows,
  // takes 5 off h and starts at row 0. The left edge works the same way in pixels.
  if (y < c.clipt) {
    sp += int64_t(c.clipt - y) * srow;
    h -= c.clipt - y;
    y = c.clipt;
  }
  // clipb and clipr are exclusive. The sum is made in 64 bits so that a large y cannot wrap round
  // and pass the test.
  if (int64_t(y) + h > c.clipb)
    h = c.clipb - y;
  if (x < c.clipl) {
    sp += int64_t(c.clipl - x) * srcbits / 8;
    w -= c.clipl - x;
    x = c.clipl;
  }
  if (int64_t(x) + w > c.clipr)
    w = c.clipr - x;
  // A shape wholly outside the rectangle ends up with a zero or negative size here, and the buffer
  // size and w * h below need both to be positive.
  if (w <= 0 || h <= 0)
    return;
  uint8_t *dp = c.pixels + WINDOW_pixeloffset(x, y);
  const int wbits = storage(c.depth);
  // One call can write the whole block only if the target rows fill the pitch, no column was
  // clipped and the source rows have no padding. A 640 pixel wide 16-bit shape on a pitch of 1280
  // qualifies, as 640 * 16 / 8 is 1280.
  if (!pre && int64_t(w) * wbits / 8 == c.pitch && w == src->width && srow * 8 == int64_t(w) * srcbits) {
    writer(dp, sp, w * h); // rows contiguous in both
    return;
  }
  // The row buffer holds one converted row, however wide.
  std::vector<uint8_t> buffer(pre ? size_t(w) * 4 + 4 : 0);
  for (int r = 0; r < h; r++) {
    if (pre) {
      pre(buffer.data(), sp, w);
      writer(dp, buffer.data(), w);
    } else {
      writer(dp, sp, w);
    }
    dp += c.pitch;
    sp += srow;
  }
}

// Keeps the rectangle inside the window, which movdfl relies on when it turns clipped coordinates
// into a pixel address. A rectangle given back to front is not reordered; it simply lets nothing
// through.
void WINDOW_setcliprect(Window *w, int l, int t, int r, int b)
{
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  w->clipl = clamp(l, w->width);
  w->clipr = clamp(r, w->width);
  w->clipt = clamp(t, w->height);
  w->clipb = clamp(b, w->height);
}

// Keeps the pointers without copying, so the pixels and the table must outlive the copier calls
// that follow.
void ScaleRow_setSource(const void *pixels, const int32_t *table)
{
  scale_base = static_cast<const uint8_t *>(pixels);
  scale_table = table;
}

// Steps u and v in 16.16 fixed point and stores pixel indexes, not byte offsets, so stride counts
// pixels. With u 0, du 0x8000 and v fixed at 0 the entries are 0, 0, 1, 1.
void ScaleRow_buildTable(int32_t *table, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t stride, int32_t count)
{
  if (count <= 0 || count > 0x7FFFFFFE)
    return;
  // The count is rounded up to even, so the table needs room for one extra entry when it is odd: 5
  // writes 6. The limit above keeps count + 1 from overflowing.
  const int32_t n = (count + 1) & ~1;
  int64_t uu = u, vv = v;
  for (int32_t i = 0; i < n; i++, uu += du, vv += dv)
    table[i] = int32_t((vv >> 16) * stride + (uu >> 16));
}

namespace {

// One loop for every copier: read source pixel i by the table, then write.
template <typename Op> void scale_rows(int64_t dstoffset, int64_t srcoffset, int count, Op op)
{
  const Window &c = *WINDOW_current();
  uint8_t *d = c.pixels + dstoffset;
  const uint8_t *s = scale_base + srcoffset;
  const int wb = window_bytes(c);
  for (int i = 0; i < count; i++)
    op(d + int64_t(i) * wb, s, scale_table[i], wb);
}

void write_px(uint8_t *d, uint32_t v, int wb)
{
  for (int b = 0; b < wb; b++)
    d[b] = uint8_t(v >> (8 * b));
}

// The source pixel size is the window's, so the plain and keyed copies need a source of the same
// depth as the window.
uint32_t read_px(const uint8_t *s, int64_t col, int wb)
{
  const uint8_t *p = s + col * wb;
  uint32_t v = 0;
  for (int b = 0; b < wb; b++)
    v |= uint32_t(p[b]) << (8 * b);
  return v;
}

uint8_t remap_table[256];
// Fills the table with the identity at start-up, so the remapping copiers leave indexes unchanged
// until SHAPE_setremap is called.
struct RemapInit {
  RemapInit()
  {
    for (int i = 0; i < 256; i++)
      remap_table[i] = uint8_t(i);
  }
} remap_init;


} // namespace

// Reads exactly 256 bytes and keeps a copy, so the caller's table may go away afterwards.
void SHAPE_setremap(const uint8_t *table)
{
  std::memcpy(remap_table, table, 256);
  SHAPE_remaptable = remap_table;
}

// The copiers of every processor kind write the same pixels.
void ScaleRow_copy(int64_t d, int64_t s, int n)
{
  scale_rows(d, s, n, [](uint8_t *dp, const uint8_t *sp, int32_t col, int wb) { write_px(dp, read_px(sp, col, wb), wb); });
}
void ScaleRow_copyP6(int64_t d, int64_t s, int n) { ScaleRow_copy(d, s, n); }
void ScaleRow_copyMMX(int64_t d, int64_t s, int n) { ScaleRow_copy(d, s, n); }

void ScaleRow_copyKeyed(int64_t d, int64_t s, int n)
{
  scale_rows(d, s, n, [](uint8_t *dp, const uint8_t *sp, int32_t col, int wb) {
    const uint32_t v = read_px(sp, col, wb);
    // The transparent value depends on the pixel size: index 255 in one-byte pixels, 0 in wider
    // ones.
    if (wb == 1 ? v != 255 : v != 0)
      write_px(dp, v, wb);
  });
}

void ScaleRow_remap(int64_t d, int64_t s, int n)
{
  scale_rows(d, s, n, [](uint8_t *dp, const uint8_t *sp, int32_t col, int) { *dp = remap_table[sp[col]]; });
}

void ScaleRow_remapKeyed(int64_t d, int64_t s, int n)
{
  scale_rows(d, s, n, [](uint8_t *dp, const uint8_t *sp, int32_t col, int) {
    const uint8_t v = remap_table[sp[col]];
    // The key is tested after the remap: a source 255 that maps to 12 is drawn, and a source 7
    // that maps to 255 is skipped.
    if (v != 255)
      *dp = v;
  });
}

void ScaleRow_palette16(int64_t d, int64_t s, int n)
{
  scale_rows(d, s, n, [](uint8_t *dp, const uint8_t *sp, int32_t col, int) { write_px(dp, CONV_shared[sp[col]], 2); });
}

void ScaleRow_palette16Keyed(int64_t d, int64_t s, int n)
{
  scale_rows(d, s, n, [](uint8_t *dp, const uint8_t *sp, int32_t col, int) {
    // Here the key is the source index, before the lookup, so an index whose colour is 0 is still
    // drawn.
    if (sp[col] != 255)
      write_px(dp, CONV_shared[sp[col]], 2);
  });
}

namespace {
// Indexes up to 252 are colours; 254 halves the target pixel, 253 takes a quarter off it and 255
// leaves it alone. The masks drop bits shifted in from the neighbouring channel. In 565, 0xFFFF
// becomes 0x7BEF when halved, and 0xFFFF - 0x39E7 = 0xC618 with a quarter off.
template <uint32_t HALF, uint32_t QUARTER> void shade16(int64_t d, int64_t s, int n)
{
  scale_rows(d, s, n, [](uint8_t *dp, const uint8_t *sp, int32_t col, int) {
    const uint8_t i = sp[col];
    const uint32_t p = uint32_t(dp[0] | dp[1] << 8);
    if (i <= 252)
      write_px(dp, CONV_shared[i], 2);
    else if (i == 254)
      write_px(dp, (p >> 1) & HALF, 2);
    else if (i == 253)
      write_px(dp, p - ((p >> 2) & QUARTER), 2);
  });
}
} // namespace

void ScaleRow_palette565Shade(int64_t d, int64_t s, int n) { shade16<0x7BEF, 0x39E7>(d, s, n); }
void ScaleRow_palette555Shade(int64_t d, int64_t s, int n) { shade16<0x3DEF, 0x1CE7>(d, s, n); }

ChopTiles *CHOP_create(int width, int height, int format, int memflags)
{
  const int type = TEXTURE_shapetype(uint32_t(format));
  if (!type || !PLOXEN_entries.talloc)
    return nullptr;
  const int depth = SHAPE_depth(type);
  Shape *work = SHAPE_create(width, height, depth, memflags);
  if (!work)
    return nullptr;
  work->type = uint8_t(type);
  auto *t = static_cast<ChopTiles *>(MEM_alloc("CHOP texes", int32_t(sizeof(ChopTiles)), memflags));
  if (!t) {
    MEM_free(work);
    return nullptr;
  }
  t->work = work;
  t->next = 0;
  t->format = format;
  t->texture[0] = PLOXEN_entries.talloc(width, height, format, 0, 0);
  t->texture[1] = t->texture[0] ? PLOXEN_entries.talloc(width, height, format, 0, 0) : 0;
  // Both textures or none: whatever was obtained before the failure is released here.
  if (!t->texture[0] || !t->texture[1]) {
    if (PLOXEN_entries.tfree && t->texture[0])
      PLOXEN_entries.tfree(t->texture[0]);
    MEM_free(work);
    MEM_free(t);
    return nullptr;
  }
  return t;
}

void CHOP_destroy(ChopTiles *t)
{
  if (!t)
    return;
  if (PLOXEN_entries.tfree)
    for (uintptr_t tex : t->texture)
      PLOXEN_entries.tfree(tex);
  MEM_free(t->work);
  MEM_free(t);
}

int CHOP_draw(ChopTiles *t, Shape *shape, int x, int y, int width, int height)
{
  Shape *work = t->work;
  // Tiles are converted row by row, so a packed shape or one without a row converter draws nothing
  // and returns 0.
  const ConvRowFn fn = (shape->type & SHAPE_PACKED) ? nullptr : SHAPE_findconverter(shape, work->type, 1);
  if (!fn || shape->width <= 0 || shape->height <= 0)
    return 0;
  const float sx = float(width) / float(shape->width), sy = float(height) / float(shape->height);
  const int tw = work->width, th = work->height;
  const int bpp = (SHAPE_depth(shape->type) + 7) / 8;
  const int64_t srow = SHAPE_rowbytes(shape), wrow = SHAPE_rowbytes(work);
  for (int y0 = 0; y0 < shape->height; y0 += th) {
    const int y1 = y0 + th < shape->height ? y0 + th : shape->height;
    for (int x0 = 0; x0 < shape->width; x0 += tw) {
      const int x1 = x0 + tw < shape->width ? x0 + tw : shape->width;
      for (int r = y0; r < y1; r++)
        fn(SHAPE_pixels(work) + (r - y0) * wrow, SHAPE_pixels(shape) + r * srow + int64_t(x0) * bpp, x1 - x0);
      const uintptr_t tex = t->texture[t->next];
      // The two textures take turns, so an update never hits the one used for the tile just
      // before.
      t->next ^= 1;
      if (PLOXEN_entries.tupdate)
        PLOXEN_entries.tupdate(tex, SHAPE_pixels(work), nullptr);
      if (PLOXEN_entries.settexture)
        PLOXEN_entries.settexture(tex);
      // Corners are worked out from the shape's own columns and rows, not by adding up tile sizes,
      // so neighbouring tiles get the same value for their shared edge.
      const float ax = float(x) + float(x0) * sx, bx = float(x) + float(x1) * sx;
      const float ay = float(y) + float(y0) * sy, by = float(y) + float(y1) * sy;
      // An edge tile fills only part of the work shape, and the rest still holds older pixels.
      // With 256 wide tiles a 300 wide shape ends in a 44 pixel tile, and u1 = 44 / 256 stops
      // short of them.
      const float u1 = float(x1 - x0) / float(tw), v1 = float(y1 - y0) / float(th);
      PloxenVertex v[4] = {{ax, ay, 0, 1, CHOP_colour, 0, 0, 0},
                           {bx, ay, 0, 1, CHOP_colour, 0, u1, 0},
                           {bx, by, 0, 1, CHOP_colour, 0, u1, v1},
                           {ax, by, 0, 1, CHOP_colour, 0, 0, v1}};
      if (PLOXEN_entries.drawquad)
        PLOXEN_entries.drawquad(&v[0], &v[1], &v[2], &v[3]);
    }
  }
  return 1;
}
