// The chase and ball-meeting states through the real match step: a pass
// reaches its receiver, who chases, controls and plays on; a loose ball
// between two opponents gets one owner.
#include "mosk/cmn/math.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/action.h"
#include "pc/source/players/kick.h"
#include "tests/match/behaviour_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using behaviourtest::BehaviourTest;

class Chase : public BehaviourTest {
protected:
  // Forward for team 0 along z.
  static int32_t fwd() { return Team_get(0)->end == 0 ? 1 : -1; }
  // Everybody else far from the play.
  void clearPitch(std::initializer_list<const PlayerObject *> keep)
  {
    for (int t = 0; t < 2; t++)
      for (int i = 1; i < Team_get(t)->playerCount; i++) {
        PlayerObject *q = player(t, i);
        if (std::find(keep.begin(), keep.end(), q) == keep.end())
          place(q, (t ? -1 : 1) * (1800 - 60 * i), fwd() * (t ? 2400 : -2400));
      }
  }
};

// Distance of point q from the segment a..b (whole units, rounded down).
int32_t offSegment(const Point3 &a, const Point3 &b, const Point3 &q)
{
  const double dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
  double t = len2 > 0 ? ((q.x - a.x) * dx + (q.z - a.z) * dz) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - q.x, ez = a.z + t * dz - q.z;
  return int32_t(std::sqrt(ex * ex + ez * ez));
}

// A ground pass to a still, a crossing and a receding team mate: he chases
// it, controls it and plays on, taking it on its way to the point it was
// played to (never letting it run on past that point by more than 48).
TEST_F(Chase, APassReachesItsReceiverWhoChasesControlsAndPlaysOn)
{
  const struct {
    const char *name;
    int32_t vx, vz;  // the receiver's run when the pass is played, units a tick
  } cases[] = {{"still", 0, 0}, {"crossing", 4, 0}, {"receding", 0, 3}};
  for (const auto &c : cases) {
    SetUp();
    Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
    PlayerObject *a = player(0, 6), *b = player(0, 8);
    clearPitch({a, b});
    place(a, 0, fwd() * -700);
    place(b, -200, 0);
    placeBall(0, 0, fwd() * -670, a);
    a->loco.heading = a->loco.facing = MATH_atan2(-200, fwd() * 700);
    if (c.vx || c.vz) {
      const Point3 away{-200 + 60 * c.vx, 0, fwd() * 60 * c.vz};
      Player_runTo(b, away);
      b->loco.velocity = PlaneVector{c.vx << 16, fwd() * c.vz << 16, std::max(c.vx, c.vz) << 16,
                                     MATH_atan2(c.vx, fwd() * c.vz)};
      b->loco.direction = b->loco.heading = b->loco.velocity.heading;
    }
    Kick_setupKind(a, 8, 0);
    ASSERT_EQ(Team_get(0)->designatedReceiver, b) << c.name;
    Player_setAction(a, ACTION_KICK_BALL, 1, 1, 0, 0);
    ASSERT_EQ(Ball_record()->lastKicker, a) << c.name;
    const Point3 from = Ball_record()->position, lead = Ball_record()->targetPoint;
    std::vector<int> seen;
    int steps = 0;
    for (; steps < 150 && Ball_record()->owner != b; steps++) {
      Match_step(2 << 16, 2 << 16);
      if (seen.empty() || seen.back() != b->action)
        seen.push_back(b->action);
    }
    ASSERT_EQ(Ball_record()->owner, b) << c.name;
    EXPECT_EQ(seen.front(), ACTION_CHASE_BALL) << c.name;
    // The first touch handed him on to free play.
    EXPECT_EQ(b->action, ACTION_FREE_PLAY) << c.name;
    EXPECT_EQ(b->previousAction, ACTION_CONTROL_BALL) << c.name;
    const Point3 at = Ball_record()->position;
    const Point3 past{lead.x + (lead.x - from.x) * 48 / std::max(1, Fix_approxLength(lead.x - from.x, lead.z - from.z)),
                      0, lead.z + (lead.z - from.z) * 48 / std::max(1, Fix_approxLength(lead.x - from.x, lead.z - from.z))};
    EXPECT_LE(offSegment(from, past, at), 48) << c.name << " at " << at.x << "," << at.z << " lead " << lead.x << ","
                                              << lead.z;
  }
}

} // namespace
