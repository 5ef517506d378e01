// The front end's software font driver: blending at every depth, the nibble
// order, clipping, snapping and the 8-bit colour-table cache.
#include "pc/source/fe/softfont.h"
#include "tests/fe/fe_fixture.h"

#include "drivers/ploxen_abi.h"

#include <gtest/gtest.h>

using namespace fefix;

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// A 6 x 2 glyph picture: row 0 coverage 15, 0, 8, 1, 2, 3; row 1 all 15.
const uint8_t kImage[] = {0xF0, 0x81, 0x23, 0xFF, 0xFF, 0xFF};

class Softfont : public testing::Test {
protected:
  void SetUp() override
  {
    gamePalette();
    SOFTFONTresetColours();
    page = SOFTFONTcreatePage(6, 2);
    SOFTFONTupdatePage(page, kImage, nullptr);
    SOFTFONTselectPage(page);
  }
  void TearDown() override
  {
    SOFTFONTdestroyPage(page);
    WINDOW_reset();
    closeGamePalette();
    PALETTE_reset();
  }
  void *page = nullptr;
};

TEST_F(Softfont, BlendsByCoverageAtEachDepth)
{
  struct D {
    int depth;
    uint32_t full, none, half; // pixels 0, 1, 2 of row 0 over a fill
  };
  // Text colour opaque red 0xFFF80000 over a fill of 0x11 bytes.
  const std::vector<D> cases = {
      // 565: full gives 31 << 11; half (a = 136) blends each field.
      {16, 0xF800, 0x1111, uint32_t(((2 * 120 + 31 * 136) >> 8) << 11 | ((8 * 120) >> 8) << 5 | ((17 * 120) >> 8))},
      {15, 0x7C00, 0x1111, uint32_t(((4 * 120 + 31 * 136) >> 8) << 10 | ((8 * 120) >> 8) << 5 | ((17 * 120) >> 8))},
  };
  for (const D &c : cases) {
    Window *w = window(6, 1, c.depth, 0x11);
    SOFTFONTsetColour(0xFFF80000);
    SOFTFONTblitGlyph(0, 0, 0, 0, 6, 1);
    EXPECT_EQ(px(w, 0, 0), c.full) << c.depth;
    EXPECT_EQ(px(w, 1, 0), c.none) << c.depth;
    EXPECT_EQ(px(w, 2, 0), c.half) << c.depth;
    WINDOW_unset();
    WINDOW_destroy(w);
  }
  Window *w = window(2, 1, 32, 0x10);
  SOFTFONTsetColour(0xFF0000FF);
  SOFTFONTblitGlyph(0, 0, 0, 0, 2, 1);
  uint32_t p[2];
  std::memcpy(p, w->pixels, 8);
  EXPECT_EQ(p[0], 0xFF0000FEu | uint32_t((0x10 * 1) >> 8) << 8); // (16 * 1 + 255 * 255) >> 8 = 254
  EXPECT_EQ(p[1], 0x10101010u) << "coverage 0 leaves the pixel";
  WINDOW_unset();
}

TEST_F(Softfont, OddColumnStartsWithTheLowNibbleAndClipsAtTheLeft)
{
  Window *w = window(6, 1, 16, 0);
  SOFTFONTsetColour(0xFFFFFFFF);
  // From u = 1: coverage 0, 8, 1, ...
  SOFTFONTblitGlyph(0, 0, 1, 0, 3, 1);
  EXPECT_EQ(px(w, 0, 0), 0u);
  EXPECT_NE(px(w, 1, 0), 0u);
  WINDOW_unset();

  w = window(6, 1, 16, 0);
  // At x = -3 three columns are skipped: pixel 0 takes coverage 1.
  SOFTFONTblitGlyph(-3, 0, 0, 0, 6, 1);
  EXPECT_EQ(px(w, 0, 0), uint32_t((31 * 17 >> 8) << 11 | (63 * 17 >> 8) << 5 | (31 * 17 >> 8)));
  EXPECT_EQ(px(w, 3, 0), 0u);
  WINDOW_unset();
}

TEST_F(Softfont, SnappedQuadsDrawInsideTheTextClip)
{
  PloxenVertex q[4] = {};
  q[0].x = 0.4f;
  q[0].y = 0.6f;
  q[0].u = 0.2f;
  q[0].v = 0;
  q[1].u = 6.1f;
  q[2].v = 2;
  SOFTFONTsnapQuads(1, q);
  EXPECT_EQ(q[0].x, 0);
  EXPECT_EQ(q[0].y, 1);
  EXPECT_EQ(q[1].u, 6);
  EXPECT_EQ(q[1].v, 2);
  Window *w = window(6, 3, 16, 0);
  SOFTFONTsetClip(0, 0, 3, 3);
  SOFTFONTsetColour(0xFFFFFFFF);
  SOFTFONTdrawQuads(1, q);
  EXPECT_EQ(px(w, 0, 1), 0xFFFFu);
  EXPECT_EQ(px(w, 0, 2), 0xFFFFu);
  EXPECT_EQ(px(w, 3, 2), 0u) << "outside the text clip";
  EXPECT_EQ(px(w, 0, 0), 0u);
  WINDOW_unset();
}

TEST_F(Softfont, EightBitTablesAreCachedForTenColours)
{
  Window *w = window(6, 1, 8, 0);
  const int before = SOFTFONTtablesBuilt();
  SOFTFONTsetColour(0xFFFFFFFF);
  SOFTFONTsetColour(0xFFFFFFFF);
  EXPECT_EQ(SOFTFONTtablesBuilt() - before, 1) << "the same colour twice builds once";
  SOFTFONTblitGlyph(0, 0, 0, 0, 6, 1);
  EXPECT_EQ(px(w, 0, 0), 1u) << "white over black at full coverage";
  EXPECT_EQ(px(w, 1, 0), 0u);
  for (uint32_t i = 1; i <= 10; i++)
    SOFTFONTsetColour(0xFF000000u | i);
  EXPECT_EQ(SOFTFONTtablesBuilt() - before, 11);
  // The eleventh colour took the oldest entry (white's): white builds again,
  // colour 5 is still cached.
  SOFTFONTsetColour(0xFF000005);
  EXPECT_EQ(SOFTFONTtablesBuilt() - before, 11);
  SOFTFONTsetColour(0xFFFFFFFF);
  EXPECT_EQ(SOFTFONTtablesBuilt() - before, 12);
  WINDOW_unset();
}

} // namespace
