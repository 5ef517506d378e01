// Blended, tinted and faded shape draws.
#include "mosk/cmn/convrow.h"
#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <cstring>

namespace {

// Lays shapes over the current window with blending, a tint key or a brightness level. Each draw
// picks one of three routes: driver tiles for a page without accessible pixels, a palette writer
// for unpacked 8-bit shapes in 16-bit windows, or movdfl with a table of row writers. The fade
// table and the shape palettes are shared statics that must be filled before movdfl runs the rows
// that read them. Palette entries and driver settings changed for a draw are put back after it.
uint32_t ld32(const uint8_t *p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void st32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

uint8_t fade[256];
// No real level is -1, so the first build_fade always fills the table.
int fadelevel = -1;
uint32_t shape_pal32[256];  // the 8-bit shape's palette for the 8-into-16 writers
uint32_t shape_pal16a[256];

// The palettes are read into buffers of their own (the reader may hand
// back the table itself or the library palette).
void load16a(Shape *s)
{
  uint32_t buf[256] = {};
  std::memcpy(shape_pal16a, getclut16aptr(s, buf), sizeof shape_pal16a);
}
void load32(Shape *s)
{
  uint32_t buf[256] = {};
  std::memcpy(shape_pal32, getclutptr(s, buf), sizeof shape_pal32);
}

void build_fade(int level)
{
  if (level == fadelevel)
    return;
  // At level 128 a channel of 200 becomes 200 * 128 >> 8 = 100. Level 255 is not quite neutral:
  // 255 becomes 254.
  for (int i = 0; i < 256; i++)
    fade[i] = uint8_t((i * level) >> 8);
  fadelevel = level;
}

// Alpha is scaled along with the colours, which keeps the pixel premultiplied.
uint32_t faded(uint32_t c)
{
  return uint32_t(fade[c >> 24]) << 24 | uint32_t(fade[c >> 16 & 0xFF]) << 16 | uint32_t(fade[c >> 8 & 0xFF]) << 8 |
         fade[c & 0xFF];
}

// With a = 128, a red of 64 over 200 gives 64 + 200 * 127 / 256 = 163. The clamps stop a sum above
// 255 from running into the next channel. The top byte comes back 0, so callers that store alpha
// add it themselves.
uint32_t over(uint32_t c, uint32_t d, uint32_t a)
{
  const uint32_t k = 255 - a;
  const uint32_t r = (c >> 16 & 0xFF) + (d >> 16 & 0xFF) * k / 256, g = (c >> 8 & 0xFF) + (d >> 8 & 0xFF) * k / 256,
                 b = (c & 0xFF) + (d & 0xFF) * k / 256;
  return (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b);
}

// 8-bit window: through the palette colour of the pixel and back.
void blend8_pixel(uint8_t *d, uint32_t c, bool skipzero)
{
  const uint32_t a = c >> 24;
  if (skipzero && !a)
    return;
  const uint32_t dc = WINDOW_pixeltorgb(*d);
  uint32_t out = dc;
  if (!skipzero || dc >> 24)
    out = over(c, dc, a);
  *d = uint8_t(WINDOW_rgbtopixel(out | 0xFF000000u));
}

template <bool FADE> void rows8(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    const uint32_t c = FADE ? faded(ld32(s + 4 * i)) : ld32(s + 4 * i);
    blend8_pixel(d + i, c, !FADE);
  }
}

template <bool FADE> void rows15(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    PIXEL_blend8888to1555(d + 2 * i, FADE ? faded(ld32(s + 4 * i)) : ld32(s + 4 * i));
}

template <bool FADE> void rows16(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    PIXEL_blend8888to565(d + 2 * i, FADE ? faded(ld32(s + 4 * i)) : ld32(s + 4 * i));
}

template <bool FADE> void rows24(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    const uint32_t c = FADE ? faded(ld32(s + 4 * i)) : ld32(s + 4 * i);
    // Alpha 0 has to be skipped, not blended: over would still take 200 down to 200 * 255 / 256 =
    // 199.
    if (!FADE && !(c >> 24))
      continue;
    uint8_t *p = d + 3 * i;
    const uint32_t v = over(c, uint32_t(p[0] | p[1] << 8 | p[2] << 16), c >> 24);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  }
}

void blend32(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    const uint32_t c = ld32(s + 4 * i), a = c >> 24;
    if (!a)
      continue;
    const uint32_t dv = ld32(d + 4 * i), da = dv >> 24;
    // Nothing lies beneath a pixel of alpha 0, so the source goes in whole with its own alpha.
    if (!da) {
      st32(d + 4 * i, c);
      continue;
    }
    const uint32_t k = 255 - a;
    const uint32_t r = (c >> 16 & 0xFF) + ((dv >> 16 & 0xFF) * k >> 8), g = (c >> 8 & 0xFF) + ((dv >> 8 & 0xFF) * k >> 8),
                   b = (c & 0xFF) + ((dv & 0xFF) * k >> 8);
    // Coverage adds up: alpha 128 over 128 gives 255 - (127 * 127 >> 8) = 192, and an opaque
    // destination stays 255.
    const uint32_t na = 255 - ((255 - da) * k >> 8);
    st32(d + 4 * i, na << 24 | (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b));
  }
}

void fade32(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++) {
    const uint32_t c = faded(ld32(s + 4 * i));
    // over returns no alpha, so the result is made opaque here.
    st32(d + 4 * i, 0xFF000000u | over(c, ld32(d + 4 * i), c >> 24));
  }
}

// 8-bit shapes into 16-bit windows: each index's palette entry blended.
void blend8to565(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    PIXEL_blend565(d + 2 * i, shape_pal16a[s[i]]);
}
// SHAPE_drawbright has already faded the entries of shape_pal32, so no fade is applied per pixel.
void fade8to565(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    PIXEL_blend8888to565(d + 2 * i, shape_pal32[s[i]]);
}
void tint8to16(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    if (s[i] != 255) {
      d[2 * i] = uint8_t(shape_pal16a[s[i]]);
      d[2 * i + 1] = uint8_t(shape_pal16a[s[i]] >> 8);
    }
}

// The keyed copy of the tinted draw: no remap.
void tint8(void *dst, const void *src, int n)
{
  auto *d = static_cast<uint8_t *>(dst);
  const auto *s = static_cast<const uint8_t *>(src);
  for (int i = 0; i < n; i++)
    if (s[i] != 255)
      d[i] = s[i];
}

const RowOps BLEND_OPS = {rows8<false>, rows15<false>, rows16<false>, rows24<false>, blend32, nullptr, 3, 125};
const RowOps FADE_OPS = {rows8<true>, rows15<true>, rows16<true>, rows24<true>, fade32, nullptr, 3, 125};
// Source type 0 asks for rows in the window's own type, since these writers copy pixels unchanged.
const RowOps TINT_OPS = {tint8, BLIT_keyed16, BLIT_keyed16, BLIT_keyed24, BLIT_keyed32, nullptr, 0, 0};

bool driver_page()
{
  const Window &c = *WINDOW_current();
  return c.page != 0 && c.page != 255 && !c.pixels;
}

bool eight_into_16(const Shape *s)
{
  const Window &c = *WINDOW_current();
  return SHAPE_depth(s->type) == 8 && !(s->type & SHAPE_PACKED) && c.depth == 16;
}

// Sign-extends the low 12 bits: 0x7FF is 2047, 0x800 is -2048 and 0xFFF is -1.
int placed(uint32_t v) { return int(v & 0x800 ? (v & 0xFFF) - 0x1000 : v & 0xFFF); }

} // namespace

void SHAPE_drawblend(Shape *s, int x, int y)
{
  if (!s)
    return;
  if (driver_page()) {
    BLIT_drawtiles(s, x, y, 2);
    return;
  }
  if (eight_into_16(s)) {
    load16a(s);
    RowOps ops = BLEND_OPS;
    ops.override = blend8to565;
    // blend8to565 takes one-byte indices, so the source type of the ARGB writers no longer fits.
    ops.srctype = 123;
    movdfl(s, x, y, &ops);
    return;
  }
  movdfl(s, x, y, &BLEND_OPS);
}
// Reads the hot spot before SHAPE_drawblend can test for null, so s must be a real shape.
void SHAPE_drawblendhot(Shape *s, int x, int y) { SHAPE_drawblend(s, x - s->hotx, y - s->hoty); }
void SHAPE_drawblendplaced(Shape *s) { SHAPE_drawblend(s, placed(s->placement), placed(s->placement >> 16)); }

void SHAPE_drawtint(Shape *s, int x, int y)
{
  if (!s)
    return;
  const int key = SHAPE_depth(s->type) == 4 ? 0 : 255;
  const uint32_t saved = PALETTE_library[key];
  // While the entry is 0, key pixels converted through the library palette become 0, which the
  // keyed writers leave out.
  PALETTE_library[key] = 0;
  if (driver_page()) {
    auto &e = PLOXEN_entries;
    const intptr_t constant = e.getstate ? e.getstate(PLOXEN_STATE_CONSTCOLOUR) : 0;
    if (e.setstate)
      e.setstate(PLOXEN_STATE_CONSTCOLOUR, intptr_t(saved));
    BLIT_drawtiles(s, x, y, 1);
    if (e.setstate)
      e.setstate(PLOXEN_STATE_CONSTCOLOUR, constant);
  } else if (eight_into_16(s)) {
    load16a(s);
    RowOps ops = TINT_OPS;
    ops.override = tint8to16;
    movdfl(s, x, y, &ops);
  } else {
    movdfl(s, x, y, &TINT_OPS);
  }
  PALETTE_library[key] = saved;
}
void SHAPE_drawtinthot(Shape *s, int x, int y) { SHAPE_drawtint(s, x - s->hotx, y - s->hoty); }
void SHAPE_drawtintplaced(Shape *s) { SHAPE_drawtint(s, placed(s->placement), placed(s->placement >> 16)); }

void SHAPE_drawbright(Shape *s, int x, int y, int level)
{
  if (!s)
    return;
  level = level < 0 ? 0 : level > 255 ? 255 : level;
  if (driver_page()) {
    const uint32_t saved = CHOP_colour;
    // Level 128 gives 0x80FFFFFF: white corners whose alpha carries the level.
    CHOP_colour = 0x00FFFFFFu | uint32_t(level) << 24;
    BLIT_drawtiles(s, x, y, 2);
    CHOP_colour = saved;
    return;
  }
  if (eight_into_16(s)) {
    load32(s);
    // Fading the 256 entries once replaces a fade per pixel; level 255 leaves the palette as read.
    if (level < 255) {
      build_fade(level);
      for (uint32_t &e : shape_pal32)
        e = faded(e);
    }
    RowOps ops = FADE_OPS;
    ops.override = fade8to565;
    ops.srctype = 123;
    movdfl(s, x, y, &ops);
    return;
  }
  // Has to precede movdfl, because the row writers of FADE_OPS read the table.
  build_fade(level);
  movdfl(s, x, y, &FADE_OPS);
}
void SHAPE_drawbrighthot(Shape *s, int x, int y, int level) { SHAPE_drawbright(s, x - s->hotx, y - s->hoty, level); }
void SHAPE_drawbrightplaced(Shape *s, int level)
{
  SHAPE_drawbright(s, placed(s->placement), placed(s->placement >> 16), level);
}
