/*
 * Plays notes on a fixed table of voices, each sounding through the mixer or a hardware voice.
 * SND_noteon walks an instrument's zones; each matching zone claims slots, fills in pitch, level,
 * pan and envelope state and starts the sample, and several layers are then joined into a group.
 * Callers hold a handle, and the control functions resolve it to its layers under the library
 * lock. SND_voicetick advances vibrato, tremolo, fades and envelopes and pushes the results to the
 * output. The voice table must be set up before the link table, which takes its size from it.
 */
#include "mosk/sound/snd_voice.h"

#include <cmath>
#include <cstring>

#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_fx.h"
#include "mosk/sound/snd_hw.h"
#include "mosk/sound/snd_mix.h"
#include "mosk/sound/snd_src.h"

namespace {

SndVoice *g_voices = nullptr;
int g_count = 0;
SndChannelLink *g_links = nullptr;
// Grows in steps of 64, which leaves the low six bits of a handle free for the slot index.
int32_t g_generation = 0;
uint8_t g_groupid = 0;
// Speaker gains 0..127, indexed by the upper byte of a 16-bit angle in which 65536 is a full turn.
uint8_t g_pantable[256][4];
uint32_t g_w[6];
uint8_t g_cents[256];
uint8_t g_lfo[256];
uint16_t g_panangle[128];
bool g_tables = false;

// One segment of 0x7FFFFFFF ticks at level 127 (little-endian pairs).
const uint8_t kDefaultEnvelope[8] = {0xFF, 0xFF, 0xFF, 0x7F, 127, 0, 0, 0};

// A segment is eight bytes, ticks then target level, read byte by byte so that the table needs no
// alignment.
int32_t env_ticks(const uint8_t *e, int seg)
{
  const uint8_t *p = e + 8 * seg;
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Envelope levels are 0..127 (a bank's table is outside data).
int32_t env_level(const uint8_t *e, int seg)
{
  const uint8_t *p = e + 8 * seg + 4;
  int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  return v < 0 ? 0 : v > 127 ? 127 : v;
}

// Takes 64 bits so that sums of zone values from a bank can't overflow before they are limited.
int clamp64(int64_t v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void buildtables()
{
  if (g_tables) return;
  // Holds the fraction of 2^(i/256) in 256ths: entry 149 is 127, for a ratio of about 1.497.
  for (int i = 0; i < 256; i++) g_cents[i] = uint8_t(std::lround(256.0 * (std::pow(2.0, i / 256.0) - 1.0)));
  const double kPi = 3.14159265358979323846;
  for (int i = 0; i < 256; i++) g_lfo[i] = uint8_t(std::floor(64.0 + 63.5 * std::sin(2.0 * kPi * i / 256.0)));
  // The computed sine of pi comes out at or just above zero, so the floor above would give 64
  // here.
  g_lfo[128] = 63;
  // A quarter sine from the centre outwards: pan 64 ahead, 127 right, 0 left.
  for (int p = 0; p < 128; p++) {
    double t;
    if (p >= 64)
      t = std::sin((p - 64) / 63.0 * kPi / 2.0) * 16383.0;
    else
      t = -std::sin((64 - p) / 64.0 * kPi / 2.0) * 16384.0;
    int a = int(std::lround(t));
    // Left angles wrap into the upper half of the circle: pan 0 gives -16384, stored as 49152, and
    // pan 127 gives 16383.
    g_panangle[p] = uint16_t(a & 0xFFFF);
  }
  g_tables = true;
}

} // namespace

// Limits the table to 64 voices because a handle has six bits for the slot. Zeroed memory makes
// every slot free, as state 0 means free.
int SND_voicetableinit(int voices)
{
  buildtables();
  g_count = voices > 64 ? 64 : voices;
  g_voices = static_cast<SndVoice *>(SND_memalloc(sizeof(SndVoice) * size_t(g_count)));
  if (!g_voices) return -1;
  std::memset(static_cast<void *>(g_voices), 0, sizeof(SndVoice) * size_t(g_count));
  SND_randomseed();
  SND_sethwvoiceend(SND_voiceended);
  return 0;
}

void SND_voicetablefree()
{
  if (g_voices) SND_memfree(g_voices);
  g_voices = nullptr;
  g_count = 0;
}

// Needs g_count from SND_voicetableinit. Room for one entry is taken even with no voices, so the
// allocation is never of size zero.
int SND_linkinit()
{
  g_links = static_cast<SndChannelLink *>(SND_memalloc(sizeof(SndChannelLink) * size_t(g_count ? g_count : 1)));
  if (!g_links) return -1;
  std::memset(static_cast<void *>(g_links), 0, sizeof(SndChannelLink) * size_t(g_count ? g_count : 1));
  for (int i = 0; i < g_count; i++) {
    // 255 means no voice; it lies above the highest possible slot, so a test against g_count
    // rejects it.
    std::memset(g_links[i].linked, 255, 4);
    g_links[i].master = 255;
  }
  return 0;
}

void SND_linkfree()
{
  if (g_links) SND_memfree(g_links);
  g_links = nullptr;
}

SndVoice *SND_voice(int i) { return i >= 0 && i < g_count ? &g_voices[i] : nullptr; }
SndChannelLink *SND_link(int i) { return g_links && i >= 0 && i < g_count ? &g_links[i] : nullptr; }
int SND_voicecount() { return g_count; }

// The seed is fixed, so every start of the voice table yields the same random sequence.
void SND_randomseed()
{
  static const uint32_t seed[6] = {0xF22D0E56, 0x883126E9, 0xC624DD2F, 0x0702C49C, 0x9E353F7D, 0x6FDF3B64};
  std::memcpy(g_w, seed, sizeof g_w);
}

// Adds the state words in a chain from g_w[4] down to g_w[0], passing on each 32-bit carry. g_w[5]
// is a counter whose wrap ripples into the other words until one of them doesn't wrap.
uint32_t SND_random()
{
  uint64_t a = uint64_t(g_w[4]) + g_w[5];
  uint32_t carry = uint32_t(a >> 32);
  g_w[4] = uint32_t(a);
  uint64_t t = uint64_t(g_w[3]) + uint32_t(a) + carry;
  g_w[3] = uint32_t(t);
  carry = uint32_t(t >> 32);
  t = uint64_t(g_w[2]) + g_w[3] + carry;
  g_w[2] = uint32_t(t);
  carry = uint32_t(t >> 32);
  t = uint64_t(g_w[1]) + g_w[2] + carry;
  g_w[1] = uint32_t(t);
  carry = uint32_t(t >> 32);
  t = uint64_t(g_w[0]) + g_w[1] + carry;
  g_w[0] = uint32_t(t);
  if (++g_w[5] == 0)
    for (int i = 4; i >= 0; i--)
      if (++g_w[i] != 0) break;
  return g_w[0];
}

// Gives a value from -r up to just below r: for r = 100 the results run from -100 to 99. Zero or a
// negative r gives 0 but still advances the generator.
int SND_randomrange(int r)
{
  int64_t c = clampi(r, 0, 65536);
  return int((c * (int64_t(SND_random() & 0x7FFF) - 0x4000)) >> 14);
}

// Turns cents into a ratio where 4096 is unchanged pitch. Whole octaves become shifts and the rest
// goes through g_cents: 1900 cents doubles 4096 to 8192, the remaining 700 reads entry 149 (127),
// and 8192 * 383 >> 8 gives 12256.
int SND_centstoratio(int x)
{
  buildtables();
  int64_t a = 4096;
  if (x >= 1200) {
    a <<= (x / 1200 > 20 ? 20 : x / 1200);
    x %= 1200;
  } else if (x <= -1200) {
    int h = -x / 1200;
    a >>= (h > 12 ? 12 : h);
    x = -(-x % 1200);
  }
  // 13981 is 256 * 65536 / 1200, so the upper bits of y are the position within the octave in
  // 256ths.
  int64_t y = int64_t(x) * 13981;
  int64_t r;
  if (y >= 0)
    r = a * (256 + g_cents[y >> 16]) >> 8;
  else {
    // A negative rest is read as a rise from the octave below, hence the shift by 9 instead of 8.
    // For -500 cents i is -107, entry 149 is 127, and 4096 * 383 >> 9 gives 3064. The shift rounds
    // down, so rests near -1200 reach -256 and are held at -255.
    int64_t i = y >> 16;
    if (i < -255) i = -255;
    r = a * (256 + g_cents[256 + i]) >> 9;
  }
  // Saturates because the voice keeps its ratios in 16 bits.
  return int(r > 65535 ? 65535 : r);
}

// For each of 256 directions, finds the two speakers on either side and splits the sound between
// them by angular distance; the other speakers stay at 0. Must run again when the speaker count or
// angles change, as SND_pangains only reads the table.
void SND_buildpantable()
{
  const SndSettings *s = SND_settings();
  int n = clampi(SND_mixspeakers() ? SND_mixspeakers() : s->set.channels, 1, 4);
  const uint16_t *ang = s->set.speakerangle[n - 1];
  // Speakers in ascending angle.
  int order[4] = {0, 1, 2, 3};
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (ang[order[j]] < ang[order[i]]) std::swap(order[i], order[j]);
  for (int r = 0; r < 256; r++) {
    std::memset(g_pantable[r], 0, 4);
    if (n == 1) {
      g_pantable[r][0] = 127;
      continue;
    }
    int a = r * 256;
    // Starting with the last speaker covers directions before the first one, which lie between the
    // last and the first across the zero angle.
    int lo = n - 1, hi = 0;
    for (int k = 0; k < n; k++)
      if (ang[order[k]] <= a) lo = k;
    hi = (lo + 1) % n;
    int al = ang[order[lo]], ah = ang[order[hi]];
    int d1 = (a - al + 65536) % 65536, d2 = (ah - a + 65536) % 65536;
    // Both distances are zero when the two speakers share exactly this direction; without this the
    // division below would fail.
    if (d1 + d2 == 0) d2 = 1;
    // Lifts the middle of the crossfade while keeping both ends: 0 stays 0 and 127 stays 127, but
    // 63 becomes 95, so a sound halfway between two speakers gets 95 on each.
    auto f = [](int x) { return 2 * x - x * x / 127; };
    g_pantable[r][order[lo]] = uint8_t(f(d2 * 127 / (d1 + d2)));
    g_pantable[r][order[hi]] = uint8_t(f(d1 * 127 / (d1 + d2)));
  }
}

void SND_pangains(uint16_t angle, uint8_t gains[4]) { std::memcpy(gains, g_pantable[angle >> 8], 4); }

int SND_lfovalue(int phase) { buildtables(); return g_lfo[(phase >> 8) & 255]; }
uint16_t SND_panangle(int pan) { buildtables(); return g_panangle[clampi(pan, 0, 127)]; }

// Compares the whole handle, not just the slot bits, so a handle kept after its slot was given to
// another note is refused. A group master in state 2 still resolves.
int SND_voiceindex(int handle)
{
  if (handle < 0) return SND_ERR_BADHANDLE;
  int i = handle & 63;
  if (i >= g_count || g_voices[i].state == 0 || g_voices[i].handle != handle) return SND_ERR_BADHANDLE;
  return i;
}

// Steps through the layers of a voice's note; start with *pos at -1. A voice without a group
// yields itself once. In a group, linked channels (handle -1) and a master that has stopped but is
// kept (state 2) are passed over.
int SND_groupnext(int index, int *pos)
{
  SndVoice &v = g_voices[index];
  if (v.group == 0) {
    if (*pos >= 0) return 0;
    *pos = index;
    return 1;
  }
  for (int i = *pos + 1; i < g_count; i++) {
    SndVoice &o = g_voices[i];
    if (o.group == v.group && o.state == 1 && o.handle >= 0) {
      *pos = i;
      return 1;
    }
  }
  return 0;
}

int SND_voicewalk(int handle, int *out, int max)
{
  int i = SND_voiceindex(handle);
  if (i < 0) return i;
  int n = 0, pos = -1;
  while (n < max && SND_groupnext(i, &pos)) out[n++] = pos;
  return n;
}

// Id 0 means no group and is skipped. At most 64 voices exist, so one of the 255 other ids is free
// and the return after the loop is not reached.
int SND_newgroupid()
{
  for (int tries = 0; tries < 256; tries++) {
    g_groupid = uint8_t(g_groupid + 1);
    if (g_groupid == 0) continue;
    bool used = false;
    for (int i = 0; i < g_count; i++)
      if (g_voices[i].state == 1 && g_voices[i].group == g_groupid) used = true;
    if (!used) return g_groupid;
  }
  return 1;
}

// The extra channels of a multichannel sample have handle -1 and name the voice that owns them in
// master.
int SND_masterof(int voice)
{
  SndVoice &v = g_voices[voice];
  return v.handle < 0 ? v.master : voice;
}

int SND_channelof(int voice)
{
  int m = SND_masterof(voice);
  if (m == voice) return 0;
  for (int k = 0; k < 3; k++)
    if (g_voices[m].linked[k] == voice) return k + 1;
  return 0;
}

// Releases a voice but keeps its group's master reachable. With layers A, B and master M, if M
// stops first it goes to state 2; A is then simply released, and when B stops only two remain, so
// B and M are released together.
void SND_voicefree(int index)
{
  SndVoice &v = g_voices[index];
  auto release = [&](SndVoice &x) {
    x.state = 0;
    x.group = 0;
    x.groupmaster = 0;
    // The time of release lets SND_voicealloc take the slot that has been free longest.
    x.stamp = SND_tickcount();
  };
  if (v.group == 0) {
    release(v);
    return;
  }
  int count = 0, master = -1;
  for (int i = 0; i < g_count; i++) {
    SndVoice &o = g_voices[i];
    if (o.group != v.group || o.state == 0 || o.handle < 0) continue;
    count++;
    if (o.groupmaster) master = i;
  }
  if (count <= 1) {
    release(v);
  } else if (master >= 0 && master != index && g_voices[master].state == 2 && count == 2) {
    release(v);
    release(g_voices[master]);
  } else if (master == index && v.state == 1) {
    v.state = 2; // its handle stays valid while other layers sound
  } else {
    release(v);
  }
}

// Stops the output first, then the linked channels, and frees the slot last.
void SND_voicestopindex(int index)
{
  SndVoice &v = g_voices[index];
  SndChannelLink *l = SND_link(index);
  if (l && l->kind == 3) {
    SND_hwvoicestop(index);
    l->kind = 0;
  } else {
    SND_mixvoicestop(index);
  }
  if (v.handle >= 0)
    for (int k = 0; k < 3; k++) {
      int c = v.linked[k];
      // A linked slot is stopped only if it still names this voice as its master, so a slot since
      // given to another sound is left alone. The 255 of an unused link fails the first test.
      if (c < g_count && g_voices[c].handle < 0 && g_voices[c].master == index && g_voices[c].state) {
        SND_mixvoicestop(c);
        g_voices[c].state = 0;
        g_voices[c].stamp = SND_tickcount();
      }
    }
  if (v.state != 0) SND_voicefree(index);
}

// The end of any one channel stops the whole voice, through its master.
void SND_voiceended(int voice)
{
  if (voice < 0 || voice >= g_count || g_voices[voice].state == 0) return;
  SND_voicestopindex(SND_masterof(voice));
}

// Claims count slots, one per channel, and returns the first, which owns the handle. Free slots go
// first, longest free in front; then sounding voices are taken, lowest priority first and oldest
// among equals. All slots are chosen before anything is stopped, so a failed call leaves the
// sounding voices alone.
int SND_voicealloc(int count, int priority, int *handle)
{
  g_generation += 64;
  if (g_generation < 0) g_generation = 0;
  if (count < 1 || count > 4) return SND_ERR_NOSLOT;
  int chosen[4];
  int n = 0;
  auto taken = [&](int i) {
    for (int k = 0; k < n; k++)
      if (chosen[k] == i) return true;
    return false;
  };
  while (n < count) {
    int best = -1;
    for (int i = 0; i < g_count; i++)
      if (g_voices[i].state == 0 && !taken(i) && (best < 0 || g_voices[i].stamp < g_voices[best].stamp)) best = i;
    if (best < 0) break;
    chosen[n++] = best;
  }
  while (n < count) {
    int best = -1;
    for (int i = 0; i < g_count; i++) {
      if (taken(i)) continue;
      int pr = g_voices[i].priority & 0xFF;
      // Voices with a priority above 100 are never taken from their note.
      if (pr > 100) continue;
      if (best < 0) {
        best = i;
        continue;
      }
      int pb = g_voices[best].priority & 0xFF;
      if (pr < pb || (pr == pb && g_voices[i].stamp < g_voices[best].stamp)) best = i;
    }
    if (best < 0) break;
    chosen[n++] = best;
  }
  if (n < count) return SND_ERR_NOSLOT;
  // With generation 128 and slot 5 the handle is 133, and 133 & 63 gives the slot back.
  int h = g_generation | chosen[0];
  for (int k = 0; k < n; k++) {
    SndVoice &v = g_voices[chosen[k]];
    if (v.state != 0) {
      int m = SND_masterof(chosen[k]);
      // Halting by the master's handle ends every layer of the note that loses a voice, not just
      // the one slot.
      SND_voicehalt(g_voices[m].handle);
      // A voice in a kept group or a linked voice may still be marked.
      if (v.state != 0) {
        SND_mixvoicestop(chosen[k]);
        v.state = 0;
      }
    }
  }
  // Setup waits until all chosen slots have stopped: a halt follows groups and links, and clearing
  // a slot earlier would lose the links it needs.
  for (int k = 0; k < n; k++) {
    SndVoice &v = g_voices[chosen[k]];
    std::memset(static_cast<void *>(&v), 0, sizeof v);
    v.state = 1;
    v.stamp = SND_tickcount();
    v.priority = priority;
    std::memset(v.linked, 255, 3);
    if (k == 0) {
      v.handle = h;
      for (int j = 1; j < n; j++) v.linked[j - 1] = uint8_t(chosen[j]);
    } else {
      v.handle = -1;
      v.master = uint8_t(chosen[0]);
    }
  }
  *handle = h;
  return chosen[0];
}

// Level, pitch, pan.

void SND_updatelevel(int i)
{
  SndVoice &v = g_voices[i];
  // 2048383 is 127 * 127 * 127, which brings the product of four 0..127 factors back to 0..127: an
  // envelope at 64 with the others at 127 gives 64.
  int64_t lv = int64_t(v.envlevel >> 16) * (v.volume >> 16) * v.vellevel * SND_mastervolume() / 2048383;
  int level = clampi(int(lv), 0, 127);
  if (v.tremolo && v.tremlen) level = v.tremolo[v.tremphase] * level / 127;
  if (v.levelcurve) level = v.levelcurve[clampi(level, 0, 127)];
  v.level = uint8_t(clampi(level, 0, 127));
  // Linked channels have no handle and get their level through their master.
  if (v.handle >= 0) SND_applylevel(i, v.level);
}

// Recomputes the ratio from cents, bend and vibrato only when it is 0, so whoever changes one of
// these must clear it first. Bend 64 is the centre: a range of 200 cents at bend 96 adds 200 * 32
// >> 6, or 100 cents.
void SND_updatepitch(int i)
{
  SndVoice &v = g_voices[i];
  if (v.ratio == 0) {
    int c = v.cents;
    if (v.bendrange) {
      int b = v.bendcurve ? v.bendcurve[v.bend & 127] : v.bend;
      c += (v.bendrange * (b - 64)) >> 6;
    }
    if (v.vibrato && v.viblen) c += ((v.vibrato[v.vibphase] - 64) * v.vibdepth) >> 6;
    v.ratio = uint16_t(SND_centstoratio(c));
  }
  // Both factors have 12 fraction bits, so 8192 times 2048 gives 4096. The product of two 16-bit
  // values needs the unsigned type.
  int sr = int(uint32_t(v.baseratio) * v.ratio >> 12);
  v.stepratio = uint16_t(sr > 65535 ? 65535 : sr);
}

// Lists the voice and its linked mixer voices, so that a control set on the master reaches every
// channel.
static void channels(int index, int *out, int *n)
{
  *n = 0;
  out[(*n)++] = index;
  SndChannelLink *l = SND_link(index);
  if (!l) return;
  for (int k = 1; k < 4 && k < l->channels; k++)
    if (l->linked[k] < g_count) out[(*n)++] = l->linked[k];
}

void SND_applylevel(int index, int level)
{
  SndChannelLink *l = SND_link(index);
  if (!l) return;
  if (l->kind == 3) {
    SND_hwsetlevel(index, level);
    return;
  }
  int ch[4], n;
  channels(index, ch, &n);
  for (int k = 0; k < n; k++) {
    SndChannelLink *c = SND_link(ch[k]);
    c->level = float(level) / 127.0f;
    SND_mixsetgain(ch[k], c->level, c->pangains);
  }
}

// The mixer's step has 16 fraction bits: ratio 4096 for a 22050 Hz sample at 44100 Hz output gives
// 32768, half a sample per output frame.
void SND_applystep(int index, int ratio)
{
  SndChannelLink *l = SND_link(index);
  if (!l) return;
  int out = SND_mixrate() ? SND_mixrate() : 22050;
  if (l->kind == 3) {
    SND_hwsetfrequency(index, int(int64_t(ratio) * l->rate / 4096));
    return;
  }
  int32_t step = int32_t(double(ratio) / 4096.0 * double(l->rate) / double(out) * 65536.0);
  int ch[4], n;
  channels(index, ch, &n);
  for (int k = 0; k < n; k++) SND_mixsetstep(ch[k], step);
}

void SND_applysend(int index, int, int level)
{
  SndChannelLink *l = SND_link(index);
  if (!l) return;
  if (l->kind == 3) {
    SND_hwsetsend(index, level);
    return;
  }
  int ch[4], n;
  channels(index, ch, &n);
  for (int k = 0; k < n; k++) SND_mixsetsend(ch[k], float(level) / 127.0f);
}

// Multichannel voices only record the angle, since their channels keep the positions given at the
// start. Elevation matters to hardware voices alone.
void SND_applypan(int index, uint16_t angle, int16_t elevation)
{
  SndChannelLink *l = SND_link(index);
  if (!l) return;
  l->angle = angle;
  if (l->channels > 1) return;
  if (l->kind == 3) {
    SND_hwsetangle(index, angle, elevation);
    return;
  }
  uint8_t g[4];
  SND_pangains(angle, g);
  for (int k = 0; k < 4; k++) l->pangains[k] = float(g[k]) / 127.0f;
  SND_mixsetgain(index, l->level, l->pangains);
}

// Notes.

namespace {

// Carries one note through the zone walk: the sample memory and its end, the caller's parameters,
// the current shared detune and the handles started so far.
struct NoteCtx {
  uint8_t *base;
  const uint8_t *end;
  const SndVoiceParams *p;
  int detune;
  int handles[16];
  int nhandles;
};

void detunefn(int range, void *ctx) { static_cast<NoteCtx *>(ctx)->detune = SND_randomrange(range); }

// Starts the sample on an allocated voice. Hardware is tried first when the header asks for it,
// and a failed start falls through to the mixer, which uses one voice per channel.
int samplevoice(uint8_t *base, const uint8_t *end, const uint8_t *hp, int voice, int level, int ratio, int stretch,
                int lowpass, int highpass, int send, uint16_t angle, int16_t elevation)
{
  SndHeader h;
  SND_readheader(hp, end, &h);
  SndChannelLink *l = SND_link(voice);
  SndVoice &v = g_voices[voice];
  if (!l) return SND_ERR_NOTSTARTED;
  if (h.playback == 3 && h.hwfield) {
    SndHwStart hs{int(SND_readbe(h.hwfield, 4)), voice, h.loopend > 0, int(int64_t(ratio) * h.rate / 4096), level,
                  send, angle, elevation};
    if (SND_hwvoicestart(&hs) == 0) {
      l->kind = 3;
      l->rate = uint16_t(h.rate);
      l->channels = 1;
      return 0;
    }
  }
  l->channels = uint8_t(h.channels);
  l->rate = uint16_t(h.rate);
  l->kind = 0;
  l->master = 255;
  std::memset(l->linked, 255, 4);
  int out = SND_mixrate() ? SND_mixrate() : 22050;
  int speakers = SND_mixspeakers();
  int64_t plane = SND_planebytes(h.mixcodec, h.count);
  for (int c = 0; c < h.channels; c++) {
    int cv = c == 0 ? voice : v.linked[c - 1];
    // Also catches a channel for which no voice was linked, as its index is then 255.
    if (cv >= g_count) return SND_ERR_NOSLOT;
    SndChannelLink *cl = SND_link(cv);
    if (c > 0) {
      l->linked[c] = uint8_t(cv);
      cl->master = uint8_t(voice);
      cl->channels = 1;
      cl->rate = uint16_t(h.rate);
      cl->kind = 0;
    }
    uint16_t a;
    if (h.channels == 1) {
      a = angle;
    } else {
      // Stereo on two speakers ignores the header's pan offsets.
      int off = (h.channels == 2 && speakers == 2) ? 0 : h.panoffset[c];
      a = uint16_t((SND_layoutangle(h.channels, c) + off) & 0xFFFF);
    }
    cl->angle = a;
    uint8_t g[4];
    SND_pangains(a, g);
    for (int k = 0; k < 4; k++) cl->pangains[k] = float(g[k]) / 127.0f;
    cl->level = float(level) / 127.0f;
    // Layout 1 has an offset for each channel; otherwise the channels follow one another, each
    // plane bytes long.
    const uint8_t *data = base + (h.layout == 1 ? int64_t(h.offset[c]) : int64_t(h.offset[0]) + plane * c);
    const uint8_t *sd = h.stretch[c] ? base + h.stretch[c] : nullptr;
    SND_mixvoicestart(cv, h.mixcodec, SND_MODE_MEMORY, data, sd, h.count, h.loopstart, h.loopend, cl->level,
                      cl->pangains, stretch);
    SND_mixsetsend(cv, float(send) / 127.0f);
    SND_mixsetstep(cv, int32_t(double(ratio) / 4096.0 * double(h.rate) / double(out) * 65536.0));
    SND_mixsetlowpass(cv, float(lowpass) / (float(out) / 2.0f));
    SND_mixsethighpass(cv, float(highpass));
  }
  return 0;
}

// Called for each matching zone, it starts one layer. Layers past the sixteenth are skipped
// without an error, while a negative result makes SND_noteon give up the whole note.
int zonevoice(const SndZone *z, const uint8_t *header, void *vctx)
{
  NoteCtx *ctx = static_cast<NoteCtx *>(vctx);
  const SndVoiceParams *p = ctx->p;
  if (ctx->nhandles >= 16) return 0;
  const int32_t *zv = z->value;
  int g = clamp64(int64_t(zv[SND_ZONE_PAN]) + SND_randomrange(zv[SND_ZONE_PANRANGE]), 0, 127);
  int chans = SND_headerchannels(header, ctx->end);
  int handle;
  int vi = SND_voicealloc(chans, zv[SND_ZONE_PRIORITY], &handle);
  if (vi < 0) return vi;
  SndVoice &v = g_voices[vi];
  v.spread = uint8_t(zv[SND_ZONE_SPREAD]);
  // A hundred cents per key: key 72 on root 60 with fine tune 15 gives 1215.
  int64_t cents = (int64_t(p->key) - zv[SND_ZONE_ROOT]) * 100 + zv[SND_ZONE_FINETUNE];
  if (z->set[SND_ZONE_DETUNE]) cents += ctx->detune;
  if (zv[SND_ZONE_TUNERANGE]) cents += SND_randomrange(zv[SND_ZONE_TUNERANGE]);
  v.cents = int16_t(clamp64(cents, -32768, 32767));
  // The volume keeps 16 fraction bits so that slow fades can move by less than one level per tick.
  v.volume = int32_t(p->volume) << 16;
  v.fadetarget = v.volume;
  auto tab = [&](int t) { return z->set[t] ? z->addr[t] : nullptr; };
  v.levelcurve = tab(SND_ZONE_LEVELCURVE);
  v.bendcurve = tab(SND_ZONE_BENDCURVE);
  v.tremolo = tab(SND_ZONE_TREMOLO);
  v.vibrato = tab(SND_ZONE_VIBRATO);
  v.tremlen = uint8_t(zv[SND_ZONE_TREMOLOLEN]);
  v.viblen = uint8_t(zv[SND_ZONE_VIBRATOLEN]);
  v.vibdepth = int16_t(clamp64(zv[SND_ZONE_VIBRATODEPTH], -32768, 32767));
  v.panctl = p->pan;
  v.basepan = uint8_t(g);
  v.vellevel = int8_t(p->velocity * clamp64(int64_t(zv[SND_ZONE_LEVEL]) + SND_randomrange(zv[SND_ZONE_LEVELRANGE]), -128, 127) / 127);
  v.bendrange = int16_t(clamp64(int64_t(zv[SND_ZONE_BENDRANGE]) * 100, -32768, 32767));
  v.bend = p->bend;
  v.segcount = uint8_t(zv[SND_ZONE_SEGMENTS]);
  v.segment = 0;
  v.releaseseg = int8_t(zv[SND_ZONE_RELEASE]);
  v.envelope = tab(SND_ZONE_ENVELOPE) ? tab(SND_ZONE_ENVELOPE) : kDefaultEnvelope;
  // The default envelope has a single segment; a larger count from the zone would make the tick
  // read past its eight bytes.
  if (!tab(SND_ZONE_ENVELOPE)) v.segcount = 1;
  v.envlevel = clamp64(zv[SND_ZONE_ENVSTART], 0, 127) << 16;
  int32_t ticks = env_ticks(v.envelope, 0);
  // A length of zero or less becomes practically endless, which also keeps the division below
  // valid; the step then comes out as 0 and the level holds.
  v.segticks = ticks <= 0 ? 0x7FFFFFFF : ticks;
  // The change per tick: from 0 to 127 in 100 ticks is 8323072 / 100, or 83230.
  v.envstep = int32_t((int64_t(env_level(v.envelope, 0)) * 65536 - v.envlevel) / v.segticks);
  v.tremphase = zv[SND_ZONE_TREMOLORND] && v.tremlen ? uint8_t(SND_random() % v.tremlen) : 0;
  v.vibphase = zv[SND_ZONE_VIBRATORND] && v.viblen ? uint8_t(SND_random() % v.viblen) : 0;
  v.stretch = p->stretch;
  v.baseratio = p->pitch;
  v.ratio = 0;
  v.send = uint8_t(clampi(zv[SND_ZONE_SEND], 0, 127));
  v.sendlevel = p->send;
  v.bank = p->bank;
  v.sample = int16_t(p->sample);
  // Must precede the SND_updatelevel call below, which passes the level on through this link and
  // would otherwise reach channels left from the slot's previous sound.
  SndChannelLink *l = SND_link(vi);
  if (l) {
    l->channels = uint8_t(chans);
    l->kind = 0;
    std::memset(l->linked, 255, 4);
  }
  SND_updatepitch(vi);
  SND_updatelevel(vi);
  uint16_t angle;
  int16_t elev = 0;
  if (p->anglesgiven) {
    angle = p->azimuth;
    elev = p->elevation;
  } else {
    // With spread 1 and zone pan 64, pan 127 gives w = 127 and angle 16128, and pan 0 gives w = 0
    // and angle 49152.
    int w = clampi(v.spread * (p->pan - 64) + g, 0, 127);
    angle = uint16_t(((w - 64) << 8) & 0xFFFF);
  }
  int send = v.send * v.sendlevel * SND_fxlevel(0) / 16129;
  int r = samplevoice(ctx->base, ctx->end, header, vi, v.level, v.stepratio, p->stretch, p->lowpass, p->highpass,
                      send, angle, elev);
  if (r < 0) {
    // The failed voice isn't in ctx->handles yet, so the caller's cleanup wouldn't reach it.
    SND_voicestopindex(vi);
    return r;
  }
  ctx->handles[ctx->nhandles++] = handle;
  return 0;
}

} // namespace

// Starts a note and returns the handle of its last layer, which becomes the group master and so
// stands for all layers. If a zone fails, the layers already started are halted and the error is
// returned; no matching zone gives SND_ERR_BADHANDLE.
int SND_noteon(uint8_t *base, uint8_t *entry, const uint8_t *end, const SndVoiceParams *p)
{
  SND_enter();
  NoteCtx ctx{base, end, p, 0, {}, 0};
  int gid = SND_newgroupid();
  int r = SND_zonewalk(entry + 4, end, p->key, p->velocity, zonevoice, detunefn, &ctx);
  if (r < 0) {
    for (int k = 0; k < ctx.nhandles; k++) SND_voicehalt(ctx.handles[k]);
    SND_leave();
    return r;
  }
  if (ctx.nhandles == 0) {
    SND_leave();
    return SND_ERR_BADHANDLE;
  }
  int last = ctx.handles[ctx.nhandles - 1];
  if (ctx.nhandles > 1)
    for (int k = 0; k < ctx.nhandles; k++) {
      int i = SND_voiceindex(ctx.handles[k]);
      // A later layer may have taken the slot of an earlier one, whose handle is then no longer
      // valid.
      if (i < 0) continue;
      g_voices[i].group = uint8_t(gid);
      g_voices[i].groupmaster = k == ctx.nhandles - 1;
    }
  SND_leave();
  return last;
}

// Controls.

template <class F> static int walk(int handle, F f)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  int i = SND_voiceindex(handle);
  if (i < 0) {
    SND_leave();
    return i;
  }
  // The layers are collected before f runs, because f may stop voices and so change the group
  // being walked. f returns false to end the walk and may replace the result, which is otherwise
  // the voice index.
  int list[64], n = 0, pos = -1;
  while (n < 64 && SND_groupnext(i, &pos)) list[n++] = pos;
  int r = i;
  for (int k = 0; k < n; k++)
    if (!f(list[k], &r)) break;
  SND_leave();
  return r;
}

int SND_voicehalt(int handle)
{
  return walk(handle, [](int v, int *) {
    SND_voicestopindex(v);
    return true;
  });
}

// Jumps ahead to the release segment, or stops at once if the envelope has none. A voice already
// in or past that segment carries on, so a second release doesn't restart it.
int SND_voicerelease(int handle)
{
  return walk(handle, [](int i, int *) {
    SndVoice &v = g_voices[i];
    if (v.releaseseg < 0) {
      SND_voicestopindex(i);
      return true;
    }
    if (v.segment < v.releaseseg) {
      v.segment = uint8_t(v.releaseseg);
      int32_t t = env_ticks(v.envelope, v.segment);
      v.segticks = t <= 0 ? 0x7FFFFFFF : t;
      // The slope starts from the current level, so an early release makes no jump.
      v.envstep = int32_t((int64_t(env_level(v.envelope, v.segment)) * 65536 - v.envlevel) / v.segticks);
    }
    return true;
  });
}

int SND_voicesetpan(int handle, int pan)
{
  pan = clampi(pan, 0, 127);
  return walk(handle, [pan](int i, int *) {
    SndVoice &v = g_voices[i];
    // An unchanged pan ends the walk for the remaining layers too.
    if (v.panctl == pan) return false;
    v.panctl = uint8_t(pan);
    int w = clampi(v.spread * (pan - 64) + v.basepan, 0, 127);
    SND_applypan(i, uint16_t(((w - 64) << 8) & 0xFFFF), 0);
    return true;
  });
}

int SND_voicesetangle(int handle, int azimuth, int elevation)
{
  elevation = clampi(elevation, -0x4000, 0x3FFF);
  return walk(handle, [=](int i, int *) {
    SND_applypan(i, uint16_t(azimuth & 0xFFFF), int16_t(elevation));
    return true;
  });
}

int SND_voicesetbend(int handle, int bend)
{
  bend = clampi(bend, 0, 127);
  return walk(handle, [bend](int i, int *r) {
    SndVoice &v = g_voices[i];
    // Returns 0 instead of the voice index when nothing changes or the voice can't bend, and
    // leaves the later layers untouched.
    if (v.bend == bend || v.bendrange == 0) {
      *r = 0;
      return false;
    }
    v.bend = uint8_t(bend);
    v.ratio = 0;
    SND_updatepitch(i);
    SND_applystep(i, v.stepratio);
    return true;
  });
}

int SND_voicesetsend(int handle, int bus, int level)
{
  level = clampi(level, 0, 127);
  return walk(handle, [=](int i, int *) {
    SndVoice &v = g_voices[i];
    v.sendlevel = uint8_t(level);
    SND_applysend(i, bus, v.send * SND_fxlevel(bus) * level / 16129);
    return true;
  });
}

void SND_stopallvoices()
{
  for (int i = 0; i < g_count; i++)
    if (g_voices[i].state != 0 && g_voices[i].handle >= 0) SND_voicehalt(g_voices[i].handle);
  // Second pass for slots still marked after the halts, such as linked channels, which have no
  // handle of their own.
  for (int i = 0; i < g_count; i++)
    if (g_voices[i].state != 0) {
      SND_mixvoicestop(i);
      g_voices[i].state = 0;
    }
}

// Advances every sounding master by one tick; linked channels follow through it. Vibrato is
// applied directly, while tremolo, fade and envelope only set changed, so the level is computed
// once at the end.
void SND_voicetick()
{
  for (int i = 0; i < g_count; i++) {
    SndVoice &v = g_voices[i];
    if (v.state != 1 || v.handle < 0) continue;
    bool changed = false;
    if (v.vibrato && v.viblen) {
      if (++v.vibphase >= v.viblen) v.vibphase = 0;
      v.ratio = 0;
      SND_updatepitch(i);
      SND_applystep(i, v.stepratio);
    }
    if (v.tremolo && v.tremlen) {
      if (++v.tremphase >= v.tremlen) v.tremphase = 0;
      changed = true;
    }
    if (v.fadestep != 0) {
      v.volume += v.fadestep;
      // The sign of the step decides which side counts as arrived, and the volume then lands
      // exactly on the target.
      if ((v.fadestep > 0 && v.volume >= v.fadetarget) || (v.fadestep < 0 && v.volume <= v.fadetarget)) {
        v.volume = v.fadetarget;
        v.fadestep = 0;
      }
      changed = true;
      // A fade to a target below zero therefore ends the voice, while one to exactly 0 leaves it
      // running silently.
      if (v.volume < 0) {
        SND_voicehalt(v.handle);
        continue;
      }
    }
    if (v.envstep != 0) {
      v.envlevel += v.envstep;
      changed = true;
    }
    if (v.segticks == 0) {
      v.segment++;
      // The voice ends with its last segment; going on would read past the envelope table.
      if (v.segment >= v.segcount) {
        SND_voicehalt(v.handle);
        continue;
      }
      int32_t t = env_ticks(v.envelope, v.segment);
      v.segticks = t <= 0 ? 0x7FFFFFFF : t;
      // Measured from the level actually reached, so rounding in the previous segment isn't
      // carried along.
      v.envstep = int32_t((int64_t(env_level(v.envelope, v.segment)) * 65536 - v.envlevel) / v.segticks);
    }
    v.segticks--;
    if (changed) SND_updatelevel(i);
  }
}
