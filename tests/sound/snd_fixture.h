// Shared set-up of the sound library's tests: the library started inside its
// block on the virtual or clocked device, banks made by the builder's writer,
// and measurement helpers.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <vector>

#include "host/host_audio.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_mix.h"
#include "mosk/sound/snd_out.h"
#include "tests/support/test_support.h"
#include "tools/sndbuild/bank_write.h"

namespace sndtest {

inline uint8_t g_block[204800];

// Starts the library on a device with the given settings' rate and voices.
inline int start(int kind = HOST_AUDIO_VIRTUAL, int rate = 22050, int voices = 24, const char *wav = nullptr,
                 int quality = 0)
{
  SND_setoutputdevice(kind, wav);
  SndSettings s;
  SND_getsettings(&s);
  s.set.rate = uint16_t(rate);
  s.set.voices = uint8_t(voices);
  s.set.quality = uint8_t(quality);
  SND_setsettings(&s);
  return SND_init(g_block, sizeof g_block);
}

struct Library {
  explicit Library(int kind = HOST_AUDIO_VIRTUAL, int rate = 22050, int voices = 24, const char *wav = nullptr,
                   int quality = 0)
  {
    r = start(kind, rate, voices, wav, quality);
  }
  ~Library() { SND_shutdown(); }
  // Attaches a copy of the bank that lives until the library has stopped.
  int attach(int *slot, const std::vector<uint8_t> &b)
  {
    keep.push_back(b);
    return SND_bankattach(slot, keep.back().data(), keep.back().size());
  }
  int r;
  std::list<std::vector<uint8_t>> keep;
};

// Mixes frames straight through the mixer: interleaved left, right.
inline std::vector<int16_t> mix(int frames)
{
  std::vector<int16_t> out(size_t(frames) * 2);
  int16_t *d[1] = {out.data()};
  SND_enter();
  SND_mixframes(d, frames);
  SND_leave();
  return out;
}

inline std::vector<int16_t> channel(const std::vector<int16_t> &st, int c)
{
  std::vector<int16_t> o(st.size() / 2);
  for (size_t i = 0; i < o.size(); i++) o[i] = st[2 * i + size_t(c)];
  return o;
}

inline double energy(const std::vector<int16_t> &x)
{
  double e = 0;
  for (int16_t v : x) e += double(v) * v;
  return e;
}

// Sign changes per sample.
inline double crossings(const std::vector<int16_t> &x)
{
  int n = 0;
  for (size_t i = 1; i < x.size(); i++)
    if ((x[i - 1] < 0) != (x[i] < 0)) n++;
  return double(n) / double(x.size());
}

inline std::vector<int16_t> sine(int n, double freq, int rate, double amp, int channels = 1)
{
  std::vector<int16_t> v;
  for (int i = 0; i < n; i++)
    for (int c = 0; c < channels; c++)
      v.push_back(int16_t(std::lround(amp * std::sin(2 * 3.14159265358979323846 * freq * i / rate))));
  return v;
}

// A bank of one zone per sample.
inline std::vector<uint8_t> bank(const std::vector<BankSample> &samples, std::vector<BankZone> zones = {})
{
  std::vector<BankEntry> e;
  if (zones.empty())
    for (size_t i = 0; i < samples.size(); i++) {
      BankZone z;
      z.sample = int(i);
      e.push_back(BankEntry{{z}});
    }
  else
    for (auto &z : zones) e.push_back(BankEntry{{z}});
  return BANK_write(e, samples);
}

inline BankSample pcm16(std::vector<int16_t> pcm, int channels = 1, int loopstart = -1, int loopend = -1)
{
  BankSample s;
  s.codec = BANK_PCM16;
  s.channels = channels;
  s.pcm = std::move(pcm);
  s.loopstart = loopstart;
  s.loopend = loopend;
  return s;
}

} // namespace sndtest
