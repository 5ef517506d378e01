// Voices: allocation and stealing, handles, pitch ratios, pan and layered
// notes.
#include "tests/sound/snd_fixture.h"

#include "mosk/sound/snd_bankfmt.h"
#include "mosk/sound/snd_voice.h"

using namespace sndtest;

namespace {

// Starts the sample with default parameters except for the pan, where 64 is the centre. A negative
// result is an error code, not a handle.
int play(int slot, int sample, int pan = 64)
{
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  p.pan = uint8_t(pan);
  return SND_playsample(slot, sample, &p);
}

} // namespace

TEST(SndVoice, AllocationStealsLowPriorityThenOldest)
{
  Library lib;
  int h[24];
  SND_enter();
  // These 24 voices fill the pool, all at priority 101, so another request at 101 finds nothing
  // strictly lower and has to fail.
  for (int i = 0; i < 24; i++) ASSERT_GE(SND_voicealloc(1, 101, &h[i]), 0);
  int x;
  EXPECT_EQ(SND_voicealloc(1, 101, &x), SND_ERR_NOSLOT) << "nothing below 101 to steal";
  // Three of them become stealable: two at 5 (the first older), one at 3.
  int a = SND_voiceindex(h[3]), b = SND_voiceindex(h[7]), c = SND_voiceindex(h[9]);
  SND_voice(a)->priority = 5;
  SND_voice(a)->stamp = 10;
  SND_voice(b)->priority = 5;
  SND_voice(b)->stamp = 20;
  SND_voice(c)->priority = 3;
  SND_voice(c)->stamp = 30;
  int n1, n2, n3;
  // Priority decides first, so c goes at 3 although its stamp of 30 is the newest. Then a and b
  // tie at 5 and the lower stamp goes, 10 before 20. A stolen voice has to take on the new
  // priority, or c would be picked again.
  EXPECT_EQ(SND_voicealloc(1, 101, &n1), c);
  EXPECT_EQ(SND_voicealloc(1, 101, &n2), a);
  EXPECT_EQ(SND_voicealloc(1, 101, &n3), b);
  EXPECT_EQ(SND_voiceindex(h[9]), SND_ERR_BADHANDLE) << "a stolen handle stays dead";
  EXPECT_EQ(SND_voiceindex(n1), c) << "though its slot sounds again";
  SND_leave();
}

TEST(SndVoice, CentsToRatio)
{
  struct Case {
    int cents, ratio;
  } cases[] = {{0, 4096}, {1200, 8192}, {-1200, 2048}, {2400, 16384}, {-2400, 1024}, {700, 6137}, {-700, 2734}};
  // One step is a factor of about 1.0027, so 0.3 percent allows an error of one step. Whole
  // octaves get no such allowance below.
  for (auto &c : cases) EXPECT_NEAR(SND_centstoratio(c.cents), c.ratio, c.ratio * 0.003) << c.cents; // 1/256-octave steps
  EXPECT_EQ(SND_centstoratio(1200), 8192);
  EXPECT_EQ(SND_centstoratio(-1200), 2048);
}

TEST(SndVoice, PanControllerAngleAndThePanLaw)
{
  Library lib;
  std::vector<uint8_t> b = bank({pcm16(sine(20000, 441, 22050, 10000), 1, 0, 19999)});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  int h = play(slot, 0, 0);
  ASSERT_GE(h, 0);
  // Both expected angles fit (pan - 64) * 256 in 16 bits: -64 * 256 wraps to 0xC000, and 63 * 256
  // is 0x3F00.
  EXPECT_EQ(SND_link(SND_voiceindex(h))->angle, 0xC000);
  SND_voicesetpan(h, 127);
  EXPECT_EQ(SND_link(SND_voiceindex(h))->angle, 0x3F00);
  SND_voicehalt(h);
  mix(512);
  // Energy left and right against the law f(x) = 2x - x^2/127 between the speakers.
  struct Case {
    int pan;
    double left, right;
  } cases[] = {{0, 127, 0}, {64, 95, 95}, {96, 55, 119}, {127, 0, 127}};
  for (auto &c : cases) {
    int v = play(slot, 0, c.pan);
    // This short mix is discarded, which keeps the voice's start out of the measurement.
    mix(256);
    std::vector<int16_t> st = mix(8192);
    double el = energy(channel(st, 0)), er = energy(channel(st, 1));
    // Energy goes with the square of the gain, and taking the left share cancels the sample's own
    // loudness. Pan 96 gives 3025 / (3025 + 14161), about 0.18.
    double want = (c.left * c.left) / (c.left * c.left + c.right * c.right);
    EXPECT_NEAR(el / (el + er), want, 0.02) << "pan " << c.pan;
    SND_voicehalt(v);
    mix(512);
  }
}

TEST(SndVoice, StereoSampleIgnoresTheCallersPan)
{
  Library lib;
  std::vector<int16_t> st = sine(8000, 441, 22050, 10000, 2);
  for (size_t i = 1; i < st.size(); i += 2) st[i] = 0; // channel 1 silent
  std::vector<uint8_t> b = bank({pcm16(st, 2)});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  ASSERT_GE(play(slot, 0, 127), 0);
  std::vector<int16_t> out = mix(4096);
  EXPECT_GT(energy(channel(out, 0)), 1e10) << "channel 0 plays on the left";
  EXPECT_LT(energy(channel(out, 1)), 1.0) << "nothing on the right despite pan 127";
}

TEST(SndVoice, LayeredNoteReleaseAndGroupStop)
{
  Library lib;
  BankZone z1, z2;
  z1.sample = 0;
  z2.sample = 0;
  // Only the second zone is raised an octave, so a ratio of 4096 * 2 = 8192 identifies it as the
  // voice behind the handle.
  z2.tags[SND_ZONE_FINETUNE] = 1200;
  std::vector<uint8_t> b = BANK_write({{{z1, z2}}}, {pcm16(sine(20000, 441, 22050, 8000), 1, 0, 19999)});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  int h = play(slot, 0);
  ASSERT_GE(h, 0);
  int sounding = 0;
  for (int i = 0; i < SND_voicecount(); i++) sounding += SND_voice(i)->state == 1;
  EXPECT_EQ(sounding, 2);
  int idx = SND_voiceindex(h);
  EXPECT_EQ(SND_voice(idx)->groupmaster, 1);
  EXPECT_EQ(SND_voice(idx)->ratio, 8192) << "the last zone started is the master";
  // The default envelope has release segment -1: release stops at once.
  EXPECT_GE(SND_voicerelease(h), 0);
  sounding = 0;
  // Any nonzero state counts here, not just 1 as above, so a layer lingering in another state
  // fails too.
  for (int i = 0; i < SND_voicecount(); i++) sounding += SND_voice(i)->state != 0;
  EXPECT_EQ(sounding, 0);
  EXPECT_EQ(SND_voiceindex(h), SND_ERR_BADHANDLE);
}

TEST(SndVoice, EnvelopeRunsAndReleaseJumps)
{
  Library lib;
  BankZone z;
  z.tags[SND_ZONE_ENVSTART] = 0;
  z.tags[SND_ZONE_RELEASE] = 2;
  // Each segment is a tick count and a target level, and a count of -1 holds. Release index 2,
  // counted from zero, selects the 8-tick fall to 0.
  z.envelope = {{4, 127}, {-1, 127}, {8, 0}};
  std::vector<uint8_t> b = BANK_write({{{z}}}, {pcm16(sine(20000, 441, 22050, 8000), 1, 0, 19999)});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  int h = play(slot, 0);
  int i = SND_voiceindex(h);
  EXPECT_EQ(SND_voice(i)->level, 0);
  for (int t = 0; t < 4; t++) SND_tick();
  EXPECT_EQ(SND_voice(i)->level, 127) << "attack over 4 ticks";
  // Fifty ticks outlast both timed segments together (4 + 8), so an envelope that ran on without
  // the release would be caught.
  for (int t = 0; t < 50; t++) SND_tick();
  EXPECT_EQ(SND_voice(i)->level, 127) << "held";
  SND_voicerelease(h);
  for (int t = 0; t < 8; t++) SND_tick();
  EXPECT_EQ(SND_voice(i)->level, 0);
  SND_tick();
  SND_tick();
  EXPECT_EQ(SND_voiceindex(h), SND_ERR_BADHANDLE) << "stopped past its last segment";
}
