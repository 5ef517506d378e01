// Restart roles by play phase, the free-kick wall and the walk to the
// restart places, all through the play-phase change of the match core.
#include "tests/match/team_fixture.h"
#include "pc/source/players/action.h"
#include "pc/source/players/zone.h"

#include "pc/source/match/shootout.h"

#include <algorithm>
#include <vector>

namespace {

using teamtest::TeamTest;

class Restart : public TeamTest {
protected:
  static int countAction(int t, int action)
  {
    int n = 0;
    for (int i = 0; i < Team_get(t)->playerCount; i++)
      n += Team_get(t)->players[i]->action == action;
    return n;
  }
  static PlayerObject *withAction(int t, int action)
  {
    for (int i = 0; i < Team_get(t)->playerCount; i++)
      if (Team_get(t)->players[i]->action == action)
        return Team_get(t)->players[i];
    return nullptr;
  }
  static int wallSize()
  {
    int n = 0;
    for (int i = 0; i < Team_get(1)->playerCount; i++)
      n += (Team_get(1)->players[i]->flags & PF_IN_WALL) != 0;
    return n;
  }
  static void restartAt(int32_t x, int32_t z)
  {
    Ball_placeAt(Point3{x, 0, z}, 0, 0);
    Ball_record()->restartPoint = Point3{x, 0, z};
  }
};

TEST_F(Restart, RolesByPhase)
{
  // Team 0 restarts; it attacks the goal at positive z.
  struct Case {
    int phase;
    int32_t x, z;
    int takerAction;   // one player of team 0, or 0
    int restAction;    // the other outfield players of team 0
    int otherKeeper;   // team 1's goalkeeper, or -1 when not checked
  };
  const Case cases[] = {
      {PHASE_KICK_OFF, 0, 0, ACTION_KICK_OFF_TAKER, ACTION_PLAY, -1},
      {PHASE_THROW_IN, 2040, 500, ACTION_THROW_IN_TAKER, ACTION_WAIT, -1},
      {PHASE_CORNER, 2040, 2832, ACTION_CORNER_TAKER, ACTION_WAIT, -1},
      {PHASE_GOAL_KICK, 300, -2600, ACTION_GOAL_KICK_TAKER, ACTION_WAIT, -1},
      {PHASE_PENALTY, 0, 2256, ACTION_PENALTY_TAKER, ACTION_IDLE, ACTION_KEEPER_PENALTY_GUARD},
      {PHASE_FREE_KICK, 0, 1850, ACTION_FREE_KICK_TAKER, ACTION_IDLE, -1},
      {PHASE_SHOOTOUT_KICK, 0, 2256, ACTION_SHOOTOUT_TAKER, ACTION_IDLE, ACTION_KEEPER_PENALTY_GUARD},
      {PHASE_PLACED, 0, 0, 0, ACTION_WAIT, -1},
      {10, 0, 0, 0, ACTION_WAIT, -1},
      {12, 0, 0, 0, ACTION_STOPPAGE_WALK_A, -1},
      {13, 0, 0, 0, ACTION_CELEBRATE, -1},
      {14, 0, 0, 0, ACTION_STOPPAGE_WALK_B, -1},
      {20, 0, 0, 0, ACTION_WAIT, -1},
  };
  for (const Case &c : cases) {
    startMatch();
    // Everybody starts in the throw-in's wait so that each row's change shows.
    Match_setPlayPhase(PHASE_THROW_IN, 1);
    restartAt(c.x, c.z);
    if (c.phase == PHASE_SHOOTOUT_KICK)
      Shootout_begin(0);
    Match_setPlayPhase(c.phase, 0);
    if (c.takerAction) {
      EXPECT_EQ(countAction(0, c.takerAction), 1) << c.phase;
    }
    int rest = 0, others = 0;
    for (int i = 1; i < 11; i++) {
      const PlayerObject *p = player(0, i);
      if (p->action == c.takerAction || p->action == ACTION_KICK_OFF_PARTNER)
        continue;
      others++;
      rest += p->action == c.restAction;
    }
    EXPECT_EQ(rest, others) << c.phase;
    if (c.otherKeeper >= 0) {
      EXPECT_EQ(team(1).goalkeeper->action, c.otherKeeper) << c.phase;
    }
  }
}

TEST_F(Restart, TakersAreTheSpecialists)
{
  // Corners by the side of the ball, penalties and far free kicks by role.
  const uint16_t *r = team(0).teamData.specialists;
  restartAt(2040, 2832);
  Match_setPlayPhase(PHASE_CORNER, 0);
  EXPECT_EQ(withAction(0, ACTION_CORNER_TAKER)->squadIndex, r[1]);
  restartAt(-2040, 2832);
  Match_setPlayPhase(PHASE_CORNER, 0);
  EXPECT_EQ(withAction(0, ACTION_CORNER_TAKER)->squadIndex, r[0]);
  restartAt(0, 2256);
  Match_setPlayPhase(PHASE_PENALTY, 0);
  EXPECT_EQ(withAction(0, ACTION_PENALTY_TAKER)->squadIndex, r[3]);
  restartAt(0, 1850);
  Match_setPlayPhase(PHASE_FREE_KICK, 0);
  EXPECT_EQ(withAction(0, ACTION_FREE_KICK_TAKER)->squadIndex, r[2]);
  // In his own area the nearest player takes it.
  restartAt(300, -2300);
  Match_setPlayPhase(PHASE_FREE_KICK, 0);
  PlayerObject *taker = withAction(0, ACTION_FREE_KICK_TAKER);
  ASSERT_NE(taker, nullptr);
  EXPECT_EQ(taker, Team_nearestByTarget(Point3{300, 0, -2300}, &team(0), 0, nullptr));
}

TEST_F(Restart, KickOffOfALonePlayerAndGoalKickWithoutKeeper)
{
  startMatch([] { Match_settings()->teams[0].playersOnPitch = 1; });
  ASSERT_EQ(team(0).playerCount, 1);
  Match_setPlayPhase(PHASE_THROW_IN, 1);
  restartAt(0, 0);
  Match_setPlayPhase(PHASE_KICK_OFF, 0);
  EXPECT_EQ(player(0, 0)->action, ACTION_KICK_OFF_TAKER);
  EXPECT_EQ(countAction(0, ACTION_KICK_OFF_PARTNER), 0);

  startMatch();
  ASSERT_EQ(Team_removePlayer(0, 0), 1);
  restartAt(300, -2600);
  Match_setPlayPhase(PHASE_GOAL_KICK, 0);
  EXPECT_EQ(countAction(0, ACTION_GOAL_KICK_TAKER), 0);
}

TEST_F(Restart, WallSizeByPlace)
{
  struct Case {
    int32_t x, z;
    int size;
  };
  const Case cases[] = {
      {0, 1850, 4},     // straight in front of the area, within reach
      {-120, 1850, 4},
      {1300, 2200, 3},  // wide of the area
      {0, 1500, 3},     // short of the area's front line by more than 192
      {0, 1000, 0},     // beyond 1920 from the near post
  };
  for (const Case &c : cases) {
    startMatch();
    restartAt(c.x, c.z);
    Match_setPlayPhase(PHASE_FREE_KICK, 0);
    EXPECT_EQ(wallSize(), c.size) << c.x << " " << c.z;
    EXPECT_EQ(countAction(1, ACTION_WALL_PLAYER), c.size);
    EXPECT_EQ(bool(Match_playState()->matchFlags & (1u << 21)), c.size > 0);
    for (int i = 0; i < 11; i++) {
      EXPECT_FALSE(player(1, i)->flags & PF_RESERVED);
      if (player(1, i)->flags & PF_IN_WALL) {
        EXPECT_NE(player(1, i)->formationSlot, 0);
        // Wall players stand between the ball and the goal, 480 out.
        const Point3 &t = Player_runTarget(player(1, i));
        EXPECT_GT(t.z, c.z);
      }
    }
  }
  // A short team builds a shorter wall.
  startMatch([] { Match_settings()->teams[1].playersOnPitch = 3; });
  restartAt(0, 1850);
  Match_setPlayPhase(PHASE_FREE_KICK, 0);
  EXPECT_EQ(wallSize(), 2);
}

TEST_F(Restart, PlayersRunToTheirRestartPlaces)
{
  restartAt(2040, 500);
  Match_setPlayPhase(PHASE_THROW_IN, 0);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++) {
      PlayerObject *p = player(t, i);
      Point3 home;
      Zone_positionFor(PHASE_THROW_IN, p, &home);
      const Point3 &target = Player_runTarget(p);
      if (p->action == ACTION_THROW_IN_TAKER) {
        // The taker goes to his spot 64 outside the touch line.
        EXPECT_EQ(target.x, 2040 + 64);
        EXPECT_EQ(target.z, 500);
        continue;
      }
      EXPECT_EQ(target.x, home.x) << t << " " << i;
      EXPECT_EQ(target.z, home.z) << t << " " << i;
    }
  // The step walks them there.
  const Point3 before = Player_position(player(0, 5));
  Match_step(2 << 16, 2 << 16);
  const Point3 after = Player_position(player(0, 5));
  const Point3 &target = Player_runTarget(player(0, 5));
  EXPECT_LT(Fix_approxLength(target.x - after.x, target.z - after.z),
            Fix_approxLength(target.x - before.x, target.z - before.z) + 1);
}

} // namespace
