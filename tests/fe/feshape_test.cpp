// Front-end picture operations and the dirty-rectangle list: the list's
// rules and its coverage over random additions, tints, gradients, fills,
// copies and 8-bit conversions, and a box moved over a still for 100 frames
// by dirty rectangles ending equal to a full redraw.
#include "pc/source/fe/feshape.h"
#include "pc/source/fe/shpblit.h"
#include "tests/fe/fe_fixture.h"

#include "mosk/cmn/random.h"

#include <gtest/gtest.h>

#include <random>

using namespace fefix;

namespace {

// Exercises the picture operations by running them on small hand-made pictures and windows and
// comparing the resulting bytes or pixels with worked-out values. A picture lies in a byte buffer
// with its pixels from offset 16 and its colour table, if it has one, at the end, which is where
// the checks look. The dirty list is shared state: a test resets it, adds rectangles, then reads a
// copy through the fixture. Listed edges are inclusive and grown by one pixel, while drawing clips
// end before their right and bottom, so the last test converts between the two. This initialiser
// sets up the heap before the test bodies run.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Starts a test with the game palette open and an empty dirty list bounded to 640 x 480. The list
// outlives a test, so without the reset a leftover rectangle could absorb or split those of the
// next one.
class FeShape : public testing::Test {
protected:
  void SetUp() override
  {
    gamePalette();
    FESHAPEresetDirty();
    FESHAPEsetDirtyBounds(640, 480);
  }
  void TearDown() override
  {
    WINDOW_reset();
    closeGamePalette();
    PALETTE_reset();
  }
  // Returns a copy rather than the list's own pointer, so a result already taken stays as it was
  // while later additions trim or split the entries.
  static std::vector<FERect> list()
  {
    int n;
    const FERect *r;
    FESHAPEgetDirtyRects(&n, &r);
    return std::vector<FERect>(r, r + n);
  }
};

bool same(const FERect &a, const FERect &b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(FeShape, DirtyListRules)
{
  // A full-screen rectangle takes in everything after it.
  FESHAPEaddDirtyRect(0, 0, 640, 480);
  FESHAPEaddDirtyRect(10, 10, 20, 20);
  ASSERT_EQ(list().size(), 1u);
  // Each edge moves out by one, so 0,0,640,480 is stored as -1,-1,641,481; the growth is not cut
  // back to the 640 x 480 bounds.
  EXPECT_TRUE(same(list()[0], {-1, -1, 641, 481}));

  // A rectangle containing an earlier one replaces it.
  FESHAPEresetDirty();
  FESHAPEaddDirtyRect(10, 10, 20, 20);
  FESHAPEaddDirtyRect(0, 0, 100, 100);
  ASSERT_EQ(list().size(), 1u);
  EXPECT_TRUE(same(list()[0], {-1, -1, 101, 101}));

  // One corner of the old one inside the new one: the new one is split into
  // two pieces covering the rest of it.
  FESHAPEresetDirty();
  FESHAPEaddDirtyRect(0, 0, 10, 10);
  // Grown, the old rectangle spans -1 to 11 and the new one 4 to 21 on both axes. They share 4 to
  // 11, which leaves columns 12 to 21 beside it in rows 4 to 11, and columns 4 to 21 below it in
  // rows 12 to 21.
  FESHAPEaddDirtyRect(5, 5, 20, 20);
  const std::vector<FERect> l = list();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_TRUE(same(l[0], {-1, -1, 11, 11}));
  EXPECT_TRUE(same(l[1], {12, 4, 21, 11}));
  EXPECT_TRUE(same(l[2], {4, 12, 21, 21}));

  // Two corners: the old one is trimmed.
  FESHAPEresetDirty();
  FESHAPEaddDirtyRect(0, 0, 10, 10);
  // The new one grows to 4,-6,21,21 and holds both right corners of the old -1,-1,11,11, so the
  // old right edge drops to 3, one short of the new left edge.
  FESHAPEaddDirtyRect(5, -5, 20, 20);
  ASSERT_EQ(list().size(), 2u);
  EXPECT_TRUE(same(list()[0], {-1, -1, 3, 11}));

  // A trim that leaves one column keeps it (edges are inclusive).
  FESHAPEresetDirty();
  FESHAPEaddDirtyRect(8, 57, 11, 68);
  // The old one is 7 to 12 across once grown and the new one 5 to 11, so the old left edge moves
  // to 12, the same as its right. A strict left < right test would lose that column.
  FESHAPEaddDirtyRect(6, 52, 10, 71);
  ASSERT_EQ(list().size(), 2u);
  EXPECT_TRUE(same(list()[0], {12, 56, 12, 69}));

  // Empty and inverted rectangles are ignored.
  FESHAPEresetDirty();
  // No width, no height, then a negative width. Judged after the growth, 5 to 5 would look like a
  // real span of 4 to 6.
  FESHAPEaddDirtyRect(5, 5, 5, 9);
  FESHAPEaddDirtyRect(5, 5, 9, 5);
  FESHAPEaddDirtyRect(9, 5, 5, 9);
  EXPECT_TRUE(list().empty());

  // A full list becomes one full-screen rectangle.
  FESHAPEresetDirty();
  // Twenty to a row and 30 apart, the grown rectangles are 8 pixels across and do not touch, so
  // nothing merges and the list has to overflow. Once it has collapsed, the later additions fall
  // inside the full-screen entry.
  for (int i = 0; i < 300; i++)
    FESHAPEaddDirtyRect(i % 20 * 30, i / 20 * 30, i % 20 * 30 + 5, i / 20 * 30 + 5);
  const std::vector<FERect> f = list();
  ASSERT_FALSE(f.empty());
  EXPECT_TRUE(same(f[0], {-1, -1, 641, 481}));
  EXPECT_LE(f.size(), 256u);
}

TEST_F(FeShape, IntersectIsInclusive)
{
  // The first two share only column 10, which counts as an overlap one pixel wide; starting at 11
  // there is none.
  const FERect a{0, 0, 10, 10}, edge{10, 0, 20, 10}, apart{11, 0, 20, 10};
  FERect out{};
  EXPECT_EQ(FESHAPEintersectRect(&a, &edge, &out), 1);
  EXPECT_TRUE(same(out, {10, 0, 10, 10}));
  EXPECT_EQ(FESHAPEintersectRect(&a, &apart, &out), 0);
}

TEST_F(FeShape, DirtyListCoversEveryAddition)
{
  // Random rectangles over a 64 x 64 grid: after each addition every pixel
  // of every (grown) rectangle added is inside some listed rectangle.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; round++) {
    FESHAPEresetDirty();
    // The map spans -1 to 64 on both axes, hence 66 cells a side and the +1 in each index;
    // rectangles reaching past 64 are cut there.
    std::vector<uint8_t> want(66 * 66, 0);
    for (int k = 0; k < 12; k++) {
      const int l = int(rng() % 60), t = int(rng() % 60);
      // The extra 1 keeps every rectangle at least one pixel wide and high, so none is dropped as
      // empty.
      const int r = l + 1 + int(rng() % 20), b = t + 1 + int(rng() % 20);
      FESHAPEaddDirtyRect(l, t, r, b);
      for (int y = t - 1; y <= b + 1 && y < 65; y++)
        for (int x = l - 1; x <= r + 1 && x < 65; x++)
          want[size_t((y + 1) * 66 + x + 1)] = 1;
      // Rebuilt after each addition, because a new rectangle may trim or replace old entries and
      // so uncover pixels that were covered before.
      std::vector<uint8_t> have(66 * 66, 0);
      for (const FERect &d : list()) {
        EXPECT_LE(d.left, d.right);
        EXPECT_LE(d.top, d.bottom);
        for (int y = std::max(d.top, -1); y <= std::min(d.bottom, 64); y++)
          for (int x = std::max(d.left, -1); x <= std::min(d.right, 64); x++)
            have[size_t((y + 1) * 66 + x + 1)] = 1;
      }
      // The check runs one way: a listed pixel nobody asked for only costs drawing time, while a
      // wanted one left out would stay stale on the screen.
      for (size_t i = 0; i < want.size(); i++)
        ASSERT_TRUE(!want[i] || have[i]) << "round " << round << " add " << k << " pixel " << i % 66 - 1 << ","
                                         << i / 66 - 1;
    }
  }
}

uint32_t first16(Pic &p)
{
  // Copied bytewise because the byte buffer promises no alignment for a 16-bit read.
  uint16_t v;
  std::memcpy(&v, p.bytes.data() + 16, 2);
  return v;
}

TEST_F(FeShape, TintRules)
{
  struct T {
    const char *what;
    int type;
    std::vector<uint8_t> pixel;
    uint32_t colour;
    std::vector<uint8_t> expect;
  };
  // In 16-bit pixels 0 means "not drawn", so a visible pixel tinted to black becomes 1, and one
  // that was 0 stays 0. By grey 0x80 the full 565 channels 31, 63, 31 fall to 15, 31, 15, which is
  // 0x7BEF.
  const std::vector<T> cases = {
      {"565 by black becomes 1", SHAPE_TYPE_565, le16({0xFFFF}), 0xFF000000, le16({1})},
      {"565 zero stays 0", SHAPE_TYPE_565, le16({0}), 0xFFFFFFFF, le16({0})},
      {"565 by grey", SHAPE_TYPE_565, le16({0xFFFF}), 0xFF808080, le16({0x7BEF})},
      {"565 by white unchanged", SHAPE_TYPE_565, le16({0x1234}), 0xFFFFFFFF, le16({0x1234})},
      {"1555 by black becomes 1", SHAPE_TYPE_1555, le16({0x7FFF}), 0, le16({1})},
      {"1555 result has bit 15", SHAPE_TYPE_1555, le16({0x7FFF}), 0xFFFFFFFF, le16({0xFFFF})},
      {"4444 by black becomes F001", SHAPE_TYPE_4444, le16({0x8FFF}), 0, le16({0xF001})},
      {"4444 red 0 keeps green and blue", SHAPE_TYPE_4444, le16({0x8088}), 0xFFFFFFFF, le16({0xF088})},
      {"8888 keeps alpha", SHAPE_TYPE_8888, le32({0x80FFFFFF}), 0xFF804020, le32({0x80804020})},
      {"888 byte 0 by red", SHAPE_TYPE_888, {0xFF, 0xFF, 0xFF}, 0xFF804020, {0x80, 0x40, 0x20}},
  };
  for (const T &c : cases) {
    Pic p = make(c.type, 1, 1, c.pixel);
    FESHAPEtint(p.shape(), c.colour);
    // Only the expected length is compared, so bytes after the single pixel do not matter.
    EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin() + 16, p.bytes.begin() + 16 + long(c.expect.size())), c.expect)
        << c.what;
  }
  // Indexed pictures tint their colour table, by the table's type.
  struct C {
    const char *what;
    int cluttype;
    std::vector<uint8_t> entries;
    std::vector<uint8_t> expect;
  };
  // Sixteen-bit colours held in 32-bit entries change only in the low half: 0xABCDFFFF by black
  // gives 0xABCD0001. The ARGB and three-byte tables go to plain zero colour, without the lift to
  // 1.
  const std::vector<C> tables = {
      {"565 table", 41, le16({0xFFFF}), le16({1})},
      {"1555 table", 45, le16({0x7FFF}), le16({1})},
      {"565 in 32-bit entries", 44, le32({0xABCDFFFF}), le32({0xABCD0001})},
      {"1555 in 32-bit entries", 46, le32({0xABCD7FFF}), le32({0xABCD0001})},
      {"ARGB table", 42, le32({0x80FFFFFF}), le32({0x80000000})},
      {"three-byte table", 36, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
  };
  for (const C &c : tables) {
    Pic p = make(SHAPE_TYPE_8BIT, 1, 1, {0x55}, c.cluttype, c.entries, 1);
    FESHAPEtint(p.shape(), 0xFF000000);
    // The table's entries are the last bytes of the buffer, so their start is counted back from
    // its end.
    const size_t at = p.bytes.size() - c.entries.size();
    EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin() + long(at), p.bytes.end()), c.expect) << c.what;
    EXPECT_EQ(p.bytes[16], 0x55) << c.what << ": the pixels are left";
  }
}

TEST_F(FeShape, GradientStepsDownTheRows)
{
  Pic p = make(SHAPE_TYPE_565, 2, 2, le16({0xFFFF, 0xFFFF, 0xFFFF, 0}));
  // The first two colours belong to the top and the last two to the bottom. With two rows, row 0
  // is already half way, and white at half gives 15, 31, 15 or 0x7BEF.
  FESHAPEgradient(p.shape(), 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF);
  // Row 0 is one step (of two) down from black; row 1 reaches white.
  EXPECT_EQ(first16(p), 0x7BEFu);
  uint16_t v[4];
  std::memcpy(v, p.bytes.data() + 16, 8);
  EXPECT_EQ(v[1], 0x7BEF);
  EXPECT_EQ(v[2], 0xFFFF);
  EXPECT_EQ(v[3], 0) << "zero pixels are left";

  Pic q = make(SHAPE_TYPE_1555, 1, 1, le16({0x7FFF}));
  FESHAPEgradient(q.shape(), 0, 0, 0, 0);
  // Black is lifted to 1 here as in the tint, but the gradient also sets bit 15, giving 0x8001
  // where the tint by black leaves 1.
  EXPECT_EQ(first16(q), 0x8001u);
  Pic a = make(SHAPE_TYPE_8888, 1, 1, le32({0xFFFFFFFF}));
  FESHAPEgradient(a.shape(), 0, 0, 0, 0);
  EXPECT_EQ(a.bytes[16], 0xFF) << "32-bit pictures are left alone";
}

TEST_F(FeShape, TranslucentFills)
{
  // The game palette's shade table halves the value: grey 100 becomes the
  // palette's nearest grey to 50.
  const uint8_t half = Pal8_getShadeTable()[100];
  const uint32_t halfColour = Pal8_getColour(half);
  // Equal blue and green bytes show that the entry is still a grey; the tolerance of 4 allows for
  // the palette having no exact 50.
  EXPECT_EQ(halfColour & 0xFF, halfColour >> 8 & 0xFF);
  EXPECT_NEAR(int(halfColour & 0xFF), 50, 4);
  Window *w = window(16, 2, 8, 100);
  // Columns 2 to 9 change, 8 in each of the two rows; column 2 is the first inside and column 10
  // the first outside.
  FESHAPEfillRect(2, 0, 10, 2, 0x80000000);
  for (int y = 0; y < 2; y++) {
    int changed = 0;
    for (int x = 0; x < 16; x++)
      changed += px(w, x, y) == half;
    EXPECT_EQ(changed, 8) << "row " << y;
    EXPECT_EQ(px(w, 2, y), half);
    EXPECT_EQ(px(w, 10, y), 100u);
  }
  // Starting at -4 with 6 columns, only 0 and 1 lie in the window. Column 2 keeps the shade from
  // the fill before.
  FESHAPEfillRectTinted(-4, 0, 6, 1, 0xFFFF0000);
  EXPECT_EQ(px(w, 0, 0), 2u);
  EXPECT_EQ(px(w, 1, 0), 2u);
  EXPECT_EQ(px(w, 2, 0), half);
  // The low alpha of 0x30 does not blend in this mode: index 255 is expected over a pixel that
  // held 100.
  FESHAPEfillRectTinted(0, 1, 1, 1, 0x30FFFFFF);
  EXPECT_EQ(px(w, 0, 1), 255u);
  WINDOW_unset();

  w = window(4, 1, 16, 0);
  FESHAPEfillRect(-2, 0, 4, 1, 0x80FF0000);
  // Red 31 at alpha 0x80 over black comes to 15, and 15 << 11 is 0x7800. The part left of column 0
  // is clipped away.
  EXPECT_EQ(px(w, 0, 0), 0x7800u);
  EXPECT_EQ(px(w, 1, 0), 0x7800u);
  EXPECT_EQ(px(w, 2, 0), 0u);
  WINDOW_unset();
}

TEST_F(FeShape, CopiesAndConversions)
{
  Pic p = make(SHAPE_TYPE_8BIT, 3, 1, {0, 1, 2}, 41, le16({0xF800, 0x07E0, 0x001F}), 3);
  Shape *d = FESHAPEduplicate(p.shape());
  ASSERT_NE(d, nullptr);
  // The copy is one block with the colour table straight after the picture, so the link equals the
  // picture's byte size and a single free of the picture releases both.
  EXPECT_EQ(SHAPE_nextdistance(d), SHAPE_bytes(p.shape()));
  EXPECT_EQ(std::memcmp(d, p.bytes.data() + 0, 16 - 3), 0);
  Shape *clut = SHAPE_clut(d);
  ASSERT_NE(clut, nullptr);
  EXPECT_EQ(std::memcmp(SHAPE_pixels(clut), p.bytes.data() + p.bytes.size() - 6, 6), 0);
  MEM_free(d);
  Pic bare = make(SHAPE_TYPE_565, 1, 1, le16({5}));
  d = FESHAPEduplicate(bare.shape());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(SHAPE_nextdistance(d), 0) << "no table: the chain ends";
  MEM_free(d);

  Pic s = make(SHAPE_TYPE_565, 2, 1, le16({0x1111, 0x2222}));
  // A nonzero value is planted so that a header word changed during the stretch and not put back
  // would show.
  s.shape()->hotx = 3;
  Shape *st = FESHAPEstretch(s.shape(), 4, 2);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->width, 4);
  EXPECT_EQ(st->height, 2);
  EXPECT_EQ(s.shape()->hotx, 3) << "the source's words are restored";
  const uint16_t *sp = reinterpret_cast<const uint16_t *>(SHAPE_pixels(st));
  // The row step comes from the shape in bytes and is halved to count 16-bit pixels; stepping by
  // the width would go wrong on a padded row.
  const int row = SHAPE_rowbytes(st) / 2;
  EXPECT_EQ(std::vector<uint16_t>(sp, sp + 4), (std::vector<uint16_t>{0x1111, 0x1111, 0x2222, 0x2222}));
  EXPECT_EQ(std::vector<uint16_t>(sp + row, sp + row + 4), (std::vector<uint16_t>{0x1111, 0x1111, 0x2222, 0x2222}));
  MEM_free(st);

  // Both pixels are full red and differ only in bit 15. The one with it set maps to index 2, the
  // one without it is transparent and maps to 255.
  Pic c = make(SHAPE_TYPE_1555, 2, 1, le16({0xFC00, 0x7C00}));
  c.shape()->hotx = 9;
  Shape *r = FESHAPEremapTo8(c.shape());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, SHAPE_TYPE_8BIT);
  EXPECT_EQ(SHAPE_nextdistance(r), 2 + 20);
  EXPECT_EQ(SHAPE_pixels(r)[0], 2);
  EXPECT_EQ(SHAPE_pixels(r)[1], 255);
  EXPECT_TRUE(r->placement & (1u << 12));
  EXPECT_EQ(r->hotx, 0);
  Shape *rc = SHAPE_clut(r);
  ASSERT_NE(rc, nullptr);
  // 0x2A is 42, the ARGB table type. Entry 255 must be fully zero to match the index given to
  // transparent pixels.
  EXPECT_EQ(rc->type, 0x2A);
  EXPECT_EQ(rc->width, 256);
  uint32_t e[256];
  std::memcpy(e, SHAPE_pixels(rc), sizeof e);
  EXPECT_EQ(e[2], 0xFFFF0000u);
  EXPECT_EQ(e[255], 0u);
  MEM_free(r);

  // The low half of a byte is the left pixel, so 0x21 reads as 1, 2. A row of three takes two
  // bytes, leaving the high half of 0x03 unused, and the next row starts on a fresh byte.
  Pic f = make(SHAPE_TYPE_4BIT, 3, 2, {0x21, 0x03, 0x54, 0x06}, 45, le16({0, 1, 2, 3, 4, 5, 6}), 7);
  Shape *x = FESHAPEexpand4To8(f.shape());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(SHAPE_pixels(x), SHAPE_pixels(x) + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  Shape *xc = SHAPE_clut(x);
  ASSERT_NE(xc, nullptr);
  EXPECT_EQ(xc->type, 45);
  EXPECT_EQ(xc->width, 7);
  MEM_free(x);
}

// A still and a translucent box moved over it for 100 frames, redrawn through
// the dirty list (old and new places), equals one full redraw of the last
// frame, byte for byte.
TEST_F(FeShape, BoxOverStillByDirtyRectanglesEqualsFullRedraw)
{
  // The box has odd sides, so its edges fall on both odd and even columns as it moves.
  const int W = 160, H = 120, BW = 23, BH = 17;
  std::vector<uint8_t> still(size_t(W) * H * 2);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Opaque everywhere: no pixel is 0 (the 8-bit target's key).
      const uint16_t v = uint16_t((x * 31 / W) << 11 | (y * 63 / H) << 5 | ((x ^ y) & 31) | 0x0821);
      std::memcpy(&still[size_t(y * W + x) * 2], &v, 2);
    }
  Pic bg = make(SHAPE_TYPE_565, W, H, still);
  std::vector<uint8_t> box;
  for (int i = 0; i < BW * BH; i++) {
    // One pixel in seven is clear and the rest are translucent, so the result depends on what lies
    // beneath, and drawing the box twice without the still between would show.
    const uint32_t a = i % 7 == 0 ? 0 : 0x90;
    for (uint32_t b : {0x20u, 0xC0u, 0xFFu, a})
      box.push_back(uint8_t(b));
  }
  Pic bx = make(SHAPE_TYPE_8888, BW, BH, box);

  // x runs from -10 to 154 and y from -8 to 114, so the box hangs over each side of the 160 x 120
  // window at some point. Frame 10 wraps: 170 % 165 is 5, giving x -5.
  auto place = [&](int f, int &x, int &y) {
    x = -10 + f * 17 % (W + 5);
    y = -8 + f * 7 % (H + 3);
  };
  // The still goes first to wipe the old box inside the clip, then the box blends over it. That
  // also makes overlapping list entries harmless, as each starts again from the still.
  auto draw_all = [&](int l, int t, int r, int b, int bxp, int byp) {
    SHPBLITsetClip(l, t, r, b);
    SHPBLITdraw(bg.shape(), 0, 0);
    SHPBLITdraw(bx.shape(), bxp, byp);
  };
  for (int depth : {8, 15, 16}) {
    Window *w = window(W, H, depth, 0);
    int ox, oy;
    place(0, ox, oy);
    draw_all(0, 0, W, H, ox, oy);
    for (int f = 1; f <= 100; f++) {
      int x, y;
      place(f, x, y);
      FESHAPEresetDirty();
      // The old place is listed to erase the box and the new one to show it. The -1 gives the last
      // column and row really covered, which the list then grows by one.
      FESHAPEaddDirtyRect(ox, oy, ox + BW - 1, oy + BH - 1);
      FESHAPEaddDirtyRect(x, y, x + BW - 1, y + BH - 1);
      int n;
      const FERect *r;
      FESHAPEgetDirtyRects(&n, &r);
      // Listed edges are inclusive and can lie outside this window, since the fixture's bounds are
      // 640 x 480. Right and bottom gain 1 to become clip ends, then both sides are held to the
      // window.
      for (int i = 0; i < n; i++)
        draw_all(std::max(r[i].left, 0), std::max(r[i].top, 0), std::min(r[i].right + 1, W),
                 std::min(r[i].bottom + 1, H), x, y);
      ox = x;
      oy = y;
    }
    std::vector<uint8_t> dirty(w->pixels, w->pixels + size_t(w->pitch) * H);
    Window *full = window(W, H, depth, 0);
    // ox and oy hold the place of frame 100 here, so this single redraw shows the same scene as
    // the last incremental step.
    draw_all(0, 0, W, H, ox, oy);
    EXPECT_EQ(std::vector<uint8_t>(full->pixels, full->pixels + size_t(full->pitch) * H), dirty) << depth << " bits";
    WINDOW_unset();
    WINDOW_destroy(full);
    WINDOW_destroy(w);
  }
}

} // namespace
