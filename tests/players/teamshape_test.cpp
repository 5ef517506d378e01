// The team shape through the real teams and zones: damping of the
// retarget, possession changes, the marking refresh, the focus at set
// pieces, the open-play push and the goalkeeper holding the ball.
#include "pc/source/players/action.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;

// An x that no grid lookup gives: entries are int8 values scaled by 32, so they stay within 4096.
// A target that still holds it has not been rewritten.
constexpr int32_t kSentinel = 12345;

class Shape : public TeamTest {
protected:
  void SetUp() override
  {
    TeamTest::SetUp();
    BallRecord &b = *Ball_record();
    b.owner = nullptr;
    b.flags &= ~BF_HELD;
    b.path.bounces.count = 0;
    Match_playState()->lastKickReceiver = nullptr;
    Match_playState()->setPieceTaker = nullptr;
    Match_playState()->phase = PHASE_OPEN_PLAY;
    // Every preset is changed, so the result does not depend on which one a team plays. With 2 the
    // depth term is (2 - 2) x 160 = 0.
    for (int t = 0; t < 2; t++)
      for (TacticPreset &p : team(t).teamData.presets)
        p.tacticOptions[1] = 2, p.tacticOptions[2] = 2;  // no depth or push
  }
  static void ballAt(int32_t x, int32_t z) { Ball_record()->position = Point3{x, 0, z}; }
  static void mark()
  {
    for (int t = 0; t < 2; t++)
      for (int k = 0; k < 11; k++)
        Zone_target(t, k)->x = kSentinel;
  }
  // One slot stands for all 22 targets. The answer means something only if mark() ran after the
  // previous update.
  static bool retargeted() { return Zone_target(0, 1)->x != kSentinel; }
  static const ShapeState &shape() { return *TeamAi_shape(); }
  // SetUp has cleared the owner already; with no restart team either, movement of the focus is the
  // only thing left to cause an unforced retarget.
  static void noPossession()
  {
    Match_playState()->restartTeam = -1;
    TeamAi_resetShape();
  }
};

TEST_F(Shape, ACreepingFocusRetargetsOnlyBeyond160)
{
  noPossession();
  ballAt(0, 0);
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);
  // Distance counts from the focus of the last retarget, not from the last step: (0, 100) is about
  // 189 from (160, 0) but only 100 from the origin. (100, 100) is about 141 away and stays within
  // the limit too. 161 retargets and becomes the new reference, so 261 is 100 away and 322 is 161
  // away.
  struct Step {
    int32_t x, z;
    bool retarget;
  } steps[] = {{100, 0, false}, {160, 0, false}, {0, 100, false}, {100, 100, false},
               {161, 0, true},  {261, 0, false}, {322, 0, true},  {322, 0, false}};
  for (const Step &s : steps) {
    mark();
    ballAt(s.x, s.z);
    TeamAi_updateShape(PHASE_OPEN_PLAY, 0);
    EXPECT_EQ(retargeted(), s.retarget) << s.x << " " << s.z;
  }
  mark();
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);  // forced
  EXPECT_TRUE(retargeted());
}

TEST_F(Shape, APossessionChangeRetargetsWithTheFocusStill)
{
  noPossession();
  ballAt(300, -200);
  Ball_record()->owner = player(0, 6);
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);
  EXPECT_EQ(shape().possessionTeam, 0);
  mark();
  TeamAi_updateShape(PHASE_OPEN_PLAY, 0);
  EXPECT_FALSE(retargeted());
  Ball_record()->owner = player(1, 6);
  Match_clock()->matchTicks += 10;
  TeamAi_updateShape(PHASE_OPEN_PLAY, 0);
  EXPECT_TRUE(retargeted());
  EXPECT_EQ(shape().possessionTeam, 1);
  EXPECT_EQ(shape().possessionTime, Match_clock()->matchTicks);
  // The team with the ball reads grid 0, the other grid 1.
  Point3 want{};
  Zone_playerTarget(player(1, 3), 0, shape().focus[1], &want);
  EXPECT_EQ(Zone_target(1, player(1, 3)->zoneIndex)->x, want.x);
}

TEST_F(Shape, TheTeamWithoutTheBallIsReMarkedEvery60UnitsOrOnANewFocusPlayer)
{
  ballAt(0, 500);
  Ball_record()->owner = player(0, 7);
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);
  EXPECT_EQ(shape().markingTeam, -1);  // never in the step of a retarget
  uint32_t &clock = Match_clock()->matchTicks;
  // The focus has not moved, so this update may mark. markingTeam takes the team with the ball,
  // although the marks are those of its opponents.
  TeamAi_updateShape(PHASE_OPEN_PLAY, 0);
  EXPECT_EQ(shape().markingTeam, 0);
  const uint32_t first = shape().markingTime;
  EXPECT_EQ(first, clock);
  // Time since the last refresh runs 30, 60, 61: the limit must be passed, not just reached. Then
  // 2 units are too few, a new owner forces a refresh at 2 units, and the same owner waits again.
  struct Step {
    uint32_t advance;
    PlayerObject *owner;
    bool refresh;
  } steps[] = {{30, player(0, 7), false}, {30, player(0, 7), false}, {1, player(0, 7), true},
               {2, player(0, 7), false},  {2, player(0, 8), true},   {2, player(0, 8), false}};
  for (const Step &s : steps) {
    clock += s.advance;
    Ball_record()->owner = s.owner;
    const uint32_t before = shape().markingTime;
    mark();
    TeamAi_updateShape(PHASE_OPEN_PLAY, 0);
    EXPECT_FALSE(retargeted());
    EXPECT_EQ(shape().markingTime != before, s.refresh) << clock;
  }
  EXPECT_EQ(shape().markingFocusPlayer, player(0, 8));
}

TEST_F(Shape, AFreeKickFocusLiesAheadOfTheBallOr480ShortOfTheLine)
{
  const PitchGeometry &g = *Pitch_geometry();
  // From 2881 the focus is 2400 ahead of the ball, which is 481 short of the line. From 2880 the
  // same 2400 gives exactly 480, so both rules meet there without a jump.
  struct Case {
    int team;
    int32_t distance, wantZ;  // from the attacked goal line; z for a team attacking +z
  } cases[] = {{0, 2881, g.halfLength - 2881 + 2400}, {0, 2880, g.halfLength - 480},
               {1, 2881, g.halfLength - 2881 + 2400}, {1, 2880, g.halfLength - 480}};
  for (const Case &c : cases) {
    Match_playState()->restartTeam = c.team;
    const bool plusZ = team(c.team).end == 0;
    ballAt(1000, plusZ ? g.halfLength - c.distance : -g.halfLength + c.distance);
    TeamAi_focusPoint(PHASE_FREE_KICK);
    for (int t = 0; t < 2; t++) {
      EXPECT_EQ(shape().focus[t].x, 300);
      EXPECT_EQ(shape().focus[t].z, plusZ ? c.wantZ : -c.wantZ) << c.team << " " << c.distance;
    }
    EXPECT_EQ(shape().focusPlayer, nullptr);
  }
}

TEST_F(Shape, TheOpenPlayPushFollowsTheTimeSincePossessionChanged)
{
  for (TacticPreset &p : team(0).teamData.presets)
    p.tacticOptions[2] = 0;
  ballAt(0, 0);
  Ball_record()->owner = player(0, 7);
  uint32_t &clock = Match_clock()->matchTicks;
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);
  const uint32_t start = shape().possessionTime;
  const int32_t sign = team(0).end == 0 ? 1 : -1;
  // The push shrinks from 1440 at the change of possession to -160; a sidestepping ball-side
  // player keeps it at 960 where it would have gone negative. The elapsed times go back and forth,
  // so the push must not depend on the previous call.
  struct Case {
    uint32_t elapsed;
    bool sidestep;
    int32_t push;
  } cases[] = {{105, false, 1260}, {460, false, -160}, {2000, false, -160}, {0, false, 1440},
               {105, true, 1260},  {460, true, 960}};
  for (const Case &c : cases) {
    clock = start + c.elapsed;
    PlayerObject *key = player(0, 7);
    team(0).ballSidePlayer = key;
    key->action = c.sidestep ? ACTION_SIDESTEP : ACTION_PLAY;
    TeamAi_focusPoint(PHASE_OPEN_PLAY);
    EXPECT_EQ(shape().focus[0].z - shape().rawFocus[0].z, sign * c.push) << c.elapsed;
    EXPECT_EQ(shape().focus[1].z, shape().rawFocus[1].z);
  }
  // The depth setting adds (2 - depth) x 160.
  for (TacticPreset &p : team(0).teamData.presets)
    p.tacticOptions[1] = 0, p.tacticOptions[2] = 2;
  // Undoes the sidestep of the last case. With the push off and depth 0, (2 - 0) x 160 = 320 is
  // all that remains.
  player(0, 7)->action = ACTION_PLAY;
  TeamAi_focusPoint(PHASE_OPEN_PLAY);
  EXPECT_EQ(shape().focus[0].z - shape().rawFocus[0].z, sign * 320);
}

TEST_F(Shape, AHoldingGoalkeeperOrAGoalKickPutsTheFocusAtTheCentre)
{
  ballAt(400, -1900);
  PlayerObject *keeper = player(0, 0);
  // Three causes, each enough alone: the goal-kick phase with no owner, the keeper's holding
  // action, and the held flag with the keeper in ordinary play. The reset on each pass keeps them
  // apart.
  for (int c = 0; c < 3; c++) {
    int phase = PHASE_OPEN_PLAY;
    Ball_record()->owner = nullptr;
    Ball_record()->flags &= ~BF_HELD;
    keeper->action = ACTION_PLAY;
    if (c == 0)
      phase = PHASE_GOAL_KICK;
    else if (c == 1)
      Ball_record()->owner = keeper, keeper->action = ACTION_KEEPER_HOLD_BALL;
    else
      Ball_record()->owner = keeper, Ball_record()->flags |= BF_HELD;
    TeamAi_focusPoint(phase);
    for (int t = 0; t < 2; t++) {
      EXPECT_EQ(shape().focus[t].x, 0) << c;
      EXPECT_EQ(shape().focus[t].z, 0) << c;
    }
  }
  // Kept by a field player the focus is the ball.
  Ball_record()->owner = player(0, 5);
  // BF_HELD is still set from the last pass, so it is the owner being a field player that makes
  // the difference.
  TeamAi_focusPoint(PHASE_GOAL_KICK + 1);
  EXPECT_EQ(shape().focus[0].x, 400);
}

TEST_F(Shape, TheBallsThirdsCountOnlyInOpenPlay)
{
  const PitchGeometry &g = *Pitch_geometry();
  Match_settings()->halfLength = 5;
  Match_settings()->matchKind = 0;
  const uint32_t before[3] = {shape().thirds[0], shape().thirds[1], shape().thirds[2]};
  struct Step {
    int phase;
    int32_t z;
    int third;  // -1: nothing counted
  } steps[] = {{PHASE_OPEN_PLAY, g.length / 6 + 1, 1}, {PHASE_OPEN_PLAY, -g.length / 6 - 1, 2},
               {PHASE_OPEN_PLAY, g.length / 6, 0},     {PHASE_THROW_IN, g.length / 3, -1}};
  uint32_t want[3] = {before[0], before[1], before[2]};
  for (const Step &st : steps) {
    Match_playState()->phase = st.phase;
    ballAt(0, st.z);
    TeamAi_updateBallThirds(600);
    if (st.third >= 0)
      want[st.third] += 600;
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(shape().thirds[i], want[i]) << st.z;
  }
  // 22 players: 6 x 20 x (seconds in the third) / (seconds in a half + 1).
  const uint32_t f = 6 * uint32_t(team(0).playerCount + team(1).playerCount - 2);
  // With 22 players f is 6 x 20 = 120. A third that holds 600 ticks has 10 seconds, and 120 x 10 /
  // 301 gives 3 in integers; 301 is 5 minutes plus one second, and the share stops at 100.
  EXPECT_EQ(shape().thirdShares[1], std::min<uint32_t>(f * (want[1] / 60) / 301, 100));
}

} // namespace
