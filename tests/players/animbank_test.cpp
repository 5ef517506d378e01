// The bank builder and its checker: a bank built from content/anim loads
// through the game's loaders with every record resolved and no invariant
// broken; the checker notices a broken bank.
#include <gtest/gtest.h>

#include "tests/players/anim_fixture.h"

#include "pc/source/players/animate.h"
#include "tests/support/test_support.h"
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/bank_check.h"
#include "tools/animbuild/clip_encode.h"

namespace {

TEST(AnimBank, BuildsAndPassesTheChecker) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  std::string dir = tavotest::temp_root(), err;
  ASSERT_TRUE(animbuild::writeBank(b, dir, &err)) << err;
  std::vector<uint8_t> moai, aiseqs;
  ASSERT_TRUE(animbuild::readFile(dir + "/moai.viv", moai));
  ASSERT_TRUE(animbuild::readFile(dir + "/aiseqs.tbi", aiseqs));
  animbuild::CheckReport r = animbuild::checkBank(moai, aiseqs);
  EXPECT_EQ(r.resolved, 437);
  for (const std::string &p : r.problems) ADD_FAILURE() << p;
  // The build is deterministic.
  animbuild::BuiltBank again = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  EXPECT_EQ(again.moai, b.moai);
  EXPECT_EQ(again.aiseqs, b.aiseqs);
  EXPECT_FALSE(b.mirrorPairs.empty());
}

TEST(AnimBank, CheckerReportsABrokenBank) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  // Cut the bank short: clips at its end are missing, their ids substituted.
  std::vector<uint8_t> cut(b.moai.begin(), b.moai.begin() + (long)b.moai.size() / 2);
  animbuild::CheckReport r = animbuild::checkBank(cut, b.aiseqs);
  EXPECT_LT(r.resolved, 437);
  EXPECT_FALSE(r.problems.empty());
}

} // namespace

namespace {

// Bone matrices of the built skeleton: the reference pose stands on the
// ground, and a mirrored layer is the reflection of the plain one.
TEST(AnimBank, SkeletonFromReferenceAndMirroredLayers) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  std::vector<uint8_t> moai(b.moai.begin(), b.moai.begin() + (long)animbuild::sizeWithoutTrailer(b.moai));
  std::vector<uint8_t> recs(b.aiseqs.begin(), b.aiseqs.begin() + (long)animbuild::sizeWithoutTrailer(b.aiseqs));
  Animate_initMatch(moai.data(), (uint32_t)moai.size(), nullptr, 0, recs.data(), (uint32_t)recs.size(), 0, nullptr);
  Pose ref;
  Motion_buildReferencePose(&ref);
  BoneMatrix m[SKELETON_BONES];
  int32_t origin[3] = {0, 0, 0};
  Skeleton_buildMatrices(m, &ref, origin);
  EXPECT_NEAR(m[12].t[1] / 65536.0, 3.0, 0.1);   // ankles at a flat foot's height
  EXPECT_NEAR(m[15].t[1] / 65536.0, 3.0, 0.1);
  EXPECT_NEAR(m[3].t[1] / 65536.0, 107.0, 0.2);  // head joint
  EXPECT_NEAR(m[4].t[0] / 65536.0, -m[7].t[0] / 65536.0, 0.01);

  MotionState *plain = nullptr, *mirrored = nullptr;
  MotionStartRequest r{};
  r.clip = Animate_record(1)->clip;  // a kick
  Motion_start(&plain, &r);
  r.reqFlags = MF_MIRROR;
  Motion_start(&mirrored, &r);
  for (int step = 0; step < 12; ++step) {
    Motion_advanceClock(512);
    Motion_advanceChain(&plain);
    Motion_advanceChain(&mirrored);
    if (!plain || !mirrored) break;
    BoneMatrix a[SKELETON_BONES], c[SKELETON_BONES];
    Pose pa, pc;
    Motion_buildSkeleton(plain, a, &pa);
    Motion_buildSkeleton(mirrored, c, &pc);
    for (int k = 0; k < SKELETON_BONES; ++k) {
      const BoneMatrix &x = a[k], &y = c[Skeleton_mirror[k]];
      ASSERT_NEAR(x.t[0] / 65536.0, -y.t[0] / 65536.0, 0.6) << "step " << step << " bone " << k;
      ASSERT_NEAR(x.t[1] / 65536.0, y.t[1] / 65536.0, 0.6) << "step " << step << " bone " << k;
      ASSERT_NEAR(x.t[2] / 65536.0, y.t[2] / 65536.0, 0.6) << "step " << step << " bone " << k;
    }
  }
  // The bone that meets the ball at the strike is the kicking foot's, and it
  // is moving; the search stays inside the clip either way.
  int8_t dx, dy, dz;
  EXPECT_EQ(Animate_findContactBone(1, 0, &dx, &dy, &dz), 12);
  EXPECT_NE(dx | dy | dz, 0);
  EXPECT_EQ(Animate_findContactBone(202, 1, &dx, &dy, &dz), 15);
  EXPECT_EQ(Animate_findContactBone(ANIM_STAND, 0, &dx, &dy, &dz), -1);  // no strike frame
  Animate_shutdown();
}

} // namespace
