// Simulated fixtures: the outcome split over every r, the goals by v, the
// deciding fixture never drawn; players' statistics brought forward a match
// (suspensions, bans); forfeits of user fixtures by squad size.
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "tests/data/kqdb_fixture.h"
#include "tests/data/tourn_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the rules for simulated matches with tables of cases. The score tests pass r and v in by
// hand instead of drawing them, so outcomes are repeatable: r picks a draw or a winner, v picks
// the goals. The later tests prepare a cup, a player or a squad, call one function and read back
// what it wrote. Match settings, stored statistics and the last score are shared between cases, so
// each case sets them again before its call.
struct Split {
  int draws = 0, weaker = 0, stronger = 0;
  bool operator==(const Split &) const = default;
};

// Over r = 0..99 with v fixed; home is the weaker side unless equal.
Split split(int sH, int sA, bool user, bool deciding)
{
  Split s;
  // The plain comparison labels the sides, so at equal strengths the away side counts as stronger.
  // At 120 v 118 home is the stronger side and takes the 31 wins, although the shares are those of
  // equal teams.
  bool homeStronger = sH > sA;
  for (int r = 0; r < 100; ++r) {
    int h, a;
    // v stays at 30000, so r alone moves the outcome and each count reads as a percentage.
    TOURNdecideScore(sH, sA, user, deciding, r, 30000, &h, &a);
    if (h == a)
      ++s.draws;
    else if ((h > a) == homeStronger)
      ++s.stronger;
    else
      ++s.weaker;
  }
  return s;
}

TEST(TournSimulation, OutcomeSplitOverEveryR)
{
  struct Case {
    const char *name;
    int sH, sA;
    bool user, deciding;
    // Draws, weaker wins, stronger wins: they sum to 100 because each r lands in exactly one.
    // Setting deciding on the 1 v 150 user fixture turns 40, 19, 41 into 0, 29, 71.
    Split expected;
  } cases[] = {
      {"equal computer teams: the away side counts as stronger", 120, 120, false, false, {50, 19, 31}},
      {"strengths 2 apart are still equal", 120, 118, false, false, {50, 19, 31}},
      {"unequal computer teams", 10, 150, false, false, {20, 14, 66}},
      {"a user fixture whatever the strengths", 1, 150, true, false, {40, 19, 41}},
      {"the deciding fixture is never drawn", 1, 150, true, true, {0, 29, 71}},
      {"nor between computer teams", 120, 120, false, true, {0, 29, 71}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(split(c.sH, c.sA, c.user, c.deciding), c.expected) << c.name;
}

TEST(TournSimulation, GoalsFromV)
{
  struct Case {
    // Most values sit on either side of a step: 4095 gives 1-3 and 4096 gives 0-1, so a limit
    // moved by one fails here. The goals do not rise steadily with v.
    int v, loser, winner;
  } cases[] = {
      {1023, 1, 4}, {1024, 0, 2}, {4095, 1, 3}, {4096, 0, 1}, {40960, 0, 1},
      {40961, 2, 3}, {61440, 0, 1}, {61441, 3, 4}, {65534, 1, 2}, {65535, 3, 4},
  };
  for (const Case &c : cases) {
    int h, a;
    TOURNdecideScore(10, 150, false, false, 99, c.v, &h, &a);  // the stronger away side wins
    EXPECT_EQ(h, c.loser) << c.v;
    EXPECT_EQ(a, c.winner) << c.v;
    // A draw gives both sides the loser's goals for the same v: 61441 is 3-4 as a win and 3-3 as a
    // draw.
    TOURNdecideScore(10, 150, false, false, 0, c.v, &h, &a);  // a draw
    EXPECT_EQ(h, c.loser) << c.v;
    EXPECT_EQ(a, c.loser) << c.v;
  }
  // Ties the strengths used above to team ids: 10 v 150 is team 100 against team 1330, and 1 is
  // team 1358.
  EXPECT_EQ(TOURNgetTeamStrength(1330), 150);
  EXPECT_EQ(TOURNgetTeamStrength(1358), 1);
  EXPECT_EQ(TOURNgetTeamStrength(100), 10);
}

TEST(TournSimulation, DecidingLimitsByKindAndRound)
{
  struct Case {
    const char *name;
    int kind, code;
    std::vector<int> limits;  // each side's draw, win, lose
    int leg;
  } cases[] = {
      {"a final is decided on the day", 4, '9', {-1, 0, -1}, 2},
      {"a classic final too", 12, '9', {-1, 0, -1}, 2},
      {"a semi-final", 6, '7', {-1, -1, -1}, 0},
      {"a group match", 4, 0, {-1, -1, -1}, 0},
      {"the campaign keeps its leg", 5, '9', {-1, -1, -1}, 7},
      {"the shoot-out match changes nothing", 18, '9', {5, 5, 5}, 7},
  };
  for (const Case &c : cases) {
    Cup cup{};
    cup.kind = uint8_t(c.kind);
    cup.stageCount = 1;
    cup.stage0.currentGroup = 3;
    // Only the current group carries the code; the others stay 0, so the final's row fails if
    // another group is read.
    cup.stage0.groups[3].code = uint8_t(c.code);
    MatchSettings *m = Match_settings();
    // The settings are global. Starting from leg 7 and limits of 5, values the call never produces
    // in these cases, shows which fields it left alone: kind 5 has its limits cleared but keeps
    // leg 7, kind 18 keeps both.
    m->leg = 7;
    for (MatchSettingsTeam &side : m->teams)
      for (int32_t &limit : side.decidingLimits)
        limit = 5;
    TOURNsetMatchDecidingLimits(&cup);
    for (const MatchSettingsTeam &side : m->teams)
      EXPECT_EQ(std::vector<int>(side.decidingLimits, side.decidingLimits + 3), c.limits) << c.name;
    EXPECT_EQ(m->leg, c.leg) << c.name;
  }
}

class TournStats : public kqdbtest::Attached {};

TEST_F(TournStats, AMatchBringsAPlayersStatisticsForward)
{
  Cup cup{};
  cup.kind = CUP_FINAL_ROUND;
  struct Case {
    const char *name;
    // A booking suspends when it brings the total to 2 or 4, not 3. Kind 2 still counts the
    // booking but sets no suspension, even for a sending-off.
    int kind, yellowBefore, suspensionBefore, banned;
    int yellow, red;
    int played, suspension, yellowAfter;
  } cases[] = {
      {"a first booking", 4, 0, 0, 0, 1, 0, 1, 0, 1},
      {"the second booking suspends", 4, 1, 0, 0, 1, 0, 1, 1, 2},
      {"the third does not", 4, 2, 0, 0, 1, 0, 1, 0, 3},
      {"the fourth does", 5, 3, 0, 0, 1, 0, 1, 1, 4},
      {"two bookings in the match", 4, 0, 0, 0, 2, 0, 1, 1, 2},
      {"a sending-off", 6, 0, 0, 0, 0, 1, 1, 1, 0},
      {"no suspensions outside a competition", 2, 1, 0, 0, 1, 1, 1, 0, 2},
      {"a suspended player misses the match", 4, 1, 2, 0, 1, 0, 0, 1, 1},
      {"a banned player never changes", 4, 1, 0, 1, 1, 1, 0, 7, 1},
  };
  int id = kqdbtest::playerOf(kqdbtest::A, 3);
  for (const Case &c : cases) {
    // All cases use the same player, so the previous case's record must go first.
    KQDBclearStats();
    PlayerStatus st{};
    st.yellow = uint8_t(c.yellowBefore);
    st.suspension = uint8_t(c.suspensionBefore);
    st.banned = uint8_t(c.banned);
    st.goals = 1;
    KQDBstorePlayerStats(&st, id, -1);
    cup.kind = uint8_t(c.kind);
    // The 2 is the goals scored. A player who takes part goes from 1 goal to 3; one who is
    // suspended or banned stays at 1, and his bookings are ignored too. A missed match lowers the
    // suspension from 2 to 1.
    EXPECT_EQ(KQDBupdatePlayerStats(&cup, id, kqdbtest::A, 2, c.yellow, c.red, 0, 0, false), c.played) << c.name;
    KQDBgetPlayerStats(&st, id);
    // 7 stands for a ban that is still set, not for a length of suspension.
    EXPECT_EQ(st.banned ? 7 : st.suspension, c.suspension) << c.name;
    EXPECT_EQ(st.yellow, c.yellowAfter) << c.name;
    EXPECT_EQ(st.goals, c.played ? 3 : 1) << c.name;
  }
}

TEST_F(TournStats, UserFixturesAreForfeitedBySquadSize)
{
  // Two more clubs: F with 6 players, G with 7.
  using namespace kqdbtest;
  for (auto [id, n] : {std::pair{uint16_t(105), 6}, {uint16_t(106), 7}}) {
    KqdbTeamSource club = team(id, id == 105 ? "Fallowmere" : "Greyhaven", 1, n, 0);
    club.squad.clear();
    for (int i = 0; i < n; ++i) {
      // Ids start at id * 100 + 1000: 11500 to 11505 for club 105, 11600 to 11606 for club 106.
      // The blocks do not overlap and fit in 16 bits.
      f.players.push_back(player(uint16_t(id * 100 + 1000 + i), i == 0 ? 0 : 1 + i, 3, i + 1, 3));
      club.squad.push_back(uint16_t(id * 100 + 1000 + i));
    }
    f.teams.insert(f.teams.end() - 1, club);  // before the national team: ids ascend
  }
  f.comps[1].children.push_back(105);
  f.comps[1].children.push_back(106);
  attach(f);
  // The forfeit limit lies between these two sizes, so the cases below mean nothing if either
  // count is off.
  ASSERT_EQ(TEAMDBcountSquadPlayers(105), 6);
  ASSERT_EQ(TEAMDBcountSquadPlayers(106), 7);
  struct Case {
    const char *name;
    // A short squad matters only when the user's team is in the fixture: 105 v B ends 0-2 for user
    // 105 but is left alone for user A. Using 105 on both sides makes both short.
    uint16_t home, away, user;
    int decided, h, a;
  } cases[] = {
      {"six players forfeit", 105, B, 105, 1, 0, 2},
      {"seven players play", 106, B, 106, 0, 0, 0},
      {"both short: nil-nil", 105, 105, 105, 1, 0, 0},
      {"the other side short", B, 105, B, 1, 2, 0},
      {"no user team: never forfeited", 105, B, A, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // A new cup for each case lets the log checks below expect exactly one result.
    auto cup = tourntest::newCup();
    cup->stageCount = 1;
    cup->kind = CUP_FINAL_ROUND;
    cup->stage0.userTeamCount = 1;
    cup->stage0.userTeams[0] = c.user;
    CupFixture fx{};
    fx.home = c.home, fx.away = c.away, fx.partner = -1;
    // No score is -1, so the nil-nil case proves that zeros were really written.
    Match_playState()->lastScore[0] = Match_playState()->lastScore[1] = -1;
    EXPECT_EQ(TOURNapplyForfeit(cup.get(), 0, &fx), c.decided) << c.name;
    if (!c.decided)
      continue;
    EXPECT_EQ(fx.homeGoals, c.h) << c.name;
    EXPECT_EQ(fx.awayGoals, c.a) << c.name;
    EXPECT_EQ(Match_playState()->lastScore[0], c.h) << c.name;
    EXPECT_EQ(Match_playState()->lastScore[1], c.a) << c.name;
    const uint8_t *img = TOURNimage(cup.get());
    // The forfeit is also logged in the cup's image: the result code says the score is in the log,
    // which holds one byte for home, then one for away.
    EXPECT_EQ(TOURNreadResultCode(img, 0), RESULT_SCORE_LOG) << c.name;
    EXPECT_EQ(cup->resultCodeIndex, 1) << c.name;
    EXPECT_EQ(TOURNimage16(img, IMG_SCORE_COUNT), 1) << c.name;
    EXPECT_EQ(img[IMG_SCORE_LOG], c.h) << c.name;
    EXPECT_EQ(img[IMG_SCORE_LOG + 1], c.a) << c.name;
  }
}

} // namespace
