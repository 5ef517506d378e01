/*
 * Plays an ambience of up to eight layered voices whose volume and bend follow a single intensity
 * from 0 to 511. The intensity mixes a level requested by the game with a swell that wanders
 * between random low and high targets, and curves in the descriptor turn it into values for each
 * layer. Setup checks the descriptor and hooks ambtick into the library tick, play starts the
 * layers silent, and the tick does the rest. Events push the swell up and can add a one-shot
 * sound. All of it works on one static record, so there is one ambience at a time.
 */
#include "mosk/sound/snd_amb.h"

#include <cstring>
#include <initializer_list>

#include "mosk/sound/snd.h"
#include "mosk/sound/snd_voice.h"

namespace {

struct Amb {
  int state = SND_AMB_CLOSED;
  int bank = 0;
  // Points into the caller's descriptor, as do the curves, so that memory must stay valid until
  // SND_ambclose.
  uint8_t *desc = nullptr;
  const int8_t *volcurve[8] = {};
  const int8_t *bendcurve[8] = {};
  int32_t volume = 0, volstep = 0, voltarget = 0; // 16.16
  uint8_t saved = 0;
  int16_t request = 0, level = 0;                 // R and M
  // Share 50 becomes 256: with level 300 and swell 100 the intensity is (256 * 300 + 256 * 100) >>
  // 9 = 200.
  int weight = 0;                                 // share of the game's level, of 512
  int32_t swell = 0, target = 0, step = 0;        // P, T, S (16.16)
  // 0 climbs after an event, 1 decays from it, 2 rises to a high target, 3 falls to a low one.
  int swellstate = 1;
  int event = 0;
  int layers = 0;
  int32_t voice[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t cachedvol[8] = {}, cachedbend[8] = {};
  int intensity = 0;
  bool tickadded = false;
};

Amb g_amb;

// Copied bytewise, so the descriptor's fields need no alignment.
int16_t rd16(const uint8_t *p)
{
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t rd32(const uint8_t *p)
{
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

SndAmbEvent eventat(const uint8_t *d, int e)
{
  const uint8_t *p = d + SND_AMB_EVENTS + 16 * e;
  return SndAmbEvent{p[0], int8_t(p[1]), rd16(p + 4), rd16(p + 6), rd32(p + 8), rd32(p + 12)};
}

// Scales the 16.16 decay by 33: 65536 gives 33 ticks and 32768 gives 16. At least 1, because the
// result is a divisor.
int decayticks(const SndAmbEvent &e)
{
  int t = int((int64_t(e.decay) * 33) >> 16);
  return t < 1 ? 1 : t;
}

// A level from a base and its random range, clamped, as 16.16.
int32_t band(int base, int range) { return clampi(base + SND_randomrange(range), 0, 511) * 65536; }
int32_t span(int32_t base, int32_t range)
{
  int t = base + SND_randomrange(range);
  // Also used as a divisor, so a random range must not bring it to 0.
  return t < 1 ? 1 : t;
}

// The voices start at volume 0 and become audible when the tick sends the first real volume.
void startlayers()
{
  const uint8_t *d = g_amb.desc;
  g_amb.layers = 0;
  for (int i = 0; i < 8; i++) {
    g_amb.voice[i] = -1;
    // 255 lies outside 0..127, so the first tick always finds a difference and sends both values.
    g_amb.cachedvol[i] = g_amb.cachedbend[i] = 255;
    int sample = int8_t(d[SND_AMB_LAYERS + i]);
    if (sample < 0) continue;
    SndVoiceParams p;
    SND_initvoiceparams(&p);
    p.bank = uint8_t(g_amb.bank);
    p.sample = sample;
    p.volume = 0;
    int h = SND_playnote(&p);
    if (h >= 0) {
      g_amb.voice[i] = h;
      // The highest started index plus one, not a count: layers 0 and 5 alone give 6, and the tick
      // skips the gaps.
      g_amb.layers = i + 1;
    }
  }
}

void haltlayers()
{
  for (auto &v : g_amb.voice) {
    if (v >= 0) SND_voicehalt(v);
    v = -1;
  }
}

// Called from SND_tick with the library lock held.
void ambtick()
{
  Amb &a = g_amb;
  if (a.state != SND_AMB_RUNNING && a.state != SND_AMB_FADING) return;
  const uint8_t *d = a.desc;
  // 1. The volume fade.
  if (a.volstep != 0) {
    a.volume += a.volstep;
    // A finished fade-out halts the voices and returns before the swell moves. From the silenced
    // state SND_ambfadein starts them again.
    if (a.volstep < 0 && a.volume <= a.voltarget) {
      a.volume = a.voltarget;
      a.volstep = 0;
      haltlayers();
      a.state = SND_AMB_SILENCED;
      return;
    }
    if (a.volstep > 0 && a.volume >= a.voltarget) {
      a.volume = a.voltarget;
      a.volstep = 0;
    }
  }
  // 2. The level follows the game's request.
  int diff = clampi(a.request - a.level, -4, 4);
  // At most 4 a tick, so a jump from 0 to 511 takes 128 ticks.
  a.level = int16_t(a.level + diff);
  // 3. The swell.
  switch (a.swellstate) {
  case 0:
    a.swell += a.step;
    if (a.swell >= a.target) {
      a.swell = a.target;
      a.target = band(rd16(d + SND_AMB_LOW), rd16(d + SND_AMB_LOWRANGE));
      // The random low target may not lie below the peak just reached. One whole level then stands
      // in for the drop, which keeps the step positive, and the next tick ends the decay.
      int32_t drop = a.target < a.swell ? a.swell - a.target : 65536;
      int32_t s = drop / decayticks(eventat(d, a.event));
      a.step = s < 1 ? 1 : s;
      a.swellstate = 1;
    }
    break;
  // Both move down alike; they differ in whether the step came from an event's decay or from the
  // fall time.
  case 1:
  case 3:
    a.swell -= a.step;
    if (a.swell <= a.target) {
      a.swell = a.target;
      a.target = band(rd16(d + SND_AMB_HIGH), rd16(d + SND_AMB_HIGHRANGE));
      a.step = (a.target - a.swell) / span(rd32(d + SND_AMB_RISE), rd32(d + SND_AMB_RISERANGE));
      a.swellstate = 2;
    }
    break;
  case 2:
    a.swell += a.step;
    // A high target at or below the swell passes this test on the next tick, and the swell turns
    // to falling at once.
    if (a.swell >= a.target) {
      a.swell = a.target;
      a.target = band(rd16(d + SND_AMB_LOW), rd16(d + SND_AMB_LOWRANGE));
      a.step = (a.swell - a.target) / span(rd32(d + SND_AMB_FALL), rd32(d + SND_AMB_FALLRANGE));
      a.swellstate = 3;
    }
    break;
  default:
    break;
  }
  // 4. The intensity.
  a.intensity = clampi((a.weight * a.level + (512 - a.weight) * (a.swell >> 16)) >> 9, 0, 511);
  // 5. Each layer's bend and volume, passed on only when they change.
  for (int i = 0; i < a.layers; i++) {
    if (a.voice[i] < 0) continue;
    int bend = clampi(a.bendcurve[i][a.intensity], 0, 127);
    if (bend != a.cachedbend[i]) {
      SND_voicesetbend(a.voice[i], bend);
      a.cachedbend[i] = uint8_t(bend);
    }
    // Curve value times 16.16 volume, divided by 65536 and by 128: 127 at volume 127 gives 126.
    // Negative curve values clamp to 0.
    int vol = clampi(int((int64_t(a.volcurve[i][a.intensity]) * a.volume) >> 23), 0, 127);
    if (vol != a.cachedvol[i]) {
      SND_voicesetvolume(a.voice[i], vol);
      a.cachedvol[i] = uint8_t(vol);
    }
  }
}

// Callers hold the lock and must have a descriptor set, because the event is read before the state
// is tested.
int eventlocked(int e)
{
  Amb &a = g_amb;
  if (e < 0 || e >= 16) return SND_ERR_BADHANDLE;
  SndAmbEvent ev = eventat(a.desc, e);
  if (!ev.valid) return SND_ERR_BADHANDLE;
  if (a.state != SND_AMB_RUNNING && a.state != SND_AMB_FADING) return SND_ERR_STATE;
  int32_t peak = int32_t(ev.peak) * 65536;
  // An event can only raise the swell. The climb is limited by both rise and peak: from 100 with
  // rise 200 and peak 250 it aims at 250, with rise 50 at 150.
  if (a.swell < peak) {
    int32_t t = a.swell + int32_t(ev.rise) * 65536;
    a.target = t < peak ? t : peak;
    a.swellstate = 0;
    a.step = ev.risestep;
    a.event = e;
  }
  // The one-shot plays even if the swell was already above the peak. Its handle is not kept, so
  // later fades and stops here do not reach it.
  if (ev.oneshot >= 0) {
    SndVoiceParams p;
    SND_initvoiceparams(&p);
    p.bank = uint8_t(a.bank);
    p.sample = ev.oneshot;
    p.volume = uint8_t(clampi(a.volume >> 16, 0, 127));
    SND_playnote(&p);
  }
  return 0;
}

} // namespace

// Tests the share and, for layers in use, that both curves lie wholly inside the descriptor. The
// first problem found becomes the reason; null means none.
int SND_ambcheck(const void *desc, size_t size, const char **reason)
{
  const char *why = nullptr;
  const uint8_t *d = static_cast<const uint8_t *>(desc);
  if (!d || size < size_t(SND_AMB_HEADER)) {
    why = "shorter than its header";
  } else if (d[SND_AMB_SHARE] > 100) {
    why = "share above 100";
  } else {
    for (int i = 0; i < 8 && !why; i++) {
      if (int8_t(d[SND_AMB_LAYERS + i]) < 0) continue;
      for (int table : {SND_AMB_VOLCURVES, SND_AMB_BENDCURVES}) {
        // Offsets count from their own field, not from the start of the descriptor. The sum is
        // 64-bit so that a large offset cannot wrap past the test.
        int64_t at = int64_t(table + 4 * i) + rd32(d + table + 4 * i);
        if (at < 0 || at + SND_AMB_CURVE > int64_t(size)) {
          why = table == SND_AMB_VOLCURVES ? "a volume curve lies outside the file"
                                           : "a bend curve lies outside the file";
          break;
        }
      }
    }
  }
  if (reason) *reason = why;
  return why ? -1 : 0;
}

int SND_ambsetup(int bank, void *desc, size_t size)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  if (SND_ambcheck(desc, size, nullptr) != 0) return SND_ERR_BADHANDLE;
  SND_enter();
  Amb &a = g_amb;
  // The comparison relies on the order of the state values: fading and silenced must also rank at
  // or above running.
  if (a.state >= SND_AMB_RUNNING) {
    SND_leave();
    return SND_ERR_STATE;
  }
  uint8_t *d = static_cast<uint8_t *>(desc);
  a.desc = d;
  a.bank = bank;
  for (int i = 0; i < 8; i++) {
    a.volcurve[i] = reinterpret_cast<const int8_t *>(d + SND_AMB_VOLCURVES + 4 * i + rd32(d + SND_AMB_VOLCURVES + 4 * i));
    a.bendcurve[i] =
        reinterpret_cast<const int8_t *>(d + SND_AMB_BENDCURVES + 4 * i + rd32(d + SND_AMB_BENDCURVES + 4 * i));
    a.voice[i] = -1;
  }
  // Setup writes to the descriptor, so it must lie in writable memory.
  d[SND_AMB_RELOCATED] = 1;
  a.weight = d[SND_AMB_SHARE] * 512 / 100;
  a.layers = 0;
  a.state = SND_AMB_SETUP;
  // Registered once, however often setup is repeated before a close.
  if (!a.tickadded) SND_addtickcallback(ambtick);
  a.tickadded = true;
  // Makes SND_shutdown close the ambience while the library still counts as started.
  SND_setclosehook(SND_CLOSE_AMBIENCE, [] { SND_ambclose(); });
  SND_leave();
  return 0;
}

int SND_ambplay(int volume)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  Amb &a = g_amb;
  if (a.state != SND_AMB_SETUP) {
    SND_leave();
    return SND_ERR_STATE;
  }
  // With swell, target and step all 0, the first tick ends this phase at once and picks a high
  // target, unless the play event below takes over.
  a.swellstate = 1;
  a.swell = a.target = a.step = 0;
  a.level = 0;
  a.volstep = 0;
  SND_ambsetvolume(volume);
  startlayers();
  // Must come before eventlocked, which refuses an event unless the ambience is running or fading.
  a.state = SND_AMB_RUNNING;
  eventlocked(a.desc[SND_AMB_PLAYEVENT]);
  SND_leave();
  return 0;
}

int SND_ambevent(int event)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  // A closed ambience has no descriptor for eventlocked to read.
  if (g_amb.state == SND_AMB_CLOSED) return SND_ERR_STATE;
  SND_enter();
  int r = eventlocked(event);
  SND_leave();
  return r;
}

// Stores the request only; the tick moves the level towards it.
int SND_ambsetlevel(int level)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  g_amb.request = int16_t(clampi(level, 0, 511));
  return 0;
}

// Ends a fade in progress. While silenced it changes just the saved volume, which the next fade-in
// aims for.
int SND_ambsetvolume(int volume)
{
  volume = clampi(volume, 0, 127);
  if (g_amb.state != SND_AMB_SILENCED) g_amb.volume = volume * 65536;
  g_amb.saved = uint8_t(volume);
  g_amb.volstep = 0;
  return 0;
}

int SND_ambfadeout(int ticks)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  Amb &a = g_amb;
  int r = 0;
  if (a.state == SND_AMB_RUNNING || a.state == SND_AMB_FADING) {
    // A fade-in cut short saves the volume it was heading for, not the partial one it had reached.
    a.saved = uint8_t(clampi((a.volstep != 0 ? a.voltarget : a.volume) >> 16, 0, 127));
    a.voltarget = 0;
    a.state = SND_AMB_FADING;
    // The division truncates: 127 over 30 ticks steps by 277435 and leaves 22 after the 30th, so
    // the 31st tick ends the fade.
    a.volstep = -(a.volume / (ticks > 1 ? ticks : 1));
  } else {
    r = SND_ERR_STATE;
  }
  SND_leave();
  return r;
}

int SND_ambfadein(int ticks)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  Amb &a = g_amb;
  int r = 0;
  if (a.state >= SND_AMB_RUNNING) {
    if (ticks < 1) ticks = 1;
    a.voltarget = a.saved * 65536;
    // The step is sized for the whole way from 0. Turning back a fade-out at half volume therefore
    // takes about half the ticks.
    a.volstep = a.saved * 65536 / ticks;
    if (a.state == SND_AMB_SILENCED) startlayers();
    a.state = SND_AMB_RUNNING;
  } else {
    r = SND_ERR_STATE;
  }
  SND_leave();
  return r;
}

// Goes back to the setup state with the descriptor kept, so SND_ambplay can start it again.
int SND_ambstop()
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  int r = 0;
  if (g_amb.state >= SND_AMB_RUNNING) {
    haltlayers();
    g_amb.state = SND_AMB_SETUP;
  } else {
    r = SND_ERR_STATE;
  }
  SND_leave();
  return r;
}

// Stops first if needed, then drops the tick callback, the descriptor and the close hook.
// Afterwards the caller may release the descriptor.
int SND_ambclose()
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  if (g_amb.state >= SND_AMB_RUNNING) SND_ambstop();
  if (g_amb.tickadded) SND_removetickcallback(ambtick);
  g_amb.tickadded = false;
  g_amb.state = SND_AMB_CLOSED;
  g_amb.desc = nullptr;
  SND_setclosehook(SND_CLOSE_AMBIENCE, nullptr);
  SND_leave();
  return 0;
}

// Volume and swell are given in whole units, without their 16-bit fraction.
SndAmbState SND_ambstate()
{
  const Amb &a = g_amb;
  SndAmbState s{a.state, a.volume >> 16, a.level, a.swell >> 16, a.swellstate, a.intensity, a.layers, {}};
  std::memcpy(s.voice, a.voice, sizeof s.voice);
  return s;
}
