// Crowd level control and the event sounds on the team tests' match: the
// target's bounds and speed, the positional level, the chant that answers
// a goal, distance and pan from the camera, the kick and bounce bands, the
// save sounds and the whistles at the end of a period and of the match.
#include "tests/audio/audio_fixture.h"

#include <cstdio>

namespace {

using audiotest::AudioTest;

constexpr int32_t ONE = 65536;

TEST_F(AudioTest, TheCrowdTargetIsHeldToItsRangeAndReachedAtItsSpeed)
{
  Crowd_setLevelTarget(5 * ONE, 100);
  EXPECT_EQ(Crowd_target(), 10 * ONE);
  Crowd_setLevelTarget(120 * ONE, 100);
  EXPECT_EQ(Crowd_target(), 100 * ONE);
  // 50 -> 80 over 180 at 2 units a tick: 0.333 a tick, the level sent once
  // per whole step, 80 reached after 90 ticks (the last step lands on it).
  Crowd_reset();
  lines.clear();
  Match_clock()->stepTicks = 2;
  Crowd_setLevelTarget(80 * ONE, 180);
  EXPECT_EQ(Crowd_step(), 30 * ONE * 2 / 180);
  int ticks = 0;
  while (Crowd_level() != 80 * ONE && ticks < 200) {
    Crowd_ease();
    ticks++;
  }
  EXPECT_GE(ticks, 90);
  EXPECT_LE(ticks, 91);
  const auto sent = hooked("crowd-level");
  ASSERT_EQ(sent.size(), 31u);  // 50 (first send after a reset), then 51..80
  EXPECT_EQ(sent.front(), "crowd-level 50");
  EXPECT_EQ(sent.back(), "crowd-level 80");
  // The same target again keeps the speed of a moving level.
  Crowd_setLevelTarget(20 * ONE, 60);
  const int32_t step = Crowd_step();
  Crowd_ease();
  Crowd_setLevelTarget(20 * ONE, 6);
  EXPECT_EQ(Crowd_step(), step);
}

TEST_F(AudioTest, ThePositionalLevelFollowsTheBall)
{
  const PitchGeometry &g = *Pitch_geometry();
  struct Case {
    int32_t x, z;
    int32_t level;
  };
  const Case cases[] = {{0, 0, 25},
                        {0, g.halfLength, 100},
                        {0, -g.halfLength, 100},
                        {g.halfWidth, g.halfLength, 80},
                        {-g.halfWidth, 0, 40},
                        {0, g.halfLength / 2, 62}};
  for (const Case &c : cases)
    EXPECT_EQ(Crowd_positionalLevel(c.x, c.z, nullptr), c.level) << c.x << "," << c.z;
  // The holder in his own half halves it: 50 at his own goal mouth.
  PlayerObject *defender = player(0, 2);
  const int32_t ownGoalZ = team(0).end == 1 ? g.halfLength : -g.halfLength;
  placePlayer(defender, 0, ownGoalZ / 2);
  EXPECT_EQ(Crowd_positionalLevel(0, ownGoalZ, defender), 50);
  placePlayer(defender, 0, -ownGoalZ / 2);
  EXPECT_EQ(Crowd_positionalLevel(0, -ownGoalZ, defender), 100);
}

TEST_F(AudioTest, AGoalIsAnsweredByALouderLongerChant)
{
  Match_playState()->phase = PHASE_OPEN_PLAY;
  Crowd_setMode(1);
  EXPECT_EQ(Crowd_mode(), 1);
  Crowd_queueGoalChant(1);  // team 1 conceded: team 0's fans sing
  at(10000);
  Crowd_tick();
  EXPECT_EQ(Crowd_chantStage(), 4);
  const uint32_t due = Crowd_nextChantTime();
  EXPECT_GE(due, 10240u);
  EXPECT_LE(due, 10480u);
  lines.clear();
  for (uint32_t t = 10002; t <= due + 1; t += 2) {
    at(t);
    Crowd_tick();
  }
  const auto chants = hooked("chant side");
  ASSERT_EQ(chants.size(), 1u);
  unsigned side, in, out, hold, level;
  ASSERT_EQ(std::sscanf(chants[0].c_str(), "chant side %u in %u out %u hold %u level %u", &side, &in, &out, &hold,
                        &level),
            5);
  EXPECT_EQ(side, 0u);
  EXPECT_EQ(in, 60u);
  EXPECT_EQ(level, 55u);
  EXPECT_GE(hold, 480u + 300u);
  EXPECT_LE(hold, 900u + 300u);
  EXPECT_GE(out, 540u);
  EXPECT_LE(out, 840u);
  EXPECT_EQ(Crowd_chantStage(), 1);
}

TEST_F(AudioTest, GoalSaveAndMissLevelsAreSetAtOnce)
{
  lines.clear();
  Crowd_onGoal(0);
  EXPECT_EQ(Crowd_level(), 100 * ONE);
  Crowd_setSaveLevel();
  EXPECT_EQ(Crowd_level(), 80 * ONE);
  Crowd_setMissLevel();
  EXPECT_EQ(Crowd_level(), 70 * ONE);
  EXPECT_EQ(hooked("crowd-level"), (std::vector<std::string>{"crowd-level 100", "crowd-level 80", "crowd-level 70"}));
  EXPECT_EQ(hooked("chant-fade"), (std::vector<std::string>{"chant-fade 60"}));
  // Crowd event 0 at 45 x 80 / 100.
  EXPECT_EQ(hooked("crowd-event"), (std::vector<std::string>{"crowd-event 0 vol 36"}));
}

TEST(AudioSounds, DistanceAndPanFromTheCamera)
{
  AudioParams_reset();
  const int32_t cam[3] = {0, 500, 0};
  EXPECT_EQ(Audio_distanceVolume(Point3{0, 0, 0}, cam), 100);
  EXPECT_EQ(Audio_distanceVolume(Point3{3000, 0, 0}, cam), 25);
  EXPECT_EQ(Audio_distanceVolume(Point3{0, 0, 2496}, cam), 25);
  EXPECT_EQ(Audio_distanceVolume(Point3{0, 0, 1248}, cam), 63);
  // The camera looks along +z (its yaw from the heading as the camera
  // module makes it): ahead 0, a quarter turn to one side 60, to the other
  // -60, straight behind 0 (mirrored to the front).
  const uint16_t yaw = 0x8000;
  EXPECT_EQ(Audio_panFromAngle(Point3{0, 0, 1000}, cam, yaw), 0);
  EXPECT_EQ(Audio_panFromAngle(Point3{-1000, 0, 0}, cam, yaw), 60);
  EXPECT_EQ(Audio_panFromAngle(Point3{1000, 0, 0}, cam, yaw), -60);
  EXPECT_EQ(Audio_panFromAngle(Point3{0, 0, -1000}, cam, yaw), 0);
  // Full to the side at 45 degrees off the heading.
  EXPECT_EQ(Audio_panFromAngle(Point3{-1000, 0, 1000}, cam, yaw), 60);
  const int32_t half = Audio_panFromAngle(Point3{-414, 0, 1000}, cam, yaw);
  EXPECT_GT(half, 20);
  EXPECT_LT(half, 40);
}

TEST(AudioSounds, KickAndBounceBands)
{
  AudioParams_reset();
  struct Case {
    int kind;
    int32_t length;
    int effect;
  };
  const Case cases[] = {{2, 900, 23}, {2, 600, 24}, {3, 900, 21},  {3, 2000, 19},
                        {3, 1200, 20}, {3, 479, 25}, {4, 5000, 17}, {0, 100, 25}};
  for (const Case &c : cases)
    EXPECT_EQ(Audio_kickEffect(c.kind, c.length), c.effect) << c.kind << " " << c.length;
  EXPECT_EQ(Audio_band(6, 100), 0);
  EXPECT_EQ(Audio_band(6, 96), 1);
  EXPECT_EQ(Audio_band(6, 30), 2);
  EXPECT_EQ(Audio_band(6, 0), 3);
}

TEST_F(AudioTest, BouncesSavesAndWhistles)
{
  AudioEngineState &e = *AUDIOCMN_state();
  Ball_record()->position = Point3{0, 0, 0};
  Ball_record()->nextApexHeight = 0;
  lines.clear();
  e.ballHeightTracker = 100;
  Audio_playBounceSound();
  EXPECT_EQ(e.ballHeightTracker, 0);
  e.ballHeightTracker = 30;
  Audio_playBounceSound();
  e.ballHeightTracker = 3;  // too low to be heard
  Audio_playBounceSound();
  auto at3d = hooked("sfx-at");
  ASSERT_EQ(at3d.size(), 2u);
  EXPECT_EQ(at3d[0].rfind("sfx-at 0 ", 0), 0u) << at3d[0];
  EXPECT_EQ(at3d[1].rfind("sfx-at 2 ", 0), 0u) << at3d[1];
  lines.clear();
  for (int kind : {3, 8, 5, 6, 7, 0, 11})
    Audio_playSaveSound(kind);
  std::vector<std::string> effects;
  for (const std::string &l : hooked("sfx-at"))
    effects.push_back(l.substr(7, l.find(' ', 7) - 7));
  EXPECT_EQ(effects, (std::vector<std::string>{"31", "3", "3", "4", "31", "33", "33", "27"}));
  // The end of the match: 35 now, 35 half a second on, 34 a second and a
  // half on; each delayed whistle keeps its own number.
  lines.clear();
  at(20000);
  Audio_playPeriodEndWhistles(80);
  for (uint32_t t = 20002; t <= 20100; t += 2) {
    at(t);
    AudioTimer_run();
  }
  std::vector<std::string> whistles;
  for (const std::string &l : lines)
    if (l.find(" sfx ") != std::string::npos)
      whistles.push_back(l.substr(l.find(" t") + 1));
  EXPECT_EQ(whistles, (std::vector<std::string>{"t20000 sfx 35 vol 63", "t20030 sfx 35 vol 63", "t20090 sfx 34 vol 63"}));
  // The end of a period: 35, then 34 a second on.
  lines.clear();
  Audio_playPeriodEndWhistles(81);
  for (uint32_t t = 20102; t <= 20200; t += 2) {
    at(t);
    AudioTimer_run();
  }
  EXPECT_EQ(hooked("sfx "), (std::vector<std::string>{"sfx 35 vol 63", "sfx 34 vol 63"}));
}

} // namespace
