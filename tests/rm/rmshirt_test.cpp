// Shirt backs: numbers and names in their overlays.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/source/rm/rmshirt.h"
#include "tests/support/test_support.h"

namespace {

// One glyph to be packed by bankOf. The name needs at least four characters, since four bytes are
// copied from it; values runs row by row, w * h entries, each 0 to 15 to fit a nibble.
struct Glyph {
  std::string name;
  int w, h;
  std::vector<uint8_t> values; // one a pixel
};

// Builds a shape bank in memory: a 16-byte header, an 8-byte directory entry for each glyph (name,
// then offset), then the shapes, each a 16-byte header and its packed pixels. With ten digits the
// first shape starts at 16 + 10 * 8 = 96.
std::vector<uint8_t> bankOf(const std::vector<Glyph> &glyphs)
{
  std::vector<uint8_t> b(16 + glyphs.size() * 8);
  std::memcpy(b.data(), "SHPI", 4);
  const uint32_t n = uint32_t(glyphs.size());
  std::memcpy(&b[8], &n, 4);
  std::memcpy(&b[12], "GIMX", 4);
  for (size_t i = 0; i < glyphs.size(); i++) {
    const Glyph &g = glyphs[i];
    // The offset is the bank's length before this shape is appended. Bytes are reached through b
    // by index each time, because the inserts below may move the buffer.
    const uint32_t at = uint32_t(b.size());
    std::memcpy(&b[16 + i * 8], g.name.data(), 4);
    std::memcpy(&b[16 + i * 8 + 4], &at, 4);
    uint8_t head[16] = {SHAPE_TYPE_4BIT};
    std::memcpy(head + 4, &g.w, 2);
    std::memcpy(head + 6, &g.h, 2);
    b.insert(b.end(), head, head + 16);
    // Two pixels share a byte and an odd width is rounded up, so a row of 5 takes 3 bytes and its
    // last high nibble stays 15.
    const int rowBytes = (g.w + 1) / 2;
    std::vector<uint8_t> px(size_t(rowBytes * g.h), 0xFF);
    for (int y = 0; y < g.h; y++)
      for (int x = 0; x < g.w; x++) {
        uint8_t &p = px[size_t(y * rowBytes + x / 2)];
        const uint8_t v = g.values[size_t(y * g.w + x)];
        // Even columns go in the low nibble, odd ones in the high: values 1 and 2 turn 0xFF into
        // 0xF1, then into 0x21.
        p = uint8_t(x & 1 ? (p & 0x0F) | v << 4 : (p & 0xF0) | v);
      }
    b.insert(b.end(), px.begin(), px.end());
  }
  // The total size goes in last, when the shapes have been appended, and must be there before the
  // bank is checked.
  const uint32_t size = uint32_t(b.size());
  std::memcpy(&b[4], &size, 4);
  char why[128] = {};
  EXPECT_TRUE(SHAPE_bankcheck(b.data(), b.size(), why)) << why;
  return b;
}

// Digit d fills exactly its box of the level's table with colour 1 (the
// rest of its cell clear); letters A-Z are 5 wide in colour 2.
struct Fonts {
  std::vector<uint8_t> digits, letters;
  explicit Fonts(int t)
  {
    const ShirtBackLevel &l = ShirtBack_level(t);
    std::vector<Glyph> d, a;
    for (int i = 0; i < 10; i++) {
      Glyph g{"num" + std::to_string(i), l.digitW, l.digitH, {}};
      // Cells start as 15, the clear value here, and only the box is painted over: digit[i][0] is
      // its first column and digit[i][1] its width.
      g.values.assign(size_t(g.w * g.h), 15);
      for (int y = 0; y < g.h; y++)
        for (int x = l.digit[i][0]; x < l.digit[i][0] + l.digit[i][1]; x++)
          g.values[size_t(y * g.w + x)] = 1;
      d.push_back(g);
    }
    for (int c = 'A'; c <= 'Z'; c++) {
      char name[8];
      std::snprintf(name, sizeof name, "00%.2x", c);
      a.push_back({name, 5, l.nameH, std::vector<uint8_t>(size_t(5 * l.nameH), 2)});
    }
    digits = bankOf(d);
    letters = bankOf(a);
  }
  // The bank pointers look into the vectors above, so they hold only while this Fonts object lives
  // and its vectors stay unchanged.
  const ShapeBank *digitBank() const { return reinterpret_cast<const ShapeBank *>(digits.data()); }
  const ShapeBank *letterBank() const { return reinterpret_cast<const ShapeBank *>(letters.data()); }
};

const uint32_t kColours[SHIRT_TEXT_COLOURS] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00,
                                               0xFF0000FF, 0xFF808080, 0xFF404040};

// The columns of an overlay's first row that hold a pixel.
std::string columns(const std::vector<uint16_t> &o, int w, int row = 0)
{
  // Bit 15 of a 16-bit pixel is the alpha bit, so it alone decides between '#' and '.'; the colour
  // does not matter.
  std::string s;
  for (int x = 0; x < w; x++)
    s += o[size_t(row * w + x)] & 0x8000 ? '#' : '.';
  return s;
}

struct Back {
  int t;
  std::vector<uint16_t> number, name;
  explicit Back(int t_) : t(t_)
  {
    const ShirtBackLevel &l = ShirtBack_level(t);
    // 0x1234 is not zero but has the alpha bit clear, so leftovers would look transparent to
    // columns(); the test for an exact 0 is what shows that compose cleared the overlay.
    number.assign(size_t(l.numberW * l.numberH), 0x1234);
    name.assign(size_t(l.nameW * l.nameH), 0x1234);
  }
  void compose(const Fonts &f, int n, const char *who)
  {
    ShirtBack_compose(t, n, who, f.digitBank(), f.letterBank(), kColours, number.data(), name.data());
  }
};

TEST(ShirtBack, NumbersAreCentred)
{
  for (int t : {1, 2}) {
    SCOPED_TRACE(t);
    const ShirtBackLevel &l = ShirtBack_level(t);
    Fonts f(t);
    Back b(t);
    // 7: one glyph, its box centred.
    b.compose(f, 7, "");
    // Integer division puts an odd spare pixel on the right: 9 spare columns give 4 on the left
    // and 5 on the right.
    const int w7 = l.digit[7][1], x7 = (l.numberW - w7) / 2;
    EXPECT_EQ(columns(b.number, l.numberW),
              std::string(size_t(x7), '.') + std::string(size_t(w7), '#') + std::string(size_t(l.numberW - x7 - w7), '.'));
    EXPECT_EQ(b.number[0], 0); // cleared to transparent
    // 10: "1" and "0" with one pixel between them, the pair centred.
    b.compose(f, 10, "");
    const int w1 = l.digit[1][1], w0 = l.digit[0][1], x10 = (l.numberW - (w1 + w0 + 1)) / 2;
    EXPECT_EQ(columns(b.number, l.numberW), std::string(size_t(x10), '.') + std::string(size_t(w1), '#') + "." +
                                                std::string(size_t(w0), '#') +
                                                std::string(size_t(l.numberW - x10 - w1 - w0 - 1), '.'));
    // White, with the alpha bit, reduced to five bits a channel.
    EXPECT_EQ(b.number[size_t(x10)], 0xFFFF);
    // Past 99 the last two digits; 110 shows as "10".
    const std::vector<uint16_t> ten = b.number;
    b.compose(f, 110, "");
    EXPECT_EQ(b.number, ten);
    // The referee: no number, no name.
    b.compose(f, -1, nullptr);
    EXPECT_EQ(columns(b.number, l.numberW), std::string(size_t(l.numberW), '.'));
    EXPECT_EQ(columns(b.name, l.nameW), std::string(size_t(l.nameW), '.'));
  }
}

TEST(ShirtBack, NamesAreUpperCasedCentredOrLeftOff)
{
  Fonts f(2);
  Back b(2);
  const int w = ShirtBack_level(2).nameW;
  // Measured widths of upper-cased names.
  char up[32];
  Text_toUpperAccented("smith", up, sizeof up);
  EXPECT_STREQ(up, "SMITH");
  EXPECT_EQ(ShirtText_width(f.letterBank(), "SMITH"), 30);
  // Each 5-wide letter advances 6, so SMITH measures 30; the 16 here is 6 + 6 for the letters and
  // 4 for the space.
  EXPECT_EQ(ShirtText_width(f.letterBank(), "A B"), 16);
  EXPECT_EQ(ShirtText_width(f.letterBank(), "A\xC4"), 8); // a missing letter advances 2

  // Only SMITH is expected on the shirt, 30 pixels wide, so the initial and its full stop must be
  // dropped before the name is measured and centred.
  b.compose(f, 5, "J.Smith");
  const int x = (w - 30) / 2;
  std::string expect(size_t(w), '.');
  for (int i = 0; i < 5; i++)
    expect.replace(size_t(x + 6 * i), 5, "#####");
  EXPECT_EQ(columns(b.name, w), expect);
  // 0xFC00 is the alpha bit plus five full bits of red, with green and blue at 0.
  EXPECT_EQ(b.name[size_t(x)], 0xFC00); // colour 2, red

  // Too wide: on the small overlay (56) ten letters are 60 pixels, nine 54.
  Fonts small(1);
  Back s(1);
  s.compose(small, 5, "abcdefghij");
  EXPECT_EQ(columns(s.name, 56), std::string(56, '.'));
  s.compose(small, 5, "abcdefghi");
  // Nine letters advance 54, leaving (56 - 54) / 2 = 1 clear column on the left; the last letter's
  // own gap and one spare column follow on the right.
  EXPECT_EQ(columns(s.name, 56), "." + [] {
    std::string r;
    for (int i = 0; i < 9; i++)
      r += "#####.";
    return r;
  }() + ".");
  // 18 bytes without a terminator: only those 18 are read (108 pixels, drawn).
  char raw[24];
  // No terminator is written, so the limit must come from compose: 18 letters advance 108, and the
  // expected row of 2 + 107 + 3 columns centres them on an overlay of 112.
  std::memset(raw, 'a', sizeof raw);
  b.compose(f, 5, raw);
  EXPECT_EQ(columns(b.name, w), std::string(2, '.') + [] {
    std::string s;
    for (int i = 0; i < 18; i++)
      s += i < 17 ? "#####." : "#####";
    return s;
  }() + std::string(3, '.'));
}

TEST(ShirtBack, UpperCasingAccents)
{
  char out[32];
  Text_toUpperAccented("m\xFCller \xE9t\xE9 \x94z 1-a", out, sizeof out);
  EXPECT_STREQ(out, "M\xDCLLER \xC9T\xC9 \x99Z 1-A");
  // The size counts the terminator, so 4 bytes leave room for three letters.
  Text_toUpperAccented("abcdef", out, 4);
  EXPECT_STREQ(out, "ABC");
}

// The built lettering: every digit inside its box of the table, every
// glyph 4-bit at its level's height, and the letters of the names.
TEST(ShirtBack, BuiltLetteringFitsItsTables)
{
  auto read = [](const char *file) {
    std::ifstream in(tavotest::build_dir() + "/game/data/be/player/" + file, std::ios::binary);
    std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (b.size() > 8)
      b.resize(b.size() - 8); // the check trailer
    char why[128] = {};
    EXPECT_TRUE(SHAPE_bankcheck(b.data(), b.size(), why)) << file << ": " << why;
    return b;
  };
  struct Level {
    int t;
    const char *digits, *letters;
  } levels[] = {{2, "shn0.fsh", "sht0.fsh"}, {1, "sln0.fsh", "slt0.fsh"}};
  for (const Level &lv : levels) {
    SCOPED_TRACE(lv.digits);
    const ShirtBackLevel &l = ShirtBack_level(lv.t);
    const std::vector<uint8_t> d = read(lv.digits), a = read(lv.letters);
    const ShapeBank *db = reinterpret_cast<const ShapeBank *>(d.data());
    for (int i = 0; i < 10; i++) {
      const Shape *s = SHAPE_bankfind(db, ("num" + std::to_string(i)).c_str());
      ASSERT_NE(s, nullptr) << i;
      ASSERT_EQ(s->type, SHAPE_TYPE_4BIT);
      ASSERT_EQ(int(s->width), l.digitW);
      ASSERT_EQ(int(s->height), l.digitH);
      // Starting values for an empty range: a digit without ink would leave hi - lo + 1 at -99 and
      // fail the width check below.
      int lo = 99, hi = -1;
      for (int y = 0; y < l.digitH; y++)
        for (int x = 0; x < l.digitW; x++) {
          // The row length is digitW / 2 bytes, which is exact only for an even cell width; bankOf
          // above rounds up instead.
          const uint8_t b = SHAPE_pixels(s)[y * (l.digitW / 2) + x / 2];
          if ((x & 1 ? b >> 4 : b & 15) < SHIRT_TEXT_COLOURS)
            lo = std::min(lo, x), hi = std::max(hi, x);
        }
      EXPECT_GE(lo, l.digit[i][0]) << i;
      EXPECT_LT(hi, l.digit[i][0] + l.digit[i][1]) << i;
      // The ink may be up to two columns narrower than its box, but the checks above let none of
      // it fall outside.
      EXPECT_GE(hi - lo + 1, l.digit[i][1] - 2) << i;
    }
    const ShapeBank *ab = reinterpret_cast<const ShapeBank *>(a.data());
    for (unsigned c : {0x41u, 0x4Du, 0x5Au, 0x30u, 0xC4u, 0xC9u, 0xD6u}) {
      char name[8];
      std::snprintf(name, sizeof name, "00%.2x", c);
      const Shape *s = SHAPE_bankfind(ab, name);
      ASSERT_NE(s, nullptr) << name;
      EXPECT_EQ(int(s->height), l.nameH);
    }
    // A name of nine letters fits the large overlay.
    if (lv.t == 2) {
      EXPECT_LT(ShirtText_width(ab, "BRACKFORD"), l.nameW);
    }
  }
}

} // namespace
