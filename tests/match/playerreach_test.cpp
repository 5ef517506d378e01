// Reach geometry: interception against a runner simulated tick by tick, the
// lead vector, relative directions, the reach towards a point and detours
// round an obstacle.
#include "pc/source/players/player_reach.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;
constexpr int32_t ONE = 0x10000;

class Reach : public TeamTest {};

// The first tick at which a runner of whole speed s, going straight for the
// point's place at that tick, gets there.
int bruteForce(const Point3 &r, int32_t s, const Point3 &p, int32_t vx, int32_t vz)
{
  for (int n = 1; n < 180; n++) {
    const int32_t x = p.x + n * vx, z = p.z + n * vz;
    if (Fix_approxLength(x - r.x, z - r.z) <= s * n)
      return n;
  }
  return -1;
}

TEST_F(Reach, InterceptAgainstABruteForceRunner)
{
  int checked = 0;
  for (int i = 0; i < 60; i++) {
    const Point3 r{(i * 173) % 1200 - 600, 0, (i * 311) % 1600 - 800};
    const Point3 p{(i * 97) % 800 - 400, 0, (i * 53) % 900 - 450};
    const int32_t vx = (i % 7) - 3, vz = (i % 5) - 2, s = 4 + i % 5;
    Point3 out;
    const int32_t n = Player_interceptPoint(r, s * ONE, p, vx * ONE, vz * ONE, 100000, 100000, &out);
    const int want = bruteForce(r, s, p, vx, vz);
    if (want < 0) {
      EXPECT_EQ(n, -1) << i;
      continue;
    }
    ASSERT_GT(n, 0) << i;
    EXPECT_EQ(out.x, p.x + n * vx);
    EXPECT_EQ(out.z, p.z + n * vz);
    // The search works in whole units a tick: a runner one unit a tick
    // faster is there by then, and the answer is never much later than the
    // exact one.
    EXPECT_GE(n, bruteForce(r, s + 1, p, vx, vz)) << i;
    EXPECT_LE(Fix_approxLength(out.x - r.x, out.z - r.z), (s + 1) * n) << i;
    EXPECT_LE(n, want + 8) << i;
    checked++;
  }
  EXPECT_GT(checked, 40);
  // The point leaves the bounds first: no answer.
  Point3 out;
  EXPECT_EQ(Player_interceptPoint(Point3{0, 0, 0}, 2 * ONE, Point3{0, 0, 1000}, 0, 20 * ONE, 3000, 1100, &out), -1);
}

TEST_F(Reach, LeadVectorAndRelativeDirection)
{
  PlayerObject *p = player(0, 4);
  PlaneVector v;
  Player_leadVector(p, 50, 0, &v);
  EXPECT_EQ(v.length, 32);
  p->boostTicks = 5;
  Player_leadVector(p, 50, 0, &v);
  EXPECT_EQ(v.length, 64);
  p->boostExhausted = 1;
  Player_leadVector(p, 50, 0, &v);
  EXPECT_EQ(v.length, 32);
  p->loco.heading = 0;
  struct {
    int32_t h;
    int cls;
  } cases[] = {{127, 0}, {128, 3}, {-128, 2}, {384, 3}, {385, 1}, {-385, 1}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(Player_relativeDirection(p, nullptr, &c.h), c.cls) << c.h;
}

TEST_F(Reach, ReachTowardsAPoint)
{
  PlayerObject *p = player(0, 4);
  placePlayer(p, 0, 0);
  Point3 out;
  int32_t h = 0;
  // Standing: at most the budget towards the target; 1 only with 98% covered.
  EXPECT_EQ(Player_reachableTowards(p, Point3{0, 0, 100}, Point3{0, 0, 200}, 50, &out, &h), 0);
  EXPECT_EQ(out.z, 50);
  EXPECT_EQ(Player_reachableTowards(p, Point3{0, 0, 100}, Point3{0, 0, 200}, 99, &out, &h), 1);
  EXPECT_EQ(Player_reachableTowards(p, Point3{0, 0, 100}, Point3{0, 0, 200}, 97, &out, &h), 0);
  // Running towards it at 12 doubles the budget.
  Fix_polarVector(12 * ONE, 0, &p->loco.velocity);
  p->loco.direction = 0;
  EXPECT_EQ(Player_reachableTowards(p, Point3{0, 0, 100}, Point3{0, 0, 200}, 50, &out, &h), 1);
}

TEST_F(Reach, DetoursRoundAnObstacle)
{
  PlayerObject *p = player(0, 4);
  const Point3 c{0, 0, 0};
  struct Case {
    const char *what;
    Point3 at, target;
    int detour;
  } cases[] = {
      {"inside, target away from the centre", {0, 0, 20}, {0, 0, 500}, 0},
      {"inside, target through the centre", {0, 0, 20}, {0, 0, -500}, 1},
      {"outside, the obstacle in the way", {0, 0, -300}, {0, 0, 300}, 1},
      {"outside, the way clear", {0, 0, -300}, {500, 0, -300}, 0},
  };
  for (const Case &k : cases) {
    placePlayer(p, k.at.x, k.at.z);
    Point3 t = k.target;
    EXPECT_EQ(Player_detourAround(p, c, 60, &t), k.detour) << k.what;
    if (k.detour) {
      EXPECT_GE(Fix_approxLength(t.x, t.z), 45) << k.what << ": the new target clears the obstacle";
      EXPECT_LE(Fix_approxLength(t.x, t.z), 70) << k.what;
    }
  }
  // Straight out to the full radius.
  placePlayer(p, 0, 20);
  Point3 t{0, 0, -500};
  Player_detourAround(p, c, 60, &t);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.z, 60);
}

} // namespace
