/*
 * Plays tracks of timed channel events by starting and steering library voices. On each library
 * tick seqtick moves the fades and runs clock steps according to the tempo; clockstep runs the
 * events that are due through runevent, which hands them to noteon, noteoff and controller. The 16
 * slots in g_seq share the 24 entries of g_map, which tie voices to their slot, channel and key.
 * The public calls change both between SND_enter and SND_leave, and SND_seqinit has to come before
 * SND_seqplay.
 */
#include "mosk/sound/snd_seq.h"

#include <cstring>

#include "mosk/sound/snd_voice.h"

namespace {

// A handle keeps its slot in the low five bits, so this may not pass 32.
constexpr int kSeqs = 16;
constexpr int kNotes = 24;
// Events run in one clock step at most; a loop of events without delay
// would otherwise hold the mixer thread for ever.
constexpr int kStepEvents = 1024;

SndSequence g_seq[kSeqs];
SndNote g_map[kNotes];
int g_cursor = 0;
int32_t g_generation = 0;
bool g_open = false;

// Channel words.
int chpan(uint32_t w) { return int(w & 0x7FF); }
int chvolume(uint32_t w) { return int((w >> 11) & 0x7F); }
int chbend(uint32_t w) { return int((w >> 18) & 0x7F); }
int chprogram(uint32_t w) { return int((w >> 25) & 0x7F); }
// Packs pan into bits 0-10, volume into 11-17, bend into 18-24 and program into 25-31. Values too
// large are cut to their field, not limited.
uint32_t chword(int pan, int volume, int bend, int program)
{
  return uint32_t(pan & 0x7FF) | uint32_t(volume & 0x7F) << 11 | uint32_t(bend & 0x7F) << 18 |
         uint32_t(program & 0x7F) << 25;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Compares the whole handle: 67 is slot 3 of generation 64, and fails once that slot is stopped or
// reused.
bool valid(int handle)
{
  if (handle < 0) return false;
  int s = handle & 31;
  return s < kSeqs && g_seq[s].handle == handle;
}

// Bytes of the event at p: 3 or 4, or 0 when the data ends inside it.
int eventsize(const uint8_t *p, const uint8_t *end)
{
  if (end - p < 3) return 0;
  int kind = p[1] >> 4;
  // An event is a delay byte, a status byte and one or two data bytes; these four kinds have two.
  int n = (kind == 0x8 || kind == 0x9 || kind == 0xB || kind == 0xE) ? 4 : 3;
  return end - p < n ? 0 : n;
}

bool endoftrack(const uint8_t *p, const uint8_t *end)
{
  int n = eventsize(p, end);
  return n == 0 || ((p[1] >> 4) == 0xF && p[2] == 0x2F);
}

const uint8_t *skipheader(const uint8_t *d, size_t size)
{
  if (size >= 8 && d[0] == 'M' && d[1] == 'D') return d + 8;
  if (size >= 4 && std::memcmp(d, "MIDx", 4) == 0) return d + 4;
  return d;
}

void clearnote(SndNote &n) { n = SndNote{-1, 0, 255, 0, 0}; }

bool sounding(int slot)
{
  for (auto &n : g_map)
    if (n.slot == slot && n.channel != 255 && SND_voiceindex(n.voice) >= 0) return true;
  return false;
}

void stopslot(int slot)
{
  for (auto &n : g_map)
    if (n.slot == slot && n.channel != 255) {
      if (n.voice >= 0) SND_voicehalt(n.voice);
      clearnote(n);
    }
  g_seq[slot].handle = -1;
  g_seq[slot].state = SND_SEQ_STOPPED;
}

// level is 16.16 fixed point: level 100 with channel volume 64 gives 6400 / 127 = 50.
int notevolume(const SndSequence &s, int channel) { return (s.level >> 16) * chvolume(s.channels[channel]) / 127; }

int notebend(const SndSequence &s, int channel) { return clampi(chbend(s.channels[channel]) + s.bend - 64, 0, 127); }

// The 11-bit channel pan times 32 spans the 16-bit circle, and the sum wraps: 0x8000 + 0xC000
// gives 0x4000.
uint16_t noteangle(const SndSequence &s, int channel)
{
  return uint16_t((chpan(s.channels[channel]) * 32 + s.pan) & 0xFFFF);
}

void setangle(const SndSequence &s, int channel, int voice)
{
  uint16_t a = noteangle(s, channel);
  if (s.anglesgiven)
    SND_voicesetangle(voice, a, 0);
  else
    SND_voicesetpan(voice, SND_lfovalue(a));
}

void noteon(int slot, int channel, int key, int velocity)
{
  SndSequence &s = g_seq[slot];
  int found = -1;
  // Starts one past the cursor and comes to the cursor's own entry last, so entries are reused in
  // turn. An entry is free once its voice has ended, whatever its other fields hold.
  for (int k = 1; k <= kNotes; k++) {
    int i = (g_cursor + k) % kNotes;
    if (SND_voiceindex(g_map[i].voice) < 0) {
      found = i;
      break;
    }
  }
  if (found < 0) return; // every note sounds: this one is dropped
  g_cursor = found;
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  p.anglesgiven = s.anglesgiven;
  p.volume = uint8_t(clampi(notevolume(s, channel), 0, 127));
  p.velocity = uint8_t(velocity);
  uint16_t a = noteangle(s, channel);
  if (s.anglesgiven)
    p.azimuth = a;
  else
    p.pan = uint8_t(SND_lfovalue(a));
  p.bend = uint8_t(notebend(s, channel));
  if (channel == 9 && s.drumbank >= 0) {
    p.bank = uint8_t(s.drumbank);
    p.sample = key;
    p.key = 60;
  } else {
    p.bank = s.bank;
    p.sample = chprogram(s.channels[channel]);
    p.key = uint8_t(key);
  }
  SndNote &n = g_map[found];
  n.voice = SND_playnote(&p);
  n.velocity = uint8_t(velocity);
  if (SND_voiceindex(n.voice) >= 0) {
    n.slot = uint8_t(slot);
    n.channel = uint8_t(channel);
    n.key = uint8_t(key);
  } else {
    // A note that did not start matches no later note off.
    n.channel = 255;
  }
}

// Releases one held note. Its velocity becomes 255, which no event can give since noteon gets 7
// bits, so a second note off finds the next note with that key. The entry stays for volume and
// bend changes while the release sounds.
void noteoff(int slot, int channel, int key)
{
  for (auto &n : g_map)
    if (n.slot == slot && n.channel == channel && n.key == key && n.velocity != 255) {
      SND_voicerelease(n.voice);
      n.velocity = 255;
      return;
    }
}

template <typename F> void eachnote(int slot, int channel, F f)
{
  for (auto &n : g_map)
    if (n.slot == slot && n.channel != 255 && (channel < 0 || n.channel == channel) && SND_voiceindex(n.voice) >= 0)
      f(n);
}

void controller(int slot, int channel, int ctl, int value, const uint8_t *after)
{
  SndSequence &s = g_seq[slot];
  uint32_t &w = s.channels[channel];
  switch (ctl) {
  case 7:
    w = chword(chpan(w), value & 0x7F, chbend(w), chprogram(w));
    eachnote(slot, channel, [&](SndNote &n) { SND_voicesetvolume(n.voice, notevolume(s, channel)); });
    break;
  case 10: {
    // Drops the low five bits, which noteangle's factor of 32 restores as zeros: 0x4000 is kept as
    // 512.
    uint16_t a = SND_panangle(value);
    w = chword((a >> 5) & 0x7FF, chvolume(w), chbend(w), chprogram(w));
    eachnote(slot, channel, [&](SndNote &n) { setangle(s, channel, n.voice); });
    break;
  }
  case 20:
    s.loopstart = after;
    break;
  case 30:
    // A count of 127 or more loops for ever; a loop end without a loop
    // start plays on.
    if (s.loopcounter >= 127) s.loopcounter = uint8_t(value);
    // The counter starts at 255 and takes the first value met. A value of 2 jumps back twice, so
    // the looped part plays three times.
    if (s.loopcounter > 0 && s.loopstart) {
      s.position = s.loopstart;
      if (s.loopcounter < 127) s.loopcounter--;
    }
    break;
  default:
    break;
  }
}

// Runs the event at the position; false when it is the end of the track.
bool runevent(int slot)
{
  SndSequence &s = g_seq[slot];
  const uint8_t *p = s.position;
  if (endoftrack(p, s.end)) return false;
  int n = eventsize(p, s.end);
  // Moved on before the event runs, because controller 30 may set the position back to the loop
  // start.
  s.position = p + n;
  int delay = p[0], status = p[1], c = status & 15;
  switch (status >> 4) {
  case 0x8:
    noteoff(slot, c, p[2]);
    break;
  case 0x9:
    noteon(slot, c, p[2] & 0x7F, p[3] & 0x7F);
    break;
  case 0xB:
    controller(slot, c, p[2], p[3], p + 4);
    break;
  case 0xC:
    s.channels[c] = chword(chpan(s.channels[c]), chvolume(s.channels[c]), chbend(s.channels[c]), p[2]);
    break;
  case 0xE: {
    uint32_t &w = s.channels[c];
    // Only the upper 7 of the 14 bits are kept, so the centre, bytes 0 and 64, gives 64.
    w = chword(chpan(w), chvolume(w), ((p[2] + p[3] * 128) / 128) & 0x7F, chprogram(w));
    eachnote(slot, c, [&](SndNote &nn) { SND_voicesetbend(nn.voice, notebend(s, c)); });
    break;
  }
  default:
    break;
  }
  // The delay byte is the wait after its event: with 3 the next one runs three clock steps later.
  s.delay = delay;
  return true;
}

// Once only the end of the track is left, the slot lives on until its last note has ended.
void clockstep(int slot)
{
  SndSequence &s = g_seq[slot];
  s.delay--;
  if (endoftrack(s.position, s.end)) {
    if (!sounding(slot)) stopslot(slot);
    return;
  }
  int events = 0;
  while (s.delay <= 0 && s.state == SND_SEQ_RUNNING) {
    if (++events > kStepEvents) {
      s.delay = 1;
      return;
    }
    if (!runevent(slot)) {
      if (!sounding(slot))
        stopslot(slot);
      else
        s.delay = 1; // looked at again in the next step
      return;
    }
  }
}

void seqtick()
{
  for (int i = 0; i < kSeqs; i++) {
    SndSequence &s = g_seq[i];
    if (s.state != SND_SEQ_RUNNING) continue;
    if (s.fadestep != 0) {
      s.level += s.fadestep;
      if ((s.fadestep > 0 && s.level >= s.fadetarget) || (s.fadestep < 0 && s.level <= s.fadetarget)) {
        s.level = s.fadetarget;
        s.fadestep = 0;
      }
      // A fade to a level below 0 thus ends the sequence, while one to 0 leaves it running
      // silently.
      if (s.level < 0) {
        stopslot(i);
        continue;
      }
      eachnote(i, -1, [&](SndNote &n) { SND_voicesetvolume(n.voice, notevolume(s, n.channel)); });
    }
    // Worked out from the tick count, so rounding does not add up. At tempo 150 the limits are 0,
    // 1, 3, 4 and 6, and the ticks run 1, 1, 2, 1 and 2 clock steps.
    int64_t limit = int64_t(s.ticks) * s.tempo / 100;
    s.ticks++;
    while (s.clock <= limit && s.state == SND_SEQ_RUNNING) {
      clockstep(i);
      s.clock++;
    }
  }
}

} // namespace

int SND_seqinit()
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  for (auto &n : g_map) clearnote(n);
  for (auto &s : g_seq) {
    s = SndSequence{};
    s.handle = -1;
    s.state = 0;
  }
  g_cursor = 0;
  // A repeated init must not add the callback twice, or each tick would count double.
  if (!g_open) SND_addtickcallback(seqtick);
  g_open = true;
  SND_setclosehook(SND_CLOSE_SEQUENCER, [] { SND_seqshutdown(); });
  SND_leave();
  return 0;
}

int SND_seqshutdown()
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  for (int i = 0; i < kSeqs; i++)
    if (g_seq[i].handle >= 0) stopslot(i);
  if (g_open) SND_removetickcallback(seqtick);
  g_open = false;
  SND_setclosehook(SND_CLOSE_SEQUENCER, nullptr);
  SND_leave();
  return 0;
}

// Only sets the slot up; the first event runs in a later tick. The data is read in place, not
// copied, so it has to stay valid until the sequence stops.
int SND_seqplay(const SndVoiceParams *p, const void *data, size_t size, int bank, int drumbank)
{
  if (!SND_started() || !g_open) return SND_ERR_NOTSTARTED;
  const uint8_t *d = static_cast<const uint8_t *>(data);
  if (!d || size < 3) return SND_ERR_BADHANDLE;
  SND_enter();
  const uint8_t *start = skipheader(d, size);
  g_generation += 32;
  if (g_generation < 0) g_generation = 0;
  int slot = -1;
  for (int i = 0; i < kSeqs; i++)
    if (g_seq[i].handle < 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    SND_leave();
    return SND_ERR_NOSLOT;
  }
  SndSequence &s = g_seq[slot];
  s = SndSequence{};
  s.ticks = 0;
  s.clock = 0;
  // A tempo of 4096 gives 100, one clock step per tick; 6144 gives 150.
  s.tempo = uint16_t(p->tempo * 100 / 4096);
  s.handle = g_generation | slot;
  s.fadestep = 0;
  s.position = start;
  s.end = d + size;
  s.bank = uint8_t(bank);
  s.drumbank = int8_t(drumbank < 0 ? -1 : drumbank);
  s.loopcounter = 255;
  // The first clock step counts this down to 0 and so runs the first event at once.
  s.delay = 1;
  s.loopstart = nullptr;
  s.level = p->volume * 65536;
  s.bend = p->bend;
  s.state = SND_SEQ_RUNNING;
  s.anglesgiven = p->anglesgiven;
  s.pan = p->anglesgiven ? p->azimuth : SND_panangle(p->pan);
  for (auto &w : s.channels) w = chword(0, 127, 64, 127);
  int h = s.handle;
  SND_leave();
  return h;
}

int SND_seqstop(int handle)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  int r = SND_ERR_BADHANDLE;
  if (valid(handle)) {
    stopslot(handle & 31);
    r = 0;
  }
  SND_leave();
  return r;
}

int SND_seqstopall()
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  for (int i = 0; i < kSeqs; i++)
    if (g_seq[i].handle >= 0) stopslot(i);
  SND_leave();
  return 0;
}

int SND_seqfade(int handle, int ticks, int level)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  int r = SND_ERR_BADHANDLE;
  if (valid(handle)) {
    SndSequence &s = g_seq[handle & 31];
    if (s.state != SND_SEQ_RUNNING) {
      r = SND_ERR_STATE;
    } else {
      s.fadetarget = level * 65536;
      // Level 100 to 0 in 200 ticks gives -32768, half a level per tick; a ticks value of 1 or
      // less makes the whole change in one tick.
      s.fadestep = (s.fadetarget - s.level) / (ticks > 1 ? ticks : 1);
      r = 0;
    }
  }
  SND_leave();
  return r;
}

int SND_seqlevel(int handle)
{
  if (!valid(handle)) return SND_ERR_BADHANDLE;
  return g_seq[handle & 31].level >> 16;
}

int SND_seqstate(int handle)
{
  if (!valid(handle)) return SND_ERR_BADHANDLE;
  const SndSequence &s = g_seq[handle & 31];
  return s.state == SND_SEQ_RUNNING && s.fadestep != 0 ? int(SND_SEQ_FADING) : int(s.state);
}

// Halted notes are dropped and do not come back on resume. Position, delay and clock stay, as
// seqtick passes over a paused slot.
int SND_seqpause(int handle)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  int r = SND_ERR_BADHANDLE;
  if (valid(handle)) {
    int slot = handle & 31;
    SndSequence &s = g_seq[slot];
    if (s.state == SND_SEQ_RUNNING) {
      for (auto &n : g_map)
        if (n.slot == slot && n.channel != 255) {
          if (n.voice >= 0) SND_voicehalt(n.voice);
          clearnote(n);
        }
      s.state = SND_SEQ_PAUSED;
    }
    r = s.state;
  }
  SND_leave();
  return r;
}

int SND_seqresume(int handle)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  SND_enter();
  int r = SND_ERR_BADHANDLE;
  if (valid(handle)) {
    SndSequence &s = g_seq[handle & 31];
    if (s.state == SND_SEQ_PAUSED) s.state = SND_SEQ_RUNNING;
    r = s.state;
  }
  SND_leave();
  return r;
}

// Walks the events in data order with the player's own eventsize, without following loops, and
// returns 0 with a null reason when it meets an end of track.
int SND_seqcheck(const void *data, size_t size, const char **reason)
{
  const char *why = nullptr;
  const uint8_t *d = static_cast<const uint8_t *>(data);
  if (!d || size < 3) {
    why = "shorter than one event";
  } else {
    const uint8_t *end = d + size;
    const uint8_t *p = skipheader(d, size);
    for (;;) {
      int n = eventsize(p, end);
      if (n == 0) {
        why = p == end ? "no end of track" : "an event runs past the end";
        break;
      }
      if ((p[1] >> 4) == 0xF && p[2] == 0x2F) break;
      p += n;
    }
  }
  if (reason) *reason = why;
  return why ? -1 : 0;
}

const SndSequence *SND_seqslot(int slot) { return slot >= 0 && slot < kSeqs ? &g_seq[slot] : nullptr; }
const SndNote *SND_seqnote(int index) { return index >= 0 && index < kNotes ? &g_map[index] : nullptr; }
