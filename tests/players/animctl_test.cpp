// The animation controller on synthetic clips: the running cycle by band,
// turn and style with matched playback, requests that do not restart the
// playing animation, chained follow-ups that start where the body is, and the
// ball release of a kick raised once at the world contact point.
#include <gtest/gtest.h>

#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "tests/players/anim_fixture.h"

namespace {

using animbuild::RecordSpec;
constexpr int32_t ONE = 0x10000;
constexpr uint32_t kCycle = AR_CYCLE | AR_TURNING | AR_LOCO_POSITION | AR_CHAINED_LOOP;
enum { KICK = 10, KICK_MIRRORED = 11, STEP_A = 12, STEP_B = 13 };

// A clip whose root stands still and whose ball point sits 5 units to the
// side, 15 ahead and 30 up, with a window from frame 10 to 12.
animbuild::ClipSpec kickClip()
{
  animbuild::ClipSpec s = animtest::simpleClip(13, 0);
  s.windowStart = 10;
  s.windowEnd = 12;
  for (auto &k : s.keys) {
    k.ball[0] = 5 * 16;
    k.ball[1] = 30 * 16;
    k.ball[2] = 15 * 16;
  }
  return s;
}

struct World {
  std::vector<uint8_t> bank, records;
};

// Cycles: a standing pose (321) and one clip at 5 units a frame for the
// neutral cycle and every style-0 band 2..4 cycle, straight and turning.
World makeWorld()
{
  World w;
  animbuild::ClipSpec ref = animtest::simpleClip(1, 0, 0xFFFF, 0xFFFF);
  ref.whole = true;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> m = {
      {"AAAAAA", animbuild::encodeClip(ref)},
      {"stand", animbuild::encodeClip(animtest::simpleClip(1, 0))},
      {"run5", animbuild::encodeClip(animtest::simpleClip(17, 160))},
      {"kick", animbuild::encodeClip(kickClip())},
      {"step", animbuild::encodeClip(animtest::simpleClip(9, 64))}};
  w.bank = animbuild::writeBig(m);
  std::vector<RecordSpec> recs = animtest::blankRecords();
  recs[ANIM_STAND].clip = "stand";
  recs[ANIM_STAND].flags = kCycle;
  for (int id : {ANIM_NEUTRAL, 181, 284, 320, 365, 366, 369, 370}) {
    recs[id].clip = "run5";
    recs[id].flags = kCycle;
  }
  recs[KICK].clip = "kick";
  recs[KICK].nextId = ANIM_STAND;
  recs[KICK_MIRRORED] = recs[KICK];
  recs[KICK_MIRRORED].id = KICK_MIRRORED;
  recs[KICK_MIRRORED].flags = AR_MIRROR;
  recs[17].clip = "step";  // a variant
  recs[STEP_A].clip = "step";
  recs[STEP_A].nextId = STEP_B;
  recs[STEP_A].flags = AR_CHAIN_KEEPS_FACING;
  recs[STEP_B].clip = "step";
  recs[STEP_B].nextId = ANIM_STAND;
  recs[STEP_B].angleOffset = 100;
  std::vector<animbuild::ClipName> names = {{"AAAAAA"}, {"stand"}, {"run5"}, {"kick"}, {"step"}};
  w.records = animbuild::encodeRecords(recs, names);
  return w;
}

int g_releases;
Point3 g_ballAtRelease;
void countRelease(void *) {
  g_releases++;
  g_ballAtRelease = Ball_record()->position;
}

class Controller : public ::testing::Test {
protected:
  void SetUp() override
  {
    w = makeWorld();
    Animate_initMatch(w.bank.data(), uint32_t(w.bank.size()), nullptr, 0, w.records.data(),
                      uint32_t(w.records.size()), 0, countRelease);
    *Match_clock() = MatchClock{};
    Match_clock()->stepTicks = 2;
    g_releases = 0;
    p = PlayerObject{};
    Loco_init(&p.loco, &p.anim, Point3{100, 0, 200});
    Player_applyAbilities(&p);
    Animate_resetToDefaultPose(&p.anim, 1);
  }
  void TearDown() override
  {
    BallRecord &b = *Ball_record();
    b.owner = b.dribbler = nullptr;
    Match_playState()->updatingPlayer = nullptr;
    Animate_shutdown();
  }
  // One simulation step of this player: the clock, then his locomotion,
  // which advances his layers.
  void step()
  {
    Match_clock()->matchTicks += 2;
    Animate_tick(2 * ONE);
    Match_playState()->updatingPlayer = &p;
    Loco_update(&p.loco, 2);
  }
  World w;
  PlayerObject p;
};

TEST_F(Controller, CycleByBandTurnAndSpeed)
{
  AnimController &c = p.anim;
  EXPECT_EQ(Animate_naturalSpeed[0][2] * 32, 5 * ONE);
  struct Case {
    int mode, gait;
    int32_t speed, turnStep;
    int band, id;
    int32_t playback;
  } cases[] = {
      {2, 0, 0x56666, 0, 3, 284, 0x10000 + (0x6666 >> 2)},  // 5.4: band 3
      {2, 0, 0x49999, 0, 3, 284, 0x10000 + (-0x6667 >> 2)},  // 4.6 rounds to 5 as well
      {1, 0, 0x16666, 0, 1, ANIM_NEUTRAL, 0x10000 - (78640 >> 2)},  // 1.4 stays in band 1, at 0.7
      {3, 0, 6 * ONE, 0, 3, 284, 0x14000},                   // natural 5.0 at 6.0: 1.25
      {3, 0, 10 * ONE, 0, 4, 320, 0x10000 + (78640 >> 2)},   // capped at 1.3
      {2, 0, 0x56666, 28, 3, 284, 0x10000 + (0x6666 >> 2)},  // 28 is straight
      {2, 0, 0x56666, 29, 3, 370, 0},                        // 29 turns right
      {2, 0, 0x56666, -29, 3, 369, 0},                       // turning left
      {0, 2, 3 * ONE, 0, 6, 182, 0},                         // backwards
  };
  for (const Case &k : cases) {
    c.mode = int16_t(k.mode);
    p.loco.gait = k.gait;
    p.loco.velocity.length = k.speed;
    p.loco.turnStep = k.turnStep;
    c.animFlags = 0;
    c.gaitHoldUntil = uint16_t(Match_clock()->matchTicks + 30);
    const int32_t id = Animate_chooseGaitAnim(&c);
    EXPECT_EQ(c.mode, k.band) << k.speed << " " << k.turnStep;
    EXPECT_EQ(id, Animate_resolveId(k.id)) << k.speed << " " << k.turnStep;
    if (k.playback) {
      EXPECT_EQ(c.pendingSpeed, k.playback) << k.speed;
    }
  }
  // A cycle keeps its own band for 30 ticks after it starts, then falls back
  // to the first row's band; the 16-bit stamp holds across the tick wrap.
  struct {
    uint32_t now, start;
    int band;
  } holds[] = {{100, 100, 3}, {131, 100, 2}, {65530, 65530, 3}, {65561, 65530, 2}, {0xFFFFFFF0u, 0xFFFFFFF0u, 3}};
  for (auto h : holds) {
    Match_clock()->matchTicks = h.now;
    c.gaitHoldUntil = uint16_t(h.start + 30);
    c.mode = 3;
    p.loco.gait = 0;
    p.loco.turnStep = 0;
    p.loco.velocity.length = 4 * ONE;
    Animate_chooseGaitAnim(&c);
    EXPECT_EQ(c.mode, h.band) << h.now;
  }
  Match_clock()->matchTicks = 0;
  // Near the target in open play the standing pose gives way to animation 4.
  c.mode = 0;
  p.loco.gait = 0;
  p.loco.velocity.length = 0;
  p.loco.turnStep = 0;
  c.animFlags = 0x100;
  EXPECT_EQ(Animate_chooseGaitAnim(&c), 4);
}

TEST_F(Controller, RunnerChangesCycleAsHeSpeedsUp)
{
  // The controller's 16-bit tick stamps keep working across 65536 ticks.
  for (uint32_t start : {0u, 65520u, 0xFFFFFFF0u}) {
    TearDown();
    SetUp();
    Match_clock()->matchTicks = start;
    Animate_resetToDefaultPose(&p.anim, 0);
    Loco_setTarget(&p.loco, Point3{100, 0, 3000});
    Loco_setAccel(&p.loco, 0x8000);  // a gradual start passes through the bands
    int32_t lastMode = 0, changes = 0;
    for (int i = 0; i < 40; i++) {
      p.loco.speedCap = p.loco.runSpeed;
      step();
      if (p.anim.mode != lastMode)
        changes++;
      lastMode = p.anim.mode;
    }
    EXPECT_GT(p.loco.posZ, 400) << start;
    EXPECT_EQ(p.anim.mode, Animate_forwardBands[p.anim.mode][6]) << "running at 6 in his band";
    EXPECT_GE(changes, 2) << start;
    EXPECT_EQ(p.anim.record->id, Animate_cycleIds[0][0][p.anim.mode]) << start;
    EXPECT_NE(p.anim.motion->speed, 0);
  }
}

TEST_F(Controller, PlayingAnimationIsNotRestartedUntilItEnds)
{
  AnimController &c = p.anim;
  Animate_play(&c, KICK, nullptr, 0);
  step();
  step();
  MotionState *layer = c.motion;
  const int32_t time = layer->time;
  Animate_play(&c, KICK, nullptr, 0);
  EXPECT_EQ(c.motion, layer);
  EXPECT_EQ(c.motion->time, time);
  layer->flags |= MF_ENDED;
  Animate_play(&c, KICK, nullptr, 0);
  EXPECT_NE(c.motion, layer) << "an ended animation starts again";
  EXPECT_EQ(c.record->id, KICK);
}

TEST_F(Controller, ChainedStartTakesTheLayersRootAndAngle)
{
  AnimController &c = p.anim;
  Animate_play(&c, STEP_A, nullptr, 64);
  Point3 root{};
  int32_t angle = 0;
  for (int i = 0; i < 40 && c.record->id == STEP_A; i++) {
    Motion_getRootPosition(c.motion, &root);
    angle = Motion_currentAngle(c.motion);
    step();
  }
  ASSERT_EQ(c.record->id, STEP_B);
  // The follow-up starts where the body stood, facing as it faced, plus its
  // own offset.
  EXPECT_GT(root.z, 200 * ONE);
  EXPECT_EQ(c.baseAngle, Animate_fold(angle + 100));
  EXPECT_NEAR(p.loco.fixX, root.x, 8 * ONE);
  EXPECT_NEAR(p.loco.fixZ, root.z, 8 * ONE);
}

TEST_F(Controller, KickReleasesTheBallOnceAtTheContactPoint)
{
  struct Case {
    int id;
    int32_t facing;
    Point3 ball;
  } cases[] = {
      {KICK, 256, {115, 22, 195}},
      {KICK_MIRRORED, 256, {115, 22, 205}},
      {KICK, 0, {105, 22, 215}},
  };
  for (const Case &k : cases) {
    if (&k != cases) {
      TearDown();
      SetUp();
    }
    BallRecord &b = *Ball_record();
    b.owner = b.dribbler = &p;
    Animate_play(&p.anim, k.id, nullptr, k.facing);
    for (int i = 0; i < 20; i++) step();
    // The window opens and releases within one step: the ball is carried to
    // the contact point and let go there.
    EXPECT_EQ(g_releases, 1) << k.id;
    EXPECT_FALSE(p.anim.ctrlFlags & AC_CARRY);
    EXPECT_EQ(g_ballAtRelease.x, k.ball.x) << k.id << " " << k.facing;
    EXPECT_EQ(g_ballAtRelease.y, k.ball.y) << k.id << " " << k.facing;
    EXPECT_EQ(g_ballAtRelease.z, k.ball.z) << k.id << " " << k.facing;
    EXPECT_EQ(p.anim.record->id, Animate_resolveId(ANIM_STAND)) << "the kick chained to its follow-up";
  }
}

TEST_F(Controller, LeanSlideAndVariants)
{
  AnimController &c = p.anim;
  struct {
    int32_t level, lean;
  } fatigue[] = {{0, -14}, {1, -11}, {14, 46}, {20, 46}, {-3, -14}};
  for (auto f : fatigue) {
    Animate_setFatigueLevel(&c, f.level);
    EXPECT_EQ(c.fatigueLean, f.lean) << f.level;
  }
  EXPECT_EQ(Animate_setSlide(&c, 10, 0, 5), 0) << "a running cycle does not slide";
  Animate_play(&c, KICK, nullptr, 0);
  EXPECT_EQ(Animate_setSlide(&c, 0, 0, 5), 0);
  EXPECT_EQ(Animate_setSlide(&c, 10, 0, 0), 0);
  ASSERT_EQ(Animate_setSlide(&c, 20, 0, 4), 1);
  const int32_t x0 = p.loco.fixX;
  for (int i = 0; i < 3; i++) step();
  EXPECT_EQ(p.loco.fixX - x0, 20 * ONE) << "the slide is spread over its ticks";
  c.mode = 2;
  c.animFlags = 0x2001;
  EXPECT_EQ(Animate_playVariant(&c, 0, 0), 1);
  EXPECT_EQ(c.animFlags, 0x2001);
  c.animFlags = 1;
  EXPECT_EQ(Animate_playVariant(&c, 0, 0), 0) << "the ball in the hands";
  c.animFlags = 0x2000;
  c.mode = 6;
  EXPECT_EQ(Animate_playVariant(&c, 0, 0), 0) << "no variant for band 6";
  EXPECT_EQ(c.animFlags, 0);
}

TEST_F(Controller, BonesComeFromThePlayersLayers)
{
  step();
  Point3 bones[16];
  Player_buildBones(&p, bones);
  // The synthetic pose puts every bone at the root, 80 units up.
  for (const Point3 &b : bones) {
    EXPECT_NEAR(b.x, p.loco.fixX, 2 * ONE);
    EXPECT_NEAR(b.z, p.loco.fixZ, 2 * ONE);
  }
  EXPECT_GT(bones[0].y, 40 * ONE);
}

} // namespace
