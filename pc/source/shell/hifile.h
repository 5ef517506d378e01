// The resource registry: a by-name cache of loaded files with reference
// counts. Names compare without regard to case through a balanced tree;
// archive members are registered packed under "<member>.quordel" and
// unpacked into their own block on first use.
#pragma once
#include <cstdint>

struct HifileEntry {
  const char *name;
  void *data;
  HifileEntry *next;
  HifileEntry *parent;
  HifileEntry *left;
  HifileEntry *right;
  int32_t balance;
  int16_t references;
  char inlinename[18];
  // Beside the record: the data's size, whether the entry owns (frees) it,
  // and whether the tree holds the entry.
  int32_t size;
  uint8_t owned;
  uint8_t intree;
};

enum { HIFILE_POOL = 512, HIFILE_SEARCHMAX = 1024, HIFILE_INLINENAME = 16 };

void HIFILEinit();
void HIFILEshutdown();
// 0 (reported) when the folder does not fit the list.
int HIFILEaddSearchPath(const char *folder);
int HIFILEsetSearchPath(const char *folder);
void HIFILEaddDataRoot();
const char *HIFILEgetSearchPaths();
void *HIFILEload(const char *name, int heapflags);
void HIFILErelease(void *data);
HifileEntry *HIFILEfind(const char *name);
// Registers data of size bytes (owned: freed with the entry).
HifileEntry *HIFILEregister(const char *name, void *data, int32_t size = 0, int owned = 1);
const char *HIFILEfindOnPaths(const char *name);
const char *HIFILEfindViv(const char *name);
void *HIFILEloadQuordel(const char *name, int32_t *size = nullptr);
// A new block with the unpacked data, or a copy of data that is not packed.
void *HIFILEunpack(const void *packed, int32_t length, int32_t *size = nullptr);
void *HIFILEunpackEntry0(const void *archive, int32_t length, int32_t *size = nullptr);
void HIFILEregisterArchive(const char *name);
void HIFILEregisterArchiveUnpacked(const char *name);
void HIFILEregisterArchiveImage(void *archive, int32_t length, const char *name);
void HIFILEunregisterArchive(const char *name);
int32_t HIFILEreadInto(const char *name, void *dest, int32_t capacity);
int32_t HIFILEgetSize(const char *name);
// The size of registered data (0 when no entry holds it).
int32_t HIFILEdataSize(const void *data);
// A name that may stand for a file inside a folder: no separators, no
// drive, not "." or "..", not empty, under 64 characters.
bool HIFILEisBareName(const char *name);
// Tests: the tree's height, -1 when a node is out of order, has a wrong
// parent link or (when asked) subtrees whose heights differ by more than 1.
int HIFILEtreeCheck(int balanced);
int HIFILEpooledCount();
