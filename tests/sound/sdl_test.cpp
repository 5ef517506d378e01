// ctest-labels: threads
// The SDL device with the mixer thread: a tone under SDL's dummy driver,
// and starts and stops while notes sound and the main thread calls in.
#include "tests/sound/snd_fixture.h"

#include "mosk/sound/snd_voice.h"

#include <chrono>
#include <thread>

using namespace sndtest;

namespace {

// Here the SDL device's own thread mixes while the test thread plays notes and watches. The scan
// for any nonzero byte reads the ring that thread writes, so its caller holds SND_enter around it.
// One test polls until the tone shows up in the ring; the other starts and stops the library over
// and over with notes still playing.
bool ringhassound()
{
  const uint8_t *r = HOST_audioring(SND_outdevice());
  int frames = SND_outstate()->frames;
  // Four bytes a frame: two channels of 16 bits.
  for (int i = 0; i < frames * 4; i++)
    if (r[i]) return true;
  return false;
}

} // namespace

TEST(SndSdl, ToneUnderTheDummyDriver)
{
  std::vector<uint8_t> b = bank({pcm16(sine(22050, 441, 22050, 12000), 1, 0, 22049)});
  Library lib(HOST_AUDIO_SDL);
  ASSERT_EQ(lib.r, 0);
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  ASSERT_GE(SND_playsample(slot, 0, &p), 0);
  // The limit matters only to a failing run; the loop ends as soon as sound is found.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  uint32_t t0 = SND_tickcount();
  bool sound = false;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SND_enter();
    // The ring is scanned only after 20 ticks, so a pass proves both that the thread ticks and
    // that it writes sound.
    sound = SND_tickcount() - t0 >= 20 && ringhassound();
    SND_leave();
    if (sound) break;
  }
  EXPECT_TRUE(sound) << "the mixer thread ticks and writes the tone";
}

TEST(SndSdl, HundredStartsAndStopsWithNotesSounding)
{
  std::vector<uint8_t> b = bank({pcm16(sine(4000, 441, 22050, 9000), 1, 0, 3999), pcm16(sine(3000, 300, 22050, 9000))});
  for (int run = 0; run < 100; run++) {
    // Destroyed at the end of each round with no note stopped first, so shutdown meets a looping
    // note and a running fade.
    Library lib(HOST_AUDIO_SDL);
    ASSERT_EQ(lib.r, 0) << run;
    int slot;
    ASSERT_EQ(lib.attach(&slot, b), 8);
    SndVoiceParams p;
    SND_initvoiceparams(&p);
    int h1 = SND_playsample(slot, 0, &p);
    int h2 = SND_playsample(slot, 1, &p);
    ASSERT_GE(h1, 0);
    ASSERT_GE(h2, 0);
    SND_setfxbus(0, 60, 30, reinterpret_cast<const void *>(-1), -1);
    for (int k = 0; k < 3; k++) {
      SND_voicesetpan(h1, 20 * k);
      SND_voicefadevolume(h2, 5, 40);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}
