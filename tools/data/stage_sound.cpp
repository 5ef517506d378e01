// The match's and the front end's sounds, made from fixed seeds: the
// effects banks of the four effects archives (dry and wet pitches, two takes
// each), the crowd's ambience beds and its description, the crowd event
// sequences with their instruments, the chants (layered espeak-ng syllables
// over clapping, looped) in their catalogue, the front end's effects, the
// two audio archives and the match audio engine's tuning file. Everything
// is written with the game's own writers and read back through the
// library's checks.
#include "tools/data/databuild.h"
#include "tools/data/sound_gen.h"

#include "mosk/cmn/big.h"
#include "mosk/sound/snd_amb.h"
#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_seq.h"
#include "pc/source/audio/audiocmn.h"
#include "tools/sndbuild/amb_write.h"
#include "tools/sndbuild/bank_write.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace sndgen;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kChantBytes = 102400;

// ---- sound makers ----

// A struck ball: a falling low tone with a click; wet adds a splash.
Signal thump(Rng &r, float f0, float f1, float seconds, float click, bool wet)
{
  const int n = frames(seconds);
  Signal s(static_cast<size_t>(n));
  float phase = 0;
  for (int i = 0; i < n; i++) {
    const float t = float(i) / float(n);
    const float f = f0 + (f1 - f0) * t;
    phase += 2 * kPi * f / kRate;
    s[size_t(i)] = std::sin(phase);
  }
  decay(s, 0.002f, seconds * 0.25f);
  Signal c = noise(r, frames(0.02));
  highpass(c, 1500);
  decay(c, 0.0005f, 0.004f);
  mix(s, c, click);
  if (wet) {
    Signal w = noise(r, frames(seconds * 1.3));
    bandpass(w, 2500, 0.8f);
    decay(w, 0.005f, seconds * 0.3f);
    mix(s, w, 0.5f);
    lowpass(s, 3000);
  }
  normalize(s, 0.9f);
  return s;
}

// Metal struck: inharmonic partials ringing out.
Signal clang(Rng &r, float base, float seconds)
{
  const int n = frames(seconds);
  Signal s(static_cast<size_t>(n));
  const float ratio[5] = {1.0f, 2.76f, 5.40f, 8.93f, 13.3f};
  const float amp[5] = {1.0f, 0.6f, 0.4f, 0.25f, 0.12f};
  for (int k = 0; k < 5; k++) {
    const float f = base * ratio[k] * r.range(0.99f, 1.01f);
    const float tau = seconds * 0.35f / (1 + 0.4f * float(k));
    for (int i = 0; i < n; i++) {
      const float t = float(i) / kRate;
      s[size_t(i)] += amp[k] * std::sin(2 * kPi * f * t) * std::exp(-t / tau);
    }
  }
  Signal c = noise(r, frames(0.015));
  highpass(c, 2000);
  decay(c, 0.0005f, 0.003f);
  mix(s, c, 0.8f);
  normalize(s, 0.9f);
  return s;
}

// The referee's pea whistle: a high tone warbled by the pea, with breath.
Signal whistle(Rng &r, float freq, float seconds, float trill)
{
  const int n = frames(seconds);
  Signal s(static_cast<size_t>(n));
  float phase = 0;
  for (int i = 0; i < n; i++) {
    const float t = float(i) / kRate;
    const float warble = std::sin(2 * kPi * trill * t);
    phase += 2 * kPi * freq * (1 + 0.03f * warble) / kRate;
    s[size_t(i)] = (0.75f + 0.25f * warble) * (std::sin(phase) + 0.2f * std::sin(2 * phase));
  }
  Signal b = noise(r, n);
  bandpass(b, freq, 3);
  mix(s, b, 0.4f);
  for (int i = 0; i < n; i++) {
    const float t = float(i) / kRate, left = seconds - t;
    s[size_t(i)] *= std::min(1.0f, t / 0.02f) * std::min(1.0f, left / 0.05f);
  }
  normalize(s, 0.85f);
  return s;
}

// A slide or lunge: a band of noise swept downwards.
Signal swish(Rng &r, float from, float to, float seconds)
{
  const int n = frames(seconds);
  Signal s = noise(r, n);
  Signal out(static_cast<size_t>(n));
  const int seg = 512;
  for (int a = 0; a < n; a += seg) {
    Signal part(s.begin() + a, s.begin() + std::min(n, a + seg + 256));
    const float t = float(a) / float(n);
    bandpass(part, from + (to - from) * t, 1.5f);
    for (int i = 0; i < seg && a + i < n; i++) out[size_t(a + i)] = part[size_t(i)];
  }
  for (int i = 0; i < n; i++) {
    const float t = float(i) / float(n);
    out[size_t(i)] *= std::sin(kPi * std::min(1.0f, t * 1.2f));
  }
  normalize(out, 0.8f);
  return out;
}

// Many voices on one vowel: each a buzzing pulse at its own pitch (gliding
// by glide over the sound), through two formants, with its own timing.
Signal voices(Rng &r, int count, float seconds, float lo, float hi, float glide, float f1, float f2, float spread)
{
  const int n = frames(seconds);
  Signal out(static_cast<size_t>(n));
  for (int v = 0; v < count; v++) {
    const float p0 = r.range(lo, hi);
    const float start = r.range(0, spread), len = seconds - start - r.range(0, spread);
    if (len <= 0.1f) continue;
    const int a = frames(start), m = frames(len);
    Signal s(static_cast<size_t>(m));
    float phase = r.uniform();
    const float vib = r.range(4, 7);
    for (int i = 0; i < m; i++) {
      const float t = float(i) / float(m);
      const float f = p0 * (1 + glide * t) * (1 + 0.01f * std::sin(2 * kPi * vib * float(i) / kRate));
      phase += f / kRate;
      phase -= std::floor(phase);
      s[size_t(i)] = 2 * phase - 1;
    }
    Signal x = s, y = s;
    bandpass(x, f1 * r.range(0.9f, 1.1f), 5);
    bandpass(y, f2 * r.range(0.9f, 1.1f), 6);
    for (int i = 0; i < m; i++) {
      const float t = float(i) / kRate;
      const float env = std::min(1.0f, t / 0.15f) * std::min(1.0f, (len - t) / 0.3f);
      s[size_t(i)] = (x[size_t(i)] + 0.6f * y[size_t(i)]) * env;
    }
    mix(out, s, r.range(0.5f, 1.0f), a);
  }
  out.resize(size_t(n));
  return out;
}

// Hands clapping: short bursts of band-passed noise at random times.
Signal applause(Rng &r, float seconds, float perSecond)
{
  const int n = frames(seconds);
  Signal out(static_cast<size_t>(n));
  const int claps = int(perSecond * seconds);
  for (int k = 0; k < claps; k++) {
    Signal c = noise(r, frames(0.03));
    bandpass(c, r.range(900, 2600), 2);
    decay(c, 0.001f, 0.006f);
    mix(out, c, r.range(0.3f, 1.0f), int(r.uniform() * float(n - 1)));
  }
  out.resize(size_t(n));
  return out;
}

// A crowd's babble: many talkers, noise shaped by a vowel formant and
// opened and closed in syllables.
Signal babble(Rng &r, float seconds, int talkers, float bright)
{
  const int n = frames(seconds);
  Signal out(static_cast<size_t>(n));
  for (int k = 0; k < talkers; k++) {
    Signal s = noise(r, n);
    bandpass(s, r.range(350, 900) * bright, 3);
    const float rate = r.range(2.5f, 5.5f), ph = r.uniform();
    for (int i = 0; i < n; i++) {
      const float t = float(i) / kRate;
      const float g = std::max(0.0f, std::sin(2 * kPi * (rate * t + ph)));
      s[size_t(i)] *= g * g;
    }
    mix(out, s, r.range(0.3f, 1.0f));
  }
  return out;
}

// Shaped swell: a rise over attack seconds, held, then released.
void swell(Signal &s, float attack, float release)
{
  const float len = float(s.size()) / kRate;
  for (size_t i = 0; i < s.size(); i++) {
    const float t = float(i) / kRate;
    s[i] *= std::min(1.0f, t / attack) * std::min(1.0f, std::max(0.0f, (len - t) / release));
  }
}

Signal cheer(Rng &r, float seconds, float excitement)
{
  Signal s = voices(r, 40, seconds, 180, 380, 0.15f * excitement, 750, 1300, 0.3f);
  Signal b = babble(r, seconds, 20, 1.6f);
  mix(s, b, 0.5f);
  Signal h = noise(r, frames(seconds));
  bandpass(h, 2500, 0.7f);
  mix(s, h, 0.15f * excitement);
  mix(s, applause(r, seconds, 60 * excitement), 0.6f);
  swell(s, 0.25f, seconds * 0.4f);
  normalize(s, 0.85f);
  return s;
}

Signal groan(Rng &r, float seconds)
{
  Signal s = voices(r, 40, seconds, 110, 220, -0.25f, 550, 900, 0.25f);
  mix(s, babble(r, seconds, 10, 0.9f), 0.3f);
  swell(s, 0.2f, seconds * 0.6f);
  normalize(s, 0.8f);
  return s;
}

Signal ooh(Rng &r, float seconds)
{
  Signal s = voices(r, 36, seconds, 140, 300, 0.2f, 380, 800, 0.15f);
  swell(s, 0.15f, seconds * 0.5f);
  normalize(s, 0.8f);
  return s;
}

Signal boo(Rng &r, float seconds)
{
  Signal s = voices(r, 40, seconds, 95, 170, -0.05f, 320, 700, 0.3f);
  Signal w = Signal();
  for (int k = 0; k < 4; k++) mix(w, whistle(r, r.range(1800, 3000), r.range(0.4f, 1.0f), 0), 0.15f, frames(r.range(0, seconds - 1)));
  mix(s, w, 1.0f);
  swell(s, 0.3f, seconds * 0.4f);
  normalize(s, 0.8f);
  return s;
}

// A beep of the front end: a short tone with a quick decay.
Signal beep(float freq, float seconds, float second)
{
  const int n = frames(seconds);
  Signal s(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const float t = float(i) / kRate;
    s[size_t(i)] = std::sin(2 * kPi * freq * t) + 0.4f * std::sin(2 * kPi * freq * second * t);
  }
  decay(s, 0.003f, seconds * 0.3f);
  normalize(s, 0.7f);
  return s;
}

// ---- banks ----

struct Sound {
  Signal s;
  bool loop = false;
};

std::vector<uint8_t> bank(const std::vector<Sound> &sounds, int rate = kRate)
{
  std::vector<BankEntry> entries;
  std::vector<BankSample> samples;
  for (size_t i = 0; i < sounds.size(); i++) {
    BankSample b;
    b.codec = BANK_ADPCM;
    b.rate = rate;
    b.pcm = pcm(sounds[i].s);
    if (sounds[i].loop) {
      b.loopstart = 0;
      b.loopend = int(b.pcm.size()) - 1;
    }
    samples.push_back(std::move(b));
    BankZone z;
    z.sample = int(i);
    entries.push_back(BankEntry{{z}});
  }
  return BANK_write(entries, samples);
}

bool checkbank(const std::string &name, std::vector<uint8_t> &b)
{
  if (SND_bankcheck(b.data(), b.size()) < 0) {
    std::fprintf(stderr, "databuild: %s: the bank does not read back: %s\n", name.c_str(), SND_bankerror());
    return false;
  }
  return true;
}

// The 55 match effects of one take (seeded) on a dry or wet pitch.
std::vector<Sound> effects(uint32_t seed, bool wet)
{
  Rng r(seed);
  std::vector<Sound> e(55);
  auto kick = [&](float strength) {
    return thump(r, 160 - 60 * strength + r.range(-10, 10), 60, 0.12f + 0.18f * strength, 0.6f + 0.4f * strength, wet);
  };
  // Bounces by height: high, middle, low.
  e[0].s = thump(r, 140, 70, 0.30f, 0.4f, wet);
  e[1].s = thump(r, 170, 85, 0.22f, 0.35f, wet);
  e[2].s = thump(r, 210, 110, 0.15f, 0.3f, wet);
  // Saves: a catch, a first-time touch.
  e[3].s = thump(r, 110, 60, 0.25f, 1.0f, false);
  mix(e[3].s, applause(r, 0.05f, 60), 0.6f);
  e[4].s = kick(0.3f);
  // Body contacts.
  for (int k = 5; k <= 7; k++) {
    e[size_t(k)].s = thump(r, r.range(70, 95), 45, 0.25f, 0.3f, false);
    Signal g = voices(r, 1, 0.22f, 100, 140, -0.2f, 500, 1100, 0.0f);
    mix(e[size_t(k)].s, g, 0.5f, frames(0.02));
    normalize(e[size_t(k)].s, 0.85f);
  }
  e[8].s = thump(r, 90, 50, 0.2f, 0.3f, false);
  // Short crowd reactions.
  for (int k = 9; k <= 16; k++) {
    switch (k % 4) {
    case 0: e[size_t(k)].s = ooh(r, r.range(1.0f, 1.4f)); break;
    case 1: e[size_t(k)].s = cheer(r, r.range(1.0f, 1.4f), 0.7f); break;
    case 2: e[size_t(k)].s = groan(r, r.range(1.0f, 1.4f)); break;
    default: e[size_t(k)].s = applause(r, 1.2f, 90); normalize(e[size_t(k)].s, 0.7f); break;
    }
  }
  // Kicks of kind 4, long kicks, other kicks.
  e[17].s = kick(0.55f);
  e[18].s = kick(0.45f);
  e[19].s = kick(1.0f);
  e[20].s = kick(0.85f);
  e[21].s = kick(0.7f);
  // The goal zone: the ball into the net's side.
  e[22].s = swish(r, 3000, 900, 0.35f);
  mix(e[22].s, thump(r, 100, 60, 0.2f, 0.2f, false), 0.5f);
  e[23].s = kick(0.4f);
  e[24].s = kick(0.3f);
  e[25].s = kick(0.2f);
  // Post, bar or net.
  e[26].s = clang(r, 420, 0.9f);
  e[27].s = thump(r, 120, 70, 0.15f, 0.2f, wet);
  // Tackles: the lunge's slide.
  e[28].s = swish(r, wet ? 1800 : 2600, 600, 0.45f);
  e[29].s = swish(r, wet ? 1500 : 2200, 500, 0.55f);
  e[30].s = swish(r, 2000, 800, 0.3f);
  // Falls and injuries.
  e[31].s = thump(r, 80, 40, 0.35f, 0.2f, wet);
  mix(e[31].s, voices(r, 1, 0.4f, 110, 150, -0.3f, 600, 1000, 0.0f), 0.6f, frames(0.03));
  normalize(e[31].s, 0.85f);
  e[32].s = thump(r, 70, 40, 0.4f, 0.2f, wet);
  e[33].s = kick(0.15f);
  // Whistles: a restart's short blast, a period's long one.
  e[34].s = whistle(r, 2900, 0.45f, 22);
  e[35].s = whistle(r, 2850, 1.1f, 20);
  for (int k = 36; k <= 43; k++) e[size_t(k)].s = kick(r.range(0.2f, 0.8f));
  e[44].s = kick(0.95f);
  for (int k = 45; k <= 52; k++) e[size_t(k)].s = thump(r, r.range(100, 180), 60, r.range(0.1f, 0.25f), 0.4f, wet);
  e[53].s = whistle(r, 3100, 0.25f, 25);
  e[54].s = whistle(r, 2700, 0.3f, 18);
  return e;
}

// The 17 short ambient crowd sounds.
std::vector<Sound> ambient(uint32_t seed)
{
  Rng r(seed);
  std::vector<Sound> e(17);
  for (int k = 0; k < 17; k++) {
    Signal s;
    switch (k % 6) {
    case 0: s = applause(r, r.range(1.2f, 2.0f), 50); break;
    case 1: s = ooh(r, r.range(0.9f, 1.4f)); break;
    case 2: s = babble(r, r.range(1.2f, 1.8f), 8, 1.3f); swell(s, 0.3f, 0.5f); break;
    case 3: s = whistle(r, r.range(1800, 2600), r.range(0.4f, 0.8f), 0); break;
    case 4: s = cheer(r, r.range(1.0f, 1.6f), 0.4f); break;
    default: s = voices(r, 6, r.range(0.8f, 1.2f), 120, 220, 0.1f, 600, 1200, 0.1f); break;
    }
    normalize(s, 0.7f);
    e[size_t(k)].s = std::move(s);
  }
  return e;
}

// ---- sequences ----

struct Seq {
  std::vector<uint8_t> d = {'M', 'D', 0, 0, 0, 0, 0, 0};
  Seq &put(std::initializer_list<int> b)
  {
    for (int x : b) d.push_back(uint8_t(x));
    return *this;
  }
  Seq &prog(int delay, int p, int ch) { return put({delay, 0xC0 | ch, p}); }
  Seq &on(int delay, int key, int vel, int ch) { return put({delay, 0x90 | ch, key, vel}); }
  Seq &off(int delay, int key, int ch) { return put({delay, 0x80 | ch, key, 0}); }
  Seq &ctl(int delay, int c, int v, int ch) { return put({delay, 0xB0 | ch, c, v}); }
  // Waits steps clock steps (100 a second at the normal tempo).
  Seq &wait(int steps, int ch)
  {
    while (steps > 250) {
      ctl(250, 91, 0, ch);
      steps -= 250;
    }
    return ctl(steps, 91, 0, ch);
  }
  Seq &end() { return put({0, 0xFF, 0x2F}); }
};

// The crowd events' instruments.
enum { INS_ROAR, INS_CHEER, INS_GROAN, INS_APPLAUSE, INS_OOH, INS_BOO, INS_WHISTLES, INS_COUNT };

std::vector<Sound> crowdinstruments(uint32_t seed, std::vector<float> *lengths)
{
  Rng r(seed);
  std::vector<Sound> s(INS_COUNT);
  s[INS_ROAR].s = cheer(r, 6.0f, 1.0f);
  loudness(s[INS_ROAR].s, -7.0f, 0.97f);
  s[INS_CHEER].s = cheer(r, 2.5f, 0.6f);
  s[INS_GROAN].s = groan(r, 2.2f);
  s[INS_APPLAUSE].s = applause(r, 3.0f, 120);
  swell(s[INS_APPLAUSE].s, 0.3f, 1.0f);
  normalize(s[INS_APPLAUSE].s, 0.75f);
  s[INS_OOH].s = ooh(r, 1.6f);
  s[INS_BOO].s = boo(r, 2.4f);
  Signal w;
  for (int k = 0; k < 10; k++) mix(w, whistle(r, r.range(1800, 3200), r.range(0.3f, 0.9f), 0), 0.3f, frames(r.range(0, 1.5)));
  normalize(w, 0.7f);
  s[INS_WHISTLES].s = w;
  for (auto &x : s) lengths->push_back(float(x.s.size()) / kRate);
  return s;
}

// ---- the ambience ----

std::vector<Sound> crowdbeds(uint32_t seed)
{
  Rng r(seed);
  std::vector<Sound> beds(4);
  const float len = 4.0f;
  // 0: the ground's low rumble; 1: the babble of the stands; 2: excited
  // voices; 3: clapping and shouts.
  Signal low = noise(r, frames(len + 0.5f));
  lowpass(low, 180);
  lowpass(low, 180);
  beds[0].s = low;
  beds[1].s = babble(r, len + 0.5f, 30, 1.0f);
  Signal ex = voices(r, 30, len + 0.5f, 170, 330, 0.0f, 700, 1200, 1.0f);
  mix(ex, babble(r, len + 0.5f, 20, 1.5f), 0.6f);
  beds[2].s = ex;
  Signal cl = applause(r, len + 0.5f, 70);
  mix(cl, voices(r, 8, len + 0.5f, 150, 260, 0.05f, 650, 1100, 1.5f), 0.5f);
  beds[3].s = cl;
  for (auto &b : beds) {
    makeloop(b.s, frames(0.5));
    normalize(b.s, 0.8f);
    b.loop = true;
  }
  return beds;
}

std::vector<uint8_t> crowddescription()
{
  AmbSpec a;
  a.playevent = 1;
  a.share = 60;
  a.low = 60;
  a.lowrange = 60;
  a.fall = 300;
  a.fallrange = 200;
  a.high = 220;
  a.highrange = 80;
  a.rise = 250;
  a.riserange = 150;
  for (int l = 0; l < 4; l++) a.layer[l] = l;
  // Volume by intensity: the rumble and the babble always, the excited
  // voices from a third up, the clapping and shouts near the top.
  for (int i = 0; i < 512; i++) {
    const float x = float(i) / 511.0f;
    auto v = [](float f) { return int8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 127)); };
    a.volume[0][size_t(i)] = v(0.74f + 0.18f * x);
    a.volume[1][size_t(i)] = v(0.56f + 0.34f * x);
    a.volume[2][size_t(i)] = v((x - 0.45f) * 1.8f);
    a.volume[3][size_t(i)] = v((x - 0.7f) * 3.3f);
    // The excited voices rise in pitch a little with the intensity.
    a.bend[2][size_t(i)] = int8_t(std::lround(x * 12));
  }
  // Events: 0 goal, 1 a late goal, 2 own goal, 3 period end, 8 a save or a
  // shot on target and the others smaller.
  const int peaks[16] = {480, 500, 300, 320, 360, 400, 330, 280, 360, 250, 220, 0, 0, 300, 280, 380};
  for (int e = 0; e < 16; e++) {
    if (!peaks[e]) continue;
    a.event[e].valid = true;
    a.event[e].oneshot = -1;
    a.event[e].rise = int16_t(peaks[e] / 2);
    a.event[e].peak = int16_t(peaks[e]);
    a.event[e].risestep = 20 << 16;
    a.event[e].decay = int32_t((300 << 16) / 33);
  }
  return AMB_write(a);
}

// ---- chants ----

struct ChantWords {
  const char *text;
  float beat; // seconds a syllable
};

const ChantWords kChants[] = {
    {"oh lay, oh lay oh lay oh lay", 0.33f},  {"here we go, here we go, here we go", 0.3f},
    {"come on, come on", 0.45f},              {"u ni ted, u ni ted", 0.4f},
    {"al lez, al lez, al lez", 0.4f},         {"we love you, we love you", 0.38f},
    {"score a goal, score a goal", 0.35f},    {"de fence, de fence", 0.45f},
    {"we are the cham pions", 0.4f},          {"a way the lads", 0.45f},
    {"wa hey, wa hey", 0.45f},                {"and it's a goal", 0.4f},
    {"sing your hearts out", 0.4f},           {"stand up, stand up", 0.42f},
    {"ee aye ad di o", 0.38f},                {"one more goal, one more goal", 0.36f},
};
constexpr int kChantCount = int(sizeof kChants / sizeof kChants[0]);

// A chant: the words sung by many espeak-ng voices at slightly different
// pitches and times, over clapping on the beat, made to loop.
Signal chant(int k, Rng &r)
{
  const ChantWords &w = kChants[k];
  const char *voicesList[] = {"en+m1", "en+m2", "en+m3", "en+m4", "en+m5", "en+m6", "en+m7", "en-gb-x-rp+m3"};
  Signal out;
  const float len = 4.0f;
  for (int v = 0; v < 14; v++) {
    Signal s = speak(voicesList[v % 8], 130 + int(r.next() % 30), 20 + int(r.next() % 40), 80, w.text);
    s = trim(s, 0.02f, 200);
    if (s.empty()) continue;
    mix(out, s, r.range(0.35f, 0.6f), frames(r.range(0.0f, 0.08f)) + frames(0.2));
  }
  out.resize(size_t(frames(len + 0.5f)), 0.0f);
  // The words again from the middle, so the loop is never empty.
  Signal second = out;
  mix(out, Signal(second.begin(), second.begin() + long(frames(len / 2))), 0.5f, frames(len / 2 + 0.25f));
  out.resize(size_t(frames(len + 0.5f)));
  lowpass(out, 3500);
  // Clapping on the beat.
  const float beat = w.beat * 2;
  for (float t = 0.1f; t < len + 0.4f; t += beat) {
    Signal c = applause(r, 0.12f, 250);
    mix(out, c, 0.7f, frames(t));
  }
  out.resize(size_t(frames(len + 0.5f)));
  // A room: a few late copies.
  Signal room = out;
  for (float d : {0.043f, 0.071f, 0.113f}) mix(out, room, 0.25f, frames(d));
  out.resize(size_t(frames(len + 0.5f)));
  makeloop(out, frames(0.5));
  normalize(out, 0.8f);
  return out;
}

std::vector<uint8_t> chantsequence()
{
  // The chant's looped sample held until the chant is faded out and
  // stopped; the loop only waits.
  Seq q;
  q.prog(0, 0, 0).on(0, 60, 110, 0).ctl(0, 20, 0, 0).wait(200, 0).ctl(0, 30, 127, 0).off(0, 60, 0).end();
  return q.d;
}

// ---- the front end ----

std::vector<Sound> frontend(uint32_t seed)
{
  Rng r(seed);
  std::vector<Sound> e(12);
  e[0].s = beep(880, 0.08f, 2.0f);
  e[1].s = beep(660, 0.1f, 1.5f);
  e[2].s = beep(1320, 0.06f, 1.5f);               // move
  e[3].s = beep(990, 0.12f, 1.25f);               // select
  e[4].s = beep(520, 0.18f, 0.5f);                // back
  e[5].s = beep(740, 0.1f, 2.0f);                 // slider
  e[6].s = beep(330, 0.25f, 1.5f);                // refused
  e[7].s = swish(r, 4000, 1200, 0.3f);            // screen in
  e[8].s = swish(r, 1200, 4000, 0.3f);            // screen out
  e[9].s = beep(1760, 0.05f, 1.0f);               // tick
  e[10].s = cheer(r, 1.5f, 0.8f);
  e[11].s = whistle(r, 2900, 0.5f, 22);
  return e;
}

void put16(std::vector<uint8_t> &b, uint16_t v)
{
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &b, int32_t v)
{
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

bool writebig(const std::string &path, const std::vector<std::pair<std::string, std::vector<uint8_t>>> &members)
{
  std::vector<BigMember> m;
  for (auto &x : members) m.push_back({x.first.c_str(), x.second.data(), uint32_t(x.second.size())});
  std::vector<uint8_t> out;
  if (!BIG_write(m.data(), int(m.size()), 0, out)) {
    std::fprintf(stderr, "databuild: %s: cannot write the archive\n", path.c_str());
    return false;
  }
  return db_writefile(path, out);
}

} // namespace

int db_stage_sound(const BuildContext &ctx)
{
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  if (!speakinit(&error)) {
    std::fprintf(stderr, "databuild: sound: %s\n", error.c_str());
    return 1;
  }
  const std::string dir = ctx.out + "/data/audio/sndmisc/";
  size_t total = 0;
  // The four effects archives: dry (1x) and wet (0x) pitches, two takes.
  for (int dry = 0; dry < 2; dry++)
    for (int take = 0; take < 2; take++) {
      char name[32];
      std::snprintf(name, sizeof name, "audsfx%d%d.big", dry, take);
      auto fx = bank(effects(1000u + uint32_t(dry * 10 + take), dry == 0));
      auto amb = bank(ambient(2000u + uint32_t(dry * 10 + take)));
      if (!checkbank(name, fx) || !checkbank(name, amb)) return 1;
      if (!writebig(dir + name, {{"sfx.bnk", fx}, {"ambient.bnk", amb}})) return 1;
      total += fx.size() + amb.size();
    }
  // The crowd: ambience beds and description, event sequences.
  auto beds = bank(crowdbeds(3000));
  auto crd = crowddescription();
  const char *why = nullptr;
  if (!checkbank("crowd.bnk", beds)) return 1;
  if (SND_ambcheck(crd.data(), crd.size(), &why) < 0) {
    std::fprintf(stderr, "databuild: crowd.crd: %s\n", why);
    return 1;
  }
  std::vector<float> lengths;
  auto cmidi = bank(crowdinstruments(4000, &lengths));
  if (!checkbank("cmidi.bnk", cmidi)) return 1;
  using P = std::pair<int, int>;
  // Per crowd event its variants, each the instruments heard together.
  const std::vector<std::vector<std::vector<P>>> events = {
      {{{INS_ROAR, 127}, {INS_APPLAUSE, 90}}, {{INS_ROAR, 120}, {INS_CHEER, 100}}}, // 0 a goal
      {{{INS_ROAR, 127}, {INS_CHEER, 127}, {INS_APPLAUSE, 110}}},                   // 1 a late goal
      {{{INS_GROAN, 110}, {INS_BOO, 70}}},                                           // 2 own goal
      {{{INS_APPLAUSE, 110}, {INS_WHISTLES, 80}}},                                   // 3 period end
      {{{INS_APPLAUSE, 120}, {INS_CHEER, 90}}},                                      // 4 match end
      {{{INS_ROAR, 110}, {INS_APPLAUSE, 120}}},                                      // 5 shoot-out decided
      {{{INS_OOH, 120}}, {{INS_OOH, 110}, {INS_GROAN, 60}}},                         // 6 off the frame
      {{{INS_GROAN, 100}}, {{INS_OOH, 90}, {INS_GROAN, 70}}},                        // 7 off target
      {{{INS_OOH, 110}, {INS_APPLAUSE, 70}}, {{INS_CHEER, 90}}},                     // 8 a save
      {{{INS_CHEER, 100}, {INS_APPLAUSE, 100}}},                                     // 9 period start
      {{{INS_APPLAUSE, 80}}},                                                        // 10 quieter
      {},
      {},
      {{{INS_BOO, 110}, {INS_WHISTLES, 90}}, {{INS_WHISTLES, 110}}},                 // 13 a foul
      {{{INS_BOO, 100}, {INS_WHISTLES, 80}}},                                        // 14 a booking
      {{{INS_OOH, 100}, {INS_CHEER, 90}}},                                           // 15 a penalty
  };
  std::vector<uint8_t> inf, cat;
  std::vector<int32_t> offsets;
  std::vector<uint16_t> firsts;
  for (auto &variants : events) {
    firsts.push_back(uint16_t(offsets.size()));
    for (auto &parts : variants) {
      offsets.push_back(int32_t(cat.size()));
      std::vector<uint8_t> q;
      {
        Seq s;
        int ch = 0;
        float longest = 0;
        for (auto [ins, vel] : parts) {
          s.prog(0, ins, ch).on(0, 60, vel, ch);
          longest = std::max(longest, lengths[size_t(ins)]);
          ch++;
        }
        s.wait(int(longest * 100) + 5, 0);
        for (int c = 0; c < ch; c++) s.off(0, 60, c);
        s.end();
        q = s.d;
      }
      if (SND_seqcheck(q.data(), q.size(), &why) < 0) {
        std::fprintf(stderr, "databuild: crowd.cat: %s\n", why);
        return 1;
      }
      cat.insert(cat.end(), q.begin(), q.end());
    }
  }
  firsts.push_back(uint16_t(offsets.size()));
  put16(inf, uint16_t(events.size()));
  put16(inf, 0);
  put16(inf, 0);
  for (uint16_t f : firsts) put16(inf, f);
  while (inf.size() < 2 * events.size() + 8) inf.push_back(0);
  for (int32_t o : offsets) put32(inf, o);
  // The chants.
  Rng cr(5000);
  std::vector<uint8_t> catalogue;
  std::vector<uint8_t> chantinf;
  put32(chantinf, kChantBytes);
  put16(chantinf, uint16_t(kChantCount));
  for (int k = 0; k < kChantCount; k++) {
    auto b = bank({Sound{chant(k, cr), true}});
    if (!checkbank("chant.cat", b)) return 1;
    if (b.size() > size_t(kChantBytes)) {
      std::fprintf(stderr, "databuild: chant.cat: chant %d is %zu bytes, more than a chant's %d\n", k, b.size(),
                   kChantBytes);
      return 1;
    }
    b.resize(size_t(kChantBytes), 0);
    catalogue.insert(catalogue.end(), b.begin(), b.end());
    put16(chantinf, 0x4000);
  }
  auto zkm = chantsequence();
  if (SND_seqcheck(zkm.data(), zkm.size(), &why) < 0) {
    std::fprintf(stderr, "databuild: chant.zkm: %s\n", why);
    return 1;
  }
  // The effect bank the engine leaves alone, and the front end's.
  auto besfx = bank(frontend(6000));
  auto fesfx = bank(frontend(7000));
  if (!checkbank("besfx.bnk", besfx) || !checkbank("fesfx.bnk", fesfx)) return 1;
  if (!writebig(dir + "audres.big", {{"crowd.crd", crd}, {"chant.zkm", zkm}})) return 1;
  if (!writebig(dir + "audtmp.big", {{"besfx.bnk", besfx},
                                     {"crowd.bnk", beds},
                                     {"crowd.inf", inf},
                                     {"crowd.cat", cat},
                                     {"cmidi.bnk", cmidi},
                                     {"chant.inf", chantinf}}))
    return 1;
  if (!db_writefile(dir + "chant.cat", catalogue) || !db_writefile(dir + "fesfx.bnk", fesfx)) return 1;
  // The match audio engine's tuning file: its defaults with the trailer.
  AudioParams_reset();
  std::vector<uint8_t> w(AudioParams_block(), AudioParams_block() + AUDIO_PARAMS_SIZE);
  db_addtrailer(w);
  if (!db_writefile(ctx.out + "/data/cmn/be/audsfx.w", w)) return 1;
  total += beds.size() + crd.size() + cmidi.size() + inf.size() + cat.size() + catalogue.size() + zkm.size() +
           besfx.size() + fesfx.size() + w.size();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("databuild: sound: effects, crowd, %d chants, front end: %zu bytes in %.1f s\n", kChantCount, total, secs);
  return 0;
}
