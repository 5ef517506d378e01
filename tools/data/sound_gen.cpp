/*
 * Makes and shapes mono float signals in memory: whole buffers go through noise, filters,
 * envelopes, mixing and levelling, and pcm turns the result into 16-bit samples. The filters start
 * from zero state on each call, so a signal has to be filtered whole, not in pieces. Speech comes
 * in through a callback that appends to one shared buffer; speak clears it, waits for the
 * synthesiser and returns a copy. For that, speakinit must have succeeded first and two calls to
 * speak must not overlap.
 */
#include "tools/data/sound_gen.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sndgen {

namespace {
constexpr float kPi = 3.14159265358979f;
}

Signal noise(Rng &r, int n)
{
  Signal s(size_t(n > 0 ? n : 0));
  for (float &v : s) v = r.noise();
  return s;
}

void lowpass(Signal &s, float hz)
{
  // The step per sample towards the input; at 1000 Hz it is 1 - exp(-0.285), about 0.25.
  const float a = 1.0f - std::exp(-2.0f * kPi * hz / kRate);
  float y = 0;
  for (float &v : s) {
    y += a * (v - y);
    v = y;
  }
}

void highpass(Signal &s, float hz)
{
  const float a = 1.0f - std::exp(-2.0f * kPi * hz / kRate);
  float y = 0;
  // y runs as the low-pass of the input, and taking it away leaves the high part.
  for (float &v : s) {
    y += a * (v - y);
    v -= y;
  }
}

void bandpass(Signal &s, float hz, float q)
{
  const float w = 2.0f * kPi * hz / kRate;
  const float alpha = std::sin(w) / (2.0f * q);
  // The middle feed-forward term is zero, so it is left out of the sum below; the gain is 1 at hz
  // and falls to nothing at 0 Hz and at half the rate.
  const float b0 = alpha, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * std::cos(w), a2 = 1 - alpha;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float &v : s) {
    const float x = v;
    const float y = (b0 * x + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    v = y;
  }
}

void decay(Signal &s, float attack, float tau)
{
  const int na = int(attack * kRate);
  for (size_t i = 0; i < s.size(); i++) {
    const float t = float(i) / kRate;
    // With an attack of 0, na is 0 and the ramp's division is never reached.
    float g = int(i) < na ? float(i) / float(na) : std::exp(-(t - attack) / tau);
    s[i] *= g;
  }
}

void mix(Signal &a, const Signal &b, float gain, int at)
{
  // A negative start moves b to frame 0 whole; its head is not cut off.
  if (at < 0) at = 0;
  if (a.size() < size_t(at) + b.size()) a.resize(size_t(at) + b.size(), 0.0f);
  for (size_t i = 0; i < b.size(); i++) a[size_t(at) + i] += gain * b[i];
}

void normalize(Signal &s, float level)
{
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  if (peak <= 0) return;
  const float g = level / peak;
  for (float &v : s) v *= g;
}

void loudness(Signal &s, float rmsdb, float ceiling)
{
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  // Silence has no level to scale from and would divide by zero.
  if (s.empty() || sum <= 0) return;
  const float rms = float(std::sqrt(sum / double(s.size())));
  const float g = std::pow(10.0f, rmsdb / 20.0f) / rms;
  // Below 70% of the ceiling the sample is only scaled. Above it tanh bends the rest into the
  // remaining room: with a ceiling of 0.9 the knee is 0.63, and 0.9 comes out near 0.836.
  const float knee = ceiling * 0.7f, room = ceiling - knee;
  for (float &v : s) {
    float x = v * g;
    const float a = std::fabs(x);
    if (a > knee) x = std::copysign(knee + room * std::tanh((a - knee) / room), x);
    v = x;
  }
}

void makeloop(Signal &s, int fade)
{
  // The two faded stretches must not overlap, so a shorter signal is left alone.
  if (fade <= 0 || size_t(2 * fade) > s.size()) return;
  const size_t n = s.size() - size_t(fade);
  for (int i = 0; i < fade; i++) {
    const float t = float(i) / float(fade);
    // Frame 0 becomes s[n], which followed s[n - 1], the last frame kept, so the wrap continues
    // the original wave.
    s[size_t(i)] = s[size_t(i)] * t + s[n + size_t(i)] * (1 - t);
  }
  s.resize(n);
}

std::vector<int16_t> pcm(const Signal &s)
{
  std::vector<int16_t> out(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    float v = std::clamp(s[i], -1.0f, 1.0f) * 32767.0f;
    out[i] = int16_t(std::lrint(v));
  }
  return out;
}

Signal resample(const Signal &s, int from, int to)
{
  if (from == to || s.empty()) return s;
  // The length is rounded down; past the last input frame the interpolation repeats that frame.
  const size_t n = size_t(double(s.size()) * to / from);
  Signal out(n);
  for (size_t i = 0; i < n; i++) {
    const double x = double(i) * from / to;
    const size_t k = size_t(x);
    const float f = float(x - double(k));
    const float a = s[std::min(k, s.size() - 1)], b = s[std::min(k + 1, s.size() - 1)];
    out[i] = a + (b - a) * f;
  }
  return out;
}

Signal trim(const Signal &s, float threshold, int margin)
{
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  if (peak <= 0) return s;
  const float t = peak * threshold;
  size_t a = 0, b = s.size();
  while (a < b && std::fabs(s[a]) < t) a++;
  while (b > a && std::fabs(s[b - 1]) < t) b--;
  a = a > size_t(margin) ? a - size_t(margin) : 0;
  b = std::min(s.size(), b + size_t(margin));
  return Signal(s.begin() + long(a), s.begin() + long(b));
}

namespace {

Signal g_out;
bool g_started = false;

// The synthesiser calls this with blocks of samples, and with a null wav at the end; returning 0
// lets it go on.
int collect(short *wav, int n, espeak_EVENT *)
{
  if (wav)
    for (int i = 0; i < n; i++) g_out.push_back(float(wav[i]) / 32768.0f);
  return 0;
}

} // namespace

bool speakinit(std::string *error)
{
  if (g_started) return true;
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  // A rate other than kRate leaves g_started false, so speak keeps returning an empty signal.
  if (rate != kRate) {
    if (error) *error = rate < 0 ? "espeak-ng could not start (is espeak-ng-data installed?)" : "espeak-ng does not speak at 22,050 Hz";
    return false;
  }
  espeak_SetSynthCallback(collect);
  g_started = true;
  return true;
}

Signal speak(const std::string &voice, int wpm, int pitch, int range, const std::string &text)
{
  g_out.clear();
  if (!g_started || espeak_SetVoiceByName(voice.c_str()) != EE_OK) return {};
  espeak_SetParameter(espeakRATE, wpm, 0);
  espeak_SetParameter(espeakPITCH, pitch, 0);
  espeak_SetParameter(espeakRANGE, range, 0);
  // The size counts the closing zero byte of the text.
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  return g_out;
}

} // namespace sndgen
