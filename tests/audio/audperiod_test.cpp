// Period and result commentary on the team tests' match: the end-of-half
// remark by score, added time by its length, the half-time and full-time
// families, the shoot-out score lines and the introduction.
#include "tests/audio/audio_fixture.h"

#include "pc/source/audio/audperiod.h"
#include "pc/source/match/record.h"

namespace {

using audiotest::AudioTest;

class PeriodTest : public AudioTest {
protected:
  void TearDown() override
  {
    MatchRecord_get()->score[0] = MatchRecord_get()->score[1] = 0;
    Match_clock()->periodIndex = 0;
    AudioTest::TearDown();
  }
};

TEST_F(PeriodTest, TheEndOfHalfRemarkByScore)
{
  struct Case {
    int s0, s1, cue;  // 0: nothing said
  };
  const Case cases[] = {{2, 1, 585}, {1, 2, 585}, {4, 1, 587}, {3, 1, 0}, {2, 0, 0}, {0, 0, 588}, {1, 1, 586}};
  for (const Case &c : cases) {
    start();
    MatchRecord_get()->score[0] = c.s0;
    MatchRecord_get()->score[1] = c.s1;
    Match_playState()->phase = PHASE_OPEN_PLAY;
    Ball_record()->position = Point3{0, 0, 0};
    Match_clock()->periodIndex = 0;
    Match_clock()->periodLength = 300;
    Match_clock()->periodSeconds = 270;  // scaled 2,430
    at(50000);
    Commentary_halfEndRemark();
    EXPECT_EQ(AudioRecord_spokenCues(), c.cue ? std::vector<int>{c.cue} : std::vector<int>{}) << c.s0 << "-" << c.s1;
  }
}

TEST(PeriodCues, TheFamiliesByScoreAndTime)
{
  EXPECT_EQ(Commentary_halfTimeCue(0, 0), 625);
  EXPECT_EQ(Commentary_halfTimeCue(1, 0), 626);
  EXPECT_EQ(Commentary_halfTimeCue(2, 0), 628);
  EXPECT_EQ(Commentary_halfTimeCue(5, 5), 645);
  EXPECT_EQ(Commentary_fullTimeCue(0, 0), 504);
  EXPECT_EQ(Commentary_fullTimeCue(1, 1), 506);
  EXPECT_EQ(Commentary_fullTimeCue(6, 6), 531);
  EXPECT_EQ(Commentary_shootoutScoreCue(1, 0), 1123);
  EXPECT_EQ(Commentary_shootoutScoreCue(4, 3), 1131);
  EXPECT_EQ(Commentary_shootoutScoreCue(5, 5), 1133);
  EXPECT_EQ(Commentary_shootoutScoreCue(3, 0), -1);
  EXPECT_EQ(Commentary_addedTimeCue(59), 0);
  EXPECT_EQ(Commentary_addedTimeCue(60), 564);
  EXPECT_EQ(Commentary_addedTimeCue(600), 565);
  EXPECT_EQ(Commentary_addedTimeCue(700), 574);
  EXPECT_EQ(Commentary_addedTimeCue(200), 567);
}

TEST_F(PeriodTest, TheIntroductionNamesBothTeams)
{
  words.cues[751].kind = 5;
  start();
  Commentary_introStage();
  Commentary_introSituation();
  const auto said = hooked("say-linked");
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(hooked("crowd-start 55").size(), 1u);
  EXPECT_EQ(hooked("sequence-step").size(), 3u);
  // A friendly (kind code 0): the stage line 751, which both team names
  // follow, then 649 and the situation line 817.
  EXPECT_EQ(said[1].rfind("say-linked 751.", 0), 0u) << said[1];
  EXPECT_NE(said[1].find(" v "), std::string::npos);
  EXPECT_EQ(said[2].rfind("say-linked 649.", 0), 0u);
  EXPECT_EQ(said[3].rfind("say-linked 817.", 0), 0u);
}

} // namespace
