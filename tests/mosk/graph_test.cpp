// ctest-labels: threads
// The game window: its handler table, the messages the pump delivers, the
// key ring and key-down table its key handlers fill, and the close message.
#include "host/host_input.h"
#include "host/host_pacer.h"
#include "host/host_window.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/key.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Graph : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(KEY_init(), 1);
    ASSERT_NE(GRAPH_init(64, 48, 0), nullptr);
    GRAPH_pump();
    KEY_flush();
  }
  void TearDown() override
  {
    GRAPH_setrawkeys(0);
    GRAPH_setkeybufsize(32);
    GRAPH_close();
    EXPECT_EQ(GRAPH_gethwnd(), nullptr);
  }
  // A key message as the window receives it: scan code, extended flag and
  // repeat count in lparam.
  static intptr_t keyparam(int code, int repeat = 1)
  {
    return intptr_t(uint32_t(repeat) | uint32_t(code & 0x7F) << 16 | (code & 0x80 ? 1u << 24 : 0u));
  }
  static void key(int code, bool down)
  {
    HOST_injectkey(code, down);
    GRAPH_pump();
  }
  static int drain()
  {
    int n = 0;
    while (GRAPH_getkey())
      n++;
    return n;
  }
};

intptr_t dummy_handler(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *) { return 0; }

TEST_F(Graph, HandlerTableHoldsAtMost128Messages)
{
  EXPECT_EQ(GRAPH_setmsghandler(9999, nullptr), 0) << "removing an absent handler";
  int added = 0;
  while (GRAPH_setmsghandler(10000 + uint32_t(added), dummy_handler))
    added++;
  // The table is full: a 129th message is refused, a present one replaced.
  EXPECT_EQ(GRAPH_setmsghandler(20000, dummy_handler), 0);
  EXPECT_EQ(GRAPH_getmsghandler(20000), nullptr);
  EXPECT_GT(added, 64);
  EXPECT_EQ(GRAPH_setmsghandler(10000, dummy_handler), 1);
  // The library's own handlers are still found among them.
  EXPECT_NE(GRAPH_getmsghandler(HOST_MSG_KEYDOWN), nullptr);
  EXPECT_NE(GRAPH_getmsghandler(GRAPH_MSG_CLOSEREQUEST), nullptr);
  for (int i = 0; i < added; i++)
    EXPECT_EQ(GRAPH_setmsghandler(10000 + uint32_t(i), nullptr), 1);
  EXPECT_EQ(GRAPH_getmsghandler(10000), nullptr);
  EXPECT_EQ(GRAPH_setmsghandler(20000, dummy_handler), 1) << "room again";
  GRAPH_setmsghandler(20000, nullptr);
}

TEST_F(Graph, SystemCommandsAreProcessedInAFramedWindow)
{
  GraphMsgHandler h = GRAPH_getmsghandler(274);
  ASSERT_NE(h, nullptr);
  intptr_t result = 0;
  EXPECT_EQ(h(&GRAPH_context, GRAPH_gethwnd(), 274, 0xF140, 0, &result), 0) << "screen saver, framed";
  GRAPH_context.fullscreen = 1;
  EXPECT_EQ(h(&GRAPH_context, GRAPH_gethwnd(), 274, 0xF140, 0, &result), 1) << "swallowed in full screen";
  EXPECT_EQ(h(&GRAPH_context, GRAPH_gethwnd(), 274, 0xF020, 0, &result), 0) << "minimise";
  GRAPH_context.fullscreen = 0;
}

std::atomic<int> seen_on_main{0}, seen_elsewhere{0};
intptr_t thread_probe(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
  (GRAPH_iswindowthread() ? seen_on_main : seen_elsewhere).fetch_add(1);
  return 1;
}

TEST_F(Graph, MessagesFromOtherThreadsRunAtTheNextPump)
{
  GRAPH_setmsghandler(1030, thread_probe);
  std::thread t([] { EXPECT_EQ(GRAPH_postmessage(1030, 0, 0, 1), 1); });
  t.join();
  EXPECT_EQ(seen_on_main.load() + seen_elsewhere.load(), 0) << "waits for the pump";
  GRAPH_pump();
  EXPECT_EQ(seen_on_main.load(), 1);
  EXPECT_EQ(seen_elsewhere.load(), 0);
  // Sent on the window's thread, it runs at once.
  EXPECT_EQ(GRAPH_postmessage(1030, 0, 0, 1), 1);
  EXPECT_EQ(seen_on_main.load(), 2);
  GRAPH_setmsghandler(1030, nullptr);
}

std::atomic<int> quits{0};

TEST_F(Graph, CloseAndQuitSignalsAskToQuit)
{
  GRAPH_setquitcallback([] { quits.fetch_add(1); });
  HOST_catchquitsignals();
  EXPECT_EQ(GRAPH_postmessage(HOST_MSG_CLOSE, 0, 0, 0), 1);
  GRAPH_pump();
  EXPECT_EQ(quits.load(), 1);
  EXPECT_NE(GRAPH_gethwnd(), nullptr) << "closing asks to quit; the window stays";
  for (int sig : {SIGINT, SIGTERM}) {
    raise(sig);
    GRAPH_pump();
  }
  EXPECT_EQ(quits.load(), 3);
  GRAPH_setquitcallback(nullptr);
}

TEST_F(Graph, KeyHandlerCases)
{
  // A key held with a repeat count of 40 fills a ring of 32.
  GRAPH_postmessage(HOST_MSG_CHAR, keyparam(HOST_KEY_X, 40), 'x', 1);
  EXPECT_EQ(drain(), 32);
  // Sizes are kept within 1..32, and a ring of 1 keeps the newest key.
  const struct {
    int size, keeps;
  } sizes[] = {{0, 1}, {-5, 1}, {1, 1}, {5, 5}, {100, 32}};
  for (const auto &s : sizes) {
    GRAPH_setkeybufsize(s.size);
    for (int i = 0; i < 40; i++)
      GRAPH_postmessage(HOST_MSG_CHAR, keyparam(HOST_KEY_X), 'a' + (i % 26), 1);
    EXPECT_EQ(GRAPH_peekkey() & 0xFFFF, 'a' + (40 - s.keeps) % 26) << s.size;
    EXPECT_EQ(drain(), s.keeps) << s.size;
  }
  GRAPH_setkeybufsize(32);
  // Either Shift released clears both entries of the key-down table.
  key(HOST_KEY_LSHIFT, true);
  key(HOST_KEY_RSHIFT, true);
  EXPECT_TRUE(KEY_isdown(HOST_KEY_LSHIFT) && KEY_isdown(HOST_KEY_RSHIFT));
  key(HOST_KEY_RSHIFT, false);
  EXPECT_FALSE(KEY_isdown(HOST_KEY_LSHIFT) || KEY_isdown(HOST_KEY_RSHIFT));
  key(HOST_KEY_LSHIFT, false);
  // F1: its code without the raw flag; with it, a raw entry translated when
  // read (with Shift held then).
  key(HOST_KEY_F1, true);
  EXPECT_EQ(GRAPH_getkey(), 0x3B00 | 0x3B << 16);
  key(HOST_KEY_F1, false);
  GRAPH_setrawkeys(1);
  key(HOST_KEY_F1, true);
  key(HOST_KEY_F1, false);
  key(HOST_KEY_LSHIFT, true);
  EXPECT_EQ(GRAPH_getkey(), 0x5400 | 0x3B << 16);
  key(HOST_KEY_LSHIFT, false);
  // A raw entry that translates to nothing: skipped by the read, dropped
  // by the peek, which keeps the entry after it.
  key(HOST_KEY_RCONTROL, true);
  key(HOST_KEY_RCONTROL, false);
  key(HOST_KEY_A, true);
  key(HOST_KEY_A, false);
  EXPECT_EQ(GRAPH_peekkey() & 0xFFFF, 'a');
  EXPECT_EQ(GRAPH_peekkey() & 0xFFFF, 'a');
  EXPECT_EQ(GRAPH_getkey() & 0xFFFF, 'a');
  EXPECT_EQ(GRAPH_getkey(), 0);
}

TEST_F(Graph, OddKeysAndDeactivationAreHarmless)
{
  // Messages for keys no keyboard has, and a release never pressed.
  GRAPH_postmessage(HOST_MSG_KEYDOWN, intptr_t(0x7F << 16 | 1 << 24 | 1), 0xFF, 1);
  GRAPH_postmessage(HOST_MSG_KEYUP, intptr_t(0x55 << 16 | 1), 0x55, 1);
  GRAPH_postmessage(HOST_MSG_KEYDOWN, 0, 0, 1); // repeat count 0
  EXPECT_EQ(drain(), 0);
  // Losing the focus clears the key-down table and the app-active flag.
  key(HOST_KEY_A, true);
  EXPECT_EQ(KEY_isdown(HOST_KEY_A), 1);
  EXPECT_EQ(GRAPH_appactive(), 1);
  HOST_injectfocus(false);
  GRAPH_pump();
  EXPECT_EQ(KEY_isdown(HOST_KEY_A), 0);
  EXPECT_EQ(GRAPH_appactive(), 0);
  HOST_injectfocus(true);
  GRAPH_pump();
  EXPECT_EQ(GRAPH_appactive(), 1);
  KEY_flush();
}

std::vector<intptr_t> moves;
intptr_t record_move(void *, void *, uint32_t, uintptr_t, intptr_t lparam, intptr_t *)
{
  moves.push_back(lparam);
  return 1;
}

TEST(GraphWindow, MouseMessagesComeInPagePixelsOfAScaledPage)
{
  ASSERT_EQ(KEY_init(), 1);
  // Full screen: the 640 x 480 page fills the desktop (1024 x 768 under the
  // dummy video driver), scaled with its aspect kept.
  ASSERT_NE(GRAPH_init(640, 480, 1), nullptr);
  int dw = 0, dh = 0;
  GRAPH_getclientsize(&dw, &dh);
  ASSERT_GT(dw, 0);
  std::vector<uint16_t> page(640 * 480, 0x07E0);
  ASSERT_TRUE(HOST_windowpresent(GRAPH_gethwnd(), page.data(), 1280, 640, 480, HOST_PAGE_RGB565, nullptr));
  uint32_t shown = 0;
  ASSERT_TRUE(HOST_windowreadback(GRAPH_gethwnd(), 320, 240, 1, 1, &shown));
  EXPECT_EQ(shown & 0xF8FCF8, 0x00FC00u) << "green, in 5-6-5 precision";
  // An 8-bit page goes through its palette, scaled the same way.
  std::vector<uint8_t> indexed(640 * 480, 7);
  uint32_t palette[256] = {};
  palette[7] = 0xFF123456u;
  ASSERT_TRUE(HOST_windowpresent(GRAPH_gethwnd(), indexed.data(), 640, 640, 480, HOST_PAGE_INDEX8, palette));
  ASSERT_TRUE(HOST_windowreadback(GRAPH_gethwnd(), 639, 479, 1, 1, &shown));
  EXPECT_EQ(shown & 0xFFFFFF, 0x123456u);
  GRAPH_setmsghandler(HOST_MSG_MOUSEMOVE, record_move);
  moves.clear();
  HOST_injectmousemove(dw / 2, dh / 2);
  HOST_injectmousemove(dw - 1, dh - 1);
  GRAPH_pump();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0] & 0xFFFF, 320);
  EXPECT_EQ(moves[0] >> 16, 240);
  EXPECT_EQ(moves[1] & 0xFFFF, 639);
  EXPECT_EQ(moves[1] >> 16, 479);
  GRAPH_close();
}

std::atomic<int> timer_isdown{-1}, timer_state{-1};
void read_keys_on_timer()
{
  timer_isdown.store(KEY_isdown(HOST_KEY_W));
  auto *s = static_cast<KeyStateRecord *>(KEY_getstate(6));
  timer_state.store(s ? s->keys[HOST_KEY_W] : -1);
}

TEST_F(Graph, TheTimerThreadReadsTheKeysThePumpFills)
{
  HOST_pacersetmanual(true);
  TIMER_init(0);
  TIMER_addhandler(read_keys_on_timer);
  key(HOST_KEY_W, true);
  TIMER_advance(1);
  EXPECT_EQ(timer_isdown.load(), 1);
  EXPECT_EQ(timer_state.load(), 0x80);
  EXPECT_EQ(KEY_read(), 'w');
  key(HOST_KEY_W, false);
  TIMER_advance(1);
  EXPECT_EQ(timer_isdown.load(), 0);
  EXPECT_EQ(timer_state.load(), 0);
  TIMER_removehandler(read_keys_on_timer);
  TIMER_shutdown();
  HOST_pacersetmanual(false);
}

TEST(GraphQuit, TheCloseMessageEndsTheProgramWithCodeZero)
{
  // A fresh process, so that its first thread is the program's main thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TIMER_init(0);
        KEY_init();
        GRAPH_init(64, 48, 0);
        GRAPH_postmessage(HOST_MSG_CLOSE, 0, 0, 0);
        // The quit task runs ten ticks later and ends the program.
        for (int i = 0; i < 1000; i++) {
          const uint32_t seen = TIMER_systick.load();
          SYNCTASK_poll(0);
          TIMER_sleeptick(seen);
        }
        std::exit(7);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
