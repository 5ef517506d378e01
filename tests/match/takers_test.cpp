// Restart takers through the match step and their helpers: a throw-in in
// the own third waits a bounded time for a set play and is then thrown; a
// goal kick's aim, the taker's spot behind the ball and the free mate
// nearest the other goal.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/control.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/restart.h"

#include <cstdlib>

namespace {

using behaviourtest::BehaviourTest;

class Takers : public BehaviourTest {};

TEST_F(Takers, AThrowInInTheOwnThirdIsThrownAfterABoundedWait)
{
  // Team 0 defends negative z. Nobody is a set-piece member, so no set-play
  // pass is found: the wait ends after argument 2 and he throws.
  const int32_t hw = Pitch_geometry()->halfWidth;
  for (int i = 0; i < 3; i++)
    Team_get(0)->setPieceMembers[i] = nullptr;
  placeBall(hw, 0, -2000);
  Ball_record()->restartPoint = Point3{hw, 0, -2000};
  Match_setPlayPhase(PHASE_THROW_IN, 0);
  PlayerObject *taker = player(0, 4);
  place(taker, hw - 40, -2000);
  Player_setAction(taker, ACTION_THROW_IN_TAKER, 0, 1, 0, 0);
  int steps = 0;
  bool waited = false;
  while (taker->action == ACTION_THROW_IN_TAKER && steps < 400) {
    Match_step(2 << 16, 2 << 16);
    steps++;
    waited = waited || taker->actionStep == 5;
  }
  EXPECT_TRUE(waited);
  // 90 in position, then at most 59 + 29 + 90 more: 268 time units. He has
  // handed the throw to the kick state, whose release comes at the throw
  // clip's frame (this fixture has no animation bank).
  EXPECT_LT(steps, 300 / 2 + 30);
  EXPECT_EQ(taker->kick.player, taker);
  // He took the restart: he must not play the ball again before another
  // has, he is the taker who kicked, and the restart times out after 300.
  EXPECT_EQ(Match_playState()->restartKicker, taker);
  EXPECT_EQ(Match_playState()->kickedTaker, taker);
  EXPECT_EQ(Match_playState()->restartTimeout, 300);
}

// A human throw-in taker who does not aim is thrown for once the 30-unit
// aim deadline has passed: at the aim point, launch value 114 + length / 8.
TEST_F(Takers, AHumanWhoDoesNotAimIsThrownForAfterTheDeadline)
{
  const int32_t hw = Pitch_geometry()->halfWidth;
  placeBall(hw, 0, 600);
  Ball_record()->restartPoint = Ball_record()->incidentPoint = Point3{hw, 0, 600};
  Match_setPlayPhase(PHASE_THROW_IN, 0);
  Match_playState()->pendingPhase = PHASE_THROW_IN;
  Match_playState()->matchFlags &= ~(1u << 5);
  PlayerObject *taker = player(0, 4);
  place(taker, hw - 40, 600);
  ControlState pad{};
  taker->control = &pad;
  Team_get(0)->humanCount = 1;
  Player_setAction(taker, ACTION_THROW_IN_TAKER, 0, 1, 0, 0);
  const uint32_t start = Match_clock()->matchTicks;
  uint32_t thrownAt = 0;
  for (int i = 0; i < 100 && taker->action == ACTION_THROW_IN_TAKER; i++) {
    Match_step(2 << 16, 2 << 16);
    thrownAt = Match_clock()->matchTicks;
  }
  EXPECT_EQ(Match_playState()->aimMode, 2);  // a human aims at a point
  EXPECT_GE(thrownAt - start, 30u);
  EXPECT_LT(thrownAt - start, 60u);
  EXPECT_EQ(taker->kick.kind, 9);
  // The aim point lies 240 inside the touch line, level with the exit.
  EXPECT_NEAR(taker->kick.vector.length, 240, 8);
  EXPECT_NEAR(taker->kick.launchA, 114 + 240 / 8, 2);
  taker->control = nullptr;
  Team_get(0)->humanCount = 0;
}

// A human goal-kick taker who gives no aim gets the computer's goal kick
// once the aim deadline has passed, without the computer's long wait.
TEST_F(Takers, AHumanGoalKickWithoutAnAimIsTheComputersAfterTheDeadline)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t z = Team_get(0)->end == 1 ? g.halfLength - 100 : -(g.halfLength - 100);
  placeBall(300, 0, z);
  Ball_record()->restartPoint = Point3{300, 0, z};
  Match_setPlayPhase(PHASE_GOAL_KICK, 0);
  Match_playState()->pendingPhase = PHASE_GOAL_KICK;
  Match_playState()->matchFlags &= ~(1u << 5);
  PlayerObject *taker = player(0, 0);
  ControlState pad{};
  taker->control = &pad;
  Team_get(0)->humanCount = 1;
  place(taker, 300 + 140, z + (z > 0 ? 160 : -160));
  Player_setAction(taker, ACTION_GOAL_KICK_TAKER, 0, 1, 0, 0);
  const uint32_t start = Match_clock()->matchTicks;
  int steps = 0;
  for (; steps < 200 && taker->action == ACTION_GOAL_KICK_TAKER; steps++)
    Match_step(2 << 16, 2 << 16);
  EXPECT_EQ(taker->action, ACTION_KICK_BALL);
  EXPECT_LT(Match_clock()->matchTicks - start, 240u);  // the computer waits 240 first
  EXPECT_EQ(taker->kick.kind, 1);
  EXPECT_GE(std::abs(taker->kick.vector.dz), g.length / 3);
  taker->control = nullptr;
  Team_get(0)->humanCount = 0;
}

// A penalty: the aim window opens once the goalkeeper has stopped
// repositioning; a computer taker shoots 60 time units later, a human when
// his 150 units from the announcement have run out.
TEST_F(Takers, APenaltyIsShotWhenTheAimWindowCloses)
{
  const PitchGeometry &g = *Pitch_geometry();
  const Point3 spot = g.penaltySpot[Team_get(0)->end ^ 1];
  struct Case {
    bool human;
    int keeperSteps;     // steps the goalkeeper is still repositioning
    uint32_t low, high;  // time units from the window's opening to the shot
  } cases[] = {{false, 100, 60, 64}, {true, 0, 140, 152}};
  for (const Case &c : cases) {
    placeBall(spot.x, 0, spot.z);
    Ball_record()->restartPoint = spot;
    Match_setPlayPhase(PHASE_PENALTY, 0);
    Match_playState()->pendingPhase = PHASE_PENALTY;
    Match_playState()->matchFlags &= ~(1u << 5);
    PlayerObject *taker = player(0, 9), *keeper = player(1, 0);
    place(taker, spot.x, spot.z - 200 * (spot.z > 0 ? 1 : -1));
    ControlState pad{};
    taker->control = c.human ? &pad : nullptr;
    keeper->flags |= PF_REPOSITIONING;
    // He is the only taker: the one the restart chose goes back to rest (the
    // aim window is one for the match).
    for (int i = 0; i < 11; i++)
      if (player(0, i)->action == ACTION_PENALTY_TAKER)
        Player_resetAction(player(0, i));
    Player_setAction(taker, ACTION_PENALTY_TAKER, 0, 1, 0, 0);
    uint32_t opened = 0;
    for (int i = 0; i < 400 && taker->action == ACTION_PENALTY_TAKER; i++) {
      if (taker->actionStep == 4 && i >= c.keeperSteps)
        keeper->flags &= ~PF_REPOSITIONING;  // he is on his line
      if (taker->actionStep == 4) {
        EXPECT_EQ(opened, 0u) << c.human;
      } else if (taker->actionStep == 5 && !opened) {
        opened = Match_clock()->matchTicks;
        EXPECT_GE(i, c.keeperSteps) << c.human;  // not before the goalkeeper is ready
      }
      Match_step(2 << 16, 2 << 16);
    }
    ASSERT_NE(opened, 0u) << c.human;
    EXPECT_EQ(taker->action, ACTION_KICK_BALL) << c.human;
    const uint32_t waited = Match_clock()->matchTicks - opened;
    EXPECT_GE(waited, c.low) << c.human;
    EXPECT_LE(waited, c.high) << c.human;
    EXPECT_EQ(taker->kick.kind, 3) << c.human;
    EXPECT_EQ(Match_playState()->penaltyTaker, taker);
    // The kick is struck: the ball leaves the spot towards the goal behind it,
    // and the restart counts as taken only then.
    const int32_t towards = spot.z > 0 ? 1 : -1;
    for (int i = 0; i < 200 && (Ball_record()->owner || Ball_record()->speed == 0); i++) {
      EXPECT_NE(Match_playState()->phase, PHASE_OPEN_PLAY) << "restart taken before the strike, step " << i;
      Match_step(2 << 16, 2 << 16);
    }
    EXPECT_EQ(Ball_record()->owner, nullptr) << c.human;
    EXPECT_GT(Ball_record()->speed, 0) << c.human;
    EXPECT_EQ(Ball_record()->lastKicker, taker) << c.human;
    for (int i = 0; i < 10; i++)
      Match_step(2 << 16, 2 << 16);
    EXPECT_GT((Ball_record()->position.z - spot.z) * towards, 60) << c.human;
    taker->control = nullptr;
  }
}

TEST_F(Takers, GoalKickAimsBetweenAThirdAndTwoThirdsUpfield)
{
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *p = player(0, 0);
  place(p, 300, -g.halfLength + 160);
  for (int i = 0; i < 50; i++) {
    PlaneVector v;
    Action_goalKickSpot(p, &v);
    EXPECT_LT(std::abs(v.dx), g.width / 3 / 8);
    EXPECT_GE(v.dz, g.length / 3);
    EXPECT_LT(v.dz, 2 * (g.length / 3));
    EXPECT_EQ(v.length, Fix_approxLength(v.dx, v.dz));
  }
  // Team 1 kicks towards negative z.
  place(player(1, 0), 0, g.halfLength - 160);
  PlaneVector v;
  Action_goalKickSpot(player(1, 0), &v);
  EXPECT_LE(v.dz, -(g.length / 3));
}

TEST_F(Takers, TheSpotBehindTheBallAndTheFreeMateNearestTheGoal)
{
  const PitchGeometry &g = *Pitch_geometry();
  // A free kick of team 0 (attacking +z) straight in front of the goal: he
  // stands 160 further from it.
  Ball_record()->restartPoint = Point3{0, 0, 1000};
  Point3 spot;
  Action_setPieceAim(0, 160, &spot);
  EXPECT_EQ(spot.x, 0);
  EXPECT_EQ(spot.z, 840);
  // Goal side of z = 1000, nearest the goal line by |dz| + |x|; the excluded
  // and the reserved are passed over.
  TeamRecord *t = Team_get(0);
  for (int i = 0; i < 11; i++)
    place(player(0, i), -1500 + 100 * i, 0);
  place(player(0, 6), 900, 2000);   // 832 + 900
  place(player(0, 7), -100, 1800);  // 1032 + 100: the nearest
  place(player(0, 8), 0, 2500);     // excluded
  place(player(0, 9), 0, 2400);     // reserved
  player(0, 9)->flags |= PF_RESERVED;
  EXPECT_EQ(Action_findSetPieceSlot(t, 1000, player(0, 8)), player(0, 7));
  player(0, 9)->flags &= ~PF_RESERVED;
  EXPECT_EQ(Action_findSetPieceSlot(t, 1000, player(0, 8)), player(0, 9));
  EXPECT_EQ(Action_findSetPieceSlot(t, g.halfLength, nullptr), nullptr);
}

TEST_F(Takers, AComputerKickOffPartnerPlaysTheBallBackIntoHisHalf)
{
  setPhase(PHASE_OPEN_PLAY);
  placeBall(0, 0, 0);
  PlayerObject *p = player(0, 9);
  place(p, 30, 0);
  for (int i = 1; i < 11; i++)
    if (i != 9)
      place(player(0, i), -1500 + 300 * i, -900);  // his mates in his own half
  Player_setAction(p, ACTION_KICK_OFF_PARTNER, 0, 1, 0, 0);
  p->actionStep = 2;
  Action_kickOffPartner(p);
  const PlayerObject *r = Team_get(0)->designatedReceiver;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->loco.posZ, -900);
  EXPECT_EQ(Ball_record()->lastKicker, p);
  int idle = 0;
  for (int i = 0; i < 11; i++)
    idle += player(1, i)->action == ACTION_IDLE && player(1, i)->reactionDelay > 0;
  EXPECT_GE(idle, 2);
}

// The kick-off taker gains the ball and so becomes his team's key player:
// his partner walks to his place beside him at once instead of waiting out
// his 600-unit time-out.
TEST_F(Takers, TheKickOffPartnerStandsBesideTheTaker)
{
  placeBall(0, 0, 0);
  Ball_record()->restartPoint = Point3{0, 0, 0};
  Match_setPlayPhase(PHASE_KICK_OFF, 0);
  PlayerObject *taker = player(0, 9), *partner = player(0, 10);
  place(taker, 40, -60);
  place(partner, 300, -400);
  Player_setAction(taker, ACTION_KICK_OFF_TAKER, 0, 1, 0, 0);
  Player_setAction(partner, ACTION_KICK_OFF_PARTNER, 0, 1, 0, 0);
  int steps = 0;
  while (steps < 200 && partner->action == ACTION_KICK_OFF_PARTNER && partner->actionStep < 2) {
    Match_step(2 << 16, 2 << 16);
    steps++;
  }
  EXPECT_EQ(Team_get(0)->ballSidePlayer, taker);
  ASSERT_EQ(partner->action, ACTION_KICK_OFF_PARTNER) << "he gave up waiting";
  EXPECT_LT(steps, 200);
  EXPECT_LE(std::abs(partner->loco.posZ), 32) << "on the half-way line";
}

} // namespace
