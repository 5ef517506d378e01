// Players run through the team pass: from any start, heading and speed each
// comes to a stand within 8 units of his run target and stays there.
#include "pc/source/players/action.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;

constexpr int32_t ONE = 0x10000;

class PlayerMotion : public TeamTest {};

TEST_F(PlayerMotion, EveryRunnerArrivesAndStands)
{
  Match_clock()->stepTicks = 2;
  int worstArrival = 0;
  for (int h = 0; h < 8; h++) {
    for (int s = 0; s < 3; s++) {
      SetUp();
      Match_clock()->stepTicks = 2;
      Point3 target[11];
      for (int i = 1; i < 11; i++) {
        PlayerObject *p = player(0, i);
        const Point3 start{-1500 + 280 * i, 0, (h - 4) * 200 + s * 40};
        placePlayer(p, start.x, start.z);
        Player_applyAbilities(p);
        p->loco.heading = p->loco.direction = p->loco.facing = h * 128 - 512;
        Fix_polarVector(s * 3 * ONE, p->loco.heading, &p->loco.velocity);
        // Targets all round, near and far.
        const int32_t dist = 20 + (i * 137 + h * 61 + s * 29) % 1400;
        Fix_pointAtAngle(start, dist, (i * 97 + h * 300) & 1023, &target[i]);
        target[i].y = 0;
        Player_setAction(p, ACTION_NONE, 0, 1, 0, 0);  // no state steers him elsewhere
        Player_runTo(p, target[i]);
      }
      int arrived[11] = {}, moves[11] = {};
      Point3 at[11];
      for (int step = 1; step <= 400; step++) {
        Match_clock()->matchTicks += 2;
        Team_stepPlayers(0);
        for (int i = 1; i < 11; i++) {
          const PlayerObject *p = player(0, i);
          const Point3 now = Player_position(p);
          if (!arrived[i]) {
            if (Fix_approxLength(now.x - target[i].x, now.z - target[i].z) < 8 && p->loco.velocity.length == 0) {
              arrived[i] = step;
              at[i] = now;
            }
          } else if (now.x != at[i].x || now.z != at[i].z || p->loco.velocity.length != 0) {
            moves[i]++;
          }
        }
      }
      for (int i = 1; i < 11; i++) {
        EXPECT_NE(arrived[i], 0) << "player " << i << " heading " << h << " speed " << s;
        EXPECT_EQ(moves[i], 0) << "player " << i << " moved after arriving";
        worstArrival = std::max(worstArrival, arrived[i]);
      }
    }
  }
  // 1400 units at 6 a tick, with time to turn and stop.
  EXPECT_LT(worstArrival, 200);
}

} // namespace
