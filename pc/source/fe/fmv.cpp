// The movie player (see fmv.h).
#include "pc/source/fe/fmv.h"

#include "host/host_time.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/stream.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/cpu.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/mad.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "mosk/pc/zone.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/system.h"
#include "pc/source/t3d/t3d.h"

#include <cstring>

namespace {

constexpr uint32_t kKey = STREAM_tag("MADk"), kInter = STREAM_tag("MADm"), kLast = STREAM_tag("MADe");
constexpr int kHeader = 24;
constexpr uint32_t kStallMs = 2500; // a stream silent this long counts as ended

const char *const kFiles[FMV_MOVIES] = {"data\\video\\zklogo.mad", "data\\video\\intropc.mad",
                                        "data\\video\\cross30.mad", "data\\video\\credits.mad"};

enum State { FILL, STEP, DRAIN, END };

struct Buffer {
  uint32_t *pixels;
  int32_t time;
};

struct Player {
  bool open, playing;
  FEMovieRequest *request;
  int x, y;
  void *vidbuf;
  StreamHandle stream, soundtap;
  int32_t sounditem;
  Buffer buffers[FMV_BUFFERS]; // the first `queued` are the display queue, in ascending time
  int queued;
  uint32_t *reference;
  uint8_t *chunk;
  uint32_t chunksize;
  uint32_t duration;
  int width, height;
  int32_t nexttime;
  uint32_t fraction;
  uint32_t clockstart;
  int32_t lastsound, drift;
  bool shown, finished, sawlast;
  State state;
  int endframe, kind;
  char path[260];
  bool reported; // the file's fault is named once a play
  FMVStats stats;
};

Player P;
uint32_t (*g_clock)() = nullptr;

uint32_t now() { return g_clock ? g_clock() : HOST_tickms(); }

uint32_t tagOf(const uint8_t *c) { return MEM_getle(c, 4); }

void refuse(const char *why)
{
  if (!P.reported)
    PRINT_alert("FMV - %s refused: %s\n", P.path, why);
  P.reported = true;
}

Window *screen() { return WINDOW_current(); }
int screenWidth() { return GRAPH_displaywidth() > 0 ? GRAPH_displaywidth() : 640; }
int screenHeight() { return GRAPH_displayheight() > 0 ? GRAPH_displayheight() : 480; }

void releaseChunk()
{
  if (P.chunk)
    STREAM_release(P.stream, P.chunk);
  P.chunk = nullptr;
}

// The next video chunk becomes the current one; none at the stream's end or
// after a stall.
void FMVnextChunk()
{
  P.chunk = nullptr;
  const uint32_t start = HOST_tickms();
  for (;;) {
    SYNCTASK_poll(0);
    Music_update();
    if (uint8_t *c = STREAM_get(P.stream)) {
      const uint32_t size = MEM_getle(c + 4, 4), tag = tagOf(c);
      if (size < 0x1000000 && (tag == kInter || tag == kLast || tag == kKey)) {
        P.chunk = c;
        P.chunksize = size;
        return;
      }
      STREAM_release(P.stream, c);
      continue;
    }
    if (STREAM_isendofstream(P.stream))
      break;
    if (HOST_tickms() - start > kStallMs) {
      refuse("the stream stalled");
      break;
    }
    HOST_sleepms(1);
  }
  if (!P.sawlast && P.width)
    refuse("it is cut short: it ends without its last frame");
}

void killStreams()
{
  P.chunk = nullptr;
  STREAM_kill(P.stream);
}

void advanceTime()
{
  P.fraction += P.duration;
  P.nexttime += int32_t(P.fraction >> 16);
  P.fraction &= 0xFFFF;
}

int FMVqueueFile()
{
  // A missing movie is the caller's "movie ended", not a stream failure.
  if (FILESYS_existswait(P.path, 0) != 1 || !STREAM_queuefile(P.stream, P.path, 0, 0))
    return 0;
  P.finished = false;
  P.shown = false;
  P.sawlast = false;
  P.reference = nullptr;
  P.fraction = 0;
  P.nexttime = 0;
  P.queued = 0;
  P.state = FILL;
  P.width = P.height = 0;
  return 1;
}

// The chunk's frame size and data, checked against the first chunk's.
bool checkChunk()
{
  if (P.chunksize < uint32_t(kHeader)) {
    refuse("a frame chunk is shorter than its header");
    return false;
  }
  const int w = int16_t(MEM_getle(P.chunk + 16, 2)), h = int16_t(MEM_getle(P.chunk + 18, 2));
  if (w != P.width || h != P.height) {
    refuse("a frame's size differs from the first frame's");
    return false;
  }
  return true;
}

// The time-ordered queue: shows the latest due frame at movie time t.
void showDue(int32_t t)
{
  if (!P.queued || t < P.buffers[0].time)
    return;
  int i = 0;
  while (i < P.queued && P.buffers[i].time <= t)
    i++;
  WINDOW_hidden();
  MAD_showframe(P.x, P.y, P.buffers[i - 1].pixels, P.width, P.height, P.kind);
  P.shown = true;
  P.stats.shown++;
  Buffer done[FMV_BUFFERS];
  std::memcpy(done, P.buffers, sizeof(Buffer) * size_t(i));
  std::memmove(P.buffers, P.buffers + i, sizeof(Buffer) * size_t(FMV_BUFFERS - i));
  std::memcpy(P.buffers + FMV_BUFFERS - i, done, sizeof(Buffer) * size_t(i));
  P.queued -= i;
}

int32_t FMVelapsed()
{
  WINDOW_unset();
  // Without a sound item the clock is the system's (no sound player yet).
  return int32_t(now() - P.clockstart);
}

// Decodes the current chunk into buffer target. showing: show due frames
// between block rows while none was shown in this step.
void decodeInto(Buffer &target, bool showing)
{
  const uint32_t tag = tagOf(P.chunk);
  const bool inter = tag != kKey;
  bool ok = checkChunk();
  if (ok && inter && !P.reference) {
    refuse("a frame is coded against a frame that was not decoded");
    ok = false;
  }
  if (ok && MAD_beginframe(P.chunk + kHeader, inter, P.chunk[21], P.chunksize - kHeader) != MAD_OK) {
    refuse("a frame's data are damaged");
    ok = false;
  }
  for (int y = 0; ok && y < P.height; y += 16) {
    for (int x = 0; ok && x < P.width; x += 16) {
      const size_t at = size_t(x + y * P.width) / 2;
      if (MAD_decodemacroblock(inter ? P.reference + at : nullptr, target.pixels + at, P.width, P.height,
                               inter ? P.reference : nullptr) != MAD_OK) {
        refuse("a frame's data are damaged");
        ok = false;
      }
    }
    if (showing && !P.shown)
      showDue(FMVelapsed());
  }
  releaseChunk();
  if (!ok) {
    // The inter frames after a refused one have no reference up to the next key frame.
    P.stats.refused++;
    P.reference = nullptr;
    advanceTime();
    return;
  }
  P.stats.decoded++;
  if (tag != kLast)
    P.reference = target.pixels;
  else
    P.sawlast = true;
  // Insert ahead of every entry due at the same time or later.
  Buffer b = target;
  int slot = int(&target - P.buffers);
  // Take the target out of the free part first.
  std::memmove(P.buffers + P.queued + 1, P.buffers + P.queued, sizeof(Buffer) * size_t(slot - P.queued));
  int at = 0;
  while (at < P.queued && P.buffers[at].time < P.nexttime)
    at++;
  std::memmove(P.buffers + at + 1, P.buffers + at, sizeof(Buffer) * size_t(P.queued - at));
  b.time = P.nexttime;
  P.buffers[at] = b;
  P.queued++;
  advanceTime();
}

// The free buffer to decode into: the first one after the queue that is not
// the reference frame.
Buffer *freeBuffer()
{
  for (int i = P.queued; i < FMV_BUFFERS; i++)
    if (P.buffers[i].pixels != P.reference)
      return &P.buffers[i];
  return nullptr;
}

void FMVcheckSoundEnd()
{
  // No sound item: the movie ends when its last frame's time has passed.
  P.finished = true;
}

void FMVdrainFrames()
{
  const int32_t t = FMVelapsed();
  if (t < P.nexttime) {
    showDue(t);
    return;
  }
  showDue(t); // the last frames are due
  P.state = END;
  FMVcheckSoundEnd();
}

void releaseSound()
{
  while (uint8_t *c = STREAM_get(P.soundtap))
    STREAM_release(P.soundtap, c);
}

void FMVdecodeStep()
{
  int32_t t = FMVelapsed();
  if (tagOf(P.chunk) == kLast && (!P.endframe || P.nexttime - t < 133)) {
    P.sawlast = true;
    P.stats.dropped++;
    advanceTime();
    releaseChunk();
    FMVnextChunk();
    if (!P.chunk)
      return;
  }
  if (P.nexttime - t < 67) {
    // Late: skip up to the next key frame (a late key frame goes too).
    do {
      if (tagOf(P.chunk) == kLast)
        P.sawlast = true;
      P.stats.dropped++;
      advanceTime();
      releaseChunk();
      FMVnextChunk();
    } while (P.chunk && tagOf(P.chunk) != kKey);
    P.reference = nullptr;
    if (!P.chunk)
      return;
  }
  // Every buffer waiting to be shown: show what is due and, when that frees
  // none, try again at the next pump rather than wait here.
  Buffer *target = freeBuffer();
  if (!target) {
    showDue(FMVelapsed());
    target = freeBuffer();
    if (!target)
      return;
  }
  decodeInto(*target, true);
  if (P.sounditem < 0)
    releaseSound();
  FMVnextChunk();
}

void FMVstepState();

void FMVdecodeFrames()
{
  while (P.chunk) {
    Buffer *target = freeBuffer();
    if (!target)
      break;
    decodeInto(*target, false);
    FMVnextChunk();
  }
  WINDOW_unset();
  P.sounditem = -1; // no sound player: every movie plays silent
  releaseSound();
  P.clockstart = now();
  P.lastsound = 0;
  P.drift = 0;
  P.state = STEP;
  FMVstepState();
}

void FMVstepState()
{
  if (P.chunk) {
    FMVdecodeStep();
    return;
  }
  P.state = DRAIN;
  FMVdrainFrames();
}

void runState()
{
  switch (P.state) {
  case FILL: FMVdecodeFrames(); break;
  case STEP: FMVstepState(); break;
  case DRAIN: FMVdrainFrames(); break;
  case END: FMVcheckSoundEnd(); break;
  }
}

// The first chunk must be a key frame of a size the buffers hold.
int firstChunk()
{
  FMVnextChunk();
  if (!P.chunk || tagOf(P.chunk) != kKey) {
    refuse(P.chunk ? "it does not start with a key frame" : "it holds no frame");
    killStreams();
    return 0;
  }
  if (P.chunksize < uint32_t(kHeader)) {
    refuse("a frame chunk is shorter than its header");
    killStreams();
    return 0;
  }
  const int w = int16_t(MEM_getle(P.chunk + 16, 2)), h = int16_t(MEM_getle(P.chunk + 18, 2));
  if (w <= 0 || h <= 0 || w % 16 || h % 16 || int64_t(w) * h * 2 > MAD_MAXFRAMEBYTES) {
    refuse("its frame size is not one the player shows");
    killStreams();
    return 0;
  }
  P.duration = MEM_getle(P.chunk + 12, 4);
  P.width = w;
  P.height = h;
  return 1;
}

int FMVstart()
{
  WINDOW_hidden();
  WINDOW_clear(WINDOW_rgbtopixel(0xFF000000));
  const int sw = screenWidth(), sh = screenHeight();
  // A 32-bit page shows movies only at their size.
  const int depth = screen() ? screen()->depth : 16;
  P.kind = depth == 32 ? 0 : P.kind;
  ZONE_addrect(0, 0, sw, sh);
  WINDOW_unset();
  P.reported = false;
  if (!FMVqueueFile()) {
    refuse("it cannot be read");
    return 0;
  }
  if (!firstChunk())
    return 0;
  if (P.request->movie != 3) {
    if (P.kind == 0) {
      P.x = (sw - P.width) / 2;
      P.y = (sh - P.height) / 2;
    } else {
      P.x = sw / 2 - P.width;
      P.y = sh / 2 - P.height;
    }
  }
  MAD_openoverlay(P.x, P.y, P.width, P.height, P.kind, 1);
  WINDOW_unset();
  return 1;
}

// The end-frame flag and display kind from the processor's clock.
void chooseKind()
{
  const int64_t mhz = int64_t(CPU_info.clock) / 1000000;
  if (CPU_info.clock <= 0 || mhz >= 200) {
    P.endframe = 1;
    P.kind = 3;
  } else {
    P.endframe = 0;
    P.kind = mhz < 100 ? 0 : mhz < 166 ? 1 : 2;
  }
}

} // namespace

int32_t FMVdriftStep(int32_t t, int32_t p, int32_t &drift)
{
  drift = drift + (p - t) - drift / 8;
  if (drift > 264 || drift < -264) {
    const int32_t back = drift / 8;
    drift = 0;
    return back;
  }
  return 0;
}

void FMVinit()
{
  if (P.open)
    return;
  std::memset(&P, 0, sizeof P);
  P.sounditem = -1;
  const int32_t size = STREAM_overhead(2, 2, 2) + 0x100000;
  P.vidbuf = MEM_alloc("vidbuf", size, MEM_defaultflags);
  if (!P.vidbuf)
    return;
  P.stream = STREAM_create(2, 2, 2, P.vidbuf, size);
  if (!P.stream || !STREAM_setfilter(P.stream, 1, 0xFFFF, 0x4353, 2) ||
      !(P.soundtap = STREAM_taphandle(P.stream, 2))) {
    if (P.stream)
      STREAM_destroy(P.stream);
    MEM_free(P.vidbuf);
    P.vidbuf = nullptr;
    P.stream = nullptr;
    return;
  }
  for (Buffer &b : P.buffers) {
    b.pixels = static_cast<uint32_t *>(MEM_alloc("yuvbuf", MAD_MAXFRAMEBYTES, MEM_defaultflags));
    b.time = 0;
    if (!b.pixels) {
      FMVshutdown();
      return;
    }
  }
  chooseKind();
  P.open = true;
}

void FMVshutdown()
{
  if (!P.stream)
    return;
  if (P.playing)
    FMVstop();
  STREAM_destroy(P.stream);
  MEM_free(P.vidbuf);
  for (Buffer &b : P.buffers)
    if (b.pixels)
      MEM_free(b.pixels);
  std::memset(&P, 0, sizeof P);
  P.sounditem = -1;
}

int FMVplay(FEMovieRequest *request)
{
  if (!P.open || P.playing || !request || request->movie < 0 || request->movie >= FMV_MOVIES)
    return 0;
  P.request = request;
  P.x = request->x;
  P.y = request->y;
  std::memset(&P.stats, 0, sizeof P.stats);
  if (!SYSmakeDataPath(P.path, sizeof P.path, kFiles[request->movie]))
    return 0;
  chooseKind();
  if (!FMVstart())
    return 0;
  P.stats.kind = P.kind;
  P.stats.x = P.x;
  P.stats.y = P.y;
  P.playing = true;
  request->done = 0;
  return 1;
}

void FMVstop()
{
  if (!P.playing)
    return;
  T3D_setFpuFast();
  WINDOW_unset();
  killStreams();
  MAD_closeoverlay();
  P.playing = false;
}

void FMVupdate()
{
  if (!P.open || !P.playing)
    return;
  SYNCTASK_poll(0);
  P.shown = false;
  if (P.finished) {
    if (P.request->flags == 0 && P.request->movie != 3) {
      FMVstop();
      PLOXEN_window(2);
      P.request->done = 1;
      return;
    }
    WINDOW_unset();
    killStreams();
    P.stats.loops++;
    if (!FMVqueueFile() || !firstChunk()) {
      // The file went away or is damaged now: the movie ends.
      FMVstop();
      PLOXEN_window(2);
      P.request->done = 1;
      return;
    }
  } else {
    runState();
  }
  if (P.shown)
    ZONE_addrect(P.x, P.y, screenWidth(), screenHeight());
  P.request->done = 0;
  PLOXEN_window(2);
}

const char *FMVfileName(int movie) { return movie >= 0 && movie < FMV_MOVIES ? kFiles[movie] : nullptr; }
int FMVisOpen() { return P.open; }
int FMVisPlaying() { return P.playing; }
FMVStats FMVgetStats() { return P.stats; }
void FMVsetClock(uint32_t (*clock)()) { g_clock = clock; }
