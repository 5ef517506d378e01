// The match audio engine (AUDIOCMN): turns what happens in a match into
// commentary cues, crowd levels and effect sounds. It owns no output: what
// it wants heard goes out through the hook tables (audhook.h), and what it
// needs from the host (memory blocks, its tuning file) comes in through four
// host hooks. Its tick runs last in every simulation step; its handlers are
// subscribers of the match event bus. Main thread only.
//
// Engine times are the match clock's running time: 1/60 s units, 2 a game
// tick, from 0 at the match (re)start; intervals are unsigned differences.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlayerObject;

enum {
  AUDIO_CUES = 1277,
  AUDIO_TIMERS = 10,
  AUDIO_CANDIDATES = 20,
  AUDIO_PARAMS_SIZE = 440,
  AUDIO_SFX = 53,
};

// The host hooks, slots 0..3.
struct AudioHostHookTable {
  void *(*free)(void *block);  // the caller's pointer's new value (null)
  int (*alloc)(const char *tag, void **block, uint32_t size);
  // Loads the named file into a buffer of AUDIO_PARAMS_SIZE bytes; nonzero
  // when loaded.
  int (*load)(const char *name, void *buffer);
  const char *(*version)();
};
void Audio_installHostHooks(decltype(AudioHostHookTable::free) freeFn, decltype(AudioHostHookTable::alloc) alloc,
                            decltype(AudioHostHookTable::load) load, decltype(AudioHostHookTable::version) version);
const AudioHostHookTable &Audio_hostHooks();

// An engine timer: one-shot in every use. The callback gets its own record,
// so a timer can carry its own argument (a delayed effect's number).
struct AudioTimer;
using AudioTimerFn = int (*)(AudioTimer *timer);
struct AudioTimer {
  AudioTimer *next, *previous;
  uint32_t start, delay;
  AudioTimerFn callback;
  int32_t argument;
};

struct AudioCueRecord {
  uint32_t lastPlayed;
  uint16_t playCount;
  uint8_t spare[2];
  uint8_t variantPosition;
  uint8_t spare2[3];
};
static_assert(sizeof(AudioCueRecord) == 12);

struct AudioCueCandidate {
  uint16_t cue;
  uint16_t followUp;  // 0x8000: none
  PlayerObject *player;
};

// Per-side tallies: 0 substitutions, 1 substitutions not yet commented on,
// 2 saves and blocks, 3 sent off, 4 straight dismissals, 5 penalties
// conceded, 6 players on the pitch at the first kick-off.
struct AudioTeamTally {
  int32_t count[7];
};

// The engine's blocks and the state its Parts share.
struct AudioEngineState {
  // Blocks from the host's alloc hook (null when missing).
  uint32_t *sfxTable;     // "sfx tbl": running time each effect last sounded
  uint32_t *crowdTable;   // "crowd tbl": present = crowd events enabled
  AudioTimer *timers;     // "timer list"
  AudioTimer **freeList;  // "free list": slot 0 a null sentinel
  AudioCueRecord *cueTable;         // "event tbl"
  AudioCueCandidate *candidates;    // "event list"
  uint8_t *candidateOrder;          // "event ndx"
  uint8_t *variantOrder;            // "sample tbl"
  uint8_t maxVariants;
  AudioTimer **freeTop;  // the next free slot of the free stack
  AudioTimer *active;    // head: the most recently armed
  AudioTeamTally tally[2];
  int32_t ballHeightTracker;  // the greatest ball height since the last bounce sound
  int32_t goalPendingSide;    // the side that has just scored, until the kick-off; 2 none
  int32_t lastScoringSide;    // 2 none
  int32_t shotMissCloseness;
  int32_t playSituation;
  uint32_t lastNameTime;      // the last player-name call
  uint32_t cornerAwardedTime;
  // The tackler who last won or knocked the ball away from a goalkeeper.
  PlayerObject *keeperTackler;
};
AudioEngineState *AUDIOCMN_state();

// The tuning block (AUDIO_PARAMS_SIZE bytes, little-endian), loaded over the
// defaults at start-up.
uint8_t *AudioParams_block();
uint16_t AudioParams_u16(int offset);
int16_t AudioParams_i16(int offset);
uint8_t AudioParams_u8(int offset);
int32_t AudioParams_i32(int offset);
// A value drawn from the {minimum, maximum} pair at offset.
int32_t AudioParams_draw(int offset);
// Restores the built-in defaults (tests).
void AudioParams_reset();

// The engine's random numbers: the library's general generator, never the
// match's own.
uint32_t Audio_random();

const char *AUDIOCMN_version();
// The running time (1/60 s) now.
uint32_t AUDIOCMN_now();
// The data file name printed at start-up ("audsfx.w").
const char *AUDIOCMN_dataFileName();

void AUDIOCMN_init();
void AUDIOCMN_start();
void AUDIOCMN_free();
void AUDIOCMN_registerEvents();
void AUDIOCMN_tick();
void AUDIOCMN_onPeriodStart();
void AUDIOCMN_onEvent(int code, const void *payload);
void AUDIOCMN_onMatchEvent(int code, const void *payload);
void Audio_onGoalContact(int code, const void *payload);

AudioTimer *AudioTimer_add(AudioTimerFn callback, uint32_t delay);
void AudioTimer_run();
void AudioTimer_release(AudioTimer *timer);
void AudioTimer_reset();
// Armed timers now (tests).
int AudioTimer_activeCount();
// Timers refused for want of a free record since the program began.
int32_t AudioTimer_refused();

// The scaled match time: seconds of this period scaled to 0..2700 for a
// half (0..900 for an extra-time period); 0 when the period has no length.
int32_t AUDIOCMN_scaledTime();
