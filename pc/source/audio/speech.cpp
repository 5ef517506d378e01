/*
 * Turns cue, team and player numbers into byte offsets in three stream files and queues them on
 * one player. Speech_load opens the player and keeps the checked cue index in memory;
 * Speech_loadNameOffsets then looks up the clips of the teams and players in the match settings.
 * The play calls share g_speech: they test the queue mode first, then hand path and offset to the
 * request manager. Speech_update compares the player's busy count with the stored state, and on a
 * change it lowers or restores the crowd and sets the speech volume again.
 */
#include "pc/source/audio/speech.h"

#include <cstdio>
#include <cstring>

#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd_stream.h"
#include "pc/source/audio/audio.h"
#include "pc/source/audio/audrecord.h"
#include "pc/source/audio/crowdsnd.h"
#include "pc/source/audio/srm.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/system.h"

namespace {

constexpr const char *kFolder = "data\\audio\\spceng\\%s";
constexpr int kTeams = 2, kPlaces = 22;
// Ticks a request may wait, indexed by queue mode 0, 1 and 2. A line that cannot start in that
// time is given up.
constexpr int kLimits[3] = {300, 3500, 500};

struct NameEntry {
  bool listed;   // in the name list
  int32_t id;
  // Byte offsets in players.str, -1 where there is no clip.
  int32_t clip[3];
};

struct Speech {
  bool loaded = false;
  SrmPlayer *player = nullptr;
  int volume = 0;
  uint8_t *index = nullptr;
  int32_t indexsize = 0;
  char lines[260] = {}, teams[260] = {}, players[260] = {};
  // A row per side, home first. Column 0 follows a line as the home name, column 1 as the away
  // name, and column 2 is the name played by itself.
  int32_t teamclip[kTeams][3] = {{-1, -1, -1}, {-1, -1, -1}};
  NameEntry *playem = nullptr; // kTeams x kPlaces
  // Both are percentages: duck is what is taken off the crowd, boost what is added to the speech
  // volume.
  int duck = 100, boost = 0;
  uint32_t attack = 0, release = 0;
  int state = 0; // 0 stopped, 1 idle, 2 speaking
  bool match = false;
  bool frontend = false;
};

Speech g_speech;

uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
int32_t rd32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

int timerrate()
{
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

// The cue table starts at byte 24. The low 13 bits of a word are the number of the cue's first
// variant, the top 3 bits its kind.
uint16_t cueword(uint32_t c) { return rd16(g_speech.index + 24 + 2 * c); }

// A cue's variants end where the next cue's begin: first variants 10 and 14 give 4, numbered 10 to
// 13. The last cue needs one more word after it, which Speech_checkIndex demands.
int variantcount(uint32_t c) { return (cueword(c + 1) & 0x1FFF) - (cueword(c) & 0x1FFF); }

// An entry is 3 bytes, high byte first unlike the rest of the index, in units of 32 bytes: 00 01
// 02 is 258, so offset 8256. The largest value still fits in 31 bits.
int32_t variantoffset(int v)
{
  const Speech &s = g_speech;
  const int words = rd16(s.index + 20);
  const uint8_t *p = s.index + 24 + 2 * words + 3 * v;
  return int32_t((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 32u);
}

bool queuerule(uint32_t mode)
{
  Speech &s = g_speech;
  switch (mode) {
  case 0: return SRM_isBusy(s.player) == 0;
  case 1: return true;
  case 2:
    // Drops the requests but does not silence the stream; the replace flag set by queue() for this
    // mode deals with what is sounding.
    if (s.player->player >= 0) SRM_cancelPlayer(s.player->player);
    return true;
  default: return false;
  }
}

SRMreqpkt *queue(const char *path, int32_t offset, uint32_t mode)
{
  // A missing clip is stored as -1, so it ends here as a failed request.
  if (offset < 0) return nullptr;
  // The mode indexes kLimits, so callers must have refused anything above 2.
  return SRM_queueFile(g_speech.player, path, offset, 1, kLimits[mode], mode == 2);
}

void applyvolume()
{
  Speech &s = g_speech;
  if (s.player && s.player->player >= 0) SND_streamvolume(s.player->player, s.volume);
}

void emptynames()
{
  Speech &s = g_speech;
  if (!s.playem) return;
  for (int i = 0; i < kTeams * kPlaces; i++) s.playem[i] = NameEntry{false, -1, {-1, -1, -1}};
}

// The entry of id in the table (n ids, stride words an entry), or null.
const uint8_t *findentry(const uint8_t *t, int32_t id)
{
  // Layout: count, words per entry, the ids, then the entries in the same order. With 3 ids and 2
  // words each, the second entry is at 8 + 12 + 8 = 28. Of duplicate ids the first wins.
  const int32_t n = rd32(t), stride = rd32(t + 4);
  for (int32_t i = 0; i < n; i++)
    if (rd32(t + 8 + 4 * i) == id) return t + 8 + 4 * n + 4 * stride * i;
  return nullptr;
}

} // namespace

int Speech_checkIndex(const uint8_t *d, int32_t size, const char **reason)
{
  const char *why = nullptr;
  if (!d || size < 24) {
    why = "shorter than its header";
  } else {
    const int words = rd16(d + 20);
    if (words < SPEECH_CUES + 1) {
      why = "fewer cue entries than cues";
    } else if (int64_t(size) < 24 + 2 * int64_t(words)) {
      why = "cue table past the end of the file";
    } else {
      int last = 0;
      // Runs one past the last cue, since that word closes its variants. First variants that do
      // not decrease keep variantcount() from going negative, and the final value is the number of
      // variant entries needed.
      for (int c = 0; c <= SPEECH_CUES && !why; c++) {
        int first = rd16(d + 24 + 2 * c) & 0x1FFF;
        if (first < last) why = "a cue's variants before the previous cue's";
        last = first;
      }
      // The variants follow the whole word table, even if it is longer than the cues need. With
      // 1278 words they start at 24 + 2556 = 2580.
      if (!why && int64_t(size) < 24 + 2 * int64_t(words) + 3 * int64_t(last))
        why = "variant table past the end of the file";
    }
  }
  if (reason) *reason = why;
  return why ? 0 : 1;
}

// The sizes are worked out in 64 bits so that a huge count cannot wrap past the test. 10 entries
// of 3 words need 8 + 40 + 120 = 168 bytes. minStride guards the columns the caller is going to
// read.
int Speech_checkOffsets(const uint8_t *t, int32_t size, int minStride, const char **reason)
{
  const char *why = nullptr;
  if (!t || size < 8) {
    why = "shorter than its header";
  } else {
    const int64_t n = rd32(t), stride = rd32(t + 4);
    if (n < 0 || stride < minStride || stride > 16)
      why = "a bad count or stride";
    else if (int64_t(size) < 8 + 4 * n + 4 * n * stride)
      why = "entries past the end of the file";
  }
  if (reason) *reason = why;
  return why ? 0 : 1;
}

void Speech_load()
{
  Speech &s = g_speech;
  if (!Audio_isOn() || s.loaded) return;
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  s.player = SRM_openPlayer(&p, 5, 262144, Audio_heap());
  if (!s.player) return;
  s.volume = Audio_getCategoryVolume(4);
  if (s.player->player >= 0) SND_streamsetgreedy(s.player->player, s.player->buffersize * 3 / 4);
  for (auto &t : s.teamclip) t[0] = t[1] = t[2] = -1;
  s.playem = static_cast<NameEntry *>(MEM_alloc("playem", int32_t(sizeof(NameEntry) * kTeams * kPlaces), Audio_heap()));
  emptynames();
  char name[260];
  std::snprintf(name, sizeof name, kFolder, "speech.inf");
  int32_t size = 0;
  if (SYSdataFileExists(name)) s.index = static_cast<uint8_t *>(SYSloadFile(name, nullptr, 0, Audio_heap(), 0, 0, &size));
  const char *why = nullptr;
  if (s.index && !Speech_checkIndex(s.index, size, &why)) {
    std::fprintf(stderr, "%s: bad speech index: %s\n", name, why);
    MEM_free(s.index);
    s.index = nullptr;
  }
  // The index and the name table are both required; if either is missing, the rest is released and
  // speech stays unloaded.
  if (!s.index || !s.playem) {
    if (s.playem) MEM_free(s.playem);
    if (s.index) MEM_free(s.index);
    SRM_closePlayer(s.player);
    s = Speech{};
    return;
  }
  s.indexsize = size;
  std::snprintf(name, sizeof name, kFolder, "speech.str");
  SYSmakeDataPath(s.lines, sizeof s.lines, name);
  std::snprintf(name, sizeof name, kFolder, "teams.str");
  SYSmakeDataPath(s.teams, sizeof s.teams, name);
  std::snprintf(name, sizeof name, kFolder, "players.str");
  SYSmakeDataPath(s.players, sizeof s.players, name);
  s.duck = 100;
  s.boost = 0;
  s.attack = s.release = 0;
  s.state = 1;
  s.loaded = true;
}

void Speech_unload()
{
  Speech &s = g_speech;
  if (!s.loaded) return;
  MEM_free(s.index);
  MEM_free(s.playem);
  // The requests are found by the player's handle, so they are cancelled before SRM_closePlayer
  // sets it to -1.
  if (s.player->player >= 0) {
    SND_streamstop(s.player->player);
    SRM_cancelPlayer(s.player->player);
  }
  SRM_closePlayer(s.player);
  // The two mode flags are set from outside and outlive a reload of the speech data.
  bool match = s.match, fe = s.frontend;
  s = Speech{};
  s.match = match;
  s.frontend = fe;
}

int32_t Speech_languageCode()
{
  const Speech &s = g_speech;
  return s.loaded ? rd32(s.index + 16) : 0;
}

// The archive is needed just for the lookup: the offsets are copied into teamclip and playem, then
// it is freed. The match settings must already hold the teams and line-ups.
void Speech_loadNameOffsets()
{
  Speech &s = g_speech;
  if (!s.loaded) return;
  char name[260];
  std::snprintf(name, sizeof name, kFolder, "audspc.big");
  if (!SYSdataFileExists(name)) return;
  int32_t size = 0;
  void *big = SYSloadFile(name, nullptr, 0, 0, 0, 0, &size);
  if (!big) return;
  uint32_t toff = 0, tsize = 0, poff = 0, psize = 0;
  const bool hasteams = BIG_findentry(big, size_t(size), "teams.off", 0, &toff, &tsize) != nullptr;
  const bool hasplayers = BIG_findentry(big, size_t(size), "players.off", 0, &poff, &psize) != nullptr;
  const uint8_t *base = static_cast<const uint8_t *>(big);
  const uint8_t *teams = hasteams ? base + toff : nullptr;
  const uint8_t *players = hasplayers ? base + poff : nullptr;
  const char *why = nullptr;
  // Team entries are read three words deep, player entries two. A refused table is treated as
  // absent and the other is still used.
  if (teams && !Speech_checkOffsets(teams, int32_t(tsize), 3, &why)) {
    std::fprintf(stderr, "%s: bad teams.off: %s\n", name, why);
    teams = nullptr;
  }
  if (players && !Speech_checkOffsets(players, int32_t(psize), 2, &why)) {
    std::fprintf(stderr, "%s: bad players.off: %s\n", name, why);
    players = nullptr;
  }
  const MatchSettings &ms = *Match_settings();
  for (int t = 0; t < kTeams; t++) {
    const MatchSettingsTeam &team = ms.teams[t];
    if (teams && team.teamInfo) {
      const uint8_t *e = findentry(teams, team.teamInfo->speechId);
      for (int c = 0; c < 3; c++) s.teamclip[t][c] = e ? rd32(e + 4 * c) : -1;
    }
    for (int i = 0; i < kPlaces; i++) {
      NameEntry &n = s.playem[t * kPlaces + i];
      // Cleared before the lookup, so an empty place or an unknown id ends up unlisted.
      n = NameEntry{false, -1, {-1, -1, -1}};
      const PlayerInfo *pi = team.players[i];
      if (!pi) continue;
      n.id = pi->speechId;
      const uint8_t *e = players ? findentry(players, n.id) : nullptr;
      if (!e) continue;
      n.clip[0] = rd32(e);
      n.clip[1] = rd32(e + 4);
      n.listed = true;
    }
  }
  MEM_free(big);
}

void Speech_reloadNames()
{
  if (!Audio_isOn() || !g_speech.loaded) return;
  // Emptied first so that the old names are gone even if the archive cannot be loaded.
  emptynames();
  Speech_loadNameOffsets();
}

int Speech_getVariantCount(uint32_t cue)
{
  if (!g_speech.loaded || cue >= SPEECH_CUES) return 0;
  return variantcount(cue);
}

// Returns 1 when the line is queued, which does not yet mean heard. The first two arguments are
// ignored.
int Speech_play(int32_t, int32_t, uint32_t c, uint32_t d, uint32_t m)
{
  Speech &s = g_speech;
  if (c >= SPEECH_CUES || !s.loaded || s.volume == 0 || m > 2) return 0;
  const int count = variantcount(c);
  // The low byte decides, so a count of exactly 256 is also taken as no variants.
  if ((count & 0xFF) == 0) return 0;
  // A value of 0x102 means variant 2 in a match and 258 with front-end variants.
  const uint32_t v = s.frontend ? (d & 0xFFFF) : (d & 0xFF);
  // The variant must be one of the cue's own.
  if (v >= uint32_t(count)) return 0;
  // Comes after the cue and variant checks because mode 2 already cancels what is queued.
  if (!queuerule(m)) return 0;
  const int variant = (cueword(c) & 0x1FFF) + int(v);
  // Kind 0 is a line by itself, kind 5 a line followed by two team names; the others are refused.
  const int kind = cueword(c) >> 13;
  if (kind != 0 && kind != 5) return 0;
  SRMreqpkt *line = queue(s.lines, variantoffset(variant), m);
  if (!line) return 0;
  if (kind == 0) return 1;
  // The line, then the home team's first clip and the away team's second.
  SRMreqpkt *home = queue(s.teams, s.teamclip[0][0], m);
  SRMreqpkt *away = home ? queue(s.teams, s.teamclip[1][1], m) : nullptr;
  // The line makes no sense without both names, so what was queued of it is withdrawn. No update
  // has run in between, so the packets are still waiting.
  if (!home || !away) {
    SRM_cancel(line);
    if (home) SRM_cancel(home);
    AudioRecord_note("speech %u: a team clip is missing, the line is cancelled", c);
    return 0;
  }
  AudioRecord_note("speech %u with team clips %d %d", c, s.teamclip[0][0], s.teamclip[1][1]);
  return 1;
}

int Speech_playLinked(uint32_t c, uint32_t d, uint32_t m)
{
  // The link cue uses mode 1 because the line just queued makes the player busy, and mode 0 would
  // refuse it. The result is that of the link cue.
  if (c < SPEECH_CUES && Speech_play(-1, -1, c, d, m)) return Speech_play(-1, -1, SPEECH_LINK_CUE, 0, 1);
  return 0;
}

int Speech_playName(uint32_t id, uint32_t column)
{
  Speech &s = g_speech;
  if (!s.loaded || s.volume == 0 || int32_t(id) < 0 || column > 2) return 0;
  // Column 2 interrupts; the other columns are played just when the player is idle.
  const uint32_t mode = column == 2 ? 2 : 0;
  if (!queuerule(mode)) return 0;
  applyvolume();
  for (int i = 0; i < kTeams * kPlaces; i++) {
    const NameEntry &n = s.playem[i];
    // The first listed place with this id decides the result, even when it lacks the wanted clip.
    if (!n.listed || n.id != int32_t(id)) continue;
    if (n.clip[column] < 0) return 0;
    const int r = queue(s.players, n.clip[column], mode) ? 1 : 0;
    if (r) AudioRecord_note("speech name %d clip %d", n.id, n.clip[column]);
    return r;
  }
  return 0;
}

int Speech_hasNameClip(int32_t team)
{
  const Speech &s = g_speech;
  return s.loaded && (team == 0 || team == 1) && s.teamclip[team][2] >= 0 ? 1 : 0;
}

void Speech_playNameClip(int32_t team)
{
  Speech &s = g_speech;
  if (!Speech_hasNameClip(team) || s.volume == 0) return;
  queue(s.teams, s.teamclip[team][2], 1);
}

void Speech_setTiming(uint32_t attack, uint32_t duck, uint32_t boost, uint32_t release)
{
  Speech &s = g_speech;
  if (!s.loaded) return;
  // From 1/60 s to timer ticks: 30 at 100 ticks a second becomes 50.
  s.attack = attack * uint32_t(timerrate()) / 60;
  s.release = release * uint32_t(timerrate()) / 60;
  s.duck = int(duck > 100 ? 100 : duck);
  s.boost = int(boost > 100 ? 100 : boost);
}

void Speech_applyVolume()
{
  Speech &s = g_speech;
  int v = Audio_getCategoryVolume(4);
  // The boost is a percentage of the category volume: 80 with a boost of 25 gives 100, while 100
  // with 50 is capped at 127.
  v = v + v * s.boost / 100;
  s.volume = v < 127 ? v : 127;
  applyvolume();
}

void Speech_stop()
{
  Speech &s = g_speech;
  if (!s.loaded) return;
  // In state 0 Speech_update does nothing, until Speech_setIdle puts the state back to 1.
  s.state = 0;
  if (s.player->player >= 0) {
    SND_streamstop(s.player->player);
    SRM_cancelPlayer(s.player->player);
  }
}

int Speech_isBusy() { return g_speech.loaded ? SRM_isBusy(g_speech.player) : 0; }
int Speech_isLoaded() { return g_speech.loaded ? 1 : 0; }
int Speech_hasQueued() { return g_speech.loaded ? g_speech.player->queued : 0; }
void Speech_setIdle() { g_speech.state = 1; }
void Speech_setMatchMode(int on) { g_speech.match = on != 0; }
void Speech_setFrontEndVariants(int on) { g_speech.frontend = on != 0; }

// Acts on changes, not on levels: 1 to 2 when requests appear, 2 to 1 when they are gone. The busy
// count includes waiting requests, so the crowd begins to drop before the line is heard. With a
// duck of 60 it goes to 40 over the attack time and returns to 100 over the release time.
void Speech_update()
{
  Speech &s = g_speech;
  if (!s.loaded) return;
  if (s.state == 1 && SRM_isBusy(s.player)) {
    if (s.match) {
      const int t = int(s.attack);
      Audio_setDuck(100 - s.duck, t);
      AudioRecord_note("speech starts: crowd ducked to %d over %d ticks", 100 - s.duck, t);
      Crowd_refadeEvents(t);
      Chant_duckStart(t);
    }
    Speech_applyVolume();
    s.state = 2;
  } else if (s.state == 2 && !SRM_isBusy(s.player)) {
    if (s.match) {
      const int t = int(s.release);
      Audio_setDuck(100, t);
      AudioRecord_note("speech ends: crowd back to 100 over %d ticks", t);
      Crowd_refadeEvents(t);
      Chant_duckEnd(t);
    }
    Speech_applyVolume();
    s.state = 1;
  }
}

int Speech_state() { return g_speech.state; }
int32_t Speech_teamClip(int team, int column) { return g_speech.teamclip[team & 1][column % 3]; }
int Speech_nameCount()
{
  int n = 0;
  // The table is null while speech is unloaded, which counts as no names.
  if (g_speech.playem)
    for (int i = 0; i < kTeams * kPlaces; i++) n += g_speech.playem[i].listed;
  return n;
}
int Speech_volume() { return g_speech.volume; }
uint32_t Speech_attackTicks() { return g_speech.attack; }
uint32_t Speech_releaseTicks() { return g_speech.release; }
