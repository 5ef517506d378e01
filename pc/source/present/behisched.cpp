// The highlight playlist: a list of highlight files to play, the file of the
// entry being played, where to go afterwards.
#include "pc/source/present/behisched.h"

#include "mosk/cmn/mem.h"
#include "pc/source/present/hilitefile.h"

#include <cstring>

namespace {

// Keeps a list of highlight entries with a cursor, and holds at most one loaded highlight file for
// it. Entries are appended at count and taken at next; loading the next one moves the cursor,
// frees the file held before and reads the new one. A list owns its entries and that file, while
// current only points at one list, so freeing that list also has to clear the pointer.
HighlightPlaylist *current = nullptr;

void freeLoaded(HighlightPlaylist *list)
{
  if (list->loadedFile)
    MEM_free(list->loadedFile);
  list->loadedFile = nullptr;
}

} // namespace

HighlightPlaylist *BEHISCHED_createPlaylist(int capacity)
{
  // A capacity of 0 or less gives a list with null entries, which BEHISCHED_addHilight refuses to
  // fill because count 0 is not below capacity 0.
  if (capacity < 0)
    capacity = 0;
  auto *list = static_cast<HighlightPlaylist *>(MEM_alloc("BEHISCHED_PLAYLIST_DEF", sizeof(HighlightPlaylist), MEM_FROMTOP));
  if (!list)
    return nullptr;
  std::memset(list, 0, sizeof *list);
  list->capacity = capacity;
  if (capacity > 0) {
    list->entries = static_cast<HighlightToPlay *>(
        MEM_alloc("BEHISCHED_TOPLAY_DEF", int32_t(sizeof(HighlightToPlay)) * capacity, MEM_FROMTOP));
    if (!list->entries) {
      MEM_free(list);
      return nullptr;
    }
    std::memset(list->entries, 0, sizeof(HighlightToPlay) * size_t(capacity));
  }
  return list;
}

int BEHISCHED_freePlaylist(HighlightPlaylist *list)
{
  if (!list)
    return 0;
  freeLoaded(list);
  if (list->entries)
    MEM_free(list->entries);
  if (current == list)
    current = nullptr;
  MEM_free(list);
  return 1;
}

void BEHISCHED_rewind(HighlightPlaylist *list)
{
  if (list)
    list->next = 0;
}

int BEHISCHED_addHilight(HighlightPlaylist *list, int isAuto, int slot)
{
  if (!list || list->count >= list->capacity)
    return 0;
  list->entries[list->count++] = HighlightToPlay{isAuto ? 1 : 0, slot};
  return 1;
}

const HighlightToPlay *BEHISCHED_nextEntry(HighlightPlaylist *list)
{
  if (!list || list->next >= list->count)
    return nullptr;
  return &list->entries[list->next++];
}

const uint8_t *BEHISCHED_loadNextHilight(HighlightPlaylist *list)
{
  // The cursor moves before the load, so an entry whose file fails to load is used up and a
  // repeated call goes on to the one after it.
  const HighlightToPlay *e = BEHISCHED_nextEntry(list);
  if (!e)
    return nullptr;
  // A clip pointer from an earlier call is dead from here on. At the end of the list the return
  // above comes first, so the last file stays loaded.
  freeLoaded(list);
  const HighlightRead r = Highlight_loadFile(e->slot, nullptr, 0, e->isAuto);
  if (!r.block)
    return nullptr;
  list->loadedFile = r.block;
  return Highlight_fileClip(r.block);
}

int32_t BEHISCHED_loadedClipSize(const HighlightPlaylist *list)
{
  if (!list || !list->loadedFile)
    return 0;
  int32_t size = 0;
  std::memcpy(&size, list->loadedFile + HLT_SLOT_OFFSET + 8, 4);
  return size;
}

uint8_t *BEHISCHED_getHilightFile(HighlightPlaylist *list) { return list ? list->loadedFile : nullptr; }
void BEHISCHED_setReturnScreen(HighlightPlaylist *list, uint32_t screen)
{
  if (list)
    list->returnScreen = screen;
}
uint32_t BEHISCHED_getReturnScreen(const HighlightPlaylist *list) { return list ? list->returnScreen : 0; }
int BEHISCHED_countLeft(const HighlightPlaylist *list) { return list ? list->count - list->next : 0; }
void BEHISCHED_setAutoPlay(HighlightPlaylist *list, int flag)
{
  if (list)
    list->autoPlay = flag ? 1 : 0;
}
int BEHISCHED_getAutoPlay(const HighlightPlaylist *list) { return list ? list->autoPlay : 0; }

int BEHISCHED_setCurrent(HighlightPlaylist *list)
{
  // The list set before is not freed here; its maker still needs its own pointer to free it.
  current = list;
  return 1;
}
HighlightPlaylist *BEHISCHED_getCurrent() { return current; }

int BEHISCHED_freeCurrent()
{
  if (!current)
    return 0;
  BEHISCHED_freePlaylist(current);
  current = nullptr;
  return 1;
}
