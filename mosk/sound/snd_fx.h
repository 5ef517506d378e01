// Voice filters (a one-pole low-pass, a second-order high-pass whose cut-off
// glides to its target), the time-stretch stage that makes speech longer or
// shorter without changing its pitch by repeating or dropping parts of
// pre-analysed segments, and the software reverb: damped all-pass filters
// over what the voices send to effect bus 0, added to every speaker.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/sound/snd_mix.h"

void SND_mixsetlowpass(int voice, float x);
void SND_mixsethighpass(int voice, float hertz);
float SND_highpasscutoff(const SndStage *s);

// Time-stretch data: byte 1 half the segment length, bytes 2..5 the input
// samples covered (little-endian), from byte 6 one splice offset a decision.
struct SndStretchParams {
  int voice; // streamed voices, else -1
  const uint8_t *data;
};
SndStage *SND_stretchstage(const void *params);
void SND_setstretch(SndStage *s, int value);
float SND_stretcherror(const SndStage *s);
// Bytes of time-stretch data at p (at most avail): 0 when malformed.
size_t SND_stretchbytes(const uint8_t *p, size_t avail);

// Reverb.
int SND_buildreverb(int rate, const uint8_t *preset);
void SND_freereverb();
void SND_resetreverb();
void SND_reverbsend(int voice, int frames, const float *samples, int offset);
void SND_reverbblock(int frames);
int SND_nextprime(int n);
// The delay lengths of the built reverb's filters; returns their count.
int SND_reverbdelays(int *out, int max);
int SND_reverbidle();
// The built-in preset.
const uint8_t *SND_reverbpreset();

// The effect: type 0 off, 1 the preset bus 0's parameter points to, any
// other the built-in one; also sets the card's environment.
void SND_seteffect(int type);
void SND_effectcall(int bus, int type, const void *paramc, int paramd);
// Run at each output open with bus 0's type (null when no effect was set).
void (*SND_effecthook())(int);
