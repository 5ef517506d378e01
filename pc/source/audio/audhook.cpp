// The audio hook tables; see the header.
#include "pc/source/audio/audhook.h"

#include "pc/source/match/matchsettings.h"

namespace {

// Holds the two tables of function pointers through which audio calls go out, and decides which
// entries are live for the current match kind. Both tables start filled with do-nothing functions,
// so an entry that was not installed can still be called. Each install method resets its table to
// these defaults and then lays the caller's functions over it, stopping early in modes that want
// less sound. The match kind and the training flag are read only during an install, so they must
// be set before it.
int defPlayName(uint32_t, uint32_t) { return 0; }
int defSpare() { return 0; }
int defVariantCount(uint32_t) { return 0; }
int defPlaySpeech(int32_t, int32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int defPlayLinked(uint32_t, uint32_t, uint32_t) { return 0; }
void defSequenceStep() {}
int defHasNameClip(int32_t) { return 0; }
void defPlayNameClip(int32_t) {}

void defPlaySfx(uint32_t, uint32_t) {}
void defPlaySfxEx(uint32_t, uint32_t, int32_t, uint32_t) {}
void defCrowdEvent(uint32_t, uint32_t) {}
void defCrowdStart(uint32_t) {}
void defCrowdSetLevel(uint32_t) {}
void defChantQueue(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void defChantFadeOut(uint32_t) {}
void defSpeechTiming(uint32_t, uint32_t, uint32_t, uint32_t) {}

// Filled by position, so the order must follow the fields of the table struct.
const AudioHookTable kDefaults = {defPlayName,   defSpare,         defVariantCount, defPlaySpeech,
                                  defPlayLinked, defSequenceStep, defHasNameClip,  defPlayNameClip};
const AudioFxHookTable kFxDefaults = {defPlaySfx,       defPlaySfxEx,  defCrowdEvent,   defCrowdStart,
                                      defCrowdSetLevel, defChantQueue, defChantFadeOut, defSpeechTiming};

AudioHookTable hooks = kDefaults;
AudioFxHookTable fxHooks = kFxDefaults;
int trainingSpeech = 0;

// A null function leaves the slot at its default, so a caller may pass null for a hook it lacks
// without putting a null pointer in the table.
template <typename F> void put(F *slot, F fn)
{
  if (fn)
    *slot = fn;
}

int gameMode() { return int(Match_settings()->matchKind); }

} // namespace

// Returns the live table by reference, so a kept reference sees later installs, but a copied
// function pointer does not.
const AudioHookTable &Audio_hooks() { return hooks; }
const AudioFxHookTable &Audio_fxHooks() { return fxHooks; }

void Audio_installHooks(decltype(AudioHookTable::playName) playName, decltype(AudioHookTable::spare) spare,
                        decltype(AudioHookTable::getVariantCount) getVariantCount,
                        decltype(AudioHookTable::playSpeech) playSpeech,
                        decltype(AudioHookTable::playSpeechLinked) playSpeechLinked,
                        decltype(AudioHookTable::onSequenceStep) onSequenceStep,
                        decltype(AudioHookTable::hasNameClip) hasNameClip,
                        decltype(AudioHookTable::playNameClip) playNameClip)
{
  // Starting from the defaults drops hooks of an earlier install: speech installed for a full
  // match goes silent when training is installed next.
  hooks = kDefaults;
  // The engine sizes its cue tables in every mode.
  put(&hooks.getVariantCount, getVariantCount);
  const int mode = gameMode();
  // Mode 3, and mode 1 without the training flag, keep only getVariantCount. With the flag set,
  // speech is installed but the name hooks and spare stay at their defaults.
  if ((mode == 1 && !trainingSpeech) || mode == 3)
    return;
  // Names are never spoken in training.
  if (!trainingSpeech) {
    put(&hooks.playName, playName);
    put(&hooks.spare, spare);
    put(&hooks.hasNameClip, hasNameClip);
    put(&hooks.playNameClip, playNameClip);
  }
  put(&hooks.playSpeech, playSpeech);
  put(&hooks.playSpeechLinked, playSpeechLinked);
  put(&hooks.onSequenceStep, onSequenceStep);
}

void Audio_installFxHooks(decltype(AudioFxHookTable::playSfx) playSfx,
                          decltype(AudioFxHookTable::playSfxEx) playSfxEx,
                          decltype(AudioFxHookTable::crowdEvent) crowdEvent,
                          decltype(AudioFxHookTable::crowdStart) crowdStart,
                          decltype(AudioFxHookTable::crowdSetLevel) crowdSetLevel,
                          decltype(AudioFxHookTable::chantQueue) chantQueue,
                          decltype(AudioFxHookTable::chantFadeOut) chantFadeOut,
                          decltype(AudioFxHookTable::speechTiming) speechTiming)
{
  fxHooks = kFxDefaults;
  put(&fxHooks.playSfx, playSfx);
  put(&fxHooks.playSfxEx, playSfxEx);
  put(&fxHooks.crowdStart, crowdStart);
  const int mode = gameMode();
  // In training the crowd keeps its start level.
  if (mode == 1)
    return;
  // Mode 3 gets these two and then stops, so speechTiming stays silent there along with the
  // chants.
  put(&fxHooks.crowdSetLevel, crowdSetLevel);
  put(&fxHooks.crowdEvent, crowdEvent);
  // A shoot-out match has no chants.
  if (mode == 3)
    return;
  put(&fxHooks.chantQueue, chantQueue);
  put(&fxHooks.chantFadeOut, chantFadeOut);
  put(&fxHooks.speechTiming, speechTiming);
}

// Changes no table by itself; the next Audio_installHooks applies it.
void Audio_setTrainingSpeech(int flag) { trainingSpeech = flag; }

void Audio_installDefaultHooks()
{
  hooks = kDefaults;
  fxHooks = kFxDefaults;
}
