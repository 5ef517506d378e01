// One second of 22,050 Hz stereo from the software mixer: 32 voices (ADPCM
// and 16-bit PCM, looped, cubic resampling off 1.0, four low-pass filtered,
// the reverb on) beside a single voice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/host_audio.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_mix.h"
#include "tools/sndbuild/bank_write.h"

namespace {

uint8_t g_block[204800];

std::vector<int16_t> tone(int n, double f)
{
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++)
    v[size_t(i)] = int16_t(std::lround(6000 * (std::sin(2 * 3.14159265358979 * f * i / 22050) +
                                               0.3 * std::sin(2 * 3.14159265358979 * 3 * f * i / 22050))));
  return v;
}

void run(benchmark::State &state, int voices)
{
  SND_setoutputdevice(HOST_AUDIO_VIRTUAL, nullptr);
  SndSettings s;
  SND_getsettings(&s);
  s.set.voices = 32;
  s.set.quality = 60;
  SND_setsettings(&s);
  SND_init(g_block, sizeof g_block);
  BankSample a, p;
  a.codec = BANK_ADPCM;
  a.pcm = tone(22050, 220);
  a.loopstart = 0;
  a.loopend = 22049;
  p.codec = BANK_PCM16;
  p.pcm = tone(11025, 330);
  p.loopstart = 100;
  p.loopend = 11024;
  BankZone z0, z1;
  z0.sample = 0;
  z1.sample = 1;
  std::vector<uint8_t> bank = BANK_write({{{z0}}, {{z1}}}, {a, p});
  int slot;
  SND_bankattach(&slot, bank.data(), bank.size());
  SND_setfxbus(0, 60, 30, reinterpret_cast<const void *>(-1), -1);
  int sounding = 0;
  for (int i = 0; i < voices; i++) {
    SndVoiceParams vp;
    SND_initvoiceparams(&vp);
    vp.pitch = uint16_t(4096 + 37 * (i + 1)); // off 1.0: the resampler runs
    vp.pan = uint8_t((i * 37) % 128);
    vp.volume = 60;
    if (i < 4) vp.lowpass = 3000;
    sounding += SND_playsample(slot, i % 2, &vp) >= 0;
  }
  std::vector<int16_t> out(22050 * 2 + 64);
  int16_t *d[1] = {out.data()};
  for (auto _ : state) {
    SND_enter();
    // 22,050 frames in the mixer's multiples of 16 (22,048 + one block of 16).
    SND_mixframes(d, 22048);
    SND_mixframes(d, 16);
    SND_leave();
    benchmark::DoNotOptimize(out.data());
  }
  // The time of one iteration is the cost of one second of sound.
  state.counters["voices"] = sounding;
  state.counters["memory_peak_percent"] = SND_memusage();
  SND_shutdown();
}

void BM_MixOneSecond32Voices(benchmark::State &state) { run(state, 32); }
void BM_MixOneSecond1Voice(benchmark::State &state) { run(state, 1); }

} // namespace

BENCHMARK(BM_MixOneSecond32Voices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixOneSecond1Voice)->Unit(benchmark::kMillisecond);
