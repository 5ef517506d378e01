// The jockey state through the real teams, ball and tackles: the waiting
// time of AI level 0, only the key player acting on a loose ball, giving way
// to the key player (with the level's small chance near the ball), the
// jockey line inside the goal lines, the challenge score's fixed answers,
// the time limits by zone, level and holding time, and the marker running to
// his marking point.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/jockey.h"
#include "pc/source/players/marking.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

namespace {

using behaviourtest::BehaviourTest;

class Jockey : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    setPhase(PHASE_OPEN_PLAY);
    for (int t = 0; t < 2; t++) {
      Team_get(t)->humanCount = 0;
      for (int i = 0; i < 11; i++) {
        place(player(t, i), -1800 + 300 * i, t == 0 ? -2400 : 2400);
        player(t, i)->reactionDelay = 0;
      }
    }
  }
  void TearDown() override
  {
    Team_get(1)->skillLevel = 1;
    BehaviourTest::TearDown();
  }
  static const PitchGeometry &g() { return *Pitch_geometry(); }
  // Team 1 defends the +z goal: its goal-to-ball vector for the ball now.
  static void refreshTeam(int t)
  {
    TeamRecord &r = *Team_get(t);
    Fix_vectorApproxAngle(Point3{0, 0, g().goalLineZ[r.end & 1]}, Ball_record()->position, &r.ballFromGoal);
  }
  static void startJockey(PlayerObject *p)
  {
    Player_setAction(p, ACTION_JOCKEY, 0, 0, 0, 0);
    p->reactionDelay = 0;
  }
};

TEST_F(Jockey, AtLevelZeroNoChallengeInTheFirst120Units)
{
  PlayerObject *holder = player(0, 9), *d = player(1, 4);
  for (int lvl : {0, 1}) {
    place(holder, 0, 1000);
    placeBall(0, 0, 1000, holder);
    Ball_record()->targetPoint = Ball_record()->position;
    Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 600;  // held for a while
    place(d, 0, 1020);  // within 32 in front of him: score 200
    holder->loco.heading = holder->loco.direction = 0;
    refreshTeam(1);
    TeamRecord &t = *Team_get(1);
    t.skillLevel = lvl;
    t.ballSidePlayer = d;
    startJockey(d);
    Action_jockey(d);  // step 0 sets the line
    ASSERT_EQ(d->actionStep, 1);
    Tackle_resetStats();
    int32_t firstTackleAt = -1;
    for (int32_t time = 0; time <= 200 && firstTackleAt < 0; time += 2) {
      d->actionTimer = time;
      d->reactionDelay = 0;
      Action_jockey(d);
      if (d->action != ACTION_JOCKEY)
        firstTackleAt = time;
    }
    ASSERT_GE(firstTackleAt, 0) << "level " << lvl;
    EXPECT_EQ(d->action, ACTION_TACKLE);
    if (lvl == 0)
      EXPECT_GT(firstTackleAt, 120);
    else
      EXPECT_EQ(firstTackleAt, 2);  // only the very first update waits
    Player_resetAction(d);
  }
}

TEST_F(Jockey, ALooseBallMovesOnlyTheKeyPlayer)
{
  placeBall(0, 0, 0);
  Ball_record()->velocity = Point3{0, 0, 0x8000};
  refreshTeam(1);
  PlayerObject *k = player(1, 4), *other = player(1, 5);
  place(k, 600, 0);       // badly placed for the angle, but the key player
  place(other, 0, 400);   // well placed
  Team_get(1)->ballSidePlayer = k;
  startJockey(k);
  startJockey(other);
  const Point3 keyTarget = Player_runTarget(k);
  const Point3 otherTarget = Player_runTarget(other);
  Match_resetDrawCount();
  Action_jockey(other);
  Action_jockey(k);
  EXPECT_EQ(Match_drawCount(), 0u);
  EXPECT_EQ(other->action, ACTION_JOCKEY);
  EXPECT_EQ(Player_runTarget(other).x, otherTarget.x);
  EXPECT_EQ(Player_runTarget(other).z, otherTarget.z);
  EXPECT_TRUE(Player_runTarget(k).x != keyTarget.x || Player_runTarget(k).z != keyTarget.z);
  EXPECT_LT(std::abs(Player_runTarget(k).x), 600);  // towards the ball
}

TEST_F(Jockey, TheNonKeyPlayerWithin240GivesWay)
{
  PlayerObject *holder = player(0, 9), *k = player(1, 4), *d = player(1, 5);
  const struct {
    int32_t dz;        // the second defender's distance from the ball
    int lvl;
    uint32_t draw;     // scripted draw (its low 5 bits count)
    uint64_t draws;
    bool stays;
  } cases[] = {
      {300, 2, 0, 0, false},   // beyond 128: leaves, no draw
      {90, 2, 19, 1, true},   // 110 from the ball: 19 < 20 at level 2
      {90, 2, 20, 1, false},
      {90, 0, 4, 1, true},    // 4 < 5 at level 0
      {90, 0, 37, 1, false},  // 37 & 31 = 5
  };
  for (const auto &c : cases) {
    place(holder, 0, 0);
    placeBall(0, 0, 0, holder);
    refreshTeam(1);
    place(k, 0, 150);
    place(d, 40, c.dz);  // within 240 of k
    Team_get(1)->skillLevel = c.lvl;
    Team_get(1)->ballSidePlayer = k;
    startJockey(d);
    const uint32_t script[] = {c.draw};
    Match_scriptRandom(c.draws ? std::span<const uint32_t>(script) : std::span<const uint32_t>());
    Match_resetDrawCount();
    Action_jockey(d);
    EXPECT_EQ(Match_drawCount(), c.draws) << c.dz << " " << c.lvl << " " << c.draw;
    EXPECT_EQ(d->action == ACTION_JOCKEY, c.stays) << c.dz << " " << c.lvl << " " << c.draw;
    Match_scriptRandom({});
  }
}

TEST_F(Jockey, TheLineStays288InsideTheGoalLines)
{
  const int32_t H = g().halfLength;
  PlayerObject *d = player(1, 4), *holder = player(0, 9);
  PlayerObject *d0 = player(0, 4), *holder1 = player(1, 9);
  for (int32_t hz : {-H + 20, -H + 400, -1000, 0, 1000, H - 400, H - 20}) {
    for (int index = 0; index < 5; index++) {
      place(holder, 200, hz);
      placeBall(200, 0, hz, holder);
      refreshTeam(1);
      place(d, 0, hz + 100);
      Jockey_goalSidePoint(d, holder, index, 100);
      EXPECT_LE(std::abs(d->jockeyStart), H - 288) << hz << " " << index;
      Point3 out;
      Jockey_interceptPoint(d, holder, &out, Team_get(1)->ballFromGoal.heading, 100, 0);
      EXPECT_LE(std::abs(d->jockeyStart), H - 288) << hz << " " << index;
      // The other way round.
      place(holder1, 200, hz);
      placeBall(200, 0, hz, holder1);
      refreshTeam(0);
      place(d0, 0, hz - 100);
      Jockey_goalSidePoint(d0, holder1, index, 100);
      EXPECT_LE(std::abs(d0->jockeyStart), H - 288) << hz << " " << index;
      Jockey_interceptPoint(d0, holder1, &out, Team_get(0)->ballFromGoal.heading, 100, 1);
      EXPECT_LE(std::abs(d0->jockeyStart), H - 288) << hz << " " << index;
    }
  }
  // Goal-side: a defender's line stays goal-side of the holder.
  place(holder, 0, 0);
  placeBall(0, 0, 0, holder);
  refreshTeam(1);
  place(d, 800, -400);
  Jockey_goalSidePoint(d, holder, 1, 900);
  EXPECT_GT(d->jockeyStart, 0);  // team 1's goal is at +z
}

TEST_F(Jockey, ChallengeScoreFixedAnswers)
{
  PlayerObject *holder = player(0, 9), *d = player(1, 4);
  place(holder, 0, 0);
  placeBall(0, 0, 0, holder);
  Ball_record()->targetPoint = Ball_record()->position;
  // Just won: outside the defender's area and no kick under way, 0.
  Ball_record()->possessionChangeTick = Match_clock()->matchTicks;
  place(d, 0, 20);
  EXPECT_EQ(Jockey_challengeScore(d, holder, 20), 0);
  Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 100;
  EXPECT_EQ(Jockey_challengeScore(d, holder, 20), 200);
  // Nearer the ball than the holder: -8 x diff - 56, plus 100 inside 56.
  place(holder, 0, -80);
  place(d, 0, 40);
  EXPECT_EQ(Jockey_challengeScore(d, holder, 40), -8 * (40 - 80) - 56 + 100);
  EXPECT_EQ(Jockey_angleTolerance(0), 85);
  EXPECT_EQ(Jockey_angleTolerance(1391), 1391 / 16 + 85);
  EXPECT_EQ(Jockey_angleTolerance(1392), 171);
}

// The limit by where the flight target lies, read in each defending team's
// own frame, by AI level and by how long the holder has had the ball.
TEST_F(Jockey, TimeLimitsByZoneLevelAndHoldingTime)
{
  const int32_t H = g().halfLength;
  const int keep0 = Team_get(0)->skillLevel;
  struct Zone {
    int32_t towardsOwnGoal;  // the point's distance from the half-way line, + towards his own goal
    int32_t base;            // the jockey row's entry, less 32
  };
  const Zone zones[] = {{H - 300, 48}, {H / 2, 98}, {0, 118}, {-H / 2, 148}, {-(H - 100), 148}};
  for (int t = 0; t < 2; t++) {
    PlayerObject *d = player(t, 4);
    const int32_t own = (Team_get(t)->end & 1) ? 1 : -1;  // the sign of his own goal's z
    d->jockeyStart = own * (H - 288);                     // no point lies far beyond it
    for (int lvl = 0; lvl < 3; lvl++) {
      Team_get(t)->skillLevel = lvl;
      Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 50;
      for (const Zone &z : zones)
        EXPECT_EQ(Jockey_timeLimits(d, Point3{300, 0, own * z.towardsOwnGoal}, 1), z.base + 16 * lvl)
            << "team " << t << " level " << lvl << " at " << z.towardsOwnGoal;
    }
    // Level 0 holds 480 and 420 time units: past the second the limit drops
    // by 50, past the first it is 0.
    Team_get(t)->skillLevel = 0;
    const Point3 middle{0, 0, 0};
    const struct {
      int32_t held, limit;
    } held[] = {{420, 118}, {421, 68}, {480, 68}, {481, 0}};
    for (const auto &c : held) {
      Ball_record()->possessionChangeTick = Match_clock()->matchTicks - c.held;
      EXPECT_EQ(Jockey_timeLimits(d, middle, 1), c.limit) << "team " << t << " held " << c.held;
    }
    // A point 480 or more beyond his jockey line towards his own goal: 80 less.
    Ball_record()->possessionChangeTick = Match_clock()->matchTicks - 50;
    d->jockeyStart = 0;
    EXPECT_EQ(Jockey_timeLimits(d, Point3{0, 0, own * 479}, 1), 118) << "team " << t;
    EXPECT_EQ(Jockey_timeLimits(d, Point3{0, 0, own * 480}, 1), 38) << "team " << t;
    // The other rows of the table.
    EXPECT_EQ(Jockey_timeLimits(d, middle, 0), 220 - 32) << "team " << t;
    EXPECT_EQ(Jockey_timeLimits(d, middle, 2), 100 - 32) << "team " << t;
  }
  Team_get(0)->skillLevel = keep0;
}

TEST_F(Jockey, TheMarkerRunsToTheMarkingPoint)
{
  PlayerObject *m = player(1, 4), *o = player(0, 9);
  placeBall(0, 0, 0);
  place(o, 300, 1200);
  place(m, -500, 1800);
  TeamAi_clearMarking(1);
  Action_markOpponent(m);  // no link: nothing
  TeamAi_linkMark(m, o);
  Action_markOpponent(m);
  Point3 p;
  TeamAi_markingPoint(o, TeamAi_markingStyle(1), &p);
  EXPECT_EQ(Player_runTarget(m).x, p.x);
  EXPECT_EQ(Player_runTarget(m).z, p.z);
  // Outside open play the tightest style.
  setPhase(PHASE_THROW_IN);
  Action_markOpponent(m);
  TeamAi_markingPoint(o, 3, &p);
  EXPECT_EQ(Player_runTarget(m).z, p.z);
  TeamAi_clearMarking(1);
}

} // namespace
