// The display fonts load from the builder's files: the smaller faces for
// fonts 0 and 1 on a 512-pixel-wide screen, the larger at 640; each load
// happens once until freed, and a damaged file is refused, named once in
// the log, while the others load.
#include "mosk/cmn/mem.h"
#include "mosk/pc/font.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/fontpc.h"
#include "mosk/pc/graph.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/shell/hifile.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

void registerFont(const char *name, size_t cut = 0)
{
  const auto bytes = tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/fe/fsh/" + name);
  ASSERT_GT(bytes.size(), 1000u) << name;
  const size_t size = cut ? cut : bytes.size();
  void *block = MEM_alloc("test font", int32_t(size), MEM_defaultflags);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), size);
  HIFILEregister(name, block, int32_t(size));
}

class DisplayFonts : public testing::Test {
protected:
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    FONT_setdriver(&FONT_softdriver);
  }
  // A registered file goes with its last release: registered for each load.
  static void registerAll()
  {
    for (const char *f : {"fn00.ffn", "fn01.ffn", "fn10.ffn", "fn11.ffn", "fn20.ffn", "fn21.ffn"})
      registerFont(f);
  }
  void TearDown() override
  {
    DISPOBJfreeFonts();
    HIFILEinit();
    FILESYS_shutdown();
    GRAPH_settings.width = saved;
  }
  int32_t saved = GRAPH_settings.width;
};

TEST_F(DisplayFonts, TheScreenWidthChoosesTheFaces)
{
  struct Case {
    int width;
    const char *files[DISPOBJ_FONTS];
  } cases[] = {{512, {"fn20.ffn", "fn21.ffn", "fn00.ffn", "fn01.ffn"}},
               {639, {"fn20.ffn", "fn21.ffn", "fn00.ffn", "fn01.ffn"}},
               {640, {"fn10.ffn", "fn11.ffn", "fn00.ffn", "fn01.ffn"}},
               {1024, {"fn10.ffn", "fn11.ffn", "fn00.ffn", "fn01.ffn"}}};
  int ascent0[2] = {};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    GRAPH_settings.width = c.width;
    registerAll();
    DISPOBJloadFonts();
    ASSERT_TRUE(DISPOBJfontsLoaded());
    for (int i = 0; i < DISPOBJ_FONTS; i++) {
      EXPECT_STREQ(DISPOBJfontFile(i), c.files[i]);
      ASSERT_NE(DISPOBJgetFont(i), nullptr) << i;
    }
    ascent0[c.width >= 640] = DISPOBJgetFont(0)->ascent;
    Font *first = DISPOBJgetFont(1);
    DISPOBJloadFonts();
    EXPECT_EQ(DISPOBJgetFont(1), first) << "a second load does nothing";
    DISPOBJfreeFonts();
    EXPECT_FALSE(DISPOBJfontsLoaded());
    EXPECT_EQ(DISPOBJgetFont(0), nullptr);
    DISPOBJfreeFonts(); // a second free does nothing
  }
  EXPECT_LT(ascent0[0], ascent0[1]) << "the narrow screen's font 0 is the smaller face";
}

TEST_F(DisplayFonts, ADamagedFileIsRefusedAndNamedOnce)
{
  registerFont("fn00.ffn", 600); // cut short
  for (const char *f : {"fn01.ffn", "fn10.ffn", "fn11.ffn"})
    registerFont(f);
  GRAPH_settings.width = 640;
  tavotest::ErrorRecorder errors; // the library reports the bad image and returns
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  DISPOBJloadFonts();
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ASSERT_EQ(errors.reports().size(), 1u);
  EXPECT_NE(errors.reports()[0].find("bad font image"), std::string::npos) << errors.reports()[0];
  size_t n = 0;
  for (size_t at = log.find("fn00.ffn"); at != std::string::npos; at = log.find("fn00.ffn", at + 1))
    n++;
  EXPECT_EQ(n, 1u) << log;
  EXPECT_EQ(DISPOBJgetFont(2), nullptr);
  for (int i : {0, 1, 3})
    EXPECT_NE(DISPOBJgetFont(i), nullptr) << i;
}

} // namespace
