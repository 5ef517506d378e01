// The movie frame decoder against bit streams written by hand from the
// code tables: block copies with vectors and offsets, DC-only blocks,
// variable-length and escaped coefficients, the inverse transform against a
// floating-point one, and the refusal of broken frames.
#include "mosk/pc/mad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A bit stream written as text ('0' and '1'; anything else is ignored), in
// 16-bit little-endian words read from the top bit, in a buffer of exactly
// its size so that any read past the end is caught.
struct Bits {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

Bits bits(const std::string &text)
{
  std::vector<int> b;
  for (char c : text)
    if (c == '0' || c == '1')
      b.push_back(c - '0');
  while (b.size() % 16)
    b.push_back(0);
  Bits out;
  out.size = b.size() / 8;
  out.data.reset(new uint8_t[out.size]);
  for (size_t w = 0; w < b.size() / 16; w++) {
    uint32_t v = 0;
    for (int i = 0; i < 16; i++)
      v = v << 1 | uint32_t(b[w * 16 + size_t(i)]);
    out.data[2 * w] = uint8_t(v);
    out.data[2 * w + 1] = uint8_t(v >> 8);
  }
  return out;
}

std::string field(int value, int width)
{
  std::string s;
  for (int i = width - 1; i >= 0; i--)
    s += ((unsigned(value) >> i) & 1) ? '1' : '0';
  return s;
}

// A small number: 0, or 1 and a 5-bit field (+1..+16, -16..-1).
std::string num(int n) { return n == 0 ? "0" : "1" + field(n > 0 ? n - 1 : n + 32, 5); }
std::string dc(int v) { return field(v, 8); }
std::string esc(int level, int run) { return "000001" + field(level, 10) + field(run, 6); }
const std::string eob = "10";

// A frame of words with a pattern: luma varies with x and y, chroma with x
// and the row pair, so that whole copies come back unchanged.
struct Frame {
  int width, height;
  std::vector<uint32_t> w;
  Frame(int wd, int ht) : width(wd), height(ht), w(size_t(wd / 2 * ht), 0) {}
  uint32_t &at(int x, int y) { return w[size_t(y) * size_t(width / 2) + size_t(x / 2)]; }
  int luma(int x, int y) { return int(at(x, y) >> ((x & 1) ? 16 : 24)) & 0xFF; }
  int cb(int x, int y) { return int(at(x, y) >> 8) & 0xFF; }
  int cr(int x, int y) { return int(at(x, y)) & 0xFF; }
  uint32_t *mb(int x, int y) { return &at(x, y); }
};

Frame pattern_frame(int width, int height)
{
  Frame f(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x += 2) {
      uint32_t y0 = uint32_t(10 + (x * 3 + y * 5) % 100), y1 = uint32_t(10 + ((x + 1) * 3 + y * 5) % 100);
      uint32_t cb = uint32_t(20 + (x * 7 + (y / 2) * 11) % 80), cr = uint32_t(30 + (x * 5 + (y / 2) * 3) % 70);
      f.at(x, y) = y0 << 24 | y1 << 16 | cb << 8 | cr;
    }
  return f;
}

int clamp7(int v) { return v < 0 ? 0 : v > 127 ? 127 : v; }

// Decodes one macroblock of a stream at (x, y).
int decode_one(const std::string &text, bool inter, int q, Frame &out, int x, int y, Frame *ref)
{
  Bits b = bits(text);
  EXPECT_EQ(MAD_beginframe(b.data.get(), inter, q, b.size), MAD_OK);
  return MAD_decodemacroblock(ref ? ref->mb(x, y) : nullptr, out.mb(x, y), out.width, out.height,
                              ref ? ref->w.data() : nullptr);
}

std::string dc_blocks(int v, int count)
{
  std::string s;
  for (int i = 0; i < count; i++)
    s += dc(v) + eob;
  return s;
}

TEST(MadDecoder, DcOnlyBlocksFillWithTheirValue)
{
  // The DC is half a 7-bit step a unit; a sample's integer part rounds down.
  struct Case {
    int dc, sample;
  } cases[] = {{0, 64}, {40, 84}, {1, 64}, {-1, 63}, {-128, 0}, {127, 127}, {-40, 44}};
  for (const Case &c : cases) {
    Frame out(16, 16);
    ASSERT_EQ(decode_one(dc_blocks(c.dc, 6), false, 3, out, 0, 0, nullptr), MAD_OK) << c.dc;
    for (uint32_t w : out.w)
      ASSERT_EQ(w, uint32_t(c.sample) * 0x01010101u) << "dc " << c.dc;
  }
}

TEST(MadDecoder, AllCopyHeaderWithOffsetsCopiesTheMacroblock)
{
  // Header 1, vector 0 0, then one offset a block; the small numbers are
  // read as 1 + field: 0 -> +1, 31 -> -1, 15 -> +16, 16 -> -16.
  struct Case {
    std::string offset;
    int d;
  } cases[] = {{"0", 0}, {"100000", 1}, {"111111", -1}, {"101111", 16}, {"110000", -16}};
  Frame ref = pattern_frame(32, 32);
  for (const Case &c : cases) {
    Frame out(32, 32);
    std::string s = "1" + num(0) + num(0);
    for (int b = 0; b < 6; b++)
      s += c.offset;
    ASSERT_EQ(decode_one(s, true, 1, out, 16, 16, &ref), MAD_OK) << c.d;
    for (int y = 16; y < 32; y++)
      for (int x = 16; x < 32; x++) {
        ASSERT_EQ(out.luma(x, y), clamp7(ref.luma(x, y) + c.d)) << c.d << " at " << x << "," << y;
        ASSERT_EQ(out.cb(x, y), clamp7(ref.cb(x, y) + c.d));
        ASSERT_EQ(out.cr(x, y), clamp7(ref.cr(x, y) + c.d));
      }
    EXPECT_EQ(out.w[0], 0u) << "only the macroblock is written";
  }
}

TEST(MadDecoder, VectorsShiftLumaByPixelsAndChromaByWords)
{
  // A 48 x 48 frame, the macroblock in the middle: +-16 stays inside. An
  // odd mx starts luma at the second pixel of a word; chroma starts mx / 2
  // words over, rounded down, and takes every second row from my down.
  struct Case {
    int mx, my;
  } cases[] = {{-16, -16}, {16, 16}, {3, 0}, {-3, 5}, {-1, -7}, {0, 1}};
  Frame ref = pattern_frame(48, 48);
  for (const Case &c : cases) {
    Frame out(48, 48);
    std::string s = "1" + num(c.mx) + num(c.my) + "000000";
    ASSERT_EQ(decode_one(s, true, 1, out, 16, 16, &ref), MAD_OK) << c.mx << "," << c.my;
    int cx = 16 + 2 * int(std::floor(c.mx / 2.0));
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        ASSERT_EQ(out.luma(16 + x, 16 + y), ref.luma(16 + x + c.mx, 16 + y + c.my)) << c.mx << "," << c.my;
        int sy = 16 + c.my + (y / 2) * 2;
        ASSERT_EQ(out.cb(16 + x, 16 + y), ref.cb(cx + x, sy)) << c.mx << "," << c.my;
        ASSERT_EQ(out.cr(16 + x, 16 + y), ref.cr(cx + x, sy)) << c.mx << "," << c.my;
      }
  }
}

TEST(MadDecoder, FlaggedHeaderCopiesOnlyFlaggedBlocks)
{
  // Flags read Cr first and the top-left luma block last: 100001 copies
  // those two, with offsets +2 and -3, and codes the other four (DC 20).
  Frame ref = pattern_frame(32, 32);
  Frame out(32, 32);
  std::string s = "01" + std::string("100001") + num(1) + num(-2) + num(2) + dc_blocks(20, 4) + num(-3);
  ASSERT_EQ(decode_one(s, true, 1, out, 16, 16, &ref), MAD_OK);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      int want = x < 8 && y < 8 ? clamp7(ref.luma(16 + x + 1, 16 + y - 2) + 2) : 74;
      ASSERT_EQ(out.luma(16 + x, 16 + y), want) << x << "," << y;
      ASSERT_EQ(out.cb(16 + x, 16 + y), 74);
      ASSERT_EQ(out.cr(16 + x, 16 + y), clamp7(ref.cr(16 + x, 16 - 2 + (y / 2) * 2) - 3));
    }
}

// The float model of a coded block: coefficient F at array position
// u * 8 + v (u the horizontal frequency) is level x matrix x q / 16, the DC
// 4 x its value (7-bit samples, so half the 8-bit scale), and
// f(x, y) = 1/4 sum C(u) C(v) F cos((2x+1)u pi/16) cos((2y+1)v pi/16).
const int matrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};
const int scan[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

void float_block(int dcv, const int *levels, int q, double out[8][8])
{
  double F[64];
  for (int p = 0; p < 64; p++)
    F[p] = p == 0 ? 4.0 * dcv : levels[p] * matrix[p] * q / 16.0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      double sum = 0;
      for (int u = 0; u < 8; u++)
        for (int v = 0; v < 8; v++) {
          double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
          sum += cu * cv * F[u * 8 + v] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) * std::cos((2 * y + 1) * v * std::numbers::pi / 16);
        }
      out[y][x] = sum / 4;
    }
}

TEST(MadDecoder, EscapeReadsLevelThenRun)
{
  // Level -200 and run 3 put the coefficient at scan index 4; the blocks
  // after it read their DC from the right place.
  Frame out(16, 16);
  std::string s = dc(0) + esc(-200, 3) + eob + dc_blocks(40, 5);
  ASSERT_EQ(decode_one(s, false, 1, out, 0, 0, nullptr), MAD_OK);
  int levels[64] = {};
  levels[scan[4]] = -200;
  double f[8][8];
  float_block(0, levels, 1, f);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      if (x < 8 && y < 8)
        ASSERT_NEAR(out.luma(x, y), clamp7(int(std::floor(f[y][x])) + 64), 1) << x << "," << y;
      else
        ASSERT_EQ(out.luma(x, y), 84);
      ASSERT_EQ(out.cb(x, y), 84);
      ASSERT_EQ(out.cr(x, y), 84);
    }
}

TEST(MadDecoder, VariableLengthCodesEqualTheirEscapes)
{
  // One code of each length class and table (9 bits and less; behind six
  // zeros; behind nine zeros), each sign: the top-left block holds the
  // code, the top-right block the same run and level escaped.
  struct Case {
    const char *code;
    int run, level;
  } cases[] = {
      {"11", 0, 1},          {"011", 1, 1},          {"0101", 2, 1},          {"00110", 4, 1},
      {"000101", 6, 1},      {"0000101", 9, 1},      {"00100110", 0, 5},      {"00100000", 13, 1},
      {"0000001010", 0, 7},  {"0000001000", 16, 1},  {"000000011101", 0, 8},  {"000000010110", 21, 1},
      {"0000000011010", 0, 12}, {"0000000010000", 10, 2}, {"00000000011111", 0, 16}, {"00000000010000", 0, 31},
      {"000000000011000", 0, 32}, {"000000000010000", 0, 40}, {"000000000011001", 1, 14},
      {"0000000000010011", 1, 15}, {"0000000000010100", 6, 3}, {"0000000000011011", 31, 1},
  };
  for (const Case &c : cases)
    for (int sign = 0; sign < 2; sign++) {
      Frame out(16, 16);
      int level = sign ? -c.level : c.level;
      std::string s = dc(10) + c.code + (sign ? "1" : "0") + eob + dc(10) + esc(level, c.run) + eob + dc_blocks(0, 4);
      ASSERT_EQ(decode_one(s, false, 2, out, 0, 0, nullptr), MAD_OK) << c.code;
      bool differs = false;
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
          ASSERT_EQ(out.luma(x, y), out.luma(x + 8, y)) << c.code << " sign " << sign;
          differs |= out.luma(x, y) != 69;
        }
      EXPECT_TRUE(differs) << c.code << ": the coefficient shows";
      EXPECT_EQ(out.luma(0, 8), 64) << c.code << ": the stream stays in step";
    }
}

TEST(MadDecoder, InverseTransformMatchesFloatingPoint)
{
  // Random blocks of a few escaped coefficients: within one 7-bit step of
  // the floating-point inverse (its rounding is the decoder's own), with
  // blocks kept inside the sample range so no limiting hides a difference.
  std::mt19937 rng(1234);
  int tested = 0;
  while (tested < 300) {
    int q = 1 + int(rng() % 12);
    int dcv = int(rng() % 160) - 80;
    int levels[64] = {};
    std::string s = dc(dcv);
    int pos = 1, count = 1 + int(rng() % 10);
    for (int i = 0; i < count && pos < 64; i++) {
      int run = int(rng() % 8);
      if (pos + run > 63)
        break;
      pos += run;
      int level = int(rng() % 61) - 30;
      levels[scan[pos]] = level;
      s += esc(level, run);
      pos++;
    }
    s += eob;
    double f[8][8];
    float_block(dcv, levels, q, f);
    bool in_range = true;
    for (auto &row : f)
      for (double v : row)
        in_range &= v > -63 && v < 62;
    if (!in_range)
      continue;
    Frame out(16, 16);
    ASSERT_EQ(decode_one(s + dc_blocks(0, 5), false, q, out, 0, 0, nullptr), MAD_OK);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        ASSERT_NEAR(out.luma(x, y), int(std::floor(f[y][x])) + 64, 1) << "block " << tested << " q " << q;
    tested++;
  }
}

TEST(MadDecoder, RefusesBrokenFrames)
{
  Frame ref = pattern_frame(32, 32);
  struct Case {
    const char *what;
    std::string text;
    bool inter;
    int x, y, width, height;
    bool with_ref;
    int result;
  } cases[] = {
      {"run past 63", dc(0) + esc(1, 62) + "110" + eob + dc_blocks(0, 5), false, 0, 0, 32, 32, false, MAD_ERUN},
      {"escape run past 63", dc(0) + esc(5, 63) + eob + dc_blocks(0, 5), false, 0, 0, 32, 32, false, MAD_ERUN},
      {"no code", dc(0) + "000000000000" + std::string(40, '1'), false, 0, 0, 32, 32, false, MAD_ECODE},
      {"ends early", dc_blocks(0, 5) + dc(3), false, 0, 0, 32, 32, false, MAD_EEND},
      {"vector left of the frame", "1" + num(-1) + num(0) + "000000", true, 0, 0, 32, 32, true, MAD_EREFERENCE},
      {"vector below the frame", "1" + num(0) + num(1) + "000000", true, 16, 16, 32, 32, true, MAD_EREFERENCE},
      {"chroma below the frame", "01" + std::string("010000") + num(0) + num(2) + dc_blocks(0, 4) + num(0) + dc_blocks(0, 1),
       true, 16, 16, 32, 32, true, MAD_EREFERENCE},
      {"copy without a reference", "1" + num(0) + num(0) + "000000", true, 16, 16, 32, 32, false, MAD_EREFERENCE},
      {"width not a multiple of 16", dc_blocks(0, 6), false, 0, 0, 24, 32, false, MAD_EDIMENSIONS},
      {"no height", dc_blocks(0, 6), false, 0, 0, 32, 0, false, MAD_EDIMENSIONS},
      {"above 256,000 bytes", dc_blocks(0, 6), false, 0, 0, 400, 336, false, MAD_EDIMENSIONS},
  };
  for (const Case &c : cases) {
    Frame out(c.width > 0 ? c.width : 16, c.height > 0 ? c.height : 16);
    Bits b = bits(c.text);
    ASSERT_EQ(MAD_beginframe(b.data.get(), c.inter, 1, b.size), MAD_OK);
    const uint32_t *r = c.with_ref ? ref.mb(c.x, c.y) : nullptr;
    uint32_t *o = c.width == 32 && c.height == 32 ? out.mb(c.x, c.y) : out.w.data();
    EXPECT_EQ(MAD_decodemacroblock(r, o, c.width, c.height, c.with_ref ? ref.w.data() : nullptr), c.result) << c.what;
    // A refused frame stays refused.
    EXPECT_EQ(MAD_decodemacroblock(r, o, c.width, c.height, c.with_ref ? ref.w.data() : nullptr), c.result) << c.what;
  }
  // A vector staying inside at the frame's edges is taken.
  Frame out(32, 32);
  EXPECT_EQ(decode_one("1" + num(-16) + num(-16) + "000000", true, 1, out, 16, 16, &ref), MAD_OK);
  uint8_t none = 0;
  EXPECT_EQ(MAD_beginframe(&none, 0, 256, 1), MAD_ENOFRAME);
  EXPECT_EQ(MAD_decodemacroblock(nullptr, out.w.data(), 32, 32, nullptr), MAD_ENOFRAME);
  EXPECT_EQ(MAD_beginframe(nullptr, 0, 1, 4), MAD_ENOFRAME);
}

TEST(MadDecoder, FrameEndingAtTheLastMacroblockReadsNoFurther)
{
  // Four macroblocks whose bits end exactly with the data: the reader's
  // look-ahead pads with zeros instead of reading on. The stream is cut
  // to an odd byte count too (the last byte's missing partner reads 0).
  Frame out(32, 32);
  std::string s = dc_blocks(-40, 24);
  Bits b = bits(s);
  ASSERT_EQ(s.size() % 16, 0u);
  ASSERT_EQ(MAD_beginframe(b.data.get(), 0, 4, b.size), MAD_OK);
  for (int y = 0; y < 32; y += 16)
    for (int x = 0; x < 32; x += 16)
      ASSERT_EQ(MAD_decodemacroblock(nullptr, out.mb(x, y), 32, 32, nullptr), MAD_OK);
  for (uint32_t w : out.w)
    ASSERT_EQ(w, 44u * 0x01010101u);
  std::string odd = dc_blocks(0, 5) + dc(0) + "10000000";
  Bits c = bits(odd);
  ASSERT_EQ(MAD_beginframe(c.data.get(), 0, 4, c.size - 1), MAD_OK);
  EXPECT_EQ(MAD_decodemacroblock(nullptr, out.w.data(), 32, 32, nullptr), MAD_OK);
}

} // namespace
