// The front end's font drivers over the rasterizer.
#include "pc/source/fe/rastfont.h"

#include "drivers/ploxen_abi.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/fe/shpblit.h"
#include "pc/source/fe/softfont.h"

#include <cstring>

namespace {

// Turns pictures of 4-bit glyph coverage into textures and draws text as quads in the shared text
// colour. A page is created, filled and selected, in that order, before a draw; both draw
// functions work on the page held in current and do nothing while it is null. They rewrite the
// caller's vertices in place, so a vertex array serves for one draw. The two driver tables at the
// end share the page functions and differ in the draw function alone.
RastfontPage *current = nullptr;

bool format_supported(uint32_t f)
{
  // A driver without the query, or one that reports no format table, counts as not taking the
  // format; page creation then falls back to ARGB 8888.
  const PloxenAbout *a = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
  return a && a->formatcaps && f <= a->nformats && a->formatcaps[f];
}

void store_texel(uint8_t *p, int type, uint32_t c)
{
  uint16_t v;
  switch (type) {
  case SHAPE_TYPE_4444:
    // Keeps the top four bits of each channel: coverage 7 arrives as 0x77FFFFFF and is stored as
    // 0x7FFF.
    v = uint16_t((c >> 28) << 12 | (c >> 20 & 15) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15));
    std::memcpy(p, &v, 2);
    break;
  case SHAPE_TYPE_1555:
    v = uint16_t(SHPBLIT_ARGBto1555(c));
    std::memcpy(p, &v, 2);
    break;
  case SHAPE_TYPE_565:
    v = uint16_t(SHPBLIT_ARGBto565(c));
    std::memcpy(p, &v, 2);
    break;
  default: std::memcpy(p, &c, 4); break;
  }
}

void select_slot(void *page) { RASTFONTselectPage(page); }

} // namespace

int RASTFONTpageSize(int width, int height)
{
  const int side = width > height ? width : height;
  // Doubles from 32 until the longer side fits: 100 by 40 gives 128. A side above 256 still gives
  // 256, and filling the page then leaves out the columns and rows beyond it.
  int size = 32;
  while (size < side && size < 256)
    size *= 2;
  return size;
}

void *RASTFONTcreatePage(int width, int height)
{
  auto *p = static_cast<RastfontPage *>(RASTFONTalloc(int32_t(sizeof(RastfontPage))));
  if (!p)
    return nullptr;
  std::memset(p, 0, sizeof *p);
  p->width = width;
  p->height = height;
  p->size = RASTFONTpageSize(width, height);
  p->format = format_supported(PLOXEN_TEXTURE_ARGB_4444) ? PLOXEN_TEXTURE_ARGB_4444 : PLOXEN_TEXTURE_ARGB_8888;
  p->texture = DTEX_create(p->size, p->size, p->format, 0, 0, "FONT_DTEX");
  return p;
}

int RASTFONTupdatePage(void *page, const uint8_t *image, const uint32_t *)
{
  auto *p = static_cast<RastfontPage *>(page);
  if (!p || !p->texture || !p->texture->image || !image)
    return 1;
  Shape *img = p->texture->image;
  const int type = img->type;
  const int texel = type == SHAPE_TYPE_8888 ? 4 : 2;
  uint8_t *pixels = SHAPE_pixels(img);
  const int side = img->width < p->size ? img->width : p->size;
  std::memset(pixels, 0xFF, size_t(side) * size_t(img->height < p->size ? img->height : p->size) * texel);
  // Holding the rows to side - 1 leaves row side - 1 with the 0xFF fill from above, whatever the
  // picture's height.
  const int rows = p->height < side - 1 ? p->height : side - 1;
  const int cols = p->width < side ? p->width : side;
  const int rowbytes = p->width / 2;
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < cols; x++) {
      const uint8_t b = image[y * rowbytes + x / 2];
      // Two pixels share a byte, the left one in the high nibble. Multiplying by 0x11 spreads
      // 0..15 over 0..255: 7 becomes 119 and 15 becomes 255.
      const uint32_t c = x & 1 ? b & 15u : uint32_t(b >> 4);
      store_texel(pixels + (int64_t(y) * side + x) * texel, type, (c * 0x11) << 24 | 0xFFFFFF);
    }
  DTEX_invalidate(p->texture);
  return 1;
}

void RASTFONTdestroyPage(void *page)
{
  auto *p = static_cast<RastfontPage *>(page);
  if (!p)
    return;
  // A later draw would otherwise read the freed page through current.
  if (current == p)
    current = nullptr;
  if (p->texture)
    DTEX_destroy(p->texture);
  RASTFONTfree(p);
}

int RASTFONTselectPage(void *page)
{
  current = static_cast<RastfontPage *>(page);
  T3D_setTexture(current ? reinterpret_cast<uintptr_t>(current->texture) : 0);
  return 1;
}

int RASTFONTdrawClipped(int quads, PloxenVertex *v, const uint32_t *)
{
  if (!current)
    return 1;
  T3D_setRenderState13(0);
  T3D_setRenderState2(0);
  T3D_setBlendMode(2);
  T3D_setRenderState56(0);
  T3D_setRenderState7(1);
  // On a 64-texel side, u = 10 becomes 10/64 + 0.5/64 = 0.1640625, the centre of texel 10.
  const float k = 1.0f / float(current->size), half = 0.5f / float(current->size);
  for (int q = 0; q < quads; q++, v += 4) {
    for (int i = 0; i < 4; i++) {
      v[i].u = v[i].u * k + half;
      v[i].v = v[i].v * k + half;
      v[i].colour = SOFTFONT_colour;
    }
    CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
  }
  return 1;
}

int RASTFONTdrawMesh(int quads, PloxenVertex *v, const uint32_t *flags)
{
  if (!current)
    return 1;
  T3D_setRenderState13(0);
  T3D_setRenderState2(0);
  T3D_setRenderState7(1);
  // No half-texel offset here: on a 64-texel side, u = 10 becomes 0.15625, the edge of texel 10.
  const float k = 1.0f / float(current->size);
  for (int i = 0; i < 4 * quads; i++) {
    v[i].u *= k;
    v[i].v *= k;
    v[i].colour = SOFTFONT_colour;
  }
  if (PLOXEN_entries.drawquadmesh)
    PLOXEN_entries.drawquadmesh(quads, v, flags);
  return 1;
}

void *RASTFONTalloc(int32_t bytes) { return MEM_alloc("PLOXENFONT", bytes, 0); }
void RASTFONTfree(void *block)
{
  if (block)
    MEM_free(block);
}

const FontDriverOps RASTFONT_centredDriver = {RASTFONTcreatePage, RASTFONTupdatePage, RASTFONTdestroyPage, select_slot,
                                              RASTFONTdrawClipped, RASTFONTalloc,      RASTFONTfree};
const FontDriverOps RASTFONT_meshDriver = {RASTFONTcreatePage, RASTFONTupdatePage, RASTFONTdestroyPage, select_slot,
                                           RASTFONTdrawMesh,   RASTFONTalloc,      RASTFONTfree};
