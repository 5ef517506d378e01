// Shot, save and restart commentary on the team tests' match: a run of
// saves, a shot off the post that stays in play, a throw-in conceded under
// pressure and the first corner.
#include "tests/audio/audio_fixture.h"

#include "pc/source/audio/audpass.h"
#include "pc/source/audio/audshot.h"
#include "pc/source/match/record.h"
#include "pc/source/match/stats.h"

#include <algorithm>

namespace {

using audiotest::AudioTest;

class ShotTest : public AudioTest {
protected:
  PlayerObject *K = nullptr, *S = nullptr;
  int32_t attack = 1;
  void SetUp() override
  {
    AudioTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
    for (int16_t &m : Ball_record()->path.marker)
      m = -1;
    K = player(1, 0);
    S = player(0, 9);
    attack = Team_get(0)->end == 1 ? -1 : 1;
    const int32_t L2 = Pitch_geometry()->halfLength;
    placePlayer(S, 100, attack * (L2 - 700));
    placePlayer(K, 0, attack * (L2 - 100));
    MatchRecord_team(1)->saves = 0;
    Match_clock()->periodIndex = 1;
    Match_clock()->periodLength = 300;
    Match_clock()->periodSeconds = 100;
  }
  void TearDown() override
  {
    MatchRecord_team(1)->saves = 0;
    Match_clock()->periodIndex = 0;
    AudioTest::TearDown();
  }
  void shoot()
  {
    BallRecord &b = *Ball_record();
    b.position = Audio_playerPosition(S);
    b.owner = nullptr;
    b.lastKicker = S;
    S->kick.animId = 0;
    Commentary_onKick(S, 3);
  }
  void save(uint32_t t)
  {
    at(t);
    shoot();
    MatchRecord_team(1)->saves++;
    Ball_record()->owner = K;
    Ball_record()->lastKicker = S;
    Commentary_onSave(K, 2, 2);
  }
};

TEST_F(ShotTest, AThirdSaveInARowGetsTheStreakLine)
{
  save(10000);
  save(10300);
  save(10600);
  const std::vector<int> &c = AudioRecord_spokenCues();
  // A save line each (1044, or the first real save 1034) with the crowd up;
  // the second gets the streak line 261, the third 263.
  EXPECT_GE(std::count(c.begin(), c.end(), 1044), 2);
  EXPECT_EQ(spoken(261), 1);
  EXPECT_EQ(spoken(263), 1);
  EXPECT_EQ(hooked("crowd-event 8").size(), 3u);
  // Far apart, the count lines instead: the fourth save 20 s later.
  save(12000);
  EXPECT_EQ(spoken(264), 1);
}

TEST_F(ShotTest, AShotOffThePostThatStaysInPlay)
{
  at(20000);
  shoot();
  Ball_record()->speed = 20 * 65536;
  Commentary_onPost();
  const std::vector<int> &c = AudioRecord_spokenCues();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(c[0] == 823 || c[0] == 230) << c[0];
  EXPECT_EQ(Commentary_lastKicker(), nullptr);
  EXPECT_EQ(hooked("crowd-level 70").size(), 1u);
}

TEST_F(ShotTest, AThrowInConcededUnderPressureNearTheOwnGoal)
{
  PlayerObject *P = player(1, 3), *O = player(0, 8);
  const int32_t L2 = Pitch_geometry()->halfLength;
  placePlayer(P, 1400, attack * (L2 - 400));  // team 1 defends the end team 0 attacks
  placePlayer(O, 1450, attack * (L2 - 400));
  BallRecord &b = *Ball_record();
  b.owner = P;
  b.position = Point3{1460, 0, attack * (L2 - 400)};
  Commentary_setSituation(SIT_OPEN);
  at(30000);
  const int32_t before = Stats_rating(1, P->squadIndex)->defendTally;
  Commentary_onThrowInAwarded();
  EXPECT_EQ(Stats_rating(1, P->squadIndex)->defendTally, before + 2);
  EXPECT_EQ(AudioRecord_spokenCues(), std::vector<int>{282});
  b.owner = nullptr;
}

TEST_F(ShotTest, TheFirstCornerOfTheMatch)
{
  Match_clock()->periodIndex = 0;
  Match_clock()->periodSeconds = 10;
  at(40000);
  Commentary_onCornerAwarded();
  at(41000);
  Commentary_onCornerAwarded();
  EXPECT_EQ(AudioRecord_spokenCues(), (std::vector<int>{842, 841}));
}

} // namespace
