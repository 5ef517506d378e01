// Skill moves through the real teams and ball: the five move rules with
// their interval and position tests and the uniform choice among the moves
// left, and the move state's success roll, its counter and its way out.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/specialkick.h"
#include "pc/source/players/tackle.h"

namespace {

using behaviourtest::BehaviourTest;

constexpr uint32_t MF_SPECIAL_KICK_SUCCEEDS = 1u << 16;

class SpecialKicks : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    setPhase(PHASE_OPEN_PLAY);
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < 11; i++)
        place(player(t, i), -1800 + 300 * i, t == 0 ? -2500 : 2500);
  }
  static PlayerObject *mover() { return player(0, 7); }
  static PlayerObject *rival() { return player(1, 7); }
  static bool ownGoalAtPlusZ() { return (Team_get(0)->end & 1) != 0; }
  // The mover at x (in the middle of the pitch lengthwise) with a heading
  // for which the heading test (3) does not rule a move out.
  static void stand(int32_t x)
  {
    place(mover(), x, 0);
    mover()->loco.heading = ownGoalAtPlusZ() ? 512 : 0;
  }
  static void rivalSlidesEarly(bool on)
  {
    rival()->action = on ? ACTION_TACKLE : ACTION_IDLE;
    rival()->actionScratch = 5;  // a slide from the front is never in contact
  }
};

TEST_F(SpecialKicks, IntervalsAndTheirWrappedForm)
{
  const struct {
    int32_t v, lo, hi;
    int in;
  } cases[] = {
      {0, -100, 100, 1}, {100, -100, 100, 1}, {101, -100, 100, 0}, {-101, -100, 100, 0},
      {500, 400, -400, 1}, {-500, 400, -400, 1}, {0, 400, -400, 0}, {400, 400, -400, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SpecialKick_inInterval(c.v, c.lo, c.hi), c.in) << c.v << " " << c.lo << " " << c.hi;
}

TEST_F(SpecialKicks, RulesByTheirTestsWithOneDrawPerSurvivor)
{
  const int32_t hw = Pitch_geometry()->halfWidth;
  const int32_t band = hw * 6 / 10;  // neither central (6) nor wide (5)
  const struct {
    const char *what;
    int32_t x;
    bool turned;  // the heading test (3) fires
    bool slide;   // the rival is in an early slide (test 4 passes)
    int32_t range, bearing, heading;
    uint32_t draws[2];
    int32_t move;
    uint64_t used;
  } cases[] = {
      {"flick 81, the trick needs a slide", 0, false, false, 100, 0, -450, {0, 0}, 81, 1},
      {"81 ruled out by heading", 0, true, false, 100, 0, -450, {0, 0}, -1, 0},
      {"84 in the band", band, false, false, 60, -50, 400, {0, 0}, 84, 1},
      {"84 central", 0, false, false, 60, -50, 400, {0, 0}, -1, 0},
      {"84 wide", hw * 9 / 10, false, false, 60, -50, 400, {0, 0}, -1, 0},
      {"85 mirrored", -band, false, false, 60, 50, -400, {0, 0}, 85, 1},
      {"84 then 79, second kept", band, false, true, 60, -50, 400, {7, 0}, 79, 2},
      {"84 then 79, first kept", band, false, true, 60, -50, 400, {7, 1}, 84, 2},
      {"79 alone against a slide", 0, false, true, 250, 300, 0, {0, 0}, 79, 1},
      {"79 without a slide", 0, false, false, 250, 300, 0, {0, 0}, -1, 0},
      {"out of every range", 0, false, true, 400, 0, 0, {0, 0}, -1, 0},
  };
  for (const auto &c : cases) {
    stand(c.x);
    if (c.turned)
      mover()->loco.heading = ownGoalAtPlusZ() ? 0 : 512;
    rivalSlidesEarly(c.slide);
    Match_scriptRandom(c.draws);
    Match_resetDrawCount();
    EXPECT_EQ(Kick_specialRule(mover(), rival(), c.range, c.bearing, c.heading), c.move) << c.what;
    EXPECT_EQ(Match_drawCount(), c.used) << c.what;
    Match_scriptRandom({});
  }
  rivalSlidesEarly(false);
}

TEST_F(SpecialKicks, TwoSurvivorsAreChosenEqually)
{
  stand(Pitch_geometry()->halfWidth * 6 / 10);
  rivalSlidesEarly(true);
  int firsts = 0, seconds = 0;
  for (uint32_t v = 0; v < 64; v++) {
    const uint32_t draws[2] = {v, v / 2};
    Match_scriptRandom(draws);
    const int32_t m = Kick_specialRule(mover(), rival(), 60, -50, 400);
    firsts += m == 84;
    seconds += m == 79;
  }
  Match_scriptRandom({});
  EXPECT_EQ(firsts, 32);
  EXPECT_EQ(seconds, 32);
  rivalSlidesEarly(false);
}

TEST_F(SpecialKicks, InjuredPlayerPlaysNoMove)
{
  stand(0);
  rivalSlidesEarly(true);
  mover()->playerData->entryFlags |= PD_INJURED;
  Match_resetDrawCount();
  EXPECT_EQ(Kick_specialRule(mover(), rival(), 250, 300, 0), -1);
  EXPECT_EQ(Match_drawCount(), 0u);
  mover()->playerData->entryFlags &= ~PD_INJURED;
  rivalSlidesEarly(false);
}

// The success roll sets or clears match flag bit 16 and counts the move;
// every further move before the ball changes owner is less likely.
TEST_F(SpecialKicks, SuccessRollAndCounter)
{
  MatchPlayState &play = *Match_playState();
  stand(0);
  placeBall(0, 0, 10, mover());
  play.specialKickCount = 0;
  const int32_t chance0 = Attr_kickChance(mover(), 0), chance1 = Attr_kickChance(mover(), 1);
  ASSERT_GT(chance0, chance1);
  const uint32_t succeed[1] = {uint32_t(chance0 - 1)};
  Match_scriptRandom(succeed);
  mover()->kickKind = 79;
  Player_setAction(mover(), ACTION_SPECIAL_KICK, 1, 0, 0, 0);
  EXPECT_TRUE(play.matchFlags & MF_SPECIAL_KICK_SUCCEEDS);
  EXPECT_EQ(play.specialKickCount, 1);
  // No clip, no window: the close ball lies at his foot at once.
  EXPECT_EQ(Ball_record()->position.x, mover()->loco.posX);
  EXPECT_EQ(Ball_record()->position.z, mover()->loco.posZ);
  EXPECT_EQ(Ball_record()->dribbler, mover());
  const uint32_t fail[1] = {uint32_t(chance1)};
  Match_scriptRandom(fail);
  Player_setAction(mover(), ACTION_IDLE, 0, 0, 0, 0);
  mover()->kickKind = 80;
  Player_setAction(mover(), ACTION_SPECIAL_KICK, 1, 0, 0, 0);
  EXPECT_FALSE(play.matchFlags & MF_SPECIAL_KICK_SUCCEEDS);
  EXPECT_EQ(play.specialKickCount, 2);
  Match_scriptRandom({});
}

TEST_F(SpecialKicks, HolderWhoLosesTheBallRestsNextTick)
{
  stand(0);
  placeBall(0, 0, 10, mover());
  mover()->kickKind = 79;
  Player_setAction(mover(), ACTION_SPECIAL_KICK, 1, 0, 0, 0);
  ASSERT_EQ(mover()->action, ACTION_SPECIAL_KICK);
  Ball_releaseOwner(mover());
  Kick_special(mover());
  EXPECT_EQ(mover()->action, ACTION_IDLE);
  EXPECT_EQ(mover()->kickKind, -1);
}

TEST_F(SpecialKicks, BridgeToChaseLastsOneTick)
{
  stand(0);
  placeBall(400, 0, 400);
  Player_setAction(mover(), ACTION_TO_CHASE, 1, 0, 0, 0);
  EXPECT_NE(mover()->action, ACTION_TO_CHASE);
}

} // namespace
