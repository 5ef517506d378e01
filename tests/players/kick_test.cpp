// The kick controller through the real ball and teams: the contact check at
// the contact frame, the automatic curl, the kick animation tables, the
// direction windows and the kick profiles.
#include "pc/source/players/ai.h"
#include "pc/source/players/control.h"
#include "pc/source/players/kick.h"
#include "tests/match/team_fixture.h"

namespace {

using teamtest::TeamTest;

// A hand-armed or built kick request is put through the kick controller and the outcome is read
// back from the ball record, the controller's flags and the kick counters. SetUp leaves a loose
// ball within reach of a kicker at the origin who heads along +z, so a test changes just what it
// is about. armPass writes a pending request straight into the controller, and Kick_fire then
// consumes it. The remaining tests call the animation, window, profile, aim point, set-up and
// length functions directly and compare them with tables. Player, team and ball state carries over
// between the cases of a test, so loops set it again.
class Kick : public TeamTest {
protected:
  PlayerObject *kicker = nullptr;
  void SetUp() override
  {
    TeamTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
    kicker = player(0, 6);
    placePlayer(kicker, 0, 0);
    kicker->loco.heading = 0;
    BallRecord &b = *Ball_record();
    b.owner = nullptr;
    // 12 up and 20 ahead is about 23 from the root, inside the contact limit of 38, so an armed
    // kick connects unless a test moves the ball.
    b.position = Point3{0, 12, 20};
  }
  // A pending ground pass of kick type 2, 500 ahead.
  void armPass(int32_t type = 2, int32_t launchKind = 2)
  {
    KickController &k = kicker->kick;
    Kick_init(&k, kicker);
    // The order is length, dx, dz and heading, with 1024 heading units to a full turn: 500 long,
    // straight along +z.
    k.vector = PlaneVector{500, 0, 500, 0};
    k.target = Point3{0, 0, 500};
    k.launchKind = launchKind;
    k.launchA = 30;
    k.kind = type;
    k.animId = 200;
    // Kick_fire clears both flags whether it kicks or misses, so each further attempt needs a new
    // armPass.
    k.flags = KICK_PENDING | KICK_BUILT;
  }
};

TEST_F(Kick, TheBallMustBeWithin38OfTheRootAtTheContact)
{
  struct Case {
    // Height counts as well as ground distance. The last case, 20 to the side and 30 up, is about
    // 36 away and still connects.
    int32_t dx, y;
    bool fires;
  } cases[] = {{38, 0, true}, {39, 0, false}, {0, 38, true}, {0, 39, false}, {-20, 30, true}};
  for (const Case &c : cases) {
    Ball_record()->position = Point3{c.dx, c.y, 0};
    Ball_record()->owner = nullptr;
    armPass();
    // The counters run on from case to case, so a copy is taken and only the differences are
    // compared.
    const KickStats before = Kick_stats();
    EXPECT_EQ(Kick_fire(&kicker->kick), c.fires ? 1 : 0) << c.dx << " " << c.y;
    EXPECT_EQ(Kick_stats().missed - before.missed, c.fires ? 0 : 1);
    EXPECT_EQ(Kick_stats().fired - before.fired, c.fires ? 1 : 0);
    EXPECT_FALSE(kicker->kick.flags & (KICK_PENDING | KICK_BUILT));  // cancelled or fired
    EXPECT_EQ((kicker->kick.flags & KICK_FIRED) != 0, c.fires);
    if (c.fires) {
      EXPECT_EQ(Ball_record()->lastKicker, kicker);
    }
  }
  // Another player's ball, or a request not under way, is never kicked.
  armPass();
  // The ball is only 10 away, so distance cannot be the reason for the refusal; the opponent's
  // ownership is.
  Ball_record()->position = Point3{0, 0, 10};
  Ball_record()->owner = player(1, 3);
  EXPECT_EQ(Kick_fire(&kicker->kick), 0);
  EXPECT_FALSE(kicker->kick.flags & KICK_PENDING);
  Ball_record()->owner = nullptr;
  // The ball is loose again, but the refused attempt has already dropped the request, so there is
  // nothing left to fire.
  EXPECT_EQ(Kick_fire(&kicker->kick), 0);
  // Style 13 arms at once and skips the contact check.
  Ball_record()->position = Point3{300, 0, 300};
  Kick_init(&kicker->kick, kicker);
  // The ball lies about 424 from the root, far beyond 38, so this kick could not pass the ordinary
  // contact check.
  ASSERT_EQ(Kick_buildRequest(kicker, PlaneVector{806, 100, 800, 0}, 2, 0, nullptr, 40, 0, 0, 2, 13, 0), 1);
  EXPECT_TRUE(kicker->kick.flags & KICK_PENDING);
  EXPECT_EQ(Kick_fire(&kicker->kick), 1);
}

TEST_F(Kick, LoftedKicksCurlBySideAndLessNearTheLines)
{
  const PitchGeometry &g = *Pitch_geometry();
  // Mirrored kicks spin negative and the others positive. 40 inside a side line the limit falls
  // from 9000 to 1000, and the spin may be as low as 0.
  struct Case {
    int32_t x, z;
    bool mirrored;
    int32_t lo, hi;
  } cases[] = {{0, 0, false, 1500, 9000}, {0, 0, true, -9000, -1500}, {g.halfWidth - 40, 0, false, 0, 1000},
               {-g.halfWidth + 40, 100, true, -1000, 0}};
  for (const Case &c : cases) {
    // The curl varies from kick to kick, so each case is repeated and held to a range instead of
    // one value.
    for (int draw = 0; draw < 8; draw++) {
      placePlayer(kicker, c.x, c.z);
      Ball_record()->position = Point3{c.x, 12, c.z + 10};
      Ball_record()->owner = nullptr;
      armPass(1, 6);
      if (c.mirrored)
        kicker->kick.flags |= KICK_MIRRORED;
      ASSERT_EQ(Kick_fire(&kicker->kick), 1);
      const int32_t spin = Ball_record()->path.launchSpin;
      EXPECT_GE(spin, c.lo) << c.x;
      EXPECT_LE(spin, c.hi) << c.x;
      if (c.x == 0) {
        // In midfield the size is 1500 plus whole steps of 500, such as 1500, 2000 or 2500.
        EXPECT_EQ((std::abs(spin) - 1500) % 500, 0);
      }
    }
  }
}

TEST_F(Kick, AnimationsFollowStyleRowClassAndSide)
{
  struct Case {
    int32_t style;
    int row, cls;
    bool mirrored;
    int32_t id;
  } cases[] = {
      {1, 0, 0, true, 216},  {1, 0, 0, false, 215}, {1, 1, 2, false, 198}, {1, 0, 3, true, 231},
      {2, 0, 1, true, 241},  {2, 1, 0, false, 211}, {2, 0, 2, false, 244}, {0, 0, 1, false, 234},
      {0, 1, 3, true, 201},  {3, 0, 0, false, 223}, {11, 1, 2, true, 237}, {12, 0, 1, false, 79},
      {6, 0, 0, false, 226},
  };
  for (const Case &c : cases) {
    kicker->kick.flags = c.mirrored ? uint32_t(KICK_MIRRORED) : 0u;
    kicker->kick.vector = PlaneVector{900, 0, 900, 0};
    // Class, type and angle are passed by pointer and can be rewritten, as the type is below when
    // 2 becomes 14, so each call gets fresh copies.
    int cls = c.cls;
    int32_t type = 2, angle = 0;
    EXPECT_EQ(Kick_animationFor(kicker, c.style, 0, c.row, &cls, &type, &angle), c.id)
        << c.style << " " << c.row << " " << c.cls << " " << c.mirrored;
  }
  // Short kicks behind the body are type 14.
  kicker->kick.vector = PlaneVector{300, 0, -300, 512};
  int cls = 3;
  int32_t type = 2, angle = 0;
  EXPECT_EQ(Kick_animationFor(kicker, 0, 0, 0, &cls, &type, &angle), 185);
  EXPECT_EQ(type, 14);
  // The called player's chip into the penalty area, 224/225, and the
  // ordinary pass when he is not the called player.
  const PitchGeometry &g = *Pitch_geometry();
  // The sign turns distances from the attacked goal line into z, whichever end team 0 has.
  const int32_t attacked = team(0).end == 0 ? 1 : -1;
  // The kicker is 700 from the goal line and the target 100 from it, which gives the 600 of the
  // kick vector set below.
  placePlayer(kicker, 0, attacked * (g.halfLength - 700));
  Ball_record()->targetPoint = Point3{0, 0, attacked * (g.halfLength - 100)};
  team(0).calledPlayer = kicker;
  PlayerObject *defender = player(1, 4);  // 50 farther from the target than the kicker
  placePlayer(defender, 0, attacked * (g.halfLength - 750));
  team(1).ballSidePlayer = defender;
  kicker->kick.vector = PlaneVector{600, 0, 600, 0};
  for (bool mirrored : {true, false}) {
    kicker->kick.flags = mirrored ? uint32_t(KICK_MIRRORED) : 0u;
    cls = 1;
    EXPECT_EQ(Kick_animationFor(kicker, 2, 0, 0, &cls, &type, &angle), mirrored ? 224 : 225);
  }
  // The flags are still unmirrored from the last pass of the loop, so the ordinary pass gives 242,
  // the other side of the table's 241.
  team(0).calledPlayer = nullptr;
  cls = 1;
  EXPECT_EQ(Kick_animationFor(kicker, 2, 0, 0, &cls, &type, &angle), 242);
}

TEST_F(Kick, DirectionWindowsAndProfiles)
{
  KickController k{};
  // The class gives offsets that are added to the kick angle: class 1 at 100 gives 100 + 85 to 100
  // + 196. Mirroring negates the offsets. Results fold into -511..512 and come back in ascending
  // order: class 0 at 500 spans 418 to 582, and 582 folds to -442, so lo is -442 and hi 418.
  struct Window {
    uint8_t cls;
    bool mirrored;
    int32_t angle, lo, hi;
  } windows[] = {{0, false, 0, -82, 82},     {1, false, 100, 185, 296}, {1, true, 0, -196, -85},
                 {2, false, 0, 199, 381},    {3, false, 0, -381, 381},  {4, false, 300, -511, 512},
                 {0, false, 500, -442, 418}};
  for (const Window &w : windows) {
    k.directionClass = w.cls;
    k.flags = w.mirrored ? uint32_t(KICK_MIRRORED) : 0u;
    k.kickAngle = int16_t(w.angle);
    int32_t lo = 0, hi = 0;
    Kick_directionWindow(&k, &lo, &hi);
    EXPECT_EQ(lo, w.lo) << int(w.cls) << " " << w.angle;
    EXPECT_EQ(hi, w.hi) << int(w.cls) << " " << w.angle;
  }
  struct Profile {
    int airborne;
    int32_t height;
    int outfield;
    uint32_t styleFlags;
    int32_t dz;  // +: ahead of heading 0, -: behind
    int32_t type, style;
  } profiles[] = {{1, 0, 1, 0, 100, 4, 6},   {1, 0, 1, 0, -100, 5, 5},  {0, 0, 1, 48, 100, 12, 3},
                  {0, 0, 1, 48, -100, 1, 1}, {0, 0, 1, 0x40, 100, 3, 1}, {0, 0, 1, 0x40, -100, 2, 0},
                  {0, 0, 1, 0x10, 100, 1, 1}, {0, 0, 1, 0, 100, 2, 0},   {0, 80, 0, 0, 100, 6, 4},
                  {0, 40, 0, 0x40, 100, 3, 2}, {0, 200, 0, 0, -100, 5, 5}};
  for (const Profile &p : profiles) {
    // Height can decide without the airborne argument: at 200 with outfield 0, a ball behind gets
    // the same type 5 and style 5 as the airborne case.
    const KickProfile got = Kick_chooseProfile(0, p.airborne, p.height, p.outfield, p.styleFlags, 0, p.dz);
    EXPECT_EQ(got.type, p.type) << p.airborne << " " << p.height << " " << p.styleFlags << " " << p.dz;
    EXPECT_EQ(got.style, p.style);
  }
}

} // namespace

namespace {

TEST_F(Kick, AimPointsLieInsideTheGoalMouth)
{
  Ai_initAimPoints();
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t xs[3] = {-(g.halfGoalWidth - 64), 0, g.halfGoalWidth - 64};
  const int32_t ys[3] = {g.goalHeight - 32, g.goalHeight / 2, 0};
  // The nine points run row by row from under the bar to the ground, three across. Point 5 is
  // column 2, row 1: the +x side at half height.
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(Ai_aimPoint(i).x, xs[i % 3]) << i;
    EXPECT_EQ(Ai_aimPoint(i).y, ys[i / 3]) << i;
  }
  EXPECT_EQ(Ai_aimPoint(4).x, 0);
  EXPECT_EQ(Ai_aimPoint(6).y, 0);
}

} // namespace

namespace {

TEST_F(Kick, KickKindsSetUpTheirTouchShotAndLength)
{
  // Kind 3: a 48-unit touch along his facing at height 114, to himself.
  kicker->loco.facing = 256;
  Ball_record()->position = Point3{0, 12, 0};
  // Facing 256 is a quarter turn, towards +x, so the target is 48 along x from the ball, and
  // launchA comes to 178 + 16 = 194.
  Kick_setupKind(kicker, 3, 0);
  KickController &k = kicker->kick;
  EXPECT_EQ(k.vector.length, 48);
  EXPECT_EQ(k.target.y, 114);
  EXPECT_NEAR(k.target.x, 48, 1);
  EXPECT_NEAR(k.target.z, 0, 1);
  EXPECT_EQ(k.launchKind, 6);
  EXPECT_EQ(k.kind, 1);
  EXPECT_EQ(k.launchA, 178 + 48 / 3);
  EXPECT_EQ(team(0).designatedReceiver, kicker);
  EXPECT_TRUE(k.flags & KICK_BUILT);

  // Kind 1: a lofted shot (mode 3) no longer than 1600, at least 128 high,
  // its power L / 16 + height within 160..400.
  for (int trial = 0; trial < 10; trial++) {
    // The trials step across the pitch from x = -1000 to 800, always in the half team 0 attacks.
    placePlayer(kicker, 200 * (trial - 5), team(0).end == 0 ? 900 : -900);
    Ball_record()->position = Point3{kicker->loco.posX, 12, kicker->loco.posZ};
    Kick_setupKind(kicker, 1, 0);
    EXPECT_LE(k.vector.length, 1601);
    EXPECT_GE(k.target.y, 128);
    EXPECT_GE(k.launchA, 160);
    EXPECT_LE(k.launchA, 400);
    EXPECT_EQ(k.kind, 1);
  }
}

TEST_F(Kick, KickLengthsWithoutAReceiverFollowTheRoleAndTheLines)
{
  const PitchGeometry &g = *Pitch_geometry();
  PlayerObject *keeper = player(0, 0);
  EXPECT_EQ(Ai_kickPowerForRole(keeper, 0, 2), 1840);
  EXPECT_EQ(Ai_kickPowerForRole(keeper, 0, 1), 960);
  // 448 is kept clear of the line ahead, up to a length of 1280. From 544 the subtraction would
  // leave 96; at 400 it would go negative, and 960 is used instead.
  struct Case {
    int32_t x, z, dir, want;
  } cases[] = {{0, 0, 0, 1280},                              // 2400 to the end line
               {0, g.halfLength - 1000, 0, 1000 - 448},      // 1000 to it
               {0, g.halfLength - 400, 0, 960},              // closer than 544
               {g.halfWidth - 700, 0, 256, 700 - 448}};      // towards the side line
  for (const Case &c : cases) {
    placePlayer(kicker, c.x, c.z);
    EXPECT_NEAR(Ai_kickPowerForRole(kicker, c.dir, 0), c.want, 2) << c.x << " " << c.z;
  }
  // He still stands where the last case put him, but direction 0 has the whole half ahead, so the
  // line does not shorten the kick.
  EXPECT_EQ(Ai_kickPowerForRole(kicker, 0, 2), 1600);
}

} // namespace

namespace {

// A human's kick without a receiver keeps his controller: the control
// follows a pass only to a receiver.
TEST_F(Kick, AHumanKickWithoutAReceiverKeepsTheController)
{
  ControlState control{};
  kicker->control = &control;
  team(0).humanCount = 1;
  team(0).designatedReceiver = nullptr;
  Ball_record()->position = Point3{0, 12, 10};
  armPass();
  kicker->kick.receiver = nullptr;
  EXPECT_EQ(Kick_fire(&kicker->kick), 1);
  EXPECT_EQ(kicker->control, &control);
  EXPECT_EQ(team(0).designatedReceiver, nullptr);
  // control is a local of this test, so the player must let go of it before it goes out of scope.
  kicker->control = nullptr;
  team(0).humanCount = 0;
}

} // namespace
