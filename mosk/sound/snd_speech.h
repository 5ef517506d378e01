// Speech codings played like any other sample: a linear-prediction coding
// (codec 64) of 13-byte frames of 160 samples, played from a stream ring,
// and a 12-pole coding with long-term prediction and entropy-coded pulses
// (codec 4) of 432-sample frames, played from memory or a stream ring. Both
// decode to floats on the 16-bit scale inside a source stage. Also the
// linear-prediction encoder and its analysis routines, and a capture reader
// that hands out microphone input a frame at a time.
//
// Every bit read is bounded by the end of its data: a frame cut short reads
// as zero bits, and SND_spcsize tells beforehand whether a sound's frames
// lie inside its bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/sound/snd_mix.h"

// Linear-prediction coding.
struct SndLpcState {
  float pitch, amp;
  float k[10];
  double lattice[10];
  int countdown;
  float last;
};
void SND_lpcinit(SndLpcState *s);
// Decodes one 13-byte frame into 160 floats on the 16-bit scale.
void SND_lpcdecode(const uint8_t *frame, float *out, SndLpcState *s);

// The encoder (one at a time) at 8,000 Hz: 160 samples in, one frame out.
int SND_lpcencodeopen();
int SND_lpcencode(const int16_t *in, uint8_t *frame);
int SND_lpcencodeclose();

// Analysis routines.
void SND_autocorrelate(const float *x, int n, int order, float *out);
// Reflection coefficients k[0..order-1] in the decoder's sign, and the
// residual energy.
void SND_levinson(const float *r, int order, float *k, float *residual);
// Whitens x (n samples) in place through the inverse lattice of k.
void SND_inversefilter(float *x, int n, const float *k, int order);
// Pitch of 240 low-passed samples: the period in samples (5 x the refined
// lag) and the normalised peak.
void SND_pitchsearch(const float *x, float *period, float *peak);

// The 432-sample coding.
struct SndSpcState {
  const uint8_t *cursor, *end;
  uint32_t byte;
  int bitsleft;
  int overrun; // bytes made up past the end
  int threshold;
  float gain[64];
  float k[12], kstep[12];
  float past[324];
  float syn[12];
};
enum { SND_SPC_FRAME = 432 };
// Reads the stream header at bytes (size bytes).
void SND_spcheader(const uint8_t *bytes, size_t size, SndSpcState *s);
// Restarts the bit reader (header kept).
void SND_spcrestart(SndSpcState *s, const uint8_t *bytes, size_t size);
// Decodes one frame of 432 floats.
void SND_spcframe(SndSpcState *s, float *out);
uint32_t SND_spcbits(SndSpcState *s, int n);
void SND_spcskip(SndSpcState *s, int n);
// Bytes a sound of count samples uses (header included when header is
// set), or -1 when its frames run past size.
int64_t SND_spcsize(const uint8_t *bytes, size_t size, int count, bool header);
// The two tables of reflection coefficients.
float SND_spctablea(int i);

// Sources (mixer rows 15 and 20).
SndStage *SND_spconeshot(const void *params);
SndStage *SND_spcstream(const void *params);
SndStage *SND_lpcstream(const void *params);

// Capture of mono input, a frame of samples at a time.
int SND_captureopen(int frame, int bits, int rate);
int SND_captureread(void *out);
int SND_captureclose();
// The capture device (tests feed the fake one).
struct HostCapture;
HostCapture *SND_capturedevice();
