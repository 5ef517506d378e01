// ctest-labels: threads
// Screens driven by id: the order of handler messages through a change,
// refusal and replacement by the pre-exit query, the history, the quit
// question, the exit state, and screens without a handler.
#include "mosk/cmn/print.h"
#include "tests/screens/screen_fixture.h"
#include "pc/source/data/tourn.h"

#include "pc/source/match/session_standin.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/febox.h"
#include "host/host_pacer.h"
#include "mosk/pc/timer.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstring>

using namespace screentest;
using Log = std::vector<std::string>;

namespace {

class ScreenSystem : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *id : {"SC00", "SC01", "SC02", "SC03", "SC05", "SC14", "SC61", "SC20", "SC21", "SC22", "SC23", "SC24",
                           "SC25", "SC26", "SC27", "SC28", "SC29", "SC30", "SC31"})
      addLayout(std::string("layout ") + id + "\nobject button\n  id BN00\n  dest SC02\n  x 10\n  y 20\n");
    for (int slot : {0, 1, 2, 3, 5, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})
      FEMSGsetHandler(0, slot, logHandler);
  }
  FEscreen *s() { return FESYSgetScreen(); }
  void frame()
  {
    FESYStimerUpdate();
    FESYStickScreen();
    FESYSprocessInput();
    FESYSdrawScreen();
    FESYSplayQueuedSound();
  }
};

TEST_F(ScreenSystem, AChangeSendsItsMessagesInOrder)
{
  FESYSopen(0);
  ASSERT_EQ(FESYSgotoScreen("SC01"), 1);
  EXPECT_EQ(log(), (Log{"SC01 2 SC01", "SC01 3 SC01"}));
  EXPECT_STREQ(s()->id, "SC01");
  EXPECT_EQ(s()->number, 1);
  EXPECT_EQ(s()->hiliteId, FE4CC("BN00")); // the first button
  EXPECT_TRUE(FESYSticksEnabled());
  EXPECT_TRUE(FESYSinputEnabled());
  log().clear();
  ASSERT_EQ(FESYSgotoScreen("SC02"), 1);
  EXPECT_EQ(log(), (Log{"SC01 9 SC02", "SC01 4 SC02", "SC01 5 SC02", "SC01 6 0", "SC02 2 SC02", "SC02 3 SC02"}));
  EXPECT_STREQ(s()->previousId, "SC01");
  EXPECT_EQ(s()->frameCount, 0u);
  frame();
  EXPECT_EQ(s()->frameCount, 1u);
}

TEST_F(ScreenSystem, PreExitRefusesOrReplaces)
{
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  replies()[{"SC01", FEMSG_PRE_EXIT}] = 1;
  FESYSsetHistoryPush(1);
  EXPECT_EQ(FESYSgotoScreen("SC02"), 0);
  EXPECT_STREQ(s()->id, "SC01");
  EXPECT_EQ(FESYShistoryCount(), 1); // the refused push did not happen

  replies()[{"SC01", FEMSG_PRE_EXIT}] = int32_t(FE4CC("SC03"));
  log().clear();
  EXPECT_EQ(FESYSgotoScreen("SC02"), 1);
  EXPECT_STREQ(s()->id, "SC03");
  EXPECT_EQ(log(), (Log{"SC01 9 SC02", "SC01 4 SC02", "SC01 5 SC02", "SC01 6 0", "SC03 2 SC03", "SC03 3 SC03"}));

  // the goto message and the exit message replace as well
  replies()[{"SC03", FEMSG_GOTO_SCREEN}] = int32_t(FE4CC("SC05"));
  FESYSgotoScreen("SC02");
  EXPECT_STREQ(s()->id, "SC05");
  replies()[{"SC05", FEMSG_EXIT_SCREEN}] = int32_t(FE4CC("SC01"));
  FESYSgotoScreen("SC02");
  EXPECT_STREQ(s()->id, "SC01");
}

TEST_F(ScreenSystem, HandlerChangingScreenDuringChangeScreenStopsTheButtonDestination)
{
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  // the button BN00 leads to SC02; the handler goes to SC03 itself
  static bool once;
  once = false;
  FEMSGsetHandler(0, 1, [](FEscreen *sc, uint32_t m, uint32_t a) -> int32_t {
    int32_t r = logHandler(sc, m, a);
    if (m == FEMSG_CHANGE_SCREEN && !once) {
      once = true;
      FESYSgotoScreen("SC03");
    }
    return r;
  });
  EXPECT_EQ(FEMSGsend(s(), FEMSG_CHANGE_SCREEN, FE4CC("BN00")), 0);
  EXPECT_STREQ(s()->id, "SC03");
  // without the handler's change the destination is taken and pushed
  FESYSgotoScreen("SC05");
  FEMSGsend(s(), FEMSG_CHANGE_SCREEN, FE4CC("bn00"));
  EXPECT_STREQ(s()->id, "SC02");
  EXPECT_STREQ(FESYShistoryEntry(FESYShistoryCount() - 1), "SC05");
}

TEST_F(ScreenSystem, HistoryPushPopAndFloor)
{
  FESYSopen(0);
  EXPECT_EQ(FESYShistoryCount(), 1);
  EXPECT_STREQ(FESYShistoryEntry(0), "SC00");
  FESYSgotoScreen("SC01");
  FESYSgotoScreenAndPush("SC02");
  FESYShistoryPush();
  FESYShistoryPush(); // the current screen once only
  FESYShistoryPushName("SC01"); // already held, not on top
  EXPECT_EQ(FESYShistoryCount(), 3);
  FESYSgotoScreenAndPush("SC03");
  // back: pops SC02 (dropping SC03's own entry)
  FEMSGsend(s(), FEMSG_BACK, 0);
  EXPECT_STREQ(s()->id, "SC02");
  FEMSGsend(s(), FEMSG_BACK, 0);
  EXPECT_STREQ(s()->id, "SC01");
  FEMSGsend(s(), FEMSG_BACK, 0);
  EXPECT_STREQ(s()->id, "SC00");
  char out[8];
  FESYShistoryPop(out);
  EXPECT_STREQ(out, "");  // the current SC00 is removed first, then the floor returns
  EXPECT_EQ(FESYShistoryCount(), 1);
  FESYSgotoScreen("SC01");
  FESYShistoryPop(out);
  EXPECT_STREQ(out, "SC00");
  EXPECT_EQ(FESYShistoryCount(), 1);
  EXPECT_STREQ(FESYShistoryEntry(0), "SC00");
}

TEST_F(ScreenSystem, HistoryFullDropsTheOldestAboveTheFloor)
{
  FESYSopen(0);
  const char *ids[] = {"SC20", "SC21", "SC22", "SC23", "SC24", "SC25", "SC26", "SC27", "SC28", "SC29", "SC30"};
  for (const char *id : ids)
    FESYShistoryPushName(id);
  ASSERT_EQ(FESYShistoryCount(), FESYS_HISTORY);
  EXPECT_STREQ(FESYShistoryEntry(0), "SC00");
  EXPECT_STREQ(FESYShistoryEntry(1), "SC22"); // SC20 and SC21 dropped
  EXPECT_STREQ(FESYShistoryEntry(9), "SC30");
  FESYSremoveScreenFromStack("SC25");
  EXPECT_EQ(FESYShistoryCount(), FESYS_HISTORY - 1);
  EXPECT_STREQ(FESYShistoryEntry(4), "SC26");
}

TEST_F(ScreenSystem, QuitQuestionAndItsAnswers)
{
  FETMglobals()->gameMode = 4;
  FETMrestore();  // a competition exists
  FESYSopen(0);
  FESYSsetAskBeforeMainMenu(1);
  FESYSgotoScreen("SC01");
  log().clear();
  EXPECT_EQ(FESYSgotoScreen("sc00"), 0);
  EXPECT_STREQ(s()->id, "SC01");
  EXPECT_TRUE(FESYSisQuitBoxOpen());
  EXPECT_EQ(FEBOXgetOpenId(), FESYS_QUITBOX);
  // the number goes into the text of message 1109 by hand
  char want[256];
  FEUTILsubstituteNumber(TEXTget(1109), 2000, want, sizeof want);
  EXPECT_STREQ(FEBOXgetLine(0), want);
  EXPECT_EQ(log(), (Log{"SC01 9 sc00", "SC01 4 sc00"}));

  // the second button keeps the user here
  FEMSGsend(s(), FEMSG_BOX_BUTTON1, FESYS_QUITBOX);
  EXPECT_FALSE(FESYSisQuitBoxOpen());
  EXPECT_STREQ(s()->id, "SC01");

  // a pre-exit reply of 8 asks for another destination too; game mode 24
  // formats its own number
  FETMglobals()->gameMode = 24;
  FETMglobals()->classicNumber = 3;
  replies()[{"SC01", FEMSG_PRE_EXIT}] = 8;
  EXPECT_EQ(FESYSgotoScreen("SC02"), 0);
  FEUTILsubstituteNumber(TEXTget(1109), 72, want, sizeof want);
  EXPECT_STREQ(FEBOXgetLine(0), want);
  // the first button goes to SC00 although the conditions still hold
  replies().clear();
  FEMSGsend(s(), FEMSG_BOX_BUTTON0, FESYS_QUITBOX);
  EXPECT_STREQ(s()->id, "SC00");
  EXPECT_FALSE(FESYSisQuitBoxOpen());
}

TEST_F(ScreenSystem, ExitStateDuringThePurgeOpensNothing)
{
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  FEMSGsetHandler(0, 1, [](FEscreen *sc, uint32_t m, uint32_t a) -> int32_t {
    if (m == FEMSG_EXIT_SCREEN)
      FESYSsetQuit(FESYS_STARTMATCH);
    return logHandler(sc, m, a);
  });
  log().clear();
  EXPECT_EQ(FESYSgotoScreen("SC02"), 1);
  EXPECT_EQ(s()->id[0], 0);
  EXPECT_EQ(FESYSgetQuit(), FESYS_STARTMATCH);
  EXPECT_EQ(log(), (Log{"SC01 9 SC02", "SC01 4 SC02", "SC01 5 SC02", "SC01 6 0"}));
}

TEST_F(ScreenSystem, BoxAnswersWithDefaults)
{
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  FEMSGsend(s(), FEMSG_BOX_BUTTON0, FE4CC("MBQM"));
  EXPECT_STREQ(s()->id, "SC00");
  FEMSGsend(s(), FEMSG_BOX_BUTTON0, FE4CC("MBQW"));
  EXPECT_TRUE(FESYSisQuitting());
}

TEST_F(ScreenSystem, TickWhileDisabledNeverReachesTheHandler)
{
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  int ticks = 0;
  static int *counter;
  counter = &ticks;
  FEMSGsetHandler(0, 1, [](FEscreen *, uint32_t m, uint32_t) -> int32_t {
    if (m == FEMSG_TICK_SCREEN)
      ++*counter;
    return 0;
  });
  FESYSdisableTicks();
  EXPECT_EQ(FEMSGsend(s(), FEMSG_TICK_SCREEN, 0), FEMSG_RETURN_MSG_NOT_PROCESSED);
  EXPECT_EQ(ticks, 0);
  FESYSenableTicks();
  FEMSGsend(s(), FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(ticks, 1);
}

TEST_F(ScreenSystem, SidesScreenNumbersAreRewritten)
{
  // a linked game's sides screen, and training's in the front end
  const struct {
    int mode, network;
    const char *sides;
  } cases[] = {{0, 1, "SC14"}, {25, 0, "SC61"}};
  FESYSopen(0);
  for (const auto &c : cases) {
    FETMglobals()->gameMode = c.mode;
    FETMglobals()->networkGame = c.network;
    FESYSgotoScreen("SC00");
    FESYSgotoScreen("SC16");
    EXPECT_STREQ(s()->id, c.sides);
    FESYSgotoScreen("SC00");
    FESYSgotoScreen("SC15");
    EXPECT_STREQ(s()->id, c.sides);
  }
  FETMglobals()->gameMode = 0;
  FETMglobals()->networkGame = 0;
}

std::vector<std::string> alerts;
int captureAlert(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    alerts.emplace_back(text);
  return 1;
}

TEST_F(ScreenSystem, ScreensOutsideTheTablesHaveNoHandler)
{
  tavotest::ErrorRecorder errors;
  alerts.clear();
  PRINT_adddevice(3, "capture", captureAlert);
  PRINT_setdevice(3, 1);
  FESYSopen(1);
  for (int slot = 0; slot < FEMSG_BACKSLOTS; slot++)
    FEMSGsetHandler(1, slot, logHandler);
  addLayout("layout OV10\nobject button\n  id BN00\n  x 0\n  y 0\n");
  FESYSgotoScreen("OV10");
  log().clear();
  // "XXXX" is number 440; "O!!!" a negative number: neither reaches a handler
  EXPECT_EQ(FESYSgotoScreen("XXXX"), 1);
  EXPECT_EQ(s()->number, 440);
  EXPECT_EQ(s()->previousId[0], 0);
  EXPECT_EQ(FEMSGsend(s(), FEMSG_SELECT, 0), 0);
  EXPECT_EQ(FESYSgotoScreen("O!!!"), 1);
  EXPECT_LT(s()->number, 0);
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_PRESSED, 0), 0);
  EXPECT_EQ(log(), (Log{"OV10 9 XXXX", "OV10 4 XXXX", "OV10 5 XXXX", "OV10 6 0"}));
  // The two missing layouts were reported on the alert channel, not as failures.
  PRINT_setdevice(3, 0);
  EXPECT_EQ(errors.count(), 0u);
  EXPECT_GE(alerts.size(), 2u);
  // (the display fonts, absent here, are reported too)
  EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(),
                          [](const std::string &a) { return a.find("unable to load layout") != std::string::npos; }),
            2);
}

TEST_F(ScreenSystem, BackWithNothingToGoBackToLeavesTheMatchMenus)
{
  FESYSopen(1);
  FEMSGsetHandler(1, 10, logHandler);
  addLayout("layout OV10\nobject button\n  id BN00\n  x 0\n  y 0\n");
  FESYSgotoScreen("OV10");
  Match_setExitCode(9);
  const int requests = Match_requestCount();
  FEMSGsend(s(), FEMSG_BACK, 0);
  EXPECT_STREQ(s()->id, "OV10");
  // Leaving the menus: a request to resume play, and the session carries on.
  EXPECT_EQ(Match_requestCount(), requests + 1);
  EXPECT_EQ(Match_getExitCode(), 0);
  Match_cancelRequests(2);
}

TEST_F(ScreenSystem, CurveKindsGoWherePushing)
{
  FESYSopen(0);
  for (const char *id : {"SC97", "SC98", "SC93", "SC99", "SC90", "SC80", "SC81"})
    addLayout(std::string("layout ") + id + "\nobject nothing\n  id TR00\n");
  const struct {
    uint32_t kind;
    const char *screen;
  } rows[] = {{4, "SC97"}, {5, "SC98"}, {6, "SC01"}, {7, "SC93"}, {9, "SC99"}, {12, "SC90"}, {17, "SC80"}, {18, "SC81"}};
  for (const auto &r : rows) {
    FESYSgotoScreen("SC02");
    FEMSGsend(s(), FEMSG_CURVE_BUTTON, r.kind);
    EXPECT_STREQ(s()->id, r.screen) << r.kind;
    EXPECT_STREQ(FESYShistoryEntry(FESYShistoryCount() - 1), "SC02") << r.kind;
  }
  // a handler's reply of 1 keeps the default from running
  FESYSgotoScreen("SC02");
  replies()[{"SC02", FEMSG_CURVE_BUTTON}] = 1;
  EXPECT_EQ(FEMSGsend(s(), FEMSG_CURVE_BUTTON, 4), 1);
  EXPECT_STREQ(s()->id, "SC02");
}

TEST_F(ScreenSystem, SelectAndUnselectRepliesCancel)
{
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  FEobj *b = FEOBJfindById(FE4CC("BN00"));
  ASSERT_NE(b, nullptr);
  replies()[{"SC01", FEMSG_SELECT}] = 6;
  EXPECT_EQ(FEMSGsend(s(), FEMSG_SELECT, FE4CC("BN00")), 6);
  EXPECT_FALSE(b->flags & FEF_SELECTED);
  replies().clear();
  FEMSGsend(s(), FEMSG_SELECT, FE4CC("BN00"));
  EXPECT_TRUE(b->flags & FEF_SELECTED);
  replies()[{"SC01", FEMSG_UNSELECT}] = 7;
  EXPECT_EQ(FEMSGsend(s(), FEMSG_UNSELECT, FE4CC("BN00")), 7);
  EXPECT_TRUE(b->flags & FEF_SELECTED);
  // a hilite change to an unknown id keeps the hilite and tells the handler
  log().clear();
  FEMSGsend(s(), FEMSG_HILITE_CHANGED, FE4CC("ZZ99"));
  EXPECT_EQ(s()->hiliteId, FE4CC("BN00"));
  EXPECT_EQ(log(), (Log{"SC01 8 BN00"}));
}

// A pressed button acts 40 ticks after it was selected: its destination is
// taken then, and the selection sound is queued at once.
TEST_F(ScreenSystem, PressedButtonActsWhenItsReleaseIsDue)
{
  HOST_pacersetmanual(true);
  TIMER_init(0);
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  FESYStimerUpdate();
  FESYSinitRelease(40, FE4CC("BN00"));
  EXPECT_EQ(FESYSgetPendingSound(), 7); // the button has a destination
  log().clear();
  TIMER_advance(39);
  frame();
  EXPECT_STREQ(s()->id, "SC01");
  TIMER_advance(1);
  frame();
  EXPECT_STREQ(s()->id, "SC02");
  EXPECT_EQ(log().front(), "SC01 18 BN00");
  EXPECT_STREQ(FESYShistoryEntry(FESYShistoryCount() - 1), "SC01");
  // a cancelled release does nothing
  FESYSinitRelease(5, FE4CC("BN00"));
  FESYSinitRelease(0, 0);
  TIMER_advance(10);
  frame();
  EXPECT_STREQ(s()->id, "SC02");
  FESYSclose();
  TIMER_shutdown();
}

// The tournament's pending message shows in a box when a screen opens; its
// pending action runs when the start button acts on its next screen.
TEST_F(ScreenSystem, TournamentMessageAndStartDefaults)
{
  FESYSopen(0);
  FETMsetMessage(TEXTaddString("Round two"), 0);
  FESYSgotoScreen("SC01");
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("mbtm"));
  EXPECT_STREQ(FEBOXgetLine(0), "Round two");
  // the user's team is out: the action leads to the main menu without asking
  FETMglobals()->gameMode = 5;
  FETMrestore();
  FETMstoreNextScreenId(FE4CC("SC01"));
  FETMsetPendingAction(3);
  FESYSsetAskBeforeMainMenu(1);
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_GOTO, FE4CC("SC02")), 1);
  EXPECT_STREQ(s()->id, "SC00");
  EXPECT_EQ(FETMgetPendingAction(), 0);
  FESYSgotoScreen("SC01");
  // no next screen, and the tournament is over: back to the main menu
  FETMstoreNextScreenId(0);
  FETMcup()->complete = 1;
  FETMglobals()->gameMode = 5;
  FESYSsetAskBeforeMainMenu(1);
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_GOTO, FE4CC("SC02")), 1);
  EXPECT_STREQ(s()->id, "SC00");
  EXPECT_FALSE(FESYSisQuitBoxOpen()); // the question was not asked
}

// A change of language reopens the texts and keeps the added texts in their
// slots.
TEST_F(ScreenSystem, LanguageChangeKeepsAddedTexts)
{
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  int32_t a = TEXTaddString("first");
  int32_t b = TEXTaddString("second");
  TEXTremoveString(a);
  FESYSchangeLanguage();
  EXPECT_EQ(TEXTget(a), nullptr);
  ASSERT_NE(TEXTget(b), nullptr);
  EXPECT_STREQ(TEXTget(b), "second");
}

} // namespace
