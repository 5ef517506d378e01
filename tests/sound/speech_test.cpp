// Speech codings: the linear-prediction decoder and encoder, the lattice and
// its inverse, the 432-sample coding's prefix codes, grid interpolation and
// sizes, the one-shot source, speech blocks of a stream, and capture a frame
// at a time from the fake device.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/host_capture.h"
#include "mosk/sound/snd_speech.h"
#include "mosk/sound/snd_stream.h"
#include "tests/sound/snd_fixture.h"

using namespace sndtest;

namespace {

std::vector<uint8_t> lpcframe(int pitch256, int gain, std::initializer_list<int> k = {})
{
  std::vector<uint8_t> f(13, 0);
  f[0] = uint8_t(pitch256);
  f[1] = uint8_t(pitch256 >> 8);
  f[2] = uint8_t(gain);
  int i = 3;
  for (int v : k) f[size_t(i++)] = uint8_t(int8_t(v));
  return f;
}

TEST(SpeechLpc, ZerosPulsesAndShapedNoise)
{
  SndLpcState s;
  float out[160];
  SND_lpcinit(&s);
  SND_lpcdecode(lpcframe(0, 0).data(), out, &s);
  for (float v : out) EXPECT_EQ(v, 0.0f);

  // Pitch 80 with a flat lattice: a pulse every 80 samples.
  SND_lpcinit(&s);
  SND_lpcdecode(lpcframe(80 * 256, 128).data(), out, &s);
  std::vector<int> at;
  for (int n = 0; n < 160; n++)
    if (out[n] != 0.0f) at.push_back(n);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[1] - at[0], 80);
  EXPECT_NEAR(out[at[0]], 0.5 / std::sqrt(240.0 / 80) * 32767, 1);

  // Pitch 0: noise, shaped by the lattice (k1 = -0.9 is a low-pass here).
  auto rate = [&](int k1) {
    SND_lpcinit(&s);
    std::vector<int16_t> x;
    for (int f = 0; f < 20; f++) {
      SND_lpcdecode(lpcframe(0, 100, {k1}).data(), out, &s);
      for (float v : out) x.push_back(int16_t(v));
    }
    // Crossings of the mean (the noise is one-signed).
    double mean = 0;
    for (int16_t v : x) mean += v;
    mean /= double(x.size());
    std::vector<int16_t> c;
    for (int16_t v : x) c.push_back(int16_t(v - mean));
    return std::make_pair(crossings(c), energy(c));
  };
  auto white = rate(0), low = rate(-115);
  EXPECT_GT(white.second, 0);
  EXPECT_GT(white.first, 0.4);
  EXPECT_LT(low.first, 0.25) << "shaped by the lattice";
}

TEST(SpeechLpc, InverseFilterUndoesTheSynthesis)
{
  // The decoder's lattice, run on a unit impulse, against the analysis
  // lattice: a signal through both comes back.
  float k[4] = {-0.8f, 0.5f, -0.3f, 0.2f};
  SndLpcState s;
  SND_lpcinit(&s);
  std::vector<float> x(160), y(160);
  for (int i = 0; i < 160; i++) x[size_t(i)] = float(std::sin(i * 0.3) * 0.1 + (i % 7 == 0 ? 0.05 : 0.0));
  // Synthesis by the same lattice the decoder runs.
  double b[4] = {};
  for (int n = 0; n < 160; n++) {
    double f = x[size_t(n)];
    for (int m = 3; m >= 0; m--) {
      f -= k[m] * b[m];
      if (m < 3) b[m + 1] = b[m] + k[m] * f;
    }
    b[0] = f;
    y[size_t(n)] = float(f);
  }
  SND_inversefilter(y.data(), 160, k, 4);
  for (int i = 0; i < 160; i++) EXPECT_NEAR(y[size_t(i)], x[size_t(i)], 1e-5) << i;
  // Levinson on a one-pole signal finds its pole with the decoder's sign.
  std::vector<float> ar(2000);
  float prev = 0;
  uint32_t seed = 1;
  for (auto &v : ar) {
    seed = seed * 1103515245u + 12345u;
    prev = 0.9f * prev + (float((seed >> 16) & 0x7FFF) / 32768.0f - 0.5f);
    v = prev;
  }
  float r[3], kk[2], res;
  SND_autocorrelate(ar.data(), 2000, 2, r);
  SND_levinson(r, 2, kk, &res);
  EXPECT_NEAR(kk[0], -0.9, 0.03);
  EXPECT_NEAR(kk[1], 0.0, 0.05);
  EXPECT_LT(res, r[0] * 0.3f);
}

TEST(SpeechLpc, EncoderFindsPitchAndVoicing)
{
  // A 100-sample pulse train (80 Hz at 8,000 Hz) through a resonance, then
  // white noise.
  std::vector<int16_t> voiced, noise;
  double y1 = 0, y2 = 0;
  for (int n = 0; n < 160 * 12; n++) {
    double e = n % 100 == 0 ? 6000.0 : 0.0;
    double y = e + 1.6 * y1 - 0.8 * y2;
    y2 = y1;
    y1 = y;
    voiced.push_back(int16_t(std::clamp(y, -32000.0, 32000.0)));
  }
  uint32_t seed = 7;
  for (int n = 0; n < 160 * 12; n++) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(int16_t(int((seed >> 16) & 0x7FFF) - 16384) / 4);
  }
  ASSERT_EQ(SND_lpcencodeopen(), 0);
  uint8_t f[13];
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 12; i++) {
    SND_lpcencode(voiced.data() + 160 * i, f);
    frames.emplace_back(f, f + 13);
  }
  for (int i = 4; i < 12; i++) {
    int p = frames[size_t(i)][0] | frames[size_t(i)][1] << 8;
    EXPECT_NEAR(p / 256.0, 100, 4) << "frame " << i;
    EXPECT_LT(int8_t(frames[size_t(i)][3]), -64) << "a strong low-pass first coefficient";
    EXPECT_GT(frames[size_t(i)][2], 0);
  }
  int unvoiced = 0;
  for (int i = 0; i < 12; i++) {
    SND_lpcencode(noise.data() + 160 * i, f);
    if (i >= 3) unvoiced += f[0] == 0 && f[1] == 0;
  }
  EXPECT_GE(unvoiced, 8) << "noise is unvoiced";
  SND_lpcencodeclose();
  // The voiced frames decode back to pulses 100 samples apart.
  SndLpcState s;
  SND_lpcinit(&s);
  float out[160];
  std::vector<int16_t> dec;
  for (auto &fr : frames) {
    SND_lpcdecode(fr.data(), out, &s);
    for (float v : out) dec.push_back(int16_t(v));
  }
  std::vector<float> tail(dec.begin() + 160 * 6, dec.end());
  float r[120];
  SND_autocorrelate(tail.data(), int(tail.size()), 119, r);
  int best = 60;
  for (int l = 60; l < 120; l++)
    if (r[l] > r[best]) best = l;
  EXPECT_NEAR(best, 100, 3);
}

// Bits least significant first.
struct Bits {
  std::vector<uint8_t> b;
  int n = 0;
  void put(uint32_t v, int bits)
  {
    for (int i = 0; i < bits; i++) bit((v >> i) & 1);
  }
  void code(const char *s)
  {
    for (; *s; s++) bit(*s == '1');
  }
  void bit(int x)
  {
    if (n % 8 == 0) b.push_back(0);
    if (x) b.back() |= uint8_t(1 << (n % 8));
    n++;
  }
};

// A header (threshold 32, gains 8.0 up by 1.04), a frame of zero
// coefficients, sub-frame 0 from code words, the others all zeros.
std::vector<uint8_t> spcsound(const char *first, int grid, bool header = true)
{
  Bits w;
  if (header) {
    w.put(0, 1);
    w.put(0, 4);
    w.put(0, 4);
    w.put(0, 6);
  }
  w.put(0, 6); // coefficient 1: table A 0 (0.0), voiced
  for (int i = 0; i < 3; i++) w.put(0, 6);
  for (int i = 0; i < 8; i++) w.put(16, 5); // table B 16 = table A 32 = 0.0
  for (int sf = 0; sf < 4; sf++) {
    w.put(0, 8);    // no long-term lag
    w.put(0, 4);
    w.put(0, 6);    // gain 8.0
    w.put(0, 1);    // grid offset 0
    w.put(sf == 0 ? unsigned(grid) : 1u, 1);
    if (sf == 0)
      w.code(first);
    else
      w.code("11111111"), w.put(63, 6); // zero run of 70: the whole sub-frame
  }
  return w.b;
}

TEST(SpeechSpc, PrefixCodesEscapesAndTheGrid)
{
  struct Case {
    const char *code;
    float first, second; // samples 0 and 2 at gain 8
  } cases[] = {
      {"11111110" "1110" "1" "1111111" "111111", 80, 0},  // escape +10, then a zero run (state 1)
      {"11111110" "1110" "0" "1111111" "111111", -80, 0}, // escape -10
      {"1101" "1100" "1111111" "000111", 16, -24},        // +2 (state 0), then -3 in state 1
      {"01" "10" "11111111" "111111", -8, 8},             // -1, +1, zero run
  };
  for (auto &c : cases) {
    std::vector<uint8_t> d = spcsound(c.code, 1);
    SndSpcState s;
    SND_spcheader(d.data(), d.size(), &s);
    EXPECT_EQ(s.threshold, 32);
    EXPECT_FLOAT_EQ(s.gain[1], 8.0f * 1.04f);
    float out[SND_SPC_FRAME];
    SND_spcframe(&s, out);
    EXPECT_FLOAT_EQ(out[0], c.first) << c.code;
    EXPECT_FLOAT_EQ(out[2], c.second) << c.code;
    EXPECT_FLOAT_EQ(out[1], 0.0f) << "off the grid";
    int nonzero = 0;
    for (int n = 4; n < SND_SPC_FRAME; n++) nonzero += out[n] != 0.0f;
    EXPECT_EQ(nonzero, 0) << c.code;
    EXPECT_EQ(s.overrun, 0) << c.code;
    EXPECT_EQ(SND_spcsize(d.data(), d.size(), SND_SPC_FRAME, true), int64_t(d.size())) << c.code;
  }
  // Grid flag 0: the gain is halved and the samples between interpolated.
  std::vector<uint8_t> d = spcsound("11111110" "1110" "1" "1111111" "111111", 0);
  SndSpcState s;
  SND_spcheader(d.data(), d.size(), &s);
  float out[SND_SPC_FRAME];
  SND_spcframe(&s, out);
  EXPECT_FLOAT_EQ(out[0], 40.0f);
  EXPECT_NEAR(out[1], 40.0f * 0.59738594f, 1e-3);
  EXPECT_NEAR(out[3], 40.0f * -0.11459156f, 1e-3);
  EXPECT_NEAR(out[5], 40.0f * 0.01803268f, 1e-3);
  // Cut by a byte, the sound's frames run past its bytes.
  EXPECT_EQ(SND_spcsize(d.data(), d.size() - 1, SND_SPC_FRAME, true), -1);
}

TEST(SpeechSpc, OneShotSourceEndsAfterItsCount)
{
  Library lib;
  ASSERT_EQ(lib.r, 0);
  std::vector<uint8_t> d = spcsound("11111110" "1110" "1" "1111111" "111111", 1);
  // A second frame lies outside these bytes: a bank holding them with a
  // count of 500 is refused before any source reads them.
  EXPECT_EQ(SND_spcsize(d.data(), d.size(), 500, true), -1);
  SndSrcParams p{0, d.data(), 432, 0, 0};
  SndStage *st = SND_spconeshot(&p);
  ASSERT_NE(st, nullptr);
  std::vector<float> out(256), scratch(256);
  EXPECT_EQ(SND_pull(st, 256, scratch.data(), out.data()), 256);
  EXPECT_FLOAT_EQ(out[0], 80.0f);
  EXPECT_EQ(SND_pull(st, 256, scratch.data(), out.data()), 256);
  EXPECT_EQ(out[432 - 256], 0.0f) << "past the count: zeros";
  EXPECT_EQ(SND_pull(st, 256, scratch.data(), out.data()), -1);
  SND_memfree(st);
}

TEST(SpeechSpc, SpeechBlocksOfAStream)
{
  struct Case {
    const char *what;
    int codec, channels;
    uint32_t count;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  std::vector<uint8_t> withheader = spcsound("01" "10" "11111111" "111111", 1);
  withheader.insert(withheader.begin(), 1);
  std::vector<uint8_t> cut(withheader.begin(), withheader.end() - 1);
  const Case cases[] = {
      {"LPC two frames", 64, 1, 320, std::vector<uint8_t>(26), true},
      {"LPC frame cut", 64, 1, 320, std::vector<uint8_t>(25), false},
      {"432 with its header", 4, 1, 432, withheader, true},
      {"432 frames past the chunk", 4, 1, 432, cut, false},
      {"432 without a header", 4, 1, 432, {0, 1, 2}, true},
      {"432 without its first byte", 4, 1, 432, {}, false},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> d(4);
    std::memcpy(d.data(), &c.count, 4);
    d.insert(d.end(), c.bytes.begin(), c.bytes.end());
    int32_t n;
    uint8_t *ch[4];
    SndStreamFormat f{8000, uint8_t(c.channels), uint8_t(c.codec)};
    EXPECT_EQ(SND_parsestreamdata(d.data(), uint32_t(d.size()), f, 0, &n, ch), c.ok) << c.what;
  }
  // Speech codings are mono; compression 9 is the 432-sample coding.
  std::vector<uint8_t> h = {0, 0, 0, 0, 0x82, 1, 2, 0x83, 1, 9, 0xFF};
  SndStreamFormat f;
  SndStreamPlay pl;
  int32_t count;
  EXPECT_FALSE(SND_parsestreamheader(h.data(), uint32_t(h.size()), &f, &pl, &count));
  h[6] = 1;
  EXPECT_TRUE(SND_parsestreamheader(h.data(), uint32_t(h.size()), &f, &pl, &count));
  EXPECT_EQ(f.codec, 4);
}

TEST(SpeechCapture, AFrameOnlyOnceItHasArrived)
{
  HOST_setcapturekind(HOST_CAPTURE_FAKE);
  ASSERT_EQ(SND_captureopen(160, 16, 8000), 0);
  EXPECT_EQ(SND_captureopen(160, 16, 8000), SND_ERR_BUSY);
  int16_t frame[160];
  EXPECT_EQ(SND_captureread(frame), -1);
  // 16 frames of buffer (8,000 x 0.3 / 160 + 1); fed in uneven pieces.
  std::vector<int16_t> in(400);
  for (int i = 0; i < 400; i++) in[size_t(i)] = int16_t(i * 3 - 500);
  auto feed = [&](int from, int n) {
    HOST_capturefeed(SND_capturedevice(), reinterpret_cast<const uint8_t *>(in.data() + from), uint32_t(2 * n));
  };
  feed(0, 159);
  EXPECT_EQ(SND_captureread(frame), -1) << "one sample short";
  feed(159, 1);
  ASSERT_EQ(SND_captureread(frame), 0);
  EXPECT_EQ(frame[0], in[0]);
  EXPECT_EQ(frame[159], in[159]);
  EXPECT_EQ(SND_captureread(frame), -1) << "each frame once";
  feed(160, 240);
  ASSERT_EQ(SND_captureread(frame), 0);
  EXPECT_EQ(frame[0], in[160]);
  EXPECT_EQ(SND_captureread(frame), -1) << "80 samples are not a frame";
  EXPECT_EQ(SND_captureclose(), 0);
  HOST_setcapturekind(HOST_CAPTURE_SDL);
}

} // namespace
