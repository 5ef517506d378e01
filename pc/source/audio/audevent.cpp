// The commentary cue path; see the header.
#include "pc/source/audio/audevent.h"

#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/crowd.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/pitch.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Ranges of cues with equal rules: first, last, class, priority, chance.
const uint16_t kRuleRanges[][5] = {
    {0, 56, 0, 1, 100},      {57, 58, 0, 0, 100},     {59, 102, 0, 1, 100},    {103, 103, 14, 1, 100},
    {104, 122, 0, 1, 100},   {123, 123, 14, 1, 100},  {124, 129, 0, 1, 100},   {130, 130, 14, 1, 100},
    {131, 223, 0, 1, 100},   {224, 226, 0, 0, 100},   {227, 230, 0, 2, 100},   {231, 231, 0, 0, 100},
    {232, 239, 0, 1, 100},   {240, 246, 14, 1, 100},  {247, 252, 0, 0, 100},   {253, 273, 0, 1, 100},
    {274, 278, 0, 0, 100},   {279, 279, 2, 0, 100},   {280, 286, 0, 0, 100},   {287, 287, 0, 2, 100},
    {288, 288, 0, 0, 100},   {289, 289, 2, 0, 100},   {290, 346, 0, 1, 100},   {347, 369, 0, 0, 100},
    {370, 379, 0, 2, 100},   {380, 384, 0, 1, 100},   {385, 396, 0, 2, 100},   {397, 397, 0, 0, 100},
    {398, 398, 3, 0, 100},   {399, 400, 0, 0, 100},   {401, 401, 0, 2, 100},   {402, 402, 0, 0, 100},
    {403, 405, 0, 2, 100},   {406, 406, 0, 0, 100},   {407, 463, 0, 1, 100},   {464, 560, 0, 2, 100},
    {561, 563, 0, 1, 100},   {564, 575, 0, 0, 100},   {576, 576, 0, 2, 100},   {577, 588, 0, 0, 100},
    {589, 592, 0, 1, 100},   {593, 624, 0, 2, 100},   {625, 794, 0, 1, 100},   {795, 804, 0, 0, 100},
    {805, 817, 0, 1, 100},   {818, 819, 0, 0, 100},   {820, 825, 0, 2, 100},   {826, 831, 0, 0, 100},
    {832, 832, 3, 0, 50},    {833, 833, 0, 0, 100},   {834, 835, 3, 0, 100},   {836, 854, 0, 0, 100},
    {855, 855, 0, 2, 100},   {856, 857, 0, 0, 100},   {858, 858, 3, 0, 100},   {859, 862, 0, 0, 100},
    {863, 864, 2, 0, 100},   {865, 871, 0, 0, 100},   {872, 892, 0, 2, 100},   {893, 896, 0, 0, 100},
    {897, 897, 2, 0, 100},   {898, 900, 0, 0, 100},   {901, 901, 0, 0, 70},    {902, 909, 0, 0, 100},
    {910, 911, 2, 0, 100},   {912, 969, 0, 0, 100},   {970, 1026, 0, 1, 100},  {1027, 1029, 0, 0, 100},
    {1030, 1030, 0, 2, 100}, {1031, 1031, 0, 0, 100}, {1032, 1051, 0, 2, 100}, {1052, 1052, 14, 2, 100},
    {1053, 1058, 0, 2, 100}, {1059, 1092, 0, 1, 100}, {1093, 1093, 0, 2, 100}, {1094, 1107, 0, 1, 100},
    {1108, 1109, 0, 0, 100}, {1110, 1110, 0, 2, 100}, {1111, 1117, 0, 1, 100}, {1118, 1135, 0, 0, 100},
    {1136, 1136, 0, 1, 100}, {1137, 1142, 0, 0, 100}, {1143, 1178, 0, 1, 100}, {1179, 1187, 0, 0, 100},
    {1188, 1188, 0, 2, 100}, {1189, 1191, 0, 0, 100}, {1192, 1192, 3, 0, 100}, {1193, 1194, 0, 0, 100},
    {1195, 1276, 0, 1, 100},
};

// Expands the ranges into one rule per cue, so a lookup is a plain index. A cue left out of the
// ranges would keep an all-zero rule, whose chance of 0 makes AudioEvent_isAllowed suppress it.
struct RuleTable {
  AudioCueRule rules[AUDIO_CUES];
  RuleTable()
  {
    for (const auto &r : kRuleRanges)
      for (int c = r[0]; c <= r[1]; c++)
        rules[c] = {uint8_t(r[2]), uint8_t(r[3]), uint8_t(r[4])};
  }
};
const RuleTable kRules;

// Indexed by repeat class in 1/60 s, so class 2 waits 600 ticks, or 10 seconds. Class 14 has no
// entry and must be handled before this array is indexed.
const uint32_t kClassInterval[14] = {120,  300,  600,   900,   1200,  1800,   2700,
                                     3600, 7200, 18000, 36000, 72000, 162000, 4294967295u};

// A cue of -1 marks the slot as free.
struct HoldSlot {
  int32_t cue;
  PlayerObject *player;
};

// State shared by the whole cue path. Cues are diverted into the held slots while holdActive is
// set and holdReleased is clear. After a flush holdReleased stays set until a period start or a
// reset, so turning the hold on again does not by itself start holding.
struct CueState {
  int32_t lastCue = -1;
  uint32_t lastSpeech = 0;
  int holdActive = 0;
  int holdReleased = 0;
  HoldSlot held[2] = {{-1, nullptr}, {-1, nullptr}};
  int candidateCount = 0;
  uint32_t scoreRemarkTime = 0;
} cs;

AudioEngineState &eng() { return *AUDIOCMN_state(); }

int variantCount(int cue) { return uint8_t(Audio_hooks().getVariantCount(uint32_t(cue))); }

bool validCue(int cue) { return cue >= 0 && cue < AUDIO_CUES; }

// Kept only while a cue table exists (some cue has words): a cue without
// them is then a gap in the words.
std::vector<int> unrecorded;
void noteUnrecorded(int cue)
{
  if (eng().cueTable && std::find(unrecorded.begin(), unrecorded.end(), cue) == unrecorded.end())
    unrecorded.push_back(cue);
}

// In a training drill only the drill's own lines are heard.
bool trainingBars(int cue)
{
  const MatchSettings &s = *Match_settings();
  return s.matchKind == 1 && Match_typeState()->type == 5 && (cue < 1137 || cue > 1142);
}

// 1 when the speech hook started or queued the line.
int speak(int cue, PlayerObject *player)
{
  // Callers have already checked that the cue table exists, the cue is in range and it has a
  // recording.
  AudioCueRecord &r = eng().cueTable[cue];
  const int variant = AUDIOCMN_nextVariant(cue);
  // The timing hints go out before the line starts, so that they are in place for it.
  Commentary_setCrowdTiming();
  int32_t name = -1, team = -1;
  if (player) {
    name = player->squadMember ? int32_t(player->squadMember->speechId) : -1;
    team = player->team ? player->team->index : -1;
  }
  const int ok = Audio_hooks().playSpeech(name, team, uint32_t(cue), uint32_t(variant), AudioCue_rule(cue).priority);
  if (ok)
    cs.lastCue = cue;
  // The play is counted even when the hook refuses the line, so a refused cue also starts its
  // repeat interval. The last cue changes just on success.
  const uint32_t now = AUDIOCMN_now();
  r.playCount++;
  r.lastPlayed = now;
  cs.lastSpeech = now;
  return ok ? 1 : 0;
}

} // namespace

// An out-of-range cue gets the rule of cue 0, so the returned reference is valid for any argument.
const AudioCueRule &AudioCue_rule(int cue) { return kRules.rules[validCue(cue) ? cue : 0]; }
uint32_t AudioCue_classInterval(int c) { return c >= 0 && c < 14 ? kClassInterval[c] : 0; }

// Tests run from range and recording through chance and silence to repeats, and the first that
// fails decides the answer. The cue table must exist, which the callers here check first. The
// chance is drawn afresh on each call, so asking twice can give two answers.
int AudioEvent_isAllowed(int cue)
{
  if (!validCue(cue))
    return CUE_UNRECORDED;
  if (variantCount(cue) == 0) {
    noteUnrecorded(cue);
    return CUE_UNRECORDED;
  }
  const AudioCueRule &rule = AudioCue_rule(cue);
  // The remainder runs from 0 to 99: a chance of 100 passes every draw, and a chance of 70 passes
  // 0 to 69.
  if (Audio_random() % 100 >= rule.chance)
    return CUE_SUPPRESSED;
  const uint32_t now = AUDIOCMN_now();
  // Priority 0 needs a full second without a spoken name or line. After a reset lastSpeech is 0,
  // so these cues also stay silent while the clock is below 60.
  if (rule.priority == 0 && (now - eng().lastNameTime < 60 || now - cs.lastSpeech < 60))
    return CUE_SUPPRESSED;
  const AudioCueRecord &r = eng().cueTable[cue];
  // Before the first play lastPlayed holds no real time, so the count has to be tested ahead of
  // the interval.
  if (r.playCount == 0)
    return CUE_ALLOWED;
  if (rule.repeatClass == 14)
    return CUE_SUPPRESSED;
  // The unsigned difference stays right when the clock wraps. A class 3 cue played at 1000 is
  // allowed again from 1900.
  return now - r.lastPlayed >= kClassInterval[rule.repeatClass] ? CUE_ALLOWED : CUE_SUPPRESSED;
}

int AudioEvent_play(int cue, PlayerObject *player)
{
  if (!eng().cueTable || !validCue(cue))
    return CUE_UNRECORDED;
  const int allowed = AudioEvent_isAllowed(cue);
  if (allowed != CUE_ALLOWED)
    return allowed;
  return speak(cue, player) ? CUE_ALLOWED : CUE_REFUSED;
}

// While the hold is on the cue is stored unfiltered; chance, silence and repeats are judged when
// it is flushed.
void AudioEvent_raise(int cue, PlayerObject *player)
{
  if (trainingBars(cue))
    return;
  if (cs.holdActive && !cs.holdReleased) {
    AudioEvent_hold(cue, player);
    return;
  }
  AudioEvent_play(cue, player);
}

// Skips the hold and the chance, silence and repeat tests. AudioEvent_playQueued depends on that,
// because its candidates passed those tests when they were enqueued.
void AudioEvent_playDirect(int cue, PlayerObject *player)
{
  if (!eng().cueTable || !validCue(cue) || trainingBars(cue))
    return;
  if (variantCount(cue) == 0) {
    noteUnrecorded(cue);
    return;
  }
  speak(cue, player);
}

// Returns 1 for a cue without a recording, the same as for an accepted line; 0 means no table, a
// bad cue or a refusal by the hook. Unlike speak, it leaves the last cue and the crowd timing as
// they are.
int AudioEvent_playLinked(int cue)
{
  if (!eng().cueTable || !validCue(cue))
    return 0;
  if (variantCount(cue) == 0) {
    noteUnrecorded(cue);
    return 1;
  }
  AudioCueRecord &r = eng().cueTable[cue];
  const int variant = AUDIOCMN_nextVariant(cue);
  const int ok = Audio_hooks().playSpeechLinked(uint32_t(cue), uint32_t(variant), AudioCue_rule(cue).priority);
  const uint32_t now = AUDIOCMN_now();
  r.playCount++;
  r.lastPlayed = now;
  cs.lastSpeech = now;
  return ok ? 1 : 0;
}

void AudioEvent_clearQueue()
{
  if (eng().candidates)
    for (int i = 0; i < AUDIO_CANDIDATES; i++)
      eng().candidates[i] = AudioCueCandidate{};
  if (eng().candidateOrder)
    for (int i = 0; i < AUDIO_CANDIDATES; i++)
      eng().candidateOrder[i] = 0;
  cs.candidateCount = 0;
}

// Candidates stay in arrival order while candidateOrder lists their slots by rising play count.
// With counts 0 and 2 in slots 0 and 1, a new cue with count 1 takes slot 2 and the order becomes
// 0, 2, 1. When the list is full the cue is dropped.
void AudioEvent_enqueue(int cue, int followUp, PlayerObject *player)
{
  AudioEngineState &e = eng();
  if (!e.cueTable || !e.candidates || !e.candidateOrder || cs.candidateCount >= AUDIO_CANDIDATES)
    return;
  // This also rejects cues out of range, which protects the table index below.
  if (AudioEvent_isAllowed(cue) != CUE_ALLOWED)
    return;
  const int slot = cs.candidateCount;
  e.candidates[slot] = {uint16_t(cue), uint16_t(followUp), player};
  const uint16_t count = e.cueTable[cue].playCount;
  int at = slot;
  for (int i = 0; i < slot; i++)
    if (e.cueTable[e.candidates[e.candidateOrder[i]].cue].playCount > count) {
      at = i;
      break;
    }
  // Shifts from the top down so that no entry is overwritten before it has been moved.
  for (int i = slot; i > at; i--)
    e.candidateOrder[i] = e.candidateOrder[i - 1];
  e.candidateOrder[at] = uint8_t(slot);
  cs.candidateCount++;
}

// Leaves the list as it is, so callers clear it before offering the next set of cues.
void AudioEvent_playQueued()
{
  AudioEngineState &e = eng();
  if (cs.candidateCount == 0 || !e.cueTable)
    return;
  const uint16_t first = e.cueTable[e.candidates[e.candidateOrder[0]].cue].playCount;
  int k = 1;
  // Counts the ties at the front: play counts 0, 0, 1 give k = 2, and the draw is between the
  // first two.
  while (k < cs.candidateCount && e.cueTable[e.candidates[e.candidateOrder[k]].cue].playCount == first)
    k++;
  const AudioCueCandidate c = e.candidates[e.candidateOrder[Audio_random() % uint32_t(k)]];
  AudioEvent_playDirect(c.cue, c.player);
  // The follow-up goes through the hold and the filters, unlike the line it follows.
  if (c.followUp != CUE_NONE)
    AudioEvent_raise(c.followUp, nullptr);
}

int AudioEvent_candidateCount() { return cs.candidateCount; }
const std::vector<int> &AudioEvent_unrecordedCues() { return unrecorded; }

// There are two slots; a third cue is dropped without notice.
void AudioEvent_hold(int cue, PlayerObject *player)
{
  for (HoldSlot &h : cs.held)
    if (h.cue == -1) {
      h = {cue, player};
      return;
    }
}

void AudioEvent_flushHeld()
{
  // The mark must be set before the cues are raised again, or AudioEvent_raise would put them
  // straight back into the slots.
  cs.holdReleased = 1;
  const HoldSlot a = cs.held[0], b = cs.held[1];
  cs.held[0] = cs.held[1] = {-1, nullptr};
  if (a.cue != -1)
    AudioEvent_raise(a.cue, a.player);
  if (b.cue != -1)
    AudioEvent_raise(b.cue, b.player);
}

// Does not touch the slots or the released mark, so cues already held wait for a flush, or are
// dropped by a period start or a reset.
void AudioEvent_setHold(int active) { cs.holdActive = active; }

// The variant positions are kept, so each cue goes on through the shuffled order from where it
// stood.
void AudioEvent_clearTable()
{
  if (!eng().cueTable)
    return;
  for (int c = 0; c < AUDIO_CUES; c++) {
    eng().cueTable[c].lastPlayed = 0;
    eng().cueTable[c].playCount = 0;
  }
}

void AudioEvent_reset()
{
  cs.lastCue = -1;
  cs.lastSpeech = 0;
  cs.holdActive = 0;
  cs.holdReleased = 0;
  cs.held[0] = cs.held[1] = {-1, nullptr};
  cs.scoreRemarkTime = 0;
  cs.candidateCount = 0;
  AudioEvent_clearTable();
}

// Play counts survive, so a class 14 cue spoken in one period stays spent in the next.
void AudioEvent_periodStart()
{
  cs.holdActive = 0;
  cs.holdReleased = 0;
  cs.held[0] = cs.held[1] = {-1, nullptr};
}

uint8_t AUDIOCMN_maxVariants()
{
  int most = 0;
  for (int c = 0; c < AUDIO_CUES; c++) {
    const int n = variantCount(c);
    if (n > most)
      most = n;
  }
  return uint8_t(most);
}

// Builds one order shared by all cues, then gives each cue its own random starting point in it.
// Swapping entries keeps the order a permutation of 0 to n - 1, which AUDIOCMN_nextVariant needs.
void AUDIOCMN_shuffle()
{
  AudioEngineState &e = eng();
  const uint32_t n = e.maxVariants;
  if (!e.variantOrder || !e.cueTable || n == 0)
    return;
  for (uint32_t i = 0; i < n; i++)
    e.variantOrder[i] = uint8_t(i);
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t j = Audio_random() % n;
    const uint8_t t = e.variantOrder[i];
    e.variantOrder[i] = e.variantOrder[j];
    e.variantOrder[j] = t;
  }
  for (int c = 0; c < AUDIO_CUES; c++)
    e.cueTable[c].variantPosition = uint8_t(Audio_random() % n);
}

// Walks the shared order from the cue's own position and skips numbers the cue does not have. With
// order 2, 0, 1 and a cue of two variants starting at position 0, it skips 2 and returns 0, then
// returns 1, then wraps, skips 2 and returns 0 again.
int AUDIOCMN_nextVariant(int cue)
{
  AudioEngineState &e = eng();
  const int n = e.maxVariants;
  if (!e.variantOrder || !e.cueTable || n == 0 || !validCue(cue))
    return 0;
  const int v = variantCount(cue);
  if (v == 0)
    return 0;
  AudioCueRecord &r = e.cueTable[cue];
  int value = n;
  // Ends because 0 is in the order and is below any nonzero variant count.
  while (value >= v) {
    if (r.variantPosition >= n)
      r.variantPosition = 0;
    value = e.variantOrder[r.variantPosition];
    r.variantPosition++;
  }
  return value;
}

void Commentary_setCrowdTiming()
{
  const int low = AudioParams_u8(158), high = AudioParams_u8(159);
  int level = Crowd_level() >> 16;
  if (level < low)
    level = low;
  if (level > high)
    level = high;
  // Rises from 30 with the crowd level. With limits 20 and 120, level 70 gives 30 + 50 * 25 / 100
  // = 42, and level 120 gives 55. Equal limits would divide by zero, so they give a plain 30.
  int duck = high > low ? 30 + (level - low) * (2500 / (high - low)) / 100 : 30;
  int boost = 0;
  const Point3 &b = Ball_record()->position;
  const PitchGeometry &g = *Pitch_geometry();
  // A ball near either goal line and close to the middle replaces the crowd-based figures; the
  // phases tested below override both.
  if (std::abs(b.z) > g.halfLength - 864 && std::abs(b.x) < 1056) {
    duck = 50;
    boost = 10;
  }
  const int phase = Match_playState()->phase;
  if (phase == 14) {
    duck = 40;
    boost = 5;
  } else if (phase >= 15 && phase <= 18) {
    duck = 50;
    boost = 10;
  }
  // With goalPendingSide at anything but 2, fixed figures go out and the ones worked out above are
  // not used.
  if (eng().goalPendingSide != 2)
    Audio_fxHooks().speechTiming(15, 55, 30, 90);
  else
    Audio_fxHooks().speechTiming(90, uint32_t(duck), uint32_t(boost), 90);
}

int AudioEvent_lastCue() { return cs.lastCue; }
uint32_t AudioEvent_lastSpeechTime() { return cs.lastSpeech; }
uint32_t *AudioEvent_scoreRemarkTime() { return &cs.scoreRemarkTime; }
