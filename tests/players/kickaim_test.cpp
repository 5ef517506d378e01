// Kick aiming for humans and the leads of passes through the real teams and
// ball: the stick picks the goal-mouth point of a shot (scaled for a penalty
// taker with an analogue stick), the power control shortens or lengthens a
// pass, and a receiver on a team manoeuvre is led short.
#include "pc/source/match/mrandom.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/control.h"
#include "pc/source/players/kick.h"
#include "tests/match/team_fixture.h"

#include <vector>

namespace {

using teamtest::TeamTest;

constexpr int32_t kOne = 0x10000;

class KickAim : public TeamTest {
protected:
  ControlState control{};
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
    Ball_record()->owner = nullptr;
    Ai_initAimPoints();
  }
  void TearDown() override
  {
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < team(t).playerCount; i++)
        player(t, i)->control = nullptr;
    Match_scriptRandom({});
  }
  // Every draw of the shot's error answers 0.
  static void noError()
  {
    static const std::vector<uint32_t> zeros(64, 0);
    Match_scriptRandom(zeros);
  }
  // +1 when the team attacks the goal at positive z.
  static int32_t forward(int t) { return team(t).end == 0 ? 1 : -1; }
};

// The stick's direction picks the point: at rest the middle, towards the
// goal under the bar, back on the ground, across to the side; the same for
// either team.
TEST_F(KickAim, AHumansStickPicksTheShotsAimPoint)
{
  for (int t = 0; t < 2; t++) {
    PlayerObject *p = player(t, 9);
    p->control = &control;
    const int32_t f = forward(t);
    placePlayer(p, 0, f * 1800);
    p->loco.facing = f > 0 ? 0 : 512;
    Ball_record()->position = Point3{0, 0, f * 1800 + 10};
    const struct {
      int32_t magnitude, angle;  // the stick
      int32_t x, height;         // the point aimed at
    } cases[] = {
        {0, 0, 0, 76},
        {kOne, f > 0 ? 0 : 512, 0, 120},
        {kOne, f > 0 ? 512 : 0, 0, 0},
        {kOne, 256, 164, 76},
        {kOne, 768, -164, 76},
    };
    for (const auto &c : cases) {
      control.stickMagnitude = c.magnitude;
      control.stickBaseAngle = control.stickRelAngle = int16_t(c.angle);
      noError();
      PlaneVector v{};
      int32_t power = 0, height = 0;
      Ai_aimShot(p, &v, &power, &height, 0, kOne);
      const Point3 &b = Ball_record()->position;
      EXPECT_NEAR(b.x + v.dx, c.x, 5) << t << " stick " << c.angle;  // the heading is in 1024ths
      EXPECT_EQ(height, c.height) << t << " stick " << c.angle;
    }
    p->control = nullptr;
  }
}

// A penalty taker with an analogue stick half pushed aims at the point
// scaled by 0.5 x 1.05, with half the error; he never aims below the
// ground.
TEST_F(KickAim, APenaltyTakersAnalogueStickScalesHisAim)
{
  PlayerObject *p = player(0, 9);
  p->control = &control;
  const int32_t f = forward(0);
  placePlayer(p, 0, f * 2000);
  p->loco.facing = f > 0 ? 0 : 512;
  Ball_record()->position = Point3{0, 0, f * 2000 + 10};
  p->action = ACTION_PENALTY_TAKER;
  control.analogue = 1;
  control.stickMagnitude = kOne / 2;
  control.stickBaseAngle = control.stickRelAngle = int16_t(256);  // to the +x side, middle height
  noError();
  PlaneVector v{};
  int32_t power = 0, height = 0;
  Ai_aimShot(p, &v, &power, &height, 0, kOne);
  EXPECT_NEAR(Ball_record()->position.x + v.dx, 164 * 105 / 200, 2);
  EXPECT_NEAR(height, 76 * 105 / 200, 1);
  // A low aim with a negative height error stays on the ground.
  control.stickBaseAngle = control.stickRelAngle = int16_t(f > 0 ? 512 : 0);
  const std::vector<uint32_t> low = {9, 0, 9, 9, 9, 9, 1};
  Match_scriptRandom(low);
  Ai_aimShot(p, &v, &power, &height, 0, kOne);
  EXPECT_GE(height, 0);
  control.analogue = 0;
  p->action = ACTION_IDLE;
}

// The power control's factor divides the pass length into its power; a
// player who never set it kicks at 1.0.
TEST_F(KickAim, ThePowerFactorScalesAPassesPower)
{
  PlayerObject *p = player(0, 6);
  const int32_t f = forward(0);
  placePlayer(p, 0, f * -600);
  p->loco.facing = f > 0 ? 0 : 512;
  Ball_record()->position = Point3{0, 0, f * -590};
  const struct {
    int32_t factor;
    int divisor;  // 32 x the factor
  } cases[] = {{0, 32}, {kOne, 32}, {kOne / 2, 16}, {kOne * 3 / 4, 24}};
  for (const auto &c : cases) {
    p->kickPower = c.factor;
    Kick_setupKind(p, 7, 0);
    const KickController &k = p->kick;
    EXPECT_EQ(k.launchA, 160 + k.vector.length / c.divisor) << c.factor;
  }
  p->kickPower = 0;
}

// Leads: a forward pass leads the receiver 320 + 0.35 of its length; on a
// team manoeuvre that runs him through, 0.35 of it; a short pass (aim type
// 1) leads him away from an opponent close to him.
TEST_F(KickAim, LeadsFollowTheReceiversRunAndTheManoeuvre)
{
  PlayerObject *passer = player(0, 6), *r = player(0, 9), *opponent = player(1, 5);
  const int32_t f = forward(0);
  placePlayer(passer, 0, f * -500);
  Ball_record()->position = Point3{0, 0, f * -490};
  placePlayer(r, 0, f * 500);  // 990 ahead of the ball
  r->loco.direction = f > 0 ? 0 : 512;
  placePlayer(opponent, 2000, 0);
  int32_t lead = 0, dir = 0;
  Ai_passToMate(passer, r, 1, 2, &lead, &dir);
  EXPECT_NEAR(lead, 320 + 990 * 35 / 100, 3);
  r->flags |= PF_MANOEUVRE;
  team(0).manoeuvre = 2;
  Ai_passToMate(passer, r, 1, 2, &lead, &dir);
  EXPECT_NEAR(lead, 990 * 35 / 100, 3);
  r->flags &= ~PF_MANOEUVRE;
  team(0).manoeuvre = 0;
  // An opponent 200 to his +x side: the short pass leads him to -x.
  placePlayer(opponent, 200, f * 500);
  Ai_passToMate(passer, r, 1, 1, &lead, &dir);
  EXPECT_NEAR(lead, (990 - 200) * 15 / 100, 3);
  EXPECT_NEAR(Loco_fold(dir), -256, 2);
  // Nobody near him: 0.1 of the length + 48 along his run.
  placePlayer(opponent, 2000, 0);
  Ai_passToMate(passer, r, 1, 1, &lead, &dir);
  EXPECT_NEAR(lead, 990 / 10 + 48, 3);
}

} // namespace
