// The builder's colour swatches: the bank passes the game's bank check, holds
// a 32-bit picture for every tag the screens and layouts name, and its cells
// carry the colours of content/fe/glow.txt.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

uint32_t cell(const Shape *s, int x, int y)
{
  uint32_t v;
  std::memcpy(&v, SHAPE_pixels(s) + 4 * (y * s->width + x), 4);
  return v;
}

TEST(BuiltGlow, EveryTagIsASwatch)
{
  const auto bytes = tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/fe/fsh/glow.fsh");
  ASSERT_GT(bytes.size(), 16u);
  char why[160] = {};
  ASSERT_EQ(SHAPE_bankcheck(bytes.data(), bytes.size(), why), 1) << why;
  const auto *bank = reinterpret_cast<const ShapeBank *>(bytes.data());
  for (const char *tag : {"wite", "grey", "blue", "card", "tgry", "thil", "cor1", "mbtm", "sl14", "sl15", "sl16",
                          "sl17", "sl18", "sl19"}) {
    const Shape *s = SHAPE_bankfind(bank, tag);
    ASSERT_NE(s, nullptr) << tag;
    EXPECT_EQ(s->type, SHAPE_TYPE_8888) << tag;
    EXPECT_GE(s->width, 2) << tag;
  }
  const Shape *w = SHAPE_bankfind(bank, "wite");
  EXPECT_EQ(cell(w, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(cell(w, 3, 1), 0xFF767676u);
  const Shape *c = SHAPE_bankfind(bank, "cor1");
  EXPECT_EQ(cell(c, 1, 1), 0xE0142450u);
}

} // namespace
