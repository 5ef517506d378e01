// Id lists, sorting and queries: the competition, team and player id lists
// filled by queries (the competition tree, a team's squad, a competition's
// squads), sorted by name with accents folded on the first letter, or by a
// numeric key.
#pragma once
#include <cstdint>

struct KqdbTable;

struct KqdbCompetition {
  char name[32];
  uint16_t id;
  uint16_t parent;         // 0 for none
  uint8_t childrenAreCompetitions;
  uint8_t flag2;
  uint8_t childCount;      // 0..63
  uint8_t pad;
  uint16_t children[63];
};

enum {
  KQDB_SORT_NAME = 0,
  KQDB_SORT_RATING = 2,
  KQDB_SORT_GOALS = 3,
  KQDB_SORT_CARDS = 4,
  KQDB_SORT_MONEY = 5,
  KQDB_SORT_TEAMID = 6,
  KQDB_SORT_ID = 7,
  KQDB_SORT_TEAMGOALS = 8,
  KQDB_SORT_TEAMCARDS = 9,
  KQDB_SORT_KEYFUNCTION = 10,
};

using KqdbTeamKey = int32_t (*)(int teamId);

void KQDBappendId(KqdbTable *list, int id);
uint16_t KQDBlistId(const KqdbTable *list, int i);
void KQDBsortIdList(KqdbTable *list, int mode);
void KQDBsortPlayerList(int mode);
void KQDBsortTeamListBy(KqdbTeamKey key);
void KQDBsetTeamSortKey(KqdbTeamKey key);
KqdbTeamKey KQDBgetTeamSortKey();
struct KqdbSavedList;
KqdbSavedList *KQDBsaveIdList(const KqdbTable *list);
void KQDBrestoreIdList(KqdbSavedList *saved, KqdbTable *list);

int KQDBlistCompetitionTeams(int competitionId);
int KQDBlistCompetitionPlayers(int competitionId);
int KQDBlistTeamPlayers(int teamId);
int KQDBgetCompetition(KqdbCompetition *out, int competitionId);
int KQDBfindId(int id, int count, const uint16_t *ids);

// The order of two names: first letters folded (case and accents), the rest
// as unsigned bytes; <0, 0, >0.
int KQDBcompareNames(const char *a, const char *b);
uint8_t KQDBfoldChar(uint8_t c);

// Competition list: every competition in table order for parent 0, else the
// sub-competitions of the given one, each followed by its own (depth first);
// an unknown id lists nothing. Returns the count.
int KQDBlistCompetitions(int parentId);
// Appends the sub-competitions below a competition, depth first.
void KQDBcollectSubCompetitions(int competitionId);
// Single fields of a competition (0 for an unknown id).
int KQDBgetCompetitionParent(int competitionId);
int KQDBcompetitionHasSubCompetitions(int competitionId);
int KQDBcompetitionHasParent(int competitionId);
// Competition list: every competition whose second flag is set.
int KQDBlistFlaggedCompetitions();
// Team (player) list: the ids of the team (player) edit table.
int KQDBlistEditedTeams();
int KQDBlistEditedPlayers();
// Player list: for a national team, the players of its nationality outside
// its squad; 0 and an empty list for a club or an unknown team.
int KQDBlistCompatriots(int teamId);
struct TeamInfo;
struct PlayerInfo;
// For a team without a speech name id: the database team whose full name
// equals its name (first letters folded); sets the speech id and gives it,
// 0 when none matches.
int KQDBfindTeamByName(TeamInfo *team);
// Player list: player indexes in database-name order (for KQDBfindPlayerByName).
int KQDBsortPlayerIndexesByName();
// For a player without a speech name id: the database player of the same
// name, by bisection of the sorted index list; sets the speech id and gives
// it, 0 when none matches.
int KQDBfindPlayerByName(PlayerInfo *player);
// 1 when the player is in the team's squad, his shirt number put into the
// record; 0 otherwise.
int KQDBplayerInTeam(PlayerInfo *player, int teamId);
