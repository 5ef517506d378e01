// Rating receivers and shots on the real team records: lanes refused and
// rated, wall players, opponents beyond the pass, ties, the freedom count,
// the longest shot and blocked shots.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/shotaim.h"

namespace {

using behaviourtest::BehaviourTest;

// Team 0 attacks +z. Everybody but the passer starts off the pitch beside
// the far touchline; the opponents stand together behind the passer.
class PassEval : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    const int32_t off = Pitch_geometry()->halfWidth + 400;
    for (int i = 0; i < 11; i++) {
      place(player(0, i), off, -2000 + 300 * i);
      place(player(1, i), 0, -2500);
    }
    setPhase(PHASE_OPEN_PLAY);
    passer = player(0, 5);
    place(passer, 0, 0);
    passer->loco.facing = passer->loco.heading = 0;
    placeBall(0, 0, 0);
    PlayerPair_reset();
  }
  void put(PlayerObject *p, int32_t x, int32_t z)
  {
    place(p, x, z);
    PlayerPair_reset();
  }
  int32_t lane(const PlayerObject *receiver, const Point3 &target, int32_t *risk, int laneFlag = 0)
  {
    PlaneVector v;
    Fix_vectorApproxAngle(Player_position(passer), target, &v);
    return Ai_passLaneOpen(passer, receiver, target, v, risk, laneFlag);
  }
  PlayerObject *passer = nullptr;
};

TEST(PassScores, InterceptAndMarginScores)
{
  struct Case {
    int32_t m, o, c, want;
  } intercept[] = {
      {100, 150, 0, 50},   // within 60: a tie
      {100, 500, 0, 100},  // the receiver 400 earlier
      {100, 250, 0, 80},   // 60 + 40 x 150 / 300
      {100, 250, 300, 60},  // the margin covers both times
      {400, 100, 0, 0},    // 300 late: nothing
      {401, 100, 0, 0},
      {250, 100, 0, 20},   // 150 late: half of 40
      {130, 60, 0, 31},    // 70 late scores better than 150 late
      {250, 100, 300, 40},
      {250, 100, 150, 27},  // the margin takes the opponent's place: 100 late
  };
  for (const Case &c : intercept)
    EXPECT_EQ(Ai_interceptScore(c.m, c.o, c.c), c.want) << c.m << " " << c.o << " " << c.c;
  struct Pass {
    int32_t v;
    int ownThird;
    int32_t want;
  } pass[] = {{40, 0, 100}, {39, 0, 98}, {40, 1, 72}, {90, 1, 100}, {0, 0, 50}, {-150, 0, 5}, {-149, 0, 6},
              {-75, 1, 28}};
  for (const Pass &c : pass)
    EXPECT_EQ(Ai_passScore(c.v, c.ownThird), c.want) << c.v << " " << c.ownThird;
  EXPECT_EQ(Ai_interceptMargin(640, 1), 20);
  EXPECT_EQ(Ai_interceptMargin(640, 0), 40);
}

TEST_F(PassEval, TheShortestPassIs192)
{
  PlayerObject *r = player(0, 7);
  put(r, 0, 100);
  int32_t risk = -1;
  EXPECT_EQ(lane(r, Point3{0, 0, 191}, &risk), 0);
  EXPECT_GT(lane(r, Point3{0, 0, 192}, &risk), 0);
  EXPECT_EQ(risk, 0);  // short
  // Through the rating: a receiver whose target is 191 away rates 0.
  ReceiverRating rt{};
  PlaneVector v;
  Ai_evaluateReceiver(passer, r, Point3{0, 0, 191}, 70, 35, 0, &rt, &v, 0);
  EXPECT_EQ(rt.rating, 0);
  Ai_evaluateReceiver(passer, r, Point3{0, 0, 192}, 70, 35, 0, &rt, &v, 0);
  EXPECT_GT(rt.rating, 0);
  EXPECT_EQ(rt.rating % 4, 0);
}

TEST_F(PassEval, OpponentsInTheLane)
{
  // A pass of 1000 along +z to a receiver standing 50 short of its target.
  PlayerObject *r = player(0, 7);
  PlayerObject *q = player(1, 4);
  const Point3 target{0, 0, 1000};
  struct Case {
    int32_t qx, qz;
    bool wall;
    bool open;
    int32_t risk;
    const char *what;
  } cases[] = {
      {0, 500, false, false, 0, "in the lane"},
      {0, 500, true, true, 228, "a wall player only makes it risky"},
      {600, 500, false, true, 0, "outside the cone"},
      {0, 1300, false, true, 0, "300 beyond the pass"},
      {0, 1200, false, false, 0, "200 beyond the pass"},
      // One unit away the arcsine's ratio is 64: clamped, not out of range.
      {0, 1, false, false, 0, "at the passer's feet"},
      {0, 1, true, true, 228, "a wall player at the passer's feet"},
  };
  for (const Case &c : cases) {
    put(r, 0, 950);
    put(q, c.qx, c.qz);
    q->flags = c.wall ? q->flags | PF_IN_WALL : q->flags & ~PF_IN_WALL;
    int32_t risk = -1;
    const int32_t score = lane(r, target, &risk);
    EXPECT_EQ(score > 0, c.open) << c.what << " " << score;
    if (c.open) {
      EXPECT_EQ(risk, c.risk) << c.what;
    }
    q->flags &= ~PF_IN_WALL;
    put(q, 0, -2500);
  }
}

TEST_F(PassEval, ThrowInsRefuseLongLanes)
{
  PlayerObject *r = player(0, 7);
  put(r, 0, 1150);
  int32_t risk = 0;
  setPhase(PHASE_THROW_IN);
  EXPECT_EQ(lane(r, Point3{0, 0, 1201}, &risk), 0);
  EXPECT_GT(lane(r, Point3{0, 0, 1200}, &risk), 0);
}

TEST_F(PassEval, EqualRatingsGoToTheLaterMate)
{
  put(player(0, 3), -300, 600);
  put(player(0, 8), 300, 600);
  ReceiverRating ratings[11];
  ReceiverBest best[3];
  int32_t indexes[2];
  Ai_rateReceivers(passer, ratings, best, indexes, -1, 0);
  ASSERT_GT(ratings[3].rating, 0);
  EXPECT_EQ(ratings[3].rating, ratings[8].rating);
  EXPECT_EQ(best[ratings[8].zoneClass].bestIndex, 8);
  EXPECT_EQ(indexes[0], 8);
  // Off-pitch mates and the goalkeeper are not rated.
  EXPECT_EQ(ratings[0].rating, 0);
  EXPECT_EQ(ratings[9].rating, 0);
  // The skipped class is rated but never kept.
  Ai_rateReceivers(passer, ratings, best, indexes, ratings[8].zoneClass, 0);
  EXPECT_EQ(best[ratings[8].zoneClass].best, -1);
}

TEST_F(PassEval, ALongBackPassIsNeverRated)
{
  PlayerObject *r = player(0, 3);
  put(r, 0, -1700);  // class 2 and longer than a quarter of the pitch
  ReceiverRating rt{};
  PlaneVector v;
  Ai_evaluateReceiver(passer, r, Player_position(r), 70, 35, 0, &rt, &v, 0);
  EXPECT_EQ(rt.zoneClass, 2);
  EXPECT_EQ(rt.rating, 0);
}

TEST_F(PassEval, FreedomCountsCloseOpponents)
{
  PlayerObject *r = player(0, 7);
  put(r, 0, 1000);
  EXPECT_EQ(Ai_passFreedom(passer, r, nullptr), 2);
  struct Case {
    int32_t x1, z1, x2, z2;
    int32_t want;
  } cases[] = {
      {0, 40, 0, -2500, 0},   // one within 48 in front counts twice
      {0, 40, 10, 30, 0},     // two: never below 0
      {0, -40, 0, -2500, 1},  // behind within 48: once
      {0, 200, 0, -2500, 1},  // ahead inside the passer's radius 288
      {0, 1100, 0, -2500, 1}, // near the receiver
  };
  for (const Case &c : cases) {
    put(player(1, 2), c.x1, c.z1);
    put(player(1, 3), c.x2, c.z2);
    EXPECT_EQ(Ai_passFreedom(passer, r, nullptr), c.want) << c.x1 << "," << c.z1 << " " << c.x2 << "," << c.z2;
  }
}

TEST_F(PassEval, TheLongestShotIs1728)
{
  // The goalkeeper far off to the side: the spread test gives 100, less a
  // quarter beyond 864.
  put(player(1, 0), -1500, 2000);
  for (int32_t L : {1728, 1729}) {
    Point3 target{0, 0, L};
    PlaneVector v{L, 0, L, 0};
    int32_t hint = -1;
    EXPECT_EQ(Ai_aimSpread(passer, &target, v, &hint), L == 1728 ? 75 : 0) << L;
  }
  // The goalkeeper on the shooter's own spot: the bands' arcsines are
  // clamped, not divided by zero.
  put(player(1, 0), 0, 0);
  {
    Point3 target{0, 0, 600};
    PlaneVector v{600, 0, 600, 0};
    int32_t hint = -1;
    const int32_t spread = Ai_aimSpread(passer, &target, v, &hint);
    EXPECT_GE(spread, 20);
    EXPECT_LE(spread, 100);
  }
  put(player(1, 0), -1500, 2000);
  // An outfield defender on the line blocks it, however far.
  put(player(1, 5), 0, 1500);
  Point3 target{0, 0, 1700};
  PlaneVector v{1700, 0, 1700, 0};
  int32_t hint = -1;
  EXPECT_EQ(Ai_aimSpread(passer, &target, v, &hint), 0);
}

TEST_F(PassEval, EqualShotTotalsGoToTheMiddleCandidate)
{
  // Straight in front of the goal at 400 with nobody near: all five
  // candidates score alike, and the middle one is evaluated last.
  const int32_t goal = Pitch_geometry()->goalLineZ[1];
  put(passer, 0, goal - 400);
  passer->loco.facing = passer->loco.heading = 0;
  put(player(1, 0), -1500, 0);
  ShotCandidate c[5];
  const int32_t best = Ai_aimPoint(passer, c);
  for (int i = 0; i < 5; i++)
    ASSERT_EQ(c[i].total, c[2].total) << i;
  EXPECT_EQ(best, 2);
  EXPECT_GT(c[2].total, 0);
  EXPECT_EQ(c[2].z, goal);
}

} // namespace
