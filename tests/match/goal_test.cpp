/*
 * Drives the net and corner flag animation with made-up ball positions and velocities, one call
 * per tick, and reads the result back three ways: from the live nets and flags, from a snapshot
 * record, and through the replay queries. The animation, the pitch and the replay are shared
 * global state, so the fixture closes any replay and sets up the pitch and goals again before each
 * test. The queries switch source with the session mode, which the tests change through one
 * helper.
 */
#include "pc/source/match/goal.h"

#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/standins.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int32_t ONE = 0x10000;

// Plays back one recorded frame whose goal block holds record (none: live).
const GoalReplayRecord *recorded = nullptr;
void copyRecorded(void *block) { std::memcpy(block, recorded, sizeof *recorded); }
void showReplay(const GoalReplayRecord *record)
{
  Replay_free();
  Match_setSessionMode(MODE_LIVE);
  if (!record)
    return;
  recorded = record;
  // The caller's record is often a local, so the copying callback may stay installed only for the
  // one recorded tick; afterwards the saved callback goes back.
  const ReplayGoalFrameFn keep = Replay_goalFrameCallback();
  Replay_init(REPLAY_RING_BYTES, 0, 0, 0);
  Replay_setGoalFrameCallback(copyRecorded);
  Replay_recordTick();
  Replay_setGoalFrameCallback(keep);
  Replay_start(nullptr, -1);
  Match_setSessionMode(MODE_REPLAY_MENU);
}

class Goal : public testing::Test {
protected:
  void SetUp() override
  {
    Pitch_clear();
    Pitch_init(0);
    showReplay(nullptr);
    Goal_init();
  }
  void TearDown() override { showReplay(nullptr); }
};

TEST_F(Goal, PlacesNetsAndFlagsFromThePitch)
{
  EXPECT_EQ(Replay_goalFrameCallback(), &Goal_snapshotAnimation);
  GoalNet *n0 = Goal_net(0), *n1 = Goal_net(1);
  EXPECT_FLOAT_EQ(n0->rest.x, 216.0f);
  EXPECT_FLOAT_EQ(n0->rest.z, 2880.0f);
  EXPECT_FLOAT_EQ(n1->rest.x, 220.0f);
  EXPECT_FLOAT_EQ(n1->rest.z, -2864.0f);
  // A net at rest has its current position equal to its rest position.
  EXPECT_FLOAT_EQ(n0->current.z, n0->rest.z);
  EXPECT_FLOAT_EQ(Goal_flag(2)->position.x, -2040.0f);
  EXPECT_FLOAT_EQ(Goal_flag(2)->position.z, -2832.0f);
  // Nets are numbered 0 to 1 and flags 0 to 3; an index outside gives null.
  EXPECT_EQ(Goal_net(2), nullptr);
  EXPECT_EQ(Goal_flag(-1), nullptr);
}

TEST_F(Goal, BallStartsARippleAndTheNetSettles)
{
  // The ball reaches net 0 at speed 30 along +z (more than the limit of 20).
  Goal_animateNets({216, 0, 2880}, {0, 0, 30 * 65535});
  GoalNet *n = Goal_net(0);
  EXPECT_FLOAT_EQ(n->current.y, 15.0f);
  // After one call the net is already 15 up with 11.4 of vertical velocity left.
  EXPECT_FLOAT_EQ(n->velocity.y, 15.0f - 3.6f);
  EXPECT_FLOAT_EQ(n->velocity.z, 20.0f);
  // Headings run from +x towards +z, so a ball moving along +z gives a quarter turn.
  EXPECT_FLOAT_EQ(n->heading, 1.5707964f);
  EXPECT_FLOAT_EQ(Goal_net(1)->current.y, 0.0f);

  // Away from the ball the ripple runs down and comes to rest.
  int ticks = 0;
  // Both values must be zero together: a swinging net has no velocity at its peak and no offset as
  // it passes rest. The cap turns endless swinging into a failure.
  while ((n->velocity.y != 0.0f || n->current.y != 0.0f) && ticks < 200) {
    Goal_animateNets({0, 0, 0}, {0, 0, 0});
    ticks++;
  }
  EXPECT_LT(ticks, 200);
  EXPECT_FLOAT_EQ(n->current.y, 0.0f);

  // A settled net only starts again when the ball is within 12 of it.
  Point3 at = {int32_t(n->current.x), 0, int32_t(n->current.z) + 13};
  Goal_animateNets(at, {0, 0, ONE});
  EXPECT_FLOAT_EQ(n->current.y, 0.0f);
}

TEST_F(Goal, FlagSwingsBackToRest)
{
  Goal_animateNets({2040, 0, 2832}, {10 * 65535, 0, 5 * 65535});
  CornerFlag *f = Goal_flag(0);
  EXPECT_GT(f->angle, 0.0f);
  EXPECT_FLOAT_EQ(f->speed, 0.5f / 1.1f);
  int ticks = 0;
  while ((f->angle != 0.0f || f->speed != 0.0f) && ticks < 500) {
    Goal_animateNets({0, 0, 0}, {0, 0, 0});
    // Checked every tick, because an overshoot would no longer show once the flag is at rest.
    EXPECT_LE(f->angle, 1.5707963f);
    EXPECT_GE(f->angle, -1.5707963f);
    ticks++;
  }
  EXPECT_LT(ticks, 500);
  EXPECT_FLOAT_EQ(Goal_flag(1)->angle, 0.0f);
}

TEST_F(Goal, AnimationNeverDrawsTheMatchGenerator)
{
  Match_seedRandom(3);
  uint32_t first = Match_random();
  Match_seedRandom(3);
  // The ball is on the ground at ticks 0, 20, 40, 60 and 80 and 500 up otherwise, so the loop
  // covers both cases.
  for (int i = 0; i < 100; i++)
    Goal_animateNets({216, i % 20 == 0 ? 0 : 500, 2880}, {ONE, 0, 3 * ONE});
  EXPECT_EQ(Match_random(), first);
}

TEST_F(Goal, SnapshotAndReplayQueries)
{
  Goal_animateNets({216, 0, 2880}, {0, 0, 5 * 65535});
  Goal_animateNets({2040, 0, -2832}, {3 * 65535, 0, 0});
  GoalReplayRecord rec;
  // Filled with non-zero bytes so that the zeros expected below must have been written by the
  // snapshot.
  std::memset(&rec, 0xFF, sizeof rec);
  Goal_snapshotAnimation(&rec);
  // Entries 0 to 3 hold a flag's angle and heading, 4 and 5 the net positions, 6 and 7 the net
  // phases.
  EXPECT_FLOAT_EQ(rec.entries[3][0], Goal_flag(3)->angle);
  EXPECT_FLOAT_EQ(rec.entries[3][1], Goal_flag(3)->heading);
  EXPECT_FLOAT_EQ(rec.entries[3][2], 0.0f);
  EXPECT_FLOAT_EQ(rec.entries[4][1], Goal_net(0)->current.y);
  EXPECT_FLOAT_EQ(rec.entries[6][0], Goal_net(0)->phase);
  EXPECT_EQ(rec.cloth[566], 0);

  // Live: the queries answer from the animation; no cloth state.
  GoalVec pos;
  float heading, value;
  EXPECT_EQ(Goal_getReplayAnimation(), nullptr);
  ASSERT_EQ(Goal_getNetRipple(0, &pos, &heading, &value), 1);
  EXPECT_FLOAT_EQ(pos.y, Goal_net(0)->current.y);

  // While a replay shows they answer from its frame.
  GoalReplayRecord shown;
  std::memset(&shown, 0, sizeof shown);
  shown.entries[1][0] = 0.25f;  // flag 1 angle
  shown.entries[1][1] = -2.0f;  // flag 1 heading
  shown.entries[5][2] = -2900.0f;
  shown.entries[7][0] = 4.5f;
  showReplay(&shown);
  ASSERT_EQ(Goal_getPostVibration(1, &pos, &heading, &value), 1);
  // The frame stores no flag position, so this one still comes from the pitch.
  EXPECT_FLOAT_EQ(pos.x, -2040.0f);
  EXPECT_FLOAT_EQ(heading, -2.0f);
  EXPECT_FLOAT_EQ(value, 0.25f);
  ASSERT_EQ(Goal_getNetRipple(1, &pos, &heading, &value), 1);
  EXPECT_FLOAT_EQ(pos.z, -2900.0f);
  EXPECT_FLOAT_EQ(value, 4.5f);
  // The cloth bytes of the frame being shown.
  void *block = nullptr;
  Replay_getGoalState(&block);
  // The same address, not just equal bytes: the query points into the replay's own block.
  EXPECT_EQ(Goal_getReplayAnimation(), static_cast<GoalReplayRecord *>(block)->cloth);
  EXPECT_EQ(Goal_getPostVibration(4, &pos, &heading, &value), 0);
  EXPECT_EQ(Goal_getNetRipple(-1, &pos, &heading, &value), 0);
}

} // namespace
