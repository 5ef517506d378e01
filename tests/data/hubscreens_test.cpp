// ctest-labels: threads
// The championship hub and its tables, opened through the screen system from
// their content layouts over the built database and a real qualifying
// campaign: which view the hub shows before and after the user's match, the
// rows it lays out, the news and squad remarks it speaks, the group table,
// the bracket, the schedule and the next match day.
#include "tests/screens/screen_fixture.h"

#include "mosk/cmn/random.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/fe/fesc24.h"
#include "pc/source/fe/fesc26.h"
#include "pc/source/fe/fesc28.h"
#include "pc/source/fe/fesc31.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace screentest;

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr int kEngland = 1318;

class HubScreens : public ShellTest {
protected:
  static void SetUpTestSuite()
  {
    ShellTest::SetUpTestSuite();
    KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe");
  }
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *l : {"SC00", "SC01", "SC16", "SC21", "SC22", "SC23", "SC24", "SC25", "SC26", "SC27", "SC28", "SC30",
                          "SC31", "SC32", "SC33", "SC34", "SC72"})
      addContentLayout(l);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 0);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FESCREENSinstall();
    FESYSopen(0);
    DISPOBJshowPointer(0);
    Standin_log().clear();
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    FETMclose(1);
    FETMreset();
  }
  void start(int mode = 5, int team = kEngland)
  {
    RANDOM_seed(7);
    FETMglobals()->classicNumber = 0;
    FETMopen(mode);
    FETMsetUserTeams(team, kNone);
    ASSERT_NE(FETMcup(), nullptr);
  }
  FEscreen *s() { return FESYSgetScreen(); }
  FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
  FEobj *obj(const char *prefix, int n) { return FEOBJfindById(FEUTILmakeId(prefix, n)); }
  std::string shown(FEobj *o)
  {
    if (!o)
      return "none";
    if (o->flags & FEF_NUMBER)
      return std::to_string(o->textId);
    return o->text ? o->text : TEXTget(o->textId);
  }
  std::string name(int team)
  {
    TeamInfo info{};
    KQDBgetTeam(&info, team);
    return info.middleName;
  }
  // The user's match decided as the forfeit path decides one, with the
  // given score: the match half itself is not needed here.
  void playUserMatch(int userGoals, int otherGoals)
  {
    Cup *t = FETMcup();
    FETMplayToNextUserMatch();
    FETMstoreNextMatchDate();
    FETMstoreNextMatchIdx();
    FETMstoreRoundKind();
    FETMsetNextMatchTeams();
    CupFixture *f = TOURNgetCurrentFixture(t);
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->played);
    const bool userHome = f->home == kEngland;
    f->homeGoals = uint8_t(userHome ? userGoals : otherGoals);
    f->awayGoals = uint8_t(userHome ? otherGoals : userGoals);
    Match_playState()->lastScore[0] = f->homeGoals;
    Match_playState()->lastScore[1] = f->awayGoals;
    TOURNappendResultCode(t, RESULT_SCORE_LOG);
    TOURNappendScore(t, f->homeGoals, f->awayGoals);
    TOURNcommitFixtureResult(t, 0);
    TOURNstoreHeadToHead(t);
    FETMstoreUserMatchResult();
    FETMgetScreenAfterMatch();
  }
  int userGroup() { return TOURNfindTeamGroup(FETMcup(), 0, kEngland); }
};

TEST_F(HubScreens, BeforeTheMatchTheFixturesViewShowsTheOpponentTableAndDate)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  ASSERT_STREQ(s()->id, "SC24");
  Cup *t = FETMcup();
  EXPECT_EQ(fesc24_isResultsView(), 0);
  // the other matches up to the user's first are played before it shows
  const CupFixture *next = TOURNgetNextTeamFixture(t, 0, userGroup(), kEngland);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(shown(obj("TX01")), name(kEngland));
  EXPECT_EQ(shown(obj("BN03")), name(next->home == kEngland ? next->away : next->home));
  EXPECT_EQ(obj("BN03")->alpha, 255);
  // the match date in the long form
  const FetmGlobals &g = *FETMglobals();
  char want[128];
  std::snprintf(want, sizeof want, "%s %s %s %d", TEXTget(467 + g.nextWeekday), TEXTget(480 + g.nextDay),
                TEXTget(331 + g.nextMonth), 1998 + g.nextYear);
  EXPECT_EQ(shown(obj("TX00")), want);
  EXPECT_EQ(next->day, g.nextDay);
  // the table in rank order
  for (int i = 0; i < TOURNgetGroupTeamCount(t, 0, userGroup()); i++) {
    const StandingsRow *r = TOURNgetStandingsRow(t, 0, userGroup(), i);
    EXPECT_EQ(shown(obj("TX", 10 + i)), name(r->teamId)) << i;
    EXPECT_EQ(shown(obj("TZ", 10 + i)), std::to_string(r->points)) << i;
  }
  EXPECT_EQ(obj("TX02")->textId, 56 + userGroup());
  // no continue before the match: the hilite is on the start
  EXPECT_EQ(obj("BN04")->alpha, 0);
  EXPECT_EQ(FESYSgetHiliteObject(), obj("BN00"));
  // a fresh squad has no news
  EXPECT_EQ(obj("TY05")->textId, 65);
  EXPECT_EQ(std::string(FEUTILidToText(obj("TX96")->shape)), "t008");  // the language title picture of the fixtures view
}

TEST_F(HubScreens, AfterTheMatchTheResultsViewAndItsContinueLeadToTheNextMatchDay)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  playUserMatch(2, 0);
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  EXPECT_EQ(fesc24_isResultsView(), 1);
  EXPECT_EQ(obj("BN03")->alpha, 0);
  EXPECT_EQ(std::string(FEUTILidToText(obj("TX96")->shape)), "t007");
  EXPECT_GT(obj("BN04")->alpha, 128);
  // the day's results list the user's match
  bool listed = false;
  for (int n = 21; n <= 28; n++)
    if (shown(obj("TX", n)) == name(kEngland) || shown(obj("TZ", n)) == name(kEngland))
      listed = true;
  EXPECT_TRUE(listed);
  const FetmGlobals &g = *FETMglobals();
  const int dayBefore = g.nextDay + 32 * g.nextMonth;
  FEMSGsend(s(), FEMSG_SELECT, FE4CC("BN04"));
  FEMSGsend(s(), FEMSG_CHANGE_SCREEN, FE4CC("BN04"));
  EXPECT_STREQ(s()->id, "SC24");
  EXPECT_EQ(fesc24_isResultsView(), 0);
  EXPECT_NE(g.nextDay + 32 * g.nextMonth, dayBefore);
  EXPECT_TRUE(FETMhasUserFixturePending());
  EXPECT_EQ(obj("BN03")->alpha, 255);
}

TEST_F(HubScreens, TheViewFollowsTheTournamentNotTheWayIn)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  EXPECT_EQ(fesc24_decideView(), 1);
  ASSERT_EQ(FESYSgotoScreen("SC26"), 1);
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  EXPECT_EQ(fesc24_isResultsView(), 0);
  playUserMatch(1, 1);
  EXPECT_EQ(fesc24_decideView(), 0);
  ASSERT_EQ(FESYSgotoScreen("SC28"), 1);
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  EXPECT_EQ(fesc24_isResultsView(), 1);
}

TEST_F(HubScreens, FixtureRowsTakeHeightAndGapsByTheirCount)
{
  // 6, 8 and 9 rows: 24 units and 80 / rows before a later date; 24 and 5
  // for eight; 21 and 2 beyond eight. The rows come from a real group, so
  // the counts are reached by playing on until the list has them.
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  std::vector<int> seen;
  for (int match = 0; match < 10 && FETMhasUserFixturePending(); match++) {
    const Fesc24Layout &l = fesc24_lastLayout();
    if (l.rows > 1) {
      const int height = l.rows > 8 ? 21 : 24;
      const int gap = l.rows > 8 ? 2 : l.rows == 8 ? 5 : 80 / l.rows;
      EXPECT_EQ(l.rowHeight, height) << l.rows;
      EXPECT_EQ(l.y[0], 408);
      for (int r = 1; r < l.rows; r++) {
        const int step = l.y[r] - l.y[r - 1];
        EXPECT_TRUE(step == height || step == height + gap) << "rows " << l.rows << " row " << r << " step " << step;
      }
      seen.push_back(l.rows);
    }
    playUserMatch(1, 0);
    ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
    FEMSGsend(s(), FEMSG_SELECT, FE4CC("BN04"));
    // The group's end leads on to the tournament's next step: the rows of
    // the group are all seen by then.
    if (FETMgetPendingAction())
      break;
    FEMSGsend(s(), FEMSG_CHANGE_SCREEN, FE4CC("BN04"));
    if (!FETMhasUserFixturePending() || strcmp(s()->id, "SC24") != 0)
      break;
  }
  EXPECT_FALSE(seen.empty());
}

TEST_F(HubScreens, TheSquadRemarkTable)
{
  struct Case {
    int c[6];
    uint16_t want;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, 1213},       // nobody affected
      {{0, 1, 0, 0, 0, 0}, 0},          // one of the first kind: a count of 1 counts only in row 3
      {{0, 2, 0, 0, 0, 0}, 1215},       // two banned: row 1, v 1
      {{0, 0, 0, 1, 0, 0}, 1208},       // one injured: row 3, v 2
      {{2, 1, 0, 1, 0, 0}, 1210},       // two kinds: row 0 first
      {{0, 0, 3, 0, 0, 0}, 1219},       // three suspended: v 3
      {{0, 0, 0, 0, 0, 5}, 1202},       // five tired: v 4
      {{0, 0, 0, 4, 0, 0}, 1208},       // four injured: v 2
  };
  for (const Case &k : cases)
    EXPECT_EQ(fesc24_squadRemarkOf(k.c), k.want) << k.c[0] << k.c[1] << k.c[2] << k.c[3] << k.c[4] << k.c[5];
}

TEST_F(HubScreens, RemarksAreSpokenAfterTheCountdownAndDroppedOnLeaving)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  // a fresh squad: nobody to talk about
  EXPECT_EQ(fesc24_pendingRemark(), 1213);
  EXPECT_EQ(fesc24_countdown(), 6);
  for (int i = 0; i < 10; i++)
    FEMSGsend(s(), FEMSG_TICK_SCREEN, 0);
  EXPECT_NE(std::find(Standin_log().begin(), Standin_log().end(), "remark 1213"), Standin_log().end());
  // a remark still counting down when the screen is left is not spoken
  playUserMatch(0, 3);
  Standin_log().clear();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  const uint16_t pending = fesc24_pendingRemark();
  FEMSGsend(s(), FEMSG_EXIT_SCREEN, 0);
  for (int i = 0; i < 10; i++)
    FEMSGsend(s(), FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(std::find(Standin_log().begin(), Standin_log().end(), "remark " + std::to_string(pending)),
            Standin_log().end());
}

TEST_F(HubScreens, TheNewsRemarkFollowsTheResultAndThePosition)
{
  // after a first match the user's row shows one match played: 1150
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  playUserMatch(3, 0);
  EXPECT_EQ(fesc24_chooseNewsRemark(), 1150);
  // a later match: the position against the one before, by the result
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  FEMSGsend(s(), FEMSG_SELECT, FE4CC("BN04"));
  FEMSGsend(s(), FEMSG_CHANGE_SCREEN, FE4CC("BN04"));
  ASSERT_TRUE(FETMhasUserFixturePending());
  playUserMatch(0, 4);
  RANDOM_seed(1);
  const uint16_t r = fesc24_chooseNewsRemark();
  const int p = FETMgetUserTeamGroupPosition();
  const int teams = TOURNgetGroupTeamCount(FETMcup(), 0, userGroup());
  if (p == 1) {
    EXPECT_EQ(r, 1162);
  } else if (p == teams) {
    EXPECT_EQ(r, 1145);
  } else {
    EXPECT_TRUE(r == 1158 || r == 1156 || r == 1157 || (r >= 1159 && r <= 1161)) << r;
  }
}

TEST_F(HubScreens, TheGroupTableShowsAnyGroupAndFlagsTheUser)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  playUserMatch(2, 1);
  ASSERT_EQ(FESYSgotoScreen("SC26"), 1);
  Cup *t = FETMcup();
  const int g = userGroup();
  auto check = [&](int group) {
    const int teams = TOURNgetGroupTeamCount(t, 0, group);
    for (int i = 0; i < 6; i++) {
      const StandingsRow *r = i < teams ? TOURNgetStandingsRow(t, 0, group, i) : nullptr;
      EXPECT_EQ(shown(obj("TX", i + 1)), r ? name(r->teamId) : "") << group << " " << i;
      EXPECT_EQ(shown(obj("TX", i + 11)), r ? std::to_string(r->played) : "") << group << " " << i;
      EXPECT_EQ(shown(obj("TX", i + 71)), r ? std::to_string(r->points) : "") << group << " " << i;
      if (r && r->teamId == kEngland) {
        EXPECT_EQ(obj("FL00")->y, obj("TX", i + 71)->y - 3);
      }
    }
  };
  check(g);
  EXPECT_EQ(obj("FL00")->alpha, 255);
  EXPECT_EQ(obj("TX00")->textId, 78);
  // another group: no flag
  const int other = g == 0 ? 1 : 0;
  fesc26_showGroup(other);
  check(other);
  EXPECT_EQ(obj("FL00")->alpha, 0);
}

TEST_F(HubScreens, TheBracketBeforeTheKnockOutRoundsIsEmpty)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  ASSERT_EQ(FESYSgotoScreen("SC27"), 1);
  EXPECT_EQ(obj("FL00")->x, -1000);
  EXPECT_EQ(obj("FL00")->alpha, 0);
  EXPECT_EQ(obj("TX01")->textId, 92);
  for (int n = 10; n <= 17; n++)
    EXPECT_EQ(shown(obj("TX", n)), "") << n;
}

// The classic tournament's hub, reached from the draw: the tournament is in
// progress (the main menu asks first), the draw is no longer the way back,
// and the semi-finals' page shows both ties with the user's among them.
TEST_F(HubScreens, TheClassicHubStartsTheTournamentAndShowsTheSemiFinals)
{
  addContentLayout("SC71");
  RANDOM_seed(7);
  FETMglobals()->classicNumber = 0;
  FETMopen(24);
  FETMsetUserTeams(1227, kNone);
  ASSERT_NE(FETMcup(), nullptr);
  ASSERT_EQ(FESYSgotoScreen("SC71"), 1);
  ASSERT_EQ(FESYSgotoScreen("SC72"), 1);
  ASSERT_STREQ(s()->id, "SC72");
  // the way back leads only to the main menu
  ASSERT_EQ(FESYShistoryCount(), 1);
  EXPECT_STREQ(FESYShistoryEntry(0), "SC00");
  EXPECT_EQ(obj("CE24")->alpha, 255);
  EXPECT_EQ(obj("CE25")->alpha, 0);
  std::vector<std::string> names;
  for (FEobj *o = obj("TX20"); o && names.size() < 4; o = FEOBJgetNext(o))
    names.push_back(shown(o));
  ASSERT_EQ(names.size(), 4u);
  for (const std::string &n : names)
    EXPECT_GT(n.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), name(1227)), names.end());
  // leaving for the main menu asks first and stays
  EXPECT_EQ(FESYSgotoScreen("SC00"), 0);
  EXPECT_STREQ(s()->id, "SC72");
}

TEST_F(HubScreens, ScheduleRowsHeadEachDateAndListAMatchOnce)
{
  // a hand-made schedule: two dates, the second's fixture listed twice
  FullSchedule sc{};
  auto entry = [](int home, int away, int day, int month) {
    ScheduleEntry e{};
    e.teams = uint32_t(home) | uint32_t(away) << 14;
    e.date = uint16_t(day | month << 5);
    return e;
  };
  sc.entries[0] = entry(1, 2, 5, 8);
  sc.entries[1] = entry(3, 4, 5, 8);
  sc.entries[2] = entry(1, 3, 9, 8);
  sc.entries[3] = entry(1, 3, 9, 8);
  sc.entries[4] = entry(2, 4, 9, 8);
  sc.count = 5;
  uint16_t rows[16];
  int next = -1;
  const int n = fesc28_buildRows(sc, 9, 8, 0, rows, 16, &next);
  const std::vector<uint16_t> want = {FESC28_HEADER, 0, 1, FESC28_HEADER, 2, 4};
  EXPECT_EQ(std::vector<uint16_t>(rows, rows + n), want);
  EXPECT_EQ(next, 0);  // six rows fit one page: the list opens at its top
  // many dates: a next date beyond the last page opens at the last full page
  FullSchedule big{};
  for (int i = 0; i < 20; i++)
    big.entries[i] = entry(1 + i, 30 + i, 1 + i, 5);
  big.count = 20;
  uint16_t many[64];
  EXPECT_EQ(fesc28_buildRows(big, 30, 11, 3, many, 64, &next), 40);
  EXPECT_EQ(next, 40 - FESC28_ROWS);
  EXPECT_EQ(fesc28_buildRows(big, 3, 5, 0, many, 64, &next), 40);
  EXPECT_EQ(next, 4);
}

TEST_F(HubScreens, TheScheduleScreenOpensAtTheNextMatchDay)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  ASSERT_EQ(FESYSgotoScreen("SC28"), 1);
  ASSERT_GT(fesc28_rowCount(), FESC28_ROWS);
  // the first row shown is the next match day's header
  const FetmGlobals &g = *FETMglobals();
  char want[128];
  std::snprintf(want, sizeof want, "%s %s %s %d", TEXTget(467 + g.nextWeekday), TEXTget(480 + g.nextDay),
                TEXTget(331 + g.nextMonth), 1998 + g.nextYear);
  if (fesc28_scroll() < fesc28_rowCount() - FESC28_ROWS) {
    EXPECT_EQ(shown(obj("TV10")), want);
  }
  EXPECT_EQ(obj("TX10")->alpha, 0);  // a header row has no names
  EXPECT_GT(obj("SB00")->alpha, 0);
}

TEST_F(HubScreens, TheNextMatchDayListsItsUnplayedFixtures)
{
  start();
  ASSERT_EQ(FESYSgotoScreen("SC24"), 1);
  ASSERT_EQ(FESYSgotoScreen("SC31"), 1);
  const int rows = fesc31_showDay();
  EXPECT_GE(rows, 1);
  EXPECT_LE(rows, 4);
  EXPECT_EQ(obj("TU04")->textId, 6);
  EXPECT_EQ(obj("TX01")->textId, 56 + userGroup());
  EXPECT_EQ(obj("TX02")->textId, 78);
  // the one-group page keeps to the user's group
  ASSERT_EQ(FESYSgotoScreen("SC30"), 1);
  const int own = fesc31_showDay();
  EXPECT_GE(own, 1);
  EXPECT_LE(own, 3);
  const CupFixture *f = TOURNgetNextTeamFixture(FETMcup(), 0, userGroup(), kEngland);
  bool listed = false;
  for (int k = 0; k < own; k++)
    listed = listed || shown(obj("TX", 4 + k)) == name(f->home);
  EXPECT_TRUE(listed);
}

} // namespace
