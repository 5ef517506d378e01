/*
 * Turns stored PCM and ADPCM samples into floats through pull stages that a voice's chain asks for
 * n samples at a time, or into 16-bit integers in one go through SND_decode16. Each constructor
 * allocates a stage, fills it from SndSrcParams and ties it to a pull function that casts the
 * SndStage back to its own struct. ADPCM prediction runs on the two samples before, so blocks are
 * decoded in order and the history travels in s1 and s2. SND_srcbuildtables must run before 8-bit
 * data is converted; the ADPCM decoder calls it itself.
 */
#include "mosk/sound/snd_src.h"
#include "mosk/sound/snd_speech.h"
#include "mosk/sound/snd_stream.h"

#include <cstring>
#include <vector>

namespace {

// Indexed by the raw byte, so the sign is already dealt with: 0x80 gives -32768 and 0x7F gives
// 32512.
float g_pcm8[256];
float g_nibble[16][16];
const float kC1[4] = {0.0f, 60.0f / 64.0f, 115.0f / 64.0f, 98.0f / 64.0f};
const float kC2[4] = {0.0f, 0.0f, -52.0f / 64.0f, -55.0f / 64.0f};
bool g_tables = false;

struct PcmOneShot {
  // Must stay the first member here and in the structs below, as the pull functions reinterpret
  // the SndStage pointer as the whole struct.
  SndStage head;
  const uint8_t *data;
  int pos, count;
  uint8_t is16;
};

struct PcmLoop {
  SndStage head;
  const uint8_t *data;
  int pos, loopstart, loopend;
  uint8_t is16;
};

struct AdpcmOneShot {
  SndStage head;
  float s1, s2;
  const uint8_t *data;
  int count;
  int pos;   // samples decoded
  int nleft; // leftovers
  float left[28];
};

// The loop source decodes block by block into a cache; the history at the
// start of the loop start's block is kept, so every pass through the loop
// decodes the same values.
struct AdpcmLoop {
  SndStage head;
  float s1, s2;
  const uint8_t *data;
  int count, loopstart, loopend;
  int next;      // next block to decode
  int cachepos;  // sample index of the cache's first sample (-1: empty)
  int pos;       // next sample to give
  float loop1, loop2;
  uint8_t saved;
  float cache[28];
};

void convert(const uint8_t *data, bool is16, int from, int n, float *out)
{
  if (is16)
    SND_pcm16tofloat(n, data + 2 * int64_t(from), out);
  else
    SND_pcm8tofloat(n, data + from, out);
}

// Returns 1 while samples remain and -1 once they are spent. With count 100 and n 64, the second
// call gives 36 samples and 28 zeros, pos becomes 128 and the third call returns -1.
int pcmoneshot_pull(SndStage *s, int n, float *, float *out)
{
  PcmOneShot *p = reinterpret_cast<PcmOneShot *>(s);
  if (p->pos >= p->count) return -1;
  int k = p->count - p->pos;
  if (k > n) k = n;
  convert(p->data, p->is16, p->pos, k, out);
  for (int i = k; i < n; i++) out[i] = 0.0f;
  p->pos += n;
  return 1;
}

int pcmloop_pull(SndStage *s, int n, float *, float *out)
{
  PcmLoop *p = reinterpret_cast<PcmLoop *>(s);
  int done = 0;
  while (done < n) {
    // loopend is the last sample played, not one past it, hence the + 1.
    int k = p->loopend - p->pos + 1;
    if (k > n - done) k = n - done;
    if (k <= 0) {
      p->pos = p->loopstart;
      continue;
    }
    convert(p->data, p->is16, p->pos, k, out + done);
    done += k;
    p->pos += k;
    if (p->pos > p->loopend) p->pos = p->loopstart;
  }
  return 1;
}

int adpcmoneshot_pull(SndStage *s, int n, float *, float *out)
{
  AdpcmOneShot *a = reinterpret_cast<AdpcmOneShot *>(s);
  if (a->pos - a->nleft >= a->count) return -1;
  int done = a->nleft < n ? a->nleft : n;
  std::memcpy(out, a->left, sizeof(float) * size_t(done));
  // What stays behind moves to the front, because the append further down writes at left[nleft].
  std::memmove(a->left, a->left + done, sizeof(float) * size_t(a->nleft - done));
  a->nleft -= done;
  while (done < n && a->pos < a->count) {
    float blk[28];
    SND_adpcmblock(a->data + int64_t(a->pos / 28) * 15, &a->s1, &a->s2, blk);
    int valid = a->count - a->pos < 28 ? a->count - a->pos : 28;
    a->pos += 28;
    int take = valid < n - done ? valid : n - done;
    std::memcpy(out + done, blk, sizeof(float) * size_t(take));
    done += take;
    // Runs only when the request is full, and by then the old leftovers are used up, so at most 27
    // samples are stored.
    for (int i = take; i < valid; i++) a->left[a->nleft++] = blk[i];
  }
  for (int i = done; i < n; i++) out[i] = 0.0f;
  return 1;
}

int adpcmloop_pull(SndStage *s, int n, float *, float *out)
{
  AdpcmLoop *a = reinterpret_cast<AdpcmLoop *>(s);
  int done = 0;
  int loopblock = a->loopstart / 28;
  while (done < n) {
    if (a->pos > a->loopend) {
      // Back to the loop start's block with the history saved there.
      a->s1 = a->loop1;
      a->s2 = a->loop2;
      a->next = loopblock;
      a->cachepos = -1;
      a->pos = a->loopstart;
    }
    if (a->cachepos < 0 || a->pos >= a->cachepos + 28) {
      // The history must be saved before the decode below overwrites it, and on the first pass
      // only.
      if (a->next == loopblock && !a->saved) {
        a->loop1 = a->s1;
        a->loop2 = a->s2;
        a->saved = 1;
      }
      SND_adpcmblock(a->data + int64_t(a->next) * 15, &a->s1, &a->s2, a->cache);
      a->cachepos = a->next * 28;
      a->next++;
    }
    // The loop start need not sit on a block edge. With loopstart 40 the block is 1 (samples 28 to
    // 55), and the first pass after the wrap starts at offset 12.
    int off = a->pos - a->cachepos;
    int k = 28 - off;
    if (k > a->loopend - a->pos + 1) k = a->loopend - a->pos + 1;
    if (k > n - done) k = n - done;
    std::memcpy(out + done, a->cache + off, sizeof(float) * size_t(k));
    done += k;
    a->pos += k;
  }
  return 1;
}

} // namespace

void SND_srcbuildtables()
{
  if (g_tables) return;
  for (int b = 0; b < 256; b++) g_pcm8[b] = float(int8_t(uint8_t(b))) * 256.0f;
  for (int sh = 0; sh < 16; sh++)
    for (int nb = 0; nb < 16; nb++) {
      int v = nb >= 8 ? nb - 16 : nb;
      // The nibble is sign-extended, scaled by 4096 and shifted down: nibble 9 is -7, which gives
      // -28672 at shift 0 and -7 at shift 12.
      g_nibble[sh][nb] = sh <= 12 ? float((v * 4096) >> sh) : 0.0f;
    }
  g_tables = true;
}

void SND_srcfilltable(SndCtor *t)
{
  // The index is row plus column, so the streamed ADPCM source is 10 + 2. Slots not named here
  // keep what the caller put there.
  t[0] = SND_pcmoneshot;
  t[1] = SND_pcmloop;
  t[5] = SND_pcm16oneshot;
  t[6] = SND_pcm16loop;
  t[10] = SND_adpcmoneshot;
  t[11] = SND_adpcmloop;
  t[2] = SND_pcmstream;
  t[7] = SND_pcm16stream;
  t[12] = SND_adpcmstream;
  t[15] = SND_spconeshot;
  t[17] = SND_spcstream;
  t[22] = SND_lpcstream;
}

float SND_adpcmnibble(int shift, int nibble)
{
  SND_srcbuildtables();
  return g_nibble[shift & 15][nibble & 15];
}

void SND_adpcmcoef(int f, float *c1, float *c2)
{
  if (f < 0 || f > 3) f = 0;
  *c1 = kC1[f];
  *c2 = kC2[f];
}

void SND_adpcmblock(const uint8_t *b, float *s1p, float *s2p, float *out)
{
  SND_srcbuildtables();
  int f = b[0] >> 4;
  if (f > 3) f = 0;
  const float *row = g_nibble[b[0] & 15];
  float c1 = kC1[f], c2 = kC2[f];
  float s1 = *s1p, s2 = *s2p;
  for (int i = 0; i < 14; i++) {
    uint8_t d = b[1 + i];
    // The result feeds the next prediction unrounded and unclamped, so it can leave the 16-bit
    // range; SND_decode16 clamps for that reason.
    float y = c1 * s1 + c2 * s2 + row[d >> 4];
    s2 = s1;
    s1 = y;
    out[2 * i] = y;
    y = c1 * s1 + c2 * s2 + row[d & 15];
    s2 = s1;
    s1 = y;
    out[2 * i + 1] = y;
  }
  *s1p = s1;
  *s2p = s2;
}

void SND_pcm8tofloat(int count, const uint8_t *bytes, float *out)
{
  for (int i = 0; i < count; i++) out[i] = g_pcm8[bytes[i]];
}

void SND_pcm16tofloat(int count, const uint8_t *bytes, float *out)
{
  for (int i = 0; i < count; i++)
    out[i] = float(int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8))));
}

int64_t SND_planebytes(int codec, int64_t count)
{
  switch (codec) {
  case 8: return count * 2;
  case 9: return count;
  // A partly filled last block still takes its full size: 29 samples need 2 blocks, 30 bytes.
  case 10: return (count + 27) / 28 * 15;
  case 64: return (count + 159) / 160 * 13;
  default: return 0;
  }
}

SndStage *SND_pcmoneshot(const void *params)
{
  const SndSrcParams *p = static_cast<const SndSrcParams *>(params);
  SndStage *s = SND_stagealloc(sizeof(PcmOneShot), SND_pcmoneshot, pcmoneshot_pull, SND_ORDER_SOURCE);
  if (!s) return nullptr;
  PcmOneShot *o = reinterpret_cast<PcmOneShot *>(s);
  // The pointer is kept, not the samples, so the data must outlive the stage.
  o->data = p->data;
  o->count = p->count;
  return s;
}

SndStage *SND_pcmloop(const void *params)
{
  const SndSrcParams *p = static_cast<const SndSrcParams *>(params);
  SndStage *s = SND_stagealloc(sizeof(PcmLoop), SND_pcmloop, pcmloop_pull, SND_ORDER_SOURCE);
  if (!s) return nullptr;
  PcmLoop *o = reinterpret_cast<PcmLoop *>(s);
  o->data = p->data;
  o->loopstart = p->loopstart < 0 ? 0 : p->loopstart;
  o->loopend = p->loopend;
  // An inverted loop becomes a single sample. Without this the pull loop would keep jumping back
  // to a start past the end and never finish.
  if (o->loopstart > o->loopend) o->loopstart = o->loopend;
  return s;
}

SndStage *SND_adpcmoneshot(const void *params)
{
  const SndSrcParams *p = static_cast<const SndSrcParams *>(params);
  SndStage *s = SND_stagealloc(sizeof(AdpcmOneShot), SND_adpcmoneshot, adpcmoneshot_pull, SND_ORDER_SOURCE);
  if (!s) return nullptr;
  AdpcmOneShot *o = reinterpret_cast<AdpcmOneShot *>(s);
  o->data = p->data;
  o->count = p->count;
  return s;
}

SndStage *SND_adpcmloop(const void *params)
{
  const SndSrcParams *p = static_cast<const SndSrcParams *>(params);
  SndStage *s = SND_stagealloc(sizeof(AdpcmLoop), SND_adpcmloop, adpcmloop_pull, SND_ORDER_SOURCE);
  if (!s) return nullptr;
  AdpcmLoop *o = reinterpret_cast<AdpcmLoop *>(s);
  o->data = p->data;
  o->count = p->count;
  o->loopstart = p->loopstart < 0 ? 0 : p->loopstart;
  o->loopend = p->loopend;
  if (o->loopstart > o->loopend) o->loopstart = o->loopend;
  o->cachepos = -1;
  return s;
}

// The 16-bit rows: the same sources with their 16-bit flag set.
SndStage *SND_pcm16oneshot(const void *params)
{
  SndStage *s = SND_pcmoneshot(params);
  if (s) {
    // The shared constructor has stored its own address; SND_srcleftovers shows how ctor is used
    // to tell stage types apart.
    s->ctor = SND_pcm16oneshot;
    reinterpret_cast<PcmOneShot *>(s)->is16 = 1;
  }
  return s;
}

SndStage *SND_pcm16loop(const void *params)
{
  SndStage *s = SND_pcmloop(params);
  if (s) {
    s->ctor = SND_pcm16loop;
    reinterpret_cast<PcmLoop *>(s)->is16 = 1;
  }
  return s;
}

int SND_decode16(const uint8_t *data, int codec, int first, int last, int count, int16_t *out)
{
  // last is inclusive: first 10 and last 19 give end 20 and ten samples.
  int end = last > 0 ? last + 1 : count;
  if (end > count) end = count;
  if (first < 0) first = 0;
  int w = 0;
  if (codec == 0 || codec == 8 || codec == 7) {
    for (int i = first; i < end; i++) out[w++] = int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
  } else if (codec == 2 || codec == 9) {
    for (int i = first; i < end; i++) out[w++] = int16_t(int8_t(data[i]) * 256);
  } else if (codec == 3 || codec == 10) {
    float s1 = 0, s2 = 0, blk[28];
    // Decoding starts at block 0 even when first lies far in, since each block needs the history
    // of those before it; samples outside the range are dropped below.
    for (int b = 0; b * 28 < end; b++) {
      SND_adpcmblock(data + int64_t(b) * 15, &s1, &s2, blk);
      for (int j = 0; j < 28; j++) {
        int i = b * 28 + j;
        if (i < first || i >= end) continue;
        float v = blk[j];
        out[w++] = int16_t(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : int(v));
      }
    }
  }
  return w;
}

int SND_srcleftovers(const SndStage *s)
{
  if (!s || s->ctor != SND_adpcmoneshot) return 0;
  return reinterpret_cast<const AdpcmOneShot *>(s)->nleft;
}
