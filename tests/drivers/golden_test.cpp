// Small scenes compared exactly with golden TGA images in golden/.
// TAVO2000_UPDATE_GOLDEN=1 writes the images instead of comparing them.
#include <cmath>
#include <functional>

#include "tests/drivers/raster_util.h"

namespace {

using rt::vtx;

// Size in pixels of the rectangle read back and compared for each scene. Scenes lay out their
// corners for it from the page's top-left corner, except scene_edges, which shifts by ox and oy.
// What a scene draws outside its rectangle has no effect on the comparison.
constexpr int GW = 64, GH = 48;

// Corners come by value so that scenes can pass vtx() results directly; the driver wants
// addresses, and these copies last until the call returns.
void quad(PloxenVertex a, PloxenVertex b, PloxenVertex c, PloxenVertex d) { PLXDRV_drawquad(&a, &b, &c, &d); }
void tri(PloxenVertex a, PloxenVertex b, PloxenVertex c) { PLXDRV_drawtri(&a, &b, &c); }

// The parity of the cell numbers picks the colour. With n 16 and cell 4, texel (5, 2) lies in cell
// (1, 0), sum 1, and is yellow; (5, 6) lies in cell (1, 1), sum 2, and is blue.
std::vector<uint16_t> checker565(int n, int cell) {
  std::vector<uint16_t> t(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      t[y * n + x] = ((x / cell + y / cell) & 1) ? 0xFFE0 /* yellow */ : 0x001F /* blue */;
  return t;
}

// A floor receding from the bottom of the rectangle (w 1) to its top (w 0.2).
void floor_quad(uint32_t colour = 0xFFFFFFFF, float reps = 4) {
  // The differing w values make the texture recede in perspective; with equal ones it would be
  // mapped affinely.
  const float wn = 1.0f, wf = 0.2f;
  quad(vtx(20, 2, colour, 0, 0, 0.9f, wf), vtx(44, 2, colour, reps, 0, 0.9f, wf),
       vtx(64, 46, colour, reps, reps, 0.1f, wn), vtx(0, 46, colour, 0, reps, 0.1f, wn));
}

void scene_gouraud_depth() {
  // The two triangles pass through each other, so neither drawing order nor one depth per triangle
  // gives the right picture. At (20, 20) the depths are about 0.45 and 0.53, at (20, 28) about
  // 0.49 and 0.40.
  tri(vtx(2, 2, 0xFFFF0000, 0, 0, 0.2f), vtx(62, 10, 0xFF00FF00, 0, 0, 0.8f),
      vtx(12, 46, 0xFF0000FF, 0, 0, 0.5f));
  tri(vtx(60, 1, 0xFFFFFFFF, 0, 0, 0.9f), vtx(50, 47, 0xFF202020, 0, 0, 0.1f),
      vtx(3, 24, 0xFFFF00FF, 0, 0, 0.45f));
}

void scene_checker() {
  const auto t = checker565(16, 4);
  const uintptr_t h = PLXDRV_talloc(16, 16, PLOXEN_TEXTURE_RGB_565, 0, 0);
  PLXDRV_tupdate(h, t.data(), nullptr);
  PLXDRV_settexture(h);
  floor_quad();
}

void scene_blend() {
  // A Gouraud background, then one column per blending mode and one with the
  // alpha test, each with a texture whose alpha ramps from 0 at the top.
  quad(vtx(0, 0, 0xFF0000FF), vtx(64, 0, 0xFFFF0000), vtx(64, 48, 0xFF00FF00), vtx(0, 48, 0xFF000000));
  std::vector<uint16_t> ramp(16 * 16);
  // The row goes into the 4-bit alpha, and bit 3 of x chooses orange on the left or white on the
  // right. Texel (3, 8) is 0x8F80: alpha 8 of 15, orange.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ramp[y * 16 + x] = static_cast<uint16_t>(y << 12 | ((x & 8) ? 0x0FFF : 0x0F80));
  const uintptr_t h = PLXDRV_talloc(16, 16, PLOXEN_TEXTURE_ARGB_4444, 0, 0);
  PLXDRV_tupdate(h, ramp.data(), nullptr);
  PLXDRV_settexture(h);
  PLXDRV_setstate(PLOXEN_STATE_CONSTCOLOUR, static_cast<intptr_t>(0xC000FFFFu));
  const struct {
    int blend, alphatest;
  } cols[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}};
  for (int i = 0; i < 4; ++i) {
    PLXDRV_setstate(PLOXEN_STATE_BLEND, cols[i].blend);
    PLXDRV_setstate(PLOXEN_STATE_ALPHATEST, cols[i].alphatest);
    // Columns start at 2, 17.5, 33 and 48.5, so every other one has its edges at half pixels. The
    // last ends at 61.5, within the 64 compared.
    const float x0 = 2 + 15.5f * i, x1 = x0 + 13;
    quad(vtx(x0, 2, 0xFFFFFFFF, 0, 0), vtx(x1, 2, 0xFFFFFFFF, 1, 0), vtx(x1, 46, 0xC0FFFFFF, 1, 1),
         vtx(x0, 46, 0xC0FFFFFF, 0, 1));
  }
}

void scene_fog() {
  // The colour has to be set before the clear that uses it. The fog below has the same colour, so
  // the far end of the floor fades into the background.
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, static_cast<intptr_t>(0xFF8090A0u));
  PLXDRV_clearwindow();
  const auto t = checker565(16, 4);
  const uintptr_t h = PLXDRV_talloc(16, 16, PLOXEN_TEXTURE_RGB_565, 0, 0);
  PLXDRV_tupdate(h, t.data(), nullptr);
  PLXDRV_settexture(h);
  rt::set_fog(4, 0.4f, 0xFF8090A0u);
  floor_quad(0xFFFFFFFF, 3);
}

// Palette of the 8-bit pages. The driver is given its address, and the test reads it again after
// the scene to turn page indexes into colours, so it must outlive the scene.
uint32_t pal8[256];

void fill_pal8();

void scene_page8() {
  fill_pal8();
  // Flat untextured triangles take the low byte of the colour as their index.
  tri(vtx(0, 0, 0x17), vtx(64, 0, 0x2A), vtx(0, 48, 0x99));
  // An indexed texture (index 255 transparent through its palette alpha), remapped.
  std::vector<uint8_t> img(16 * 16);
  uint32_t tpal[256];
  // Only the alpha differs between entries: 0 for index 255, full for the others.
  for (int i = 0; i < 256; ++i)
    tpal[i] = i == 255 ? 0u : 0xFF000000u;
  // Cells of 4 x 4 alternate between transparent and a gradient. Texel (5, 6) has 5 ^ 6 = 3, bit 2
  // clear, and gets 5 * 16 + 6 = 86; (2, 5) gets 255. Texel (15, 15) reaches 255 through the
  // gradient and is transparent too.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      img[y * 16 + x] = ((x ^ y) & 4) ? 255 : static_cast<uint8_t>(x * 16 + y);
  const uintptr_t h = PLXDRV_talloc(16, 16, PLOXEN_TEXTURE_INDEX_8, PLOXEN_PALETTE_8888, 0);
  PLXDRV_tupdate(h, img.data(), tpal);
  PLXDRV_settexture(h);
  quad(vtx(4, 4, 0, 0, 0), vtx(28, 4, 0, 1, 0), vtx(28, 28, 0, 1, 1), vtx(4, 28, 0, 0, 1));
  // Static, like the tables below, because the state holds an address and the page is read only
  // after this function has returned.
  static uint8_t remap[256];
  for (int i = 0; i < 256; ++i)
    remap[i] = static_cast<uint8_t>(255 - i);
  PLXDRV_setstate(PLOXEN_STATE_REMAP, reinterpret_cast<intptr_t>(remap));
  PLXDRV_setstate(PLOXEN_STATE_INDEXTABLE, 1);
  quad(vtx(34, 4, 0, 0, 0), vtx(58, 4, 0, 1, 0), vtx(58, 28, 0, 1, 1), vtx(34, 28, 0, 0, 1));
  // The shade table darkens what lies beneath an untextured triangle.
  PLXDRV_settexture(0);
  static uint8_t shade[256];
  // The mask keeps the bit worth 2 in each of the palette's three fields, so no level can rise.
  // Index 0x99 (red 1, green 3, blue 2) becomes 0x90 (red 0, green 2, blue 2).
  for (int i = 0; i < 256; ++i)
    shade[i] = static_cast<uint8_t>(i & 0x92);
  PLXDRV_setstate(PLOXEN_STATE_SHADETABLE, reinterpret_cast<intptr_t>(shade));
  PLXDRV_setstate(PLOXEN_STATE_INDEXTABLE, 2);
  tri(vtx(10, 20, 0), vtx(60, 24, 0), vtx(30, 46, 0));
  // The blend table lays 4-bit texel levels over the page.
  static uint8_t rows[16][256];
  static const uint8_t *rowp[16];
  // One row per texel level, indexed by the page's pixel. Row 0 is the identity and leaves the
  // page as it was; the others ignore the pixel and give full blue plus the level, so level 9
  // gives 0xC9.
  for (int l = 0; l < 16; ++l) {
    rowp[l] = rows[l];
    for (int i = 0; i < 256; ++i)
      rows[l][i] = l == 0 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(0xC0 | l);
  }
  std::vector<uint8_t> glyph(8 * 8 / 2);
  // Two texels to a byte. For k 7 the low half is 21 & 15 = 5 and the high half 35 & 15 = 3,
  // giving 0x35. As 3 and 5 are odd, each half runs through all 16 levels.
  for (int k = 0; k < 32; ++k)
    glyph[k] = static_cast<uint8_t>(((k * 3) & 15) | ((k * 5) & 15) << 4);
  const uintptr_t g4 = PLXDRV_talloc(8, 8, PLOXEN_TEXTURE_INDEX_4, PLOXEN_PALETTE_8888, 0);
  PLXDRV_tupdate(g4, glyph.data(), nullptr);
  PLXDRV_settexture(g4);
  PLXDRV_setstate(PLOXEN_STATE_BLENDTABLE, reinterpret_cast<intptr_t>(rowp));
  // The table is set before the mode that needs it. A failed ASSERT returns from the function it
  // stands in, which must therefore return void, as scenes do.
  ASSERT_EQ(PLXDRV_setstate(PLOXEN_STATE_INDEXTABLE, 4), 1);
  quad(vtx(40, 30, 0, 0, 0), vtx(56, 30, 0, 1, 0), vtx(56, 46, 0, 1, 1), vtx(40, 46, 0, 0, 1));
}

// A dithered Gouraud ramp behind a 4 x 4 texture magnified with bilinear
// filtering, flat and on a receding floor.
void scene_filter_dither() {
  PLXDRV_setstate(PLOXEN_STATE_DITHER, 1);
  quad(vtx(0, 0, 0xFF102030), vtx(64, 0, 0xFF403020), vtx(64, 48, 0xFF60A0C0), vtx(0, 48, 0xFF204060));
  std::vector<uint32_t> tex(16);
  // Red rises, blue falls and green jumps about, so neighbouring texels differ clearly. Texel 5 is
  // 0xFF5030AF.
  for (int i = 0; i < 16; ++i)
    tex[i] = 0xFF000000u | static_cast<uint32_t>(i * 16) << 16 | static_cast<uint32_t>((i * 7 & 15) * 16) << 8 |
             static_cast<uint32_t>(255 - i * 16);
  PLXDRV_settexture(rt::texture8888(4, 4, tex));
  PLXDRV_setstate(PLOXEN_STATE_FILTER, 1);
  PLXDRV_setstate(PLOXEN_STATE_ADDRESS, 1);
  quad(vtx(2, 2, 0xFFFFFFFF, 0, 0), vtx(26, 2, 0xFFFFFFFF, 1, 0), vtx(26, 26, 0xFFFFFFFF, 1, 1),
       vtx(2, 26, 0xFFFFFFFF, 0, 1));
  // Back to wrapping: the floor's texture positions run to 2 and would otherwise be clamped to the
  // edge texels.
  PLXDRV_setstate(PLOXEN_STATE_ADDRESS, 0);
  quad(vtx(40, 4, 0xFFFFFFFF, 0, 0, 0.9f, 0.25f), vtx(52, 4, 0xFFFFFFFF, 2, 0, 0.9f, 0.25f),
       vtx(63, 46, 0xFFFFFFFF, 2, 2, 0.1f, 1.0f), vtx(29, 46, 0xFFFFFFFF, 0, 2, 0.1f, 1.0f));
}

void fill_pal8() {
  // Bits 0 to 2 are red, 3 to 5 green, 6 and 7 blue, scaled to reach 252, 252 and 255. Index 0x99
  // becomes 0xFF246CAA.
  for (int i = 0; i < 256; ++i)
    pal8[i] = 0xFF000000u | static_cast<uint32_t>((i & 7) * 36) << 16 | static_cast<uint32_t>(((i >> 3) & 7) * 36) << 8 |
              static_cast<uint32_t>((i >> 6) * 85);
  PLXDRV_setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(pal8));
}

// An indexed floor on an 8-bit page fading into exponential fog.
void scene_fog8() {
  fill_pal8();
  // On an 8-bit page the clear colour is a palette index, here 163. The fog further down takes the
  // ARGB colour of that same entry, so the two match.
  PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, 3 | 4 << 3 | 2 << 6);
  PLXDRV_clearwindow();
  std::vector<uint8_t> img(16 * 16);
  // Index 63 is full red and green, yellow; index 200 is full blue with a little green.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      img[y * 16 + x] = ((x / 4 + y / 4) & 1) ? 7 | 7 << 3 : 1 << 3 | 3 << 6;
  static uint32_t tpal[256];
  for (int i = 0; i < 256; ++i)
    tpal[i] = 0xFF000000u;
  const uintptr_t h = PLXDRV_talloc(16, 16, PLOXEN_TEXTURE_INDEX_8, PLOXEN_PALETTE_8888, 0);
  PLXDRV_tupdate(h, img.data(), tpal);
  PLXDRV_settexture(h);
  rt::set_fog(4, 0.5f, pal8[3 | 4 << 3 | 2 << 6]);
  floor_quad(0xFFFFFFFF, 3);
}

// Lines and triangles running off the page at its bottom-right corner.
void scene_edges() {
  // Moves the scene's origin so that its 64 x 48 pixels end at the page's last column and row. The
  // entries in kScenes must compare the same rectangle.
  const float ox = rt::kW - GW, oy = rt::kH - GH;
  tri(vtx(ox + 40, oy + 10, 0xFFFF8000), vtx(ox + 200, oy + 30, 0xFF0080FF), vtx(ox + 20, oy + 300, 0xFF80FF00));
  // The far ends, up to 1e9, exercise clipping of huge coordinates. The last line has no length
  // and sits in the page's very last pixel.
  PloxenVertex l[][2] = {
      {vtx(ox + 2, oy + 2, 0xFFFFFFFF), vtx(ox + 5000, oy + 3000, 0xFF00FFFF)},
      {vtx(ox + 60.5f, oy - 100, 0xFFFF00FF), vtx(ox + 60.5f, oy + 1e9f, 0xFFFF00FF)},
      {vtx(ox - 1e7f, oy + 40.5f, 0xFFFFFF00), vtx(ox + 1e7f, oy + 40.5f, 0xFF00FF00)},
      {vtx(ox + 10, oy + 45, 0xFFFFFFFF), vtx(ox + 30, oy + 20, 0xFF000000)},
      {vtx(ox + 63.9f, oy + 47.9f, 0xFFFFFFFF), vtx(ox + 63.9f, oy + 47.9f, 0xFFFFFFFF)},
  };
  for (auto &seg : l)
    PLXDRV_drawline(&seg[0], &seg[1]);
}

// One column per texture format and palette kind.
void scene_formats() {
  const int fmts[][2] = {
      {PLOXEN_TEXTURE_INDEX_4, PLOXEN_PALETTE_555},  {PLOXEN_TEXTURE_INDEX_4, PLOXEN_PALETTE_4444},
      {PLOXEN_TEXTURE_INDEX_8, PLOXEN_PALETTE_565},  {PLOXEN_TEXTURE_INDEX_8, PLOXEN_PALETTE_888},
      {PLOXEN_TEXTURE_INDEX_8, PLOXEN_PALETTE_8888}, {PLOXEN_TEXTURE_INDEX_8, PLOXEN_PALETTE_1555},
      {PLOXEN_TEXTURE_ALPHAINDEX_88, PLOXEN_PALETTE_8888},
      {PLOXEN_TEXTURE_ARGB_1555, 0}, {PLOXEN_TEXTURE_RGB_565, 0}, {PLOXEN_TEXTURE_RGB_888, 0},
      {PLOXEN_TEXTURE_ARGB_8888, 0}, {PLOXEN_TEXTURE_ARGB_4444, 0}, {PLOXEN_TEXTURE_ALPHAINTENSITY_44, 0},
      {PLOXEN_TEXTURE_RGB_555, 0},
  };
  PLXDRV_setstate(PLOXEN_STATE_BLEND, 2);
  quad(vtx(0, 0, 0xFF404040), vtx(64, 0, 0xFF404040), vtx(64, 48, 0xFFC0C0C0), vtx(0, 48, 0xFFC0C0C0));
  // Both are sized for the widest case: four bytes for each of 64 texels and for each of 256
  // palette entries. Narrower formats read just the front of the same bytes.
  uint8_t bytes[8 * 8 * 4], pal[256 * 4];
  for (int i = 0; i < 256 * 4; ++i)
    pal[i] = static_cast<uint8_t>(i * 37 + (i >> 2) * 11);
  for (int i = 0; i < 8 * 8 * 4; ++i)
    bytes[i] = static_cast<uint8_t>(i * 29 + 7);
  int k = 0;
  for (const auto &f : fmts) {
    const uintptr_t h = PLXDRV_talloc(8, 8, f[0], f[1], 0);
    // A handle of 0 means that the driver refused the format; the message tells which.
    ASSERT_NE(h, 0u) << f[0];
    PLXDRV_tupdate(h, bytes, pal);
    PLXDRV_settexture(h);
    // Seven columns, two rows: entry 9 lands at x 19, y 24. The 14 formats fill the rectangle; a
    // 15th would start at y 46 and run past its bottom.
    const float x = 1 + 9.0f * (k % 7), y = 2 + 22.0f * (k / 7);
    quad(vtx(x, y, 0xFFFFFFFF, 0, 0), vtx(x + 8, y, 0xFFFFFFFF, 1, 0), vtx(x + 8, y + 20, 0xFFFFFFFF, 1, 1),
         vtx(x, y + 20, 0xFFFFFFFF, 0, 1));
    ++k;
  }
}

// A mip chain of solid levels; the level follows the drawn size.
void scene_mips() {
  std::vector<uint32_t> chain;
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
  // Levels follow each other without gaps, largest first, from 32 x 32 to 1 x 1: 1365 texels.
  // Halving 1 gives 0, which ends the loop. Odd levels have their colour altered, so level 1 is
  // 0xFF40BF40.
  for (int l = 0, n = 32; n >= 1; ++l, n /= 2)
    chain.insert(chain.end(), static_cast<size_t>(n) * n, colours[l] ^ static_cast<uint32_t>(l & 1 ? 0x00404040 : 0));
  PLXDRV_setstate(PLOXEN_STATE_TEXFILTER, 3);
  PLXDRV_settexture(rt::texture8888(32, 32, chain, 5));
  float x = 0;
  // The whole texture goes on each square, so size 8 puts four texels on a pixel each way, which
  // fits level 2.
  for (float size : {32.0f, 16.0f, 8.0f, 4.0f, 2.0f}) {
    quad(vtx(x, 0, 0xFFFFFFFF, 0, 0), vtx(x + size, 0, 0xFFFFFFFF, 1, 0),
         vtx(x + size, size, 0xFFFFFFFF, 1, 1), vtx(x, size, 0xFFFFFFFF, 0, 1));
    x += size + 1;
  }
}

// The name also picks the golden image and becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct Scene {
  const char *name;
  int bits;
  bool depth;
  void (*draw)();
  int x, y; // the rectangle compared
};

// A scene drawn at several depths has an entry and an image for each, since the pixels differ.
const Scene kScenes[] = {
    {"gouraud_depth_32", 32, true, scene_gouraud_depth, 0, 0},
    {"gouraud_depth_16", 16, true, scene_gouraud_depth, 0, 0},
    {"checker_persp_16", 16, false, scene_checker, 0, 0},
    {"checker_persp_32", 32, false, scene_checker, 0, 0},
    {"blend_modes_32", 32, false, scene_blend, 0, 0},
    {"blend_modes_15", 15, false, scene_blend, 0, 0},
    {"fog_32", 32, false, scene_fog, 0, 0},
    {"page_8", 8, false, scene_page8, 0, 0},
    {"fog_8", 8, false, scene_fog8, 0, 0},
    {"filter_dither_16", 16, false, scene_filter_dither, 0, 0},
    {"edges_16", 16, false, scene_edges, rt::kW - GW, rt::kH - GH},
    {"edges_24", 24, false, scene_edges, rt::kW - GW, rt::kH - GH},
    {"formats_32", 32, false, scene_formats, 0, 0},
    {"mips_32", 32, false, scene_mips, 0, 0},
};

class Golden : public ::testing::TestWithParam<Scene> {};

// Each scene through each drawing path: the span loops triangle by triangle,
// the block loops (with the processor's widest instructions and with SSE2
// alone), and the queue drawn by three threads.
TEST_P(Golden, MatchesImage) {
  const Scene &s = GetParam();
  const struct {
    const char *path;
    int direct, threads, sse2only;
  } paths[] = {{"span loops", 1, 0, 0},
               {"block loops", 0, 1, 0},
               {"block loops, SSE2 only", 0, 1, 1},
               {"three threads", 0, 3, 0}};
  for (const auto &p : paths) {
    SCOPED_TRACE(p.path);
    // Each path starts on a newly opened page, and the path's states come after opening and before
    // the first triangle. All four are held to the same image, so a path that strays from the
    // others fails.
    rt::open_page(s.bits, s.depth);
    PLXDRV_setstate(PLX_STATE_DIRECT, p.direct);
    PLXDRV_setstate(PLX_STATE_SSE2ONLY, p.sse2only);
    PLXDRV_setstate(PLX_STATE_THREADS, p.threads);
    s.draw();
    // Pages of 8 bits hold indexes and need the palette, which their scenes fill while drawing;
    // this must come after draw().
    rt::expect_golden(s.name, rt::tga(s.x, s.y, GW, GH, s.bits == 8 ? pal8 : nullptr));
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Golden, ::testing::ValuesIn(kScenes),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
