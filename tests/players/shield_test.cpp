// Shielding and pressing through the real teams and ball: who presses, the
// holder letting go of the shield, the sidestep that keeps his body between
// the ball and the presser, when a computer presser tackles, and the
// blocking point of the approach.
#include "tests/match/behaviour_fixture.h"
#include "tests/players/anim_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/shield.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

#include <cmath>

namespace {

using behaviourtest::BehaviourTest;

double dist(const Point3 &a, const Point3 &b) { return std::hypot(double(b.x - a.x), double(b.z - a.z)); }

class Shielding : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    setPhase(PHASE_OPEN_PLAY);
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < 11; i++) {
        place(player(t, i), -1800 + 300 * i, t == 0 ? -2500 : 2500);
        player(t, i)->reactionDelay = 0;
      }
  }
  void TearDown() override
  {
    Team_get(1)->humanCount = 0;
    BehaviourTest::TearDown();
  }
  static PlayerObject *holder() { return player(0, 5); }
  static PlayerObject *presser() { return player(1, 5); }
  // The holder shields the ball at the origin, as control context 9 has
  // him do.
  static void shield()
  {
    place(holder(), 0, 0);
    placeBall(0, 0, 20, holder());
    // One step standing, so that a cycle plays: his animation has ended.
    Player_setAction(holder(), ACTION_NONE, 0, 0, 0, 0);
    Match_clock()->stepTicks = 2;
    Animate_tick(2 << 16);
    Player_update(holder());
    holder()->flags |= PF_CONTEXT_MARK;
    Player_setAction(holder(), ACTION_SIDESTEP, 0, 0, 0, 0);
  }
  // The presser between the holder and his own goal, d away.
  static void goalSide(int32_t d)
  {
    const Point3 &goal = Pitch_geometry()->goalCentre[Team_get(1)->end & 1];
    place(presser(), 0, goal.z > 0 ? d : -d);
  }
};

TEST_F(Shielding, ChallengerIsTheNearestWithinReachOfAShieldingHolder)
{
  shield();
  place(presser(), 300, 20);
  EXPECT_EQ(TeamAi_getChallenger(1), presser());
  EXPECT_EQ(TeamAi_getChallenger(0), nullptr);  // his own team's ball
  place(presser(), 321, 20);
  EXPECT_EQ(TeamAi_getChallenger(1), nullptr);
  place(presser(), 300, 20);
  Player_setAction(holder(), ACTION_FREE_PLAY, 0, 0, 0, 0);
  EXPECT_EQ(TeamAi_getChallenger(1), nullptr);
}

TEST_F(Shielding, LettingGoOfTheShieldGivesFreePlay)
{
  shield();
  Action_sidestep(holder());
  EXPECT_EQ(holder()->action, ACTION_SIDESTEP);
  holder()->flags &= ~PF_CONTEXT_MARK;
  Action_sidestep(holder());
  EXPECT_EQ(holder()->action, ACTION_FREE_PLAY);
  // Without the ball he goes back to rest.
  shield();
  Ball_releaseOwner(holder());
  Action_sidestep(holder());
  EXPECT_EQ(holder()->action, ACTION_IDLE);
}

TEST_F(Shielding, AngleBetweenWithCoincidingPoints)
{
  const Point3 o{0, 0, 0};
  const struct {
    Point3 a, b, c;
    int32_t angle;
  } cases[] = {
      {{0, 0, -100}, {0, 0, 100}, o, 512},
      {{100, 0, 0}, {0, 0, 100}, o, 256},
      {{-100, 0, 0}, {0, 0, 100}, o, 256},
      {{0, 0, 100}, {0, 0, 300}, o, 0},
      // A point on c has direction 0 (+z).
      {o, {100, 0, 0}, o, 256},
      {{0, 0, -100}, o, o, 512},
      {o, o, o, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Sidestep_angleBetween(c.a, c.b, c.c), c.angle) << c.a.x << "," << c.a.z << " " << c.b.x << "," << c.b.z;
}

TEST_F(Shielding, BlockingPointKeepsThePathClearOfTheBall)
{
  const Point3 C{0, 0, 200};
  const struct {
    Point3 player, target;
    bool moved;
  } cases[] = {
      {{0, 0, 0}, {200, 0, -200}, false},  // away from the circle
      {{0, 0, 0}, {0, 0, 100}, false},     // short of the circle
      {{0, 0, 0}, {150, 0, 300}, false},   // outside the tangents
      {{0, 0, 0}, {0, 0, 400}, true},      // straight through it
      {{0, 0, 0}, {20, 0, 420}, true},
      {{0, 0, 200}, {100, 0, 300}, true},  // standing on the centre
  };
  for (const auto &c : cases) {
    place(presser(), c.player.x, c.player.z);
    Point3 t = c.target;
    Press_blockingPoint(presser(), C, 64, &t);
    if (!c.moved) {
      EXPECT_EQ(t.x, c.target.x);
      EXPECT_EQ(t.z, c.target.z);
    } else {
      EXPECT_NEAR(dist(t, C), 72, 3) << c.target.x << "," << c.target.z;
    }
  }
}

TEST_F(Shielding, ComputerPresserWaitsForTheHoldersStepTimer)
{
  for (const int humans : {0, 1}) {
    const int32_t wait = humans ? 120 : 60;
    for (const int32_t timer : {wait - 2, wait}) {
      shield();
      goalSide(100);
      Team_get(1)->humanCount = humans;
      ASSERT_EQ(TeamAi_getChallenger(1), presser());
      Player_setAction(presser(), ACTION_PRESS, 0, 0, 0, 0);
      holder()->actionTimer = timer;
      const uint32_t standing[1] = {10};  // below 70: a standing tackle
      Match_scriptRandom(standing);
      Action_press(presser());
      Match_scriptRandom({});
      if (timer < wait)
        EXPECT_EQ(presser()->action, ACTION_PRESS) << humans << " " << timer;
      else
        EXPECT_EQ(presser()->action, ACTION_TACKLE) << humans << " " << timer;
      Player_setAction(presser(), ACTION_IDLE, 0, 0, 0, 0);
      presser()->reactionDelay = 0;
    }
  }
}

TEST_F(Shielding, PresserOnlyWhileHeIsTheChallenger)
{
  shield();
  goalSide(100);
  Player_setAction(presser(), ACTION_PRESS, 0, 0, 0, 0);
  place(player(1, 6), 30, 40);  // a team mate nearer the ball takes over
  Action_press(presser());
  EXPECT_EQ(presser()->action, ACTION_IDLE);
}

// Sidesteps that carry the body to either side: with the presser to one
// side the step towards him is played, to the other side the other one,
// and with the presser already straight behind the holder none.
struct SidestepBank {
  std::vector<uint8_t> base, records;
  SidestepBank()
  {
    animbuild::ClipSpec ref = animtest::simpleClip(1, 0, 0xFFFF, 0xFFFF);
    ref.whole = true;
    animbuild::ClipSpec run = animtest::simpleClip(24, 0), left = animtest::simpleClip(16, 0),
                        right = animtest::simpleClip(16, 0);
    for (animbuild::ClipSpec *c : {&left, &right}) {
      c->windowStart = 4;
      c->windowEnd = 12;
    }
    for (size_t k = 0; k < 16; k++) {
      left.keys[k].root[0] = int16_t(k * 48);
      right.keys[k].root[0] = int16_t(-int(k) * 48);
    }
    base = animbuild::writeBig({{"AAAAAA", animbuild::encodeClip(ref)},
                                {"run", animbuild::encodeClip(run)},
                                {"stepl", animbuild::encodeClip(left)},
                                {"stepr", animbuild::encodeClip(right)}});
    std::vector<animbuild::RecordSpec> recs = animtest::blankRecords();
    recs[321].clip = "run";
    recs[321].flags = AR_CYCLE | AR_TURNING | AR_LOCO_POSITION | AR_CHAINED_LOOP;
    recs[287].clip = "stepl";
    recs[288].clip = "stepr";
    for (int id : {287, 288}) {
      recs[size_t(id)].nextId = 321;
      recs[size_t(id)].flags = AR_BUSY | AR_WINDOW;
    }
    records = animbuild::encodeRecords(recs, {{"AAAAAA"}, {"run"}, {"stepl"}, {"stepr"}});
  }
};

TEST_F(Shielding, SidestepEndsBetweenBallAndPresser)
{
  SidestepBank bank;
  Match_reloadAnimations(bank.records.data(), uint32_t(bank.records.size()), bank.base.data(),
                         uint32_t(bank.base.size()), nullptr, 0);
  int32_t chosen[2] = {};
  const int32_t sides[2] = {300, -300};
  for (int s = 0; s < 2; s++) {
    shield();
    holder()->actionStep = 2;
    place(presser(), sides[s], 20);
    Action_sidestep(holder());
    chosen[s] = Player_currentAnimId(holder());
    ASSERT_TRUE(chosen[s] == 287 || chosen[s] == 288) << chosen[s];
    EXPECT_EQ(Ball_record()->dribbler, holder());
    // The chosen step ends on the presser's side.
    int32_t angle = 0;
    Point3 end, ball;
    Sidestep_chooseAnimation(holder(), chosen[s], &angle, &end, &ball);
    EXPECT_GT(end.x * sides[s], 0) << s;
  }
  EXPECT_NE(chosen[0], chosen[1]);
  // Straight behind him, across the ball: standing is best.
  shield();
  holder()->actionStep = 2;
  Ball_record()->dribbler = holder();
  place(presser(), 0, -300);
  Action_sidestep(holder());
  const int32_t now = Player_currentAnimId(holder());
  EXPECT_NE(now, 287);
  EXPECT_NE(now, 288);
  EXPECT_EQ(Ball_record()->dribbler, nullptr);
  Animate_shutdown();
}

} // namespace
