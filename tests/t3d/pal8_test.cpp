// Wu's quantiser and the 8-bit game palette.
#include "tests/t3d/t3d_fixture.h"

using namespace t3t;

namespace {

class Palette : public Engine {};

TEST_F(Palette, WuBoxes)
{
  struct Case {
    int colours, ask, want;
  } cases[] = {{1, 10, 1}, {500, 234, 234}};
  for (const Case &c : cases) {
    Wu_begin();
    // Steps of 32 on an 8 by 8 by 8 grid: i = 499 gives (96, 192, 224) with weight 2.
    for (int i = 0; i < c.colours; i++) // distinct cells
      Wu_addColour((i % 8) * 32, (i / 8 % 8) * 32, (i / 64) * 32, 1 + i % 3);
    // The nonzero filler gives the count below its meaning: with 1 colour for 10 asked, the
    // quantiser itself must zero the other 9 entries.
    std::vector<uint32_t> out(size_t(c.ask), 0xDEAD);
    EXPECT_EQ(Wu_quantise(c.ask, out.data()), c.want);
    int set = 0;
    for (uint32_t v : out)
      set += v != 0;
    EXPECT_EQ(set, c.want);
    EXPECT_FALSE(Wu_active());
  }
  // Weights 3 and 5 of one colour weigh as 8: the mean lies nearer the heavier side.
  for (int split : {0, 1}) {
    Wu_begin();
    if (split) {
      Wu_addColour(200, 0, 0, 3);
      Wu_addColour(200, 0, 0, 5);
    } else {
      Wu_addColour(200, 0, 0, 8);
    }
    Wu_addColour(0, 0, 200, 8);
    uint32_t out[1];
    Wu_quantise(1, out);
    // Red and blue each weigh 8 of 16, so both average 200 * 8 / 16 = 100, or 0x64.
    EXPECT_EQ(out[0], 0xFF640064u);
  }
}

TEST_F(Palette, LookupsAndHsv)
{
  bindRecorder(true);
  // The alpha byte decides here: 0x3F gives 255, while 0x40 with black and 0xBF with white both
  // give 254.
  EXPECT_EQ(Pal8_nearestIndex(0x3FFFFFFF), 255);
  EXPECT_EQ(Pal8_nearestIndex(0x40000000), 254);
  EXPECT_EQ(Pal8_nearestIndex(0xBFFFFFFF), 254);
  int r, g, b, h, s, v;
  Colour_hsvToRgb(0, 255, 255, &r, &g, &b);
  EXPECT_EQ(r * 1000000 + g * 1000 + b, 255000000);
  Colour_rgbToHsv(0, 0, 255, &h, &s, &v);
  EXPECT_EQ(h, 170);
  Colour_rgbToHsv(40, 40, 40, &h, &s, &v);
  EXPECT_EQ(h + s, 0);
  EXPECT_EQ(v, 40);
}

TEST_F(Palette, BuildReservesQuantisesAndPutsBlackFirst)
{
  bindRecorder(true); // software, 8-bit
  Pal8_init();
  uint32_t fixed[20];
  for (int i = 0; i < 20; i++)
    fixed[i] = 0xFF000000u | uint32_t(i * 12) << 16 | 0x0000FF;
  EXPECT_EQ(Pal8_addColours(20, fixed), 0);
  // These 600 different colours exceed the 234 entries left between the 20 reserved ones and 254,
  // so the build has to merge some.
  for (int i = 0; i < 600; i++)
    Wu_addColour(20 + i % 10 * 23, 10 + i / 10 % 10 * 24, 30 + i / 100 * 35, 1);
  Pal8_build();
  ASSERT_TRUE(Pal8_isBuilt());
  const GamePalette &p = Pal8_palette();
  // Entry 0 was reserved as 0xFF0000FF, so the build has replaced it, while entry 5 below keeps
  // its colour.
  EXPECT_EQ(p.colours[0], 0xFF000000u);
  EXPECT_EQ(p.colours[254], 0xFF000000u);
  EXPECT_EQ(p.colours[255], 0xFF000000u);
  int quantised = 0;
  for (int i = 20; i < 254; i++)
    quantised += p.colours[i] != 0;
  EXPECT_EQ(quantised, 234);
  EXPECT_EQ(p.colours[5], fixed[5]);
  // The shade table halves the value.
  const int k = Pal8_nearestIndex(p.colours[100]);
  int h, s, v, r, g, b;
  Colour_rgbToHsv(int(p.colours[k] >> 16 & 255), int(p.colours[k] >> 8 & 255), int(p.colours[k] & 255), &h, &s, &v);
  Colour_hsvToRgb(h, s, v / 2, &r, &g, &b);
  EXPECT_EQ(p.shade[k], Pal8_nearestIndex(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)));
  Pal8_close();
}

} // namespace
