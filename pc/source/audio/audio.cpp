/*
 * Brings the sound library up inside its own heap and pumps the audio once per frame, with
 * everything kept in the single state g_audio. Until Audio_init has succeeded, the update skips
 * the speech, chant, crowd and music steps and the shutdown does nothing. A volume request ends as
 * a stored percent followed by that category's callback, and the getters combine that percent with
 * the duck. The in-match menu is a second state laid over this: pausing trades crowd and speech
 * for music, at once or when speech has ended, and resuming trades them back.
 */
#include "pc/source/audio/audio.h"

#include <cstdlib>
#include <cstring>

#include "host/host_audio.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/cpu.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_out.h"
#include "mosk/sound/snd_seq.h"
#include "mosk/sound/snd_stream.h"
#include "pc/source/audio/crowdsnd.h"
#include "pc/source/audio/music.h"
#include "pc/source/audio/speech.h"
#include "pc/source/audio/srm.h"

namespace {

constexpr int32_t kLibraryBlock = 204800;

// Levels are percent. value holds the level in 16.16 fixed point, so 100 is stored as 6553600 and
// step can move it by fractions of a percent per timer tick. applied is the whole percent last
// handed to the crowd, last the tick the ramp was advanced to.
struct Duck {
  int current = 100, target = 100;
  int32_t value = 100 << 16, step = 0;
  int applied = 100;
  uint32_t last = 0;
  bool ramp = false;
};

struct AudioState {
  bool on = false;
  int quality = 0;
  bool menu = false, menumusic = false;
  int32_t heapsize = 3145728;
  int heapid = -1;
  void *heapblock = nullptr;
  void *libblock = nullptr;
  int percent[AUDIO_CATEGORIES] = {80, 80, 80, 80, 100, 100, 100};
  Duck duck;
  AudioParts parts = Audio_defaultParts();
  // The clocked output: the timer tick its game time was last reported at,
  // and the frames' remainder.
  bool clocked = false;
  uint32_t clocktick = 0;
  int64_t clockrest = 0;
};

AudioState g_audio;

void call(void (*fn)())
{
  if (fn) fn();
}

} // namespace

// Entries 0, 3 and 6 of apply stay null, so a change to those categories is stored without a
// callback.
AudioParts Audio_defaultParts()
{
  AudioParts p{};
  p.apply[5] = Music_applyVolume;
  p.musicstep = Music_update;
  p.musicopen = Music_init;
  p.musicclose = Music_shutdown;
  p.musicplaylist = Music_play;
  p.musicstop = Music_stop;
  p.apply[1] = Crowd_applyVolume;
  p.apply[2] = Chant_refade;
  p.apply[4] = Speech_applyVolume;
  p.speechstep = Speech_update;
  p.chantstep = Chant_update;
  p.crowdeventstep = Crowd_updateEvents;
  p.crowdvolume = Crowd_applyVolume;
  p.speechbusy = Speech_isBusy;
  p.speechstop = Speech_stop;
  p.speechidle = Speech_setIdle;
  p.crowdpause = Crowd_pause;
  p.crowdresume = Crowd_resume;
  p.chantstopkeep = [] { Chant_stopAll(1); };
  p.chanthold = Chant_hold;
  return p;
}

AudioParts *Audio_parts() { return &g_audio.parts; }
int Audio_isOn() { return g_audio.on ? 1 : 0; }
// Read by Audio_init, so it must be called before it. With zero or less no private heap is made
// and Audio_heap answers 0.
void Audio_setHeapSize(int32_t bytes) { g_audio.heapsize = bytes; }
int Audio_heap() { return g_audio.heapid >= 0 ? g_audio.heapid : 0; }
int Audio_inMatchMenu() { return g_audio.menu ? 1 : 0; }

// Each further threshold that still holds lowers the level, so the last match wins: 250 MHz passes
// 999 and 300 and gives 3, while on a Cyrix it passes 999, 350 and 300 and gives 2. Above 999 the
// starting value 4 stands.
int Audio_qualityFor(int mhz, bool cyrix)
{
  static const int other[5] = {999, 300, 200, 133, 100};
  static const int cyrixt[5] = {999, 350, 300, 200, 100};
  const int *t = cyrix ? cyrixt : other;
  int level = 4;
  for (int i = 0; i < 5; i++)
    if (mhz <= t[i]) level = 4 - i;
  return level;
}

int Audio_qualityLevel() { return g_audio.quality; }

void Audio_init()
{
  AudioState &a = g_audio;
  if (a.on) return;
  // Without a display there is no listener either: the mix goes to the
  // clocked sink (and into the WAV file TAVO2000_AUDIOWAV names, if any).
  const char *headless = std::getenv("TAVO2000_HEADLESS");
  // A clocked sink chosen before (matchsim --wav) keeps its file.
  if (headless && *headless && std::strcmp(headless, "0") != 0 && SND_outkind() != HOST_AUDIO_CLOCKED)
    SND_setoutputdevice(HOST_AUDIO_CLOCKED, std::getenv("TAVO2000_AUDIOWAV"));
  SndSettings s;
  if (SND_getsettings(&s) < 0) return;
  s.set.voices = 32;
  a.quality = Audio_qualityFor(int(CPU_info.clock / 1000000), CPU_info.cyrix != 0);
  s.set.quality = uint8_t(a.quality >= 3 ? 100 : 0);
  // Level 0 passes this test and the next: it keeps the pause and replaces 16000 by 11025, so the
  // order matters.
  if (a.quality <= 1) {
    s.set.pause = 100;
    s.set.rate = 16000;
  }
  if (a.quality <= 0) s.set.rate = 11025;
  SND_setsettings(&s);
  // The audio heap.
  int id = MEM_freeheapid();
  // Id 0 is what Audio_heap reports without a private heap, so only a positive id is taken. If the
  // heap cannot be made, its block goes back and the library block below comes from heap 0.
  if (id > 0 && a.heapsize > 0) {
    a.heapblock = MEM_alloc("audsys", a.heapsize, 0);
    if (a.heapblock && MEM_createheap(id, "audclass", a.heapblock, a.heapsize, 8, 32, 16, 1, 1, 1) > 0) {
      a.heapid = id;
    } else if (a.heapblock) {
      MEM_free(a.heapblock);
      a.heapblock = nullptr;
    }
  }
  // The library inside its block of the audio heap.
  a.libblock = MEM_alloc("sndheap", kLibraryBlock, Audio_heap());
  if (a.libblock) {
    SND_startupdate();
    if (SND_init(a.libblock, kLibraryBlock) == 0) {
      SND_setfxbus(0, 60, 30, reinterpret_cast<const void *>(-1), -1);
      if (SND_seqinit() == 0)
        a.on = true;
      else
        SND_shutdown();
    }
    // A failed sequencer start has already shut the library down, so nothing uses the block any
    // more.
    if (!a.on) {
      MEM_free(a.libblock);
      a.libblock = nullptr;
    }
  }
  const int defaults[AUDIO_CATEGORIES] = {80, 80, 80, 80, 100, 100, 100};
  for (int i = 0; i < AUDIO_CATEGORIES; i++) a.percent[i] = defaults[i];
  a.menu = false;
  a.clocked = a.on && SND_outkind() == HOST_AUDIO_CLOCKED;
  // Counting starts here, so time spent starting up is not sent to the clocked output.
  a.clocktick = TIMER_gettick();
  a.clockrest = 0;
  if (a.on) call(a.parts.musicopen);
}

// The library block lies inside the audio heap, so it is freed before the heap is destroyed, and
// the memory under the heap goes last.
void Audio_shutdown()
{
  AudioState &a = g_audio;
  if (!a.on) return;
  call(a.parts.musicclose);
  SND_seqshutdown();
  SND_shutdown();
  MEM_free(a.libblock);
  a.libblock = nullptr;
  if (a.heapid >= 0) MEM_destroyheap(a.heapid);
  if (a.heapblock) MEM_free(a.heapblock);
  a.heapid = -1;
  a.heapblock = nullptr;
  a.on = false;
}

// An unchanged percent returns early, so the callback runs only on a real change. The percent
// itself is not clamped.
void Audio_setCategoryVolume(int category, int percent)
{
  if (category < 0 || category >= AUDIO_CATEGORIES) return;
  AudioState &a = g_audio;
  if (a.percent[category] == percent) return;
  a.percent[category] = percent;
  call(a.parts.apply[category]);
}

void Audio_setOptionVolume(int option, int percent)
{
  switch (option) {
  case 0: Audio_setCategoryVolume(0, percent); break;
  case 1: Audio_setCategoryVolume(5, percent); break;
  case 2: Audio_setCategoryVolume(4, percent); break;
  case 3:
    Audio_setCategoryVolume(1, percent);
    Audio_setCategoryVolume(2, percent);
    Audio_setCategoryVolume(3, percent);
    break;
  default: break;
  }
}

int Audio_categoryPercent(int category)
{
  return category >= 0 && category < AUDIO_CATEGORIES ? g_audio.percent[category] : 0;
}

// Turns 0..100 percent into 0..127. Category 1 follows the ramp step by step, 2 and 3 take the
// duck's target at once. For category 1, 80 percent with the duck at 50 gives 80 * 50 * 127 /
// 10000 = 50.
int Audio_getCategoryVolume(int category)
{
  const AudioState &a = g_audio;
  int p = Audio_categoryPercent(category);
  if (category == 1) return p * a.duck.current * 127 / 10000;
  if (category == 2 || category == 3) return p * a.duck.target * 127 / 10000;
  return p * 127 / 100;
}

int Audio_scaleVolume(int category, int level)
{
  const AudioState &a = g_audio;
  int p = Audio_categoryPercent(category);
  if (category == 1) return level * p * a.duck.current * 127 / 1000000;
  if (category == 2 || category == 3) return level * p * a.duck.target * 127 / 1000000;
  return level * p * 127 / 10000;
}

void Audio_resetDuck()
{
  Duck &d = g_audio.duck;
  d = Duck{};
  d.last = TIMER_gettick();
}

// Starts from the level reached so far, so a new duck can interrupt a running one without a jump
// in category 1. From 100 to 50 in 10 ticks the step is -327680, five percent a tick. The minimum
// of 1 tick avoids a division by zero.
void Audio_setDuck(int target, int ticks)
{
  Duck &d = g_audio.duck;
  if (ticks < 1) ticks = 1;
  d.step = ((target - d.current) << 16) / ticks;
  d.value = d.current << 16;
  d.target = target;
  d.applied = d.current;
  d.last = TIMER_gettick();
  d.ramp = true;
}

int Audio_duckCurrent() { return g_audio.duck.current; }
int Audio_duckTarget() { return g_audio.duck.target; }

namespace {

// Advances by elapsed ticks, not by calls, so the ramp does not depend on the frame rate. The
// crowd volume is applied again only when the whole percent changes. A late call can overshoot the
// target, so the end of the ramp sets it exactly.
void duckstep()
{
  AudioState &a = g_audio;
  Duck &d = a.duck;
  if (!d.ramp) return;
  uint32_t now = TIMER_gettick();
  d.value += d.step * int32_t(now - d.last);
  d.last = now;
  d.current = d.value >> 16;
  if (d.current == d.applied) return;
  d.applied = d.current;
  if ((d.step >= 0 && d.current >= d.target) || (d.step < 0 && d.current <= d.target)) {
    d.current = d.target;
    d.applied = d.target;
    d.ramp = false;
  }
  call(a.parts.crowdvolume);
}

void menumusic()
{
  AudioState &a = g_audio;
  call(a.parts.speechstop);
  if (a.parts.musicplaylist) a.parts.musicplaylist(100);
}

} // namespace

namespace {

// The game time since the last report goes to the clocked output, in frames
// of its rate.
void clockout()
{
  AudioState &a = g_audio;
  const uint32_t now = TIMER_gettick();
  const int rate = TIMER_rate.load() > 0 ? TIMER_rate.load() : 100;
  // The remainder carries over so no frames are lost: at 11025 frames and 100 ticks a second, one
  // tick gives 110 frames and leaves 25, and four ticks give exactly 441.
  const int64_t units = int64_t(now - a.clocktick) * SND_settings()->set.rate + a.clockrest;
  a.clocktick = now;
  const int64_t frames = units / rate;
  a.clockrest = units % rate;
  if (frames > 0) SND_clockoutput(int(frames));
}

} // namespace

void Audio_update()
{
  AudioState &a = g_audio;
  // A clocked output runs faster than the file reads: the reads started
  // last frame complete first, so every run hears the same.
  if (a.clocked) {
    SRM_settleReads(5000);
    SND_streamsettle(5000);
  }
  // These two run even with the audio off.
  SYNCTASK_poll(0);
  SRM_update();
  if (a.on) {
    call(a.parts.speechstep);
    call(a.parts.chantstep);
    call(a.parts.crowdeventstep);
    call(a.parts.musicstep);
    duckstep();
    if (a.clocked) clockout();
  }
  if (a.menu && a.menumusic) {
    // Checked after the speech step, so the music can start in the frame the last request ends.
    if (!(a.parts.speechbusy && a.parts.speechbusy())) {
      menumusic();
      a.menumusic = false;
    }
  }
}

// The menu flag makes a second call harmless to the music. A running comment is allowed to finish:
// menumusic would cut it off, so it is left to Audio_update.
void Audio_pauseMatch()
{
  AudioState &a = g_audio;
  if (a.menu) return;
  call(a.parts.crowdpause);
  call(a.parts.chantstopkeep);
  if (a.parts.speechbusy && a.parts.speechbusy())
    a.menumusic = true;
  else
    menumusic();
  a.menu = true;
}

// Clearing menumusic as well drops music that was still waiting for speech to end; otherwise the
// next pause would inherit the request.
void Audio_resumeMatch()
{
  AudioState &a = g_audio;
  if (!a.menu) return;
  call(a.parts.musicstop);
  call(a.parts.speechidle);
  if (a.parts.chanthold) a.parts.chanthold(0);
  call(a.parts.crowdresume);
  a.menu = false;
  a.menumusic = false;
}
