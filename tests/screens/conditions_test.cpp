// The match conditions screen: the lists open on their kept choices and
// keep the last ones for the next visit; a weather other than the seasonal
// one fades the hour and date; picking a stadium hands it and the kick-off
// hour to the match and ends the front end; slots 92 and 94 answer nothing.
#include "tests/screens/database_fixture.h"

#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc96.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <unistd.h>

using namespace screentest;

namespace {

class ConditionsScreen : public DatabaseScreenTest {
protected:
  void SetUp() override
  {
    DatabaseScreenTest::SetUp();
    addContentLayout("SC96");
    addLayout("layout SC00\n");
  }
  static FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
  static int32_t send(uint32_t message, uint32_t argument) { return fesc96_handler(FESYSgetScreen(), message, argument); }
  static void choose(const char *list, int index)
  {
    FEobj *l = get(list);
    FEOBJfillList(l, index, l->itemCount, l->textIds, 1);
    send(FEMSG_LIST_CHANGED, l->id);
  }
};

TEST_F(ConditionsScreen, ChoicesAreKeptTheWeatherFadesTheDateAndAStadiumStartsTheMatch)
{
  FESYSopen(0);
  FESYSgotoScreen("SC96");
  ASSERT_STREQ(FESYSgetScreen()->id, "SC96");
  struct Start {
    const char *list;
    int value, count;
    const char *text;
  } starts[] = {{"BP00", 0, 34, "NORTHPORT"}, {"BP10", 3, 13, "12:00"}, {"BP20", 6, 31, "7"},
                {"BP30", 5, 12, "June"},      {"BP40", 0, 7, "Seasonal"}, {"BP50", 0, 2, "Qualification round"},
                {"BP60", 0, 4, "Excellent"}};
  for (const Start &s : starts) {
    FEobj *l = get(s.list);
    ASSERT_NE(l, nullptr) << s.list;
    EXPECT_EQ(FEOBJgetValue(l), s.value) << s.list;
    EXPECT_EQ(l->itemCount, s.count) << s.list;
    EXPECT_STREQ(TEXTget(l->textIds[s.value]), s.text) << s.list;
  }
  EXPECT_STREQ(TEXTget(get("BP00")->textIds[33]), "GENERIC2 NIGHT");

  choose("BP40", 3);  // rain
  for (const char *id : {"BP10", "BP20", "BP30"})
    EXPECT_EQ(get(id)->alpha, 127) << id;
  choose("BP40", 0);
  for (const char *id : {"BP10", "BP20", "BP30"})
    EXPECT_EQ(get(id)->alpha, 255) << id;

  choose("BP10", 3);
  choose("BP30", 11);
  choose("BP00", 9);
  send(FEMSG_LIST_PICK, FE4CC("BP00"));
  EXPECT_EQ(FESCGLOB_getStadiumChoice(), 9);
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_KICKOFF), 3u);
  send(FEMSG_CHANGE_SCREEN, FE4CC("BP00"));
  EXPECT_EQ(FESYSgetQuit(), 1);
  FESYSsetQuit(0);

  // Left and entered again: the last choices.
  FESYSgotoScreen("SC00");
  EXPECT_EQ(fesc96_conditions()[3], 11);
  FESYSgotoScreen("SC96");
  EXPECT_EQ(FEOBJgetValue(get("BP30")), 11);
  EXPECT_EQ(FEOBJgetValue(get("BP00")), 9);
  EXPECT_EQ(fesc96_emptyHandler(FESYSgetScreen(), FEMSG_INIT_SCREEN, 0), 0);
}

} // namespace
