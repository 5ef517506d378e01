// The match audio engine's two replaceable hook tables: speech and names
// (AudioHookTable) and effects, crowd and chants (AudioFxHookTable). Every
// slot starts with a silent default, so the engine runs with no audio at
// all; the game audio installs its own functions before a match and puts
// the defaults back after it. The installers decide by game mode which slots
// may be replaced: in training and in a shoot-out match most commentary
// stays silent. All arguments are 32-bit words.
#pragma once
#include <cstdint>

struct AudioHookTable {
  int (*playName)(uint32_t nameNumber, uint32_t emphasis);
  int (*spare)();
  int (*getVariantCount)(uint32_t cue);
  int (*playSpeech)(int32_t nameNumber, int32_t team, uint32_t cue, uint32_t variant, uint32_t priority);
  int (*playSpeechLinked)(uint32_t cue, uint32_t variant, uint32_t priority);
  void (*onSequenceStep)();
  // Slots 6 and 7 take the team; the engine never calls them.
  int (*hasNameClip)(int32_t team);
  void (*playNameClip)(int32_t team);
};

struct AudioFxHookTable {
  void (*playSfx)(uint32_t sound, uint32_t volume);
  // mode 0 a positional effect (pan -60..60), 1 an ambient crowd sound
  // (pan -75..75).
  void (*playSfxEx)(uint32_t mode, uint32_t sound, int32_t pan, uint32_t volume);
  void (*crowdEvent)(uint32_t event, uint32_t volume);
  void (*crowdStart)(uint32_t level);
  void (*crowdSetLevel)(uint32_t level);
  // side 0 or 1 a team, 2 neutral; times in 1/60 s.
  void (*chantQueue)(uint32_t side, uint32_t fadeIn, uint32_t fadeOut, uint32_t hold, uint32_t level);
  void (*chantFadeOut)(uint32_t time);
  void (*speechTiming)(uint32_t attack, uint32_t duck, uint32_t boost, uint32_t release);
};

// The tables in force (the engine calls through them).
const AudioHookTable &Audio_hooks();
const AudioFxHookTable &Audio_fxHooks();

// Null arguments keep the silent default. The match kind decides which slots
// may be replaced (1 training, 3 a shoot-out match).
void Audio_installHooks(decltype(AudioHookTable::playName) playName, decltype(AudioHookTable::spare) spare,
                        decltype(AudioHookTable::getVariantCount) getVariantCount,
                        decltype(AudioHookTable::playSpeech) playSpeech,
                        decltype(AudioHookTable::playSpeechLinked) playSpeechLinked,
                        decltype(AudioHookTable::onSequenceStep) onSequenceStep,
                        decltype(AudioHookTable::hasNameClip) hasNameClip,
                        decltype(AudioHookTable::playNameClip) playNameClip);
void Audio_installFxHooks(decltype(AudioFxHookTable::playSfx) playSfx,
                          decltype(AudioFxHookTable::playSfxEx) playSfxEx,
                          decltype(AudioFxHookTable::crowdEvent) crowdEvent,
                          decltype(AudioFxHookTable::crowdStart) crowdStart,
                          decltype(AudioFxHookTable::crowdSetLevel) crowdSetLevel,
                          decltype(AudioFxHookTable::chantQueue) chantQueue,
                          decltype(AudioFxHookTable::chantFadeOut) chantFadeOut,
                          decltype(AudioFxHookTable::speechTiming) speechTiming);
// The training speech flag, read by Audio_installHooks: on, lines are spoken
// in training (never names).
void Audio_setTrainingSpeech(int flag);
// Both tables back to their defaults (the match is unloaded).
void Audio_installDefaultHooks();
