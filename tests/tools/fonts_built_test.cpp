// The builder's fonts: each loads through the game's check and FONT_create,
// holds the code page's letters with 16 coverage levels and its kerning
// pairs, and draws text through the software font driver.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/font.h"
#include "mosk/pc/fontdraw.h"
#include "mosk/pc/fontpc.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Runs each built font through the same path: read the file, check the image, create the font,
// inspect its glyphs and picture, then draw a line into a small window and count bright pixels.
// The software driver and the index list are set up once before the loop and released after it,
// while each font and window lives for one pass. The heap is made ready before the test body
// starts.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

TEST(BuiltFonts, LoadKernAndDraw)
{
  struct Case {
    const char *name;
    // Both bounds are inclusive: aurora16 passes with an ascent from 13 to 17.
    int minascent, maxascent;
  } cases[] = {{"ZKFont/aurora16.ffn", 13, 17}, {"ZKFont/verdana12bi.ffn", 10, 13}, {"ZKFont/verdana10bi.ffn", 8, 11},
               {"../fe/fsh/fn10.ffn", 11, 15},  {"../fe/fsh/fn11.ffn", 15, 21},     {"../fe/fsh/fn20.ffn", 8, 12},
               {"../fe/fsh/fn21.ffn", 12, 17},  {"../fe/fsh/fn00.ffn", 9, 13},      {"../fe/fsh/fn01.ffn", 13, 19}};
  FONT_setdriver(&FONT_softdriver);
  ASSERT_EQ(FONT_initindexlist(), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The names are relative to the be folder, so "../fe/fsh/fn10.ffn" climbs out to the front
    // end's fonts.
    const auto bytes = tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/be/" + c.name);
    ASSERT_GT(bytes.size(), 1000u);
    ASSERT_EQ(FONT_checkimage(bytes.data(), bytes.size()), 1);
    Font *f = FONT_create(bytes.data());
    ASSERT_NE(f, nullptr);
    EXPECT_GE(f->glyphs, 200); // the letters of Windows-1252
    EXPECT_EQ(f->reader, &FONT_read8);
    EXPECT_GE(f->ascent, c.minascent);
    EXPECT_LE(f->ascent, c.maxascent);
    for (int code : {int('A'), int('g'), 0xC4, 0xE9, 0xDF, 0x80}) // A g Ä é ß €
      EXPECT_NE(FONT_findglyph(f, uint32_t(code)), nullptr) << code;
    // Every level from transparent to opaque occurs in the picture.
    bool seen[16] = {};
    const int bytesinpicture = f->rowbytes * reinterpret_cast<const Shape *>(f->picture)->height;
    // The pixels start 16 bytes into the picture, after its header, and each byte holds two 4-bit
    // levels: 0x3F marks levels 3 and 15.
    for (int i = 0; i < bytesinpicture; ++i)
      seen[f->picture[16 + i] >> 4] = seen[f->picture[16 + i] & 15] = true;
    for (int k = 0; k < 16; ++k)
      EXPECT_TRUE(seen[k]) << "level " << k;
    const FontKernPair *pairs;
    int32_t kernbytes;
    FONT_getkerning(f, &pairs, &kernbytes);
    EXPECT_GT(kernbytes, 0);

    Window *w = WINDOW_new(160, 40, 32, 0);
    WINDOW_set(w);
    WINDOW_clear(0xFF000000);
    FONT_tupdate(f);
    // The escape ends at the r, which is no hex digit, so \xC4 stays one byte.
    EXPECT_GT(FONT_drawtext(f, 2, 2, "\xC4rger AVA Tor!"), 40);
    int lit = 0;
    // The window was cleared to black, so the low byte, blue, is enough to find drawn text.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 160; ++x)
        lit += (WINDOW_getpixel(x, y) & 0xFF) > 0x80;
    EXPECT_GT(lit, 60);
    if (const char *dir = std::getenv("TAVO2000_FONT_SHOTS")) {
      const auto tga = GRAPH_captureimage();
      const std::string name = c.name;
      // Only the part after the last slash is kept, so "../fe/fsh/fn10.ffn" is written as
      // fn10.ffn.tga.
      std::ofstream(std::string(dir) + "/" + name.substr(name.rfind('/') + 1) + ".tga", std::ios::binary)
          .write(reinterpret_cast<const char *>(tga.data()), std::streamsize(tga.size()));
    }
    // The window is unset before it is destroyed, so the current window never points at a freed
    // one.
    WINDOW_unset();
    WINDOW_destroy(w);
    FONT_destroy(f);
  }
  FONT_freeindexlist();
  FONT_setdriver(nullptr);
}

} // namespace
