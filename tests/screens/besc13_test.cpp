// The full-time, drawn-match and goal-target menus opened through the screen
// system's back end from their content layouts: what each button and box
// hands the match session (request and exit code), the deathmatch's
// alternation through the bracket, the drawn match's period plans, and the
// goal target of a replayed match.
#include "tests/screens/screen_fixture.h"

#include "pc/source/be/besc11.h"
#include "pc/source/be/besc13.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"

#include <cstring>
#include <string>

using namespace screentest;

namespace {

TeamInfo s_teams[2];

class EndMenus : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *l : {"OV13", "OV28", "OV27", "OV09", "CE51", "CE52", "OV11"})
      addContentLayout(l);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 1);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FETMglobals()->gameMode = 0;
    MatchRecord_reset();
    *Match_clock() = MatchClock{};
    Match_clock()->clockFlags = CLOCK_PERIOD_OVER | CLOCK_MATCH_DECIDED;
    Match_settings()->halfLength = 45;
    for (int t = 0; t < 2; t++) {
      s_teams[t] = TeamInfo{};
      std::memcpy(s_teams[t].middleName, t ? "France" : "England", t ? 6 : 7);
      Match_settings()->teams[t].teamInfo = &s_teams[t];
    }
    DMreset();
    besc13_clearBracketShown();
    BESCREENSinstall();
    FESYSopen(1);
    DISPOBJshowPointer(0);
    reset();
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    DMreset();
    for (auto &t : Match_settings()->teams)
      t.teamInfo = nullptr;
  }
  static void reset()
  {
    while (Match_requestCount())
      Match_runRequests();
    Match_setExitCode(EXIT_RUNNING);
  }
  void open(const char *id) { ASSERT_EQ(FESYSgotoScreen(id), 1) << id; }
  FEscreen *s() { return FESYSgetScreen(); }
  int32_t send(uint32_t message, const char *id) { return FEMSGsend(s(), message, id ? FE4CC(id) : 0); }
  std::string screen() { return std::string(s()->id, strnlen(s()->id, 4)); }
};

} // namespace

TEST_F(EndMenus, FullTimeButtonsEndTheMatchEachTheirWay)
{
  struct Case {
    const char *button;
    bool box;
    int exitCode;
  } cases[] = {
      {"BN04", false, 2}, // continue: the front end follows
      {"BN06", true, EXIT_RESTART},
      {"BN07", true, EXIT_MATCH_ENDED},
      {"BN08", true, EXIT_QUIT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    open("OV13");
    reset();
    send(FEMSG_CHANGE_SCREEN, c.button);
    if (c.box) {
      EXPECT_EQ(FEBOXgetOpenId(), FE4CC(c.button));
      EXPECT_EQ(Match_requestCount(), 0);
      FEBOXclose();
      send(FEMSG_BOX_BUTTON1, c.button);
      EXPECT_EQ(Match_requestCount(), 0) << "the second button only closes the box";
      send(FEMSG_BOX_BUTTON0, c.button);
    }
    EXPECT_EQ(Match_requestCount(), 1);
    EXPECT_EQ(Match_getExitCode(), c.exitCode);
  }
  open("OV13");
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_BACK, 0), 1) << "no way back from full time";
}

TEST_F(EndMenus, GoalCountReplayChoosesItsTargetFirst)
{
  FETMglobals()->gameMode = 3;
  Match_settings()->goalLimit = 3;
  open("OV13");
  send(FEMSG_CHANGE_SCREEN, "BN06");
  send(FEMSG_BOX_BUTTON0, "BN06");
  EXPECT_EQ(screen(), "OV27");
  EXPECT_EQ(Match_requestCount(), 0);
  EXPECT_EQ(FEOBJgetValue(FEOBJfindById(FE4CC("BP00"))), 2) << "the list opens on the current target";
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_BACK, 0), 1);
  FEOBJfindById(FE4CC("BP00"))->value = 6;
  EXPECT_EQ(send(FEMSG_START_PRESSED, nullptr), 1);
  EXPECT_EQ(Match_settings()->goalLimit, 7);
  EXPECT_EQ(Match_getExitCode(), EXIT_RESTART);
}

TEST_F(EndMenus, DeathmatchShowsTheBracketBeforeTheNextMatch)
{
  FETMglobals()->gameMode = 23;
  DMsetEntrantCount(4);
  for (int slot = 0; slot < 4; slot++)
    DMsetEntrant(1318 + slot, slot, DM_HUMAN);
  DMgetNextMatch();
  open("OV13");
  EXPECT_EQ(FEOBJfindById(FE4CC("BN07"))->textId, 947);
  send(FEMSG_CHANGE_SCREEN, "BN04");
  EXPECT_EQ(screen(), "OV09");
  EXPECT_EQ(Match_getExitCode(), EXIT_RUNNING);
  EXPECT_TRUE(besc13_bracketShown());
  // Back on the full-time menu, continue now plays the next match.
  open("OV13");
  reset();
  EXPECT_EQ(send(FEMSG_START_GOTO, nullptr), 1);
  EXPECT_EQ(Match_getExitCode(), EXIT_RESTART);
  // A kick-off clears the flag: the next full time shows the bracket again.
  besc13_clearBracketShown();
  open("OV13");
  send(FEMSG_START_PRESSED, nullptr);
  EXPECT_EQ(screen(), "OV09");
}

TEST_F(EndMenus, DrawnMatchChoices)
{
  Match_clock()->clockFlags = CLOCK_PERIOD_OVER;
  MatchRecord_get()->score[0] = MatchRecord_get()->score[1] = 1;
  open("OV28");
  EXPECT_EQ(std::string(FEOBJfindById(FE4CC("TX00"))->text), "England  1 - 1  France");
  // Penalties: the next two entries of the period plan are shoot-outs.
  send(FEMSG_CHANGE_SCREEN, "BN02");
  EXPECT_EQ(Match_periodPlan()[2].kind, 3);
  EXPECT_EQ(Match_periodPlan()[3].kind, 3);
  EXPECT_EQ(Match_getExitCode(), EXIT_RUNNING);
  EXPECT_EQ(Match_requestCount(), 1);
  // Extra time: two periods of a third of the half.
  reset();
  open("OV28");
  send(FEMSG_CHANGE_SCREEN, "BN01");
  EXPECT_EQ(Match_periodPlan()[2].kind, 2);
  EXPECT_EQ(Match_periodPlan()[2].length, 20 * 45);
  // Replay the match.
  reset();
  open("OV28");
  send(FEMSG_CHANGE_SCREEN, "BN03");
  EXPECT_EQ(Match_getExitCode(), EXIT_RESTART);
  // Accept the draw: the match is over and the full-time menu opens.
  reset();
  open("OV28");
  send(FEMSG_CHANGE_SCREEN, "BN00");
  EXPECT_NE(Match_clock()->clockFlags & CLOCK_MATCH_DECIDED, 0u);
  EXPECT_EQ(screen(), "OV13");
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_BACK, 0), 1);
}

// The training menu shows the exercise's texts; a variant restarts the
// exercise (again when it is chosen again) and cannot be unselected, carry
// on resumes, and leave and quit act behind their boxes.
TEST_F(EndMenus, TrainingMenuRestartsWithAVariantOrCarriesOn)
{
  FETMglobals()->gameMode = 25;
  FETRAINselect(2, 1);
  int t[3];
  besc11_exerciseTexts(2, 1, t);
  EXPECT_EQ(t[0], 434);
  EXPECT_EQ(t[1], 721);
  EXPECT_EQ(t[2], 807);
  struct Case {
    const char *button;
    int exitCode;
  } cases[] = {{"BN01", EXIT_RESTART}, {"BN01", EXIT_RESTART}, {"BN02", EXIT_RESTART}, {"BN03", EXIT_RUNNING}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    open("OV11");
    EXPECT_EQ(FEOBJfindById(FE4CC("TX50"))->textId, 434);
    EXPECT_EQ(FEOBJfindById(FE4CC("TX51"))->textId, 721);
    EXPECT_EQ(FETRAINisMenuOpen(), 1);
    reset();
    Match_setExitCode(EXIT_MATCH_ENDED);
    send(FEMSG_SELECT, c.button);
    EXPECT_EQ(Match_requestCount(), 1);
    EXPECT_EQ(Match_getExitCode(), c.exitCode);
    EXPECT_EQ(FETRAINisMenuOpen(), 0);
  }
  open("OV11");
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_UNSELECT, FE4CC("BN01")), 7);
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_BACK, 0), 1);
  reset();
  send(FEMSG_SELECT, "BN06");
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("BN06"));
  FEBOXclose();
  send(FEMSG_BOX_BUTTON0, "BN06");
  EXPECT_EQ(Match_getExitCode(), EXIT_MATCH_ENDED);
  open("OV11");
  reset();
  send(FEMSG_BOX_BUTTON0, "BN07");
  EXPECT_EQ(Match_getExitCode(), EXIT_QUIT);
}
