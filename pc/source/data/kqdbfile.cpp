// Database file writer.
#include "pc/source/data/kqdbfile.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbteam.h"

#include <cstring>

namespace {

// Writes the low byte first by shifts, so the file comes out little-endian on every host. It
// overwrites four bytes that must already exist; append32 is the call that makes room. The split
// lets a header offset stay zero until the section it points at is reached.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
  b[at + 2] = uint8_t(v >> 16);
  b[at + 3] = uint8_t(v >> 24);
}

void append32(std::vector<uint8_t> &b, uint32_t v)
{
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}

void align4(std::vector<uint8_t> &b)
{
  while (b.size() % 4)
    b.push_back(0);
}

// A list of entries at the end of the file: count, resolved flag 0, offsets
// from the list's start, then the entries.
void appendList(std::vector<uint8_t> &b, const std::vector<std::vector<uint8_t>> &entries)
{
  // Aligning comes before the start is taken, because every offset is measured from `list`. With
  // entries of 3 and 2 bytes the two counts and the offsets fill 16 bytes, so the offsets are 16
  // and 19, and the 21 bytes are padded to 24.
  align4(b);
  size_t list = b.size();
  append32(b, uint32_t(entries.size()));
  append32(b, 0);
  size_t offs = b.size();
  b.resize(b.size() + 4 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // The offset must be taken before the entry is inserted, while the end of the vector is still
    // where the entry will start.
    put32(b, offs + 4 * i, uint32_t(b.size() - list));
    b.insert(b.end(), entries[i].begin(), entries[i].end());
  }
  align4(b);
}

std::vector<uint8_t> nameEntry(const std::string &s)
{
  std::vector<uint8_t> e(s.begin(), s.end());
  e.push_back(0);
  return e;
}

std::vector<uint8_t> teamEntry(const TeamInfo &t)
{
  // The 17 zeroed bytes hold two fixed fields: 5 characters and a terminator at 0, 10 and a
  // terminator at 6. The copies never reach bytes 5 and 16, so both names stay terminated. The
  // full name follows at 17 with its own length.
  std::vector<uint8_t> e(17, 0);
  std::memcpy(e.data(), t.shortName, std::min<size_t>(std::strlen(t.shortName), 5));
  std::memcpy(e.data() + 6, t.middleName, std::min<size_t>(std::strlen(t.middleName), 10));
  size_t n = strnlen(t.fullName, 31);
  e.insert(e.end(), t.fullName, t.fullName + n);
  e.push_back(0);
  return e;
}

} // namespace

// The header is 8 tag bytes and two offsets, at 8 for competitions and 12 for teams. Entries are
// stored in the order given, which must be the record order of the main file, since names are
// looked up by record index. After an error text, `out` is only partly written.
std::string KQDBwriteLanguageFile(const std::vector<std::string> &compNames, const std::vector<const TeamInfo *> &teams,
                                  std::vector<uint8_t> &out)
{
  out.assign(16, 0);
  std::memcpy(out.data(), "KQDBLANG", 8);
  std::vector<std::vector<uint8_t>> entries;
  for (const std::string &n : compNames) {
    if (n.size() > 31)
      return "competition name \"" + n + "\" longer than 31 characters";
    entries.push_back(nameEntry(n));
  }
  // appendList aligns before it starts its list, so the offset stored here is rounded up the same
  // way.
  put32(out, 8, uint32_t((out.size() + 3) & ~size_t(3)));
  appendList(out, entries);
  entries.clear();
  for (const TeamInfo *t : teams) {
    if (std::strlen(t->shortName) > 5 || std::strlen(t->middleName) > 10 || strnlen(t->fullName, 32) > 31)
      return std::string("team name \"") + t->fullName + "\" does not fit its fields";
    entries.push_back(teamEntry(*t));
  }
  put32(out, 12, uint32_t(out.size()));
  appendList(out, entries);
  return "";
}

std::string KQDBwriteFiles(const std::vector<KqdbCompetitionSource> &comps, const std::vector<KqdbTeamSource> &teams,
                           const std::vector<KqdbPlayerSource> &players, KqdbFiles &out)
{
  // The comparison is `<=`, so a duplicate id is refused as well as a descending one; the
  // bisection over these records needs strictly ascending keys.
  for (size_t i = 1; i < comps.size(); ++i)
    if (comps[i].id <= comps[i - 1].id)
      return "competitions not in ascending id order";
  for (size_t i = 1; i < teams.size(); ++i)
    if (teams[i].info.teamId <= teams[i - 1].info.teamId)
      return "teams not in ascending id order";
  for (size_t i = 1; i < players.size(); ++i)
    if (players[i].info.id <= players[i - 1].info.id)
      return "players not in ascending id order";
  // Links store a team's index and use 511 for no team. At most 510 teams are accepted, so the
  // highest real index is 509 and cannot be mistaken for it.
  if (teams.size() >= KQDB_NOTEAMINDEX)
    return "too many teams";

  std::vector<uint8_t> &m = out.main;
  // Twenty header bytes: an 8-byte tag, then the offsets of the competition, team and player
  // sections at 8, 12 and 16, each filled in when its section begins.
  m.assign(20, 0);
  std::memcpy(m.data(), "KQDB\1\0\0\0", 8);
  // Competition section: count, resolved flag, offsets from the section start.
  size_t sec = m.size();
  put32(m, 8, uint32_t(sec));
  append32(m, uint32_t(comps.size()));
  append32(m, 0);
  size_t offs = m.size();
  m.resize(m.size() + 4 * comps.size());
  for (size_t i = 0; i < comps.size(); ++i) {
    const KqdbCompetitionSource &c = comps[i];
    // These limits are the field widths of the word packed below: 12 bits for each id and 6 for
    // the child count. A larger value would spill into its neighbour.
    if (c.children.size() > 63 || c.id >= 4096 || c.parent >= 4096)
      return "competition " + std::to_string(c.id) + " does not fit its record";
    put32(m, offs + 4 * i, uint32_t(m.size() - sec));
    // Id 5 with parent 2, competitions as children, flag2 clear and 3 children packs to
    // 0x0D002005.
    append32(m, uint32_t(c.id) | uint32_t(c.parent) << 12 | uint32_t(c.childrenAreCompetitions) << 24 |
                    uint32_t(c.flag2) << 25 | uint32_t(c.children.size()) << 26);
    for (uint16_t id : c.children) {
      m.push_back(uint8_t(id));
      m.push_back(uint8_t(id >> 8));
    }
    // Each child takes two bytes, so an odd number of children leaves the record two bytes short
    // of a multiple of 4. Padding keeps the next record's first word, and the team section after
    // the last one, aligned.
    align4(m);
  }
  put32(m, 12, uint32_t(m.size()));
  append32(m, uint32_t(teams.size()));
  append32(m, 0);
  // Team records have one fixed size and need no offset list: record i starts 8 + 100 * i bytes
  // into the section, so record 3 is at 308.
  for (const KqdbTeamSource &t : teams) {
    if (t.squad.size() > 31 || t.info.teamId >= 2048)
      return "team " + std::to_string(t.info.teamId) + " does not fit its record";
    uint8_t rec[KQDB_TEAMREC];
    KQDBpackTeamRecord(t.info, t.squad.data(), int(t.squad.size()), rec);
    m.insert(m.end(), rec, rec + KQDB_TEAMREC);
  }
  put32(m, 16, uint32_t(m.size()));
  append32(m, uint32_t(players.size()));
  append32(m, 0);
  for (const KqdbPlayerSource &p : players) {
    // Valid player ids run from 1 to 16382; 0 and everything from 16383 up are refused.
    if (p.info.id == 0 || p.info.id >= 16383)
      return "player id " + std::to_string(p.info.id) + " out of range";
    uint8_t rec[KQDB_PLAYERREC];
    KQDBpackPlayerRecord(p.info, p.rank, rec);
    m.insert(m.end(), rec, rec + KQDB_PLAYERREC);
  }

  // Both name lists are gathered in record order, so entry i of the language file belongs to
  // record i of the main file. The team list holds pointers into `teams`, which outlives the call.
  std::vector<std::string> compNames;
  for (const KqdbCompetitionSource &c : comps)
    compNames.push_back(c.name);
  std::vector<const TeamInfo *> teamNames;
  for (const KqdbTeamSource &t : teams)
    teamNames.push_back(&t.info);
  std::string err = KQDBwriteLanguageFile(compNames, teamNames, out.language);
  if (!err.empty())
    return err;

  out.names.assign(20, 0);
  std::memcpy(out.names.data(), "KQDBNAME", 8);
  std::vector<std::vector<uint8_t>> entries;
  for (const KqdbPlayerSource &p : players) {
    // The length is bounded by the array, so a name that fills it without a terminator is measured
    // correctly and then refused for its length.
    size_t n = strnlen(p.info.name, sizeof p.info.name);
    if (n > 17)
      return "player name too long";
    entries.push_back(nameEntry(std::string(p.info.name, n)));
  }
  // The list begins right after the 20-byte header; 20 is already a multiple of 4, so appendList
  // adds no padding in front of it.
  put32(out.names, 16, 20);
  appendList(out.names, entries);
  return "";
}
