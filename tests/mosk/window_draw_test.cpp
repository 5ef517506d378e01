// Memory windows, windows over shapes, the clip rectangle, pixel values of
// the current window, single pixels and fills.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Initialised before main, so the library heap exists by the time a test makes a window.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

class WindowDraw : public testing::Test {
protected:
  // The current window and the palette are global and some tests change them, so both are reset
  // after each test.
  void TearDown() override
  {
    WINDOW_reset();
    PALETTE_reset();
  }
};

TEST_F(WindowDraw, CreatePitchesAndLimits)
{
  // Rows take whole bytes with no further padding: three 4-bit pixels need 12 bits, so 2 bytes,
  // nine 1-bit pixels also 2, and seven 24-bit pixels exactly 21.
  struct Case {
    int w, h, depth, pitch, type;
  } cases[] = {{3, 5, 4, 2, 122}, {5, 1, 15, 10, 126}, {7, 2, 24, 21, 127}, {9, 1, 1, 2, 121}, {2, 2, 4444, 4, 109}};
  for (const Case &c : cases) {
    Window *w = WINDOW_new(c.w, c.h, c.depth, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pitch, c.pitch) << c.depth;
    EXPECT_EQ(w->type, c.type);
    EXPECT_EQ(MEM_blocksize(w), int32_t(sizeof(Window)) + c.pitch * c.h);
    WINDOW_destroy(w);
  }
  tavotest::ErrorRecorder errors;
  EXPECT_EQ(WINDOW_new(4, 8193, 12, 0), nullptr);
  ASSERT_EQ(errors.count(), 1u); // the size is refused before the depth is looked at
  EXPECT_TRUE(errors.has("WINDOW_create - INVALID WINDOW DIMENSIONS\nrequested: 4x8193x12 maximum: 16384x8192"));
  // 4x4 is a valid size, so it is depth 12 that is refused here, and the quiet call adds nothing
  // to the error count.
  EXPECT_EQ(WINDOW_newquiet(4, 4, 12, 0), nullptr);
  EXPECT_EQ(errors.count(), 1u);
}

TEST_F(WindowDraw, ClipClampsToTheWindowOrTheDisplay)
{
  Window *w = WINDOW_new(640, 480, 16, 0);
  WINDOW_set(w);
  WINDOW_setclip(-5, -5, 10000, 10000);
  const Window &c = *WINDOW_current();
  EXPECT_EQ(c.clipl, 0);
  EXPECT_EQ(c.clipt, 0);
  EXPECT_EQ(c.clipr, 640);
  EXPECT_EQ(c.clipb, 480);
  EXPECT_EQ(WINDOW_clipf()[2], 640.0f);
  // Unordered values clip everything away.
  WINDOW_setclip(50, 0, 10, 480);
  // x = 20 lies between 10 and 50, so it would be drawn if the clip sorted its edges.
  WINDOW_putpixel(20, 0, 7);
  EXPECT_EQ(WINDOW_getpixel(20, 0), 0u);
  WINDOW_destroy(w);
  // Destroying the current window leaves none current.
  EXPECT_EQ(WINDOW_current()->width, 0);
  EXPECT_EQ(WINDOW_current()->pixels, nullptr);
  // The display size is global, so it is kept and put back. With no current window the clip is
  // clamped to it, here 320x200.
  const int dw = GRAPH_displaywidth(), dh = GRAPH_displayheight();
  GRAPH_setdisplaysize(320, 200);
  WINDOW_setclip(-1, -1, 1000, 1000);
  EXPECT_EQ(WINDOW_current()->clipr, 320);
  EXPECT_EQ(WINDOW_current()->clipb, 200);
  GRAPH_setdisplaysize(dw, dh);
}

TEST_F(WindowDraw, PutPixelAtTheClipEdgesAndByDepth)
{
  // Values are cut to the depth and stored low byte first. At 4 bits 0xAB keeps only B, and pixel
  // 3, being odd, sits in the high half of its byte, giving 0xB0.
  struct Case {
    int depth;
    uint32_t value;
    std::vector<uint8_t> bytes; // of pixel (3, 2)
  } cases[] = {{4, 0xAB, {0xB0}},       {8, 0x1234, {0x34}},           {15, 0x12345, {0x45, 0x23}},
               {16, 0xBEEF, {0xEF, 0xBE}}, {24, 0x112233, {0x33, 0x22, 0x11}}, {32, 0x11223344, {0x44, 0x33, 0x22, 0x11}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.depth);
    Window *w = WINDOW_new(8, 8, c.depth, 0);
    std::memset(w->pixels, 0, size_t(w->pitch) * 8);
    WINDOW_set(w);
    WINDOW_setclip(3, 2, 6, 5);
    WINDOW_putpixel(3, 2, c.value);
    EXPECT_EQ(std::vector<uint8_t>(WINDOW_pixeladdr(3, 2), WINDOW_pixeladdr(3, 2) + c.bytes.size()), c.bytes);
    EXPECT_EQ(WINDOW_pixeladdr(3, 2) - w->pixels, WINDOW_pixeloffset(3, 2));
    // Right and bottom are outside.
    WINDOW_plot(6, 2, c.value);
    WINDOW_plot(3, 5, c.value);
    WINDOW_plot(2, 2, c.value);
    // Only the bytes of pixel (3, 2) may be set in the whole buffer, which shows that the three
    // plots outside the clip wrote nothing.
    int set = 0;
    for (int i = 0; i < w->pitch * 8; i++)
      set += w->pixels[i] != 0;
    EXPECT_EQ(set, int(std::count_if(c.bytes.begin(), c.bytes.end(), [](uint8_t b) { return b != 0; })));
    WINDOW_destroy(w);
  }
}

TEST_F(WindowDraw, PixelValuesAndColours)
{
  // back is the packed pixel unpacked again, with the lost low bits as zero: white at 16 bits
  // returns as F8, FC, F8. A 16-bit pixel of 0 returns with alpha 0, the white one with FF. At 15
  // bits the listed colours other than 0 get the top bit, so 0x00FF0000 gives 0x8000 + 0x7C00 =
  // 0xFC00.
  struct Case {
    int depth;
    uint32_t colour, pixel, back;
  } cases[] = {
      {16, 0xFF000000, 0x0000, 0x00000000}, {16, 0xFFFFFFFF, 0xFFFF, 0xFFF8FCF8}, {15, 0, 0, 0},
      {15, 0xFF000000, 0x8000, 0xFF000000}, {15, 0x00FF0000, 0xFC00, 0xFFF80000}, {32, 0x12345678, 0x12345678, 0x12345678},
      {24, 0x00ABCDEF, 0x00ABCDEF, 0x00ABCDEF}, {4444, 0x8899AABB, 0x89AB, 0x8090A0B0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " " << std::hex << c.colour);
    Window *w = WINDOW_new(1, 1, c.depth, 0);
    WINDOW_set(w);
    EXPECT_EQ(WINDOW_rgbtopixel(c.colour), c.pixel);
    EXPECT_EQ(WINDOW_pixeltorgb(c.pixel), c.back);
    WINDOW_destroy(w);
  }
  Window *w = WINDOW_new(1, 1, 16, 0);
  WINDOW_set(w);
  EXPECT_EQ(WINDOW_pixeltorgb(0x0001), 0xFF000008u);
  WINDOW_destroy(w);
  // Indexed windows: the nearest usable entry, or the inverse map.
  PALETTE_library[7] = 0xFF102030;
  PALETTE_library[254] = 0xFF112233;
  w = WINDOW_new(1, 1, 8, 0);
  WINDOW_set(w);
  // Entry 254 matches exactly but is not a usable one, so the search settles for entry 7, which is
  // off by 1, 2 and 3 in the three channels.
  EXPECT_EQ(WINDOW_rgbtopixel(0xFF112233), 7u);
  EXPECT_EQ(WINDOW_pixeltorgb(7), 0xFF102030u);
  ASSERT_EQ(PALETTE_buildinverse(), 1);
  EXPECT_EQ(WINDOW_rgbtopixel(0xFF102030), 7u);
  WINDOW_destroy(w);
}

TEST_F(WindowDraw, WindowOverAShape)
{
  Shape *s = SHAPE_create(4, 3, 8, 0);
  std::memset(SHAPE_pixels(s), 0, 12);
  Window *w = WINDOW_fromshape(s, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->pixels, SHAPE_pixels(s));
  EXPECT_EQ(w->shape, s);
  EXPECT_EQ(MEM_blocksize(w), int32_t(sizeof(Window))); // no pixels
  WINDOW_set(w);
  // With four bytes a row, (3, 2) is byte 2 * 4 + 3 = 11, the last one of the shape.
  WINDOW_putpixel(3, 2, 9);
  EXPECT_EQ(SHAPE_pixels(s)[11], 9);
  WINDOW_destroy(w);
  EXPECT_EQ(WINDOW_current()->pixels, nullptr);
  // The window only borrowed the pixels, so the shape still has to be freed on its own.
  MEM_free(s);
}

TEST_F(WindowDraw, FillsByDepth)
{
  struct Case {
    int depth;
    uint32_t colour;
    std::vector<uint8_t> pixel;
  } cases[] = {{8, 0x1234, {0x34}}, {16, 0x12345678, {0x78, 0x56}}, {24, 0xAA112233, {0x33, 0x22, 0x11}},
               {32, 0x11223344, {0x44, 0x33, 0x22, 0x11}}, {4, 0x3C, {0xCC}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.depth);
    Window *w = WINDOW_new(6, 4, c.depth, 0);
    std::memset(w->pixels, 0, size_t(w->pitch) * 4);
    WINDOW_set(w);
    WINDOW_setclip(0, 1, 6, 3);
    WINDOW_fillrect(-10, -10, 100, 100, c.colour);
    // At 4 bits an entry is a byte of two pixels, so six pixels are checked as three bytes, each
    // 0xCC from the low half of 0x3C.
    const size_t bpp = c.pixel.size();
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < (c.depth == 4 ? 3 : 6); x++) {
        const uint8_t *p = w->pixels + y * w->pitch + x * bpp;
        const bool inside = y >= 1 && y < 3;
        EXPECT_EQ(std::vector<uint8_t>(p, p + bpp), inside ? c.pixel : std::vector<uint8_t>(bpp, 0)) << x << "," << y;
      }
    WINDOW_destroy(w);
  }
}

TEST_F(WindowDraw, DriverPagePixelsGoThroughALock)
{
  // These are static because the lambdas below become plain function pointers and so can't capture
  // locals.
  static uint16_t surface[4 * 4];
  static int locks = 0, unlocks = 0;
  static PloxenLock lock{surface, 8, 4, 4, 4};
  const PloxenEntryTable saved = PLOXEN_entries;
  PLOXEN_entries.lockwindow = []() -> PloxenLock * {
    locks++;
    return &lock;
  };
  PLOXEN_entries.unlockwindow = [](PloxenLock *) { unlocks++; };
  const DisplaySettings ds = GRAPH_settings;
  GRAPH_settings.bits = 16;
  // A page record without pixels stands for a page the driver holds.
  Window page{};
  page.page = 1;
  page.depth = 16;
  page.clipr = page.clipb = 4;
  *WINDOW_current() = page;
  WINDOW_putpixel(2, 1, 0xABCD);
  WINDOW_putpixel(4, 0, 0x1111); // outside the surface
  EXPECT_EQ(surface[1 * 4 + 2], 0xABCD);
  // Both calls take and release the lock, even the one whose pixel falls outside.
  EXPECT_EQ(locks, 2);
  EXPECT_EQ(unlocks, 2);
  PLOXEN_entries = saved;
  GRAPH_settings = ds;
  *WINDOW_current() = Window{};
}

TEST_F(WindowDraw, SetEnv)
{
  // The value has an equals sign of its own, which must come back as part of the value.
  EXPECT_EQ(SYS_setenv("TAVOTEST_SETENV", "a=b"), 0);
  EXPECT_STREQ(std::getenv("TAVOTEST_SETENV"), "a=b");
  tavotest::ErrorRecorder errors;
  movevideowindow();
  EXPECT_TRUE(errors.has("movevideowindow - STUBBED.  REQUIRES LIBRARY WORK."));
}

} // namespace
