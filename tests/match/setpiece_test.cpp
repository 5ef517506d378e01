// Set-piece takers and aiming on the real teams of the built database: the
// throw-in heading towards the pitch, the power gauge, the goal-kick aim
// point kept out of the own area under any pad input, the launch speed
// floors, the taker set-up and the templates.
#include "tests/match/team_fixture.h"

#include "pc/source/match/setpiece.h"
#include "pc/source/players/action.h"

#include "mosk/cmn/math.h"

#include <random>

namespace {

using teamtest::TeamTest;

constexpr int32_t ONE = 65536;

class SetPieceTest : public TeamTest {
protected:
  HumanControl pad{};
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_clock()->stepTicks = 2;
  }
  // A human taker of team 0 at (x, z) for a restart of the phase.
  PlayerObject *humanTaker(int phase, int action, int32_t x, int32_t z)
  {
    Match_playState()->phase = Match_playState()->pendingPhase = phase;
    PlayerObject *p = player(0, 6);
    placePlayer(p, x, z);
    p->action = action;
    pad = HumanControl{};
    pad.player = p;
    p->control = &pad;
    Ball_record()->incidentPoint = Point3{x, 0, z};
    SetPiece_setTaker(p, x < 0 ? 256 : -255, 1);
    return p;
  }
  void aimSteps(PlayerObject *taker, uint32_t buttons, int steps)
  {
    pad.processed = buttons;
    for (int i = 0; i < steps; i++)
      SetPiece_updateAim(taker);
  }
};

TEST_F(SetPieceTest, ThrowInHeadingStaysTowardsThePitch)
{
  const int32_t edge = Pitch_geometry()->halfWidth;
  struct Case {
    const char *name;
    int32_t x;
    uint32_t buttons;
    int32_t heading;
  } cases[] = {
      {"-x, turning up", -edge, 1u << 3, 469},
      {"-x, turning down", -edge, 1u << 2, 43},
      {"+x, turning up", edge, 1u << 3, -469},
      {"+x, turning down", edge, 1u << 2, -43},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlayerObject *p = humanTaker(PHASE_THROW_IN, ACTION_THROW_IN_TAKER, c.x, 500);
    ASSERT_EQ(Match_playState()->aimMode, AIM_HUMAN);
    int32_t lo = 1024, hi = -1024;
    for (int i = 0; i < 400; i++) {
      aimSteps(p, c.buttons, 1);
      lo = std::min(lo, SetPiece_aim()->heading);
      hi = std::max(hi, SetPiece_aim()->heading);
    }
    EXPECT_EQ(SetPiece_aim()->heading, c.heading);
    EXPECT_GE(lo, c.x < 0 ? 43 : -469);
    EXPECT_LE(hi, c.x < 0 ? 469 : -43);
    EXPECT_EQ(p->loco.facing, c.heading) << "the thrower faces his aim";
  }
}

TEST_F(SetPieceTest, PowerGaugeOfAScoreTwentyTaker)
{
  PlayerObject *p = humanTaker(PHASE_FREE_KICK, ACTION_FREE_KICK_TAKER, 0, 1000);
  SetPieceAim &a = *SetPiece_aim();
  a.gaugePeriod = 20;
  a.gaugeLimit = 100;
  int32_t &counter = Control_slot(0)->buttons[1].press.duration;
  *Control_gaugeSource() = {0, 1};
  struct Case {
    int32_t ticks, power;
  } cases[] = {{0, 0x3333}, {10, 0x3333 + Fix_mul(0x8000, 0xCCCD)}, {19, 0x3333 + Fix_mul(0xF333, 0xCCCD)}, {20, ONE},
               {30, 0x3333 + Fix_mul(0x8000, 0xCCCD)}, {40, 0x3333}, {60, ONE}, {99, 0x3333 + Fix_mul(0xF333, 0xCCCD)},
               {100, ONE}, {1000, ONE}};
  int32_t previous = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ticks);
    counter = c.ticks;
    SetPiece_updateAim(p);
    EXPECT_EQ(a.power, c.power);
  }
  // Rising tick by tick over the first sweep.
  for (counter = 0; counter <= 20; counter++) {
    SetPiece_updateAim(p);
    EXPECT_GT(a.power, previous) << counter;
    previous = a.power;
  }
  // A goal kick swings between 0.5 and 1.0.
  Match_playState()->phase = PHASE_GOAL_KICK;
  counter = 40;
  SetPiece_updateAim(p);
  EXPECT_EQ(a.power, ONE / 2);
  counter = 30;
  SetPiece_updateAim(p);
  EXPECT_EQ(a.power, ONE / 2 + ONE / 4);
}

// Property: under random pad input the goal-kick aim point never enters the
// kicking team's own penalty area and stays inside the lines.
TEST_F(SetPieceTest, GoalKickAimPointNeverEntersTheOwnArea)
{
  const PitchGeometry &g = *Pitch_geometry();
  std::mt19937 rng(22);
  for (int run = 0; run < 40; run++) {
    Match_playState()->phase = PHASE_GOAL_KICK;
    Ball_record()->position = Point3{300, 0, -(g.halfLength - 100)};
    SetPiece_setHumanAim(&pad);
    std::uniform_int_distribution<int32_t> x(-g.halfWidth + 32, g.halfWidth - 32), z(-g.halfLength + 32, 2000);
    Point3 &a = Match_playState()->aimPoint;
    do {
      a = Point3{x(rng), 0, z(rng)};
    } while (std::abs(a.x) < g.halfPenaltyAreaWidth && a.z < -g.penaltyAreaFrontZ);
    for (int i = 0; i < 600; i++) {
      pad.processed = rng() & 0xF;
      SetPiece_stepAimPoint();
      ASSERT_FALSE(std::abs(a.x) < g.halfPenaltyAreaWidth && a.z < -g.penaltyAreaFrontZ)
          << "run " << run << " step " << i << " at " << a.x << "," << a.z;
      ASSERT_LE(std::abs(a.x), g.halfWidth - 32);
      ASSERT_LE(std::abs(a.z), g.halfLength - 32);
      ASSERT_EQ(a.y, 0);
    }
  }
  // Without the human aim the point stays.
  SetPiece_clearHumanAim();
  const Point3 before = Match_playState()->aimPoint;
  pad.processed = 1;
  SetPiece_stepAimPoint();
  EXPECT_EQ(Match_playState()->aimPoint.x, before.x);
}

// An analogue stick moves the aim point an eighth of its deflection (up to
// 80 units) a tick, whatever direction bits are held, and the goal-kick
// rule still keeps it out of the own area.
TEST_F(SetPieceTest, AnalogueStickMovesTheAimPoint)
{
  struct Case {
    const char *name;
    int32_t angle, magnitude, dx, dz;
  } cases[] = {
      {"full, straight up", 0, ONE, 0, 20},
      {"full, a quarter turn", 256, ONE, 20, 0},
      {"full, straight down", 512, ONE, 0, -20},
      {"half way up", 0, ONE / 2, 0, 10},
      {"centred: the held bits do not move it", 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Match_playState()->phase = PHASE_THROW_IN;
    pad = HumanControl{};
    pad.analogue = 1;
    pad.stickBaseAngle = c.angle;
    pad.stickMagnitude = c.magnitude;
    pad.processed = 0xF;
    SetPiece_setHumanAim(&pad);
    Point3 &a = Match_playState()->aimPoint;
    a = Point3{100, 0, 200};
    SetPiece_stepAimPoint();
    EXPECT_EQ(a.x, 100 + c.dx);
    EXPECT_EQ(a.z, 200 + c.dz);
  }
  // At a goal kick the stick pushing into the own area is held at its line.
  const PitchGeometry &g = *Pitch_geometry();
  Match_playState()->phase = PHASE_GOAL_KICK;
  Ball_record()->position = Point3{300, 0, -(g.halfLength - 100)};
  pad.stickBaseAngle = 512;
  pad.stickMagnitude = ONE;
  Point3 &a = Match_playState()->aimPoint;
  a = Point3{0, 0, -g.penaltyAreaFrontZ + 30};
  for (int i = 0; i < 20; i++)
    SetPiece_stepAimPoint();
  EXPECT_GE(a.z, -g.penaltyAreaFrontZ);
}

// A goalkeeper made to hold the ball only starts his aim: buttons do not
// turn or raise it until the hold is released.
TEST_F(SetPieceTest, KeeperMadeToHoldKeepsHisAim)
{
  PlayerObject *keeper = humanTaker(PHASE_GOAL_KICK, ACTION_KEEPER_HOLD_BALL, 0, -2600);
  SetPiece_aim()->heading = 0;
  SetPiece_aim()->elevation = 40;
  keeper->team->keeperHoldState = 1;
  aimSteps(keeper, (1u << 3) | (1u << 1), 5);
  EXPECT_EQ(SetPiece_aim()->aimTaker, keeper);
  EXPECT_EQ(SetPiece_aim()->heading, 0);
  EXPECT_EQ(SetPiece_aim()->elevation, 40);
  keeper->team->keeperHoldState = 0;
  aimSteps(keeper, 1u << 3, 5);
  EXPECT_NE(SetPiece_aim()->heading, 0) << "released, the pad turns his aim";
  EXPECT_EQ(keeper->loco.facing, SetPiece_aim()->heading);
  keeper->team->keeperHoldState = 0;
}

TEST_F(SetPieceTest, LaunchSpeedFloors)
{
  struct Case {
    const char *name;
    int phase;
    int32_t power, elevation, speed;
  } cases[] = {
      {"a weak throw-in", PHASE_THROW_IN, 0x3333, 57, 15 * ONE},
      {"a full throw-in", PHASE_THROW_IN, ONE, 9, 25 * ONE},
      {"a weak free kick", PHASE_FREE_KICK, 0x3333, 28, 9 * ONE},
      {"a full corner", PHASE_CORNER, ONE, 28, 36 * ONE},
      {"a weak corner has no floor", PHASE_CORNER, 0x4000, 57, 34 * ONE / 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Match_playState()->phase = c.phase;
    SetPiece_aim()->power = c.power;
    SetPiece_aim()->elevation = c.elevation;
    EXPECT_EQ(SetPiece_launchSpeed(), c.speed);
    PlaneVector landing{};
    int32_t apex = 0, spin = 0;
    SetPiece_predictLanding(&landing, &apex, &spin);
    EXPECT_GT(landing.length, 0);
    EXPECT_GT(apex, 0);
  }
}

TEST_F(SetPieceTest, TakerSetUpAndTemplates)
{
  // A computer taker aims at the nearest computer team mate to the aim point.
  Match_playState()->phase = Match_playState()->pendingPhase = PHASE_CORNER;
  PlayerObject *taker = player(0, 7), *near = player(0, 9);
  placePlayer(near, 100, 2400);
  Match_playState()->aimPoint = Point3{100, 0, 2400};
  SetPiece_setTaker(taker, 0, 0);
  EXPECT_EQ(Match_playState()->aimMode, AIM_COMPUTER);
  EXPECT_EQ(SetPiece_aim()->receiver, near);
  EXPECT_EQ(Match_playState()->setPieceTaker, taker);
  EXPECT_EQ(Ball_record()->owner, taker);
  EXPECT_EQ(SetPiece_aim()->power, 0x3333);
  EXPECT_EQ(SetPiece_aim()->elevation, 28);
  // Not the restart that is pending: nothing.
  Match_playState()->pendingPhase = PHASE_THROW_IN;
  SetPiece_setTaker(near, 0, 0);
  EXPECT_EQ(Match_playState()->setPieceTaker, taker);

  // A human throw-in aims 240 inside the touch line at the exit's z.
  PlayerObject *thrower = humanTaker(PHASE_THROW_IN, ACTION_THROW_IN_TAKER, -Pitch_geometry()->halfWidth, 700);
  EXPECT_EQ(Match_playState()->aimPoint.x, -(Pitch_geometry()->halfWidth - 240));
  EXPECT_EQ(Match_playState()->aimPoint.z, 700);
  EXPECT_EQ(SetPiece_aim()->receiver, nullptr);
  EXPECT_EQ(Match_playState()->aimWords[0], 1);
  EXPECT_EQ(thrower->control, &pad);
  SetPiece_clearTaker();
  EXPECT_EQ(Match_playState()->aimMode, AIM_NONE);
  EXPECT_EQ(Match_playState()->aimWords[0], 0);

  struct Case {
    int action;
    int32_t x, z;
    int id;
  } cases[] = {
      {ACTION_THROW_IN_TAKER, -2000, 0, 1}, {ACTION_THROW_IN_TAKER, 2000, 0, 0}, {ACTION_CORNER_TAKER, -2000, -2800, 8},
      {ACTION_CORNER_TAKER, -2000, 2800, 7}, {ACTION_CORNER_TAKER, 2000, -2800, 9}, {ACTION_CORNER_TAKER, 2000, 2800, 6},
      {ACTION_GOAL_KICK_TAKER, 0, -2600, 2}, {ACTION_FREE_KICK_TAKER, 0, 0, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    PlayerObject *p = player(0, 5);
    p->action = c.action;
    placePlayer(p, c.x, c.z);
    EXPECT_EQ(SetPiece_getTakerTemplate(p)->id, c.id);
  }
  // A free kick's template aims at the centre of the goal it attacks.
  PlayerObject *p = player(0, 5);
  p->action = ACTION_FREE_KICK_TAKER;
  placePlayer(p, 500, Pitch_geometry()->halfLength - 500);
  SetPiece_aimFromTemplate(p);
  EXPECT_EQ(SetPiece_aim()->heading, MATH_atan2(-500, 500));
  EXPECT_EQ(p->loco.facing, SetPiece_aim()->heading);
}

} // namespace
