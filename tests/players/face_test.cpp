// Face animation: delta-packed tracks, looping, ends, fades and mixing.
#include <gtest/gtest.h>

#include "tests/players/anim_fixture.h"

#include "pc/source/players/face.h"
#include "tools/animbuild/clip_encode.h"

namespace {

constexpr int N = 30;

std::vector<int16_t> face(int16_t v) { return std::vector<int16_t>(N, v); }

class Faces : public ::testing::Test {
protected:
  void SetUp() override {
    Face_init(N, 4, 3, 0);
    animbuild::FaceTrack neutral{1, 1, {face(0)}};
    animbuild::FaceTrack ramp{2, 1, {face(0), face(100), face(-50), face(300)}};
    animbuild::FaceTrack one{3, 1, {face(77)}};
    animbuild::FaceTrack high{4, 2, {face(1000), face(1000)}};
    block = animbuild::encodeFaceBlock({neutral, ramp, one, high}, N);
    ASSERT_EQ(Face_addData(block.data(), (uint32_t)block.size()), 0);
    Face_enable(1);
  }
  void TearDown() override { Face_destroy(); }
  int16_t sample(int actor) {
    int16_t v[N];
    EXPECT_EQ(Face_sampleTrack(actor, v), 0);
    return v[0];
  }
  std::vector<uint8_t> block;
};

TEST_F(Faces, PlaysDeltaPackedFramesAndEnds) {
  FaceRequest r{2, 0, 0};
  ASSERT_EQ(Face_playTrack(0, &r), 0);
  EXPECT_EQ(sample(0), 0);
  Face_advance(256);  // half a frame (d x 512)
  EXPECT_EQ(sample(0), 50);
  Face_advance(256);
  EXPECT_EQ(sample(0), 100);
  Face_advance(256);
  EXPECT_EQ(sample(0), 25);
  Face_advance(256);
  EXPECT_EQ(sample(0), -50);
  // Reaching the last frame ends a track that does not loop.
  Face_advance(512);
  EXPECT_EQ(Face_actorActive(0), 0);
}

TEST_F(Faces, SingleFrameTrackHoldsThenEnds) {
  FaceRequest r{3, 0, 0};
  ASSERT_EQ(Face_playTrack(1, &r), 0);
  Face_advance(300);
  EXPECT_EQ(sample(1), 77);
  Face_advance(212);
  EXPECT_EQ(Face_actorActive(1), 0);
  FaceRequest loop{3, 0, 1};
  Face_playTrack(1, &loop);
  Face_advance(5000);
  EXPECT_EQ(sample(1), 77);
}

TEST_F(Faces, FadesMixAndFree) {
  FaceRequest base{4, 0, 1};
  ASSERT_EQ(Face_playTrack(2, &base), 0);
  FaceRequest fadeIn{3, 1, 1};  // a fade of 1: takes over within a frame
  ASSERT_EQ(Face_playTrack(2, &fadeIn), 0);
  Face_advance(512);
  EXPECT_EQ(sample(2), 77);
  // Only the newest state is left, so a later fade can mix.
  FaceRequest slow{4, 2, 1};
  ASSERT_EQ(Face_playTrack(2, &slow), 0);
  EXPECT_EQ(sample(2), 77);  // new state at weight 0
}

TEST_F(Faces, ErrorsAndValidation) {
  FaceRequest r{99, 0, 0};
  EXPECT_EQ(Face_playTrack(0, &r), -3);
  int16_t v[N];
  EXPECT_EQ(Face_sampleTrack(0, v), -2);
  EXPECT_EQ(Face_setTrackSpeed(0, 0), -2);
  Face_enable(0);
  EXPECT_EQ(Face_playTrack(0, &r), -1);
  // A block with another value count, or cut short, is refused.
  std::vector<uint8_t> other = animbuild::encodeFaceBlock({{1, 1, {std::vector<int16_t>(10, 0)}}}, 10);
  EXPECT_EQ(Face_addData(other.data(), (uint32_t)other.size()), -1);
  EXPECT_EQ(Face_addData(block.data(), (uint32_t)block.size() - 3), -1);
  EXPECT_EQ(Face_removeData(other.data()), -2);
  EXPECT_EQ(Face_removeData(block.data()), 0);
}

TEST_F(Faces, SlowSpeedKeepsPhaseCorrect) {
  FaceRequest r{2, 0, 0};
  Face_playTrack(0, &r);
  EXPECT_EQ(Face_setTrackSpeed(0, 0), 0);  // about 0.05: frames 20 times longer
  Face_advance(5120);                       // half of a stretched frame
  EXPECT_NEAR(sample(0), 50, 2);
  // A speed so fast that a frame rounds to no time still plays one frame
  // per clock unit, and the advance returns.
  EXPECT_EQ(Face_setTrackSpeed(0, 0x7FFFFFFF), 0);
  Face_advance(2);
  EXPECT_EQ(sample(0), -50);  // two clock units: two frames on
}

} // namespace
