// The training menus through the screen system, from their content
// layouts: SC60's counts, rows and ticks, its clearing boxes and the
// exercise kept within the category shown; SC61's one pad (two pads pushed
// in one tick: the lower one; a pad pushed back frees the row), its refusal
// to go on with no pad and the pad it hands to the match; over the match,
// OV33's greyed exercises for the pad families with few buttons (refused
// when chosen) and OV21 giving the match back its pad on back.
#include "tests/screens/database_fixture.h"

#include "pc/source/be/besc21.h"
#include "pc/source/be/besc33.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc60.h"
#include "pc/source/fe/fesc61.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/text.h"

#include <set>
#include <string>
#include <utility>

using namespace screentest;

namespace {

FEobj *get(const char *id) { return FEOBJfindById(FE4CC(id)); }
int alphaOf(const char *prefix, int n)
{
  const FEobj *o = FEOBJfindById(FEUTILmakeId(prefix, n));
  return o ? o->alpha : -1;
}
void markDone(int c, int e)
{
  FETRAINselect(c, e);
  FETRAINsetState(FETRAIN_DONE);
}
void clearSides()
{
  for (int p = 0; p < FESC61_PADS; p++)
    fesc61_setSide(p, FEPAD_SIDE_NONE);
}

std::string rows(const char *prefix, int n)
{
  std::string s;
  for (int i = 0; i < n; i++)
    s += std::string("object nothing\n  id ") + prefix + std::to_string(i) + "\n  x 0\n  y 0\n  width 9\n  height 9\n";
  return s;
}

// The training menu's objects, as the content layout names them, each a
// small plain object (the test's stand-in fonts draw no texts).
std::string menuLayout()
{
  std::string s = "layout SC60\nfirst_hilite BN10\n";
  auto add = [&](const char *kind, const std::string &id, int x, int y) {
    s += std::string("object ") + kind + "\n  id " + id + "\n  x " + std::to_string(x) + "\n  y " + std::to_string(y) +
         "\n  width 40\n  height 20\n";
  };
  add("nothing", "TX50", 400, 100);
  for (int i = 0; i < 6; i++) {
    const std::string n = std::to_string(i);
    add("button", "BN0" + n, 40, 130 + 60 * i);
    add("nothing", "tx0" + n, 300, 130 + 60 * i);
    add("nothing", "cr0" + n, 390, 170 + 60 * i);
    add("button", "bn1" + n, 400, 170 + 60 * i);
    add("nothing", "tx1" + n, 450, 170 + 60 * i);
    add("nothing", "tk0" + n, 840, 170 + 60 * i);
  }
  return s;
}

class TrainingMenu : public DatabaseScreenTest {
protected:
  void SetUp() override
  {
    DatabaseScreenTest::SetUp();
    // The rows are checked by their text ids: the screens are drawn
    // without the data tree's fonts.
    ASSERT_EQ(chdir(s_testDir.c_str()), 0);
    FETRAINreset();
    FETRAINinitOnce();
    addLayout(menuLayout());
    addLayout("layout SC61\nobject nothing\n  id CT01\n  x 500\n  y 300\n  width 68\n  height 48\n"
              "object nothing\n  id ARR1\n  x 390\n  y 300\n  width 64\n  height 40\n"
              "object nothing\n  id TX01\n  x 230\n  y 380\n  width 400\n  height 40\n");
    addLayout("layout SC69\nobject nothing\n  id TX64\n  x 0\n  y 0\n  width 9\n  height 9\n" + rows("TY6", 6));
    addLayout("layout MBOK\n");
    clearSides();
  }
  void TearDown() override
  {
    DatabaseScreenTest::TearDown();
    clearSides();
  }
  void open()
  {
    FESYSopen(0);
    FESYShistoryInit();
    ASSERT_EQ(FESYSgotoScreen("SC60"), 1);
  }
  static int32_t send(uint32_t message, uint32_t argument) { return FEMSGsend(FESYSgetScreen(), message, argument); }
  static std::string counts(int c) { return get(FEUTILidToText(FEUTILmakeId("tx", c)))->text; }
};

TEST_F(TrainingMenu, CountsRowsAndTicksFollowTheProgress)
{
  markDone(2, 0);
  markDone(2, 5);
  markDone(4, 1);
  open();
  EXPECT_EQ(FETMgetGameMode(), 25);
  EXPECT_EQ(FETRAINisMenuOpen(), 1);
  const char *want[6] = {"0/3", "0/4", "2/6", "0/4", "1/3", "0/4"};
  for (int c = 0; c < 6; c++)
    EXPECT_EQ(counts(c), want[c]) << c;
  // Category 0 has three exercises: rows 3..5 are hidden whole.
  for (int j = 0; j < 6; j++) {
    const int on = j < 3 ? 255 : 0;
    EXPECT_EQ(alphaOf("tx", 10 + j), on) << j;
    EXPECT_EQ(alphaOf("cr", j), on) << j;
    EXPECT_EQ(alphaOf("bn", 10 + j), on) << j;
    EXPECT_EQ(alphaOf("tk", j), 0) << j;
  }
  send(FEMSG_SELECT, FE4CC("BN02"));
  EXPECT_EQ(get("TX50")->textId, fesc60_titleText(2, 0));
  for (int j = 0; j < 6; j++) {
    EXPECT_EQ(alphaOf("tx", 10 + j), 255) << j;
    EXPECT_EQ(alphaOf("tk", j), j == 0 || j == 5 ? 255 : 0) << j;
    EXPECT_EQ(get(FEUTILidToText(FEUTILmakeId("tx", 10 + j)))->textId, fesc60_firstExerciseText(2, 0) + j);
  }
  FESYSgotoScreen("SC69");
  EXPECT_EQ(FETRAINisMenuOpen(), 0) << "the match does not run under the menu's flag";
}

TEST_F(TrainingMenu, ClearingAsksAndClearsTheCategoryOrEverything)
{
  markDone(1, 3);
  markDone(2, 4);
  markDone(5, 0);
  open();
  send(FEMSG_SELECT, FE4CC("BN02"));
  FEMSGsendDirect(FESYSgetScreen(), FEMSG_CURVE_EXTRA1, 0);
  ASSERT_NE(FEBOXget(), nullptr) << "clearing asks first";
  EXPECT_EQ(FETRAINisDone(2, 4), 1);
  send(FEMSG_BOX_BUTTON1, FESC60_BOX_CATEGORY);
  EXPECT_EQ(FETRAINisDone(2, 4), 1) << "no keeps it";
  FEBOXclose();
  send(FEMSG_BOX_BUTTON0, FESC60_BOX_CATEGORY);
  EXPECT_EQ(FETRAINisDone(2, 4), 0);
  EXPECT_EQ(FETRAINisDone(1, 3), 1) << "only the category shown";
  EXPECT_EQ(counts(2), "0/6");
  EXPECT_EQ(counts(1), "1/4");
  EXPECT_EQ(alphaOf("tk", 4), 0);
  send(FEMSG_BOX_BUTTON0, FESC60_BOX_ALL);
  const char *zero[6] = {"0/3", "0/4", "0/6", "0/4", "0/3", "0/4"};
  for (int c = 0; c < 6; c++)
    EXPECT_EQ(counts(c), zero[c]) << c;
  EXPECT_EQ(FETRAINisMenuOpen(), 1) << "the menu is still shown";
}

TEST_F(TrainingMenu, AnExerciseOrStartGoesOnWithinTheCategoryShown)
{
  open();
  // Start right after opening: exercise 0 of category 0.
  const int pushed = FESYShistoryCount();
  send(FEMSG_START_GOTO, 0);
  EXPECT_STREQ(FESYSgetScreen()->id, "SC61");
  EXPECT_EQ(FETRAINgetCategory(), 0);
  EXPECT_EQ(FETRAINgetExercise(), 0);
  ASSERT_EQ(FESYShistoryCount(), pushed + 1);
  EXPECT_STREQ(FESYShistoryEntry(pushed), "SC60");
  // Exercise 5 of category 2, then category 4 (three exercises): start
  // plays category 4's first exercise, not a sixth one it does not have.
  FESYSgotoLastPushedScreen();
  ASSERT_STREQ(FESYSgetScreen()->id, "SC60");
  send(FEMSG_SELECT, FE4CC("BN02"));
  FEMSGsendDirect(FESYSgetScreen(), FEMSG_CHANGE_SCREEN, FE4CC("bn15"));
  EXPECT_STREQ(FESYSgetScreen()->id, "SC61");
  EXPECT_EQ(FETRAINgetCategory(), 2);
  EXPECT_EQ(FETRAINgetExercise(), 5);
  EXPECT_EQ(FETRAINgetDrill(), 12);
  FESYSgotoLastPushedScreen();
  send(FEMSG_SELECT, FE4CC("BN04"));
  EXPECT_EQ(fesc60_exercise(), 0);
  // A hidden row is no exercise.
  EXPECT_EQ(FEMSGsendDirect(FESYSgetScreen(), FEMSG_CHANGE_SCREEN, FE4CC("bn13")), 0);
  EXPECT_STREQ(FESYSgetScreen()->id, "SC60");
  send(FEMSG_START_PRESSED, 0);
  EXPECT_EQ(FETRAINgetCategory(), 4);
  EXPECT_EQ(FETRAINgetExercise(), 0);
  EXPECT_EQ(FETRAINgetDrill(), 17);
}

TEST_F(TrainingMenu, OnePadSelectKeepsOnePadAndHandsItToTheMatch)
{
  FESYSopen(0);
  ASSERT_EQ(FESYSgotoScreen("SC61"), 1);
  EXPECT_EQ(MPLYcommand(MPLY_GET_PHASE, nullptr, 0), 1) << "the pads move their sides";
  EXPECT_EQ(FESCGLOB_get_side_rows(), 1);
  // The table of ticks: the pads on side 1 when the tick comes (every
  // other pad on no side), then the choice and the bytes after the tick.
  struct Step {
    std::set<int> pushed;
    int chosen;
  } steps[] = {
      {{}, FESC61_NONE},
      {{6, 2}, 2},        // two pads in one tick: the lower one
      {{2, 1, 9}, 2},     // the chosen pad stays chosen, the others are undone
      {{}, FESC61_NONE},  // pushed back: nothing chosen
      {{17, 9}, 9},       // another machine's pad can be taken
  };
  for (const Step &st : steps) {
    clearSides();
    for (int p : st.pushed)
      fesc61_setSide(p, 1);
    FEMSGsend(FESYSgetScreen(), FEMSG_TICK_SCREEN, 0);
    EXPECT_EQ(fesc61_chosen(), st.chosen);
    for (int p = 0; p < FESC61_PADS; p++)
      EXPECT_EQ(fesc61_side(p), p == st.chosen ? 1 : FEPAD_SIDE_NONE) << p;
  }
  // Pad 9 has no local type: the row shows no icon.
  EXPECT_EQ(get("CT01")->alpha, 0);
  EXPECT_EQ(get("TX01")->alpha, 0);
  FESYSgotoScreen("SC69");
  EXPECT_STREQ(FESYSgetScreen()->id, "SC69");
  EXPECT_EQ(fesc61_side(9), 0) << "the only pad, on side 0";
  EXPECT_EQ(FESCGLOB_get_one_pad_slot(), 9);
  EXPECT_EQ(MPLYcommand(MPLY_GET_PHASE, nullptr, 0), 0) << "the phase found at the opening";
}

TEST_F(TrainingMenu, OnePadSelectRefusesToGoOnWithoutAPad)
{
  FESYSopen(0);
  ASSERT_EQ(FESYSgotoScreen("SC61"), 1);
  FEMSGsend(FESYSgetScreen(), FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(FESYSgotoScreen("SC69"), 0);
  EXPECT_STREQ(FESYSgetScreen()->id, "SC61");
  ASSERT_NE(FEBOXget(), nullptr);
  FEBOXclose();
  // Back is allowed and leaves every pad without a side.
  FESYSgotoScreen("SC60");
  EXPECT_STREQ(FESYSgetScreen()->id, "SC60");
  for (int p = 0; p < FESC61_PADS; p++)
    EXPECT_EQ(fesc61_side(p), FEPAD_SIDE_NONE) << p;
}

class MatchTraining : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    FETRAINreset();
    FETRAINinitOnce();
    TEXTopen(FEOPTgetLanguage(), 1);
    FETMglobals()->gameMode = 25;
    for (const char *name : {"OV33", "OV21"})
      addContentLayout(name);
    addLayout("layout MBOK\n");
    addLayout("layout OV11\n");
    clearSides();
    BESCREENSinstall();
    FESYSopen(1);
    while (Match_requestCount())
      Match_runRequests();
    Match_setExitCode(EXIT_RUNNING);
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    clearSides();
    FECONTRL_setLocalPadKind(0, -1);
  }
};

TEST_F(MatchTraining, FamiliesWithFewButtonsCannotPlaySomeExercises)
{
  const std::set<std::pair<int, int>> four = {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {2, 1}, {3, 1}, {1, 2}, {4, 2}};
  const std::set<std::pair<int, int>> two = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5},
                                             {3, 1}, {3, 3}, {4, 1}, {4, 2}, {5, 0}, {5, 1}, {5, 2}, {5, 3}};
  for (int family = -1; family <= 6; family++)
    for (int c = 0; c < 6; c++)
      for (int e = 0; e < FETRAINgetExerciseCount(c); e++) {
        bool want = family >= 0 && family <= 3;
        if (family == 4)
          want = !four.count({c, e});
        if (family == 5)
          want = !two.count({c, e});
        EXPECT_EQ(besc33_isExerciseAllowed(family, c, e), want ? 1 : 0) << family << " " << c << " " << e;
      }
}

TEST_F(MatchTraining, TheMenuGreysAndRefusesWhatThePadCannotPlay)
{
  // A two-button pad plays the match.
  FECONTRL_setLocalPadKind(0, 3);
  FESCGLOB_set_one_pad_slot(0);
  markDone(5, 2);
  FETRAINselect(5, 1);
  ASSERT_EQ(FESYSgotoScreen("OV33"), 1);
  EXPECT_EQ(besc33_padFamily(), 5);
  EXPECT_EQ(besc33_category(), 5);
  EXPECT_EQ(FESYSgetScreen()->hiliteId, FE4CC("BN05")) << "the exercise played is greyed: the category";
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(alphaOf("tx", 10 + j), 127) << j;
    EXPECT_EQ(alphaOf("bn", 10 + j), 127) << j;
  }
  EXPECT_EQ(alphaOf("tk", 2), 255) << "a greyed exercise still shows its tick";
  EXPECT_EQ(alphaOf("bn", 14), 0);
  EXPECT_EQ(FEMSGsendDirect(FESYSgetScreen(), FEMSG_SELECT, FE4CC("bn12")), 6);
  EXPECT_EQ(Match_requestCount(), 0) << "no restart";
  EXPECT_EQ(FETRAINgetExercise(), 1);
  // Category 0's first exercise can be played: the match restarts with it.
  FEMSGsendDirect(FESYSgetScreen(), FEMSG_SELECT, FE4CC("BN00"));
  EXPECT_EQ(alphaOf("bn", 10), 255);
  EXPECT_EQ(alphaOf("bn", 11), 127);
  EXPECT_EQ(FEMSGsendDirect(FESYSgetScreen(), FEMSG_SELECT, FE4CC("bn10")), 0);
  EXPECT_EQ(FETRAINgetCategory(), 0);
  EXPECT_EQ(FETRAINgetExercise(), 0);
  EXPECT_EQ(FETRAINgetDrill(), 0);
  EXPECT_EQ(Match_requestCount(), 1);
  EXPECT_EQ(Match_getExitCode(), EXIT_RESTART);
}

TEST_F(MatchTraining, TheMenuOpensOnTheExercisePlayed)
{
  FECONTRL_setLocalPadKind(0, 1);
  FESCGLOB_set_one_pad_slot(0);
  FETRAINselect(2, 3);
  ASSERT_EQ(FESYSgotoScreen("OV33"), 1);
  EXPECT_EQ(besc33_padFamily(), 0);
  EXPECT_EQ(FESYSgetScreen()->hiliteId, FE4CC("BN13"));
  EXPECT_EQ(get("TX50")->textId, fesc60_titleText(2, 1));
  EXPECT_EQ(get("tx13")->textId, fesc60_firstExerciseText(2, 1) + 3);
}

TEST_F(MatchTraining, PadSelectBackGivesTheMatchItsPadAgain)
{
  fesc61_setSide(1, 0);  // the training match's pad
  fesc61_setSide(3, 1);  // a stray side is freed
  ASSERT_EQ(FESYSgotoScreen("OV21"), 1);
  EXPECT_EQ(besc21_chosen(), 1) << "the match's pad shows as chosen";
  EXPECT_EQ(fesc61_side(1), 1);
  EXPECT_EQ(fesc61_side(3), FEPAD_SIDE_NONE);
  // Pad 1 pushed back and pad 2 pushed: pad 2 is chosen; back hands pad 1
  // back to the match.
  fesc61_setSide(1, FEPAD_SIDE_NONE);
  fesc61_setSide(2, 1);
  FEMSGsend(FESYSgetScreen(), FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(besc21_chosen(), 2);
  FEMSGsend(FESYSgetScreen(), FEMSG_BACK, 0);
  FESYSgotoScreen("XXXX");  // the menu closes
  EXPECT_EQ(fesc61_side(1), 0);
  EXPECT_EQ(fesc61_side(2), FEPAD_SIDE_NONE);
  EXPECT_EQ(FESCGLOB_get_one_pad_slot(), 1);
  // Start confirms a new pad; with none it refuses with a box.
  ASSERT_EQ(FESYSgotoScreen("OV21"), 1);
  fesc61_setSide(1, FEPAD_SIDE_NONE);
  FEMSGsend(FESYSgetScreen(), FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(FEMSGsendDirect(FESYSgetScreen(), FEMSG_START_PRESSED, 0), 1);
  ASSERT_NE(FEBOXget(), nullptr);
  FEBOXclose();
  fesc61_setSide(2, 1);
  FEMSGsend(FESYSgetScreen(), FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(FEMSGsendDirect(FESYSgetScreen(), FEMSG_START_PRESSED, 0), 0);
  EXPECT_EQ(besc21_savedChoice(), 2);
  FEMSGsendDirect(FESYSgetScreen(), FEMSG_BACK, 0);
  FESYSgotoScreen("OV11");
  EXPECT_EQ(fesc61_side(2), 0);
  EXPECT_EQ(FESCGLOB_get_one_pad_slot(), 2);
}

} // namespace
