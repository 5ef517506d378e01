// Blended, tinted and faded draws; float fills, frames and lines through a
// recording driver; blended pixels and the glyph blender.
#include "mosk/cmn/convrow.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Draws shapes of a few pixels into tiny windows and compares the stored values exactly, so
// rounding and the handling of alpha are pinned per depth. Float drawing has no pixels to compare:
// the tests put recorders into PLOXEN_entries and check the vertices and states they receive.
// Current window, palette and blit state are global; the fixture resets them after each test,
// while a test that replaces driver entries puts the table back itself. The heap is set up here,
// during static initialisation, because shapes are created as soon as the tests run.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

Shape *one_pixel(uint32_t argb)
{
  Shape *s = SHAPE_create(1, 1, 32, 0);
  std::memcpy(SHAPE_pixels(s), &argb, 4);
  return s;
}

// At 24 bits only three bytes are copied, so the top byte stays 0 and the expected values carry no
// alpha.
uint32_t pixel32(const Window *w)
{
  uint32_t v = 0;
  std::memcpy(&v, w->pixels, size_t(w->depth == 24 ? 3 : 4));
  return v;
}

class Blend : public testing::Test {
protected:
  void TearDown() override
  {
    WINDOW_reset();
    PALETTE_reset();
    BLIT_reset();
  }
  // Makes the new window current; the caller destroys it. The copy takes pitch bytes from a
  // four-byte value, so a row must not be longer than that.
  static Window *window(int depth, uint32_t fill)
  {
    Window *w = WINDOW_new(1, 1, depth, 0);
    std::memcpy(w->pixels, &fill, size_t(w->pitch));
    WINDOW_set(w);
    return w;
  }
};

// Source colours are added whole and only the destination is scaled: 0x80404040 over 0xFF808080
// gives 0x40 + 0x3F = 0x7F a channel. Black at alpha 0x80 over 16-bit white halves 31, 63, 31 to
// 15, 31, 15, which packs to 0x7BEF.
TEST_F(Blend, BlendAndFadeCases)
{
  enum Op { BLEND, FADE };
  struct Case {
    const char *what;
    Op op;
    int depth, level;
    uint32_t dst, src, want;
  } cases[] = {
      {"opaque over 24 bits is exact", BLEND, 24, 0, 0x123456, 0xFFABCDEF, 0xABCDEF},
      {"alpha 0 leaves 24 bits", BLEND, 24, 0, 0x123456, 0x00FFFFFF, 0x123456},
      {"onto alpha 0 copies the pixel", BLEND, 32, 0, 0x00102030, 0x80404040, 0x80404040},
      {"both alphas set", BLEND, 32, 0, 0xFF808080, 0x80404040, 0xFF404040 + 0x3F3F3F},
      {"level 0 on 24 bits scales by 255/256", FADE, 24, 0, 0xFFFF80, 0xFFFFFFFF, 0xFEFE7F},
      {"level 128 white over black", FADE, 32, 128, 0x00000000, 0xFFFFFFFF, 0xFF7F7F7F},
      {"fade into 16 bits", FADE, 16, 255, 0x0000, 0xFFFF0000, 0xF800},
      {"blend into 16 bits", BLEND, 16, 0, 0xFFFF, 0x80000000, 0x7BEF},
      {"blend into 15 bits", BLEND, 15, 0, 0x0000, 0xFF0000F8, 0x801F},
  };
  for (const Case &c : cases) {
    Window *w = window(c.depth, c.dst);
    Shape *s = one_pixel(c.src);
    if (c.op == BLEND)
      SHAPE_drawblend(s, 0, 0);
    else
      SHAPE_drawbright(s, 0, 0, c.level);
    // Windows of 15 and 16 bits hold two bytes a pixel, low byte first.
    const uint32_t got = c.depth <= 16 ? uint32_t(w->pixels[0] | w->pixels[1] << 8) : pixel32(w);
    EXPECT_EQ(got, c.want) << c.what;
    MEM_free(s);
    WINDOW_destroy(w);
  }
}

TEST_F(Blend, EightBitSources)
{
  // An 8-bit shape into a 5-6-5 window blends each entry by its alpha.
  PALETTE_library[1] = 0xFF00FF00;
  // White, but with alpha 0: the second pixel must keep its 0x1111.
  PALETTE_library[2] = 0x00FFFFFF;
  Shape *s = SHAPE_create(2, 1, 8, 0);
  SHAPE_pixels(s)[0] = 1;
  SHAPE_pixels(s)[1] = 2;
  Window *w = WINDOW_new(2, 1, 16, 0);
  std::memset(w->pixels, 0x11, 4);
  WINDOW_set(w);
  SHAPE_drawblend(s, 0, 0);
  EXPECT_EQ(w->pixels[0] | w->pixels[1] << 8, 0x07E0);
  EXPECT_EQ(w->pixels[2] | w->pixels[3] << 8, 0x1111);
  // Tinted: a keyed copy of the entries, palette entry 255 kept.
  PALETTE_library[255] = 0xFFABCDEF;
  // Entry 255 is opaque here, yet its pixel must stay 0x2222: the tinted draw skips the index
  // whatever colour the entry holds.
  SHAPE_pixels(s)[1] = 255;
  std::memset(w->pixels, 0x22, 4);
  SHAPE_drawtint(s, 0, 0);
  EXPECT_EQ(w->pixels[0] | w->pixels[1] << 8, 0x07E0);
  EXPECT_EQ(w->pixels[2] | w->pixels[3] << 8, 0x2222);
  EXPECT_EQ(PALETTE_library[255], 0xFFABCDEFu);
  // Faded at half: the entry scaled before the blend.
  std::memset(w->pixels, 0, 4);
  // Level 128 turns 0xFF into 0xFF * 128 / 256 = 0x7F, in alpha as in green. The window was
  // cleared, so the destination adds nothing.
  SHAPE_drawbright(s, 0, 0, 128);
  EXPECT_EQ(w->pixels[0] | w->pixels[1] << 8, PIXEL_8888to565(0x7F007F00));
  WINDOW_destroy(w);
  MEM_free(s);
}

// The members are static because the driver table takes plain function pointers. Vertices are
// copied during the call and pile up over draws, so a test clears the vector before each check.
struct Rec {
  static inline std::vector<PloxenVertex> v;
  static inline std::vector<std::pair<int, intptr_t>> states;
  static void quad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
  {
    v.insert(v.end(), {*a, *b, *c, *d});
  }
  static void line(PloxenVertex *a, PloxenVertex *b) { v.insert(v.end(), {*a, *b}); }
};

TEST_F(Blend, FloatFillsFramesAndLines)
{
  const PloxenEntryTable saved = PLOXEN_entries;
  PLOXEN_entries.drawquad = Rec::quad;
  PLOXEN_entries.drawline = Rec::line;
  Window *w = WINDOW_new(100, 100, 16, 0);
  WINDOW_set(w);
  WINDOW_setclip(10, 10, 90, 90);
  Rec::v.clear();
  // A width of 0, or a negative height in the next call, must not reach the driver.
  WINDOW_fillrectf(20, 20, 0, 5, 1);
  WINDOW_fillrectf(20, 20, 5, -1, 1);
  EXPECT_TRUE(Rec::v.empty());
  // Half outside the left edge keeps the right half of the texture.
  WINDOW_fillrectf(0, 20, 20, 10, 0xFF00FF00);
  ASSERT_EQ(Rec::v.size(), 4u);
  EXPECT_FLOAT_EQ(Rec::v[0].x, 10.0f);
  // The fill spans x 0 to 20 and the clip starts at 10, so u begins at (10 - 0) / 20 = 0.5.
  EXPECT_FLOAT_EQ(Rec::v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(Rec::v[1].x, 20.0f);
  EXPECT_FLOAT_EQ(Rec::v[2].v, 1.0f);
  EXPECT_EQ(Rec::v[0].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(Rec::v[0].w, 1.0f);
  // The 11 x 11 frame: four strips of 11, 11, 9 and 9 pixels.
  Rec::v.clear();
  WINDOW_framerect(20, 20, 30, 30, 5);
  ASSERT_EQ(Rec::v.size(), 16u);
  float area = 0;
  for (size_t q = 0; q < 16; q += 4)
    area += (Rec::v[q + 2].x - Rec::v[q].x) * (Rec::v[q + 2].y - Rec::v[q].y);
  // Equal only if no corner is covered twice: 11 + 11 + 9 + 9 = 40 = 121 - 81, where four full
  // strips would give 44.
  EXPECT_FLOAT_EQ(area, 11 * 11 - 9 * 9);
  // Lines: clipped onto the edges; wholly beyond one edge, not drawn.
  Rec::v.clear();
  WINDOW_linef(0, 50, 50, 50, 7);
  ASSERT_EQ(Rec::v.size(), 2u);
  EXPECT_FLOAT_EQ(Rec::v[0].x, 10.0f);
  EXPECT_FLOAT_EQ(Rec::v[1].x, 50.0f);
  Rec::v.clear();
  WINDOW_linef(0, 0, 5, 80, 7);  // both left of the clip
  WINDOW_linef(20, 95, 80, 99, 7); // both below it
  WINDOW_linef(30, 30, 30, 30, 7); // no length
  EXPECT_TRUE(Rec::v.empty());
  WINDOW_destroy(w);
  PLOXEN_entries = saved;
}

TEST_F(Blend, BlendedPixelsAndGlyphs)
{
  Window *w = WINDOW_new(2, 1, 32, 0);
  const uint32_t init[2] = {0xFF000000, 0x00000000};
  std::memcpy(w->pixels, init, 8);
  WINDOW_set(w);
  WINDOW_plotblend(0, 0, 0x00FFFFFF); // alpha 0: nothing
  WINDOW_plotblend(1, 0, 0x80808080); // onto alpha 0: as it is
  uint32_t px[2];
  std::memcpy(px, w->pixels, 8);
  EXPECT_EQ(px[0], 0xFF000000u);
  EXPECT_EQ(px[1], 0x80808080u);
  // 0x40 arrives unscaled over black; multiplying it by alpha 0x80 again would give 0x20.
  WINDOW_blendpixel(0, 0, 0x80404040);
  std::memcpy(px, w->pixels, 8);
  EXPECT_EQ(px[0], 0xFF404040u);
  WINDOW_destroy(w);
  // Alpha 255 in an 8-bit window: the nearest index.
  PALETTE_library[9] = 0xFF00FF00;
  w = WINDOW_new(1, 1, 8, 0);
  w->pixels[0] = 0;
  WINDOW_set(w);
  // 0x00F000 is not in the palette as such; entry 9, 0x00FF00, has to be the closest one.
  WINDOW_plotblend(0, 0, 0xFF00F000);
  EXPECT_EQ(w->pixels[0], 9);
  WINDOW_destroy(w);

  // Three source bytes a row update six destination bytes a row.
  std::vector<uint8_t> table(16 * 256);
  // The high nibble of a result shows the glyph value and the low nibble the old destination, so
  // 0x61 means value 6 over 1.
  for (int c = 0; c < 16; c++)
    for (int b = 0; b < 256; b++)
      table[size_t(c * 256 + b)] = uint8_t(c * 16 + (b & 15));
  // Each byte holds two pixels, high nibble first. 0xAA is the source step between the rows and
  // must not show up in the output.
  const uint8_t src[] = {0x12, 0x34, 0x56, 0xAA, 0x78, 0x9A, 0xBC};
  std::vector<uint8_t> dst(2 * 8, 1);
  WINDOW_blendglyph8(table.data(), src, dst.data(), 3, 2, 1, 2);
  EXPECT_EQ(dst[0], 0x11);
  EXPECT_EQ(dst[5], 0x61);
  EXPECT_EQ(dst[6], 1); // the destination step
  EXPECT_EQ(dst[8], 0x71);
  EXPECT_EQ(dst[13], 0xC1);
  EXPECT_EQ(dst[14], 1);
}

TEST_F(Blend, DriverPagesGetTheirStates)
{
  // Static, so that the lambdas below need no capture and convert to the function pointers of the
  // table.
  static std::vector<std::pair<int, intptr_t>> states;
  static std::vector<uint32_t> colours;
  static uintptr_t n = 0;
  static uint32_t caps[13] = {};
  static PloxenAbout about{};
  about.nformats = 12;
  about.formatcaps = caps;
  const PloxenEntryTable saved = PLOXEN_entries;
  PLOXEN_entries.about = []() -> const PloxenAbout * { return &about; };
  PLOXEN_entries.talloc = [](int32_t, int32_t, int32_t, int32_t, int32_t) -> uintptr_t { return ++n; };
  PLOXEN_entries.setstate = [](int32_t s, intptr_t v) -> int32_t {
    states.push_back({s, v});
    return 1;
  };
  // The two answers differ from what the draws set, so restored values can be told apart in the
  // log.
  PLOXEN_entries.getstate = [](int32_t s) -> intptr_t { return s == PLOXEN_STATE_CONSTCOLOUR ? 0x1234 : 5; };
  PLOXEN_entries.drawquad = [](PloxenVertex *a, PloxenVertex *, PloxenVertex *, PloxenVertex *) { colours.push_back(a->colour); };
  Window page{};
  // A nonzero page with null pixels: the draw has to go through the driver.
  page.page = 2;
  page.depth = 16;
  *WINDOW_current() = page;
  PALETTE_library[255] = 0xFF00AA00;
  Shape *s = SHAPE_create(4, 4, 8, 0);
  std::memset(SHAPE_pixels(s), 3, 16);
  SHAPE_drawtint(s, 0, 0);
  // The tint colour comes from palette entry 255 and is set before the blend mode; afterwards
  // blend, texture and constant colour return to the values getstate gave.
  EXPECT_EQ(states, (std::vector<std::pair<int, intptr_t>>{{PLOXEN_STATE_CONSTCOLOUR, 0xFF00AA00},
                                                          {PLOXEN_STATE_BLEND, 1},
                                                          {PLOXEN_STATE_BLEND, 5},
                                                          {PLOXEN_STATE_TEXTURE, 5},
                                                          {PLOXEN_STATE_CONSTCOLOUR, 0x1234}}));
  EXPECT_EQ(PALETTE_library[255], 0xFF00AA00u);
  states.clear();
  SHAPE_drawbright(s, 0, 0, 0x40);
  EXPECT_EQ(states[0], (std::pair<int, intptr_t>{PLOXEN_STATE_BLEND, 2}));
  // The level travels as vertex alpha over white, and CHOP_colour must be opaque white again once
  // the draw is done.
  EXPECT_EQ(colours.back(), 0x40FFFFFFu);
  EXPECT_EQ(CHOP_colour, 0xFFFFFFFFu);
  MEM_free(s);
  PLOXEN_entries = saved;
  *WINDOW_current() = Window{};
}

} // namespace
