// ctest-labels: threads
// The deathmatch set-up and draw screens opened through the screen system
// from their content layouts over the built database: the entry cycle and
// the four-entrant limit, the refused and the empty start, the entrants kept
// between visits, the computer fill from a short team list, and the draw's
// redraw and the records it builds on leaving.
#include "tests/screens/screen_fixture.h"

#include "mosk/cmn/random.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/fe/fesc40.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace screentest;

namespace {

// Runs the real set-up (SC40) and draw (SC41) screens without a user: the tests go to a screen,
// send it the messages that input would produce, then compare its objects with the deathmatch's
// own state.
class DeathmatchScreens : public ShellTest {
protected:
  static void SetUpTestSuite()
  {
    ShellTest::SetUpTestSuite();
    KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe");
  }
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *l : {"SC00", "SC40", "SC41"})
      addContentLayout(l);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    // The language comes from the options, so their defaults have to be set before the texts are
    // opened.
    TEXTopen(FEOPTgetLanguage(), 0);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FESCREENSinstall();
    FESYSopen(0);
    DISPOBJshowPointer(0);
    // A fixed seed makes the computer fill and the redraws repeat from run to run; the redraw
    // count checked in the last test relies on it.
    RANDOM_seed(11);
    FETMopen(22); // as the main menu does: the database is loaded
    fesc40_setFirstVisit();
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
  // For a number object textId is the value itself, not a text's id. Otherwise the object's own
  // text wins, and the id is looked up only when it has none.
  std::string shown(FEobj *o)
  {
    if (!o)
      return "none";
    if (o->flags & FEF_NUMBER)
      return std::to_string(o->textId);
    return o->text ? o->text : TEXTget(o->textId);
  }
  int send(uint32_t message, const char *id) { return FEMSGsend(s(), message, FE4CC(id)); }
  // One digit is appended, so n has to stay within 0 to 9.
  static std::string row(int n) { return "BF0" + std::to_string(n); }
  // A row's value is an index into the current team list, not a team id.
  int rowTeam(int n) { return FESCGLOB_get_team_def_at(obj(row(n).c_str())->value)->teamId; }
  void pick(int n) { send(FEMSG_LIST_PICK, row(n).c_str()); }
  // The list's value is the index of the choice, 1 for eight entrants and 0 for four. Setting it
  // changes nothing in the deathmatch until the closing message makes the screen read it.
  void setCount(int n)
  {
    obj("BP00")->value = int16_t(n == 8 ? 1 : 0);
    send(FEMSG_LIST_CLOSED, "BP00");
  }
  std::string middleName(int team)
  {
    TeamInfo info{};
    KQDBgetTeam(&info, team);
    return info.middleName;
  }
  // Matches hold slots, so each side is turned into its team id. The smaller id goes first and the
  // pairs form a set: 1335 against 1318 and 1318 against 1335 both give {1318, 1335}, and neither
  // sides nor match order count as a change.
  std::set<std::pair<int, int>> firstRound()
  {
    std::set<std::pair<int, int>> pairs;
    for (int q = 0; q < DMgetEntrantCount() / 2; q++) {
      const int a = DMgetEntrantTeamId(DMgetMatch(q)->first), b = DMgetEntrantTeamId(DMgetMatch(q)->second);
      pairs.insert({std::min(a, b), std::max(a, b)});
    }
    return pairs;
  }
  // A multiset ignores the slot order but keeps repeats, so a team lost or entered twice shows up
  // in a comparison.
  std::multiset<int> entrants()
  {
    std::multiset<int> out;
    for (int i = 0; i < DMgetEntrantCount(); i++)
      out.insert(DMgetEntrantTeamId(i));
    return out;
  }
};

TEST_F(DeathmatchScreens, PickingCyclesATeamAndFourEntrantsTakeNoFifth)
{
  ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
  EXPECT_EQ(DMgetEntrantCount(), 8);
  EXPECT_EQ(shown(obj("BP00")), "8");
  setCount(4);
  EXPECT_EQ(DMgetEntrantCount(), 4);
  EXPECT_EQ(shown(obj("BP00")), "4");
  for (int n = 0; n < 4; n++)
    pick(n);
  pick(4); // the column is full: only the sound
  EXPECT_EQ(DMfindEntrant(rowTeam(4)), -1);
  EXPECT_EQ(obj("DM14")->alpha, 0);
  EXPECT_EQ(obj("BF04")->colour, FE4CC("grey"));
  FEobj *name = obj("TX10");
  // The names are reached by walking on from TX10, one object for each slot. The picks went into
  // empty slots in turn, so row n is in slot n here.
  for (int n = 0; n < 4; n++, name = FEOBJgetNext(name)) {
    EXPECT_EQ(DMgetEntrantKind(n), DM_HUMAN);
    EXPECT_EQ(shown(name), middleName(rowTeam(n)));
    EXPECT_EQ(obj(("DM1" + std::to_string(n)).c_str())->shape, FE4CC("hum1"));
    EXPECT_EQ(obj(("DM1" + std::to_string(n)).c_str())->alpha, 255);
  }
  EXPECT_EQ(obj("dm04")->alpha, 0); // the second half of the column is hidden
  // human -> computer -> out, and the freed slot takes the next team
  pick(1);
  EXPECT_EQ(DMgetEntrantKind(1), DM_COMPUTER);
  EXPECT_EQ(obj("DM11")->shape, FE4CC("com1"));
  // DM11 and dm01 are different objects, as the case of an id counts; both mark slot 1. An emptied
  // slot hides the first but gives the second the shape bln2.
  EXPECT_EQ(obj("dm01")->shape, FE4CC("com2"));
  EXPECT_EQ(obj("TX11")->textColour, FE4CC("blue"));
  pick(1);
  EXPECT_EQ(DMfindEntrant(rowTeam(1)), -1);
  EXPECT_EQ(obj("DM11")->alpha, 0);
  EXPECT_EQ(obj("dm01")->shape, FE4CC("bln2"));
  EXPECT_EQ(shown(obj("TX11")), " ");
  pick(4);
  // The freed slot 1 is taken although slots 2 and 3 are still in use, so entrants do not move up
  // when one leaves.
  EXPECT_EQ(DMfindEntrant(rowTeam(4)), 1);
}

TEST_F(DeathmatchScreens, AComputerOnlyStartIsRefusedAndAnEmptyOneEntersTheHilitedTeam)
{
  ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
  pick(0);
  pick(0); // now a computer entrant
  // The answer 1 holds the start back and 0, as in the later start, lets it go on. The message
  // itself does not open SC41.
  EXPECT_EQ(send(FEMSG_START_GOTO, "SC41"), 1);
  EXPECT_EQ(FEBOXgetOpenId(), 94803u);
  EXPECT_EQ(std::string(FEBOXgetLine(0)), TEXTget(445));
  EXPECT_EQ(DMcountComputerEntrants(), 1); // nothing filled
  FEBOXclose();
  // the reset box empties every slot
  FEMSGsend(s(), FEMSG_CURVE_BUTTON, 10);
  EXPECT_EQ(FEBOXgetOpenId(), 670994u);
  FEBOXclose();
  // Closing the box from the test does not answer it, so the button's message is sent by hand with
  // the box's id.
  FEMSGsend(s(), FEMSG_BOX_BUTTON0, 670994);
  EXPECT_EQ(DMcountComputerEntrants() + DMcountHumanEntrants(), 0);
  send(FEMSG_HILITE_CHANGED, "BF03");
  const int hilited = rowTeam(3);
  EXPECT_EQ(FESCGLOB_get_user_match_team(), hilited);
  EXPECT_EQ(send(FEMSG_START_GOTO, "SC41"), 0);
  EXPECT_EQ(DMgetEntrantTeamId(0), hilited);
  EXPECT_EQ(DMgetEntrantKind(0), DM_HUMAN);
  EXPECT_EQ(DMcountHumanEntrants(), 1);
  // The hilited team is the one human, which leaves 8 - 1 = 7 slots for the computer.
  EXPECT_EQ(DMcountComputerEntrants(), 7);
  const auto all = entrants();
  EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 8u); // no team twice
}

TEST_F(DeathmatchScreens, EntrantsAreKeptBetweenVisitsUntilTheMainMenuStartsAgain)
{
  ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
  setCount(4);
  pick(2);
  pick(5);
  pick(5);
  const int human = rowTeam(2), computer = rowTeam(5);
  // Start (which fills the column after keeping what the user entered),
  // the draw, and back.
  ASSERT_EQ(send(FEMSG_START_GOTO, "SC41"), 0);
  // One computer entrant was picked and two were filled in: 4 slots less the human and the picked
  // one.
  EXPECT_EQ(DMcountComputerEntrants(), 3);
  ASSERT_EQ(FESYSgotoScreen("SC41"), 1);
  ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
  EXPECT_EQ(DMgetEntrantCount(), 4);
  EXPECT_EQ(shown(obj("BP00")), "4");
  EXPECT_EQ(DMgetEntrantTeamId(0), human);
  EXPECT_EQ(DMgetEntrantKind(1), DM_COMPUTER);
  EXPECT_EQ(DMgetEntrantTeamId(1), computer);
  EXPECT_EQ(shown(obj("TX10")), middleName(human));
  // Slot 2 held a filled-in team during the draw. Only the user's own two entrants come back, so a
  // later start fills the rest anew.
  EXPECT_EQ(DMgetEntrantKind(2), DM_EMPTY);
  ASSERT_EQ(FESYSgotoScreen("SC00"), 1); // the main menu starts a new deathmatch
  ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
  EXPECT_EQ(DMgetEntrantCount(), 8);
  EXPECT_EQ(DMcountHumanEntrants() + DMcountComputerEntrants(), 0);
}

TEST_F(DeathmatchScreens, TheComputerFillDrawsFromTheTeamsThereAre)
{
  // Three teams for eight slots: the fill takes the two left and stops.
  ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
  const uint16_t teams[3] = {1318, 1335, 1340};
  // The fill picks from this list. With 1335 already entered only 1318 and 1340 remain, so three
  // of the eight slots end up taken; a fill that insisted on a full column could not finish.
  FESCGLOB_set_team_defs(3, teams);
  DMinit();
  DMsetEntrant(1335, 0, DM_HUMAN);
  fesc40_fillComputerEntrants();
  EXPECT_EQ(DMcountComputerEntrants(), 2);
  EXPECT_EQ(entrants().count(1318), 1u);
  EXPECT_EQ(entrants().count(1340), 1u);
  EXPECT_EQ(DMgetEntrantKind(7), DM_EMPTY);
}

TEST_F(DeathmatchScreens, TheDrawShowsThePairsRedrawsThemAndBuildsTheRecordsOnLeaving)
{
  for (int count : {8, 4}) {
    SCOPED_TRACE(count);
    // Without this the second pass would find the entrants of the first, and picking row 0 again
    // would turn its human into a computer entrant.
    fesc40_setFirstVisit();
    ASSERT_EQ(FESYSgotoScreen("SC40"), 1);
    setCount(count);
    pick(0);
    pick(6);
    ASSERT_EQ(send(FEMSG_START_GOTO, "SC41"), 0);
    ASSERT_EQ(FESYSgotoScreen("SC41"), 1);
    FEobj *name = obj("TX10");
    for (int slot = 0; slot < count; slot++, name = FEOBJgetNext(name)) {
      EXPECT_EQ(shown(name), middleName(DMgetEntrantTeamId(slot)));
      FEobj *flag = FEOBJfindById(FEUTILmakeId("fl", slot));
      EXPECT_EQ(flag->alpha, DMgetEntrantKind(slot) == DM_HUMAN ? 255 : 0);
    }
    for (const char *id : {"TX14", "TX17", "TX02", "TR03", "CN04", "LN07", "LN12", "LN13"})
      EXPECT_EQ(obj(id)->alpha == 0, count == 4) << id;
    const auto kept = entrants();
    int changed = 0;
    for (int k = 0; k < 10; k++) {
      const auto before = firstRound();
      send(FEMSG_CHANGE_SCREEN, "BN00");
      EXPECT_EQ(entrants(), kept);
      // A redraw may land on the pairs it started from, as four teams can be paired in only three
      // ways. Two such repeats in ten are therefore allowed below.
      changed += firstRound() != before;
      EXPECT_EQ(shown(obj("TX10")), middleName(DMgetEntrantTeamId(0)));
    }
    EXPECT_GE(changed, 8);
    // The squads read below are built in answer to this message, so it has to come before the
    // checks.
    send(FEMSG_EXIT_SCREEN, "SC16");
    for (int slot = 0; slot < count; slot++) {
      const DeathmatchEntrant *e = DMentrant(slot);
      EXPECT_EQ(e->team.teamId, DMgetEntrantTeamId(slot));
      EXPECT_GE(e->team.squadCount, 16);
      EXPECT_LE(e->team.squadCount, 18);
      EXPECT_NE(e->players[0].id, 0);
    }
    // Matches are numbered round by round and the first round has count / 2 of them, so the later
    // ones start at 4 for eight entrants and at 2 for four.
    for (int m = count / 2; m < DM_MATCHES; m++) {
      EXPECT_EQ(DMgetMatch(m)->firstGoals, DM_EMPTY) << m; // the later rounds are not played yet
    }
    EXPECT_EQ(FETMglobals()->userTeams[0], DMgetNextHomeTeamId());
    EXPECT_EQ(FETMglobals()->userTeams[1], DMgetNextAwayTeamId());
    // Matches between two computer entrants are decided without being played, so the next one to
    // play needs a human on at least one side.
    EXPECT_TRUE(DMgetEntrantKind(DMgetNextHomeSlot()) == DM_HUMAN ||
                DMgetEntrantKind(DMgetNextAwaySlot()) == DM_HUMAN);
  }
}

} // namespace
