// ctest-labels: device
// A tone on the machine's real sound device (skipped where there is none).
#include "tests/sound/snd_fixture.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace sndtest;

TEST(SndDevice, ToneOnTheRealDevice)
{
  // The test main chose SDL's dummy driver; this test wants the real one.
  unsetenv("SDL_AUDIODRIVER");
  std::vector<uint8_t> b = bank({pcm16(sine(22050, 441, 22050, 6000), 1, 0, 22049)});
  Library lib(HOST_AUDIO_SDL);
  if (lib.r != 0 || !SDL_GetCurrentAudioDriver() || std::string(SDL_GetCurrentAudioDriver()) == "dummy" ||
      std::string(SDL_GetCurrentAudioDriver()) == "disk")
    GTEST_SKIP() << "no real sound device";
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  ASSERT_GE(SND_playsample(slot, 0, &p), 0);
  uint32_t t0 = SND_tickcount();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  SND_enter();
  uint32_t ticks = SND_tickcount() - t0;
  SND_leave();
  EXPECT_GT(ticks, 10u);
}
