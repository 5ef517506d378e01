// Team and player records: unpacking with the user's edits, squads after
// the player-team links, shirt numbers, ratings, and storing edits.
#include "pc/source/data/kqdbteam.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblink.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// One bit field of a packed record and the byte of the unpacked record it
// fills.
struct Field {
  // A field is width bits from bit first of the given 32-bit word, and fills one byte, so width is
  // at most 8. For example {1, 5, 5, H + kC2} takes bits 5-9 of word 1 to byte 169 of TeamInfo.
  // Wider values, such as money and ids, are handled by hand beside the maps.
  uint8_t word, first, width;
  uint16_t offset;
};

// The kits share one layout, so a field's place is the kit's start plus an offset inside TeamKit.
constexpr uint16_t H = offsetof(TeamInfo, home), A = offsetof(TeamInfo, away);
// kC7x is the member c7 at byte 7 of the kit, kC7 is colour7 at byte 10; mixing them up would
// still compile.
constexpr uint16_t kDesign = 0, kC1 = 1, kC2 = 2, kC3 = 3, kOptA = 4, kC4 = 5, kC5 = 6, kC7x = 7, kOptB = 8,
                   kC6 = 9, kC7 = 10;

// Database team record (100 bytes): every byte-sized field.
constexpr Field kTeamFile[] = {
    {0, 29, 3, H + kOptA},
    {1, 0, 5, H + kC1}, {1, 5, 5, H + kC2}, {1, 10, 6, H + kDesign}, {1, 16, 5, H + kC3}, {1, 21, 5, H + kC4},
    {1, 26, 4, 164}, {1, 30, 2, A + kOptB},
    {2, 0, 5, H + kC5}, {2, 5, 5, H + kC6}, {2, 10, 2, 162}, {2, 12, 1, 163}, {2, 13, 5, H + kC7}, {2, 18, 5, 137},
    {2, 23, 4, 165}, {2, 27, 2, H + kOptB}, {2, 29, 2, 191}, {2, 31, 1, 140},
    {3, 0, 5, A + kC1}, {3, 5, 5, A + kC2}, {3, 10, 6, A + kDesign}, {3, 16, 5, A + kC3}, {3, 21, 5, A + kC4},
    {3, 26, 4, 166}, {3, 30, 2, 139},
    {4, 0, 5, A + kC5}, {4, 5, 5, A + kC6}, {4, 10, 3, 142}, {4, 13, 5, A + kC7}, {4, 18, 5, 135},
    {4, 23, 3, A + kOptA}, {4, 26, 6, 161},
    {5, 0, 5, 138}, {5, 5, 5, 136}, {5, 10, 4, 141}, {5, 27, 1, 159}, {5, 28, 2, 145}, {5, 30, 2, 146},
    {6, 12, 1, 147}, {6, 13, 2, 144}, {6, 15, 3, 151}, {6, 18, 4, 150}, {6, 22, 5, 149}, {6, 27, 5, 148},
    {7, 0, 5, H + kC7x}, {7, 5, 5, A + kC7x}, {7, 10, 5, 134}, {7, 15, 5, 160}, {7, 20, 4, 153}, {7, 24, 4, 154},
    {7, 28, 4, 155},
    {8, 0, 4, 156}, {8, 4, 4, 157}, {8, 8, 4, 158}, {8, 12, 4, 152},
};

// Edited team record (44 bytes): every byte-sized field it holds.
constexpr Field kTeamEdit[] = {
    {0, 20, 5, 161}, {0, 25, 5, A + kC6}, {0, 30, 2, A + kOptB},
    {1, 0, 5, H + kC1}, {1, 5, 5, H + kC2}, {1, 10, 6, H + kDesign}, {1, 16, 5, H + kC3}, {1, 21, 5, H + kC4},
    {1, 26, 4, 164}, {1, 30, 2, H + kOptB},
    {2, 0, 5, H + kC5}, {2, 5, 5, H + kC6}, {2, 10, 2, 162}, {2, 12, 5, H + kC7}, {2, 17, 5, A + kC5},
    {2, 22, 4, 165}, {2, 26, 1, 163}, {2, 27, 5, A + kC7x},
    {3, 0, 5, A + kC1}, {3, 5, 5, A + kC2}, {3, 10, 6, A + kDesign}, {3, 16, 5, A + kC3}, {3, 21, 5, A + kC4},
    {3, 26, 4, 166}, {3, 30, 2, 191},
    {4, 0, 3, A + kOptA}, {4, 3, 3, H + kOptA}, {4, 6, 5, H + kC7x}, {4, 27, 5, A + kC7},
    {5, 0, 4, 153}, {5, 4, 4, 154}, {5, 8, 4, 155}, {5, 12, 4, 156}, {5, 16, 4, 157}, {5, 20, 4, 158},
};

// Database player record (20 bytes); skill n sits at byte n of PlayerInfo.
constexpr Field kPlayerFile[] = {
    {0, 27, 5, 19},
    {1, 0, 4, 13}, {1, 4, 4, 14}, {1, 8, 8, 15}, {1, 16, 8, 16}, {1, 24, 8, 17},
    {2, 0, 3, 22}, {2, 3, 3, 21}, {2, 6, 3, 23}, {2, 9, 3, 24}, {2, 12, 3, 25}, {2, 15, 3, 26},
    {2, 18, 3, 28}, {2, 21, 3, 29}, {2, 24, 3, 27}, {2, 27, 3, 30},
    {3, 12, 3, 31}, {3, 15, 3, 32}, {3, 18, 7, 34}, {3, 25, 3, 8}, {3, 28, 2, 10}, {3, 30, 2, 11},
    {4, 0, 3, 18}, {4, 3, 6, 33}, {4, 9, 8, 53}, {4, 17, 1, 54}, {4, 18, 3, 9},
};

// Edited player record (32 bytes).
constexpr Field kPlayerEdit[] = {
    {0, 5, 3, 22}, {0, 8, 8, 15}, {0, 16, 8, 16}, {0, 24, 8, 17},
    {1, 16, 7, 33}, {1, 23, 3, 18}, {1, 26, 3, 21}, {1, 29, 3, 23},
    {2, 0, 4, 14}, {2, 4, 3, 24}, {2, 7, 3, 25}, {2, 10, 3, 26}, {2, 13, 3, 28}, {2, 16, 3, 29},
    {2, 19, 3, 30}, {2, 22, 3, 27}, {2, 25, 3, 31}, {2, 30, 2, 12},
    {3, 0, 3, 32}, {3, 3, 3, 9}, {3, 6, 2, 10}, {3, 8, 3, 13}, {3, 11, 5, 19},
};

// Writes just the mapped bytes and leaves the others as they are. KQDBgetTeam depends on this when
// it lays an edit over the database values.
template <size_t N> void unpackFields(const Field (&map)[N], const uint8_t *rec, void *dst)
{
  auto *b = static_cast<uint8_t *>(dst);
  for (const Field &f : map)
    b[f.offset] = uint8_t(KQDBbits(rec, f.word, f.first, f.width));
}

// Sets just the mapped bits, so callers clear the record first and add the fields outside the map
// afterwards.
template <size_t N> void packFields(const Field (&map)[N], const void *src, uint8_t *rec)
{
  auto *b = static_cast<const uint8_t *>(src);
  for (const Field &f : map)
    KQDBsetBits(rec, f.word, f.first, f.width, b[f.offset]);
}

// The team name takes bytes 24-40 of the edit record, straight after the six words that kTeamEdit
// describes. A 17-character name fills them without a terminator.
constexpr int kTeamNameAt = 24, kTeamNameLen = 17;
constexpr int kPlayerNameAt = 16, kPlayerNameLen = 14;

// An edited player's name keeps 18 characters in the 32-byte record without
// changing its fields: characters 1-15 in bytes 16-30 (a NUL after a shorter
// name, as records of 14 characters have it), 16 and 17 in bytes 14-15 (the
// unused high half of word 3) and the 18th as a 7-bit code, its place in
// kNameChars plus 1, in the unused bits 0-4 of word 0 and 28-29 of word 2.
// Records without the extra characters read as before, and a reader that
// takes 14 characters from byte 16 reads the name's first 14.
constexpr int kEditNameLen = 18, kEditNameHead = 15;
// The position in this string is part of the stored format: a space is code 1, a full stop 2, A is
// 3. New characters may go at the end, up to 127 in all, but inserting or reordering would change
// the 18th character of names already stored.
const char kNameChars[] = " .ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                          "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
                          "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD"
                          "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
                          "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFB\xFC\xFD"
                          "'-";
static_assert(sizeof kNameChars - 1 < 128, "the 18th character's code has 7 bits");

int nameCharCode(char c)
{
  // Without this test strchr would find the string's own terminator and give NUL a code.
  if (!c)
    return 0;
  const char *at = std::strchr(kNameChars, c);
  return at ? int(at - kNameChars) + 1 : 0;
}

// The stored name into out (19 bytes: 18 characters and their end).
void readEditName(const uint8_t *rec, char (&out)[kEditNameLen + 1])
{
  std::memset(out, 0, sizeof out);
  size_t n = 0;
  while (n < size_t(kEditNameHead) && rec[kPlayerNameAt + n])
    out[n] = char(rec[kPlayerNameAt + n]), n++;
  // A name that ended within the first 15 characters has no continuation, so bytes 14-15 and the
  // code are not looked at.
  if (n < size_t(kEditNameHead))
    return;
  for (int i = 0; i < 2 && rec[14 + i]; i++)
    out[n++] = char(rec[14 + i]);
  // The 18th character counts just when the 16th and 17th are both there.
  if (n < size_t(kEditNameLen - 1))
    return;
  // The low five bits come from word 0 and the upper two from word 2: code 93 is 29 in the first
  // and 2 in the second, 29 + 64. Code 0, or one past the table, leaves the name at 17 characters.
  const uint32_t code = KQDBbits(rec, 0, 0, 5) | KQDBbits(rec, 2, 28, 2) << 5;
  if (code >= 1 && code < sizeof kNameChars)
    out[n] = kNameChars[code - 1];
}

// Writes the first 18 characters of name (at most size bytes are read); an
// 18th character outside kNameChars ends the name at 17.
void writeEditName(uint8_t *rec, const char *name, size_t size)
{
  // Every place a name can use is cleared first, or a shorter name would keep the tail of the one
  // before.
  std::memset(rec + kPlayerNameAt, 0, kEditNameHead);
  rec[14] = rec[15] = 0;
  KQDBsetBits(rec, 0, 0, 5, 0);
  KQDBsetBits(rec, 2, 28, 2, 0);
  size_t n = 0;
  // The size limit matters for a name that fills its array and has no NUL at the end.
  while (n < size && n < size_t(kEditNameLen) && name[n])
    n++;
  for (size_t i = 0; i < n; i++) {
    if (i < size_t(kEditNameHead))
      rec[kPlayerNameAt + i] = uint8_t(name[i]);
    else if (i < size_t(kEditNameLen - 1))
      rec[14 + (i - kEditNameHead)] = uint8_t(name[i]);
    else if (const int code = nameCharCode(name[i])) {
      KQDBsetBits(rec, 0, 0, 5, uint32_t(code) & 31);
      KQDBsetBits(rec, 2, 28, 2, uint32_t(code) >> 5);
    }
  }
}

// Shirt numbers to try for each kind of position, in order of preference. KQDBchooseShirt uses
// them as indexes into its table of 100, so they must stay below 100.
const uint8_t kShirtKeeper[] = {1, 12, 13, 16, 18, 20, 21, 22, 30, 33, 28, 29, 31, 32};
const uint8_t kShirtDefender[] = {2, 3, 4, 5, 6, 13, 14, 15, 16, 25, 26, 28, 29, 31, 32};
const uint8_t kShirtMidfield[] = {6, 7, 8, 10, 4, 5, 14, 15, 16, 18, 28, 29, 31, 32};
const uint8_t kShirtForward[] = {9, 11, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 27, 28, 29, 31, 32};

// The row in the player table for each player id, -1 for none. While it is empty, KQDBplayerIndex
// searches the table instead.
std::vector<int16_t> g_playerIndex;
// Scratch record that KQDBgetTeam refills for each member of the squad.
PlayerInfo g_player;

// Sum of the twelve skills.
uint16_t skillSum(const PlayerInfo &p)
{
  int sum = 0;
  for (uint8_t v : p.skill)
    sum += v;
  return uint16_t(sum);
}

// The edit record of a team or player, nullptr when none.
const uint8_t *editOf(int table, int key)
{
  // A table that has not been set up counts as having no edits.
  KqdbTable *t = KQDBtable(table);
  if (!t || !t->records)
    return nullptr;
  int i = KQDBfindRecord(t, key, nullptr);
  return i < 0 ? nullptr : KQDBrecord(t, i);
}

// Whether a stored name (cut to max characters when it was stored) is the
// given name: a name cut short by the record's width is still the same name.
bool sameName(const char *stored, const char *name, size_t max)
{
  size_t n = std::strlen(stored);
  // With a max of 14, a stored name of 14 characters matches any longer name that begins with it,
  // while one of 13 characters must match in full.
  if (n >= max)
    return std::strncmp(stored, name, n) == 0;
  return std::strcmp(stored, name) == 0;
}

// Copies at most cut characters and zeroes the rest of dst. The last byte stays NUL whatever the
// length of src, and a null src gives an empty name.
void copyName(char *dst, size_t size, const char *src, size_t cut)
{
  std::memset(dst, 0, size);
  if (src)
    for (size_t i = 0; i < cut && i + 1 < size && src[i]; ++i)
      dst[i] = src[i];
}

// Whether a team's edit renames it: its stored name (into stored, 18
// bytes) differs from the language file's full name.
bool renamed(const uint8_t *edit, int index, char *stored)
{
  // The stored field may be full and unterminated, so it is copied out and ended here. Callers use
  // the copy just when the answer is true.
  std::memcpy(stored, edit + kTeamNameAt, kTeamNameLen);
  stored[kTeamNameLen] = 0;
  const char *full = KQDBteamFullName(index);
  return !sameName(stored, full ? full : "", kTeamNameLen);
}

} // namespace

// The name alone, without the squad and rating work of KQDBgetTeam. buf needs 32 bytes, all of
// which are cleared for a known team; an unknown one gives an empty string.
const char *KQDBteamName(int teamId, char *buf)
{
  buf[0] = 0;
  int index = KQDBteamIndex(teamId);
  if (index < 0)
    return buf;
  const uint8_t *edit = editOf(KQDB_EDITTEAMS, teamId);
  char stored[kTeamNameLen + 1];
  if (edit && renamed(edit, index, stored))
    copyName(buf, 32, stored, 31);
  else
    copyName(buf, 32, KQDBteamFullName(index), 31);
  return buf;
}

int KQDBteamIndex(int teamId)
{
  KqdbTable *t = KQDBtable(KQDB_TEAMS);
  if (!t->records)
    return -1;
  return KQDBfindRecord(t, teamId, nullptr);
}

// The reverse of KQDBteamIndex; 0 stands for an index outside the table.
int KQDBteamIdOfIndex(int index)
{
  KqdbTable *t = KQDBtable(KQDB_TEAMS);
  if (!t->records || index < 0 || index >= t->count)
    return 0;
  return KQDBrecordKey(t, index);
}

int KQDBplayerIndex(int playerId)
{
  KqdbTable *t = KQDBtable(KQDB_PLAYERS);
  if (!t->records)
    return -1;
  // Once the lookup is built, its answer is final and a miss is not searched for in the table. It
  // therefore has to be rebuilt, or freed, after rows are added, removed or moved.
  if (!g_playerIndex.empty()) {
    if (playerId < 0 || playerId >= int(g_playerIndex.size()))
      return -1;
    int i = g_playerIndex[size_t(playerId)];
    // A row beyond the present count is refused, in case the table has shrunk since the lookup was
    // built.
    return i < t->count ? i : -1;
  }
  return KQDBfindRecord(t, playerId, nullptr);
}

void KQDBbuildPlayerIndex(int)
{
  KqdbTable *t = KQDBtable(KQDB_PLAYERS);
  // Covers ids 0 to 16382; a player with a higher id is not found through the lookup.
  g_playerIndex.assign(16383, -1);
  if (!t->records)
    return;
  // The row limit keeps each index within the 16 bits of an entry.
  for (int i = 0; i < t->count && i < 32767; ++i) {
    int id = KQDBrecordKey(t, i);
    if (id < 16383)
      g_playerIndex[size_t(id)] = int16_t(i);
  }
}

void KQDBfreePlayerIndex() { g_playerIndex = {}; }

// Fills what the packed record holds apart from the squad, which KQDBteamRecordSquad reads. Names,
// speech id, shirts and ratings are left to the caller, so the record should be cleared
// beforehand.
void KQDBunpackTeamRecord(const uint8_t *rec, TeamInfo &t)
{
  unpackFields(kTeamFile, rec, &t);
  t.teamId = uint16_t(KQDBbits(rec, 0, 0, 12));
  // Money has 17 bits, up to 131071, and the unpacked record carries it three times; the copies
  // are kept equal here.
  t.money = t.moneyCopy1 = t.moneyCopy2 = KQDBbits(rec, 0, 12, 17);
  t.zero64 = 0;
  t.countryCode = uint16_t(KQDBbits(rec, 5, 19, 8));
  // The rival's team id takes the spare bits 8-11 as well: team ids need 12.
  t.rivalId = uint16_t(KQDBbits(rec, 6, 0, 12));
}

// The count has five bits, so ids must have room for 31 entries. They start at byte 36, two bytes
// each with the low byte first.
int KQDBteamRecordSquad(const uint8_t *rec, uint16_t *ids)
{
  int n = int(KQDBbits(rec, 5, 14, 5));
  for (int i = 0; i < n; ++i)
    ids[i] = uint16_t(rec[36 + 2 * i] | rec[37 + 2 * i] << 8);
  return n;
}

void KQDBpackTeamRecord(const TeamInfo &t, const uint16_t *ids, int n, uint8_t *rec)
{
  std::memset(rec, 0, KQDB_TEAMREC);
  packFields(kTeamFile, &t, rec);
  KQDBsetBits(rec, 0, 0, 12, t.teamId);
  KQDBsetBits(rec, 0, 12, 17, t.money);
  KQDBsetBits(rec, 5, 19, 8, t.countryCode);
  KQDBsetBits(rec, 6, 0, 12, t.rivalId);
  // 31 is the most the five-bit count can express, and 31 ids end at byte 97 of the 100.
  n = std::clamp(n, 0, 31);
  KQDBsetBits(rec, 5, 14, 5, uint32_t(n));
  for (int i = 0; i < n; ++i) {
    rec[36 + 2 * i] = uint8_t(ids[i]);
    rec[37 + 2 * i] = uint8_t(ids[i] >> 8);
  }
}

void KQDBunpackPlayerRecord(const uint8_t *rec, PlayerInfo &p)
{
  unpackFields(kPlayerFile, rec, &p);
  p.id = uint16_t(KQDBbits(rec, 0, 0, 16));
  p.nationality = uint16_t(KQDBbits(rec, 0, 16, 11));
  // Kept apart because an edit may replace position later, while dbPosition goes on showing the
  // database's value.
  p.dbPosition = p.position;
}

// The rank has no place in PlayerInfo. Whoever unpacks and repacks a record must read it here and
// hand it to KQDBpackPlayerRecord, or it is lost.
int KQDBplayerRecordRank(const uint8_t *rec) { return int(KQDBbits(rec, 3, 0, 6)); }

void KQDBpackPlayerRecord(const PlayerInfo &p, int rank, uint8_t *rec)
{
  std::memset(rec, 0, KQDB_PLAYERREC);
  packFields(kPlayerFile, &p, rec);
  KQDBsetBits(rec, 0, 0, 16, p.id);
  KQDBsetBits(rec, 0, 16, 11, p.nationality);
  KQDBsetBits(rec, 3, 0, 6, uint32_t(rank));
}

// Picks a shirt number and marks it in used, which needs 100 entries. The wish is granted when it
// is 1-99 and free; otherwise the list for the position is tried, then 22 upwards. A keeper who
// wants 1 when it is taken gets 12, the next in his list.
int KQDBchooseShirt(int wanted, int position, uint8_t *used)
{
  // 255 counts as no wish, the same as 0.
  if (wanted == 255)
    wanted = 0;
  int got = -1;
  if (wanted > 0 && wanted < 100 && !used[wanted]) {
    got = wanted;
  } else {
    const uint8_t *list;
    size_t n;
    if (position == 0) {
      list = kShirtKeeper;
      n = sizeof kShirtKeeper;
    } else if (position <= 7) {
      list = kShirtDefender;
      n = sizeof kShirtDefender;
    } else if (position <= 14) {
      list = kShirtMidfield;
      n = sizeof kShirtMidfield;
    } else {
      list = kShirtForward;
      n = sizeof kShirtForward;
    }
    for (size_t i = 0; i < n && got < 0; ++i)
      if (!used[list[i]])
        got = list[i];
    for (int k = 22; k < 100 && got < 0; ++k)
      if (!used[k])
        got = k;
    if (got < 0)
      got = 0; // every number taken: more than 78 players cannot occur in a squad of 30
  }
  used[got] = 1;
  return got;
}

// Builds the full team record: database fields, the squad after transfers, shirts and ratings
// worked out from the players, then the user's edit on top. A null out just tells whether the team
// exists.
int KQDBgetTeam(TeamInfo *out, int teamId)
{
  int index = KQDBteamIndex(teamId);
  if (index < 0)
    return 0;
  if (!out)
    return 1;
  const uint8_t *edit = editOf(KQDB_EDITTEAMS, teamId);
  const uint8_t *rec = KQDBrecord(KQDBtable(KQDB_TEAMS), index);
  TeamInfo &t = *out;
  std::memset(&t, 0, sizeof t);
  KQDBunpackTeamRecord(rec, t);
  t.speechId = t.teamId;

  // The squad: the database squad less those who left, then those who joined.
  uint16_t ids[31];
  int n = KQDBteamRecordSquad(rec, ids);
  int count = 0;
  for (int i = 0; i < n && count < 50; ++i)
    if (!KQDBfindLinkByFirstTeam(ids[i], teamId))
      t.squad[count++] = ids[i];
  count = KQDBlistLinkedPlayers(teamId, t.squad, count);
  // The squad stops at 30 because shirt has 30 places; ids listed beyond that are cleared below.
  t.squadCount = uint8_t(std::min(count, 30));
  for (int i = t.squadCount; i < 50; ++i)
    t.squad[i] = 0;

  // Shared by the whole squad, so a player earlier in the order has first claim on a number and a
  // later one with the same wish gets another.
  uint8_t used[100] = {};
  int sums[4] = {};
  int goals = 0, cards = 0;
  for (int i = 0; i < t.squadCount; ++i) {
    PlayerInfo &p = g_player;
    // Cleared for each player: KQDBgetPlayer keeps some bytes of the record it is given and writes
    // nothing for an unknown id, so the previous player's skills would otherwise be counted again.
    std::memset(&p, 0, sizeof p);
    KQDBgetPlayer(&p, t.squad[i], 1);
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, t.squad[i]);
    t.shirt[i] = uint8_t(KQDBchooseShirt(p.shirt, p.position, used));
    // Lets the skills be named by their byte in PlayerInfo, 21 to 32, as in the field maps.
    auto sk = [&](int n) { return int(p.skill[n - 21]); };
    // The weights in each of the four areas add up to 4, so the areas share one scale: a player
    // with 6 in every skill adds 24 to each.
    sums[0] += 2 * sk(21) + sk(23) + sk(28);
    sums[1] += 4 * sk(22);
    sums[2] += 2 * sk(23) + 2 * sk(27);
    sums[3] += sk(26) + sk(29) + 2 * sk(25);
    goals += st.goals;
    cards += st.cardPoints;
  }
  // An empty squad keeps ratings of 0 and avoids a division by zero.
  if (t.squadCount) {
    int sq = t.squadCount, all = 0;
    for (int k = 0; k < 4; ++k) {
      // Adding half the divisor rounds to the nearest: a sum of 250 over 20 players gives (250 +
      // 10) / 20 = 13.
      t.areaRating[k] = uint8_t((sums[k] + sq / 2) / sq);
      all += t.areaRating[k];
    }
    t.overallRating = uint8_t((all + 2) / 4);
  }
  t.goals = uint16_t(goals);
  t.cardPoints = uint16_t(cards);

  copyName(t.shortName, sizeof t.shortName, KQDBteamShortName(index), 7);
  copyName(t.middleName, sizeof t.middleName, KQDBteamMiddleName(index), 12);
  copyName(t.fullName, sizeof t.fullName, KQDBteamFullName(index), 31);
  // The edit comes last so that its values replace the database's. Fields it does not hold, such
  // as the rival and the tactics, keep what was unpacked above.
  if (edit) {
    char stored[kTeamNameLen + 1] = {};
    if (renamed(edit, index, stored)) {
      copyName(t.shortName, sizeof t.shortName, stored, 7);
      copyName(t.middleName, sizeof t.middleName, stored, 12);
      copyName(t.fullName, sizeof t.fullName, stored, 31);
      // The speech id belongs to the original name, so a renamed team loses it.
      t.speechId = 0;
    }
    unpackFields(kTeamEdit, edit, &t);
    // An edit holds money in 20 bits, not the 17 of the database record, and all three copies
    // follow it.
    t.money = t.moneyCopy1 = t.moneyCopy2 = KQDBbits(edit, 0, 0, 20);
  }
  return 1;
}

// Saves the team as the user's edit, reusing the edit it already has. The values are clamped in
// the caller's record, so the caller sees what was stored. Squad, ratings and tactics are not part
// of an edit.
int KQDBstoreTeam(TeamInfo *team, int teamId)
{
  if (!team || KQDBteamIndex(teamId) < 0)
    return 0;
  KqdbTable *t = KQDBtable(KQDB_EDITTEAMS);
  int i = t->records ? KQDBfindOrInsert(t, teamId, 0) : -1;
  if (i < 0)
    return 0;
  TeamInfo &c = *team;
  // Keeps the amount within the 17 bits that a database team record has for it.
  c.money = std::min<uint32_t>(c.money, 131000);
  c.homeSetting = std::min<uint8_t>(c.homeSetting, 18);
  for (TeamKit *k : {&c.home, &c.away}) {
    for (uint8_t *col : {&k->colour1, &k->colour2, &k->colour3, &k->colour4, &k->colour5, &k->colour6,
                         &k->colour7, &k->c7})
      *col = std::min<uint8_t>(*col, 22);
    k->design = std::min<uint8_t>(k->design, 50);
    k->optionA = std::min<uint8_t>(k->optionA, 8);
    k->optionB = std::min<uint8_t>(k->optionB, 3);
  }
  c.k1 = std::min<uint8_t>(c.k1, 12);
  c.k2 = std::min<uint8_t>(c.k2, 12);
  c.k3 = std::min<uint8_t>(c.k3, 12);
  c.t191 = std::min<uint8_t>(c.t191, 2);
  uint8_t *rec = KQDBrecord(t, i);
  std::memset(rec, 0, KQDB_EDITTEAMREC);
  packFields(kTeamEdit, &c, rec);
  KQDBsetBits(rec, 0, 0, 20, c.money);
  KQDBsetBits(rec, 4, 16, 11, uint32_t(teamId));
  // The size is one more than the cut so that all 17 characters can be used; the extra byte is
  // cleared and lies inside the record. A longer name that was not changed is cut here too, and
  // sameName still recognises it.
  copyName(reinterpret_cast<char *>(rec + kTeamNameAt), kTeamNameLen + 1, c.fullName, kTeamNameLen);
  return 1;
}

// The player as the database has him, with any edit ignored.
int KQDBgetDatabasePlayer(PlayerInfo *out, int playerId)
{
  int index = KQDBplayerIndex(playerId);
  if (index < 0)
    return 0;
  if (!out)
    return 1;
  // p12 is not in the database record, so the caller's value is carried across the clearing. The
  // record passed in must therefore be initialised.
  uint8_t p12 = out->p12;
  std::memset(out, 0, sizeof *out);
  KQDBunpackPlayerRecord(KQDBrecord(KQDBtable(KQDB_PLAYERS), index), *out);
  out->p12 = p12;
  out->speechId = out->id;
  out->skillSum = skillSum(*out);
  copyName(out->name, sizeof out->name, KQDBplayerName(index), 17);
  return 1;
}

// The player with his edit applied. The last argument is not used, and a null out just tells
// whether he exists.
int KQDBgetPlayer(PlayerInfo *out, int playerId, int)
{
  KQDBcallProgressHook();
  int index = KQDBplayerIndex(playerId);
  if (index < 0)
    return 0;
  if (!out)
    return 1;
  const uint8_t *edit = editOf(KQDB_EDITPLAYERS, playerId);
  PlayerInfo db{};
  KQDBunpackPlayerRecord(KQDBrecord(KQDBtable(KQDB_PLAYERS), index), db);
  // These two bytes survive from the caller's record, so it must be initialised before the call.
  uint8_t p11 = out->p11, p12 = out->p12;
  *out = db;
  out->p11 = p11;
  out->p12 = p12;
  out->speechId = db.id;
  // Taken from the database skills, so an edit of the skills does not change the sum.
  out->skillSum = skillSum(db);
  const char *dbName = KQDBplayerName(index);
  if (!dbName)
    dbName = "";
  if (edit) {
    char stored[kEditNameLen + 1];
    readEditName(edit, stored);
    // The record's name has room for 17 characters and a NUL. KQDBgetStoredPlayerName gives the
    // 18th as well.
    copyName(out->name, sizeof out->name, stored, 17);
    const char *cmp = stored;
    size_t max = kPlayerNameLen;
    // An initial in front, as in "X. Abc", does not make it another name: the comparison starts at
    // "Abc", and the length at which a name counts as cut drops from 14 to 11.
    if (std::strlen(stored) > 3 && stored[1] == '.' && stored[2] == ' ') {
      cmp = stored + 3;
      max -= 3;
    }
    if (!sameName(cmp, dbName, max))
      out->speechId = 0;
    // The edit is unpacked into a copy and its fields are taken over one by one. kPlayerEdit also
    // maps bytes 9 and 12, and these keep the values they had in out.
    PlayerInfo e = *out;
    unpackFields(kPlayerEdit, edit, &e);
    out->p53 = edit[31];
    out->position = e.position;
    out->shirt = e.shirt;
    out->p10 = e.p10;
    out->p13 = e.p13;
    out->p14 = e.p14;
    out->p15 = e.p15;
    out->p16 = e.p16;
    out->p17 = e.p17;
    out->p18 = e.p18;
    std::memcpy(out->skill, e.skill, sizeof out->skill);
  } else {
    copyName(out->name, sizeof out->name, dbName, 17);
  }
  return 1;
}

// Saves the player as an edit. As with teams, the limits are applied to the caller's record, and 0
// means an unknown player or no place in the edit table.
int KQDBstorePlayer(PlayerInfo *player, int playerId)
{
  int index = player ? KQDBplayerIndex(playerId) : -1;
  if (index < 0)
    return 0;
  KqdbTable *t = KQDBtable(KQDB_EDITPLAYERS);
  int i = t->records ? KQDBfindOrInsert(t, playerId, 0) : -1;
  if (i < 0)
    return 0;
  PlayerInfo &p = *player;
  p.position = std::min<uint8_t>(p.position, 18);
  p.shirt = std::min<uint8_t>(p.shirt, 99);
  p.p10 = std::min<uint8_t>(p.p10, 3);
  p.p13 = std::min<uint8_t>(p.p13, 7);
  p.p14 = std::min<uint8_t>(p.p14, 12);
  p.p9 = std::min<uint8_t>(p.p9, 3);
  for (uint8_t &v : p.skill)
    v = std::min<uint8_t>(v, 6);
  uint8_t *rec = KQDBrecord(t, i);
  // This wipes the record's key too, which is why the player id is written again below.
  std::memset(rec, 0, KQDB_EDITPLAYERREC);
  packFields(kPlayerEdit, &p, rec);
  KQDBsetBits(rec, 1, 0, 16, uint32_t(playerId));
  writeEditName(rec, p.name, sizeof p.name);
  rec[31] = p.p53;
  char stored[kEditNameLen + 1];
  // Read back from the record so that the comparison sees the name as it was kept, not as it was
  // passed in.
  readEditName(rec, stored);
  const char *dbName = KQDBplayerName(index);
  // Byte 31 keeps p53 just while the stored name equals the database name; any difference, a
  // leading initial included, makes it 32.
  if (std::strncmp(stored, dbName ? dbName : "", kEditNameLen) != 0)
    rec[31] = 32;
  return 1;
}

// The edited name at its full length, which takes a buffer of 19 bytes. Without an edit the result
// is 0 and out is not touched.
int KQDBgetStoredPlayerName(int playerId, char *out, size_t size)
{
  const uint8_t *edit = editOf(KQDB_EDITPLAYERS, playerId);
  if (!edit || !out || size == 0)
    return 0;
  char stored[kEditNameLen + 1];
  readEditName(edit, stored);
  copyName(out, size, stored, kEditNameLen);
  return 1;
}

// Multiplies by a 16.16 fixed-point factor and rounds to the nearest. The product is formed in 64
// bits because it can exceed 32. With b = 98304, which is 1.5, a value of 3 gives 5.
int32_t KQDBfixMul(int32_t a, int32_t b)
{
  int64_t prod = int64_t(a) * b;
  return int32_t((prod + 0x8000) >> 16);
}

int32_t KQDBconvertMoney(int32_t money, int currency)
{
  static const int32_t kFactor[10] = {104857, 666651, 198770, 196784947, 16909729,
                                      875941, 223962, 197722, 33394130,  453640};
  // 65536 is a factor of one, so a currency outside 1-10 returns the amount unchanged. Currency 1
  // turns 100 into 160.
  int32_t f = currency >= 1 && currency <= 10 ? kFactor[currency - 1] : 65536;
  return KQDBfixMul(money, f);
}

// Spreads the skills 0-6 over 35-99, rounding to the nearest: 0 gives 35, 1 gives 46, 3 gives 67
// and 6 gives 99. Anything higher stays at 99.
int KQDBskillToRating(int skill)
{
  int v = (64 * skill + 3) / 6;
  return v > 64 ? 99 : v + 35;
}

// Undoes KQDBskillToRating for ratings from 35 up, choosing the nearest skill: 46 gives (276 -
// 178) / 64 = 1, and 99 gives 6.
int KQDBratingToSkill(int rating) { return std::min((6 * rating - 178) / 64, 6); }

// Treats each byte as a Latin-1 character, stopping at a NUL or after n bytes. The result can be
// twice as long as the input.
std::string KQDBnameToUtf8(const char *text, size_t n)
{
  std::string out;
  for (size_t i = 0; i < n && text[i]; i++) {
    const unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
      out += char(c);
    } else {
      // Codes from 0x80 to 0xFF take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
