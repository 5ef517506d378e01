// The scene table (sctable.sti in the scene archive): the cut-scene scripts
// that exist, each with bit masks for the scene kinds, sub-kinds and match
// modes it is meant for, and the two candidate queries over it: the load
// query (every script of the match's mode) and the situation query (the
// scripts for a kind and sub-kind, best fitting the mode first).
//
// The file: u32 entry count, then 44-byte entries {name[16]; u32 kind bits;
// u32 sub-kind bits; u32 mode bits; group[16]}, little-endian; names end at
// a NUL or a ".". The in-memory table keeps at most 200 entries and the first
// eight characters of each name and group.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum { SCENE_TABLE_MAX = 200, SCENE_ENTRY_BYTES = 44 };

struct SceneEntry {
  char name[8];  // zero-padded; eight characters have no terminator
  char group[8];
  uint32_t kindBits;
  uint32_t subKindBits;
  uint32_t modeBits;  // low 24 bits
};

struct SceneTable {
  uint32_t count;
  SceneEntry entries[SCENE_TABLE_MAX];
};

struct CandidateList {
  int32_t count;
  uint8_t index[SCENE_TABLE_MAX];
};

// Checks a table file: false with the reason for a file shorter than its
// count says, over 200 entries, or a name or group without its end.
bool SceneTable_check(std::span<const uint8_t> bytes, std::string *why);
// Replaces the table with the file's entries (a file that fails the check
// leaves the table empty).
void SceneTable_load(std::span<const uint8_t> bytes);
const SceneTable &SceneTable_get();
// The entry's name field (8 characters, possibly without terminator), null
// past the table.
const char *SceneTable_name(int index);
// The session's entry points: the table from the scene archive's member
// (null: an empty table) and a script's name for "<name>.sci".
void Choreo_loadSceneTable(const void *data, size_t size);
const char *Choreo_getSceneFileName(int index);
// all = 1: the load query; 0: a situation query.
const CandidateList &SceneTable_query(uint32_t kindBits, uint32_t subKindBits, uint32_t modeBits, int all);
// The mode bits of a match: its game mode and its match count code.
uint32_t SceneTable_matchModeBits(int gameMode, int matchCountCode);
