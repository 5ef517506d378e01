#include "ball_fixture.h"
#include "pc/source/players/variant.h"

#include <algorithm>
#include <cmath>

using namespace balltest;

namespace {

// A pole of bones straight up at (0, z 100), 0 to 240 units high.
void poleBones(const PlayerObject *player, Point3 bones[16])
{
  for (int i = 0; i < 16; i++)
    bones[i] = {player->loco.fixX, (15 - i) * 16 * ONE, player->loco.fixZ};
}

// An upright body at the player's place: pelvis 59, neck 99, head 107 high,
// arms 11 and legs 6 to either side.
void uprightBones(const PlayerObject *player, Point3 bones[16])
{
  static const int16_t pose[16][2] = {{0, 59},  {0, 73},  {0, 99},  {0, 107}, {11, 95}, {11, 77},
                                      {11, 61}, {-11, 95}, {-11, 77}, {-11, 61}, {6, 56},  {6, 29},
                                      {6, 3},   {-6, 56}, {-6, 29}, {-6, 3}};
  for (int i = 0; i < 16; i++)
    bones[i] = {player->loco.fixX + pose[i][0] * ONE, pose[i][1] * ONE, player->loco.fixZ};
}

class BodyTest : public BallTest {
public:
  PlayerObject player{}, kicker{};

  void SetUp() override
  {
    BallTest::SetUp();
    setUpTargetPlayer(player, kicker);  // at z 100, facing the ball
  }

  void shootAt(int32_t y, int32_t speed, int32_t fromZ = 0)
  {
    Ball_placeAt(Point3{0, y * ONE, fromZ * ONE}, 0, 1);
    // Slightly rising so that gravity keeps it near the height.
    Ball_launchVelocity(&kicker, Point3{0, ONE / 2, speed}, 0, 0, 1);
  }

  // Steps until the flight changes or the ball has gone past; whether a
  // new flight began.
  bool runUntilContact()
  {
    uint32_t serial = ball().flightSerial;
    for (int i = 0; i < 30; i++) {
      step();
      if (ball().flightSerial != serial)
        return true;
    }
    return false;
  }
};

TEST_F(BodyTest, ChestHighBallRebounds)
{
  shootAt(76, 10 * ONE);
  ASSERT_TRUE(runUntilContact());
  std::vector<int> codes;
  for (const Heard &h : heard())
    codes.push_back(h.code);
  EXPECT_EQ(codes, (std::vector<int>{EV_BALL_GAINED, EV_BALL_LOST, EV_BALL_HITS_PLAYER}));
  EXPECT_EQ(heard().back().player, &player);
  EXPECT_EQ(ball().owner, nullptr);
  EXPECT_EQ(ball().previousOwner, &player);
  EXPECT_EQ(ball().lastKicker, &player);
  EXPECT_EQ(ball().kickKind, 0);
  EXPECT_EQ(ball().touchValue, 1);
  // Trunk segments take 0.5 (spine to neck) or 0.25 (pelvis to spine) of
  // the speed; the ball leaves back towards the kicker.
  EXPECT_LT(ball().velocity.z, 0);
  double out = std::hypot(ball().velocity.x / 65536.0, ball().velocity.z / 65536.0);
  EXPECT_TRUE(std::fabs(out - 5.0) < 0.3 || std::fabs(out - 2.5) < 0.3) << out;
  EXPECT_NE(player.action, 128);  // 10.0 knocks nobody over
}

TEST_F(BodyTest, HitsBodyNamesThePart)
{
  // The player faces -z, so his +x side is at world -x. Where two segments
  // meet, either may be met first (the trunk's radius reaches over the
  // thighs and the upper arms). y is the ball's lowest point.
  struct Case {
    int32_t x, y;
    int part, orPart;
  } cases[] = {{0, 106, 0, 1}, {0, 72, 1, 2}, {-6, 12, 9, 9}, {6, 12, 12, 12}, {-20, 70, 3, 4}};
  for (const Case &c : cases) {
    SetUp();
    Ball_placeAt(Point3{c.x * ONE, c.y * ONE, 80 * ONE}, 0, 1);
    ball().previousTick16 = ball().position16;
    ball().position16.z += 20 * ONE;
    Point3 n;
    int part;
    ASSERT_TRUE(Ball_hitsBody(&player, &n, &part)) << c.y;
    EXPECT_TRUE(part == c.part || part == c.orPart) << c.y << " " << part;
    EXPECT_LT(n.z, 0);  // the normal faces the ball
  }
  Point3 n;
  int part;
  ball().previousTick16 = {300 * ONE, 0, 0};
  ball().position16 = {300 * ONE, 0, 20 * ONE};
  EXPECT_FALSE(Ball_hitsBody(&player, &n, &part));
  EXPECT_EQ(part, 13);
}

TEST_F(BodyTest, WhoIsNotHit)
{
  Player_setBonesSource(poleBones);
  struct Case {
    const char *what;
    void (*prepare)(BodyTest &);
    bool hit;
  } cases[] = {
      {"low ball", [](BodyTest &) {}, true},
      {"high ball", [](BodyTest &t) { t.shootAt(190, 10 * ONE); }, false},
      {"the kicker himself",
       [](BodyTest &t) { Ball_launchVelocity(&t.player, Point3{0, ONE / 2, 10 * ONE}, 0, 0, 1); }, false},
      {"no-contact action", [](BodyTest &t) { t.player.flags |= PF_NO_BODY_CONTACT; }, false},
      {"designated receiver", [](BodyTest &t) { Team_get(0)->designatedReceiver = &t.player; }, false},
      {"out of reach", [](BodyTest &t) { t.player.loco.toBall.length = 172; }, false},
      {"long animation", [](BodyTest &t) {
         // A layer playing an 86-frame clip: reach 40.
         static MotionState layer;
         layer = MotionState{};
         layer.length = 86 * 256;
         t.player.anim.motion = &layer;
         t.player.loco.toBall.length = 41;
       }, false},
      {"contacts suppressed", [](BodyTest &) { Ball_suppressContactsFor(60); }, false},
      {"kicker in a standing tackle", [](BodyTest &t) { t.kicker.action = 256; }, false},
  };
  for (const Case &c : cases) {
    SetUp();
    Player_setBonesSource(poleBones);
    shootAt(120, 10 * ONE);
    c.prepare(*this);
    EXPECT_EQ(runUntilContact(), c.hit) << c.what;
  }
  Player_setBonesSource(nullptr);
}

TEST_F(BodyTest, KnockDownBySpeed)
{
  // The ball comes from behind him (he faces -z) at chest height: a push
  // from behind, not early. A hard push leaves one candidate fall, 403; a
  // soft one 404, 405, 409 and 401.
  struct Case {
    int32_t speed;
    int kind;  // 0: he stays up
    std::vector<int32_t> falls;
  } cases[] = {{12 * ONE, 0, {}}, {15 * ONE, 1, {404, 405, 409, 401}}, {20 * ONE, 2, {403}}};
  for (const Case &c : cases) {
    SetUp();
    // A standing pose, its root 59 above the ground as in the upright
    // bones: high enough to be pushed over.
    static MotionState layer;
    layer = MotionState{};
    layer.length = 40 * 256;
    layer.clipRootY = 59 << 16;
    layer.cacheFlags |= 1;
    player.anim.motion = &layer;
    Player_setBonesSource(uprightBones);
    shootAt(76, c.speed, 0);
    ASSERT_TRUE(runUntilContact()) << c.speed;
    if (c.kind == 0) {
      EXPECT_NE(player.action, 128) << c.speed;
      continue;
    }
    ASSERT_EQ(player.action, 128) << c.speed;
    EXPECT_NE(std::find(c.falls.begin(), c.falls.end(), player.actionArg1), c.falls.end()) << player.actionArg1;
    // Pushed along the ball's path: 3.0 or 10.0 towards +z.
    EXPECT_EQ(player.loco.velocity.dz, c.kind == 2 ? 10 * ONE : 3 * ONE);
  }
  Player_setBonesSource(nullptr);
}

TEST_F(BodyTest, KeeperSave)
{
  // Team 1 defends the goal at positive z; its keeper stands in the mouth.
  PlayerObject keeper{};
  keeper.team = Team_get(1);
  keeper.formationSlot = 0;
  keeper.keeperFlightSerial = -1;
  keeper.loco.fixZ = 2800 * ONE;
  keeper.loco.heading = 512;
  keeper.loco.toBall.length = 60;
  Team_get(0)->playerCount = 0;
  Team_get(1)->players[0] = &keeper;
  Team_get(1)->playerCount = 1;
  PlayerObject shooter{};
  shooter.team = Team_get(0);
  shooter.formationSlot = 9;
  Ball_placeAt(Point3{0, 100 * ONE, 2600 * ONE}, 0, 1);
  Ball_launchVelocity(&shooter, Point3{0, ONE, 12 * ONE}, 0, 0, 1);
  ASSERT_GE(ball().path.marker[BM_GOAL_ENTRY], 0);  // on its way in

  // Committed to this flight: the keeper's body is not tested.
  keeper.keeperFlightSerial = int32_t(ball().flightSerial);
  Match_clock()->matchTicks += 2;
  Ball_step();
  EXPECT_EQ(balltest::count(EV_BALL_HITS_PLAYER_B), 0);
  keeper.keeperFlightSerial = -1;

  uint32_t serial = ball().flightSerial;
  for (int i = 0; i < 20 && ball().flightSerial == serial; i++)
    step();
  ASSERT_NE(ball().flightSerial, serial);
  EXPECT_EQ(balltest::count(EV_BALL_HITS_PLAYER_B), 1);
  EXPECT_EQ(ball().path.marker[BM_GOAL_ENTRY], -1);
  EXPECT_EQ(balltest::count(EV_BALL_DEFLECTED), 1);
  EXPECT_EQ(MatchRecord_team(0)->shotsOnTarget, 1);
  EXPECT_EQ(MatchRecord_team(1)->saves, 1);
  EXPECT_NE(keeper.action, 128);  // keepers are not knocked over
}

} // namespace
