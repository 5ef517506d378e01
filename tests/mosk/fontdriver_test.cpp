// The built-in font, the font system's start and end, the page cache and
// the two font drivers against a fake rasterizer driver: page sizes, a new
// texture after a reset, the 8-bit blend table and its refusal, the software
// driver's messages and clipping.
#include "mosk/cmn/mem.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/font.h"
#include "mosk/pc/fontdraw.h"
#include "mosk/pc/fontpc.h"
#include "mosk/pc/fontsys.h"
#include "mosk/pc/fonttex.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

const uint32_t kFormatCaps[13] = {0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0};
const uint32_t kPaletteCaps[7] = {0, 0, 0, 0, 1, 0, 0};
PloxenAbout g_about;
uintptr_t g_next;
std::map<int, intptr_t> g_states;
bool g_refuse306;
std::vector<std::string> g_log;
std::vector<PloxenVertex> g_drawn;
const void *g_palette; // handed to the last tupdate

const PloxenAbout *fakeAbout() { return &g_about; }
uintptr_t fakeTalloc(int32_t, int32_t, int32_t, int32_t, int32_t) { return ++g_next; }
void fakeTfree(uintptr_t) {}
void fakeTupdate(uintptr_t, const void *, const void *palette) { g_palette = palette; }
void fakeSettexture(uintptr_t h) { g_log.push_back("set " + std::to_string(h)); }
void fakeTreset() {}
int32_t fakeSetstate(int32_t s, intptr_t v)
{
  if (s == PLOXEN_STATE_INDEXTABLE && v == 4 && g_refuse306)
    return 0;
  g_log.push_back("state " + std::to_string(s) + "=" + std::to_string(v == 0 || v == 4 ? v : 1));
  g_states[s] = v;
  return 1;
}
intptr_t fakeGetstate(int32_t s) { return g_states[s]; }
void fakeMesh(int32_t quads, PloxenVertex *v, const uint32_t *idx)
{
  g_log.push_back("mesh " + std::to_string(quads));
  for (int i = 0; i < 4 * quads; ++i)
    g_drawn.push_back(v[idx[i]]);
}

class FontDrivers : public testing::Test {
protected:
  void SetUp() override
  {
    g_about = PloxenAbout{};
    g_about.nformats = 12;
    g_about.formatcaps = kFormatCaps;
    g_about.npalettes = 6;
    g_about.palettecaps = kPaletteCaps;
    PLOXEN_entries = PloxenEntryTable{};
    PLOXEN_entries.about = fakeAbout;
    PLOXEN_entries.talloc = fakeTalloc;
    PLOXEN_entries.tfree = fakeTfree;
    PLOXEN_entries.tupdate = fakeTupdate;
    PLOXEN_entries.settexture = fakeSettexture;
    PLOXEN_entries.treset = fakeTreset;
    PLOXEN_entries.setstate = fakeSetstate;
    PLOXEN_entries.getstate = fakeGetstate;
    PLOXEN_entries.drawquadmesh = fakeMesh;
    g_states.clear();
    g_log.clear();
    g_drawn.clear();
    g_refuse306 = false;
    g_next = 0;
    bits_ = GRAPH_settings.bits;
    GRAPH_settings.bits = 16;
  }
  void TearDown() override
  {
    FONT_closesystem();
    FONT_cacheoff();
    FONT_setdriver(nullptr);
    DTEX_reset();
    WINDOW_reset();
    PALETTE_freeinverse();
    PLOXEN_entries = PloxenEntryTable{};
    GRAPH_settings.bits = bits_;
  }
  int bits_ = 0;
};

TEST_F(FontDrivers, BuiltInFont)
{
  size_t size = 0;
  const uint8_t *img = FONT_builtinimage(&size);
  ASSERT_EQ(FONT_checkimage(img, size), 1);
  FONT_setdriver(&FONT_dtexdriver);
  ASSERT_EQ(FONT_initsystem(), 1);
  Font *f = FONT_system();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->glyphs, 111);
  EXPECT_EQ(f->table[110].code, 142);
  EXPECT_EQ(f->hundred, 100);
  const Shape &pic = *reinterpret_cast<const Shape *>(f->picture);
  EXPECT_EQ(pic.width, 120);
  EXPECT_EQ(pic.height, 91);
  EXPECT_EQ(f->ascent, 10);
  EXPECT_EQ(f->lineheight, 10);
  int entries = 0;
  FONT_indexlist(&entries);
  EXPECT_EQ(entries, 400);
  EXPECT_EQ(FONT_initsystem(), 1); // once
  EXPECT_EQ(FONT_system(), f);
  // "I": a bar in the middle column, its serifs three wide, the left pixel
  // of each byte in the high half.
  const FontGlyph *g = FONT_findglyph(f, 'I');
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->advance, 8);
  const uint8_t *px = f->picture + 16 + g->y * 60 + g->x / 2;
  EXPECT_EQ(px[0], 0x00); // columns 0, 1
  EXPECT_EQ(px[1], 0xFF); // columns 2, 3
  EXPECT_EQ(px[2], 0xF0); // columns 4, 5
  EXPECT_EQ(px[60 + 1], 0x0F);
  EXPECT_EQ(px[60 + 2], 0x00);
  FONT_closesystem();
  EXPECT_EQ(FONT_system(), nullptr);
  EXPECT_EQ(FONT_indexlist(nullptr), nullptr);
}

TEST_F(FontDrivers, TexturePagesSizesAndResets)
{
  struct Case {
    int w, h, size;
  } cases[] = {{120, 91, 128}, {20, 10, 32}, {300, 40, 256}, {33, 8, 64}};
  for (const Case &c : cases)
    EXPECT_EQ(FONT_dtexpagesize(c.w, c.h), c.size) << c.w << "x" << c.h;

  FONT_setdriver(&FONT_dtexdriver);
  ASSERT_EQ(FONT_initsystem(), 1);
  Font *f = FONT_system();
  ASSERT_EQ(FONT_tupdate(f), 1);
  auto *page = static_cast<FontTexPage *>(f->page);
  EXPECT_EQ(page->size, 128);
  EXPECT_EQ(page->blend, nullptr); // a 16-bit display
  // The ramp goes with the 4-bit texture as its palette.
  DynTextureInfo info{};
  ASSERT_EQ(DTEX_getinfo(page->texture, &info), 1);
  ASSERT_NE(info.palette, nullptr);
  uint32_t top;
  std::memcpy(&top, info.palette + 15 * 4, 4);
  EXPECT_EQ(top, 0xFFFFFFFFu);
  // The first glyph byte with its halves exchanged.
  const uint8_t *src = f->picture + 16 + FONT_findglyph(f, 'I')->y * 60 + 1;
  EXPECT_EQ(info.pixels[FONT_findglyph(f, 'I')->y * 64 + 1], uint8_t(*src << 4 | *src >> 4));

  // A picture wider than the largest page keeps its first 256 columns.
  std::vector<uint8_t> wide(32 + 11 + 16 + 150 * 40, 0);
  std::memcpy(wide.data(), "FNTF", 4);
  const uint32_t widesize = uint32_t(wide.size()), table = 32, picture = 43;
  std::memcpy(&wide[4], &widesize, 4);
  wide[10] = 1;
  std::memcpy(&wide[20], &table, 4);
  std::memcpy(&wide[28], &picture, 4);
  const FontGlyph g0{'A', 8, 8, 250, 0, 9, 0, 0};
  std::memcpy(&wide[32], &g0, 11);
  wide[picture] = 122;
  wide[picture + 4] = 300 & 0xFF;
  wide[picture + 5] = 300 >> 8;
  wide[picture + 6] = 40;
  wide[picture + 16 + 127] = 0x12; // columns 254 and 255
  wide[picture + 16 + 128] = 0x34; // columns 256 and 257: cut
  wide[picture + 16 + 150] = 0x56; // row 1, columns 0 and 1
  Font *w = FONT_create(wide.data());
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(FONT_tupdate(w), 1);
  auto *widepage = static_cast<FontTexPage *>(w->page);
  EXPECT_EQ(widepage->size, 256);
  DynTextureInfo wideinfo{};
  ASSERT_EQ(DTEX_getinfo(widepage->texture, &wideinfo), 1);
  EXPECT_EQ(wideinfo.pixels[127], 0x21);
  EXPECT_EQ(wideinfo.pixels[128], 0x65); // row 1 begins 128 bytes on
  FONT_destroy(w);

  DTEX_uploadall();
  g_log.clear();
  EXPECT_EQ(FONT_drawtext(f, 0, 0, "I"), 4);
  ASSERT_EQ(g_drawn.size(), 4u);
  EXPECT_FLOAT_EQ(g_drawn[1].u, float(FONT_findglyph(f, 'I')->x + 8) / 128); // texels become 0..1
  // After a reset, selecting the page makes a new texture first.
  DTEX_reset();
  f->needsupload = 0;
  FONT_drawtext(f, 0, 0, "I");
  EXPECT_NE(page->texture, nullptr);
  EXPECT_EQ(page->generation, DTEX_generation());
}

TEST_F(FontDrivers, EightBitBlendTableAndItsRefusal)
{
  GRAPH_settings.bits = 8;
  for (int i = 0; i < 256; ++i)
    PALETTE_library[i] = 0xFF000000u | uint32_t(i) * 0x010101u; // greys
  ASSERT_EQ(PALETTE_buildinverse(), 1);
  Window *w = WINDOW_new(8, 8, 8, 0);
  WINDOW_set(w);
  FONT_setdriver(&FONT_dtexdriver);
  ASSERT_EQ(FONT_initsystem(), 1);
  Font *f = FONT_system();
  g_states[PLOXEN_STATE_INDEXTABLE] = 0;
  ASSERT_EQ(FONT_tupdate(f), 1);
  auto *page = static_cast<FontTexPage *>(f->page);
  ASSERT_NE(page->blend, nullptr);
  EXPECT_EQ(page->rows[0][77], 77);   // level 0: transparent white leaves the colour
  EXPECT_EQ(page->rows[15][10], page->rows[15][200]); // level 15: opaque white over anything
  EXPECT_GT(page->rows[15][10], 240);
  EXPECT_EQ(g_states[PLOXEN_STATE_INDEXTABLE], 0); // put back
  DTEX_uploadall();
  g_log.clear();
  FONT_drawtext(f, 0, 0, "A");
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 1", "state 306=4", "state 303=1", "mesh 1", "state 306=0",
                                             "state 303=0"}));

  // A driver that refuses the blend table: none is made, text is drawn without.
  FONT_closesystem();
  g_refuse306 = true;
  ASSERT_EQ(FONT_initsystem(), 1);
  f = FONT_system();
  ASSERT_EQ(FONT_tupdate(f), 1);
  EXPECT_EQ(static_cast<FontTexPage *>(f->page)->blend, nullptr);
  DTEX_uploadall();
  g_log.clear();
  FONT_drawtext(f, 0, 0, "A");
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[1], "mesh 1");
  WINDOW_destroy(w);
}

// A driver that hands out one page address again and again, as an
// allocator may after a free.
int g_sameselects;
int g_samepage;
void *sameCreate(int, int) { return &g_samepage; }
int sameUpdate(void *, const uint8_t *, const uint32_t *) { return 1; }
void sameDestroy(void *) {}
void sameSelect(void *) { ++g_sameselects; }
int sameDraw(int, PloxenVertex *, const uint32_t *) { return 1; }
void *sameAlloc(int32_t n) { return std::malloc(size_t(n)); }
const FontDriverOps kSamePage{sameCreate, sameUpdate, sameDestroy, sameSelect, sameDraw, sameAlloc, std::free};

TEST_F(FontDrivers, PageCacheForgetsADestroyedPage)
{
  FONT_setdriver(&kSamePage);
  ASSERT_EQ(FONT_initindexlist(), 1);
  FONT_cacheon();
  g_sameselects = 0;
  Font *f = FONT_create(FONT_builtinimage(nullptr));
  FONT_drawtext(f, 0, 0, "A");
  FONT_destroy(f);
  Font *g = FONT_create(FONT_builtinimage(nullptr)); // its page at the same address
  FONT_drawtext(g, 0, 0, "A");
  EXPECT_EQ(g_sameselects, 2);
  FONT_destroy(g);
  FONT_freeindexlist();
}

TEST_F(FontDrivers, PageCache)
{
  FONT_setdriver(&FONT_dtexdriver);
  ASSERT_EQ(FONT_initsystem(), 1);
  Font *f = FONT_system();
  FONT_tupdate(f);
  DTEX_uploadall();
  auto selects = [] {
    int n = 0;
    for (const std::string &s : g_log)
      n += s.rfind("set ", 0) == 0;
    return n;
  };
  g_log.clear();
  FONT_drawtext(f, 0, 0, "A");
  FONT_drawtext(f, 0, 0, "A");
  EXPECT_EQ(selects(), 2); // off: every draw selects
  FONT_cacheon();
  g_log.clear();
  FONT_drawtext(f, 0, 0, "A");
  FONT_drawtext(f, 0, 0, "B");
  EXPECT_EQ(selects(), 1);
  FONT_cacheon(); // forgets the last page
  g_log.clear();
  FONT_drawtext(f, 0, 0, "A");
  EXPECT_EQ(selects(), 1);
}

// Glyphs of odd width packed side by side, the second from an odd column:
// each draws exactly its own pixels, in every window depth and whether its
// rectangle is wholly inside the window's clip or cut by it.
TEST_F(FontDrivers, SoftwareDriverDrawsOnlyTheGlyphsOwnColumns)
{
  // 'A' columns 0..2 level 5, 'B' columns 3..5 level 15, 'C' columns 6..8 level 9.
  std::vector<uint8_t> img(32 + 3 * 11 + 16 + 5 * 2, 0);
  std::memcpy(img.data(), "FNTF", 4);
  const uint32_t size = uint32_t(img.size()), table = 32, picture = 32 + 33;
  std::memcpy(&img[4], &size, 4);
  img[10] = 3;
  std::memcpy(&img[20], &table, 4);
  std::memcpy(&img[28], &picture, 4);
  for (int i = 0; i < 3; ++i) {
    const FontGlyph g{uint16_t('A' + i), 3, 2, uint16_t(3 * i), 0, 4, 0, 0};
    std::memcpy(&img[table + 11 * size_t(i)], &g, 11);
  }
  img[picture] = 122;
  img[picture + 4] = 10; // 10 x 2, five bytes a row
  img[picture + 6] = 2;
  const uint8_t row[5] = {0x55, 0x5F, 0xFF, 0x99, 0x90};
  std::memcpy(&img[picture + 16], row, 5);
  std::memcpy(&img[picture + 21], row, 5);
  for (int i = 0; i < 256; ++i)
    PALETTE_library[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
  ASSERT_EQ(PALETTE_buildinverse(), 1);
  FONT_setdriver(&FONT_softdriver);
  ASSERT_EQ(FONT_initindexlist(), 1);
  for (int depth : {8, 16, 32}) {
    for (int clipright : {16, 6}) {
      SCOPED_TRACE(std::to_string(depth) + " bits, clip to " + std::to_string(clipright));
      Window *w = WINDOW_new(16, 4, depth, 0);
      WINDOW_set(w);
      WINDOW_clear(0);
      Font *f = FONT_create(img.data());
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(FONT_tupdate(f), 1);
      WINDOW_setclip(0, 0, clipright, 4);
      EXPECT_EQ(FONT_drawtext(f, 4, 1, "B"), 4);
      WINDOW_setclip(0, 0, 16, 4);
      for (int x = 0; x < 16; ++x) {
        const bool lit = x >= 4 && x < std::min(7, clipright);
        EXPECT_EQ(WINDOW_getpixel(x, 1) != 0, lit) << "x " << x;
      }
      FONT_destroy(f);
      WINDOW_unset();
      WINDOW_destroy(w);
    }
  }
}

TEST_F(FontDrivers, SoftwareDriverMessagesAndClipping)
{
  FONT_setdriver(&FONT_softdriver);
  ASSERT_EQ(FONT_initsystem(), 1);
  Font *f = FONT_system();
  Window *w32 = WINDOW_new(16, 16, 32, 0);
  WINDOW_set(w32);
  WINDOW_clear(0xFF000040);
  ASSERT_EQ(FONT_tupdate(f), 1);
  FONT_setstate(f, 8, int32_t(0xFFFF0000u));
  // "I" at x 4: its bar in column 7 from row 3, its top serif in columns 6
  // to 8 of row 2, cut by a clip ending at 8: drawn pixel by pixel.
  WINDOW_setclip(0, 0, 8, 16);
  EXPECT_EQ(FONT_drawtext(f, 4, 0, "I"), 4);
  EXPECT_EQ(WINDOW_getpixel(7, 3), 0xFFFF0000u);
  EXPECT_EQ(WINDOW_getpixel(6, 2), 0xFFFF0000u);
  EXPECT_EQ(WINDOW_getpixel(6, 3), 0xFF000040u); // level 0 leaves the pixel
  WINDOW_setclip(0, 0, 16, 16);
  EXPECT_EQ(WINDOW_getpixel(8, 2), 0xFF000040u); // clipped
  // Wholly inside: the 32-bit row path gives the same pixels.
  EXPECT_EQ(FONT_drawtext(f, 4, 6, "I"), 4);
  EXPECT_EQ(WINDOW_getpixel(8, 8), 0xFFFF0000u);
  EXPECT_EQ(WINDOW_getpixel(7, 9), 0xFFFF0000u);
  EXPECT_EQ(WINDOW_getpixel(6, 9), 0xFF000040u);

  tavotest::ErrorRecorder errors;
  WINDOW_unset();
  FONT_drawtext(f, 0, 0, "I");
  EXPECT_TRUE(errors.has("FONT_drawtext - Using software font driver to draw into a PLOXEN window.\nEither call "
                         "WINDOW_set, WINDOW_hidden, WINDOW_display, or install a PLOXEN font driver\n"));
  // An 8-bit window before any upload in 8 bits.
  FONT_closesystem();
  ASSERT_EQ(FONT_initsystem(), 1);
  f = FONT_system();
  WINDOW_set(w32);
  FONT_tupdate(f);
  Window *w8 = WINDOW_new(16, 16, 8, 0);
  WINDOW_set(w8);
  f->needsupload = 0;
  FONT_drawtext(f, 0, 0, "I");
  EXPECT_TRUE(errors.has("FONT_drawtext - 8bit draws not initialized, Must call FONT_tupdate while 8bit WINDOW_set "
                         "is active"));
  WINDOW_unset();
  WINDOW_destroy(w8);
  WINDOW_destroy(w32);
}

} // namespace
