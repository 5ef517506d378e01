// The highlight playlist: the saved highlight files the next match session
// shows one after another. The front end's highlight screens make one and
// set it current; it survives the change from front end to match, and the
// replay screen loads and plays each entry, then frees it and goes to the
// playlist's return screen.
#pragma once
#include <cstdint>

struct HighlightToPlay {
  int32_t isAuto;  // 1 an automatic highlight file, 0 a manual one
  int32_t slot;    // the file's number 0-99
};

struct HighlightPlaylist {
  int32_t capacity;
  int32_t count;
  int32_t next;
  HighlightToPlay *entries;
  uint8_t *loadedFile;    // the whole file of the entry being played, or null
  uint32_t returnScreen;  // four-character screen id, 0 none
  int32_t autoPlay;       // 0 or 1
};

HighlightPlaylist *BEHISCHED_createPlaylist(int capacity);
int BEHISCHED_freePlaylist(HighlightPlaylist *list);
void BEHISCHED_rewind(HighlightPlaylist *list);
int BEHISCHED_addHilight(HighlightPlaylist *list, int isAuto, int slot);
const HighlightToPlay *BEHISCHED_nextEntry(HighlightPlaylist *list);
// The clip inside the next entry's file (the file stays loaded until the
// next call or the playlist's end); null at the end or when the file cannot
// be loaded whole (a damaged one is skipped by the caller's next call).
const uint8_t *BEHISCHED_loadNextHilight(HighlightPlaylist *list);
// The clip's size within the loaded file.
int32_t BEHISCHED_loadedClipSize(const HighlightPlaylist *list);
uint8_t *BEHISCHED_getHilightFile(HighlightPlaylist *list);
void BEHISCHED_setReturnScreen(HighlightPlaylist *list, uint32_t screen);
uint32_t BEHISCHED_getReturnScreen(const HighlightPlaylist *list);
int BEHISCHED_countLeft(const HighlightPlaylist *list);
void BEHISCHED_setAutoPlay(HighlightPlaylist *list, int flag);
int BEHISCHED_getAutoPlay(const HighlightPlaylist *list);
int BEHISCHED_setCurrent(HighlightPlaylist *list);
HighlightPlaylist *BEHISCHED_getCurrent();
int BEHISCHED_freeCurrent();
