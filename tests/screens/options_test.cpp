// The options screen through the screen system: each row writes its own
// field of the options record and nothing else; leaving with changes asks,
// keeping them stays, a change set back asks nothing; the save writes the
// options file (refused in a tournament); the language switch keeps the
// venue; the software renderer's rows show on its driver only; a linked
// game offers two pages; a volume slider acts at once.
#include "tests/screens/screen_fixture.h"

#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc93.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/standins.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"

#include <filesystem>

using namespace screentest;

namespace {

class OptionsScreen : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    std::filesystem::create_directories(tavotest::data_home() + "/tavo2000/saves");
    std::filesystem::remove(tavotest::data_home() + "/tavo2000/saves/options_fe.dat");
    STANDIN_setsoftwaredriver(1);
    FESYSsetLinkedGame(0);
    FESCGLOB_init();
    FEOPTsetDefaultLanguage(0);
    FEOPTinit();
    FETMglobals()->gameMode = 22;
    TEXTopen(FEOPTgetLanguage(), 0);
    FESCREENSinstall();
    addContentLayout("SC93");
    for (const char *box : {"MSG0", "MSG2", "MSG3", "MSG4"})
      addLayout(std::string("layout ") + box + "\n");
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    FESYSsetLinkedGame(0);
  }
  void open()
  {
    FESYSopen(0);
    FESYSgotoScreen("SC93");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC93");
  }
  static int32_t send(uint32_t message, uint32_t argument) { return fesc93_handler(FESYSgetScreen(), message, argument); }
  static FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
  // The user picks entry index of a row's list.
  static void pick(int row, int index)
  {
    FEobj *list = get(fesc93_row(row).object);
    ASSERT_NE(list, nullptr);
    FEOBJfillList(list, index, list->itemCount, list->textIds, 1);
    send(FEMSG_LIST_CLOSED, list->id);
  }
};

TEST_F(OptionsScreen, EachRowWritesItsOwnFieldOnly)
{
  // Where each row's value lies in the record: word, first bit, bits.
  struct Case {
    int row, word, shift, bits;
    uint32_t value;
  } cases[] = {
      {0, 0, 0, 3, 6},   {1, 0, 3, 4, 12},   {2, 0, 7, 6, 52},  {3, 0, 13, 3, 5},  {4, 0, 16, 4, 3},
      {5, 0, 20, 1, 1},  {6, 0, 21, 2, 2},   {7, 0, 23, 1, 1},  {8, 1, 0, 2, 2},   {9, 1, 2, 2, 3},
      {10, 1, 4, 1, 0},  {11, 1, 5, 1, 0},   {12, 1, 6, 1, 0},  {13, 1, 7, 1, 0},  {14, 1, 8, 1, 1},
      {15, 1, 9, 7, 90}, {17, 2, 19, 1, 0},  {18, 2, 8, 8, 3},  {19, 2, 16, 2, 0}, {20, 2, 18, 1, 0},
      {21, 2, 0, 8, 3},  {22, 2, 20, 1, 0},  {23, 3, 0, 8, 30}, {24, 3, 8, 8, 40}, {25, 3, 16, 8, 60},
      {26, 3, 24, 8, 80}, {27, 4, 0, 32, 40}, {28, 5, 0, 32, 0}, {29, 6, 0, 32, 7},
  };
  for (const Case &c : cases) {
    FEOPTinit();
    const FEOptions before = *FEOPTcurrent();
    fesc93_setOption(c.row, c.value);
    const FEOptions &after = *FEOPTcurrent();
    const uint32_t mask = c.bits == 32 ? 0xFFFFFFFFu : ((1u << c.bits) - 1) << c.shift;
    EXPECT_EQ((after.word[c.word] & mask) >> c.shift, c.value) << "row " << c.row;
    EXPECT_EQ(fesc93_getOption(c.row), c.value) << "row " << c.row;
    for (int w = 0; w < 8; w++)
      EXPECT_EQ(after.word[w] & ~(w == c.word ? mask : 0), before.word[w] & ~(w == c.word ? mask : 0))
          << "row " << c.row << " word " << w;
  }
  // Row 16 has no field; values a row does not list are not stored.
  FEOPTinit();
  const FEOptions before = *FEOPTcurrent();
  fesc93_setOption(16, 1);
  fesc93_setOption(0, 7);
  fesc93_setOption(21, 1);  // a language without files
  fesc93_setOption(23, 101);
  EXPECT_EQ(std::memcmp(&before, FEOPTcurrent(), sizeof before), 0);
  EXPECT_EQ(fesc93_getOption(16), 0u);
}

TEST_F(OptionsScreen, LeavingWithChangesAsksAndSavingKeepsThem)
{
  open();
  EXPECT_EQ(fesc93_page(), 0);
  pick(0, 3);
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_HALFLENGTH), 3u);
  // Changed and set back: nothing to ask.
  pick(0, 1);
  EXPECT_EQ(fesc93_changed(), 0);
  EXPECT_EQ(send(FEMSG_BACK, 0), 0);
  // Changed: back is held for the question; keeping stays.
  pick(0, 3);
  EXPECT_EQ(send(FEMSG_BACK, 0), 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG0"));
  FEBOXclose();
  send(FEMSG_BOX_BUTTON1, FE4CC("MSG0"));
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_HALFLENGTH), 3u);
  // Discarding puts the values back.
  EXPECT_EQ(send(FEMSG_BACK, 0), 1);
  FEBOXclose();
  send(FEMSG_BOX_BUTTON0, FE4CC("MSG0"));
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_HALFLENGTH), 1u);
  EXPECT_EQ(fesc93_changed(), 0);
  // Saved: the file holds the value and leaving asks nothing.
  pick(0, 3);
  send(FEMSG_CURVE_BUTTON, 11);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG2"));
  FEBOXclose();
  FEOptions saved{};
  ASSERT_EQ(FEOPTreadFile(FEOPT_FILENAME, &saved), 1);
  EXPECT_EQ(FEOPTget(&saved, FEO_HALFLENGTH), 3u);
  EXPECT_EQ(send(FEMSG_BACK, 0), 0);
}

TEST_F(OptionsScreen, InATournamentSavingIsRefusedAndTheConditionsAreFaded)
{
  FETMglobals()->gameMode = 4;
  open();
  for (int row = 1; row <= 4; row++)
    EXPECT_EQ(get(fesc93_row(row).object)->alpha, 127) << row;
  EXPECT_EQ(get("BP01")->alpha, 255);
  pick(0, 4);
  FEOptions before{};
  const int had = FEOPTreadFile(FEOPT_FILENAME, &before);
  send(FEMSG_CURVE_BUTTON, 11);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG3"));
  FEOptions after{};
  EXPECT_EQ(FEOPTreadFile(FEOPT_FILENAME, &after), had);
  if (had) {
    EXPECT_EQ(FEOPTget(&after, FEO_HALFLENGTH), FEOPTget(&before, FEO_HALFLENGTH)) << "nothing written";
  }
}

TEST_F(OptionsScreen, TheLanguageSwitchKeepsTheVenue)
{
  fesc93_setOption(2, 52);
  open();
  const int count = fesc93_languageCount();
  int german = -1;
  for (int i = 0; i < count; i++)
    if (fesc93_languageCode(i) == 3)
      german = i;
  ASSERT_GE(german, 0);
  for (int i = 0; i < count; i++)
    EXPECT_NE(fesc93_languageCode(i), 1) << "no language without files is offered";
  pick(21, german);
  EXPECT_EQ(FEOPTgetLanguage(), 3);
  EXPECT_EQ(fesc93_getOption(2), 52u);
  EXPECT_EQ(get("BP07")->value, 52);
}

TEST_F(OptionsScreen, PagesSlidersAndTheRowsOfEachDriver)
{
  open();
  // Page 3 (sound): its rows show, page 0's are hidden; a volume acts at once.
  FEobj *pages = get("BP80");
  FEOBJfillList(pages, 3, pages->itemCount, pages->textIds, 1);
  send(FEMSG_LIST_CLOSED, pages->id);
  EXPECT_EQ(fesc93_page(), 3);
  EXPECT_EQ(get("SB00")->alpha, 255);
  EXPECT_NE(get("BP01")->flags & FEF_NOTDRAWN, 0u);
  FEOBJsetSliderValue(get("SB00"), 3);
  send(FEMSG_SLIDER_CHANGED, FE4CC("SB00"));
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_VOLUME0), 30u);
  FESYSclose();

  // A hardware rasterizer: the software renderer's rows stay hidden.
  STANDIN_setsoftwaredriver(0);
  open();
  FEOBJfillList(get("BP80"), 4, get("BP80")->itemCount, get("BP80")->textIds, 1);
  send(FEMSG_LIST_CLOSED, FE4CC("BP80"));
  EXPECT_EQ(get("SB05")->alpha, 255);
  EXPECT_EQ(get("SB06")->alpha, 0);
  EXPECT_EQ(get("BP56")->alpha, 0);
  FESYSclose();

  // A linked game offers the first two pages.
  FESYSsetLinkedGame(1);
  open();
  EXPECT_EQ(get("BP80")->itemCount, 2);
}

} // namespace
