/*
 * Brings a match's sounds into memory, plays effects from them and gives the memory back. One
 * MatchAudio record holds what Audio_loadMatch obtained; Audio_installGameHooks turns the loaded
 * state into hook functions, and Audio_unloadMatch walks it back and clears the record. Effect
 * banks are pieces of the loaded archives, so the archives must be in memory before the banks are
 * attached. The front end's effects keep a record and bank of their own, with no tie to whether a
 * match is loaded.
 */
#include "pc/source/audio/audload.h"

#include <cstdio>
#include <string>

#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audio.h"
#include "pc/source/audio/crowdsnd.h"
#include "pc/source/audio/speech.h"
#include "pc/source/data/fetm.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/system.h"

namespace {

constexpr const char *kArchives[2] = {"data\\audio\\sndmisc\\audres.big", "data\\audio\\sndmisc\\audtmp.big"};
constexpr const char *kFrontEndBank = "data\\audio\\sndmisc\\fesfx.bnk";

struct Archive {
  uint8_t *data = nullptr;
  int32_t size = 0;
};

// A bank slot of -1 means nothing is attached. The chants and speech flags say that the loaders
// were called and must be undone, not that they found their data.
struct MatchAudio {
  bool loaded = false;
  Archive archive[2];
  bool effects = false;
  Archive sfx;
  char sfxname[64] = {};
  int bank[3] = {-1, -1, -1};
  bool chants = false, speech = false;
};

struct FrontEnd {
  bool loaded = false;
  uint8_t *bank = nullptr;
  int slot = -1;
  int last = -1;
  uint32_t until = 0;
  int starts = 0;
};

MatchAudio g_match;
FrontEnd g_fe;
void (*g_feobserver)(int) = nullptr;

int gameMode() { return int(Match_settings()->matchKind); }

// The whole file into the heap, or nothing (a missing file says nothing).
Archive load(const char *name, int heap)
{
  Archive a;
  if (!SYSdataFileExists(name)) return a;
  a.data = static_cast<uint8_t *>(SYSloadFile(name, nullptr, 0, heap, 0, 0, &a.size));
  // A block with no entries is given back here, so non-null data in an Archive means at least one
  // entry.
  if (a.data && (a.size <= 0 || BIG_entrycount(a.data, size_t(a.size)) == 0)) {
    std::fprintf(stderr, "%s: bad sound archive: no entries\n", name);
    MEM_free(a.data);
    a = Archive{};
  }
  return a;
}

void release(Archive &a)
{
  if (a.data) MEM_free(a.data);
  a = Archive{};
}

// The result points into the archive's own block, so it is valid only until release.
void *entry(const Archive &a, const char *name, int index, int32_t *size)
{
  uint32_t off = 0, len = 0;
  if (!a.data || !BIG_findentry(a.data, size_t(a.size), name, index, &off, &len)) return nullptr;
  // The sum is made in 64 bits because two 32-bit values could wrap and pass. In a file of 1000
  // bytes, offset 900 with length 200 gives 1100 and is refused.
  if (uint64_t(off) + len > uint64_t(a.size)) return nullptr;
  if (size) *size = int32_t(len);
  return a.data + off;
}

void attachentry(const Archive &a, const char *name, int index, int *slot, const char *file)
{
  int32_t size = 0;
  void *d = entry(a, name, index, &size);
  if (Audio_attachBank(d, size, slot) < 0 && d)
    std::fprintf(stderr, "%s: bad sound bank %s\n", file, name ? name : std::to_string(index).c_str());
}

void loadeffects()
{
  MatchAudio &m = g_match;
  if (m.effects) return;
  const int weather = Match_settings()->weatherKind;
  // The first digit is 1 for weather kinds up to 1 and 0 for the others; the second is a coin
  // toss. Kind 3 with an odd random number gives audsfx01.big.
  std::snprintf(m.sfxname, sizeof m.sfxname, "data\\audio\\sndmisc\\audsfx%d%d.big", weather <= 1 ? 1 : 0,
                int(RANDOM_get() & 1));
  m.sfx = load(m.sfxname, Audio_heap());
  // Without this archive bank 2 stays unattached as well, although it comes from the other one.
  if (!m.sfx.data) return;
  attachentry(m.sfx, nullptr, 0, &m.bank[0], m.sfxname);
  attachentry(m.sfx, nullptr, 1, &m.bank[1], m.sfxname);
  attachentry(m.archive[1], "besfx.bnk", 0, &m.bank[2], kArchives[1]);
  // Set even when a bank failed to attach: its slot is then -1 and Audio_playSfxEx skips it.
  m.effects = true;
}

bool commentaryWanted() { return gameMode() != 1 || FETMglobals()->gameMode == 25; }

} // namespace

void *Audio_archiveEntry(int archive, const char *name, int32_t *size)
{
  if (archive < 0 || archive > 1 || !name) return nullptr;
  return entry(g_match.archive[archive], name, 0, size);
}

int Audio_attachBank(void *bank, int32_t size, int *slot)
{
  *slot = -1;
  if (!bank) return -1;
  int r = SND_bankattach(slot, bank, size_t(size));
  if (r < 0) *slot = -1;
  return r;
}

int Audio_loadMatch(int)
{
  MatchAudio &m = g_match;
  if (!Audio_isOn() || m.loaded) return 0;
  Audio_setTrainingSpeech(gameMode() == 1 && FETMglobals()->gameMode == 25);
  Audio_resetDuck();
  for (int i = 0; i < 2; i++) m.archive[i] = load(kArchives[i], Audio_heap());
  Crowd_load();
  // Must follow the archive loop, since bank 2 is an entry of archive 1.
  loadeffects();
  if (gameMode() != 1) {
    Chant_load();
    m.chants = true;
  }
  if (commentaryWanted()) {
    Speech_load();
    Speech_setMatchMode(1);
    Speech_setFrontEndVariants(0);
    m.speech = true;
  }
  Match_settings()->commentaryLanguage = Speech_languageCode();
  m.loaded = true;
  // The engine's hooks go in with its set-up (AudioMatch_open); the in-match
  // menu is not open.
  return 1;
}

void Audio_installGameHooks()
{
  const bool speech = Speech_isLoaded() != 0;
  const bool fx = g_match.effects;
  const bool crowd = Crowd_isLoaded() != 0;
  const bool chants = Chant_isLoaded() != 0;
  Audio_installHooks(speech ? Speech_playName : nullptr, nullptr, speech ? Speech_getVariantCount : nullptr,
                     speech ? Speech_play : nullptr, speech ? Speech_playLinked : nullptr, nullptr,
                     speech ? Speech_hasNameClip : nullptr, speech ? Speech_playNameClip : nullptr);
  Audio_installFxHooks(fx ? Audio_playSfx : nullptr, fx ? Audio_playSfxEx : nullptr,
                       crowd ? Crowd_playSequence : nullptr, crowd ? Crowd_start : nullptr,
                       crowd ? Crowd_setLevel : nullptr, chants ? Chant_queue : nullptr,
                       chants ? Chant_fadeOut : nullptr, speech ? Speech_setTiming : nullptr);
}

int Audio_matchLoaded() { return g_match.loaded ? 1 : 0; }

void Audio_unloadMatch()
{
  MatchAudio &m = g_match;
  if (!m.loaded) return;
  if (m.chants) Chant_unload();
  if (m.speech) {
    Speech_stop();
    Speech_unload();
    Speech_setMatchMode(0);
  }
  // Banks 0 and 1 were attached from the effects archive and bank 2 from archive 1, so all three
  // are detached before those blocks are freed.
  if (m.effects)
    for (int &b : m.bank) {
      if (b >= 0) SND_bankdetach(b);
      b = -1;
    }
  release(m.sfx);
  m.effects = false;
  Crowd_unload();
  release(m.archive[1]);
  release(m.archive[0]);
  Audio_installDefaultHooks();
  m = MatchAudio{};
}

void Audio_playSfxEx(uint32_t mode, uint32_t sound, int32_t pan, uint32_t volume)
{
  const MatchAudio &m = g_match;
  // The mode is also the bank index, so this range test must come before bank[mode] is read.
  if (!m.effects || mode > 2) return;
  const int category = mode == 2 ? 0 : 1;
  if (Audio_categoryPercent(category) == 0 || m.bank[mode] < 0) return;
  if (pan < -100) pan = -100;
  if (pan > 100) pan = 100;
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  // Maps -100..100 onto 0..127: -100 gives 0, 0 gives 63 and 100 gives 127.
  p.pan = uint8_t((pan + 100) * 127 / 200);
  // The cap is applied while the volume is still unsigned, so a huge value becomes 100 and cannot
  // turn negative in the cast.
  p.volume = uint8_t(Audio_scaleVolume(category, int(volume > 100 ? 100 : volume)));
  p.bank = uint8_t(m.bank[mode]);
  p.sample = int32_t(sound);
  SND_playvoice(&p);
}

void Audio_playSfx(uint32_t sound, uint32_t volume) { Audio_playSfxEx(0, sound, 0, volume); }

void Audio_loadFrontEndSfx()
{
  FrontEnd &f = g_fe;
  if (!Audio_isOn() || f.loaded) return;
  int32_t size = 0;
  if (SYSdataFileExists(kFrontEndBank)) f.bank = static_cast<uint8_t *>(SYSloadFile(kFrontEndBank, nullptr, 0, 0, 0, 0, &size));
  if (f.bank && Audio_attachBank(f.bank, size, &f.slot) < 0)
    std::fprintf(stderr, "%s: bad sound bank\n", kFrontEndBank);
  f.last = -1;
  // Set even when the file is missing or bad: the slot stays -1, play calls stay silent, and the
  // file is not tried again until Audio_freeFrontEndSfx clears the record.
  f.loaded = true;
}

void Audio_freeFrontEndSfx()
{
  FrontEnd &f = g_fe;
  if (f.slot >= 0) SND_bankdetach(f.slot);
  if (f.bank) MEM_free(f.bank);
  f = FrontEnd{};
}

void Audio_setFrontEndSfxObserver(void (*fn)(int)) { g_feobserver = fn; }

void Audio_playFrontEndSfx(int sound)
{
  FrontEnd &f = g_fe;
  if (g_feobserver) g_feobserver(sound);
  if (!f.loaded || f.slot < 0) return;
  const uint32_t now = TIMER_gettick();
  // The signed difference keeps working when the tick counter wraps. A sound started at tick 100
  // is refused until tick 120; a different sound starts at once and takes over the guard.
  if (sound == f.last && int32_t(now - f.until) < 0) return;
  f.last = sound;
  f.until = now + 20;
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  p.volume = uint8_t(Audio_getCategoryVolume(0));
  SND_playsample(f.slot, sound, &p);
  f.starts++;
}

int Audio_effectsLoaded() { return g_match.effects ? 1 : 0; }
int Audio_effectBank(int n) { return n >= 0 && n < 3 ? g_match.bank[n] : -1; }
const char *Audio_effectsArchiveName() { return g_match.sfxname; }
int Audio_frontEndBank() { return g_fe.slot; }
int Audio_frontEndStarts() { return g_fe.starts; }
