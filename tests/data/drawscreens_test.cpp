// ctest-labels: threads
// The draw screens opened through the screen system from their content
// layouts, over the built database and a real competition: the groups and
// pairings they show, where the user's flag sits, what a redraw changes and
// commits, the hundredth redraw and the classic tournament's pairings.
#include "tests/screens/screen_fixture.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/fe/fesc21.h"
#include "pc/source/fe/fesc32.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "mosk/cmn/random.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <algorithm>
#include <set>
#include <vector>

using namespace screentest;

namespace {

constexpr uint16_t kNone = 0xFFFF;

class DrawScreens : public ShellTest {
protected:
  static void SetUpTestSuite()
  {
    ShellTest::SetUpTestSuite();
    KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe");
  }
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *l : {"SC00", "SC21", "SC22", "SC23", "SC32", "SC71"})
      addContentLayout(l);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 0);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FESCREENSinstall();
    FESYSopen(0);
    DISPOBJshowPointer(0);
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    FETMclose(1);
    FETMreset();
  }
  void start(int mode, int team, int classic = 0)
  {
    RANDOM_seed(7);
    FETMglobals()->classicNumber = classic;
    FETMopen(mode);
    FETMsetUserTeams(team, kNone);
    ASSERT_NE(FETMcup(), nullptr);
  }
  FEscreen *s() { return FESYSgetScreen(); }
  FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
  std::string shown(FEobj *o)
  {
    if (!o)
      return "none";
    return o->text ? o->text : TEXTget(o->textId);
  }
  // Each group's teams as the screen shows them, TX(10(g+1)+1) and on.
  std::vector<std::vector<std::string>> shownGroups(int groups)
  {
    std::vector<std::vector<std::string>> out;
    for (int g = 0; g < groups; g++) {
      out.emplace_back();
      FEobj *o = FEOBJfindById(FEUTILmakeId("TX", 10 * (g + 1) + 1));
      for (int r = 0; r < 6 && o; r++, o = FEOBJgetNext(o))
        out.back().push_back(shown(o));
    }
    return out;
  }
  // The same from the competition: the 13-character names, blanks after.
  std::vector<std::vector<std::string>> cupGroups(int groups)
  {
    std::vector<std::vector<std::string>> out;
    Cup *t = FETMcup();
    for (int g = 0; g < groups; g++) {
      out.emplace_back();
      for (int r = 0; r < 6; r++) {
        std::string name;
        if (r < TOURNgetGroupTeamCount(t, 0, g)) {
          TeamInfo info{};
          KQDBgetTeam(&info, TOURNgetGroupTeamId(t, 0, g, r));
          name = info.middleName;
        }
        out.back().push_back(name);
      }
    }
    return out;
  }
  std::vector<int> groupIds(int g)
  {
    std::vector<int> ids;
    for (int r = 0; r < TOURNgetGroupTeamCount(FETMcup(), 0, g); r++)
      ids.push_back(TOURNgetGroupTeamId(FETMcup(), 0, g, r));
    return ids;
  }
  void press(const char *id) { FEMSGsend(s(), FEMSG_CHANGE_SCREEN, FE4CC(id)); }
  // One more entry in the history; a rebuilt competition starts it again.
  int history()
  {
    FESYShistoryPushName("SC20");
    return FESYShistoryCount();
  }
};

TEST_F(DrawScreens, TheQualifyingGroupsAreShownAndARedrawIsCommittedOnLeaving)
{
  start(5, 1318);
  Cup *t = FETMcup();
  const int groups = TOURNgetGroupCount(t, 0);
  ASSERT_GE(groups, 7);
  ASSERT_LE(groups, 9);
  ASSERT_EQ(FESYSgotoScreen("SC21"), 1);
  EXPECT_EQ(shownGroups(groups), cupGroups(groups));
  EXPECT_EQ(shown(obj("TTL0")), "Qualifying draw");
  // the flag sits in the heading of England's group
  const int g = TOURNfindTeamGroup(t, 0, 1318);
  EXPECT_EQ(obj("FL00")->x, 363 + 210 * (g % 3));
  EXPECT_EQ(obj("FL00")->y, 153 + 174 * (g / 3));
  EXPECT_EQ(obj("FL00")->shape, FESCGLOB_get_flag_id(1318));
  // leaving without a redraw commits nothing: the history stays
  const int before = history();
  ASSERT_EQ(FESYSgotoScreen("SC22"), 1);
  EXPECT_EQ(FESYShistoryCount(), before);

  ASSERT_EQ(FESYSgotoScreen("SC21"), 1);
  std::vector<std::vector<int>> old;
  for (int k = 0; k < groups; k++)
    old.push_back(groupIds(k));
  const int redraws = t->redrawCount;
  press("BN00");
  EXPECT_EQ(fesc21_redrawMade(), 1);
  EXPECT_EQ(FETMcup()->redrawCount, redraws + 1);
  std::vector<std::vector<int>> drawn;
  for (int k = 0; k < groups; k++)
    drawn.push_back(groupIds(k));
  EXPECT_NE(drawn, old);
  EXPECT_EQ(shownGroups(groups), cupGroups(groups));
  const int ng = TOURNfindTeamGroup(FETMcup(), 0, 1318);
  EXPECT_EQ(obj("FL00")->x, 363 + 210 * (ng % 3));
  EXPECT_EQ(obj("FL00")->y, 153 + 174 * (ng / 3));
  // leaving commits the new draw: the competition is rebuilt (the history
  // starts again) and keeps the groups just drawn
  history();
  ASSERT_EQ(FESYSgotoScreen("SC22"), 1);
  EXPECT_EQ(FESYShistoryCount(), 1);
  for (int k = 0; k < groups; k++)
    EXPECT_EQ(groupIds(k), drawn[k]) << "group " << k;
}

TEST_F(DrawScreens, TheHundredthRedrawHidesRedrawForTheRestOfTheTournament)
{
  start(5, 1318);
  ASSERT_EQ(FESYSgotoScreen("SC21"), 1);
  for (int i = FETMcup()->redrawCount; i < 99; i++)
    press("BN00");
  EXPECT_EQ(FETMcup()->redrawCount, 99);
  EXPECT_NE(obj("BN00")->alpha, 0);
  press("BN00");
  EXPECT_EQ(obj("BN00")->alpha, 0);
  ASSERT_EQ(FESYSgotoScreen("SC22"), 1);
  // the counter is the tournament's: the next draw screen opens without it
  ASSERT_EQ(FESYSgotoScreen("SC21"), 1);
  EXPECT_EQ(obj("BN00")->alpha, 0);
}

TEST_F(DrawScreens, TheFinalRoundDrawMarksItsTwoColumnsAndKeepsNoStaleRedraw)
{
  // a redraw on the qualifying draw leaves the shared flag set ...
  start(5, 1318);
  ASSERT_EQ(FESYSgotoScreen("SC21"), 1);
  press("BN00");
  ASSERT_EQ(fesc21_redrawMade(), 1);
  FETMclose(1);
  FETMreset();
  // ... which the final-round draw clears when it opens
  TOURNsetStartInFinalRound(1);
  start(4, 1339);
  ASSERT_EQ(FESYSgotoScreen("SC22"), 1);
  EXPECT_EQ(fesc21_redrawMade(), 0);
  EXPECT_EQ(shownGroups(4), cupGroups(4));
  EXPECT_EQ(shown(obj("TTL0")), "Final-round draw");
  for (int round = 0; round < 2; round++) {
    const int g = TOURNfindTeamGroup(FETMcup(), 0, 1339);
    EXPECT_EQ(obj("FL00")->x, g % 2 ? 723 : 459);
    EXPECT_EQ(obj("FL00")->y, 234 + 189 * (g / 2));
    press("BN00");
  }
  EXPECT_EQ(shownGroups(4), cupGroups(4));
  TOURNsetStartInFinalRound(0);
}

TEST_F(DrawScreens, ClassicRedrawsAlwaysChangeThePairings)
{
  start(24, 1227, 0);
  ASSERT_EQ(FESYSgotoScreen("SC71"), 1);
  auto pairings = [&] {
    std::set<std::set<int>> p;
    for (int g = 0; g < 2; g++) {
      std::vector<int> ids = groupIds(g);
      p.insert(std::set<int>(ids.begin(), ids.end()));
    }
    return p;
  };
  auto shownNames = [&] {
    std::vector<std::string> out;
    FEobj *o = obj("TX10");
    for (int i = 0; i < 4 && o; i++, o = FEOBJgetNext(o))
      out.push_back(shown(o));
    return out;
  };
  auto stageNames = [&] {
    std::vector<std::string> out;
    CupStage *st = TOURNgetStage(FETMcup(), 0);
    for (int i = 0; i < 2; i++)
      for (uint16_t team : {st->fixtures[i].home, st->fixtures[i].away}) {
        TeamInfo info{};
        KQDBgetTeam(&info, team);
        out.push_back(info.middleName);
      }
    return out;
  };
  EXPECT_NE(obj("BN00")->alpha, 0);
  EXPECT_EQ(shownNames(), stageNames());
  for (int i = 0; i < 20; i++) {
    const auto before = pairings();
    press("BN00");
    EXPECT_NE(pairings(), before) << "redraw " << i;
    EXPECT_EQ(shownNames(), stageNames()) << "redraw " << i;
    // the flag marks the pairing the user's team is in, side by side
    const int p = TOURNfindTeamGroup(FETMcup(), 0, 1227);
    const std::vector<int> ids = groupIds(p);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1227), ids.end());
    EXPECT_EQ(obj("FL00")->x, 270 + 453 * p);
    EXPECT_EQ(obj("FL00")->y, 342);
  }
  EXPECT_EQ(fesc32_redrawMade(), 1);
}

TEST_F(DrawScreens, ThePlayOffDrawShowsEachTieOnceAndOffersNoRedraw)
{
  // second in its group, England are drawn into the play-offs; stopped
  // after the first leg, the draw screens show the four ties
  KqcampOptions o;
  o.seed = 3;
  o.results = {{1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 0}};
  o.saveSlot = 3;
  o.stopAfter = 9;
  KqcampReport report;
  std::string why;
  ASSERT_TRUE(KQCAMPrun(o, &report, &why)) << why;
  SAVEloadAllSlots(0);
  uint32_t next = 0;
  ASSERT_EQ(SAVErestoreSlot(3, &next), 0);
  Cup *t = FETMcup();
  ASSERT_EQ(TOURNgetGroupCount(t, 0), 4);
  for (const char *screen : {"SC32", "SC23"}) {
    history();
    ASSERT_EQ(FESYSgotoScreen(screen), 1);
    // a new history: the main menu only
    EXPECT_EQ(FESYShistoryCount(), 1) << screen;
    EXPECT_EQ(obj("BN00")->alpha, 0) << screen;
    press("BN00");
    EXPECT_EQ(FETMcup()->redrawCount, 0) << screen;
    EXPECT_EQ(fesc32_redrawMade(), 0) << screen;
    FEobj *row = obj("TX10");
    for (int p = 0; p < 4; p++)
      for (int team : groupIds(p)) {
        ASSERT_NE(row, nullptr);
        TeamInfo info{};
        KQDBgetTeam(&info, team);
        EXPECT_EQ(shown(row), info.middleName) << screen << " tie " << p;
        row = FEOBJgetNext(row);
      }
    const int p = TOURNfindTeamGroup(FETMcup(), 0, 1318);
    EXPECT_EQ(obj("FL00")->x, 270 + 453 * (p / 2)) << screen;
    EXPECT_EQ(obj("FL00")->y, p % 2 ? 423 : 234) << screen;
  }
}

} // namespace
