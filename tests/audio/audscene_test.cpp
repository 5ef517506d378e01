// Presentation and weather commentary on the team tests' match: the replay
// line through the engine's event handler, the weather remarks by the sky
// two thirtieths ago and now, and the other matches' goals.
#include "tests/audio/audio_fixture.h"

#include "pc/source/audio/audscene.h"

namespace {

using audiotest::AudioTest;

TEST_F(AudioTest, TheReplayOfAGoalOpensWithItsLine)
{
  at(1000);
  AUDIOCMN_onEvent(EV_REPLAY_REQUEST, nullptr);
  Match_playState()->ownGoalPlayer = player(1, 2);
  at(2000);
  AUDIOCMN_onEvent(EV_REPLAY_REQUEST, nullptr);
  Match_playState()->ownGoalPlayer = nullptr;
  EXPECT_EQ(AudioRecord_spokenCues(), (std::vector<int>{1027, 1028}));
}

TEST_F(AudioTest, WeatherRemarksFollowTheSky)
{
  struct Case {
    int from, to, a, b;
    int cue;  // 0 none
  };
  const Case cases[] = {
      {2, 2, 70, 55, 352}, {2, 2, 70, 65, 0},  {1, 2, 0, 10, 0},   {0, 2, 0, 10, 354}, {2, 2, 40, 0, 355},
      {4, 4, 0, 40, 365},  {2, 3, 50, 50, 353}, {3, 4, 50, 50, 358}, {2, 1, 50, 0, 355}, {4, 4, 30, 60, 362},
  };
  uint32_t t = 1000;
  for (const Case &c : cases) {
    const size_t before = AudioRecord_spokenCues().size();
    at(t += 1000);
    Commentary_makeWeatherRemark(c.from, c.to, c.a, c.b);
    if (c.cue) {
      ASSERT_EQ(AudioRecord_spokenCues().size(), before + 1) << c.from << "->" << c.to;
      EXPECT_EQ(AudioRecord_spokenCues().back(), c.cue);
    } else {
      EXPECT_EQ(AudioRecord_spokenCues().size(), before) << c.from << "->" << c.to;
    }
  }
}

TEST_F(AudioTest, TheOtherMatchesGoals)
{
  const uint16_t ENG = 1318, FRA = 1335, USA = 2000;
  const int eng = Commentary_otherTeamSlot(ENG), fra = Commentary_otherTeamSlot(FRA);
  ASSERT_EQ(eng, 16);
  // 1-0, then 1-1: the home lead, then the away equaliser.
  const OtherMatchEvent a[] = {{ENG, FRA, 1, 0, 20}, {ENG, FRA, 1, 1, 60}};
  at(1000);
  Commentary_onOtherMatchGoal(a, 2, 0);
  at(2000);
  Commentary_onOtherMatchGoal(a, 2, 1);
  EXPECT_EQ(AudioRecord_spokenCues(), (std::vector<int>{eng + OTHER_LEADS, fra + OTHER_EQUALISES}));
  // 2-2 at the final whistle: one drawn line, no win line.
  const OtherMatchEvent b[] = {{ENG, FRA, 2, 2, 90}};
  at(3000);
  Commentary_onOtherMatchGoal(b, 1, 0);
  ASSERT_EQ(AudioRecord_spokenCues().size(), 3u);
  const int drawn = AudioRecord_spokenCues().back();
  EXPECT_TRUE(drawn == eng + OTHER_DRAWN || drawn == fra + OTHER_DRAWN) << drawn;
  // A team the commentary does not know is ignored.
  const OtherMatchEvent c[] = {{USA, FRA, 1, 0, 30}};
  at(4000);
  Commentary_onOtherMatchGoal(c, 1, 0);
  EXPECT_EQ(AudioRecord_spokenCues().size(), 3u);
}

} // namespace
