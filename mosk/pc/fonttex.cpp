// The texture font driver.
#include "mosk/pc/fonttex.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps each glyph picture in one square dynamic texture and draws text from it as textured quads.
// A page is created, filled by an update, selected and then drawn; draw takes no page argument and
// works on the one held in g_selected. Update and selection compare generation counters first, so
// a page whose texture went with a reset gets a new one. At 8 bits or less, an update also builds
// the blend table that draw lends to the driver.
constexpr const char *kHeap = "FONT_dtexfalloc";
FontTexPage *g_selected;

void *texalloc(int32_t bytes) { return bytes > 0 ? MEM_alloc(kHeap, bytes, MEM_defaultflags) : nullptr; }
void texfree(void *block)
{
  if (block)
    MEM_free(block);
}

DynTexture *maketexture(FontTexPage *p)
{
  p->generation = DTEX_generation();
  p->texture = DTEX_create(p->size, p->size, p->reqtype, 4, 0, "FONT");
  return p->texture;
}

// All dynamic textures were reset since the texture was made: make a new one
// of the same size and kind.
void checkgeneration(FontTexPage *p)
{
  if (p->generation != DTEX_generation())
    maketexture(p);
}

intptr_t getstate(int state) { return PLOXEN_entries.getstate ? PLOXEN_entries.getstate(state) : 0; }
int setstate(int state, intptr_t value) { return PLOXEN_entries.setstate ? PLOXEN_entries.setstate(state, value) : 0; }

// Row j, entry i: the palette index of glyph level j laid over palette colour i.
void fillblend(FontTexPage *p, const uint32_t *ramp)
{
  for (int j = 0; j < 16; ++j) {
    const uint32_t c = ramp[j], a = c >> 24;
    uint32_t pm[3];
    for (int s = 0; s < 3; ++s)
      pm[s] = (((c >> (8 * s)) & 0xFF) * a + 128) / 255;
    uint8_t *row = p->blend + j * 256;
    for (int i = 0; i < 256; ++i) {
      // With zero alpha the index maps to itself, so the background stays exact even if two
      // palette entries share a colour.
      if (a == 0) {
        row[i] = uint8_t(i);
        continue;
      }
      // The table reflects the palette as it stands during this call; only another update rebuilds
      // it.
      const uint32_t pal = PALETTE_library[i];
      uint32_t out = a << 24;
      // For a level channel of 200 with alpha 128, pm is 100; over a palette channel of 100 the
      // rest adds 127 * 100 / 255 = 49, giving 149.
      for (int s = 0; s < 3; ++s)
        out |= std::min<uint32_t>(255, pm[s] + (255 - a) * ((pal >> (8 * s)) & 0xFF) / 255) << (8 * s);
      row[i] = uint8_t(WINDOW_rgbtopixel(out));
    }
    p->rows[j] = row;
  }
}

void *createpage(int width, int height)
{
  auto *p = static_cast<FontTexPage *>(texalloc(int32_t(sizeof(FontTexPage))));
  if (!p)
    return nullptr;
  // The zeroed blend pointer is what makes the first 8-bit update allocate the table.
  std::memset(p, 0, sizeof *p);
  p->width = width;
  p->height = height;
  p->reqtype = 1;
  p->size = FONT_dtexpagesize(width, height);
  if (!maketexture(p)) {
    texfree(p);
    return nullptr;
  }
  return p;
}

int tupdate(void *page, const uint8_t *pixels, const uint32_t *ramp)
{
  auto *p = static_cast<FontTexPage *>(page);
  checkgeneration(p);
  // Two pixels share a byte, so a texture row takes half its side in bytes.
  const int half = p->size / 2;
  auto *buffer = static_cast<uint8_t *>(texalloc(half * p->size));
  if (!buffer)
    return 0;
  std::memset(buffer, 0, size_t(half) * size_t(p->size));
  const int rows = std::min(p->height, p->size), bytes = std::min(p->width, p->size) / 2;
  // Source rows are padded to whole bytes: a width of 7 gives a stride of 4.
  const int stride = (p->width + 1) / 2;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < bytes; ++x) {
      const uint8_t b = pixels[y * stride + x];
      buffer[y * half + x] = uint8_t(b << 4 | b >> 4); // 4-bit textures keep the left pixel low
    }
  DTEX_update(p->texture, buffer, ramp);
  texfree(buffer);
  if (GRAPH_settings.bits > 8)
    return 1;
  const intptr_t saved = getstate(PLOXEN_STATE_INDEXTABLE);
  // The table is filled under the same index-table state that draw sets; if the driver refuses it,
  // no table is built.
  if (setstate(PLOXEN_STATE_INDEXTABLE, 4)) {
    if (!p->blend)
      p->blend = static_cast<uint8_t *>(texalloc(16 * 256));
    if (p->blend)
      fillblend(p, ramp);
    setstate(PLOXEN_STATE_INDEXTABLE, saved);
  }
  return 1;
}

void destroypage(void *page)
{
  auto *p = static_cast<FontTexPage *>(page);
  if (!p)
    return;
  // A texture of an older generation already went with the reset, so only a current one is
  // destroyed.
  if (p->generation == DTEX_generation())
    DTEX_destroy(p->texture);
  if (g_selected == p)
    g_selected = nullptr;
  texfree(p->blend);
  texfree(p);
}

void selectpage(void *page)
{
  auto *p = static_cast<FontTexPage *>(page);
  g_selected = p;
  if (!p)
    return;
  checkgeneration(p);
  DTEX_select(reinterpret_cast<uintptr_t>(p->texture));
}

int draw(int quads, PloxenVertex *v, const uint32_t *indices)
{
  FontTexPage *p = g_selected;
  if (!p || quads <= 0)
    return 1;
  const float k = 1.0f / float(p->size);
  // Texel coordinates are scaled in the caller's own vertices, so 64 on a 128 texture becomes 0.5;
  // a second draw needs fresh coordinates.
  for (int i = 0; i < quads * 4; ++i) {
    v[i].u *= k;
    v[i].v *= k;
  }
  const bool blend = GRAPH_settings.bits <= 8 && p->blend;
  intptr_t table = 0, rows = 0;
  if (blend) {
    table = getstate(PLOXEN_STATE_INDEXTABLE);
    rows = getstate(PLOXEN_STATE_BLENDTABLE);
    setstate(PLOXEN_STATE_INDEXTABLE, 4);
    // The driver gets a pointer into the page itself, which must stay alive until the old states
    // are put back.
    setstate(PLOXEN_STATE_BLENDTABLE, reinterpret_cast<intptr_t>(p->rows));
  }
  if (PLOXEN_entries.drawquadmesh)
    PLOXEN_entries.drawquadmesh(quads, v, indices);
  if (blend) {
    setstate(PLOXEN_STATE_INDEXTABLE, table);
    setstate(PLOXEN_STATE_BLENDTABLE, rows);
  }
  return 1;
}

} // namespace

int FONT_dtexpagesize(int width, int height)
{
  const int side = std::max(width, height);
  // The built-in 120 x 91 picture gets 128; a side of 300 stops at 256, and the update clips the
  // rest.
  int size = 32;
  while (size < side && size < 256)
    size *= 2;
  return size;
}

const FontDriverOps FONT_dtexdriver = {createpage, tupdate, destroypage, selectpage, draw, texalloc, texfree};
