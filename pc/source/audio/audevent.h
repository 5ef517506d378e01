// The commentary cue path: every line of match commentary is a cue (0..1276)
// recorded in one or more variants. This module holds the fixed rule table
// (repeat class, priority, chance), each cue's play record, the repeat
// filter, the hold used while a cut-scene plays, the candidate list from
// which one cue is chosen (fewest plays first, ties at random), the shared
// shuffled variant order and the speech timing hints.
#pragma once
#include <cstdint>
#include <vector>

struct PlayerObject;

enum { CUE_NONE = 0x8000 };

struct AudioCueRule {
  uint8_t repeatClass;  // 0..13 an interval, 14 once a match
  uint8_t priority;     // 0 only into silence, 1 queued, 2 interrupts
  uint8_t chance;       // percent
};
const AudioCueRule &AudioCue_rule(int cue);
// The least time (1/60 s) before a cue of the class is played again.
uint32_t AudioCue_classInterval(int repeatClass);

enum { CUE_ALLOWED = 0, CUE_UNRECORDED = 1, CUE_REFUSED = 2, CUE_SUPPRESSED = 3 };

int AudioEvent_isAllowed(int cue);
void AudioEvent_raise(int cue, PlayerObject *player);
int AudioEvent_play(int cue, PlayerObject *player);
void AudioEvent_clearQueue();
void AudioEvent_enqueue(int cue, int followUp, PlayerObject *player);
void AudioEvent_playQueued();
void AudioEvent_playDirect(int cue, PlayerObject *player);
int AudioEvent_playLinked(int cue);
void AudioEvent_hold(int cue, PlayerObject *player);
void AudioEvent_flushHeld();
// The hold on (a period ended) or off (introduction lines, the abandonment
// line, a period start).
void AudioEvent_setHold(int active);
void AudioEvent_reset();
void AudioEvent_clearTable();
// The period start: hold off, released mark cleared, slots emptied.
void AudioEvent_periodStart();
int AudioEvent_candidateCount();
// The cues raised or offered since the match start that had no recording
// (tools: every cue the commentary raises should have words).
const std::vector<int> &AudioEvent_unrecordedCues();

uint8_t AUDIOCMN_maxVariants();
void AUDIOCMN_shuffle();
int AUDIOCMN_nextVariant(int cue);

void Commentary_setCrowdTiming();

// The speech state.
int AudioEvent_lastCue();
uint32_t AudioEvent_lastSpeechTime();
// The next score-remark time (the goal commentary's).
uint32_t *AudioEvent_scoreRemarkTime();
