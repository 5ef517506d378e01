// The goalkeeper against shots on the built bank: every cell of the goal
// mouth has a save that handles the ball on either side, and shots at the
// nine cells from three distances, played through the match step, are saved
// where a goalkeeper saves them (low near the post and at him) more often
// than in the top corners, and no less often from farther out.
#include "tests/players/keeper_fixture.h"

#include "pc/source/match/matchcore.h"
#include "pc/source/players/player_reach.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/fixmath.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace {

using keepertest::KeeperTest;

class KeeperShots : public KeeperTest {};

TEST_F(KeeperShots, EveryCellOfTheGoalHasAHandlingSave)
{
  // The first animation of a pair reaches the last column, the second the
  // first; a pair of one animation the middle.
  bool covered[10] = {};
  for (int32_t e = 0; e < KEEPER_SAVE_ENTRIES; e++) {
    const KeeperSaveInfo s = Keeper_saveInfo(e);
    std::printf("save %2d anims %3d/%3d outcome %d flags %u strike height %3d cells %d %d\n", e, Keeper_saveAnim(e, 1),
                Keeper_saveAnim(e, 0), s.outcome, s.flags, s.strikeHeight, s.cells[0], s.cells[1]);
    ASSERT_GE(s.cells[0], 1);
    ASSERT_LE(s.cells[0], 9);
    ASSERT_GE(s.cells[1], 1);
    ASSERT_LE(s.cells[1], 9);
    if (s.flags & 1)
      continue;  // a foot save
    covered[s.cells[0]] = covered[s.cells[1]] = true;
  }
  for (int c = 1; c <= 9; c++)
    EXPECT_TRUE(covered[c]) << "no save that handles the ball reaches cell " << c;
}

TEST_F(KeeperShots, TheHighestSavesReachBallsAsHighAsHeStillGoesFor)
{
  // Out of his goal he leaves a ball 171 high or more and goes for anything
  // lower: the highest handling save must meet such a ball within the
  // planner's first height window (24), and a save straight up one as high
  // as the bar, or a shot that passes over a keeper off his line and dips
  // under the bar goes in untouched.
  int32_t highest = 0, highestUp = 0;
  for (int32_t e = 0; e < KEEPER_SAVE_ENTRIES; e++) {
    const KeeperSaveInfo s = Keeper_saveInfo(e);
    if (s.flags & 1)
      continue;
    highest = std::max(highest, s.strikeHeight);
    if (Keeper_saveAnim(e, 1) == Keeper_saveAnim(e, 0) && !(s.flags & 2))
      highestUp = std::max(highestUp, s.strikeHeight);
  }
  EXPECT_GE(highest + 24, 170);
  EXPECT_GE(highestUp + 24, Pitch_geometry()->goalHeight) << "a ball at his head as high as the bar";
}

TEST_F(KeeperShots, EachClipOfAPairDivesToTheSideItIsPlayedFor)
{
  // The first clip is played for a point on the side where the keeper's
  // point-side test gives 1, the second for the other: where each clip's
  // root goes, whichever way the keeper faces, must lie on
  // the side it is played for, or he dives away from the ball.
  for (const int32_t heading : {0, 512, 200}) {
    keeperAt(0, -hl + 150);
    keeper->loco.heading = keeper->loco.facing = heading;
    for (int32_t e = 0; e < KEEPER_SAVE_ENTRIES; e++) {
      if (Keeper_saveAnim(e, 1) == Keeper_saveAnim(e, 0))
        continue;  // one clip for both sides
      for (const int first : {1, 0}) {
        int32_t ticks = 0, d = 0, dir = 0;
        Keeper_saveReach(e, first, &ticks, &d, &dir);
        ASSERT_GT(d, 0) << "entry " << e;
        Point3 to;
        Fix_pointAtAngle(Player_position(keeper), d, heading + dir, &to);
        EXPECT_EQ(Player_pointSide(keeper, to), first)
            << "entry " << e << (first ? " first" : " second") << " clip " << Keeper_saveAnim(e, first)
            << " heading " << heading << " root direction " << dir;
      }
    }
  }
}

TEST_F(KeeperShots, ASaveIntoATopCornerTakesAsLongAsAKeeperNeedsToRiseThere)
{
  // A dive up into a top corner pushes off, jumps and stretches: no keeper
  // meets the ball there within 0.4 s (24 time units) of starting it, or
  // every shot under the bar is saved from the edge of the area. Saves of
  // the other cells may be quicker, and so may a lunge for a ball at head
  // height (a strike below 100) at the side, which the top row's cells
  // also hold.
  int top = 0;
  for (int32_t e = 0; e < KEEPER_SAVE_ENTRIES; e++) {
    const KeeperSaveInfo s = Keeper_saveInfo(e);
    if ((s.flags & 1) || (s.cells[0] != 1 && s.cells[0] != 3 && s.cells[1] != 1 && s.cells[1] != 3))
      continue;
    if (s.strikeHeight < 100)
      continue;
    top++;
    for (const int first : {1, 0}) {
      int32_t ticks = 0, d = 0, dir = 0;
      Keeper_saveReach(e, first, &ticks, &d, &dir);
      EXPECT_GE(ticks, 24) << "entry " << e << " clip " << Keeper_saveAnim(e, first);
    }
  }
  EXPECT_GT(top, 0);
}

// Outcomes of one shot.
enum Outcome { CATCH, PARRY, BLOCK, GOAL, MISS, OUTCOMES };

struct Tally {
  int n[OUTCOMES] = {};
  int saved() const { return n[CATCH] + n[PARRY] + n[BLOCK]; }
  int shots() const { return n[CATCH] + n[PARRY] + n[BLOCK] + n[GOAL] + n[MISS]; }
};

class ShotGrid : public KeeperTest {
protected:
  // A catch counts as one when the ball stays in his hands (or leaves them
  // by his own throw or kick) for the next 40 steps; else it is a goal or a
  // miss.
  Outcome held()
  {
    for (int i = 0; i < 40; i++) {
      const BallRecord &b = *Ball_record();
      if (b.flags & BF_WAS_GOAL)
        return GOAL;
      if (b.owner != keeper && b.lastKicker != keeper)
        return MISS;
      Match_preStep(2 << 16, 2 << 16);
    }
    return (Ball_record()->flags & BF_WAS_GOAL) ? GOAL : CATCH;
  }
  // A shot from (x, goal line + depth) at the cell; the keeper guards the
  // ball where it lies first.
  Outcome shotAt(int32_t x, int32_t depth, int cell, uint32_t seed)
  {
    const PitchGeometry &g = *Pitch_geometry();
    Match_resetForRestart(5);
    Match_startPeriod(0);
    Match_step(2 << 16, 2 << 16);
    setPhase(PHASE_OPEN_PLAY);
    Match_seedRandom(seed);
    const Point3 from{x, 0, -hl + depth};
    clearTheArea();
    keeperAt(0, -hl + 150);
    placeBall(from.x, 0, from.z);
    for (int i = 0; i < 45; i++)
      Match_preStep(2 << 16, 2 << 16);
    const int col = (cell - 1) % 3, row = (cell - 1) / 3;
    // A little spread by seed within the cell.
    const int32_t jx = int32_t(seed * 37 % 41) - 20, jy = int32_t(seed * 53 % 17) - 8;
    const int32_t tx = (col - 1) * (g.halfGoalWidth - 40) * (x >= 0 ? 1 : -1) + jx;
    const int32_t ty = std::max(4, (row == 0 ? g.goalHeight - 30 : row == 1 ? g.goalHeight / 2 : 14) + jy);
    const Point3 to{tx, ty, -hl - 20};
    const KeeperStats before = Keeper_stats();
    shoot(from, to, depth / 28 + 6);
    for (int i = 0; i < 120; i++) {
      Match_preStep(2 << 16, 2 << 16);
      const KeeperStats &k = Keeper_stats();
      if (k.catches > before.catches)
        return held();
      if (k.parries > before.parries || k.dives > before.dives)
        return PARRY;
      if (k.blocks > before.blocks)
        return BLOCK;
      const BallRecord &b = *Ball_record();
      if (b.flags & BF_WAS_GOAL)
        return GOAL;
      if (b.owner == keeper)
        return CATCH;
      if ((b.flags & BF_OUT_OF_PLAY) || b.owner)
        return MISS;
    }
    return MISS;
  }
};

TEST_F(ShotGrid, LowShotsAtEitherPostAreSavedFromEitherSide)
{
  // From 1100 out the keeper has time to get down to a low shot at either
  // post, whichever side the shooter stands.
  for (const int32_t x : {300, -300})
    for (const int cell : {7, 9}) {
      int saved = 0;
      for (uint32_t seed = 1; seed <= 10; seed++) {
        const Outcome o = shotAt(x, 1100, cell, seed);
        saved += o == CATCH || o == PARRY || o == BLOCK;
      }
      EXPECT_GE(saved, 8) << "shooter at x " << x << ", cell " << cell;
    }
}

// The grid: the shooter at x 300 (cell 9 is low at the near post, 5 the
// centre, 1 and 3 the top corners), 20 seeds a cell from each distance.
constexpr int32_t kDepths[3] = {700, 1100, 1600};
struct Grid {
  Tally tally[3][10];
  double rate[3] = {};
  int topCorners(int d) const { return std::max(tally[d][1].saved(), tally[d][3].saved()); }
};

class ShotGridRun : public ShotGrid {
protected:
  void run(Grid &g)
  {
    for (int d = 0; d < 3; d++) {
      int saved = 0, shots = 0;
      for (int cell = 1; cell <= 9; cell++) {
        Tally &t = g.tally[d][cell];
        for (uint32_t seed = 1; seed <= 20; seed++)
          t.n[shotAt(300, kDepths[d], cell, seed)]++;
        std::printf("distance %4d cell %d catches %2d parries %2d blocks %2d goals %2d misses %2d\n", kDepths[d], cell,
                    t.n[CATCH], t.n[PARRY], t.n[BLOCK], t.n[GOAL], t.n[MISS]);
        saved += t.saved();
        shots += t.shots();
      }
      g.rate[d] = shots ? double(saved) / shots : 0;
      std::printf("distance %4d saved %d of %d\n", kDepths[d], saved, shots);
    }
  }
};

TEST_F(ShotGridRun, SavesDoNotFallWithDistanceAndTheCentreIsSavedAtLeastAsOftenAsTheTopCorners)
{
  Grid g;
  run(g);
  for (int d = 0; d < 3; d++)
    EXPECT_GE(g.tally[d][5].saved(), g.topCorners(d)) << kDepths[d];
  // From outside the area the low shot at the near post is saved no less
  // than a top corner.
  for (int d = 1; d < 3; d++)
    EXPECT_GE(g.tally[d][9].saved(), g.topCorners(d)) << kDepths[d];
  EXPECT_GE(g.rate[1], g.rate[0]);
  EXPECT_GE(g.rate[2], g.rate[1]);
  // The planners re-plan every step but ask for each break once a flight.
  EXPECT_EQ(Clock_refusedBreaks(), 0);
}

// The order a goalkeeper's saves follow: low at the near post and at him
// more often than in the top corners, where he has to rise and reach
// farther. Close in he saves few low shots at the post either, from far
// out he reaches nearly everything: the near post shows the order from
// the edge of the area, the centre wherever he is not saving them all.
TEST_F(ShotGridRun, LowNearPostAndCentreAreSavedMoreThanTopCornersAndNoLessFromFarOut)
{
  Grid g;
  run(g);
  for (int d = 0; d < 2; d++)
    EXPECT_GT(g.tally[d][5].saved(), g.topCorners(d)) << kDepths[d];
  EXPECT_GT(g.tally[1][9].saved(), g.topCorners(1));
  EXPECT_GE(g.rate[1], g.rate[0]);
  EXPECT_GE(g.rate[2], g.rate[1]);
  EXPECT_EQ(Clock_refusedBreaks(), 0);
}

// A parry sends the ball away from his line: in each save clip's own frame
// (facing +z) the hands' movement at the strike, which the parry follows,
// is more forward than across towards the goal's middle. The standing side
// saves drew the hands back to the body after the strike, and their parry
// pushed the ball on along the line, across the goal.
TEST_F(KeeperShots, AParryGoesOutNotAlongTheLineTowardsTheMiddle)
{
  int checked = 0;
  for (int32_t e = 0; e < KEEPER_SAVE_ENTRIES; e++) {
    const KeeperSaveInfo info = Keeper_saveInfo(e);
    const bool parry = info.outcome == 1 || info.outcome == 3 || info.outcome == 4 || info.outcome == 7 ||
                       info.outcome == 8;
    if (!parry)
      continue;
    for (int first = 0; first < 2; first++) {
      int32_t ticks = 0, d = 0, dir = 0;
      Keeper_saveReach(e, first, &ticks, &d, &dir);
      const int32_t reachX = Fix_mul(MATH_sin(dir), d << 16) >> 16;
      if (std::abs(reachX) < 32)
        continue;  // a save in front of him: no side to push towards
      int8_t bytes[3];
      Keeper_saveBytes(e, first, bytes);
      const int32_t dx = bytes[0], dz = bytes[2];
      const bool inward = (dx > 0) != (reachX > 0) && dx != 0;
      EXPECT_FALSE(inward && std::abs(dx) > dz)
          << "entry " << e << (first ? " first" : " second") << ": reach x " << reachX << ", push " << dx << ","
          << dz;
      checked++;
    }
  }
  EXPECT_GE(checked, 20);
}

} // namespace

