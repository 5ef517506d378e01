// The match's sound data and the game's sound effects. Before a match the
// two audio archives, the crowd data, an effects archive with its banks, the
// chants and the commentary are loaded into the audio heap, each on its own
// (a missing piece leaves its layer silent); the engine's hook slots are
// then filled only for what loaded. After the match all of it is undone in
// reverse. Effects play from three banks; the front end's effects from a
// bank of their own with a repeat guard.
#pragma once
#include <cstdint>

// The match set-up and shutdown (nothing while audio is off). The argument
// is the event subscription's result, unused.
int Audio_loadMatch(int subscribed);
void Audio_unloadMatch();
// Whether the match's sound data is loaded (the engine then gets the game's
// hooks).
int Audio_matchLoaded();
// Fills both hook tables with the game's functions for the data loaded.
void Audio_installGameHooks();

// The named entry of archive 0 ("audres.big") or 1 ("audtmp.big") and its
// size, or null.
void *Audio_archiveEntry(int archive, const char *name, int32_t *size = nullptr);

void Audio_playSfxEx(uint32_t mode, uint32_t sound, int32_t pan, uint32_t volume);
void Audio_playSfx(uint32_t sound, uint32_t volume);
int Audio_attachBank(void *bank, int32_t size, int *slot);

void Audio_loadFrontEndSfx();
void Audio_freeFrontEndSfx();
void Audio_playFrontEndSfx(int sound);
// Called with every front-end effect asked for, sounding or not (tests of
// the screens).
void Audio_setFrontEndSfxObserver(void (*fn)(int sound));

// State (tests).
int Audio_effectsLoaded();
int Audio_effectBank(int n);
const char *Audio_effectsArchiveName();
int Audio_frontEndBank();
// Front-end effects started past the repeat guard.
int Audio_frontEndStarts();
