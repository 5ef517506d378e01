// The sound stages' shared making: a seeded random source, a few filters and
// envelopes over float signals at 22,050 Hz, conversion to 16-bit samples,
// and spoken text through espeak-ng (linked into the builder, synchronous,
// at its own 22,050 Hz mono).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sndgen {

constexpr int kRate = 22050;
using Signal = std::vector<float>;

// xorshift32, never 0.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
  uint32_t next()
  {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); } // 0..1
  float noise() { return uniform() * 2.0f - 1.0f; }
  float range(float a, float b) { return a + (b - a) * uniform(); }
};

inline int frames(double seconds) { return int(seconds * kRate + 0.5); }
Signal noise(Rng &r, int n);
// One-pole low-pass / high-pass at a cutoff in Hz (in place).
void lowpass(Signal &s, float hz);
void highpass(Signal &s, float hz);
// A two-pole resonant band-pass (in place), q around 1..20.
void bandpass(Signal &s, float hz, float q);
// Exponential decay to 1/e over tau seconds, after an attack of a seconds.
void decay(Signal &s, float attack, float tau);
// Adds b (times gain) into a from frame at, growing a as needed.
void mix(Signal &a, const Signal &b, float gain, int at = 0);
// Scales to a peak of level (0..1).
void normalize(Signal &s, float level);
// Scales to an RMS level (dBFS), then bends the peaks above ceiling (0..1)
// smoothly under it, so a loud sound keeps its loudness without clipping.
void loudness(Signal &s, float rmsdb, float ceiling);
// Crossfades the end into the start so the signal loops without a click.
void makeloop(Signal &s, int fade);
// 16-bit samples, clipped.
std::vector<int16_t> pcm(const Signal &s);
// Resamples by linear interpolation to another rate.
Signal resample(const Signal &s, int from, int to);
// Trims leading and trailing near-silence (below threshold of the peak),
// keeping margin frames.
Signal trim(const Signal &s, float threshold, int margin);

// Speech through espeak-ng: a voice ("en-gb-x-rp+m3"), speed (words a
// minute), pitch (0..100) and the text. Empty with a message when espeak-ng
// cannot start or the voice is missing.
bool speakinit(std::string *error);
Signal speak(const std::string &voice, int wpm, int pitch, int range, const std::string &text);

} // namespace sndgen
