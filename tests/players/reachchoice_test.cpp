// The reach animation that meets a falling ball: ticks with the ball at 142
// or higher are skipped, and so is a candidate whose strike height is 25 or
// more from the ball's; the first usable candidate in order wins.
#include "pc/source/players/player_reach.h"
#include "tests/match/team_fixture.h"
#include "tests/players/anim_fixture.h"

namespace {

using teamtest::TeamTest;
constexpr int32_t ONE = 0x10000;
enum { LOW = 40, HIGH = 41 };

// A clip whose ball point is at the given height at its strike frame 6.
animbuild::ClipSpec strikeClip(int16_t height)
{
  animbuild::ClipSpec s = animtest::simpleClip(9, 0);
  s.windowStart = 6;
  s.windowEnd = 10;
  s.strike = 6;
  for (auto &k : s.keys) {
    k.ball[1] = int16_t(height * 16);
    k.ball[2] = 20 * 16;
  }
  return s;
}

class ReachChoice : public TeamTest {
protected:
  void SetUp() override
  {
    TeamTest::SetUp();
    animbuild::ClipSpec ref = animtest::simpleClip(1, 0, 0xFFFF, 0xFFFF);
    ref.whole = true;
    base = animbuild::writeBig({{"AAAAAA", animbuild::encodeClip(ref)},
                                {"stand", animbuild::encodeClip(animtest::simpleClip(1, 0))},
                                {"low", animbuild::encodeClip(strikeClip(20))},
                                {"high", animbuild::encodeClip(strikeClip(130))}});
    std::vector<animbuild::RecordSpec> recs = animtest::blankRecords();
    recs[321].clip = "stand";
    recs[321].flags = AR_CYCLE | AR_TURNING | AR_LOCO_POSITION;
    recs[LOW].clip = "low";
    recs[HIGH].clip = "high";
    records = animbuild::encodeRecords(recs, {{"AAAAAA"}, {"stand"}, {"low"}, {"high"}});
    Match_reloadAnimations(records.data(), uint32_t(records.size()), base.data(), uint32_t(base.size()), nullptr,
                           0);
  }
  void TearDown() override { Animate_shutdown(); }
  std::vector<uint8_t> base, records;
};

TEST_F(ReachChoice, SkipsHighBallsAndStrikeHeightGaps)
{
  PlayerObject *p = player(0, 5);
  placePlayer(p, 0, 250);
  Player_applyAbilities(p);
  // A ball dropping from 260 as it comes towards him.
  Ball_placeAt(Point3{0, 260 * ONE, 400 * ONE}, 0, 1);
  Ball_startFlight(&Ball_record()->path, 0, 0, -2 * ONE, 0, BALL_PATH_SLOTS);
  ReachCandidate c[2] = {};
  c[0].animId = LOW;
  c[1].animId = HIGH;
  for (ReachCandidate &k : c) k.rivalNear = k.rivalFar = 0;
  int32_t tick = 0, wait = 0, id = -1;
  Point3 ball{}, runUp{};
  const int chosen = Player_chooseReachAnimation(p, nullptr, c, 2, &tick, &ball, &wait, &runUp, &id);
  ASSERT_EQ(chosen, 1) << "the header meets the ball first";
  EXPECT_EQ(id, HIGH);
  const int32_t lowH = c[0].strikeHeight, highH = c[1].strikeHeight;
  EXPECT_GT(highH, 100);
  EXPECT_LT(lowH, 30);
  EXPECT_EQ(wait, tick - c[1].ticksToStrike);
  EXPECT_LT(ball.y, 142);
  EXPECT_LT(std::abs(ball.y - highH), 25);
  // Every earlier tick had the ball too high or out of both strike heights.
  for (int32_t t = 5; t < tick; t += 5) {
    Point3 q;
    ASSERT_TRUE(Ball_predictPosition(t, 0, &q));
    EXPECT_TRUE(q.y >= 142 || (std::abs(q.y - highH) >= 25 && std::abs(q.y - lowH) >= 25)) << t << " " << q.y;
  }
  // Without the header the volley waits for the ball to come down to it.
  const int low = Player_chooseReachAnimation(p, nullptr, c, 1, &tick, &ball, &wait, &runUp, &id);
  ASSERT_EQ(low, 0);
  EXPECT_LT(std::abs(ball.y - lowH), 25);
  EXPECT_GT(tick, 45);
}

} // namespace
