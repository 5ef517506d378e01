// Play in date order: where play-until stops (user fixtures, a target date,
// the rest of a date), and the full schedule of a finished final round.
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/matchday.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/data/tournlists.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournplayoff.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/data/tournstand.h"
#include "tests/data/tourn_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

class TournPlay : public tourntest::BuiltDatabase {
protected:
  tourntest::CupPtr cup = tourntest::newCup();
  // A final round; a user team outside it has no fixture to stop at.
  void create(uint16_t user)
  {
    TOURNsetFinalRoundTeams(cup.get(), TOURN_FINAL_ROUND_TEAMS);
    TournamentParams p = KQTOURNparams(KqtournOptions{.kind = CUP_FINAL_ROUND, .team = user});
    TOURNcreate(cup.get(), &p);
  }
};

TEST_F(TournPlay, StopsAtTheTargetDateOrAfterIt)
{
  create(1358);
  Cup *t = cup.get();
  // Sunday 11 June 2000: the first fixture of that date stops play, unplayed.
  EXPECT_EQ(TOURNplayUntil(t, 11, 5, 2), 1);
  const CupFixture *f = TOURNgetCurrentFixture(t);
  EXPECT_EQ(f->day, 11);
  EXPECT_FALSE(f->played);
  EXPECT_EQ(t->fixturesCommitted, 1);  // Saturday's one match
  // With the date test inverted, the rest of the 11th is played and play
  // stops at the first fixture of another date.
  EXPECT_EQ(TOURNplayUntil(t, 11 | PLAY_UNTIL_INVERT_DATE, 5, 2), 1);
  f = TOURNgetCurrentFixture(t);
  EXPECT_EQ(f->day, 12);
  EXPECT_FALSE(f->played);
  EXPECT_EQ(t->fixturesCommitted, 4);  // three matches on the 11th
  // Without a date only a user fixture stops play: to the end of the part.
  EXPECT_EQ(TOURNplayUntil(t, 0, 0, 0), 1);
  EXPECT_EQ(t->stage0.partsDone, 1);
  EXPECT_EQ(t->fixturesCommitted, 24);
  EXPECT_TRUE(t->stageWaiting);
  EXPECT_EQ(TOURNplayUntil(t, 0, 0, 0), 0) << "nothing plays while a stage waits";
}

TEST_F(TournPlay, TheFullScheduleOfAFinishedFinalRound)
{
  create(1358);
  Cup *t = cup.get();
  for (int guard = 0; guard < 10 && !t->complete; ++guard) {
    t->stageWaiting = 0;
    if (t->complete)
      break;
    TOURNplayUntil(t, 0, 0, 0);
    if (t->complete && t->stage0.partsDone != t->stage0.partCount)
      TOURNfinishStage(t);
  }
  ASSERT_TRUE(t->stage0.finished);
  EXPECT_EQ(t->fixturesCommitted, 31);
  EXPECT_EQ(TOURNimage16(TOURNimage(t), IMG_SAVED_COUNT), 24) << "the group stage's entries, saved at its end";
  FullSchedule *full = TOURNbuildFullSchedule(t);
  ASSERT_EQ(full->count, 31);
  std::map<int, int> rounds;
  int previous = 0;
  for (int i = 0; i < full->count; ++i) {
    const ScheduleEntry &e = full->entries[i];
    int date = (e.date >> 9 & 3) << 9 | (e.date >> 5 & 15) << 5 | (e.date & 31);
    EXPECT_GE(date, previous) << i;
    previous = date;
    EXPECT_TRUE(e.teams >> 28 & 1) << "played " << i;
    ++rounds[e.date >> 11];
  }
  EXPECT_EQ(rounds, (std::map<int, int>{{11, 6}, {12, 6}, {13, 6}, {14, 6}, {15, 4}, {16, 2}, {17, 1}}));
  const ScheduleEntry &last = full->entries[30];
  EXPECT_EQ(last.date & 31, 2);  // Sunday 2 July, the final
  const CupGroup &final = t->stage0.groups[6];
  std::set<uint32_t> finalists = {final.teamIds[0], final.teamIds[1]};
  EXPECT_EQ(finalists, (std::set<uint32_t>{last.teams & 0x3fff, last.teams >> 14 & 0x3fff}));
  EXPECT_TRUE(finalists.count(uint32_t(TOURNgetWinner(t, 0))));
  TOURNfreeFullSchedule(full);
}

TEST_F(TournPlay, TheTopScorerOfTheCompetition)
{
  create(1358);
  Cup *t = cup.get();
  EXPECT_EQ(TOURNbuildTopScorerList(t).goals, 0) << "nobody has scored yet";
  TOURNplayUntil(t, 0, 0, 0);  // the group stage
  TopScorer top = TOURNbuildTopScorerList(t);
  ASSERT_GT(top.goals, 0);
  PlayerStatus st;
  ASSERT_GE(KQDBgetPlayerStats(&st, top.playerId), 0);
  EXPECT_EQ(st.goals, top.goals);
  EXPECT_EQ(st.teamId, top.teamId);
  EXPECT_TRUE(TOURNisGroupTeam(t, top.teamId));
  EXPECT_GT(std::strlen(top.playerName), 0u);
  EXPECT_GT(std::strlen(top.teamName), 0u);
  EXPECT_LT(std::strlen(top.teamName), sizeof top.teamName) << "cut to the caption";
  // Nobody of the entrants' squads has more goals.
  int n = TOURNlistAllPlayers(t);
  ASSERT_GT(n, 16 * 16);
  for (int i = 0; i < n; ++i) {
    KQDBgetPlayerStats(&st, KQDBlistId(KQDBtable(KQDB_PLAYERLIST), i));
    EXPECT_LE(st.goals, top.goals);
  }
}

TEST_F(TournPlay, CountingAFixturePlayedLeavesTheStandings)
{
  create(1358);
  Cup *t = cup.get();
  TOURNfindNextFixture(t);
  CupStage *s = &t->stage0;
  CupFixture *f = &s->fixtures[s->currentFixture];
  CupGroup *g = &s->groups[f->group];
  f->homeGoals = 2;
  StandingsRow before = *TOURNfindStandingsRow(g, f->home);
  const struct {
    const char *what;
    bool counted;
  } steps[] = {{"the first call counts", true}, {"a played fixture is not counted again", false}};
  for (auto &step : steps) {
    EXPECT_EQ(TOURNcountFixturePlayed(t, 0) == g, step.counted) << step.what;
    EXPECT_TRUE(f->played) << step.what;
    EXPECT_EQ(g->fixturesPlayed, 1) << step.what;
    EXPECT_EQ(s->fixturesPlayed, 1) << step.what;
    EXPECT_EQ(t->fixturesCommitted, 1) << step.what;
    EXPECT_EQ(TOURNfindStandingsRow(g, f->home)->played, before.played) << step.what;
    EXPECT_EQ(t->totalGoals, 0) << step.what;
  }
  s->currentFixture = TOURN_FIXTURES;
  EXPECT_EQ(TOURNcountFixturePlayed(t, 0), nullptr) << "no current fixture";
  EXPECT_EQ(TOURNcountFixturePlayed(t, 3), nullptr) << "no such stage";
}

// Every play-off tie's second leg is handed its first leg's score, the last
// tie built as well as the others.
TEST_F(TournPlay, EverySecondLegKnowsItsFirstLeg)
{
  TournamentParams p = KQTOURNparams(KqtournOptions{.kind = CUP_QUALIFYING, .team = 1318});
  Cup *t = cup.get();
  TOURNcreate(t, &p);
  CupStage *s = &t->stage0;
  for (int guard = 0; guard < 200 && s->partsDone < 1; ++guard) {
    TOURNplayUntil(t, 0, 0, 0);
    CupFixture *f = TOURNgetCurrentFixture(t);
    if (f && !f->played && f->user) {
      f->homeGoals = 1;
      TOURNcommitFixtureResult(t, 0);
      TOURNstoreHeadToHead(t);
      TOURNcheckPartEnd(t, 0);
    }
  }
  ASSERT_EQ(s->partsDone, 1);
  // The play-offs are built whether or not the user's team is in them; play
  // stops at their first fixture, after the groups' last date.
  const CupFixture last = *TOURNgetCurrentFixture(t);
  t->complete = 0;
  t->stageWaiting = 0;
  TOURNplayUntil(t, last.day | PLAY_UNTIL_INVERT_DATE, last.month, last.year);
  ASSERT_EQ(s->stageType, STAGE_HOME_AWAY);
  ASSERT_GE(s->groupCount, 4);
  int checked = 0;
  for (int tie = 0; tie < s->groupCount; ++tie) {
    CupGroup &g = s->groups[tie];
    ASSERT_EQ(g.fixtureCount, 2) << tie;
    CupFixture &first = s->fixtures[g.firstFixture], &second = s->fixtures[g.firstFixture + 1];
    ASSERT_EQ(second.home, first.away) << tie;
    if (second.played)
      continue;
    // A first leg of 3-1, played or not yet, unlike any other tie's.
    first.homeGoals = uint8_t(3 + tie);
    first.awayGoals = 1;
    t->currentStage = 0;
    s->currentFixture = uint16_t(g.firstFixture + 1);
    const uint16_t playedBefore = g.fixturesPlayed;
    g.fixturesPlayed = 1;
    ASSERT_TRUE(TOURNsetupNextMatchTeams(t)) << tie;
    g.fixturesPlayed = playedBefore;
    const MatchSettings &m = *Match_settings();
    EXPECT_EQ(m.tieMode, 4) << tie;
    EXPECT_EQ(m.teams[0].firstLegGoals, 1) << tie;
    EXPECT_EQ(m.teams[1].firstLegGoals, 3 + tie) << tie;
    checked += tie == s->groupCount - 1;
  }
  EXPECT_EQ(checked, 1) << "the last tie built was tried";
}

TEST_F(TournPlay, UserTeamsLeaveWhenNoRuleCanKeepThem)
{
  create(1318);
  Cup *t = cup.get();
  // England lose every group match 0-3.
  for (int guard = 0; guard < 10; ++guard) {
    t->stageWaiting = 0;
    TOURNplayToNextUserFixture(t);
    CupFixture *f = TOURNgetCurrentFixture(t);
    if (t->complete || !f || f->played)
      break;
    bool home = f->home == 1318;
    f->homeGoals = uint8_t(home ? 0 : 3);
    f->awayGoals = uint8_t(home ? 3 : 0);
    TOURNcommitFixtureResult(t, 0);
    TOURNcheckPartEnd(t, 0);
    if (TOURNuserTeamStatus(t, 1318))
      break;
  }
  // Out once even second place is out of reach: after two defeats at most
  // three points remain against a runner-up's six.
  EXPECT_EQ(TOURNuserTeamStatus(t, 1318), 1u);
  EXPECT_TRUE(TOURNallUserTeamsDecided(t));
  EXPECT_LE(TOURNfindStandingsRow(&t->stage0.groups[1], 1318)->played, 3);
  // A decided team keeps its status.
  TOURNupdateUserTeamStatus(t);
  EXPECT_EQ(TOURNuserTeamStatus(t, 1318), 1u);
}

} // namespace
