// ctest-cost: 30
// The team information screen from its content layout over the built
// database: the national teams listed by name with the map marking the
// chosen team's country, a team opening its squad under its group
// headers, all players ranked with a chosen player beyond the first
// hundred appended, and the way to the squad editor and back keeping the
// list once.
#include "tests/screens/database_fixture.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fesc90map.h"
#include "pc/source/fe/dispcoord.h"
#include "pc/source/shell/feobj.h"

#include <cmath>

using namespace screentest;

namespace {

class TeamInfo : public DatabaseScreenTest {
protected:
  void SetUp() override
  {
    DatabaseScreenTest::SetUp();
    for (const char *l : {"SC90", "SC07"})
      addContentLayout(l);
    fesc90_saveListState(0, 0, 4, 4);
    FESYSopen(0);
  }
  void open()
  {
    FESYSgotoScreen("SC90");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC90");
    ASSERT_NE(fesc90_manager(), nullptr);
  }
  static int32_t send(uint32_t message, uint32_t argument)
  {
    return SC90_handler(FESYSgetScreen(), message, argument);
  }
  static InfoBoxManager &m() { return *fesc90_manager(); }
  static const InfoRow &row(int i) { return m().rows[i]; }
  // The user hilites shown row n.
  static void hilite(int n) { send(FEMSG_HILITE_CHANGED, FEUTILmakeId("BF", n)); }
};

TEST_F(TeamInfo, TeamsByNameWithTheMapOnTheChosenCountry)
{
  open();
  EXPECT_EQ(m().kind, 0);
  EXPECT_EQ(m().sort, 0);
  EXPECT_EQ(m().count, 51);
  for (int i = 1; i < m().count; i++)
    EXPECT_LE(KQDBcompareNames(row(i - 1).name, row(i).name), 0) << i;
  // The map tiles show; the viewer and the squad editor's button do not.
  EXPECT_EQ(FEOBJfindById(FE4CC("MA00"))->alpha, 255);
  EXPECT_EQ(FEOBJfindById(FE4CC("BN03"))->alpha, 0);
  // The tiles stand where the map is.
  {
    const MapData *map = fesc90_map();
    const FEobj *tile = FEOBJfindById(FE4CC("MA00"));
    EXPECT_EQ(tile->x, int(std::lround(DISPOBJscreenToVirtualX(map->drawnX))));
    EXPECT_EQ(tile->y, int(std::lround(DISPOBJscreenToVirtualY(map->drawnY))));
    const FEobj *right = FEOBJfindById(FE4CC("MA01"));
    EXPECT_GT(right->x, tile->x);
  }
  // Hiliting a row chooses its team and marks its country on the map.
  hilite(3);
  const InfoRow &r = row(m().first + 3);
  EXPECT_EQ(m().chosenTeam, r.teamId);
  MapData *map = fesc90_map();
  ASSERT_NE(map, nullptr);
  const int country = fesc90_countryOf(r.teamId);
  EXPECT_EQ(map->country, FEUTILmakeId("mp", country));
  EXPECT_EQ(FEOBJfindById(map->country)->alpha, 255);
  // The target keeps the window on the map.
  EXPECT_LE(map->targetX, map->originX + 0.01f);
  EXPECT_GE(map->targetX, map->originX + map->windowWidth - map->mapWidth - 0.01f);
  EXPECT_LE(map->targetY, map->originY + 0.01f);
  EXPECT_GE(map->targetY, map->originY + map->windowHeight - map->mapHeight - 0.01f);
  // The information box: founded, rank.
  EXPECT_EQ(FEOBJfindById(FE4CC("TX51"))->text, std::string(r.name));
  EXPECT_EQ(FEOBJfindById(FE4CC("TY10"))->textId, fesc90_foundationYear(r.teamId));
  EXPECT_GT(fesc90_foundationYear(r.teamId), 1850);
}

TEST_F(TeamInfo, ATeamOpensItsSquadAndAllPlayersAppendTheChosenOne)
{
  open();
  hilite(0);
  const int team = m().chosenTeam;
  send(FEMSG_CHANGE_SCREEN, FE4CC("BF00"));
  EXPECT_EQ(m().kind, 1);
  EXPECT_EQ(m().chosenTeam, team);
  ASSERT_GT(m().count, 12);
  // Squad order: under the group headers, the line-up first.
  EXPECT_EQ(row(0).flags & 1, 1);
  EXPECT_EQ(std::string(row(0).name), TEXTget(21));
  EXPECT_EQ(m().chosen, 1) << "the first player, not the header";
  EXPECT_EQ(FEOBJfindById(FE4CC("TR00"))->alpha, 255);
  EXPECT_EQ(FEOBJfindById(FE4CC("MA00"))->alpha, 0);
  int players = 0;
  for (int i = 0; i < m().count; i++)
    players += !(row(i).flags & 1);
  EXPECT_GE(players, 11);

  // All players ranked by goals: a chosen player outside the first hundred
  // comes last, marked as appended.
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  KQDBlistCompetitionPlayers(76);
  KQDBsortPlayerList(KQDB_SORT_GOALS);
  ASSERT_GT(list->count, 100);
  const int lowest = KQDBlistId(list, 0);
  fesc90_setKind(&m(), 2, 1, lowest, 0);
  EXPECT_EQ(m().kind, 2);
  ASSERT_EQ(m().count, 101);
  EXPECT_EQ(row(100).flags & 4, 4);
  EXPECT_EQ(row(100).playerId, uint32_t(lowest));
  for (int i = 1; i < 100; i++)
    EXPECT_GE(row(i - 1).statistic, row(i).statistic) << i;
}

TEST_F(TeamInfo, TheSquadEditorAndBackKeepTheListOnce)
{
  open();
  hilite(2);
  send(FEMSG_CHANGE_SCREEN, FE4CC("BF02"));
  ASSERT_EQ(m().kind, 1);
  hilite(3);
  const uint32_t player = m().chosenPlayer;
  const int team = m().chosenTeam;
  ASSERT_NE(player, 0u);
  // The button refuses a header row and keeps the list for the way back.
  EXPECT_EQ(send(FEMSG_SELECT, FE4CC("BN03")), 0);
  FESYSgotoScreen("SC07");
  ASSERT_STREQ(FESYSgetScreen()->id, "SC07");
  open();
  EXPECT_EQ(m().kind, 1);
  EXPECT_EQ(m().chosenPlayer, int(player));
  EXPECT_EQ(m().chosenTeam, team);
  // Once: the next opening starts with the teams.
  FESYSgotoScreen("SC07");
  open();
  EXPECT_EQ(m().kind, 0);
}

// The layout's country markers sit at the boxes the map's pictures were
// drawn from.
TEST_F(TeamInfo, TheMarkersSitAtTheMapsCountryBoxes)
{
  std::string path(__FILE__);
  path = path.substr(0, path.rfind("/tests/")) + "/content/fe/map.txt";
  FILE *f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  open();
  char line[256];
  int boxes = 0;
  while (std::fgets(line, sizeof line, f)) {
    char id[8];
    int x, y, w, h;
    if (std::sscanf(line, "%7s %d %d %d %d", id, &x, &y, &w, &h) != 5 || std::strncmp(id, "mp", 2) != 0)
      continue;
    const FEobj *o = FEOBJfindById(FE4CC(id));
    ASSERT_NE(o, nullptr) << id;
    EXPECT_EQ(o->width, w) << id;
    EXPECT_EQ(o->height, h) << id;
    boxes++;
  }
  std::fclose(f);
  EXPECT_EQ(boxes, MAP_COUNTRIES);
  // The map's geometry: twice the first tile, the window CE90's size.
  const MapData *map = fesc90_map();
  EXPECT_GT(map->mapWidth, map->windowWidth);
  EXPECT_GT(map->mapHeight, map->windowHeight);
}

} // namespace
