// The shape blitter: every source kind into 8-, 15- and 16-bit windows,
// clipping, the nibble order of 4-bit pictures and the 8-bit remap.
#include "pc/source/fe/shpblit.h"
#include "tests/fe/fe_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace fefix;

namespace {

// The call is made for its side effect during static initialisation, before gtest runs a test.
// Nothing reads the flag, hence maybe_unused.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// The palette is loaded before each test because the 8-bit expectations are palette indexes: in
// the tables below white comes out as 1, red as 2, green as 3 and blue as 4. Another palette would
// change those numbers.
class ShpBlit : public testing::Test {
protected:
  void SetUp() override { palette(); }
  // gtest runs this even when an ASSERT has ended the test body early, so a window or palette left
  // current does not reach the next test.
  void TearDown() override
  {
    WINDOW_reset();
    PALETTE_reset();
  }
};

// One source pixel, an optional colour table and the window pixel it must give. The pixels and
// entries are raw little-endian bytes, while nentries counts colours, so two 16-bit colours are
// four bytes.
struct Case {
  const char *what;
  int type;
  std::vector<uint8_t> pixels;
  // In the rows below 36 is a table of 3-byte colours, 41 of 565, 42 of ARGB, 44 of 32-bit entries
  // and 45 of 1555; 0 goes with no table.
  int cluttype;
  std::vector<uint8_t> entries;
  int nentries;
  int depth;
  uint32_t expect; // the pixel at (0, 0); the fill is 9 (8-bit) or 0x1111
};

// What counts as see-through depends on the window. At 8 bits a zero 565, 888 or ARGB value is
// skipped, and so are index 0 of a 4-bit picture and index 255 of an 8-bit one. At 15 and 16 bits
// alpha or bit 15 decides, so 0x00FFFFFF leaves a 16-bit window alone but draws white into an
// 8-bit one.
TEST_F(ShpBlit, EverySourceKindIntoEachDepth)
{
  // Half red over 0x1111 at 16 bits: the fill's fields are 2, 8 and 17, and halving with red 31
  // gives 16, 4 and 8, which is 0x8088. At 15 bits the fill's red is 4, so red becomes 17 and the
  // result is 0x4488, with bit 15 clear. 1555 red 0xFC00 gives 0xF820 because an empty green field
  // widens to 7, which is 1 in six bits.
  const std::vector<Case> cases = {
      {"565 black drawn at 16 bits", SHAPE_TYPE_565, le16({0}), 0, {}, 0, 16, 0x0000},
      {"565 zero skipped at 8 bits", SHAPE_TYPE_565, le16({0}), 0, {}, 0, 8, 9},
      {"565 red at 8 bits", SHAPE_TYPE_565, le16({0xF800}), 0, {}, 0, 8, 2},
      {"ARGB half red over 565", SHAPE_TYPE_8888, le32({0x80FF0000}), 0, {}, 0, 16, 0x8088},
      {"ARGB half red over 555", SHAPE_TYPE_8888, le32({0x80FF0000}), 0, {}, 0, 15, 0x4488},
      {"ARGB opaque green at 15 keeps bit 15", SHAPE_TYPE_8888, le32({0xFF00FF00}), 0, {}, 0, 15, 0x83E0},
      {"ARGB zero skipped at 8 bits", SHAPE_TYPE_8888, le32({0}), 0, {}, 0, 8, 9},
      {"ARGB alpha 0 leaves 16 bits", SHAPE_TYPE_8888, le32({0x00FFFFFF}), 0, {}, 0, 16, 0x1111},
      {"ARGB alpha 0 drawn at 8 bits", SHAPE_TYPE_8888, le32({0x00FFFFFF}), 0, {}, 0, 8, 1},
      {"1555 without bit 15 leaves 16 bits", SHAPE_TYPE_1555, le16({0x7FFF}), 0, {}, 0, 16, 0x1111},
      {"1555 without bit 15 drawn at 8 bits", SHAPE_TYPE_1555, le16({0x7FFF}), 0, {}, 0, 8, 1},
      {"1555 red at 16 bits (zero fields fill with ones)", SHAPE_TYPE_1555, le16({0xFC00}), 0, {}, 0, 16, 0xF820},
      {"888 black skipped at 8 bits", SHAPE_TYPE_888, {0, 0, 0}, 0, {}, 0, 8, 9},
      {"888 blue at 16 bits", SHAPE_TYPE_888, {0xFF, 0, 0}, 0, {}, 0, 16, 0x001F},
      {"888 blue at 8 bits", SHAPE_TYPE_888, {0xFF, 0, 0}, 0, {}, 0, 8, 4},
      {"888 blue at 15 bits", SHAPE_TYPE_888, {0xFF, 0, 0}, 0, {}, 0, 15, 0x801F},
      {"4-bit 1555 table at 16 bits", SHAPE_TYPE_4BIT, {0x01}, 45, le16({0, 0x83E0}), 2, 16, 0x07E0},
      {"4-bit 1555 table at 8 bits", SHAPE_TYPE_4BIT, {0x01}, 45, le16({0, 0x83E0}), 2, 8, 3},
      {"4-bit index 0 skipped at 8 bits", SHAPE_TYPE_4BIT, {0x10}, 45, le16({0x83E0, 0}), 2, 8, 9},
      {"4-bit clear entry leaves 16 bits", SHAPE_TYPE_4BIT, {0x10}, 45, le16({0, 0x83E0}), 2, 16, 0x1111},
      {"4-bit 565 table at 15 bits", SHAPE_TYPE_4BIT, {0x00}, 41, le16({0xF800}), 1, 15, 0xFC00},
      {"4-bit 3-byte table at 16 bits", SHAPE_TYPE_4BIT, {0x00}, 36, {0, 0, 0xFF}, 1, 16, 0xF800},
      {"4-bit ARGB table at 16 bits", SHAPE_TYPE_4BIT, {0x00}, 42, le32({0xFF0000FF}), 1, 16, 0x001F},
      {"8-bit 565 table index 0 at 16 bits", SHAPE_TYPE_8BIT, {0}, 41, le16({0x001F}), 1, 16, 0x001F},
      {"8-bit index 0 drawn at 8 bits", SHAPE_TYPE_8BIT, {0}, 41, le16({0x001F}), 1, 8, 4},
      {"8-bit index 255 skipped at 8 bits", SHAPE_TYPE_8BIT, {255}, 41, le16({0x001F}), 1, 8, 9},
      {"8-bit 3-byte table", SHAPE_TYPE_8BIT, {0}, 36, {0, 0, 0xFF}, 1, 16, 0xF800},
      {"8-bit ARGB table blended", SHAPE_TYPE_8BIT, {0}, 42, le32({0x80FF0000}), 1, 16, 0x8088},
      {"8-bit ARGB table at 8 bits", SHAPE_TYPE_8BIT, {0}, 42, le32({0x80FF0000}), 1, 8, 2},
      {"8-bit 1555 table", SHAPE_TYPE_8BIT, {0}, 45, le16({0x801F}), 1, 16, 0x003F},
      {"index past the table reads clear", SHAPE_TYPE_8BIT, {7}, 41, le16({0x001F}), 1, 16, 0x1111},
      {"4444 is not drawn", SHAPE_TYPE_4444, le16({0xFFFF}), 0, {}, 0, 16, 0x1111},
      {"32-bit table entries of 565 are not drawn", SHAPE_TYPE_8BIT, {0}, 44, le32({0xF800}), 1, 16, 0x1111},
      {"8-bit without a table is not drawn", SHAPE_TYPE_8BIT, {0}, 0, {}, 0, 16, 0x1111},
  };
  for (const Case &c : cases) {
    Pic p = make(c.type, 1, 1, c.pixels, c.cluttype, c.entries, c.nentries);
    // The window is one pixel wider than the picture, so a row drawn too long shows up in the
    // second pixel. At 15 and 16 bits two fill bytes of 0x11 make 0x1111.
    Window *w = window(2, 1, c.depth, c.depth == 8 ? 9 : 0x11);
    // The clip takes in both pixels, so it cannot hide a write to the second one.
    SHPBLITsetClip(0, 0, 2, 1);
    SHPBLITdraw(p.shape(), 0, 0);
    EXPECT_EQ(px(w, 0, 0), c.expect) << c.what;
    EXPECT_EQ(px(w, 1, 0), c.depth == 8 ? 9u : 0x1111u) << c.what << ": the next pixel";
    // The draw call takes no window and uses the current one, so the window is unset before it is
    // destroyed.
    WINDOW_unset();
    WINDOW_destroy(w);
  }
}

TEST_F(ShpBlit, OtherDepthsDrawNothing)
{
  // Opaque white would change the fill if it were drawn at all, so an unchanged pixel proves the
  // depth was refused.
  Pic p = make(SHAPE_TYPE_8888, 1, 1, le32({0xFFFFFFFF}));
  Window *w = window(1, 1, 32, 0x11);
  SHPBLITsetClip(0, 0, 1, 1);
  SHPBLITdraw(p.shape(), 0, 0);
  uint32_t v;
  // Copying four bytes reads the 32-bit pixel without casting the byte pointer.
  std::memcpy(&v, w->pixels, 4);
  EXPECT_EQ(v, 0x11111111u);
  WINDOW_unset();
  WINDOW_destroy(w);
}

TEST_F(ShpBlit, ClippingStartsAtTheMatchingSourcePixel)
{
  std::vector<uint32_t> v;
  std::vector<uint8_t> bytes;
  // Source pixel (x, y) holds 1 + 4 * y + x, with a zero high byte, so a value names its origin: 6
  // is (1, 1), 11 is (2, 2) and 16 is (3, 3).
  for (int i = 0; i < 16; i++) {
    bytes.push_back(uint8_t(i + 1));
    bytes.push_back(0);
  }
  Pic p = make(SHAPE_TYPE_565, 4, 4, bytes);
  Window *w = window(4, 4, 16, 0x11);
  SHPBLITsetClip(0, 0, 4, 4);
  // Shifted up and left by one, the picture covers columns and rows 0 to 2, and the last column
  // and row keep the fill.
  SHPBLITdraw(p.shape(), -1, -1);
  EXPECT_EQ(px(w, 0, 0), 6u);  // source (1, 1)
  EXPECT_EQ(px(w, 2, 2), 16u); // source (3, 3)
  EXPECT_EQ(px(w, 3, 3), 0x1111u);
  EXPECT_EQ(px(w, 3, 0), 0x1111u);

  w = window(4, 4, 16, 0x11);
  // The right and bottom edges are exclusive: the clip 1, 1, 3, 3 lets through columns and rows 1
  // and 2. Were they a width and height, pixel (3, 2) would be drawn.
  SHPBLITsetClip(1, 1, 3, 3);
  SHPBLITdraw(p.shape(), 0, 0);
  EXPECT_EQ(px(w, 0, 0), 0x1111u);
  EXPECT_EQ(px(w, 1, 1), 6u);
  EXPECT_EQ(px(w, 2, 2), 11u);
  EXPECT_EQ(px(w, 3, 2), 0x1111u);
  EXPECT_EQ(px(w, 2, 3), 0x1111u);

  // Wholly outside: nothing, and no reads past the picture.
  w = window(4, 4, 16, 0x11);
  SHPBLITsetClip(0, 0, 4, 4);
  // Both positions miss by the smallest amount: at x = 4 the picture begins on the window's right
  // edge, and at -4, -4 it ends just before pixel (0, 0).
  SHPBLITdraw(p.shape(), 4, 0);
  SHPBLITdraw(p.shape(), -4, -4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      EXPECT_EQ(px(w, x, y), 0x1111u);
  WINDOW_unset();
}

// The caller clips in screen pixels; a smaller window (the page stand-in of
// a run without a display is 8 x 8) is never written past its own edge.
TEST_F(ShpBlit, AScreenClipLargerThanTheWindowStopsAtItsEdge)
{
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 16; i++) {
    bytes.push_back(uint8_t(i + 1));
    bytes.push_back(0);
  }
  Pic p = make(SHAPE_TYPE_565, 4, 4, bytes);
  Window *w = window(4, 4, 16, 0x11);
  // The same window over rows inside a larger buffer: what follows them
  // must stay as it was.
  std::vector<uint8_t> buffer(size_t(w->pitch) * 4 + 256, 0xAA);
  // The four rows get the usual fill, and the 256 bytes after them keep 0xAA as a guard.
  for (int y = 0; y < 4; y++)
    std::memset(buffer.data() + y * w->pitch, 0x11, size_t(w->pitch));
  // The copy keeps the size, pitch and depth, and only its pixel pointer is changed, so w still
  // refers to its own memory.
  Window guarded = *w;
  guarded.pixels = buffer.data();
  WINDOW_set(&guarded);
  SHPBLITsetClip(0, 0, 640, 480);
  // At (2, 2) the 4 x 4 picture reaches to column and row 5, and just its top left 2 x 2 pixels
  // fit. A fifth row would begin at pitch * 4, inside the guard bytes.
  SHPBLITdraw(p.shape(), 2, 2);
  const Window *c = WINDOW_current();
  EXPECT_EQ(px(c, 2, 2), 1u);  // source (0, 0)
  EXPECT_EQ(px(c, 3, 3), 6u);  // source (1, 1)
  EXPECT_EQ(px(c, 1, 1), 0x1111u);
  for (size_t i = size_t(w->pitch) * 4; i < buffer.size(); i++)
    ASSERT_EQ(buffer[i], 0xAA) << "written past the window at byte " << i;
  WINDOW_unset();
}

TEST_F(ShpBlit, FourBitRowAtAnOddColumnStartsWithTheHighNibble)
{
  // Pixels 1, 2, 3: low nibble first.
  Pic p = make(SHAPE_TYPE_4BIT, 3, 1, {0x21, 0x03}, 45, le16({0, 0xFC00, 0x83E0, 0x801F}), 4);
  Window *w = window(3, 1, 16, 0x11);
  // The left edge skips one source pixel, so reading starts at the high nibble of 0x21, index 2
  // (green). The next pixel moves on to the low nibble of 0x03, index 3 (blue).
  SHPBLITsetClip(1, 0, 3, 1);
  SHPBLITdraw(p.shape(), 0, 0);
  EXPECT_EQ(px(w, 0, 0), 0x1111u);
  EXPECT_EQ(px(w, 1, 0), 0x07E0u);
  EXPECT_EQ(px(w, 2, 0), 0x003Fu); // 1555 blue: green fills to 7, 1 in six bits
  WINDOW_unset();
}

// The left edge cuts 10 - 5 = 5 columns, so x and sx both move by 5 and the width falls to 195;
// the right edge at 100 then leaves 90. Downwards, 5 rows go at the top and the bottom edge at 50
// leaves 50 - 20 = 30.
TEST_F(ShpBlit, ClipRectMovesTheSourceWithTheTarget)
{
  SHPBLITclip c;
  SHPBLITsetRect(&c, 10, 20, 100, 50);
  int x = 5, y = 15, sx = 0, sy = 0, wd = 200, ht = 100;
  SHPBLITclipRect(&c, &x, &y, &sx, &sy, &wd, &ht);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(sx, 5);
  EXPECT_EQ(sy, 5);
  EXPECT_EQ(wd, 90);
  EXPECT_EQ(ht, 30);
}

// Visibility here is stricter than in drawing to an 8-bit window: 1555 without bit 15 and ARGB
// with alpha 0x7F become 255 whatever their colour. For pictures with a table the entry decides,
// so index 0 of the last case is invisible because 0x7FFF lacks bit 15.
TEST_F(ShpBlit, RemapTo8MarksInvisiblePixels255)
{
  struct R {
    const char *what;
    Pic pic;
    std::vector<uint8_t> expect;
  };
  std::vector<R> cases;
  cases.push_back({"1555", make(SHAPE_TYPE_1555, 3, 1, le16({0, 0x7C00, 0xFC00})), {255, 255, 2}});
  cases.push_back({"ARGB", make(SHAPE_TYPE_8888, 3, 1, le32({0, 0xFF0000FF, 0x7FFFFFFF})), {255, 4, 255}});
  cases.push_back({"565 non-zero visible", make(SHAPE_TYPE_565, 2, 1, le16({0, 0xFFFF})), {255, 1}});
  cases.push_back({"888 non-zero visible", make(SHAPE_TYPE_888, 2, 1, {0, 0, 0, 0, 0xFF, 0}), {255, 3}});
  cases.push_back(
      {"4-bit ARGB table", make(SHAPE_TYPE_4BIT, 2, 1, {0x10}, 42, le32({0, 0xFF00FF00}), 2), {255, 3}});
  cases.push_back(
      {"8-bit 1555 table", make(SHAPE_TYPE_8BIT, 2, 1, {1, 0}, 45, le16({0x7FFF, 0xFC00}), 2), {2, 255}});
  for (R &c : cases) {
    const int n = int(c.expect.size());
    // The target starts as 77, which no case expects, so a pixel that was never written fails too.
    Pic d = make(SHAPE_TYPE_8BIT, n, 1, std::vector<uint8_t>(size_t(n), 77));
    SHPBLITremap8(c.pic.shape(), PALETTE_inverse, d.shape());
    // The target's pixels begin 16 bytes into its buffer.
    EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + 16, d.bytes.begin() + 16 + n), c.expect) << c.what;
  }
}

} // namespace
