// The screen fade on events 112 and 113.
#include "tests/rm/rm_fixture.h"

#include "pc/source/match/event.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/rm/rmfade.h"

using namespace rmt;

namespace {

// Checks the screen fade by sending it fade events and reading back what it draws. The tests open
// the renderer and the fade, broadcast an event whose payload is a duration in 1/60 s, then call
// Fade_draw once per frame. Hardware tests read the opacity of a recorded quad, and the 8-bit test
// reads the palettes sent as render states.
class Fade : public Renderer {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    Event_reset();
    Clock_setPlaybackRate(1); // 2/60 s a frame
  }
  void TearDown() override
  {
    Event_reset();
    Renderer::TearDown();
  }
  void start()
  {
    open(false);
    PLOXEN_entries.drawquad = t3t::recQuad;
    Fade_open();
  }
  static void send(int event, int32_t duration) { Event_broadcast(event, &duration, sizeof duration); }
  // The opacity of the frame's cover, -1 when nothing was drawn.
  static int frame()
  {
    // Emptied first, so a frame that draws nothing gives -1 instead of the last frame's quad.
    t3t::rec.quads.clear();
    Fade_draw();
    if (t3t::rec.quads.empty())
      return -1;
    EXPECT_EQ(t3t::rec.quads.size(), 4u);
    // Corner 2 is the one opposite the origin, so these two checks show that the quad reaches the
    // far screen edges.
    EXPECT_EQ(t3t::rec.quads[2].x, float(T3D_screenWidth()));
    EXPECT_EQ(t3t::rec.quads[2].y, float(T3D_screenHeight()));
    return int(t3t::rec.quads[0].colour >> 24);
  }
  static std::vector<int> frames(int n)
  {
    std::vector<int> v;
    for (int i = 0; i < n; i++)
      v.push_back(frame());
    return v;
  }
};

TEST_F(Fade, IdleUntilAnEventThenEachFrameToItsEnd)
{
  start();
  EXPECT_EQ(frames(3), (std::vector<int>{-1, -1, -1}));
  // In: 255 down to 0 over 8/60 s; the frame that reaches the end is drawn at t = 1.
  send(FADE_IN_EVENT, 8);
  EXPECT_EQ(frames(7), (std::vector<int>{255, 191, 127, 63, 0, -1, -1}));
  // Out: 0 up to 255, then black frame after frame until a fade-in.
  send(FADE_OUT_EVENT, 6);
  std::vector<int> out = frames(200);
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 4), (std::vector<int>{0, 85, 170, 255}));
  for (size_t i = 4; i < out.size(); i++)
    ASSERT_EQ(out[i], 255) << "frame " << i;
  send(FADE_IN_EVENT, 4);
  EXPECT_EQ(frames(4), (std::vector<int>{255, 127, 0, -1}));
}

TEST_F(Fade, ZeroAndNegativeDurationsJumpToTheEnd)
{
  start();
  // The last value is INT32_MIN, written as a subtraction because 2147483648 does not fit in an
  // int.
  for (int32_t duration : {0, -5, -2147483647 - 1}) {
    SCOPED_TRACE(duration);
    send(FADE_OUT_EVENT, duration);
    EXPECT_EQ(Fade_state().duration, 0);
    EXPECT_EQ(frames(3), (std::vector<int>{255, 255, 255}));
    send(FADE_IN_EVENT, duration);
    EXPECT_EQ(frames(2), (std::vector<int>{0, -1}));
  }
}

TEST_F(Fade, ANewEventRestartsFromItsOwnDirection)
{
  start();
  send(FADE_OUT_EVENT, 10);
  // Two of ten ticks are done by the second frame: 255 * 2 / 10 = 51.
  EXPECT_EQ(frames(2), (std::vector<int>{0, 51}));
  send(FADE_IN_EVENT, 10);
  // The fade-in starts at full black, not from the partial opacity the fade-out had reached.
  EXPECT_EQ(frame(), 255);
}

TEST_F(Fade, EightBitDisplaysFadeThePalette)
{
  open(true);
  T3D_useDriver(1, 640, 480, 8);
  Pal8_init();
  const uint32_t colours[2] = {0xFFFF8040u, 0xFF2040C0u};
  Pal8_addColours(2, colours);
  Pal8_build();
  ASSERT_TRUE(Pal8_inUse());
  uint32_t game[256];
  Pal8_copyPalette(game);
  Fade_open();
  EXPECT_EQ(Fade_state().eightBit, 1);
  send(FADE_OUT_EVENT, 4);
  std::vector<std::vector<uint32_t>> sent;
  for (int i = 0; i < 4; i++) {
    t3t::rec.states.clear();
    Fade_draw();
    for (auto &s : t3t::rec.states)
      if (s.first == PLOXEN_STATE_PALETTE) {
        const auto *p = reinterpret_cast<const uint32_t *>(s.second);
        // Copies the 256 entries at once, so a later frame cannot change what was recorded.
        sent.emplace_back(p, p + 256);
      }
  }
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], std::vector<uint32_t>(game, game + 256));
  for (int c = 0; c < 256; c++) {
    for (int b = 0; b < 4; b++) {
      const int g = int(game[c] >> (8 * b) & 255);
      // Frame 1 is 2 of 4 ticks in, so each byte is halved and truncated: 255 gives 127, 128 gives
      // 64.
      ASSERT_EQ(int(sent[1][size_t(c)] >> (8 * b) & 255), int(float(g) * 0.5f)) << c;
    }
    // The fade ends at frame 2, so frame 3 shows that black is still being sent.
    ASSERT_EQ(sent[3][size_t(c)], 0u) << "black held";
  }
  Pal8_close();
}

} // namespace
