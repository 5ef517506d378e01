// The support run through the real switch and kick requests: the team mate
// runs to where the holder's request is aimed and stops supporting when his
// team loses the ball.
#include "pc/source/players/action.h"
#include "pc/source/players/kick.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;

class Support : public TeamTest {};

TEST_F(Support, TheMateRunsToTheHoldersAimAndStopsWithoutTheBall)
{
  Match_playState()->phase = PHASE_OPEN_PLAY;
  Match_settings()->optionBits &= ~(1u << 1);  // no offside: the aim is not held back
  PlayerObject *holder = player(0, 7), *mate = player(0, 9);
  placePlayer(holder, 0, 0);
  placePlayer(mate, 500, 200);
  Ball_record()->position = Point3{0, 12, 10};
  Ball_setOwner(holder, 0);
  struct Case {
    int absolute;
    Point3 target;
    PlaneVector aim;
    Point3 want;
  } cases[] = {{1, {400, 0, 900}, {500, 300, 400, 0}, {400, 0, 900}},
               {0, {}, {500, 300, 400, 0}, {300, 0, 400}}};
  for (const Case &c : cases) {
    KickController &k = holder->kick;
    Kick_init(&k, holder);
    k.aimMode = c.absolute;
    k.target = c.target;
    k.vector = c.aim;
    Player_setAction(mate, ACTION_SUPPORT_RUN, 1, 1, 0, 0);
    EXPECT_EQ(mate->action, ACTION_SUPPORT_RUN);
    EXPECT_EQ(Player_runTarget(mate).x, c.want.x) << c.absolute;
    EXPECT_EQ(Player_runTarget(mate).z, c.want.z) << c.absolute;
  }
  for (PlayerObject *owner : {player(1, 4), static_cast<PlayerObject *>(nullptr)}) {
    Player_setAction(mate, ACTION_SUPPORT_RUN, 0, 1, 0, 0);
    Ball_record()->owner = owner;
    mate->actionHandler(mate);
    EXPECT_NE(mate->action, ACTION_SUPPORT_RUN);
  }
}

} // namespace
