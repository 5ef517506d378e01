// The team AI on the real team records: the defensive line (released with no
// defender in Play, held 96 goal side of where the ball goes, one post in
// the middle of a narrowed span), the attack role limit by mentality, the
// set-piece member swaps and the counts around the ball line.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <algorithm>

namespace {

using behaviourtest::BehaviourTest;

// Team 0 defends the goal at -z. Both teams start far off the pitch; team
// 0's defenders stand out of Play with no marks.
class TeamAi : public BehaviourTest {
protected:
  const PitchGeometry &g = *Pitch_geometry();
  void SetUp() override
  {
    BehaviourTest::SetUp();
    ASSERT_EQ(Team_get(0)->end, 0);
    setPhase(PHASE_OPEN_PLAY);
    Match_playState()->teamOrder = 0;
    for (int t = 0; t < 2; t++) {
      TeamRecord &tr = *Team_get(t);
      tr.teamFlags = 0;
      tr.ballSidePlayer = nullptr;
      tr.designatedReceiver = nullptr;
      for (int i = 0; i < 11; i++) {
        PlayerObject *p = player(t, i);
        place(p, g.halfWidth + 500, t == 0 ? -2000 : 2000);
        p->markedOpponent = p->markedBy = nullptr;
        p->linePoint = nullptr;
        p->action = 0;
      }
    }
    PlayerPair_reset();
    placeBall(0, 0, 1200);
    Ball_record()->targetPoint = Point3{0, 0, 1200};
  }
  // Team 0's defenders in their list order.
  std::vector<PlayerObject *> defenders()
  {
    std::vector<PlayerObject *> d;
    for (int i = 0; i < 11; i++)
      if (player(0, i)->line == 1)
        d.push_back(player(0, i));
    return d;
  }
  static void defend(PlayerObject *p, int32_t x, int32_t z)
  {
    place(p, x, z);
    p->action = ACTION_PLAY;
    *Zone_target(0, p->zoneIndex) = Point3{x, 0, z};
  }
};

TEST_F(TeamAi, WithNoDefenderInPlayTheLineIsReleased)
{
  std::vector<PlayerObject *> d = defenders();
  ASSERT_GE(d.size(), 2u);
  TeamRecord &t = *Team_get(0);
  t.teamFlags |= TF_LINE_SET;
  d[0]->linePoint = &t.linePosts[0];
  TeamAi_updateDefensiveLine(0);
  EXPECT_FALSE(t.teamFlags & TF_LINE_SET);
  EXPECT_EQ(d[0]->linePoint, nullptr);
  // A defender in Play holds it again.
  defend(d[0], 0, 200);
  TeamAi_updateDefensiveLine(0);
  EXPECT_TRUE(t.teamFlags & TF_LINE_SET);
  EXPECT_NE(d[0]->linePoint, nullptr);
}

// The line stays 96 goal side of where the ball goes: defenders whose
// targets lie 50 beyond it bring the line to 96 behind it; one well behind
// keeps his own; and it stays 384 inside the goal line (the ball going into
// the defensive third releases the line instead).
TEST_F(TeamAi, TheLineStays96GoalSideOfTheBallTarget)
{
  std::vector<PlayerObject *> d = defenders();
  ASSERT_GE(d.size(), 2u);
  const struct {
    int32_t targetZ, defenderZ, line;
  } cases[] = {
      {0, 50, -96},
      {0, -500, -500},
      {-800, -(g.halfLength - 300), -(g.halfLength - 384)},
  };
  for (const auto &c : cases) {
    SetUp();
    Ball_record()->targetPoint = Point3{0, 0, c.targetZ};
    defend(d[0], -300, c.defenderZ);
    defend(d[1], 300, c.defenderZ);
    TeamAi_updateDefensiveLine(0);
    EXPECT_EQ(Team_get(0)->defensiveLine, c.line) << c.targetZ << " " << c.defenderZ;
    // Nobody to cover: one post, held by one of the two.
    const PlayerObject *held = d[0]->linePoint ? d[0] : d[1];
    ASSERT_NE(held->linePoint, nullptr);
    EXPECT_EQ(held->linePoint->z, c.line);
  }
}

// One defender and attackers spread 1000 wide at the line: the span is
// narrowed to his one post, in its middle.
TEST_F(TeamAi, OneCandidateOnA1000SpanGetsTheMiddlePost)
{
  std::vector<PlayerObject *> d = defenders();
  ASSERT_FALSE(d.empty());
  Ball_record()->targetPoint = Point3{0, 0, 400};
  defend(d[0], 0, 0);
  place(player(1, 9), -400, 0);
  place(player(1, 10), 600, 0);
  TeamAi_updateDefensiveLine(0);
  const TeamRecord &t = *Team_get(0);
  ASSERT_EQ(t.defensiveLine, 0);
  ASSERT_EQ(d[0]->linePoint, &t.linePosts[0]);
  EXPECT_EQ(d[0]->linePoint->x, 100);
  EXPECT_EQ(d[0]->linePoint->z, 0);
}

// Too many defenders for the posts: the end defender laterally farther from
// his end of the span leaves the line (the first end's on a tie).
TEST_F(TeamAi, TheFartherEndDefenderLeavesAFullLine)
{
  std::vector<PlayerObject *> d = defenders();
  ASSERT_EQ(d.size(), 3u) << "the test team plays three at the back";
  std::sort(d.begin(), d.end(), [](const PlayerObject *a, const PlayerObject *b) {
    return a->formationSlot < b->formationSlot;
  });
  // Attackers 400 apart at the line: a span of -228..228, two posts.
  const struct {
    int32_t xs[3];
    int leaves;
  } cases[] = {{{-1500, -100, 250}, 0}, {{-250, 100, 1500}, 2}, {{-500, 0, 500}, 0}};
  for (const auto &c : cases) {
    SetUp();
    Ball_record()->targetPoint = Point3{0, 0, 400};
    place(player(1, 9), -200, 0);
    place(player(1, 10), 200, 0);
    for (int i = 0; i < 3; i++)
      defend(d[i], c.xs[i], 0);
    TeamAi_updateDefensiveLine(0);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(d[i]->linePoint == nullptr, i == c.leaves) << c.xs[0] << " " << i;
  }
}

// At mentality 4 (limit 2) a defender or midfielder joins the attack only
// while fewer than two players, attackers included, have been counted
// before him in the role order; attackers always join.
TEST_F(TeamAi, TheRoleLimitCountsAttackersFirst)
{
  TeamRecord &t = *Team_get(0);
  t.tacticalLevel = 4;
  t.defenderLimit = t.midfielderLimit = 5;
  const struct {
    int lines[6];  // the first six of the role order
    int roles[6];
  } cases[] = {
      {{3, 3, 2, 1, 2, 3}, {6, 6, 4, 4, 4, 6}},
      {{3, 2, 1, 2, 1, 3}, {6, 6, 4, 4, 4, 6}},
      {{2, 1, 2, 3, 1, 0}, {6, 6, 4, 6, 4, 4}},
  };
  for (const auto &c : cases) {
    for (int i = 0; i < 11; i++)
      if (t.slotOrderPlayers[i])
        t.slotOrderPlayers[i]->line = i < 6 ? c.lines[i] : 0;
    TeamAi_assignAttackRoles(0);
    for (int i = 0; i < 6; i++)
      EXPECT_EQ(t.slotOrderPlayers[i]->supportRole, c.roles[i]) << i;
  }
  // The allowance ends it too: no midfielder may join.
  t.tacticalLevel = 0;
  t.midfielderLimit = 0;
  for (int i = 0; i < 11; i++)
    t.slotOrderPlayers[i]->line = 2;
  TeamAi_assignAttackRoles(0);
  for (int i = 0; i < 11; i++)
    EXPECT_EQ(t.slotOrderPlayers[i]->supportRole, 4) << i;
}

TEST_F(TeamAi, SetPieceMembersSwapMoveAndLeave)
{
  TeamRecord &t = *Team_get(0);
  PlayerObject *a = player(0, 5), *b = player(0, 6), *c = player(0, 7);
  TeamAi_clearSetPieceTakers(0);
  TeamAi_setSetPieceMember(0, a, 0);
  TeamAi_setSetPieceMember(0, b, 1);
  // a into b's slot: the two swap.
  TeamAi_setSetPieceMember(0, a, 1);
  EXPECT_EQ(t.setPieceMembers[0], b);
  EXPECT_EQ(t.setPieceMembers[1], a);
  EXPECT_EQ(b->setPieceSlot, 0);
  EXPECT_EQ(a->setPieceSlot, 1);
  // a into the empty slot 2: his slot 1 is left empty.
  TeamAi_setSetPieceMember(0, a, 2);
  EXPECT_EQ(t.setPieceMembers[1], nullptr);
  EXPECT_EQ(t.setPieceMembers[2], a);
  EXPECT_EQ(a->setPieceSlot, 2);
  // c takes slot 2: a leaves; none empties slot 0.
  TeamAi_setSetPieceMember(0, c, 2);
  EXPECT_EQ(a->setPieceSlot, -1);
  EXPECT_EQ(c->setPieceSlot, 2);
  TeamAi_setSetPieceMember(0, nullptr, 0);
  EXPECT_EQ(t.setPieceMembers[0], nullptr);
  EXPECT_EQ(b->setPieceSlot, -1);
  // A slot outside 0..2 changes nothing.
  TeamAi_setSetPieceMember(0, b, 3);
  EXPECT_EQ(b->setPieceSlot, -1);
}

// Goal side: at most 48 short of the ball's line or beyond it towards the
// own goal; attacking: at most 96 short of it or beyond towards the
// attacked goal; a free defender is goal side with no marked opponent. The
// goalkeeper and a player down count for nothing.
TEST_F(TeamAi, TheCountsAroundTheBallLine)
{
  placeBall(0, 0, 0);
  TeamRecord &t = *Team_get(0);
  std::vector<PlayerObject *> d = defenders();
  ASSERT_FALSE(d.empty());
  for (int i = 1; i < 11; i++)
    player(0, i)->flags |= PF_DOWN;
  place(player(0, 0), 0, -200);  // the goalkeeper
  const struct {
    int32_t z;
    int marked, down;
    int goalSide, attack, free;
  } cases[] = {
      {48, 0, 0, 1, 1, 1},    {49, 0, 0, 0, 1, 0},   {-96, 0, 0, 1, 1, 1},   {-97, 0, 0, 1, 0, 1},
      {-200, 1, 0, 1, 0, 0},  {-200, 0, 1, 0, 0, 0}, {900, 0, 0, 0, 1, 0},
  };
  for (const auto &c : cases) {
    place(d[0], 0, c.z);
    d[0]->markedOpponent = c.marked ? player(1, 9) : nullptr;
    d[0]->flags = c.down ? d[0]->flags | PF_DOWN : d[0]->flags & ~PF_DOWN;
    TeamAi_countAroundBall(0);
    EXPECT_EQ(t.goalSideCount, c.goalSide) << c.z;
    EXPECT_EQ(t.attackCount, c.attack) << c.z;
    EXPECT_EQ(t.freeDefenderCount, c.free) << c.z;
    EXPECT_EQ(TeamAi_goalSideCount(0), c.goalSide) << c.z;
  }
}


// Attack mode: a long ball back towards the own goal is push mode; the
// team on the ball attacks, the other does not; without an owner, where
// the ball goes and who is nearer it decide.
TEST_F(TeamAi, AttackModeByTheBallAndItsTarget)
{
  TeamRecord &t = *Team_get(0);
  const struct {
    int owner;  // -1 none, else the team of the owner
    int32_t ballZ, targetZ, targetX;
    int attack, push, wide;
  } cases[] = {
      {-1, 0, -1500, 0, 0, 1, 0},    {0, 0, 0, 0, 1, 0, 0},         {1, 0, 0, 0, 0, 0, 0},
      {-1, 600, 1500, 0, 1, 0, 0},   {-1, -1400, -1500, 0, 0, 0, 0}, {-1, 1200, 1500, 1200, 1, 0, 1},
  };
  for (const auto &c : cases) {
    SetUp();
    Team_get(0)->chaser = player(0, 8);
    Team_get(1)->chaser = player(1, 8);
    PlayerObject *owner = c.owner < 0 ? nullptr : player(c.owner, 8);
    if (owner)
      place(owner, 0, c.ballZ);
    placeBall(0, 0, c.ballZ, owner);
    Ball_record()->targetPoint = Point3{c.targetX, 0, c.targetZ};
    Ball_record()->lastKicker = nullptr;
    EXPECT_EQ(TeamAi_assessAttack(0), c.attack) << c.owner << " " << c.targetZ;
    EXPECT_EQ((t.teamFlags & TF_PUSH) != 0, c.push != 0) << c.owner << " " << c.targetZ;
    EXPECT_EQ((t.teamFlags & TF_GO_WIDE) != 0, c.wide != 0) << c.owner << " " << c.targetZ;
  }
}

// Play on after a foul on team 0: not with the ball held while not in
// attack mode; a loose ball beyond the opponents' quarter line; an owner
// with a shooter chosen in his attacking half; in the attacking third with
// two more attackers than the opponents have goal side.
TEST_F(TeamAi, AdvantageIsWorthwhileInPromisingAttacks)
{
  TeamRecord &t = *Team_get(0);
  const int32_t q = g.length / 4;
  const struct {
    bool owner, attackMode, shooter;
    int32_t z;
    int32_t attack, goalSide;
    int worthwhile;
  } cases[] = {
      {true, false, false, q + 100, 5, 0, 0}, {false, false, false, q + 100, 0, 9, 1},
      {true, true, true, 100, 0, 9, 1},      {true, true, false, q + 100, 5, 3, 1},
      {true, true, false, q + 100, 4, 3, 0},  {true, true, false, 100, 5, 0, 0},
  };
  for (const auto &c : cases) {
    SetUp();
    PlayerObject *p = player(0, 9);
    place(p, 0, c.z);
    placeBall(0, 0, c.z, c.owner ? p : nullptr);
    t.teamFlags = c.attackMode ? uint32_t(TF_ATTACKING) : 0u;
    t.shooter = c.shooter ? p : nullptr;
    t.attackCount = c.attack;
    Team_get(1)->goalSideCount = c.goalSide;
    EXPECT_EQ(TeamAi_advantageWorthwhile(0), c.worthwhile) << c.owner << " " << c.z;
  }
}

// At a corner the taker's three members are the team mates nearest the
// far post, the near post and the penalty spot's line; everybody is free
// again afterwards.
TEST_F(TeamAi, CornerMembersByTheirPoints)
{
  TeamRecord &t = *Team_get(0);
  setPhase(PHASE_CORNER);
  Match_playState()->restartTeam = 0;
  PlayerObject *taker = player(0, 10);
  place(taker, g.halfWidth, g.halfLength);
  t.ballSidePlayer = taker;
  placeBall(g.halfWidth, 0, g.halfLength);
  PlayerObject *far = player(0, 7), *near = player(0, 8), *edge = player(0, 9);
  place(far, -200, g.halfLength - 470);
  place(near, 250, g.halfLength - 500);
  place(edge, 30, g.halfLength - 900);
  TeamAi_prepareRestart(0);
  EXPECT_EQ(t.setPieceMembers[0], far);
  EXPECT_EQ(t.setPieceMembers[1], near);
  EXPECT_EQ(t.setPieceMembers[2], edge);
  EXPECT_EQ(near->setPieceSlot, 1);
  for (int i = 0; i < 11; i++)
    EXPECT_FALSE(player(0, i)->flags & PF_RESERVED) << i;
  // Not the restart team: nothing changes.
  TeamAi_clearSetPieceTakers(1);
  TeamAi_prepareRestart(1);
  EXPECT_EQ(Team_get(1)->setPieceMembers[0], nullptr);
}

} // namespace
