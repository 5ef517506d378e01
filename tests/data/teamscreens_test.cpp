// ctest-labels: threads
// The team choice, sides and pre-match screens opened through the screen
// system from their content layouts, over the built database and texts:
// what each screen shows on opening, what it hands to the tournament front
// end, the championship keyword, the goal count, the pads' sides and the
// facts of each pre-match screen.
#include "tests/screens/screen_fixture.h"

#include "mosk/pc/timer.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc10.h"
#include "pc/source/fe/fesc14.h"
#include "pc/source/fe/fesc19.h"
#include "pc/source/fe/fesc20.h"
#include "pc/source/fe/fesc50.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/feinput_standins.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "pc/source/comm/mply.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <algorithm>

using namespace screentest;

namespace {

int g_pads = 2;
int enumerate(int *kinds)
{
  for (int i = 0; i < g_pads; i++)
    kinds[i] = 1;
  return g_pads;
}
uint32_t readPad(int) { return 0; }
void readPointer(PointerState *p) { *p = {}; }

class TeamScreens : public ShellTest {
protected:
  static void SetUpTestSuite()
  {
    ShellTest::SetUpTestSuite();
    KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe");
  }
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *l : {"SC00", "SC09", "SC10", "SC14", "SC15", "SC16", "SC17", "SC18", "SC19", "SC20", "SC39",
                          "SC49", "SC50", "SC59", "SC69", "SC79"})
      addContentLayout(l);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 0);
    // the built picture banks (the buttons', flags and icons)
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    g_pads = 2;
    FEINPUTshutdown();
    FEINPUTinit(enumerate, readPad, readPointer);
    FEINPUT_standinReset();
    FEPADclearSides();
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
  FEscreen *s() { return FESYSgetScreen(); }
  FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
  std::string shape(const char *id)
  {
    FEobj *o = obj(id);
    return o ? FEUTILidToText(o->shape) : "none";
  }
  std::string shown(const char *id)
  {
    FEobj *o = obj(id);
    if (!o)
      return "none";
    if (o->text)
      return o->text;
    if (o->flags & FEF_NUMBER)
      return std::to_string(o->textId);
    return TEXTget(o->textId);
  }
  void tick() { FEMSGsend(s(), FEMSG_TICK_SCREEN, 0); }
};

TEST_F(TeamScreens, TheOneOffMatchTeamsAreShownChosenAndHandedOn)
{
  FESCGLOB_set_current_teams(1318, 1337);
  ASSERT_EQ(FESYSgotoScreen("SC10"), 1);
  EXPECT_EQ(FETMglobals()->gameMode, 0);
  EXPECT_EQ(shape("FL00"), "fl13");
  EXPECT_EQ(shape("FL01"), FEUTILidToText(FESCGLOB_get_flag_id(1337)));
  EXPECT_EQ(shown("TX01"), std::to_string(FESCGLOB_get_team_rank(1318)));
  EXPECT_EQ(shown("TX02"), std::to_string(FESCGLOB_get_team_rank(1337)));
  // the lists hold the 51 nations by name, each side's team selected
  FEobj *bp00 = obj("BP00");
  ASSERT_NE(bp00, nullptr);
  EXPECT_EQ(bp00->itemCount, 51);
  EXPECT_EQ(shown("BP00"), "England");
  EXPECT_EQ(shown("BP10"), "Germany");
  // opening the user's list and moving onto a row takes that row's team
  FEOBJsetButtonListState(bp00, 1);
  FEobj *row = FEOBJnthAfter(bp00, 2);
  ASSERT_NE(row, nullptr);
  const int team = FESCGLOB_get_team_def_at(row->value)->teamId;
  FEMSGsend(s(), FEMSG_HILITE_CHANGED, row->id);
  EXPECT_EQ(FESCGLOB_get_user_match_team(), team);
  EXPECT_EQ(shape("FL00"), FEUTILidToText(FESCGLOB_get_flag_id(team)));
  FEOBJsetButtonListState(bp00, 0);
  // back to the main menu hands nothing over; onward the pair goes on
  SC10_handler(s(), FEMSG_GOTO_SCREEN, FE4CC("SC00"));
  EXPECT_EQ(FETMglobals()->userTeams[0], 0xFFFF);
  ASSERT_EQ(FESYSgotoScreen("SC16"), 1);
  EXPECT_EQ(FETMglobals()->userTeams[0], team);
  EXPECT_EQ(FETMglobals()->userTeams[1], 1337);
  // and the sides screen shows the pair that was chosen
  EXPECT_EQ(FETMglobals()->nextTeams[0], team);
  EXPECT_EQ(FETMglobals()->nextTeams[1], 1337);
}

TEST_F(TeamScreens, TheKeywordWidensTheFinalRoundStart)
{
  ASSERT_EQ(FESYSgotoScreen("SC20"), 1);
  auto type = [&](const char *text) {
    for (const char *p = text; *p; p++) {
      FEEDITsetChar(uint8_t(*p));
      fesc20_checkKeyword();
    }
  };
  // without the keyword only the two hosts start in the final round
  FESCGLOB_set_current_teams(1339, 1337);
  EXPECT_EQ(fesc20_startsInFinalRound(1339), 1);
  FESCGLOB_set_current_teams(1318, 1337);
  EXPECT_EQ(fesc20_startsInFinalRound(1318), 0);
  // a wrong character drops the match; the next one does not restart it
  type("vimx7q");
  EXPECT_EQ(fesc20_widened(), 0);
  type("vimvimb7q");
  EXPECT_EQ(fesc20_widened(), 0);
  type("VIMB7Q");
  EXPECT_EQ(fesc20_widened(), 1);
  EXPECT_EQ(fesc20_startsInFinalRound(1318), 1); // any final-round team now
  EXPECT_EQ(fesc20_startsInFinalRound(1320), 0);
  // the team list and the flag follow the list's selection
  FEobj *list = obj("BF00");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->subKind, FESUB_LIST_FIXED);
  EXPECT_EQ(list->itemCount, 51);
  FEOBJfillList(list, FESCGLOB_find_team_def(1362) - 2, list->itemCount, list->textIds, 1);
  FEobj *third = FEOBJnthAfter(list, 2);
  ASSERT_EQ(FESCGLOB_get_team_def_at(third->value)->teamId, 1362);
  FEMSGsend(s(), FEMSG_HILITE_CHANGED, third->id);
  EXPECT_EQ(FESCGLOB_get_user_match_team(), 1362);
  EXPECT_EQ(shape("FL00"), FEUTILidToText(FESCGLOB_get_flag_id(1362)));
  EXPECT_EQ(shown("TX00"), std::to_string(FESCGLOB_get_team_rank(1362)));
  // picking a team that starts in the qualifying round goes to its draw
  FESCGLOB_set_current_teams(1320, 1337);
  SC20_handler(s(), FEMSG_CHANGE_SCREEN, list->id);
  EXPECT_EQ(list->destination, FE4CC("SC21"));
  EXPECT_EQ(FETMglobals()->userTeams[0], 1320);
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1320);
  // a host holds the change to the final-round draw for its message
  FESCGLOB_set_current_teams(1339, 1337);
  SC20_handler(s(), FEMSG_CHANGE_SCREEN, list->id);
  EXPECT_EQ(list->destination, FE4CC("SC22"));
  EXPECT_EQ(FETMglobals()->gameMode, 4);
  EXPECT_EQ(SC20_handler(s(), FEMSG_PRE_EXIT, FE4CC("SC22")), 1);
  ASSERT_NE(FEBOXget(), nullptr);
  EXPECT_NE(std::string(FEBOXgetLine(0)).find("Netherlands"), std::string::npos) << FEBOXgetLine(0);
  EXPECT_EQ(SC20_handler(s(), FEMSG_PRE_EXIT, FE4CC("SC22")), 0); // built once: the change goes ahead
}

TEST_F(TeamScreens, TheGoalCountIsKeptUnlessComingBackFromTeamInfo)
{
  FEOPTsetConfigSetting(7);
  Match_settings()->goalLimit = 3;
  ASSERT_EQ(FESYSgotoScreen("SC50"), 1);
  EXPECT_EQ(Match_settings()->goalLimit, 7);
  FEobj *count = obj("BP20");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->itemCount, 10);
  EXPECT_EQ(FEOBJgetValue(count), 6);
  EXPECT_TRUE(count->flags & FELIST_CLAMPED);
  EXPECT_EQ(shown("BP20"), "7");
  // leaving onward takes the list's count
  FEOBJfillList(count, 1, 10, count->textIds, 1);
  ASSERT_EQ(FESYSgotoScreen("SC16"), 1);
  EXPECT_EQ(Match_settings()->goalLimit, 2);
  // back from the team-info screen the count is not reloaded
  FEscreen from = *s();
  std::memcpy(from.previousId, "SC90", 5);
  SC50_handler(&from, FEMSG_INIT_SCREEN, 0);
  EXPECT_EQ(Match_settings()->goalLimit, 2);
  std::memcpy(from.previousId, "SC00", 5);
  SC50_handler(&from, FEMSG_INIT_SCREEN, 0);
  EXPECT_EQ(Match_settings()->goalLimit, 7);
}

TEST_F(TeamScreens, SidesMirrorThePadsAndBackRestoresThem)
{
  FETMopen(0);
  FETMsetUserTeams(1318, 1337);
  const int phase = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
  ASSERT_EQ(FESYSgotoScreen("SC16"), 1);
  EXPECT_EQ(MPLYcommand(MPLY_GET_PHASE, nullptr, 0), 1);
  EXPECT_EQ(FESCGLOB_get_side_rows(), 4);
  EXPECT_EQ(shown("TX00"), "England");
  EXPECT_EQ(shown("TX01"), "Germany");
  EXPECT_EQ(shape("FL01"), FEUTILidToText(FESCGLOB_get_flag_id(1337)));
  // two pads, both in the middle; rows 2 and 3 have no pad behind them
  EXPECT_EQ(obj("ARR1")->alpha, 255);
  EXPECT_EQ(obj("ARR2")->alpha, 255);
  for (const char *id : {"CT01", "CT02", "CT03", "CT04", "CT05", "CT06", "ARR3", "CT07", "CT08", "ARR4"})
    EXPECT_EQ(obj(id)->alpha, 0) << id;
  // the pad reader moves pad 0 left and pad 1 right: the icons follow
  FEPADsetSide(0, 0, 0);
  FEPADsetSide(0, 1, 1);
  tick();
  EXPECT_EQ(FESCGLOB_side_choices()[0], 0);
  EXPECT_EQ(FESCGLOB_side_choices()[1], 1);
  EXPECT_EQ(obj("CT01")->alpha, 255);
  EXPECT_EQ(obj("CT02")->alpha, 0);
  EXPECT_EQ(obj("ARR1")->alpha, 0);
  EXPECT_EQ(obj("CT04")->alpha, 255);
  EXPECT_EQ(shape("CT01"), FEUTILidToText(FESCGLOB_get_pad_icon_id(FESCGLOB_get_pad_icon_family(0), 0)));
  // back restores the rows and the side bytes as they were at opening
  FEMSGsendDirect(s(), FEMSG_BACK, 0);
  EXPECT_EQ(FEPADgetSide(0, 0), 2);
  EXPECT_EQ(FEPADgetSide(0, 1), 2);
  EXPECT_EQ(FESCGLOB_side_choices()[0], 255);
  EXPECT_EQ(FESCGLOB_side_choices()[1], 255);
  EXPECT_EQ(MPLYcommand(MPLY_GET_PHASE, nullptr, 0), phase);
  // the layout's "SC19" becomes the mode's pre-match screen
  EXPECT_EQ(SC14_handler(s(), FEMSG_GOTO_SCREEN, FE4CC("SC19")), int32_t(FE4CC("SC19")));
  FETMglobals()->oneOffMatch = 1;
  EXPECT_EQ(SC14_handler(s(), FEMSG_GOTO_SCREEN, FE4CC("SC19")), int32_t(FE4CC("SC09")));
  FETMglobals()->oneOffMatch = 0;
  FETMglobals()->gameMode = 5;
  EXPECT_EQ(SC14_handler(s(), FEMSG_GOTO_SCREEN, FE4CC("SC19")), int32_t(FE4CC("SC39")));
  EXPECT_EQ(SC14_handler(s(), FEMSG_GOTO_SCREEN, FE4CC("SC00")), 0);
  FETMglobals()->gameMode = 0;
}

TEST_F(TeamScreens, SidesRowCountsAndArrowsPastTheSquadLimits)
{
  FETMopen(0);
  FETMsetUserTeams(1318, 1337);
  // SC15 and SC16 are reached as the mode's sides screen; each screen's
  // init sets its rows
  const struct {
    ScreenHandler handler;
    int rows;
  } kRows[] = {{SC14_handler, 4}, {SC15_handler, 2}, {SC16_handler, 4}, {SC17_handler, 5}, {SC18_handler, 8}};
  for (const auto &r : kRows) {
    r.handler(nullptr, FEMSG_INIT_SCREEN, 0);
    EXPECT_EQ(FESCGLOB_get_side_rows(), r.rows);
  }
  ASSERT_EQ(FESYSgotoScreen("SC17"), 1);
  EXPECT_EQ(FESCGLOB_get_side_rows(), 5);
  ASSERT_EQ(FESYSgotoScreen("SC18"), 1);
  EXPECT_EQ(FESCGLOB_get_side_rows(), 8);
  // SC18's eight rows with both teams' squads: a row past one team's
  // places points only to the other, past both it leaves the screen
  EXPECT_GE(fesc14_limit(0), 8);
  for (int row = 0; row < 8; row++) {
    char id[8];
    std::snprintf(id, sizeof id, "ARR%d", row + 1);
    EXPECT_EQ(shape(id), "arr2") << id;
  }
}

TEST_F(TeamScreens, PreMatchFactsByScreen)
{
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 1);
  FETMopen(0);
  FETMsetUserTeams(1318, 1337);
  FETMsetNextMatchTeams();
  ASSERT_EQ(FESYSgotoScreen("SC19"), 1);
  EXPECT_EQ(shown("TX60"), "England");
  EXPECT_EQ(shown("TX61"), "Germany");
  EXPECT_EQ(shape("FL00"), "fl13");
  EXPECT_EQ(shown("TY63"), "Match length: 8 minutes");
  EXPECT_EQ(shown("TY64"), TEXTget(912 + (FEOPTgetWord(4) & 3)));
  EXPECT_NE(shown("TY62").find("Weather: "), std::string::npos);
  // a friendly's date is the match's own (weekday, day, month, year)
  const std::string date = shown("TX64");
  EXPECT_EQ(date.find("NOSTRING"), std::string::npos) << date;
  EXPECT_EQ(std::count(date.begin(), date.end(), ' '), 3) << date;
  EXPECT_NE(shown("TY61").find(':'), std::string::npos) << shown("TY61");
  // input is off and the third frame starts the match
  EXPECT_EQ(FESYSgetQuit(), 0);
  s()->frameCount = 2;
  tick();
  EXPECT_EQ(FESYSinputEnabled(), 0);
  EXPECT_EQ(FESYSgetQuit(), 0);
  s()->frameCount = 3;
  tick();
  EXPECT_EQ(FESYSgetQuit(), 1);
  FESYSsetQuit(0);

  // the goal-target screen writes no match length; TY64 still shows the level
  Match_settings()->goalLimit = 5;
  FETMglobals()->gameMode = 3;
  ASSERT_EQ(FESYSgotoScreen("SC59"), 1);
  EXPECT_EQ(std::string(fesc19_slot(0)), "");
  EXPECT_EQ(shown("TY64"), TEXTget(912 + (FEOPTgetWord(4) & 3)));
  EXPECT_NE(shown("TY63").find(": "), std::string::npos);

  // a one-off match names its kind and the managed team first
  FETMglobals()->gameMode = 0;
  FETMglobals()->oneOffType = 1;
  FESCGLOB_set_team_management_team(1337);
  ASSERT_EQ(FESYSgotoScreen("SC09"), 1);
  EXPECT_EQ(shown("TX64"), TEXTget(289));
  EXPECT_EQ(shown("TY60"), "Germany");
  EXPECT_EQ(shown("TY63"), "England");
  FETMglobals()->oneOffType = 0;

  // mode 26 with a club first: both flags are the clubs' countries', the
  // mode stays 26
  FETMglobals()->gameMode = 26;
  FETMglobals()->nextTeams[0] = 1227;
  FETMglobals()->nextTeams[1] = 1230;
  ASSERT_EQ(FESYSgotoScreen("SC19"), 1);
  FETMglobals()->gameMode = 24;
  const std::string spain = FEUTILidToText(FESCGLOB_get_flag_id(1227));
  const std::string germany = FEUTILidToText(FESCGLOB_get_flag_id(1230));
  FETMglobals()->gameMode = 26;
  EXPECT_EQ(shape("FL00"), spain);
  EXPECT_EQ(shape("FL01"), germany);
  EXPECT_EQ(FETMglobals()->gameMode, 26);
  FETMglobals()->gameMode = 0;
}

} // namespace
