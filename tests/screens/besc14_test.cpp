// The in-match sides screens opened through the screen system's back end
// from their content layouts: the match teams shown, the controllers
// re-attached on every way out, start keeping the new sides against a later
// back, and where start goes with and without a menu behind the screen.
#include "tests/screens/screen_fixture.h"

#include "pc/source/be/besc13.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fesc14.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"

#include <cstring>
#include <string>

using namespace screentest;

namespace {

TeamInfo s_teams[2];

class MatchSides : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    addContentLayout("OV16");
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 1);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FETMglobals()->gameMode = 0;
    FETMglobals()->oneOffMatch = 0;
    *Match_clock() = MatchClock{};
    const char *names[2] = {"England", "France"};
    for (int t = 0; t < 2; t++) {
      s_teams[t] = TeamInfo{};
      std::snprintf(s_teams[t].fullName, sizeof s_teams[t].fullName, "%s", names[t]);
      s_teams[t].teamId = uint16_t(1318 + t);
      Match_settings()->teams[t].teamInfo = &s_teams[t];
      Match_settings()->teams[t].squadSize = 16;
    }
    for (int pad = 0; pad < 4; pad++) {
      FEPADsetSide(0, pad, FEPAD_SIDE_NONE);
      FEPADsetMatchSide(pad, 1);
    }
    BESCREENSinstall();
    FESYSopen(1);
    DISPOBJshowPointer(0);
    while (Match_requestCount())
      Match_runRequests();
    Match_setExitCode(EXIT_RUNNING);
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    for (auto &t : Match_settings()->teams)
      t.teamInfo = nullptr;
  }
  void open()
  {
    FESYShistoryInit();
    ASSERT_EQ(FESYSgotoScreen("OV16"), 1);
  }
  FEscreen *s() { return FESYSgetScreen(); }
};

} // namespace

TEST_F(MatchSides, ShowsTheMatchTeamsAndReattachesOnEveryExit)
{
  open();
  EXPECT_EQ(std::string(FEOBJfindById(FE4CC("TX00"))->text), "England");
  EXPECT_EQ(std::string(FEOBJfindById(FE4CC("TX01"))->text), "France");
  EXPECT_EQ(fesc14_limit(0), 16);
  // Nothing changed: leaving still hands the match the sides as they are.
  FESYSgotoScreen("XXXX");
  for (int pad = 0; pad < 4; pad++)
    EXPECT_EQ(FEPADgetMatchSide(pad), FEPAD_SIDE_NONE) << pad;
}

TEST_F(MatchSides, StartKeepsTheNewSidesAndResumes)
{
  open();
  FEPADsetSide(0, 0, 0); // pad 0 moves to the first team
  FEMSGsend(s(), FEMSG_TICK_SCREEN, 0);
  // No menu behind the screen: start resumes the match.
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_GOTO, FE4CC("OV00")), 1);
  EXPECT_EQ(Match_requestCount(), 1);
  EXPECT_EQ(Match_getExitCode(), EXIT_RUNNING);
  // A back after the start does not restore the sides found at opening.
  FEMSGsendDirect(s(), FEMSG_BACK, 0);
  EXPECT_EQ(FEPADgetSide(0, 0), 0);
}

TEST_F(MatchSides, BackRestoresTheSidesAndStartAfterTheBracketPlaysOn)
{
  open();
  FEPADsetSide(0, 1, 1);
  FEMSGsend(s(), FEMSG_TICK_SCREEN, 0);
  FEMSGsendDirect(s(), FEMSG_BACK, 0);
  EXPECT_EQ(FEPADgetSide(0, 1), FEPAD_SIDE_NONE);
  // A deathmatch after full time, once the bracket has shown: the next match.
  FETMglobals()->gameMode = 23;
  Match_clock()->clockFlags = CLOCK_MATCH_DECIDED;
  besc13_clearBracketShown();
  open();
  FESYShistoryPushName("OV09");
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_GOTO, FE4CC("OV00")), 0) << "a menu behind it: back to it";
  EXPECT_EQ(Match_getExitCode(), EXIT_RUNNING);
  besc13_continue(); // full time's continue shows the bracket
  ASSERT_TRUE(besc13_bracketShown());
  open();
  FESYShistoryPushName("OV09");
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_GOTO, FE4CC("XXXX")), 0);
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_GOTO, FE4CC("OV00")), 1);
  EXPECT_EQ(Match_getExitCode(), EXIT_RESTART);
}
