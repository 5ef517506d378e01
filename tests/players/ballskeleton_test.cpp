// The ball against the bodies of players posed by the animation system: the
// 13 body segments and their radii on the skeleton that the built bank's
// clips give (Motion_buildSkeleton), not on a hand-made pose.
#include <gtest/gtest.h>

#include "tests/match/ball_fixture.h"
#include "tests/players/anim_fixture.h"

#include "pc/source/players/animate.h"
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/clip_encode.h"

#include <cmath>

using namespace balltest;

namespace {

// The player's animation: one layer playing an animation id, placed at the
// player's position and turned to his heading.
MotionState *s_chain = nullptr;
int32_t s_animId = ANIM_STAND;
int32_t s_animTime = 0;

void startLayer(const PlayerObject *player) {
  if (s_chain) Motion_free(s_chain);
  s_chain = nullptr;
  MotionStartRequest r{};
  AnimRecord *rec = Animate_record(s_animId);
  r.clip = rec->clip;
  r.reqFlags = (rec->flags & AR_MIRROR) ? uint32_t(MF_MIRROR) : 0u;
  r.startTime = s_animTime;
  r.angle = (int16_t)player->loco.heading;
  r.rootX = player->loco.fixX;
  r.rootZ = player->loco.fixZ;
  Motion_start(&s_chain, &r);
}

void skeletonBones(const PlayerObject *player, Point3 bones[16]) {
  startLayer(player);
  BoneMatrix m[SKELETON_BONES];
  Pose pose;
  Motion_buildSkeleton(s_chain, m, &pose);
  for (int i = 0; i < SKELETON_BONES; ++i) bones[i] = {m[i].t[0], m[i].t[1], m[i].t[2]};
}

class SkeletonBodyTest : public BallTest {
protected:
  static void SetUpTestSuite() {
    animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
    ASSERT_EQ(b.error, "");
    bank().assign(b.moai.begin(), b.moai.begin() + (long)animbuild::sizeWithoutTrailer(b.moai));
    records().assign(b.aiseqs.begin(), b.aiseqs.begin() + (long)animbuild::sizeWithoutTrailer(b.aiseqs));
    Animate_initMatch(bank().data(), (uint32_t)bank().size(), nullptr, 0, records().data(),
                      (uint32_t)records().size(), 0, nullptr);
  }
  static void TearDownTestSuite() {
    s_chain = nullptr;
    Animate_shutdown();
  }
  static std::vector<uint8_t> &bank() {
    static std::vector<uint8_t> v;
    return v;
  }
  static std::vector<uint8_t> &records() {
    static std::vector<uint8_t> v;
    return v;
  }

  void SetUp() override {
    BallTest::SetUp();
    Player_setBonesSource(skeletonBones);
    s_animId = ANIM_STAND;
    s_animTime = 0;
    setUpTargetPlayer(player, kicker);  // at z 100, facing the ball
  }
  void TearDown() override {
    Player_setBonesSource(nullptr);
    BallTest::TearDown();
  }

  // The ball's movement of one tick: 20 units along +z through x and
  // height y (its lowest point), ending at z.
  bool hits(int32_t x, int32_t y, int32_t z, int *part, Point3 *normal) {
    Ball_placeAt(Point3{x * ONE, y * ONE, (z - 20) * ONE}, 0, 1);
    ball().previousTick16 = ball().position16;
    ball().position16.z += 20 * ONE;
    return Ball_hitsBody(&player, normal, part) != 0;
  }

  PlayerObject player{}, kicker{};
};

TEST_F(SkeletonBodyTest, SegmentsOfTheStandingPose) {
  Point3 bones[16];
  skeletonBones(&player, bones);
  // The standing pose of the built rig: feet on the ground, head joint at
  // 107, turned to face -z (so the rig's +x side is at world -x).
  EXPECT_NEAR(bones[12].y / 65536.0, 3.0, 0.2);
  EXPECT_NEAR(bones[3].y / 65536.0, 107.0, 0.5);
  EXPECT_LT(bones[4].x, 0);
  EXPECT_GT(bones[7].x, 0);

  // Where the ball crosses the body, which segment it meets first (y is
  // the ball's lowest point, its centre is 8 higher). Where two segments
  // overlap (the trunk's radius reaches over the hips and the upper arms; a
  // straight leg's thigh and shin lie on one line), either may be met first.
  struct Case {
    int32_t x, y;
    int part, orPart;
  } cases[] = {
      {0, 100, 0, 1},  // head and neck
      {0, 70, 1, 2},   // chest
      {0, 45, 2, 7},   // belly, over the hips
      {-6, 0, 9, 9},   // the rig's +x shin (at world -x: the player faces -z)
      {6, 0, 12, 12},  // the other shin
      {-6, 20, 8, 9},  // the rig's +x knee
  };
  for (const Case &c : cases) {
    int part = -1;
    Point3 n;
    ASSERT_TRUE(hits(c.x, c.y, 95, &part, &n)) << c.x << " " << c.y;
    EXPECT_TRUE(part == c.part || part == c.orPart) << c.x << " " << c.y << ": part " << part;
    EXPECT_LT(n.z, 0) << "the normal faces the ball";
    double len = std::sqrt(std::pow(n.x / 65536.0, 2) + std::pow(n.y / 65536.0, 2) + std::pow(n.z / 65536.0, 2));
    EXPECT_NEAR(len, 1.0, 0.02);
  }
  // Past the shoulders and over the head the ball meets nothing.
  int part;
  Point3 n;
  EXPECT_FALSE(hits(40, 70, 95, &part, &n));
  EXPECT_EQ(part, 13);
  EXPECT_FALSE(hits(0, 130, 95, &part, &n));
}

// The radii: a ball grazing the shin just inside the segment's radius plus
// its own is met; a little further out it is not.
TEST_F(SkeletonBodyTest, ShinRadiusPlusBallRadius) {
  Point3 bones[16];
  skeletonBones(&player, bones);
  double shinX = (bones[11].x + bones[12].x) / 2 / 65536.0;  // the rig's +x shin, at world x < 0
  double reach = 369819 / 65536.0 + 8;                       // segment radius + ball radius
  int part;
  Point3 n;
  int32_t inside = (int32_t)std::lround(shinX - reach + 1.5), outside = (int32_t)std::lround(shinX - reach - 1.5);
  EXPECT_TRUE(hits(inside, 0, 95, &part, &n)) << inside;
  EXPECT_EQ(part, 9);
  EXPECT_FALSE(hits(outside, 0, 95, &part, &n)) << outside;
}

// A whole contact on the real skeleton: the ball flies into the chest,
// touches the player and leaves back the way it came.
TEST_F(SkeletonBodyTest, ChestHighShotRebounds) {
  Ball_placeAt(Point3{0, 66 * ONE, 0}, 0, 1);
  Ball_launchVelocity(&kicker, Point3{0, ONE / 2, 10 * ONE}, 0, 0, 1);
  uint32_t serial = ball().flightSerial;
  for (int i = 0; i < 30 && ball().flightSerial == serial; i++) step();
  ASSERT_NE(ball().flightSerial, serial);
  EXPECT_EQ(count(EV_BALL_HITS_PLAYER), 1);
  EXPECT_EQ(ball().previousOwner, &player);
  EXPECT_LT(ball().velocity.z, 0);
  EXPECT_LT(ball().position.z, 100);  // met in front of the body
}

// A kicking pose: the skeleton of a kick's strike frame meets the ball with
// the kicking leg, which stands out in front of the body.
TEST_F(SkeletonBodyTest, KickingLegAtTheStrike) {
  s_animId = 1;  // a kick
  s_animTime = Animate_strikeFrame(1) * 256;
  ASSERT_GT(s_animTime, 0);
  Point3 bones[16];
  skeletonBones(&player, bones);
  // The foot leads the body towards -z (the player faces -z).
  EXPECT_LT(bones[12].z, bones[0].z - 10 * ONE);
  int part;
  Point3 n;
  int32_t fx = bones[12].x >> 16, fy = (bones[12].y >> 16) - 8, fz = bones[12].z >> 16;
  ASSERT_TRUE(hits(fx, fy < 0 ? 0 : fy, fz, &part, &n));
  EXPECT_TRUE(part == 8 || part == 9) << part;
}

} // namespace
