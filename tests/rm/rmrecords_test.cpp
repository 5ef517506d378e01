// Player render records: the highlight snapshot and the marker colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mosk/cmn/mem.h"
#include "pc/source/rm/rmrecords.h"
#include "tests/support/test_support.h"

namespace {

PlayerInfo infoOf(uint16_t id, const char *name, uint8_t skin, uint8_t hair)
{
  PlayerInfo p{};
  p.id = id;
  p.p10 = skin;
  p.p14 = hair;
  p.p18 = 2;
  p.shirt = uint8_t(id % 30);
  std::snprintf(p.name, sizeof p.name, "%s", name);
  return p;
}

// A match's records: 22 players with looks, the referee without an object.
void fill(uint16_t firstId, const char *name, uint8_t skin, std::vector<PlayerInfo> &db)
{
  RenderPlayers_clearRecords();
  // Sized before the loop because the records keep the addresses of its elements. Growing the
  // vector afterwards would leave them pointing at freed memory, so db must also outlive the
  // records' use of it.
  db.resize(22);
  for (int i = 0; i < RENDER_RECORDS; i++) {
    PlayerRenderRecord *r = RenderPlayers_record(i);
    r->visible = 1;
    r->x = float(i * 10);
    r->side = i < 22 ? i / 11 : 2;
    r->indexInSide = i < 22 ? i % 11 : 0;
    // The kind is 1 for the first of a side and 0 for the others, plus 2 for the second side:
    // record 0 gets 1, record 5 gets 0, record 11 gets 3 and record 12 gets 2. The referee gets 4.
    r->kitKind = i < 22 ? (i % 11 == 0 ? 1 : 0) + 2 * (i / 11) : 4;
    r->shortText = "XXX";
    if (i < 22) {
      db[size_t(i)] = infoOf(uint16_t(firstId + i), name, skin, uint8_t(i % 10));
      r->object = reinterpret_cast<PlayerObject *>(&db[size_t(i)]); // any non-null identity
      r->playerId = firstId + i;
      RenderPlayers_takeLook(i, db[size_t(i)]);
    } else {
      r->name = "Referee";
      r->shirt = -1;
    }
  }
}

TEST(RenderSnapshot, SaveWritesPointerWordsAsZero)
{
  std::vector<PlayerInfo> db;
  fill(100, "Alves", 1, db);
  // Filled with 0xEE so that a word the save skipped would read 0xEEEEEEEE and could not pass for
  // a written zero.
  std::vector<uint8_t> snap(RENDER_SNAPSHOT_BYTES, 0xEE);
  RenderPlayers_saveSnapshot(snap.data());
  for (int i = 0; i < RENDER_RECORDS; i++) {
    const uint8_t *e = snap.data() + i * RENDER_SNAPSHOT_ENTRY;
    for (int off : {116, 120, 272})
      EXPECT_EQ(MEM_getle(e + off, 4), 0u) << i << " " << off;
    // The 56 bytes of player data come first, then the record's 4-byte words: word 14 is at byte
    // 112, and the pointer words at 116, 120 and 272 are words 15, 16 and 54.
    EXPECT_EQ(MEM_getle(e + 56 + 14 * 4, 4), 1u) << "visible";
    if (i < 22) {
      EXPECT_EQ(MEM_getle(e, 2), uint32_t(100 + i));
      EXPECT_STREQ(reinterpret_cast<const char *>(e + 35), "Alves");
    } else {
      for (int b = 0; b < 56; b++)
        EXPECT_EQ(e[b], 0) << "the referee has no player record";
    }
  }
  // Round trip: restoring the same snapshot changes no word but the change word.
  std::vector<uint8_t> again(RENDER_SNAPSHOT_BYTES);
  ASSERT_TRUE(RenderPlayers_restoreSnapshot(snap.data()));
  for (int i = 0; i < RENDER_RECORDS; i++)
    EXPECT_EQ(RenderPlayers_record(i)->change, RR_KIT | RR_BODY);
  RenderPlayers_markChanged(-1, 0);
  RenderPlayers_saveSnapshot(again.data());
  // Word 13, the change word at byte 108, is zeroed in the second snapshot alone, so the
  // comparison passes only if the first save held zero there and the two agree in the other bytes.
  for (int i = 0; i < RENDER_RECORDS; i++)
    MEM_putle(again.data() + i * RENDER_SNAPSHOT_ENTRY + 56 + 13 * 4, 0, 4);
  EXPECT_EQ(again, snap);
  EXPECT_FALSE(RenderPlayers_restoreSnapshot(snap.data(), snap.size() - 1));
}

TEST(RenderSnapshot, AnotherMatchBringsLooksNotNamesOrIds)
{
  std::vector<PlayerInfo> other;
  fill(500, "Berg", 3, other);
  std::vector<uint8_t> snap(RENDER_SNAPSHOT_BYTES);
  // Taken before the second fill, because fill clears the records this snapshot is made from.
  RenderPlayers_saveSnapshot(snap.data());

  std::vector<PlayerInfo> db;
  fill(100, "Alves", 0, db);
  const std::vector<PlayerInfo> before = db;
  ASSERT_TRUE(RenderPlayers_restoreSnapshot(snap.data()));
  EXPECT_EQ(std::memcmp(db.data(), before.data(), db.size() * sizeof(PlayerInfo)), 0)
      << "the live player records are never written";
  for (int i = 0; i < 22; i++) {
    const PlayerRenderRecord *r = RenderPlayers_record(i);
    EXPECT_EQ(r->object, reinterpret_cast<PlayerObject *>(&db[size_t(i)]));
    // The snapshot was saved with ids from 500, so 100 + i shows that the id comes from the live
    // match, while the skin tone of 3 comes from the snapshot, the live players having 0.
    EXPECT_EQ(r->playerId, 100 + i);
    EXPECT_STREQ(r->name, "Alves");
    EXPECT_EQ(r->skinTone, 3) << "the stored look";
    EXPECT_EQ(RenderPlayers_look(i)->p10, 3);
    EXPECT_EQ(RenderPlayers_look(i)->id, 100 + i);
  }
  EXPECT_STREQ(RenderPlayers_record(22)->name, "Referee");
  EXPECT_STREQ(RenderPlayers_record(22)->shortText, "XXX");
}

TEST(RenderSnapshot, RandomBytesKeepLooksInRange)
{
  std::vector<PlayerInfo> db;
  for (uint32_t seed = 1; seed <= 30; seed++) {
    fill(100, "Alves", 0, db);
    std::vector<uint8_t> snap = tavotest::pattern(RENDER_SNAPSHOT_BYTES, seed);
    ASSERT_TRUE(RenderPlayers_restoreSnapshot(snap.data()));
    for (int i = 0; i < RENDER_RECORDS; i++) {
      const PlayerRenderRecord *r = RenderPlayers_record(i);
      const PlayerInfo *p = RenderPlayers_look(i);
      // The cast to unsigned makes one comparison check both ends: -1 turns into 4294967295 and
      // fails the upper limit.
      EXPECT_LE(unsigned(r->skinTone), 3u);
      EXPECT_LE(unsigned(r->look[1]), 9u);
      EXPECT_LE(unsigned(r->hairColour), 5u);
      EXPECT_LE(unsigned(r->kitKind), 4u);
      EXPECT_LE(unsigned(r->side), 2u);
      EXPECT_LE(unsigned(r->wearSteps), 4u);
      EXPECT_LE(unsigned(r->face[0]), 154u);
      EXPECT_TRUE(std::isfinite(r->x) && std::isfinite(r->z));
      EXPECT_LE(p->p10, 3);
      EXPECT_LE(p->p18, 5);
      EXPECT_EQ(p->name[17], 0);
    }
  }
}

TEST(Indicator, Colours)
{
  EXPECT_EQ(Indicator_colourArgb(7), 0xFF00AAAAu);
  EXPECT_EQ(Indicator_colourArgb(-1), 0xFF00AAAAu);
  EXPECT_EQ(Indicator_colourArgb(6), 0xFFAA0000u);
  struct Case {
    int code, colour;
  } cases[] = {{70, 5}, {71, 2}, {72, 6}, {0, 2}, {1, 6}, {2, 3}, {3, 4}, {4, 1}, {9, 1}, {-2, 1}};
  // Codes 4, 9 and -2 all come out as colour 1, a number that none of the other codes here gives.
  for (const Case &c : cases)
    EXPECT_EQ(Indicator_codeColour(c.code), c.colour) << c.code;
}

} // namespace
