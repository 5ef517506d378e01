// Resource lists: fixed tables of named data files in a few folders (or
// inside an archive another entry loads), loaded and freed by group and
// fetched by index. The program's one list is the match resource list.
#pragma once
#include <cstdint>

enum { RESLIST_NAMEMAX = 32, RESLIST_FOLDERMAX = 64 };
enum { RESLIST_FILE = 0, RESLIST_MEMBER = 1 };

struct ResFileEntry {
  char name[RESLIST_NAMEMAX];
  int16_t kind;
  int16_t folder;
  int32_t heapflags;
  int32_t group;
  void *loaded;
  int32_t size; // beside the record: the loaded data's size
};

struct ResFileList {
  int32_t count;
  ResFileEntry *entries;
  int32_t foldercount;
  char (*folders)[RESLIST_FOLDERMAX];
};

enum { RESLIST_MATCH_ENTRIES = 76, RESLIST_MATCH_FOLDERS = 11 };
// The match resource list as it starts (names and folders before renames).
extern const ResFileEntry RESLISTmatchEntries[RESLIST_MATCH_ENTRIES];
extern const char RESLISTmatchFolders[RESLIST_MATCH_FOLDERS][RESLIST_FOLDERMAX];
// Which match entries the builder writes with a check trailer: such a file
// without its trailer (cut short, or grown by bytes after it) is refused as
// damaged instead of being taken as a file without one.
extern const bool RESLISTmatchTrailers[RESLIST_MATCH_ENTRIES];
// 1 when the current list is the match list and its entry carries a trailer.
int RESLISTentryHasTrailer(int entry);

void RESLISTinstall(ResFileList *list);
void RESLISTinstallMatchFiles();
// After RESLISTinstallMatchFiles: 1 when every file the match loads (groups
// 0..2) is in the data tree, else 0 with the first missing one's name.
int RESLISTmatchFilesPresent(char *missing, int size);
// Tests: the next install of the match list starts from the built names.
void RESLISTresetMatchFiles();
ResFileList *RESLISTcurrent();
void RESLISTreleaseAll();
// 0 (reported, the old text kept) when the text is too long or, for a name,
// not a bare file name; a folder may not be absolute or climb with "..".
int RESLISTsetDirectory(int folder, const char *text);
int RESLISTsetName(int entry, const char *text);
void *RESLISTload(int entry);
void *RESLISTloadAgain(int entry);
void *RESLISTloadEntry(int entry);
void *RESLISTloadFile(const char *path, int heapflags, int32_t *size = nullptr);
void RESLISTrelease(int entry);
void RESLISTloadGroup(int group);
void RESLISTreleaseGroup(int group);
void *RESLISTget(int entry);
void *RESLISTgetForced(int entry);
void *RESLISTfind(int entry);
ResFileEntry *RESLISTgetEntry(int entry);
const char *RESLISTgetDirectory(int folder);
