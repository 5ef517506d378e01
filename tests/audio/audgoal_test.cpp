// Goal commentary on the team tests' match: a goalkeeper's goal, an own goal
// in extra time, the score remark seven to nine seconds after a goal, and
// the score and comeback families.
#include "tests/audio/audio_fixture.h"

#include "pc/source/audio/audgoal.h"
#include "pc/source/match/record.h"

namespace {

using audiotest::AudioTest;

class GoalTest : public AudioTest {
protected:
  void SetUp() override
  {
    AudioTest::SetUp();
    for (int16_t &m : Ball_record()->path.marker)
      m = -1;
    Match_playState()->ownGoalPlayer = nullptr;
    Match_clock()->periodKind = 0;
    Match_clock()->periodIndex = 0;
    Match_clock()->periodLength = 300;
    Match_clock()->periodSeconds = 100;
    Match_clock()->matchSeconds = 100;
  }
  void TearDown() override
  {
    Match_playState()->ownGoalPlayer = nullptr;
    Match_clock()->periodKind = 0;
    Match_clock()->periodIndex = 0;
    MatchRecord_get()->score[0] = MatchRecord_get()->score[1] = 0;
    AudioTest::TearDown();
  }
  // Team 0 scores past team 1's keeper.
  void goal(PlayerObject *scorer, int s0, int s1)
  {
    MatchRecord_get()->score[0] = s0;
    MatchRecord_get()->score[1] = s1;
    Commentary_onGoal(player(1, 0), scorer);
  }
};

TEST_F(GoalTest, AGoalkeepersGoalGetsOnlyItsLine)
{
  at(10000);
  goal(player(0, 0), 1, 0);
  EXPECT_EQ(AudioRecord_spokenCues(), std::vector<int>{618});
}

TEST_F(GoalTest, AnOwnGoalInExtraTimeSaysOnlyItsLine)
{
  struct Case {
    int code, cue;
  };
  for (const Case c : {Case{0, 495}, Case{16, 496}}) {
    start();
    Match_settings()->matchKindCode = c.code;
    Match_clock()->periodKind = 2;
    Match_clock()->periodIndex = 2;
    Match_playState()->ownGoalPlayer = player(1, 3);
    at(20000);
    goal(player(1, 3), 1, 1);
    EXPECT_EQ(AudioRecord_spokenCues(), std::vector<int>{c.cue});
  }
  Match_settings()->matchKindCode = 0;
}

TEST_F(GoalTest, TheScoreRemarkComesSevenToNineSecondsOn)
{
  struct Case {
    int s0, s1;  // after team 0's goal
    int cue;
  };
  // 2-0 by the leaders; 1-2 by the trailing side (a comeback to 2-1); 1-1.
  const Case cases[] = {{2, 0, 1061}, {1, 2, 1079}, {1, 1, 1060}};
  for (const Case &c : cases) {
    start();
    Match_playState()->phase = PHASE_CELEBRATION;
    at(30000);
    goal(player(0, 9), c.s0, c.s1);
    const uint32_t due = *AudioEvent_scoreRemarkTime();
    EXPECT_GE(due, 30420u);
    EXPECT_LE(due, 30540u);
    EXPECT_EQ((due - 30000) % 60, 0u);
    const size_t before = AudioRecord_spokenCues().size();
    // Due, but not before play is running again.
    at(due);
    Commentary_scoreRemark();
    EXPECT_EQ(AudioRecord_spokenCues().size(), before);
    Match_playState()->phase = PHASE_OPEN_PLAY;
    at(due + 100);
    Commentary_scoreRemark();
    ASSERT_EQ(AudioRecord_spokenCues().size(), before + 1) << c.cue;
    EXPECT_EQ(AudioRecord_spokenCues().back(), c.cue);
  }
}

TEST(GoalCues, TheScoreAndComebackFamilies)
{
  EXPECT_EQ(Commentary_scoreCue(1, 0), 1059);
  EXPECT_EQ(Commentary_scoreCue(1, 1), 1060);
  EXPECT_EQ(Commentary_scoreCue(2, 0), 1061);
  EXPECT_EQ(Commentary_scoreCue(5, 5), 1078);
  EXPECT_EQ(Commentary_comebackCue(2, 1), 1079);
  EXPECT_EQ(Commentary_comebackCue(3, 2), 1081);
  EXPECT_EQ(Commentary_comebackCue(4, 1), 1082);
  EXPECT_EQ(Commentary_comebackCue(5, 4), 1088);
}

} // namespace
