// The blit engine, the scaled row copiers, driver tiles, and the plain,
// keyed, remapped and stretched blits.
#include "mosk/cmn/convrow.h"
#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

class Blit : public testing::Test {
protected:
  void TearDown() override
  {
    WINDOW_reset();
    PALETTE_reset();
    BLIT_reset();
    SHAPE_remaptable = nullptr;
  }
  // An 8-bit shape whose pixel (x, y) is 10 * y + x.
  static Shape *ramp(int w, int h)
  {
    Shape *s = SHAPE_create(w, h, 8, 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        SHAPE_pixels(s)[y * w + x] = uint8_t(10 * y + x);
    return s;
  }
  static Window *window(int w, int h, int depth, uint8_t fill = 0xEE)
  {
    Window *win = WINDOW_new(w, h, depth, 0);
    std::memset(win->pixels, fill, size_t(win->pitch) * h);
    WINDOW_set(win);
    return win;
  }
  static std::vector<uint8_t> row(const Window *w, int y)
  {
    return std::vector<uint8_t>(w->pixels + y * w->pitch, w->pixels + (y + 1) * w->pitch);
  }
};

struct Calls {
  static inline int n = 0;
  static inline int pixels = 0;
  static inline std::vector<uint16_t> values;
  static void reset()
  {
    n = pixels = 0;
    values.clear();
  }
  static void write8(void *d, const void *s, int count)
  {
    n++;
    pixels += count;
    std::memcpy(d, s, size_t(count));
  }
  static void write16(void *, const void *s, int count)
  {
    n++;
    for (int i = 0; i < count; i++) {
      uint16_t v;
      std::memcpy(&v, static_cast<const uint8_t *>(s) + 2 * i, 2);
      values.push_back(v);
    }
  }
};

TEST_F(Blit, EngineClipsAndCallsItsWriters)
{
  const RowOps ops = {Calls::write8, Calls::write16, Calls::write16, nullptr, nullptr, nullptr, 0, 0};
  Shape *s = ramp(320, 4);
  Window *w = window(320, 10, 8);
  // Entirely above the clip rectangle: no writer call.
  Calls::reset();
  WINDOW_setclip(0, 5, 320, 10);
  movdfl(s, 0, 0, &ops);
  EXPECT_EQ(Calls::n, 0);
  // Contiguous rows in shape and window: one call for the whole image.
  WINDOW_setclip(0, 0, 320, 10);
  movdfl(s, 0, 2, &ops);
  EXPECT_EQ(Calls::n, 1);
  EXPECT_EQ(Calls::pixels, 1280);
  EXPECT_EQ(row(w, 3)[5], 15);
  // Clipped on the left and at the bottom: one call a row, shifted source.
  Calls::reset();
  movdfl(s, -5, 8, &ops);
  EXPECT_EQ(Calls::n, 2);
  EXPECT_EQ(row(w, 9)[0], 15);
  WINDOW_destroy(w);

  // An 8-bit shape into a 5-6-5 window through the keyed pre-converter:
  // see-through entries arrive as 0, opaque black as 1.
  PALETTE_library[0] = 0xFF000000;
  PALETTE_library[1] = 0x30FFFFFF;
  PALETTE_library[2] = 0xFFFF0000;
  Shape *three = SHAPE_create(3, 1, 8, 0);
  const uint8_t idx[3] = {0, 1, 2};
  std::memcpy(SHAPE_pixels(three), idx, 3);
  w = window(3, 1, 16);
  Calls::reset();
  movdfl(three, 0, 0, &ops);
  EXPECT_EQ(Calls::values, (std::vector<uint16_t>{1, 0, 0xF800}));
  // Mode 2 converts without the key and writes straight into the window.
  const RowOps straight = {nullptr, nullptr, Calls::write16, nullptr, nullptr, nullptr, 2, 0};
  movdfl(three, 0, 0, &straight);
  uint16_t px[3];
  std::memcpy(px, w->pixels, 6);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0xFFFF);
  WINDOW_destroy(w);
  MEM_free(three);

  // 1- and 4-bit windows take nothing, reported once.
  tavotest::ErrorRecorder errors;
  w = window(8, 8, 4, 0);
  SHAPE_draw(s, 0, 0);
  SHAPE_draw(s, 0, 0);
  SHAPE_stretchxy(s, 0, 0, 8, 8);
  EXPECT_EQ(errors.count(), 1u);
  EXPECT_TRUE(errors.has("movdfl - NO ROW WRITER FOR 4 BIT WINDOWS"));
  EXPECT_EQ(row(w, 0), std::vector<uint8_t>(4, 0));
  WINDOW_destroy(w);
  MEM_free(s);
}

TEST_F(Blit, WideRowsThroughThePreConverter)
{
  // 2000 pixels of 32 bits is a row of 8000 bytes.
  Shape *s = SHAPE_create(2000, 1, 32, 0);
  auto *p = reinterpret_cast<uint32_t *>(SHAPE_pixels(s));
  for (int i = 0; i < 2000; i++)
    p[i] = 0xFF0000FFu | uint32_t(i & 0xFF) << 16;
  Window *w = window(2000, 1, 16, 0);
  SHAPE_drawkeyed(s, 0, 0);
  uint16_t last;
  std::memcpy(&last, w->pixels + 2 * 1999, 2);
  EXPECT_EQ(last, PIXEL_8888to565(p[1999]));
  WINDOW_destroy(w);
  MEM_free(s);
}

TEST_F(Blit, KeyedRemappedAndStretchedCases)
{
  Shape *s = ramp(10, 2);
  uint8_t table[256];
  for (int i = 0; i < 256; i++)
    table[i] = uint8_t(i);
  table[7] = 255;
  table[3] = 200;
  SHAPE_setremap(table);
  PALETTE_library[255] = 0x12345678;

  Window *w = window(20, 4, 8);
  SHAPE_drawkeyed(s, 0, 0);
  auto r0 = row(w, 0);
  EXPECT_EQ(r0[7], 0xEE); // mapped to 255: left alone
  EXPECT_EQ(r0[3], 200);
  EXPECT_EQ(r0[8], 8);
  EXPECT_EQ(PALETTE_library[255], 0x12345678u); // entry 255 holds its old value again
  SHAPE_drawremap(s, 0, 2);
  EXPECT_EQ(row(w, 2)[7], 255);
  WINDOW_destroy(w);

  struct Case {
    const char *what;
    int x, width;
    std::vector<uint8_t> want; // row 0 of a 24-wide window, first 22 bytes
  } cases[] = {
      {"10 to 20 repeats every column", 0, 20, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 0xEE, 0xEE}},
      {"mirrored into the same rectangle", 2, -10, {0xEE, 0xEE, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE,
                                                    0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"touching clip right draws nothing", 24, 10, std::vector<uint8_t>(22, 0xEE)},
      {"clipped on the left", -5, 10, {5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                       0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  // One-row shapes: a stretch samples the middle of each source row.
  Shape *one = ramp(10, 1);
  for (const Case &c : cases) {
    w = window(24, 2, 8);
    SHAPE_stretchxy(one, c.x, 0, c.width, 1);
    auto r = row(w, 0);
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 22), c.want) << c.what;
    WINDOW_destroy(w);
  }

  // The hot spot of a mirrored stretch: 10 wide, hot spot 3, at x = 100
  // starts at 93 and shows column 3 at 99.
  one->hotx = 3;
  w = window(120, 2, 8);
  SHAPE_stretchhot(one, 100, 0, -10, 1);
  auto r = row(w, 0);
  EXPECT_EQ(r[92], 0xEE);
  EXPECT_EQ(r[93], 9);
  EXPECT_EQ(r[99], 3);
  std::memset(w->pixels, 0xEE, size_t(w->pitch) * 2);
  SHAPE_stretchhot(one, 100, 0, 10, 1);
  EXPECT_EQ(row(w, 0)[100], 3);
  // Remapped stretches: 255 skipped by the keyed one.
  SHAPE_stretchkeyremap(one, 0, 1, 10, 1);
  EXPECT_EQ(row(w, 1)[7], 0xEE);
  EXPECT_EQ(row(w, 1)[3], 200);
  SHAPE_stretchremap(one, 0, 1, 10, 1);
  EXPECT_EQ(row(w, 1)[7], 255);
  WINDOW_destroy(w);
  MEM_free(one);

  // Mirrored top to bottom, into a 16-bit window through the shape's palette.
  PALETTE_library[10] = 0xFFFF0000;
  PALETTE_library[0] = 0xFF0000FF;
  w = window(10, 2, 16, 0);
  SHAPE_stretchxy(s, 0, 0, 10, -2);
  uint16_t px[2];
  std::memcpy(&px[0], w->pixels, 2);
  std::memcpy(&px[1], w->pixels + w->pitch, 2);
  EXPECT_EQ(px[0], 0xF800); // row 0 shows source row 1 (index 10)
  EXPECT_EQ(px[1], 0x001F);
  WINDOW_destroy(w);
  MEM_free(s);
}

// A recording driver for the tiles.
struct Rec {
  static inline std::vector<PloxenVertex> quads;
  static inline std::vector<uintptr_t> updates;
  static inline std::vector<std::pair<int, intptr_t>> states;
  static inline uint32_t caps[13];
  static inline PloxenAbout about{};
  static inline uintptr_t made = 0;
  static uintptr_t talloc(int32_t, int32_t, int32_t, int32_t, int32_t) { return 1000 + ++made; }
  static void tupdate(uintptr_t t, const void *, const void *) { updates.push_back(t); }
  static void quad(PloxenVertex *a, PloxenVertex *, PloxenVertex *c, PloxenVertex *)
  {
    quads.push_back(*a);
    quads.push_back(*c);
  }
  static int32_t setstate(int32_t s, intptr_t v)
  {
    states.push_back({s, v});
    return 1;
  }
  static intptr_t getstate(int32_t s) { return s == PLOXEN_STATE_BLEND ? 2 : 77; }
  static const PloxenAbout *get_about() { return &about; }
};

TEST_F(Blit, UnlockedPagesTakeShapesAsTiles)
{
  const PloxenEntryTable saved = PLOXEN_entries;
  PLOXEN_entries.talloc = Rec::talloc;
  PLOXEN_entries.tupdate = Rec::tupdate;
  PLOXEN_entries.drawquad = Rec::quad;
  PLOXEN_entries.setstate = Rec::setstate;
  PLOXEN_entries.getstate = Rec::getstate;
  PLOXEN_entries.settexture = [](uintptr_t) {};
  PLOXEN_entries.about = Rec::get_about;
  Rec::about.nformats = 12;
  Rec::about.formatcaps = Rec::caps;
  Rec::caps[6] = 1;
  Window page{};
  page.page = 1;
  page.depth = 16;
  *WINDOW_current() = page;

  Shape *s = SHAPE_create(100, 70, 32, 0);
  std::memset(SHAPE_pixels(s), 0x80, 100 * 70 * 4);
  SHAPE_draw(s, 10, 20);
  ASSERT_EQ(Rec::quads.size(), 8u); // four tiles, two corners each
  ASSERT_EQ(Rec::updates.size(), 4u);
  EXPECT_NE(Rec::updates[0], Rec::updates[1]); // the two textures alternate
  EXPECT_EQ(Rec::updates[0], Rec::updates[2]);
  const PloxenVertex &right = Rec::quads[3], &bottom = Rec::quads[5];
  EXPECT_FLOAT_EQ(right.x, 110.0f);
  EXPECT_FLOAT_EQ(right.u, 36.0f / 64.0f); // the right tiles use 36 columns
  EXPECT_FLOAT_EQ(bottom.y, 90.0f);
  EXPECT_FLOAT_EQ(bottom.v, 6.0f / 64.0f); // the bottom tiles 6 rows
  EXPECT_EQ(Rec::quads[0].colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(Rec::quads[0].w, 1.0f);
  // Opaque while drawing; blend mode and texture restored.
  ASSERT_EQ(Rec::states.size(), 3u);
  EXPECT_EQ(Rec::states[0], (std::pair<int, intptr_t>{PLOXEN_STATE_BLEND, 0}));
  EXPECT_EQ(Rec::states[1], (std::pair<int, intptr_t>{PLOXEN_STATE_BLEND, 2}));
  EXPECT_EQ(Rec::states[2], (std::pair<int, intptr_t>{PLOXEN_STATE_TEXTURE, 77}));
  MEM_free(s);
  PLOXEN_entries = saved;
  *WINDOW_current() = Window{};
}

TEST_F(Blit, ScaleTablesAndShadeCopiers)
{
  int32_t t[4] = {-1, -1, -1, -1};
  ScaleRow_buildTable(t, 0x8000, 0x20000, 0x10000, 0x10000, 8, 3);
  EXPECT_EQ(t[0], 16); // row 2 of stride 8
  EXPECT_EQ(t[1], 25);
  EXPECT_EQ(t[3], 43); // entries come in pairs
  int32_t none[2] = {-1, -1};
  ScaleRow_buildTable(none, 0, 0, 1, 1, 1, 0);
  EXPECT_EQ(none[0], -1);

  Window *w = window(4, 1, 16, 0);
  const uint16_t init[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0x1234};
  std::memcpy(w->pixels, init, 8);
  CONV_shared[5] = 0xABCD;
  const uint8_t src[4] = {5, 254, 253, 255};
  const int32_t cols[4] = {0, 1, 2, 3};
  ScaleRow_setSource(src, cols);
  ScaleRow_palette565Shade(0, 0, 4);
  uint16_t out[4];
  std::memcpy(out, w->pixels, 8);
  EXPECT_EQ(out[0], 0xABCD);
  EXPECT_EQ(out[1], 0x7BEF);
  EXPECT_EQ(out[2], 0xFFFF - 0x39E7);
  EXPECT_EQ(out[3], 0x1234);
  WINDOW_destroy(w);
}

} // namespace
