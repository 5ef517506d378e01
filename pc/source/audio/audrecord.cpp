// Recording hooks; see the header.
#include "pc/source/audio/audrecord.h"

#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audload.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "host/host_audio.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_out.h"

#include <cstdarg>
#include <cstring>

namespace {

// Writes the commentary and sound calls of a match as text lines, to a file or to a list, and can
// pass them on to the hooks that were there before. AudioRecord_begin or AudioRecord_beginLines
// must come first, as they reset this state, and AudioRecord_installHooks after them, as it saves
// the old hooks here. Each recording hook then forwards its call if the sound is loaded and hands
// its text to line(), which adds the match time. Counts and spoken cues stay readable after
// AudioRecord_end.
struct Recorder {
  std::FILE *out = nullptr;
  std::vector<std::string> *lines = nullptr;
  AudioCueTable words;
  long count = 0, unworded = 0;
  std::vector<int> spoken;
  // The game's hooks each call is passed on to (when the sound is loaded).
  bool forward = false;
  AudioHookTable next{};
  AudioFxHookTable nextFx{};
} rec;

// Puts the display time, period and tick before the text, as in "05:07 p0 t1234 say ...". Text
// over 511 characters is cut. The count rises even when no output is set. The attribute lets the
// compiler check arguments against the format.
__attribute__((format(printf, 1, 2))) void line(const char *fmt, ...)
{
  char body[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(body, sizeof body, fmt, ap);
  va_end(ap);
  uint32_t seconds = 0, added = 0;
  Clock_getDisplayTime(&seconds, &added);
  // With the mix going to the clocked sink, its time (s) is added.
  char mix[32] = "";
  // The rate test comes before the division that turns samples into seconds.
  if (SND_started() && SND_outkind() == HOST_AUDIO_CLOCKED && SND_settings()->set.rate > 0)
    std::snprintf(mix, sizeof mix, " w%.2f", double(SND_clockoutput(0)) / SND_settings()->set.rate);
  char text[600];
  std::snprintf(text, sizeof text, "%02u:%02u p%d t%u%s %s", seconds / 60, seconds % 60,
                int(Match_clock()->periodIndex), Match_clock()->matchTicks, mix, body);
  rec.count++;
  if (rec.out)
    std::fprintf(rec.out, "%s\n", text);
  if (rec.lines)
    rec.lines->emplace_back(text);
}

// Gives null for a cue beyond the table, so callers must check before using the result.
const AudioCueText *words(uint32_t cue) { return cue < rec.words.cues.size() ? &rec.words.cues[cue] : nullptr; }

// Without team data, or with an index other than 0 or 1, a plain word is used instead; any index
// but 0 then reads "Away".
std::string teamName(int team)
{
  const MatchSettings &s = *Match_settings();
  if (team < 0 || team > 1 || !s.teams[team].teamInfo)
    return team == 0 ? "Home" : "Away";
  return KQDBnameToUtf8(s.teams[team].teamInfo->middleName, sizeof s.teams[team].teamInfo->middleName);
}

// Looks the speech id up in one team, or in both when team is negative. An unknown id is written
// as "#" and its number, so the line still shows what was asked for; a negative id means no name.
std::string playerName(int32_t name, int32_t team)
{
  if (name < 0)
    return "";
  const MatchSettings &s = *Match_settings();
  for (int t = 0; t < 2; t++) {
    if (team >= 0 && t != team)
      continue;
    for (const PlayerInfo *p : s.teams[t].players)
      if (p && p->speechId == uint32_t(name))
        return KQDBnameToUtf8(p->name, sizeof p->name);
  }
  return "#" + std::to_string(name);
}

// A missing cue or variant is written as "?" and counted, which shows how much of the speech the
// word table does not cover. Kind 5 also gets both team names, since its words alone do not tell
// the fixture.
std::string sayText(uint32_t cue, uint32_t variant)
{
  const AudioCueText *w = words(cue);
  if (!w || variant >= w->variants.size()) {
    rec.unworded++;
    return "?";
  }
  std::string t = w->variants[variant];
  if (w->kind == 5)
    t += " [" + teamName(0) + " v " + teamName(1) + "]";
  return t;
}

// A forwarded call's answer is the game's; " (not queued)" marks a line
// the game's commentary refused.
const char *refused(int r) { return rec.forward && !r ? " (not queued)" : ""; }

// The figure (0..21, the journal's numbering) whose player has this
// speech id, -1 none: lets a name line be set against the journal's ball
// holder at the same tick.
int figureOf(uint32_t name)
{
  const PlayerObject *all = Team_allPlayers();
  // Id 0 ends the loop at once, so it cannot match a figure whose speech id is 0.
  for (int i = 0; name && i < 22; i++)
    if (all[i].squadMember && all[i].squadMember->speechId == name)
      return i;
  return -1;
}

// The call is forwarded before the line is written, because the line shows whether it was refused.
// Without forwarding the answer is 1, so the commentary carries on as if the name had been spoken.
int recPlayName(uint32_t name, uint32_t emphasis)
{
  const int r = rec.forward ? rec.next.playName(name, emphasis) : 1;
  line("name %s%s%s [fig %d run %llu]", playerName(int32_t(name), -1).c_str(), emphasis ? " (urgent)" : "",
       refused(r), figureOf(name), (unsigned long long)Match_ticksRun());
  return r;
}
// The count has to come from whoever will play the line: the game when forwarding, otherwise the
// word table. A cue without words gives 0.
int recVariantCount(uint32_t cue)
{
  if (rec.forward)
    return rec.next.getVariantCount(cue);
  const AudioCueText *w = words(cue);
  return w ? int(w->variants.size()) : 0;
}
// Refused lines are also added to the spoken cues, so that list holds what was asked for, not just
// what was heard.
int recPlaySpeech(int32_t name, int32_t team, uint32_t cue, uint32_t variant, uint32_t priority)
{
  const int r = rec.forward ? rec.next.playSpeech(name, team, cue, variant, priority) : 1;
  const std::string who = name >= 0 ? " <" + playerName(name, team) + ">" : "";
  line("say %u.%u p%u%s \"%s\"%s", cue, variant, priority, who.c_str(), sayText(cue, variant).c_str(), refused(r));
  rec.spoken.push_back(int(cue));
  return r;
}
int recPlayLinked(uint32_t cue, uint32_t variant, uint32_t priority)
{
  const int r = rec.forward ? rec.next.playSpeechLinked(cue, variant, priority) : 1;
  line("say-linked %u.%u p%u \"%s\"%s", cue, variant, priority, sayText(cue, variant).c_str(), refused(r));
  rec.spoken.push_back(int(cue));
  return r;
}
// Has no answer to report, so the line is written before the call is passed on. The sound and
// crowd hooks below work the same way.
void recSequenceStep()
{
  line("sequence-step");
  if (rec.forward)
    rec.next.onSequenceStep();
}
// Writes no line, as it is only a question. Without the game's hooks it answers that there is no
// clip.
int recHasNameClip(int32_t team) { return rec.forward ? rec.next.hasNameClip(team) : 0; }
void recPlayNameClip(int32_t team)
{
  line("name-clip team %d", team);
  if (rec.forward)
    rec.next.playNameClip(team);
}

void recSfx(uint32_t sound, uint32_t volume)
{
  line("sfx %u vol %u", sound, volume);
  if (rec.forward)
    rec.nextFx.playSfx(sound, volume);
}
// The mode only changes the word in the record: nonzero is written as "ambient", zero as "sfx-at".
// It is forwarded unchanged.
void recSfxEx(uint32_t mode, uint32_t sound, int32_t pan, uint32_t volume)
{
  line("%s %u pan %d vol %u", mode ? "ambient" : "sfx-at", sound, pan, volume);
  if (rec.forward)
    rec.nextFx.playSfxEx(mode, sound, pan, volume);
}
void recCrowdEvent(uint32_t event, uint32_t volume)
{
  line("crowd-event %u vol %u", event, volume);
  if (rec.forward)
    rec.nextFx.crowdEvent(event, volume);
}
void recCrowdStart(uint32_t level)
{
  line("crowd-start %u", level);
  if (rec.forward)
    rec.nextFx.crowdStart(level);
}
void recCrowdLevel(uint32_t level)
{
  line("crowd-level %u", level);
  if (rec.forward)
    rec.nextFx.crowdSetLevel(level);
}
void recChant(uint32_t side, uint32_t in, uint32_t out, uint32_t hold, uint32_t level)
{
  line("chant side %u in %u out %u hold %u level %u", side, in, out, hold, level);
  if (rec.forward)
    rec.nextFx.chantQueue(side, in, out, hold, level);
}
void recChantFade(uint32_t time)
{
  line("chant-fade %u", time);
  if (rec.forward)
    rec.nextFx.chantFadeOut(time);
}
void recTiming(uint32_t attack, uint32_t duck, uint32_t boost, uint32_t release)
{
  line("speech-timing %u %u %u %u", attack, duck, boost, release);
  if (rec.forward)
    rec.nextFx.speechTiming(attack, duck, boost, release);
}

} // namespace

// Clears everything from an earlier recording, the saved hooks included, so hooks must be
// installed after this call. The word table is copied; the stream stays the caller's and is not
// closed here.
void AudioRecord_begin(std::FILE *out, const AudioCueTable &w)
{
  rec = Recorder{};
  rec.out = out;
  rec.words = w;
}

// Same start, but lines are appended to the caller's list, which must stay alive until
// AudioRecord_end.
void AudioRecord_beginLines(std::vector<std::string> *lines, const AudioCueTable &w)
{
  rec = Recorder{};
  rec.lines = lines;
  rec.words = w;
}

// Drops the outputs only. The recording hooks stay installed and keep forwarding, so the saved
// tables must not be cleared here.
void AudioRecord_end()
{
  rec.out = nullptr;
  rec.lines = nullptr;
}

bool AudioRecord_active() { return rec.out || rec.lines; }

// Adds a line from outside the hooks, and does nothing when no recording is active, so it does not
// raise the count then.
void AudioRecord_note(const char *fmt, ...)
{
  if (!AudioRecord_active())
    return;
  char body[400];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(body, sizeof body, fmt, ap);
  va_end(ap);
  // Passed through "%s" because the finished text may itself contain percent signs.
  line("%s", body);
}

// The present hooks must be copied before they are replaced, or forwarding would have nothing to
// call. Run it once per installation: a second run would save the recorder's own functions as the
// next ones, and a forwarded call would then call itself without end. Whether to forward is
// settled here, so the sound should be loaded beforehand.
void AudioRecord_installHooks()
{
  rec.forward = Audio_matchLoaded() != 0;
  rec.next = Audio_hooks();
  rec.nextFx = Audio_fxHooks();
  Audio_installHooks(recPlayName, nullptr, recVariantCount, recPlaySpeech, recPlayLinked, recSequenceStep,
                     recHasNameClip, recPlayNameClip);
  Audio_installFxHooks(recSfx, recSfxEx, recCrowdEvent, recCrowdStart, recCrowdLevel, recChant, recChantFade,
                       recTiming);
}

long AudioRecord_lineCount() { return rec.count; }
long AudioRecord_unworded() { return rec.unworded; }
const std::vector<int> &AudioRecord_spokenCues() { return rec.spoken; }
