// Sound output: the buffer geometry, passes on the virtual device (stalls,
// restores, the lead), and the library tick on the clocked sink.
#include "tests/sound/snd_fixture.h"

using namespace sndtest;

namespace {

// Counts the library ticks and the output frame at each.
std::vector<int64_t> g_tickframes;
// Takes the place of SND_tick as the tick routine, so it has to call SND_tick itself for the
// library's own work to go on. The frame is noted first.
void counting_tick()
{
  const SndOutState *o = SND_outstate();
  g_tickframes.push_back(o->tickframes);
  SND_tick();
}

// One output pass made by hand. On the virtual device the cursor stays put until a test moves it,
// so each pass has a known result.
void pass()
{
  SND_enter();
  SND_servicebuffer();
  SND_leave();
}

} // namespace

TEST(SndOut, GeometryAtBothRates)
{
  struct Case {
    // The figures are whole multiples of 16 frames. The leads equal 20 ms rounded down to that:
    // 441 becomes 432 and 882 becomes 880, so doubling the rate does not exactly double the lead.
    int rate, frames, lead, maxlead;
  } cases[] = {{22050, 8816, 432, 7040}, {44100, 17632, 880, 14096}};
  for (auto &c : cases) {
    Library lib(HOST_AUDIO_VIRTUAL, c.rate);
    ASSERT_EQ(lib.r, 0);
    const SndOutState *o = SND_outstate();
    EXPECT_EQ(o->frames, c.frames) << c.rate;
    EXPECT_EQ(o->lead, c.lead) << c.rate;
    EXPECT_EQ(o->maxlead, c.maxlead) << c.rate;
  }
}

TEST(SndOut, UnmovedCursorStallsAndIsRestored)
{
  Library lib;
  HostAudio *dev = SND_outdevice();
  const SndOutState *o = SND_outstate();
  pass();
  EXPECT_EQ(o->written, 432) << "the first pass mixes the lead";
  // Read after the first pass, so the test does not depend on whether that pass counts as a stall.
  int s1 = o->stalls;
  pass();
  EXPECT_EQ(o->written, 432) << "an unmoved cursor mixes nothing";
  EXPECT_EQ(o->stalls, s1 + 1);
  while (o->stalls <= 100) pass();
  // Reaching 101 restores nothing yet; the next pass finds the count above 100, restores the
  // buffer and sets the count back to 0.
  EXPECT_EQ(o->stalls, 101);
  EXPECT_EQ(HOST_audiorestores(dev), 0);
  pass();
  EXPECT_EQ(HOST_audiorestores(dev), 1) << "more than 100 stalls restore the buffer";
  EXPECT_EQ(o->stalls, 0);
  // A lost buffer is restored, then played again on the next pass.
  HOST_audiosetlost(dev);
  pass();
  EXPECT_EQ(HOST_audiorestores(dev), 2);
  pass();
  EXPECT_TRUE(HOST_audiostatus(dev) & HOST_AUDIO_PLAYING);
}

TEST(SndOut, LeadRaisedInsteadOfAWholeBuffer)
{
  Library lib;
  HostAudio *dev = SND_outdevice();
  const SndOutState *o = SND_outstate();
  pass(); // written to 432
  // The cursor comes round to 16 frames short of where it was: the write
  // position is 16 frames ahead of the target.
  HOST_audiomove(dev, o->frames - 16);
  int64_t before = o->written;
  pass();
  // With the cursor at 8800 and a lead of 432 the target wraps to 9232 - 8816 = 416, just behind
  // the write position of 432. A lead of 448 moves the target to 432, so nothing needs mixing;
  // otherwise the distance round the buffer would be 8800 frames.
  EXPECT_GE(o->lead, 448);
  EXPECT_EQ(o->written - before, 0) << "no whole buffer mixed";
}

TEST(SndOut, UnderrunGrowsTheLeadByTheDeficit)
{
  Library lib;
  HostAudio *dev = SND_outdevice();
  const SndOutState *o = SND_outstate();
  pass();
  // Beyond the 432 frames written, so the cursor has overtaken the mixed sound.
  HOST_audiomove(dev, 1000);
  pass();
  // The cursor reads as 992 (whole 16s): played 432 + 992, written 432.
  EXPECT_EQ(o->lead, 432 + 992);
}

TEST(SndOut, ClockedSinkTicksAHundredTimesASecond)
{
  Library lib(HOST_AUDIO_CLOCKED);
  ASSERT_EQ(lib.r, 0);
  g_tickframes.clear();
  SND_settickroutine(counting_tick);
  uint32_t t0 = SND_tickcount();
  // 30 calls of 735 frames make 22050, one second, so 300 calls should bring 1000 ticks of 220.5
  // frames each.
  for (int i = 0; i < 300; i++) SND_clockoutput(735); // 10 s of 30 Hz game ticks
  int ticks = int(SND_tickcount() - t0);
  EXPECT_NEAR(ticks, 1000, 1);
  ASSERT_GE(g_tickframes.size(), 3u);
  EXPECT_EQ(g_tickframes[0], 0) << "the first tick runs before the first mixed frame";
  for (size_t n = 1; n < g_tickframes.size(); n++) {
    int64_t gap = g_tickframes[n] - g_tickframes[n - 1];
    // Ticks fall on multiples of 16 frames, at the last one not after the exact time. Ticks 1, 2
    // and 3 are due at 220.5, 441 and 661.5 and run at 208, 432 and 656, giving gaps of 208, 224
    // and 224.
    ASSERT_TRUE(gap == 208 || gap == 224) << n << ": " << gap;
    double exact = double(n) * 220.5;
    ASSERT_LE(double(g_tickframes[n]), exact);
    ASSERT_GT(double(g_tickframes[n]), exact - 16.0);
  }
  SND_settickroutine(SND_tick);
}

TEST(SndOut, TickCounterRestartsAfter30000)
{
  Library lib(HOST_AUDIO_CLOCKED);
  int last = 0;
  bool restarted = false;
  // A call covers 735 / 220.5 = 3.33 ticks, so 9100 calls reach about 30333, enough to pass the
  // restart.
  for (int i = 0; i < 9100 && !restarted; i++) {
    SND_clockoutput(735);
    int t = SND_outstate()->ticks;
    if (t < last) {
      restarted = true;
      EXPECT_GT(last, 29990);
      // One call runs at most 4 ticks, so the count seen just after the restart cannot be higher.
      EXPECT_LE(t, 4);
    }
    last = t;
  }
  EXPECT_TRUE(restarted);
  EXPECT_GE(SND_tickcount(), 30000u) << "the library's own count goes on";
}

TEST(SndOut, ValidationLimitsSpeakerBuffersAndChannels)
{
  SndSettings s;
  SND_getsettings(&s);
  SndSettings t = s;
  t.hw3d = 4;
  t.maxchannels = 4;
  t.set.speakerbufs = 1;
  t.set.channels = 4;
  t.set.pause = 0;
  t.set.rate = 50000;
  // Works in place and pulls bad values to usable ones instead of refusing them: a pause of 0
  // becomes 1 and a rate of 50000 becomes 44100.
  SND_checksettings(&t);
  EXPECT_EQ(t.set.speakerbufs, 0);
  EXPECT_EQ(t.set.channels, 2);
  EXPECT_EQ(t.set.pause, 1);
  EXPECT_EQ(t.set.rate, 44100);
}

TEST(SndOut, ClockedRunsWriteTheSameBytes)
{
  std::vector<uint8_t> wavs[2];
  std::vector<uint8_t> b = bank({pcm16(sine(5000, 300, 22050, 12000))});
  for (int run = 0; run < 2; run++) {
    std::string path = tavotest::temp_root() + "/run" + std::to_string(run) + ".wav";
    {
      // The inner scope destroys the Library, and so shuts the output down, before the file is
      // read back.
      Library lib(HOST_AUDIO_CLOCKED, 22050, 24, path.c_str());
      std::vector<uint8_t> copy = b;
      int slot;
      ASSERT_EQ(lib.attach(&slot, copy), 8);
      SndVoiceParams p;
      SND_initvoiceparams(&p);
      ASSERT_GE(SND_playsample(slot, 0, &p), 0);
      for (int i = 0; i < 20; i++) SND_clockoutput(735);
    }
    wavs[run] = tavotest::read_file(path);
  }
  // 20 calls of 735 frames are 14700 frames of 4 bytes after a 44-byte WAV header. The check keeps
  // two empty or header-only files from passing as equal.
  ASSERT_GT(wavs[0].size(), 44u + 14000u * 4);
  EXPECT_EQ(wavs[0], wavs[1]);
}
