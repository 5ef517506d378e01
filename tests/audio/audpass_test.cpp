// Passing and possession commentary on the team tests' match: where a goal
// kick lands, a first touch of a short pass, a centre into the box and the
// names of the players on the ball.
#include "tests/audio/audio_fixture.h"

#include "pc/source/audio/audpass.h"
#include "pc/source/match/stats.h"

namespace {

using audiotest::AudioTest;

class PassTest : public AudioTest {
protected:
  void SetUp() override
  {
    AudioTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
    BallRecord &b = *Ball_record();
    b.owner = nullptr;
    for (int16_t &m : b.path.marker)
      m = -1;
  }
  // The keeper of the team defending +z kicks from (0, z) towards dz.
  void goalKick(int32_t z, int32_t dz)
  {
    PlayerObject *k = Team_get(0)->end == 1 ? player(0, 0) : player(1, 0);
    placePlayer(k, 0, z);
    Ball_record()->position = Point3{0, 0, z};
    Ball_record()->lastKicker = k;
    Ball_record()->position.y = 200;
    k->kick.vector = PlaneVector{std::abs(dz), 0, dz, 0};
    k->kick.animId = 0;
    Commentary_setSituation(SIT_GOAL_KICK);
    at(100000);
    Commentary_onKick(k, 0);
    at(100060);
    Commentary_runKickCheck();
  }
};

TEST_F(PassTest, WhereTheGoalKickLands)
{
  const int32_t L2 = Pitch_geometry()->halfLength, from = L2 - 300;
  struct Case {
    int32_t landing;
    int cue;
  };
  // 500 beyond the halfway line, 1,000 from its own goal line, in between.
  const Case cases[] = {{-500, 846}, {L2 - 1000, 848}, {0, 849}};
  for (const Case &c : cases) {
    start();
    goalKick(from, c.landing - from);
    EXPECT_EQ(AudioRecord_spokenCues(), std::vector<int>{c.cue}) << c.landing;
  }
  // A medium one just after the goal-kick line itself says nothing.
  start();
  at(1000);
  AudioEvent_raise(845, nullptr);
  goalKick(from, -from);
  EXPECT_EQ(AudioRecord_spokenCues(), std::vector<int>{845});
}

TEST_F(PassTest, AShortPassFirstTouchedSaysNothing)
{
  PlayerObject *p = player(0, 5), *r = player(0, 9);
  const int32_t attack = Team_get(0)->end == 1 ? -1 : 1;
  placePlayer(p, 0, attack * 1500);
  placePlayer(r, 100, attack * 1600);
  p->kick.vector = PlaneVector{150, 100, attack * 100, 0};
  p->kick.animId = 0;
  at(2000);
  Commentary_onKick(p, 0);
  at(2030);
  Commentary_onFirstTouch(r);
  EXPECT_TRUE(AudioRecord_spokenCues().empty());
  // The same from further away and in the other half: "first time" (832, chance 50).
  for (int i = 0; i < 40; i++) {
    AudioEvent_clearTable();
    at(uint32_t(3000 + i * 1000));
    p->kick.vector = PlaneVector{600, 100, attack * 600, 0};
    Commentary_onKick(p, 0);
    Commentary_onFirstTouch(r);
  }
  const int heard = spoken(832);
  EXPECT_GT(heard, 8);
  EXPECT_LT(heard, 32);
}

TEST_F(PassTest, ACentreIntoTheBoxRewardsItsKicker)
{
  PlayerObject *p = player(0, 7), *r = player(0, 9);
  const int32_t L2 = Pitch_geometry()->halfLength, attack = Team_get(0)->end == 1 ? -1 : 1;
  placePlayer(p, 1500, attack * (L2 - 500));
  placePlayer(r, 0, attack * (L2 - 600));
  BallRecord &b = *Ball_record();
  b.position = Point3{1500, 0, attack * (L2 - 500)};
  b.lastKicker = p;
  p->kick.vector = PlaneVector{1500, -1500, -attack * 100, 0};
  p->kick.animId = 0;
  at(5000);
  Commentary_onKick(p, 0);
  b.position = Point3{0, 100, attack * (L2 - 600)};
  const int32_t before = Stats_rating(0, p->squadIndex)->attackTally;
  Commentary_onFirstTouch(r);
  EXPECT_EQ(Stats_rating(0, p->squadIndex)->attackTally, before + 3);
  EXPECT_EQ(AudioRecord_spokenCues(), std::vector<int>{859});  // a high ball
  EXPECT_EQ(Commentary_situation(), SIT_INTO_AREA);
}

TEST_F(PassTest, APlayerNamedIsNotNamedAgainWithinTwoSeconds)
{
  PlayerObject *p = player(0, 6);
  placePlayer(p, 0, 0);
  Match_clock()->periodSeconds = 100;
  Match_clock()->periodLength = 300;
  at(10000);
  Commentary_talkAboutPlayer(p);
  at(10060);
  Commentary_talkAboutPlayer(p);
  const int32_t attack = Team_get(0)->end == 1 ? -1 : 1;
  EXPECT_EQ(hooked("name").size(), 1u);
  // Into a dangerous position: not within the two seconds either, but then
  // named again, urgently, though he is the same player.
  placePlayer(p, 0, attack * (Pitch_geometry()->halfLength - 400));
  at(10080);
  Commentary_talkAboutPlayer(p);
  EXPECT_EQ(hooked("name").size(), 1u);
  at(10130);
  Commentary_talkAboutPlayer(p);
  const auto names = hooked("name");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[1].find("(urgent)"), std::string::npos);
  // A goalkeeper is never named.
  Commentary_talkAboutPlayer(player(0, 0));
  EXPECT_EQ(hooked("name").size(), 2u);
}

// A name hook that refuses while the speech is busy and notes every call.
bool speechBusy = false;
std::vector<uint32_t> nameCalls;
int busyPlayName(uint32_t name, uint32_t)
{
  nameCalls.push_back(name);
  return speechBusy ? 0 : 1;
}

TEST_F(PassTest, ARefusedNameIsAskedAgainOnceAnotherNameIsHeard)
{
  PlayerObject *p = player(0, 6), *q = player(0, 7);
  placePlayer(p, 0, 0);
  placePlayer(q, 200, 0);
  Match_clock()->periodSeconds = 100;
  Match_clock()->periodLength = 300;
  nameCalls.clear();
  Audio_installHooks(busyPlayName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const uint32_t pName = p->squadMember->speechId, qName = q->squadMember->speechId;
  // A line is playing: p's name is refused, and not asked again at once.
  speechBusy = true;
  at(10000);
  Commentary_talkAboutPlayer(p);
  at(10200);
  Commentary_talkAboutPlayer(p);
  EXPECT_EQ(nameCalls, (std::vector<uint32_t>{pName}));
  // Later q is named; when p has the ball again seconds after, his name is
  // asked for again rather than refused for good.
  speechBusy = false;
  at(10400);
  Commentary_talkAboutPlayer(q);
  at(10600);
  Commentary_talkAboutPlayer(p);
  EXPECT_EQ(nameCalls, (std::vector<uint32_t>{pName, qName, pName}));
}

} // namespace
