// The library palette, its format conversions, the inverse colour map and
// the shade table.
#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the palette calls against exact expected values, most of them through the shared
// `PALETTE_library`. Setters write into that table, getters and the nearest-colour search read it,
// and the inverse map is built from it. Since the table is global, the fixture resets it before
// and after each test. The heap is set up during static initialisation, ahead of the tests that
// build maps and free one with `MEM_free`.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

class Palette : public testing::Test {
protected:
  void SetUp() override { PALETTE_reset(); }
  void TearDown() override { PALETTE_reset(); }
};

TEST_F(Palette, SettersAndGetters)
{
  const uint8_t vga[] = {63, 0, 32, 1, 2, 3};
  PALETTE_setvga(10, 2, vga);
  // Six-bit values widen as v << 2 | v >> 4, so 32 gives 128 + 2 = 130 and 63 reaches the full
  // 255.
  EXPECT_EQ(PALETTE_library[10], 0xFFFF0082u); // (63, 0, 32): red 255, blue 130
  EXPECT_EQ(PALETTE_library[11], 0xFF04080Cu);
  const uint8_t rgb[] = {1, 2, 3};
  PALETTE_set24(255, 1, rgb);
  EXPECT_EQ(PALETTE_library[255], 0xFF010203u); // alpha 255, even at 255
  uint8_t out[6];
  // Returns the position after the last byte written, here two entries of three bytes.
  EXPECT_EQ(PALETTE_get24(10, 2, out), out + 6);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[2], 130);
  const uint32_t e[2] = {0x12345678, 0x9ABCDEF0};
  PALETTE_set32(0, 2, e);
  uint32_t back[2];
  PALETTE_get32(0, 2, back);
  EXPECT_EQ(back[1], 0x9ABCDEF0u);
  // Ranges past the end are cut at entry 255.
  uint32_t big[4] = {1, 2, 3, 4};
  // Starting at 254, only the first two values fit: 254 gets 1, 255 gets 2, and 3 and 4 are
  // dropped.
  PALETTE_set32(254, 4, big);
  EXPECT_EQ(PALETTE_library[255], 2u);
}

TEST_F(Palette, Conversions)
{
  struct Case {
    uint8_t in, six_to_eight, eight_to_six;
  } cases[] = {{63, 255, 16}, {1, 4, 0}, {2, 8, 0}, {255, 255, 63}, {32, 130, 8}};
  for (const Case &c : cases) {
    uint8_t t[3] = {c.in, c.in, c.in}, o[3];
    // Six-bit input ends at 63, so the 255 case is tried only in the other direction.
    if (c.in <= 63) {
      PALETTE_6to8(o, t, 1);
      EXPECT_EQ(o[0], c.six_to_eight) << int(c.in);
    }
    PALETTE_8to6(o, t, 1);
    EXPECT_EQ(o[0], c.eight_to_six) << int(c.in);
  }
  uint8_t tri[768];
  for (int i = 0; i < 768; i++)
    tri[i] = uint8_t(i / 3);
  uint32_t e[256];
  PALETTE_8to32(e, tri, 256);
  EXPECT_EQ(e[255], 0x00FFFFFFu); // the last entry of a full run is transparent
  EXPECT_EQ(e[7], 0xFF070707u);
  // A short run keeps every entry opaque; compare `PALETTE_set24`, which leaves even entry 255
  // opaque.
  PALETTE_6to32(e, tri, 2);
  EXPECT_EQ(e[1], 0xFF040404u);
  uint8_t t8[6], t6[6];
  const uint32_t two[2] = {0xFF102030, 0xFFFFFFFF};
  PALETTE_32to8(t8, two, 2);
  PALETTE_32to6(t6, two, 2);
  EXPECT_EQ(t8[0], 0x10);
  EXPECT_EQ(t8[2], 0x30);
  EXPECT_EQ(t6[3], 63);
}

TEST_F(Palette, InverseMapMatchesNearestAndAvoidsTheLastTwo)
{
  // A palette with colours spread over the cube; entries 254 and 255 are
  // pure red and pure green, which the map must still never choose.
  for (int i = 0; i < 256; i++)
    PALETTE_library[i] = 0xFF000000u | uint32_t((i * 37) & 0xFF) << 16 | uint32_t((i * 91) & 0xFF) << 8 |
                         uint32_t((i * 53) & 0xFF);
  PALETTE_library[254] = 0xFFFF0000;
  PALETTE_library[255] = 0xFF00FF00;
  ASSERT_EQ(PALETTE_buildinverse(), 1);
  ASSERT_NE(PALETTE_inverse, nullptr);
  for (int cell = 0; cell < 32768; cell++) {
    ASSERT_LT(PALETTE_inverse[cell], 254) << cell;
  }
  // Every cell holds the nearest usable entry to the cell's centre.
  for (int cell = 0; cell < 32768; cell += 97) {
    // A cell number packs five bits each of red, green and blue, and each step covers 8 levels.
    // Cell 97 is red 0, green 3, blue 1, so its centre is (4, 28, 12).
    const uint32_t centre = uint32_t((cell >> 10) * 8 + 4) << 16 | uint32_t((cell >> 5 & 31) * 8 + 4) << 8 |
                            uint32_t((cell & 31) * 8 + 4);
    const int want = PALETTE_nearest(nullptr, centre);
    const uint32_t a = PALETTE_library[want], b = PALETTE_library[PALETTE_inverse[cell]];
    auto dist = [&](uint32_t e) {
      const int dr = int(e >> 16 & 255) - int(centre >> 16 & 255), dg = int(e >> 8 & 255) - int(centre >> 8 & 255),
                db = int(e & 255) - int(centre & 255);
      return dr * dr + dg * dg + db * db;
    };
    // Distances are compared instead of indices, because two entries equally far from the centre
    // are equally good.
    EXPECT_EQ(dist(b), dist(a)) << cell;
  }
  // The caller owns this map and frees it with `MEM_free`, while `PALETTE_freeinverse` releases
  // the shared one and nulls its pointer.
  uint8_t *own = PALETTE_makeinverse(PALETTE_library);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(std::memcmp(own, PALETTE_inverse, 32768), 0);
  MEM_free(own);
  PALETTE_freeinverse();
  EXPECT_EQ(PALETTE_inverse, nullptr);
}

TEST_F(Palette, NearestTakesTheLowestIndexOfEqualColours)
{
  PALETTE_library[3] = 0xFF808080;
  PALETTE_library[9] = 0xFF808080;
  PALETTE_library[254] = 0xFF818181;
  // Entry 254 matches exactly but is never chosen, so the search falls to the equal entries 3 and
  // 9 and takes the lower.
  EXPECT_EQ(PALETTE_nearest(nullptr, 0xFF818181), 3);
  uint32_t none[256];
  for (uint32_t &e : none)
    e = 0xFFFFFFFF;
  EXPECT_EQ(PALETTE_nearest(none, 0xFFFFFFFF), 0);
}

TEST_F(Palette, ShadeTable)
{
  uint8_t t[256];
  for (int i = 0; i < 256; i++)
    t[i] = uint8_t(i / 2);
  SHAPE_setblendtable(t);
  const uint8_t part[2] = {9, 9};
  SHAPE_setblendrange(255, 2, part); // cut at the table's end
  uint8_t out[256];
  SHAPE_getblendtable(out);
  EXPECT_EQ(out[100], 50);
  EXPECT_EQ(out[255], 9);
}

TEST_F(Palette, RangeReachesAnEightBitDisplayOnly)
{
  // First above last marks an empty dirty range.
  GRAPH_context.dirtyfirst = 256;
  GRAPH_context.dirtylast = -1;
  const uint8_t rgb[] = {0x10, 0x20, 0x30};
  PALETTE_set24(5, 1, rgb);
  EXPECT_EQ(GRAPH_context.palette[5], 0u); // no mode set
  // The settings are global and are put back at the end; the checks between are `EXPECT`, so a
  // failed one still reaches that line.
  const DisplaySettings saved = GRAPH_settings;
  GRAPH_settings.mode = 1;
  GRAPH_settings.bits = 8;
  PALETTE_set24(5, 1, rgb);
  EXPECT_EQ(GRAPH_context.palette[5], 0x302010u); // red, green, blue, flags in memory
  GRAPH_settings.bits = 16;
  PALETTE_set24(6, 1, rgb);
  EXPECT_EQ(GRAPH_context.palette[6], 0u);
  GRAPH_settings = saved;
}

} // namespace
