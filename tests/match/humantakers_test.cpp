// Restart takers steered by a human, through the match step with real
// controller slots: the kick-off waits for the human's button (30 seconds
// at most), a penalty taker goes across the ball on his human's signal and
// shoots when the human closes the aim window, and a restart hands the taker
// the right human's controller.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/flow.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/players/control.h"

namespace {

using behaviourtest::BehaviourTest;

uint32_t g_pad[2];
uint32_t readPad(int slot) { return slot == 0 || slot == 1 ? g_pad[slot] : 0; }

constexpr uint32_t kButton0 = 1u << 4, kButton2 = 1u << 6;

class HumanTakers : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    g_pad[0] = g_pad[1] = 0;
    Control_setReadButtonsCallback(readPad);
  }
  void TearDown() override
  {
    for (int slot = 0; slot < 2; slot++)
      Match_attachController(slot, 2, 0, 0);
    Control_setReadButtonsCallback(Control_defaultReadButtons);
    *Referee_incident() = RefereeIncident{};
    BehaviourTest::TearDown();
  }
  // Slot `slot` steers team 0's computer player nearest (x, z).
  static PlayerObject *attachNear(int slot, int32_t x, int32_t z)
  {
    placeBall(x, 0, z);
    Match_attachController(slot, 0, 0, 0);
    return Control_slot(slot)->player;
  }
  static void restartAt(int32_t x, int32_t z)
  {
    placeBall(x, 0, z);
    Ball_record()->restartPoint = Point3{x, 0, z};
  }
  static PlayerObject *inAction(int team, int action)
  {
    for (int i = 0; i < 11; i++)
      if (player(team, i)->action == action)
        return player(team, i);
    return nullptr;
  }
  static uint32_t now() { return Match_clock()->matchTicks; }
  static void step() { Match_step(2 << 16, 2 << 16); }
};

// Time units from the moment the taker is ready (step 3) to his kick: a
// computer after his first second, within 133 of the ball; a human when he
// presses, and without a press after 30 seconds. The kick hands the human's
// controller to the mate the ball goes to.
TEST_F(HumanTakers, AHumanKicksOffWithHisButtonOrAfterThirtySeconds)
{
  struct Case {
    bool human;
    int32_t pressAt;  // time units after step 3, -1 never
    uint32_t low, high;
  } cases[] = {{false, -1, 60, 124}, {true, 400, 400, 406}, {true, -1, 1800, 1806}};
  for (const Case &c : cases) {
    if (c.human)
      attachNear(0, 0, -2000);
    else
      Match_attachController(0, 2, 0, 0);
    restartAt(0, 0);
    Match_setPlayPhase(PHASE_KICK_OFF, 0);
    Match_playState()->matchFlags &= ~(1u << 5);
    PlayerObject *taker = inAction(0, ACTION_KICK_OFF_TAKER);
    ASSERT_NE(taker, nullptr);
    uint32_t ready = 0;
    for (int i = 0; i < 1200 && taker->action == ACTION_KICK_OFF_TAKER; i++) {
      if (!ready && taker->actionStep == 3)
        ready = now();
      g_pad[0] = ready && c.pressAt >= 0 && now() - ready >= uint32_t(c.pressAt) ? kButton0 : 0;
      if (ready && c.human) {
        ASSERT_NE(taker->control, nullptr) << "the taker steered by the human";
      }
      step();
    }
    g_pad[0] = 0;
    ASSERT_NE(ready, 0u) << c.human;
    EXPECT_EQ(taker->action, ACTION_KICK_BALL) << c.human << " " << c.pressAt;
    const uint32_t waited = now() - ready;
    EXPECT_GE(waited, c.low) << c.human << " " << c.pressAt;
    EXPECT_LE(waited, c.high) << c.human << " " << c.pressAt;
    if (c.human) {
      const PlayerObject *steered = Control_slot(0)->player;
      ASSERT_NE(steered, nullptr);
      EXPECT_NE(steered, taker);
      EXPECT_EQ(steered->team, Team_get(0));
    }
  }
}

// A human penalty taker: given the controller once he lines up; his first
// button is the go signal (he goes to stand on the other side of the ball
// and stops tracking it), his third closes the window and he shoots at once,
// long before his time runs out.
TEST_F(HumanTakers, APenaltyTakerCrossesOnTheSignalAndShootsOnTheButton)
{
  attachNear(0, 0, -2000);
  const Point3 spot = Pitch_geometry()->penaltySpot[Team_get(0)->end ^ 1];
  restartAt(spot.x, spot.z);
  Match_setPlayPhase(PHASE_PENALTY, 0);
  Match_playState()->matchFlags &= ~(1u << 5);
  PlayerObject *taker = inAction(0, ACTION_PENALTY_TAKER);
  ASSERT_NE(taker, nullptr);
  PlayerObject *keeper = Team_get(1)->goalkeeper;
  for (int i = 0; i < 800 && taker->actionStep != 5; i++) {
    if (taker->actionStep == 4 && keeper)
      keeper->flags &= ~PF_REPOSITIONING;  // he is on his line
    step();
  }
  ASSERT_EQ(taker->actionStep, 5);
  step();
  step();  // the controller's buttons start afresh on the new player
  EXPECT_EQ(taker->control, Control_slot(0));
  EXPECT_NE(Match_playState()->aimWords[0], 0);
  const int32_t deadline = taker->actionArg1;
  const int32_t before = taker->loco.target.x - spot.x;
  ASSERT_EQ(std::abs(before), 96);
  // The go signal.
  g_pad[0] = kButton0;
  for (int i = 0; i < 10 && taker->loco.target.x - spot.x == before; i++) {
    step();
  }
  g_pad[0] = 0;
  for (int i = 0; i < 10 && taker->loco.target.x - spot.x == before; i++)
    step();
  EXPECT_EQ(taker->loco.target.x - spot.x, -before);
  EXPECT_EQ(taker->flags & PF_AUTO_FACE, 0u);
  EXPECT_EQ(taker->intentRaised, 0);
  EXPECT_EQ(taker->action, ACTION_PENALTY_TAKER);  // the window is still open
  // The shot.
  g_pad[0] = kButton2;
  for (int i = 0; i < 10 && taker->action == ACTION_PENALTY_TAKER; i++)
    step();
  g_pad[0] = 0;
  EXPECT_EQ(taker->action, ACTION_KICK_BALL);
  EXPECT_LT(int32_t(now()), deadline);
  EXPECT_EQ(taker->kick.kind, 3);
  EXPECT_EQ(Match_playState()->penaltyTaker, taker);
}

// A human penalty taker's time to shoot starts when the goalkeeper is on
// his line: a goalkeeper who takes 300 units to get there costs him none.
TEST_F(HumanTakers, APenaltyTakersTimeStartsWhenTheGoalkeeperIsSet)
{
  attachNear(0, 0, -2000);
  const Point3 spot = Pitch_geometry()->penaltySpot[Team_get(0)->end ^ 1];
  restartAt(spot.x, spot.z);
  Match_setPlayPhase(PHASE_PENALTY, 0);
  Match_playState()->matchFlags &= ~(1u << 5);
  PlayerObject *taker = inAction(0, ACTION_PENALTY_TAKER);
  ASSERT_NE(taker, nullptr);
  PlayerObject *keeper = Team_get(1)->goalkeeper;
  ASSERT_NE(keeper, nullptr);
  uint32_t waitFrom = 0;
  for (int i = 0; i < 800 && taker->actionStep != 5; i++) {
    if (taker->actionStep == 4) {
      if (!waitFrom)
        waitFrom = now();
      // Still walking to his line for 300 units.
      if (now() - waitFrom < 300)
        keeper->flags |= PF_REPOSITIONING;
      else
        keeper->flags &= ~PF_REPOSITIONING;
    }
    step();
  }
  ASSERT_EQ(taker->actionStep, 5);
  EXPECT_GE(int32_t(now() - waitFrom), 300);
  EXPECT_GE(taker->actionArg1 - int32_t(now()), 140) << "his 150 units are still ahead of him";
  EXPECT_NE(Match_playState()->aimWords[0], 0);
}

// Controllers change sides while a computer takes a throw-in: the taker is
// placed again as the set-piece taker, and the human who now steers him
// aims the throw.
TEST_F(HumanTakers, ATakerIsPlacedAgainWhenControllersChangeSides)
{
  const int32_t fwd = Team_get(0)->end == 1 ? -1 : 1;
  const int32_t x = Pitch_geometry()->halfWidth, z = -fwd * 2000;  // his own third: he waits 90 units
  restartAt(x, z);
  Match_setPlayPhase(PHASE_THROW_IN, 0);
  Match_playState()->pendingPhase = PHASE_THROW_IN;
  Match_playState()->matchFlags &= ~(1u << 5);
  PlayerObject *taker = inAction(0, ACTION_THROW_IN_TAKER);
  ASSERT_NE(taker, nullptr);
  for (int i = 0; i < 300 && taker->actionStep < 3; i++)
    step();
  ASSERT_EQ(taker->actionStep, 3);
  ASSERT_EQ(taker->control, nullptr);
  EXPECT_EQ(Match_playState()->aimMode, AIM_COMPUTER);
  Match_attachController(0, 0, 0, 0);
  step();
  EXPECT_NE(taker->control, nullptr);
  EXPECT_EQ(Match_playState()->aimMode, AIM_HUMAN) << "the human aims the throw";
  EXPECT_EQ(taker->action, ACTION_THROW_IN_TAKER);
}

// A restart called off while its human aims: the taker goes back to rest
// and the aim window closes.
TEST_F(HumanTakers, ACalledOffRestartEndsTheHumanAim)
{
  attachNear(0, 0, -2000);
  const Point3 spot = Pitch_geometry()->penaltySpot[Team_get(0)->end ^ 1];
  restartAt(spot.x, spot.z);
  Match_setPlayPhase(PHASE_PENALTY, 0);
  Match_playState()->matchFlags &= ~(1u << 5);
  PlayerObject *taker = inAction(0, ACTION_PENALTY_TAKER);
  ASSERT_NE(taker, nullptr);
  PlayerObject *keeper = Team_get(1)->goalkeeper;
  for (int i = 0; i < 800 && taker->actionStep != 5; i++) {
    if (taker->actionStep == 4 && keeper)
      keeper->flags &= ~PF_REPOSITIONING;
    step();
  }
  ASSERT_EQ(taker->actionStep, 5);
  step();
  ASSERT_NE(Match_playState()->aimWords[0], 0) << "the human aims";
  Match_playState()->matchFlags |= 1u << 2;
  step();
  EXPECT_NE(taker->action, ACTION_PENALTY_TAKER);
  EXPECT_EQ(Match_playState()->aimWords[0], 0);
  Match_playState()->matchFlags &= ~(1u << 2);
}

// Two humans on team 0. A free-kick taker gets the controller of the human
// who was fouled; any other taker, and a free kick without a fouled human,
// the team's next controller in turn.
TEST_F(HumanTakers, ARestartHandsTheTakerTheRightHumansController)
{
  attachNear(0, -2000, -1500);
  attachNear(1, 2000, -1500);
  ASSERT_EQ(Team_get(0)->humanCount, 2);
  ASSERT_NE(Control_slot(0)->player, Control_slot(1)->player);
  struct Case {
    int action, phase;
    int taker;       // index in team 0
    int fouled;      // the slot steering the fouled player, -1 none
    int wantedSlot;
  } cases[] = {
      {ACTION_FREE_KICK_TAKER, PHASE_FREE_KICK, 7, 1, 1},  // the fouled human's; the turn stays
      {ACTION_FREE_KICK_TAKER, PHASE_FREE_KICK, 8, -1, 0}, // turn 0
      {ACTION_CORNER_TAKER, PHASE_CORNER, 9, 0, 1},        // a corner takes turn 1
      {ACTION_GOAL_KICK_TAKER, PHASE_GOAL_KICK, 0, -1, 0}, // turn 2 comes round to the first
  };
  for (const Case &c : cases) {
    PlayerObject *taker = player(0, c.taker);
    ASSERT_EQ(taker->control, nullptr) << c.taker;
    RefereeIncident &inc = *Referee_incident();
    inc = RefereeIncident{};
    if (c.fouled >= 0) {
      inc.victim = Control_slot(c.fouled)->player;
      inc.victimControl = Control_slot(c.fouled);
    }
    restartAt(0, 1500);
    setPhase(c.phase);
    Player_setAction(taker, c.action, 1, 1, 0, 0);
    EXPECT_EQ(taker->control, Control_slot(c.wantedSlot)) << c.action << " " << c.taker;
    EXPECT_EQ(Control_slot(c.wantedSlot)->player, taker);
    Player_resetAction(taker);
  }
  // A computer team is given nobody's controller.
  PlayerObject *other = player(1, 7);
  setPhase(PHASE_FREE_KICK);
  Player_setAction(other, ACTION_FREE_KICK_TAKER, 1, 1, 0, 0);
  EXPECT_EQ(other->control, nullptr);
}

} // namespace
