// Zones: the copy list covers exactly the union of two frames' zones with no
// pixel twice; the first two flips redraw whole; overflow redraws whole.
#include "mosk/cmn/mem.h"
#include "mosk/pc/window.h"
#include "mosk/pc/zone.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

std::vector<std::vector<int>> g_clips; // clip rectangle at each redraw
// ZONE_flip calls this for each area to redraw with the window's clip already set to that area, so
// the list shows what a flip asked for.
void recordRedraw()
{
  Window *w = WINDOW_current();
  g_clips.push_back({w->clipl, w->clipt, w->clipr, w->clipb});
}

class Zones : public testing::Test {
protected:
  void SetUp() override
  {
    window = WINDOW_new(64, 48, 8, 0);
    ASSERT_NE(window, nullptr);
    WINDOW_set(window);
    g_clips.clear();
  }
  void TearDown() override
  {
    ZONE_shutdown();
    WINDOW_reset();
    WINDOW_destroy(window);
  }
  Window *window = nullptr;
};

// Counts how often each pixel of a 40 x 40 grid is covered by the pieces.
std::vector<int> coverage(const Zone *z, int n)
{
  // Zone corners are inclusive, and the loops are cut to the grid so that a zone reaching far past
  // it can't index outside the counts.
  std::vector<int> c(40 * 40, 0);
  for (int i = 0; i < n; ++i)
    for (int y = std::max(z[i].top, 0); y <= std::min(z[i].bottom, 39); ++y)
      for (int x = std::max(z[i].left, 0); x <= std::min(z[i].right, 39); ++x)
        ++c[size_t(y * 40 + x)];
  return c;
}

TEST_F(Zones, FirstTwoFlipsRedrawWholeThenPerZone)
{
  ZONE_init(recordRedraw, 100);
  int n = 0;
  const Zone *z = ZONE_current(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(z[0].left, 0);
  // One below INT_MAX, so right + 1, the exclusive edge, still fits in an int.
  EXPECT_EQ(z[0].right, INT_MAX - 1);
  ZONE_addrect(10, 20, 1, 1);
  z = ZONE_current(&n);
  EXPECT_EQ(z[1].left, 10);
  EXPECT_EQ(z[1].top, 20);
  EXPECT_EQ(z[1].right, 10);
  EXPECT_EQ(z[1].bottom, 20);
  ZONE_flip();
  ZONE_addrect(1, 2, 3, 4);
  ZONE_addrect(5, 6, 7, 8);
  ZONE_flip();
  // Each of these two flips calls back once for the whole 64x48 window, whatever rectangles were
  // added.
  EXPECT_EQ(g_clips, (std::vector<std::vector<int>>{{0, 0, 64, 48}, {0, 0, 64, 48}}));
  ZONE_addrect(1, 2, 3, 4);
  ZONE_addrect(5, 6, 7, 8);
  ZONE_flip();
  EXPECT_EQ(g_clips.size(), 4u);
  // Zones keep inclusive corners but the clip is exclusive at right and bottom: x 1 with width 3
  // is stored as 1 to 3 and clipped as 1 to 4.
  EXPECT_EQ(g_clips[2], (std::vector<int>{1, 2, 4, 6}));
  EXPECT_EQ(g_clips[3], (std::vector<int>{5, 6, 12, 14}));
  // The window's own clip rectangle is back after the flip.
  EXPECT_EQ(WINDOW_current()->clipr, 64);
  // An empty frame still copies the previous frame's zones.
  int copies = 0;
  const Zone *c = ZONE_copylist(&copies);
  ASSERT_EQ(copies, 2);
  EXPECT_EQ(c[0].left, 1);
  EXPECT_EQ(c[1].bottom, 13);
}

TEST_F(Zones, CopyListCoversTheUnionOnce)
{
  std::mt19937 rng(77);
  auto below = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int round = 0; round < 200; ++round) {
    // ZONE_init begins with a whole-screen zone, which would cover the full grid, so the reset
    // clears it first.
    ZONE_init(recordRedraw, 400);
    ZONE_reset();
    std::vector<Zone> all;
    for (int frame = 0; frame < 2; ++frame) {
      // The flip makes the first frame's zones the previous frame, which the copy list has to join
      // with the current one.
      if (frame == 1)
        ZONE_flip();
      // In every seventh round both frames stay empty, and the copy list must then cover nothing.
      const int k = round % 7 == 0 ? 0 : 1 + below(6);
      for (int i = 0; i < k; ++i) {
        const int x = below(36), y = below(36);
        const int w = 1 + below(40 - x), h = 1 + below(40 - y);
        ZONE_addrect(x, y, w, h);
        all.push_back(Zone{x, y, x + w - 1, y + h - 1});
      }
    }
    int n = 0;
    const Zone *pieces = ZONE_copylist(&n);
    const std::vector<int> got = coverage(pieces, n);
    std::vector<int> want = coverage(all.data(), int(all.size()));
    // Overlaps count more than once in want, so it is reduced to 0 or 1. got is left as it is, so
    // a pixel copied twice fails.
    for (int &v : want)
      v = v ? 1 : 0;
    ASSERT_EQ(got, want) << "round " << round;
  }
}

TEST_F(Zones, MoreZonesThanTheBlockRedrawWhole)
{
  ZONE_init(recordRedraw, 4);
  ZONE_flip();
  ZONE_flip();
  g_clips.clear();
  // Six zones are more than the four allowed by ZONE_init, so the list falls back to a single zone
  // for the whole window.
  for (int i = 0; i < 6; ++i)
    ZONE_addrect(i * 3, 0, 2, 2);
  int n = 0;
  ZONE_current(&n);
  EXPECT_EQ(n, 1);
  ZONE_flip();
  EXPECT_EQ(g_clips, (std::vector<std::vector<int>>{{0, 0, 64, 48}}));
  // The next frame has room again.
  ZONE_addrect(1, 1, 2, 2);
  ZONE_current(&n);
  EXPECT_EQ(n, 1);
}

TEST(ZonesUninitialised, Reported)
{
  // Shut down first, so the result doesn't depend on which tests ran before.
  ZONE_shutdown();
  tavotest::ErrorRecorder errors;
  ZONE_new();
  ZONE_add(1, 1);
  ZONE_flip();
  EXPECT_TRUE(errors.has("ZONE_new - ZONE MANAGER NOT INITIALIZED.  MUST CALL ZONE_init().\n"));
  EXPECT_TRUE(errors.has("ZONE_add - ZONE MANAGER NOT INITIALIZED.  MUST CALL ZONE_init().\n"));
  EXPECT_TRUE(errors.has("ZONE_flip - ZONE MANAGER NOT INITIALIZED.  MUST CALL ZONE_init().\n"));
}

} // namespace
