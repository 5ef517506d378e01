// ctest-cost: 40
// Sample sources and the builder's ADPCM encoder round trip.
#include "tests/sound/snd_fixture.h"

#include <cstdio>
#include <random>

#include "mosk/sound/snd_src.h"
#include "tools/sndbuild/adpcm_encode.h"

using namespace sndtest;

namespace {

// The cast to uint16_t before the shift keeps a negative sample's bit pattern: -2 is 0xFFFE and
// becomes the bytes FE FF.
std::vector<uint8_t> le16(const std::vector<int16_t> &x)
{
  std::vector<uint8_t> b;
  for (int16_t v : x) {
    b.push_back(uint8_t(uint16_t(v) & 0xFF));
    b.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return b;
}

// Counts from 1, so no sample is zero and a zero in the output can only be silence.
std::vector<int16_t> ramp(int n)
{
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) v[size_t(i)] = int16_t(i + 1);
  return v;
}

// n may be at most 8192. Both buffers are static and reused by each call, so the samples are
// copied out before the next pull overwrites them.
std::vector<float> pull(SndStage *s, int n, int *result = nullptr)
{
  static float scratch[8192 + 16], out[8192 + 16];
  int r = SND_pull(s, n, scratch + 16, out + 16);
  if (result) *result = r;
  return std::vector<float>(out + 16, out + 16 + n);
}

// Covers from up to but not including to, where to = 0 means the end of x. A constant 1000 that is
// off by 10 throughout gives 1,000,000 / 100, or 40 dB. The 1e-9 keeps an exact match from
// dividing by zero.
double snr(const std::vector<int16_t> &x, const std::vector<float> &y, size_t from = 0, size_t to = 0)
{
  if (to == 0) to = x.size();
  double s = 0, e = 0;
  for (size_t i = from; i < to; i++) {
    s += double(x[i]) * x[i];
    e += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
  }
  return 10.0 * std::log10(s / (e > 0 ? e : 1e-9));
}

} // namespace

TEST(SndSource, PcmOneShotAndLoop)
{
  Library lib;
  std::vector<uint8_t> d = le16(ramp(100));
  SndSrcParams p{0, d.data(), 100, -1, -1};
  SndStage *s = SND_pcm16oneshot(&p);
  int r;
  std::vector<float> o = pull(s, 256, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(o[0], 1.0f);
  EXPECT_EQ(o[99], 100.0f);
  for (int i = 100; i < 256; i++) ASSERT_EQ(o[size_t(i)], 0.0f);
  pull(s, 256, &r);
  EXPECT_EQ(r, -1);
  SND_memfree(s);

  SndSrcParams lp{0, d.data(), 100, 10, 19};
  s = SND_pcm16loop(&lp);
  o = pull(s, 45);
  for (int i = 0; i < 45; i++) {
    // Both loop bounds are inclusive, so 10 to 19 is ten samples: i = 20 goes back to sample 10, i
    // = 29 reaches 19 and i = 30 is 10 again.
    int want = i < 20 ? i : 10 + (i - 20) % 10;
    ASSERT_EQ(o[size_t(i)], float(want + 1)) << i;
  }
  SND_memfree(s);
}

TEST(SndSource, AdpcmDecoderRowsFiltersAndLeftovers)
{
  Library lib;
  uint8_t blk[15] = {0x0C, 0x78};
  float s1 = 0, s2 = 0, out[28];
  SND_adpcmblock(blk, &s1, &s2, out);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(out[1], -8.0f);
  // A filter above 3 reads as filter 0.
  uint8_t bad[15] = {0x7C, 0x78};
  // The history starts away from zero because a filter that used it would then change the output;
  // with zero history this block could not tell the filters apart.
  float t1 = 500, t2 = -300, u1 = 500, u2 = -300, a[28], b[28];
  SND_adpcmblock(bad, &t1, &t2, a);
  blk[0] = 0x0C;
  SND_adpcmblock(blk, &u1, &u2, b);
  EXPECT_EQ(std::vector<float>(a, a + 28), std::vector<float>(b, b + 28));

  std::vector<uint8_t> enc = ADPCM_encode(sine(280, 300, 22050, 9000));
  SndSrcParams p{0, enc.data(), 280, -1, -1};
  SndStage *s = SND_adpcmoneshot(&p);
  // A block gives 28 samples, so 30 need two of them, and 56 - 30 leaves 26.
  pull(s, 30);
  EXPECT_EQ(SND_srcleftovers(s), 26) << "two blocks decoded, 26 kept";
  SND_memfree(s);
}

TEST(SndSource, AdpcmLoopStartInsideABlockRepeatsExactly)
{
  Library lib;
  std::mt19937 rng(5);
  std::vector<int16_t> x(200);
  for (auto &v : x) v = int16_t(int(rng() % 20000) - 10000);
  std::vector<uint8_t> enc = ADPCM_encode(x);
  // Sample 40 lies 12 samples into the second block (28 to 55), so a jump back has to bring back
  // the predictor history of that point as well as the position.
  const int ls = 40, le = 150, len = le - ls + 1;
  SndSrcParams p{0, enc.data(), 200, ls, le};
  SndStage *s = SND_adpcmloop(&p);
  std::vector<float> o;
  for (int k = 0; k < 10; k++) {
    std::vector<float> part = pull(s, 97);
    o.insert(o.end(), part.begin(), part.end());
  }
  std::vector<float> first(o.begin() + ls, o.begin() + le + 1);
  // The ten pulls give 970 samples, enough for seven repeats of 111 after the first 151. Since 97
  // divides neither 28 nor 111, the jumps fall at varying places within a pull.
  for (size_t pass = 1; size_t(le + 1) + pass * len <= o.size(); pass++) {
    std::vector<float> again(o.begin() + std::ptrdiff_t(le + 1 + (pass - 1) * len),
                             o.begin() + std::ptrdiff_t(le + 1 + pass * len));
    ASSERT_EQ(again, first) << "pass " << pass;
  }
  SND_memfree(s);
}

TEST(SndEncoder, RoundTripSignalToNoise)
{
  const int n = 22050 * 2;
  std::mt19937 rng(11);
  std::normal_distribution<double> g(0, 1);
  // Speech-like: a 120 Hz glottal buzz through two formants, in syllables.
  std::vector<int16_t> speech(n), tone = sine(n, 1000, 22050, 14000), noise(n);
  double f1 = 0, f1v = 0, f2 = 0, f2v = 0;
  for (int i = 0; i < n; i++) {
    double t = i / 22050.0;
    double buzz = std::fmod(t * (120 + 15 * std::sin(2 * 3.14159 * 0.7 * t)), 1.0) < 0.1 ? 1.0 : 0.0;
    double syll = std::max(0.0, std::sin(2 * 3.14159 * 3.5 * t));
    // Two resonators (about 700 Hz and 1,200 Hz).
    double in = buzz * syll * 3000 + g(rng) * 30;
    // Each resonator is a velocity and a position: the first factor pulls towards the input, the
    // second damps, and the position moves by the velocity just updated.
    f1v += (in - f1) * 0.04 - f1v * 0.02;
    f1 += f1v * 2.0;
    f2v += (in - f2) * 0.11 - f2v * 0.03;
    f2 += f2v * 2.0;
    speech[size_t(i)] = int16_t(std::clamp(f1 + 0.6 * f2, -30000.0, 30000.0));
    noise[size_t(i)] = int16_t(std::clamp(g(rng) * 6000, -32000.0, 32000.0));
  }
  struct Case {
    const char *name;
    std::vector<int16_t> *x;
    // The lowest accepted ratio in dB. White noise gets a lower floor because a predictor cannot
    // foresee it.
    double min;
  } cases[] = {{"speech-like", &speech, 25}, {"tone", &tone, 25}, {"white noise", &noise, 12}};
  for (auto &c : cases) {
    std::vector<uint8_t> enc = ADPCM_encode(*c.x);
    double db = snr(*c.x, ADPCM_decode(enc, c.x->size()));
    std::printf("ADPCM round trip, %s: %.1f dB\n", c.name, db);
    EXPECT_GE(db, c.min) << c.name;
  }
}

TEST(SndEncoder, TenMinuteToneDoesNotDrift)
{
  const int rate = 22050, n = rate * 600;
  std::vector<int16_t> x = sine(n, 441, rate, 12000);
  std::vector<float> y = ADPCM_decode(ADPCM_encode(x), x.size());
  // Both windows are ten seconds, or 4,410 whole cycles of 50 samples, so a gap between the two
  // ratios means that error has built up along the way.
  double first = snr(x, y, 0, size_t(rate) * 10), last = snr(x, y, size_t(n - rate * 10), size_t(n));
  std::printf("ADPCM ten-minute tone: first 10 s %.1f dB, last 10 s %.1f dB\n", first, last);
  EXPECT_GE(last, 25.0);
  EXPECT_NEAR(last, first, 1.0);
}
