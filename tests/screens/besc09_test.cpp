// The deathmatch bracket opened through the screen system's back end from
// its content layout: what shows of the bracket for eight and four entrants
// before and after each round is drawn and played, the caption and the next
// pairing, the human entrants' flags, and where start leads.
#include "tests/screens/screen_fixture.h"

#include "pc/source/be/besc09.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace screentest;

namespace {

class BracketScreen : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    addContentLayout("OV09");
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 1);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FETMglobals()->gameMode = 23;
    *Match_clock() = MatchClock{};
    DMreset();
    BESCREENSinstall();
    FESYSopen(1);
    DISPOBJshowPointer(0);
    Match_setExitCode(EXIT_RUNNING);
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    DMreset();
  }
  // Entrants named "Team N"; the even slots human.
  static void enter(int count)
  {
    DMsetEntrantCount(count);
    for (int slot = 0; slot < count; slot++) {
      DMsetEntrant(1318 + slot, slot, slot % 2 ? DM_COMPUTER : DM_HUMAN);
      char name[14] = {};
      std::snprintf(name, sizeof name, "Team %d", slot);
      std::memcpy(DMentrant(slot)->team.middleName, name, 13);
    }
    DMgetNextMatch(); // the first round's draw
  }
  // Plays every match of the round in turn, the first entrant winning 2-1.
  static void playRound(int matches)
  {
    for (int i = 0; i < matches; i++)
      DMstoreResult(2, 1);
    DMgetNextMatch();
  }
  void open() { ASSERT_EQ(FESYSgotoScreen("OV09"), 1); }
  FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
  std::string shown(const char *id)
  {
    FEobj *o = obj(id);
    if (!o)
      return "none";
    if (o->flags & FEF_NUMBER)
      return std::to_string(o->textId);
    return o->text ? o->text : TEXTget(o->textId);
  }
  bool visible(const char *id) { return obj(id) && obj(id)->alpha != 0; }
};

} // namespace

TEST_F(BracketScreen, EightEntrantsRoundByRound)
{
  enter(8);
  open();
  EXPECT_EQ(shown("TX01"), TEXTget(90));
  EXPECT_TRUE(visible("TX03"));
  EXPECT_EQ(shown("TY10"), "-"); // drawn, not played
  EXPECT_FALSE(visible("TX20"));
  EXPECT_FALSE(visible("TX30"));
  EXPECT_EQ(obj("TX10")->textColour, FE4CC("kt04"));
  EXPECT_EQ(obj("LN00")->colour, FE4CC("kt02"));
  int flags = 0;
  for (int n = 0; n < 8; n++) {
    char id[8];
    std::snprintf(id, sizeof id, "fl0%d", n);
    flags += visible(id);
  }
  EXPECT_EQ(flags, 4); // the human entrants

  playRound(4);
  open();
  EXPECT_EQ(shown("TX01"), TEXTget(91));
  EXPECT_EQ(shown("TY10"), "2");
  EXPECT_EQ(shown("TY11"), "1");
  EXPECT_TRUE(visible("TX20"));
  EXPECT_FALSE(visible("TX30"));
  EXPECT_EQ(obj("TX10")->textColour, FE4CC("kt05"));
  EXPECT_EQ(obj("LN00")->colour, FE4CC("kt03"));
  EXPECT_EQ(obj("TX20")->colour, FE4CC("kt00"));

  playRound(2);
  playRound(1);
  open();
  // After the final: no next pairing, the deathmatch's own caption.
  EXPECT_EQ(shown("TX01"), TEXTget(93));
  for (const char *id : {"TX02", "TX03", "TX04"})
    EXPECT_FALSE(visible(id)) << id;
  EXPECT_TRUE(visible("TX30"));
  EXPECT_EQ(shown("TY30"), "2");
  // Start goes back to the front end once the match is over.
  EXPECT_EQ(FEMSGsend(FESYSgetScreen(), FEMSG_START_GOTO, 0), 0) << "not before the match is over";
  Match_clock()->clockFlags |= CLOCK_MATCH_DECIDED;
  EXPECT_EQ(FEMSGsendDirect(FESYSgetScreen(), FEMSG_BACK, 0), 1); // back is refused
  EXPECT_EQ(FEMSGsend(FESYSgetScreen(), FEMSG_START_GOTO, 0), 1);
  EXPECT_EQ(Match_getExitCode(), EXIT_MATCH_ENDED);
}

TEST_F(BracketScreen, FourEntrantsShowNoFirstRound)
{
  enter(4);
  open();
  EXPECT_EQ(shown("TX01"), TEXTget(91));
  for (const char *id : {"TX10", "TY17", "LN00", "CN07", "LN13"})
    EXPECT_FALSE(visible(id)) << id;
  EXPECT_TRUE(visible("TX20"));
  EXPECT_EQ(shown("TY20"), "-");
  EXPECT_FALSE(visible("TX30"));
  playRound(2);
  open();
  EXPECT_EQ(shown("TX01"), TEXTget(92));
  EXPECT_TRUE(visible("TX30"));
  EXPECT_EQ(shown("TY30"), "-");
  // The next match: start clears the match's controller sides and goes to
  // the sides screen.
  Match_clock()->clockFlags |= CLOCK_MATCH_DECIDED;
  EXPECT_EQ(FEMSGsend(FESYSgetScreen(), FEMSG_START_GOTO, 0), 1);
  EXPECT_EQ(std::string(FESYSgetScreen()->id), "OV16");
  EXPECT_EQ(Match_getExitCode(), EXIT_RUNNING);
}
