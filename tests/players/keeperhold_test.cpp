// The goalkeeper keeps what he catches: a shot at his chest, played through
// the match step on the built bank, is caught and stays in his hands through
// the save and the hold until he distributes it himself.
#include "tests/players/keeper_fixture.h"

#include "pc/source/match/matchcore.h"
#include "pc/source/match/setpiece.h"

#include <algorithm>
#include <cmath>

namespace {

using keepertest::KeeperTest;

class KeeperHold : public KeeperTest {};

TEST_F(KeeperHold, ACatchAtTheChestStaysInHisHandsUntilHeDistributes)
{
  clearTheArea();
  keeperAt(0, -hl + 150);
  const Point3 from{0, 0, -hl + 900};
  placeBall(from.x, 0, from.z);
  for (int i = 0; i < 20; i++)
    Match_preStep(2 << 16, 2 << 16);
  const KeeperStats before = Keeper_stats();
  shoot(from, Point3{0, 110, -hl - 20}, 40);
  int caught = -1, held = 0;
  bool released = false, holding = false;
  int32_t farthest = 0;
  for (int i = 0; i < 400 && !released; i++) {
    Match_preStep(2 << 16, 2 << 16);
    const BallRecord &b = *Ball_record();
    ASSERT_FALSE(b.flags & BF_WAS_GOAL) << "step " << i;
    if (caught < 0 && Keeper_stats().catches > before.catches)
      caught = i;
    if (caught < 0)
      continue;
    if (b.owner == keeper && (b.flags & BF_HELD)) {
      held++;
      // Holding he is the taker of his own release, aimed at nobody yet.
      if (keeper->action == ACTION_KEEPER_HOLD_BALL || keeper->previousAction == ACTION_KEEPER_HOLD_BALL) {
        holding = true;
        EXPECT_EQ(Match_playState()->setPieceTaker, keeper) << "step " << i;
        EXPECT_EQ(SetPiece_aim()->receiver, nullptr) << "step " << i;
      }
      farthest = std::max(farthest, Fix_approxLength(b.position.x - keeper->loco.posX, b.position.z - keeper->loco.posZ));
    } else {
      // The ball leaves his hands only by his own throw or kick.
      released = true;
      EXPECT_EQ(b.lastKicker, keeper) << "step " << i << ", his action " << keeper->action;
    }
  }
  ASSERT_GE(caught, 0) << "no catch";
  EXPECT_TRUE(released) << "he never distributed it";
  EXPECT_TRUE(holding) << "he never held it in his hold state";
  EXPECT_GE(held, 10) << "held through the save clip and the hold";
  EXPECT_LE(farthest, 40) << "the ball in his hands";
}

// His guard point lies between his goal and the ball, never beyond the
// ball: a ball loose on or by his line beside a post is his to reach.
TEST_F(KeeperHold, HisGuardPointIsNeverBeyondTheBall)
{
  clearTheArea();
  keeperAt(0, -hl + 100);
  const struct {
    int32_t x, depth;  // the ball, and its distance in from the goal line
  } cases[] = {{85, 4}, {-85, 4}, {150, 30}, {-200, 60}, {0, 40}, {300, 500}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    placeBall(c.x, 0, -hl + c.depth);
    Match_preStep(2 << 16, 2 << 16);
    const Point3 &b = Ball_record()->position;
    Point3 p;
    Keeper_anglePoint(keeper, &p);
    const Point3 g{0, 0, -hl};
    EXPECT_LE(std::hypot(p.x - g.x, p.z - g.z), std::hypot(b.x - g.x, b.z - g.z) + 8);
  }
}

} // namespace
