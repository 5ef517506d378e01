/*
 * Decodes two speech codings to floats on the 16-bit scale, encodes one of them, and reads
 * captured input in frames. Voices reach the decoders through make(), whose stages pull samples:
 * the one-shot stage reads from memory until its count is given out, the streamed ones fetch
 * blocks from a ring and decode a frame whenever their buffer runs dry. Filter and pitch state
 * carries over from frame to frame, so frames must be decoded in order. The encoder and the
 * capture reader each keep a single global state and must be opened before use.
 */
#include "mosk/sound/snd_speech.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/host_capture.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_stream.h"
#include "mosk/sound/snd_voice.h"

namespace {

// Entries 1 to 31 run from near -1 up towards 0. SND_spctablea mirrors them with the sign changed
// for indices 33 to 63, so index 63 gives +0.996776 and index 47 gives +0.724405.
constexpr float kTableA[32] = {0.0f,       -0.996776f, -0.990327f, -0.983879f, -0.977431f, -0.970982f, -0.964534f,
                               -0.958085f, -0.951637f, -0.930754f, -0.90496f,  -0.879167f, -0.853373f, -0.827579f,
                               -0.801786f, -0.775992f, -0.750198f, -0.724405f, -0.698611f, -0.670635f, -0.619048f,
                               -0.56746f,  -0.515873f, -0.464286f, -0.412698f, -0.361111f, -0.309524f, -0.257937f,
                               -0.206349f, -0.154762f, -0.103175f, -0.051587f};

constexpr float kInterp[6] = {0.01803268f, -0.11459156f, 0.59738594f, 0.59738594f, -0.11459156f, 0.01803268f};

// Reflection coefficients to the direct form of y[n] = e[n] + sum a_i y[n-i]
// (the lattice f(m-1) = f(m) - k_m b(m-1), b(m) = b(m-1) + k_m f(m-1)).
void todirect(const float *k, int order, float *a)
{
  // Each order needs the old a[j] and a[m-1-j] together, so the new values are gathered here
  // before any is overwritten. The size limits order to 12.
  float t[12];
  for (int m = 0; m < order; m++) {
    for (int j = 0; j < m; j++) t[j] = a[j] + k[m] * a[m - 1 - j];
    for (int j = 0; j < m; j++) a[j] = t[j];
    a[m] = -k[m];
  }
}

} // namespace

float SND_spctablea(int i)
{
  i &= 63;
  if (i == 32) return 0.0f;
  return i < 32 ? kTableA[i] : -kTableA[64 - i];
}

// Linear-prediction decoding.

void SND_lpcinit(SndLpcState *s) { *s = SndLpcState{}; }

void SND_lpcdecode(const uint8_t *f, float *out, SndLpcState *s)
{
  // The pitch is a little-endian period in 1/256 samples, and 0 marks an unvoiced frame. Bytes A0
  // 32 give 12960 / 256 = 50.625 samples.
  float pitch = float(f[0] | f[1] << 8) / 256.0f;
  float g = float(f[2]) / 256.0f;
  float k[10];
  for (int i = 0; i < 10; i++) k[i] = float(int8_t(f[3 + i])) / 128.0f;
  // Spreads the frame's energy over the excitation of a 240-sample window. A period of 60 means 4
  // pulses, so each gets g / 2. Unvoiced frames use 3 because noise uniform in 0..1 has a mean
  // square of 1/3.
  float amp = g / std::sqrt(240.0f / (pitch == 0.0f ? 3.0f : pitch));
  // Parameters glide only between two voiced frames, reaching the new values at the last sample.
  // In other cases t stays 1 and the new values hold from the first sample.
  bool glide = s->pitch != 0.0f && pitch != 0.0f;
  float p0 = s->pitch, a0 = s->amp, k0[10];
  std::memcpy(k0, s->k, sizeof k0);
  // Makes the next voiced frame start with a pulse at once. Between voiced frames the countdown
  // carries over, which keeps the pulses in step across the border.
  if (pitch == 0.0f) s->countdown = 0;
  for (int n = 0; n < 160; n++) {
    float t = glide ? float(n + 1) / 160.0f : 1.0f;
    float p = p0 + (pitch - p0) * t, a = a0 + (amp - a0) * t;
    float kk[10];
    for (int i = 0; i < 10; i++) kk[i] = glide ? k0[i] + (k[i] - k0[i]) * t : k[i];
    double e;
    if (pitch != 0.0f) {
      e = 0.0;
      if (s->countdown <= 0) {
        e = a;
        s->countdown = int(p);
      }
      s->countdown--;
    } else {
      e = double(SND_random() & 0x7FFF) / 32767.0 * a;
    }
    double fw = e;
    // Runs from the top stage down, so lattice[m] still holds the previous sample's value when
    // stage m reads it. Going upwards would feed it values already updated.
    for (int m = 9; m >= 0; m--) {
      fw -= kk[m] * s->lattice[m];
      if (m < 9) s->lattice[m + 1] = s->lattice[m] + kk[m] * fw;
    }
    s->lattice[0] = fw;
    // Only the output is clamped; the lattice keeps the unclamped value.
    double y = std::clamp(fw, -1.0, 1.0) * 32767.0;
    out[n] = float(y);
    s->last = float(y);
  }
  s->pitch = pitch;
  s->amp = amp;
  std::memcpy(s->k, k, sizeof k);
}

// Analysis.

void SND_autocorrelate(const float *x, int n, int order, float *out)
{
  for (int l = 0; l <= order; l++) {
    double a = 0;
    for (int i = 0; i + l < n; i++) a += double(x[i]) * x[i + l];
    out[l] = float(a);
  }
}

// Levinson-Durbin recursion: each step extends the predictor a by one coefficient and shrinks the
// error e by 1 - ki². It needs order + 1 values in r and order at most 16. With r = {1, 0.5} and
// order 1, ki is 0.5, k[0] is -0.5 and the residual 0.75. A zero r[0] gives all-zero coefficients.
void SND_levinson(const float *r, int order, float *k, float *residual)
{
  double a[16] = {}, t[16];
  double e = r[0];
  for (int i = 0; i < order; i++) {
    double acc = r[i + 1];
    for (int j = 0; j < i; j++) acc -= a[j] * r[i - j];
    double ki = e > 0 ? acc / e : 0.0;
    // Keeping |ki| below 1 keeps e positive and the decoder's filter stable.
    if (ki > 0.999) ki = 0.999;
    if (ki < -0.999) ki = -0.999;
    for (int j = 0; j < i; j++) t[j] = a[j] - ki * a[i - 1 - j];
    for (int j = 0; j < i; j++) a[j] = t[j];
    a[i] = ki;
    e *= 1.0 - ki * ki;
    k[i] = float(-ki); // the decoder's lattice has the opposite sign
  }
  *residual = float(e < 0 ? 0 : e);
}

void SND_inversefilter(float *x, int n, const float *k, int order)
{
  // b[m] holds the backward value entering stage m from the previous sample. It starts at zero on
  // each call, so the first few outputs are whitened only in part.
  double b[16] = {};
  for (int i = 0; i < n; i++) {
    double f = x[i], bprev = x[i];
    for (int m = 0; m < order; m++) {
      double fm = f + k[m] * b[m];
      double bm = b[m] + k[m] * f;
      b[m] = bprev;
      bprev = bm;
      f = fm;
    }
    x[i] = float(f);
  }
}

// Works on every fifth sample, 48 in all, and flattens the spectrum first so that formants do not
// pass for the pitch. Lags 5 to 32 stand for periods of 25 to 160 samples.
void SND_pitchsearch(const float *x, float *period, float *peak)
{
  float d[48];
  for (int i = 0; i < 48; i++) d[i] = x[5 * i];
  float r[34], k[4], res;
  SND_autocorrelate(d, 48, 4, r);
  SND_levinson(r, 4, k, &res);
  SND_inversefilter(d, 48, k, 4);
  // Lag 33 is computed only as the right-hand neighbour for the refinement when best is 32.
  SND_autocorrelate(d, 48, 33, r);
  int best = 5;
  for (int l = 6; l <= 32; l++)
    if (r[l] > r[best]) best = l;
  float lag = float(best);
  float y0 = r[best - 1], y1 = r[best], y2 = r[best + 1];
  float den = y0 - 2 * y1 + y2;
  if (den != 0.0f) {
    // Vertex of the parabola through the three values: 0.5, 1 and 0.7 give 0.5 * -0.2 / -0.8 =
    // 0.125. At either end of the range best may be no true local peak, so an offset of a whole
    // lag or more is dropped.
    float off = 0.5f * (y0 - y2) / den;
    if (off > -1.0f && off < 1.0f) lag += off;
  }
  *period = 5.0f * lag;
  *peak = r[0] > 0 ? r[best] / r[0] : 0.0f;
}

// Linear-prediction encoding.

namespace {

// The three arrays span 240 samples: 80 kept from the previous call, then the 160 new ones. lpc
// holds the plain input, pitch the low-passed one.
struct Encoder {
  bool open = false;
  float window[240];
  float lpc[240];
  float pitch[240];
  float y = 0, yprev = 0, z1 = 0, z2 = 0;
  int voicing = 0; // bit 0 this frame, bit 1 the one before
};
Encoder g_enc;

} // namespace

// Opening again while open starts afresh, with empty history. The window is a Hamming window
// scaled to a mean square of about 1, so it leaves the signal's energy roughly unchanged.
int SND_lpcencodeopen()
{
  g_enc = Encoder{};
  for (int i = 0; i < 240; i++)
    g_enc.window[i] = float((0.54 - 0.46 * std::cos(2 * 3.14159265358979323846 * i / 239)) * 1.5863);
  g_enc.open = true;
  return 0;
}

int SND_lpcencodeclose()
{
  g_enc.open = false;
  return 0;
}

int SND_lpcencode(const int16_t *in, uint8_t *frame)
{
  Encoder &e = g_enc;
  if (!e.open) return SND_ERR_NOTSTARTED;
  // Coefficients of a one-pole and a two-pole low-pass in series, both with a gain of 1 at zero
  // frequency. SND_pitchsearch keeps one sample in five, so higher frequencies must be removed
  // first.
  const double a = std::exp(-0.17384512);
  const double rr = std::exp(-0.08692256);
  const double c1 = -2 * rr * std::cos(0.43498985), c2 = rr * rr;
  for (int i = 0; i < 160; i++) {
    float x = float(in[i]) / 32768.0f;
    e.lpc[80 + i] = x;
    e.yprev = e.y;
    e.y = float((1 - a) * x + a * e.y);
    float z = float((1 + c1 + c2) * e.yprev - c1 * e.z1 - c2 * e.z2);
    e.z2 = e.z1;
    e.z1 = z;
    e.pitch[80 + i] = z;
  }
  float period, peak;
  SND_pitchsearch(e.pitch, &period, &peak);
  // At this point voicing still holds the two previous frames. A peak of 0.35 therefore counts as
  // voiced only after two voiced frames, which stops the decision flickering within a vowel.
  bool voiced = peak >= 0.4f || (peak >= 0.3f && (e.voicing & 3) == 3);
  e.voicing = ((e.voicing << 1) | (voiced ? 1 : 0)) & 3;
  float w[240], r[11], k[10], res;
  for (int i = 0; i < 240; i++) w[i] = e.lpc[i] * e.window[i];
  SND_autocorrelate(w, 240, 10, r);
  SND_levinson(r, 10, k, &res);
  float gain = std::sqrt(res);
  // The lower limit of 1 keeps a voiced period from being written as 0, which the decoder takes
  // for unvoiced.
  int p = voiced ? std::clamp(int(period * 256.0f), 1, 65535) : 0;
  frame[0] = uint8_t(p);
  frame[1] = uint8_t(p >> 8);
  frame[2] = uint8_t(std::clamp(int(gain * 256.0f), 0, 255));
  // Signed bytes in 1/128 steps, the form SND_lpcdecode reads: -0.5 becomes -64.
  for (int i = 0; i < 10; i++) frame[3 + i] = uint8_t(int8_t(std::clamp(int(k[i] * 128.0f), -128, 127)));
  std::memmove(e.lpc, e.lpc + 160, sizeof(float) * 80);
  std::memmove(e.pitch, e.pitch + 160, sizeof(float) * 80);
  return 0;
}

// The 432-sample coding.

uint32_t SND_spcbits(SndSpcState *s, int n)
{
  uint32_t v = 0;
  for (int i = 0; i < n; i++) {
    if (s->bitsleft == 0) {
      if (s->end && s->cursor >= s->end) {
        s->byte = 0; // past the end every bit is 0
        s->overrun++;
      } else {
        s->byte = *s->cursor++;
      }
      s->bitsleft = 8;
    }
    v |= (s->byte & 1u) << i;
    s->byte >>= 1;
    s->bitsleft--;
  }
  return v;
}

void SND_spcskip(SndSpcState *s, int n)
{
  for (int i = 0; i < n; i++) SND_spcbits(s, 1);
}

// Drops the unread bits of the current byte and leaves gains, filters, history and the overrun
// count alone, so decoding continues smoothly into the new data.
void SND_spcrestart(SndSpcState *s, const uint8_t *bytes, size_t size)
{
  s->cursor = bytes;
  s->end = bytes + size;
  s->bitsleft = 0;
  s->byte = 0;
}

namespace {

void readheader(SndSpcState *s)
{
  // The header takes 15 bits, and the first frame begins in the last bit of its second byte.
  SND_spcskip(s, 1);
  int t = int(SND_spcbits(s, 4));
  int g0 = int(SND_spcbits(s, 4));
  int r = int(SND_spcbits(s, 6));
  s->threshold = 32 - t;
  s->gain[0] = float(g0 + 1) * 8.0f;
  // A geometric gain table with a ratio of 1.04 to 1.103: g0 = 3 and r = 10 give 32, 33.6, 35.28
  // and so on.
  for (int i = 0; i + 1 < 64; i++) s->gain[i + 1] = s->gain[i] * (1.04f + float(r) * 0.001f);
}

} // namespace

void SND_spcheader(const uint8_t *bytes, size_t size, SndSpcState *s)
{
  std::memset(s, 0, sizeof *s);
  SND_spcrestart(s, bytes, size);
  readheader(s);
}

namespace {

// One excitation value of a voiced frame; *run gets the zeros of a zero run.
int voicedvalue(SndSpcState *s, int *state, int *run)
{
  *run = 0;
  // The code depends on the previous value: state 1 follows a magnitude of 2 or more, state 0
  // anything else. In state 0, bits 00 give 0, 01 give -1, 10 give 1, and 11 lead to the larger
  // magnitudes. So 1 1 1 0 1 reads as +3.
  int ones = 0;
  if (*state == 0) {
    if (SND_spcbits(s, 1) == 0) {
      *state = 0;
      return SND_spcbits(s, 1) ? -1 : 0;
    }
    if (SND_spcbits(s, 1) == 0) {
      *state = 0;
      return 1;
    }
  } else if (SND_spcbits(s, 1) == 0) {
    *state = 0;
    if (SND_spcbits(s, 1) == 0) return 0;
    return SND_spcbits(s, 1) ? 1 : -1;
  }
  // Magnitudes 2..6 after as many further 1 bits; five of them lead to the
  // escape (0) or the zero run (1).
  while (ones < 5 && SND_spcbits(s, 1)) ones++;
  if (ones < 5) {
    *state = 1;
    int m = 2 + ones;
    return SND_spcbits(s, 1) ? m : -m;
  }
  if (SND_spcbits(s, 1)) {
    *state = 0;
    *run = int(SND_spcbits(s, 6)) + 7;
    return 0;
  }
  *state = 1;
  // Escape for magnitudes from 7 up: each further 1 bit adds one, then a sign bit follows.
  int n = 7;
  while (SND_spcbits(s, 1)) n++;
  return SND_spcbits(s, 1) ? n : -n;
}

// Places 54 values on every second position of the 108, starting at offset. Unvoiced values take
// one bit for 0, or two for +2 or -2.
void pulses(SndSpcState *s, bool voiced, int offset, float *p)
{
  int state = 0;
  for (int j = 0; j < 54;) {
    int v, run = 0;
    if (voiced) {
      v = voicedvalue(s, &state, &run);
    } else {
      v = SND_spcbits(s, 1) ? (SND_spcbits(s, 1) ? 2 : -2) : 0;
    }
    if (run > 0) {
      // A run of 7 to 70 zeros may exceed the places left; the excess is dropped and does not
      // reach into the next subframe.
      for (int r = 0; r < run && j < 54; r++, j++) p[offset + 2 * j] = 0.0f;
      continue;
    }
    p[offset + 2 * j] = float(v);
    j++;
  }
}

} // namespace

void SND_spcframe(SndSpcState *s, float *out)
{
  float knew[12];
  int first = int(SND_spcbits(s, 6));
  // The index of the first coefficient also serves as the voicing flag. It costs no extra bit, but
  // it must be read before any pulses, whose code depends on it.
  bool voiced = first < s->threshold;
  knew[0] = SND_spctablea(first);
  for (int i = 1; i < 4; i++) knew[i] = SND_spctablea(int(SND_spcbits(s, 6)));
  // The last eight coefficients get 5 bits and use only the middle of the table, indices 16 to 47,
  // or about -0.75 to +0.72.
  for (int i = 4; i < 12; i++) knew[i] = SND_spctablea(16 + int(SND_spcbits(s, 5)));
  for (int i = 0; i < 12; i++) s->kstep[i] = (knew[i] - s->k[i]) / 4.0f;
  float exc[324 + SND_SPC_FRAME];
  std::memcpy(exc, s->past, sizeof s->past);
  for (int sf = 0; sf < 4; sf++) {
    int lag = int(SND_spcbits(s, 8));
    float b = float(SND_spcbits(s, 4)) / 15.0f;
    float gain = s->gain[SND_spcbits(s, 6)];
    int offset = int(SND_spcbits(s, 1));
    bool grid = SND_spcbits(s, 1) != 0;
    float p[108] = {};
    pulses(s, voiced, offset, p);
    if (!grid) {
      gain *= 0.5f;
      // Fills the positions between the pulses. The taps lie at odd distances from q, so they read
      // only pulse positions, and filling in place does not disturb later sums.
      for (int q = 1 - offset; q < 108; q += 2) {
        float v = 0.0f;
        for (int t = 0; t < 6; t++) {
          int at = q - 5 + 2 * t;
          if (at >= 0 && at < 108) v += kInterp[t] * p[at];
        }
        p[q] = v;
      }
    }
    float *e = exc + 324 + 108 * sf;
    for (int n = 0; n < 108; n++) {
      int back = 324 + 108 * sf + n - lag;
      // A lag shorter than 108 reads values written earlier in this same subframe, so the pattern
      // repeats within it. Lag 0 turns the prediction off.
      float lt = lag > 0 && back >= 0 ? exc[back] : 0.0f;
      e[n] = gain * p[n] + b * lt;
    }
  }
  std::memcpy(s->past, exc + SND_SPC_FRAME, sizeof s->past);
  // Synthesis with the coefficients stepping over the first 36 samples.
  float a[12] = {};
  for (int n = 0; n < SND_SPC_FRAME; n++) {
    if (n == 0 || n == 12 || n == 24 || n == 36) {
      // k moves a quarter of the way at samples 0, 12 and 24, then is set exactly at 36 so that
      // rounding errors do not build up over frames.
      for (int i = 0; i < 12; i++) s->k[i] = n == 36 ? knew[i] : s->k[i] + s->kstep[i];
      todirect(s->k, 12, a);
    }
    float y = exc[324 + n];
    for (int i = 0; i < 12; i++) y += a[i] * s->syn[i];
    std::memmove(s->syn + 1, s->syn, sizeof(float) * 11);
    s->syn[0] = y;
    out[n] = y;
  }
}

// Finds the length by decoding, since frames vary in size. A count of 433 needs two frames, and a
// partly used last byte counts whole.
int64_t SND_spcsize(const uint8_t *bytes, size_t size, int count, bool header)
{
  if (count < 0) return -1;
  std::vector<SndSpcState> st(1);
  SndSpcState *s = st.data();
  if (header) {
    SND_spcheader(bytes, size, s);
  } else {
    std::memset(s, 0, sizeof *s);
    SND_spcrestart(s, bytes, size);
    // Only the threshold affects how many bits a frame takes, so the gains can stay zero here.
    s->threshold = 32;
  }
  // The frames are read as the decoder reads them.
  int frames = (count + SND_SPC_FRAME - 1) / SND_SPC_FRAME;
  std::vector<float> out(SND_SPC_FRAME);
  for (int f = 0; f < frames && s->overrun == 0; f++) SND_spcframe(s, out.data());
  return s->overrun ? -1 : s->cursor - bytes;
}

// Sources.

namespace {

struct SpeechSrc {
  // Must stay the first member: the pull functions cast the SndStage pointer straight to
  // SpeechSrc.
  SndStage head;
  int kind; // 0 the 432-sample coding in memory, 1 streamed, 2 streamed LPC
  int ring, channel;
  int count, given;        // one-shot: samples in all and handed out
  const uint8_t *block;    // streamed: the block, its end and samples
  const uint8_t *blockend;
  int blockcount, blockpos;
  int taken;
  float buf[SND_SPC_FRAME];
  int nbuf, bufpos;
  SndSpcState spc;
  SndLpcState lpc;
};

// Decodes the next frame of the current block into buf.
void decodenext(SpeechSrc *s)
{
  int frame = s->kind == 2 ? 160 : SND_SPC_FRAME;
  if (s->kind == 2) {
    // Frames have a fixed size, so the position gives the address: sample 320 is frame 2, at byte
    // 26. A frame not wholly inside the block plays as silence.
    const uint8_t *f = s->block + 13 * size_t(s->blockpos / 160);
    if (f + 13 <= s->blockend)
      SND_lpcdecode(f, s->buf, &s->lpc);
    else
      std::fill(s->buf, s->buf + 160, 0.0f);
  } else {
    SND_spcframe(&s->spc, s->buf);
  }
  // The last frame of a block may be used in part: 500 samples give 432, then 68.
  int valid = std::min(frame, s->blockcount - s->blockpos);
  s->nbuf = valid;
  s->bufpos = 0;
  s->blockpos += valid;
}

// Pads the last pull with zeros yet still reports it as full; only the next call returns -1. With
// 500 samples and pulls of 256, that is 256, then 244 and 12 zeros, then the end.
int oneshotpull(SndStage *st, int frames, float *, float *out)
{
  SpeechSrc *s = reinterpret_cast<SpeechSrc *>(st);
  if (s->given >= s->count) return -1;
  int made = 0;
  while (made < frames && s->given < s->count) {
    if (s->bufpos >= s->nbuf) {
      SND_spcframe(&s->spc, s->buf);
      s->nbuf = SND_SPC_FRAME;
      s->bufpos = 0;
    }
    int k = std::min({frames - made, s->nbuf - s->bufpos, s->count - s->given});
    std::memcpy(out + made, s->buf + s->bufpos, sizeof(float) * size_t(k));
    s->bufpos += k;
    s->given += k;
    made += k;
  }
  std::fill(out + made, out + frames, 0.0f);
  return frames;
}

int streampull(SndStage *st, int frames, float *, float *out)
{
  SpeechSrc *s = reinterpret_cast<SpeechSrc *>(st);
  // Samples handed out by one pull are reported to the ring at the start of the next.
  if (s->taken) {
    SND_ringconsumed(s->ring, s->channel, s->taken);
    s->taken = 0;
  }
  int made = 0;
  while (made < frames) {
    if (s->bufpos < s->nbuf) {
      int k = std::min(frames - made, s->nbuf - s->bufpos);
      std::memcpy(out + made, s->buf + s->bufpos, sizeof(float) * size_t(k));
      s->bufpos += k;
      s->taken += k;
      made += k;
      continue;
    }
    if (!s->block || s->blockpos >= s->blockcount) {
      int n = 0;
      const uint8_t *b = SND_ringread(s->ring, s->channel, &n);
      if (!b) {
        // A dry ring does not end the source: it returns 0 if nothing was made, otherwise the real
        // number of samples, with the rest zeroed.
        if (made == 0) return 0;
        std::fill(out + made, out + frames, 0.0f);
        return made;
      }
      s->block = b;
      s->blockend = SND_ringblockend(s->ring, s->channel);
      // A missing end, or one before the start, makes the block empty, so the size below cannot
      // wrap round to a huge value.
      if (!s->blockend || s->blockend < b) s->blockend = b;
      s->blockcount = n;
      s->blockpos = 0;
      if (s->kind == 1) {
        // A first byte not 0: a header follows; 0: the frames follow.
        size_t left = size_t(s->blockend - b);
        // A header clears filters and history as well as setting the gains; without one, decoding
        // carries on from the previous block's state.
        if (left > 0 && b[0] != 0) {
          SND_spcheader(b + 1, left - 1, &s->spc);
        } else {
          SND_spcrestart(&s->spc, b + (left > 0 ? 1 : 0), left > 0 ? left - 1 : 0);
        }
      }
    }
    decodenext(s);
  }
  return made;
}

SndStage *make(const void *params, SndCtor ctor, int kind)
{
  const SndSrcParams *p = static_cast<const SndSrcParams *>(params);
  SpeechSrc *s = reinterpret_cast<SpeechSrc *>(
      SND_stagealloc(sizeof(SpeechSrc), ctor, kind == 0 ? oneshotpull : streampull, SND_ORDER_SOURCE));
  if (!s) return nullptr;
  s->kind = kind;
  s->ring = -1;
  if (kind == 0) {
    s->count = p->count;
    // The bank check has measured the frames inside the bank (SND_spcsize):
    // the reader needs no end here.
    std::memset(&s->spc, 0, sizeof s->spc);
    // end stays null, so SND_spcbits reads without a limit: data must already have been measured
    // with SND_spcsize.
    s->spc.cursor = p->data;
    readheader(&s->spc);
  } else {
    s->ring = SND_voicering(p->voice, &s->channel);
    SND_lpcinit(&s->lpc);
  }
  return &s->head;
}

} // namespace

SndStage *SND_spconeshot(const void *params) { return make(params, SND_spconeshot, 0); }
SndStage *SND_spcstream(const void *params) { return make(params, SND_spcstream, 1); }
SndStage *SND_lpcstream(const void *params) { return make(params, SND_lpcstream, 2); }

// Capture.

namespace {

// captured and read count samples since opening and do not wrap; lastpos is a byte offset inside
// the circular buffer.
struct Capture {
  HostCapture *dev = nullptr;
  int frame = 0;         // samples a read
  int bufsamples = 0;
  int shift = 0;         // bytes per sample, as a shift
  int64_t captured = 0, read = 0;
  uint32_t lastpos = 0;
};
Capture g_cap;

} // namespace

int SND_captureopen(int frame, int bits, int rate)
{
  if (g_cap.dev) return SND_ERR_BUSY;
  if (frame <= 0 || (bits != 8 && bits != 16) || rate <= 0) return SND_ERR_REFUSED;
  // About 300 ms, rounded to whole frames, and at least three: 8,000 Hz with frames of 160 gives
  // 16 frames, or 2,560 samples. Whole frames mean that a read never crosses the buffer's end.
  int frames = std::max(rate * 300 / 1000 / frame + 1, 3);
  g_cap = Capture{};
  g_cap.frame = frame;
  g_cap.bufsamples = frames * frame;
  g_cap.shift = bits == 16 ? 1 : 0;
  g_cap.dev = HOST_captureopen(rate, bits, uint32_t(g_cap.bufsamples) << g_cap.shift);
  if (!g_cap.dev) return SND_ERR_REFUSED;
  return 0;
}

int SND_captureread(void *out)
{
  Capture &c = g_cap;
  if (!c.dev) return SND_ERR_REFUSED;
  uint32_t pos = HOST_capturereadpos(c.dev);
  uint32_t bytes = uint32_t(c.bufsamples) << c.shift;
  // Bytes gained since the last call, across the wrap: from 5000 to 200 in a buffer of 5120 is
  // 320. Full laps cannot be seen, so calls must come more often than the buffer fills.
  uint32_t advance = (pos + bytes - c.lastpos) % bytes;
  c.lastpos = pos;
  c.captured += advance >> c.shift;
  // Less than a whole frame is waiting: nothing is copied, and the caller tries again later. A
  // successful call hands out one frame, even when more are ready.
  if (c.captured - c.read < c.frame) return -1;
  uint32_t at = uint32_t((c.read % c.bufsamples) << c.shift);
  HOST_capturecopy(c.dev, at, uint32_t(c.frame) << c.shift, static_cast<uint8_t *>(out));
  c.read += c.frame;
  return 0;
}

int SND_captureclose()
{
  HOST_captureclose(g_cap.dev);
  g_cap = Capture{};
  return 0;
}

HostCapture *SND_capturedevice() { return g_cap.dev; }
