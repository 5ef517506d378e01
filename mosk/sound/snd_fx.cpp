/*
 * Changes voice audio through filter and time-stretch stages in a mixer voice's chain, and runs
 * one software reverb shared by the voices. A stage's pull function asks the next stage for
 * samples and then processes them, so calls run towards the source and audio comes back the other
 * way. The setters insert, update or remove stages, and the pull functions pick up new values on
 * their next call. For the reverb, SND_seteffect builds the filters and installs two mixer hooks:
 * SND_reverbsend gathers voices on a bus, and SND_reverbblock filters that bus and adds it to the
 * speakers.
 */
#include "mosk/sound/snd_fx.h"

#include <cmath>
#include <cstring>

#include "mosk/sound/snd.h"
#include "mosk/sound/snd_hw.h"

namespace {

struct LowPass {
  SndStage head;
  float x, x1; // coefficient and 1 - coefficient
  float y;
};

struct HighPass {
  SndStage head;
  float target, cur, step;
  float b0, b1, b2, a1, a2;
  float x1, x2, y1, y2;
};

// A segment is twice a data byte long, so 2 * 255 is the maximum.
constexpr int kMaxSeg = 510;
constexpr int kFifo = 4608;

struct Stretch {
  SndStage head;
  int ring;
  float s;
  // Output samples made so far minus those wanted; segment picks the splice that keeps this small.
  float e;
  int L;
  int64_t remaining; // covered input samples not yet taken from the source
  int decisions;     // decision bytes
  int cursor;
  const uint8_t *data;
  int savedcount;
  float saved[kMaxSeg];
  int outready, outpos;
  float outbuf[2 * kMaxSeg];
  int fifocount;
  float fifo[kFifo];
};

SndStage *lowpass_ctor(const void *);
SndStage *highpass_ctor(const void *);

int lowpass_pull(SndStage *s, int n, float *scratch, float *out)
{
  LowPass *l = reinterpret_cast<LowPass *>(s);
  // The buffers swap roles: the source writes into scratch and may use out as its work area, since
  // out is not filled until the loop below.
  int got = SND_pull(s->next, n, out, scratch);
  if (got <= 0) return got;
  float y = l->y;
  for (int i = 0; i < n; i++) {
    y = l->x1 * y + l->x * scratch[i];
    out[i] = y;
  }
  l->y = y;
  return n;
}

// Derives a second-order Butterworth high-pass by the bilinear transform from cur, the cut-off as
// a fraction of the sample rate. At cur 0 the b values are 1, -2, 1 and the a values -2, 1; they
// cancel, so with an empty history the input passes unchanged.
void hpcoef(HighPass *h)
{
  const double kPi = 3.14159265358979323846;
  float e = float(std::tan(kPi * double(h->cur)));
  float r2 = 1.41421356f;
  h->b0 = 1.0f / (e * (e + r2) + 1.0f);
  h->b1 = -2.0f * h->b0;
  h->b2 = h->b0;
  h->a1 = 2.0f * h->b0 * (e * e - 1.0f);
  h->a2 = h->b0 * (e * e + 1.0f - r2 * e);
}

int highpass_pull(SndStage *s, int n, float *scratch, float *out)
{
  HighPass *h = reinterpret_cast<HighPass *>(s);
  int got = SND_pull(s->next, n, out, scratch);
  if (got <= 0) return got;
  if (h->cur != h->target) {
    // The cut-off moves once a pull, not once a sample. From 0 to a target of 0.25 it goes 0.1,
    // 0.2, then 0.3, which overshoots and becomes 0.25.
    h->cur += h->step;
    if ((h->step > 0 && h->cur > h->target) || (h->step < 0 && h->cur < h->target)) h->cur = h->target;
    // Steps of 0.1 from a float start: snap when within rounding of the target.
    if (std::fabs(h->cur - h->target) < 1e-6f) h->cur = h->target;
    hpcoef(h);
  }
  for (int i = 0; i < n; i++) {
    float x = scratch[i];
    float y = h->b0 * x + h->b1 * h->x1 + h->b2 * h->x2 - h->a1 * h->y1 - h->a2 * h->y2;
    h->x2 = h->x1;
    h->x1 = x;
    h->y2 = h->y1;
    h->y1 = y;
    out[i] = y;
  }
  return n;
}

SndStage *lowpass_ctor(const void *)
{
  return SND_stagealloc(sizeof(LowPass), lowpass_ctor, lowpass_pull, SND_ORDER_LOWPASS);
}

SndStage *highpass_ctor(const void *)
{
  SndStage *s = SND_stagealloc(sizeof(HighPass), highpass_ctor, highpass_pull, SND_ORDER_HIGHPASS);
  if (s) hpcoef(reinterpret_cast<HighPass *>(s));
  return s;
}

// Time-stretch.

// Makes sure the fifo holds at least count input samples; false when the
// source has ended or gives nothing.
int fill(Stretch *t, int count, float *scratch)
{
  if (t->fifocount >= count) return 1;
  int want = count - t->fifocount;
  if (want > kFifo - t->fifocount) want = kFifo - t->fifocount;
  int got = SND_pull(t->head.next, want, scratch, t->fifo + t->fifocount);
  if (got <= 0) return got;
  // A positive result counts as the whole request, as the pull functions here return either n or
  // no samples.
  t->fifocount += want;
  return t->fifocount >= count ? 1 : 0;
}

// A null destination drops the samples. fill must have secured count samples first, because the
// memmove length is fifocount - count.
void take(Stretch *t, int count, float *to)
{
  if (to) std::memcpy(to, t->fifo, sizeof(float) * size_t(count));
  std::memmove(t->fifo, t->fifo + count, sizeof(float) * size_t(t->fifocount - count));
  t->fifocount -= count;
  t->remaining -= count;
}

// Crossfades two readings of the 2 * L samples formed by x followed by y: one from the start, one
// k samples later. Lengthening fades from the later reading to the earlier, shortening the other
// way. The loop is split where the later reading crosses from x into y, so k must lie in 0..L.
void blend(int L, int k, bool lengthen, const float *x, const float *y, float *out)
{
  float w = lengthen ? 1.0f : 0.0f;
  float dw = (lengthen ? -1.0f : 1.0f) / float(L);
  for (int j = k; j < L; j++) {
    out[j - k] = (1.0f - w) * x[j - k] + w * x[j];
    w += dw;
  }
  for (int t = 0; t < k; t++) {
    out[L - k + t] = (1.0f - w) * x[L - k + t] + w * y[t];
    w += dw;
  }
}

// Builds the next segment into the output buffer; <0 ended, 0 waiting.
int segment(Stretch *t, float *scratch)
{
  int L = t->L;
  float x[kMaxSeg], y[kMaxSeg];
  bool havesaved = t->savedcount > 0;
  int64_t left = t->remaining + (havesaved ? L : 0);
  int kind = 0, k = 0;
  float s = t->s, e = t->e;
  float d = e + float(L) - s * float(L);
  if (left >= 2 * L && t->cursor < t->decisions) {
    int o = t->data[6 + t->cursor];
    // The offset runs from half a segment to a whole one: with L 100, a byte of 20 gives 70 and a
    // byte of 80 is capped at 100.
    k = o + L / 2;
    if (k > L) k = L;
    if (s >= 1.0f) {
      // Repeating makes L + k samples from L, and is chosen when it leaves the error no larger.
      // With L 100, s 1.5, k 80 and e 0, d is -50 and f is 30, so the segment is lengthened; next
      // d is -20 and f is 60, so that one stays as it is.
      float f = e + float(L + k) - s * float(L);
      if (std::fabs(d) >= std::fabs(f)) {
        kind = 1;
        t->e = f;
        t->cursor += 1;
      }
    } else {
      float f = e + float(2 * L - k) - 2.0f * s * float(L);
      if (std::fabs(d) >= std::fabs(f)) {
        kind = -1;
        t->e = f;
        t->cursor += 2;
      }
    }
    if (kind == 0) {
      t->e = d;
      t->cursor += 1;
    }
  } else {
    t->e = d;
    if (t->cursor < t->decisions) t->cursor += 1;
  }
  int need = (havesaved ? 0 : L) + (kind != 0 ? L : 0);
  int r = fill(t, need, scratch);
  if (r <= 0) return r;
  if (havesaved) {
    std::memcpy(x, t->saved, sizeof(float) * size_t(L));
    t->savedcount = 0;
  } else {
    take(t, L, x);
  }
  if (kind != 0) take(t, L, y);
  float *o = t->outbuf;
  if (kind == 0) {
    std::memcpy(o, x, sizeof(float) * size_t(L));
    t->outready = L;
  } else if (kind == 1) {
    std::memcpy(o, x, sizeof(float) * size_t(k));
    // The blend starts at input sample k, where the copy above stopped, and ends on the last
    // sample of x, from where the saved y carries on.
    blend(L, k, true, x, y, o + k);
    t->outready = L + k;
    // y was blend material only: it is the next segment's x.
    std::memcpy(t->saved, y, sizeof(float) * size_t(L));
    t->savedcount = L;
  } else {
    // The blend starts on x[0] and ends on y[k - 1], so the rest of y follows without a jump.
    blend(L, k, false, x, y, o);
    std::memcpy(o + L, y + k, sizeof(float) * size_t(L - k));
    t->outready = 2 * L - k;
  }
  t->outpos = 0;
  return 1;
}

int stretch_pull(SndStage *s, int n, float *scratch, float *out)
{
  Stretch *t = reinterpret_cast<Stretch *>(s);
  if (t->L == 0) return SND_pull(s->next, n, scratch, out);
  if (t->ring >= 0) return 0; // streamed voices wait for the stream players
  int made = 0;
  while (made < n) {
    if (t->outpos < t->outready) {
      int k = t->outready - t->outpos;
      if (k > n - made) k = n - made;
      std::memcpy(out + made, t->outbuf + t->outpos, sizeof(float) * size_t(k));
      t->outpos += k;
      made += k;
      continue;
    }
    // A saved segment still has to be played by one more call to segment before passing through
    // begins.
    if (t->savedcount == 0 && t->remaining < t->L) {
      // Past the covered input: the rest passes straight through.
      int k = t->fifocount < n - made ? t->fifocount : n - made;
      if (k > 0) {
        std::memcpy(out + made, t->fifo, sizeof(float) * size_t(k));
        std::memmove(t->fifo, t->fifo + k, sizeof(float) * size_t(t->fifocount - k));
        t->fifocount -= k;
        t->remaining -= k;
        if (t->remaining < 0) t->remaining = 0;
        made += k;
        continue;
      }
      int got = SND_pull(s->next, n - made, scratch, out + made);
      if (got < 0 && made == 0) return got;
      if (got <= 0) break;
      made = n;
      break;
    }
    int r = segment(t, scratch);
    if (r < 0 && made == 0) return r;
    if (r <= 0) break;
  }
  if (made == 0) return 0;
  // A source that stops partway is hidden behind silence here; its result is returned by a pull
  // that makes nothing.
  for (int i = made; i < n; i++) out[i] = 0.0f;
  return n;
}

// Reverb.

struct AllPass {
  int n;
  int pos;
  float *buf;
  float g, ng;
  float state;
  float k1, k2;
};

constexpr int kMaxFilters = 16;

struct Reverb {
  bool built = false;
  int groups[3] = {};
  int nfilters = 0;
  AllPass f[kMaxFilters];
  float *bus[3] = {}; // A, B, C
  // The pointers as allocated, which SND_memfree needs; bus holds them rounded up to 16 bytes.
  uint8_t *busmem[3] = {};
  int idle = 2000;
};

Reverb g_rv;
void (*g_effecthook)(int) = nullptr;
int g_type = 0;
const void *g_paramc = nullptr;
int g_paramd = -1;

const uint8_t kPreset[] = {'F', 'X', 0, 0, 4, 0, 0, 250,
                           0, 100, 64, 0,
                           0, 70, 64, 95,
                           0, 49, 76, 0,
                           0, 34, 76, 95};

// All-pass filter with a one-pole low-pass, held in state, inside its delay loop. pos walks
// downwards, so a slot is read again n samples after it was written. in and out may be the same
// buffer, because each input is read before its output is stored.
void allpass(AllPass *a, int frames, const float *in, float *out)
{
  for (int i = 0; i < frames; i++) {
    float x = in[i];
    float o = a->ng * x + a->buf[a->pos];
    float v = x + a->g * o;
    a->state = a->k1 * a->state + a->k2 * v;
    a->buf[a->pos] = a->state;
    a->pos = a->pos == 0 ? a->n - 1 : a->pos - 1;
    out[i] = o;
  }
}

} // namespace

void SND_mixsetlowpass(int voice, float x)
{
  SndMixVoice *v = SND_mixvoice(voice);
  if (!v) return;
  if (x >= 1.0f) {
    if (v->lowpass) SND_stageremove(&v->chain, lowpass_ctor);
    v->lowpass = nullptr;
    return;
  }
  if (!v->lowpass) v->lowpass = SND_stageinsert(&v->chain, lowpass_ctor, nullptr, SND_ORDER_LOWPASS);
  if (!v->lowpass) return;
  LowPass *l = reinterpret_cast<LowPass *>(v->lowpass);
  if (x < 0.0f) x = 0.0f;
  l->x = x;
  l->x1 = 1.0f - x;
}

void SND_mixsethighpass(int voice, float hertz)
{
  SndMixVoice *v = SND_mixvoice(voice);
  if (!v) return;
  if (hertz <= 0.0f) {
    if (v->highpass) SND_stageremove(&v->chain, highpass_ctor);
    v->highpass = nullptr;
    return;
  }
  if (!v->highpass) v->highpass = SND_stageinsert(&v->chain, highpass_ctor, nullptr, SND_ORDER_HIGHPASS);
  if (!v->highpass) return;
  HighPass *h = reinterpret_cast<HighPass *>(v->highpass);
  float t = hertz / float(SND_mixrate() > 0 ? SND_mixrate() : 22050);
  // The cut-off is kept as a fraction of the rate, 4410 Hz at 22050 being 0.2. It stops short of
  // 0.5, where the tangent in hpcoef has its pole.
  h->target = t > 0.49f ? 0.49f : t;
  h->step = h->target > h->cur ? 0.1f : -0.1f;
}

float SND_highpasscutoff(const SndStage *s)
{
  return s ? reinterpret_cast<const HighPass *>(s)->cur : 0.0f;
}

size_t SND_stretchbytes(const uint8_t *p, size_t avail)
{
  if (avail < 6) return 0;
  int L = 2 * p[1];
  if (L == 0) return 6;
  uint32_t covered = uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24;
  // One decision byte for each whole segment follows the 6 header bytes: with L 200 and 1000
  // samples covered, 6 + 5 = 11.
  uint64_t need = 6 + uint64_t(covered) / uint64_t(L);
  return need <= avail ? size_t(need) : 0;
}

// The data is kept by pointer and read as segments are made, so it must outlive the stage. Its
// length is not checked here; SND_stretchbytes does that.
SndStage *SND_stretchstage(const void *params)
{
  const SndStretchParams *p = static_cast<const SndStretchParams *>(params);
  SndStage *s = SND_stagealloc(sizeof(Stretch), SND_stretchstage, stretch_pull, SND_ORDER_STRETCH);
  if (!s) return nullptr;
  Stretch *t = reinterpret_cast<Stretch *>(s);
  t->ring = p->voice;
  t->s = 1.0f;
  t->data = p->data;
  t->L = 2 * p->data[1];
  uint32_t covered = uint32_t(p->data[2]) | uint32_t(p->data[3]) << 8 | uint32_t(p->data[4]) << 16 |
                     uint32_t(p->data[5]) << 24;
  t->remaining = covered;
  t->decisions = t->L ? int(covered / uint32_t(t->L)) : 0;
  if (covered == 0) t->L = 0;
  return s;
}

void SND_setstretch(SndStage *s, int value)
{
  if (!s) return;
  float f = float(value) / 4096.0f;
  // 4096 keeps the length and 6144 gives 1.5. The limits match what a splice can do: at most
  // double one segment or halve a pair.
  reinterpret_cast<Stretch *>(s)->s = f < 0.5f ? 0.5f : f > 2.0f ? 2.0f : f;
}

float SND_stretcherror(const SndStage *s) { return s ? reinterpret_cast<const Stretch *>(s)->e : 0.0f; }

int SND_nextprime(int n)
{
  if (n < 2) return 2;
  for (;; n++) {
    bool prime = true;
    for (int d = 2; d * d <= n; d++)
      if (n % d == 0) {
        prime = false;
        break;
      }
    if (prime) return n;
  }
}

const uint8_t *SND_reverbpreset() { return kPreset; }

void SND_freereverb()
{
  for (int i = 0; i < g_rv.nfilters; i++)
    if (g_rv.f[i].buf) SND_memfree(g_rv.f[i].buf);
  for (auto &b : g_rv.busmem)
    if (b) SND_memfree(b);
  g_rv = Reverb{};
}

void SND_resetreverb()
{
  g_rv.idle = 2000;
  if (g_rv.bus[0]) std::memset(g_rv.bus[0], 0, 256 * sizeof(float));
}

// Bytes 4..6 of the preset are the group sizes and byte 7 scales the loop gain; then come four
// bytes a filter: delay in milliseconds, high byte first, signed gain and signed damping. On -1,
// built stays false, so the send and block hooks do nothing, and the next SND_freereverb releases
// what was allocated.
int SND_buildreverb(int rate, const uint8_t *preset)
{
  SND_freereverb();
  int c = preset[7];
  int total = 0;
  for (int gidx = 0; gidx < 3; gidx++) {
    g_rv.groups[gidx] = preset[4 + gidx];
    total += preset[4 + gidx];
  }
  if (total > kMaxFilters) return -1;
  for (int i = 0; i < 3; i++) {
    g_rv.busmem[i] = static_cast<uint8_t *>(SND_memalloc(256 * sizeof(float) + 16));
    if (!g_rv.busmem[i]) return -1;
    g_rv.bus[i] = reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(g_rv.busmem[i]) + 15) & ~uintptr_t(15));
    std::memset(g_rv.bus[i], 0, 256 * sizeof(float));
  }
  for (int i = 0; i < total; i++) {
    const uint8_t *p = preset + 8 + 4 * i;
    int ms = p[0] << 8 | p[1];
    float g = float(int8_t(p[2])) / 127.0f;
    float d = float(int8_t(p[3])) / 127.0f;
    AllPass &a = g_rv.f[i];
    a.g = g;
    a.ng = -g;
    // k1 and k2 add up to (c + 100) / 350, the low-pass's gain for a steady input, which is 1 when
    // c is 250. A larger d smooths more.
    a.k1 = float(c + 100) * d / 350.0f;
    a.k2 = float(c + 100) * (1.0f - d) / 350.0f;
    // The product is taken in 64 bits because a long delay at a high rate exceeds an int. 100 ms
    // at 22050 gives 2205, raised to the prime 2207.
    a.n = SND_nextprime(int(int64_t(rate) * ms / 1000));
    a.buf = static_cast<float *>(SND_memalloc(sizeof(float) * size_t(a.n)));
    g_rv.nfilters = i + 1;
    if (!a.buf) return -1;
    std::memset(a.buf, 0, sizeof(float) * size_t(a.n));
    a.pos = a.n - 1;
    a.state = 0.0f;
  }
  g_rv.built = true;
  SND_resetreverb();
  return 0;
}

int SND_reverbdelays(int *out, int max)
{
  int n = 0;
  for (int i = 0; i < g_rv.nfilters && n < max; i++) out[n++] = g_rv.f[i].n;
  return n;
}

int SND_reverbidle() { return g_rv.idle; }

void SND_reverbsend(int voice, int frames, const float *samples, int offset)
{
  SndMixVoice *v = SND_mixvoice(voice);
  if (!v || v->effsend == 0.0f || !g_rv.built) return;
  float s = v->effsend;
  float *a = g_rv.bus[0] + offset;
  for (int i = 0; i < frames && offset + i < 256; i++) a[i] += s * samples[i];
  g_rv.idle = 0;
}

// Group 0 filters the send bus in place; groups 1 and 2 each start from its result and continue in
// their own bus. Filters lie in f in group order, so fi runs on across the loops. frames must not
// exceed the 256 samples of a bus.
void SND_reverbblock(int frames)
{
  if (!g_rv.built) return;
  g_rv.idle++;
  if (g_rv.idle >= 2000) return;
  float *A = g_rv.bus[0], *B = g_rv.bus[1], *C = g_rv.bus[2];
  int fi = 0;
  for (int i = 0; i < g_rv.groups[0]; i++, fi++) allpass(&g_rv.f[fi], frames, A, A);
  for (int i = 0; i < g_rv.groups[1]; i++, fi++) allpass(&g_rv.f[fi], frames, i == 0 ? A : B, B);
  for (int i = 0; i < g_rv.groups[2]; i++, fi++) allpass(&g_rv.f[fi], frames, i == 0 ? A : C, C);
  int sp = SND_mixspeakers();
  for (int s = 0; s < sp; s++) {
    // Odd speakers take group 2's output, even ones group 1's, when those
    // groups have filters; else group 0's.
    const float *src = (s & 1) ? (g_rv.groups[2] ? C : A) : (g_rv.groups[1] ? B : A);
    float *bus = SND_mixbus(s);
    for (int i = 0; i < frames; i++) bus[i] += src[i];
  }
  // Cleared last, once the speakers have read it, because the next sends are added to what it
  // holds.
  std::memset(A, 0, sizeof(float) * 256);
}

void SND_seteffect(int type)
{
  SND_enter();
  const uint8_t *custom = static_cast<const uint8_t *>(g_paramc);
  // For type 1 the parameter is a preset pointer and no decay, so -1 is passed, which leaves the
  // card's decay alone.
  SND_setenvironment(type, type == 1 ? -1 : int(reinterpret_cast<intptr_t>(g_paramc)), g_paramd);
  if (type == 0) {
    SND_freereverb();
    SND_mixsethooks(nullptr, nullptr);
  } else {
    const uint8_t *preset = type == 1 && custom && custom != reinterpret_cast<const uint8_t *>(-1) ? custom : kPreset;
    if (SND_mixready() && SND_buildreverb(SND_mixrate(), preset) == 0)
      SND_mixsethooks(SND_reverbsend, SND_reverbblock);
    else
      SND_mixsethooks(nullptr, nullptr);
  }
  SND_leave();
}

// The parameters are kept because SND_seteffect may run later or again through the hook; a custom
// preset must therefore stay valid after this call.
void SND_effectcall(int bus, int type, const void *paramc, int paramd)
{
  if (bus != 0) return;
  g_type = type;
  g_paramc = paramc;
  g_paramd = paramd;
  g_effecthook = SND_seteffect;
  if (SND_started()) SND_seteffect(type);
}

void (*SND_effecthook())(int) { return g_effecthook; }
