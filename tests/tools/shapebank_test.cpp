// The data builder's test shape bank, read back through the game's loaders
// and conversions, and fshtool's view of it.
#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Loads the shape bank from the build folder once per fixture test, looks its entries up by name
// and compares their types and converted colours with known values; the last test runs fshtool on
// the same file and checks its text and exit codes. The fixture owns the loaded block from SetUp
// to TearDown, and its colour helper makes and frees a converted copy on each call, so the tests
// share nothing but the bank.
const std::string bank_path() { return tavotest::build_dir() + "/game/data/test/shapes.fsh"; }

class ShapeBankData : public testing::Test {
protected:
  // The order matters: the heap comes up first, then the file system, then the load, whose block
  // belongs to that heap. A failed ASSERT leaves SetUp at once and the test body is skipped.
  void SetUp() override
  {
    ASSERT_GT(MEM_initdefault(), 0);
    FILESYS_init(0, 0, 0);
    bank = static_cast<ShapeBank *>(FILE_load(bank_path().c_str(), 0));
    ASSERT_NE(bank, nullptr);
    // The size comes from the heap's record of the block; SHAPE_bankcheck is given it as the
    // extent it may look at.
    size = size_t(MEM_blocksize(bank));
  }
  void TearDown() override
  {
    // TearDown also runs after a failed SetUp, when bank may still be null.
    if (bank)
      MEM_free(bank);
  }
  // The 32-bit colour of pixel (x, y) of an entry, through the conversion.
  uint32_t colour(const char *name, int x, int y)
  {
    Shape *s = SHAPE_bankfind(bank, name);
    EXPECT_NE(s, nullptr) << name;
    // EXPECT does not stop the function, so a missing entry has to return here. The 0 also reads
    // as a transparent pixel, but the test has already been marked as failed.
    if (!s)
      return 0;
    Shape *c = SHAPE_converttype(s, 125, 0, 1);
    EXPECT_NE(c, nullptr) << name;
    if (!c)
      return 0;
    uint32_t v;
    // Rows follow each other without padding, four bytes a pixel: (6, 6) of the 16 wide ball lies
    // at (6 * 16 + 6) * 4 = 408.
    std::memcpy(&v, SHAPE_pixels(c) + (y * c->width + x) * 4, 4);
    MEM_free(c);
    return v;
  }
  ShapeBank *bank = nullptr;
  size_t size = 0;
};

TEST_F(ShapeBankData, EveryTypeLoadsAndConverts)
{
  char why[128] = {};
  ASSERT_EQ(SHAPE_bankcheck(bank, size, why), 1) << why;
  EXPECT_EQ(std::memcmp(bank->directory, "TEST", 4), 0);
  // The 248 of grsp is 120 with 128 added; fshtool lists the same entry as "type 120 packed".
  struct Entry {
    const char *name;
    int type;
  } entries[] = {{"ball", 122}, {"flag", 123}, {"crsr", 123}, {"sky0", 127}, {"icon", 125}, {"shdw", 109},
                 {"mark", 126}, {"swap", 66},  {"mask", 121}, {"grs0", 120}, {"grsp", 248}};
  for (const Entry &e : entries) {
    Shape *s = SHAPE_bankfind(bank, e.name);
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_EQ(s->type, e.type) << e.name;
  }
  // Believable pictures: a lit ball on a transparent ground, a blue first
  // band, a green pitch, a sky brighter at the top, a red end of the ramp.
  EXPECT_EQ(colour("ball", 0, 0) >> 24, 0u);
  EXPECT_GT(colour("ball", 6, 6) & 0xFF, 150u);
  EXPECT_EQ(colour("ball", 6, 6) >> 24, 0xFFu);
  const uint32_t blue = colour("flag", 0, 0);
  EXPECT_GT(blue & 0xFF, blue >> 16 & 0xFF);
  const uint32_t grass = colour("grsp", 5, 5);
  EXPECT_GT(grass >> 8 & 0xFF, grass >> 16 & 0xFF);
  // Two conversions of the packed entry must agree, so the first may not spoil the bank's own
  // copy.
  EXPECT_EQ(colour("grsp", 5, 5), colour("grsp", 5, 5));
  EXPECT_GT(colour("sky0", 0, 0) & 0xFF, colour("sky0", 0, 7) & 0xFF);
  EXPECT_GT(colour("swap", 15, 0) >> 16 & 0xFF, colour("swap", 0, 0) >> 16 & 0xFF);
  EXPECT_EQ(colour("crsr", 0, 0), 0xFF000000u);
  EXPECT_EQ(colour("crsr", 15, 0), 0u); // index 255 transparent
  EXPECT_NE(SHAPE_findattach(SHAPE_bankfind(bank, "icon")), nullptr);
  const Shape *g = SHAPE_bankfind(bank, "grs0");
  EXPECT_EQ(g->placement >> 28, 2u);
}

TEST_F(ShapeBankData, EveryTableKindGivesTheSameColours)
{
  // The swatches hold one ramp under five table kinds.
  uint32_t ref[256];
  std::memcpy(ref, getclutptr(SHAPE_bankfind(bank, "pl45"), ref), sizeof ref);
  for (const char *name : {"pl35", "pl41", "pl44", "pl46"}) {
    uint32_t buf[256];
    const uint32_t *p = getclutptr(SHAPE_bankfind(bank, name), buf);
    for (int i = 0; i < 16; i++) {
      SCOPED_TRACE(testing::Message() << name << " entry " << i);
      EXPECT_EQ(p[i] & 0xFF00F8, ref[i] & 0xFF00F8); // red and blue of 5 bits
      // Green may differ by up to 7, just under the step of 8 between two levels of 5 bits.
      EXPECT_NEAR(int(p[i] >> 8 & 0xFF), int(ref[i] >> 8 & 0xFF), 7);
      EXPECT_EQ(p[i] >> 24, 0xFFu);
    }
  }
}

TEST(FshTool, ListsDumpsAndExtracts)
{
  const std::string tool = tavotest::build_dir() + "/tools/fshtool ";
  auto list = tavotest::run_command(tool + "list " + bank_path());
  ASSERT_EQ(list.code, 0) << list.out;
  const auto lines = list.lines();
  // One heading line and 16 entries, so lines[n] is the n-th entry counted from 1.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "SHPI TEST: 16 entries, " + std::to_string(tavotest::read_file(bank_path()).size()) + " bytes");
  EXPECT_EQ(lines[1], "ball type 122    16x16    hot 8,8 pos 0,0 flags 0 mips 0 clut 42 x16");
  EXPECT_EQ(lines[10], "grs0 type 120    32x32    hot 0,0 pos 64,32 flags 2 mips 2");
  EXPECT_EQ(lines[11], "grsp type 120 packed    32x32    hot 0,0 pos 0,0 flags 0 mips 0");

  auto dump = tavotest::run_command(tool + "dump " + bank_path() + " icon");
  ASSERT_EQ(dump.code, 0);
  const auto d = dump.lines();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_NE(d[2].find("type 111 next 16"), std::string::npos) << d[2];
  EXPECT_NE(d[3].find("type 124 next 0"), std::string::npos) << d[3];

  const std::string dir = tavotest::temp_root() + "/tga";
  tavotest::run_command("mkdir -p " + dir);
  auto ex = tavotest::run_command(tool + "extract " + bank_path() + " ball " + dir);
  ASSERT_EQ(ex.code, 0) << ex.out;
  const auto tga = tavotest::read_file(dir + "/ball.tga");
  // An 18 byte TGA header and 16 x 16 pixels of four bytes: 1042 bytes. Byte 16 of the header is
  // the number of bits per pixel.
  ASSERT_EQ(tga.size(), 18u + 16 * 16 * 4);
  EXPECT_EQ(tga[16], 32);

  // A bad bank is refused with the reason.
  auto bad = tavotest::read_file(bank_path());
  // One byte short is enough for the file's length to disagree with what the bank says of itself.
  bad.resize(bad.size() - 1);
  tavotest::write_file(dir + "/bad.fsh", bad);
  auto refused = tavotest::run_command(tool + "list " + dir + "/bad.fsh 2>&1");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("the file has"), std::string::npos) << refused.out;
  EXPECT_EQ(tavotest::run_command(tool + "list " + bank_path() + " none").code, 1);
}

} // namespace
