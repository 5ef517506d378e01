// The software mixer: every voice is a chain of processing stages pulled for
// a block of at most 256 frames, scaled by a gain per speaker and added into
// one float bus per speaker (on the 16-bit scale); after the voices an
// optional effect runs, each bus is converted to saturated 16-bit samples and
// the buses are cleared. Gain changes ramp linearly over up to 32 frames.
// Only the plain forms of the inner routines exist.
#pragma once
#include <cstddef>
#include <cstdint>

struct SndStage;
// (stage, frames, scratch, out) -> frames made (a source may return 1 for
// all of them), 0 for nothing this time, negative when the sound has ended.
// The stage writes into out and pulls its next stage into scratch. Every
// buffer has room for a few floats of history in front of it.
using SndPull = int (*)(SndStage *s, int frames, float *scratch, float *out);
using SndCtor = SndStage *(*)(const void *params);

// Stage orders: the chain is sorted by ascending order, the source last.
enum { SND_ORDER_LOWPASS = 0, SND_ORDER_HIGHPASS = 1, SND_ORDER_RESAMPLE = 2, SND_ORDER_STRETCH = 3,
       SND_ORDER_SOURCE = 4 };

struct SndStage {
  SndStage *next;
  SndCtor ctor;
  SndPull pull;
  int order;
};

// Pulls a stage; a missing stage makes nothing.
inline int SND_pull(SndStage *s, int frames, float *scratch, float *out)
{
  return s ? s->pull(s, frames, scratch, out) : 0;
}

struct SndMixVoice {
  uint8_t active;
  uint8_t ramppending;
  float send;
  float effsend;
  float gain, target;
  float sgain[4];
  float starget[4];
  SndStage *chain;
  SndStage *source, *stretch, *resampler, *lowpass, *highpass;
};

struct SndMixConfig {
  uint16_t rate;
  uint8_t voices;
  uint8_t speakers;
  uint8_t interleaved;
  void (*voiceend)(int voice);
};

// Source modes.
enum { SND_MODE_STREAM = 0, SND_MODE_MEMORY = 1 };

// Parameters of a source constructor.
struct SndSrcParams {
  int voice;
  const uint8_t *data;
  int count;
  int loopstart;
  int loopend;
};

int SND_mixinit(const SndMixConfig *cfg);
void SND_mixfree();
bool SND_mixready();
// frames a multiple of 16; dest: one per speaker, or one interleaved.
void SND_mixframes(int16_t *const *dest, int frames);
void SND_mixblock(int frames, int16_t *const *dest);

void SND_mixvoicestart(int voice, int codec, int mode, const uint8_t *data, const uint8_t *stretch,
                       int count, int loopstart, int loopend, float gain, const float *speakergains,
                       int stretchfactor);
void SND_mixvoicestop(int voice);
void SND_mixvoiceend(int voice);
void SND_mixsetgain(int voice, float gain, const float *speakergains);
void SND_mixsetsend(int voice, float send);
void SND_mixsetstep(int voice, int32_t step);

SndStage *SND_stageinsert(SndStage **chain, SndCtor ctor, const void *params, int order);
void SND_stageremove(SndStage **chain, SndCtor ctor);
SndStage *SND_stagefind(SndStage *chain, SndCtor ctor);
// A stage's record from the library's memory (zeroed, head filled).
SndStage *SND_stagealloc(size_t bytes, SndCtor ctor, SndPull pull, int order);

SndMixVoice *SND_mixvoice(int voice);
int SND_mixrate();
int SND_mixspeakers();
int SND_mixquality();
float *SND_mixbus(int speaker);
// The effect's hooks: per voice send (voice, frames, samples, bus offset)
// and block done (frames).
void SND_mixsethooks(void (*send)(int, int, const float *, int), void (*done)(int));

// clamp(round to nearest even(x), -32768, 32767) for |x| < 2^21; n a
// multiple of 4; stride in samples between outputs.
void SND_convertblock(int n, const float *bus, int16_t *dst, int stride);
// The resampler's step limit (8.0).
constexpr int32_t SND_MAXSTEP = 0x80000;
int32_t SND_resamplerstep(const SndStage *s);
// Interpolation quality from the settings (50 or more: cubic resampling).
void SND_setmixquality(int q);
