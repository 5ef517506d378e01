// Shapes: creation and sizes, type and texture codes, the block chain, bank
// lookups, and the check a bank from a file must pass.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/pack.h"
#include "mosk/cmn/shape.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// SHAPE_create takes its blocks from the MEM heap, so the heap is set up before the tests run.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// A small bank built by hand: each entry is a list of blocks laid one after
// the other, chained.
struct Block {
  std::vector<uint8_t> bytes; // header + data
};

// Builds the 16 header bytes alone. The chain step stays zero, which marks the last block, until
// bank links it to a following one.
std::vector<uint8_t> header(int type, int w, int h, int hotx = 0, int hoty = 0, uint32_t placement = 0)
{
  std::vector<uint8_t> b(16, 0);
  Shape s{};
  s.type = uint8_t(type);
  s.width = int16_t(w);
  s.height = int16_t(h);
  s.hotx = int16_t(hotx);
  s.hoty = int16_t(hoty);
  s.placement = placement;
  std::memcpy(b.data(), &s, 16);
  return b;
}

// Lays out a 16-byte header (magic, total size, entry count, a tag), then 8 bytes per entry (a
// name of four characters and an offset), then the blocks. With one entry the first block starts
// at 16 + 8 = 24. Names need at least four characters, as four bytes are copied.
std::vector<uint8_t> bank(const std::vector<std::pair<std::string, std::vector<std::vector<uint8_t>>>> &entries)
{
  std::vector<uint8_t> out(16 + 8 * entries.size(), 0);
  std::memcpy(out.data(), "SHPI", 4);
  const uint32_t n = uint32_t(entries.size());
  std::memcpy(out.data() + 8, &n, 4);
  std::memcpy(out.data() + 12, "TEST", 4);
  for (size_t i = 0; i < entries.size(); i++) {
    std::memcpy(out.data() + 16 + 8 * i, entries[i].first.data(), 4);
    // The directory already has its full size, so the current end of out is this entry's final
    // offset from the start of the bank.
    const uint32_t at = uint32_t(out.size());
    std::memcpy(out.data() + 16 + 8 * i + 4, &at, 4);
    const auto &blocks = entries[i].second;
    for (size_t k = 0; k < blocks.size(); k++) {
      std::vector<uint8_t> b = blocks[k];
      // The step to the next block is this block's own length, header included; the entry's last
      // block keeps step 0 and ends the chain.
      if (k + 1 < blocks.size())
        SHAPE_setnext(reinterpret_cast<Shape *>(b.data()), int32_t(b.size()));
      out.insert(out.end(), b.begin(), b.end());
    }
  }
  const uint32_t size = uint32_t(out.size());
  std::memcpy(out.data() + 4, &size, 4);
  return out;
}

std::vector<uint8_t> image(int type, int w, int h, uint8_t fill = 0x11)
{
  auto b = header(type, w, h);
  Shape s{};
  std::memcpy(&s, b.data(), 16);
  // The header comes first because SHAPE_rowbytes works from its type and width: type 123 at 4x2
  // gives 4 bytes a row and a block of 16 + 8 = 24.
  b.resize(16 + size_t(SHAPE_rowbytes(&s)) * h, fill);
  return b;
}

// A colour table keeps its entry count in the width, with a height of 1.
std::vector<uint8_t> clut(int type, int n)
{
  auto b = header(type, n, 1);
  b.resize(16 + size_t(n) * SHAPE_clutentrybytes(type), 0x22);
  return b;
}

TEST(Shape, CreateSizesAndTypes)
{
  struct Case {
    // Rows round up to whole bytes and the 16-byte header is added: 3 pixels at 4 bits are 12
    // bits, so 2 bytes a row, and two rows make a block of 20. The block itself is not padded: 5x3
    // at 8 bits gives 31.
    int w, h, depth, type, rowbytes, block;
  } cases[] = {
      {3, 2, 4, 122, 2, 20},        {10, 1, 15, 126, 20, 36},  {5, 3, 8, 123, 5, 31},
      {2, 2, 565, 120, 4, 24},      {2, 2, 8888, 127, 6, 28},  {2, 1, 32, 125, 8, 24},
      {9, 1, 1, 121, 2, 18},        {1, 1, 4444, 109, 2, 18},  {16384, 1, 8, 123, 16384, 16400},
      {1, 8192, 8, 123, 1, 8208},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.depth);
    Shape *s = SHAPE_create(c.w, c.h, c.depth, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, c.type);
    EXPECT_EQ(SHAPE_rowbytes(s), c.rowbytes);
    EXPECT_EQ(SHAPE_bytes(s), c.block);
    EXPECT_EQ(MEM_blocksize(s), c.block);
    EXPECT_EQ(s->hotx | s->hoty | int(s->placement) | s->next[0], 0);
    MEM_free(s);
  }
  // A shape without pixels is still allocated, yet SHAPE_bytes reports 0 for it and not the 16
  // bytes of a header.
  Shape *empty = SHAPE_create(0, 0, 8, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SHAPE_bytes(empty), 0);
  MEM_free(empty);
}

TEST(Shape, CreateRefusesBadSizesAndDepths)
{
  tavotest::ErrorRecorder errors;
  // Each limit is tried one past its maximum; 16384 wide and 8192 high are accepted in the test
  // above.
  EXPECT_EQ(SHAPE_create(16385, 1, 8, 0), nullptr);
  EXPECT_TRUE(errors.has("createshape - INVALID SHAPE DIMENSIONS\nrequested: 16385x1x8 maximum: 16384x8192"));
  EXPECT_EQ(SHAPE_create(1, 8193, 12, 0), nullptr);
  EXPECT_EQ(errors.count(), 2u); // the size is refused before the depth is looked at
  EXPECT_EQ(SHAPE_create(4, 4, 12, 0), nullptr);
  EXPECT_TRUE(errors.has("createshape - INVALID DEPTH\nrequested: 4x4x0 BPP"));
  EXPECT_EQ(SHAPE_create(-1, 4, 8, 0), nullptr);
}

TEST(Shape, TextureCodes)
{
  struct Case {
    int type;
    uint32_t code;
  } cases[] = {{3, 3},  {66, 3},  {126, 3}, {4, 5},  {127, 5}, {5, 6},   {125, 6}, {32, 1}, {45, 1},
               {122, 1}, {35, 2}, {123, 2}, {42, 4}, {120, 4}, {109, 7}, {121, 0}, {99, 0}};
  for (const Case &c : cases) {
    Shape s{};
    s.type = uint8_t(c.type);
    EXPECT_EQ(SHAPE_texturetype(&s), c.code) << c.type;
    // Bit 13 of the placement comes back as the top bit of the code, so type 123 changes from 2 to
    // 0x80000002. A type that is no texture stays 0 even with the bit set.
    s.placement = 1u << 13;
    EXPECT_EQ(SHAPE_texturetype(&s), c.code ? c.code | 0x80000000u : 0) << c.type;
  }
  EXPECT_EQ(SHAPE_texturetype(nullptr), 0u);
  // A packed 5-6-5 image is a texture only in the 4x4-block packing.
  uint8_t packed[24] = {248};
  // The packed stream starts right after the 16-byte header, and its first bytes decide: 0x18
  // gives code 12, 0x10 gives 0.
  packed[16] = 0x18;
  packed[17] = 0xFB;
  EXPECT_EQ(SHAPE_texturetype(reinterpret_cast<Shape *>(packed)), 12u);
  packed[16] = 0x10;
  EXPECT_EQ(SHAPE_texturetype(reinterpret_cast<Shape *>(packed)), 0u);
  // Codes 1 to 7 must survive the trip to a shape type and back. The temporary header lives until
  // the end of the full expression, so the pointer into it stays valid during the call.
  for (uint32_t code = 1; code <= 7; code++)
    EXPECT_EQ(SHAPE_texturetype(reinterpret_cast<const Shape *>(header(TEXTURE_shapetype(code), 1, 1).data())),
              code);
}

TEST(Shape, ChainWalkFindsTablesAndAttachments)
{
  auto b = bank({{"img0", {image(123, 4, 2), clut(36, 256), header('o', 0, 0), header('|', 0, 0)}},
                 {"bare", {image(120, 2, 2)}},
                 {"tabl", {clut(42, 16)}}});
  auto *bk = reinterpret_cast<ShapeBank *>(b.data());
  ASSERT_EQ(SHAPE_bankcheck(b.data(), b.size(), nullptr), 1);
  Shape *s = SHAPE_bankfind(bk, "img0");
  ASSERT_NE(s, nullptr);
  Shape *t = SHAPE_clut(s);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, 36);
  EXPECT_EQ(t->width, 256);
  auto *o = static_cast<uint8_t *>(SHAPE_findattach(s));
  auto *bar = static_cast<uint8_t *>(SHAPE_findbar(s));
  ASSERT_TRUE(o && bar);
  // The returned pointer lies 8 bytes into the block, so the type, the block's first byte, is
  // found at index -8.
  EXPECT_EQ(o[-8], 'o');
  EXPECT_EQ(bar[-8], '|');
  EXPECT_EQ(SHAPE_clut(SHAPE_bankfind(bk, "bare")), nullptr);
  EXPECT_EQ(SHAPE_findattach(SHAPE_bankfind(bk, "bare")), nullptr);
  // The chain ends after the block itself, which is a colour table here.
  Shape *tb = SHAPE_bankfind(bk, "tabl");
  EXPECT_EQ(SHAPE_clut(tb), tb);
  EXPECT_EQ(SHAPE_clut(nullptr), nullptr);
  // A shape type without a depth is reported, and the walk goes on.
  tavotest::ErrorRecorder errors;
  // This shape's chain step is zero, so the walk ends after reporting type 99, printed in hex as
  // $63, and returns null.
  Shape odd{};
  odd.type = 99;
  EXPECT_EQ(SHAPE_clut(&odd), nullptr);
  EXPECT_TRUE(errors.has("SHAPE_clut - INVALID SHAPE TYPE ($63)"));
}

TEST(Shape, BankLookups)
{
  // The fill bytes 1, 2 and 3 tell the entries apart, so the first pixel shows which of them a
  // lookup returned.
  auto b = bank({{"abcd", {image(123, 1, 1, 1)}}, {"dupe", {image(123, 1, 1, 2)}}, {"dupe", {image(123, 1, 1, 3)}}});
  auto *bk = reinterpret_cast<ShapeBank *>(b.data());
  EXPECT_EQ(SHAPE_bankcount(bk), 3);
  char name[5] = {};
  EXPECT_EQ(SHAPE_bankname(bk, 1, name), 1);
  EXPECT_STREQ(name, "dupe");
  EXPECT_EQ(SHAPE_bankname(bk, 3, name), 0);
  EXPECT_EQ(SHAPE_bankname(bk, -1, name), 0);
  // Of two equal names the later entry is found; entry 0 is tested last.
  EXPECT_EQ(SHAPE_pixels(SHAPE_bankfind(bk, "dupe"))[0], 3);
  EXPECT_EQ(SHAPE_pixels(SHAPE_bankfindcopy(bk, "abcd"))[0], 1);
  EXPECT_EQ(SHAPE_bankfind(bk, "none"), nullptr);
  // An empty bank reads no entries.
  ShapeBank empty{{'S', 'H', 'P', 'I'}, 16, 0, {'E', 'M', 'P', 'T'}};
  EXPECT_EQ(SHAPE_bankfind(&empty, "abcd"), nullptr);
  EXPECT_EQ(SHAPE_bankcheck(&empty, 16, nullptr), 1);
}

TEST(Shape, RemapBytes)
{
  uint8_t table[256];
  for (int i = 0; i < 256; i++)
    table[i] = uint8_t(255 - i);
  uint8_t bytes[] = {0, 1, 200};
  // The bytes are changed in place, and the result points just past the last one.
  EXPECT_EQ(SHAPE_remapbytes(bytes, table, 3), bytes + 3);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[2], 55);
}

// Each bad bank is refused with a reason that names the fault.
TEST(Shape, BankCheckRefusesBadBanks)
{
  const auto good = bank({{"img0", {image(123, 4, 2), clut(36, 256)}}, {"img1", {image(125, 2, 2)}}});
  char why[128];
  ASSERT_EQ(SHAPE_bankcheck(good.data(), good.size(), why), 1);

  // Returns a copy of the good bank with some bytes overwritten, so each row differs from a
  // passing bank in one place. An offset past the end throws from at.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    auto b = good;
    for (size_t i = 0; i < bytes.size(); i++)
      b.at(at + i) = bytes[i];
    return b;
  };
  // The first header follows 16 bytes of bank header and two directory entries of 8. The second
  // follows the 24-byte image and the table of 16 + 256 * 3 bytes, at 840.
  const size_t e0 = 32, e1 = e0 + 16 + 8 + 16 + 768; // headers of the two entries
  struct Case {
    const char *what;
    std::vector<uint8_t> b;
    // Passed apart from b because two rows leave the bytes intact and claim a shorter file: 12
    // bytes, less than the header, and one byte less than the size the bank states.
    size_t size;
    const char *reason;
  } cases[] = {
      {"short file", good, 12, "shorter than its header"},
      {"magic", with(0, {'S', 'H', 'P', 'J'}), good.size(), "no SHPI"},
      {"size past the file", good, good.size() - 1, "the file has"},
      {"directory", with(8, {0xFF, 0xFF, 0, 0}), good.size(), "directory of 65535"},
      {"entry offset", with(20, {0xF0, 0xFF, 0, 0}), good.size(), "outside the bank"},
      {"rows past the block", with(e0 + 6, {9, 0}), good.size(), "runs past its block"},
      {"rows past the bank", with(e1 + 4, {0, 1}), good.size(), "runs past its block"},
      {"chain step backwards", with(e0 + 1, {0xF0, 0xFF, 0xFF}), good.size(), "chain step"},
      {"chain past the bank", with(e0 + 1, {0x00, 0x10, 0x00}), good.size(), "chain runs past the bank"},
      {"table count", with(e0 + 24 + 4, {0x01, 0x01}), good.size(), "colour table of 257"},
      {"unknown type", with(e1, {99}), good.size(), "unknown shape type $63"},
      {"negative size", with(e1 + 6, {0xFF, 0xFF}), good.size(), "negative size"},
      {"mips past the bank", with(e1 + 15, {0x10}), good.size(), "runs past its block"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the buffer keeps a reason left by an earlier row from satisfying this one.
    std::memset(why, 0, sizeof why);
    EXPECT_EQ(SHAPE_bankcheck(c.b.data(), c.size, why), 0);
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << why;
  }
}

TEST(Shape, BankCheckReadsPackedImages)
{
  std::vector<uint8_t> px(8 * 8 * 2);
  for (size_t i = 0; i < px.size(); i++)
    px[i] = uint8_t(i * 7);
  // The first call has no output buffer and supplies the packed length for the vector; the second
  // fills it.
  std::vector<uint8_t> packed(PACK_encode(px.data(), px.size(), nullptr, 0, 0));
  ASSERT_GT(packed.size(), 0u);
  PACK_encode(px.data(), px.size(), packed.data(), packed.size(), 1);
  auto img = header(120 | SHAPE_PACKED, 8, 8);
  img.insert(img.end(), packed.begin(), packed.end());
  auto b = bank({{"pack", {img, clut(41, 16)}}});
  char why[128] = {};
  ASSERT_EQ(SHAPE_bankcheck(b.data(), b.size(), why), 1) << why;
  // The size counts unpacked pixels, 8 rows of 16 bytes plus the header, whatever length the
  // packed stream has.
  EXPECT_EQ(SHAPE_bytes(SHAPE_bankfind(reinterpret_cast<ShapeBank *>(b.data()), "pack")), 16 + 128);

  // A stream cut short inside its block, and one that unpacks to fewer bytes
  // than the rows need, are refused.
  auto cut = img;
  // The table chained behind the image lies within the bank, so the stream has to be held to its
  // own block's end, not to the bank's.
  cut.resize(cut.size() - 3);
  auto bc = bank({{"pack", {cut, clut(41, 16)}}});
  EXPECT_EQ(SHAPE_bankcheck(bc.data(), bc.size(), why), 0);
  EXPECT_NE(std::string(why).find("does not unpack"), std::string::npos) << why;
  auto tall = img;
  // Byte 6 is the low byte of the height: nine rows need 144 bytes, and the stream unpacks to 128.
  tall[6] = 9;
  auto bt = bank({{"pack", {tall}}});
  EXPECT_EQ(SHAPE_bankcheck(bt.data(), bt.size(), why), 0);
  EXPECT_NE(std::string(why).find("its rows need"), std::string::npos) << why;
}

} // namespace
