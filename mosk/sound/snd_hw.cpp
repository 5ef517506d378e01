/*
 * Plays chosen mono samples from a card's own 3D buffers and drives its reverb and voice manager,
 * reaching the card through the g_card table. SND_hwsamplemake decodes a sample into a card buffer
 * and returns its number; SND_hwvoicestart plays that buffer, or a duplicate while another voice
 * holds it, and the setters then steer the voice. SND_hwpoll finds buffers that have stopped and
 * ends their voices through the installed callback. Samples and voices live in two fixed tables,
 * and a sample has to outlast the voices that play it.
 */
#include "mosk/sound/snd_hw.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "mosk/cmn/math.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_src.h"

namespace {

// The system's card: no 3D buffers, no property sets.
int none_probe(int *hw3d, int *reverb, int *vm)
{
  *hw3d = 0;
  *reverb = 0;
  *vm = 0;
  return 0;
}
int none_free() { return 0; }
int none_create(int, int, bool) { return 0; }
int none_dup(int) { return 0; }
void none_release(int) {}
int16_t *none_lock(int, int *) { return nullptr; }
bool none_false1(int) { return false; }
bool none_play(int, bool) { return false; }
void none_stop(int) {}
bool none_seti(int, int) { return false; }
bool none_setpos(int, float, float, float) { return false; }
bool none_setf(int, float) { return false; }
int none_query(int, int) { return 0; }
bool none_get(int, int, float *) { return false; }
bool none_set(int, int, float) { return false; }

// Filled by position in the order of SndCard's members. Some stubs serve several members with the
// same signature, so a misplaced entry of a matching type would still compile.
const SndCard kNoCard = {none_probe, none_free,  none_create, none_dup,   none_release, none_lock,
                         none_false1, none_play, none_stop,   none_false1, none_seti,   none_seti,
                         none_setpos, none_seti, none_setf,   none_query, none_get,     none_set};

const SndCard *g_card = &kNoCard;

struct HwSample {
  // Null marks a free record.
  const uint8_t *data;
  int buffer;
  int count, loopstart, loopend;
  uint16_t rate;
  uint8_t codec, bits;
};

struct HwVoice {
  // Either the sample's own buffer or a duplicate; comparing it with sample_buffer tells which,
  // and so whether stopping must release it.
  int playing; // buffer id, 0 none
  int sample_buffer;
  uint16_t azimuth;
  int16_t elevation;
  uint16_t frequency;
  uint8_t loop, level, send, sample;
};

HwSample g_samples[95];
HwVoice g_voices[64];
int g_pollcount = 0;
bool g_vmusable = false, g_reverbusable = false;
int g_vmold = 0;
int g_lastenv = -1, g_lastdecay = -1, g_lastdamp = -1;
void (*g_voiceend)(int) = nullptr;

bool listener() { return SND_settings()->set.listener != 0; }

// Attenuation rows; levels between are interpolated in decibels.
int volume_of(int level)
{
  if (level <= 0) return -10000;
  if (level >= 127) return 0;
  // Level 100 gives 20 * log10(100 / 127), about -2.076 dB, returned as -208. Level 0, whose
  // logarithm is not finite, is caught above.
  double db = 20.0 * std::log10(double(level) / 127.0);
  return int(std::lround(db * 100.0));
}

} // namespace

void SND_setcard(const SndCard *card) { g_card = card ? card : &kNoCard; }
const SndCard *SND_card() { return g_card; }
void SND_sethwvoiceend(void (*fn)(int)) { g_voiceend = fn; }

int SND_hwvolume(int level)
{
  static const int16_t rows[][2] = {{1, -4200}, {2, -3700}, {3, -3300}, {4, -3000}, {8, -2353}, {16, -1790},
                                    {32, -1202}, {64, -601}, {96, -246}, {120, -50}, {126, -7}};
  // The listed levels keep their stored values, which can differ from the formula: 64 gives -601
  // here, but would give -595 there.
  for (auto &r : rows)
    if (r[0] == level) return r[1];
  return volume_of(level);
}

void SND_direction(uint16_t azimuth, int16_t elevation, float *x, float *y, float *z)
{
  // Going through uint16_t brings negative elevations into the same 0..1023 range as the azimuth:
  // -64 becomes 65472, then 1023.
  int32_t a = azimuth >> 6, e = int32_t(uint16_t(elevation)) >> 6;
  int32_t sa, ca, se, ce;
  MATH_sincos(a, &sa, &ca);
  MATH_sincos(e, &se, &ce);
  *x = float(sa) / 65536.0f * (float(ce) / 65536.0f);
  *y = float(se) / 65536.0f;
  *z = float(ca) / 65536.0f * (float(ce) / 65536.0f);
}

void SND_listeneropen(bool probereverb)
{
  // Closing first puts back the mode saved by an earlier open; otherwise the 2.0 set then would be
  // read below as the old mode.
  SND_listenerclose();
  if (g_card->query(0, 0) == 3) {
    float old = 0;
    if (g_card->get(0, 0, &old) && g_card->set(0, 0, 2.0f)) {
      g_vmold = int(old);
      g_vmusable = true;
    }
  }
  if (probereverb && g_card->query(1, 0) == 3) g_reverbusable = true;
  // An environment requested while the reverb was unusable was only remembered, so it is sent now.
  if (g_reverbusable && g_lastenv >= 0) SND_setenvironment(g_lastenv, g_lastdecay, g_lastdamp);
}

void SND_listenerclose()
{
  if (g_vmusable) g_card->set(0, 0, float(g_vmold));
  g_vmusable = false;
  g_reverbusable = false;
}

int SND_setvoicemanager(int mode, int *old)
{
  float o = 0;
  if (g_card->query(0, 0) != 3 || !g_card->get(0, 0, &o) || !g_card->set(0, 0, float(mode))) return -1;
  if (old) *old = int(o);
  return 0;
}

bool SND_reverbusable() { return g_reverbusable; }
bool SND_voicemanagerusable() { return g_vmusable; }

// Types 0 and 1 are silenced by volume: type 2 shares environment 1 with them but gets volume 1.
// Unlisted types give 9.
int SND_environmentof(int type, float *volume)
{
  *volume = type == 0 || type == 1 ? 0.0f : 1.0f;
  if (type >= 100 && type <= 120) return 10;
  switch (type) {
  case 0: case 1: case 2: return 1;
  case 3: return 11;
  case 5: return 4;
  case 10: return 2;
  case 13: return 19;
  case 15: return 15;
  case 17: return 17;
  case 20: return 16;
  case 23: return 20;
  case 25: return 12;
  case 27: return 14;
  case 30: return 0;
  case 32: return 5;
  case 33: return 3;
  case 34: return 18;
  case 35: return 21;
  case 36: return 8;
  case 37: return 13;
  case 38: return 6;
  case 40: return 7;
  case 50: return 9;
  case 55: return 10;
  case 60: return 22;
  case 70: return 24;
  case 73: return 23;
  case 76: return 25;
  default: return 9;
  }
}

int SND_setenvironment(int type, int decay, int damping)
{
  g_lastenv = type;
  g_lastdecay = decay;
  g_lastdamp = damping;
  if (!g_reverbusable) return -1;
  float vol;
  int env = SND_environmentof(type, &vol);
  if (!g_card->set(1, 1, float(env)) || !g_card->set(1, 2, vol)) return -1;
  if (type == 0 || type == 1) return 0;
  // -1 leaves the card's value as it is. The factors turn 16777216 into about 100 for the decay
  // and 1.0 for the damping.
  if (decay != -1 && !g_card->set(1, 3, float(decay) * 5.9604645e-6f)) return -1;
  if (damping != -1 && !g_card->set(1, 4, float(damping) * 5.96046519e-8f)) return -1;
  return 0;
}

// Returns a number from 1, or 0 when the sample cannot be placed on the card. Failures after a
// record is claimed empty it again, so that the slot can be reused.
int SND_hwsamplemake(int codec, int rate, int count, int loopstart, int loopend, const uint8_t *data)
{
  if (!listener()) return 0;
  int rec = -1;
  for (int i = 0; i < 95; i++)
    if (!g_samples[i].data) {
      rec = i;
      break;
    }
  if (rec < 0) return 0;
  HwSample &s = g_samples[rec];
  s = HwSample{data, 0, count, loopstart, loopend, uint16_t(rate), uint8_t(codec), 8};
  if (g_card->free3dbuffers() <= 2) {
    s = HwSample{};
    return 0;
  }
  bool looped = loopend > 0;
  // loopend is the last sample of the loop, so 100..199 makes 100 frames. The part before the loop
  // is not stored.
  int frames = looped ? loopend - loopstart + 1 : count;
  s.buffer = g_card->create(rate, frames, true);
  if (!s.buffer) {
    s = HwSample{};
    return 0;
  }
  int have = 0;
  if (int16_t *p = g_card->lock(s.buffer, &have)) {
    std::vector<int16_t> tmp(size_t(count) + 28);
    int n = SND_hwdecode(data, codec, looped ? loopstart : 0, looped ? loopend : 0, count, tmp.data(), 8);
    if (n > have) n = have;
    std::memcpy(p, tmp.data(), sizeof(int16_t) * size_t(n));
    if (!g_card->unlock(s.buffer)) {
      g_card->release(s.buffer);
      s = HwSample{};
      return 0;
    }
  }
  return rec + 1;
}

// Voices are not looked at, so those using the buffer must be stopped first.
int SND_hwsamplefree(int number)
{
  if (!listener()) return -1;
  if (number < 1 || number > 95) return 0;
  HwSample &s = g_samples[number - 1];
  if (s.buffer) g_card->release(s.buffer);
  s = HwSample{};
  return 0;
}

int SND_hwsamplebuffer(int number)
{
  return number >= 1 && number <= 95 ? g_samples[number - 1].buffer : 0;
}

// The voice's record is overwritten without stopping its buffer, so a voice in use must go through
// SND_hwvoicestop beforehand.
int SND_hwvoicestart(const SndHwStart *p)
{
  if (!listener() || p->voice < 0 || p->voice >= 64 || p->sample < 1 || p->sample > 95) return -1;
  HwSample &s = g_samples[p->sample - 1];
  if (!s.buffer) return -1;
  HwVoice &v = g_voices[p->voice];
  v = HwVoice{};
  v.sample = uint8_t(p->sample);
  v.loop = p->loop;
  v.sample_buffer = s.buffer;
  bool shared = false;
  // A buffer can play for one voice at a time. Once the voice holding the original stops, the next
  // start takes the original again, even if duplicates are still playing.
  for (auto &o : g_voices)
    if (&o != &v && o.playing == s.buffer) shared = true;
  v.playing = shared ? g_card->duplicate(s.buffer) : s.buffer;
  bool ok = v.playing != 0;
  if (ok) {
    // playing must already be set here, because the setters reach the card only for a voice with a
    // buffer.
    SND_hwsetfrequency(p->voice, p->frequency);
    SND_hwsetangle(p->voice, p->azimuth, p->elevation);
    SND_hwsetlevel(p->voice, p->level);
    SND_hwsetsend(p->voice, p->send);
    g_card->setcurrentposition(v.playing, 0);
    ok = g_card->play(v.playing, p->loop) && g_card->playing(v.playing);
  }
  if (!ok) {
    // Only a duplicate is released; the original belongs to the sample.
    if (v.playing && v.playing != s.buffer) g_card->release(v.playing);
    v = HwVoice{};
    return -1;
  }
  return 0;
}

void SND_hwvoicestop(int voice)
{
  if (voice < 0 || voice >= 64) return;
  HwVoice &v = g_voices[voice];
  if (v.playing) {
    g_card->stop(v.playing);
    if (v.playing != v.sample_buffer) g_card->release(v.playing);
  }
  v = HwVoice{};
}

// The record is already empty when the callback runs, so a further stop from there does nothing.
void SND_hwvoiceend(int voice)
{
  SND_hwvoicestop(voice);
  if (g_voiceend) g_voiceend(voice);
}

int SND_hwvoicebuffer(int voice) { return voice >= 0 && voice < 64 ? g_voices[voice].playing : 0; }

int SND_hwsetlevel(int voice, int level)
{
  // Masking keeps the index within the 64 voices, so 64 addresses voice 0. The level is stored
  // even when nothing plays, and -1 means the card refused it.
  HwVoice &v = g_voices[voice & 63];
  v.level = uint8_t(level < 0 ? 0 : level > 127 ? 127 : level);
  return v.playing && !g_card->setvolume(v.playing, SND_hwvolume(v.level)) ? -1 : 0;
}

int SND_hwsetsend(int voice, int send)
{
  HwVoice &v = g_voices[voice & 63];
  v.send = uint8_t(send < 0 ? 0 : send > 127 ? 127 : send);
  if (!g_reverbusable || !v.playing) return 0;
  return g_card->setreverbmix(v.playing, float(v.send) / 127.0f) ? 0 : -1;
}

int SND_hwsetangle(int voice, uint16_t azimuth, int16_t elevation)
{
  HwVoice &v = g_voices[voice & 63];
  v.azimuth = azimuth;
  v.elevation = elevation;
  if (!v.playing) return 0;
  float x, y, z;
  SND_direction(azimuth, elevation, &x, &y, &z);
  return g_card->setposition(v.playing, x, y, z) ? 0 : -1;
}

int SND_hwsetfrequency(int voice, int hz)
{
  HwVoice &v = g_voices[voice & 63];
  v.frequency = uint16_t(hz);
  return v.playing && !g_card->setfrequency(v.playing, hz) ? -1 : 0;
}

void SND_hwpoll()
{
  // The card is asked on every fourth call only, so the end of a voice may be noticed up to four
  // polls late.
  if (++g_pollcount % 4 != 0) return;
  for (int i = 0; i < 64; i++)
    if (g_voices[i].playing && !g_card->playing(g_voices[i].playing)) SND_hwvoiceend(i);
}

int SND_hwdecode(const uint8_t *data, int codec, int first, int last, int count, int16_t *out, int outformat)
{
  if (outformat != 8 || !data || !out) return 0;
  return SND_decode16(data, codec, first, last, count, out);
}
