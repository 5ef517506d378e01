/*
 * Plays music as streamed files through one request player, with g_music as the shared state.
 * Music_init loads the track index and opens the player; until that succeeds the playback calls
 * return without effect. Music_play turns the index into a rotated order and queues a request per
 * entry, while Music_playFile queues one path. Music_update has to run regularly: it notices that
 * the requests have run out and queues again, and it ends a fade once its time has passed.
 */
#include "pc/source/audio/music.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd_stream.h"
#include "pc/source/audio/audio.h"
#include "pc/source/audio/srm.h"
#include "pc/source/shell/system.h"

namespace {

constexpr const char *kIndex = "data\\audio\\music\\music.inf";
constexpr const char *kCredits = "data\\audio\\music\\credits0.str";

struct Music {
  bool on = false;
  SrmPlayer *player = nullptr;
  uint8_t *index = nullptr;
  int count = 0;
  std::vector<uint16_t> order; // room for count + extra (at most 2 x count)
  int entries = 0;
  int state = 0; // 0 stopped, 1 running, 2 fading out
  uint32_t fadeend = 0;
  int volume = 100;
  bool single = false;
  char file[260] = {};
};

Music g_music;

int timerrate()
{
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

void queue(const char *name)
{
  char path[260];
  if (!SYSmakeDataPath(path, sizeof path, name)) return;
  // The request may wait 100 seconds' worth of ticks for one of the player's 16 places.
  SRM_queueFile(g_music.player, path, 0, 0, 100 * timerrate(), 0);
}

void apply()
{
  if (g_music.player && g_music.player->player >= 0)
    SND_streamvolume(g_music.player->player, Audio_scaleVolume(5, g_music.volume));
}

} // namespace

// The index needs 2 + 8 x count bytes, so 3 tracks need 26. The first reason found ends the
// checks.
int Music_checkIndex(const uint8_t *d, int32_t size, const char **reason)
{
  const char *why = nullptr;
  int count = 0;
  if (!d || size < 2) {
    why = "shorter than its track count";
  } else {
    count = d[0] | d[1] << 8;
    if (count == 0)
      why = "no tracks";
    else if (int64_t(size) < 2 + 8 * int64_t(count))
      why = "track names past the end of the file";
    for (int t = 0; t < count && !why; t++) {
      const uint8_t *n = d + 2 + 8 * t;
      // A name becomes a path: letters, digits and "_" only.
      int len = 0;
      while (len < 8 && n[len]) len++;
      if (len == 0) why = "a track without a name";
      for (int i = 0; i < len && !why; i++)
        if (!std::isalnum(n[i]) && n[i] != '_') why = "a track name with a character other than letters, digits and _";
    }
  }
  if (reason) *reason = why;
  return why ? 0 : count;
}

// The order is a rotation, not a free permutation: it starts at track a and runs to the end of the
// second pass. With 5 tracks and draw 4, a = 4 % 3 = 1 and the 9 entries are 1 2 3 4 0 1 2 3 4.
void Music_shuffle(int count, uint32_t draw)
{
  Music &m = g_music;
  m.order.assign(size_t(count > 0 ? 2 * count : 1), 0);
  if (count <= 1) {
    m.entries = count;
    return;
  }
  uint32_t a = 0;
  // Two tracks play in index order, twice (there is no third track to draw
  // among).
  if (count > 2)
    for (uint32_t k = 0;; k++) {
      // The last two tracks cannot come first, and track 2 is skipped: with 5 tracks, draw 2 gives
      // 2, then k = 1 gives 0.
      a = (draw + k) % uint32_t(count - 2);
      if (a != 2) break;
    }
  int extra = count - int(a);
  m.entries = count + extra;
  for (int i = 0; i < m.entries; i++) m.order[size_t(i)] = uint16_t((int(a) + i) % count);
}

int Music_orderCount() { return g_music.entries; }
int Music_orderAt(int i) { return i >= 0 && i < g_music.entries ? g_music.order[size_t(i)] : -1; }
int Music_state() { return g_music.state; }

void Music_init()
{
  Music &m = g_music;
  if (!Audio_isOn() || m.on) return;
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  int32_t size = 0;
  if (SYSdataFileExists(kIndex))
    m.index = static_cast<uint8_t *>(SYSloadFile(kIndex, nullptr, 0, Audio_heap(), 0, 0, &size));
  const char *why = nullptr;
  int count = m.index ? Music_checkIndex(m.index, size, &why) : 0;
  if (m.index && count == 0) std::fprintf(stderr, "%s: bad music index: %s\n", kIndex, why);
  if (count > 0) m.player = SRM_openPlayer(&p, 16, 262144, Audio_heap());
  if (count == 0 || !m.player) {
    if (m.index) MEM_free(m.index);
    if (m.player) SRM_closePlayer(m.player);
    m = Music{};
    return;
  }
  m.count = count;
  m.order.assign(size_t(2 * count), 0);
  for (int i = 0; i < count; i++) m.order[size_t(i)] = uint16_t(i);
  m.entries = count;
  m.state = 0;
  m.on = true;
}

void Music_shutdown()
{
  Music &m = g_music;
  if (!m.on) return;
  Music_stop();
  MEM_free(m.index);
  SRM_closePlayer(m.player);
  m = Music{};
}

void Music_stop()
{
  Music &m = g_music;
  if (!m.on) return;
  if (m.player->player >= 0) {
    SND_streamstop(m.player->player);
    // Stopping the stream does not take the requests out of the manager's lists; those still
    // waiting would start at a later SRM_update.
    SRM_cancelPlayer(m.player->player);
  }
  m.state = 0;
}

void Music_play(int volume)
{
  Music &m = g_music;
  if (!m.on) return;
  m.single = false;
  // A fading list is cut here; a running one is left alone and the new entries go behind it.
  if (m.state == 2) Music_stop();
  Music_shuffle(m.count, RANDOM_get() + TIMER_systick.load());
  for (int i = 0; i < m.entries; i++) {
    char name[64];
    // A name of 8 characters has no terminator, so the precision bounds the read.
    std::snprintf(name, sizeof name, "data\\audio\\music\\%.8s.str",
                  reinterpret_cast<const char *>(m.index + 2 + 8 * m.order[size_t(i)]));
    queue(name);
  }
  m.volume = volume;
  m.state = 1;
  apply();
}

void Music_playFile(const char *path, int volume, int single)
{
  Music &m = g_music;
  if (!m.on || !path) return;
  m.single = single != 0;
  // Music_update passes m.file itself to repeat it, and printing a buffer into itself is
  // undefined.
  if (path != m.file) std::snprintf(m.file, sizeof m.file, "%s", path);
  queue(m.file);
  m.volume = volume;
  m.state = 1;
  apply();
}

void Music_fadeOut(int ms)
{
  Music &m = g_music;
  if (!m.on || m.state != 1) return;
  SND_streamfade(m.player->player, ms, 0);
  m.volume = 0;
  int rate = timerrate();
  // Half a second is added to the fade: 200 ms at 100 ticks a second gives 20 + 50 = 70 ticks.
  m.fadeend = TIMER_gettick() + uint32_t(ms * rate / 1000 + rate / 2);
  m.state = 2;
}

int Music_isActive() { return g_music.on && g_music.state != 0 ? 1 : 0; }

void Music_setVolume(int volume)
{
  if (!g_music.on) return;
  g_music.volume = volume;
  apply();
}

void Music_applyVolume()
{
  if (g_music.on) apply();
}

void Music_playCredits()
{
  if (!g_music.on) return;
  Music_stop();
  Music_playFile(kCredits, 100, 1);
}

void Music_restart()
{
  if (!g_music.on) return;
  // Moves a running list to state 2, which makes Music_play stop it before queueing.
  Music_fadeOut(200);
  Music_play(100);
}

void Music_update()
{
  Music &m = g_music;
  if (!m.on) return;
  if (m.state == 1) {
    if (SRM_isBusy(m.player) == 0) {
      Music_stop();
      if (m.single)
        Music_playFile(m.file, m.volume, 1);
      else
        Music_play(m.volume);
    }
  } else if (m.state == 2) {
    // The signed difference stays right when the tick counter wraps.
    if (int32_t(TIMER_gettick() - m.fadeend) >= 0) Music_stop();
  }
}
