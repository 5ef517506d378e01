// Player statistics records and the statistics image.
#include "pc/source/data/kqdbstat.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reads one 16-byte record into a status, but leaves playerId alone, since callers know the player
// already. Goals are split in the second word, the upper three bits at 3-5 and the lower eight at
// 6-13: 300 goals are stored as 1 and 44, and come back as 1 << 8 | 44. One yellow and two red
// cards give 5 card points, which are derived here and have no bits of their own.
void unpack(const uint8_t *r, PlayerStatus &st)
{
  uint16_t w0 = uint16_t(r[0] | r[1] << 8), w1 = uint16_t(r[2] | r[3] << 8), w2 = uint16_t(r[4] | r[5] << 8);
  st.teamId = w0 & 0x3fff;
  int susp = w1 & 7;
  st.goals = uint16_t(((w1 >> 3) & 7) << 8 | ((w1 >> 6) & 0xff));
  st.yellow = w2 & 15;
  st.red = (w2 >> 4) & 15;
  st.injury = (w2 >> 8) & 3;
  // A suspension of 7 doubles as the ban mark, so a banned player also reads back with suspension
  // 7.
  st.banned = susp == 7;
  st.suspension = uint8_t(susp);
  st.cardPoints = uint8_t(st.yellow + 2 * st.red);
  st.fatigue = r[12] & 0x7f;
}

void put16(uint8_t *p, uint16_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The inverse of unpack. Yellow, red, suspension and injury are not masked here, so a value wider
// than its bits would spill into its neighbour; KQDBstorePlayerStats clamps them first, and the
// other callers pass values taken from equally narrow fields.
void pack(uint8_t *r, const PlayerStatus &st, int playerId)
{
  std::memset(r, 0, KQDB_STATSREC);
  int susp = st.banned ? 7 : st.suspension;
  put16(r, uint16_t(st.teamId & 0x3fff));
  put16(r + 2, uint16_t(susp | ((st.goals >> 8) & 7) << 3 | (st.goals & 0xff) << 6));
  put16(r + 4, uint16_t(st.yellow | st.red << 4 | st.injury << 8));
  // The memset above wiped the record's player id as well, so it is written back here.
  put16(r + 8, uint16_t(playerId));
  r[12] = st.fatigue & 0x7f;
}

// The 4-byte image entry of a record.
void entry(const uint8_t *r, uint8_t *e)
{
  PlayerStatus st{};
  unpack(r, st);
  e[0] = uint8_t(st.goals);
  // Goals bits 8-10 go to bits 0-2, suspension to 3-5 and injury to 6-7. The ban needs no bit,
  // being suspension 7, and the team id is left out because the block around the entry names the
  // team.
  e[1] = uint8_t((st.goals >> 8) & 7) | uint8_t(st.suspension << 3) | uint8_t(st.injury << 6);
  e[2] = uint8_t(st.yellow | st.red << 4);
  e[3] = st.fatigue & 0x7f;
}

} // namespace

int KQDBfindStatsIndex(const KqdbTable *stats, int playerId) { return KQDBfindRecord(stats, playerId, nullptr); }

// Gives the record's index, negative when the player has none. A player without a record still
// gets a zeroed status with his id in it, and out may be null when just the index is wanted.
int KQDBgetPlayerStats(PlayerStatus *out, int playerId)
{
  KqdbTable *t = KQDBgetStatsTable();
  int i = t->records ? KQDBfindStatsIndex(t, playerId) : -1;
  if (out) {
    *out = PlayerStatus{};
    out->playerId = uint16_t(playerId);
    if (i >= 0)
      unpack(KQDBrecord(t, i), *out);
  }
  return i;
}

int KQDBstorePlayerStats(PlayerStatus *st, int playerId, int index)
{
  KqdbTable *t = KQDBgetStatsTable();
  if (!st || !t->records)
    return 0;
  // A record is worth its place just while one of these is nonzero. A status of zeros deletes an
  // existing record and creates none; the team id alone does not count.
  bool keep = st->goals || st->yellow || st->red || st->banned || st->suspension || st->injury || st->fatigue;
  // The caller's index may be stale: find the record again.
  (void)index;
  int i = KQDBfindStatsIndex(t, playerId);
  if (i < 0) {
    if (!keep)
      return 0;
    i = KQDBinsertRecord(t, playerId);
    if (i < 0)
      return 0;
  } else if (!keep) {
    KQDBdeleteKey(t, playerId);
    return 1;
  }
  // The limits are what the record's bits hold: 11 for goals, 4 for each card count, 3 for
  // suspension, 2 for injury and 7 for fatigue.
  st->goals = std::min<uint16_t>(st->goals, 2047);
  st->yellow = std::min<uint8_t>(st->yellow, 15);
  st->red = std::min<uint8_t>(st->red, 15);
  // A suspension of 7 or more ends up as 7 and therefore reads back as a ban.
  st->suspension = std::min<uint8_t>(st->suspension, 7);
  st->injury = std::min<uint8_t>(st->injury, 3);
  st->fatigue = std::min<uint8_t>(st->fatigue, 127);
  pack(KQDBrecord(t, i), *st, playerId);
  return 1;
}

// Rewrites the record's first word alone, so goals, cards and the rest follow the player to his
// new team. A player without a record gets none.
void KQDBsetStatsTeam(int playerId, int teamId)
{
  KqdbTable *t = KQDBgetStatsTable();
  if (!t->records)
    return;
  int i = KQDBfindStatsIndex(t, playerId);
  if (i >= 0) {
    uint8_t *r = KQDBrecord(t, i);
    put16(r, uint16_t(teamId & 0x3fff));
  }
}

// Layout: a 2-byte team count, then for each listed team its id, a 32-bit map of squad positions
// and a 4-byte entry for each set bit, in rising bit order. A team that cannot be read still gets
// its 6-byte block, with an empty map, because the reader expects one block a team.
int32_t KQDBwriteStatsImage(std::span<uint8_t> out)
{
  KqdbTable *t = KQDBgetStatsTable();
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  if (!t->records || t->readOnly)
    return 0;
  t->savedCount = t->count;
  std::vector<uint8_t> img(2, 0);
  static TeamInfo team;
  for (int k = 0; k < list->count; ++k) {
    int id = KQDBrecordKey(list, k);
    // The block's start is kept as an index, not a pointer, because the inserts below can move the
    // vector's storage. The map is filled in once the squad has been walked.
    size_t head = img.size();
    img.resize(head + 6, 0);
    uint32_t bits = 0;
    if (KQDBgetTeam(&team, id)) {
      for (int p = 0; p < team.squadCount && p < 32; ++p) {
        int i = KQDBfindStatsIndex(t, team.squad[p]);
        if (i < 0)
          continue;
        bits |= 1u << p;
        uint8_t e[4];
        entry(KQDBrecord(t, i), e);
        img.insert(img.end(), e, e + 4);
      }
    }
    put16(&img[head], uint16_t(id));
    put16(&img[head + 2], uint16_t(bits));
    put16(&img[head + 4], uint16_t(bits >> 16));
  }
  put16(&img[0], uint16_t(list->count & 0x1ff));
  while (img.size() % 4)
    img.push_back(0);
  // The image is built aside, so a buffer that is too small is left untouched.
  if (out.size() < img.size()) {
    KQDBsetError("statistics image needs %zu bytes", img.size());
    return 0;
  }
  std::memcpy(out.data(), img.data(), img.size());
  return int32_t(img.size());
}

int32_t KQDBreadStatsImage(std::span<const uint8_t> in)
{
  KqdbTable *t = KQDBgetStatsTable();
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  if (!t->records || t->readOnly)
    return 0;
  if (in.size() < 2) {
    KQDBsetError("statistics image shorter than its header");
    return 0;
  }
  int blocks = (in[0] | in[1] << 8) & 0x1ff;
  if (blocks != list->count) {
    KQDBsetError("statistics image of %d teams, the team list holds %d", blocks, int(list->count));
    return 0;
  }
  // Rebuild into a copy of the table, so a bad image changes nothing.
  KqdbTable copy = *t;
  // As large as the real table, so the inserts below meet the same capacity limit.
  std::vector<uint8_t> recs(size_t(t->capacity) * KQDB_STATSREC, 0);
  copy.records = recs.data();
  copy.count = 0;
  size_t at = 2;
  static TeamInfo team;
  for (int k = 0; k < list->count; ++k) {
    int id = KQDBrecordKey(list, k);
    // The subtraction cannot wrap: at starts at 2 after the header check and advances past bytes
    // already checked to be there.
    if (in.size() - at < 6) {
      KQDBsetError("statistics image ends inside the block of team %d", id);
      return 0;
    }
    int blockId = in[at] | in[at + 1] << 8;
    uint32_t bits = uint32_t(in[at + 2] | in[at + 3] << 8) | uint32_t(in[at + 4] | in[at + 5] << 8) << 16;
    at += 6;
    if (blockId != id) {
      KQDBsetError("statistics image block %d is of team %d, the list names %d", k, blockId, id);
      return 0;
    }
    // An unknown team counts as an empty squad; its entries are then stepped over, not refused.
    int squadCount = KQDBgetTeam(&team, id) ? team.squadCount : 0;
    for (int p = 0; p < 32; ++p) {
      if (!(bits >> p & 1))
        continue;
      if (in.size() - at < 4) {
        KQDBsetError("statistics image ends inside an entry of team %d", id);
        return 0;
      }
      const uint8_t *e = in.data() + at;
      // Advance before the squad test, so that a skipped entry still uses up its four bytes and
      // the next one is read from the right place.
      at += 4;
      if (p >= squadCount)
        continue; // a squad position the team no longer has
      int playerId = team.squad[p];
      int i = KQDBinsertRecord(&copy, playerId);
      if (i < 0) {
        KQDBsetError("statistics image holds more players than the table's %d", int(t->capacity));
        return 0;
      }
      PlayerStatus st{};
      st.teamId = uint16_t(id);
      st.goals = uint16_t(e[0] | (e[1] & 7) << 8);
      st.suspension = (e[1] >> 3) & 7;
      st.banned = st.suspension == 7;
      st.injury = e[1] >> 6;
      st.yellow = e[2] & 15;
      st.red = e[2] >> 4;
      st.fatigue = e[3] & 0x7f;
      pack(KQDBrecord(&copy, i), st, playerId);
    }
  }
  // Rounds up to the writer's padding: two teams without entries end at 14, which makes 16 bytes
  // used.
  size_t used = (at + 3) & ~size_t(3);
  if (used > in.size()) {
    KQDBsetError("statistics image lacks its padding");
    return 0;
  }
  // Reached once the whole image has passed. The records are copied into the table's own storage,
  // as the copy's storage ends with this function.
  std::memcpy(t->records, recs.data(), size_t(copy.count) * KQDB_STATSREC);
  t->count = copy.count;
  t->savedCount = copy.count;
  return int32_t(used);
}

// Repeats the writer's walk and its limit of 32 positions, so a change of layout must be made in
// both. Two teams with three recorded players between them give 2 + 12 + 12 = 26, which the writer
// pads to 28.
int32_t KQDBstatsImageSize()
{
  KqdbTable *t = KQDBgetStatsTable();
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  int32_t size = 2;
  static TeamInfo team;
  for (int k = 0; k < list->count; ++k) {
    size += 6;
    if (!t->records || !KQDBgetTeam(&team, KQDBrecordKey(list, k)))
      continue;
    for (int p = 0; p < team.squadCount && p < 32; ++p)
      if (KQDBfindStatsIndex(t, team.squad[p]) >= 0)
        size += 4;
  }
  return size;
}

int KQDBpruneStats()
{
  KqdbTable *t = KQDBgetStatsTable();
  if (!t->records || t->readOnly)
    return 0;
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  KqdbTable *source = list->source;
  // The list's source is pointed at the player table for the length of the sort, then put back.
  list->source = KQDBtable(KQDB_PLAYERS);
  KQDBsortIdList(list, 7); // by id, for the bisection below
  list->source = source;
  int removed = 0;
  // Going from the last record down, a removal does not disturb the indexes still to be visited.
  // With an empty player list nothing is found and all records go.
  for (int i = t->count - 1; i >= 0; --i) {
    int id = KQDBrecordKey(t, i);
    int lo = 0, hi = list->count - 1;
    bool found = false;
    while (lo <= hi && !found) {
      int mid = (lo + hi) / 2;
      int v = KQDBrecordKey(list, mid);
      found = v == id;
      if (v < id)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    if (!found)
      removed += KQDBremoveRecordAt(t, i);
  }
  return removed;
}

int KQDBremoveTeamlessStats()
{
  KqdbTable *t = KQDBgetStatsTable();
  if (!t->records || t->readOnly)
    return 0;
  int removed = 0;
  for (int i = t->count - 1; i >= 0; --i) {
    PlayerStatus st{};
    unpack(KQDBrecord(t, i), st);
    if (st.teamId == 0)
      removed += KQDBremoveRecordAt(t, i);
  }
  return removed;
}

void KQDBresetStats()
{
  KqdbTable *t = KQDBgetStatsTable();
  if (!t->records || t->readOnly)
    return;
  for (int i = t->count - 1; i >= 0; --i) {
    uint8_t *r = KQDBrecord(t, i);
    PlayerStatus st{};
    unpack(r, st);
    // A record without red cards has nothing to carry over. For the others the red cards and the
    // team id survive.
    if (st.red == 0) {
      KQDBremoveRecordAt(t, i);
      continue;
    }
    st.goals = st.yellow = st.suspension = st.banned = st.injury = st.fatigue = 0;
    // The key is read as an argument, before pack clears the record that holds it.
    pack(r, st, KQDBrecordKey(t, i));
  }
}

int KQDBremovePlayerStats(int playerId)
{
  KqdbTable *t = KQDBgetStatsTable();
  return t->records ? KQDBdeleteKey(t, playerId) : 0;
}

namespace {

// The quicksort of the id lists, on keys computed once.
void sortByKeys(std::vector<int32_t> &keys, std::vector<uint16_t> &ids, int lo, int hi)
{
  while (lo < hi) {
    KQDBcallProgressHook();
    int i = lo, j = hi;
    // The pivot is a copy of the key, since the swaps may move the element it came from. Equal
    // keys are swapped too, so ties do not keep their order.
    int32_t pivot = keys[size_t((lo + hi) / 2)];
    while (i <= j) {
      while (keys[size_t(i)] < pivot && i < hi)
        ++i;
      while (keys[size_t(j)] > pivot && j > lo)
        --j;
      if (i <= j) {
        std::swap(keys[size_t(i)], keys[size_t(j)]);
        std::swap(ids[size_t(i)], ids[size_t(j)]);
        ++i;
        --j;
      }
    }
    // Recurses into the shorter part and loops on the longer, which keeps the recursion shallow
    // even for badly ordered lists. With lo 0, j 2, i 4 and hi 9, it recurses on 0-2 and goes on
    // with 4-9.
    if (j - lo < hi - i) {
      if (lo < j)
        sortByKeys(keys, ids, lo, j);
      lo = i;
    } else {
      if (i < hi)
        sortByKeys(keys, ids, i, hi);
      hi = j;
    }
  }
}

} // namespace

void KQDBsortPlayersByStats(int mode)
{
  if (mode != 3 && mode != 4)
    return;
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  if (!list->records || list->count < 2)
    return;
  std::vector<uint16_t> ids(size_t(list->count));
  std::vector<int32_t> keys(ids.size());
  for (int i = 0; i < list->count; ++i) {
    ids[size_t(i)] = KQDBrecordKey(list, i);
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, ids[size_t(i)]);
    // Negated so that the ascending sort puts the most first: 12 goals become -12 and come before
    // -5. A player without a record counts as 0 and lands at the end.
    keys[size_t(i)] = -int32_t(mode == 3 ? st.goals : st.cardPoints);
  }
  sortByKeys(keys, ids, 0, list->count - 1);
  for (int i = 0; i < list->count; ++i) {
    uint8_t *r = KQDBrecord(list, i);
    r[0] = uint8_t(ids[size_t(i)]);
    r[1] = uint8_t(ids[size_t(i)] >> 8);
  }
}
