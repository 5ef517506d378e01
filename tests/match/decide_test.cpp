// The quick ball decisions on the real team records: a throw-in goes to the
// nearest mate and is never cleared, a set-piece member below the lane level
// is skipped (higher at AI level 0), and support points stay on the pitch.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/decide.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/playerpair.h"

namespace {

using behaviourtest::BehaviourTest;

constexpr int32_t ONE = 0x10000;

// Team 0 attacks +z; everybody starts off the pitch out of the way.
class Decide : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    const int32_t off = Pitch_geometry()->halfWidth + 400;
    for (int i = 0; i < 11; i++) {
      put(player(0, i), off, -2000 + 300 * i);
      put(player(1, i), 0, -2500);
    }
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < 3; i++)
        Team_get(t)->setPieceMembers[i] = nullptr;
    setPhase(PHASE_FREE_KICK);
  }
  static void put(PlayerObject *p, int32_t x, int32_t z)
  {
    place(p, x, z);
    p->loco.velocity = PlaneVector{};
    p->loco.runSpeed = 4 * ONE;
    PlayerPair_reset();
  }
};

TEST_F(Decide, AThrowInGoesToTheNearestMateWithin1200)
{
  const int32_t hw = Pitch_geometry()->halfWidth;
  PlayerObject *thrower = player(0, 5);
  put(thrower, hw, 0);
  placeBall(hw, 0, 0, thrower);
  setPhase(PHASE_THROW_IN);
  // The nearest mate stands 1500 away across the pitch: no receiver rates,
  // the throw goes towards him, 1200 long.
  PlayerObject *mate = player(0, 7);
  put(mate, hw - 1500, 0);
  Ai_distribute(thrower, 11);
  EXPECT_EQ(Team_get(0)->designatedReceiver, mate);
  EXPECT_EQ(thrower->kick.kind, 9);
  EXPECT_LE(thrower->kick.vector.length, 1200);
  EXPECT_LT(thrower->kick.vector.dx, 0);
  EXPECT_EQ(thrower->action, ACTION_KICK_BALL);
}

TEST_F(Decide, AClearanceGoesHalfThePitchForward)
{
  PlayerObject *p = player(0, 5);
  put(p, 0, -2000);
  placeBall(0, 0, -2000, p);
  // The only mate ahead has an opponent just beyond his target: the lane is
  // refused and the ball is cleared to him, aimed a sixteenth beyond.
  PlayerObject *mate = player(0, 8);
  put(mate, 0, 900);
  put(player(1, 6), 0, 1200);
  Ai_distribute(p, 0);
  EXPECT_EQ(Team_get(0)->designatedReceiver, mate);
  EXPECT_EQ(p->kick.kind, 1);
  EXPECT_GT(p->kick.vector.dz, 2900);
  EXPECT_LT(p->kick.vector.dz, 2900 + 2900 / 16 + 8);
}

TEST_F(Decide, SetPieceMembersBelowTheLaneLevelAreSkipped)
{
  // The taker on the ball at the centre; member 0's lane is blocked, member
  // 1 stands 640 ahead with an opponent 200 beside his lead point: lane
  // score 85, enough at AI level 1, short of 95 at level 0.
  PlayerObject *taker = player(0, 5);
  put(taker, 0, 0);
  placeBall(0, 0, 0, taker);
  PlayerObject *blocked = player(0, 6), *open = player(0, 7);
  put(blocked, 600, 640);
  put(player(1, 3), 300, 330);
  put(open, 0, 640);
  put(player(1, 4), -200, 724);
  TeamRecord &t = *Team_get(0);
  t.setPieceMembers[0] = blocked;
  t.setPieceMembers[1] = open;
  Point3 lead;
  Ai_leadPoint(taker, open, &lead);
  EXPECT_EQ(lead.z, 724);
  PlaneVector v;
  Fix_vectorApproxAngle(Player_position(taker), lead, &v);
  int32_t risk = 0;
  ASSERT_EQ(Ai_passLaneOpen(taker, open, lead, v, &risk, 0), 85);
  struct Case {
    int32_t level;
    int asked;
  } cases[] = {{1, 1}, {2, 1}, {0, 0}};
  for (const Case &c : cases) {
    t.skillLevel = c.level;
    t.designatedReceiver = nullptr;
    placeBall(0, 0, 0, taker);
    EXPECT_EQ(Ai_setPiecePass(taker), c.asked) << c.level;
    EXPECT_EQ(t.designatedReceiver, c.asked ? open : nullptr) << c.level;
  }
}

TEST_F(Decide, SupportPointsStayInsideThePitch)
{
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *p = player(0, 5);
  struct Case {
    int32_t x, z;
    bool withOthers;
  } cases[] = {{0, 0, false}, {g.halfWidth - 100, 0, false}, {0, g.halfLength - 100, false},
               {-500, 1000, true},  {g.halfWidth - 200, g.halfLength - 200, true}};
  for (const Case &c : cases) {
    put(p, c.x, c.z);
    put(player(1, 2), c.x - 300, c.z + 400);
    put(player(1, 3), c.x + 300, c.z + 400);
    Point3 out{};
    Ai_runBetween(p, c.withOthers ? player(1, 2) : nullptr, c.withOthers ? player(1, 3) : nullptr, 400, &out);
    EXPECT_LE(std::abs(out.x), g.halfWidth - 576) << c.x << "," << c.z;
    EXPECT_LE(std::abs(out.z), g.halfLength - 288) << c.x << "," << c.z;
    EXPECT_EQ(out.y, 0);
    put(player(1, 2), 0, -2500);
    put(player(1, 3), 0, -2500);
  }
  // A side-step of no length stays on his spot (the arcsine is clamped).
  put(p, 300, 300);
  put(player(1, 2), 300, 300);
  Point3 still{};
  Ai_sidestepTarget(p, player(1, 2), 0, 1, &still);
  EXPECT_EQ(still.x, 300);
  EXPECT_EQ(still.z, 300);
  put(player(1, 2), 0, -2500);
  // With nobody to play off, the point lies towards the attacked goal.
  put(p, 0, 0);
  Point3 out{};
  Ai_runBetween(p, nullptr, nullptr, 400, &out);
  EXPECT_NEAR(out.z, 400, 1);
  EXPECT_NEAR(out.x, 0, 40);
}

TEST_F(Decide, AChaserBelowLevelTwoLosesHisNerveHalfTheTime)
{
  // He stands on the ball's flight target, the opponent far off: only the
  // first draw can stop him.
  PlayerObject *p = player(0, 5), *opp = player(1, 5);
  put(p, 0, 0);
  put(opp, 0, 1500);
  p->loco.sprintSpeed = 6 * ONE;
  BallRecord &b = *Ball_record();
  b.targetPoint = Point3{0, 0, 0};
  b.arrivalTick = int32_t(Match_clock()->matchTicks) + 60;
  struct Case {
    int32_t level;
    uint32_t draw;
    int want;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 16, 1}, {2, 0, 1}};
  for (const Case &c : cases) {
    Team_get(0)->skillLevel = c.level;
    const uint32_t draws[] = {c.draw, 0};
    Match_scriptRandom(draws);
    EXPECT_EQ(Ai_chaseDecision(p, opp), c.want) << c.level << " " << c.draw;
    Match_scriptRandom({});
  }
  EXPECT_EQ(Ai_chaseDecision(p, nullptr), 0);
}

TEST_F(Decide, ABallByTheTouchLineIsCutOffOnlyFromAcross)
{
  const int32_t hw = Pitch_geometry()->halfWidth;
  PlayerObject *p = player(0, 5), *opp = player(1, 5);
  placeBall(hw - 50, 0, 0);
  struct Case {
    int32_t x, z;
    int answer;
  } cases[] = {
      {hw - 600, 0, 1},     // along x: a point beyond the ball towards the line
      {hw - 400, -400, 0},  // diagonal: the ball itself
  };
  for (const Case &c : cases) {
    put(p, c.x, c.z);
    Point3 out{};
    int direct = -1;
    EXPECT_EQ(Ai_interceptPoint(p, opp, &out, &direct, 0), c.answer) << c.x << "," << c.z;
    if (c.answer) {
      EXPECT_EQ(direct, 0);
      EXPECT_GT(out.x, hw - 50);
    } else {
      EXPECT_EQ(direct, 1);
      EXPECT_EQ(out.x, hw - 50);
      EXPECT_EQ(out.z, 0);
    }
  }
  // In the middle of the pitch he always goes for the ball itself.
  placeBall(0, 0, 0);
  put(p, -500, 0);
  Point3 out{};
  int direct = 0;
  EXPECT_EQ(Ai_interceptPoint(p, opp, &out, &direct, 0), 0);
  EXPECT_EQ(direct, 1);
}

// The loose-ball choice: the called player shoots; a free mate ahead gets
// the ball; a computer team that has set a mate aside for a return pass,
// or a chaser with nobody to pass to, just takes the ball.
TEST_F(Decide, ALooseBallIsShotPassedOrSimplyTaken)
{
  TeamRecord &t = *Team_get(0);
  PlayerObject *p = player(0, 5), *mate = player(0, 8), *other = player(0, 9);
  struct Case {
    const char *what;
    bool called, withMate, reserved;
    int answer;
    int32_t kind;
    PlayerObject *receiver;
  } cases[] = {
      {"called", true, false, false, 1, 3, nullptr},
      {"nobody free", false, false, false, 0, -1, nullptr},
      {"a free mate", false, true, false, 1, 2, mate},
      {"a mate set aside", false, true, true, 0, -1, nullptr},
  };
  for (const Case &c : cases) {
    put(p, 0, 0);
    placeBall(0, 0, 0);
    if (c.withMate)
      put(mate, 0, 500);
    else
      put(mate, Pitch_geometry()->halfWidth + 400, -2000 + 300 * 8);
    t.calledPlayer = c.called ? p : nullptr;
    t.committedPlayer = c.reserved ? other : nullptr;
    t.humanCount = 0;
    Kick_init(&p->kick, p);
    EXPECT_EQ(Ai_chaseChoice(p, 0), c.answer) << c.what;
    EXPECT_EQ(t.designatedReceiver, c.receiver) << c.what;
    if (c.answer) {
      EXPECT_EQ(p->kick.kind, c.kind) << c.what;
      EXPECT_TRUE(p->kick.flags & KICK_BUILT) << c.what;
    }
  }
  t.calledPlayer = t.committedPlayer = nullptr;
}

// The follow-up of a first-time pass: aimed at the pass target a sixteenth
// of the distance towards +z, kept inside the prepared kick's window, and
// launched at 15 units a tick at a point 80..800 away; other kicks, or no
// pass target, are left alone.
TEST_F(Decide, AFirstTimePassIsAimedAgainAtThePassTarget)
{
  TeamRecord &t = *Team_get(0);
  PlayerObject *p = player(0, 5), *target = player(0, 8);
  put(p, 0, 0);
  placeBall(0, 0, 0, p);
  struct Case {
    int32_t x, z;       // the pass target
    int32_t kind;       // of the prepared kick
    bool withTarget;
    int32_t heading;    // of the new request; -9999 untouched
    int32_t length;
  } cases[] = {
      {0, 1600, 4, true, 0, 800},          // far: 800
      {0, 40, 4, true, 0, 80},             // near: 80
      {1000, 1000, 4, true, 82, 800},      // outside the straight-ahead window
      {0, 1600, 2, true, -9999, 0},        // a pass along the ground: untouched
      {0, 1600, 4, false, -9999, 0},       // no pass target
  };
  for (const Case &c : cases) {
    put(target, c.x, c.z);
    Kick_init(&p->kick, p);
    KickController &k = p->kick;
    k.kind = c.kind;
    k.kickAngle = 0;
    k.directionClass = 0;
    k.vector = PlaneVector{1, 1, 0, 256};
    t.designatedReceiver = c.withTarget ? target : nullptr;
    Ai_followUpPass(p);
    if (c.heading == -9999) {
      EXPECT_EQ(k.vector.heading, 256) << c.x << "," << c.z;
      continue;
    }
    EXPECT_EQ(k.launchKind, 5) << c.x << "," << c.z;
    EXPECT_EQ(k.launchA, 15 << 16);
    EXPECT_EQ(k.target.y, -192);
    EXPECT_NEAR(k.vector.heading, c.heading, 2) << c.x << "," << c.z;
    EXPECT_NEAR(k.vector.length, c.length, 8) << c.x << "," << c.z;
  }
  // A request already built is re-aimed at a quarter of the distance.
  put(target, 0, 1600);
  Kick_init(&p->kick, p);
  p->kick.kind = 4;
  p->kick.flags |= KICK_BUILT;
  t.designatedReceiver = target;
  Ai_followUpPass(p);
  EXPECT_EQ(p->kick.launchKind, 6);
  EXPECT_NEAR(p->kick.launchA, (1600 + 100) / 4, 4);
  t.designatedReceiver = nullptr;
}

} // namespace
