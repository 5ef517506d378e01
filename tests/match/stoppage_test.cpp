// Players out of play: an arrived stoppage walker stays and faces the ball,
// a confrontation at exactly 40 or 48 goes back to its start, a wall
// player's first fidget waits 120..375.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/playerpair.h"

namespace {

using behaviourtest::BehaviourTest;

class Stoppage : public BehaviourTest {};

TEST_F(Stoppage, AnArrivedWalkerStaysFacingTheBall)
{
  Match_clock()->clockFlags |= CLOCK_PERIOD_ENDED;
  const int32_t x = Pitch_geometry()->halfWidth + 720;
  PlayerObject *p = player(1, 6);
  place(p, x, -56);  // within 48 of every gathering point
  placeBall(0, 0, 0);
  Player_setAction(p, ACTION_STOPPAGE_WALK_A, 0, 1, 0, 0);
  for (int i = 0; i < 150; i++) {
    p->actionTimer += 2;
    Action_stoppageWalk(p);
  }
  EXPECT_EQ(p->action, ACTION_STOPPAGE_WALK_A);
  EXPECT_NEAR(p->loco.facing, -256, 6);  // towards the ball at the centre
  Match_clock()->clockFlags &= ~CLOCK_PERIOD_ENDED;
}

TEST_F(Stoppage, AConfrontationBetween40And48StartsAgain)
{
  setPhase(PHASE_FREE_KICK);
  PlayerObject *p = player(0, 6), *q = player(1, 6);
  struct Case {
    int32_t d;
    int32_t step;
  } cases[] = {{39, 3}, {40, 0}, {44, 0}, {48, 0}, {49, 3}};
  for (const Case &c : cases) {
    place(q, 0, 0);
    place(p, 0, -c.d);
    PlayerPair_reset();
    Player_setAction(p, ACTION_CONFRONT, 0, 1, q->indexInTeam, 0);
    p->actionStep = 3;
    p->loco.velocity = PlaneVector{0x10000, 0, 0x10000, 0};  // still moving
    Action_confront(p);
    EXPECT_EQ(p->actionStep, c.step) << c.d;
  }
  // An opponent slot outside the team ends it.
  Player_setAction(p, ACTION_CONFRONT, 0, 1, 11, 0);
  Action_confront(p);
  EXPECT_NE(p->action, ACTION_CONFRONT);
}

TEST_F(Stoppage, AWallPlayersFirstFidgetWaits120To375)
{
  setPhase(PHASE_FREE_KICK);
  PlayerObject *p = player(1, 5);
  int32_t low = 1000, high = 0;
  for (int i = 0; i < 60; i++) {
    place(p, 0, 1500);
    p->flags |= PF_IN_WALL;
    Player_setAction(p, ACTION_WALL_PLAYER, 0, 1, 0, 0);
    Action_wallPlayer(p);
    ASSERT_EQ(p->actionStep, 1);
    p->loco.heading = p->loco.facing;
    Action_wallPlayer(p);
    ASSERT_EQ(p->actionStep, 2);
    // The wait is the limit in the high half of his script counter; the
    // waited time in its low half starts from 0.
    const int32_t wait = int32_t(uint32_t(p->scriptPos) >> 16);
    EXPECT_EQ(uint32_t(p->scriptPos) & 0xFFFFu, 0u);
    low = std::min(low, wait);
    high = std::max(high, wait);
  }
  EXPECT_GE(low, 120);
  EXPECT_LE(high, 375);
  EXPECT_GT(high, low);
  p->flags &= ~PF_IN_WALL;
}

} // namespace
