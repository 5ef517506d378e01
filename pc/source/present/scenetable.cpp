// The scene table; see the header.
#include "pc/source/present/scenetable.h"

#include <cstring>

namespace {

// Keeps one static copy of the scene table and answers candidate queries from it. SceneTable_load
// empties the table, has SceneTable_check validate the whole image and only then copies the
// entries, so queries see either a complete table or an empty one. Each query rebuilds the one
// shared list and returns a reference to it, so a caller must finish with a result, or copy it,
// before asking again.
SceneTable s_table{};
CandidateList s_list{};

uint32_t rd32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A name field ends at a NUL or a ".".
bool terminated(const uint8_t *field)
{
  for (int i = 0; i < 16; i++)
    if (field[i] == 0 || field[i] == '.')
      return true;
  return false;
}

void copyName(char out[8], const uint8_t *field)
{
  std::memset(out, 0, 8);
  for (int i = 0; i < 8 && field[i] && field[i] != '.'; i++)
    out[i] = char(field[i]);
}

// Comparing all eight bytes works because copyName zero-pads; a group such as "CORE1" does not
// match.
bool isCore(const SceneEntry &e) { return std::memcmp(e.group, "CORE\0\0\0\0", 8) == 0; }

} // namespace

bool SceneTable_check(std::span<const uint8_t> b, std::string *why)
{
  if (b.size() < 4) {
    *why = "shorter than its entry count";
    return false;
  }
  const uint32_t n = rd32(b.data());
  if (n > SCENE_TABLE_MAX) {
    *why = std::to_string(n) + " entries, more than " + std::to_string(int(SCENE_TABLE_MAX));
    return false;
  }
  // The division rounds down, so a partial last entry does not count: 104 bytes hold two entries,
  // and a count of 3 fails. Bytes after the last entry are accepted.
  if ((b.size() - 4) / SCENE_ENTRY_BYTES < n) {
    *why = "the entries run past the file";
    return false;
  }
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t *e = b.data() + 4 + SCENE_ENTRY_BYTES * i;
    if (!terminated(e) || !terminated(e + 28)) {
      *why = "entry " + std::to_string(i) + ": a name without its end";
      return false;
    }
  }
  return true;
}

void SceneTable_load(std::span<const uint8_t> b)
{
  s_table = SceneTable{};
  std::string why;
  if (b.empty() || !SceneTable_check(b, &why))
    return;
  s_table.count = rd32(b.data());
  for (uint32_t i = 0; i < s_table.count; i++) {
    const uint8_t *e = b.data() + 4 + SCENE_ENTRY_BYTES * i;
    SceneEntry &o = s_table.entries[i];
    copyName(o.name, e);
    copyName(o.group, e + 28);
    o.kindBits = rd32(e + 16);
    o.subKindBits = rd32(e + 20);
    o.modeBits = rd32(e + 24) & 0xFFFFFF;
  }
}

const SceneTable &SceneTable_get() { return s_table; }

void Choreo_loadSceneTable(const void *data, size_t size)
{
  SceneTable_load(data ? std::span(static_cast<const uint8_t *>(data), size) : std::span<const uint8_t>());
}

const char *Choreo_getSceneFileName(int index) { return SceneTable_name(index); }

const char *SceneTable_name(int index)
{
  return index >= 0 && uint32_t(index) < s_table.count ? s_table.entries[index].name : nullptr;
}

const CandidateList &SceneTable_query(uint32_t kind, uint32_t subKind, uint32_t mode, int all)
{
  s_list = CandidateList{};
  if (all) {
    for (uint32_t i = 0; i < s_table.count; i++) {
      // An entry must share with the mode a bit of 0x3F and also a bit of 0xE0. For mode 0x82, an
      // entry with 0x81 shares only 0x80 and is left out.
      const uint32_t m = s_table.entries[i].modeBits & mode;
      if ((m & 0x3F) && (m & 0xE0))
        s_list.index[s_list.count++] = uint8_t(i);
    }
    return s_list;
  }
  // Kind candidates that fit the sub-kind, then the best fit of the mode.
  uint8_t fit[SCENE_TABLE_MAX], exact[SCENE_TABLE_MAX], loose[SCENE_TABLE_MAX];
  int nFit = 0, nExact = 0, nLoose = 0;
  for (uint32_t i = 0; i < s_table.count; i++) {
    const SceneEntry &e = s_table.entries[i];
    if (isCore(e) || !(e.kindBits & kind))
      continue;
    // A sub-kind of 0 asks for no particular one and lets every entry of the kind through.
    if (subKind && !(subKind & e.subKindBits))
      continue;
    fit[nFit++] = uint8_t(i);
    if (mode == 0 || (e.modeBits & mode) == mode)
      exact[nExact++] = uint8_t(i);
    else if (e.modeBits & mode & 0x3F)
      loose[nLoose++] = uint8_t(i);
  }
  // The first non-empty tier is used alone, in table order. For mode 0x81, an entry with 0x83 is
  // exact, one with 0x01 is loose, and one with 0x80 is only a fit.
  const uint8_t *from = nExact ? exact : nLoose ? loose : fit;
  s_list.count = nExact ? nExact : nLoose ? nLoose : nFit;
  std::memcpy(s_list.index, from, size_t(s_list.count));
  return s_list;
}

uint32_t SceneTable_matchModeBits(int gameMode, int matchCountCode)
{
  // One bit comes from the game mode and one from the count code: mode 4 with code 7 gives 0x22.
  uint32_t bits = gameMode <= 3 ? 0x1 : gameMode == 4 ? 0x2 : gameMode == 5 ? 0x8 : 0x10;
  bits |= matchCountCode == 1 ? 0x40 : matchCountCode == 7 ? 0x20 : 0x80;
  return bits;
}
