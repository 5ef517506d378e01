// Localised text tables (".loc" files) and message tables.
//
// A text-table file holds the strings of every language, each language in a
// string block of its own, and optionally one id list shared by all
// languages that maps 16-bit text ids to string numbers (without a list a
// text id is itself the string number). All numbers are little-endian and
// offsets count from the file's first byte:
//   header:  +0 u32 (not interpreted), +4 u32 id-list offset, +8 u32 flags
//            (1: an id list is present), +12 u16 language count, +14 u16
//            current language (message tables), +16 u32 block offset of
//            each language;
//   block:   +0 u32, +4 u32 block size, +8 u32 block word, +12 i32 string
//            count n, +16 n u32 string offsets from the block's start, then
//            the NUL-terminated strings;
//   id list: +0 u32, +4 u32 list size, +8 u32 entry count m, +12 u32, +16 m
//            entries of u16 id, u16 string number, sorted by id, no id twice.
// Strings are single-byte text in Windows-1252.
//
// The text module keeps eight table slots, each holding one language's
// string block (and the file's id list) loaded from a file; calls act on
// the current slot. Everything read from a file is checked when it is
// loaded: a block or list whose sizes, offsets or strings do not fit is
// refused, so lookups never leave the loaded bytes.
#pragma once
#include <cstddef>
#include <cstdint>

enum { LOCTEXT_SLOTS = 8 };

// 1 when the module's record exists (made now or before), 0 when it cannot
// be allocated.
int LOCTEXT_init();
int LOCTEXT_isopen();
// Frees every slot and the record.
void LOCTEXT_shutdown();
// Makes slot 0..7 current (others are ignored).
void LOCTEXT_select(int slot);
int LOCTEXT_current();
// Loads the string block of language (0-based) from the file at path into
// the current slot, freeing what the slot held first. 1 on success; 0 when
// the file cannot be opened, the language is not in the file, the file is
// malformed or memory runs out (the slot is then empty).
int LOCTEXT_load(const char *path, int language);
// Frees the current slot's string block and id list.
void LOCTEXT_free();
// The string of id in the current slot, NULL when missing.
const char *LOCTEXT_get(int32_t id);
// The string number of id in an id list, -1 when absent; list is a whole
// id list as held by a slot.
int32_t LOCTEXT_findid(int32_t id, const void *list);
// Number of strings of the current slot, 0 when it is empty.
int32_t LOCTEXT_count();
// The word at offset 8 of the current slot's string block (0 when empty).
uint32_t LOCTEXT_blockword();

// Message tables: a whole text-table file image held in memory, whose
// header carries the current language. Every call takes the image's length
// and checks each offset it follows against it; bad ids, languages or
// offsets give NULL, -1 or 0.
const char *MSGTABLE_get(const void *table, size_t length, int32_t id);
// The string number of id in the table's id list, -1 when absent or when
// the table has no valid list.
int32_t MSGTABLE_findid(const void *table, size_t length, int32_t id);
// flag 0: the table's current language := language; otherwise nothing.
void MSGTABLE_setlanguage(void *table, size_t length, int flag, int language);
// what 0: current language; 1: number of languages; 2: number of strings of
// the current language; 3: the id-list flag (bit 0 of the flags); other: 0.
int32_t MSGTABLE_info(const void *table, size_t length, int what);

// Testing: drops the record without freeing (after the heaps were reset).
void LOCTEXT_reset();
