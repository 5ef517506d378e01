// The audio log of a headless match; see the header.
#include "tools/matchsim/audiolog.h"

#include "pc/source/audio/audcues.h"
#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audrecord.h"
#include "pc/source/audio/crowd.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/stats.h"

#include "host/host_audio.h"
#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/cpu.h"
#include "mosk/sound/snd.h"
#include "pc/source/audio/audio.h"
#include "pc/source/audio/srm.h"
#include "pc/source/shell/system.h"

#include <cstdio>

namespace {

const char *path = nullptr;
const char *wavPath = nullptr;
std::FILE *out = nullptr;

} // namespace

bool AudioLog_option(const char *a, const char *v, bool *ok)
{
  const std::string o = a;
  if (o != "--audio-log" && o != "--wav")
    return false;
  *ok = v != nullptr;
  (o == "--wav" ? wavPath : path) = v;
  return true;
}

bool AudioLog_startSound()
{
  if (!wavPath)
    return true;
  SND_setoutputdevice(HOST_AUDIO_CLOCKED, wavPath);
  // The mix at the full quality whatever this machine's clock (the same
  // bytes everywhere).
  CPU_info.clock = 1000000000;
  ASYNCFILE_init(16, 0);
  SRM_init();
  Audio_init();
  if (!Audio_isOn()) {
    std::fprintf(stderr, "matchsim: the sound library does not start, no %s\n", wavPath);
    return false;
  }
  return true;
}

void AudioLog_stopSound()
{
  if (!wavPath)
    return;
  Audio_shutdown();
  SRM_shutdown();
  ASYNCFILE_shutdown();
}

bool AudioLog_begin()
{
  if (!path)
    return true;
  // The cue words as the data builder wrote them into the game data.
  const char *words = "data\\cmn\\be\\cues.txt";
  int32_t size = 0;
  void *block = SYSdataFileExists(words) ? SYSloadFile(words, nullptr, 0, 0, 0, 0, &size) : nullptr;
  if (!block) {
    std::fprintf(stderr, "matchsim: cannot read %s (build the data)\n", words);
    return false;
  }
  const std::string text((const char *)block, size_t(size > 0 ? size : 0));
  MEM_free(block);
  AudioCueTable table;
  std::string error;
  if (!AudioCues_parse(text, "cues.txt", &table, &error)) {
    std::fprintf(stderr, "matchsim: %s\n", error.c_str());
    return false;
  }
  out = std::fopen(path, "w");
  if (!out) {
    std::fprintf(stderr, "matchsim: cannot write %s\n", path);
    return false;
  }
  AudioRecord_begin(out, table);
  return true;
}

void AudioLog_report(std::vector<std::string> *lines)
{
  // The ratings the commentary adds to, whatever the hooks: the top-rated,
  // top attacking and top defending players (team and squad place).
  int t[3] = {-1, -1, -1}, s[3] = {-1, -1, -1};
  Stats_findTopRated(&t[0], &s[0]);
  Stats_findTopAttacker(&t[1], &s[1]);
  Stats_findTopDefender(&t[2], &s[2]);
  char top[160];
  std::snprintf(top, sizeof top, "ratings top_rated %d:%d attacker %d:%d defender %d:%d", t[0], s[0], t[1], s[1], t[2],
                s[2]);
  lines->emplace_back(top);
  if (!out)
    return;
  AudioRecord_end();
  std::fclose(out);
  out = nullptr;
  char text[160];
  std::snprintf(text, sizeof text, "audio lines %ld spoken %zu unworded %ld timers_refused %d", AudioRecord_lineCount(),
                AudioRecord_spokenCues().size(), AudioRecord_unworded(), int(AudioTimer_refused()));
  lines->emplace_back(text);
  // The crowd's positional level on this match's pitch with the ball loose
  // at the centre spot, in a goal mouth and at a corner flag.
  const PitchGeometry &g = *Pitch_geometry();
  std::snprintf(text, sizeof text, "audio crowd_at centre %d goal_mouth %d corner %d",
                int(Crowd_positionalLevel(0, 0, nullptr)), int(Crowd_positionalLevel(0, g.halfLength, nullptr)),
                int(Crowd_positionalLevel(g.halfWidth, g.halfLength, nullptr)));
  lines->emplace_back(text);
  // Cues the commentary raised that have no words in the cue list.
  std::string gaps = "audio unworded_cues";
  for (int c : AudioEvent_unrecordedCues())
    gaps += " " + std::to_string(c);
  lines->push_back(gaps);
}
