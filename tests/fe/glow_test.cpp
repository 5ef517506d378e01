// The colour swatches: look-ups by tag (the last of a name, else the first
// swatch), cells held to the swatch, upper-case names, and damaged or
// non-32-bit banks refused whole with one line naming the file.
#include "pc/source/fe/glow.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The initialiser runs before main, so the heap is up before a test body allocates from it.
// Nothing reads the variable, hence maybe_unused.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

struct Sw {
  const char *name;
  int type, w, h;
  uint32_t base; // cell (x, y) holds base + x + 16 * y
};

// Lays out a bank as a 16-byte header, 8 directory bytes per swatch (tag, then offset from the
// bank's start), then each swatch's 16-byte shape header and its rows. The header and directory
// are filled in last, because the offsets and total size are known only once the swatches are
// appended.
std::vector<uint8_t> bank(const std::vector<Sw> &swatches)
{
  std::vector<uint8_t> b(16 + 8 * swatches.size());
  std::vector<uint32_t> offsets;
  for (const Sw &s : swatches) {
    offsets.push_back(uint32_t(b.size()));
    Shape h{};
    h.type = uint8_t(s.type);
    h.width = int16_t(s.w);
    h.height = int16_t(s.h);
    const size_t at = b.size();
    b.resize(at + 16);
    std::memcpy(b.data() + at, &h, 16);
    // The row length is asked of the header already copied into b. That pointer is not kept, since
    // the inserts below can move the vector's storage.
    const int row = SHAPE_rowbytes(reinterpret_cast<Shape *>(b.data() + at));
    for (int y = 0; y < s.h; y++) {
      std::vector<uint8_t> r(size_t(row), 0);
      // A format under four bytes a pixel can have rows shorter than 4 * w; the second condition
      // keeps the four-byte writes inside r.
      for (int x = 0; x < s.w && 4 * (x + 1) <= row; x++) {
        const uint32_t v = s.base + uint32_t(x) + 16u * uint32_t(y);
        std::memcpy(r.data() + 4 * x, &v, 4);
      }
      b.insert(b.end(), r.begin(), r.end());
    }
  }
  ShapeBank head{};
  std::memcpy(head.magic, "SHPI", 4);
  head.size = uint32_t(b.size());
  head.count = uint32_t(swatches.size());
  std::memcpy(head.directory, "GIMX", 4);
  std::memcpy(b.data(), &head, 16);
  for (size_t i = 0; i < swatches.size(); i++) {
    std::memcpy(b.data() + 16 + 8 * i, swatches[i].name, 4);
    std::memcpy(b.data() + 16 + 8 * i + 4, &offsets[i], 4);
  }
  return b;
}

// Takes the first four characters as they lie in memory, the same way bank() stores them; t must
// have at least four bytes.
uint32_t tag(const char *t)
{
  uint32_t v;
  std::memcpy(&v, t, 4);
  return v;
}

class Glow : public testing::Test {
protected:
  // The swatch table outlives a test body, so it is freed here even when an ASSERT leaves the test
  // early.
  void TearDown() override { GLOWfree(); }
};

TEST_F(Glow, LooksUpSwatchesByTagAndCell)
{
  const auto b = bank({{"WITE", SHAPE_TYPE_8888, 4, 2, 0x1000},
                       {"blue", SHAPE_TYPE_8888, 2, 1, 0x2000},
                       {"blue", SHAPE_TYPE_8888, 3, 1, 0x3000}});
  ASSERT_EQ(GLOWbuild(b.data(), b.size(), "glow.fsh"), 1);
  ASSERT_EQ(GLOWcount(), 3);
  EXPECT_EQ(std::string(GLOWswatch(0)->name, 4), "wite") << "names are kept in lower case";
  struct Case {
    const char *name;
    int x, y;
    uint32_t want;
  } cases[] = {
      {"wite", 0, 0, 0x1000}, {"wite", 3, 1, 0x1013}, {"wite", 9, 0, 0x1003}, // column held to the last
      {"wite", 1, 7, 0x1011},                                                 // row held to the last
      {"wite", -2, -1, 0x1000}, {"blue", 2, 0, 0x3002},                       // the last of two names
      {"redd", 1, 1, 0x1011},                                                 // unknown: the first swatch
  };
  for (const Case &c : cases)
    EXPECT_EQ(GLOWgetColour(tag(c.name), c.x, c.y), c.want) << c.name << " " << c.x << "," << c.y;
  EXPECT_EQ(GLOWgetColourByName("BLUE", 0, 0), 0x3000u) << "upper-case names match";
  EXPECT_EQ(GLOWgetColourByName("Wite and more", 2, 0), 0x1002u) << "only four characters count";
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(GLOWtoLower(c), c >= 'A' && c <= 'Z' ? c + 32 : c) << c;
  GLOWfree();
  EXPECT_EQ(GLOWcount(), 0);
  EXPECT_EQ(GLOWgetColour(tag("wite"), 0, 0), 0u) << "no table, no colour";
}

TEST_F(Glow, DamagedBanksAreRefusedWholeAndNamedOnce)
{
  const auto good = bank({{"wite", SHAPE_TYPE_8888, 4, 2, 0x1000}, {"grey", SHAPE_TYPE_8888, 2, 2, 0x2000}});
  // The header still states the full size, while the last swatch's rows now run past the bytes
  // given.
  std::vector<uint8_t> cut(good.begin(), good.end() - 5);
  std::vector<uint8_t> count = good;
  // Byte 8 is the low byte of the count, after the four magic bytes and the four-byte size.
  count[8] = 9; // more entries than the directory holds
  // The first swatch is valid and only the second is 16-bit, so a count of 0 below shows that the
  // valid one is not kept either.
  const auto paletted = bank({{"wite", SHAPE_TYPE_8888, 4, 2, 0x1000}, {"grey", SHAPE_TYPE_565, 2, 2, 0}});
  const auto empty = bank({});
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    // Kept apart from bytes so that the last case can pass an undamaged bank with a length of 20,
    // which ends inside the first directory entry (bytes 16 to 23).
    size_t size;
  } cases[] = {{"cut short", cut, cut.size()},
               {"count past the directory", count, count.size()},
               {"a 16-bit swatch", paletted, paletted.size()},
               {"no swatches", empty, empty.size()},
               {"size given smaller", good, 20}};
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(GLOWbuild(c.bytes.data(), c.size, "glow.fsh"), 0) << c.what;
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    size_t n = 0;
    for (size_t at = log.find("glow.fsh"); at != std::string::npos; at = log.find("glow.fsh", at + 1))
      n++;
    EXPECT_EQ(n, 1u) << c.what << ": " << log;
    EXPECT_EQ(GLOWcount(), 0) << c.what;
  }
  // A good bank still builds after the refusals. Cell (1, 1) of grey is 0x2000 + 1 + 16 = 0x2011.
  ASSERT_EQ(GLOWbuild(good.data(), good.size(), "glow.fsh"), 1);
  EXPECT_EQ(GLOWgetColour(tag("grey"), 1, 1), 0x2011u);
}

} // namespace
