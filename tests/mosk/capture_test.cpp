// Screen capture to TGA files that ordinary image tools read, and the
// driver's texture-format choice.
#include "mosk/cmn/mem.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/palette.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

// Captures the current window to a file or a memory block, reads the TGA bytes back and checks
// header fields and pixels by offset. The fixture resets the window and palette after each test,
// since a capture takes both from global state. One test passes a file of each depth through
// netpbm, so the layout is judged by an outside reader too. The last test needs no window: it
// swaps the driver's about entry to feed flags to the format scoring. The heap is set up during
// static initialization, before a test allocates.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

class Capture : public testing::Test {
protected:
  void SetUp() override { FILESYS_init(0, 0, 0); }
  void TearDown() override
  {
    WINDOW_reset();
    PALETTE_reset();
  }
  // Reads a little-endian field; the shift binds before the or, so bytes 0x80, 0x02 give 0x80 |
  // 0x200 = 640.
  static int u16(const std::vector<uint8_t> &b, size_t at) { return b[at] | b[at + 1] << 8; }
  static std::string path(const char *name) { return tavotest::temp_root() + "/" + name; }
};

TEST_F(Capture, SixteenBitWindowIsStoredAs555)
{
  Window *w = WINDOW_new(640, 480, 16, 0);
  std::memset(w->pixels, 0, size_t(w->pitch) * 480);
  WINDOW_set(w);
  WINDOW_putpixel(0, 0, 0xFFFF);
  WINDOW_putpixel(1, 0, 0x07E0); // pure green: its low bit is dropped
  ASSERT_EQ(GRAPH_capture(GRAPH_CAPTURE_SAVE, path("shot16.tga").c_str()), 1);
  const auto b = tavotest::read_file(path("shot16.tga"));
  // An 18-byte header, then 640 * 480 pixels of 2 bytes each.
  ASSERT_EQ(b.size(), 18u + 614400u);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[16], 16);
  // Bit 0x20 puts the origin at the top left, so the pixel at offset 18 is (0, 0).
  EXPECT_EQ(b[17], 0x20);
  EXPECT_EQ(u16(b, 12), 640);
  EXPECT_EQ(u16(b, 14), 480);
  EXPECT_EQ(u16(b, 18), 0x7FFF);
  // Green 63 of 63 becomes 31 of 31, which is 31 << 5 = 0x03E0.
  EXPECT_EQ(u16(b, 20), 0x03E0);
  // The window is current again after the save.
  EXPECT_EQ(WINDOW_current()->pixels, w->pixels);
  WINDOW_destroy(w);
}

TEST_F(Capture, EightBitWindowCarriesItsColourMap)
{
  PALETTE_library[3] = 0xFF102030;
  Window *w = WINDOW_new(4, 2, 8, 0);
  std::memset(w->pixels, 3, 8);
  WINDOW_set(w);
  ASSERT_EQ(GRAPH_capture(GRAPH_CAPTURE_SAVE, path("shot8.tga").c_str()), 1);
  const auto b = tavotest::read_file(path("shot8.tga"));
  ASSERT_EQ(b.size(), 18u + 768u + 8u);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(u16(b, 5), 256);
  EXPECT_EQ(b[7], 24);
  EXPECT_EQ(b[16], 8);
  // Entry 3 starts 3 * 3 = 9 bytes into the map and is stored blue, green, red.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 18 + 9, b.begin() + 18 + 12), (std::vector<uint8_t>{0x30, 0x20, 0x10}));
  EXPECT_EQ(b[18 + 768], 3);
  WINDOW_destroy(w);
}

TEST_F(Capture, ClipRectangleAndHandOver)
{
  Window *w = WINDOW_new(640, 480, 32, 0);
  WINDOW_set(w);
  WINDOW_setclip(10, 20, 110, 70);
  void *image = nullptr;
  ASSERT_EQ(GRAPH_capture(GRAPH_CAPTURE_BUILD, nullptr, &image), 1);
  ASSERT_NE(image, nullptr);
  std::vector<uint8_t> b(static_cast<uint8_t *>(image), static_cast<uint8_t *>(image) + 18);
  EXPECT_EQ(u16(b, 8), 10);
  // The vertical origin counts from the bottom of the window: 480 - 70 = 410. The right and bottom
  // clip edges are exclusive, so the size is 100 by 50.
  EXPECT_EQ(u16(b, 10), 410);
  EXPECT_EQ(u16(b, 12), 100);
  EXPECT_EQ(u16(b, 14), 50);
  // A built image belongs to the caller, who must free it; the header was copied out above.
  EXPECT_EQ(MEM_freeanon(image), 1);
  // An image nobody takes is not built; no bit asks for nothing.
  EXPECT_EQ(GRAPH_capture(GRAPH_CAPTURE_BUILD, nullptr, nullptr), 0);
  EXPECT_EQ(GRAPH_capture(0, path("none.tga").c_str()), 0);
  EXPECT_TRUE(tavotest::read_file(path("none.tga")).empty());
  WINDOW_destroy(w);
}

// Standard tools read the files with the same pixels.
TEST_F(Capture, NetpbmReadsEveryDepth)
{
  if (tavotest::run_command("command -v tgatoppm").code != 0)
    GTEST_SKIP() << "tgatoppm (Debian netpbm) is not installed";
  PALETTE_library[1] = 0xFFFF0000;
  PALETTE_library[2] = 0xFF00FF00;
  // In each depth a is red and b is green; at depth 8 they are indices into the palette entries
  // set above.
  struct Case {
    int depth;
    uint32_t a, b; // two pixel values
  } cases[] = {{8, 1, 2}, {15, 0xFC00, 0x83E0}, {16, 0xF800, 0x07E0}, {24, 0xFF0000, 0x00FF00}, {32, 0xFFFF0000, 0xFF00FF00}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.depth);
    Window *w = WINDOW_new(2, 1, c.depth, 0);
    WINDOW_set(w);
    WINDOW_putpixel(0, 0, c.a);
    WINDOW_putpixel(1, 0, c.b);
    const std::string p = path(("net" + std::to_string(c.depth) + ".tga").c_str());
    ASSERT_EQ(GRAPH_capture(GRAPH_CAPTURE_SAVE, p.c_str()), 1);
    const auto run = tavotest::run_command("tgatoppm '" + p + "' | pnmnoraw");
    ASSERT_EQ(run.code, 0) << run.out;
    const auto lines = run.lines();
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "P3");
    EXPECT_EQ(lines[1], "2 1");
    std::string px;
    for (size_t i = 3; i < lines.size(); i++)
      px += lines[i] + " ";
    // Red then green, each scaled to the file's maximum.
    const int max = std::stoi(lines[2]);
    const std::string want = std::to_string(max) + " 0 0 0 " + std::to_string(max) + " 0";
    std::string got;
    std::istringstream in(px);
    for (int v, i = 0; i < 6 && in >> v; i++)
      got += (i ? " " : "") + std::to_string(v);
    EXPECT_EQ(got, want);
    WINDOW_destroy(w);
  }
}

TEST(BestFormat, ScoresFromTheDriversFormatFlags)
{
  static uint32_t caps[13];
  static PloxenAbout about{};
  about.nformats = 12;
  about.formatcaps = caps;
  // The entry table is global, so it is put back at the end for other tests.
  const PloxenEntryTable saved = PLOXEN_entries;
  // A lambda without captures can become a plain function pointer, and it can reach about only
  // because about is static.
  PLOXEN_entries.about = []() -> const PloxenAbout * { return &about; };
  struct Case {
    std::vector<std::pair<int, uint32_t>> flags;
    int wanted, best;
  } cases[] = {
      {{{4, 1}}, 4, 4},                   // taken directly
      {{}, 4, 0},                         // no format at all
      {{{3, 1}, {7, 1}}, 6, 7},           // 8888 wanted: 4444 keeps more alpha than 1555
      {{{4, 1}}, 2, 0},                   // an indexed format never stands in for a direct one
      {{{2, 1}, {1, 1}}, 1, 1},           // the exact match scores 0
      {{{6, 2}, {3, 1}}, 6, 3},           // at a cost (1024) loses to 1555's 880
      {{{7, 5}, {3, 1}}, 6, 3},           // alpha not honoured costs 256 more
  };
  for (const Case &c : cases) {
    // Without this, flags of an earlier case would remain and the empty case would still find
    // format 4.
    std::memset(caps, 0, sizeof caps);
    for (auto [code, f] : c.flags)
      caps[code] = f;
    EXPECT_EQ(DTEX_bestformat(c.wanted), c.best) << c.wanted;
  }
  EXPECT_EQ(DTEX_formatscore(3, 6, 1), 880);
  PLOXEN_entries = saved;
}

} // namespace
