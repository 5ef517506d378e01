// The kit texture rules: names, variants, wear and palette blends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/source/rm/rmkittex.h"

namespace {

std::string shapeName(int part, int variant, int level)
{
  char out[8];
  RenderPlayers_partShapeName(part, variant, level, out);
  return out;
}
std::string slotName(int part, int level)
{
  char out[8];
  RenderPlayers_partSlotName(part, level, out);
  return out;
}

TEST(KitTextures, ShapeAndSlotNames)
{
  struct Case {
    int part, variant, level;
    const char *shape;
  } cases[] = {
      {0, 3, 2, "shf0"}, {0, 3, 1, "shf1"}, {8, 4, 2, "sho0"}, {8, 5, 2, "shm0"}, {8, 7, 1, "shm1"},
      {9, 2, 2, "soc0"}, {9, 9, 2, "som0"}, {10, 0, 0, "boo2"}, {10, 3, 2, "boo0"}, {10, 4, 1, "bom1"},
      {12, 3, 2, "leg0"}, {12, 4, 2, "lem0"}, {17, 0, 2, "hab0"}, {17, 5, 1, "had1"}, {17, 6, 2, "haf0"},
      {17, -1, 2, "haf0"}, {18, 0, 0, "hea2"}, {18, 10, 2, "HM10"}, {18, 11, 2, "AW00"}, {18, 21, 1, "AW10"},
      {18, 22, 2, "RF00"}, {21, 0, 2, "crd0"}, {22, 0, 0, "crd1"}, {2, 5, 2, "shb0"}, {19, 3, 0, "hea2"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(shapeName(c.part, c.variant, c.level), c.shape) << c.part << " " << c.variant << " " << c.level;
  EXPECT_EQ(slotName(2, 0), "shb1");
  EXPECT_EQ(slotName(2, 2), "shb0");
  EXPECT_EQ(slotName(2, 1), "shb1");
  EXPECT_EQ(slotName(0, 1), "shf1");
  EXPECT_EQ(slotName(18, 0), "f000");
  EXPECT_EQ(slotName(21, 1), "crd0");
  EXPECT_EQ(slotName(13, 0), "leg2");
}

TEST(KitTextures, VariantsBanksAndWear)
{
  // Texture levels of the five levels of detail.
  const int levels[5] = {0, 0, 1, 2, 2};
  for (int l = 0; l < 5; l++)
    EXPECT_EQ(RenderPlayers_textureLevel(l), levels[l]);
  // Shirt variants by kit kind and skin tone, a tone past 3 held to 3.
  EXPECT_EQ(RenderPlayers_kitVariant(0, 2), 2);
  EXPECT_EQ(RenderPlayers_kitVariant(0, 9), 3);
  EXPECT_EQ(RenderPlayers_kitVariant(1, 2), 4);
  EXPECT_EQ(RenderPlayers_kitVariant(2, 3), 8);
  EXPECT_EQ(RenderPlayers_kitVariant(3, 0), 9);
  EXPECT_EQ(RenderPlayers_kitVariant(4, 1), 10);
  const int banks[11] = {61, 61, 61, 61, 62, 63, 63, 63, 63, 64, 65};
  for (int v = 0; v < 11; v++)
    EXPECT_EQ(RenderPlayers_kitBank(v), banks[v]) << v;
  // Parts by variant kind: per person, kit kind, skin tone, side, fixed.
  EXPECT_EQ(RenderPlayers_partVariant(2, 17, 3, 1, 1), 17);
  EXPECT_EQ(RenderPlayers_partVariant(8, 17, 3, 1, 1), 3);
  EXPECT_EQ(RenderPlayers_partVariant(12, 17, 3, 1, 1), 1);
  EXPECT_EQ(RenderPlayers_partVariant(4, 17, 3, 1, 1), 1);
  EXPECT_EQ(RenderPlayers_partVariant(20, 17, 3, 1, 1), 0);
  // The four wear steps: boots (bit 0), socks (1), legs (2), shorts (3).
  struct Wear {
    int bits, shorts, socks, boots, legs;
  } wear[] = {{0, 2, 2, 2, 1}, {1, 2, 2, 7, 1}, {3, 2, 7, 7, 1}, {7, 2, 7, 7, 5}, {15, 7, 7, 7, 5}};
  for (const Wear &w : wear) {
    EXPECT_EQ(RenderPlayers_wearVariant(8, 2, 1, w.bits), w.shorts) << w.bits;
    EXPECT_EQ(RenderPlayers_wearVariant(9, 2, 1, w.bits), w.socks) << w.bits;
    EXPECT_EQ(RenderPlayers_wearVariant(10, 2, 1, w.bits), w.boots) << w.bits;
    EXPECT_EQ(RenderPlayers_wearVariant(12, 2, 1, w.bits), w.legs) << w.bits;
  }
  // Muddy variants name the muddy images.
  EXPECT_EQ(shapeName(8, RenderPlayers_wearVariant(8, 0, 0, 8), 2), "shm0");
  EXPECT_EQ(shapeName(12, RenderPlayers_wearVariant(12, 0, 3, 4), 2), "lem0");
}

// A 256-entry palette shape of entry bytes 3 or 4.
std::vector<uint8_t> palette(int bytes, uint8_t base)
{
  std::vector<uint8_t> p(16 + 256 * size_t(bytes));
  p[0] = bytes == 3 ? 36 : 42;
  const int16_t w = 256, h = 1;
  std::memcpy(&p[4], &w, 2);
  std::memcpy(&p[6], &h, 2);
  for (int e = 0; e < 256; e++)
    for (int c = 0; c < bytes; c++)
      p[16 + size_t(e * bytes + c)] = uint8_t(base + e + 64 * c);
  return p;
}
Shape *shape(std::vector<uint8_t> &p) { return reinterpret_cast<Shape *>(p.data()); }

TEST(KitTextures, PaletteCopiesAndRamps)
{
  std::vector<uint8_t> dst = palette(3, 0), src24 = palette(3, 100), src32 = palette(4, 10);
  Palette_copyEntries(shape(dst), 5, shape(src24), 10, 2);
  EXPECT_EQ(dst[16 + 15], 110);
  EXPECT_EQ(dst[16 + 17], 110 + 128);
  // A 32-bit source has its first and third bytes exchanged.
  Palette_copyEntries(shape(dst), 0, shape(src32), 0, 1);
  EXPECT_EQ(dst[16], 10 + 128);
  EXPECT_EQ(dst[17], 10 + 64);
  EXPECT_EQ(dst[18], 10);
  // Past either end nothing is written.
  const std::vector<uint8_t> before = dst;
  Palette_copyEntries(shape(dst), 250, shape(src24), 0, 20);
  EXPECT_EQ(std::memcmp(dst.data(), before.data(), 16 + 250 * 3), 0);
  Palette_copyEntries(shape(dst), 0, shape(src24), 255, 5);
  EXPECT_EQ(dst[16 + 1 * 3], before[16 + 1 * 3]);
  // Ramp: entries 16..23 from entry 8 towards 30 in tenths.
  std::vector<uint8_t> r = palette(3, 0);
  Palette_ramp(shape(r), 16, 8, 10, shape(r), 8, 30);
  for (int i = 1; i <= 8; i++)
    EXPECT_EQ(r[16 + size_t(15 + i) * 3], 8 + (30 - 8) * i / 10) << i;
}

} // namespace
