/*
 * Loads and plays the crowd's sounds: a looping ambience with a variable intensity, short event
 * sequences, and chants read from disk one at a time. The loaders check the archive data first, so
 * the players can follow its offsets without testing them again. The ambience and events share
 * g_crowd, while the chants have their own state in g_chant. Chant_queue only starts a read;
 * Chant_update has to be called regularly to start the chant, fade it out and free it, as
 * Crowd_updateEvents has to be for finished events.
 */
#include "pc/source/audio/crowdsnd.h"

#include <cstdio>
#include <cstring>

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_amb.h"
#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_seq.h"
#include "pc/source/audio/audio.h"
#include "pc/source/audio/audload.h"
#include "pc/source/audio/audrecord.h"
#include "pc/source/audio/srm.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/system.h"

namespace {

constexpr int kEvents = 15;
// Size of the one chant buffer; reads and bank attaches are cut to it, so a larger chant size in
// the index can't overrun it.
constexpr int32_t kChantBank = 102400;
constexpr const char *kCatalogue = "data\\audio\\sndmisc\\chant.cat";

struct EventRecord {
  bool active;
  int level;
  int handle;
};

// setup covers the ambience and events the event sequences; either can be present without the
// other. While events is true, records, eventbank, inf and cat are all valid. inf and cat point
// into the archive entries and are not freed here.
struct Crowd {
  bool setup = false, running = false, paused = false;
  int level = 0;
  int intensity = 0;
  int ambbank = -1, eventbank = -1;
  bool events = false;
  EventRecord *records = nullptr; // "crowd.evt"
  const uint8_t *inf = nullptr;
  int32_t infsize = 0;
  const uint8_t *cat = nullptr;
  int32_t catsize = 0;
};

// Times are in timer ticks. phaseend is the end of the hold in state 2 and the latest end of the
// fade in state 3.
struct ChantInstance {
  int state = 0; // 0 free, 1 loading, 2 sounding, 3 fading out
  int level = 0;
  uint32_t phaseend = 0;
  uint32_t fadein = 0, fadeout = 0, hold = 0;
  int handle = -1;
  SRMreqpkt *request = nullptr;
  int slot = -1;
  int chant = -1;
};

// generic holds the indexes of the chants that may be queued, in shuffled order, and position
// counts down through it. The pointers are valid only while loaded is true.
struct Chants {
  bool loaded = false;
  bool hold = false;
  const uint8_t *sequence = nullptr;
  int32_t sequencesize = 0;
  int32_t chantsize = 0;
  uint16_t *generic = nullptr; // "chtgeneric"
  int count = 0, position = 0;
  ChantInstance *instance = nullptr; // "chtinstance"
  uint8_t *buffer = nullptr;         // "bnkbuf"
  char catalogue[260] = {};
};

Crowd g_crowd;
Chants g_chant;

uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
int32_t rd32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

int timerrate()
{
  // A rate not yet set is taken as 100, so a conversion never gives zero or negative lengths
  // through it.
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

// Converts 1/60 s to timer ticks: at a rate of 100, 60 becomes 100.
uint32_t ticks60(uint32_t t) { return t * uint32_t(timerrate()) / 60; }
// The signed difference stays right when the tick counter wraps, as long as the two times are less
// than half its range apart.
bool reached(uint32_t now, uint32_t end) { return int32_t(now - end) >= 0; }

int gameMode() { return int(Match_settings()->matchKind); }

// A bank refused is reported with its archive's member name (null: the
// caller reports it).
void attach(void *data, int32_t size, int *slot, const char *member = nullptr)
{
  *slot = -1;
  // Missing data leaves the slot at -1 without a message, which callers test as not attached.
  if (data && SND_bankattach(slot, data, size_t(size)) < 0) {
    *slot = -1;
    if (member) std::fprintf(stderr, "data\\audio\\sndmisc\\audtmp.big: bad %s: %s\n", member, SND_bankerror());
  }
}

void detach(int *slot)
{
  if (*slot >= 0) SND_bankdetach(*slot);
  *slot = -1;
}

void freeinstance(ChantInstance &c)
{
  // The bank is detached first, since the reset below forgets its slot. A read under way is not
  // cancelled here.
  detach(&c.slot);
  c = ChantInstance{};
}

} // namespace

// The event count n is at offset 0, n + 1 16-bit first-variant numbers start at 6, and 32-bit
// sequence offsets follow at 2n + 8. With 2 events and 3 variants the offsets start at 12 and the
// file needs 24 bytes. Returns 1 when good, with the reason set to null.
int Crowd_checkEvents(const uint8_t *d, int32_t size, int32_t catsize, const char **reason)
{
  const char *why = nullptr;
  if (!d || size < 8) {
    why = "shorter than its header";
  } else {
    const int n = rd16(d);
    if (int64_t(size) < 8 + 2 * int64_t(n)) {
      why = "event table past the end of the file";
    } else {
      int last = 0;
      // Runs to n inclusive because the extra last entry closes the final event's range and gives
      // the total number of variants. Equal neighbours are allowed and mean an event without
      // variants.
      for (int e = 0; e <= n && !why; e++) {
        int v = rd16(d + 6 + 2 * e);
        if (v < last) why = "an event's variants before the previous event's";
        last = v;
      }
      if (!why && int64_t(size) < 2 * int64_t(n) + 8 + 4 * int64_t(last)) why = "variant offsets past the end of the file";
      for (int v = 0; v < last && !why; v++) {
        int32_t off = rd32(d + 2 * n + 8 + 4 * v);
        if (off < 0 || off >= catsize) why = "a sequence outside crowd.cat";
      }
    }
  }
  if (reason) *reason = why;
  return why ? 0 : 1;
}

// The layout is a 32-bit chant size, a 16-bit count and one 16-bit flag word per chant, so 3
// chants need 12 bytes. The size must be above zero and at most 1 << 24.
int Chant_checkIndex(const uint8_t *d, int32_t size, const char **reason)
{
  const char *why = nullptr;
  if (!d || size < 6)
    why = "shorter than its header";
  else if (rd32(d) <= 0 || rd32(d) > (1 << 24))
    why = "a bad chant size";
  else if (int64_t(size) < 6 + 2 * int64_t(rd16(d + 4)))
    why = "chant flags past the end of the file";
  if (reason) *reason = why;
  return why ? 0 : 1;
}

// ---- crowd ----

void Crowd_load()
{
  Crowd &c = g_crowd;
  if (!Audio_isOn() || gameMode() == 1) return;
  int32_t size = 0;
  // The ambience.
  void *crd = Audio_archiveEntry(0, "crowd.crd", &size);
  if (crd) {
    const char *why = nullptr;
    if (SND_ambcheck(crd, size_t(size), &why) < 0) {
      std::fprintf(stderr, "data\\audio\\sndmisc\\audres.big: bad crowd.crd: %s\n", why);
    } else {
      int32_t bsize = 0;
      void *bank = Audio_archiveEntry(1, "crowd.bnk", &bsize);
      attach(bank, bsize, &c.ambbank, "crowd.bnk");
      // The ambience counts as set up only if both the bank and the setup succeed; otherwise the
      // bank is given back. The events below are loaded either way.
      if (c.ambbank >= 0 && SND_ambsetup(c.ambbank, crd, size_t(size)) == 0) {
        c.setup = true;
        c.paused = false;
      } else {
        detach(&c.ambbank);
      }
    }
  }
  // The crowd events.
  int32_t infsize = 0, catsize = 0;
  const uint8_t *inf = static_cast<const uint8_t *>(Audio_archiveEntry(1, "crowd.inf", &infsize));
  const uint8_t *cat = static_cast<const uint8_t *>(Audio_archiveEntry(1, "crowd.cat", &catsize));
  if (inf && cat) {
    const char *why = nullptr;
    bool good = Crowd_checkEvents(inf, infsize, catsize, &why) != 0;
    const int n = good ? rd16(inf) : 0;
    const int variants = good ? rd16(inf + 6 + 2 * n) : 0;
    // Each variant's sequence is checked before anything is allocated, so one bad sequence turns
    // off all crowd events and leaves nothing to undo.
    for (int v = 0; v < variants && good; v++) {
      int32_t off = rd32(inf + 2 * n + 8 + 4 * v);
      if (SND_seqcheck(cat + off, size_t(catsize - off), &why) < 0) good = false;
    }
    if (!good) {
      std::fprintf(stderr, "data\\audio\\sndmisc\\audtmp.big: bad crowd events: %s\n", why);
    } else {
      int32_t bsize = 0;
      void *bank = Audio_archiveEntry(1, "cmidi.bnk", &bsize);
      attach(bank, bsize, &c.eventbank, "cmidi.bnk");
      c.records = static_cast<EventRecord *>(MEM_alloc("crowd.evt", int32_t(sizeof(EventRecord) * kEvents), Audio_heap()));
      // Both the records and the bank are needed. If one is missing, the other is released and
      // events stays false, which makes the event functions return early.
      if (c.records && c.eventbank >= 0) {
        for (int i = 0; i < kEvents; i++) c.records[i] = EventRecord{false, 0, -1};
        c.inf = inf;
        c.infsize = infsize;
        c.cat = cat;
        c.catsize = catsize;
        c.events = true;
      } else {
        if (c.records) MEM_free(c.records);
        c.records = nullptr;
        detach(&c.eventbank);
      }
    }
  }
}

void Crowd_unload()
{
  Crowd &c = g_crowd;
  // Sequences are stopped before their bank is detached and their records are freed, because
  // Crowd_stopEvents reads the handles from those records.
  if (c.events) {
    Crowd_stopEvents();
    detach(&c.eventbank);
    MEM_free(c.records);
  }
  if (c.setup) {
    SND_ambstop();
    SND_ambclose();
  }
  detach(&c.ambbank);
  c = Crowd{};
}

int Crowd_isLoaded() { return g_crowd.setup || g_crowd.events ? 1 : 0; }
int Crowd_running() { return g_crowd.running ? 1 : 0; }

// Starts at intensity 0; the crowd becomes audible through Crowd_setLevel, which is ignored until
// running is true. A second call while running does nothing.
void Crowd_start(uint32_t level)
{
  Crowd &c = g_crowd;
  if (!c.setup || c.running) return;
  c.level = int(level);
  SND_ambplay(Audio_scaleVolume(3, c.level));
  SND_ambsetlevel(0);
  c.running = true;
}

void Crowd_setLevel(uint32_t p)
{
  Crowd &c = g_crowd;
  if (!c.setup || !c.running || gameMode() == 1) return;
  // Maps 0..100 to 0..511, so 50 gives 255. The value is kept because Crowd_resume sends it again.
  c.intensity = int(p > 100 ? 100 : p) * 511 / 100;
  SND_ambsetlevel(c.intensity);
}

// Plays a random variant of event e. The ambience is told of the event first, even if no sequence
// follows because all 15 records are busy, e is out of range or the event has no variants.
void Crowd_playSequence(uint32_t e, uint32_t level)
{
  Crowd &c = g_crowd;
  if (!c.events || Audio_categoryPercent(3) == 0) return;
  if (c.running) SND_ambevent(int(e));
  EventRecord *r = nullptr;
  for (int i = 0; i < kEvents && !r; i++)
    if (!c.records[i].active) r = &c.records[i];
  if (!r) return;
  const int n = rd16(c.inf);
  if (e >= uint32_t(n)) return;
  const int first = rd16(c.inf + 6 + 2 * e), end = rd16(c.inf + 8 + 2 * e);
  if (first == end) return;
  // If the event's range is 3 to 5, v is 3 or 4; end belongs to the next event. The equality test
  // above keeps the divisor from being zero.
  const int v = first + int(RANDOM_get() % uint32_t(end - first));
  const int32_t off = rd32(c.inf + 2 * n + 8 + 4 * v);
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  // Started silent and then faded up to the scaled level, so the sequence has no abrupt start.
  p.volume = 0;
  int h = SND_seqplay(&p, c.cat + off, size_t(c.catsize - off), c.eventbank, -1);
  if (h < 0) return;
  r->level = int(level);
  r->handle = h;
  r->active = true;
  SND_seqfade(h, 16, Audio_scaleVolume(3, r->level));
}

// Frees the records of sequences that have ended. Without this the 15 records would fill up and
// later events would be dropped.
void Crowd_updateEvents()
{
  Crowd &c = g_crowd;
  if (!c.events) return;
  for (int i = 0; i < kEvents; i++) {
    EventRecord &r = c.records[i];
    if (!r.active) continue;
    int s = SND_seqstate(r.handle);
    if (s == SND_SEQ_STOPPED || s <= 0) r = EventRecord{false, 0, -1};
  }
}

void Crowd_stopEvents()
{
  Crowd &c = g_crowd;
  if (!c.events) return;
  for (int i = 0; i < kEvents; i++) {
    if (c.records[i].active) SND_seqstop(c.records[i].handle);
    c.records[i] = EventRecord{false, 0, -1};
  }
}

int Crowd_activeEvents()
{
  int n = 0;
  if (g_crowd.events)
    for (int i = 0; i < kEvents; i++) n += g_crowd.records[i].active;
  return n;
}

void Crowd_pause()
{
  Crowd &c = g_crowd;
  if (!c.setup || !c.running || c.paused) return;
  SND_ambfadeout(10);
  if (c.events)
    for (int i = 0; i < kEvents; i++)
      if (c.records[i].active) SND_seqpause(c.records[i].handle);
  c.paused = true;
}

void Crowd_resume()
{
  Crowd &c = g_crowd;
  if (!c.setup || !c.running || !c.paused) return;
  // Crowd_applyVolume does nothing while paused, so a volume setting changed during the pause is
  // picked up here, before the fade in.
  SND_ambsetvolume(Audio_scaleVolume(1, c.level));
  SND_ambfadein(0);
  SND_ambsetlevel(c.intensity);
  if (c.events)
    for (int i = 0; i < kEvents; i++)
      if (c.records[i].active) SND_seqresume(c.records[i].handle);
  c.paused = false;
}

void Crowd_applyVolume()
{
  Crowd &c = g_crowd;
  if (c.running && !c.paused) SND_ambsetvolume(Audio_scaleVolume(1, c.level));
}

void Crowd_refadeEvents(int ticks)
{
  Crowd &c = g_crowd;
  if (!c.events) return;
  for (int i = 0; i < kEvents; i++) {
    const EventRecord &r = c.records[i];
    // Only sequences in the running state are touched, so a fade already under way is left to
    // finish.
    if (r.active && SND_seqstate(r.handle) == SND_SEQ_RUNNING)
      SND_seqfade(r.handle, ticks < 1 ? 1 : ticks, Audio_scaleVolume(3, r.level));
  }
}

// ---- chants ----

void Chant_load()
{
  Chants &k = g_chant;
  if (!Audio_isOn() || k.loaded) return;
  int32_t size = 0;
  const uint8_t *zkm = static_cast<const uint8_t *>(Audio_archiveEntry(0, "chant.zkm", &size));
  if (!zkm) return;
  const char *why = nullptr;
  if (SND_seqcheck(zkm, size_t(size), &why) < 0) {
    std::fprintf(stderr, "data\\audio\\sndmisc\\audres.big: bad chant.zkm: %s\n", why);
    return;
  }
  int32_t infsize = 0;
  const uint8_t *inf = static_cast<const uint8_t *>(Audio_archiveEntry(1, "chant.inf", &infsize));
  if (!inf) return;
  if (!Chant_checkIndex(inf, infsize, &why)) {
    std::fprintf(stderr, "data\\audio\\sndmisc\\audtmp.big: bad chant.inf: %s\n", why);
    return;
  }
  const int total = rd16(inf + 4);
  int generic = 0;
  for (int i = 0; i < total; i++) generic += (rd16(inf + 6 + 2 * i) & 0x4000) != 0;
  // Sized from the count of flagged chants just made, with room for at least one so that the
  // request is never for zero bytes.
  k.generic = static_cast<uint16_t *>(MEM_alloc("chtgeneric", int32_t(2 * (generic ? generic : 1)), Audio_heap()));
  k.instance = static_cast<ChantInstance *>(MEM_alloc("chtinstance", int32_t(sizeof(ChantInstance)), Audio_heap()));
  k.buffer = static_cast<uint8_t *>(MEM_alloc("bnkbuf", kChantBank, Audio_heap()));
  // All or nothing: if any allocation or the path fails, the ones that succeeded are freed and
  // loaded stays false.
  if (!k.generic || !k.instance || !k.buffer || !SYSmakeDataPath(k.catalogue, sizeof k.catalogue, kCatalogue)) {
    if (k.generic) MEM_free(k.generic);
    if (k.instance) MEM_free(k.instance);
    if (k.buffer) MEM_free(k.buffer);
    k = Chants{};
    return;
  }
  k.count = 0;
  for (int i = 0; i < total; i++)
    if (rd16(inf + 6 + 2 * i) & 0x4000) k.generic[k.count++] = uint16_t(i);
  // Swaps each entry with a random one, so the play order differs between loads but each chant
  // still appears once per round.
  for (int j = 0; j < k.count; j++) {
    int o = int(RANDOM_get() % uint32_t(k.count));
    uint16_t t = k.generic[j];
    k.generic[j] = k.generic[o];
    k.generic[o] = t;
  }
  // Chant_queue steps down before it reads, so the first chant taken is the last entry.
  k.position = k.count;
  *k.instance = ChantInstance{};
  k.sequence = zkm;
  k.sequencesize = size;
  k.chantsize = rd32(inf);
  k.hold = false;
  k.loaded = true;
}

void Chant_unload()
{
  Chants &k = g_chant;
  if (!k.loaded) return;
  // The chant is stopped and its bank detached before the buffer that the bank was attached over
  // is freed.
  Chant_stopAll(0);
  ChantInstance &c = *k.instance;
  // A read still under way is given up before its buffer is freed.
  if (c.state == 1 && c.request) SRM_cancel(c.request);
  freeinstance(c);
  MEM_free(k.buffer);
  MEM_free(k.instance);
  MEM_free(k.generic);
  k = Chants{};
}

int Chant_isLoaded() { return g_chant.loaded ? 1 : 0; }

// The side in the first argument is not used. position moves on before the busy test, so a dropped
// chant is passed over until the list comes round again; with 3 chants the order is 2, 1, 0, 2.
void Chant_queue(uint32_t, uint32_t fadeIn, uint32_t fadeOut, uint32_t hold, uint32_t level)
{
  Chants &k = g_chant;
  if (!k.loaded || Audio_categoryPercent(2) == 0 || k.count == 0) return;
  k.position = (k.position ? k.position : k.count) - 1;
  const int chant = k.generic[k.position];
  ChantInstance &c = *k.instance;
  if (c.state != 0) {
    AudioRecord_note("chant %d dropped: another is busy", chant);
    return;
  }
  c.fadein = ticks60(fadeIn);
  c.fadeout = ticks60(fadeOut);
  c.hold = ticks60(hold);
  c.level = int(level);
  c.handle = -1;
  c.slot = -1;
  c.chant = chant;
  c.state = 1;
  const int32_t length = k.chantsize < kChantBank ? k.chantsize : kChantBank;
  // Chants lie one after another at a fixed size, so with a size of 50000 chant 3 starts at byte
  // 150000. If no request is given, the instance is made free again.
  c.request = SRM_readFile(k.catalogue, chant * k.chantsize, k.buffer, length, 400, 0);
  if (!c.request) c = ChantInstance{};
}

namespace {

void startchant(ChantInstance &c)
{
  Chants &k = g_chant;
  // A hold set while the chant was loading takes effect here: the finished read is thrown away.
  if (k.hold) {
    freeinstance(c);
    return;
  }
  const int32_t length = k.chantsize < kChantBank ? k.chantsize : kChantBank;
  if (SND_bankattach(&c.slot, k.buffer, size_t(length)) < 0) {
    // A damaged chant bank is dropped.
    std::fprintf(stderr, "%s: bad chant bank %d\n", kCatalogue, c.chant);
    c.slot = -1;
    freeinstance(c);
    return;
  }
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  p.volume = 0;
  int h = SND_seqplay(&p, k.sequence, size_t(k.sequencesize), c.slot, -1);
  // State and request are left as they are, so the next Chant_update finds the read finished and
  // calls this again. The bank is detached because that call attaches it anew.
  if (h < 0) {
    detach(&c.slot);
    return; // tried again at the next frame
  }
  c.handle = h;
  SND_seqfade(h, int(c.fadein < 1 ? 1 : c.fadein), Audio_scaleVolume(2, c.level));
  // The hold is counted from the end of the fade in: at a rate of 100, a fade of 60 and a hold of
  // 300 end 100 + 500 ticks from now.
  c.phaseend = TIMER_gettick() + c.fadein + c.hold;
  c.state = 2;
  AudioRecord_note("chant %d loaded, fading in over %u ticks", c.chant, c.fadein);
}

} // namespace

// Moves the one chant through its states: loading, sounding, fading out, free. An instance without
// a request counts as a failed read and is freed.
void Chant_update()
{
  Chants &k = g_chant;
  if (!k.loaded) return;
  ChantInstance &c = *k.instance;
  const uint32_t now = TIMER_gettick();
  switch (c.state) {
  case 1: {
    int r = c.request ? SRM_result(c.request) : SRM_FAILED;
    if (r == SRM_FINISHED)
      startchant(c);
    else if (r != SRM_WAITING && r != SRM_STARTED)
      freeinstance(c);
    break;
  }
  case 2:
    if (reached(now, c.phaseend)) {
      SND_seqfade(c.handle, int(c.fadeout < 1 ? 1 : c.fadeout), -1);
      // The extra 200 ticks are a limit for a sequence that does not stop by itself after the
      // fade; state 3 then stops it.
      c.phaseend = now + c.fadeout + 200;
      c.state = 3;
      AudioRecord_note("chant %d fading out over %u ticks", c.chant, c.fadeout);
    }
    break;
  case 3: {
    int s = SND_seqstate(c.handle);
    if (reached(now, c.phaseend) || s == SND_SEQ_STOPPED || s == 0 || s < 0) {
      if (s == SND_SEQ_RUNNING || s == SND_SEQ_FADING) SND_seqstop(c.handle);
      AudioRecord_note("chant %d ended", c.chant);
      freeinstance(c);
    }
    break;
  }
  default: break;
  }
}

void Chant_fadeOut(uint32_t t)
{
  Chants &k = g_chant;
  if (!k.loaded) return;
  ChantInstance &c = *k.instance;
  const uint32_t now = TIMER_gettick();
  // A chant still loading has no sequence to fade, so it is cut to 10 ticks a phase at level 0 and
  // runs out silently once loaded.
  if (c.state == 1) {
    c.fadein = c.fadeout = c.hold = 10;
    c.level = 0;
  } else if (c.state == 2 || c.state == 3) {
    const uint32_t n = ticks60(t);
    // A chant already fading is only ever ended sooner: the new fade is taken when the present end
    // is at or after the new one.
    if (c.state == 2 || reached(c.phaseend, now + n + 200)) {
      c.phaseend = now + n + 200;
      c.state = 3;
      SND_seqfade(c.handle, int(n < 1 ? 1 : n), 0);
    }
  }
}

void Chant_stopAll(int keep)
{
  Chants &k = g_chant;
  if (!k.loaded) return;
  ChantInstance &c = *k.instance;
  if (c.state == 1) {
    if (!keep && c.request) SRM_cancel(c.request);
    detach(&c.slot);
  } else if (c.state == 2 || c.state == 3) {
    SND_seqstop(c.handle);
    freeinstance(c);
  }
  // With keep set, a read under way goes on, and hold makes startchant drop the chant when it
  // arrives. Chant_release must be called before chants can sound again.
  if (keep) k.hold = true;
}

void Chant_release() { g_chant.hold = false; }
void Chant_hold(int on) { g_chant.hold = on != 0; }

void Chant_refade()
{
  Chants &k = g_chant;
  if (!k.loaded) return;
  ChantInstance &c = *k.instance;
  if (c.state == 2 || c.state == 3)
    SND_seqfade(c.handle, int(c.fadein < 1 ? 1 : c.fadein), Audio_scaleVolume(2, c.level));
}

// Moves a sounding chant to the present category volume over a ticks. A chant already fading out
// is brought back to state 2 for a ticks, with the rest of its fade saved in fadeout for
// Chant_update to use, unless it is already quieter than the wanted volume.
void Chant_duckStart(int a)
{
  Chants &k = g_chant;
  if (!k.loaded) return;
  ChantInstance &c = *k.instance;
  const uint32_t now = TIMER_gettick();
  const int v = Audio_scaleVolume(2, c.level);
  if (c.state == 2) {
    int t = a;
    // Still fading in, so the time left of that fade is used instead of a. With phaseend 1600, a
    // hold of 500 and now at 1040, 60 ticks are left.
    if (SND_seqstate(c.handle) == SND_SEQ_FADING) t = int(c.phaseend - c.hold - now);
    SND_seqfade(c.handle, t < 1 ? 1 : t, v);
  } else if (c.state == 3) {
    if (SND_seqlevel(c.handle) < v) return;
    c.fadeout = c.phaseend - now - 200;
    c.phaseend = now + uint32_t(a);
    c.state = 2;
    SND_seqfade(c.handle, a < 1 ? 1 : a, v);
  }
}

// Brings a sounding chant to the category volume again, keeping the time left of an unfinished
// fade in. Chants loading or fading out are left alone.
void Chant_duckEnd(int a)
{
  Chants &k = g_chant;
  if (!k.loaded) return;
  ChantInstance &c = *k.instance;
  if (c.state != 2) return;
  int t = a;
  if (SND_seqstate(c.handle) == SND_SEQ_FADING) t = int(c.phaseend - c.hold - TIMER_gettick());
  SND_seqfade(c.handle, t < 1 ? 1 : t, Audio_scaleVolume(2, c.level));
}

// The instance exists only while loaded, so these calls test that before they follow the pointer.
int Chant_state() { return g_chant.loaded ? g_chant.instance->state : 0; }
int Chant_current() { return g_chant.loaded && g_chant.instance->state ? g_chant.instance->chant : -1; }
int Chant_genericCount() { return g_chant.count; }
int Chant_handle() { return g_chant.loaded ? g_chant.instance->handle : -1; }
