// Showing movie frames: the RGB conversion into 15-, 16- and 32-bit windows
// at the four scaling kinds, clipping, the page released between the two
// passes of a large picture, the display page and the overlay's fallback.
#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/mad.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

uint32_t word(int y0, int y1, int cb, int cr) { return uint32_t(y0 << 24 | y1 << 16 | cb << 8 | cr); }

std::vector<uint32_t> random_frame(int width, int height, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<uint32_t> f(size_t(width / 2 * height));
  for (uint32_t &w : f)
    w = rng() & 0x7F7F7F7F;
  return f;
}

// The colour of one pixel straight from the conversion formulas.
uint32_t expected(int depth, int y, int cb, int cr, bool first)
{
  auto lim = [](long v) { return int(v < 0 ? 0 : v > 255 ? 255 : v); };
  const double b = cb - 63.5, r = cr - 63.5;
  const int R = lim(1 + 2 * (y + std::lround(1.402 * r)));
  const int G = lim(1 + 2 * (y + std::lround(-0.3441 * b) + std::lround(-0.7141 * r)));
  const int B = lim(1 + 2 * (y + std::lround(1.772 * b)));
  if (depth == 32)
    return uint32_t(R << 16 | G << 8 | B);
  auto five = [&](int c) { return first ? std::min((c + 4) / 8, 31) : c / 8; };
  if (depth == 15)
    return uint32_t(five(R) << 10 | five(G) << 5 | five(B));
  const int g6 = first ? std::min((G + 2) / 4, 63) : G / 4;
  return uint32_t(five(R) << 11 | g6 << 5 | five(B));
}

// The screen pixel at sx, sy (from the frame's corner) of a frame shown at
// a kind, spelt out pixel by pixel; -1 where the screen is left alone.
int64_t reference(const std::vector<uint32_t> &f, int width, int height, int kind, int depth, int sx, int sy)
{
  const int fw = width / 2;
  auto at = [&](int row, int i) { return f[size_t(row * fw + i)]; };
  auto avg = [](uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int s = 0; s < 32; s += 8)
      r |= (((a >> s & 0xFF) + (b >> s & 0xFF)) / 2) << s;
    return r;
  };
  auto Y0 = [](uint32_t w) { return int(w >> 24 & 127); };
  auto Y1 = [](uint32_t w) { return int(w >> 16 & 127); };
  auto CB = [](uint32_t w) { return int(w >> 8 & 127); };
  auto CR = [](uint32_t w) { return int(w & 127); };
  const bool first = sx % 2 == 0;
  if (kind == 0) {
    uint32_t w = at(sy, sx / 2);
    return expected(depth, sx % 2 ? Y1(w) : Y0(w), CB(w), CR(w), first);
  }
  // The source row: a frame row, or the average of two.
  const int row = sy / 2;
  std::vector<uint32_t> src(static_cast<size_t>(fw), 0);
  for (int i = 0; i < fw; i++) {
    if (sy % 2 == 0) {
      src[size_t(i)] = at(row, i);
    } else {
      if (kind == 1 || row + 1 >= height)
        return -1;
      src[size_t(i)] = avg(at(row, i), at(row + 1, i));
    }
  }
  if (kind < 3) {
    uint32_t w = src[size_t(sx / 4)];
    return expected(depth, (sx / 2) % 2 ? Y1(w) : Y0(w), CB(w), CR(w), first);
  }
  const int i = sx / 4;
  const uint32_t w = src[size_t(i)];
  switch (sx % 4) {
  case 0: return expected(depth, Y0(w), CB(w), CR(w), true);
  case 1: return expected(depth, (Y0(w) + Y1(w)) / 2, CB(w), CR(w), false);
  case 2: return expected(depth, Y1(w), CB(w), CR(w), true);
  default:
    if (i + 1 >= fw)
      return expected(depth, Y1(w), CB(w), CR(w), false);
    const uint32_t n = src[size_t(i + 1)];
    return expected(depth, (Y1(w) + Y0(n)) / 2, (CB(w) + CB(n)) / 2, (CR(w) + CR(n)) / 2, false);
  }
}

constexpr uint8_t kUntouched = 0xA5;

uint32_t pixel_at(const uint8_t *pixels, int pitch, int bytes, int x, int y)
{
  uint32_t v = 0;
  std::memcpy(&v, pixels + int64_t(y) * pitch + x * bytes, size_t(bytes));
  return v;
}

uint32_t untouched(int bytes) { return bytes == 4 ? 0xA5A5A5A5u : 0xA5A5u; }

uint64_t fnv(const uint8_t *p, size_t n)
{
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++)
    h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

class MadDisplay : public testing::Test {
protected:
  void TearDown() override
  {
    MAD_closeoverlay();
    WINDOW_reset();
  }
  // A cleared memory window of the given size and depth, made current.
  Window *window(int width, int height, int depth)
  {
    Window *w = WINDOW_new(width, height, depth, 0);
    std::memset(w->pixels, kUntouched, size_t(w->pitch) * size_t(height));
    WINDOW_set(w);
    return w;
  }
};

TEST_F(MadDisplay, EveryKindAndDepthMatchesTheFormulasPixelForPixel)
{
  const int width = 32, height = 16;
  const std::vector<uint32_t> f = random_frame(width, height, 7);
  struct Case {
    int depth, kind;
    uint64_t golden;
  } cases[] = {
      {15, 0, 0x5890f56c02fd1eb6}, {15, 1, 0x5af729dcb241d987}, {15, 2, 0xe0063876b4d54678},
      {15, 3, 0x0af0b9d073ce17a2}, {16, 0, 0x32d08e56ea80c169}, {16, 1, 0x1562537c7637e001},
      {16, 2, 0x1e081d27d8df25f0}, {16, 3, 0xfd163b48d0360d5b}, {32, 0, 0x19e6f41f19b8b2ee},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, kind " << c.kind);
    const int s = c.kind ? 2 : 1, bytes = c.depth == 32 ? 4 : 2;
    // One spare column and row show that nothing is drawn past the frame.
    Window *w = window(width * s + 1, height * s + 1, c.depth);
    ASSERT_EQ(MAD_showframe(0, 0, f.data(), width, height, c.kind), 0);
    int wrong = 0;
    for (int y = 0; y < height * s + 1; y++)
      for (int x = 0; x < width * s + 1; x++) {
        const int64_t want = x < width * s && y < height * s ? reference(f, width, height, c.kind, c.depth, x, y) : -1;
        const uint32_t got = pixel_at(w->pixels, w->pitch, bytes, x, y);
        if (got != (want < 0 ? untouched(bytes) : uint32_t(want)) && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " not " << want;
      }
    // The golden keeps the whole picture, spare column and row included.
    EXPECT_EQ(fnv(w->pixels, size_t(w->pitch) * size_t(w->height)), c.golden);
    WINDOW_destroy(w);
  }
}

TEST_F(MadDisplay, ColourEntriesByHand)
{
  // Y 61 with neutral chroma: R 125, G 123, B 125 before the pixel format;
  // the first of a pair rounds up to 16, 31, 16 and the second truncates to
  // 15, 30, 15.
  const uint32_t grey[8] = {word(61, 61, 64, 64), word(61, 61, 64, 64)};
  Window *w = window(8, 2, 16);
  ASSERT_EQ(MAD_showframe(0, 0, grey, 4, 1, 1), 0);
  const uint16_t want16[] = {0x83F0, 0x7BCF, 0x83F0, 0x7BCF};
  for (int x = 0; x < 4; x++)
    EXPECT_EQ(pixel_at(w->pixels, w->pitch, 2, x, 0), want16[x]) << x;
  WINDOW_destroy(w);
  // Strong colours limit at 0 and 255: Y 0, Cb 0, Cr 127 is R 179 alone;
  // Y 127, Cb 127, Cr 0 is R 77 with green and blue at 255.
  const uint32_t colours[2] = {word(0, 127, 0, 127), word(127, 127, 127, 0)};
  w = window(4, 1, 32);
  ASSERT_EQ(MAD_showframe(0, 0, colours, 4, 1, 0), 0);
  EXPECT_EQ(pixel_at(w->pixels, w->pitch, 4, 0, 0), 0x00B30000u);
  EXPECT_EQ(pixel_at(w->pixels, w->pitch, 4, 2, 0), 0x004DFFFFu);
  WINDOW_destroy(w);
  w = window(4, 1, 15);
  ASSERT_EQ(MAD_showframe(0, 0, colours, 4, 1, 0), 0);
  EXPECT_EQ(pixel_at(w->pixels, w->pitch, 2, 0, 0), 22u << 10);
  EXPECT_EQ(pixel_at(w->pixels, w->pitch, 2, 2, 0), uint32_t(10 << 10 | 31 << 5 | 31));
  WINDOW_destroy(w);
}

TEST_F(MadDisplay, UnsupportedKindsAndDepthsDrawNothing)
{
  const std::vector<uint32_t> f = random_frame(16, 16, 3);
  struct Case {
    int depth, kind, result;
  } cases[] = {{16, 4, MAD_EKIND}, {16, -1, MAD_EKIND}, {32, 4, MAD_EKIND}, {24, 0, MAD_EDEPTH},
               {24, 3, MAD_EDEPTH}, {32, 1, MAD_EDEPTH}, {32, 3, MAD_EDEPTH}, {8, 0, MAD_EDEPTH}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, kind " << c.kind);
    Window *w = window(40, 40, c.depth);
    EXPECT_EQ(MAD_showframe(0, 0, f.data(), 16, 16, c.kind), c.result);
    const std::vector<uint8_t> clean(size_t(w->pitch) * 40, kUntouched);
    EXPECT_EQ(std::memcmp(w->pixels, clean.data(), clean.size()), 0);
    WINDOW_destroy(w);
  }
}

TEST_F(MadDisplay, ClippedFramesStartAtTheirFirstWholeWord)
{
  const int width = 16, height = 8;
  const std::vector<uint32_t> f = random_frame(width, height, 11);
  Window *w = window(40, 20, 16);
  // Doubled, a word covers four screen pixels: at x -6 the first two words
  // would cover -6..1, so drawing starts with the third word at x 2; rows
  // above the top are skipped whole (y -3 starts with frame row 2 at y 1).
  ASSERT_EQ(MAD_showframe(-6, -3, f.data(), width, height, 1), 0);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 40; x++) {
      const int fx = x + 6, fy = y + 3;
      int64_t want = -1;
      if (x >= 2 && y >= 1 && fx < width * 2 && fy < height * 2)
        want = reference(f, width, height, 1, 16, fx, fy);
      EXPECT_EQ(pixel_at(w->pixels, w->pitch, 2, x, y), want < 0 ? 0xA5A5u : uint32_t(want)) << x << "," << y;
    }
  WINDOW_destroy(w);
  // An odd x in a window whose pixels are word-aligned moves left by one;
  // the right edge ends with the last whole word.
  w = window(8, 1, 16);
  ASSERT_EQ(MAD_showframe(3, 0, f.data(), width, 1, 0), 0);
  for (int x = 0; x < 8; x++) {
    const int64_t want = x >= 2 ? reference(f, width, 1, 0, 16, x - 2, 0) : -1;
    EXPECT_EQ(pixel_at(w->pixels, w->pitch, 2, x, 0), want < 0 ? 0xA5A5u : uint32_t(want)) << x;
  }
  WINDOW_destroy(w);
  // In a window whose first pixel is off a 4-byte boundary, x becomes odd.
  w = window(10, 1, 16);
  Window offset = *w;
  offset.pixels += 2;
  offset.width = offset.clipr = 9;
  *WINDOW_current() = offset;
  ASSERT_EQ(MAD_showframe(4, 0, f.data(), 4, 1, 0), 0);
  for (int x = 0; x < 9; x++) {
    const int64_t want = x >= 5 ? reference(f, 4, 1, 0, 16, x - 5, 0) : -1;
    EXPECT_EQ(pixel_at(offset.pixels, offset.pitch, 2, x, 0), want < 0 ? 0xA5A5u : uint32_t(want)) << x;
  }
  *WINDOW_current() = Window{};
  WINDOW_destroy(w);
  // One word or less of the frame in view draws nothing.
  w = window(8, 4, 16);
  ASSERT_EQ(MAD_showframe(6, 0, f.data(), width, 4, 0), 0);
  ASSERT_EQ(MAD_showframe(-14, 0, f.data(), width, 4, 0), 0);
  const std::vector<uint8_t> clean(size_t(w->pitch) * 4, kUntouched);
  EXPECT_EQ(std::memcmp(w->pixels, clean.data(), clean.size()), 0);
  WINDOW_destroy(w);
}

// A 640 x 480 16-bit driver page that records its locks.
struct RecordingPage {
  static inline std::vector<uint16_t> pixels;
  static inline PloxenLock lock{};
  static inline int locks = 0, unlocks = 0;
  static inline std::vector<int> events; // 1 lock, 0 unlock
  static inline std::vector<std::pair<int32_t, intptr_t>> states;
  static inline PloxenAbout about{};
  PloxenEntryTable saved = PLOXEN_entries;

  explicit RecordingPage(uint32_t kind = 0)
  {
    pixels.assign(640 * 480, 0xA5A5);
    lock = PloxenLock{pixels.data(), 640 * 2, 4, 640, 480};
    locks = unlocks = 0;
    events.clear();
    states.clear();
    about = PloxenAbout{};
    about.kind = kind;
    PLOXEN_entries.about = []() -> const PloxenAbout * { return &about; };
    PLOXEN_entries.window = [](int32_t) -> int32_t { return 1; };
    PLOXEN_entries.lockwindow = []() -> PloxenLock * {
      locks++;
      events.push_back(1);
      return &lock;
    };
    PLOXEN_entries.unlockwindow = [](PloxenLock *) {
      unlocks++;
      events.push_back(0);
    };
    PLOXEN_entries.setstate = [](int32_t state, intptr_t value) -> int32_t {
      states.emplace_back(state, value);
      if (state == PLOXEN_STATE_DIRECTDRAW) {
        static int device;
        *reinterpret_cast<void **>(value) = &device;
        return 1;
      }
      return 0;
    };
  }
  ~RecordingPage()
  {
    WINDOW_reset();
    PLOXEN_entries = saved;
  }
};

TEST_F(MadDisplay, LargePicturesReleaseThePageBetweenThePasses)
{
  const std::vector<uint32_t> big = random_frame(320, 240, 5), small = random_frame(160, 112, 6);
  struct Case {
    const std::vector<uint32_t> &frame;
    int width, height, kind;
    bool relock;
  } cases[] = {{big, 320, 240, 3, true}, {big, 320, 240, 2, true}, {big, 320, 240, 1, false},
               {small, 160, 112, 3, false}, {big, 320, 240, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kind " << c.kind);
    RecordingPage page;
    ASSERT_EQ(WINDOW_display(), 1);
    ASSERT_EQ(RecordingPage::locks, 1);
    ASSERT_EQ(MAD_showframe(0, 0, c.frame.data(), c.width, c.height, c.kind), 0);
    const std::vector<int> relocked{1, 0, 1}, held{1};
    EXPECT_EQ(RecordingPage::events, c.relock ? relocked : held);
    WINDOW_unset();
    EXPECT_EQ(RecordingPage::unlocks, RecordingPage::locks);
    // Both passes landed, the second in the page locked afresh.
    const int s = c.kind ? 2 : 1;
    for (int y : {0, 1, c.height * s - 3, c.height * s - 2})
      for (int x : {0, 5, c.width * s - 1})
      {
        const int64_t want = reference(c.frame, c.width, c.height, c.kind, 16, x, y);
        EXPECT_EQ(RecordingPage::pixels[size_t(y * 640 + x)], want < 0 ? 0xA5A5u : uint32_t(want)) << x << "," << y;
      }
  }
}

TEST_F(MadDisplay, DisplayFrameDrawsIntoTheDisplayPage)
{
  const std::vector<uint32_t> f = random_frame(32, 16, 9);
  RecordingPage page(PLOXEN_KIND_DIRECTDRAW);
  // Software only: the driver is not asked for its device object.
  MAD_openoverlay(100, 50, 32, 16, 2, 1);
  EXPECT_TRUE(RecordingPage::states.empty());
  EXPECT_EQ(MAD_getmode(), MAD_MODE_SOFTWARE);
  EXPECT_EQ(MAD_displayframe(f.data()), 1);
  EXPECT_EQ(RecordingPage::locks, 1);
  EXPECT_EQ(RecordingPage::unlocks, 1);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) {
      const int64_t want = reference(f, 32, 16, 2, 16, x, y);
      ASSERT_EQ(RecordingPage::pixels[size_t((50 + y) * 640 + 100 + x)], want < 0 ? 0xA5A5u : uint32_t(want))
          << x << "," << y;
    }
  EXPECT_EQ(RecordingPage::pixels[size_t(50 * 640 + 99)], 0xA5A5);
  EXPECT_EQ(RecordingPage::pixels[size_t(49 * 640 + 100)], 0xA5A5);
}

TEST_F(MadDisplay, OverlayFallsBackToSoftware)
{
  const std::vector<uint32_t> f = random_frame(32, 16, 10);
  for (uint32_t kind : {0u, uint32_t(PLOXEN_KIND_DIRECTDRAW)}) {
    SCOPED_TRACE(kind);
    RecordingPage page(kind);
    MAD_openoverlay(0, 0, 32, 16, 0, 0);
    // Only the driver kind that hands out its device object is asked for it;
    // the display layer makes no overlay surface, so software mode stays.
    const size_t asked = kind == PLOXEN_KIND_DIRECTDRAW ? 1 : 0;
    ASSERT_EQ(RecordingPage::states.size(), asked);
    if (asked) {
      EXPECT_EQ(RecordingPage::states[0].first, PLOXEN_STATE_DIRECTDRAW);
    }
    EXPECT_EQ(MAD_getmode(), MAD_MODE_SOFTWARE);
    EXPECT_EQ(MAD_displayframe(f.data()), 1);
    EXPECT_EQ(RecordingPage::pixels[0], reference(f, 32, 16, 0, 16, 0, 0));
    EXPECT_EQ(RecordingPage::unlocks, RecordingPage::locks);
  }
}

TEST_F(MadDisplay, OverlayRefillsItsKeyColourWhenTheWindowChanges)
{
  const std::vector<uint32_t> f = random_frame(32, 16, 12);
  RecordingPage page;
  MAD_openoverlay(10, 20, 32, 16, 1, 1);
  auto keyed = [] {
    int n = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (RecordingPage::pixels[size_t(y * 640 + x)] == 1) {
          EXPECT_TRUE(x >= 10 && x < 74 && y >= 20 && y < 52) << x << "," << y;
          n++;
        }
    RecordingPage::pixels.assign(640 * 480, 0xA5A5);
    return n;
  };
  MAD_overlayframe(f.data());
  EXPECT_EQ(keyed(), 64 * 32);
  MAD_overlayframe(f.data());
  EXPECT_EQ(keyed(), 0);
  WINDOW_displaychanged();
  MAD_overlayframe(f.data());
  EXPECT_EQ(keyed(), 64 * 32);
  EXPECT_EQ(RecordingPage::unlocks, RecordingPage::locks);
  // With no overlay surface to write to, the movie goes on in software.
  EXPECT_EQ(MAD_getmode(), MAD_MODE_SOFTWARE);
}

} // namespace
