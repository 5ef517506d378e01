// ctest-labels: threads
// The controller-state queue filled on a timer thread and emptied on the
// main thread, and the front end's network input tick.
#include "host/host_pacer.h"
#include "mosk/pc/timer.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/inputq.h"
#include "tests/shell/pad_rig.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Runs fn on the pacer thread once per manual tick.
class TimerThread {
public:
  explicit TimerThread(void (*fn)())
  {
    tick_fn = fn;
    HOST_pacersetmanual(true);
    EXPECT_TRUE(HOST_pacerstart(10, [](void *, uint32_t) { return tick_fn(), 10u; }, nullptr));
  }
  ~TimerThread()
  {
    HOST_pacerstop();
    HOST_pacersetmanual(false);
  }
  void advance(int n) { HOST_paceradvance(n); }

private:
  static inline void (*tick_fn)() = nullptr;
};

std::atomic<int> pushed{0};
std::atomic<int> refused{0};
std::atomic<bool> on_timer_thread{true};

void push_numbered()
{
  if (!HOST_paceriscurrent())
    on_timer_thread = false;
  uint8_t st[INPUTQ_STATE] = {};
  int n = pushed.load();
  st[0] = uint8_t(n);
  st[1] = uint8_t(n >> 8);
  st[22] = 0x5A;
  if (INPUTQpushstate(st))
    pushed++;
  else
    refused++;
}

TEST(InputQueue, FilledOnTheTimerThreadReadInOrder)
{
  EXPECT_EQ(INPUTQcount(), -1);
  uint8_t dest[INPUTQ_STATE];
  std::memset(dest, 0xEE, sizeof dest);
  EXPECT_EQ(INPUTQtake(dest), 0) << "no queue";
  ASSERT_EQ(INPUTQcreate(INPUTQ_NODES), 1);
  EXPECT_EQ(INPUTQtake(dest), 0);
  EXPECT_EQ(dest[0], 0xEE) << "an empty queue leaves the destination alone";

  pushed = 0;
  refused = 0;
  {
    TimerThread timer(push_numbered);
    // The main thread takes while the timer thread pushes.
    std::atomic<bool> done{false};
    std::thread feeder([&] {
      for (int i = 0; i < 300; i++)
        timer.advance(1);
      done = true;
    });
    int expect = 0;
    bool in_order = true;
    while (!done.load() || INPUTQcount() > 0) {
      if (INPUTQtake(dest)) {
        if ((dest[0] | dest[1] << 8) != expect || dest[22] != 0x5A)
          in_order = false;
        expect++;
      }
    }
    feeder.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(expect, pushed.load());
  }
  EXPECT_TRUE(on_timer_thread.load());

  // With nobody taking, the free list runs out at 100 nodes.
  pushed = 0;
  refused = 0;
  {
    TimerThread timer(push_numbered);
    timer.advance(120);
  }
  EXPECT_EQ(pushed.load(), INPUTQ_NODES);
  EXPECT_EQ(refused.load(), 20);
  EXPECT_EQ(INPUTQcount(), INPUTQ_NODES);
  INPUTQdestroy();
  EXPECT_EQ(INPUTQcount(), -1);
  EXPECT_EQ(INPUTQpushstate(dest), 0);
}

class NetTick : public PadRig {};

TEST_F(NetTick, SendsThirtyFramesPerHundredTicksAndHoldsBackWithoutStalling)
{
  ASSERT_EQ(FEPADenumerate(nullptr), 2);
  TimerThread timer(FEPADnetTimerTick);
  // Frames taken as they arrive: 30 per 100 ticks.
  for (int i = 0; i < 100; i++) {
    timer.advance(1);
    while (MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0))
      ;
  }
  EXPECT_EQ(FEPADframesSent(), 30);

  // Held: nothing is sent.
  FEPADholdNetInput();
  timer.advance(100);
  EXPECT_EQ(FEPADframesSent(), 30);
  FEPADreleaseNetInput();

  // Nobody takes frames: after five the layer holds input back, and the tick
  // tries again on the next timer tick instead of sleeping.
  timer.advance(100);
  EXPECT_EQ(FEPADframesSent(), 35);
  EXPECT_EQ(COMMcommand(COMM_COUNT_RECEIVED, nullptr, 0), 5);
  MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0);
  timer.advance(1);
  EXPECT_EQ(FEPADframesSent(), 36) << "the held-back frame goes on the very next tick";

  // The frames carry the pads' state built on the timer thread.
  keys({HOST_KEY_S}, true);
  while (MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0))
    ;
  timer.advance(4);
  ASSERT_EQ(MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0), 1);
  EXPECT_EQ(FEPADreadPad(0) & 0xFF, 0x10u);
  keys({HOST_KEY_S}, false);
}

TEST_F(NetTick, RunsAsATimerHandlerUntilStopped)
{
  ASSERT_EQ(FEPADenumerate(nullptr), 2);
  HOST_pacersetmanual(true);
  TIMER_init(0);
  FEPADstartNetTimer();
  for (int i = 0; i < 100; i++) {
    TIMER_advance(1);
    while (MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0))
      ;
  }
  EXPECT_EQ(FEPADframesSent(), 30);
  FEPADstopNetTimer();
  EXPECT_EQ(FEPADframesSent(), 0);
  TIMER_advance(50);
  EXPECT_EQ(COMMcommand(COMM_COUNT_RECEIVED, nullptr, 0), 0) << "nothing sent once stopped";
  TIMER_shutdown();
  HOST_pacersetmanual(false);
}

// The whole front-end chain: the network tick builds frames on the timer
// thread from a held virtual pad, the main thread reads each frame through
// the screen system's pad reader, and the held direction repeats every 8
// timer ticks after passing on its first frame.
TEST_F(NetTick, AHeldPadDirectionRepeatsThroughTheFrontEnd)
{
  HOST_pacersetmanual(true);
  TIMER_init(0);
  FEINPUTinit(FEPADenumerate, FEPADreadPad, FEPADreadPointer);
  ASSERT_EQ(FEINPUTgetPadCount(), 2);
  EXPECT_EQ(FEINPUTgetPadType(1), FEPAD_KIND_JOYSTICK);
  HOST_joysetvirtualaxis(joy, 1, 32767); // down
  HOST_inputpump();
  uint32_t start = TIMER_gettick();
  std::vector<int> passed, frames;
  for (int t = 1; t <= 40; t++) {
    TIMER_advance(1);
    while (MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0)) {
      int at = int(TIMER_gettick() - start);
      frames.push_back(at);
      uint32_t w = FEINPUTreadPad(1);
      if (w & FEINPUT_DOWN)
        passed.push_back(at);
      EXPECT_EQ(w & (FEINPUT_UP | FEINPUT_LEFT | FEINPUT_RIGHT), 0u);
    }
  }
  // Thirty frames a second: three in every ten ticks.
  EXPECT_EQ(frames, (std::vector<int>{4, 7, 10, 14, 17, 20, 24, 27, 30, 34, 37, 40}));
  EXPECT_EQ(passed, (std::vector<int>{4, 14, 24, 34}));
  // Released and pushed again: it passes at once.
  HOST_joysetvirtualaxis(joy, 1, 0);
  HOST_inputpump();
  TIMER_advance(4);
  while (MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0))
    EXPECT_EQ(FEINPUTreadPad(1) & FEINPUT_DOWN, 0u);
  HOST_joysetvirtualaxis(joy, 1, 32767);
  HOST_inputpump();
  TIMER_advance(4);
  ASSERT_EQ(MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0), 1);
  EXPECT_EQ(FEINPUTreadPad(1) & FEINPUT_DOWN, FEINPUT_DOWN);
  FEPADstopNetTimer();
  FEINPUTshutdown();
  TIMER_shutdown();
  HOST_pacersetmanual(false);
}

TEST_F(NetTick, NetworkFramesReachTheQueueWhilePausedAndLinked)
{
  ASSERT_EQ(FEPADenumerate(nullptr), 2);
  ASSERT_EQ(INPUTQcreate(INPUTQ_NODES), 1);
  INPUTQinit();
  EXPECT_EQ(INPUTQreadNetFrame(), 0);
  keys({HOST_KEY_S}, true);
  MPLYcommand(MPLY_SEND_INPUT, nullptr, 0);
  EXPECT_EQ(INPUTQreadNetFrame(), 1);
  EXPECT_EQ(INPUTQframeCount(), 3);
  EXPECT_EQ(INPUTQcount(), 0) << "not paused: nothing queued";
  Match_playState()->matchFlags |= MF_MENU_SHOWN;
  FESYSsetLinkedGame(1);
  MPLYcommand(MPLY_SEND_INPUT, nullptr, 0);
  EXPECT_EQ(INPUTQreadNetFrame(), 1);
  EXPECT_EQ(INPUTQcount(), 1);
  // In the back end of a linked game pad 0 reads the queued state.
  FESYSsetBackEnd(1);
  EXPECT_EQ(FEPADreadPad(0) & 0xFF, 0x10u);
  EXPECT_EQ(INPUTQcount(), 0);
  FESYSsetBackEnd(0);
  FESYSsetLinkedGame(0);
  Match_playState()->matchFlags &= ~MF_MENU_SHOWN;
  keys({HOST_KEY_S}, false);
  INPUTQdestroy();
}

} // namespace
