// Text compared exactly with golden TGA images: a kerned text, clipped by the
// font's clip rectangle, in the built-in font and in a small hand-made font
// with soft edges, drawn by the texture font driver onto 8-, 16- and 32-bit
// pages of the project's driver and by the software font driver into 8-,
// 15-, 16- and 32-bit memory windows (there also cut by the window's clip).
// TAVO2000_UPDATE_GOLDEN=1 rewrites the images.
#include "tests/drivers/raster_util.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/font.h"
#include "mosk/pc/fontdraw.h"
#include "mosk/pc/fontpc.h"
#include "mosk/pc/fontsys.h"
#include "mosk/pc/fonttex.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

constexpr int kW = 96, kH = 40;

// Glyphs as rows of coverage levels (hexadecimal digits).
struct HandGlyph {
  char code;
  int yoffset;
  std::vector<const char *> rows;
};

const HandGlyph kHand[] = {
    {'A', 0, {"0008000", "003f300", "007a700", "00c3c00", "03f0f30", "07fff70", "0b808b0", "0f404f0", "f80008f"}},
    {'T', 0, {"fffffff", "888f888", "000f000", "000f000", "000f000", "000f000", "000f000", "000f000", "000f000"}},
    {'V', 0, {"f80008f", "bc000cb", "7f000f7", "3f404f3", "0c808c0", "08c0c80", "04f7f40", "00faf00", "008f800"}},
    {'o', 3, {"06ee60", "4f88f4", "c9009c", "c9009c", "4f88f4", "06ee60"}},
};

// The hand-made font's image: glyphs side by side in a 28 x 9 picture, the
// left pixel of each byte in its high half.
std::vector<uint8_t> handfont()
{
  const int picw = 28, pich = 9, nglyphs = 5;
  std::vector<uint8_t> img(32 + nglyphs * 11 + 16 + picw / 2 * pich, 0);
  std::memcpy(img.data(), "FNTF", 4);
  const uint32_t size = uint32_t(img.size()), table = 32, pic = 32 + nglyphs * 11;
  std::memcpy(&img[4], &size, 4);
  img[10] = nglyphs;
  img[18] = 9; // above the baseline
  img[19] = 3; // below
  std::memcpy(&img[20], &table, 4);
  std::memcpy(&img[28], &pic, 4);
  FontGlyph space{32, 0, 0, 0, 0, 4, 0, 0};
  std::memcpy(&img[table], &space, 11);
  uint8_t *header = &img[pic];
  header[0] = 122;
  header[4] = picw;
  header[6] = pich;
  uint8_t *px = header + 16;
  int x = 0;
  for (int i = 0; i < 4; ++i) {
    const HandGlyph &h = kHand[i];
    const int w = int(std::strlen(h.rows[0]));
    FontGlyph g{uint16_t(h.code), uint8_t(w), uint8_t(h.rows.size()), uint16_t(x), 0, int8_t(w + 1), 0,
                int8_t(h.yoffset)};
    std::memcpy(&img[table + 11 * size_t(i + 1)], &g, 11);
    for (size_t r = 0; r < h.rows.size(); ++r)
      for (int c = 0; c < w; ++c) {
        const char ch = h.rows[r][c];
        const int level = ch <= '9' ? ch - '0' : ch - 'a' + 10;
        px[r * picw / 2 + size_t(x + c) / 2] |= uint8_t((x + c) & 1 ? level : level << 4);
      }
    x += w;
  }
  return img;
}

FontKernPair g_pairs[2] = {{'A', 'V', -2}, {'T', 'o', -2}};

// The two texts: built-in font on top, the hand-made one below, both cut on
// the left and the right by the font's clip rectangle.
void drawtexts(const std::vector<uint8_t> &hand)
{
  Font *sys = FONT_create(FONT_builtinimage(nullptr));
  Font *f = FONT_create(hand.data());
  ASSERT_NE(sys, nullptr);
  ASSERT_NE(f, nullptr);
  for (Font *font : {sys, f}) {
    FONT_setkerning(font, g_pairs, sizeof g_pairs);
    FONT_setstate(font, 8, int32_t(0xFFFFE040u));
    FONT_setcliprect(font, 6, 0, 84, float(kH));
    ASSERT_EQ(FONT_tupdate(font), 1);
  }
  DTEX_uploadall();
  EXPECT_GT(FONT_drawtext(sys, 3, 2, "AVATAR go!"), 0);
  EXPECT_GT(FONT_drawtext(f, 3.4f, 16, "TAVo AVoT"), 0);
  FONT_setstate(f, 8, int32_t(0xFF40FF80u)); // another ramp: uploaded again
  EXPECT_GT(FONT_drawtext(f, 10, 27, "oTTo VA"), 0);
  FONT_destroy(sys);
  FONT_destroy(f);
}

// A 3-3-2 palette with the last two entries left for the key.
void game_palette()
{
  for (int i = 0; i < 256; i++)
    PALETTE_library[i] = 0xFF000000u | uint32_t((i & 7) * 36) << 16 | uint32_t((i >> 3 & 7) * 36) << 8 |
                         uint32_t((i >> 6) * 85);
  PALETTE_library[255] = 0;
}

class FontGolden : public testing::Test {
protected:
  void SetUp() override
  {
    saved_ = PLOXEN_entries;
    bits_ = GRAPH_settings.bits;
  }
  void TearDown() override
  {
    FONT_freeindexlist();
    FONT_setdriver(nullptr);
    DTEX_reset();
    WINDOW_reset();
    PALETTE_freeinverse();
    PALETTE_reset();
    PLOXEN_entries = saved_;
    GRAPH_settings.bits = bits_;
  }
  PloxenEntryTable saved_{};
  int bits_ = 0;
};

TEST_F(FontGolden, TextureFontDriverOnDriverPages)
{
  const std::vector<uint8_t> hand = handfont();
  for (int bits : {8, 16, 32}) {
    SCOPED_TRACE(bits);
    rt::open_page(bits);
    rt::bind_entries();
    GRAPH_settings.bits = bits;
    DTEX_reset();
    Window *eight = nullptr;
    if (bits == 8) {
      game_palette();
      ASSERT_EQ(PALETTE_buildinverse(), 1);
      PLXDRV_setstate(PLOXEN_STATE_PALETTE, reinterpret_cast<intptr_t>(PALETTE_library));
      PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, 0x4A);
      eight = WINDOW_new(8, 8, 8, 0); // the blend table's colours are this depth's pixels
      WINDOW_set(eight);
    } else {
      PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, static_cast<intptr_t>(0xFF204080u));
    }
    PLXDRV_clearwindow();
    PLXDRV_setstate(PLOXEN_STATE_BLEND, 2);
    FONT_setdriver(&FONT_dtexdriver);
    ASSERT_EQ(FONT_initindexlist(), 1);
    drawtexts(hand);
    rt::expect_golden("font_texture_" + std::to_string(bits),
                      rt::tga(0, 0, kW, kH, bits == 8 ? PALETTE_library : nullptr));
    FONT_freeindexlist();
    if (eight)
      WINDOW_destroy(eight);
    WINDOW_unset();
  }
}

TEST_F(FontGolden, SoftwareFontDriverInMemoryWindows)
{
  const std::vector<uint8_t> hand = handfont();
  for (int depth : {8, 15, 16, 32}) {
    SCOPED_TRACE(depth);
    game_palette();
    if (depth == 8) {
      ASSERT_EQ(PALETTE_buildinverse(), 1);
    }
    Window *w = WINDOW_new(kW, kH, depth, 0);
    ASSERT_NE(w, nullptr);
    WINDOW_set(w);
    WINDOW_clear(WINDOW_rgbtopixel(0xFF204080));
    WINDOW_fillrect(48, 0, 48, kH, WINDOW_rgbtopixel(0xFFA0A0A0));
    // The window's clip cuts the last glyphs of the middle line: drawn pixel by pixel.
    WINDOW_setclip(0, 0, 66, kH);
    FONT_setdriver(&FONT_softdriver);
    ASSERT_EQ(FONT_initindexlist(), 1);
    drawtexts(hand);
    WINDOW_setclip(0, 0, kW, kH);
    rt::expect_golden("font_soft_" + std::to_string(depth), GRAPH_captureimage());
    FONT_freeindexlist();
    WINDOW_destroy(w);
    PALETTE_freeinverse();
  }
}

} // namespace
