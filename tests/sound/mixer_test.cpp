// The software mixer, measured rather than byte-compared where the path is
// not exact: resampled frequency, conversion, ramps, stops, interleaving.
#include "tests/sound/snd_fixture.h"

#include "mosk/sound/snd_src.h"

using namespace sndtest;

namespace {

// Raw little-endian sample data is played on mixer voices picked by number, with no bank or handle
// in between, and the output is measured. block() returns one plane per speaker and lets a test
// choose the exact block length, on which gain ramps depend; the fixture's mix() returns
// interleaved frames. Both wrap the mixing in SND_enter and SND_leave. Tests that start voices
// need a running Library first, while the conversion test works on plain arrays.
std::vector<uint8_t> le16(const std::vector<int16_t> &x)
{
  std::vector<uint8_t> b;
  for (int16_t v : x) {
    // Going through uint16_t keeps the two's complement bits of negative samples: -2 is 0xFFFE and
    // is stored as FE, FF.
    b.push_back(uint8_t(uint16_t(v) & 0xFF));
    b.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return b;
}

// Gains by speaker number: the first two entries put speakers 0 and 1 at full level.
const float kBoth[4] = {1.0f, 1.0f, 0.0f, 0.0f};

// Mixes one block of n frames into two planes (speaker 0, speaker 1).
void block(int n, std::vector<int16_t> &p0, std::vector<int16_t> &p1)
{
  // Both vectors get their size before d takes their addresses, since assign can move the storage.
  p0.assign(size_t(n), 0);
  p1.assign(size_t(n), 0);
  int16_t *d[2] = {p0.data(), p1.data()};
  SND_enter();
  SND_mixblock(n, d);
  SND_leave();
}

} // namespace

TEST(SndMix, ConversionRoundsToNearestEvenAndSaturates)
{
  struct Case {
    float in;
    int16_t out;
  } cases[] = {{40000.0f, 32767}, {-40000.0f, -32768}, {2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {32767.4f, 32767},
               {-32768.0f, -32768}, {0.49f, 0}, {1000000.0f, 32767}, {-1000000.0f, -32768}};
  float in[4];
  int16_t out[4];
  for (auto &c : cases) {
    for (float &v : in) v = c.in;
    SND_convertblock(4, in, out, 1);
    EXPECT_EQ(out[0], c.out) << c.in;
  }
}

TEST(SndMix, ResampledSineHasTheExpectedFrequency)
{
  // A looped 441 Hz sine (50 samples a period) played at half and 1.5 speed.
  std::vector<uint8_t> data = le16(sine(5000, 441, 22050, 12000));
  for (int quality : {0, 60}) {
    Library lib(HOST_AUDIO_VIRTUAL, 22050, 24, nullptr, quality);
    // Steps are 16.16 fixed point, with 0x10000 as normal speed: 0x8000 is 0.5 and 0x18000 is 1.5.
    for (int32_t step : {0x8000, 0x18000}) {
      // The loop of 5000 samples holds exactly 100 periods, so its wrap adds no stray sign change
      // to the count.
      SND_mixvoicestart(0, 8, SND_MODE_MEMORY, data.data(), nullptr, 5000, 0, 4999, 1.0f, kBoth, 4096);
      SND_mixsetstep(0, step);
      mix(256); // past the start
      std::vector<int16_t> l = channel(mix(22016), 0);
      // A sine changes sign twice a period: at half speed 2 * 441 * 0.5 / 22050 = 0.02 changes per
      // sample, at 1.5 speed 0.06.
      double expect = 2.0 * 441.0 * (step / 65536.0) / 22050.0;
      EXPECT_NEAR(crossings(l), expect, expect * 0.01) << "quality " << quality << " step " << step;
      // A stopped voice still fades out in the next block, so some frames are mixed before voice 0
      // is started again; the old tail would otherwise run into the next measurement.
      SND_mixvoicestop(0);
      mix(256);
    }
  }
}

TEST(SndMix, GainChangeRampsToTheExactTarget)
{
  Library lib;
  std::vector<uint8_t> dc = le16(std::vector<int16_t>(256, 10000));
  SND_mixvoicestart(0, 8, SND_MODE_MEMORY, dc.data(), nullptr, 256, 0, 255, 1.0f, kBoth, 4096);
  std::vector<int16_t> p0, p1;
  block(16, p0, p1);
  EXPECT_EQ(p0[15], 10000);
  const float half[4] = {0.5f, 0.5f, 0, 0};
  SND_mixsetgain(0, 1.0f, half);
  // The ramp spans the whole block, whatever its length: 10000 to 5000 in 10 frames is 500 a
  // frame, from 9500 at frame 0 to 5000 at frame 9.
  block(10, p0, p1);
  for (int j = 0; j < 10; j++) EXPECT_NEAR(p0[size_t(j)], 10000 - 500 * (j + 1), 1) << j;
  EXPECT_EQ(p0[9], 5000) << "exact at the end of the ramp";
  block(16, p0, p1);
  for (int16_t v : p0) EXPECT_EQ(v, 5000);
  EXPECT_EQ(SND_mixvoice(0)->sgain[0], 0.5f);
}

TEST(SndMix, StopFadesOver32FramesOfTheNextBlock)
{
  Library lib;
  std::vector<uint8_t> dc = le16(std::vector<int16_t>(256, 10000));
  SND_mixvoicestart(0, 8, SND_MODE_MEMORY, dc.data(), nullptr, 256, 0, 255, 1.0f, kBoth, 4096);
  std::vector<int16_t> p0, p1;
  block(64, p0, p1);
  SND_enter();
  SND_mixvoicestop(0);
  SND_leave();
  // The voice counts as inactive at once, though its fade has yet to be mixed. The next block
  // carries it in frames 0 to 31, and frame 31 is already 0.
  EXPECT_FALSE(SND_mixvoice(0)->active);
  block(64, p0, p1);
  EXPECT_GT(p0[0], 9000);
  EXPECT_GT(p0[15], p0[16]);
  EXPECT_EQ(p0[31], 0);
  for (int j = 32; j < 64; j++) EXPECT_EQ(p0[size_t(j)], 0);
}

TEST(SndMix, SpeakerOneIsTheFirstSampleOfAFrame)
{
  Library lib;
  std::vector<uint8_t> dc = le16(std::vector<int16_t>(256, 8000));
  // Only speaker 1 is fed, and it must come out as st[0], the left sample of the frame.
  const float left[4] = {0.0f, 1.0f, 0, 0};
  SND_mixvoicestart(0, 8, SND_MODE_MEMORY, dc.data(), nullptr, 256, 0, 255, 1.0f, left, 4096);
  std::vector<int16_t> st = mix(32);
  EXPECT_EQ(st[0], 8000);
  EXPECT_EQ(st[1], 0);
}

TEST(SndMix, StepLimitSilentChainAndEndedSource)
{
  Library lib;
  std::vector<uint8_t> dc = le16(std::vector<int16_t>(100, 1000));
  SND_mixvoicestart(0, 8, SND_MODE_MEMORY, dc.data(), nullptr, 100, -1, -1, 1.0f, kBoth, 4096);
  // Nine times normal speed, to be held at the limit of eight, 0x80000.
  SND_mixsetstep(0, 0x90000);
  EXPECT_EQ(SND_resamplerstep(SND_mixvoice(0)->resampler), 0x80000);
  // Back to normal speed, so that the 100 samples run out well inside the first 256 frames.
  SND_mixsetstep(0, 0x10000);
  // Codec 4 has no source for a sound in memory: silent, and still active.
  SND_mixvoicestart(1, 4, SND_MODE_MEMORY, dc.data(), nullptr, 100, -1, -1, 1.0f, kBoth, 4096);
  mix(256);
  EXPECT_TRUE(SND_mixvoice(1)->active);
  // The one-shot of 100 samples ended on its next pull and was freed.
  mix(256);
  EXPECT_FALSE(SND_mixvoice(0)->active);
}
