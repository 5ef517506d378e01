/*
 * Holds one current table of data files and serves its entries by index: a load builds a path from
 * the entry's folder slot and name, keeps the block in the entry, and later lookups return that
 * block. The match list works on writable copies of the constant tables, so renames change the
 * copies and not the built names. Installing a list has to come before loads, renames and lookups,
 * since they all go through the current list and give null or 0 without one. An entry is either a
 * file of its own or a member found by name inside the archive that another entry has loaded.
 */
#include "pc/source/shell/reslist.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/system.h"

#include <cstdio>
#include <cstring>

// Group 0: the match data tables; group 1: kept for the whole match;
// group 2: models and textures the renderer turns into its own objects.
const ResFileEntry RESLISTmatchEntries[RESLIST_MATCH_ENTRIES] = {
    {"zones.big", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"moai.viv", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"aiseqs.tbi", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"aiscript.viv", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"camera.dat", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"camrep.dat", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"stplay.dti", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"formdata.kpr", RESLIST_FILE, 1, 0x0, 0, nullptr, 0},
    {"lball.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"hball.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"90ball.fsh", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"ball.tpl", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"flag.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"net.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"netcube.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"netshadow.fsh", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"netshadow.tpl", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"pcgoalf.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"pcgoall.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"pcgoalr.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"spot.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"indic.fsh", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"indic.tpl", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"bottle.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"adbd0.t3d", RESLIST_FILE, 10, 0x10, 2, nullptr, 0},
    {"adbd.fsh", RESLIST_FILE, 10, 0x10, 2, nullptr, 0},
    {"adbd.tpl", RESLIST_FILE, 10, 0x10, 2, nullptr, 0},
    {"arrow.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"shadow.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"arrow.fsh", RESLIST_FILE, 3, 0x10, 1, nullptr, 0},
    {"arrow.tpl", RESLIST_FILE, 3, 0x10, 1, nullptr, 0},
    {"pitchline.fsh", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"pitchline.tpl", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"misc16.fsh", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"misc16.tpl", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"flag.txb", RESLIST_FILE, 3, 0x0, 1, nullptr, 0},
    {"pmploxen.fsh", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"pmploxen.tpl", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"lines.t3d", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
    {"crwd.fsh", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"crwd.tpl", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"cwp0.fsh", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"aurora16.ffn", RESLIST_FILE, 2, 0x10, 2, nullptr, 0},
    {"verdana12bi.ffn", RESLIST_FILE, 2, 0x10, 2, nullptr, 0},
    {"verdana10bi.ffn", RESLIST_FILE, 2, 0x10, 2, nullptr, 0},
    {"gen1_d.t3d", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"gen1_f.fsh", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"gen1_f.tpl", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"sl00.t3d", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"sl00.fsh", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"sl00.tpl", RESLIST_FILE, 4, 0x10, 2, nullptr, 0},
    {"plyr_sl.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"plyr_l.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"plyr_m.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"plyr_h.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"plyr_sh.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"lshadow.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"mshadow.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"hshadow.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"trfygen1.t3d", RESLIST_FILE, 5, 0x10, 2, nullptr, 0},
    {"layout.tpl", RESLIST_FILE, 7, 0x10, 2, nullptr, 0},
    {"kh99.fsh", RESLIST_FILE, 7, 0x0, 1, nullptr, 0},
    {"kg12.fsh", RESLIST_FILE, 7, 0x0, 1, nullptr, 0},
    {"kh99.fsh", RESLIST_FILE, 7, 0x0, 1, nullptr, 0},
    {"kh99.fsh", RESLIST_FILE, 7, 0x0, 1, nullptr, 0},
    {"kh99.fsh", RESLIST_FILE, 7, 0x0, 1, nullptr, 0},
    {"cmd0.fsh", RESLIST_FILE, 8, 0x0, 1, nullptr, 0},
    {"skp0.fsh", RESLIST_FILE, 8, 0x0, 1, nullptr, 0},
    {"fam0.fsh", RESLIST_FILE, 9, 0x0, 1, nullptr, 0},
    {"shn0.fsh", RESLIST_FILE, 8, 0x0, 1, nullptr, 0},
    {"sht0.fsh", RESLIST_FILE, 8, 0x0, 1, nullptr, 0},
    {"sln0.fsh", RESLIST_FILE, 8, 0x0, 1, nullptr, 0},
    {"slt0.fsh", RESLIST_FILE, 8, 0x0, 1, nullptr, 0},
    {"trfygen1.fsh", RESLIST_FILE, 6, 0x10, 2, nullptr, 0},
    {"trfygen1.tpl", RESLIST_FILE, 6, 0x10, 2, nullptr, 0},
    {"rparms.txt", RESLIST_FILE, 3, 0x10, 2, nullptr, 0},
};

// Every built match file carries a trailer but the zone archive (0), the AI
// script archive (3), the formation data (7) and the three fonts (42-44).
const bool RESLISTmatchTrailers[RESLIST_MATCH_ENTRIES] = {
    false, true, true, false, true, true, true, false, true, true,
    true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true,
    true, true, false, false, false, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true,
};

// An entry's folder field indexes this table. Slots 5 to 9 start with the same text but are
// separate rows, so RESLISTsetDirectory can redirect one of them without moving the files of the
// other four.
const char RESLISTmatchFolders[RESLIST_MATCH_FOLDERS][RESLIST_FOLDERMAX] = {
    "data\\cmn\\fe",    "data\\cmn\\be",    "data\\cmn\\be\\ZKFont", "data\\enviro",
    "data\\enviro\\gen1", "data\\be\\player", "data\\be\\player",      "data\\be\\player",
    "data\\be\\player", "data\\be\\player", "data\\be\\adboards\\hi",
};

namespace {

// The list points into the arrays beside it in the same object, so this state must stay in place:
// a copy's list would still point at the first object's arrays.
struct ResState {
  ResFileList *current = nullptr;
  // Nonzero once the working copies below have been filled from the constant tables.
  int matchready = 0;
  ResFileEntry matchentries[RESLIST_MATCH_ENTRIES];
  char matchfolders[RESLIST_MATCH_FOLDERS][RESLIST_FOLDERMAX];
  ResFileList matchlist{RESLIST_MATCH_ENTRIES, matchentries, RESLIST_MATCH_FOLDERS, matchfolders};
};
ResState rl;

// The one bounds check that the index-taking calls share: a missing list, a negative index or one
// at or past the count gives null.
ResFileEntry *entry_of(int index)
{
  ResFileList *l = rl.current;
  return l && index >= 0 && index < l->count ? &l->entries[index] : nullptr;
}

bool safe_folder(const char *text)
{
  // Refuses a leading separator and a drive prefix such as "c:data". text[0] is tested before
  // text[1] so that an empty string is not read past its terminator; an empty string is accepted.
  if (!text || text[0] == '/' || text[0] == '\\' || (text[0] && text[1] == ':'))
    return false;
  // No ".." component.
  for (const char *p = text; *p;) {
    const char *e = p;
    while (*e && *e != '\\' && *e != '/')
      e++;
    // Only a component of exactly two dots is refused: "data\\..\\x" fails at its second
    // component, while "a..b" passes because its length is 4.
    if (e - p == 2 && p[0] == '.' && p[1] == '.')
      return false;
    // Steps over the separator, but stays on the terminator at the end of the text, where the loop
    // then stops.
    p = *e ? e + 1 : e;
  }
  return true;
}

} // namespace

void RESLISTinstall(ResFileList *list)
{
  rl.current = list;
  if (list)
    for (int i = 0; i < list->count; i++) {
      // The pointers are forgotten here, not freed, so blocks loaded through this list must be
      // released before it is installed again.
      list->entries[i].loaded = nullptr;
      list->entries[i].size = 0;
    }
}

void RESLISTinstallMatchFiles()
{
  // The names and folders start as built; later renames stay across installs.
  if (!rl.matchready) {
    std::memcpy(rl.matchentries, RESLISTmatchEntries, sizeof rl.matchentries);
    std::memcpy(rl.matchfolders, RESLISTmatchFolders, sizeof rl.matchfolders);
    rl.matchready = 1;
  }
  RESLISTinstall(&rl.matchlist);
}

void RESLISTresetMatchFiles() { rl.matchready = 0; }

ResFileList *RESLISTcurrent() { return rl.current; }

void RESLISTreleaseAll()
{
  if (rl.current)
    for (int i = 0; i < rl.current->count; i++)
      if (rl.current->entries[i].loaded)
        RESLISTrelease(i);
  // With the list detached, lookups give null until the next install. The match list's renamed
  // entries and folders stay in its working copies.
  rl.current = nullptr;
}

int RESLISTsetDirectory(int folder, const char *text)
{
  ResFileList *l = rl.current;
  if (!l || folder < 0 || folder >= l->foldercount || !text)
    return 0;
  // The terminator needs a place too: 63 characters fit in a folder slot, 64 are refused.
  if (std::strlen(text) >= RESLIST_FOLDERMAX || !safe_folder(text)) {
    SYS_errorhook("RESLISTsetDirectory - BAD FOLDER %.64s\n", text);
    return 0;
  }
  std::memcpy(l->folders[folder], text, std::strlen(text) + 1);
  return 1;
}

int RESLISTsetName(int entry, const char *text)
{
  ResFileEntry *e = entry_of(entry);
  if (!e || !text)
    return 0;
  if (std::strlen(text) >= RESLIST_NAMEMAX || !HIFILEisBareName(text)) {
    SYS_errorhook("RESLISTsetName - BAD NAME %.64s\n", text);
    return 0;
  }
  // Only the name changes. A block already loaded stays in the entry and is still what RESLISTfind
  // returns until the entry is loaded again.
  std::memcpy(e->name, text, std::strlen(text) + 1);
  return 1;
}

void *RESLISTload(int entry) { return RESLISTloadEntry(entry); }
// Runs the same load as RESLISTload, so it replaces a block still held and pointers fetched
// earlier for that entry go stale.
void *RESLISTloadAgain(int entry) { return RESLISTloadEntry(entry); }

void *RESLISTloadEntry(int entry)
{
  ResFileEntry *e = entry_of(entry);
  if (!e)
    return nullptr;
  // A member lives inside the archive its holder loads: nothing to read.
  if (e->kind != RESLIST_FILE)
    return RESLISTfind(entry);
  // A block still held is freed, not lost.
  if (e->loaded)
    RESLISTrelease(entry);
  // The old block is already gone at this point, so a bad folder index or an overlong path leaves
  // the entry empty.
  if (e->folder < 0 || e->folder >= rl.current->foldercount)
    return nullptr;
  const char *folder = rl.current->folders[e->folder];
  char path[SYS_PATHMAX];
  int n = std::snprintf(path, sizeof path, "%s\\%s", folder, e->name);
  // snprintf returns the full length it needed, so a value at or above the buffer size means the
  // path was cut and must not be opened. Entry 0 gives "data\\cmn\\be\\zones.big", from folder
  // slot 1.
  if (n < 0 || size_t(n) >= sizeof path) {
    SYS_errorhook("RESLISTloadEntry - PATH TOO LONG %.64s\n", e->name);
    return nullptr;
  }
  e->loaded = SYSloadFile(path, nullptr, 0, e->heapflags, 1, 1, &e->size, RESLISTentryHasTrailer(entry));
  return e->loaded;
}

int RESLISTentryHasTrailer(int entry)
{
  // The trailer table runs parallel to the match entries, so its index means nothing for another
  // list, which gets 0 for each entry.
  return rl.current == &rl.matchlist && entry >= 0 && entry < RESLIST_MATCH_ENTRIES && RESLISTmatchTrailers[entry];
}

void *RESLISTloadFile(const char *path, int heapflags, int32_t *size)
{
  // No entry records this block, so RESLISTrelease and RESLISTreleaseAll do not free it; it stays
  // with the caller.
  return SYSloadFile(path, nullptr, 0, heapflags, 1, 1, size);
}

void RESLISTrelease(int entry)
{
  ResFileEntry *e = entry_of(entry);
  if (!e)
    return;
  if (e->loaded)
    MEM_free(e->loaded);
  // Cleared after the free so that a second release does nothing and lookups give null.
  e->loaded = nullptr;
  e->size = 0;
}

void RESLISTloadGroup(int group)
{
  if (rl.current)
    for (int i = 0; i < rl.current->count; i++)
      if (rl.current->entries[i].group == group)
        RESLISTloadAgain(i);
}

void RESLISTreleaseGroup(int group)
{
  if (rl.current)
    for (int i = 0; i < rl.current->count; i++)
      if (rl.current->entries[i].group == group)
        RESLISTrelease(i);
}

void *RESLISTfind(int entry)
{
  ResFileEntry *e = entry_of(entry);
  if (!e)
    return nullptr;
  if (e->kind == RESLIST_FILE)
    return e->loaded;
  // For a member the folder field is the index of the archive's entry, not a folder slot. The
  // archive must be loaded first, and an entry naming itself gives null. So does a holder that is
  // itself a member, since loading never sets a member's own block.
  ResFileEntry *holder = entry_of(e->folder);
  if (!holder || holder == e || !holder->loaded)
    return nullptr;
  // The member is looked up in the holder's block on each call and is not stored in its entry, so
  // the pointer is good only until the holder is released or reloaded.
  return const_cast<void *>(BIG_entrydata(holder->loaded, size_t(holder->size), e->name));
}

void *RESLISTget(int entry) { return RESLISTfind(entry); }
void *RESLISTgetForced(int entry) { return RESLISTfind(entry); }
ResFileEntry *RESLISTgetEntry(int entry) { return entry_of(entry); }

const char *RESLISTgetDirectory(int folder)
{
  ResFileList *l = rl.current;
  return l && folder >= 0 && folder < l->foldercount ? l->folders[folder] : nullptr;
}

int RESLISTmatchFilesPresent(char *missing, int size)
{
  for (int i = 0; i < RESLIST_MATCH_ENTRIES; i++) {
    // The entry is used without a null check, which holds only while a list with at least
    // RESLIST_MATCH_ENTRIES entries is current.
    const ResFileEntry *e = RESLISTgetEntry(i);
    if (e->kind != RESLIST_FILE || e->group < 0 || e->group > 2)
      continue;
    char name[SYS_PATHMAX];
    // Uses the current names and folders, so renames made since the install are what gets checked.
    std::snprintf(name, sizeof name, "%s\\%s", RESLISTgetDirectory(e->folder), e->name);
    if (!SYSdataFileExists(name)) {
      // The name is optional: a null buffer or a size of 0 still gets the 0 result, and a short
      // buffer receives a cut but terminated name.
      if (missing && size > 0)
        std::snprintf(missing, size_t(size), "%s", name);
      return 0;
    }
  }
  return 1;
}
