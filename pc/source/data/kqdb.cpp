// The club database tables, their search and edit operations, the table
// image and the checked attachment of the database files.
#include "pc/source/data/kqdb.h"

#include "mosk/pc/sys.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Capacities as the database is opened.
constexpr int kDefaultCaps[4] = {200, 3000, 3000, 200};
// Same order as kDefaultCaps: entry i sizes table 3 + i and its undo table 7 + i, so the two
// arrays must stay in step.
constexpr int kRecordSizes[4] = {KQDB_EDITTEAMREC, KQDB_EDITPLAYERREC, KQDB_LINKREC, KQDB_MANAGEREC};

// The side index of one attached file set: references into the bytes,
// checked once when attached.
struct MainIndex {
  // Borrowed, like each pointer in the three indexes: the caller's bytes must stay in place while
  // the files are attached. KQDBattachFiles also compares data and size to tell whether a file is
  // already indexed.
  const uint8_t *data = nullptr;
  size_t size = 0;
  std::vector<const uint8_t *> competitions; // table 0's records: one reference each
  // Parallel to competitions: 4 bytes plus 2 for each child, as records vary in length.
  std::vector<int> competitionSizes;
  const uint8_t *teams = nullptr;
  int teamCount = 0;
  const uint8_t *players = nullptr;
  int playerCount = 0;
};

struct LanguageIndex {
  const uint8_t *data = nullptr;
  size_t size = 0;
  std::vector<const char *> competitionNames;
  std::vector<const char *> teamEntries; // short name; middle at +6, full at +17
};

struct NamesIndex {
  const uint8_t *data = nullptr;
  size_t size = 0;
  std::vector<const char *> playerNames;
};

// Tables 0 to 2 are views of the attached files, 3 to 6 hold the edits, 7 to 10 are their undo
// copies and 11 to 13 are lists of 2-byte keys. The tables point at each other inside this one
// static object, so those addresses stay valid when storage is freed.
struct State {
  KqdbTable tables[KQDB_TABLECOUNT] = {};
  KqdbTable stats = {};
  std::vector<uint8_t> store[KQDB_TABLECOUNT];
  std::vector<uint8_t> markStore[KQDB_TABLECOUNT];
  std::vector<uint8_t> statsStore;
  bool allocated = false;
  MainIndex main;
  LanguageIndex language;
  NamesIndex names;
  bool attached = false;
  void (*progress)() = nullptr;
  char error[200] = "";
};
State s;

// Reads little-endian byte by byte, so p needs no alignment and the host's byte order does not
// matter.
uint32_t rd32(const uint8_t *p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool isDataTable(int number) { return number >= KQDB_EDITTEAMS && number <= KQDB_MANAGE; }

// Resets the whole table, pointers and counts included, so callers must set capacity, records and
// links after this call.
void setTable(KqdbTable &t, int kind, int recordSize)
{
  t = KqdbTable{};
  t.kind = kind;
  t.recordSize = recordSize;
}

// Word at a file offset, with the bounds checked: false past the end.
bool fileWord(const uint8_t *data, size_t size, size_t offset, uint32_t &out)
{
  // Testing offset > size first keeps size - offset from wrapping round. With size 10, offset 6 is
  // the last that passes; offset 7 leaves only 3 bytes.
  if (offset > size || size - offset < 4)
    return false;
  out = rd32(data + offset);
  return true;
}

// A NUL-terminated string that starts at offset and ends inside the file.
const char *fileString(const uint8_t *data, size_t size, size_t offset)
{
  if (offset >= size || !std::memchr(data + offset, 0, size - offset))
    return nullptr;
  return reinterpret_cast<const char *>(data + offset);
}

// A list: count, resolved flag, count offsets from the list's start; each
// entry must lie inside the file. On success entries holds the entry offsets
// counted from the file's start.
std::string readList(const uint8_t *data, size_t size, uint32_t listOffset, const char *what,
                     std::vector<size_t> &entries)
{
  // n is compared by division before it is multiplied, so a huge count cannot overflow. The second
  // test adds the 8 header bytes: with size 100 and a list at 80, a count of 5 passes the first
  // test, but only 3 entries really fit.
  uint32_t n = 0;
  char buf[120];
  if (!fileWord(data, size, listOffset, n)) {
    std::snprintf(buf, sizeof buf, "%s list at %u outside the file", what, listOffset);
    return buf;
  }
  if (n > (size - listOffset) / 4) {
    std::snprintf(buf, sizeof buf, "%s list count %u too large", what, n);
    return buf;
  }
  if (size_t(listOffset) + 8 + size_t(n) * 4 > size) {
    std::snprintf(buf, sizeof buf, "%s list of %u entries ends past the file", what, n);
    return buf;
  }
  entries.clear();
  for (uint32_t i = 0; i < n; ++i) {
    // Only the entry's first byte is known to be inside the file here; callers must still check
    // the whole string with fileString.
    size_t off = size_t(listOffset) + rd32(data + listOffset + 8 + 4 * i);
    if (off >= size) {
      std::snprintf(buf, sizeof buf, "%s entry %u outside the file", what, i);
      return buf;
    }
    entries.push_back(off);
  }
  return "";
}

// Header words at 8, 12 and 16 give the offsets of the competition, team and player sections.
// After a fault out may be half filled, so callers pass a scratch index and drop it on any
// non-empty result.
std::string indexMain(const uint8_t *data, size_t size, MainIndex &out)
{
  char buf[120];
  uint32_t compOff, teamOff, playerOff;
  if (!fileWord(data, size, 8, compOff) || !fileWord(data, size, 12, teamOff) || !fileWord(data, size, 16, playerOff))
    return "file too short for its header";
  out = MainIndex{};
  out.data = data;
  out.size = size;
  uint32_t n = 0;
  if (!fileWord(data, size, compOff, n) || size_t(compOff) + 8 + size_t(n) * 4 > size)
    return "competition section outside the file";
  // Starting at -1 admits id 0 for competitions, and for teams below; the player loop starts at 0
  // and so refuses id 0.
  int prev = -1;
  for (uint32_t i = 0; i < n; ++i) {
    size_t off = size_t(compOff) + rd32(data + compOff + 8 + 4 * i);
    uint32_t w0;
    if (!fileWord(data, size, off, w0)) {
      std::snprintf(buf, sizeof buf, "competition %u outside the file", i);
      return buf;
    }
    // The top six bits of the first word count 2-byte children: a count of 3 gives 4 + 6 = 10
    // bytes, and the largest, 63, gives 130.
    size_t bytes = 4 + size_t(w0 >> 26) * 2;
    if (bytes > size - off) {
      std::snprintf(buf, sizeof buf, "competition %u's children end past the file", i);
      return buf;
    }
    int id = int(w0 & 0xfff);
    // Ids must strictly ascend because KQDBfindRecord searches by halving; a duplicate is refused
    // as well.
    if (id <= prev) {
      std::snprintf(buf, sizeof buf, "competition %u (id %d) out of order", i, id);
      return buf;
    }
    prev = id;
    out.competitions.push_back(data + off);
    out.competitionSizes.push_back(int(bytes));
  }
  if (!fileWord(data, size, teamOff, n) || n > (size - teamOff) / KQDB_TEAMREC ||
      size_t(teamOff) + 8 + size_t(n) * KQDB_TEAMREC > size)
    return "team section outside the file";
  // Links store a team's index, not its id, in an 11-bit field, so each index has to stay below
  // the reserved KQDB_NOTEAMINDEX.
  if (n >= KQDB_NOTEAMINDEX) {
    std::snprintf(buf, sizeof buf, "%u teams, more than links can name", n);
    return buf;
  }
  out.teams = data + teamOff + 8;
  out.teamCount = int(n);
  prev = -1;
  for (uint32_t i = 0; i < n; ++i) {
    int id = int(rd32(out.teams + i * KQDB_TEAMREC) & 0xfff);
    // The field read here has 12 bits, but the key of an edited team record has only 11, so ids
    // from 2048 up would not survive there.
    if (id <= prev || id >= 2048) {
      std::snprintf(buf, sizeof buf, "team record %u (id %d) out of order or out of range", i, id);
      return buf;
    }
    prev = id;
  }
  if (!fileWord(data, size, playerOff, n) || n > (size - playerOff) / KQDB_PLAYERREC ||
      size_t(playerOff) + 8 + size_t(n) * KQDB_PLAYERREC > size)
    return "player section outside the file";
  out.players = data + playerOff + 8;
  out.playerCount = int(n);
  prev = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int id = int(rd32(out.players + i * KQDB_PLAYERREC) & 0xffff);
    if (id <= prev) {
      std::snprintf(buf, sizeof buf, "player record %u (id %d) out of order", i, id);
      return buf;
    }
    prev = id;
  }
  return "";
}

// Entry i of both lists belongs to record i of the main file. That match is checked by
// KQDBattachFiles, not here, since this sees the language file alone.
std::string indexLanguage(const uint8_t *data, size_t size, LanguageIndex &out)
{
  uint32_t compOff, teamOff;
  if (!fileWord(data, size, 8, compOff) || !fileWord(data, size, 12, teamOff))
    return "file too short for its header";
  out = LanguageIndex{};
  out.data = data;
  out.size = size;
  std::vector<size_t> entries;
  std::string err = readList(data, size, compOff, "competition name", entries);
  if (!err.empty())
    return err;
  for (size_t i = 0; i < entries.size(); ++i) {
    const char *name = fileString(data, size, entries[i]);
    if (!name)
      return "competition name " + std::to_string(i) + " not terminated inside the file";
    out.competitionNames.push_back(name);
  }
  err = readList(data, size, teamOff, "team name", entries);
  if (!err.empty())
    return err;
  for (size_t i = 0; i < entries.size(); ++i) {
    // One entry packs three strings at fixed places: 5 characters and a NUL fill bytes 0 to 5, 10
    // and a NUL fill bytes 6 to 16, and the full name runs from 17 to its own NUL.
    size_t e = entries[i];
    const char *a = fileString(data, size, e);
    const char *b = e + 6 < size ? fileString(data, size, e + 6) : nullptr;
    const char *c = e + 17 < size ? fileString(data, size, e + 17) : nullptr;
    // Each name must end before the next one starts.
    if (!a || !b || !c || std::strlen(a) > 5 || std::strlen(b) > 10)
      return "team name " + std::to_string(i) + " damaged";
    // Only the start is kept; KQDBteamMiddleName and KQDBteamFullName add 6 and 17 to it, relying
    // on the checks above.
    out.teamEntries.push_back(a);
  }
  return "";
}

std::string indexNames(const uint8_t *data, size_t size, NamesIndex &out)
{
  uint32_t listOff;
  if (!fileWord(data, size, 16, listOff))
    return "file too short for its header";
  out = NamesIndex{};
  out.data = data;
  out.size = size;
  std::vector<size_t> entries;
  std::string err = readList(data, size, listOff, "player name", entries);
  if (!err.empty())
    return err;
  for (size_t i = 0; i < entries.size(); ++i) {
    const char *name = fileString(data, size, entries[i]);
    if (!name)
      return "player name " + std::to_string(i) + " not terminated inside the file";
    out.playerNames.push_back(name);
  }
  return "";
}

// Must run after each change of s.main, since the competition table points into the storage of its
// vector and the other two into the file bytes.
void pointViews()
{
  KqdbTable &c = s.tables[KQDB_COMPETITIONS];
  setTable(c, 0, int(sizeof(const uint8_t *)));
  c.readOnly = 1;
  c.capacity = c.count = int(s.main.competitions.size());
  // These records are pointers, not file bytes, because competitions vary in length; KQDBrecordKey
  // follows the pointer for kind 0.
  c.records = reinterpret_cast<uint8_t *>(s.main.competitions.data());
  KqdbTable &t = s.tables[KQDB_TEAMS];
  setTable(t, 1, KQDB_TEAMREC);
  t.readOnly = 1;
  t.capacity = t.count = s.main.teamCount;
  t.records = const_cast<uint8_t *>(s.main.teams); // read only: every change refuses a read-only table
  t.related = &s.tables[KQDB_EDITTEAMS];
  KqdbTable &p = s.tables[KQDB_PLAYERS];
  setTable(p, 2, KQDB_PLAYERREC);
  p.readOnly = 1;
  p.capacity = p.count = s.main.playerCount;
  p.records = const_cast<uint8_t *>(s.main.players);
  p.related = &s.tables[KQDB_EDITPLAYERS];
}

// Returns false so that KQDBattachFiles can report and return 0 in one statement.
bool reportFile(const char *name, const std::string &fault)
{
  KQDBsetError("%s: %s", name ? name : "database file", fault.c_str());
  SYS_errorhook("KQDBattachFiles - %s\n", s.error);
  return false;
}

// Keys that ascend (non-decreasing for links) in a record array.
bool keysInOrder(const KqdbTable &t, const uint8_t *records, int n)
{
  // A copy of the table with the records swapped lets KQDBrecordKey read candidate bytes before
  // they reach the live table.
  KqdbTable view = t;
  view.records = const_cast<uint8_t *>(records);
  view.count = n;
  for (int i = 1; i < n; ++i) {
    uint16_t a = KQDBrecordKey(&view, i - 1), b = KQDBrecordKey(&view, i);
    // Kind 5 may repeat a key: 7, 7, 9 passes for links and fails for the other kinds.
    if (t.kind == 5 ? b < a : b <= a)
      return false;
  }
  return true;
}

} // namespace

uint32_t KQDBword(const uint8_t *record, int word) { return rd32(record + 4 * word); }

void KQDBsetWord(uint8_t *record, int word, uint32_t value)
{
  uint8_t *p = record + 4 * word;
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

// The field must lie within one word. Width 32 has its own mask because shifting a 32-bit value by
// 32 is undefined.
uint32_t KQDBbits(const uint8_t *record, int word, int first, int width)
{
  uint32_t mask = width >= 32 ? 0xffffffffu : (1u << width) - 1;
  return (KQDBword(record, word) >> first) & mask;
}

void KQDBsetBits(uint8_t *record, int word, int first, int width, uint32_t value)
{
  // Excess high bits of value are dropped and do not spill into the next field: value 9 in a 3-bit
  // field at bit 4 stores 1, that is 0x10.
  uint32_t mask = width >= 32 ? 0xffffffffu : (1u << width) - 1;
  uint32_t w = KQDBword(record, word) & ~(mask << first);
  KQDBsetWord(record, word, w | (value & mask) << first);
}

KqdbTable *KQDBtable(int number)
{
  if (number < 0 || number >= KQDB_TABLECOUNT)
    return nullptr;
  return &s.tables[number];
}

KqdbTable *KQDBgetStatsTable() { return &s.stats; }
int32_t KQDBgetStatsCount() { return s.stats.count; }

// No range check: the caller must keep i below count, or below capacity when moving records.
const uint8_t *KQDBrecord(const KqdbTable *table, int i) { return table->records + size_t(i) * table->recordSize; }
uint8_t *KQDBrecord(KqdbTable *table, int i) { return table->records + size_t(i) * table->recordSize; }

// The one place that knows where each kind keeps its key. Searches, inserts and order checks all
// go through it, so a changed record layout must be matched here.
uint16_t KQDBrecordKey(const KqdbTable *t, int i)
{
  const uint8_t *r = KQDBrecord(t, i);
  switch (t->kind) {
  case 0: {
    const uint8_t *comp;
    // Copies the stored pointer out instead of casting, which needs no alignment of r.
    std::memcpy(&comp, r, sizeof comp);
    return uint16_t(rd32(comp) & 0xfff);
  }
  case 1: return uint16_t(rd32(r) & 0xfff);
  case 2: return uint16_t(rd32(r));
  case 3: return uint16_t((rd32(r + 16) >> 16) & 0x7ff);
  case 4: return uint16_t(rd32(r + 4));
  case 5: return uint16_t(rd32(r));
  case 6: return uint16_t(rd32(r) & 0x7ff);
  case 7: return uint16_t(r[0] | r[1] << 8);
  case 8: return uint16_t(rd32(r + 8));
  default: return 0;
  }
}

// Returns the bytes allocated, or 0 when the tables already exist, which are then left as they
// are. The unnamed parameters are ignored, and a capacity of 0 or less takes the default.
int32_t KQDBallocTables(int, int cap3, int cap4, int cap5, int cap6, int, int, int, int, int cap11, int cap12,
                        int cap13)
{
  if (s.allocated)
    return 0;
  int caps[4] = {cap3, cap4, cap5, cap6};
  int32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    int cap = caps[i] > 0 ? caps[i] : kDefaultCaps[i];
    // Each pass makes an edit table and its undo twin with the same kind, record size and
    // capacity: i = 2 makes tables 5 and 9, both of kind 5.
    for (int n : {3 + i, 7 + i}) {
      KqdbTable &t = s.tables[n];
      setTable(t, 3 + i, kRecordSizes[i]);
      t.capacity = cap;
      s.store[n].assign(size_t(cap) * kRecordSizes[i], 0);
      t.records = s.store[n].data();
      total += cap * kRecordSizes[i];
      // Only the undo tables get marks, one byte per record; insert and remove shift them along
      // with the records.
      if (n >= 7) {
        s.markStore[n].assign(size_t(cap), 0);
        t.marks = s.markStore[n].data();
        total += cap;
      }
    }
    s.tables[3 + i].undo = &s.tables[7 + i];
  }
  // The third list never gets fewer than 6050 places: a request for 100 is raised to that, while
  // 8000 stands. The first two take any positive request.
  int listCaps[3] = {cap11 > 0 ? cap11 : 106, cap12 > 0 ? cap12 : 362, std::max(cap13, 6050)};
  for (int i = 0; i < 3; ++i) {
    KqdbTable &t = s.tables[11 + i];
    setTable(t, 7, 2);
    t.capacity = listCaps[i];
    s.store[11 + i].assign(size_t(listCaps[i]) * 2, 0);
    t.records = s.store[11 + i].data();
    t.source = &s.tables[i];
    total += listCaps[i] * 2;
  }
  s.allocated = true;
  return total;
}

// Clearing records as well is what lets KQDBallocStats allocate again, since it returns 0 while
// that pointer is set.
void KQDBreleaseStats()
{
  s.statsStore = {};
  s.stats = KqdbTable{};
}

int32_t KQDBallocStats(int, int capacity)
{
  if (s.stats.records)
    return 0;
  int cap = capacity > 0 ? capacity : 4500;
  setTable(s.stats, 8, KQDB_STATSREC);
  s.stats.capacity = cap;
  s.statsStore.assign(size_t(cap) * KQDB_STATSREC, 0);
  s.stats.records = s.statsStore.data();
  return cap * KQDB_STATSREC;
}

// Leaves the file views and the statistics table alone; those have KQDBdetachFiles and
// KQDBreleaseStats.
void KQDBfreeTables()
{
  for (int n = 3; n < KQDB_TABLECOUNT; ++n) {
    s.store[n] = {};
    s.markStore[n] = {};
    s.tables[n] = KqdbTable{};
  }
  s.allocated = false;
  s.progress = nullptr;
}





// Indexes into a throwaway object, so the attached database does not change. Returns an empty
// string when the file is sound, else the reason.
std::string KQDBcheckMainFile(std::span<const uint8_t> bytes)
{
  MainIndex idx;
  return indexMain(bytes.data(), bytes.size(), idx);
}

// Returns 1 when attached, 0 with the reason in KQDBlastError. The bytes are referenced, not
// copied.
int KQDBattachFiles(KqdbFile mainFile, KqdbFile langFile, KqdbFile namesFile, int)
{
  // Build the new index beside the old one; replace only when all is sound.
  MainIndex main = s.main;
  LanguageIndex lang = s.language;
  NamesIndex names = s.names;
  std::string err;
  if (!mainFile.bytes.data())
    return reportFile(mainFile.name, "not loaded");
  // An unchanged file keeps its index, so a change of language rebuilds only the language part.
  // The test is on address and size, not content: bytes rewritten in place are not indexed again.
  if (main.data != mainFile.bytes.data() || main.size != mainFile.bytes.size()) {
    err = indexMain(mainFile.bytes.data(), mainFile.bytes.size(), main);
    if (!err.empty())
      return reportFile(mainFile.name, err);
  }
  if (!langFile.bytes.data())
    return reportFile(langFile.name, "not loaded");
  if (lang.data != langFile.bytes.data() || lang.size != langFile.bytes.size()) {
    err = indexLanguage(langFile.bytes.data(), langFile.bytes.size(), lang);
    if (!err.empty())
      return reportFile(langFile.name, err);
  }
  if (!namesFile.bytes.data())
    return reportFile(namesFile.name, "not loaded");
  if (names.data != namesFile.bytes.data() || names.size != namesFile.bytes.size()) {
    err = indexNames(namesFile.bytes.data(), namesFile.bytes.size(), names);
    if (!err.empty())
      return reportFile(namesFile.name, err);
  }
  // Entry i of a name list belongs to record i: the counts must agree.
  if (lang.competitionNames.size() != main.competitions.size())
    return reportFile(langFile.name, "competition name count differs from the main file's");
  // The counts are compared on every call, even for files whose index was kept, because a new
  // language file may not suit the main file already attached.
  if (lang.teamEntries.size() != size_t(main.teamCount))
    return reportFile(langFile.name, "team name count differs from the main file's");
  if (names.playerNames.size() != size_t(main.playerCount))
    return reportFile(namesFile.name, "player name count differs from the main file's");
  // Until here only the error text has changed, so a refused file leaves the earlier database
  // attached and usable.
  s.main = std::move(main);
  s.language = std::move(lang);
  s.names = std::move(names);
  s.attached = true;
  pointViews();
  return 1;
}

int KQDBfilesAttached() { return s.attached ? 1 : 0; }

// Forgets the references without freeing the callers' bytes. The edit tables keep their records.
void KQDBdetachFiles()
{
  s.main = MainIndex{};
  s.language = LanguageIndex{};
  s.names = NamesIndex{};
  s.attached = false;
  for (int n = 0; n < 3; ++n)
    s.tables[n] = KqdbTable{};
}

// i is the record's position in the main file, not its id. An index out of range gives null, as
// does any index when nothing is attached.
const char *KQDBcompetitionName(int i)
{
  return i >= 0 && size_t(i) < s.language.competitionNames.size() ? s.language.competitionNames[i] : nullptr;
}
const char *KQDBteamShortName(int i)
{
  return i >= 0 && size_t(i) < s.language.teamEntries.size() ? s.language.teamEntries[i] : nullptr;
}
const char *KQDBteamMiddleName(int i)
{
  const char *e = KQDBteamShortName(i);
  return e ? e + 6 : nullptr;
}
const char *KQDBteamFullName(int i)
{
  const char *e = KQDBteamShortName(i);
  return e ? e + 17 : nullptr;
}
const char *KQDBplayerName(int i)
{
  return i >= 0 && size_t(i) < s.names.playerNames.size() ? s.names.playerNames[i] : nullptr;
}

// size may be null; for an index out of range it is not written.
const uint8_t *KQDBcompetitionRecord(int i, int *size)
{
  if (i < 0 || size_t(i) >= s.main.competitions.size())
    return nullptr;
  if (size)
    *size = s.main.competitionSizes[i];
  return s.main.competitions[i];
}

// Halving search over ascending keys. Returns the index, or -1 with the place that keeps the order
// in insertAt. In a run of equal link keys it may hit any of them.
int KQDBfindRecord(const KqdbTable *t, int key, int *insertAt)
{
  // Serves the empty table, where the loop never runs. It also stays 0 on a hit, so insertAt means
  // something only with -1.
  if (insertAt)
    *insertAt = 0;
  if (!t || t->kind < 0 || t->kind > 8)
    return -1;
  int n = t->count;
  int lo = 0, hi = n - 1, mid = (lo + hi) >> 1;
  int limit = std::min(n >> 1, 20);
  for (int probes = 0; probes < n; ++probes) {
    int k = KQDBrecordKey(t, mid);
    if (k == key)
      return mid;
    // Standing on one end is not enough to stop, as the other may not have been compared. With
    // keys 10 and 20 and key 25, the first probe is at 0, equal to lo; the limit of 1 sends the
    // search on to index 1, which gives insertAt 2.
    if ((mid == hi || mid == lo) && (hi == lo || probes >= limit)) {
      if (insertAt)
        *insertAt = k < key ? mid + 1 : mid;
      return -1;
    }
    if (k > key) {
      hi = mid;
      mid = (lo + hi) >> 1;
    } else {
      lo = mid;
      // Rounds up, or the search would stick on lo: from lo 2 and hi 3, rounding down gives 2
      // again, rounding up gives 3.
      mid = (lo + hi + 1) >> 1;
    }
  }
  return -1;
}

// Returns the record's index, or -1 when the table is read-only, without storage or full. A new
// record is all zero, key included: the caller must write the key before the next search, or the
// order is broken.
int KQDBinsertRecord(KqdbTable *t, int key)
{
  if (!t || t->readOnly || !t->records)
    return -1;
  int at = 0;
  int found = KQDBfindRecord(t, key, &at);
  // A key already present returns its record untouched, even in a full table. Links instead get a
  // further record in front of the one found.
  if (found >= 0) {
    if (t->kind != 5)
      return found;
    at = found;
  }
  if (t->count >= t->capacity)
    return -1;
  size_t rs = size_t(t->recordSize);
  // The ranges overlap, hence memmove. With 5 records and at = 2, records 2 to 4 move to 3 to 5.
  std::memmove(t->records + (at + 1) * rs, t->records + at * rs, (t->count - at) * rs);
  std::memset(t->records + at * rs, 0, rs);
  if (t->marks) {
    std::memmove(t->marks + at + 1, t->marks + at, size_t(t->count - at));
    t->marks[at] = 0;
  }
  t->count++;
  return at;
}

namespace {
// The search may land anywhere in a run of equal keys, so this steps back to the first and then
// scans the run for the team index in bits 16 to 26 of word 0.
int findLinkFrom(const KqdbTable *t, int key, int teamIndex)
{
  int i = KQDBfindRecord(t, key, nullptr);
  if (i < 0)
    return -1;
  while (i > 0 && KQDBrecordKey(t, i - 1) == key)
    --i;
  for (; i < t->count && KQDBrecordKey(t, i) == key; ++i)
    if (int(KQDBbits(KQDBrecord(t, i), 0, 16, 11)) == teamIndex)
      return i;
  return -1;
}

// Callers have checked i and readOnly. The bytes of the old last record stay behind the new count.
void removeAt(KqdbTable *t, int i)
{
  size_t rs = size_t(t->recordSize);
  std::memmove(t->records + i * rs, t->records + (i + 1) * rs, (t->count - i - 1) * rs);
  if (t->marks)
    std::memmove(t->marks + i, t->marks + i + 1, size_t(t->count - i - 1));
  t->count--;
}
} // namespace

// teamIndex matters only for links, and only for the search: a newly inserted link is still zero,
// so the caller has to write both key and team index.
int KQDBfindOrInsert(KqdbTable *t, int key, int teamIndex)
{
  if (!t)
    return -1;
  if (t->kind == 5) {
    int i = findLinkFrom(t, key, teamIndex);
    if (i >= 0)
      return i;
  } else {
    int i = KQDBfindRecord(t, key, nullptr);
    if (i >= 0)
      return i;
  }
  return KQDBinsertRecord(t, key);
}

int KQDBremoveRecord(KqdbTable *t, int key, int teamIndex)
{
  if (!t || t->readOnly || t->count == 0)
    return 0;
  int i = t->kind == 5 ? findLinkFrom(t, key, teamIndex) : KQDBfindRecord(t, key, nullptr);
  if (i < 0)
    return 0;
  removeAt(t, i);
  return 1;
}

int KQDBremoveRecordAt(KqdbTable *t, int i)
{
  if (!t || t->readOnly || i < 0 || i >= t->count)
    return 0;
  removeAt(t, i);
  return 1;
}

// Takes no team index, so among links with equal keys it removes whichever one the search hits;
// KQDBremoveRecord picks a particular link.
int KQDBdeleteKey(KqdbTable *t, int key)
{
  if (!t || t->readOnly)
    return 0;
  int i = KQDBfindRecord(t, key, nullptr);
  if (i < 0)
    return 0;
  removeAt(t, i);
  return 1;
}

// Only the counts are reset, the bytes stay. The undo copy is emptied too, so KQDBrestoreUndo
// cannot bring the old records back.
KqdbTable *KQDBclearTable(KqdbTable *t)
{
  if (t && !t->readOnly) {
    t->count = 0;
    t->savedCount = 0;
    if (t->undo) {
      t->undo->count = 0;
      t->undo->savedCount = 0;
    }
  }
  return t;
}

int32_t KQDBfreeCount(const KqdbTable *t) { return t ? t->capacity - t->count : 0; }

// Makes the present records the state that KQDBrestoreUndo returns to. A table without an undo
// twin only has its count noted.
void KQDBsnapshotUndo(KqdbTable *t)
{
  if (!t || t->readOnly)
    return;
  t->savedCount = t->count;
  if (t->undo && t->undo->records) {
    int n = std::min(t->count, t->undo->capacity);
    std::memcpy(t->undo->records, t->records, size_t(n) * t->recordSize);
    t->undo->count = t->undo->savedCount = n;
  }
}

// Overwrites the live records with the last snapshot. Returns the undo table, or t itself when
// there is none.
KqdbTable *KQDBrestoreUndo(KqdbTable *t)
{
  if (!t || !t->undo)
    return t;
  int n = std::min(t->undo->count, t->capacity);
  std::memcpy(t->records, t->undo->records, size_t(n) * t->recordSize);
  t->count = n;
  return t->undo;
}

void KQDBsetProgressHook(void (*hook)()) { s.progress = hook; }
void KQDBcallProgressHook()
{
  if (s.progress)
    s.progress();
}

int32_t KQDBtableImageSize(int number)
{
  KqdbTable *t = KQDBtable(number);
  if (!t || !isDataTable(number))
    return 0;
  return 4 + t->count * t->recordSize;
}

// Returns the bytes written, or 0 on failure. The size is tested before the snapshot, so a buffer
// that is too small leaves the undo copy as it was.
int32_t KQDBwriteTableImage(int number, std::span<uint8_t> out)
{
  KqdbTable *t = KQDBtable(number);
  if (!t || !isDataTable(number) || t->readOnly || !t->records)
    return 0;
  int32_t size = KQDBtableImageSize(number);
  if (out.size() < size_t(size)) {
    KQDBsetError("table %d image needs %d bytes", number, int(size));
    return 0;
  }
  KQDBsnapshotUndo(t);
  // The count takes the low 24 bits and the table number the top byte: 5 records of table 3 give
  // 0x03000005. Bit 30 stays clear, which tells the reader that plain records follow.
  KQDBsetWord(out.data(), 0, uint32_t(t->count) | uint32_t(number) << 24);
  std::memcpy(out.data() + 4, t->records, size_t(t->count) * t->recordSize);
  return size;
}

// Decodes and checks everything in a scratch buffer first, so a refused image leaves the table and
// its undo copy unchanged. Returns the bytes read, or 0 with the error set.
int32_t KQDBreadTableImage(int number, std::span<const uint8_t> in)
{
  KqdbTable *t = KQDBtable(number);
  if (!t || !isDataTable(number) || t->readOnly || !t->records)
    return 0;
  if (in.size() < 4) {
    KQDBsetError("table %d image shorter than its header", number);
    return 0;
  }
  uint32_t h = rd32(in.data());
  int n = int(h & 0xffffff);
  int table = int((h >> 24) & 0x3f);
  // Bit 30 selects the bit-plane layout, which is why the table number is masked to six bits:
  // 0x43000005 is table 3 with 5 records stored as planes.
  bool planes = (h >> 30) & 1;
  size_t rs = size_t(t->recordSize);
  if (h >> 31) {
    KQDBsetError("table %d image header bit 31 set", number);
    return 0;
  }
  if (table != number) {
    KQDBsetError("image of table %d where table %d was expected", table, number);
    return 0;
  }
  if (n > t->capacity) {
    KQDBsetError("table %d image of %d records, room for %d", number, n, int(t->capacity));
    return 0;
  }
  // Both layouts take the same number of bytes, so one exact test covers them and the plane loop
  // cannot read past the end.
  if (in.size() != 4 + n * rs) {
    KQDBsetError("table %d image of %zu bytes, %d records need %zu", number, in.size(), n, 4 + n * rs);
    return 0;
  }
  std::vector<uint8_t> recs(n * rs);
  if (recs.empty()) {
    // An empty table: nothing to copy.
  } else if (!planes) {
    std::memcpy(recs.data(), in.data() + 4, recs.size());
  } else {
    // Bit b of the records (first byte first, most significant bit first)
    // holds the bits of records 0..n-1 in turn, packed from bit 7 down.
    const uint8_t *src = in.data() + 4;
    // With 3 records, stream bits 0 to 2 are the top bits of records 0 to 2. Bit 3 (mask 0x10 of
    // the first byte) is then bit 6 of record 0, set there as 0x40. Only ones are written, as recs
    // starts zeroed.
    size_t bit = 0;
    for (size_t b = 0; b < rs * 8; ++b)
      for (int r = 0; r < n; ++r, ++bit)
        if (src[bit >> 3] & (0x80 >> (bit & 7)))
          recs[r * rs + (b >> 3)] |= uint8_t(0x80 >> (b & 7));
  }
  // Later searches rely on this order, so an unsorted image is refused, not sorted.
  if (!keysInOrder(*t, recs.data(), n)) {
    KQDBsetError("table %d image keys out of order", number);
    return 0;
  }
  if (!recs.empty())
    std::memcpy(t->records, recs.data(), recs.size());
  t->count = n;
  // The loaded image becomes the undo state, so a restore returns to what was read.
  KQDBsnapshotUndo(t);
  return int32_t(4 + n * rs);
}

// Points at the one shared buffer: the next KQDBsetError overwrites it, and success does not clear
// it.
const char *KQDBlastError() { return s.error; }

// Text beyond 199 characters is cut. No argument may point into the error buffer itself, as it is
// being written while the arguments are read.
void KQDBsetError(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(s.error, sizeof s.error, format, ap);
  va_end(ap);
}

// Fills exactly length bytes of dest, always ending in a NUL: with length 5, "abcdef" becomes
// "abcd" and a NUL, and "ab" is followed by three NULs.
void KQDBcopyString(char *dest, const char *src, int length)
{
  if (!dest || !src || length <= 0)
    return;
  // Stops at the source's end: a short source is never read past its NUL.
  int i = 0;
  for (; i < length - 1 && src[i]; ++i)
    dest[i] = src[i];
  std::memset(dest + i, 0, size_t(length - i));
}
