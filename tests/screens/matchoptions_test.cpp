// The option pages over a match, from their content layouts: a change
// kept while moving between the pages, start writing it to the options
// record and into the running match's settings, back with changes asking
// and discarding putting the record and the volumes back, a change undone
// by hand asking nothing, the referee's strictness (fixed or random), the
// language list offering only languages that have files, and a training
// match's hidden rows kept as they were.
#include "tests/screens/screen_fixture.h"

#include "mosk/cmn/random.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/be/besc19.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc93.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/text.h"

#include <cstring>

using namespace screentest;

namespace {

FEobj *get(const char *id) { return FEOBJfindById(FE4CC(id)); }
uint32_t option(int field) { return FEOPTget(FEOPTcurrent(), field); }
void setOption(int field, uint32_t v) { FEOPTset(FEOPTcurrent(), field, v); }

class MatchOptions : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    FESCGLOB_init();
    FEOPTsetDefaultLanguage(0);
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 1);
    FETMglobals()->gameMode = 0;
    FETMglobals()->oneOffMatch = 0;
    *Match_settings() = MatchSettings{};
    for (const char *name : {"OV19", "OV95", "OV96"})
      addContentLayout(name);
    addLayout("layout OV00\n");
    addLayout("layout BC00\n");
    BESCREENSinstall();
    besc19_reset();
    FESYSopen(1);
    while (Match_requestCount())
      Match_runRequests();
    Match_setExitCode(EXIT_RUNNING);
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    besc19_reset();
  }
  // The pause page pushed, then the page opened from it.
  void open(const char *page)
  {
    FESYShistoryInit();
    ASSERT_EQ(FESYSgotoScreen("OV00"), 1);
    FESYShistoryPushName("OV00");
    ASSERT_EQ(FESYSgotoScreen(page), 1);
  }
  static FEscreen *s() { return FESYSgetScreen(); }
  // The user picks entry index of a list.
  static void pick(const char *id, int index)
  {
    FEobj *list = get(id);
    ASSERT_NE(list, nullptr) << id;
    FEOBJfillList(list, index, list->itemCount, list->textIds, 1);
    FEMSGsend(s(), FEMSG_LIST_CLOSED, list->id);
  }
  static void slide(const char *id, int step)
  {
    FEobj *slider = get(id);
    ASSERT_NE(slider, nullptr) << id;
    FEOBJsetSliderValue(slider, step);
    FEMSGsend(s(), FEMSG_SLIDER_CHANGED, slider->id);
  }
  static void toPage(int page)
  {
    FEobj *list = get("bp80");
    ASSERT_NE(list, nullptr);
    FEMSGsend(s(), FEMSG_LIST_OPENED, list->id);
    pick("bp80", page);
    FEMSGsend(s(), FEMSG_TICK_SCREEN, 0);
  }
};

TEST_F(MatchOptions, ChangesKeptAcrossPagesReachTheMatchOnStart)
{
  setOption(FEO_VOLUME0, 50);
  open("OV19");
  pick("bp23", 2);       // difficulty
  pick("bp29", 1);       // fouls
  toPage(2);
  ASSERT_STREQ(s()->id, "OV96");
  EXPECT_EQ(besc19_shadow()[0], 2) << "the rules' change is kept";
  slide("sb00", 8);
  EXPECT_EQ(option(FEO_VOLUME0), 50u) << "the record keeps its volume until start";
  toPage(0);
  ASSERT_STREQ(s()->id, "OV19");
  EXPECT_EQ(FEOBJgetValue(get("bp23")), 2);
  EXPECT_EQ(FEMSGsend(s(), FEMSG_START_GOTO, 0), 1);
  EXPECT_STREQ(s()->id, "OV00") << "start goes back to the page it came from";
  EXPECT_EQ(option(FEO_DIFFICULTY), 2u);
  EXPECT_EQ(option(FEO_FOULS), 1u);
  EXPECT_EQ(option(FEO_VOLUME0), 80u);
  EXPECT_EQ(Match_settings()->difficulty, 2);
  EXPECT_EQ(Match_settings()->optionBits & 1u, 1u);
  EXPECT_FALSE(besc19_loaded()) << "the next opening reads the record afresh";
}

TEST_F(MatchOptions, BackAsksAboutChangesAndDiscardPutsThemBack)
{
  setOption(FEO_VOLUME1, 30);
  setOption(FEO_SPEED, 1);
  open("OV96");
  slide("sb01", 10);
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_BACK, 0), 1);
  ASSERT_NE(FEBOXget(), nullptr);
  FEBOXclose();
  FEMSGsend(s(), FEMSG_BOX_BUTTON1, FE4CC("BC00"));
  EXPECT_STREQ(s()->id, "OV96") << "the second answer stays";
  FEMSGsend(s(), FEMSG_BOX_BUTTON0, FE4CC("BC00"));
  EXPECT_STREQ(s()->id, "OV00");
  EXPECT_EQ(option(FEO_VOLUME1), 30u);
  // A change undone by hand leaves nothing to ask about.
  open("OV19");
  pick("bp26", 3);
  pick("bp26", 1);
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_BACK, 0), 0);
  EXPECT_EQ(FEBOXget(), nullptr);
}

TEST_F(MatchOptions, TheRefereeIsFixedOrRandom)
{
  struct Case {
    int fixed, strictness;
  } cases[] = {{1, 70}, {0, 70}, {1, 0}};
  for (const Case &c : cases) {
    setOption(FEO_FIXEDREF, uint32_t(c.fixed));
    setOption(FEO_STRICTNESS, uint32_t(c.strictness));
    // The hand-over reseeds the generators first, from the timer's tick.
    fesc82_syncHostSettings();
    const int random = int(RANDOM_get() % 100);
    open("OV19");
    EXPECT_EQ(get("sb04")->alpha, c.fixed ? 255 : 128) << "the slider counts only for a fixed referee";
    FEMSGsend(s(), FEMSG_START_GOTO, 0);
    EXPECT_EQ(Match_settings()->refereeStrictness, c.fixed ? c.strictness : random) << c.fixed << " " << c.strictness;
  }
}

TEST_F(MatchOptions, TheLanguageListOffersTheLanguagesWithFiles)
{
  // Not eight codes 0..7: the options screen's list, mapped through it.
  setOption(FEO_LANGUAGE, 0);
  open("OV95");
  FEobj *list = get("bp41");
  ASSERT_EQ(list->itemCount, fesc93_languageCount());
  ASSERT_EQ(list->itemCount, 5);
  for (int i = 0; i < list->itemCount; i++) {
    EXPECT_NE(list->textIds[i], 0) << i;
    EXPECT_NE(fesc93_languageCode(i), 1) << "no files for code 1";
  }
  EXPECT_EQ(FEOBJgetValue(list), 1) << "English is the list's second entry";
  pick("bp41", 4);
  EXPECT_EQ(besc19_shadow()[8], fesc93_languageCode(4));
  FEMSGsend(s(), FEMSG_START_GOTO, 0);
  EXPECT_EQ(option(FEO_LANGUAGE), uint32_t(fesc93_languageCode(4)));
  setOption(FEO_LANGUAGE, 0);
}

TEST_F(MatchOptions, ATrainingMatchHidesRowsAndKeepsTheirValues)
{
  Match_settings()->matchKind = 1;
  setOption(FEO_INJURIES, 1);
  setOption(FEO_PRESENTATION, 1);
  open("OV19");
  for (const char *id : {"bp29", "bp35", "sb04", "sl04", "tx66", "tx70"})
    EXPECT_EQ(get(id)->alpha, 0) << id;
  EXPECT_NE(get("bp23")->alpha, 0);
  pick("bp23", 1);
  toPage(1);
  ASSERT_STREQ(s()->id, "OV95");
  for (const char *id : {"bp47", "bp50", "tx74", "tx75"})
    EXPECT_EQ(get(id)->alpha, 0) << id;
  FEMSGsend(s(), FEMSG_START_GOTO, 0);
  EXPECT_EQ(option(FEO_DIFFICULTY), 1u);
  EXPECT_EQ(option(FEO_INJURIES), 1u);
  EXPECT_EQ(option(FEO_PRESENTATION), 1u);
}

} // namespace
