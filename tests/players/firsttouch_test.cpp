// The first touch through the real switch and ball: by the ball's height
// he lets it go, takes it on the run or gathers it, then plays on.
#include "pc/source/match/event.h"
#include "pc/source/players/action.h"
#include "tests/match/team_fixture.h"

#include <vector>

namespace {

using teamtest::TeamTest;

std::vector<int> g_heard;
void hear(int code, const void *) { g_heard.push_back(code); }

class FirstTouch : public TeamTest {
protected:
  PlayerObject *p = nullptr;
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
    g_heard.clear();
    for (int code : {EV_BALL_CONTROLLED, EV_BALL_MISCONTROLLED})
      Event_subscribe(code, 8, hear);
    p = player(0, 7);
    placePlayer(p, 0, 0);
    p->loco.heading = 0;
    team(1).ballSidePlayer = nullptr;
  }
  void ballAt(int32_t height)
  {
    BallRecord &b = *Ball_record();
    b.owner = nullptr;
    b.position = Point3{0, height, 20};
    b.velocity = Point3{0, 0, -2 << 16};
    placePlayer(p, 0, 0);  // facing the ball
  }
};

TEST_F(FirstTouch, TheBallsHeightChoosesTheTouch)
{
  struct Case {
    int32_t height;
    bool owns;
    int32_t step;  // the step he is at, or -1 when he left the state
    std::vector<int> events;
  } cases[] = {
      {114, false, -1, {}},
      {60, true, 5, {EV_BALL_CONTROLLED}},
      {90, true, 5, {EV_BALL_CONTROLLED}},
      {20, true, -1, {EV_BALL_CONTROLLED, EV_BALL_MISCONTROLLED}},
  };
  for (const Case &c : cases) {
    ballAt(c.height);
    g_heard.clear();
    Player_setAction(p, ACTION_CONTROL_BALL, 1, 1, 0, 0);
    EXPECT_EQ(g_heard, c.events) << c.height;
    if (c.step >= 0) {
      EXPECT_EQ(p->action, ACTION_CONTROL_BALL) << c.height;
      EXPECT_EQ(p->actionStep, c.step) << c.height;
      EXPECT_EQ(Ball_record()->owner == p, c.owns) << c.height;
      // The running touch plays on after 15 time units.
      p->actionTimer = 15;
      p->actionHandler(p);
      EXPECT_NE(p->action, ACTION_CONTROL_BALL);
    } else {
      EXPECT_NE(p->action, ACTION_CONTROL_BALL) << c.height;  // let go, or on to free play
      if (!c.owns) {
        EXPECT_NE(Ball_record()->owner, p);
      }
    }
  }
  // Another player's ball ends the touch.
  ballAt(20);
  Player_setAction(p, ACTION_CONTROL_BALL, 0, 1, 0, 0);
  Ball_record()->owner = player(1, 2);
  p->actionHandler(p);
  EXPECT_NE(p->action, ACTION_CONTROL_BALL);
}

// The team mate a human called for a pass plays a ground ball on with the
// called kick instead of dribbling it.
TEST_F(FirstTouch, TheCalledPlayerPlaysTheCalledKick)
{
  for (bool called : {false, true}) {
    ballAt(20);
    team(0).calledPlayer = called ? p : nullptr;
    team(0).calledKickKind = 8;
    Player_setAction(p, ACTION_CONTROL_BALL, 1, 1, 0, 0);
    EXPECT_EQ(p->action, called ? ACTION_KICK_BALL : ACTION_FREE_PLAY) << called;
    EXPECT_EQ(Ball_record()->owner, p) << called;
  }
  team(0).calledPlayer = nullptr;
}

} // namespace
