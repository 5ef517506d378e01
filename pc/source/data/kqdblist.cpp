// Id lists, sorts and queries.
#include "pc/source/data/kqdblist.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"

#include <array>
#include <bitset>
#include <cstring>
#include <vector>

// A copy of an id list's contents, two bytes an id. KQDBsaveIdList allocates it and
// KQDBrestoreIdList deletes it.
struct KqdbSavedList {
  int32_t count;
  std::vector<uint8_t> ids;
};

namespace {

// Built at compile time. The table starts as the identity, so a byte not set below folds to
// itself; lower case then maps to upper case and accented letters to their base letter. 0xE9 and
// 'e' both give 'E', for example.
constexpr std::array<uint8_t, 256> makeFold()
{
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[size_t(i)] = uint8_t(i);
  for (int c = 'a'; c <= 'z'; ++c)
    t[size_t(c)] = uint8_t(c - 'a' + 'A');
  auto set = [&](int lo, int hi, char to) {
    for (int c = lo; c <= hi; ++c)
      t[size_t(c)] = uint8_t(to);
  };
  for (int c : {0x8A, 0x98, 0xDF})
    t[size_t(c)] = 'S';
  for (int c : {0x8C, 0x94, 0x99, 0x9C, 0xD0, 0xF0})
    t[size_t(c)] = 'O';
  set(0xD2, 0xD6, 'O');
  set(0xF2, 0xF6, 'O');
  for (int c : {0x8F, 0x9F, 0xDD, 0xFD})
    t[size_t(c)] = 'Y';
  set(0xC0, 0xC6, 'A');
  set(0xE0, 0xE6, 'A');
  t[0xC7] = t[0xE7] = 'C';
  set(0xC8, 0xCB, 'E');
  set(0xE8, 0xEB, 'E');
  set(0xCC, 0xCF, 'I');
  set(0xEC, 0xEF, 'I');
  t[0xD1] = t[0xF1] = 'N';
  set(0xD9, 0xDC, 'U');
  set(0xF9, 0xFC, 'U');
  return t;
}
constexpr std::array<uint8_t, 256> kFold = makeFold();

KqdbTeamKey g_teamKey = nullptr;
// Shared scratch records. g_team is overwritten by idKey, walk and KQDBlistTeamPlayers, g_player
// by idName and KQDBlistCompatriots, so neither keeps its contents across a call to these.
TeamInfo g_team;
PlayerInfo g_player;
constexpr int kMaxDepth = 64; // far deeper than any real competition tree

// Stores the low byte first in a 2-byte record, the form KQDBlistId reads back.
void setId(KqdbTable *list, int i, uint16_t id)
{
  uint8_t *r = KQDBrecord(list, i);
  r[0] = uint8_t(id);
  r[1] = uint8_t(id >> 8);
}

// The sort is ascending, so keys that should put the highest value first (rating, goals, cards of
// a player) are negated, while money and the team sums are not. The list's source decides which
// modes have a meaning; any other pairing gives 0, which makes all ids equal.
int32_t idKey(const KqdbTable *list, int mode, uint16_t id)
{
  const KqdbTable *src = list->source;
  if (!src)
    return 0;
  if (src == KQDBtable(KQDB_PLAYERS)) {
    if (mode == KQDB_SORT_RATING) {
      PlayerInfo p{};
      return KQDBgetPlayer(&p, id, 1) ? -int32_t(p.rating) : 0;
    }
    return mode == KQDB_SORT_ID ? id : 0;
  }
  if (src == KQDBgetStatsTable()) {
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, id);
    if (mode == KQDB_SORT_GOALS)
      return -int32_t(st.goals);
    if (mode == KQDB_SORT_CARDS)
      return -int32_t(st.cardPoints);
    return mode == KQDB_SORT_ID ? id : 0;
  }
  if (src == KQDBtable(KQDB_TEAMS)) {
    switch (mode) {
    case KQDB_SORT_MONEY: return KQDBgetTeam(&g_team, id) ? int32_t(g_team.money) : 0;
    case KQDB_SORT_TEAMID: return id;
    case KQDB_SORT_TEAMGOALS:
    case KQDB_SORT_TEAMCARDS: {
      // The squad is gathered in the player list, so sorting teams by goals or cards destroys
      // whatever that list held. Save it with KQDBsaveIdList first if it is still needed.
      int n = KQDBlistTeamPlayers(id);
      KqdbTable *players = KQDBtable(KQDB_PLAYERLIST);
      int32_t sum = 0;
      for (int i = 0; i < n; ++i) {
        PlayerStatus st{};
        KQDBgetPlayerStats(&st, KQDBlistId(players, i));
        sum += mode == KQDB_SORT_TEAMGOALS ? st.goals : st.cardPoints;
      }
      return sum;
    }
    case KQDB_SORT_KEYFUNCTION: return g_teamKey ? g_teamKey(id) : 0;
    default: return 0;
    }
  }
  return 0;
}

// The name an id of the list stands for ("" when unknown).
const char *idName(const KqdbTable *list, uint16_t id, char *buf)
{
  const KqdbTable *src = list->source;
  buf[0] = 0;
  if (src == KQDBtable(KQDB_PLAYERS) || src == KQDBgetStatsTable()) {
    if (KQDBgetPlayer(&g_player, id, 1))
      std::memcpy(buf, g_player.name, sizeof g_player.name);
  } else if (src == KQDBtable(KQDB_TEAMS)) {
    KQDBteamName(id, buf);
  } else if (src == KQDBtable(KQDB_COMPETITIONS)) {
    // Names are stored by record index, so the id has to be looked up before its name can be read.
    int i = KQDBfindRecord(src, id, nullptr);
    const char *n = i >= 0 ? KQDBcompetitionName(i) : nullptr;
    if (n)
      KQDBcopyString(buf, n, 32);
  }
  return buf;
}

// Partitions around the middle element and swaps ids in place, so equal ids may change order. For
// 5 3 8 1 the pivot is 3: 5 and 1 change places, 3 stays, and the range 8 5 is left to sort,
// giving 1 3 5 8.
template <class Less, class Greater> void quicksort(KqdbTable *list, int lo, int hi, Less less, Greater greater)
{
  while (lo < hi) {
    KQDBcallProgressHook();
    int i = lo, j = hi;
    // The pivot is kept as a value, because the swaps below may move the element it came from.
    uint16_t pivot = KQDBlistId(list, (lo + hi) / 2);
    while (i <= j) {
      // The bounds on i and j keep both scans inside lo..hi even if the ordering functions
      // contradict each other.
      while (less(KQDBlistId(list, i), pivot) && i < hi)
        ++i;
      while (greater(KQDBlistId(list, j), pivot) && j > lo)
        --j;
      if (i <= j) {
        uint16_t a = KQDBlistId(list, i), b = KQDBlistId(list, j);
        setId(list, i, b);
        setId(list, j, a);
        ++i;
        --j;
      }
    }
    // Recurse into the smaller part, loop over the larger: the depth stays small.
    if (j - lo < hi - i) {
      if (lo < j)
        quicksort(list, lo, j, less, greater);
      lo = i;
    } else {
      if (i < hi)
        quicksort(list, i, hi, less, greater);
      hi = j;
    }
  }
}

// Walks the tree below a competition, each competition once: a damaged file
// may name a competition twice or below itself.
void walk(int competitionId, bool players, std::bitset<4096> &seen, int depth = 0)
{
  KqdbCompetition c;
  // The range test must come before `seen` is indexed, and loading the record comes last, so a
  // competition already visited costs no lookup.
  if (depth > kMaxDepth || competitionId < 0 || competitionId >= 4096 || seen[size_t(competitionId)] ||
      !KQDBgetCompetition(&c, competitionId))
    return;
  // Marked before its children are visited, so a competition that appears again below itself ends
  // the walk there.
  seen[size_t(competitionId)] = true;
  for (int k = 0; k < c.childCount; ++k) {
    // One flag says what all the children are: competitions to descend into, or teams. Only
    // competitions are checked for repeats, so a team named by two of them is appended twice, and
    // so are its players.
    if (c.childrenAreCompetitions) {
      walk(c.children[k], players, seen, depth + 1);
    } else if (!players) {
      KQDBappendId(KQDBtable(KQDB_TEAMLIST), c.children[k]);
    } else if (KQDBgetTeam(&g_team, c.children[k])) {
      for (int i = 0; i < g_team.squadCount; ++i)
        KQDBappendId(KQDBtable(KQDB_PLAYERLIST), g_team.squad[i]);
    }
  }
}

} // namespace

uint8_t KQDBfoldChar(uint8_t c) { return kFold[c]; }

// Only the first character is folded; the rest is compared byte by byte. "adam" equals "Adam", but
// "McA" sorts before "Mca" because 'A' is 65 and 'a' is 97. The name sorts and searches must share
// this order.
int KQDBcompareNames(const char *a, const char *b)
{
  auto ua = reinterpret_cast<const uint8_t *>(a);
  auto ub = reinterpret_cast<const uint8_t *>(b);
  int fa = kFold[ua[0]], fb = kFold[ub[0]];
  if (fa != fb)
    return fa - fb;
  // Two empty names end here; going on would read past their terminators.
  if (!ua[0])
    return 0;
  return std::strcmp(a + 1, b + 1); // compares as unsigned bytes
}

uint16_t KQDBlistId(const KqdbTable *list, int i) { return KQDBrecordKey(list, i); }

// An id that does not fit is dropped without notice, so queries give the number of ids stored, not
// the number found. Only the low 16 bits of id are kept.
void KQDBappendId(KqdbTable *list, int id)
{
  if (!list || !list->records || list->count >= list->capacity)
    return;
  setId(list, list->count++, uint16_t(id));
}

void KQDBsortIdList(KqdbTable *list, int mode)
{
  if (!list || !list->records || list->count < 2)
    return;
  if (mode == KQDB_SORT_NAME) {
    // Two buffers, because both names must exist at once during a comparison.
    char pa[32], pb[32];
    auto less = [&](uint16_t a, uint16_t pivot) {
      return KQDBcompareNames(idName(list, a, pa), idName(list, pivot, pb)) < 0;
    };
    auto greater = [&](uint16_t a, uint16_t pivot) {
      return KQDBcompareNames(idName(list, a, pa), idName(list, pivot, pb)) > 0;
    };
    quicksort(list, 0, list->count - 1, less, greater);
    return;
  }
  // Keys are computed anew for every comparison, so whatever they depend on must not change while
  // the sort runs.
  auto less = [&](uint16_t a, uint16_t pivot) { return idKey(list, mode, a) < idKey(list, mode, pivot); };
  auto greater = [&](uint16_t a, uint16_t pivot) { return idKey(list, mode, a) > idKey(list, mode, pivot); };
  // Team keys of goals and cards refill the player list: keep this list apart.
  quicksort(list, 0, list->count - 1, less, greater);
}

// The source is set before sorting because idKey and idName choose their lookup by it. It stays
// set afterwards, so later sorts of this list see it too.
void KQDBsortPlayerList(int mode)
{
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  bool stats = mode == KQDB_SORT_GOALS || mode == KQDB_SORT_CARDS || mode == 6;
  list->source = stats ? KQDBgetStatsTable() : KQDBtable(KQDB_PLAYERS);
  KQDBsortIdList(list, mode);
}

// The key function is installed only for this sort, and the one set through KQDBsetTeamSortKey is
// put back afterwards. Lower keys come first.
void KQDBsortTeamListBy(KqdbTeamKey key)
{
  KqdbTeamKey before = g_teamKey;
  g_teamKey = key;
  KQDBsortIdList(KQDBtable(KQDB_TEAMLIST), KQDB_SORT_KEYFUNCTION);
  g_teamKey = before;
}

void KQDBsetTeamSortKey(KqdbTeamKey key) { g_teamKey = key; }
KqdbTeamKey KQDBgetTeamSortKey() { return g_teamKey; }

// The caller owns the result and must hand it to KQDBrestoreIdList, even if the list is no longer
// wanted. Gives nullptr when there are no records to save.
KqdbSavedList *KQDBsaveIdList(const KqdbTable *list)
{
  if (!list || !list->records)
    return nullptr;
  auto *s = new KqdbSavedList;
  s->count = list->count;
  s->ids.assign(list->records, list->records + size_t(list->count) * 2);
  return s;
}

// Uses up the saved list: it is deleted even when `list` is null, so it can be restored only once.
// The ids are cut to the table's capacity, and the list's source is left as it is.
void KQDBrestoreIdList(KqdbSavedList *saved, KqdbTable *list)
{
  if (!saved)
    return;
  if (list && list->records) {
    int n = std::min(saved->count, list->capacity);
    if (n > 0)  // an empty list keeps no ids: nothing to copy from
      std::memcpy(list->records, saved->ids.data(), size_t(n) * 2);
    list->count = n;
  }
  delete saved;
}

int KQDBgetCompetition(KqdbCompetition *out, int competitionId)
{
  const KqdbTable *t = KQDBtable(KQDB_COMPETITIONS);
  if (!t->records)
    return 0;
  int i = KQDBfindRecord(t, competitionId, nullptr);
  if (i < 0)
    return 0;
  int size = 0;
  const uint8_t *r = KQDBcompetitionRecord(i, &size);
  // With a null out this is a plain test of existence, which collect uses.
  if (!r || !out)
    return r ? 1 : 0;
  std::memset(out, 0, sizeof *out);
  uint32_t w0 = KQDBword(r, 0);
  const char *name = KQDBcompetitionName(i);
  KQDBcopyString(out->name, name ? name : "", 32);
  out->id = uint16_t(w0 & 0xfff);
  out->parent = uint16_t((w0 >> 12) & 0xfff);
  out->childrenAreCompetitions = uint8_t((w0 >> 24) & 1);
  out->flag2 = uint8_t((w0 >> 25) & 1);
  // The count is the top six bits, so it is at most 63. The children follow the first word as low
  // byte, high byte: 0x2C 0x01 is id 300.
  out->childCount = uint8_t(w0 >> 26);
  for (int k = 0; k < out->childCount; ++k)
    out->children[k] = uint16_t(r[4 + 2 * k] | r[5 + 2 * k] << 8);
  return 1;
}

int KQDBlistCompetitionTeams(int competitionId)
{
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  KQDBclearTable(list);
  std::bitset<4096> seen;
  walk(competitionId, false, seen);
  return list->count;
}

// Sets the source to the players, so the list can be sorted by name or rating straight away.
int KQDBlistCompetitionPlayers(int competitionId)
{
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  KQDBclearTable(list);
  list->source = KQDBtable(KQDB_PLAYERS);
  std::bitset<4096> seen;
  walk(competitionId, true, seen);
  return list->count;
}

// Replaces the player list and overwrites g_team. An unknown team leaves the list empty, and the
// source stays what it was.
int KQDBlistTeamPlayers(int teamId)
{
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  KQDBclearTable(list);
  if (KQDBgetTeam(&g_team, teamId))
    for (int i = 0; i < g_team.squadCount; ++i)
      KQDBappendId(list, g_team.squad[i]);
  return list->count;
}

int KQDBfindId(int id, int count, const uint16_t *ids)
{
  for (int i = 0; ids && i < count; ++i)
    if (ids[i] == id)
      return i;
  return -1;
}

namespace {

// Appends each sub-competition before its own descendants. The start of the tree must already be
// marked in `seen`, or a loop in the data would list it too. A competition whose children are
// teams adds nothing.
void collect(int competitionId, std::bitset<4096> &seen, int depth)
{
  // Each level has its own record, because the loop goes on reading `c` after the recursive call.
  KqdbCompetition c;
  if (depth > kMaxDepth || !KQDBgetCompetition(&c, competitionId) || !c.childrenAreCompetitions)
    return;
  for (int k = 0; k < c.childCount; ++k) {
    int child = c.children[k];
    // Ids of 4096 and up are refused before `seen` is indexed; repeated and unknown competitions
    // are skipped.
    if (child >= 4096 || seen[size_t(child)] || !KQDBgetCompetition(nullptr, child))
      continue;
    seen[size_t(child)] = true;
    KQDBappendId(KQDBtable(KQDB_COMPLIST), child);
    collect(child, seen, depth + 1);
  }
}

// A competition's unpacked record, or nullptr for an unknown id.
const KqdbCompetition *competition(int competitionId)
{
  // One record shared by all callers: the next call overwrites it, so read what is needed first.
  static KqdbCompetition c;
  return KQDBgetCompetition(&c, competitionId) ? &c : nullptr;
}

// Keys are copied in table order, so the list comes out ascending by id. A table without records
// gives an empty list.
int listKeys(int table, int list)
{
  const KqdbTable *t = KQDBtable(table);
  KqdbTable *l = KQDBclearTable(KQDBtable(list));
  for (int i = 0; t->records && i < t->count; ++i)
    KQDBappendId(l, KQDBrecordKey(t, i));
  return l->count;
}

} // namespace

// Appends to the competition list without clearing it; KQDBlistCompetitions clears it first. The
// starting competition is marked as seen so that it never lists itself.
void KQDBcollectSubCompetitions(int competitionId)
{
  std::bitset<4096> seen;
  if (competitionId >= 0 && competitionId < 4096)
    seen[size_t(competitionId)] = true;
  collect(competitionId, seen, 0);
}

// Parent 0 lists every competition in id order; any other parent lists its descendants at all
// depths, not just its direct children.
int KQDBlistCompetitions(int parentId)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_COMPLIST));
  list->source = KQDBtable(KQDB_COMPETITIONS);
  if (parentId == 0) {
    const KqdbTable *t = KQDBtable(KQDB_COMPETITIONS);
    for (int i = 0; t->records && i < t->count; ++i)
      KQDBappendId(list, KQDBrecordKey(t, i));
  } else {
    KQDBcollectSubCompetitions(parentId);
  }
  return list->count;
}

// Gives 0 both for a competition without a parent and for an unknown id.
int KQDBgetCompetitionParent(int competitionId)
{
  const KqdbCompetition *c = competition(competitionId);
  return c ? c->parent : 0;
}

int KQDBcompetitionHasSubCompetitions(int competitionId)
{
  const KqdbCompetition *c = competition(competitionId);
  return c && c->childrenAreCompetitions ? 1 : 0;
}

int KQDBcompetitionHasParent(int competitionId)
{
  const KqdbCompetition *c = competition(competitionId);
  return c && c->parent ? 1 : 0;
}

int KQDBlistFlaggedCompetitions()
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_COMPLIST));
  list->source = KQDBtable(KQDB_COMPETITIONS);
  const KqdbTable *t = KQDBtable(KQDB_COMPETITIONS);
  for (int i = 0; t->records && i < t->count; ++i) {
    const KqdbCompetition *c = competition(KQDBrecordKey(t, i));
    if (c && c->flag2)
      KQDBappendId(list, c->id);
  }
  return list->count;
}

int KQDBlistEditedTeams() { return listKeys(KQDB_EDITTEAMS, KQDB_TEAMLIST); }
int KQDBlistEditedPlayers() { return listKeys(KQDB_EDITPLAYERS, KQDB_PLAYERLIST); }

// Lists the players who share the country code of a team without clubFlag and are not yet in its
// squad. The list is cleared before the team is checked, so a club or an unknown team leaves it
// empty.
int KQDBlistCompatriots(int teamId)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_PLAYERLIST));
  list->source = KQDBtable(KQDB_PLAYERS);
  static TeamInfo team;
  if (!KQDBgetTeam(&team, teamId) || team.clubFlag)
    return 0;
  const KqdbTable *players = KQDBtable(KQDB_PLAYERS);
  for (int i = 0; players->records && i < players->count; ++i) {
    int id = KQDBrecordKey(players, i);
    if (!KQDBgetPlayer(&g_player, id, 1) || g_player.nationality != team.countryCode ||
        KQDBfindId(id, team.squadCount, team.squad) >= 0)
      continue;
    KQDBappendId(list, id);
  }
  return list->count;
}

// Teams are ordered by id, not by name, so this scans them all and takes the first match. The id
// goes into speechId and is also returned; with no match the field is left untouched.
int KQDBfindTeamByName(TeamInfo *team)
{
  if (!team)
    return 0;
  const KqdbTable *teams = KQDBtable(KQDB_TEAMS);
  for (int i = 0; teams->records && i < teams->count; ++i) {
    const char *name = KQDBteamFullName(i);
    if (name && KQDBcompareNames(name, team->fullName) == 0) {
      team->speechId = KQDBrecordKey(teams, i);
      return team->speechId;
    }
  }
  return 0;
}

// Fills the player list with record indexes, not player ids, so calls that expect ids cannot use
// it. KQDBfindPlayerByName bisects this order; any query that refills the player list in between
// makes it necessary to sort again.
int KQDBsortPlayerIndexesByName()
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_PLAYERLIST));
  const KqdbTable *players = KQDBtable(KQDB_PLAYERS);
  for (int i = 0; players->records && i < players->count; ++i)
    KQDBappendId(list, i);
  auto name = [](uint16_t index) {
    const char *n = KQDBplayerName(index);
    return n ? n : "";
  };
  auto less = [&](uint16_t a, uint16_t pivot) { return KQDBcompareNames(name(a), name(pivot)) < 0; };
  auto greater = [&](uint16_t a, uint16_t pivot) { return KQDBcompareNames(name(a), name(pivot)) > 0; };
  if (list->count > 1)
    quicksort(list, 0, list->count - 1, less, greater);
  return list->count;
}

// Needs the player list as KQDBsortPlayerIndexesByName left it. With 7 entries it tries position 3
// first, then 5 if the wanted name sorts later or 1 if earlier. Among players with the same name
// it takes whichever the bisection meets first.
int KQDBfindPlayerByName(PlayerInfo *player)
{
  if (!player)
    return 0;
  const KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  const KqdbTable *players = KQDBtable(KQDB_PLAYERS);
  int lo = 0, hi = list->count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int index = KQDBlistId(list, mid);
    const char *n = KQDBplayerName(index);
    int c = KQDBcompareNames(n ? n : "", player->name);
    // The index comes from the list, so it is checked against the table before it is turned into a
    // player id.
    if (c == 0 && index < players->count) {
      player->speechId = KQDBrecordKey(players, index);
      return player->speechId;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

int KQDBplayerInTeam(PlayerInfo *player, int teamId)
{
  static TeamInfo team;
  if (!player || !KQDBgetTeam(&team, teamId))
    return 0;
  int i = KQDBfindId(player->id, team.squadCount, team.squad);
  if (i < 0)
    return 0;
  // Shirt numbers run parallel to the squad, so the position found there selects the number. The
  // field is written only when the player is in the team.
  player->shirt = team.shirt[i];
  return 1;
}
