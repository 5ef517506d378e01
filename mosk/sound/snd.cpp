/*
 * Keeps the sound library's state in one record and runs its life from start-up to shutdown.
 * SND_init turns the caller's block into the library's heap, takes the voice and bank tables from
 * it and opens the mixer. A bank is then attached to a slot, a play call finds the sample through
 * that slot, and the returned handle leads back to the voices for volume and fades. The library
 * tick runs the registered callbacks and then steps the voices. State shared with the tick is
 * changed between SND_enter and SND_leave, which may nest.
 */
#include "mosk/sound/snd.h"

#include <atomic>
#include <cstring>

#include "mosk/cmn/synctask.h"
#include "mosk/pc/graph.h"
#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_fx.h"
#include "mosk/sound/snd_hw.h"
#include "mosk/sound/snd_out.h"
#include "mosk/sound/snd_voice.h"

namespace {

struct FxBus {
  int type = 0;
  int level = 0;
  const void *custom = reinterpret_cast<const void *>(-1);
  int extra = -1;
};

// The callback lists are packed from index 0 and hold at most six entries. They are not cleared by
// SND_shutdown, so registrations outlast a restart.
struct Lib {
  bool started = false;
  int master = 127;
  int nesting = 0;
  int depth = 0;
  // Read by callers outside the lock (time stamps, tools).
  std::atomic<uint32_t> ticks{0};
  void (*tick)() = nullptr;
  void (*tickcb[6])() = {};
  int ntickcb = 0;
  void (*update[6])() = {};
  int nupdate = 0;
  void (*close[3])() = {};
  int (*release)(int) = nullptr;
  SndBankSlot *banks = nullptr;
  int nbanks = 0;
  FxBus fx;
  // The row is the channel count itself, so rows 0 and 1 stay zero.
  uint16_t layout[5][4] = {};
  size_t blocksize = 0;
};

Lib g_lib;
SndSettings g_settings{};
bool g_probed = false;
bool g_updatetask = false;

// Shared by the sync task and SND_runupdates. The count is read again on each pass, so a callback
// added during the walk still runs in it.
int updatetask(int, int)
{
  for (int i = 0; i < g_lib.nupdate; i++)
    if (g_lib.update[i]) g_lib.update[i]();
  return 0;
}

} // namespace

SndSettings *SND_settings() { return &g_settings; }
bool SND_started() { return g_lib.started; }
int SND_mastervolume() { return g_lib.master; }
// The slot count is 0 before start-up and after shutdown, so any slot number then gives null.
SndBankSlot *SND_bankslot(int slot) { return slot >= 0 && slot < g_lib.nbanks ? &g_lib.banks[slot] : nullptr; }
int SND_bankslots() { return g_lib.nbanks; }
// Relaxed order is enough because no other data is published through the counter.
uint32_t SND_tickcount() { return g_lib.ticks.load(std::memory_order_relaxed); }
void SND_setreleasehook(int (*fn)(int)) { g_lib.release = fn; }
void SND_setclosehook(int which, void (*fn)())
{
  if (which >= 0 && which < 3) g_lib.close[which] = fn;
}
// A routine set before SND_init is kept; otherwise SND_init installs SND_tick.
void SND_settickroutine(void (*fn)()) { g_lib.tick = fn; }
void (*SND_tickroutine())() { return g_lib.tick; }

uint16_t SND_layoutangle(int channels, int channel)
{
  if (channels < 1 || channels > 4 || channel < 0 || channel >= 4) return 0;
  return g_lib.layout[channels][channel];
}

// Probes the device once and answers from the stored record afterwards. A failed probe leaves
// g_probed false, so the next call tries again. out may be null.
int SND_getsettings(SndSettings *out)
{
  if (!g_probed) {
    int r = SND_probedefaults();
    if (r < 0) return r;
    g_settings.set.bankslots = 16;
    g_settings.saved = g_settings.set;
    g_probed = true;
  }
  g_settings.started = g_lib.started;
  if (out && out != &g_settings) *out = g_settings;
  return 0;
}

// Takes over the settable part and the busy test; the probe fields stay as the library found them.
// The saved copy is made after the check, so it holds the values as the check left them.
int SND_setsettings(const SndSettings *in)
{
  if (in != &g_settings) {
    g_settings.set = in->set;
    g_settings.busytest = in->busytest;
  }
  SND_checksettings(&g_settings);
  g_settings.saved = g_settings.set;
  return 0;
}

// depth is touched only while the lock is held: raised after locking, lowered before unlocking.
// The lock must be recursive, since SND_bankdetach calls itself while holding it.
void SND_enter()
{
  SND_lock();
  g_lib.depth++;
}

void SND_leave()
{
  g_lib.depth--;
  SND_unlock();
}

// The block is wiped and becomes the library's heap, so it must stay valid until after shutdown.
// If the library already runs, the call returns 0 and leaves the block alone.
int SND_init(void *block, size_t size)
{
  if (g_lib.started) return 0;
  std::memset(block, 0, size);
  SND_meminit(block, size);
  g_lib.blocksize = size;
  // Zero voices means no settings were read yet, so the probed defaults are put through the normal
  // check first.
  if (g_settings.set.voices == 0) {
    SndSettings s;
    int r = SND_getsettings(&s);
    if (r < 0) return r;
    SND_setsettings(&s);
  }
  if (SND_voicetableinit(g_settings.set.voices) != 0) return -1;
  g_lib.nbanks = g_settings.set.bankslots ? g_settings.set.bankslots : 16;
  g_lib.banks = static_cast<SndBankSlot *>(SND_memalloc(sizeof(SndBankSlot) * size_t(g_lib.nbanks)));
  if (!g_lib.banks) {
    SND_voicetablefree();
    return -1;
  }
  std::memset(static_cast<void *>(g_lib.banks), 0, sizeof(SndBankSlot) * size_t(g_lib.nbanks));
  if (!g_lib.tick) g_lib.tick = SND_tick;
  SND_initlock();
  g_lib.ticks.store(0);
  g_lib.master = 127;
  int r = SND_openmixer();
  // A mixer that fails to open undoes the steps above, and started stays false.
  if (r != 0) {
    SND_closemixer();
    SND_memfree(g_lib.banks);
    g_lib.banks = nullptr;
    g_lib.nbanks = 0;
    SND_voicetablefree();
    return r;
  }
  // The angles and the pan table are filled under the lock, so a tick that arrives now waits in
  // SND_enter until they are complete.
  SND_enter();
  g_lib.started = true;
  static const uint16_t three[3] = {0xD555, 0x2AAA, 0x8000};
  static const uint16_t four[4] = {0xE000, 0x2000, 0xA000, 0x6000};
  std::memset(g_lib.layout, 0, sizeof g_lib.layout);
  // A pair on a two-speaker output has its own angles; on other outputs it takes the first two of
  // the four-channel row.
  if (g_settings.set.channels == 2) {
    g_lib.layout[2][0] = 0xC000;
    g_lib.layout[2][1] = 0x4000;
  } else {
    g_lib.layout[2][0] = 0xE000;
    g_lib.layout[2][1] = 0x2000;
  }
  std::memcpy(g_lib.layout[3], three, sizeof three);
  std::memcpy(g_lib.layout[4], four, sizeof four);
  SND_buildpantable();
  SND_leave();
  return 0;
}

// The order matters: the effect bus and the close hooks come first, while started is still true,
// because calls such as SND_ambclose refuse to work afterwards. Voices stop before their banks are
// released, and the tables are freed after the mixer has closed. A successful call returns the
// figure from SND_memusage.
int SND_shutdown()
{
  if (!g_lib.started) return SND_ERR_NOTSTARTED;
  SND_setfxbus(0, 0, 0, reinterpret_cast<const void *>(-1), -1);
  for (int i = 0; i < 3; i++)
    if (g_lib.close[i]) g_lib.close[i]();
  SND_enter();
  SND_stopallvoices();
  if (g_lib.release) g_lib.release(-1);
  // The lock is let go while the mixer closes, so a tick waiting for it can still finish.
  SND_leave();
  SND_closemixer();
  SND_enter();
  SND_memfree(g_lib.banks);
  g_lib.banks = nullptr;
  g_lib.nbanks = 0;
  SND_voicetablefree();
  g_lib.started = false;
  SND_leave();
  return SND_memusage();
}

int SND_startupdate()
{
  g_settings.busytest = SYS_driverlocked;
  // The task is added once and stays in place across later shutdowns and starts.
  if (!g_updatetask) {
    SYNCTASK_add(updatetask, 0, 1);
    g_updatetask = true;
  }
  return 0;
}

void SND_runupdates() { updatetask(0, 0); }

int SND_addupdate(void (*fn)())
{
  if (g_lib.nupdate >= 6) return SND_ERR_NOSLOT;
  g_lib.update[g_lib.nupdate++] = fn;
  return 0;
}

int SND_removeupdate(void (*fn)())
{
  for (int i = 0; i < g_lib.nupdate; i++)
    if (g_lib.update[i] == fn) {
      // Closes the gap so the remaining callbacks keep their order.
      for (int j = i; j + 1 < g_lib.nupdate; j++) g_lib.update[j] = g_lib.update[j + 1];
      g_lib.nupdate--;
      return 0;
    }
  return SND_ERR_BADHANDLE;
}

int SND_addtickcallback(void (*fn)())
{
  if (g_lib.ntickcb >= 6) return SND_ERR_NOSLOT;
  g_lib.tickcb[g_lib.ntickcb] = fn;
  return g_lib.ntickcb++;
}

// Returns the index the callback had; if it is not found, the result is the number of callbacks.
int SND_removetickcallback(void (*fn)())
{
  for (int i = 0; i < g_lib.ntickcb; i++)
    if (g_lib.tickcb[i] == fn) {
      for (int j = i; j + 1 < g_lib.ntickcb; j++) g_lib.tickcb[j] = g_lib.tickcb[j + 1];
      g_lib.ntickcb--;
      return i;
    }
  return g_lib.ntickcb;
}

// Type 0 turns the bus off, so its level is forced to 0 whatever the caller passes.
int SND_setfxbus(int bus, int level, int type, const void *custom, int extra)
{
  if (bus != 0) return SND_ERR_BADHANDLE;
  g_lib.fx.type = type;
  g_lib.fx.custom = custom;
  g_lib.fx.extra = extra;
  SND_effectcall(bus, type, custom, extra);
  return SND_setfxlevel(bus, type != 0 ? level : 0);
}

int SND_setfxlevel(int bus, int level)
{
  if (bus != 0) return SND_ERR_BADHANDLE;
  g_lib.fx.level = level < 0 ? 0 : level > 127 ? 127 : level;
  if (g_lib.started) {
    SND_enter();
    // Sends each sounding voice its own send level again, so that the new bus level takes effect
    // on notes already playing.
    for (int i = 0; i < SND_voicecount(); i++) {
      SndVoice *v = SND_voice(i);
      if (v->state == 1 && v->handle >= 0) SND_voicesetsend(v->handle, bus, v->sendlevel);
    }
    SND_leave();
  }
  return 0;
}

int SND_fxlevel(int bus) { return bus == 0 ? g_lib.fx.level : 0; }
int SND_fxtype(int bus) { return bus == 0 ? g_lib.fx.type : 0; }

// The bank is checked before a slot is taken. The slot points into the caller's memory (owns is
// 0), so the bank must stay in place until it is detached.
int SND_bankattach(int *slot, void *bank, size_t size)
{
  if (!g_lib.started) return SND_ERR_NOTSTARTED;
  uint8_t *b = static_cast<uint8_t *>(bank);
  if (SND_bankcheck(b, size) != 0) return SND_ERR_BADHANDLE;
  SND_enter();
  int s = SND_freebankslot();
  if (s < 0) {
    SND_leave();
    return s;
  }
  // Lets SND_shutdown detach all banks through the hook with -1.
  g_lib.release = SND_bankdetach;
  SndBankSlot &bs = g_lib.banks[s];
  bs.data = b;
  bs.base = b;
  bs.size = size;
  bs.owns = 0;
  bs.field = 0;
  *slot = s;
  int r = SND_preparebank(b, b, size);
  SND_leave();
  return r;
}

int SND_bankdetach(int slot)
{
  if (!g_lib.started) return SND_ERR_NOTSTARTED;
  SND_enter();
  if (slot == -1) {
    for (int i = 0; i < g_lib.nbanks; i++)
      if (g_lib.banks[i].data) SND_bankdetach(i);
    SND_leave();
    return 0;
  }
  if (SND_checkbankslot(slot) != 0) {
    SND_leave();
    return SND_ERR_BADHANDLE;
  }
  // Voices playing from this bank are halted first, since its data may go away once the slot is
  // released.
  for (int i = 0; i < SND_voicecount(); i++) {
    SndVoice *v = SND_voice(i);
    if (v->state != 0 && v->handle >= 0 && v->bank == slot) SND_voicehalt(v->handle);
  }
  SndBankSlot &bs = g_lib.banks[slot];
  int count = SND_bankcount(bs.data);
  // Entries are released while the slot still has its data; clearing the slot afterwards marks it
  // free.
  for (int e = 0; e < count; e++) SND_releasebankentry(slot, e);
  bs = SndBankSlot{};
  SND_leave();
  return 0;
}

// Neutral defaults, except that sample is -1, which SND_playnote refuses: the caller must fill in
// sample and bank.
int SND_initvoiceparams(SndVoiceParams *p)
{
  *p = SndVoiceParams{-1, 255, 60, 127, 64, 127, 64, 127, 0, 4096, 4096, 4096, 65535, 0, 0, 0};
  return 0;
}

int SND_playsample(int bank, int sample, SndVoiceParams *p)
{
  p->bank = uint8_t(bank);
  p->sample = sample;
  return SND_playvoice(p);
}

int SND_playvoice(SndVoiceParams *p)
{
  if (!g_lib.started) return SND_ERR_NOTSTARTED;
  return SND_playnote(p);
}

// Unlike SND_playvoice it does not test that the library was started. The end of the bank is
// passed on along with the entry.
int SND_playnote(SndVoiceParams *p)
{
  if (SND_checkbankslot(p->bank) != 0) return SND_ERR_BADHANDLE;
  SndBankSlot &bs = g_lib.banks[p->bank];
  if (p->sample < 0 || p->sample >= SND_bankcount(bs.data)) return SND_ERR_BADHANDLE;
  uint8_t *e = SND_bankentry(bs.data, p->sample);
  if (!e) return SND_ERR_BADHANDLE;
  return SND_noteon(bs.base, e, bs.data + bs.size, p);
}

// Voice volumes are 16.16, so 100 is stored as 6553600. Setting one also ends a fade by clearing
// its step.
int SND_voicesetvolume(int handle, int volume)
{
  if (!g_lib.started) return SND_ERR_NOTSTARTED;
  SND_enter();
  int list[64];
  int n = SND_voicewalk(handle, list, 64);
  int r = n < 0 ? n : (n > 0 ? list[0] : 0);
  for (int k = 0; k < n; k++) {
    SndVoice *v = SND_voice(list[k]);
    if (v->volume == volume * 65536) {
      r = 0;
      break;
    }
    v->volume = volume * 65536;
    v->fadestep = 0;
    SND_updatelevel(list[k]);
  }
  SND_leave();
  return r;
}

int SND_voicefadevolume(int handle, int ticks, int volume)
{
  if (!g_lib.started) return SND_ERR_NOTSTARTED;
  SND_enter();
  int list[64];
  int n = SND_voicewalk(handle, list, 64);
  int r = n < 0 ? n : (n > 0 ? list[0] : 0);
  for (int k = 0; k < n; k++) {
    SndVoice *v = SND_voice(list[k]);
    v->fadetarget = volume * 65536;
    // Step per tick, with ticks below 1 taken as 1. From 127 to 0 in 60 ticks it is -8323072 / 60
    // = -138717.
    v->fadestep = (v->fadetarget - v->volume) / (ticks > 1 ? ticks : 1);
  }
  SND_leave();
  return r;
}

// Callbacks run before the voices are stepped, so volumes they set count in the same tick. They
// run with the lock held and may call locking functions.
void SND_tick()
{
  SND_enter();
  g_lib.nesting++;
  g_lib.ticks.fetch_add(1, std::memory_order_relaxed);
  for (int i = 0; i < g_lib.ntickcb; i++)
    if (g_lib.tickcb[i]) g_lib.tickcb[i]();
  SND_voicetick();
  g_lib.nesting--;
  SND_leave();
}
