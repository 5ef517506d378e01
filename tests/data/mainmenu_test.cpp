// The main menu over the real database: what entering settles, the labels,
// the classic button, and the demonstration match after 30 s idle (never
// while a box is open or in a linked game).
#include "pc/source/fe/fesc00.h"
#include "pc/source/fe/fesc40.h"

#include "mosk/pc/filesys.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Time in milliseconds, moved only by the tests. The menu reads it through clock(), so half a
// minute of idling passes at once and to the exact millisecond.
uint32_t g_ms;
uint32_t clock() { return g_ms; }

class MainMenu : public testing::Test {
protected:
  // Runs once for all the tests here and needs the game data already present in the build folder.
  static void SetUpTestSuite() { KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe"); }
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    Standin_reset();
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 0);
    FESC00setClock(clock);
    // Set anew for each test, because the global keeps the time the previous one reached.
    g_ms = 100000;
  }
  void TearDown() override
  {
    // The screen is exited and destroyed while the clock, texts and database are still in place;
    // those are taken away only afterwards.
    fesc00_handler(nullptr, FEMSG_EXIT_SCREEN, 0);
    fesc00_handler(nullptr, FEMSG_DESTROY_SCREEN, 0);
    FESC00setClock(nullptr);
    FESYSsetIdleSince(0);
    TEXTclose();
    FETMclose(1);
    FETMreset();
  }
  // Sends a single tick message however far the time moves.
  void tick(uint32_t ms)
  {
    g_ms += ms;
    fesc00_handler(nullptr, FEMSG_TICK_SCREEN, 0);
  }
};

TEST_F(MainMenu, EnteringSettlesTheLastActivity)
{
  // Values left over from another activity, set before the screen is entered so that the change to
  // 22 and 0 can be seen.
  FETMglobals()->gameMode = 4;
  FETMglobals()->oneOffMatch = 1;
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 6);
  fesc00_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  EXPECT_EQ(FETMglobals()->gameMode, 22);
  EXPECT_EQ(FETMglobals()->oneOffMatch, 0);
  EXPECT_EQ(FESCGLOB_get_user_match_team(), FESCGLOB_get_match_team(0));
  EXPECT_EQ(FESCGLOB_get_opponent_match_team(), FESCGLOB_get_match_team(1));
  EXPECT_EQ(FESCGLOB_get_team_management_team(), FESCGLOB_get_match_team(0));
  EXPECT_EQ(fesc40_firstVisit(), 1);
  // the match length's line, bounded in its own buffer
  const std::string line = FESC00matchLengthText();
  EXPECT_NE(line.find("minutes"), std::string::npos) << line;
}

TEST_F(MainMenu, ADemonstrationMatchAfterThirtySecondsIdle)
{
  fesc00_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  FESYSsetIdleSince(g_ms);
  // Exactly 30000 ms is still within the limit; the next millisecond passes it.
  tick(30000);
  EXPECT_EQ(FETMglobals()->gameMode, 22) << "not yet";
  tick(1);
  EXPECT_EQ(FETMglobals()->gameMode, 18);
}

TEST_F(MainMenu, AnOpenBoxIsNeverIdleTime)
{
  fesc00_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  FESYSsetIdleSince(g_ms);
  FESCGLOB_open_ok_box(FE4CC("TEST"), 933);
  ASSERT_EQ(FEBOXgetOpenId(), FE4CC("TEST"));
  // Sixty seconds in all, twice the limit, while the box stays open.
  for (int i = 0; i < 6; i++)
    tick(10000);
  EXPECT_EQ(FETMglobals()->gameMode, 22);
  FEBOXclose();
  // Counted from the start, this would already be 60001 ms idle, so staying at 22 shows that the
  // count began again.
  tick(1);  // idle time counts from the box's closing
  EXPECT_EQ(FETMglobals()->gameMode, 22);
  tick(30001);
  EXPECT_EQ(FETMglobals()->gameMode, 18);
}

TEST_F(MainMenu, NeverInALinkedGame)
{
  fesc00_handler(nullptr, FEMSG_INIT_SCREEN, 0);
  FETMglobals()->networkGame = 1;
  FESYSsetIdleSince(g_ms);
  // Twice the idle limit, with no box open, so only the linked game holds the demonstration back.
  tick(60000);
  EXPECT_EQ(FETMglobals()->gameMode, 22);
  FETMglobals()->networkGame = 0;
}

} // namespace
