// The goalkeeper on the real team records: when he may use his hands, the
// hold-ball deadline forcing a kick, dropping the ball barring his hands,
// taking a dead ball with his feet, and his place at a free kick.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/playerpair.h"

namespace {

using behaviourtest::BehaviourTest;

// Team 0 defends the goal at negative z; its goalkeeper stands 300 out.
class Keeper : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    hl = Pitch_geometry()->halfLength;
    keeper = player(0, 0);
    place(keeper, 0, -hl + 300);
    setPhase(PHASE_OPEN_PLAY);
    Team_get(0)->inPossession = Team_get(1)->inPossession = 0;
    Team_get(0)->lastReleasingKeeper = keeper;
    PlayerPair_reset();
  }
  void TearDown() override
  {
    keeper->control = nullptr;
    BehaviourTest::TearDown();
  }
  // The keeper holding the ball in 513, facing the given way, human or not.
  void holding(int32_t heading, bool byHuman)
  {
    placeBall(0, 40, -hl + 300, nullptr);
    Ball_setOwner(keeper, 1);
    Ball_record()->dribbler = keeper;
    keeper->control = byHuman ? &control : nullptr;
    keeper->loco.heading = keeper->loco.facing = heading;
    Player_setAction(keeper, ACTION_KEEPER_HOLD_BALL, 0, 1, 0, 0);
  }
  int32_t hl = 0;
  PlayerObject *keeper = nullptr;
  ControlState control{};
};

TEST_F(Keeper, HandlingRules)
{
  TeamRecord &t = *Team_get(0);
  Keeper_setHandlingAllowed(keeper, 1);
  EXPECT_EQ(Keeper_mayHandle(keeper), 1);
  EXPECT_EQ(Keeper_mayPickUp(keeper), 1);
  t.inPossession = 1;  // his own team has the ball
  EXPECT_EQ(Keeper_mayHandle(keeper), 0);
  EXPECT_EQ(Keeper_mayHandleAt(keeper, Player_position(keeper)), 0);
  t.inPossession = 0;
  EXPECT_EQ(Keeper_mayHandleAt(keeper, Point3{0, 0, 0}), 0);  // outside his area
  Keeper_setRehandleBar(keeper, 1);
  EXPECT_EQ(Keeper_mayHandle(keeper), 0);
  EXPECT_EQ(Keeper_mayPickUp(keeper), 0);
  Keeper_setRehandleBar(keeper, 0);
  t.lastReleasingKeeper = nullptr;  // not the active goalkeeper
  EXPECT_EQ(Keeper_mayPickUp(keeper), 0);
  t.lastReleasingKeeper = keeper;
  place(keeper, 0, hl - 300);  // in a penalty area, but not in his own half
  EXPECT_EQ(Keeper_mayPickUp(keeper), 0);
  place(keeper, 0, -hl + 300);
  Keeper_setHandlingAllowed(keeper, 0);
  EXPECT_EQ(Keeper_mayPickUp(keeper), 0);
  keeper->previousAction = ACTION_KEEPER_DIVE;  // back from a dive he may
  EXPECT_EQ(Keeper_mayPickUp(keeper), 1);
}

TEST_F(Keeper, AHumanWhoHoldsOnIsMadeToKick)
{
  struct Case {
    int32_t heading;  // 0 faces upfield, 512 must turn first
    int32_t seconds;
  } cases[] = {{0, 15}, {512, 17}};
  for (const Case &c : cases) {
    Match_clock()->matchSeconds = 100;
    holding(c.heading, true);
    Keeper_holdBall(keeper);
    if (c.heading) {
      EXPECT_EQ(keeper->actionStep, 2);
      keeper->loco.heading = keeper->loco.facing;  // the turn has come round
      Keeper_holdBall(keeper);
    }
    ASSERT_EQ(keeper->actionStep, 4) << c.heading;
    Match_clock()->matchSeconds = 100 + c.seconds;
    Keeper_holdBall(keeper);
    EXPECT_EQ(keeper->action, ACTION_KEEPER_HOLD_BALL) << c.heading;
    EXPECT_EQ(Keeper_distributionMode(0), 0);
    Match_clock()->matchSeconds = 101 + c.seconds;
    Keeper_holdBall(keeper);
    EXPECT_EQ(Keeper_distributionMode(0), 16) << c.heading;
    EXPECT_EQ(keeper->action, ACTION_KICK_BALL) << c.heading;
  }
}

// Through the match step: after 15 seconds of holding, a human goalkeeper is
// made to kick in a match, but may hold on for as long as he likes in
// training.
TEST_F(Keeper, TheHoldDeadlineForcesAKickOnlyOutsideTraining)
{
  struct Case {
    int matchKind;
    bool forced;
  } cases[] = {{0, true}, {1, false}};
  for (const Case &c : cases) {
    Match_settings()->matchKind = c.matchKind;
    Match_clock()->matchSeconds = 100;
    holding(0, true);
    for (int i = 0; i < 10 && keeper->actionStep != 4; i++)
      Match_preStep(2 << 16, 2 << 16);
    ASSERT_EQ(keeper->actionStep, 4) << c.matchKind;
    Match_clock()->matchSeconds += 20;
    for (int i = 0; i < 5 && keeper->action == ACTION_KEEPER_HOLD_BALL; i++)
      Match_preStep(2 << 16, 2 << 16);
    EXPECT_EQ(Keeper_distributionMode(0), c.forced ? 16 : 0) << c.matchKind;
    EXPECT_EQ(keeper->action, c.forced ? ACTION_KICK_BALL : ACTION_KEEPER_HOLD_BALL) << c.matchKind;
  }
  Match_settings()->matchKind = 0;
}

// A human's distribution by the mode his buttons chose: a throw with nobody
// chosen goes 1200 along his heading; a throw to a mate close by is rolled;
// a kick with nobody in his heading goes 1840 along it. The stick turns him
// while he holds the ball.
TEST_F(Keeper, AHumanThrowsRollsOrKicksAndTurnsWithTheStick)
{
  TeamRecord &t = *Team_get(0);
  PlayerObject *mate = player(0, 3);
  const int32_t off = Pitch_geometry()->halfWidth + 400;
  for (int i = 1; i < 11; i++)
    place(player(0, i), off, -hl + 300 + 200 * i);  // off the pitch, out of his heading
  struct Case {
    const char *what;
    int32_t mode;
    bool chosenMate;
    int32_t kind, launchKind, length;
  } cases[] = {
      {"throw", 13, false, 10, 6, 1200},
      {"rolled", 12, true, 10, 2, -1},
      {"kick", 4, false, 1, 6, 1840},
  };
  for (const Case &c : cases) {
    Match_clock()->matchSeconds = 100;
    holding(0, true);
    Keeper_holdBall(keeper);
    ASSERT_EQ(keeper->actionStep, 4) << c.what;
    place(mate, 0, -hl + 300 + 400);
    Match_playState()->passTarget = c.chosenMate ? mate : nullptr;
    t.designatedReceiver = nullptr;
    Keeper_setDistributionMode(0, c.mode);
    Keeper_holdBall(keeper);
    EXPECT_EQ(keeper->action, ACTION_KICK_BALL) << c.what;
    EXPECT_EQ(keeper->kick.kind, c.kind) << c.what;
    EXPECT_EQ(keeper->kick.launchKind, c.launchKind) << c.what;
    if (c.length > 0) {
      EXPECT_NEAR(keeper->kick.vector.length, c.length, 4) << c.what;
    }
    if (c.chosenMate) {
      EXPECT_EQ(t.designatedReceiver, mate) << c.what;
    }
    place(mate, off, -hl + 900);
  }
  Match_playState()->passTarget = nullptr;
  // The stick a quarter turn away from his heading: he turns to it.
  Match_clock()->matchSeconds = 100;
  holding(0, true);
  Keeper_holdBall(keeper);
  ASSERT_EQ(keeper->actionStep, 4);
  keeper->loco.posZ = -hl + 1400;  // well out of his area: he stands
  keeper->loco.heading = keeper->loco.facing = 0;
  control.stickMagnitude = 1 << 16;
  control.stickBaseAngle = 256;  // the vector along +x
  Keeper_holdBall(keeper);
  EXPECT_EQ(keeper->actionStep, 2);
  EXPECT_EQ(keeper->loco.facing, 256);
  control.stickMagnitude = 0;
}

TEST_F(Keeper, ADroppedBallBarsHisHandsUntilAnotherHasIt)
{
  Match_clock()->matchSeconds = 100;
  holding(0, true);
  Keeper_holdBall(keeper);
  ASSERT_EQ(keeper->actionStep, 4);
  Keeper_setDistributionMode(0, 11);
  Keeper_holdBall(keeper);
  EXPECT_EQ(keeper->action, ACTION_FREE_PLAY);
  EXPECT_EQ(Keeper_getHoldState(keeper), 1);
  EXPECT_EQ(Ball_record()->flags & BF_HELD, 0u);
  EXPECT_EQ(Keeper_mayHandle(keeper), 0);
  EXPECT_EQ(Keeper_mayPickUp(keeper), 0);
  Ball_setOwner(player(1, 9), 0);
  Keeper_afterRelease(keeper);
  EXPECT_EQ(Keeper_mayHandle(keeper), 1);
}

TEST_F(Keeper, AComputerKeeperDistributes)
{
  holding(0, false);
  Keeper_holdBall(keeper);
  EXPECT_EQ(keeper->action, ACTION_KICK_BALL);
  // The kick state releases the ball at the kick's contact frame.
  for (int i = 0; i < 60 && Ball_record()->owner == keeper; i++)
    Match_step(2 << 16, 2 << 16);
  EXPECT_NE(Ball_record()->owner, keeper);
}

TEST_F(Keeper, ADeadBallAtHisFeetIsTakenWithTheFeet)
{
  for (int32_t d : {55, 57}) {
    Player_setAction(keeper, ACTION_KEEPER_GUARD, 0, 1, 0, 0);
    placeBall(0, 0, -hl + 300 + d);
    Ball_record()->previousOwner = nullptr;
    keeper->previousAction = ACTION_KEEPER_GUARD;
    PlayerPair_reset();
    Keeper_guard(keeper);
    // Free play runs at once and may already have played the ball on.
    const BallRecord &b = *Ball_record();
    EXPECT_EQ(b.owner == keeper || b.previousOwner == keeper, d == 55) << d;
    EXPECT_EQ(keeper->previousAction == ACTION_FREE_PLAY || keeper->action == ACTION_FREE_PLAY, d == 55) << d;
  }
}

TEST_F(Keeper, AtAFreeKickInHisThirdHeStandsOnHisLine)
{
  setPhase(PHASE_FREE_KICK);
  Match_playState()->restartTeam = 1;
  Ball_record()->restartPoint = Point3{300, 0, -hl + 700};
  const int32_t sixth = Pitch_geometry()->goalWidth / 6;
  struct Case {
    uint32_t flags;
    int32_t x;
  } cases[] = {{0, 0}, {1u << 21, sixth}, {(1u << 21) | (1u << 22), -sixth}};
  for (const Case &c : cases) {
    Match_playState()->matchFlags = (Match_playState()->matchFlags & ~(3u << 21)) | c.flags;
    Player_setAction(keeper, ACTION_KEEPER_GUARD, 0, 1, 0, 0);
    Keeper_guard(keeper);
    EXPECT_EQ(keeper->action, ACTION_KEEPER_FREE_KICK_GUARD);
    EXPECT_EQ(keeper->loco.target.x, c.x) << c.flags;
    EXPECT_EQ(keeper->loco.target.z, -hl + 48) << c.flags;
  }
  Match_playState()->matchFlags &= ~(3u << 21);
  // A free kick in the middle third leaves him guarding.
  Ball_record()->restartPoint = Point3{0, 0, 0};
  Player_setAction(keeper, ACTION_KEEPER_GUARD, 0, 1, 0, 0);
  Keeper_guard(keeper);
  EXPECT_EQ(keeper->action, ACTION_KEEPER_GUARD);
}

} // namespace
