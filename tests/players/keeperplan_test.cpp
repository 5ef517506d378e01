// The goalkeeper's ball-path routines and save planners on the built bank:
// the plane and height scans, the parry's speed limits and its rebound off
// a post, the plane he covers, the inner area, how urgent a ball is; the
// reaction delay and the guess, the save choice without handling, the
// height a shot may pass at, the penalty guess, the throttled dive search,
// the close-down rules and the claim refusals.
#include "tests/players/keeper_fixture.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/tackle.h"

#include <cstdlib>

namespace {

using keepertest::KeeperTest;

constexpr int32_t kOne = 0x10000;

class KeeperPath : public KeeperTest {
protected:
  // A ball at p (whole units) starting a flight at v (16.16).
  static void launch(const Point3 &p, const Point3 &v)
  {
    Ball_placeAt(p, 0, 0);
    BallRecord &b = *Ball_record();
    Ball_startFlight(&b.path, v.x, v.y, v.z, 0, 180);
  }
  static Point3 fix(const Point3 &p) { return Point3{p.x << 16, p.y << 16, p.z << 16}; }
};

TEST_F(KeeperPath, PlaneScanReportsOnlyAChangeFromASide)
{
  Point3 at;
  int32_t ticks = 0, positive = 0;
  uint32_t flags = 0;
  // Rolling away from the plane: it keeps its side.
  launch(Point3{0, 0, -400}, Point3{0, 0, 10 * kOne});
  ASSERT_TRUE(Keeper_startPlaneScan(fix(Point3{0, 0, -500}), Point3{0, 0, kOne}));
  EXPECT_FALSE(Keeper_pathEntry(&at, &ticks, &flags, &positive));
  // Rolling through it: the last point before the change, from the positive
  // side; a normal longer than 1.0 gives the same answer.
  for (int32_t n : {kOne, 4 * kOne}) {
    launch(Point3{0, 0, -400}, Point3{0, 0, -10 * kOne});
    ASSERT_TRUE(Keeper_startPlaneScan(fix(Point3{0, 0, -500}), Point3{0, 0, n}));
    ASSERT_TRUE(Keeper_pathEntry(&at, &ticks, &flags, &positive)) << n;
    EXPECT_GE(at.z, -500 * kOne);
    EXPECT_LT(at.z, -485 * kOne);
    EXPECT_EQ(positive, 1);
    EXPECT_GE(ticks, 9);
    EXPECT_LE(ticks, 11);
    EXPECT_FALSE(Keeper_pathEntry(&at, &ticks, &flags, &positive));
  }
  // Starting on a plane (height 50) and rising off it is no entry; coming
  // back down through it is.
  launch(Point3{0, 50, 0}, Point3{0, 4 * kOne, 0});
  ASSERT_TRUE(Keeper_startPlaneScan(fix(Point3{0, 50, 0}), Point3{0, kOne, 0}));
  ASSERT_TRUE(Keeper_pathEntry(&at, &ticks, &flags, &positive));
  EXPECT_EQ(positive, 1);
  EXPECT_GT(ticks, 30);
  EXPECT_GE(at.y, 50 * kOne);
}

TEST_F(KeeperPath, HeightCrossingGivesTheNearerSlot)
{
  launch(Point3{0, 0, 0}, Point3{0, 7 * kOne, 3 * kOne});
  ASSERT_TRUE(Keeper_startHeightScan(100));
  Point3 p;
  int32_t ticks = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(Keeper_nextHeightCrossing(&p, &ticks, &flags));
  // The two predicted positions around height 100 on the way up.
  const BallPath &path = Ball_record()->path;
  int32_t below = -1;
  for (int32_t t = 0; t + 1 < path.count; t++) {
    const BallSlot &a = path.slots[(path.start + t) % BALL_PATH_SLOTS];
    const BallSlot &b = path.slots[(path.start + t + 1) % BALL_PATH_SLOTS];
    if (a.y < 100 * kOne && b.y >= 100 * kOne) {
      below = t;
      break;
    }
  }
  ASSERT_GE(below, 0);
  const BallSlot &a = path.slots[(path.start + below) % BALL_PATH_SLOTS];
  const BallSlot &b = path.slots[(path.start + below + 1) % BALL_PATH_SLOTS];
  const BallSlot &near = std::abs(a.y - 100 * kOne) < std::abs(b.y - 100 * kOne) ? a : b;
  EXPECT_EQ(p.y, near.y);
  EXPECT_EQ(ticks, (&near == &a ? below : below + 1) + 1);
  // The next crossing is the way down, not rising.
  ASSERT_TRUE(Keeper_nextHeightCrossing(&p, &ticks, &flags));
  EXPECT_TRUE(flags & BS_NOT_RISING);
}

TEST_F(KeeperPath, AParryIsHeldBetweenItsSpeedsAndComesBackOffAPostForTheListedClips)
{
  clearTheArea();
  keeperAt(0, -hl + 100);
  struct Case {
    int32_t anim;
    int32_t dx, height, dz;
    int32_t lo, hi;
  } cases[] = {
      {133, 0, 0, 40, 5, 10},   // far too fast: held to 10
      {133, 0, 0, 1, 5, 10},    // far too slow: raised to 5
      {133, 0, 0, 0, 5, 5},     // nothing to scale: 5 along the parry direction
      {412, 0, 0, 40, 7, 15},   // a punch may leave at up to 15
      {412, 0, 4, 0, 7, 7},
  };
  for (const Case &c : cases) {
    Animate_play(&keeper->anim, c.anim, nullptr, 0);
    keeper->anim.baseAngle = 0;
    placeBall(0, 60, -hl + 300);
    Keeper_parry(keeper, c.dx, c.height, c.dz);
    const Point3 v = Ball_record()->velocity;
    const int32_t speed = Fix_length3(v);
    EXPECT_GE(speed, c.lo * kOne - c.lo * 655) << c.anim << " " << c.dz;
    EXPECT_LE(speed, c.hi * kOne + c.hi * 655) << c.anim << " " << c.dz;
    if (c.dz == 0 && c.height == 0) {
      EXPECT_GT(v.z, 0) << "along the parry direction";
    }
  }
  // The punch lifts less: 0.3 of the height term.
  Animate_play(&keeper->anim, 412, nullptr, 0);
  keeper->anim.baseAngle = 0;
  placeBall(0, 60, -hl + 300);
  Keeper_parry(keeper, 0, 4, 4);
  const Point3 punched = Ball_record()->velocity;
  Animate_play(&keeper->anim, 133, nullptr, 0);
  keeper->anim.baseAngle = 0;
  placeBall(0, 60, -hl + 300);
  Keeper_parry(keeper, 0, 4, 4);
  const Point3 caught = Ball_record()->velocity;
  EXPECT_LT(punched.y * 1000 / punched.z, caught.y * 1000 / caught.z);
  // Parried at the post from in front of it: clip 109 comes back out, 133
  // goes on.
  const int32_t postX = Pitch_geometry()->halfGoalWidth;
  for (int32_t anim : {109, 133}) {
    Animate_play(&keeper->anim, anim, nullptr, 0);
    keeper->anim.baseAngle = 0;
    placeBall(postX, 60, -hl + 60);
    Keeper_parry(keeper, 0, 0, -20);
    const Point3 v = Ball_record()->velocity;
    ASSERT_TRUE(Ball_markerAhead(Ball_record()->path.marker[BM_FRAME_HIT]) || anim == 109) << anim;
    if (anim == 109)
      EXPECT_GT(v.z, 0) << "z reversed";
    else
      EXPECT_LT(v.z, 0);
  }
}

TEST_F(KeeperPath, TheLineHeCovers)
{
  const int32_t hl = this->hl;
  Point3 point, normal;
  // On the ball: straight up the pitch from his end.
  keeperAt(0, -hl + 200);
  placeBall(0, 0, -hl + 200);
  Keeper_goalCrossing(keeper, &point, &normal);
  EXPECT_EQ(normal.z, kOne);
  EXPECT_EQ(normal.x, 0);
  // The ball straight out: the line square to him runs along the goal line
  // (parallel), so the plane faces the ball 16 in front of him.
  placeBall(0, 0, -hl + 900);
  Keeper_goalCrossing(keeper, &point, &normal);
  EXPECT_EQ(point.z, -hl + 216);
  EXPECT_EQ(normal.z, kOne);
  // At an angle: the plane runs from him to the post beyond the ball's side.
  keeperAt(60, -hl + 120);
  placeBall(700, 0, -hl + 600);
  Keeper_goalCrossing(keeper, &point, &normal);
  const int32_t px = Pitch_geometry()->halfGoalWidth + 32;
  const int32_t dx = px - 60, dz = 0 - 120;  // to the post at +x
  const int64_t dot = int64_t(dx) * normal.x + int64_t(dz) * normal.z;
  EXPECT_LT(std::abs(dot) >> 16, 8) << normal.x << " " << normal.z;
}

TEST_F(KeeperPath, InnerAreaAndUrgency)
{
  keeperAt(0, -hl + 100);
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t front = -(g.halfLength - g.penaltyAreaDepth);
  struct Case {
    Point3 p;
    int strict, want;
  } cases[] = {
      {{0, 0, -hl + 10}, 1, 1},  {{0, 0, -hl + 10}, 0, 0}, {{0, 0, -hl + 16}, 0, 1},
      {{0, 0, -hl - 5}, 1, 0},   {{0, 0, front - 160}, 1, 1}, {{0, 0, front - 159}, 1, 0},
      {{g.halfPenaltyAreaWidth - 160, 0, -hl + 300}, 1, 1}, {{g.halfPenaltyAreaWidth - 159, 0, -hl + 300}, 1, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Keeper_insideInnerArea(keeper, c.p, c.strict), c.want) << c.p.x << " " << c.p.z << " " << c.strict;
  placeBall(0, 0, 0);
  EXPECT_EQ(Keeper_shotUrgency(-3), 1);
  EXPECT_EQ(Keeper_shotUrgency(-2), 0);
  Ball_setOwner(keeper, 1);
  EXPECT_EQ(Keeper_shotUrgency(-3), 0);
}

class KeeperPlan : public KeeperTest {
protected:
  void SetUp() override
  {
    KeeperTest::SetUp();
    clearTheArea();
    keeperAt(0, -hl + 150);
  }
  // A shot from 700 out at (x, y) on the goal line; the goal-plane point
  // is known from the second look.
  bool shotAt(int32_t x, int32_t y, Point3 *X, int32_t *a)
  {
    shoot(Point3{250, 0, -hl + 700}, Point3{x, y, -hl - 10}, 30);
    Keeper_shotPath(keeper, X, a);
    return Keeper_shotPath(keeper, X, a) != 0;
  }
};

TEST_F(KeeperPlan, ReactionDelayFromTheAttributeRangeAndNoneWithAGuess)
{
  Point3 X;
  int32_t a = 0;
  ASSERT_TRUE(shotAt(180, 40, &X, &a));
  int32_t lo = 0, hi = 0;
  Attr_keeperReachPair(keeper, &lo, &hi);
  ASSERT_LT(lo, hi);
  struct Case {
    uint32_t draw;
    int32_t want;
  } cases[] = {{0, lo}, {uint32_t(hi - lo), hi}, {uint32_t(hi - lo + 1), lo}};
  for (const Case &c : cases) {
    const uint32_t draws[1] = {c.draw};
    Match_scriptRandom(draws);
    Keeper_computeSave(keeper, X, a);
    EXPECT_EQ(Match_scriptedRemaining(), 0);
    EXPECT_EQ(Keeper_savePlan(0).reactionDelay, c.want) << c.draw;
  }
  Keeper_setStoredGuess(0, 6);
  Match_resetDrawCount();
  Keeper_computeSave(keeper, X, a);
  EXPECT_EQ(Match_drawCount(), 0u);
  EXPECT_EQ(Keeper_savePlan(0).reactionDelay, 0);
}

TEST_F(KeeperPlan, TheSaveSideIsTakenFacingTheBallWhateverWayHeRuns)
{
  // Shots either side of him: the side (and so the clip, and the stand
  // point laid out facing the ball) is the same standing square to the
  // shot and sprinting across his goal either way, or he runs past the
  // ball's line and dives away from it.
  for (const int32_t x : {200, -200}) {
    int32_t want = -1;
    for (const int32_t heading : {0, 300, -300, 480}) {
      keeperAt(0, -hl + 150);
      keeper->loco.heading = heading;
      Point3 X;
      int32_t a = 0;
      ASSERT_TRUE(shotAt(x, 40, &X, &a));
      Keeper_computeSave(keeper, X, a);
      const int32_t side = Keeper_savePlan(0).ballSide;
      if (heading == 0)
        want = side;
      EXPECT_EQ(side, want) << "shot at " << x << ", heading " << heading;
    }
  }
}

TEST_F(KeeperPlan, WithoutHandlingOnlyTheFootSaves)
{
  Point3 X;
  int32_t a = 0;
  ASSERT_TRUE(shotAt(120, 10, &X, &a));
  const int32_t withHands = Keeper_computeSave(keeper, X, a);
  EXPECT_GE(withHands, 0);
  EXPECT_LT(withHands, 31);
  Team_get(0)->inPossession = 1;
  const int32_t feet = Keeper_computeSave(keeper, X, a);
  EXPECT_GE(feet, 31);
  EXPECT_LE(feet, 35);
  EXPECT_EQ(Keeper_savePlan(0).reactionDelay, 0);
}

TEST_F(KeeperPlan, AHighGoalPlanePointIsLeft)
{
  // Out in front of his line, a point at 171 or higher is left, at 143 or
  // higher already when he may not handle; nothing is drawn for it.
  struct Case {
    int32_t aim;
    int possession;
    int react;  // 1 when the planner goes on to choose a save
  } cases[] = {{260, 0, 0}, {175, 0, 1}, {175, 1, 0}};
  for (const Case &c : cases) {
    keeperAt(0, -hl + 150);
    Team_get(0)->inPossession = c.possession;
    Point3 X;
    int32_t a = 0;
    ASSERT_TRUE(shotAt(0, c.aim, &X, &a));
    ASSERT_GT(X.z, -hl + 48) << "the point lies out in front";
    if (c.aim == 260)
      ASSERT_GE(X.y, 171);
    else
      ASSERT_TRUE(X.y >= 143 && X.y < 171) << X.y;
    Match_resetDrawCount();
    int32_t entry = -1;
    Keeper_reactToShot(keeper, &entry);
    EXPECT_EQ(Match_drawCount() > 0, c.react == 1) << c.aim << " " << c.possession;
    EXPECT_EQ(Keeper_savePlan(0).pathInvalid, c.react ? 0 : 1) << c.aim << " " << c.possession;
  }
}

TEST_F(KeeperPlan, AFreshPointStartsTheSaveATickLater)
{
  placeBall(250, 0, -hl + 700);
  Point3 X;
  int32_t a = 0;
  shoot(Point3{250, 0, -hl + 700}, Point3{150, 40, -hl - 10}, 30);
  Keeper_guard(keeper);
  EXPECT_EQ(keeper->action, ACTION_KEEPER_GUARD);
  Keeper_guard(keeper);
  EXPECT_EQ(keeper->action, ACTION_KEEPER_SHOT_SAVE);
  (void)X;
  (void)a;
}

TEST_F(KeeperPlan, AGuessedCellIsDivedAtOnce)
{
  Keeper_setStoredGuess(0, 1);
  shoot(Point3{250, 0, -hl + 700}, Point3{150, 20, -hl - 10}, 30);
  int32_t entry = -1;
  Keeper_reactToShot(keeper, &entry);
  ASSERT_TRUE(Keeper_reactToShot(keeper, &entry));
  const KeeperSaveInfo s = Keeper_saveInfo(entry);
  EXPECT_TRUE(s.cells[0] == 1 || s.cells[1] == 1) << entry;
  Player_setAction(keeper, ACTION_KEEPER_SHOT_SAVE, 1, 0, entry, 0);
  bool dived = false;
  for (int i = 0; i < 30 && !dived; i++) {
    EXPECT_EQ(keeper->reactionDelay, 0);
    dived = Player_currentAnimId(keeper) == Keeper_saveAnim(keeper->actionArg1, 0);
    if (!dived)
      Match_preStep(2 << 16, 2 << 16);
  }
  EXPECT_TRUE(dived) << "the second animation, to the first column";
}

TEST_F(KeeperPlan, PenaltyGuessOfTheComputerIsOneDrawModNine)
{
  const int32_t cells[9] = {5, 2, 3, 6, 9, 8, 7, 4, 1};
  for (uint32_t v = 0; v < 9; v++) {
    const uint32_t draws[1] = {v + 9 * 7};
    Match_scriptRandom(draws);
    EXPECT_EQ(Keeper_penaltyGuess(keeper), cells[v]);
    EXPECT_EQ(Match_scriptedRemaining(), 0);
  }
  // A human keeps his guess until he holds a button; the pad then picks the
  // cell, the centre only when newly pressed or already the guess.
  ControlState c{};
  keeper->control = &c;
  Keeper_setStoredGuess(0, 2);
  c.stepX = -1, c.stepZ = 1;
  EXPECT_EQ(Keeper_penaltyGuess(keeper), 2);
  c.processed = 1u << 4;
  EXPECT_EQ(Keeper_penaltyGuess(keeper), 1);
  c.stepX = c.stepZ = 0;
  EXPECT_EQ(Keeper_penaltyGuess(keeper), 2);  // held, not new: the centre waits
  keeper->control = nullptr;
}

class KeeperDivePlan : public KeeperTest {
protected:
  void SetUp() override
  {
    KeeperTest::SetUp();
    clearTheArea();
    keeperAt(0, -hl + 200);
  }
  int plan()
  {
    int32_t entry, ct, tt, anim;
    Point3 c, t;
    return Keeper_planDive(keeper, &entry, &ct, &c, &tt, &t, &anim);
  }
  // A ball rolling across in front of him.
  void across()
  {
    Ball_placeAt(Point3{-500, 0, -hl + 330}, 0, 0);
    Ball_startFlight(&Ball_record()->path, 8 * kOne, 0, -kOne, 0, 180);
    Ball_record()->targetPoint = Point3{0, 0, -hl + 300};
  }
};

TEST_F(KeeperDivePlan, NoSearchWithinTwentyOfAFailedOneAndNoneForTheOtherHalf)
{
  // The opponents' man on the ball: every dive is dropped, the search fails.
  PlayerObject *man = player(1, 9);
  Team_get(1)->ballSidePlayer = man;
  across();
  place(man, -480, -hl + 330);
  EXPECT_EQ(plan(), 0);
  // He is gone, but the next search waits 20 time units.
  place(man, 1500, 0);
  across();
  EXPECT_EQ(plan(), 0) << "within 20 of the failed search";
  Match_clock()->matchTicks += 20;
  EXPECT_EQ(plan(), 1);
  // The ball's target in the other half: no dive.
  Keeper_initDive();
  across();
  Ball_record()->targetPoint = Point3{0, 0, 100};
  EXPECT_EQ(plan(), 0);
}

TEST_F(KeeperDivePlan, ACatchingDiveMustStayInTheInnerArea)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t front = -(g.halfLength - g.penaltyAreaDepth);
  // Take-off and landing inside: it stays; a take-off outside, or a landing
  // that carries him out, leaves.
  EXPECT_EQ(Keeper_diveLeavesArea(keeper, Point3{0, 0, -hl + 300}, Point3{60, 0, -hl + 300}, 147), 0);
  EXPECT_EQ(Keeper_diveLeavesArea(keeper, Point3{0, 0, front - 100}, Point3{0, 0, front - 60}, 147), 1);
  const int32_t edge = g.halfPenaltyAreaWidth - 170;
  EXPECT_EQ(Keeper_diveLeavesArea(keeper, Point3{edge, 0, -hl + 300}, Point3{edge + 200, 0, -hl + 300}, 147), 1);
  EXPECT_EQ(Keeper_diveAllowed(0), 1);
  EXPECT_EQ(Keeper_diveAllowed(1), 1);
  for (int e = 2; e < 6; e++)
    EXPECT_EQ(Keeper_diveAllowed(e), 0) << e;
}

class KeeperCloseDown : public KeeperTest {
protected:
  void SetUp() override
  {
    KeeperTest::SetUp();
    clearTheArea();
    keeperAt(0, -hl + 150);
    holder = player(1, 9);
  }
  PlayerObject *holder = nullptr;
};

TEST_F(KeeperCloseDown, TheHolderOfAKickedBallAndAKickingHolder)
{
  // A loose ball the holder kicked: he counts for 15 time units after it.
  place(holder, 100, -hl + 450);
  placeBall(100, 0, -hl + 420, holder);
  Match_clock()->matchTicks += 10;
  Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 10;
  Ball_kickGroundPass(holder, Point3{0, 0, -hl}, 40, 1);
  Ball_releaseOwner(holder);
  Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 10;
  EXPECT_EQ(Keeper_shouldCloseDown(keeper), 1);
  Match_clock()->matchTicks += 16;
  EXPECT_EQ(Keeper_shouldCloseDown(keeper), 0);
  // A kicking holder 242 away: left alone from 512, come at up to 480 in 517.
  struct Case {
    int32_t distance;
    int32_t action;
    int want;
  } cases[] = {{242, ACTION_KEEPER_GUARD, 0}, {240, ACTION_KEEPER_GUARD, 1}, {480, ACTION_KEEPER_CLOSE_DOWN, 1},
               {482, ACTION_KEEPER_CLOSE_DOWN, 0}};
  for (const Case &c : cases) {
    place(holder, 0, -hl + 150 + c.distance);
    placeBall(0, 0, -hl + 150 + c.distance - 30, holder);
    holder->action = ACTION_KICK_BALL;
    keeper->action = c.action;
    EXPECT_EQ(Keeper_shouldCloseDown(keeper), c.want) << c.distance << " " << c.action;
  }
}

TEST_F(KeeperCloseDown, ALandingOutsideTheInnerAreaBecomesASlide)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t front = -(g.halfLength - g.penaltyAreaDepth);
  struct Case {
    int32_t keeperZ, ballZ;
    bool dive;  // a close-down dive, else a slide
  } cases[] = {{front - 140, front - 100, false}, {-hl + 230, -hl + 260, true}};
  for (const Case &c : cases) {
    // The holder has just played the ball on, slowly.
    keeperAt(0, c.keeperZ);
    place(holder, 0, c.ballZ + 30);
    placeBall(0, 0, c.ballZ, holder);
    Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 10;
    Ball_kickGroundPass(holder, Point3{0, 0, c.ballZ - 40}, 60, 1);
    Ball_releaseOwner(holder);
    Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 10;
    const TackleStats before = Tackle_stats();
    Player_setAction(keeper, ACTION_KEEPER_CLOSE_DOWN, 1, 0, 0, 0);
    const int32_t id = Player_currentAnimId(keeper);
    const bool slid = Tackle_stats().started[1] > before.started[1];
    const bool dived = id == Keeper_closeDownAnim(0, 1) || id == Keeper_closeDownAnim(0, 0);
    EXPECT_EQ(dived, c.dive) << c.keeperZ;
    EXPECT_EQ(slid, !c.dive) << c.keeperZ;
  }
}

class KeeperReach : public KeeperTest {
protected:
  void SetUp() override
  {
    KeeperTest::SetUp();
    clearTheArea();
  }
};

TEST_F(KeeperReach, AnInterceptFartherFromGoalThanHeIsIsLeft)
{
  // A low ball into the goal area from the side.
  for (int32_t depth : {60, 250}) {
    keeperAt(0, -hl + depth);
    Ball_placeAt(Point3{-700, 40, -hl + 150}, 0, 0);
    Ball_kickToPoint(player(1, 9), Point3{300, 40, -hl + 150}, 40, 0, 1);
    Point3 c;
    int32_t t = 0;
    const int got = Keeper_interceptPlan(keeper, &c, &t);
    if (depth == 250) {
      EXPECT_EQ(got, 0) << "the ball passes between him and his goal";
    } else if (got) {
      EXPECT_LE(Fix_approxLength(c.x - Pitch_geometry()->goalCentre[0].x, c.z + hl), depth + 1);
    }
  }
}

TEST_F(KeeperReach, AnInterceptWhoseReachPointIsOver80AwayIsDropped)
{
  // At the moment of the dive he is still 300 short: standing, the point he
  // reaches lies within 80 and he dives; running at it, beyond 80, and the
  // plan is dropped.
  for (int32_t speed : {0, 7 * kOne}) {
    keeperAt(0, -hl + 250);
    Ball_placeAt(Point3{-900, 0, -hl + 600}, 0, 0);
    Ball_kickLob(player(1, 10), Point3{-50, 0, -hl + 100}, 0, 0, 120 << 16, 1);
    Ball_extendPrediction(Ball_record(), &Ball_record()->path, 120);
    Point3 c;
    int32_t t = 0;
    ASSERT_EQ(Keeper_interceptPlan(keeper, &c, &t), 1);
    Match_clock()->matchTicks += uint32_t(t);
    place(keeper, c.x + 300, c.z + 200);
    keeper->loco.direction = MATH_atan2(c.x - keeper->loco.posX, c.z - keeper->loco.posZ);
    keeper->loco.velocity.length = speed;
    Player_setAction(keeper, ACTION_KEEPER_INTERCEPT, 1, 0, 0, 0);
    EXPECT_EQ(Player_currentAnimId(keeper) == 158, speed == 0) << speed;
    EXPECT_EQ(keeper->actionStep, speed == 0 ? 1 : 0) << speed;
  }
}

TEST_F(KeeperReach, AClaimIsRefusedWhenOpponentsCrowdOrTheirManGetsThereFirst)
{
  keeperAt(0, -hl + 150);
  const auto cross = [&]() {
    Ball_placeAt(Point3{1400, 0, -hl + 500}, 0, 0);
    Ball_kickLob(player(1, 10), Point3{0, 0, -hl + 330}, 0, 0, 360 << 16, 1);
    Ball_extendPrediction(Ball_record(), &Ball_record()->path, 120);
  };
  Point3 s, c;
  int32_t t = 0;
  cross();
  ASSERT_EQ(Keeper_planClaim(keeper, 0, &s, &t, &c), 1) << "a free cross is claimed";
  // Two opponents where it comes down.
  Keeper_initClaim();
  cross();
  place(player(1, 3), c.x + 10, c.z);
  place(player(1, 4), c.x - 10, c.z + 10);
  EXPECT_EQ(Keeper_planClaim(keeper, 0, &s, &t, &c), 0);
  clearTheArea();
  // Entry 1 waits for the opponents' man: refused while he gets there with
  // 400 to spare.
  PlayerObject *man = player(1, 9);
  for (int32_t off : {100, 2600}) {
    Keeper_initClaim();
    cross();
    // The cross clears the crossing team's key player (he is not its
    // kicker); the team update makes him the man going for it.
    Team_get(1)->ballSidePlayer = man;
    place(man, c.x, c.z + off);
    Point3 s1, c1;
    EXPECT_EQ(Keeper_planClaim(keeper, 1, &s1, &t, &c1), off > 1000 ? 1 : 0) << off;
  }
}


TEST_F(KeeperReach, AClaimTakingOffUnder16FromTheGoalLineIsRefused)
{
  // The same cross moved towards the goal line until the take-off lies 16
  // in front of it: claimed; nearer: refused, for every entry.
  for (int entry = 0; entry < 3; entry++) {
    const auto plan = [&](int32_t dz, Point3 *s) {
      keeperAt(0, -hl + 100);
      Keeper_initClaim();
      Ball_placeAt(Point3{1400, 0, -hl + 500 + dz}, 0, 0);
      Ball_kickLob(player(1, 10), Point3{0, 0, -hl + 330 + dz}, 0, 0, 360 << 16, 1);
      Ball_extendPrediction(Ball_record(), &Ball_record()->path, 120);
      Point3 c;
      int32_t t = 0;
      return Keeper_planClaim(keeper, entry, s, &t, &c);
    };
    int32_t dz = 0, depth = 0;
    for (int tries = 0; tries < 4 && depth != 16; tries++) {
      Point3 s;
      ASSERT_EQ(plan(dz, &s), 1) << "entry " << entry << " moved " << dz;
      depth = s.z + hl;
      dz += 16 - depth;
    }
    ASSERT_EQ(depth, 16) << "entry " << entry;
    Point3 s;
    EXPECT_EQ(plan(dz, &s), 1) << "entry " << entry << " from 16";
    // The punch's take-off lies on the line from the goal centre, so a
    // unit's move of the cross may leave it where it was.
    int refusedAt = 0;
    for (int32_t in = 1; in <= 3 && !refusedAt; in++) {
      if (!plan(dz - in, &s))
        refusedAt = in;
      else
        EXPECT_GE(s.z + hl, 16) << "entry " << entry << " moved " << in << " in";
    }
    EXPECT_NE(refusedAt, 0) << "entry " << entry << " claimed from under 16";
  }
}

} // namespace
