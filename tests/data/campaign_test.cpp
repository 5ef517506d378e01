// ctest-cost: 30
// Campaigns through the tournament front end with a stub match: the
// screens, messages and pending actions from qualifying to the final and in
// the classic tournaments, the match day handed to the match, a one-off
// match inside a competition, the statistics a match records and the
// message formats.
#include "pc/source/data/fetm.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/matchday.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/weather.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/feh2h.h"
#include "pc/source/fe/fescene.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/hifile.h"
#include "mosk/pc/filesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fetrain.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class Campaign : public testing::Test {
protected:
  static void SetUpTestSuite() { KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe"); }
};

using Scores = std::vector<std::pair<int, int>>;
// One match of each kind of result: win, draw, win, loss, win, draw, loss, win.
const Scores MIXED = {{1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 0}};

std::vector<int> actions(const KqcampReport &r)
{
  std::vector<int> out;
  for (const KqcampStep &s : r.steps)
    if (s.action)
      out.push_back(s.action);
  return out;
}

TEST_F(Campaign, SequencesEndOnTheirScreens)
{
  struct Case {
    const char *name;
    int mode, team, classic;
    uint32_t seed;
    Scores results;
    std::vector<int> actions;
    const char *end;
    int argument;
  } cases[] = {
      // qualifying won, the final round's group, then every knock-out round
      {"won all", 5, 1318, 0, 1, {}, {1, 4, 5}, "SC34", 1},
      {"lost a group", 5, 1318, 0, 1, {{0, 3}}, {3}, "SC00", 3},
      {"through the play-offs", 5, 1318, 0, 3, MIXED, {2, 1, 4, 5}, "SC34", 1},
      // the unlock level carries over: the final round raised it to 1, and
      // classic 0 is at least that level - 1, so it rises again
      {"classic won", 24, 1227, 0, 1, {}, {6}, "SC74", 2},
      {"classic lost", 24, 1227, 0, 1, {{0, 3}}, {7}, "SC74", 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KqcampOptions o;
    o.mode = c.mode;
    o.team = c.team;
    o.classic = c.classic;
    o.seed = c.seed;
    o.results = c.results;
    KqcampReport r;
    std::string why;
    ASSERT_TRUE(KQCAMPrun(o, &r, &why)) << why;
    EXPECT_EQ(actions(r), c.actions);
    EXPECT_EQ(r.endScreen, c.end);
    EXPECT_EQ(r.endArgument, c.argument);
    EXPECT_FALSE(FETMcompetitionInProgress());
  }
}

// A knock-out match left level goes to a shoot-out; its winner is handed
// back with one goal more and goes through, whichever side the user-team
// order would favour: the final round's quarter-final and semi-final, won
// and lost on penalties.
TEST_F(Campaign, AKnockOutMatchDecidedOnPenaltiesSendsTheShootOutsWinnerThrough)
{
  struct Case {
    const char *name;
    std::pair<int, int> semiFinalShootout;
    const char *end;
    int argument;
    int semiFinalUserGoals, semiFinalOtherGoals;
  } cases[] = {
      {"won both", {5, 3}, "SC34", 1, 1, 0},
      {"lost the semi-final", {3, 4}, "SC00", 3, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KqcampOptions o;
    o.mode = 4;
    o.team = 1318;
    o.results = {{1, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}};
    o.shootouts = {{0, 0}, {0, 0}, {0, 0}, {4, 2}, c.semiFinalShootout};
    KqcampReport r;
    std::string why;
    ASSERT_TRUE(KQCAMPrun(o, &r, &why)) << why;
    std::vector<const KqcampStep *> knockOut;
    for (const KqcampStep &s : r.steps)
      if (s.home && s.roundKind >= 3)
        knockOut.push_back(&s);
    ASSERT_GE(knockOut.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const KqcampStep &s = *knockOut[i];
      const bool userHome = s.home == 1318;
      const int user = userHome ? s.homeGoals : s.awayGoals, other = userHome ? s.awayGoals : s.homeGoals;
      const int userKicks = userHome ? s.shootout[0] : s.shootout[1];
      const int otherKicks = userHome ? s.shootout[1] : s.shootout[0];
      EXPECT_NE(s.tieMode, 0) << s.line;
      EXPECT_EQ(std::pair(userKicks, otherKicks), i == 0 ? std::pair(4, 2) : c.semiFinalShootout) << s.line;
      EXPECT_EQ(std::pair(user, other), i == 0 ? std::pair(1, 0)
                                               : std::pair(c.semiFinalUserGoals, c.semiFinalOtherGoals))
          << s.line;
    }
    EXPECT_EQ(r.endScreen, c.end);
    EXPECT_EQ(r.endArgument, c.argument);
  }
  // A group match left level stays a draw: no shoot-out.
  KqcampOptions o;
  o.mode = 4;
  o.results = {{0, 0}};
  o.shootouts = {{1, 2}};
  KqcampReport r;
  std::string why;
  ASSERT_TRUE(KQCAMPrun(o, &r, &why)) << why;
  ASSERT_TRUE(r.steps[0].home) << r.steps[0].line;
  EXPECT_EQ(r.steps[0].homeGoals + r.steps[0].awayGoals, 0) << r.steps[0].line;
  EXPECT_EQ(r.steps[0].shootout[0] + r.steps[0].shootout[1], 0) << r.steps[0].line;
}

// A user fixture whose opponent can fill only six squad slots is decided on
// the fixtures screen without being played: the user's side wins 2-0, the
// message names it, and the result stands when the competition is rebuilt
// after the next match, which is the user's next fixture.
TEST_F(Campaign, ASideOfSixIsForfeitedOnTheMatchDay)
{
  FETMopen(4);
  ASSERT_TRUE(FETMdatabaseLoaded());
  FETMsetUserTeams(1318, 0xFFFF);
  FETMsetNextMatchTeams();
  FetmGlobals &g = *FETMglobals();
  const int opponent = g.nextTeams[0] == 1318 ? g.nextTeams[1] : g.nextTeams[0];
  // With every side at full strength nothing happens.
  EXPECT_EQ(fesc24_checkForfeit(), 0);
  TeamSetup setup{};
  ASSERT_TRUE(TEAMDBbuildTeamSetup(&setup, opponent, 0));
  TacticPreset &p = setup.presets[setup.currentPreset < 3 ? setup.currentPreset : 0];
  int kept = 0;
  for (TacticSlot &slot : p.slots)
    if (slot.used && slot.squad && ++kept > 6)
      slot.squad = 0;
  ASSERT_TRUE(TEAMDBstoreTeamSetup(&setup, opponent));
  ASSERT_EQ(TEAMDBcountSquadPlayers(opponent), 6);
  Standin_log().clear();
  // the forfeit's box comes from the box panels of the built data
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  ASSERT_EQ(fesc24_checkForfeit(), 1);
  const CupFixture forfeited = *TOURNgetCurrentFixture(FETMcup());
  EXPECT_TRUE(forfeited.played);
  EXPECT_EQ(forfeited.home == 1318 ? forfeited.homeGoals : forfeited.awayGoals, 2);
  EXPECT_EQ(forfeited.home == 1318 ? forfeited.awayGoals : forfeited.homeGoals, 0);
  EXPECT_EQ(g.userResult, 0);
  EXPECT_EQ(FESC24forfeitMessage(), "England win the match by forfeit. A team needs at least seven players to play.");
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MBMF"));
  FEBOXclose();
  // The next match is the user's next fixture; after it the competition is
  // rebuilt from its stored results, the forfeit among them.
  FETMsetNextMatchTeams();
  const int next = g.nextTeams[0] == 1318 ? g.nextTeams[1] : g.nextTeams[0];
  EXPECT_NE(next, opponent);
  FETMenterBackend();
  Match_playState()->lastScore[0] = 1;
  Match_playState()->lastScore[1] = 1;
  Match_setExitCode(0);
  FETMupdateAfterMatch();
  const CupStage *s = TOURNgetStage(FETMcup(), 0);
  bool found = false;
  for (int i = 0; i < TOURN_FIXTURES; ++i) {
    const CupFixture &f = s->fixtures[i];
    if (f.home == forfeited.home && f.away == forfeited.away && f.group == forfeited.group) {
      found = true;
      EXPECT_TRUE(f.played);
      EXPECT_EQ(f.homeGoals, forfeited.homeGoals);
      EXPECT_EQ(f.awayGoals, forfeited.awayGoals);
    }
  }
  EXPECT_TRUE(found);
  FETMclose(1);
}

// Blind matches: a semi-final or final of a classic tournament left level
// after extra time goes to the match's shoot-out, whose winner the fixture
// records with one goal more; he plays on (the final) or wins the
// tournament, the loser is out.
TEST_F(Campaign, ABlindMatchDecidedOnPenaltiesSendsTheShootOutsWinnerThrough)
{
  int shootouts = 0;
  for (int team : {1227, 1175}) {
    SCOPED_TRACE(team);
    KqcampOptions o;
    o.mode = 24;
    o.team = team;
    o.classic = 0;
    o.playHalf = 1;
    KqcampReport r;
    std::string why;
    ASSERT_TRUE(KQCAMPrun(o, &r, &why)) << why;
    for (size_t i = 0; i < r.steps.size(); ++i) {
      const KqcampStep &s = r.steps[i];
      if (!s.home || s.shootout[0] == s.shootout[1])
        continue;
      ++shootouts;
      const int winner = s.shootout[0] > s.shootout[1] ? s.home : s.away;
      EXPECT_EQ(s.homeGoals - s.awayGoals, winner == s.home ? 1 : -1) << s.line;
      const bool last = i + 1 == r.steps.size() || !r.steps[i + 1].home;
      if (winner != team) {
        EXPECT_TRUE(last) << "the loser is out: " << s.line;
      } else if (s.roundKind == 4) {
        EXPECT_FALSE(last) << "the winner plays the final: " << s.line;
      }
    }
    EXPECT_EQ(r.endScreen, "SC74");
  }
  EXPECT_GT(shootouts, 0) << "one-minute halves leave a knock-out match level";
}

TEST_F(Campaign, ScreensMessagesAndTheMatchDayAlongTheWay)
{
  KqcampOptions o;
  o.seed = 3;
  o.results = MIXED;
  KqcampReport r;
  std::string why;
  ASSERT_TRUE(KQCAMPrun(o, &r, &why)) << why;
  const KqcampStep *first = nullptr, *second = nullptr;
  for (const KqcampStep &s : r.steps) {
    // the screen after each match: the qualifying groups and the final
    // round's groups give SC24, the play-off rounds SC33 and the knock-out
    // rounds SC25
    if (s.home) {
      const char *want = s.roundKind == 0 || s.roundKind == 2 ? "SC24" : s.roundKind == 1 ? "SC33" : "SC25";
      EXPECT_EQ(s.screen, want) << s.line;
    }
    if (s.roundKind == 1 && s.home && s.leg == 0)
      first = &s;
    if (s.roundKind == 1 && s.home && s.leg == 1)
      second = &s;
    if (s.action == 2) {
      EXPECT_EQ(s.actionScreen, "SC32");
    }
    if (s.action == 4) {
      EXPECT_EQ(s.actionScreen, "SC23");
    }
  }
  // the play-off tie: the first leg decides nothing, the second decides on
  // the sum with each side's first-leg goals handed over
  ASSERT_TRUE(first && second);
  // The final round's and qualifying's match days hand the other matches'
  // goals to the match clock.
  int announced = 0;
  for (const KqcampStep &s : r.steps)
    announced += s.home && s.otherGoals > 0;
  EXPECT_GT(announced, 0);
  EXPECT_EQ(first->tieMode, 0);
  EXPECT_EQ(second->tieMode, 4);
  EXPECT_EQ(second->home, first->away);
  EXPECT_EQ(second->firstLeg[0], first->awayGoals);
  EXPECT_EQ(second->firstLeg[1], first->homeGoals);
  EXPECT_EQ(first->matchKindCode, 7);
  // Each match takes its fixture's light code; the final alone is decided on
  // the day (leg 2, each side's win limit 0), and the top scorer is
  // announced only for a stage's last fixture.
  int finals = 0;
  for (const KqcampStep &s : r.steps) {
    if (!s.home)
      continue;
    EXPECT_TRUE(s.lightPhase == 1 || s.lightPhase == 2) << s.line;
    const bool final = s.roundKind == 5;
    finals += final;
    EXPECT_EQ(s.winLimit[0], final ? 0 : -1) << s.line;
    EXPECT_EQ(s.winLimit[1], final ? 0 : -1) << s.line;
    if (final || s.roundKind == 2 || s.roundKind == 3) {
      EXPECT_EQ(s.leg, final ? 2 : 0) << s.line;
    }
    EXPECT_EQ(s.topScorerGoals > 0, final) << s.line;
  }
  EXPECT_EQ(finals, 1);
  const std::vector<int> messages = [&] {
    std::vector<int> m;
    for (const KqcampStep &s : r.steps)
      if (s.message)
        m.push_back(s.message);
    return m;
  }();
  EXPECT_EQ(messages, (std::vector<int>{1100, 1101, 1103, 1104}));
}

// A single match played inside the final round: the competition's image is
// parked while the match's own competition is built, and the match does
// not count.
TEST_F(Campaign, AOneOffMatchLeavesTheCompetitionAsItWas)
{
  FetmGlobals &g = *FETMglobals();
  FETMopen(4);
  ASSERT_TRUE(FETMdatabaseLoaded());
  FETMsetUserTeams(1318, 0xFFFF);
  g.homeTeam = 1318;
  FETMsetNextMatchTeams();
  ASSERT_NE(g.nextTeams[0], 0xFFFF);
  // an edited line-up: the first two pitch players change places
  TeamSetup edited{};
  ASSERT_TRUE(TEAMDBbuildTeamSetup(&edited, 1318, 0));
  TacticSlot *slots = edited.presets[0].slots;
  std::vector<int> used;
  for (int k = 1; k < 16 && used.size() < 2; k++)
    if (slots[k].used)
      used.push_back(k);
  ASSERT_EQ(used.size(), 2u);
  std::swap(slots[used[0]].squad, slots[used[1]].squad);
  ASSERT_TRUE(TEAMDBstoreTeamSetup(&edited, 1318));
  ASSERT_TRUE(FETMstoreToSave());
  const std::vector<uint8_t> before(TOURNimage(FETMcup()), TOURNimage(FETMcup()) + IMG_SIZE);
  const int played = FETMcup()->fixturesCommitted;

  FETMopen(2);
  EXPECT_EQ(g.gameMode, 4);  // opening in mode 2 only marks the one-off match
  EXPECT_EQ(g.oneOffMatch, 1);
  g.oneOffType = 3; // penalties, as SC06's fourth button stores it
  g.practiceType = 0;
  FETMenterBackend();
  EXPECT_EQ(Match_settings()->teams[0].teamInfo->teamId, 1318);
  EXPECT_EQ(g.practiceType, 3) << "the match's practice type";
  const MatchSettingsTeam &home = Match_settings()->teams[0];
  // (slots hold player ids until the match start turns them into squad indexes)
  for (int k : used) {
    int id = home.setup.presets[0].slots[k].squad;
    if (home.setup.presetsReady) {
      ASSERT_TRUE(id < home.squadSize && home.players[id]) << k;
      id = home.players[id]->id;
    }
    EXPECT_EQ(id, slots[k].squad) << "slot " << k << " plays the edited line-up";
  }
  Match_playState()->lastScore[0] = 3;
  Match_playState()->lastScore[1] = 0;
  Match_setExitCode(0);
  FETMupdateAfterMatch();
  EXPECT_EQ(FETMgetScreenAfterMatch(), FETMscreenId("SC06"));
  EXPECT_EQ(g.oneOffMatch, 0);
  // Back to the final round's group screen, as after a group match.
  EXPECT_EQ(g.roundKind, 2);
  EXPECT_EQ(g.afterScreen, FETMscreenId("SC24"));
  ASSERT_TRUE(FETMcup());
  EXPECT_EQ(FETMcup()->fixturesCommitted, played);
  const uint8_t *after = TOURNimage(FETMcup());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after));
  EXPECT_TRUE(FETMcompetitionInProgress());
  FETMclose(1);
}

// Around a match the front end sets the team-management teams up for the
// match and back for the front end; the pending action's backdrop sequence
// starts when a backdrop exists, and the copy kept for it is gone once a
// screen has opened.
TEST_F(Campaign, AroundTheMatchTeamManagementAndTheBackdrop)
{
  FETMopen(4);
  ASSERT_TRUE(FETMdatabaseLoaded());
  FETMsetUserTeams(1318, 0xFFFF);
  FETMsetNextMatchTeams();
  Standin_log().clear();
  // Going into the match and coming back both set the game-setup flag.
  FEOPTsetSetupFlag(0);
  const FEOptions user = *FEOPTcurrent();
  WEATHERmatchDate()->day = 0;
  FETMenterBackend();
  EXPECT_EQ(FEOPTgetSetupFlag(), 1);
  // The match is set up from the options on the fixture's date and venue;
  // the user's own options are left as they were.
  const FetmGlobals &g = *FETMglobals();
  const MatchDate &md = *WEATHERmatchDate();
  EXPECT_EQ(md.day, g.nextDay);
  EXPECT_EQ(md.month, g.nextMonth);
  EXPECT_EQ(md.year, 98 + g.nextYear);
  EXPECT_EQ(md.city, g.nextVenue);
  EXPECT_EQ(FEOPTusingTempCopy(), 0);
  EXPECT_EQ(std::memcmp(FEOPTcurrent(), &user, sizeof user), 0);
  // the team-management teams are the match's two
  EXPECT_EQ(FESCGLOB_get_team_management_team(), g.nextTeams[0]);
  EXPECT_EQ(FESCGLOB_get_management_pair(0), g.nextTeams[0]);
  EXPECT_EQ(FESCGLOB_get_management_pair(1), g.nextTeams[1]);
  // The match day chose the kits for the fixture's two teams: the home
  // side's home kit, the away side's unless it clashes, the goalkeepers'
  // pair of the cycle.
  const MatchSettings &m = *Match_settings();
  ASSERT_TRUE(m.teams[0].teamInfo && m.teams[1].teamInfo);
  const MatchKits &kits = TOURNmatchKits();
  EXPECT_TRUE(kits.chosen);
  MatchKit home, away;
  KITchooseTeamKits(m.teams[0].teamInfo, m.teams[1].teamInfo, &home, &away);
  EXPECT_EQ(std::memcmp(&kits.firstKit, &home, sizeof home), 0);
  EXPECT_EQ(std::memcmp(&kits.secondKit, &away, sizeof away), 0);
  EXPECT_EQ(kits.firstKeeper.word[KIT_DESIGN], 2 * KITkeeperCycle());
  EXPECT_EQ(kits.secondKeeper.word[KIT_DESIGN], 2 * KITkeeperCycle() + 1);
  EXPECT_LT(kits.referee.word[KIT_DESIGN], KIT_REFEREE_KITS);
  Match_playState()->lastScore[0] = 1;
  Match_playState()->lastScore[1] = 0;
  Match_setExitCode(0);
  FEOPTsetSetupFlag(0);
  FETMupdateAfterMatch();
  EXPECT_EQ(FEOPTgetSetupFlag(), 1);
  // after it they are set again for the mode (the user's team and his next
  // opponent while a fixture is pending)
  EXPECT_EQ(FESCGLOB_get_management_pair(0), FESCGLOB_get_team_management_team());

  struct Case {
    bool backdrop, cleared;
    int sequence, started;
  } cases[] = {{true, false, 1, 1}, {false, false, 1, -1}, {true, true, -1, -1}};
  // the backdrop's layers are objects of the screen's list, their pictures
  // looked up through the file layer
  FILESYS_init(0, 0, 0);
  HIFILEinit();
  FEOBJopen(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sequence);
    c.backdrop ? BACKDROPcreate(0) : BACKDROPclear();
    BACKDROPplaySequence(-1);
    FETMsetPendingAction(4);
    ASSERT_EQ(FETMrunPendingAction(), FETMscreenId("SC23"));
    if (c.cleared)
      FETMclearPendingAction();
    EXPECT_EQ(FETMsetBackdropForAction(), c.sequence);
    EXPECT_EQ(BACKDROPlastSequence(), c.started);
  }
  BACKDROPclear();
  FEOBJclose();
  FETMclose(1);
}

// A friendly goes through the same match-day set-up as a competition's
// match: a single match between the chosen pair, played once.
TEST_F(Campaign, AFriendlyIsSetUpAsASingleMatch)
{
  FetmGlobals &g = *FETMglobals();
  FETMopen(0);
  ASSERT_TRUE(FETMdatabaseLoaded());
  g.nextTeams[0] = 1335;
  g.nextTeams[1] = 1318;
  FETMenterBackendForMatch();
  const MatchSettings &m = *Match_settings();
  ASSERT_TRUE(m.teams[0].teamInfo && m.teams[1].teamInfo);
  EXPECT_EQ(m.teams[0].teamInfo->teamId, 1335);
  EXPECT_EQ(m.teams[1].teamInfo->teamId, 1318);
  EXPECT_GE(m.teams[0].squadSize, 11);
  EXPECT_EQ(m.matchKind, 0);
  EXPECT_EQ(m.leg, 0);
  EXPECT_EQ(m.tieMode, 3);  // the single-match stage's
  EXPECT_EQ(m.matchKindCode, 3);
  EXPECT_FALSE(FETMcup()) << "the tournament manager is closed for the match";
  Match_playState()->lastScore[0] = 2;
  Match_playState()->lastScore[1] = 2;
  Match_setExitCode(0);
  FETMupdateAfterMatch();
  EXPECT_EQ(FETMgetScreenAfterMatch(), FETMscreenId("SC10"));
  FETMclose(1);
}

// The statistics of a match: a competition's match brings each squad
// player's goals, cards and condition forward; friendlies, shoot-outs and
// one-off matches record nothing.
TEST_F(Campaign, MatchStatisticsByKind)
{
  FETMopen(5);
  ASSERT_TRUE(FETMdatabaseLoaded());
  FETMsetUserTeams(1318, 0xFFFF);
  Cup *t = FETMcup();
  FETMsetNextMatchTeams();
  TOURNplayToNextUserFixture(t);
  ASSERT_TRUE(TOURNsetupNextMatchTeams(t));
  const MatchSettingsTeam &home = Match_settings()->teams[0];
  ASSERT_GT(home.squadSize, 1);
  const int scorer = home.players[0]->id, booked = home.players[1]->id;
  MatchTeamRecord &rec = *MatchRecord_team(0);
  rec.squad[0].goals = 2;
  rec.squad[0].stamina = 70;
  rec.squad[1].entryFlags = PD_BOOKED | PD_BOOKING_MARK;
  for (int kind : {0, 1, 2, 5}) {
    SCOPED_TRACE(kind);
    KQDBclearStats();
    t->kind = uint8_t(kind);
    t->statsRecorded = 0;
    TOURNrecordMatchStats(t);
    PlayerStatus a{}, b{};
    KQDBgetPlayerStats(&a, scorer);
    KQDBgetPlayerStats(&b, booked);
    EXPECT_EQ(a.goals, kind == 5 ? 2 : 0);
    EXPECT_EQ(b.yellow, kind == 5 ? 2 : 0);
    EXPECT_EQ(t->statsRecorded, 1);
  }
  // Only the competition's first match is its opening match.
  t->kind = CUP_QUALIFYING;
  const struct {
    int resultCodes, opening;
  } openings[] = {{0, 1}, {1, -1}};
  for (auto &o : openings) {
    t->resultCodeIndex = uint16_t(o.resultCodes);
    Match_settings()->openingCode = -1;
    ASSERT_TRUE(TOURNsetupNextMatchTeams(t));
    EXPECT_EQ(Match_settings()->openingCode, o.opening) << o.resultCodes;
    EXPECT_EQ(Match_settings()->matchCountCode, 1);
  }
  // recorded once only
  t->statsRecorded = 1;
  KQDBclearStats();
  TOURNrecordMatchStats(t);
  PlayerStatus a{};
  KQDBgetPlayerStats(&a, scorer);
  EXPECT_EQ(a.goals, 0);
  FETMclose(1);
}

// A final round started directly draws from the front end's list of the
// sixteen, in its order.
TEST_F(Campaign, AFinalRoundStartedDirectlyDrawsFromTheListedOrder)
{
  FETMopen(4);
  ASSERT_TRUE(FETMdatabaseLoaded());
  // No campaign's qualifiers kept from an earlier competition.
  const uint16_t none[16] = {};
  TOURNsetFinalRoundTeams(FETMcup(), none);
  FETMsetUserTeams(1318, 0xFFFF);
  uint16_t kept[16];
  TOURNgetFinalRoundTeams(FETMcup(), kept);
  const std::vector<uint16_t> listed = {1337, 1356, 1354, 1318, 1325, 1363, 1365, 1343,
                                        1362, 1352, 1368, 1361, 1339, 1330, 1335, 1331};
  EXPECT_EQ(std::vector<uint16_t>(kept, kept + 16), listed);
  FETMclose(1);
}

// Opening the training mode runs the training hook: the drill choice goes
// back to the first category's first exercise.
TEST_F(Campaign, OpeningTrainingResetsTheDrillChoice)
{
  FETMopen(22);
  FETRAINselect(3, 2);
  FETMopen(25);
  EXPECT_EQ(FETRAINgetCategory(), 0);
  EXPECT_EQ(FETRAINgetExercise(), 0);
  EXPECT_EQ(FETMglobals()->userTeams[0], 1318);
  FETMclose(1);
}

TEST(FrontEndTexts, FormatsFillOnlyTextsAndNumbersInOrder)
{
  const std::string name = "Kelness %d %s";
  const int number = 2000;
  struct Case {
    const char *format;
    int texts, numbers;
    const char *want;
  } cases[] = {
      {"%s have won the %d tournament!", 1, 1, "Kelness %d %s have won the 2000 tournament!"},
      {"%s are out.", 1, 0, "Kelness %d %s are out."},
      // a format asking for more than it is given keeps the rest as written
      {"%s %s %d %d", 1, 1, "Kelness %d %s %s 2000 %d"},
      // nothing but %s, %d and %% is taken: no pointers written, no widths
      {"%n%x%08d 100%%", 1, 1, "%n%x%08d 100%"},
      {"", 1, 1, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FETMformat(c.format, &name, c.texts, &number, c.numbers), c.want) << c.format;
  EXPECT_EQ(FETMformat(nullptr, &name, 1, &number, 1), "");
}

TEST(FrontEndScreens, NextScreenNumbers)
{
  EXPECT_EQ(FETMstoreNextScreenId(FETMscreenId("SC24")), FETMscreenId("SC24"));
  EXPECT_EQ(FETMgetNextScreenNumber(), 24);
  FETMstoreNextScreenId(FETMscreenId("SC06"));
  EXPECT_EQ(FETMgetNextScreenNumber(), 6);
  EXPECT_EQ(FETMstoreNextScreenId(0), 0u);
  EXPECT_EQ(FETMgetNextScreenNumber(), -1);
}

} // namespace

// During a championship the head-to-head lookup takes the latest meeting of
// the two teams in its groups; a pair that never met takes any meeting.
TEST_F(Campaign, HeadToHeadTakesAChampionshipMeeting)
{
  FETMopen(4);
  ASSERT_TRUE(FETMdatabaseLoaded());
  FETMsetUserTeams(1318, 0xFFFF);
  Cup *cup = FETMcup();
  ASSERT_NE(cup, nullptr);
  // the first fixture of every group whose pair never met, played in 1998
  // (year 98, below every stored year but 99), and one other played in 2001
  bool neverMet = false, later = false;
  for (int g = 0; g < TOURNgetGroupCount(cup, 0); g++) {
    for (int i = 0; i < TOURNgetGroupFixtureCount(cup, 0, g); i++) {
      CupFixture *f = TOURNgetGroupFixture(cup, 0, g, i);
      const int a = FESCGLOB_get_team_index(f->home), b = FESCGLOB_get_team_index(f->away);
      if (a >= 51 || b >= 51 || a == b)
        continue;
      const bool never = FEH2HlastMeeting(a, b) == FEH2H_NEVER_MET;
      if ((never && neverMet) || (!never && later))
        continue;
      f->played = 1;
      f->homeGoals = 3;
      f->awayGoals = 1;
      f->year = never ? 0 : 3;
      const uint32_t year = never ? 98 : 101;
      EXPECT_EQ(FEH2HlastMeeting(a, b), year | 0x80u | 3u << 8 | 1u << 12) << a << " " << b;
      EXPECT_EQ(FEH2HlastMeeting(b, a), year | 3u << 8 | 1u << 12) << a << " " << b;
      (never ? neverMet : later) = true;
      f->played = 0;
    }
  }
  EXPECT_TRUE(later);
  FETMclose(1);
}

// The backdrop tells the qualifying campaign's story: before a first match
// at home the city outskirts, away the airport; before the last group match
// the locker room, always by night and dry. A friendly shows the flag.
TEST_F(Campaign, TheBackdropFollowsTheUsersFixtures)
{
  FETMopen(5);
  ASSERT_TRUE(FETMdatabaseLoaded());
  FETMsetUserTeams(1318, 0xFFFF);
  Cup *cup = FETMcup();
  const int group = TOURNfindTeamGroup(cup, 0, 1318);
  const int count = TOURNlistTeamFixtures(cup, 0, group, 1318);
  ASSERT_GE(count, 3);
  std::vector<CupFixture *> mine;
  for (int i = 0; i < count; i++)
    mine.push_back(TOURNgetListedTeamFixture(cup, 0, i));
  FESCENEsetScreenForTest("SC24");
  BackdropChoice c;
  FESCENEchooseCurrent(&c);
  EXPECT_EQ(std::string(c.sceneTag, 4), mine[0]->home == 1318 ? "bm15" : "bm11");
  EXPECT_EQ(c.lightPhase, 0);  // before the match: by day
  for (int i = 0; i + 1 < count; i++)
    mine[i]->played = 1;
  FESCENEchooseCurrent(&c);
  EXPECT_EQ(std::string(c.sceneTag, 4), "bm18");
  EXPECT_EQ(c.lightPhase, 2);
  EXPECT_EQ(c.weather, 0);
  EXPECT_STREQ(c.firstSky, "sk03");
  EXPECT_EQ(std::string(c.still, 4), "S69D");
  for (int i = 0; i + 1 < count; i++)
    mine[i]->played = 0;
  FETMclose(1);
  FETMglobals()->gameMode = 0;
  FESCENEsetScreenForTest("SC19");
  FESCENEchooseCurrent(&c);
  EXPECT_EQ(std::string(c.sceneTag, 4), "bm02");
  EXPECT_EQ(std::string(c.still, 3), "S10");
  FESCENEsetScreenForTest(nullptr);
  FETMreset();
}
