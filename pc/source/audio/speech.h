// Commentary speech: the recorded lines (1,277 cues, each with its
// variants), the team names and the player names, stream clips in three
// files below data\audio\spceng, played on one 5-item player of the sound
// request manager. A line is queued only when idle (mode 0), behind what is
// queued (1) or interrupting (2); while a line is spoken in a match the
// crowd, chants and effects are ducked.
#pragma once
#include <cstdint>

enum { SPEECH_CUES = 1277, SPEECH_LINK_CUE = 1136 };

void Speech_load();
void Speech_unload();
void Speech_loadNameOffsets();
void Speech_reloadNames();
int Speech_getVariantCount(uint32_t cue);
int Speech_play(int32_t nameId, int32_t team, uint32_t cue, uint32_t variant, uint32_t mode);
int Speech_playLinked(uint32_t cue, uint32_t variant, uint32_t mode);
int Speech_playName(uint32_t nameId, uint32_t column);
int Speech_hasNameClip(int32_t team);
void Speech_playNameClip(int32_t team);
// Times in 1/60 s.
void Speech_setTiming(uint32_t attack, uint32_t duck, uint32_t boost, uint32_t release);
void Speech_applyVolume();
void Speech_stop();
int Speech_isBusy();
int Speech_isLoaded();
int Speech_hasQueued();
void Speech_setIdle();
void Speech_update();
// The speech set's language code (byte 16 of the index; 0 when not loaded).
int32_t Speech_languageCode();
// Whether the duck follows the commentator (in a match; the front end's
// lines leave the crowd alone).
void Speech_setMatchMode(int on);
// A line's variant counts in front-end calls are 16 bits wide, a match's 8.
void Speech_setFrontEndVariants(int on);

// Checks an index of size bytes: nonzero when it can be used (a reason when
// refused).
int Speech_checkIndex(const uint8_t *index, int32_t size, const char **reason);
// Checks an offset table ("teams.off" / "players.off") needing at least
// minStride words an entry.
int Speech_checkOffsets(const uint8_t *table, int32_t size, int minStride, const char **reason);

// State (tests).
int Speech_state();
int32_t Speech_teamClip(int team, int column);
int Speech_nameCount();
int Speech_volume();
uint32_t Speech_attackTicks();
uint32_t Speech_releaseTicks();
