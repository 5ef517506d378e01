// The scene table: the load query, the situation query's preference (exact
// mode, loose mode, every sub-kind fit, none), CORE scripts never offered,
// names cut to eight characters, and the refused files.
#include "pc/source/present/scenetable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One scene as a test spells it; tableFile() packs it. A name or group must stay under 16
// characters, since the copy does not cut it and would run into the next field.
struct Row {
  const char *name;
  uint32_t kind, subKind, mode;
  const char *group;
};

// Builds a table file in memory: a 32-bit count, then one fixed-size entry per row, with the name
// at offset 0, kind at 16, sub-kind at 20, mode at 24 and group at 28.
std::vector<uint8_t> tableFile(const std::vector<Row> &rows)
{
  // The zero fill ends the texts, as they are copied without their terminator.
  std::vector<uint8_t> b(4 + SCENE_ENTRY_BYTES * rows.size(), 0);
  // Low byte first whatever the host's order: 0x81 is stored as 81 00 00 00.
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
      b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, uint32_t(rows.size()));
  for (size_t i = 0; i < rows.size(); i++) {
    const size_t at = 4 + SCENE_ENTRY_BYTES * i;
    std::memcpy(&b[at], rows[i].name, std::strlen(rows[i].name));
    put32(at + 16, rows[i].kind);
    put32(at + 20, rows[i].subKind);
    put32(at + 24, rows[i].mode);
    std::memcpy(&b[at + 28], rows[i].group, std::strlen(rows[i].group));
  }
  return b;
}

// As a vector, so that one comparison covers both the count and the order, which is the table's.
std::vector<int> indices(const CandidateList &l) { return std::vector<int>(l.index, l.index + l.count); }

TEST(SceneTable, Queries)
{
  // Mode bits: 0x1 a one-off match, 0x8 a tournament; 0x20, 0x40, 0x80 the
  // match count codes.
  const std::vector<Row> rows = {
      {"walkout.sci", 1 << 0, 0, 0x1 | 0x80, "WALK"},  // 0
      {"goalcore", 1 << 8, 0x3, 0x1 | 0x80, "CORE"},   // 1: loaded, never offered
      {"goal1", 1 << 8, 0x1, 0x8 | 0x20, "GOAL"},      // 2: tournaments, count code 7
      {"goal2", 1 << 8, 0x2, 0x1 | 0x80, "GOAL"},      // 3
      {"goal3", 1 << 8, 0x1, 0x1 | 0x40, "GOAL"},      // 4
      {"card", 1 << 10, 0, 0x10 | 0x80, "CARD"},       // 5
  };
  SceneTable_load(tableFile(rows));
  ASSERT_EQ(SceneTable_get().count, 6u);
  EXPECT_EQ(std::string(SceneTable_name(0), 7), "walkout");  // stops at the "."
  struct Case {
    const char *name;
    uint32_t kind, subKind, mode;
    // 1 makes the load query, which takes rows of different kinds and CORE ones too; 0 asks for
    // one situation.
    int all;
    std::vector<int> want;
  } cases[] = {
      {"load query: one-off, other count codes", 0, 0, 0x1 | 0x80, 1, {0, 1, 3}},
      {"load query: needs both halves of the mode", 0, 0, 0x1, 1, {}},
      {"goal, sub-kind 1, one-off with code 1: exact", 1 << 8, 0x1, 0x1 | 0x40, 0, {4}},
      {"goal, sub-kind 1, tournament code 7: exact", 1 << 8, 0x1, 0x8 | 0x20, 0, {2}},
      {"goal, sub-kind 1, one-off code 7: loose (0x20 is among the low six)", 1 << 8, 0x1, 0x1 | 0x20, 0, {2, 4}},
      {"goal, sub-kind 1, mode 0x4: every sub-kind fit", 1 << 8, 0x1, 0x4 | 0x80, 0, {2, 4}},
      {"goal, any sub-kind, mode 0x10: every fit", 1 << 8, 0, 0x10 | 0x80, 0, {2, 3, 4}},
      {"goal, mode 0: exact for all", 1 << 8, 0x2, 0, 0, {3}},
      {"a kind nothing is for: none", 1 << 12, 0, 0x1 | 0x80, 0, {}},
      {"the card scene: a sub-kind it lacks", 1 << 10, 0x4, 0x10 | 0x80, 0, {}},
      {"the card scene", 1 << 10, 0, 0x10 | 0x80, 0, {5}},
  };
  // In the load query 0x1 | 0x80, row 4 (0x41) shares only 0x1 and row 5 (0x90) only 0x80, so both
  // drop out. For goals at 0x1 | 0x20, row 2 fits by 0x20 and row 4 by 0x1; neither has both, so
  // the loose step returns the two.
  for (const Case &c : cases)
    EXPECT_EQ(indices(SceneTable_query(c.kind, c.subKind, c.mode, c.all)), c.want) << c.name;
}

TEST(SceneTable, NamesKeepEightCharacters)
{
  // Both texts are longer than eight characters, and the name's "." comes after the cut.
  SceneTable_load(tableFile({{"celebrate.sci", 1, 0, 0x81, "LONGGROUPNAME"}}));
  ASSERT_EQ(SceneTable_get().count, 1u);
  EXPECT_EQ(std::memcmp(SceneTable_name(0), "celebrat", 8), 0);
  EXPECT_EQ(std::memcmp(SceneTable_get().entries[0].group, "LONGGROU", 8), 0);
  EXPECT_EQ(SceneTable_name(1), nullptr);
}

TEST(SceneTable, BadFilesAreRefused)
{
  std::string why;
  const std::vector<uint8_t> good = tableFile({{"a", 1, 0, 0x81, "G"}, {"b", 2, 0, 0x81, "G"}});
  EXPECT_TRUE(SceneTable_check(good, &why)) << why;
  // Every shorter length must fail, from an empty file to one lacking its last byte.
  for (size_t n = 0; n < good.size(); n++)
    EXPECT_FALSE(SceneTable_check(std::span(good.data(), n), &why)) << n;
  // 200 entries are the most a file may have, so both sides of the limit are tried.
  std::vector<uint8_t> big = tableFile(std::vector<Row>(201, {"x", 1, 0, 0x81, "G"}));
  EXPECT_FALSE(SceneTable_check(big, &why));
  EXPECT_TRUE(SceneTable_check(tableFile(std::vector<Row>(200, {"x", 1, 0, 0x81, "G"})), &why));
  std::vector<uint8_t> name = good;
  std::memset(&name[4], 'n', 16);  // no end inside the name field
  EXPECT_FALSE(SceneTable_check(name, &why));
  std::vector<uint8_t> group = good;
  // Spoils the second entry, so a check that stopped after the first would miss it.
  std::memset(&group[4 + SCENE_ENTRY_BYTES + 28], 'g', 16);
  EXPECT_FALSE(SceneTable_check(group, &why));
  // A refused file leaves the table empty.
  SceneTable_load(big);
  EXPECT_EQ(SceneTable_get().count, 0u);
  // Kind 1 with mode 0 would fit the rows of the refused file had they been kept.
  EXPECT_EQ(SceneTable_query(1, 0, 0, 0).count, 0);
}

TEST(SceneTable, MatchModeBits)
{
  // The result joins one bit for the game mode with one for the count code: mode 5 gives 0x8 and
  // code 7 gives 0x20, so 0x28. Modes 0 and 3 share 0x1, and codes 0 and 2 share 0x80.
  struct Case {
    int gameMode, countCode;
    uint32_t bits;
  } cases[] = {{0, 1, 0x41}, {3, 7, 0x21}, {4, 2, 0x82}, {5, 7, 0x28}, {6, 0, 0x90}};
  for (const Case &c : cases)
    EXPECT_EQ(SceneTable_matchModeBits(c.gameMode, c.countCode), c.bits) << c.gameMode << " " << c.countCode;
}

} // namespace
