/*
 * Mixes the playing voices into 16-bit output. SND_mixframes cuts a request into blocks, and
 * SND_mixblock pulls each active voice's chain, adds the result to the speaker buses, then
 * converts and clears them. SND_mixvoicestart builds a chain through SND_stageinsert, and
 * SND_mixsetstep may add the resampler defined here. Voices, buses, work buffers and hooks live in
 * g_mix, so SND_mixinit has to succeed before anything plays. The code takes no lock itself;
 * callers have to keep their calls from overlapping.
 */
#include "mosk/sound/snd_mix.h"

#include <cstring>

#include "mosk/sound/snd_fx.h"
#include "mosk/sound/snd_mem.h"
#include "mosk/sound/snd_src.h"

namespace {

constexpr int kBlock = 256;
// Has to hold at least the resampler's largest pull: at the step limit of 8.0 a 256-frame block
// asks for 2048 source samples, 8192 bytes, plus history, front room and alignment.
constexpr int kWorkBytes = 18384;
constexpr int kFront = 16; // floats of history room in front of a work buffer

struct Mixer {
  bool ready = false;
  int rate = 0, voices = 0, speakers = 0;
  bool interleaved = false;
  void (*voiceend)(int) = nullptr;
  uint8_t *workmem[2] = {};
  float *work[2] = {};
  int16_t *planes = nullptr; // interleaving scratch: two 256-sample planes
  uint8_t *busmem[4] = {};
  float *bus[4] = {};
  SndMixVoice *voice = nullptr;
  void (*sendhook)(int, int, const float *, int) = nullptr;
  void (*donehook)(int) = nullptr;
  SndCtor sources[25] = {};
  int quality = 0;
};

Mixer g_mix;

float *align16(uint8_t *p)
{
  return reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
}

// Resampler stage.
struct Resampler {
  // Stays the first field, since stages are cast between SndStage and Resampler.
  SndStage head;
  int32_t step;
  uint32_t frac; // 16 bits
  uint8_t primed;
  int hist;      // history samples kept: 2 linear, 4 cubic
  int lead;      // leading samples: 0 linear, 1 cubic
  float history[4];
};

SndStage *resampler_ctor(const void *);

// Walks the input with a 16.16 position split into idx and frac. For a step of 1.5, si is 1 and sf
// 0x8000, so the outputs lie at 0, 1.5 and 3.0.
void resample_linear(int n, const float *in, float *out, uint32_t idx, uint32_t frac, uint32_t si,
                     uint32_t sf)
{
  for (int j = 0; j < n; j++) {
    float f = float(frac) * (1.0f / 65536.0f);
    float x0 = in[idx], x1 = in[idx + 1];
    out[j] = x0 + (x1 - x0) * f;
    frac += sf;
    idx += si + (frac >> 16);
    frac &= 0xFFFF;
  }
}

// Fits a Catmull-Rom curve through four neighbouring samples. At frac 0 the result is in[idx + 1],
// which is why a new stream gets one zero sample in front.
void resample_cubic(int n, const float *in, float *out, uint32_t idx, uint32_t frac, uint32_t si,
                    uint32_t sf)
{
  for (int j = 0; j < n; j++) {
    float t = float(frac) * 0.000015258f;
    float xm = in[idx], x0 = in[idx + 1], x1 = in[idx + 2], x2 = in[idx + 3];
    float a = (x1 - xm) * 0.5f;
    float b = xm + 2.0f * x1 - (5.0f * x0 + x2) * 0.5f;
    float c = (3.0f * (x0 - x1) - xm + x2) * 0.5f;
    out[j] = x0 + t * a + t * t * b + t * t * t * c;
    frac += sf;
    idx += si + (frac >> 16);
    frac &= 0xFFFF;
  }
}

// Works out how many source samples n output frames use up, pulls them in behind the kept history
// and interpolates from there. The history and frac carry the position over to the next block, so
// block edges join.
int resampler_pull(SndStage *s, int n, float *scratch, float *out)
{
  Resampler *r = reinterpret_cast<Resampler *>(s);
  if (r->step == 0x10000) {
    int got = SND_pull(s->next, n, scratch, out);
    if (got <= 0) return got;
    if (got == 1) got = n;
    // Keep the last samples so that a later change of step joins on.
    for (int i = 0; i < r->hist; i++) r->history[i] = n - r->hist + i >= 0 ? out[n - r->hist + i] : 0.0f;
    r->primed = 1;
    return n;
  }
  // Whole source samples this block moves on. With step 0x18000, frac 0 and n 256 that is 384; an
  // unprimed linear stage then pulls 386, and samples 384 and 385 stay as history to start the
  // next block.
  uint32_t need = uint32_t((uint64_t(r->frac) + uint64_t(uint32_t(r->step)) * uint32_t(n)) >> 16);
  int pre;
  int pullcount;
  if (!r->primed) {
    pre = r->lead;
    for (int i = 0; i < pre; i++) scratch[i] = 0.0f;
    pullcount = int(need) + r->hist - r->lead;
  } else {
    pre = r->hist;
    for (int i = 0; i < pre; i++) scratch[i] = r->history[i];
    pullcount = int(need);
  }
  if (pullcount > 0) {
    // The next stage writes after the history; out serves as its scratch.
    int got = SND_pull(s->next, pullcount, out, scratch + pre);
    if (got <= 0) return got;
    if (got != 1 && got < pullcount)
      for (int i = got; i < pullcount; i++) scratch[pre + i] = 0.0f;
  }
  int total = pre + (pullcount > 0 ? pullcount : 0);
  uint32_t si = uint32_t(r->step) >> 16, sf = uint32_t(r->step) & 0xFFFF;
  if (g_mix.quality >= 50)
    resample_cubic(n, scratch, out, 0, r->frac, si, sf);
  else
    resample_linear(n, scratch, out, 0, r->frac, si, sf);
  for (int i = 0; i < r->hist; i++) r->history[i] = scratch[total - r->hist + i];
  r->frac = uint32_t((uint64_t(r->frac) + uint64_t(uint32_t(r->step)) * uint32_t(n)) & 0xFFFF);
  r->primed = 1;
  return n;
}

SndStage *resampler_ctor(const void *)
{
  SndStage *s = SND_stagealloc(sizeof(Resampler), resampler_ctor, resampler_pull, SND_ORDER_RESAMPLE);
  if (!s) return nullptr;
  Resampler *r = reinterpret_cast<Resampler *>(s);
  r->step = 0x10000;
  // resampler_pull tests the quality again on each block, so the setting has to stay on the same
  // side of 50 while this stage lives.
  bool cubic = g_mix.quality >= 50;
  r->hist = cubic ? 4 : 2;
  r->lead = cubic ? 1 : 0;
  return s;
}

// Also clears the voice's stage pointers, as the records they name are gone. next is read before
// the free for the same reason.
void freechain(SndMixVoice *v)
{
  SndStage *s = v->chain;
  while (s) {
    SndStage *n = s->next;
    SND_memfree(s);
    s = n;
  }
  v->chain = v->source = v->stretch = v->resampler = v->lowpass = v->highpass = nullptr;
}

// Ramps the gains to their targets over up to 32 frames from bus offset 0.
int mixramp(int vi, SndMixVoice *v, int frames)
{
  int r = frames < 32 ? frames : 32;
  float *a = g_mix.work[0], *b = g_mix.work[1];
  int got = SND_pull(v->chain, r, a, b);
  if (got <= 0) {
    if (got < 0) return got;
    return 0;
  }
  for (int i = 0; i < g_mix.speakers; i++) {
    // For 0 to 0.5 over 32 frames the step is 0.015625. It is added before use, so the last frame
    // already plays at the target.
    float step = (v->starget[i] - v->sgain[i]) / float(r);
    float g = v->sgain[i];
    float *bus = g_mix.bus[i];
    bool last = i == g_mix.speakers - 1;
    float gstep = (v->target - v->gain) / float(r);
    for (int j = 0; j < r; j++) {
      g += step;
      bus[j] += g * b[j];
      // The voice gain moves in the last speaker's pass only; otherwise it would advance once per
      // speaker for each frame.
      if (last) {
        v->gain += gstep;
        v->effsend = v->gain * v->send;
        if (g_mix.sendhook) g_mix.sendhook(vi, 1, b + j, j);
      }
    }
    v->sgain[i] = v->starget[i];
  }
  v->gain = v->target;
  v->effsend = v->gain * v->send;
  return r;
}

void mixadd(int n, float g, const float *src, float *dst)
{
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    dst[j] += g * src[j];
    dst[j + 1] += g * src[j + 1];
    dst[j + 2] += g * src[j + 2];
    dst[j + 3] += g * src[j + 3];
  }
  for (; j < n; j++) dst[j] += g * src[j];
}

} // namespace

// The type that bytes measures has to begin with SndStage. The constructor's address is stored as
// the stage's identity, which SND_stagefind and SND_stageremove compare.
SndStage *SND_stagealloc(size_t bytes, SndCtor ctor, SndPull pull, int order)
{
  void *p = SND_memalloc(bytes);
  if (!p) return nullptr;
  std::memset(p, 0, bytes);
  SndStage *s = static_cast<SndStage *>(p);
  s->ctor = ctor;
  s->pull = pull;
  s->order = order;
  return s;
}

// Links the new stage in front of the first one whose order is not lower, so a resampler (2) lands
// before a source (4). When the constructor fails the chain stays as it was.
SndStage *SND_stageinsert(SndStage **chain, SndCtor ctor, const void *params, int order)
{
  SndStage *s = ctor(params);
  if (!s) return nullptr;
  s->order = order;
  SndStage **at = chain;
  while (*at && (*at)->order < order) at = &(*at)->next;
  s->next = *at;
  *at = s;
  return s;
}

// Removes the first stage made by ctor. The voice's own pointer to it is not touched, so the
// caller has to clear that.
void SND_stageremove(SndStage **chain, SndCtor ctor)
{
  for (SndStage **at = chain; *at; at = &(*at)->next) {
    if ((*at)->ctor == ctor) {
      SndStage *s = *at;
      *at = s->next;
      SND_memfree(s);
      return;
    }
  }
}

SndStage *SND_stagefind(SndStage *chain, SndCtor ctor)
{
  for (SndStage *s = chain; s; s = s->next)
    if (s->ctor == ctor) return s;
  return nullptr;
}

// Returns -1 at the first failed allocation and keeps what it already got; the caller then calls
// SND_mixfree. ready is set last.
int SND_mixinit(const SndMixConfig *cfg)
{
  SND_mixfree();
  Mixer &m = g_mix;
  m.rate = cfg->rate;
  m.voices = cfg->voices;
  m.speakers = cfg->speakers < 1 ? 1 : cfg->speakers > 4 ? 4 : cfg->speakers;
  m.interleaved = cfg->interleaved != 0;
  m.voiceend = cfg->voiceend;
  for (int i = 0; i < 2; i++) {
    m.workmem[i] = static_cast<uint8_t *>(SND_memalloc(kWorkBytes));
    if (!m.workmem[i]) return -1;
    m.work[i] = align16(m.workmem[i]) + kFront;
    std::memset(m.workmem[i], 0, kWorkBytes);
  }
  if (m.interleaved) {
    m.planes = static_cast<int16_t *>(SND_memalloc(1024));
    if (!m.planes) return -1;
  }
  for (int i = 0; i < m.speakers; i++) {
    // 256 floats take 1024 bytes, and aligning can skip up to 15 more.
    m.busmem[i] = static_cast<uint8_t *>(SND_memalloc(1040));
    if (!m.busmem[i]) return -1;
    m.bus[i] = align16(m.busmem[i]);
    std::memset(m.bus[i], 0, kBlock * sizeof(float));
  }
  m.voice = static_cast<SndMixVoice *>(SND_memalloc(sizeof(SndMixVoice) * size_t(m.voices)));
  if (!m.voice) return -1;
  std::memset(static_cast<void *>(m.voice), 0, sizeof(SndMixVoice) * size_t(m.voices));
  SND_srcbuildtables();
  std::memset(m.sources, 0, sizeof m.sources);
  SND_srcfilltable(m.sources);
  m.sendhook = nullptr;
  m.donehook = nullptr;
  m.ready = true;
  return 0;
}

// Chains go before the voice array that holds their heads. The quality outlives the reset because
// SND_openoutput sets it before SND_mixinit, which calls this first.
void SND_mixfree()
{
  Mixer &m = g_mix;
  if (m.voice) {
    for (int i = 0; i < m.voices; i++) freechain(&m.voice[i]);
    SND_memfree(m.voice);
  }
  if (m.planes) SND_memfree(m.planes);
  for (auto &w : m.workmem)
    if (w) SND_memfree(w);
  for (auto &b : m.busmem)
    if (b) SND_memfree(b);
  int q = m.quality;
  m = Mixer{};
  m.quality = q;
}

bool SND_mixready() { return g_mix.ready; }

void SND_setmixquality(int q) { g_mix.quality = q; }

// Adding 1.5 times 2^23 leaves the rounded integer in the low mantissa bits, and the shift pair
// sign-extends the lowest 22. So 2.5 gives 2, and -1 appears as 0x3FFFFF and becomes -1 again.
void SND_convertblock(int n, const float *bus, int16_t *dst, int stride)
{
  for (int i = 0; i < n; i++) {
    float f = bus[i] + 12582912.0f;
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    int32_t v = int32_t(uint32_t(bits) << 10) >> 10;
    int16_t o = v < -32768 ? int16_t(-32768) : v > 32767 ? int16_t(32767) : int16_t(v);
    dst[i * stride] = o;
  }
}

// n is at most 256, as the buses hold no more. A pending ramp covers the first r frames, and the
// mix with steady gains goes on from there.
void SND_mixblock(int n, int16_t *const *dest)
{
  Mixer &m = g_mix;
  for (int vi = 0; vi < m.voices; vi++) {
    SndMixVoice *v = &m.voice[vi];
    if (!v->active) continue;
    int r = 0;
    if (v->ramppending) {
      v->ramppending = 0;
      r = mixramp(vi, v, n);
      if (r < 0) {
        SND_mixvoiceend(vi);
        continue;
      }
    }
    if (n - r <= 0) continue;
    float *a = m.work[0], *b = m.work[1];
    int got = SND_pull(v->chain, n - r, a, b);
    if (got < 0) {
      SND_mixvoiceend(vi);
      continue;
    }
    if (got == 0) continue;
    for (int i = 0; i < m.speakers; i++)
      if (v->sgain[i] != 0.0f) mixadd(n - r, v->sgain[i], b, m.bus[i] + r);
    if (m.sendhook) m.sendhook(vi, n - r, b, r);
  }
  // Runs before the conversion so that the effect can still add to the buses.
  if (m.donehook) m.donehook(n);
  for (int i = 0; i < m.speakers; i++) {
    SND_convertblock(n, m.bus[i], dest[i], 1);
    std::memset(m.bus[i], 0, size_t(n) * sizeof(float));
  }
}

void SND_mixframes(int16_t *const *dest, int frames)
{
  Mixer &m = g_mix;
  if (!m.ready) return;
  int16_t *d[4] = {};
  int nd = m.interleaved ? 1 : m.speakers;
  for (int i = 0; i < nd; i++) d[i] = dest[i];
  while (frames > 0) {
    int n = frames < kBlock ? frames : kBlock;
    if (m.interleaved) {
      int16_t *pl[4] = {m.planes, m.planes + n, nullptr, nullptr};
      SND_mixblock(n, pl);
      // Speaker 1 (left) is the first sample of each frame.
      for (int j = 0; j < n; j++) {
        d[0][2 * j] = pl[1][j];
        d[0][2 * j + 1] = pl[0][j];
      }
      d[0] += 2 * n;
    } else {
      SND_mixblock(n, d);
      for (int i = 0; i < nd; i++) d[i] += n;
    }
    frames -= n;
  }
}

void SND_mixvoicestart(int voice, int codec, int mode, const uint8_t *data, const uint8_t *stretch,
                       int count, int loopstart, int loopend, float gain, const float *gains,
                       int stretchfactor)
{
  Mixer &m = g_mix;
  if (!m.ready || voice < 0 || voice >= m.voices) return;
  SndMixVoice *v = &m.voice[voice];
  freechain(v);
  std::memset(static_cast<void *>(v), 0, sizeof *v);
  int row = 0;
  switch (codec) {
  case 9: row = 0; break;
  case 8:
  case 7: row = 5; break;
  case 10: row = 10; break;
  case 4: row = 15; break;
  case 64: row = 20; break;
  default: row = 0; break;
  }
  // Column 0 is plain memory, 1 looped memory, 2 a stream. Codec 8 looped from memory picks entry
  // 5 + 1 = 6.
  int col = mode == SND_MODE_MEMORY ? (loopend > 0 ? 1 : 0) : 2;
  if (SndCtor c = m.sources[row + col]) {
    SndSrcParams p{voice, data, count, loopstart, loopend};
    v->source = SND_stageinsert(&v->chain, c, &p, SND_ORDER_SOURCE);
  }
  v->gain = v->target = gain;
  for (int i = 0; i < m.speakers; i++) v->sgain[i] = v->starget[i] = gain * gains[i];
  if (stretch) {
    SndStretchParams sp{mode == SND_MODE_STREAM ? voice : -1, stretch};
    v->stretch = SND_stageinsert(&v->chain, SND_stretchstage, &sp, SND_ORDER_STRETCH);
    if (v->stretch) SND_setstretch(v->stretch, stretchfactor);
  }
  v->active = 1;
}

// Fades out over up to 32 frames straight into the buses, where the next block plays them, to
// avoid a click. The ramp pulls the chain, so it has to come before freechain.
void SND_mixvoicestop(int voice)
{
  Mixer &m = g_mix;
  if (!m.ready || voice < 0 || voice >= m.voices) return;
  SndMixVoice *v = &m.voice[voice];
  if (v->active) {
    v->target = 0.0f;
    for (int i = 0; i < m.speakers; i++) v->starget[i] = 0.0f;
    mixramp(voice, v, 32);
    v->ramppending = 0;
  }
  freechain(v);
  v->active = 0;
}

void SND_mixvoiceend(int voice)
{
  SND_mixvoicestop(voice);
  if (g_mix.voiceend) g_mix.voiceend(voice);
}

void SND_mixsetgain(int voice, float g, const float *pans)
{
  Mixer &m = g_mix;
  if (!m.ready || voice < 0 || voice >= m.voices) return;
  SndMixVoice *v = &m.voice[voice];
  v->target = g;
  for (int i = 0; i < m.speakers; i++) {
    float t = g * pans[i];
    // A tiny gain becomes exactly 0, which lets SND_mixblock skip the speaker: 0.5 x 0.008 = 0.004
    // counts as silent.
    v->starget[i] = t < 0.005f ? 0.0f : t;
  }
  v->ramppending = 1;
}

void SND_mixsetsend(int voice, float send)
{
  Mixer &m = g_mix;
  if (!m.ready || voice < 0 || voice >= m.voices) return;
  m.voice[voice].send = send;
  m.voice[voice].effsend = m.voice[voice].gain * send;
}

void SND_mixsetstep(int voice, int32_t step)
{
  Mixer &m = g_mix;
  if (!m.ready || voice < 0 || voice >= m.voices) return;
  SndMixVoice *v = &m.voice[voice];
  if (step > SND_MAXSTEP) step = SND_MAXSTEP;
  if (step < 1) step = 1;
  // A voice at the plain step needs no resampler. Once added it stays, even at 0x10000, where it
  // only passes samples on and refreshes its history.
  if (!v->resampler) {
    if (step == 0x10000) return;
    v->resampler = SND_stageinsert(&v->chain, resampler_ctor, nullptr, SND_ORDER_RESAMPLE);
    if (!v->resampler) return;
  }
  reinterpret_cast<Resampler *>(v->resampler)->step = step;
}

int32_t SND_resamplerstep(const SndStage *s)
{
  return s ? reinterpret_cast<const Resampler *>(s)->step : 0x10000;
}

SndMixVoice *SND_mixvoice(int voice)
{
  return g_mix.ready && voice >= 0 && voice < g_mix.voices ? &g_mix.voice[voice] : nullptr;
}
int SND_mixrate() { return g_mix.rate; }
int SND_mixspeakers() { return g_mix.speakers; }
int SND_mixquality() { return g_mix.quality; }
float *SND_mixbus(int speaker) { return speaker >= 0 && speaker < 4 ? g_mix.bus[speaker] : nullptr; }

// SND_mixinit clears both hooks, so they have to be set after it.
void SND_mixsethooks(void (*send)(int, int, const float *, int), void (*done)(int))
{
  g_mix.sendhook = send;
  g_mix.donehook = done;
}
