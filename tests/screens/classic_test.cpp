// ctest-cost: 20
// The classic tournaments' entry from its content layout over the built
// database: the years offered by the unlock level (one year shown alone,
// three without arrows, ten in the list), a new year choosing its first
// team again, and the team handed to the tournament only on the way to the
// draw.
#include "tests/screens/database_fixture.h"

#include "pc/source/data/tourn.h"
#include "pc/source/fe/fesc70.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/fe/dispobj.h"

using namespace screentest;

namespace {

class Classic : public DatabaseScreenTest {
protected:
  void SetUp() override
  {
    DatabaseScreenTest::SetUp();
    for (const char *l : {"SC70", "SC71", "SC00"})
      addContentLayout(l);
    FESYSopen(0);
  }
  static void open(int level)
  {
    FEOPTsetProgressLevel(level);
    FETMglobals()->classicNumber = 0;
    FESYSgotoScreen("SC70");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC70");
  }
  static int32_t send(uint32_t message, uint32_t argument) { return SC70_handler(FESYSgetScreen(), message, argument); }
  static FEobj *get(const char *id) { return FEOBJfindById(FE4CC(id)); }
};

TEST_F(Classic, TheUnlockLevelOffersItsYears)
{
  struct Case {
    int level, rows, items;
    bool listShown, arrows;
  } cases[] = {{1, 3, 0, false, false}, {2, 2, 2, true, false}, {3, 3, 3, true, false},
               {5, 3, 5, true, true},   {11, 3, 10, true, true}};
  for (const Case &c : cases) {
    open(c.level);
    FEobj *list = get("BP00");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->alpha != 0, c.listShown) << c.level;
    EXPECT_EQ(get("TX01")->alpha != 0, !c.listShown) << c.level;
    if (!c.listShown) {
      EXPECT_EQ(get("TX01")->textId, 1960);
      continue;
    }
    EXPECT_EQ(list->visibleRows, c.rows) << c.level;
    EXPECT_EQ(list->itemCount, c.items) << c.level;
    EXPECT_EQ(list->textIds[c.items - 1], 1960 + 4 * (c.items - 1)) << c.level;
    EXPECT_EQ(get("AU00")->x != -9999, c.arrows) << c.level;
    EXPECT_EQ(get("AD00")->x != -9999, c.arrows) << c.level;
  }
}

TEST_F(Classic, ANewYearChoosesItsFirstTeamAndOnlyTheDrawTakesTheTeam)
{
  open(11);
  // The buttons name the year's four teams.
  for (const char *b : {"BN00", "BN01", "BN02", "BN03"}) {
    const char *name = TEXTget(get(b)->textId);
    ASSERT_NE(name, nullptr);
    EXPECT_GT(std::strlen(name), 2u) << b;
  }
  // and show them
  FESYSdrawScreen();
  int names = 0;
  for (const std::string &l : DISPOBJdrawList())
    for (const char *b : {"BN00", "BN01", "BN02", "BN03"})
      names += l.rfind("text", 0) == 0 && l.find(std::string("\"") + TEXTget(get(b)->textId) + "\"") != std::string::npos;
  EXPECT_EQ(names, 4);
  send(FEMSG_HILITE_CHANGED, FE4CC("BN02"));
  EXPECT_EQ(fesc70_slot(), 2);
  EXPECT_EQ(FESCGLOB_get_user_match_team(), TOURNgetClassicTeamId(6, 2));
  // Another year: its four teams on the buttons, the first chosen.
  FEobj *list = get("BP00");
  FEOBJfillList(list, 4, list->itemCount, list->textIds, 1);
  send(FEMSG_LIST_CLOSED, list->id);
  EXPECT_EQ(FETMglobals()->classicNumber, 4);
  EXPECT_EQ(fesc70_slot(), 0);
  EXPECT_EQ(FESCGLOB_get_user_match_team(), TOURNgetClassicTeamId(10, 0));
  EXPECT_EQ(FETMglobals()->gameMode, 24);
  // Leaving elsewhere hands nothing over.
  const uint16_t before = FETMglobals()->userTeams[0];
  send(FEMSG_HILITE_CHANGED, FE4CC("BN03"));
  send(FEMSG_GOTO_SCREEN, FE4CC("SC00"));
  EXPECT_EQ(FETMglobals()->userTeams[0], before);
  send(FEMSG_GOTO_SCREEN, FE4CC("SC71"));
  EXPECT_EQ(FETMglobals()->userTeams[0], TOURNgetClassicTeamId(10, 3));
  EXPECT_EQ(FESCGLOB_get_team_management_team(), TOURNgetClassicTeamId(10, 3));
}

} // namespace
