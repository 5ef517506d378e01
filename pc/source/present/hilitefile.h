// Highlight files: up to 100 manual and 100 automatic highlights saved below
// the save folder, each a replay clip with everything needed to show it later
// without the match (both teams, the kits and looks of the 23 figures, the
// match conditions, the line-ups, a title and the score).
//
// The file, little-endian: a 7,420-byte header (CRC-16 of bytes 4 to the end
// in word 0, header size 7420, total size, slot number, game mode, title,
// team names and ids, 72 bytes of match conditions, the match date, the
// highlight info, both teams' set-ups, the render snapshot), then the 32-byte
// slot record with its two address words zero, the 112-byte definition and
// the whole clip buffer. A loaded block is reached by offset: on a 64-bit
// machine the address words cannot hold an address and stay zero.
#pragma once
#include "pc/source/present/choreo.h"
#include "pc/source/present/replay.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum {
  HLT_FILES = 100,
  HLT_HEADER_BYTES = 7420,
  HLT_SLOT_OFFSET = 7420,
  HLT_DEFINITION_OFFSET = 7452,
  HLT_CLIP_OFFSET = 7564,
  HLT_TITLE_MAX = 31,
  HLT_MANUAL_KIND = 7,
};

// Offsets in the header.
enum {
  HLT_CRC = 0,
  HLT_HEADER_SIZE = 4,
  HLT_TOTAL_SIZE = 8,
  HLT_SLOT_NUMBER = 12,
  HLT_GAME_MODE = 16,
  HLT_TITLE = 20,
  HLT_TEAM_NAMES = 52,
  HLT_TEAM_IDS = 116,
  HLT_CONDITIONS = 124,
  HLT_DATE = 196,
  HLT_INFO = 204,
  HLT_TEAM_DATA = 240,
  HLT_SNAPSHOT = 1072,
};

// What a read found.
enum HighlightReadStatus {
  HLT_READ_OK = 0,
  HLT_READ_MISSING,  // no such file, or fewer bytes than asked
  HLT_READ_DAMAGED,  // read, but not a sound highlight file
};

// The block (a heap block the caller frees with MEM_free, or the caller's
// buffer) or null; the status says why not, and a damaged file's reason
// names the file (also printed on the error channel).
struct HighlightRead {
  uint8_t *block = nullptr;
  HighlightReadStatus status = HLT_READ_MISSING;
  std::string why;
};

int Highlight_saveFile(int number, const char *title, const HighlightInfo *info);
int Highlight_writeFile(const HighlightSlot *slot, const char *path, const char *title, int number,
                        const HighlightInfo *info);
HighlightRead Highlight_loadFile(int number, void *buffer, int32_t size, int automatic);
HighlightRead Highlight_readFile(const char *path, void *buffer, int32_t size);
// One block of count x 7,420-byte headers of the files of a kind that read
// (the filter, when given, keeps those it answers non-zero for); null with
// count 0 when there are none. A listed file that does not load whole is
// marked damaged (Highlight_listedDamaged, by its place in the last list).
using HighlightFilterFn = int (*)(const uint8_t *header);
uint8_t *Highlight_loadAllHeaders(int *count, int automatic, HighlightFilterFn filter);
int Highlight_listedDamaged(int index);
int Highlight_scanFiles();
int Highlight_deleteFile(int number);
int Highlight_deleteAutoFile(int number);
int Highlight_deleteAllFiles(int automatic);
int Highlight_isSlotUsed(int number);
int Highlight_isAutoSlotUsed(int number);
int Highlight_firstFreeSlot();
int Highlight_firstFreeAutoSlot();
int Highlight_countFiles();
int Highlight_countAutoFiles();
int Highlight_filePath(int number, char *out, size_t size);
int Highlight_autoFilePath(int number, char *out, size_t size);

// Automatic highlights are written by a background writer from a copy, so no
// tick waits on the disk; this waits until every queued one is written.
void Highlight_flushWrites();
// The clip and definition of a whole loaded file, by offset.
inline const uint8_t *Highlight_fileClip(const uint8_t *block) { return block + HLT_CLIP_OFFSET; }
inline const uint8_t *Highlight_fileDefinition(const uint8_t *block) { return block + HLT_DEFINITION_OFFSET; }
// Checks a whole file image: sizes, slot, CRC, names and the clip's records;
// "" when sound, else the reason.
std::string Highlight_checkFile(const uint8_t *data, size_t size);
// Checks a header alone (its size word, slot number and names).
std::string Highlight_checkHeader(const uint8_t *data, size_t size);
