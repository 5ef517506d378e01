// Pixel row converters, pixel blends, and whole conversions of shapes and
// texture images between every pair of pixel classes.
#include "mosk/cmn/convrow.h"
#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/pack.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/palette.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Set during static initialisation, so the default heap exists before a test asks for a shape.
// Nothing reads the flag; only the call matters.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Runs a row converter on one pixel and returns what it wrote. The pixel is laid out low byte
// first, so a converter with a narrower source reads just the low bytes of in. dst starts as
// zeros, so bytes that a narrower target leaves alone read back as 0 in the upper bits.
uint32_t row16(ConvRowFn fn, uint32_t in)
{
  uint8_t src[4] = {uint8_t(in), uint8_t(in >> 8), uint8_t(in >> 16), uint8_t(in >> 24)};
  uint8_t dst[4] = {};
  fn(dst, src, 1);
  return uint32_t(dst[0] | dst[1] << 8 | dst[2] << 16 | dst[3] << 24);
}

TEST(ConvRow, SinglePixels)
{
  // In the keyed 16-bit forms 0 means transparent, so opaque black has to become 1. Widening from
  // 5 or 6 bits only shifts: red 0xF800 becomes 0xF80000, not 0xFF0000. The 565 form with alpha
  // takes 32 bits, with the pixel in the low half and alpha in the top byte.
  struct Case {
    const char *what;
    ConvRowFn fn;
    uint32_t in, out;
  } cases[] = {
      {"opaque black stays apart from the key", CONV_8888to565key, 0xFF000000, 1},
      {"alpha below 0x40 is the key", CONV_8888to565key, 0x3FFFFFFF, 0},
      {"alpha 0x40 is kept", CONV_8888to565key, 0x40FFFFFF, 0xFFFF},
      {"1555 key of alpha 0x3F", CONV_8888to1555key, 0x3FFFFFFF, 0},
      {"4444 nibbles times 17", CONV_4444to8888, 0xF0F0, 0xFF00FF00},
      {"565 key to 1555", CONV_565to1555key, 0x0000, 0},
      {"565 to 1555 sets the alpha bit", CONV_565to1555key, 0x0021, 0x8001},
      {"plain 565 to 555 drops the low green bit", CONV_565to555, 0xFFFF, 0x7FFF},
      {"555 to 565", CONV_555to565, 0x7FFF, 0xFFDF},
      {"swap red and blue", CONV_swap555, 0x7C01, 0x041F},
      {"565 to 8888 key", CONV_565to8888key, 0xF800, 0xFFF80000},
      {"565 key gives 0", CONV_565to8888key, 0, 0},
      {"555 to 8888", CONV_555to8888key, 0x03E0, 0xFF00F800},
      {"565 to 4444", CONV_565to4444key, 0xFFFF, 0xFFFF},
      {"565 with alpha to 8888", CONV_565ato8888, 0x8000F800, 0x80F80000},
      {"8888 to 4444", CONV_8888to4444, 0x12345678, 0x1357},
      {"8888 to 565 with alpha", CONV_8888to565a, 0x80FF0000, 0x8000F800},
      {"low 16 of 32", CONV_low16of32, 0xABCD1234, 0x1234},
      {"24 to 8888", CONV_24to8888, 0x563412, 0xFF563412},
      {"rgb to 8888", CONV_rgbto8888, 0x563412, 0xFF123456},
      {"8888 to 24", CONV_8888to24, 0x80563412, 0x563412},
      {"565 to 24", CONV_565to24, 0xFFFF, 0xF8FCF8},
  };
  for (const Case &c : cases)
    EXPECT_EQ(row16(c.fn, c.in), c.out) << c.what;
  // Unlike the keyed row converter, this one gives a non-zero input of alpha 0 the alpha bit,
  // while an input of 0 stays 0.
  EXPECT_EQ(PIXEL_8888to1555(0x00000001), 0x8000u);
  EXPECT_EQ(PIXEL_8888to1555(0), 0u);
  // Red 0xFF gives 31 and 0xF800, green 0x80 gives 32 and 0x0400, blue 0x40 gives 8, which
  // together make 0xFC08.
  EXPECT_EQ(PIXEL_8888to565(0xFFFF8040), 0xFC08u);
}

TEST(ConvRow, NibblesAndPalettes)
{
  // The low nibble is the left pixel: 0x21 holds 1, then 2.
  const uint8_t packed[] = {0x21, 0x43};
  uint8_t px[4] = {};
  CONV_4to8(px, packed, 4);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  // Back to nibbles, keeping the other nibble of a half-filled last byte.
  uint8_t back[2] = {0x00, 0xA0};
  CONV_8to4(back, px, 3);
  EXPECT_EQ(back[0], 0x21);
  EXPECT_EQ(back[1], 0xA3);

  uint32_t pal[256];
  for (int i = 0; i < 256; i++)
    pal[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
  // The palette converters take no palette argument and read through this global pointer. It is
  // put back below because pal lives on this test's stack.
  const uint32_t *saved = CONV_clut32;
  CONV_clut32 = pal;
  const uint8_t idx[] = {0, 7, 255};
  uint32_t out32[3];
  CONV_8to32pal(out32, idx, 3);
  EXPECT_EQ(out32[1], 0xFF070707u);
  uint8_t out24[9];
  CONV_8to24pal(out24, idx, 3);
  // Byte 3 is the first byte of the second pixel and byte 8 the last byte of the third; the ramp
  // is grey, so channel order plays no part here.
  EXPECT_EQ(out24[3], 7);
  EXPECT_EQ(out24[8], 255);
  CONV_clut32 = saved;
  // The 4-bit to 16-bit converter looks its colours up in this shared table. Nibbles 2 and 15 of
  // 0xF2 select the two entries set here.
  CONV_shared[2] = 0x1234;
  CONV_shared[0x0F] = 0xBEEF;
  uint16_t o16[2];
  const uint8_t nib[] = {0xF2};
  CONV_4to16pal(o16, nib, 2);
  EXPECT_EQ(o16[0], 0x1234);
  EXPECT_EQ(o16[1], 0xBEEF);
}

TEST(ConvRow, Blends)
{
  // The 565 blend takes its colour as alpha in the top byte over a 565 pixel in the low half; the
  // 8888 blends take a plain 32-bit colour. Black at alpha 0x80 over white halves each field
  // rounding down: 31 becomes 15 and 63 becomes 31.
  struct Case {
    const char *what;
    uint8_t *(*fn)(uint8_t *, uint32_t);
    uint16_t pixel;
    uint32_t colour;
    uint16_t out;
  } cases[] = {
      {"alpha 0x0F leaves the pixel", PIXEL_blend565, 0x1234, 0x0F00FFFF, 0x1234},
      {"alpha 0xFC replaces it", PIXEL_blend565, 0x1234, 0xFC00ABCD, 0xABCD},
      {"half over white", PIXEL_blend565, 0xFFFF, 0x80000000, (15 << 11) | (31 << 5) | 15},
      {"8888 over 565 at 0xFC", PIXEL_blend8888to565, 0x0000, 0xFCFF0000, 0xF800},
      {"8888 over 565 at 0x0F", PIXEL_blend8888to565, 0x0001, 0x0FFFFFFF, 0x0001},
      {"8888 over white 565", PIXEL_blend8888to565, 0xFFFF, 0x80000000, (15 << 11) | (31 << 5) | 15},
      {"8888 over 1555", PIXEL_blend8888to1555, 0xFFFF, 0x80000000, 0x8000 | 15 << 10 | 15 << 5 | 15},
      {"8888 replaces 1555", PIXEL_blend8888to1555, 0x0000, 0xFF0000F8, 0x801F},
  };
  for (const Case &c : cases) {
    uint8_t p[2] = {uint8_t(c.pixel), uint8_t(c.pixel >> 8)};
    // A blend works in place and returns the address of the next 16-bit pixel.
    EXPECT_EQ(c.fn(p, c.colour), p + 2) << c.what;
    EXPECT_EQ(uint16_t(p[0] | p[1] << 8), c.out) << c.what;
  }
}

// Seven colours every class holds exactly: channels 0x00 or 0x88, never black.
uint32_t colour(int k)
{
  // The value runs from 1 to 7 and its three bits switch red, green and blue, so black, which
  // would meet the key rules, cannot occur. 0x88 survives every field width: 17 in 5 bits and 34
  // in 6 bits shift back to 0x88, and 8 in 4 bits times 17 is 0x88. Colour 3 gives 4, which is
  // 0xFF880000.
  const int v = k % 7 + 1;
  return 0xFF000000u | (v & 4 ? 0x880000u : 0) | (v & 2 ? 0x8800u : 0) | (v & 1 ? 0x88u : 0);
}

// The pixel of colour k in a class (class 2 without its alpha bit when it
// came from the red-blue exchanged class, which holds none).
uint32_t pixel(int cls, int k, bool alphabit = true)
{
  const uint32_t c = colour(k);
  switch (cls) {
  case 0:
  // The fixture puts colour i in palette entry i, so the index is the colour number itself.
  case 1: return uint32_t(k % 7);
  case 2: return PIXEL_8888to1555(c) & (alphabit ? 0xFFFF : 0x7FFF);
  case 3: return PIXEL_8888to565(c);
  case 4: return c & 0xFFFFFF;
  case 5: return c;
  // Keeps the top nibble of each byte: 0xFF880000 becomes 0xF800.
  case 6: return (c >> 28) << 12 | (c >> 20 & 0xF) << 8 | (c >> 12 & 0xF) << 4 | (c >> 4 & 0xF);
  default: {
    // Red and blue trade places around the green field. Red 0x88 is 0x4400 in 5-5-5 and becomes
    // 0x0011; the first mask drops the green and red bits that the left shift pushes past bit 14.
    const uint32_t v = PIXEL_8888to1555(c) & 0x7FFF;
    return ((v << 10) & 0x7FFF) | ((v >> 10) & 0x1F) | (v & 0x3E0);
  }
  }
}

// Shape type of each class. CANON, BITS and the class argument of pixel, put and get share one
// index, so a new class has to be added to all of them.
const int CANON[8] = {122, 123, 126, 120, 127, 125, 109, 66};
const int BITS[8] = {4, 8, 16, 16, 24, 32, 16, 16};

// Writes pixel x of a row. A 4-bit write keeps the neighbouring nibble and needs v below 16; the
// wider classes are stored low byte first.
void put(uint8_t *row, int cls, int x, uint32_t v)
{
  if (cls == 0) {
    row[x / 2] = uint8_t(x & 1 ? (row[x / 2] & 0x0F) | v << 4 : (row[x / 2] & 0xF0) | v);
    return;
  }
  for (int b = 0; b < BITS[cls] / 8; b++)
    row[x * BITS[cls] / 8 + b] = uint8_t(v >> (8 * b));
}

// Reads back what put stores, with the same nibble and byte order.
uint32_t get(const uint8_t *row, int cls, int x)
{
  if (cls == 0)
    return x & 1 ? row[x / 2] >> 4 : row[x / 2] & 15u;
  uint32_t v = 0;
  for (int b = 0; b < BITS[cls] / 8; b++)
    v |= uint32_t(row[x * BITS[cls] / 8 + b]) << (8 * b);
  return v;
}

// Fixture for the conversion tests. SetUp prepares the library palette, make builds a shape with
// known colours, and differs checks a converted shape against the same colour sequence, so neither
// needs the original pixels.
class Convert : public testing::Test {
protected:
  void SetUp() override
  {
    // Entries from 7 up are white, which is none of the seven colours, so a stray index cannot
    // pass for a right one.
    PALETTE_reset();
    for (int i = 0; i < 256; i++)
      PALETTE_library[i] = i < 7 ? colour(i) : 0xFFFFFFFFu;
  }
  void TearDown() override { PALETTE_reset(); }

  // Builds an unpacked shape that the caller frees with MEM_free. Pixel n holds colour 3n modulo
  // 7, that is 0, 3, 6, 2, 5, 1, 4, so seven pixels in a row cover every colour and neighbours
  // differ.
  static Shape *make(int cls, int w = 4, int h = 4)
  {
    Shape *s = SHAPE_create(w, h, SHAPE_depth(CANON[cls]) == 15 ? 15 : SHAPE_depth(CANON[cls]), 0);
    // Four classes use 16 bits per pixel, so the depth alone does not settle the class and the
    // type is written explicitly.
    s->type = uint8_t(CANON[cls]);
    std::memset(SHAPE_pixels(s), 0, size_t(SHAPE_rowbytes(s)) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        put(SHAPE_pixels(s) + y * SHAPE_rowbytes(s), cls, x, pixel(cls, 3 * (y * w + x)));
    return s;
  }
  // "" when every pixel of s is the pixel of its colour in class cls.
  static std::string differs(Shape *s, int cls, bool alphabit = true)
  {
    // The null and type checks come first because the pixel loop reads through s and assumes the
    // layout of cls. The first mismatch ends the search.
    if (!s)
      return "no shape";
    if (s->type != CANON[cls])
      return "type " + std::to_string(s->type);
    // Rows round up to whole bytes: three 4-bit pixels are 12 bits and take 2 bytes.
    const int w = s->width, rb = (BITS[cls] * w + 7) / 8;
    for (int y = 0; y < s->height; y++)
      for (int x = 0; x < w; x++) {
        const uint32_t want = pixel(cls, 3 * (y * w + x), alphabit), got = get(SHAPE_pixels(s) + y * rb, cls, x);
        if (want != got)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                 " not " + std::to_string(want);
      }
    return "";
  }
};

// Takes each of the 64 pairs there and back, equal classes included. A conversion leaves its
// source alone and returns a new block, so the test frees all three shapes.
TEST_F(Convert, EveryClassPairAndBack)
{
  for (int a = 0; a < 8; a++)
    for (int b = 0; b < 8; b++) {
      SCOPED_TRACE(testing::Message() << CANON[a] << " -> " << CANON[b]);
      Shape *src = make(a);
      src->hotx = 3;
      src->hoty = -2;
      src->placement = 0x5123A456;
      Shape *there = SHAPE_converttype(src, CANON[b], 0, 1);
      // The exchanged class has no alpha bit to pass on, so this one pair is expected without it;
      // the return trip below makes the same exception the other way round.
      EXPECT_EQ(differs(there, b, !(a == 7 && b == 2)), "");
      ASSERT_NE(there, nullptr);
      EXPECT_EQ(there->hotx, 3);
      EXPECT_EQ(there->hoty, -2);
      EXPECT_EQ(there->placement, 0x01230456u); // positions kept, flags and mips cleared
      Shape *back = SHAPE_converttype(there, CANON[a], 0, 1);
      EXPECT_EQ(differs(back, a, !(b == 7 && a == 2)), "");
      MEM_free(src);
      MEM_free(there);
      if (back)
        MEM_free(back);
    }
}

TEST_F(Convert, TexturesThroughEveryClassPair)
{
  // A texture palette of kind 4 (32-bit entries) for the indexed sources.
  uint32_t pal[256];
  std::memcpy(pal, PALETTE_library, sizeof pal);
  // Texture types are the class number plus 1, and the red-blue exchanged class has no part here.
  for (int a = 0; a < 7; a++)
    for (int b = 0; b < 7; b++) {
      SCOPED_TRACE(testing::Message() << "texture " << a + 1 << " -> " << b + 1);
      Shape *src = make(a);
      // 64 bytes hold 16 pixels of the widest class. The 0xEE fill makes pixels that were not
      // written stand out.
      std::vector<uint8_t> out(64, 0xEE), back(64, 0xEE);
      ASSERT_EQ(TEXTURE_converttype(a + 1, 4, b + 1, 4, SHAPE_pixels(src), out.data(), pal, nullptr, 16), 1);
      // Compared as one row of 16 pixels.
      for (int x = 0; x < 16; x++)
        EXPECT_EQ(get(out.data(), b, x), pixel(b, 3 * x)) << x;
      ASSERT_EQ(TEXTURE_converttype(b + 1, 4, a + 1, 4, out.data(), back.data(), pal, nullptr, 16), 1);
      for (int x = 0; x < 16; x++)
        EXPECT_EQ(get(back.data(), a, x), pixel(a, 3 * x)) << x;
      MEM_free(src);
    }
}

TEST_F(Convert, TextureIndexedStepsReadTheCallsPalette)
{
  // The 8-bit to 32-bit step uses the palette given to the call, not the
  // library palette.
  uint32_t pal[256];
  // Alpha 0x80 sets these entries apart from the library's, which have alpha 0xFF.
  for (int i = 0; i < 256; i++)
    pal[i] = 0x80000000u | uint32_t(i);
  const uint8_t idx[] = {5, 200};
  uint32_t out[2];
  ASSERT_EQ(TEXTURE_converttype(2, 4, 6, 0, idx, out, pal, nullptr, 2), 1);
  EXPECT_EQ(out[0], 0x80000005u);
  EXPECT_EQ(out[1], 0x800000C8u);
  // A 24-bit palette kind is widened first.
  uint8_t pal24[768] = {};
  pal24[15] = 0x11; // entry 5: blue 0x11
  uint8_t o24[6];
  ASSERT_EQ(TEXTURE_converttype(2, 3, 5, 0, idx, o24, pal24, nullptr, 2), 1);
  EXPECT_EQ(o24[0], 0x11);
  // Indexed to indexed converts the palette between the kinds.
  uint16_t pal565[256];
  uint8_t same[2];
  // Entry 5 has blue 5, which shifts down to 0 and would be the key, so it becomes 1. Entry 255
  // keeps blue 31, or 0x1F.
  ASSERT_EQ(TEXTURE_converttype(2, 4, 2, 2, idx, same, pal, pal565, 2), 1);
  EXPECT_EQ(pal565[5], 1u); // a keyed black
  EXPECT_EQ(pal565[255], 0x1Fu);
  tavotest::ErrorRecorder errors;
  EXPECT_EQ(TEXTURE_converttype(9, 0, 6, 0, idx, out, nullptr, nullptr, 2), 0);
  EXPECT_TRUE(errors.has("TEXTURE_converttype - UNABLE TO CONVERT TO TARGET TEXTURE TYPE.\nInitial texture type ($09)"));
}

TEST_F(Convert, StepCountsAndBlocks)
{
  // Lists the types a conversion passes through. With a null shape CONV_step only names the next
  // type; the limit of 10 stops the loop if a route never reaches its target.
  auto steps = [](int from, int to) {
    std::vector<int> made;
    for (int t = from; t != to && made.size() < 10;)
      made.push_back(t = CONV_step(t, to, 1, nullptr));
    return made;
  };
  // 4-bit pixels pass through 8-bit on the way up and down, and 24-bit ones are widened to 32
  // before being reduced.
  EXPECT_EQ(steps(122, 125), (std::vector<int>{123, 125}));
  EXPECT_EQ(steps(127, 122), (std::vector<int>{125, 120, 123, 122}));
  EXPECT_EQ(steps(66, 120), (std::vector<int>{126, 120}));
  // The returned block is the last step's, named after its depths, in a heap
  // that keeps names.
  static uint8_t arena[1 << 20] alignas(64);
  ASSERT_GT(MEM_createheap(5, "NAMED", arena, sizeof arena, 8, 64, 0, 0, 1, 0), 0);
  // The default flags choose the heap for conversion results here. They are restored before heap 5
  // is destroyed, so later allocations do not ask for it.
  const int saved = MEM_defaultflags;
  MEM_defaultflags = 5;
  Shape *four = make(0);
  Shape *wide = SHAPE_converttype(four, 125, 0, 1);
  ASSERT_NE(wide, nullptr);
  EXPECT_STREQ(MEM_blockname(wide), "8to32");
  Shape *down = SHAPE_converttype(make(4), 122, 0, 1);
  ASSERT_NE(down, nullptr);
  EXPECT_STREQ(MEM_blockname(down), "8to4");
  MEM_defaultflags = saved;
  MEM_destroyheap(5);
  MEM_free(four);
}

TEST_F(Convert, KeyedAndPlain565To1555)
{
  Shape *s = SHAPE_create(3, 1, 16, 0);
  const uint16_t px[3] = {0x0000, 0xFFFF, 0x0020};
  std::memcpy(SHAPE_pixels(s), px, 6);
  // The last argument turns the key on: 0 then stays 0 and every other pixel gets the alpha bit.
  // Without it the top bit stays clear, so 0xFFFF becomes 0x7FFF.
  Shape *keyed = SHAPE_converttype(s, 126, 0, 1);
  Shape *plain = SHAPE_converttype(s, 126, 0, 0);
  uint16_t k[3], p[3];
  std::memcpy(k, SHAPE_pixels(keyed), 6);
  std::memcpy(p, SHAPE_pixels(plain), 6);
  EXPECT_EQ(k[0], 0);
  EXPECT_EQ(k[1], 0xFFFF);
  EXPECT_EQ(k[2], 0x8000); // the lowest green bit is lost, the alpha bit set
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0x7FFF);
  EXPECT_EQ(p[2], 0x0000);
  MEM_free(s);
  MEM_free(keyed);
  MEM_free(plain);
}

TEST_F(Convert, PaletteOfTheShapeAndRemap)
{
  // An 8-bit shape with its own 24-bit table becomes 32-bit through it, also
  // when the first step is a nibble step (the table of the caller's shape).
  std::vector<uint8_t> img(16 + 2 + 16 + 48, 0);
  // The block is a 16-byte header, 2 bytes of 4-bit pixels, a 16-byte table header at offset 18
  // and 16 entries of 3 bytes from offset 34.
  Shape h{};
  h.type = 122;
  h.width = 4;
  h.height = 1;
  SHAPE_setnext(&h, 18);
  std::memcpy(img.data(), &h, 16);
  // Low nibble first, these bytes are the indices 0, 1, 2 and 3.
  img[16] = 0x10;
  img[17] = 0x32;
  Shape t{};
  t.type = 36;
  t.width = 16;
  std::memcpy(img.data() + 18, &t, 16);
  for (int i = 0; i < 16; i++)
    img[34 + 3 * i] = uint8_t(i * 16); // red ramp
  Shape *out = SHAPE_converttype(reinterpret_cast<Shape *>(img.data()), 125, 0, 1);
  ASSERT_NE(out, nullptr);
  uint32_t px[4];
  std::memcpy(px, SHAPE_pixels(out), 16);
  EXPECT_EQ(px[0], 0xFF000000u);
  EXPECT_EQ(px[1], 0xFF100000u);
  EXPECT_EQ(px[2], 0xFF200000u);
  EXPECT_EQ(px[3], 0xFF300000u);
  MEM_free(out);
  // With the remap flag the library palette is read through the remap table.
  uint8_t remap[256];
  // Each index moves on by one modulo 7. The two pixels made below have indices 0 and 3, so they
  // come out as colours 1 and 4.
  for (int i = 0; i < 256; i++)
    remap[i] = uint8_t((i + 1) % 7);
  SHAPE_remaptable = remap;
  Shape *s = make(1, 2, 1);
  Shape *r = SHAPE_converttype(s, 125, 1, 1);
  std::memcpy(px, SHAPE_pixels(r), 8);
  EXPECT_EQ(px[0], colour(1));
  EXPECT_EQ(px[1], colour(4));
  // The table is local to this test, so the global pointer must not outlive it.
  SHAPE_remaptable = nullptr;
  MEM_free(s);
  MEM_free(r);
}

TEST_F(Convert, PackedSourcesAndFailures)
{
  Shape *s = make(3);
  // A first call without a buffer returns the packed size, and the second fills a buffer of that
  // size. 32 is the byte count of 4 by 4 pixels of 16 bits.
  std::vector<uint8_t> packed(PACK_encode(SHAPE_pixels(s), 32, nullptr, 0, 0));
  PACK_encode(SHAPE_pixels(s), 32, packed.data(), packed.size(), 1);
  std::vector<uint8_t> img(16);
  std::memcpy(img.data(), s, 16);
  // The packed mark is a bit of the type, the header's first byte. The header is followed directly
  // by the packed data, which the conversion has to expand first.
  img[0] |= SHAPE_PACKED;
  img.insert(img.end(), packed.begin(), packed.end());
  Shape *out = SHAPE_converttype(reinterpret_cast<Shape *>(img.data()), 125, 0, 1);
  EXPECT_EQ(differs(out, 5), "");
  if (out)
    MEM_free(out);
  MEM_free(s);

  tavotest::ErrorRecorder errors;
  Shape bad{};
  bad.type = 121;
  bad.width = 8;
  bad.height = 1;
  EXPECT_EQ(SHAPE_converttype(&bad, 125, 0, 1), nullptr);
  EXPECT_TRUE(errors.has("SHAPE_converttype - UNABLE TO CONVERT TO TARGET SHAPE TYPE.\nInitial shape type ($79). "
                         "Target shape type ($7d)"));
}

TEST_F(Convert, PaletteReaders)
{
  // One table of each kind holding the colour 0x88 red as entry 0.
  struct Case {
    int type;
    std::vector<uint8_t> entry;
  } cases[] = {
      {34, {0x22, 0, 0}},     {36, {0x88, 0, 0}},         {41, {0x00, 0x88}},       {42, {0, 0, 0x88, 0xFF}},
      {44, {0, 0x88, 0, 0xFF}}, {45, {0x00, 0x44}},       {46, {0x00, 0x44, 0, 0xFF}}, {35, {0x11, 0x00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // An empty 8-bit image, then its table.
    std::vector<uint8_t> blk(32 + c.entry.size(), 0);
    // Byte 1 starts the offset to the next header, 16 here as the image has no pixels; byte 20
    // sets the table's width, its entry count, to 1.
    blk[0] = 123;
    blk[1] = 16;
    blk[16] = uint8_t(c.type);
    blk[20] = 1;
    std::memcpy(blk.data() + 32, c.entry.data(), c.entry.size());
    Shape *t = reinterpret_cast<Shape *>(blk.data());
    uint32_t b32[256] = {};
    uint16_t b16[256] = {};
    uint32_t b16a[256] = {};
    const uint32_t *p = getclutptr(t, b32);
    // 6-bit red 0x22 widens to 0x8A; the 5-bit forms give 0x88.
    EXPECT_EQ(p[0] & 0xFFFFFF, c.type == 34 ? 0x8A0000u : 0x880000u);
    EXPECT_EQ(p[0] >> 24, 0xFFu);
    const uint16_t *q = getclut16ptr(t, b16);
    // Kind 35 has red in its low bits; it is exchanged but stays 5-5-5, so 0x0011 becomes 0x4400.
    // The others arrive as 5-6-5, where red 17 is 0x8800.
    EXPECT_EQ(q[0], c.type == 35 ? 0x4400 : 0x8800);
    const uint32_t *r = getclut16aptr(t, b16a);
    EXPECT_EQ(r[0], 0xFF008800u);
    if (c.type != 42 && c.type != 41 && c.type != 44) {
      EXPECT_EQ(b32[255], 0u);
    }
  }
  // Without a table: the library palette.
  Shape plain{};
  plain.type = 123;
  uint32_t b32[256];
  // The library palette itself is returned, not a copy in the buffer.
  EXPECT_EQ(getclutptr(&plain, b32), PALETTE_library);
}

TEST_F(Convert, Flips)
{
  // Rows far wider than 6400 bytes flip whole.
  Shape *wide = SHAPE_create(2000, 3, 32, 0);
  uint32_t *px = reinterpret_cast<uint32_t *>(SHAPE_pixels(wide));
  for (int i = 0; i < 6000; i++)
    px[i] = uint32_t(i);
  wide->hoty = 1;
  // Rows 0 and 2 trade places and the middle one stays. The hot spot is mirrored too: height 3
  // less 1 gives 2.
  SHAPE_vertflip(wide);
  EXPECT_EQ(px[0], 4000u);
  EXPECT_EQ(px[1999], 5999u);
  EXPECT_EQ(px[2000], 2000u);
  EXPECT_EQ(px[5999], 1999u);
  EXPECT_EQ(wide->hoty, 2);
  MEM_free(wide);

  Shape *s = SHAPE_create(3, 1, 15, 0);
  const uint16_t in[3] = {1, 2, 3};
  std::memcpy(SHAPE_pixels(s), in, 6);
  SHAPE_horizflip(s);
  uint16_t out[3];
  std::memcpy(out, SHAPE_pixels(s), 6);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 1);
  // Mirrored within the width: 3 less 0 is 3.
  EXPECT_EQ(s->hotx, 3);
  MEM_free(s);

  tavotest::ErrorRecorder errors;
  Shape *n = SHAPE_create(4, 1, 4, 0);
  SHAPE_horizflip(n);
  EXPECT_TRUE(errors.has("SHAPE_horizflip - CAN NOT FLIP 4 BIT SHAPES."));
  // The 4-bit type 122 is 0x7A; with the packed bit it becomes the fa in the message.
  n->type |= SHAPE_PACKED;
  SHAPE_vertflip(n);
  EXPECT_TRUE(errors.has("SHAPE_vertflip - CAN NOT FLIP PACKED SHAPES. PACKTYPE fa"));
  MEM_free(n);
}

} // namespace
