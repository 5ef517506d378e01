// Sample sources: the last stage of a voice's chain turns stored sample data
// into floats on the 16-bit scale. Codings: signed 8-bit PCM, signed 16-bit
// little-endian PCM and a 4-bit ADPCM of 28 samples in 15 bytes (byte 0:
// filter index in the high nibble, shift in the low; then two samples a
// byte, high nibble first). Modes: one-shot and looping sounds in memory.
#pragma once
#include <cstdint>

#include "mosk/sound/snd_mix.h"

// The conversion tables (8-bit table, ADPCM nibble rows).
void SND_srcbuildtables();
// Fills the 25 constructor slots: row = coding (0 8-bit, 5 16-bit, 10
// ADPCM, 15 and 20 speech), column = 0 one-shot, 1 loop, 2 streamed.
void SND_srcfilltable(SndCtor *table);

SndStage *SND_pcmoneshot(const void *params);
SndStage *SND_pcmloop(const void *params);
SndStage *SND_pcm16oneshot(const void *params);
SndStage *SND_pcm16loop(const void *params);
SndStage *SND_adpcmoneshot(const void *params);
SndStage *SND_adpcmloop(const void *params);

// Decodes one 15-byte block into 28 floats, carrying the history (s1 the
// previous sample, s2 the one before). A filter index above 3 decodes as
// filter 0 (there are four coefficient pairs); shifts 13 to 15 give 0.
void SND_adpcmblock(const uint8_t *block, float *s1, float *s2, float *out);
// The prediction coefficients of filter f (0..3).
void SND_adpcmcoef(int f, float *c1, float *c2);
// The nibble table's entry (shift 0..15, nibble 0..15).
float SND_adpcmnibble(int shift, int nibble);

// Plain conversions.
void SND_pcm8tofloat(int count, const uint8_t *bytes, float *out);
void SND_pcm16tofloat(int count, const uint8_t *bytes, float *out);

// Bytes of one channel plane of count samples of a mixer codec (8 16-bit,
// 9 8-bit, 10 ADPCM); 0 for any other.
int64_t SND_planebytes(int codec, int64_t count);

// Decodes samples first..last (all when last <= 0) of count samples of a
// sample in memory to 16-bit integers (codecs 0/8 16-bit, 2/9 8-bit, 3/10
// ADPCM). Returns the samples written.
int SND_decode16(const uint8_t *data, int codec, int first, int last, int count, int16_t *out);

// Leftover samples a one-shot ADPCM source holds (for tests).
int SND_srcleftovers(const SndStage *s);
