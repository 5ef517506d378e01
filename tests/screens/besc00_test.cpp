// The in-match menu page opened through the screen system's back end from
// its content layouts over a match record: the percentages and the slider's
// steps, the merged list of goals and cards, the summary's figures, the list
// rows as the slider moves, the header in a shoot-out, and what the buttons
// and boxes hand the match.
#include "tests/screens/screen_fixture.h"

#include "pc/source/be/besc00.h"
#include "pc/source/be/bescreens.h"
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

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace screentest;

TEST(PausePage, PercentagesAlwaysAddUpTo100)
{
  struct Case {
    std::vector<int32_t> in, out;
  } cases[] = {
      {{1, 1, 1}, {34, 33, 33}}, // the remainder goes to the first value, which exceeds it
      {{0, 5}, {0, 100}},        // the first does not exceed it: the second takes it
      {{0, 0}, {0, 0}},          // nothing counted yet
      {{1, 2}, {34, 66}},
      {{3, 1}, {75, 25}},
      {{0, 0, 7}, {0, 0, 100}},
  };
  for (Case &c : cases) {
    std::vector<int32_t> v = c.in;
    besc00_percentages(v);
    EXPECT_EQ(v, c.out) << c.in[0] << "," << c.in[1];
  }
}

TEST(PausePage, SliderHasAtLeastOneStep)
{
  // Twelve half-rows show six entries; a list of up to six has one step, so
  // the slider's knob never divides by an empty range.
  const int cases[][2] = {{0, 1}, {1, 1}, {6, 1}, {7, 3}, {10, 9}, {100, 189}};
  for (const auto &c : cases)
    EXPECT_EQ(besc00_sliderSteps(c[0]), c[1]) << c[0];
}

namespace {

TeamInfo s_teams[2];

class PausePageScreen : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *l : {"OV00", "CE51", "CE52"})
      addContentLayout(l);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 1);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FETMglobals()->gameMode = 0;
    FETMglobals()->networkGame = 0;
    MatchRecord_reset();
    *Match_clock() = MatchClock{};
    MatchSettings *ms = Match_settings();
    ms->halfLength = 45;
    const char *names[2] = {"England", "A Team With A Long Name"};
    for (int t = 0; t < 2; t++) {
      s_teams[t] = TeamInfo{};
      std::snprintf(s_teams[t].fullName, sizeof s_teams[t].fullName, "%s", names[t]);
      std::memcpy(s_teams[t].middleName, "Long Name XI", 12);
      s_teams[t].teamId = uint16_t(1318 + t);
      ms->teams[t].teamInfo = &s_teams[t];
      for (int p = 0; p < SQUAD_MAX; p++)
        ms->teams[t].players[p] = nullptr;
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
    MatchRecord_reset();
    for (auto &t : Match_settings()->teams)
      t.teamInfo = nullptr;
  }
  void open() { ASSERT_EQ(FESYSgotoScreen("OV00"), 1); }
  FEscreen *s() { return FESYSgetScreen(); }
  FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
  std::string shown(FEobj *o)
  {
    if (!o)
      return "none";
    if (o->flags & FEF_NUMBER)
      return std::to_string(o->textId);
    if (o->flags & FEF_PERCENT)
      return std::to_string(o->textId) + "%";
    return o->text ? o->text : TEXTget(o->textId);
  }
  std::vector<std::string> chain(const char *id, int n)
  {
    std::vector<std::string> out;
    for (FEobj *o = obj(id); o && int(out.size()) < n; o = FEOBJgetNext(o))
      out.push_back(shown(o));
    return out;
  }
  void page(int p)
  {
    obj("BP00")->value = int16_t(p);
    FEMSGsend(s(), FEMSG_LIST_CLOSED, FE4CC("BP00"));
  }
  static void goal(int team, int time, uint8_t extra = 0)
  {
    MatchRecord *r = MatchRecord_get();
    r->goalLog[r->goalCount++] = {uint8_t(team | extra), 3, uint16_t(time)};
    r->score[team]++;
  }
  static void card(int team, int time, bool red = false)
  {
    MatchRecord *r = MatchRecord_get();
    r->cardLog[r->cardCount++] = {uint8_t(team | (red ? CARD_RED : 0)), 4, uint16_t(time)};
    r->teams[team].cards++;
  }
};

} // namespace

TEST_F(PausePageScreen, SummaryShowsBothTeamsFiguresAndShares)
{
  MatchRecord *r = MatchRecord_get();
  goal(0, 600);
  goal(0, 900);
  goal(1, 1200);
  card(1, 300);
  r->teams[0].shotsOnTarget = 5;
  r->teams[0].shotsWide = 4;
  r->teams[0].corners = 6;
  r->teams[1].shotsOnTarget = 2;
  r->teams[1].shotsWide = 1;
  r->teams[1].corners = 1;
  // Team 0 kept the ball one tick in each part; team 1 never had it.
  r->teams[0].attackingTicks = r->teams[0].middleTicks = r->teams[0].defendingTicks = 1;
  open();
  EXPECT_EQ(chain("TY01", 6), (std::vector<std::string>{"2", "9", "5", "6", "0", "100%"}));
  EXPECT_EQ(chain("TZ01", 6), (std::vector<std::string>{"1", "3", "2", "1", "1", "0%"}));
  EXPECT_EQ(chain("TX10", 3), (std::vector<std::string>{"34%", "33%", "33%"}));
  EXPECT_EQ(shown(obj("TX00")), "England");
  EXPECT_EQ(shown(obj("TX01")), "Long Name XI"); // over 14 characters: the 13-character name
  EXPECT_EQ(obj("CE51")->alpha, 255);
  EXPECT_EQ(obj("CE52")->alpha, 0);
  // No ball played yet: both shares read 0.
  MatchRecord_reset();
  page(0);
  FEMSGsend(s(), FEMSG_POST_INIT_SCREEN, 0);
  EXPECT_EQ(chain("TY01", 6).back(), "0%");
  EXPECT_EQ(chain("TZ01", 6).back(), "0%");
}

TEST_F(PausePageScreen, ListsMergeByTimeAndScroll)
{
  // A card before each goal's time, a shoot-out miss that is never listed.
  card(0, 100);
  goal(0, 200, GOAL_PENALTY);
  card(1, 300, true);
  goal(1, 400, GOAL_OWN);
  card(0, 500);
  goal(0, 600);
  card(1, 700);
  MatchRecord *r = MatchRecord_get();
  r->goalLog[r->goalCount++] = {uint8_t(GOAL_SHOOTOUT | GOAL_OWN), 2, 1};
  std::array<Besc00Entry, 16> list{};
  ASSERT_EQ(besc00_buildList(1, list), 7);
  const uint32_t kinds[7] = {1, 0, 1, 0, 1, 0, 1};
  for (int i = 0; i < 7; i++)
    EXPECT_EQ(list[i].kind, kinds[i]) << i;
  EXPECT_EQ(besc00_buildList(2, list), 3);
  EXPECT_EQ(besc00_buildList(3, list), 4);

  open();
  page(1);
  EXPECT_EQ(obj("CE51")->alpha, 0);
  EXPECT_EQ(obj("CE52")->alpha, 255);
  EXPECT_EQ(obj("SB00")->alpha, 255); // seven entries: more than the six shown
  FEobj *slider = obj("SL00");
  EXPECT_EQ(slider->steps, 3);
  // Entry 1, the penalty: its time row is half-row 2 (the second label and
  // minute), its name row half-row 3.
  FEobj *label = FEOBJnthAfter(obj("TX20"), 1), *minute = FEOBJnthAfter(obj("TY20"), 1);
  EXPECT_EQ(shown(label), TEXTget(780));
  EXPECT_EQ(shown(minute), std::string("3 ") + TEXTget(534));
  EXPECT_EQ(label->y - obj("TX20")->y, 2 * 33);
  EXPECT_EQ(obj("CD00")->shape, FE4CC("card"));
  EXPECT_EQ(FEOBJnthAfter(obj("CD00"), 2)->shape, FE4CC("cdrd"));
  EXPECT_EQ(FEOBJnthAfter(obj("CD00"), 1)->alpha, 0); // a goal has no card
  EXPECT_NE(shown(FEOBJnthAfter(obj("TU20"), 1)).find(TEXTget(778)), std::string::npos);
  EXPECT_NE(shown(FEOBJnthAfter(obj("TU20"), 3)).find(TEXTget(779)), std::string::npos);
  EXPECT_EQ(shown(FEOBJnthAfter(obj("TV20"), 3)), "Long Name XI");
  // The seventh entry is below the twelve half-rows until the slider moves
  // two half-rows on; it then takes the first row set again, ten rows down.
  FEobj *seventh = obj("TX20");
  const int top = seventh->y;
  FEOBJsetSliderValue(slider, 2);
  FEMSGsend(s(), FEMSG_SLIDER_CHANGED, FE4CC("SL00"));
  EXPECT_NE(seventh->alpha, 0);
  EXPECT_EQ(seventh->y - top, 10 * 33);
  EXPECT_NE(obj("TU20")->alpha, 0); // and its name row the last place
  EXPECT_EQ(obj("TU20")->y - top, 11 * 33);
}

TEST_F(PausePageScreen, EmptyListsShowNoRowsAndNoScrollBar)
{
  open();
  for (int p = 1; p <= 3; p++) {
    page(p);
    EXPECT_EQ(obj("SB00")->alpha, 0) << p;
    EXPECT_EQ(obj("SL00")->steps, 1) << p;
    for (const char *col : {"TX20", "TY20", "CD00", "TU20", "TV20"})
      for (int k = 0; k < 6; k++)
        EXPECT_EQ(FEOBJnthAfter(obj(col), k)->alpha, 0) << col << k;
  }
}

TEST_F(PausePageScreen, HeaderAndFadesFollowThePeriod)
{
  MatchClock &c = *Match_clock();
  c.periodIndex = 1;
  c.matchSeconds = c.periodSeconds = 61 * 60;
  open();
  const std::string second = shown(FEOBJgetNext(obj("TX52")));
  EXPECT_NE(second.find(TEXTget(530)), std::string::npos) << second;
  // No controller is on a team: the management buttons are faded, the
  // further menus are not.
  for (const char *id : {"BN00", "BN01", "BN02", "BN03", "BN07"})
    EXPECT_EQ(obj(id)->alpha, 127) << id;
  EXPECT_NE(obj("BN05")->alpha, 127);
  // A shoot-out: its header, and the further menus faded too.
  c.periodKind = 3;
  c.clockFlags = CLOCK_PERIOD_OVER;
  open();
  EXPECT_EQ(shown(FEOBJgetNext(obj("TX52"))), TEXTget(291));
  EXPECT_EQ(obj("BN05")->alpha, 127);
  EXPECT_EQ(obj("BN06")->alpha, 127);
  EXPECT_EQ(shown(obj("TX96")), TEXTget(978)); // between periods, after the first
}

TEST_F(PausePageScreen, ButtonsAndBoxesHandTheMatchItsExit)
{
  struct Case {
    const char *button;
    bool box;
    int exitCode;
  } cases[] = {
      {"BN04", false, EXIT_RUNNING},  // resume
      {"BN10", true, EXIT_RESTART},
      {"BN11", true, EXIT_MATCH_ENDED},
      {"BN12", true, EXIT_QUIT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    open();
    Match_setExitCode(EXIT_RUNNING);
    while (Match_requestCount())
      Match_runRequests();
    FEMSGsend(s(), FEMSG_CHANGE_SCREEN, FE4CC(c.button));
    if (c.box) {
      EXPECT_EQ(Match_requestCount(), 0) << "nothing happens before the box is answered";
      EXPECT_EQ(FEBOXgetOpenId(), FE4CC(c.button));
      FEBOXclose();
      // The second button only closes the box.
      FEMSGsend(s(), FEMSG_BOX_BUTTON1, FE4CC(c.button));
      EXPECT_EQ(Match_requestCount(), 0);
      FEMSGsend(s(), FEMSG_BOX_BUTTON0, FE4CC(c.button));
    }
    EXPECT_EQ(Match_requestCount(), 1);
    EXPECT_EQ(Match_getExitCode(), c.exitCode);
  }
}

TEST_F(PausePageScreen, ManagementRefusedToAPadOnNoSide)
{
  open();
  EXPECT_EQ(FEMSGsend(s(), FEMSG_SELECT, FE4CC("BN01")), 6);
  EXPECT_EQ(FEMSGsend(s(), FEMSG_SELECT, FE4CC("BN04")), 0);
}
