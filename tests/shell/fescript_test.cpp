// The script's pad: "pad BUTTON" holds a button of a virtual standard pad
// for one frame, "down" and "up" hold and let go; an unknown button refuses
// the script. "type TEXT" presses each character's key on a frame of its
// own, a capital with shift.
#include "host/host_input.h"
#include "host/host_sys.h"
#include "pc/source/shell/fescript.h"
#include "pc/source/shell/fesys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

uint32_t held()
{
  HOST_inputpump();
  HostJoyState s{};
  EXPECT_TRUE(HOST_joystate(FESCRIPTpad(), &s));
  return s.buttons;
}

TEST(ScriptPad, ButtonsHeldForAFrameOrUntilLetGo)
{
  ASSERT_TRUE(HOST_inputinit());
  const std::string path = ::testing::TempDir() + "pad_" + std::to_string(getpid()) + ".scr";
  std::ofstream(path) << "pad a\npad start down\nwait 1\npad start up\npad right\nquit\n";
  setenv("TAVO2000_SCRIPT", path.c_str(), 1);
  FESCRIPTreset();
  FESYSsetQuit(0);
  FESCRIPTtick(); // pad a: held this frame
  ASSERT_GE(FESCRIPTpad(), 0);
  HostJoyInfo info{};
  ASSERT_TRUE(HOST_joyinfo(FESCRIPTpad(), &info));
  EXPECT_TRUE(info.gamecontroller);
  EXPECT_EQ(held() & 1u, 1u);
  FESCRIPTtick(); // a let go; start held, the wait begins
  const uint32_t withStart = held();
  EXPECT_EQ(withStart & 1u, 0u);
  EXPECT_NE(withStart, 0u) << "start";
  FESCRIPTtick(); // waiting: start still held
  EXPECT_EQ(held(), withStart);
  FESCRIPTtick(); // start up, then right pressed
  EXPECT_EQ(held(), 0u);
  HostJoyState s{};
  ASSERT_TRUE(HOST_joystate(FESCRIPTpad(), &s));
  EXPECT_EQ(s.hat[0], 2); // the d-pad reads as the hat
  FESCRIPTtick(); // right let go; quit
  HOST_inputpump();
  ASSERT_TRUE(HOST_joystate(FESCRIPTpad(), &s));
  EXPECT_EQ(s.hat[0], 0);
  EXPECT_EQ(FESYSgetQuit(), 2);
  FESCRIPTreset();
  unsetenv("TAVO2000_SCRIPT");
  std::remove(path.c_str());
  HOST_inputshutdown();
}

// The keys held after a frame, listed by their codes.
std::vector<int> keysHeld()
{
  HOST_inputpump();
  uint8_t keys[256];
  HOST_keystate(keys);
  std::vector<int> held;
  for (int i = 0; i < 256; i++)
    if (keys[i] & 0x80)
      held.push_back(i);
  return held;
}

TEST(ScriptKeys, TypedCharactersArePressedOneAfterAnother)
{
  ASSERT_TRUE(HOST_inputinit());
  const std::string path = ::testing::TempDir() + "type_" + std::to_string(getpid()) + ".scr";
  std::ofstream(path) << "type Sad\nquit\n";
  setenv("TAVO2000_SCRIPT", path.c_str(), 1);
  FESCRIPTreset();
  FESYSsetQuit(0);
  const std::vector<std::vector<int>> frames = {
      {HOST_KEY_S, HOST_KEY_LSHIFT}, {}, {HOST_KEY_A}, {}, {HOST_KEY_D}, {}};
  for (size_t f = 0; f < frames.size(); f++) {
    FESCRIPTtick();
    EXPECT_EQ(keysHeld(), frames[f]) << "frame " << f;
    EXPECT_EQ(FESYSgetQuit(), f + 1 < frames.size() ? 0 : 2) << "frame " << f;
  }
  FESCRIPTreset();
  unsetenv("TAVO2000_SCRIPT");
  std::remove(path.c_str());
  HOST_inputshutdown();
}

} // namespace
