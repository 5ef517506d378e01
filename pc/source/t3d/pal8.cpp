// The 8-bit game palette, shade table and weather tint.
#include "pc/source/t3d/pal8.h"

#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/wu.h"

#include <cstring>

namespace {

// Starts empty in Pal8_init, takes fixed colours from index 0 upwards, and is completed by
// Pal8_build, which sets built. Until then searches for opaque colours answer index 0 and the
// driver calls do nothing.
GamePalette pal;
// Holds the result of Pal8_shapeRemap, so each successful call overwrites the table handed out by
// the one before.
uint8_t remapWork[256];
int tint = 0;
bool inverseBuilt = false;

} // namespace

int Pal8_inUse() { return T3D_isSoftware() && T3D_textureDepth() == 8; }

void Pal8_init()
{
  pal = GamePalette{};
  if (Pal8_inUse())
    Wu_begin();
}

void Pal8_close()
{
  // Only the inverse table is released here. The colours and the built flag stay until Pal8_init,
  // so lookups still work by the slower search.
  if (pal.built && inverseBuilt) {
    PALETTE_freeinverse();
    inverseBuilt = false;
  }
}

int Pal8_isBuilt() { return pal.built; }
const GamePalette &Pal8_palette() { return pal; }

int Pal8_addColours(int n, const uint32_t *colours)
{
  // The returned index is where the caller's colours begin. With 250 entries reserved and 10
  // offered, 6 are copied, the last 4 are dropped and 250 is returned.
  const int first = pal.reserved;
  if (n > 256 - pal.reserved)
    n = 256 - pal.reserved;
  for (int i = 0; i < n; i++)
    pal.colours[pal.reserved + i] = colours[i];
  if (n > 0)
    pal.reserved += n;
  return first;
}

void Pal8_addShapeColours(Shape *s, int weight)
{
  if (pal.built || !Pal8_inUse() || !s)
    return;
  const int type = s->type;
  if (type != SHAPE_TYPE_8BIT && type != SHAPE_TYPE_4BIT)
    return;
  Shape *clut = SHAPE_clut(s);
  if (!clut)
    return;
  const int eb = SHAPE_clutentrybytes(clut->type);
  if (eb != 3 && eb != 4)
    return;
  uint32_t counts[256] = {};
  const uint8_t *px = SHAPE_pixels(s);
  if (type == SHAPE_TYPE_8BIT) {
    const long n = long(s->width) * s->height;
    for (long i = 0; i < n; i++)
      counts[px[i]]++;
  } else {
    const long n = long(s->width) * s->height / 2;
    for (long i = 0; i < n; i++) {
      counts[px[i] & 15]++;
      counts[px[i] >> 4]++;
    }
  }
  const int entries = clut->width < 256 ? clut->width : 256;
  const uint8_t *c = SHAPE_pixels(clut);
  for (int k = 0; k < entries; k++) {
    if (!counts[k])
      continue;
    const uint8_t *e = c + k * eb;
    // Three-byte entries are stored red first, four-byte entries blue first.
    const int r = eb == 3 ? e[0] : e[2], g = e[1], b = eb == 3 ? e[2] : e[0];
    Wu_addColour(r, g, b, int(counts[k]) * weight);
  }
}

void Pal8_addBankColours(const ShapeBank *bank)
{
  const int n = SHAPE_bankcount(bank);
  for (int i = 0; i < n; i++) {
    char name[8];
    SHAPE_bankname(bank, i, name);
    Pal8_addShapeColours(SHAPE_bankfind(bank, name), 1);
  }
}

void Pal8_build()
{
  if (pal.built)
    return;
  // The four interface banks are added here once the front end writes them.
  if (!Pal8_inUse())
    return;
  // With every entry reserved nothing is quantised, but the histogram is
  // still released.
  const int n = 254 - pal.reserved;
  Wu_quantise(n, pal.colours + pal.reserved);
  pal.colours[254] = pal.colours[255] = 0xFF000000u;
  // built must be set before the search for black, which otherwise answers 0 without looking. If
  // black is found at 37, colour 0 moves to 37 and index 0 becomes pure black. The move has to
  // precede Pal8_activate and the shade table, since both work from the final order.
  pal.built = 1;
  const int black = Pal8_nearestIndex(0xFF000000u);
  pal.colours[black] = pal.colours[0];
  pal.colours[0] = 0xFF000000u;
  Pal8_activate();
  Pal8_buildShadeTable(0.5f, 0, pal.shade);
  SHAPE_setblendtable(pal.shade);
}

void Pal8_activate()
{
  if (!pal.built)
    return;
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(pal.colours));
  PALETTE_set32(0, 256, pal.colours);
  inverseBuilt = PALETTE_buildinverse() != 0;
}

void Pal8_copyPalette(uint32_t *out)
{
  if (pal.built)
    std::memcpy(out, pal.colours, sizeof pal.colours);
}

uint32_t Pal8_getColour(int index) { return pal.colours[index & 255]; }

int Pal8_nearestIndex(uint32_t c)
{
  // Alpha picks the class first: below 0x40 is transparent, 0x40 to 0xBF translucent, and from
  // 0xC0 the colour is matched as opaque. The two special answers do not need a built palette.
  const uint32_t a = c >> 24;
  if (a < 0x40)
    return PAL8_TRANSPARENT;
  if (a < 0xC0)
    return PAL8_TRANSLUCENT;
  if (!pal.built)
    return 0;
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  // The table is indexed by the top five bits of each channel: red 255, green 128, blue 8 gives
  // 31, 16 and 1, entry 32257. Colours that differ only in the low three bits share an answer.
  if (inverseBuilt && PALETTE_inverse)
    return PALETTE_inverse[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
  int best = 0, bestd = 999999;
  // Entries 254 and 255 are codes, not colours, so the search stops before them. On a tie the
  // lower index wins.
  for (int i = 0; i < 254; i++) {
    const int dr = r - int(pal.colours[i] >> 16 & 255), dg = g - int(pal.colours[i] >> 8 & 255),
              db = b - int(pal.colours[i] & 255);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestd) {
      bestd = d;
      best = i;
    }
  }
  return best;
}

const uint8_t *Pal8_getInverseTable() { return inverseBuilt ? PALETTE_inverse : nullptr; }
const uint8_t *Pal8_getShadeTable() { return pal.shade; }

void Pal8_remapPalette(const uint8_t *colours, int eb, uint8_t *out)
{
  for (int i = 0; i < 256; i++) {
    const uint8_t *e = colours + i * eb;
    uint32_t c;
    if (eb == 3)
      c = 0xFF000000u | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    else
      c = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
    out[i] = uint8_t(Pal8_nearestIndex(c));
  }
  // The special codes map to themselves whatever colour the table has there, so transparent and
  // translucent pixels stay so.
  out[254] = 254;
  out[255] = 255;
}

const uint8_t *Pal8_shapeRemap(Shape *s)
{
  if (!Pal8_inUse() || !s)
    return nullptr;
  Shape *clut = s;
  if (s->type == SHAPE_TYPE_4BIT || s->type == SHAPE_TYPE_8BIT)
    clut = SHAPE_clut(s);
  if (!clut || (clut->type != '$' && clut->type != '*'))
    return nullptr;
  const int eb = clut->type == '$' ? 3 : 4;
  // A table shorter than 256 entries is read as far as it goes; the rest stays black.
  uint8_t table[256 * 4] = {};
  const int entries = clut->width < 256 ? clut->width : 256;
  std::memcpy(table, SHAPE_pixels(clut), size_t(entries > 0 ? entries : 0) * size_t(eb));
  // Missing four-byte entries need full alpha; with zero they would map to the transparent index
  // instead of black.
  if (eb == 4)
    for (int i = entries; i < 256; i++)
      table[i * 4 + 3] = 0xFF;
  Pal8_remapPalette(table, eb, remapWork);
  return remapWork;
}

void Pal8_buildShadeTable(float factor, float cap, uint8_t *out)
{
  for (int i = 0; i < 256; i++) {
    const uint32_t c = pal.colours[i];
    int h, s, v;
    Colour_rgbToHsv(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255), &h, &s, &v);
    // Only brightness changes, and only above the cap. With factor 0.5 and cap 0, 200 becomes 100;
    // with cap 0.25 the limit is 64, so 50 stays and 200 ends at 64.
    const int cc = int(cap * 256);
    if (v > cc) {
      v = int(float(v) * factor);
      if (cc && v > cc)
        v = cc;
      if (v > 255)
        v = 255;
    }
    int r, g, b;
    Colour_hsvToRgb(h, s, v, &r, &g, &b);
    out[i] = uint8_t(Pal8_nearestIndex(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)));
  }
}

void Pal8_setShadeTable(const uint8_t *table)
{
  if (!pal.built || !PLOXEN_entries.setstate)
    return;
  PLOXEN_entries.setstate(PLOXEN_STATE_SHADETABLE, reinterpret_cast<intptr_t>(table ? table : pal.shade));
  PLOXEN_entries.setstate(PLOXEN_STATE_INDEXTABLE, 2);
  T3D_setTexture(0);
}

void Pal8_clearShade()
{
  if (pal.built && PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_INDEXTABLE, 0);
}

void Colour_rgbToHsv(int r, int g, int b, int *h, int *s, int *v)
{
  const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  *v = mx;
  if (mx > mn) {
    *s = (mx - mn) * 255 / mx;
    // Hue fills 0..255 with red at 0, green at 85 and blue at 170. Red 255, green 0, blue 128
    // gives -21, which the mask wraps to 235.
    const int d = (mx - mn) * 6;
    int hh;
    if (r == mx)
      hh = (g - b) * 255 / d;
    else if (g == mx)
      hh = (b - r) * 255 / d + 85;
    else
      hh = (r - g) * 255 / d + 170;
    *h = hh & 255;
  } else {
    *h = 0;
    *s = 0;
  }
}

void Colour_hsvToRgb(int h, int s, int v, int *r, int *g, int *b)
{
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  // The hue circle is cut into six sectors, f being the position within one. Hue 85 gives 510, so
  // sector 1 and f 254; at full saturation and value that returns (1, 255, 0), green but for
  // rounding.
  const int h6 = h * 6, sector = h6 >> 8, f = h6 & 255;
  const int p = v * (255 - s) >> 8;
  const int q = v * (255 - (s * f >> 8)) >> 8;
  const int t = v * (255 - (s * (255 - f) >> 8)) >> 8;
  switch (sector) {
  case 0: *r = v, *g = t, *b = p; break;
  case 1: *r = q, *g = v, *b = p; break;
  case 2: *r = p, *g = v, *b = t; break;
  case 3: *r = p, *g = q, *b = v; break;
  case 4: *r = t, *g = p, *b = v; break;
  case 5: *r = v, *g = p, *b = q; break;
  default: *r = *g = *b = 0; break;
  }
}

void Tint_select() { tint = 0; }
int Tint_get() { return tint; }
uint32_t Tint_apply(uint32_t argb) { return argb; }
void Tint_applyFloat(float *, float *, float *) {}

const uint8_t *Pal8_getTable() { return Pal8_getShadeTable(); }
uint32_t Pal8_getRemap(int index) { return Pal8_getColour(index); }
