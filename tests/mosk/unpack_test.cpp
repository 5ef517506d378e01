// The packed-block header and each decoder against hand-made blocks.
#include "mosk/cmn/unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Bits written most significant first, e.g. "101 0010"; spaces are ignored.
Bytes bits(const std::string &s)
{
  Bytes out;
  int n = 0;
  for (char c : s) {
    if (c != '0' && c != '1')
      continue;
    if (n % 8 == 0)
      out.push_back(0);
    if (c == '1')
      out.back() |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

Bytes header(uint8_t kind, uint32_t size, uint8_t marker = 0xFB)
{
  return {kind, marker, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
}

// Unpacks into a buffer of exactly the stated size (or cap) so that the
// sanitizers see any write past it; returns the output, or nothing on failure.
struct Result {
  uint32_t ret;
  Bytes out;
};
Result unpack(const Bytes &block, size_t cap = SIZE_MAX)
{
  Bytes src(block); // an exact-size copy: reads past it are caught
  if (cap == SIZE_MAX)
    cap = UNPACK_size(src.data(), src.size());
  Bytes dst(cap);
  uint32_t r = UNPACK_data(src.data(), src.size(), dst.data(), dst.size());
  dst.resize(r);
  return {r, dst};
}

TEST(UnpackHeader, SizeFromWhereEachKindKeepsIt)
{
  struct Case {
    Bytes block;
    uint32_t size;
  } cases[] = {
      {{0x10, 0xFB, 0x00, 0x01, 0x00}, 256},
      {{0x10, 0x00, 0x00, 0x01, 0x00}, 0},                   // not a packed block
      {{0x10, 0x32, 0x00, 0x00, 0x07}, 7},                   // the other marker
      {{0x11, 0xFB, 0x99, 0x99, 0x99, 0x00, 0x00, 0x05}, 5}, // long form: offset 5
      {{0x31, 0xFB, 0x99, 0x99, 0x99, 0x01, 0x00, 0x00}, 65536},
      {{0x47, 0xFB, 0x99, 0x99, 0x99, 0x00, 0x00, 0x09}, 9},
      {{0x47, 0x32, 0x00, 0x00, 0x04}, 4}, // 0x47 with 0x32: short form
      {{0x4B, 0xFB, 0x00, 0x00, 0x03}, 3}, // runs: always short
      {{0x19, 0xFB, 0x00, 0x00, 0x20, 0x00, 0x00, 0x04}, 32},
      {{0x19, 0xFB, 0x00, 0x00, 0x20, 0x00, 0x00}, 0}, // colour header cut short
      {{0x11, 0xFB, 0x00, 0x00, 0x05}, 0},             // long header cut short
      {{0x10, 0xFB, 0x00, 0x01}, 0},
      {{0x20, 0xFB, 0x00, 0x00, 0x05}, 0}, // unknown kind
      {{0x36, 0x32, 0x00, 0x00, 0x05}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.block));
    EXPECT_EQ(UNPACK_size(c.block.data(), c.block.size()), c.size);
  }
  const Bytes raw = {0x77, 0x00, 0x12, 0x34, 0x56};
  EXPECT_EQ(UNPACK_rawsize(raw.data(), raw.size()), 0x123456u);
  EXPECT_EQ(UNPACK_rawsize(raw.data(), 4), 0u);
}

TEST(UnpackHeader, LooksPackedCatchesTextThatReadsAsAHeader)
{
  for (const char *s : {"02", "12", "22", "32", "42", "52", "F2 x", "G2", "J2", "K2", "\x10\xFB", "\x18\xFB"})
    EXPECT_TRUE(UNPACK_lookspacked(reinterpret_cast<const uint8_t *>(s), std::strlen(s))) << s;
  for (const char *s : {"62", "E2", "2", "", "ab", "H2", "\x12\xFB", "0x"})
    EXPECT_FALSE(UNPACK_lookspacked(reinterpret_cast<const uint8_t *>(s), std::strlen(s))) << s;
}

TEST(UnpackData, NotPackedLeavesTheOutputAlone)
{
  Bytes src = str("plain text");
  Bytes dst(16, 0xAA);
  EXPECT_EQ(UNPACK_data(src.data(), src.size(), dst.data(), dst.size()), 0u);
  EXPECT_EQ(dst, Bytes(16, 0xAA));
}

TEST(Quordel, CommandsOfEachForm)
{
  struct Case {
    const char *name;
    Bytes block;
    std::string out;
  } cases[] = {
      {"end only", header(0x10, 0) + Bytes{0xFC}, ""},
      {"end with three literals", header(0x10, 3) + Bytes{0xFF} + str("xyz"), "xyz"},
      {"2-byte copy, distance 1", header(0x10, 11) + Bytes{0x1D, 0x00} + str("q") + Bytes{0xFC},
       std::string(11, 'q')},
      {"literal run, 3-byte copy", header(0x10, 8) + Bytes{0xE0} + str("abcd") + Bytes{0x80, 0x00, 0x03, 0xFC},
       "abcdabcd"},
      {"3-byte copy carrying literals", header(0x10, 7) + Bytes{0x80, 0x80, 0x01} + str("ab") + Bytes{0xFD} + str("c"),
       "abababc"},
      {"4-byte copy", header(0x10, 9) + Bytes{0xE0} + str("abcd") + Bytes{0xC0, 0x00, 0x03, 0x00, 0xFC}, "abcdabcda"},
      {"4-byte copy, long length", header(0x10, 1 + 5 + 0x1FF) + Bytes{0xC5, 0x00, 0x00, 0xFF} + str("z") + Bytes{0xFC},
       std::string(1 + 5 + 0x1FF, 'z')},
      {"long form", Bytes{0x11, 0xFB, 0, 0, 0, 0, 0, 2, 0xFE} + str("hi"), "hi"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = unpack(c.block);
    EXPECT_EQ(r.ret, c.out.size());
    EXPECT_EQ(r.out, str(c.out));
  }
}

TEST(Quordel, FarCopyUsesTheSeventeenthDistanceBit)
{
  // 65,537 literal bytes, then a copy from 65,537 back: the first five again.
  Bytes data(65537);
  for (size_t k = 0; k < data.size(); ++k)
    data[k] = uint8_t(k * 31 % 251);
  Bytes block = header(0x10, 65537 + 5);
  size_t at = 0;
  for (; at + 112 <= 65536; at += 112) {
    block.push_back(0xFB);
    block.insert(block.end(), data.begin() + long(at), data.begin() + long(at + 112));
  }
  block.push_back(0xE3); // 16 literals
  block.insert(block.end(), data.begin() + long(at), data.begin() + long(at + 16));
  block = block + Bytes{0xD1, 0x00, 0x00, 0x00, data[65536], 0xFC};
  Result r = unpack(block);
  ASSERT_EQ(r.ret, 65542u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), r.out.begin()));
  EXPECT_EQ(Bytes(r.out.begin() + 65537, r.out.end()), Bytes(data.begin(), data.begin() + 5));
}

TEST(Quordel, WritesExactlyTheUnpackedSize)
{
  Bytes block = header(0x10, 3) + Bytes{0xFF} + str("abc");
  Bytes dst(8, 0xEE);
  ASSERT_EQ(UNPACK_data(block.data(), block.size(), dst.data(), dst.size()), 3u);
  EXPECT_EQ(dst, (Bytes{'a', 'b', 'c', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(Quordel, BadStreamsFail)
{
  struct Case {
    const char *name;
    Bytes block;
    size_t cap;
  } cases[] = {
      {"copy before any output", header(0x10, 3) + Bytes{0x00, 0x00, 0xFC}, 3},
      {"copy from before the output", header(0x10, 5) + Bytes{0x01, 0x01} + str("a") + Bytes{0xFD} + str("b"), 5},
      {"copy past the size", header(0x10, 4) + Bytes{0x1D, 0x00} + str("q") + Bytes{0xFC}, 64},
      {"literals past the size", header(0x10, 2) + Bytes{0xFF} + str("abc"), 64},
      {"ends short", header(0x10, 5) + Bytes{0xFD} + str("a"), 5},
      {"no end command", header(0x10, 3) + Bytes{0xE0} + str("abc"), 3},
      {"size larger than the buffer", header(0x10, 3) + Bytes{0xFF} + str("abc"), 2},
      {"command cut short", header(0x10, 4) + Bytes{0xE0} + str("abcd") + Bytes{0xC0, 0x00}, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unpack(c.block, c.cap).ret, 0u);
  }
}

// A Huffman block over the byte 0x41 and the escape 0x00, one bit each:
// escape "0", 0x41 "1". Then the data bits and the end (escape, number 0, 1).
Bytes huff_a(const std::string &data, uint32_t size)
{
  return header(0x30, size) + bits("00000000"          // escape 0x00
                                   " 110"              // one-bit codes: 2
                                   " 100 0000 1000100" // symbols 0x00 (step 1), 0x41 (step 65)
                                   + data + " 0 100 1");
}

TEST(Huffman, NumberCode)
{
  struct Case {
    const char *bits;
    uint32_t value;
  } cases[] = {
      {"101", 1},           {"111", 3},
      {"01 000", 4},        {"01 111", 11},
      {"001 0000", 12},     {"0001 00001", 29},
      {"000000000000000 1 00000000000000011", 131068 + 3}, // 15 zeros: 17 bits
      {"0000000000000000 1 0000000000000000001", 524284 + 1}, // 16 zeros: 19 bits
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    // 0x41, then the escape with the number: that many more 0x41.
    Result r = unpack(huff_a(std::string("1 0 ") + c.bits, c.value + 1));
    ASSERT_EQ(r.ret, c.value + 1);
    EXPECT_EQ(r.out, Bytes(c.value + 1, 0x41));
  }
}

TEST(Huffman, EscapeForms)
{
  struct Case {
    const char *name;
    std::string data;
    Bytes out;
  } cases[] = {
      {"end right away", "", {}},
      {"symbols", "1 1", {0x41, 0x41}},
      {"repeat of three", "1 0 111", {0x41, 0x41, 0x41, 0x41}},
      {"escaped byte", "0 100 0 00000000 1", {0x00, 0x41}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = unpack(huff_a(c.data, uint32_t(c.out.size())));
    EXPECT_EQ(r.ret, c.out.size());
    EXPECT_EQ(r.out, c.out);
  }
}

// Escape 0x02; codes 0x00 "0", 0x01 "10", 0x02 "11".
Bytes huff_012(uint8_t kind, const std::string &data, uint32_t size)
{
  return header(kind, size) + bits("00000010 101 110 100 100 100" + data + " 11 100 1");
}

TEST(Huffman, DeltaFilters)
{
  EXPECT_EQ(unpack(huff_012(0x30, "10 10 10", 3)).out, (Bytes{1, 1, 1}));
  EXPECT_EQ(unpack(huff_012(0x32, "10 10 10", 3)).out, (Bytes{1, 2, 3}));
  EXPECT_EQ(unpack(huff_012(0x34, "10 0 0", 3)).out, (Bytes{1, 2, 3}));
  // With 0x32 as the second byte no filter runs.
  Bytes plain = huff_012(0x32, "10 10 10", 3);
  plain[1] = 0x32;
  EXPECT_EQ(unpack(plain).out, (Bytes{1, 1, 1}));
  // A repeat copies the byte as decoded; the filter then sums it.
  EXPECT_EQ(unpack(huff_012(0x32, "10 11 101", 2)).out, (Bytes{1, 2}));
  // The long form: the size at offset 5.
  Bytes lng = Bytes{0x33, 0xFB, 0, 0, 0, 0, 0, 3} + bits("00000010 101 110 100 100 100 10 10 10 11 100 1");
  EXPECT_EQ(unpack(lng).out, (Bytes{1, 2, 3}));
}

TEST(Huffman, BadStreamsFail)
{
  struct Case {
    const char *name;
    Bytes block;
  } cases[] = {
      {"repeat before any output", huff_a("0 111", 3)},
      {"more output than the size", huff_a("1 1 1", 2)},
      {"less output than the size", huff_a("1", 2)},
      {"code space never full", header(0x30, 1) + bits("00000000 100 100 100 100 100 100 100 100 100 100 100 100 100 "
                                                       "100 100 100 100")},
      {"code space over-full", header(0x30, 1) + bits("00000000 111")},
      {"input ends inside the data", header(0x30, 200) + bits("00000000 110 100 0000 1000100 1111111")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unpack(c.block).ret, 0u);
  }
}

Bytes pairs(uint32_t size, uint8_t escape, const Bytes &defs, const Bytes &data)
{
  return header(0x46, size) + Bytes{escape, uint8_t(defs.size() / 3)} + defs + data;
}

TEST(Pairs, ExpandsNestedCodesAndEscapes)
{
  // 0x80 = "ab", 0x81 = 0x80 0x80; 0x80 once more as a plain byte via the escape.
  Result r = unpack(pairs(7, 0xFF, {0x80, 'a', 'b', 0x81, 0x80, 0x80}, {0x81, 'c', 0xFF, 0x80, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(r.out, (Bytes{'a', 'b', 'a', 'b', 'c', 0x80, 0xFF}));
  // A code defined twice keeps its last definition; long form 0x47 0xFB.
  Bytes lng = Bytes{0x47, 0xFB, 0, 0, 0, 0, 0, 2, 0xFF, 2, 0x80, 'a', 'b', 0x80, 'c', 'd', 0x80, 0xFF, 0x00};
  EXPECT_EQ(unpack(lng).out, str("cd"));
}

TEST(Pairs, BadDefinitionsAndStreamsFail)
{
  // A chain of 200 doublings would expand far beyond any buffer.
  Bytes doubling;
  for (int k = 0; k < 200; ++k)
    doubling.insert(doubling.end(), {uint8_t(k + 1), uint8_t(k ? k : 'x'), uint8_t(k ? k : 'x')});
  struct Case {
    const char *name;
    Bytes block;
  } cases[] = {
      {"two codes naming each other", pairs(4, 0xFF, {0x80, 0x81, 'a', 0x81, 0x80, 'b'}, {0x80, 0xFF, 0x00})},
      {"a code naming itself", pairs(4, 0xFF, {0x80, 'a', 0x80}, {'a', 0xFF, 0x00})},
      {"expansion past the size", pairs(3, 0xFF, {0x80, 'a', 'b'}, {0x80, 0x80, 0xFF, 0x00})},
      {"expansion of 2^200 bytes", pairs(16, 0xFF, doubling, {200, 0xFF, 0x00})},
      {"no end", pairs(2, 0xFF, {}, {'a', 'b'})},
      {"ends short", pairs(3, 0xFF, {}, {'a', 'b', 0xFF, 0x00})},
      {"definitions cut short", header(0x46, 1) + Bytes{0xFF, 2, 0x80, 'a', 'b', 0x81}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unpack(c.block).ret, 0u);
  }
}

TEST(Runs, Forms)
{
  // Fill 0x41 three times, the fill twice more, then nibbles on 0x50.
  EXPECT_EQ(unpack(header(0x4A, 8) + Bytes{0x43, 0x41, 0x82, 0xC3, 0x50, 0x12}).out,
            (Bytes{0x41, 0x41, 0x41, 0x41, 0x41, 0x50, 0x51, 0x52}));
  // The fill starts at 0; literals; an even nibble count drops the last low nibble.
  EXPECT_EQ(unpack(header(0x4B, 7) + Bytes{0x82, 0x01, 0x09, 0xC4, 0x70, 0x12, 0x3F}).out,
            (Bytes{0, 0, 9, 0x70, 0x71, 0x72, 0x73}));
  // A nibble command of count 0 takes its byte and writes nothing.
  Bytes block = header(0x4A, 1) + Bytes{0xC0, 0x77, 0x01, 0x55};
  Bytes dst(2, 0xEE);
  EXPECT_EQ(UNPACK_data(block.data(), block.size(), dst.data(), dst.size()), 1u);
  EXPECT_EQ(dst, (Bytes{0x55, 0xEE}));
}

TEST(Runs, BadStreamsFail)
{
  for (const Bytes &b : {header(0x4A, 2) + Bytes{0x83},                    // count past the size
                         header(0x4A, 4) + Bytes{0x04, 1, 2},              // literals cut short
                         header(0x4A, 4) + Bytes{0xC4, 0x70, 0x12},        // nibbles cut short
                         header(0x4A, 4) + Bytes{0x41},                    // fill byte missing
                         header(0x4A, 3) + Bytes{0x80, 0x80, 0x80, 0x80}}) // input ends first
    EXPECT_EQ(unpack(b).ret, 0u) << testing::PrintToString(b);
}

Bytes colour_header(uint32_t size, uint16_t width)
{
  return {0x18, 0xFB, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 0, uint8_t(width >> 8), uint8_t(width)};
}

uint16_t pixel(const Bytes &img, size_t width, size_t x, size_t y)
{
  size_t at = 2 * (y * width + x);
  return uint16_t(img[at] | (img[at + 1] << 8));
}

TEST(ColourBlocks, FourColoursAndThreeColours)
{
  Result r = unpack(colour_header(32, 4) + Bytes{0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4});
  ASSERT_EQ(r.ret, 32u);
  const uint16_t expect[4] = {0xF800, 0x001F, (20 << 11) | 10, (10 << 11) | 20};
  for (size_t y = 0; y < 4; ++y)
    for (size_t x = 0; x < 4; ++x)
      EXPECT_EQ(pixel(r.out, 4, x, y), expect[x]) << x << "," << y;
  // c0 <= c1: the third colour halfway, the fourth black.
  uint16_t px[16];
  const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  UNPACK_block4x4(block, px);
  EXPECT_EQ(px[0], 0x001F);
  EXPECT_EQ(px[1], 0xF800);
  EXPECT_EQ(px[2], (15 << 11) | 15);
  EXPECT_EQ(px[3], 0);
}

TEST(ColourBlocks, ImagesNotAMultipleOfFourAreClipped)
{
  // 5 x 5 pixels: 2 x 2 blocks, colour 0 of each block says which one it is.
  Bytes img = colour_header(50, 5);
  for (uint8_t k = 1; k <= 4; ++k)
    img = img + Bytes{k, 0, 0, 0, 0, 0, 0, 0};
  Result r = unpack(img);
  ASSERT_EQ(r.ret, 50u);
  EXPECT_EQ(pixel(r.out, 5, 3, 3), 1);
  EXPECT_EQ(pixel(r.out, 5, 4, 0), 2);
  EXPECT_EQ(pixel(r.out, 5, 0, 4), 3);
  EXPECT_EQ(pixel(r.out, 5, 4, 4), 4);
}

TEST(ColourBlocks, BadImagesFail)
{
  EXPECT_EQ(unpack(colour_header(32, 0) + Bytes(8, 0)).ret, 0u);                  // no width
  EXPECT_EQ(unpack(colour_header(64, 4) + Bytes(8, 0)).ret, 0u);                  // blocks missing
  EXPECT_EQ(unpack(colour_header(32, 4) + Bytes(8, 0), 31).ret, 0u);              // buffer too small
  EXPECT_EQ(unpack(Bytes{0x18, 0xFB, 0, 0, 32} + Bytes{0, 0, 4}, 32).ret, 0u);   // header cut short
}

} // namespace
