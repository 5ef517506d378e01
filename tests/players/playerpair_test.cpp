// The player-pair cache: pair numbering, reuse for 10 ticks, the angle
// refreshing the distance, the two directions of a pair, and entries cleared
// by a reset computing at once.
#include <gtest/gtest.h>

#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/control.h"

namespace {

// Two bare teams with no match behind them. Player n is team n / 11, index n % 11, so 0 to 21 is
// the order the pair numbers build on.
struct Pair : ::testing::Test {
  TeamRecord teams[2]{};
  PlayerObject players[22]{};
  void SetUp() override
  {
    for (int t = 0; t < 2; ++t) {
      teams[t].index = t;
      for (int i = 0; i < 11; ++i) {
        PlayerObject &p = players[t * 11 + i];
        p.team = &teams[t];
        p.indexInTeam = i;
      }
    }
    Match_clock()->matchTicks = 0;
    // The cache outlives the fixture, so entries of an earlier test could still count as fresh at
    // these low ticks.
    PlayerPair_reset();
  }
  // Leaves the cache alone, so a moved pair can go on answering with its old values; the reuse
  // tests depend on that.
  void place(int n, int32_t x, int32_t z)
  {
    players[n].loco.posX = x;
    players[n].loco.posZ = z;
  }
};

// Pairs run row by row from the lower number: player 0 takes 0 to 20, player 1 starts at 21, and
// 22 * 21 / 2 = 231 pairs end at 230.
TEST_F(Pair, IndexNumbersTheUnorderedPairs)
{
  struct Case {
    int a, b, index, swapped;
  } cases[] = {{0, 1, 0, 0}, {0, 21, 20, 0}, {1, 2, 21, 0}, {20, 21, 230, 0}, {21, 20, 230, 1}, {12, 3, 0, 1}};
  // With a = 3 the lower and b = 12 the higher, b + 22a - (a + 1)(a + 2) / 2 gives 12 + 66 - 10 =
  // 68.
  cases[5].index = 12 + 22 * 3 - 4 * 5 / 2;
  for (const Case &c : cases) {
    int32_t index = -1, swapped = -1;
    ASSERT_TRUE(PlayerPair_index(&players[c.a], &players[c.b], &index, &swapped));
    EXPECT_EQ(index, c.index) << c.a << "," << c.b;
    EXPECT_EQ(swapped, c.swapped) << c.a << "," << c.b;
  }
  int32_t index = 0, swapped = 0;
  EXPECT_FALSE(PlayerPair_index(&players[4], &players[4], &index, &swapped));
}

TEST_F(Pair, SamePlayerAnswersZeroWithoutTheCache)
{
  place(5, 300, 400);
  EXPECT_EQ(PlayerPair_distance(&players[5], &players[5]), 0);
  EXPECT_EQ(PlayerPair_angle(&players[5], &players[5]), 0);
  for (int i = 0; i < PLAYER_PAIR_COUNT; ++i)
    EXPECT_EQ(PlayerPair_entry(i).distanceStamp | PlayerPair_entry(i).angleStamp, 0u);
}

TEST_F(Pair, DistanceIsReusedForTenTicks)
{
  place(20, 0, 0);
  place(21, 300, 400);
  Match_clock()->matchTicks = 100;
  // The length is approximate: the larger offset plus half the smaller, 400 + 150 = 550, where the
  // true one is 500.
  EXPECT_EQ(PlayerPair_distance(&players[20], &players[21]), 300 + 400 - 150);
  place(21, 1000, 0);
  // Age 10 still counts as fresh, and age 11 below does not. The swapped arguments reach the same
  // entry.
  Match_clock()->matchTicks = 110;
  EXPECT_EQ(PlayerPair_distance(&players[21], &players[20]), 550);
  Match_clock()->matchTicks = 111;
  EXPECT_EQ(PlayerPair_distance(&players[21], &players[20]), 1000);
  EXPECT_EQ(PlayerPair_entry(230).distanceStamp, 111u);
}

TEST_F(Pair, AngleRefreshesTheDistanceButNotTheReverse)
{
  place(0, 0, 0);
  place(1, 100, 0);  // +x: heading 256
  Match_clock()->matchTicks = 50;
  EXPECT_EQ(PlayerPair_angle(&players[0], &players[1]), 256);
  // The way back is half a turn on: 256 + 512 = 768, wrapped to -256 on a circle of 1024.
  EXPECT_EQ(PlayerPair_angle(&players[1], &players[0]), -256);
  EXPECT_EQ(PlayerPair_entry(0).angle, 256);
  EXPECT_EQ(PlayerPair_entry(0).distance, 100);

  // A later distance query recomputes the distance only; the stale angle
  // recomputes at its own query, together with the distance.
  place(1, 0, 200);
  Match_clock()->matchTicks = 70;
  EXPECT_EQ(PlayerPair_distance(&players[0], &players[1]), 200);
  EXPECT_EQ(PlayerPair_entry(0).angle, 256);
  EXPECT_EQ(PlayerPair_entry(0).angleStamp, 50u);
  // Still tick 70, so the distance 200 is fresh; only the angle's refresh replaces it with 300.
  place(1, 0, -300);
  EXPECT_EQ(PlayerPair_angle(&players[1], &players[0]), 0);
  EXPECT_EQ(PlayerPair_entry(0).angle, 512);  // lower-numbered to higher: -z
  EXPECT_EQ(PlayerPair_entry(0).distance, 300);
  EXPECT_EQ(PlayerPair_angle(&players[0], &players[1]), 512);
}

// The cleared stamp 0 at tick 0 looks 0 ticks old, so age alone must not make an entry usable.
TEST_F(Pair, AResetEntryComputesAtOnce)
{
  place(3, 0, 0);
  place(14, 0, 640);
  Match_clock()->matchTicks = 0;
  EXPECT_EQ(PlayerPair_distance(&players[3], &players[14]), 640);
  EXPECT_EQ(PlayerPair_angle(&players[14], &players[3]), 512);
}

TEST_F(Pair, PlayersOffTheTeamsAreComputedUncached)
{
  PlayerObject loose{};
  loose.loco.posX = 48;
  place(0, 0, 0);
  EXPECT_EQ(PlayerPair_distance(&loose, &players[0]), 48);
  EXPECT_EQ(PlayerPair_angle(&players[0], &loose), 256);
}

TEST_F(Pair, StickOrHeadingFollowsADeflectedStick)
{
  PlayerObject &p = players[7];
  p.loco.heading = 300;
  EXPECT_EQ(Player_stickOrHeading(&p), 300);
  HumanControl c{};
  p.control = &c;
  EXPECT_EQ(Player_stickOrHeading(&p), 300);  // centred stick
  c.stepX = -1;
  // The mask accepts -256 and 768 alike, the same heading.
  EXPECT_EQ(Player_stickOrHeading(&p) & 1023, 768);
  c.stepX = 0;
  c.stepZ = 1;
  EXPECT_EQ(Player_stickOrHeading(&p), 0);
  // The control is a local that dies before the fixture's players do.
  p.control = nullptr;
}

}  // namespace
