// Plain, keyed, remapped and stretched shape blits.
#include "mosk/cmn/convrow.h"
#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Copies shapes into the current window, unscaled or stretched, with an optional key and remap
// table. Unscaled draws hand movdfl a table of row writers, except that SHAPE_draw uses cached
// driver tiles on a page without accessible pixels. Stretches run through stretch_core, which
// converts the source if needed, clips, and copies the nearest pixels row by row. The hot-spot,
// stored-position and size-first forms only rework their arguments for these. The tiles, keyed565
// and the palette entry blanked by KeyEntry are shared, so two draws must not run at once.
ChopTiles *tiles = nullptr;
// Filled by keyed_blit just before its draw and valid for that shape alone.
uint16_t keyed565[256];

uint8_t remapped(uint8_t v) { return SHAPE_remaptable ? SHAPE_remaptable[v] : v; }

// The library's row copies (one portable set for every processor kind).
void copy8(void *d, const void *s, int n) { ROWCOPY_get()->copy(d, s, size_t(n)); }
void copy16(void *d, const void *s, int n) { ROWCOPY_get()->copy16(d, s, size_t(n)); }
void copy24(void *d, const void *s, int n) { ROWCOPY_get()->copy24(d, s, size_t(n)); }
void copy32(void *d, const void *s, int n) { ROWCOPY_get()->copy32(d, s, size_t(n)); }

void keyed8(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    // The key is tested after remapping: an index mapped to 255 disappears, and 255 mapped
    // elsewhere is drawn.
    const uint8_t v = remapped(s[i]);
    if (v != 255)
      d[i] = v;
  }
}
void remap8(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    d[i] = remapped(s[i]);
}
// An 8-bit shape into a 16-bit window, keyed: through the shape's table.
void keyed8to565(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    const uint8_t v = remapped(s[i]);
    if (v != 255) {
      d[2 * i] = uint8_t(keyed565[v]);
      d[2 * i + 1] = uint8_t(keyed565[v] >> 8);
    }
  }
}

const RowOps DRAW_OPS = {copy8, copy16, copy16, copy24, copy32, nullptr, 2, 0};
const RowOps KEYED_OPS = {keyed8, BLIT_keyed16, BLIT_keyed16, BLIT_keyed24, BLIT_keyed32, nullptr, 1, 0};
// Just row8 remaps by itself; for the wider writers the remap belongs to the conversion, which
// mode 1 selects.
const RowOps REMAP_OPS = {remap8, copy16, copy16, copy24, copy32, nullptr, 1, 0};

bool driver_page()
{
  const Window &c = *WINDOW_current();
  return c.page != 0 && c.page != 255 && !c.pixels;
}

int placed_x(const Shape *s)
{
  const int v = int(s->placement & 0xFFF);
  return v & 0x800 ? v - 0x1000 : v;
}
int placed_y(const Shape *s)
{
  const int v = int(s->placement >> 16 & 0xFFF);
  return v & 0x800 ? v - 0x1000 : v;
}

// The transparent index of an indexed shape keeps palette entry 0 while a
// keyed blit converts; the old entry comes back after.
struct KeyEntry {
  // Must stay declared before saved, whose initialiser uses it; members are initialised in
  // declaration order.
  int index;
  uint32_t saved;
  explicit KeyEntry(const Shape *s) : index(SHAPE_depth(s->type) == 4 ? 0 : 255), saved(PALETTE_library[index])
  {
    PALETTE_library[index] = 0;
  }
  ~KeyEntry() { PALETTE_library[index] = saved; }
  KeyEntry(const KeyEntry &) = delete;
  KeyEntry &operator=(const KeyEntry &) = delete;
};

void keyed_blit(Shape *s, int x, int y)
{
  // Set before getclutptr, which may hand back the library palette itself, and undone on both ways
  // out.
  KeyEntry key(s);
  const Window &c = *WINDOW_current();
  // Other 16-bit layouts such as 4444 take the general route, as keyed565 holds 565 values only.
  if (SHAPE_depth(s->type) == 8 && !(s->type & SHAPE_PACKED) && c.depth == 16 && c.type == SHAPE_TYPE_565) {
    uint32_t buf[256] = {};
    const uint32_t *pal = getclutptr(s, buf);
    for (int i = 0; i < 256; i++)
      keyed565[i] = uint16_t(PIXEL_8888to565(pal[i]));
    RowOps ops = KEYED_OPS;
    ops.override = keyed8to565;
    movdfl(s, x, y, &ops);
    return;
  }
  movdfl(s, x, y, &KEYED_OPS);
}

} // namespace

// Draws a shape through the driver tiles with a blend mode; the blend mode
// and texture are restored afterwards.
void BLIT_drawtiles(Shape *s, int x, int y, int blendmode)
{
  auto &e = PLOXEN_entries;
  const intptr_t blend = e.getstate ? e.getstate(PLOXEN_STATE_BLEND) : 0;
  const intptr_t texture = e.getstate ? e.getstate(PLOXEN_STATE_TEXTURE) : 0;
  // Created on first use and kept for later draws. A failed creation returns before any driver
  // state has changed, and the next draw tries again.
  if (!tiles) {
    const PloxenAbout *a = e.about ? e.about() : nullptr;
    const bool direct = a && a->formatcaps && a->nformats >= 6 && a->formatcaps[6] == 1;
    tiles = CHOP_create(64, 64, direct ? 6 : 7, MEM_defaultflags);
    if (!tiles)
      return;
  }
  if (e.setstate)
    e.setstate(PLOXEN_STATE_BLEND, blendmode);
  CHOP_draw(tiles, s, x, y, s->width, s->height);
  if (e.setstate) {
    e.setstate(PLOXEN_STATE_BLEND, blend);
    e.setstate(PLOXEN_STATE_TEXTURE, texture);
  }
}

namespace {

// Row copiers of the stretched blits by kind.
enum class Stretch { Plain, Keyed, Remap, KeyRemap };

// Works in 16.16 fixed point: picks a row copier and a source it can read, clips the target
// rectangle, then steps through the source rows while a table built once supplies the columns.
void stretch_core(Shape *shape, int x, int y, int width, int height, Stretch kind)
{
  if (!shape || !width || !height)
    return;
  const Window &c = *WINDOW_current();
  // Like movdfl: no rows for 1- and 4-bit windows.
  if (!c.pixels || (c.depth != 8 && c.depth != 15 && c.depth != 16 && c.depth != 24 && c.depth != 32))
    return;
  ScaleRowFn copier = kind == Stretch::Keyed ? ScaleRow_copyKeyed : ScaleRow_copy;
  if (kind == Stretch::Remap)
    copier = ScaleRow_remap;
  if (kind == Stretch::KeyRemap)
    copier = ScaleRow_remapKeyed;
  Shape *src = shape;
  // Frees the converted copy on every return; it stays empty when the shape's own pixels are used.
  std::unique_ptr<Shape, void (*)(Shape *)> temp(nullptr, [](Shape *p) { MEM_free(p); });
  if ((kind == Stretch::Plain || kind == Stretch::Keyed) && shape->type != c.type) {
    // Converting 256 palette entries spares a converted copy of the whole shape; src stays the
    // 8-bit original.
    if (SHAPE_depth(shape->type) == 8 && !(shape->type & SHAPE_PACKED) && (c.depth == 15 || c.depth == 16)) {
      // Through a 16-bit palette from the shape's table.
      uint32_t buf[256] = {};
      const uint32_t *pal = getclutptr(shape, buf);
      if (c.type == SHAPE_TYPE_4444)
        CONV_8888to4444(CONV_shared, pal, 256);
      else if (c.depth == 15)
        CONV_8888to1555(CONV_shared, pal, 256);
      else
        CONV_8888to565(CONV_shared, pal, 256);
      copier = kind == Stretch::Keyed ? ScaleRow_palette16Keyed : ScaleRow_palette16;
    } else {
      temp.reset(SHAPE_converttype(shape, c.type, 0, kind == Stretch::Keyed));
      if (!temp)
        return;
      src = temp.get();
    }
  }
  if ((kind == Stretch::Remap || kind == Stretch::KeyRemap) && (SHAPE_depth(shape->type) != 8 || c.depth != 8))
    return; // remapped stretches take 8-bit shapes into 8-bit windows
  if (src->type & SHAPE_PACKED)
    return;
  const int aw = width < 0 ? -width : width, ah = height < 0 ? -height : height;
  if (!(x < c.clipr && y < c.clipb && c.clipl < x + aw && c.clipt < y + ah))
    return;
  // Source step per target pixel: 32 columns stretched to 64 give 32768, half a pixel. A negative
  // size gives a negative step. The 64-bit product keeps larger shapes from overflowing.
  const int32_t sx = int32_t(int64_t(src->width) * 65536 / width), sy = int32_t(int64_t(src->height) * 65536 / height);
  // Starts half a step in, at the middle of the first target row. Mirrored from 32 rows to -64, v
  // is -16384 + 2097152, or 31.75 rows, so the last source row comes first.
  int64_t v = sy / 2 + (height < 0 ? int64_t(src->height) * 65536 : 0);
  int64_t u = sx / 2 + (width < 0 ? int64_t(src->width) * 65536 : 0);
  int w = aw, h = ah;
  if (y < c.clipt) {
    // Rows cut off at the top still use up source: 10 of them at a step of 32768 move v on by 5
    // rows.
    v += int64_t(c.clipt - y) * sy;
    h -= c.clipt - y;
    y = c.clipt;
  }
  if (x < c.clipl) {
    u += int64_t(c.clipl - x) * sx;
    w -= c.clipl - x;
    x = c.clipl;
  }
  const int len = w < c.clipr - x ? w : c.clipr - x;
  const int rows = h < c.clipb - y ? h : c.clipb - y;
  if (len <= 0 || rows <= 0)
    return;
  // The table is built in pairs, so an odd len may write one entry more; the spare ones take it.
  std::vector<int32_t> table(size_t(len) + 2);
  // Zero v and stride leave plain column numbers: a step of 32768 gives 0, 0, 1, 1. The row comes
  // in through the copier's source offset.
  ScaleRow_buildTable(table.data(), int32_t(u), 0, sx, 0, 0, len);
  ScaleRow_setSource(SHAPE_pixels(src), table.data());
  const int64_t srow = SHAPE_rowbytes(src);
  int64_t dst = WINDOW_pixeloffset(x, y);
  for (int r = 0; r < rows; r++) {
    const int64_t sr = v >> 16;
    // At extreme sizes the step truncates to 0, and a mirrored start then lies one row past the
    // end; such rows are skipped while dst and v move on.
    if (sr >= 0 && sr < src->height)
      copier(dst, sr * srow, len);
    dst += c.pitch;
    v += sy;
  }
}

// The hot spot scaled to the drawn size (16.16, rounded on the bit below).
int hot_offset(int size, int shapesize, int hot)
{
  if (!shapesize)
    return 0;
  // Hot spot 8 of a 32-wide shape drawn 64 wide lands at 16; drawn -64 wide it lands at 2 x (32 -
  // 8) = 48.
  const int64_t s = int64_t(size) * 65536 / shapesize;
  // Mirrored, the hot spot counts from the other edge.
  const int64_t m = s >= 0 ? s * hot : -s * (shapesize - hot);
  return int((m + 0x8000) >> 16);
}

void stretch_hot(Shape *s, int x, int y, int w, int h, Stretch k)
{
  if (!s)
    return;
  stretch_core(s, x - hot_offset(w, s->width, s->hotx), y - hot_offset(h, s->height, s->hoty), w, h, k);
}

} // namespace

void SHAPE_draw(Shape *s, int x, int y)
{
  if (!s)
    return;
  if (driver_page()) {
    BLIT_drawtiles(s, x, y, 0);
    return;
  }
  movdfl(s, x, y, &DRAW_OPS);
}
void SHAPE_drawhot(Shape *s, int x, int y) { SHAPE_draw(s, x - s->hotx, y - s->hoty); }
void SHAPE_drawplaced(Shape *s) { SHAPE_draw(s, placed_x(s), placed_y(s)); }

void SHAPE_drawkeyed(Shape *s, int x, int y)
{
  if (s)
    keyed_blit(s, x, y);
}
void SHAPE_drawkeyedhot(Shape *s, int x, int y) { SHAPE_drawkeyed(s, x - s->hotx, y - s->hoty); }
void SHAPE_drawkeyedplaced(Shape *s) { SHAPE_drawkeyed(s, placed_x(s), placed_y(s)); }

void SHAPE_drawremap(Shape *s, int x, int y)
{
  if (!s)
    return;
  KeyEntry key(s);
  movdfl(s, x, y, &REMAP_OPS);
}
void SHAPE_drawremaphot(Shape *s, int x, int y) { SHAPE_drawremap(s, x - s->hotx, y - s->hoty); }
void SHAPE_drawremapplaced(Shape *s) { SHAPE_drawremap(s, placed_x(s), placed_y(s)); }

void SHAPE_stretchxy(Shape *s, int x, int y, int w, int h) { stretch_core(s, x, y, w, h, Stretch::Plain); }
void SHAPE_stretchhot(Shape *s, int x, int y, int w, int h) { stretch_hot(s, x, y, w, h, Stretch::Plain); }
// Takes x and y from the placement word, so s must not be null even though stretch_core tests it.
void SHAPE_stretch(Shape *s, int w, int h) { stretch_core(s, placed_x(s), placed_y(s), w, h, Stretch::Plain); }
void SHAPE_stretchkeyed(Shape *s, int x, int y, int w, int h) { stretch_core(s, x, y, w, h, Stretch::Keyed); }
void SHAPE_stretchkeyedhot(Shape *s, int x, int y, int w, int h) { stretch_hot(s, x, y, w, h, Stretch::Keyed); }
void SHAPE_stretchkeyedplaced(Shape *s, int w, int h) { stretch_core(s, placed_x(s), placed_y(s), w, h, Stretch::Keyed); }
void SHAPE_stretchremap(Shape *s, int x, int y, int w, int h) { stretch_core(s, x, y, w, h, Stretch::Remap); }
void SHAPE_stretchremaphot(Shape *s, int x, int y, int w, int h) { stretch_hot(s, x, y, w, h, Stretch::Remap); }
void SHAPE_stretchremapplaced(Shape *s, int w, int h) { stretch_core(s, placed_x(s), placed_y(s), w, h, Stretch::Remap); }
void SHAPE_stretchkeyremap(Shape *s, int x, int y, int w, int h) { stretch_core(s, x, y, w, h, Stretch::KeyRemap); }
void SHAPE_stretchkeyremaphot(Shape *s, int x, int y, int w, int h) { stretch_hot(s, x, y, w, h, Stretch::KeyRemap); }
void SHAPE_stretchkeyremapplaced(Shape *s, int w, int h)
{
  stretch_core(s, placed_x(s), placed_y(s), w, h, Stretch::KeyRemap);
}

// From here on the size-first forms just reorder their arguments, so a change to a stretch belongs
// in the functions they call.
void SHAPE_sizestretchxy(int w, int h, Shape *s, int x, int y) { SHAPE_stretchxy(s, x, y, w, h); }
void SHAPE_sizestretchhot(int w, int h, Shape *s, int x, int y) { SHAPE_stretchhot(s, x, y, w, h); }
void SHAPE_sizestretch(int w, int h, Shape *s) { SHAPE_stretch(s, w, h); }
void SHAPE_sizestretchkeyed(int w, int h, Shape *s, int x, int y) { SHAPE_stretchkeyed(s, x, y, w, h); }
void SHAPE_sizestretchkeyedhot(int w, int h, Shape *s, int x, int y) { SHAPE_stretchkeyedhot(s, x, y, w, h); }
void SHAPE_sizestretchkeyedplaced(int w, int h, Shape *s) { SHAPE_stretchkeyedplaced(s, w, h); }
void SHAPE_sizestretchremap(int w, int h, Shape *s, int x, int y) { SHAPE_stretchremap(s, x, y, w, h); }
void SHAPE_sizestretchremaphot(int w, int h, Shape *s, int x, int y) { SHAPE_stretchremaphot(s, x, y, w, h); }
void SHAPE_sizestretchremapplaced(int w, int h, Shape *s) { SHAPE_stretchremapplaced(s, w, h); }
void SHAPE_sizestretchkeyremap(int w, int h, Shape *s, int x, int y) { SHAPE_stretchkeyremap(s, x, y, w, h); }
void SHAPE_sizestretchkeyremaphot(int w, int h, Shape *s, int x, int y) { SHAPE_stretchkeyremaphot(s, x, y, w, h); }
void SHAPE_sizestretchkeyremapplaced(int w, int h, Shape *s) { SHAPE_stretchkeyremapplaced(s, w, h); }

void BLIT_reset()
{
  if (tiles) {
    // work goes first, as its pointer lives in the struct freed next; the textures are left alone.
    MEM_free(tiles->work);
    MEM_free(tiles);
  }
  tiles = nullptr;
}

// The keyed row writers: 16- and 24-bit 0 and 32-bit alpha 0 skipped.
void BLIT_keyed16(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  // Steps in bytes and joins them with OR, which is 0 just for an all-zero pixel and asks no
  // alignment of either row.
  for (int i = 0; i < 2 * n; i += 2)
    if (s[i] | s[i + 1]) {
      d[i] = s[i];
      d[i + 1] = s[i + 1];
    }
}
void BLIT_keyed24(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < 3 * n; i += 3)
    if (s[i] | s[i + 1] | s[i + 2])
      std::memcpy(d + i, s + i, 3);
}
void BLIT_keyed32(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  // Byte 3 is the alpha of a pixel stored blue first; colour bits under alpha 0 do not count.
  for (int i = 0; i < 4 * n; i += 4)
    if (s[i + 3])
      std::memcpy(d + i, s + i, 4);
}
