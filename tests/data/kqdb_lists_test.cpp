// Id lists: competition tree walks, name order with folded first letters,
// the key sorts, and the hidden squads of the squad editor.
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamdbhid.h"
#include "tests/data/kqdb_fixture.h"

#include <cstring>
#include <strings.h>

using namespace kqdbtest;

namespace {

class Lists : public Attached {
protected:
  std::vector<uint16_t> ids(int table)
  {
    KqdbTable *t = KQDBtable(table);
    std::vector<uint16_t> v;
    for (int i = 0; i < t->count; ++i)
      v.push_back(KQDBlistId(t, i));
    return v;
  }
  void rename(int id, const char *name)
  {
    TeamInfo t{};
    ASSERT_EQ(KQDBgetTeam(&t, id), 1);
    std::snprintf(t.fullName, sizeof t.fullName, "%s", name);
    ASSERT_EQ(KQDBstoreTeam(&t, id), 1);
  }
};

TEST_F(Lists, CompetitionTreeDepthFirst)
{
  EXPECT_EQ(KQDBlistCompetitionTeams(1), 6);
  EXPECT_EQ(ids(KQDB_TEAMLIST), (std::vector<uint16_t>{C, A, B, D, E, N}));
  EXPECT_EQ(KQDBlistCompetitionTeams(99), 0);
  EXPECT_EQ(KQDBlistCompetitionPlayers(3), 18);
  EXPECT_EQ(ids(KQDB_PLAYERLIST), std::vector<uint16_t>(f.teams[5].squad));
  // A competition below itself, or named twice, is walked once.
  f.comps.push_back({4, 1, true, false, {4, 2, 2, 4}, "Looped"});
  attach(f);
  EXPECT_EQ(KQDBlistCompetitionTeams(4), 5);
  KqdbCompetition c{};
  ASSERT_EQ(KQDBgetCompetition(&c, 2), 1);
  EXPECT_STREQ(c.name, "Club league");
  EXPECT_EQ(c.parent, 1);
  EXPECT_EQ(c.childCount, 5);
  EXPECT_EQ(c.children[0], C);
}

TEST_F(Lists, NameOrderFoldsTheFirstLetterOnly)
{
  rename(B, "AZbury");
  rename(D, "\xC9vora");  // an accented capital E
  rename(E, "eskerford"); // a lower-case first letter
  KQDBlistCompetitionTeams(2);
  KQDBsortIdList(KQDBtable(KQDB_TEAMLIST), KQDB_SORT_NAME);
  // A lower-case letter after the first sorts after every capital.
  EXPECT_EQ(ids(KQDB_TEAMLIST), (std::vector<uint16_t>{B, A, C, E, D}));
  EXPECT_LT(KQDBcompareNames("Ab", "ab\xFF"), 0);
  EXPECT_EQ(KQDBcompareNames("\xE9t", "Et"), 0);
  EXPECT_LT(KQDBcompareNames("Ann", "Anna"), 0);
}

int32_t reverseId(int id) { return -id; }
int32_t plainId(int id) { return id; }

TEST_F(Lists, KeySorts)
{
  // Money: the edit's value where there is one.
  TeamInfo t{};
  KQDBgetTeam(&t, E);
  t.money = 10;
  KQDBstoreTeam(&t, E);
  KQDBlistCompetitionTeams(2);
  KQDBsortIdList(KQDBtable(KQDB_TEAMLIST), KQDB_SORT_MONEY);
  EXPECT_EQ(ids(KQDB_TEAMLIST), (std::vector<uint16_t>{E, A, B, C, D}));

  KQDBsetTeamSortKey(plainId);
  KQDBsortTeamListBy(reverseId);
  EXPECT_EQ(ids(KQDB_TEAMLIST), (std::vector<uint16_t>{E, D, C, B, A}));
  EXPECT_EQ(KQDBgetTeamSortKey(), plainId);
  KQDBsetTeamSortKey(nullptr);

  // Goals: scorers first, then players without a record with those of 0 goals.
  PlayerStatus st{};
  st.goals = 5;
  KQDBstorePlayerStats(&st, playerOf(A, 7), -1);
  st.goals = 9;
  KQDBstorePlayerStats(&st, playerOf(A, 12), -1);
  st.goals = 0;
  st.yellow = 1;
  KQDBstorePlayerStats(&st, playerOf(A, 2), -1);
  KQDBlistTeamPlayers(A);
  KQDBsortPlayerList(KQDB_SORT_GOALS);
  std::vector<uint16_t> order = ids(KQDB_PLAYERLIST);
  ASSERT_EQ(order.size(), 20u);
  EXPECT_EQ(order[0], playerOf(A, 12));
  EXPECT_EQ(order[1], playerOf(A, 7));
  KQDBsortPlayerList(KQDB_SORT_ID);
  EXPECT_EQ(ids(KQDB_PLAYERLIST), std::vector<uint16_t>(f.teams[0].squad));

  // Team goals from the squads' statistics.
  KQDBlistCompetitionTeams(1);
  KQDBsortIdList(KQDBtable(KQDB_TEAMLIST), KQDB_SORT_TEAMGOALS);
  std::vector<uint16_t> byGoals = ids(KQDB_TEAMLIST);
  EXPECT_EQ(byGoals[4], N); // 5 goals: the scorer of 9 plays for the club only
  EXPECT_EQ(byGoals[5], A); // 14

  // Empty and one-id lists stay as they are; a saved list comes back.
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  KqdbSavedList *saved = KQDBsaveIdList(list);
  KQDBclearTable(list);
  KQDBsortIdList(list, KQDB_SORT_NAME);
  KQDBappendId(list, D);
  KQDBsortIdList(list, KQDB_SORT_MONEY);
  EXPECT_EQ(ids(KQDB_TEAMLIST), std::vector<uint16_t>{D});
  KQDBrestoreIdList(saved, list);
  EXPECT_EQ(ids(KQDB_TEAMLIST), byGoals);
}

TEST_F(Lists, OfferedQueries)
{
  // A sub-competition below "Club league", and "Nations" flagged.
  f.comps[2].flag2 = true;
  f.comps[1].childrenAreCompetitions = true;
  f.comps[1].children = {5};
  f.comps.push_back({5, 2, false, false, {C, A, B, D, E}, "Premier"});
  attach(f);
  TeamInfo renamed{};
  ASSERT_EQ(KQDBgetTeam(&renamed, B), 1);
  std::snprintf(renamed.fullName, sizeof renamed.fullName, "%s", "Renamed");
  ASSERT_EQ(KQDBstoreTeam(&renamed, B), 1);
  PlayerInfo edited{};
  ASSERT_EQ(KQDBgetPlayer(&edited, playerOf(C, 4), 1), 1);
  ASSERT_EQ(KQDBstorePlayer(&edited, playerOf(C, 4)), 1);

  const struct {
    const char *what;
    int (*query)();
    int table;
    std::vector<uint16_t> ids;
  } cases[] = {
      {"every competition", [] { return KQDBlistCompetitions(0); }, KQDB_COMPLIST, {1, 2, 3, 5}},
      {"below the root, depth first", [] { return KQDBlistCompetitions(1); }, KQDB_COMPLIST, {2, 5, 3}},
      {"below a leaf", [] { return KQDBlistCompetitions(3); }, KQDB_COMPLIST, {}},
      {"unknown", [] { return KQDBlistCompetitions(77); }, KQDB_COMPLIST, {}},
      {"flagged", [] { return KQDBlistFlaggedCompetitions(); }, KQDB_COMPLIST, {3}},
      {"edited teams", [] { return KQDBlistEditedTeams(); }, KQDB_TEAMLIST, {B}},
      {"edited players", [] { return KQDBlistEditedPlayers(); }, KQDB_PLAYERLIST, {uint16_t(playerOf(C, 4))}},
      {"compatriots of a club", [] { return KQDBlistCompatriots(A); }, KQDB_PLAYERLIST, {}},
      {"compatriots outside the national squad", [] { return KQDBlistCompatriots(N); }, KQDB_PLAYERLIST, {}},
  };
  for (auto &c : cases) {
    EXPECT_EQ(c.query(), int(c.ids.size())) << c.what;
    EXPECT_EQ(ids(c.table), c.ids) << c.what;
  }
  // A compatriot of N outside its squad appears once he has the nationality.
  KQDBsetBits(const_cast<uint8_t *>(KQDBrecord(KQDBtable(KQDB_PLAYERS), 15)), 0, 16, 11, Country);
  EXPECT_EQ(KQDBlistCompatriots(N), 1);
  EXPECT_EQ(ids(KQDB_PLAYERLIST), std::vector<uint16_t>{uint16_t(playerOf(A, 15))});

  EXPECT_EQ(KQDBgetCompetitionParent(5), 2);
  EXPECT_EQ(KQDBgetCompetitionParent(77), 0);
  EXPECT_EQ(KQDBcompetitionHasSubCompetitions(2), 1);
  EXPECT_EQ(KQDBcompetitionHasSubCompetitions(5), 0);
  EXPECT_EQ(KQDBcompetitionHasParent(1), 0);
  EXPECT_EQ(KQDBcompetitionHasParent(3), 1);

  // Names back to ids: a team by its full name (any case of the first
  // letter), a player by bisection of the sorted indexes.
  TeamInfo t{};
  std::snprintf(t.fullName, sizeof t.fullName, "%s", "dunhallow");
  EXPECT_EQ(KQDBfindTeamByName(&t), D);
  EXPECT_EQ(t.speechId, D);
  std::snprintf(t.fullName, sizeof t.fullName, "%s", "Nowhere");
  t.speechId = 0;
  EXPECT_EQ(KQDBfindTeamByName(&t), 0);
  EXPECT_EQ(t.speechId, 0);
  EXPECT_EQ(KQDBsortPlayerIndexesByName(), int(f.players.size()));
  KqdbTable *pl = KQDBtable(KQDB_PLAYERLIST);
  for (int i = 1; i < pl->count; ++i)
    EXPECT_LE(KQDBcompareNames(KQDBplayerName(KQDBlistId(pl, i - 1)), KQDBplayerName(KQDBlistId(pl, i))), 0);
  for (uint16_t id : {playerOf(A, 0), playerOf(D, 29), playerOf(N, 9)}) {
    PlayerInfo p{};
    std::snprintf(p.name, sizeof p.name, "Player%u", unsigned(id));
    EXPECT_EQ(KQDBfindPlayerByName(&p), id);
    EXPECT_EQ(p.speechId, id);
  }
  PlayerInfo none{};
  std::snprintf(none.name, sizeof none.name, "%s", "Nobody");
  EXPECT_EQ(KQDBfindPlayerByName(&none), 0);

  // In a squad, with the team's shirt number.
  PlayerInfo p{};
  ASSERT_EQ(KQDBgetPlayer(&p, playerOf(A, 3), 1), 1);
  ASSERT_EQ(KQDBgetTeam(&t, N), 1);
  p.shirt = 0;
  EXPECT_EQ(KQDBplayerInTeam(&p, N), 1);
  EXPECT_EQ(p.shirt, t.shirt[3]);
  EXPECT_EQ(KQDBplayerInTeam(&p, B), 0);
}

TEST(HiddenSquads, Lookup)
{
  const HiddenSquad *first = TEAMDBhiddenSquads();
  ASSERT_NE(first, nullptr);
  std::string mixed = first->trigger;
  mixed[0] = char(toupper(mixed[0]));
  mixed[2] = char(toupper(mixed[2]));
  EXPECT_EQ(TEAMDBfindHiddenSquad(mixed.c_str()), first);
  EXPECT_EQ(TEAMDBfindHiddenSquad((mixed + "s").c_str()), nullptr);
  EXPECT_EQ(TEAMDBfindHiddenSquad(mixed.substr(0, 4).c_str()), nullptr);
  EXPECT_EQ(TEAMDBfindHiddenSquad(""), nullptr);
  // Fifteen records: fourteen of 18 names, one of 14; every name fits an edit.
  int n = 0, short14 = 0;
  for (const HiddenSquad *h = first; h->count; ++h, ++n) {
    size_t len = std::strlen(h->trigger);
    EXPECT_TRUE(len >= 5 && len <= 12) << h->trigger;
    short14 += h->count == 14;
    for (int i = 0; i < 18; ++i) {
      if (i < h->count) {
        ASSERT_NE(h->names[i], nullptr);
        EXPECT_LE(std::strlen(h->names[i]), 14u);
      } else {
        EXPECT_EQ(h->names[i], nullptr);
      }
    }
    EXPECT_EQ(TEAMDBfindHiddenSquad(h->trigger), h);
  }
  EXPECT_EQ(n, 15);
  EXPECT_EQ(short14, 1);
}

} // namespace
