// The shoot-out's kick record on the real teams of the built database:
// sequences of kicks to a winner, sudden death, the marks of each block of
// five, the kicking order and its repetition, the goal log and the winner's
// extra goal; the restart roles give the kick to the current taker.
#include "tests/match/team_fixture.h"

#include "pc/source/match/shootout.h"
#include "pc/source/players/action.h"

#include <algorithm>
#include <vector>

namespace {

using teamtest::TeamTest;

class ShootoutTest : public TeamTest {
protected:
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_clock()->periodKind = PERIOD_SHOOTOUT;
  }
  // Kicks in turn from the first team; -> the result of the last kick and
  // the index of the kick that decided, or -1.
  static int kick(const std::vector<int> &kicks, int *decidedAt = nullptr)
  {
    int r = 2;
    if (decidedAt)
      *decidedAt = -1;
    for (size_t i = 0; i < kicks.size(); i++) {
      r = Referee_recordShootoutKick(kicks[i]);
      if (r != 2 && decidedAt && *decidedAt < 0)
        *decidedAt = int(i);
    }
    return r;
  }
  static const ShootoutState &so() { return MatchRecord_get()->shootout; }
};

TEST_F(ShootoutTest, SequencesToAWinner)
{
  struct Case {
    const char *name;
    int first;
    std::vector<int> kicks;  // in kicking order from the first team
    int winner, decidedAt;
    uint32_t score0, score1, rounds;
  } cases[] = {
      {"3 : 0 is decided by the second team's third kick", 0, {1, 0, 1, 0, 1, 0}, 0, 5, 3, 0, 2},
      {"3 : 0 after the first team's third kick is open", 0, {1, 0, 1, 0, 1}, 2, -1, 3, 0, 2},
      {"team 1 kicking first wins 3 : 0", 1, {1, 0, 1, 0, 1, 0}, 1, 5, 0, 3, 2},
      {"decided by the first team's fourth kick", 0, {1, 1, 1, 0, 1, 0, 1}, 0, 6, 4, 1, 3},
      {"4 : 4, then sudden death", 0, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0}, 0, 13, 6, 5, 6},
      {"5 : 5 after five, decided in the sixth round", 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, 1, 11, 5, 6, 5},
      {"a miss that can still be made up", 0, {0, 1, 1, 1}, 2, -1, 1, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Match_resetForRestart(3);
    Match_clock()->periodKind = PERIOD_SHOOTOUT;
    Shootout_begin(c.first);
    EXPECT_EQ(Shootout_teamToKick(), c.first);
    int at = 0;
    EXPECT_EQ(kick(c.kicks, &at), c.winner);
    EXPECT_EQ(at, c.decidedAt);
    EXPECT_EQ(so().score[0], c.score0);
    EXPECT_EQ(so().score[1], c.score1);
    EXPECT_EQ(so().round, c.rounds);
    const MatchRecord &r = *MatchRecord_get();
    EXPECT_EQ(r.score[0], c.winner == 0 ? 1 : 0) << "the winner gets one goal more";
    EXPECT_EQ(r.score[1], c.winner == 1 ? 1 : 0);
    EXPECT_EQ(bool(so().flags & SO_DECIDED), c.winner != 2);
    if (c.winner != 2) {
      EXPECT_EQ(Referee_recordShootoutKick(1), c.winner) << "a decided shoot-out keeps its winner";
      EXPECT_EQ(r.score[c.winner], 1);
      EXPECT_EQ(r.goalCount, int32_t(c.decidedAt + 1));
    }
  }
}

TEST_F(ShootoutTest, KicksLeftMarksAndDecidingFlags)
{
  Shootout_begin(1);
  EXPECT_EQ(so().kicksLeft[0], 5u);
  EXPECT_EQ(so().marks[1][0], 3);
  EXPECT_EQ(so().marks[0][0], 0);
  kick({1, 0});  // round 1 complete: 1 : 0 to team 1
  EXPECT_EQ(so().marks[1][0], 2);
  EXPECT_EQ(so().marks[0][0], 1);
  EXPECT_EQ(so().marks[1][1], 3);
  EXPECT_EQ(so().round, 1u);
  EXPECT_EQ(so().kicksLeft[0], 4u);
  EXPECT_EQ(so().kicksLeft[1], 4u);
  // 3 : 1 after three rounds: a goal by team 1 now wins, a miss does not lose.
  kick({1, 1, 1, 0});
  EXPECT_EQ(so().score[1], 3u);
  EXPECT_EQ(so().score[0], 1u);
  EXPECT_EQ(Shootout_teamToKick(), 1);
  EXPECT_TRUE(so().flags & SO_GOAL_DECIDES);
  EXPECT_FALSE(so().flags & SO_MISS_DECIDES);

  // Marks are cleared each time five rounds are complete.
  Shootout_begin(0);
  kick({1, 1, 1, 1, 1, 1, 1, 1, 1});
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(so().marks[0][i], 2);
  EXPECT_EQ(so().marks[1][4], 3);
  kick({1});  // 5 : 5, round 5 complete
  EXPECT_EQ(so().round, 5u);
  EXPECT_EQ(so().kicksLeft[0], 1u) << "sudden death";
  EXPECT_EQ(so().kicksLeft[1], 1u);
  EXPECT_EQ(so().marks[0][0], 3);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 5; i++)
      if (t || i) {
        EXPECT_EQ(so().marks[t][i], 0) << t << " " << i;
      }
  EXPECT_FALSE(so().flags & (SO_GOAL_DECIDES | SO_MISS_DECIDES)) << "a round's first kick decides nothing";
}

TEST_F(ShootoutTest, OrderSpecialistsFirstKeeperLastAndRepeating)
{
  const uint16_t *roles = team(0).teamData.specialists;
  Shootout_begin(0);
  const ShootoutOrder &o = *Shootout_order();
  ASSERT_EQ(o.count[0], 11);
  std::vector<int> specialists;
  for (int r = 4; r <= 8; r++) {
    const PlayerObject *p = Team_findBySquadSlot(0, roles[r]);
    if (p && std::find(specialists.begin(), specialists.end(), p->indexInTeam) == specialists.end())
      specialists.push_back(p->indexInTeam);
  }
  ASSERT_FALSE(specialists.empty());
  for (size_t i = 0; i < specialists.size(); i++)
    EXPECT_EQ(o.slots[0][i], specialists[i]);
  EXPECT_EQ(player(0, o.slots[0][10])->formationSlot, 0) << "the goalkeeper kicks last";
  std::vector<bool> seen(11);
  for (int i = 0; i < 11; i++)
    seen[size_t(o.slots[0][i])] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 11);

  // Three players off: the order of eight repeats from its start.
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(Team_removePlayer(1, 10 - i), 1);
  Shootout_begin(0);
  ASSERT_EQ(o.count[1], 8);
  for (int n = 0; n < 8; n++)
    EXPECT_EQ(Team_getShootoutTaker(1, n + 8), Team_getShootoutTaker(1, n));
  EXPECT_EQ(player(1, Team_getShootoutTaker(1, 15))->formationSlot, 0);
  // Round by round, team 1's takers follow its order.
  std::vector<int> takers;
  for (int k = 0; k < 20; k++) {
    if (Shootout_teamToKick() == 1)
      takers.push_back(Shootout_currentTaker(1)->indexInTeam);
    Referee_recordShootoutKick(1);
  }
  ASSERT_EQ(takers.size(), 10u);
  for (int k = 0; k < 10; k++)
    EXPECT_EQ(takers[size_t(k)], Team_getShootoutTaker(1, k));
}

TEST_F(ShootoutTest, KicksEnterTheGoalLogNotTheScore)
{
  Shootout_begin(0);
  const int firstTaker = Shootout_currentTaker(0)->indexInTeam;
  kick({1, 0, 0});
  const MatchRecord &r = *MatchRecord_get();
  ASSERT_EQ(r.goalCount, 3);
  EXPECT_EQ(r.goalLog[0].flags, GOAL_PENALTY | GOAL_SHOOTOUT);
  EXPECT_EQ(r.goalLog[0].squad, Team_squadSlotAt(0, firstTaker));
  EXPECT_EQ(r.goalLog[1].flags, GOAL_TEAM | GOAL_OWN | GOAL_PENALTY | GOAL_SHOOTOUT) << "a miss";
  EXPECT_EQ(r.goalLog[2].time, 1) << "the round";
  EXPECT_EQ(r.score[0] + r.score[1], 0);
  EXPECT_EQ(player(0, firstTaker)->playerData->goals, 0);
  EXPECT_EQ(so().names[0][0], player(0, firstTaker)->squadMember);

  // The stored record names the kicker by his squad slot.
  uint8_t bytes[RECORD_BYTES];
  MatchRecord_serialise(bytes);
  EXPECT_EQ(bytes[1600], Team_squadSlotAt(0, firstTaker));
}

TEST_F(ShootoutTest, TheRestartGivesTheKickToTheCurrentTaker)
{
  EXPECT_EQ(Shootout_currentTaker(0), nullptr) << "nobody before the start";
  Shootout_begin(1);
  kick({1});
  PlayerObject *taker = Shootout_currentTaker(0);
  ASSERT_NE(taker, nullptr);
  Match_setPlayPhase(PHASE_SHOOTOUT_KICK, 0);
  EXPECT_EQ(taker->action, ACTION_SHOOTOUT_TAKER);
}

} // namespace
