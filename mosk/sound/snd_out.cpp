/*
 * Keeps a looping device buffer filled and runs the library tick from the sample count.
 * SND_openoutput sets up the mixer, then the device. After that the mixer thread, or
 * SND_clockoutput for the clocked kind, calls SND_servicebuffer, which finds the span to fill and
 * has SND_mixspan mix it through SND_mixframes. Both drivers do this between SND_enter and
 * SND_leave, as g_out is shared. On the way down the thread is joined before the device and the
 * mixer go.
 */
#include "mosk/sound/snd_out.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "host/host_audio.h"
#include "mosk/pc/sys.h"
#include "host/host_time.h"
#include "mosk/sound/snd_fx.h"
#include "mosk/sound/snd_stream.h"
#include "mosk/sound/snd_hw.h"
#include "mosk/sound/snd_mix.h"
#include "mosk/sound/snd_voice.h"

namespace {

SndOutState g_out{};
HostAudio *g_dev = nullptr;
int g_kind = HOST_AUDIO_SDL;
std::string g_wav;
bool g_exitregistered = false;
std::recursive_mutex *g_lock = nullptr;
std::thread g_thread;
std::atomic<bool> g_keep{false}, g_alive{false};
int64_t g_reported = 0;

void atexit_shutdown() { SND_shutdown(); }

// Clears the low four bits: 441 becomes 432, and -1 becomes -16.
int floor16(int64_t v) { return int(v & ~int64_t(15)); }

// Sleeps outside SND_enter, so that other threads can get in between passes.
void mixthread()
{
  while (g_keep.load()) {
    SND_enter();
    SND_servicebuffer();
    int pause = SND_settings()->set.pause;
    SND_leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(pause ? pause : 10));
  }
  g_alive.store(false);
}

} // namespace

void SND_setoutputdevice(int kind, const char *wav)
{
  g_kind = kind;
  g_wav = wav ? wav : "";
}
int SND_outkind() { return g_kind; }
const char *SND_outwav() { return g_wav.c_str(); }
const SndOutState *SND_outstate() { return &g_out; }
HostAudio *SND_outdevice() { return g_dev; }

void SND_initlock()
{
  if (!g_lock) g_lock = new std::recursive_mutex;
}
void SND_deletelock()
{
  delete g_lock;
  g_lock = nullptr;
}
void SND_lock()
{
  SND_initlock();
  g_lock->lock();
}
void SND_unlock()
{
  if (g_lock) g_lock->unlock();
}

int SND_probedevice(int *hw3d, int *reverb, int *vm)
{
  *hw3d = *reverb = *vm = 0;
  return SND_card()->probe(hw3d, reverb, vm);
}

int SND_probedefaults()
{
  SndSettings *s = SND_settings();
  int hw3d = 0, rv = 0, vm = 0;
  int r = SND_probedevice(&hw3d, &rv, &vm);
  if (r < 0) return r;
  s->minrate = 11025;
  s->maxrate = 44100;
  s->minchannels = 1;
  s->maxchannels = hw3d ? 4 : 2;
  s->maxvoices = 64;
  s->hw3d = uint8_t(hw3d);
  s->reverbsupported = uint8_t(rv);
  s->vmsupported = uint8_t(vm);
  SndSettable &t = s->set;
  t.rate = 22050;
  t.pause = 10;
  t.channels = 2;
  t.voices = 24;
  t.vectors = 1;
  t.reverb = uint8_t(rv);
  t.listener = hw3d ? 1 : 0;
  t.speakerbufs = 0;
  t.quality = 0;
  static const uint16_t sp[4][4] = {{0, 0, 0, 0}, {0x4000, 0xC000, 0, 0}, {0x2AAA, 0x8000, 0xD555, 0},
                                    {0x2000, 0x6000, 0xA000, 0xE000}};
  static const uint16_t bf[4][4] = {{0, 0, 0, 0}, {0x2000, 0xE000, 0, 0}, {0x2AAA, 0x8000, 0xD555, 0},
                                    {0x1555, 0x6AAA, 0x9555, 0xEAAA}};
  std::memcpy(t.speakerangle, sp, sizeof sp);
  std::memcpy(t.bufferangle, bf, sizeof bf);
  return 0;
}

// While the library runs, edits are thrown back to the saved copy; otherwise the fields are
// brought within the probed limits.
void SND_checksettings(SndSettings *s)
{
  if (SND_started()) {
    s->set = s->saved;
    return;
  }
  SndSettable &t = s->set;
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  t.channels = uint8_t(clamp(t.channels, s->minchannels, s->maxchannels));
  t.rate = uint16_t(clamp(t.rate, s->minrate, s->maxrate));
  if (t.voices > s->maxvoices) t.voices = s->maxvoices;
  if (!s->hw3d) t.listener = 0;
  if (!s->reverbsupported) t.reverb = 0;
  if (s->hw3d <= 4) t.speakerbufs = 0;
  // Comes after speakerbufs is settled: with hw3d 1, a request for 4 channels passes the clamp,
  // speakerbufs falls to 0 and the result is 2.
  if (!t.speakerbufs && t.channels > 2) t.channels = 2;
  t.pause = uint8_t(clamp(t.pause, 1, 200));
}

int SND_openmixer()
{
  if (SND_linkinit() != 0) return -1;
  return SND_startoutput();
}

void SND_closemixer()
{
  if (auto hook = SND_effecthook()) hook(0);
  SND_stopoutput();
  SND_linkfree();
}

int SND_startoutput()
{
  if (!g_exitregistered) {
    SYS_atexit(atexit_shutdown);
    g_exitregistered = true;
  }
  int r = SND_openoutput();
  if (r != 0) return r;
  // The clocked kind gets no thread; SND_clockoutput drives it.
  if (g_kind == HOST_AUDIO_SDL) {
    g_keep.store(true);
    g_alive.store(true);
    g_thread = std::thread(mixthread);
  }
  return 0;
}

void SND_stopoutput()
{
  g_keep.store(false);
  // The thread may still be in a pass that needs SND_enter, so the caller must not be inside
  // SND_enter here.
  if (g_thread.joinable()) g_thread.join();
  SND_closeoutput();
}

int SND_openoutput()
{
  const SndSettable &t = SND_settings()->set;
  SndMixConfig cfg{t.rate, t.voices, t.channels, uint8_t(t.channels >= 2), SND_voiceended};
  SND_setmixquality(t.quality);
  if (SND_mixinit(&cfg) != 0) {
    SND_mixfree();
    return -1;
  }
  SND_buildpantable();
  g_out = SndOutState{};
  g_reported = 0;
  // At 22050 Hz the buffer gets 8816 frames, the lead 432 and the limit 7040, all multiples of 16.
  g_out.frames = floor16(int64_t(t.rate) * 400 / 1000);
  g_out.lead = floor16(int64_t(t.rate) * 20 / 1000);
  g_out.maxlead = floor16(int64_t(g_out.frames) * 8 / 10);
  // Counts the opening lead as played, so the headroom in SND_adjustlead is what lies beyond it.
  g_out.played = g_out.lead;
  g_out.minheadroom = g_out.frames;
  // The clocked sink's cursor jumps by whole game ticks; its lead stays put.
  g_out.emulated = g_kind == HOST_AUDIO_CLOCKED;
  int err = 0;
  g_dev = HOST_audioopen(HostAudioKind(g_kind), t.rate, t.channels, g_out.frames, g_wav.empty() ? nullptr : g_wav.c_str(),
                         g_out.lead, &err);
  if (!g_dev) {
    SND_mixfree();
    return err ? err : -1;
  }
  if (t.listener) SND_listeneropen(t.reverb != 0);
  if (auto hook = SND_effecthook()) hook(SND_fxtype(0));
  if (!HOST_audioplay(g_dev)) {
    SND_closeoutput();
    return -1;
  }
  return 0;
}

int SND_closeoutput()
{
  SND_listenerclose();
  if (g_dev) HOST_audioclose(g_dev);
  g_dev = nullptr;
  SND_mixfree();
  return 0;
}

// One pass: measures how far the cursor moved, then mixes from writepos up to lead frames past it.
// A lost or stopped device, or a cursor that stood still for over 100 passes, is restarted
// instead, and mixing waits for a later pass.
void SND_servicebuffer()
{
  if (!g_dev) return;
  uint32_t st = HOST_audiostatus(g_dev);
  if ((st & HOST_AUDIO_LOST) || g_out.stalls > 100) {
    HOST_audiorestore(g_dev);
    g_out.stalls = 0;
    return;
  }
  if (!(st & HOST_AUDIO_PLAYING)) {
    HOST_audioplay(g_dev);
    g_out.stalls = 0;
    return;
  }
  const int ch = SND_settings()->set.channels;
  const int F = g_out.frames;
  int cursor = floor16(HOST_audiowritecursor(g_dev) / 2 / uint32_t(ch));
  // F is added for a wrap: from 8800 to 16 with F 8816 gives 32.
  int adv = (cursor - g_out.prevcursor + F) % F;
  g_out.played += adv;
  if (adv == 0)
    g_out.stalls++;
  else
    g_out.stalls = 0;
  int target = 0, len1 = 0, len2 = 0;
  auto region = [&]() {
    target = floor16(cursor + g_out.lead) % F;
    if (target >= g_out.writepos) {
      len1 = target - g_out.writepos;
      len2 = 0;
    } else {
      len1 = F - g_out.writepos;
      len2 = target;
    }
  };
  region();
  // A span of nearly the whole buffer means the target fell just behind writepos, as after the
  // lead shrank with the cursor still. Raising the lead until they meet leaves nothing to write,
  // instead of mixing a full lap.
  while (len1 + len2 >= F - 16 && g_out.lead < F - 16) {
    g_out.lead += 16;
    region();
  }
  if (!g_out.emulated) SND_adjustlead();
  int pieces[2][2] = {{g_out.writepos, len1}, {0, len2}};
  for (auto &pc : pieces) {
    if (pc[1] <= 0) continue;
    // Counted even when the lock fails, because writepos moves on as well.
    g_out.written += pc[1];
    void *p1, *p2;
    uint32_t n1, n2;
    uint32_t fb = uint32_t(2 * ch);
    if (!HOST_audiolock(g_dev, uint32_t(pc[0]) * fb, uint32_t(pc[1]) * fb, &p1, &n1, &p2, &n2)) continue;
    SND_mixspan(static_cast<int16_t *>(p1), int(n1 / fb));
    if (p2 && n2) SND_mixspan(static_cast<int16_t *>(p2), int(n2 / fb));
    HOST_audiounlock(g_dev, p1, n1, p2, n2);
  }
  g_out.writepos = target;
  g_out.prevcursor = cursor;
  g_out.writecursor = cursor;
}

void SND_adjustlead()
{
  if (g_out.written > 0x11000000) {
    g_out.written -= 0x10000000;
    g_out.played -= 0x10000000;
  }
  int64_t head = g_out.written - g_out.played;
  if (head >= g_out.frames) {
    g_out.written -= g_out.frames;
    head -= g_out.frames;
  }
  if (head >= 0) {
    g_out.passes++;
    if (head < g_out.minheadroom) g_out.minheadroom = int(head);
    // After 3000 passes without an underrun, each tenth pass shortens the lead by 16 frames if the
    // least headroom since the last check was above 16.
    if (g_out.passes >= 3000 && g_out.passes % 10 == 0) {
      if (g_out.minheadroom > 16 && g_out.lead > 16) g_out.lead -= 16;
      g_out.minheadroom = g_out.frames;
    }
  } else if (g_out.written != 0) {
    // Rounds the shortfall up to 16 frames: 5 missing frames add 16 to the lead. The target of
    // this pass is already chosen, so the change counts from the next one.
    int64_t d = (-head + 15) & ~int64_t(15);
    int64_t l = g_out.lead + d;
    g_out.lead = int(l > g_out.maxlead ? g_out.maxlead : l);
    g_out.passes = 0;
  }
}

void SND_mixspan(int16_t *dest, int frames)
{
  const SndSettable &t = SND_settings()->set;
  int ch = t.channels;
  while (frames > 0) {
    if (g_out.untiltick == 0) {
      g_out.ticks++;
      if (auto fn = SND_tickroutine()) fn();
      // Taking the total due less the frames already given keeps rounding from adding up: at 22050
      // Hz tick 1 lasts 208 frames, and tick 2 gets 441 - 208 = 233, cut to 224.
      g_out.untiltick = floor16(int64_t(g_out.ticks) * t.rate / 100 - g_out.tickframes);
      g_out.tickframes += g_out.untiltick;
      if (g_out.ticks >= 30000) {
        g_out.ticks = 0;
        g_out.tickframes = 0;
      }
      if (g_out.untiltick == 0) continue;
    }
    int n = g_out.untiltick < frames ? g_out.untiltick : frames;
    int16_t *d[1] = {dest};
    SND_mixframes(d, n);
    dest += n * ch;
    g_out.untiltick -= n;
    frames -= n;
  }
  if (t.listener) SND_hwpoll();
}

int SND_getlatency()
{
  if (!g_dev) return 0;
  int ch = SND_settings()->set.channels;
  int play = int(HOST_audiowritecursor(g_dev) / 2 / uint32_t(ch));
  int r = SND_settings()->set.rate;
  // The added frames cover a write position that has wrapped; 441 frames at 22050 Hz give 20 ms.
  return r ? ((g_out.writepos - play + g_out.frames) % g_out.frames) * 1000 / r : 0;
}

// Returns the total since the output was opened, not the frames of this call.
int64_t SND_clockoutput(int frames)
{
  if (!SND_started() || !g_dev || HOST_audiokind(g_dev) != HOST_AUDIO_CLOCKED) return SND_ERR_NOTSTARTED;
  while (frames > 0) {
    // SND_servicebuffer sees the cursor modulo the buffer, so one advance has to stay below a full
    // lap; at 11025 Hz the buffer has 4400 frames.
    int n = frames < 2048 ? frames : 2048;
    // Faster than real time, the stream players' reads would lag behind the
    // mix: each pass first waits (at most five seconds, for a read that never ends) for the reads in
    // flight and moves what arrived into the players' rings, so a stream
    // sounds as it would on a device, and the same on every run.
    SND_streamsettle(5000);
    SND_runupdates();
    SND_enter();
    HOST_audioadvance(g_dev, n);
    g_reported += n;
    SND_servicebuffer();
    SND_leave();
    frames -= n;
  }
  return g_reported;
}
