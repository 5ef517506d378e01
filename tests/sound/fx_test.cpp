// Voice filters, time-stretch and the software reverb.
#include "tests/sound/snd_fixture.h"

#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_fx.h"
#include "mosk/sound/snd_src.h"
#include "mosk/sound/snd_voice.h"

using namespace sndtest;

namespace {

// Gives the low byte first whatever the host's order: -2 becomes 0xFE, 0xFF.
std::vector<uint8_t> le16(const std::vector<int16_t> &x)
{
  std::vector<uint8_t> b;
  for (int16_t v : x) {
    b.push_back(uint8_t(uint16_t(v) & 0xFF));
    b.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return b;
}

// Builds a six-byte head, with the covered length low byte first, and then one splice offset for
// each segment of 2 * half samples and one more. 50 and 1000 give 1000 / 100 + 1 = 11 offsets.
// half must not be 0 and must fit in a byte.
std::vector<uint8_t> stretchdata(int half, uint32_t covered, uint8_t offset)
{
  std::vector<uint8_t> d = {0, uint8_t(half), uint8_t(covered), uint8_t(covered >> 8), uint8_t(covered >> 16),
                            uint8_t(covered >> 24)};
  d.insert(d.end(), covered / uint32_t(2 * half) + 1, offset);
  return d;
}

const float kBoth[4] = {1.0f, 1.0f, 0, 0};

} // namespace

TEST(SndFx, ReverbTapsAndItsIdleEnd)
{
  Library lib;
  SND_setfxbus(0, 127, 30, reinterpret_cast<const void *>(-1), -1);
  int d[8];
  ASSERT_EQ(SND_reverbdelays(d, 8), 4);
  EXPECT_EQ(std::vector<int>(d, d + 4), (std::vector<int>{2207, 1543, 1087, 751}));
  // An impulse sent to the bus: the reverb rings on, then stops 2000
  // blocks after the last send.
  std::vector<int16_t> click(64, 0);
  click[0] = 20000;
  std::vector<uint8_t> data = le16(click);
  SND_enter();
  SND_mixvoicestart(0, 8, SND_MODE_MEMORY, data.data(), nullptr, 64, -1, -1, 1.0f, kBoth, 4096);
  SND_mixsetsend(0, 1.0f);
  SND_leave();
  // The click's 64 samples pass in this block, which is dropped. The 4,096 frames after it reach
  // past the longest delay, 2207, so what is measured is the reverb alone.
  mix(256);
  double tail = energy(mix(4096));
  EXPECT_GT(tail, 1e6) << "the reverb's tail sounds after the click";
  int16_t plane0[256], plane1[256];
  // SND_mixblock writes each channel to its own plane and is called here directly, between
  // SND_enter and SND_leave.
  int16_t *pl[2] = {plane0, plane1};
  SND_enter();
  while (SND_reverbidle() < 1999) SND_mixblock(256, pl);
  SND_leave();
  EXPECT_EQ(SND_reverbidle(), 1999);
  SND_setfxbus(0, 0, 0, reinterpret_cast<const void *>(-1), -1);
  EXPECT_EQ(SND_reverbdelays(d, 8), 0) << "type 0 frees the reverb";
}

TEST(SndFx, ReverbIdleCounterStopsAt2000)
{
  Library lib;
  SND_setfxbus(0, 127, 30, reinterpret_cast<const void *>(-1), -1);
  // Exactly one block long, so the first mix holds the only send.
  std::vector<uint8_t> data = le16(sine(256, 441, 22050, 10000));
  SND_enter();
  SND_mixvoicestart(0, 8, SND_MODE_MEMORY, data.data(), nullptr, 256, -1, -1, 1.0f, kBoth, 4096);
  SND_mixsetsend(0, 1.0f);
  SND_leave();
  mix(256);
  int16_t a[256], b[256];
  int16_t *pl[2] = {a, b};
  SND_enter();
  // The block of the last send counts as the first.
  for (int i = 0; i < 1998; i++) SND_mixblock(256, pl);
  EXPECT_EQ(SND_reverbidle(), 1999) << "still running";
  SND_mixblock(256, pl);
  EXPECT_EQ(SND_reverbidle(), 2000);
  SND_mixblock(256, pl);
  SND_leave();
  // Each call overwrites the planes, so a holds just the block mixed after the counter reached
  // 2,000, and that one must be exact silence.
  for (int i = 0; i < 256; i++) ASSERT_EQ(a[i], 0);
}

TEST(SndFx, HighPassGlidesAndLowPassStage)
{
  Library lib;
  std::vector<uint8_t> data = le16(sine(4096, 441, 22050, 10000));
  SND_enter();
  // Looped over the whole buffer, because the four short mixes and the long one take 4,160 frames,
  // more than the 4,096 in the data.
  SND_mixvoicestart(0, 8, SND_MODE_MEMORY, data.data(), nullptr, 4096, 0, 4095, 1.0f, kBoth, 4096);
  SND_mixsethighpass(0, 0.3f * 22050);
  SND_leave();
  SndStage *hp = SND_mixvoice(0)->highpass;
  ASSERT_NE(hp, nullptr);
  // The cutoff is kept as a fraction of the sample rate, 6615 / 22050 = 0.3. It moves by 0.1 with
  // each mix and then holds.
  float want[] = {0.1f, 0.2f, 0.3f, 0.3f};
  for (float w : want) {
    mix(16);
    EXPECT_NEAR(SND_highpasscutoff(hp), w, 1e-6) << w;
  }
  // A 441 Hz tone through a 6,615 Hz high-pass is almost gone.
  double e = energy(channel(mix(4096), 0));
  // A full sine of amplitude 10000 has the energy n * 10000^2 / 2, and the bound is one hundredth
  // of that.
  EXPECT_LT(e, 4096 * 10000.0 * 10000.0 / 2 * 0.01);
  // A cutoff of 0 takes the stage off the voice at once, without a glide, so hp is not used after
  // this.
  SND_mixsethighpass(0, 0);
  EXPECT_EQ(SND_mixvoice(0)->highpass, nullptr);

  // Through the voices: 65535 Hz has no low-pass stage, 2,000 Hz has one.
  std::vector<uint8_t> b = bank({pcm16(sine(4000, 441, 22050, 8000), 1, 0, 3999)});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  int h = SND_playsample(slot, 0, &p);
  EXPECT_EQ(SND_mixvoice(SND_voiceindex(h))->lowpass, nullptr);
  p.lowpass = 2000;
  h = SND_playsample(slot, 0, &p);
  EXPECT_NE(SND_mixvoice(SND_voiceindex(h))->lowpass, nullptr);
}

TEST(SndFx, TimeStretchLengthensAndCopies)
{
  Library lib;
  // Each sample's value is its own position, so an output value tells which input sample it came
  // from.
  std::vector<int16_t> ramp(4000);
  for (int i = 0; i < 4000; i++) ramp[size_t(i)] = int16_t(i);
  std::vector<uint8_t> pcm = le16(ramp);
  // Both pointers are passed 16 floats in, which leaves room in front of them; the results are
  // therefore read from out + 16.
  static float scratch[4096 + 16], out[4096 + 16];
  // Factor 1.5 with L = 100 and splice offsets 0 (k = 50): lengthened.
  std::vector<uint8_t> sd = stretchdata(50, 1000, 0);
  SndStage *chain = nullptr;
  SndSrcParams sp{0, pcm.data(), 4000, -1, -1};
  SND_stageinsert(&chain, SND_pcm16oneshot, &sp, SND_ORDER_SOURCE);
  SndStretchParams tp{-1, sd.data()};
  SndStage *st = SND_stageinsert(&chain, SND_stretchstage, &tp, SND_ORDER_STRETCH);
  // 4096 stands for factor 1, so 6144 is 1.5: a segment of 100 samples becomes 150. That comes out
  // whole, and no error is carried to the next segment.
  SND_setstretch(st, 6144);
  ASSERT_EQ(SND_pull(chain, 150, scratch + 16, out + 16), 150);
  EXPECT_EQ(SND_stretcherror(st), 0.0f);
  // The first k samples of a lengthened segment are copied as they are; the splice comes after
  // them.
  for (int i = 0; i < 50; i++) ASSERT_EQ(out[16 + i], float(i)) << i;
  // 100 input samples gave 150: the next segment starts at input 100.
  ASSERT_EQ(SND_pull(chain, 150, scratch + 16, out + 16), 150);
  EXPECT_EQ(out[16], 100.0f);
  EXPECT_EQ(SND_stretcherror(st), 0.0f);

  // Factor 1.0 copies every segment: output equals input.
  SndStage *chain2 = nullptr;
  SND_stageinsert(&chain2, SND_pcm16oneshot, &sp, SND_ORDER_SOURCE);
  SndStage *st2 = SND_stageinsert(&chain2, SND_stretchstage, &tp, SND_ORDER_STRETCH);
  SND_setstretch(st2, 4096);
  std::vector<float> got;
  // 2,560 samples are drawn from 4,000, so the source cannot run out. The pulls of 256 also do not
  // line up with the segments of 100, which tests the carry between calls.
  for (int k = 0; k < 10; k++) {
    ASSERT_EQ(SND_pull(chain2, 256, scratch + 16, out + 16), 256);
    got.insert(got.end(), out + 16, out + 16 + 256);
  }
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], float(i)) << i;
  EXPECT_EQ(SND_stretcherror(st2), 0.0f);
}

TEST(SndFx, StretchedNoteFromABankPlaysLonger)
{
  Library lib;
  BankSample s = pcm16(sine(2000, 441, 22050, 8000));
  s.stretch = stretchdata(50, 2000, 0);
  std::vector<uint8_t> b = bank({s});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8) << SND_bankerror();
  // Counts the blocks until the voice goes inactive, the ending one included. The index is taken
  // while the handle is fresh, and the limit of 100 keeps a voice that does not end from hanging
  // the test.
  auto blocks = [&](int value) {
    SndVoiceParams p;
    SND_initvoiceparams(&p);
    p.stretch = uint16_t(value);
    int h = SND_playsample(slot, 0, &p);
    int v = SND_voiceindex(h);
    int n = 0;
    while (SND_mixvoice(v)->active && n < 100) {
      mix(256);
      n++;
    }
    return n;
  };
  int plain = blocks(4096), longer = blocks(6144);
  // 2000 / 256 is 7.8, so the eighth block is filled only in part.
  EXPECT_EQ(plain, 9) << "2,000 samples fill 8 blocks; the 9th pull ends the voice";
  // Lengthened segments: about 1.45 times the input (2,900 frames).
  EXPECT_GE(longer, 12) << longer;
  // 2900 / 256 is 11.3: twelve blocks hold the sound and the thirteenth pull ends the voice. The
  // lower bound leaves room for a slightly shorter result.
  EXPECT_LE(longer, 13) << longer;
}
