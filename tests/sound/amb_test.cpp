// Ambience player: the intensity from the game's level and the swell, the
// layers following their curves, events, fades out and in, and
// descriptions whose curves lie outside the file.
#include <algorithm>

#include "mosk/sound/snd_amb.h"
#include "mosk/sound/snd_bankfmt.h"
#include "mosk/sound/snd_voice.h"
#include "tests/sound/snd_fixture.h"
#include "tools/sndbuild/amb_write.h"

using namespace sndtest;

namespace {

// Attaches a bank of two looped samples and a one-shot and prepares a description with two opposed
// layers. A test changes spec first and then calls setup(), which writes it out.
class Ambience : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(lib.r, 0);
    std::vector<BankZone> zones(3);
    for (int i = 0; i < 3; i++) {
      zones[size_t(i)].sample = i;
      // With a range of 2 semitones and 64 as the centre, a bend of 32 is (32 - 64) / 64 * 2 = -1
      // semitone.
      zones[size_t(i)].tags[SND_ZONE_BENDRANGE] = 2;
    }
    std::vector<uint8_t> b = bank({pcm16(sine(8000, 441, 22050, 8000), 1, 0, 7999),
                                   pcm16(sine(8000, 662, 22050, 8000), 1, 0, 7999),
                                   pcm16(sine(2000, 1000, 22050, 8000))},
                                  zones);
    ASSERT_EQ(lib.attach(&slot, b), 8);
    spec.layer[0] = 0;
    spec.layer[1] = 1;
    for (int i = 0; i < 512; i++) {
      // The curves have one entry for each intensity from 0 to 511. 511 / 4 is 127, so the values
      // just fit an int8_t; layer 1's bend runs from 32 to 63 and stays below the centre.
      spec.volume[0][size_t(i)] = int8_t(i / 4);       // loud at high intensity
      spec.volume[1][size_t(i)] = int8_t(127 - i / 4); // loud at low intensity
      spec.bend[0][size_t(i)] = 64;
      spec.bend[1][size_t(i)] = int8_t(32 + i / 16);
    }
    // The swell climbs from 0 to the high band of 300 in 100 ticks, which gives the 3 a tick that
    // the tests count on.
    spec.low = 100;
    spec.high = 300;
    spec.rise = 100;
    spec.fall = 50;
  }
  // Closes the player before the members go, since it works with both the bank in lib and the
  // bytes in desc.
  void TearDown() override { SND_ambclose(); }
  int setup()
  {
    // Setup marks the description as relocated in the caller's own buffer, so the bytes are kept
    // in the fixture and not in a local.
    desc = AMB_write(spec);
    return SND_ambsetup(slot, desc.data(), desc.size());
  }
  static void ticks(int n)
  {
    for (int i = 0; i < n; i++) SND_tick();
  }
  static int layervolume(int layer)
  {
    // The state holds voice handles. A handle whose voice has ended gives a negative index,
    // reported here as -1; the volume has 16 fraction bits, which the shift drops.
    int v = SND_voiceindex(SND_ambstate().voice[layer]);
    return v < 0 ? -1 : SND_voice(v)->volume >> 16;
  }
  Library lib;
  int slot = -1;
  AmbSpec spec;
  std::vector<uint8_t> desc;
};

TEST_F(Ambience, ShareChoosesTheGamesLevelOrTheSwell)
{
  // Share 100: the intensity is the game's level, approached at 4 a tick.
  spec.share = 100;
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(desc[SND_AMB_RELOCATED], 1);
  ASSERT_EQ(SND_ambplay(127), 0);
  EXPECT_EQ(SND_ambstate().layers, 2);
  // 50 ticks at 4 bring the level to 200. The next 60 would lead to 440, so reading 400 shows that
  // it stops at the target.
  SND_ambsetlevel(400);
  ticks(50);
  EXPECT_EQ(SND_ambstate().level, 200);
  EXPECT_EQ(SND_ambstate().intensity, 200);
  ticks(60);
  EXPECT_EQ(SND_ambstate().intensity, 400) << "reached and held";
  // The curve gives 400 / 4 = 100, scaled by the play volume: 100 * 127 / 128 is 99 after rounding
  // down. Layer 1 has 127 - 100 = 27, which becomes 26.
  EXPECT_EQ(layervolume(0), (100 * 127 * 65536) >> 23);
  EXPECT_EQ(layervolume(1), (27 * 127 * 65536) >> 23);
  int v1 = SND_voiceindex(SND_ambstate().voice[1]);
  EXPECT_EQ(SND_voice(v1)->bend, 32 + 400 / 16);
  // The mix follows: at 400 layer 0 (441 Hz) outweighs layer 1 (662 Hz,
  // bent up); at 0 layer 1 sounds alone, bent down a semitone (625 Hz).
  mix(512);
  double high = crossings(channel(mix(8192), 0));
  SND_ambsetlevel(0);
  // Falling from 400 at 4 a tick takes 100 ticks, so 110 are enough to reach 0.
  ticks(110);
  EXPECT_EQ(layervolume(0), 0);
  mix(512);
  double low = crossings(channel(mix(8192), 0));
  // A sine crosses zero twice a period, so 441 Hz gives 2 * 441 / 22050 = 0.04 crossings a frame.
  // The factor 0.9439 is one semitone down.
  EXPECT_NEAR(high, 2 * 441.0 / 22050, 0.002) << high * 22050 / 2 << " Hz";
  EXPECT_NEAR(low, 2 * 662.0 * 0.9439 / 22050, 0.002) << low * 22050 / 2 << " Hz";
  SND_ambclose();

  // Share 0: the swell alone, whatever the game asks.
  spec.share = 0;
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(SND_ambplay(127), 0);
  SND_ambsetlevel(500);
  // Each starts at the opposite end of the range, so the first swell counted replaces both.
  int top = 0, bottom = 511;
  for (int t = 0; t < 400; t++) {
    SND_tick();
    SndAmbState s = SND_ambstate();
    EXPECT_EQ(s.intensity, s.swell);
    // The first climb from 0 takes about 100 ticks and would pull bottom below the low band, so it
    // is left out.
    if (t > 120) {
      top = std::max(top, s.swell);
      bottom = std::min(bottom, s.swell);
    }
  }
  EXPECT_EQ(top, 300) << "rises to the high band";
  EXPECT_EQ(bottom, 100) << "falls to the low band";
}

TEST_F(Ambience, EventsPushTheSwellUpToTheirPeak)
{
  spec.share = 0;
  // Event 1 starts sample 2, raises the swell by 150 with a peak of 250, and moves at 10 a tick in
  // 16.16 fixed point. Event 2 has no sample and a peak of 50, below the swell of 57 at which it
  // is fired.
  spec.event[1] = AmbEventSpec{true, 2, 150, 250, 10 * 65536, 65536 * 20 / 33 + 1};
  spec.event[2] = AmbEventSpec{true, -1, 100, 50, 65536, 65536};
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(SND_ambplay(100), 0);
  ticks(20); // rising from 0 toward 300 at 3 a tick
  // The first tick does not move the swell, so 20 ticks make 19 * 3 = 57.
  int p = SND_ambstate().swell;
  EXPECT_EQ(p, 57);
  // A peak below the swell changes nothing.
  EXPECT_EQ(SND_ambevent(2), 0);
  EXPECT_EQ(SND_ambstate().swellstate, 2);
  int before = 0;
  for (int i = 0; i < SND_voicecount(); i++) before += SND_voice(i)->state == 1;
  EXPECT_EQ(SND_ambevent(1), 0);
  int after = 0;
  for (int i = 0; i < SND_voicecount(); i++) after += SND_voice(i)->state == 1;
  EXPECT_EQ(after, before + 1) << "its one-shot sample";
  EXPECT_EQ(SND_ambstate().swellstate, 0);
  // 150 at 10 a tick takes exactly 15 ticks. 57 + 150 = 207 stays under the peak of 250, so the
  // rise amount is the limit here.
  ticks(15);
  EXPECT_EQ(SND_ambstate().swell, 57 + 150) << "raised by its rise amount at 10 a tick";
  EXPECT_EQ(SND_ambstate().swellstate, 1) << "then decays";
  ticks(20);
  EXPECT_NEAR(SND_ambstate().swell, 100, 1) << "to the low band in its decay time";
  EXPECT_EQ(SND_ambevent(3), SND_ERR_BADHANDLE) << "not valid";
  EXPECT_EQ(SND_ambevent(16), SND_ERR_BADHANDLE);
  // Event 1 is valid, so after the stop the error is about the state and not the handle.
  SND_ambstop();
  EXPECT_EQ(SND_ambevent(1), SND_ERR_STATE);
}

TEST_F(Ambience, FadeOutSilencesFadeInRestarts)
{
  spec.share = 100;
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(SND_ambplay(100), 0);
  SND_ambsetlevel(200);
  ticks(60);
  // Intensity 200 reads 200 / 4 = 50 from the curve, and 50 * 100 / 128 rounds down to 39.
  int want0 = (50 * 100 * 65536) >> 23;
  EXPECT_EQ(layervolume(0), want0);
  ASSERT_EQ(SND_ambfadeout(10), 0);
  ticks(9);
  EXPECT_EQ(SND_ambstate().state, SND_AMB_FADING);
  EXPECT_LT(layervolume(0), want0);
  // Taken before the tenth and last tick of the fade, to show afterwards that this handle no
  // longer leads to a voice.
  int32_t v0 = SND_ambstate().voice[0];
  SND_tick();
  EXPECT_EQ(SND_ambstate().state, SND_AMB_SILENCED);
  EXPECT_LT(SND_voiceindex(v0), 0) << "layers halted";
  ticks(20);
  EXPECT_EQ(SND_ambfadein(1), 0);
  EXPECT_EQ(SND_ambstate().state, SND_AMB_RUNNING);
  SND_tick();
  EXPECT_EQ(SND_ambstate().volume, 100);
  EXPECT_EQ(layervolume(0), want0) << "back at the curve's value for the intensity";
  EXPECT_EQ(layervolume(1), ((127 - 50) * 100 * 65536) >> 23);
  // Volume set while silenced waits for the fade-in.
  ASSERT_EQ(SND_ambfadeout(1), 0);
  SND_tick();
  SND_ambsetvolume(60);
  // The volume in the state is the one in force and stays 0; the 60 is kept as the target that the
  // next fade-in reaches.
  EXPECT_EQ(SND_ambstate().volume, 0);
  SND_ambfadein(3);
  ticks(3);
  EXPECT_EQ(SND_ambstate().volume, 60);
}

TEST_F(Ambience, NoLayersStillSwellsAndStatesAreChecked)
{
  for (int &l : spec.layer) l = -1;
  spec.share = 0;
  EXPECT_EQ(SND_ambplay(100), SND_ERR_STATE) << "not set up";
  EXPECT_EQ(SND_ambstop(), SND_ERR_STATE);
  ASSERT_EQ(setup(), 0);
  EXPECT_EQ(SND_ambstop(), SND_ERR_STATE) << "only set up";
  ASSERT_EQ(SND_ambplay(100), 0);
  EXPECT_EQ(SND_ambstate().layers, 0);
  ticks(30);
  // 30 ticks give 29 steps of 3.
  EXPECT_EQ(SND_ambstate().swell, 87) << "3 a tick from the second tick";
  EXPECT_EQ(SND_ambstop(), 0);
  EXPECT_EQ(SND_ambstate().state, SND_AMB_SETUP);
}

TEST_F(Ambience, DescriptionsOutsideTheirFileAreRefused)
{
  // Each case spoils a fresh copy of a good description in one place, so a refusal can only come
  // from that change.
  struct Case {
    const char *name;
    void (*spoil)(std::vector<uint8_t> &d);
  } cases[] = {
      {"cut header", [](std::vector<uint8_t> &d) { d.resize(300); }},
      {"cut curve", [](std::vector<uint8_t> &d) { d.resize(d.size() - 1); }},
      {"curve before the file", [](std::vector<uint8_t> &d) { d[SND_AMB_VOLCURVES + 3] = 0xFF; }},
      {"bend curve past the end", [](std::vector<uint8_t> &d) { d[SND_AMB_BENDCURVES + 4 + 1] = 0x40; }},
      {"share 200", [](std::vector<uint8_t> &d) { d[SND_AMB_SHARE] = 200; }},
  };
  std::vector<uint8_t> good = AMB_write(spec);
  const char *why = nullptr;
  EXPECT_EQ(SND_ambcheck(good.data(), good.size(), &why), 0);
  for (auto &c : cases) {
    std::vector<uint8_t> d = good;
    c.spoil(d);
    EXPECT_EQ(SND_ambcheck(d.data(), d.size(), &why), -1) << c.name;
    EXPECT_NE(why, nullptr) << c.name;
    // Setup has to refuse by itself whatever the check refuses, and leave the player closed.
    EXPECT_EQ(SND_ambsetup(slot, d.data(), d.size()), SND_ERR_BADHANDLE) << c.name;
    EXPECT_EQ(SND_ambstate().state, SND_AMB_CLOSED) << c.name;
  }
  // An unused layer's curves are never read.
  AmbSpec one = spec;
  one.layer[1] = -1;
  std::vector<uint8_t> d = AMB_write(one);
  EXPECT_EQ(SND_ambcheck(d.data(), d.size(), &why), 0);
}

} // namespace
