// Teams in the match: the searches and their ties, the tactical level, the
// tactical pass (chaser, alternate steps, short teams), the offside line and
// the hand-over of human controllers.
#include "tests/match/team_fixture.h"
#include "pc/source/players/control.h"

namespace {

using teamtest::TeamTest;

constexpr int32_t ONE = 65536;

class Teams : public TeamTest {
protected:
  // Team 0's players far away on the touch line, each standing still.
  void scatter(int t)
  {
    for (int i = 0; i < team(t).playerCount; i++) {
      placePlayer(player(t, i), -2500, -2000 + 200 * i);
      player(t, i)->loco.toBall.length = 3000;
    }
  }
  void ballAt(int32_t x, int32_t z)
  {
    Ball_placeAt(Point3{x, 0, z}, 0, 0);
    Ball_record()->targetPoint = Point3{x, 0, z};
  }
};

TEST_F(Teams, SearchesKeepTheEarlierPlayerOnTies)
{
  scatter(0);
  TeamRecord *t = &team(0);
  placePlayer(player(0, 5), 100, 0);
  placePlayer(player(0, 2), -100, 0);
  const Point3 centre{0, 0, 0};
  uint32_t d = 0;
  EXPECT_EQ(Team_nearestPlayer(centre, t, SLOT_NONE, &d), player(0, 2));
  EXPECT_EQ(d, 100u);
  EXPECT_EQ(Team_nearestByTarget(centre, t, SLOT_NONE, nullptr), player(0, 2));
  EXPECT_EQ(Team_nearestPlayer(centre, t, player(0, 2)->currentSlot, nullptr), player(0, 5));

  // Down or diving: the run-target search may still take him, the free one not.
  player(0, 2)->flags |= PF_DOWN;
  player(0, 5)->action = 129;
  EXPECT_EQ(Team_nearestTargetTo(centre, t, SLOT_NONE), player(0, 2));
  PlayerObject *free = Team_nearestFreePlayer(centre, t, SLOT_NONE);
  EXPECT_NE(free, player(0, 2));
  EXPECT_NE(free, player(0, 5));

  // All reserved: nobody, at the largest distance.
  for (int i = 0; i < 11; i++)
    player(0, i)->flags |= PF_RESERVED;
  EXPECT_EQ(Team_nearestPlayer(centre, t, SLOT_NONE, &d), nullptr);
  EXPECT_EQ(d, SEARCH_NOBODY);
  EXPECT_EQ(Team_nearestTargetTo(centre, t, SLOT_NONE), nullptr);
}

TEST_F(Teams, OpponentBoxAndNextOutfieldPlayer)
{
  scatter(0);
  scatter(1);
  placePlayer(player(0, 4), 0, 0);
  placePlayer(player(1, 3), 200, 300);
  placePlayer(player(1, 6), 150, 100);
  EXPECT_EQ(Team_nearestOpponentInBox(player(0, 4), 0, 1000, 0, 1000, 500, SLOT_NONE), player(1, 6));
  EXPECT_EQ(Team_nearestOpponentInBox(player(0, 4), 0, 1000, 150, 1000, 500, SLOT_NONE), player(1, 3));
  EXPECT_EQ(Team_nearestOpponentInBox(player(0, 4), 0, 1000, 0, 1000, 100, SLOT_NONE), nullptr);
  // The last outfield player wraps to the first; a lone keeper to himself.
  EXPECT_EQ(Team_nextOutfieldPlayer(player(0, 10)), player(0, 1));
  EXPECT_EQ(Team_nextOutfieldPlayer(player(0, 3)), player(0, 4));
  team(0).playerCount = 1;
  EXPECT_EQ(Team_nextOutfieldPlayer(player(0, 0)), player(0, 0));
  EXPECT_EQ(Pitch_attackingTeamAt(500), 0);  // team 0 defends end 0, attacks +z
  EXPECT_EQ(Pitch_attackingTeamAt(-500), 1);
}

TEST_F(Teams, TacticalLevelFollowsScoreClockAndBall)
{
  struct Case {
    int diff, periodKind, secondsLeft;
    int32_t z;
    bool opposingOwner;
    int level;
  };
  // Team 0 defends the goal at negative z; the third lines lie at +-944.
  const Case cases[] = {
      {-1, 0, 2000, -500, false, 3},  {-1, 1, 2000, 1000, false, 1}, {-1, 1, 1000, -500, false, 0},
      {-3, 0, 2000, -500, false, 4},  {-3, 1, 2000, 500, false, 1},  {-3, 0, 2000, 500, false, 2},
      {0, 0, 2000, 0, false, 1},      {0, 0, 2000, -1000, false, 2}, {0, 0, 2000, -1000, true, 3},
      {0, 0, 2000, 1000, true, 3},    {0, 0, 2000, 0, true, 1},      {2, 1, 1000, 500, false, 3},
      {2, 0, 2000, 500, false, 1},    {2, 0, 2000, -500, false, 2},  {1, 1, 1000, 0, false, 4},
      {1, 0, 2000, 0, false, 2},
  };
  for (const Case &c : cases) {
    MatchRecord_get()->score[0] = c.diff > 0 ? c.diff : 0;
    MatchRecord_get()->score[1] = c.diff < 0 ? -c.diff : 0;
    Match_clock()->periodKind = c.periodKind;
    Match_clock()->periodLength = 2700;
    Match_clock()->periodSeconds = 2700 - c.secondsLeft;
    Ball_record()->targetPoint = Point3{0, 0, c.z};
    Ball_record()->owner = c.opposingOwner ? player(1, 5) : nullptr;
    team(0).tacticalLevel = 9;
    Team_updateTacticalLevel(0);
    EXPECT_EQ(team(0).tacticalLevel, c.level) << c.diff << " " << c.periodKind << " " << c.z;
  }
  Ball_record()->owner = nullptr;
  // The step reassesses one team every 30 ticks, the teams in turn: team 0
  // two goals down in its own half early on goes to level 3.
  MatchRecord_get()->score[0] = 0;
  MatchRecord_get()->score[1] = 2;
  Match_clock()->periodKind = 0;
  Match_clock()->periodSeconds = 0;
  team(0).tacticalLevel = 2;
  Ball_placeAt(Point3{0, 0, -500}, 0, 0);
  Match_clock()->tacticsCounter = 30;
  Match_playState()->tacticsTeam = 1;
  Match_step(2 * ONE, 2 * ONE);
  EXPECT_EQ(team(0).tacticalLevel, 3);
  // A side with a human controller keeps its level.
  team(0).humanCount = 1;
  Match_settings()->teams[0].noHuman = 0;
  team(0).tacticalLevel = 2;
  MatchRecord_get()->score[1] = 5;
  Team_updateTacticalLevel(0);
  EXPECT_EQ(team(0).tacticalLevel, 2);
}

TEST_F(Teams, ChaserChangesOnlyForAFreeCandidateWellAway)
{
  scatter(0);
  ballAt(0, 0);
  TeamRecord &t = team(0);
  Match_playState()->teamOrder = 0;
  placePlayer(player(0, 4), 100, 0);
  t.chaser = nullptr;
  Team_stepTactics(0);
  ASSERT_EQ(t.chaser, player(0, 4));
  // Nearer, but within 128 of the chaser: he stays.
  placePlayer(player(0, 6), 30, 40);
  Team_stepTactics(0);
  EXPECT_EQ(t.chaser, player(0, 4));
  // Nearer and more than 128 away: the new one takes over (once the pair
  // distances of the last step have aged).
  placePlayer(player(0, 6), -50, -10);
  placePlayer(player(0, 4), 200, 0);
  Match_clock()->matchTicks += 11;
  Team_stepTactics(0);
  EXPECT_EQ(t.chaser, player(0, 6));
  // A diving candidate is not free.
  placePlayer(player(0, 4), 10, 0);
  player(0, 4)->action = 129;
  Team_stepTactics(0);
  EXPECT_EQ(t.chaser, player(0, 6));
  EXPECT_EQ(t.ballSidePlayer, t.chaser);  // no ball owner
}

TEST_F(Teams, RoleSearchOnAlternateStepsAndShortTeams)
{
  Match_step(2 * ONE, 2 * ONE);  // the kick-off: open play
  team(0).playerCount = 9;
  int searched[2] = {};
  for (int step = 0; step < 4; step++) {
    team(0).deepestPlayer = team(1).deepestPlayer = nullptr;
    const int32_t timer10 = player(0, 10)->actionTimer, timer8 = player(0, 8)->actionTimer;
    Match_step(2 * ONE, 2 * ONE);
    searched[0] += team(0).deepestPlayer != nullptr;
    searched[1] += team(1).deepestPlayer != nullptr;
    EXPECT_EQ((team(0).deepestPlayer != nullptr) + (team(1).deepestPlayer != nullptr), 1) << step;
    EXPECT_EQ(player(0, 10)->actionTimer, timer10);  // behind the nine: untouched
    EXPECT_EQ(player(0, 8)->actionTimer, timer8 + 2);
    if (team(0).deepestPlayer) {
      EXPECT_LT(team(0).deepestPlayer->indexInTeam, 9);
    }
  }
  EXPECT_EQ(searched[0], 2);
  EXPECT_EQ(searched[1], 2);
  // A period set-up still resets all eleven, at the end they walk on from.
  placePlayer(player(0, 10), 777, 777);
  Match_startPeriod(1);
  const Point3 entry = Pitch_geometry()->entryPoints[team(0).end];
  EXPECT_EQ(player(0, 10)->loco.posX, entry.x);
  EXPECT_EQ(player(0, 10)->loco.posZ, entry.z);
}

// The deepest and front players are outfield players, whichever end the
// team defends: the goalkeeper on his line is neither, so the other team's
// offside line stands on the last outfield defender.
TEST_F(Teams, DeepestAndFrontPlayersAreOutfieldPlayers)
{
  Match_settings()->optionBits |= 1u << 1;
  Match_playState()->phase = PHASE_OPEN_PLAY;
  ballAt(0, 0);
  for (int t = 0; t < 2; t++) {
    SCOPED_TRACE(t);
    scatter(t);
    TeamRecord &r = team(t);
    ASSERT_NE(r.goalkeeper, nullptr);
    const int32_t own = Pitch_geometry()->goalLineZ[r.end], sign = own > 0 ? 1 : -1;
    placePlayer(r.goalkeeper, 0, own - 60 * sign);
    placePlayer(player(t, 3), 0, sign * 1500);   // the last defender
    placePlayer(player(t, 9), 0, -sign * 900);   // the front player
    for (int i = 1; i < r.playerCount; i++)
      if (i != 3 && i != 9)
        placePlayer(player(t, i), 300, sign * (600 - 100 * i) / 2);
    Match_playState()->teamOrder = t;
    Team_stepTactics(t);
    EXPECT_EQ(r.deepestPlayer, player(t, 3));
    EXPECT_EQ(r.mostAdvancedPlayer, player(t, 9));
    Team_updateOffsideLine(1 - t);
    EXPECT_EQ(team(1 - t).offsideLine, sign * 1500);
    // The keeper who has come out beyond his defenders is still neither.
    placePlayer(r.goalkeeper, 0, -sign * 1200);
    Match_clock()->matchTicks += 11;
    Team_stepTactics(t);
    EXPECT_EQ(r.mostAdvancedPlayer, player(t, 9));
  }
}

TEST_F(Teams, OffsideLineFollowsTheDeepestDefender)
{
  Match_settings()->optionBits |= 1u << 1;
  const int32_t h = Pitch_geometry()->halfLength;
  // Team 0 attacks +z; team 1's deepest player stands at z 1500.
  ballAt(0, 200);
  team(1).deepestPlayer = player(1, 4);
  placePlayer(player(1, 4), 0, 1500);
  Match_playState()->phase = PHASE_OPEN_PLAY;
  Team_updateOffsideLine(0);
  EXPECT_EQ(team(0).offsideLine, 1500);
  ballAt(0, 1800);  // the ball nearer the goal
  Team_updateOffsideLine(0);
  EXPECT_EQ(team(0).offsideLine, 1800);
  placePlayer(player(1, 4), 0, -300);  // never in the team's own half
  ballAt(0, -600);
  Team_updateOffsideLine(0);
  EXPECT_EQ(team(0).offsideLine, 0);
  Match_playState()->phase = PHASE_THROW_IN;  // nobody is offside at a throw-in
  Team_updateOffsideLine(0);
  EXPECT_EQ(team(0).offsideLine, h);
}

TEST_F(Teams, ControllersMoveSwapAndAreHandedOut)
{
  scatter(0);
  HumanControl a{}, b{};
  a.slot = 0;
  b.slot = 1;
  PlayerObject *p3 = player(0, 3), *p5 = player(0, 5), *p9 = player(0, 9);
  p3->control = &a;
  a.player = p3;
  p3->stickX = 50;
  a.processed = 7;
  team(0).humanCount = 1;
  Team_switchControl(p3, p5);
  EXPECT_EQ(p5->control, &a);
  EXPECT_EQ(p3->control, nullptr);
  EXPECT_EQ(a.player, p5);
  EXPECT_EQ(p5->stickX, 50);
  EXPECT_EQ(a.processed, 0u);  // input reset
  Team_switchControl(p3, p9);  // from a player without one: nothing
  EXPECT_EQ(p9->control, nullptr);

  // Both controlled: they change places.
  p9->control = &b;
  b.player = p9;
  team(0).humanCount = 2;
  Team_switchControl(p5, p9);
  EXPECT_EQ(p9->control, &a);
  EXPECT_EQ(p5->control, &b);
  EXPECT_EQ(b.player, p5);

  // A grab takes the controller of the farthest team mate.
  placePlayer(p5, 0, 0);
  placePlayer(p9, 0, 2000);
  PlayerObject *p7 = player(0, 7);
  placePlayer(p7, 0, 100);
  EXPECT_EQ(Team_grabHumanControl(p7, nullptr, 0), 1);
  EXPECT_EQ(p7->control, &a);
  EXPECT_EQ(p9->control, nullptr);
  EXPECT_EQ(Team_grabHumanControl(p7, nullptr, 0), 0);  // he has one

  // At a corner the set-piece members take controllers, not from the ball side.
  PlayerObject *member = player(0, 8);
  team(0).setPieceMembers[0] = member;
  team(0).ballSidePlayer = p7;
  Match_playState()->phase = PHASE_CORNER;
  Team_assignRestartControl(0);
  EXPECT_EQ(member->control, &b);
  EXPECT_EQ(p5->control, nullptr);
  EXPECT_EQ(p7->control, &a);
}

} // namespace
