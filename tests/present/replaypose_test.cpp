// Replay poses rebuilt from the recorded words: equal to the live chain's
// pose at a quarter-frame time, and rebuilding while the match is live leaves
// the live layers' decode state alone.
#include "pc/source/players/motion.h"
#include "pc/source/players/skeleton.h"
#include "pc/source/present/replay.h"
#include "tests/players/anim_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A clip whose bone rotations turn a little more each key.
animbuild::ClipSpec turningClip(int keys, int step)
{
  animbuild::ClipSpec s = animtest::simpleClip(keys);
  for (int k = 0; k < keys; ++k)
    for (int b = 0; b < 16; ++b)
      s.keys[size_t(k)].channels[size_t(3 + 4 * b)] = int16_t(step * k + 3 * b);
  return s;
}

class ReplayPoses : public testing::Test {
protected:
  void SetUp() override
  {
    Motion_createPool(8, 0);
    bank = animtest::makeBank({{"AAAAAA", animbuild::encodeClip(animtest::simpleClip(2))},
                               {"walk", animbuild::encodeClip(turningClip(9, 7))},
                               {"turn", animbuild::encodeClip(turningClip(9, -11))}});
    animtest::attach(bank);
    walk = Motion_findClip("walk");
    turn = Motion_findClip("turn");
    ASSERT_NE(walk->header, nullptr);
  }
  void TearDown() override { Motion_destroyPool(); }
  MotionState *start(ClipRecord *c, int32_t time)
  {
    MotionStartRequest r{};
    r.clip = c;
    r.startTime = time;
    return Motion_start(&chain, &r);
  }
  Pose live()
  {
    Pose p;
    Motion_buildReferencePose(&p);
    Motion_evaluatePose(chain, &p);
    return p;
  }
  animtest::Bank bank;
  ClipRecord *walk = nullptr, *turn = nullptr;
  MotionState *chain = nullptr;
};

TEST_F(ReplayPoses, OneLayerRebuildsTheLivePoseAtQuarterFrames)
{
  for (int32_t time : {0, 64, 256, 64 * 37, 512 * 7}) {
    for (int mirror : {0, 1}) {
      chain = nullptr;
      Motion_resetPool();
      MotionState *l = start(walk, time);
      if (mirror)
        l->flags |= MF_MIRROR;
      Motion_setSpineTurnX(l, 300);
      Motion_setSpineTurnZ(l, -200);
      ReplayPose packed;
      Replay_packPose(&packed, chain);
      Pose rebuilt;
      const int32_t tag = Replay_rebuildPose(&packed, &rebuilt, 0);
      const Pose want = live();
      EXPECT_EQ(std::memcmp(&rebuilt, &want, sizeof want), 0) << "time " << time << " mirror " << mirror;
      EXPECT_EQ(tag, Motion_frameTag(chain) & 0xFFFF);
    }
  }
}

TEST_F(ReplayPoses, NoLayersGiveTheReferencePose)
{
  ReplayPose packed;
  Replay_packPose(&packed, nullptr);
  EXPECT_EQ(packed.word[1] >> 14 & 3, 0u);
  Pose rebuilt, ref;
  Replay_rebuildPose(&packed, &rebuilt, 22);
  Motion_buildReferencePose(&ref);
  EXPECT_EQ(std::memcmp(&rebuilt, &ref, sizeof ref), 0);
}

TEST_F(ReplayPoses, TwoLayersAtAWholeWeightBlendAsTheLiveChain)
{
  start(walk, 512);
  MotionStartRequest r{};
  r.clip = turn;
  r.startTime = 256;
  Motion_crossFade(&chain, &r, 4096);
  ASSERT_NE(chain->next, nullptr);
  // B fully in, A at a weight the frame's 1/32 steps hold exactly.
  chain->weight = 0x10000 - 12 * 2048;
  chain->next->weight = 0x10000;
  ReplayPose packed;
  Replay_packPose(&packed, chain);
  EXPECT_EQ(packed.word[0] >> 1 & 0x7F, 12u);
  Pose rebuilt;
  Replay_rebuildPose(&packed, &rebuilt, 3);
  const Pose want = live();
  EXPECT_EQ(std::memcmp(&rebuilt, &want, sizeof want), 0);
  // Blended toward the same record by any fraction: the same pose.
  Pose half;
  Replay_rebuildBlendedPose(&packed, &packed, 0x8000, &half, 3);
  for (int b = 0; b < SKELETON_BONES; ++b)
    EXPECT_NEAR(half.bone[b].qw, want.bone[b].qw, 2) << b;
}

TEST_F(ReplayPoses, RebuildingLeavesTheLiveLayersAlone)
{
  // The live layer is the pool's first state, the one figure 0's frame cache
  // would share if the replay used the pool's records.
  MotionState *l = start(walk, 64 * 21);
  const Pose before = live();
  const uint8_t *keyA = l->keyA;
  uint8_t held[FRAME_BUFFER_WORDS * 2];
  std::memcpy(held, keyA, sizeof held);
  // Another clip, one layer, at frame 5.
  const ReplayPose packed{{32u << 1 | uint32_t(turn->clipIndex) << 8 | 20u << 20, 1u << 14, 0, 32u << 1, 0, 0}};
  Pose rebuilt;
  for (int figure : {0, 1})
    Replay_rebuildPose(&packed, &rebuilt, figure);
  EXPECT_EQ(l->keyA, keyA);
  EXPECT_EQ(std::memcmp(held, keyA, sizeof held), 0);
  const Pose after = live();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
}

} // namespace
