// The record tables: bisection and insertion against a model, table images
// plain and bit-plane, refused images, and the checks of attaching files.
#include "pc/source/data/kqdb.h"
#include "tests/data/kqdb_fixture.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <random>

using namespace kqdbtest;

namespace {

// A stand-alone id list (kind 7) over the given keys.
struct List {
  // The buffer that t.records points into. A List must not be copied, because the copy's t would
  // still point into the first one's vector.
  std::vector<uint8_t> bytes;
  KqdbTable t{};
  explicit List(const std::vector<uint16_t> &keys, int capacity = 64)
  {
    // Room for the whole capacity is set aside, not just for the count. The capacity must be at
    // least the number of keys, or the loop below writes past the end.
    bytes.assign(size_t(capacity) * 2, 0);
    // Keys are laid down low byte first: 300 (0x012C) becomes 2C 01.
    for (size_t i = 0; i < keys.size(); ++i) {
      bytes[2 * i] = uint8_t(keys[i]);
      bytes[2 * i + 1] = uint8_t(keys[i] >> 8);
    }
    t.kind = 7;
    t.recordSize = 2;
    t.capacity = capacity;
    t.count = int(keys.size());
    t.records = bytes.data();
  }
};

TEST(KqdbSearch, CasesOfThePart)
{
  const struct {
    std::vector<uint16_t> keys;
    int want, index, insertAt;
  } cases[] = {
      {{}, 5, -1, 0},           // empty table
      {{10, 20, 30}, 5, -1, 0}, // below every key
      {{10, 20, 30}, 35, -1, 3}, // above every key
      {{10, 20}, 15, -1, 1},    // between two neighbours: the larger one's index
      {{10, 20, 30, 40}, 30, 2, 0},
      {{7}, 7, 0, 0},
  };
  for (auto &c : cases) {
    List l(c.keys);
    // A value that no case expects, so a miss that fails to set the insertion index cannot pass by
    // chance.
    int at = -7;
    EXPECT_EQ(KQDBfindRecord(&l.t, c.want, &at), c.index) << c.want;
    if (c.index < 0) {
      EXPECT_EQ(at, c.insertAt) << c.want;
    }
  }
}

TEST(KqdbSearch, AgreesWithAModelOnEverySize)
{
  std::mt19937 rng(5);
  // The step grows with the size: each size from 0 to 10, then 12, 14 and so on to 20, then 23, 26
  // and so on, which covers the small tables densely.
  for (int n = 0; n < 300; n += 1 + n / 10) {
    std::vector<uint16_t> keys;
    for (int i = 0; i < n; ++i)
      keys.push_back(uint16_t(rng() % 2000));
    std::sort(keys.begin(), keys.end());
    // Without repeats each key has a single right index to compare with. The table may therefore
    // end up with fewer than n records.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    List l(keys, 512);
    // Keys lie in 0 to 1999, so the last two values searched are above every key.
    for (int want = 0; want <= 2001; ++want) {
      int at = -1;
      int got = KQDBfindRecord(&l.t, want, &at);
      // The first key not below the wanted one gives both answers: the index of a hit, and on a
      // miss the place where the key would go.
      auto it = std::lower_bound(keys.begin(), keys.end(), want);
      if (it != keys.end() && *it == want) {
        ASSERT_EQ(got, int(it - keys.begin())) << "n " << n << " key " << want;
      } else {
        ASSERT_EQ(got, -1) << "n " << n << " key " << want;
        ASSERT_EQ(at, int(it - keys.begin())) << "n " << n << " key " << want;
      }
    }
  }
}

TEST(KqdbInsert, SortedPositionsDuplicatesAndFullTables)
{
  KQDBfreeTables();
  KQDBcreate();
  KqdbTable *teams = KQDBtable(KQDB_EDITTEAMS);
  // The test writes the key itself after each insertion. It must do so before the next one, since
  // the bisection relies on the keys already in the table being in order.
  auto writeKey = [](KqdbTable *t, int i, int id) { KQDBsetBits(KQDBrecord(t, i), 4, 16, 11, uint32_t(id)); };
  // Kept in order, these go in at 0, 0, 1, 1 and 3, so the front, the middle and a place before
  // the last record are all exercised.
  for (int id : {50, 10, 30, 20, 40}) {
    int i = KQDBinsertRecord(teams, id);
    ASSERT_GE(i, 0);
    writeKey(teams, i, id);
  }
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(KQDBrecordKey(teams, i), 10 * (i + 1));
  // A present key gives the existing record.
  EXPECT_EQ(KQDBinsertRecord(teams, 30), 2);
  EXPECT_EQ(teams->count, 5);

  // Links: a second record for the same player goes before the first.
  KqdbTable *links = KQDBtable(KQDB_LINKS);
  int i = KQDBinsertRecord(links, 7);
  // Player 7 in the low bits and a 1 from bit 16 up; the 1 tells this record from the second one
  // for the same player.
  KQDBsetWord(KQDBrecord(links, i), 0, 7 | 1u << 16);
  int j = KQDBinsertRecord(links, 7);
  EXPECT_EQ(j, 0);
  EXPECT_EQ(links->count, 2);
  // The marked record has moved from index 0 to 1 to make room for the new one.
  EXPECT_EQ(KQDBbits(KQDBrecord(links, 1), 0, 16, 11), 1u);
  EXPECT_EQ(KQDBremoveRecord(links, 7, 1), 1);
  EXPECT_EQ(links->count, 1);
  // The record marked 1 is already gone, so asking again removes nothing, although another record
  // was inserted for player 7.
  EXPECT_EQ(KQDBremoveRecord(links, 7, 1), 0);

  // A full table refuses and keeps its records.
  while (KQDBfreeCount(teams) > 0) {
    int k = KQDBinsertRecord(teams, 100 + teams->count);
    ASSERT_GE(k, 0);
    // The count has grown by one since the key was chosen, hence the minus one: with 5 records the
    // key is 105, and afterwards 100 + 6 - 1 is 105 again.
    writeKey(teams, k, 100 + teams->count - 1);
  }
  // Key 1 belongs in front of all others, so a refusal that came after shifting records would show
  // in record 0 below.
  EXPECT_EQ(KQDBinsertRecord(teams, 1), -1);
  EXPECT_EQ(teams->count, teams->capacity);
  EXPECT_EQ(KQDBrecordKey(teams, 0), 10);
}

// Fills tables 3-6 with random records in key order (links with repeated
// players).
void fillRandom(std::mt19937 &rng)
{
  KQDBfreeTables();
  KQDBcreate();
  const struct {
    // Where the key field lies in a record (word, first bit, width), and how many insertions to
    // make.
    int table, word, first, width, n;
  } keys[] = {{3, 4, 16, 11, 150}, {4, 1, 0, 16, 900}, {5, 0, 0, 16, 700}, {6, 0, 0, 11, 120}};
  for (auto &k : keys) {
    KqdbTable *t = KQDBtable(k.table);
    for (int n = 0; n < k.n; ++n) {
      // Keys start at 1 and fit their field: 1 to 2047 for 11 bits, 1 to 65535 for 16. Table 5
      // draws 700 times from only 400 players, so repeats are certain.
      int key = int(rng() % (k.table == 5 ? 400 : (1u << k.width) - 1)) + 1;
      int i = KQDBinsertRecord(t, key);
      // A failed ASSERT leaves only this helper; the calling test carries on.
      ASSERT_GE(i, 0);
      uint8_t *r = KQDBrecord(t, i);
      // Outside kind 5 a repeated key returns the record already there, which is left as it is.
      if (t->kind == 5 || KQDBrecordKey(t, i) != key) {
        for (int b = 0; b < t->recordSize; ++b)
          r[b] = uint8_t(rng());
        // The key goes in after the random bytes, which cover its field too; the other way round
        // the table would lose its order.
        KQDBsetBits(r, k.word, k.first, k.width, uint32_t(key));
      }
    }
  }
}

std::vector<uint8_t> image(int table)
{
  std::vector<uint8_t> out(size_t(KQDBtableImageSize(table)));
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(KQDBwriteTableImage(table, out), int32_t(out.size()));
  return out;
}

std::vector<uint8_t> tableBytes(int table)
{
  // Only the records in use are copied, so the result stays comparable after the table is cleared
  // or refilled.
  KqdbTable *t = KQDBtable(table);
  return std::vector<uint8_t>(t->records, t->records + size_t(t->count) * t->recordSize);
}

// The bit-plane form of a plain image.
std::vector<uint8_t> toPlanes(const std::vector<uint8_t> &plain, int recordSize)
{
  std::vector<uint8_t> out(plain.size(), 0);
  std::memcpy(out.data(), plain.data(), 4);
  // The flag shares its byte with the table number, so it is or-ed in.
  out[3] |= 0x40;
  size_t n = (plain.size() - 4) / size_t(recordSize), bit = 0;
  // The first bit of every record comes first, then the second bit of every record, with no
  // padding between planes. Bit b of record r lands at output bit b * n + r: with 3 records, bit 9
  // of record 2 goes to bit 29, which is mask 0x04 of byte 3 after the header.
  for (size_t b = 0; b < size_t(recordSize) * 8; ++b)
    for (size_t r = 0; r < n; ++r, ++bit)
      if (plain[4 + r * recordSize + b / 8] & (0x80 >> (b % 8)))
        out[4 + bit / 8] |= uint8_t(0x80 >> (bit % 8));
  return out;
}

TEST(KqdbImage, RoundTripsPlainAndBitPlane)
{
  std::mt19937 rng(11);
  fillRandom(rng);
  for (int table = 3; table <= 6; ++table) {
    SCOPED_TRACE(table);
    std::vector<uint8_t> before = tableBytes(table), img = image(table);
    ASSERT_EQ(img.size(), 4 + before.size());
    EXPECT_EQ(KQDBtable(table)->savedCount, KQDBtable(table)->count);
    // Cleared before each read, so that matching bytes can only have come from the image.
    KQDBclearTable(KQDBtable(table));
    ASSERT_EQ(KQDBreadTableImage(table, img), int32_t(img.size()));
    EXPECT_EQ(tableBytes(table), before);
    KQDBclearTable(KQDBtable(table));
    ASSERT_EQ(KQDBreadTableImage(table, toPlanes(img, KQDBtable(table)->recordSize)), int32_t(img.size()));
    EXPECT_EQ(tableBytes(table), before);
    // Writing gives the plain form again, even though the table was last read from bit planes.
    EXPECT_EQ(image(table), img);
  }
  // An empty table's image is its header alone, and reading it empties.
  std::vector<uint8_t> full = image(3);
  KQDBclearTable(KQDBtable(3));
  std::vector<uint8_t> empty = image(3);
  EXPECT_EQ(empty.size(), 4u);
  // The table is filled again first; otherwise the empty image would have nothing to remove.
  ASSERT_GT(KQDBreadTableImage(3, full), 0);
  EXPECT_EQ(KQDBreadTableImage(3, empty), 4);
  EXPECT_EQ(KQDBtable(3)->count, 0);
}

TEST(KqdbImage, RefusesDamagedImagesAndKeepsTheTable)
{
  std::mt19937 rng(3);
  fillRandom(rng);
  std::vector<uint8_t> good = image(4);
  std::vector<uint8_t> before = tableBytes(4);
  // Takes the image by value, so the good one stays intact for the other cases.
  auto header = [](std::vector<uint8_t> v, uint32_t h) {
    KQDBsetWord(v.data(), 0, h);
    return v;
  };
  uint32_t n = KQDBtable(4)->count;
  std::vector<uint8_t> unsorted = good;
  // Records here are 32 bytes long; this exchanges the first two and leaves the size and header
  // valid.
  std::swap_ranges(unsorted.begin() + 4, unsorted.begin() + 36, unsorted.begin() + 36);
  // The length agrees with a header of 3001 records, so only the capacity is exceeded.
  std::vector<uint8_t> huge(4 + 3001 * 32, 0);
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *error;
  } cases[] = {
      {"short", std::vector<uint8_t>(good.begin(), good.end() - 1), "of"},
      {"long", [&] { auto v = good; v.push_back(0); return v; }(), "of"},
      {"other table", header(good, n | 3u << 24), "image of table 3"},
      {"over capacity", header(huge, 3001 | 4u << 24), "table 4 image of 3001 records"},
      {"unsorted", unsorted, "table 4 image keys out of order"},
      {"header only", std::vector<uint8_t>(2, 0), "table 4 image shorter"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(KQDBreadTableImage(4, c.bytes), 0) << c.what;
    EXPECT_NE(std::string(KQDBlastError()).find(c.error), std::string::npos) << c.what << ": " << KQDBlastError();
    EXPECT_EQ(tableBytes(4), before) << c.what;
  }
  // Links may repeat a player but never descend.
  std::vector<uint8_t> links = image(5);
  EXPECT_EQ(KQDBreadTableImage(5, links), int32_t(links.size()));
}

TEST(KqdbAttach, RefusesDamagedFilesNamingThem)
{
  Fixture f = makeFixture();
  attach(f);
  ASSERT_EQ(KQDBtable(KQDB_TEAMS)->count, 6);
  // Patches a copy at a byte offset, leaving the fixture's files as they were.
  auto word = [](std::vector<uint8_t> v, size_t at, uint32_t value) {
    KQDBsetWord(v.data() + at, 0, value);
    return v;
  };
  std::vector<uint8_t> cut = f.files.names;
  cut.resize(cut.size() - 4); // the last name loses its end
  // Strips back to the last zero byte left, which the line after the loop removes as well. The
  // file must still hold a zero at this point, as an empty vector cannot be popped.
  while (!cut.empty() && cut.back() != 0)
    cut.pop_back();
  cut.pop_back();
  // Each case spoils one file and passes the other two whole. The section offset set to the file's
  // length is the first one outside it, and the count of 5 team names stands against 6 teams.
  const struct {
    const char *what;
    std::vector<uint8_t> main, lang, names;
    const char *error;
  } cases[] = {
      {"team section past the end", word(f.files.main, 12, uint32_t(f.files.main.size())), f.files.language,
       f.files.names, "kqdb.dbi: team section outside the file"},
      {"header cut", std::vector<uint8_t>(f.files.main.begin(), f.files.main.begin() + 10), f.files.language,
       f.files.names, "kqdb.dbi: file too short"},
      {"name without its end", f.files.main, f.files.language, cut, "kqdbpeng.dbi: player name"},
      {"fewer team names", f.files.main, word(f.files.language, KQDBword(f.files.language.data(), 3), 5),
       f.files.names, "kqdb_eng.dbi: team name count differs"},
      {"name list offset wild", f.files.main, word(f.files.language, 8, 0x7fffffff), f.files.names,
       "kqdb_eng.dbi: competition name list"},
  };
  for (auto &c : cases) {
    tavotest::ErrorRecorder rec;
    EXPECT_EQ(KQDBattachFiles({c.main, "kqdb.dbi"}, {c.lang, "kqdb_eng.dbi"}, {c.names, "kqdbpeng.dbi"}, 0), 0)
        << c.what;
    EXPECT_TRUE(rec.has(std::string("KQDBattachFiles - ") + c.error)) << c.what << ": " << KQDBlastError();
    // What was attached before stays attached.
    EXPECT_EQ(KQDBtable(KQDB_TEAMS)->count, 6) << c.what;
    // The name is checked along with the count, so a language file swapped in halfway would be
    // noticed too.
    EXPECT_STREQ(KQDBteamFullName(1), "Brenmouth City") << c.what;
  }
  // Attaching the same bytes again keeps the index; a new language file is indexed alone.
  const uint8_t *teamsBefore = KQDBtable(KQDB_TEAMS)->records;
  ASSERT_EQ(KQDBattachFiles({f.files.main, "kqdb.dbi"}, {f.files.language, "kqdb_eng.dbi"},
                            {f.files.names, "kqdbpeng.dbi"}, 0),
            1);
  EXPECT_EQ(KQDBtable(KQDB_TEAMS)->records, teamsBefore);
}

} // namespace
