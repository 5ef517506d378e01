// Foul, card and substitution commentary on the team tests' match, fed
// through the engine's tackle and referee handler as the referee feeds it:
// a foul after late advantage, a sending-off that ends the match, a ball
// won straight back, and one or two substitutions of a side.
#include "tests/audio/audio_fixture.h"

#include "pc/source/audio/audfoul.h"
#include "pc/source/match/flow.h"

#include <cstdint>

namespace {

using audiotest::AudioTest;

class FoulTest : public AudioTest {
protected:
  PlayerObject *T = nullptr, *V = nullptr;
  void SetUp() override
  {
    AudioTest::SetUp();
    Match_playState()->phase = PHASE_OPEN_PLAY;
    for (int16_t &m : Ball_record()->path.marker)
      m = -1;
    T = player(0, 4);
    V = player(1, 8);
    placePlayer(T, 0, 0);
    placePlayer(V, 40, 0);
    *Referee_incident() = RefereeIncident{};
  }
  static void send(int code, const void *payload = nullptr, size_t size = 0)
  {
    AUDIOCMN_onMatchEvent(code, payload);
    (void)size;
  }
  void tackle(PlayerObject *tackler, PlayerObject *target)
  {
    PlayerObject *p[3] = {tackler, target, nullptr};
    send(EV_TACKLE, p);
  }
  void result(int r)
  {
    int32_t w[10] = {};
    w[6] = r;
    send(EV_TACKLE_OVER, w);
  }
  void decision(int kind)
  {
    send(EV_INCIDENT_JUDGED);
    int32_t w[10] = {};
    w[7] = kind;
    send(EV_CARD_SHOWN, w);
  }
  // The engine's timers up to t.
  void runTo(uint32_t t)
  {
    for (uint32_t n = Match_clock()->matchTicks; n <= t; n += 2) {
      at(n);
      AudioTimer_run();
    }
  }
};

TEST_F(FoulTest, AFoulAfterLateAdvantageIsCalledBack)
{
  for (int kind : {1, 2}) {
    start();
    at(10000);
    tackle(T, V);
    send(EV_ADVANTAGE_WAIT);
    at(10200);  // more than three seconds of advantage
    decision(kind);
    runTo(10230);
    ASSERT_FALSE(AudioRecord_spokenCues().empty()) << kind;
    EXPECT_EQ(AudioRecord_spokenCues().front(), 388) << kind;
    // The whistle 15 after the decision, the comment 30 after it.
    EXPECT_EQ(hooked("sfx ").size(), 1u);
  }
  // Without advantage the plain free kick line (V had no ball: 396).
  start();
  at(20000);
  tackle(T, V);
  decision(1);
  runTo(20030);
  ASSERT_FALSE(AudioRecord_spokenCues().empty());
  EXPECT_EQ(AudioRecord_spokenCues().front(), 396);
}

TEST_F(FoulTest, ASendingOffThatLeavesSixEndsTheMatch)
{
  struct Case {
    int kindCode, cue;
  };
  for (const Case c : {Case{13, 497}, Case{0, 498}}) {
    start();
    Match_settings()->matchKindCode = c.kindCode;
    AUDIOCMN_state()->tally[0].count[6] = 11;
    AUDIOCMN_state()->tally[0].count[3] = 4;  // the fifth sending-off leaves six
    at(30000);
    tackle(T, V);
    decision(4);
    runTo(30030);
    const std::vector<int> foul = AudioRecord_spokenCues();
    SceneAudio_playCommentary();
    std::vector<int> after(AudioRecord_spokenCues().begin() + long(foul.size()), AudioRecord_spokenCues().end());
    EXPECT_EQ(after, std::vector<int>{c.cue});
    EXPECT_EQ(hooked("crowd-event 4").size(), 1u);
  }
  Match_settings()->matchKindCode = 0;
}

TEST_F(FoulTest, ABallWonStraightBackIsSpokenAtOnce)
{
  at(40000);
  tackle(V, T);
  result(4);  // V wins it from T
  at(40100);
  tackle(T, V);
  result(4);  // T wins it back within five seconds
  EXPECT_EQ(spoken(1194), 1);
}

TEST_F(FoulTest, SubstitutionsOfOneOrBothSides)
{
  Match_clock()->periodSeconds = 100;
  Match_playState()->phase = 11;
  struct Case {
    std::vector<PlayerObject *> off;
    int cue;
  };
  const Case cases[] = {{{player(0, 9), player(0, 10)}, 1177}, {{player(0, 9), player(1, 10)}, 1176}};
  for (const Case &c : cases) {
    start();
    Match_clock()->periodSeconds = 100;
    at(50000);
    for (PlayerObject *p : c.off) {
      PlayerObject *payload[1] = {p};
      AUDIOCMN_onEvent(EV_SUBSTITUTION_START, payload);
    }
    AUDIOCMN_onEvent(EV_SUBSTITUTIONS_OVER, nullptr);
    runTo(50120);
    EXPECT_EQ(spoken(c.cue), 1) << c.cue;
    EXPECT_EQ(AUDIOCMN_state()->tally[0].count[1], 0);
  }
  // A wall built while the substitution comment is pending is not commented.
  start();
  at(60000);
  PlayerObject *payload[1] = {player(0, 9)};
  AUDIOCMN_onEvent(EV_SUBSTITUTION_START, payload);
  AUDIOCMN_onEvent(EV_WALL_PLAYER, payload);
  EXPECT_EQ(spoken(398), 0);
}

} // namespace
