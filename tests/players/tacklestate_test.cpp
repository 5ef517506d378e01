// The tackle state on a small bank: every tackle animation is one lunge
// with an action window, so a tackle runs its run-up, lunge and contact
// frame through the real players, ball and animation clock.
#include "tests/match/behaviour_fixture.h"
#include "tests/players/anim_fixture.h"

#include "mosk/cmn/math.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/attr.h"

#include <cstring>
#include <vector>

namespace {

using behaviourtest::BehaviourTest;

struct Report {
  int code;
  int32_t words[TACKLE_REPORT_WORDS];
};
std::vector<Report> heardReports;
template <int Code> void record(int, const void *payload)
{
  Report r{Code, {}};
  std::memcpy(r.words, payload, sizeof r.words);
  heardReports.push_back(r);
}
std::vector<int> lunges;
void onLunge(int, const void *) { lunges.push_back(1); }

// The tackle clips, the dodges and the skill moves.
constexpr int32_t kTackleAnims[] = {5,   6,   33,  34,  35,  333, 334, 340, 341, 342, 343, 344, 347, 348, 349, 350, 415,
                                    416, 417, 418, 419, 420, 434, 435, 78,  79,  80,  81,  84,  85,  86,  87};
constexpr int16_t kWindowStart = 8, kWindowEnd = 14;
// The side slides play a lunge whose body sweeps sideways (+x) as it goes:
// their contact bone moves across the lunge, not along it.
constexpr int32_t kSweepAnims[] = {34, 35, 333, 334, 349, 350};

struct LungeBank {
  std::vector<uint8_t> base, records;
  LungeBank()
  {
    animbuild::ClipSpec ref = animtest::simpleClip(1, 0, 0xFFFF, 0xFFFF);
    ref.whole = true;
    animbuild::ClipSpec run = animtest::simpleClip(24, 0), lunge = animtest::simpleClip(24, 32);
    lunge.windowStart = kWindowStart;
    lunge.windowEnd = kWindowEnd;
    lunge.strike = 10;
    animbuild::ClipSpec sweep = lunge;
    for (size_t k = 0; k < sweep.keys.size(); k++)
      sweep.keys[k].channels[0] = int16_t(k * 48);
    base = animbuild::writeBig({{"AAAAAA", animbuild::encodeClip(ref)},
                                {"run", animbuild::encodeClip(run)},
                                {"lunge", animbuild::encodeClip(lunge)},
                                {"sweep", animbuild::encodeClip(sweep)}});
    std::vector<animbuild::RecordSpec> recs = animtest::blankRecords();
    recs[321].clip = "run";
    recs[321].flags = AR_CYCLE | AR_TURNING | AR_LOCO_POSITION | AR_CHAINED_LOOP;
    for (int32_t id : kTackleAnims) {
      recs[size_t(id)].clip = "lunge";
      recs[size_t(id)].nextId = 321;
      recs[size_t(id)].flags = AR_BUSY | AR_WINDOW;
    }
    for (int32_t id : kSweepAnims)
      recs[size_t(id)].clip = "sweep";
    records = animbuild::encodeRecords(recs, {{"AAAAAA"}, {"run"}, {"lunge"}, {"sweep"}});
  }
};

class TackleState : public BehaviourTest {
protected:
  LungeBank bank;
  ControlState pad{};
  void SetUp() override
  {
    BehaviourTest::SetUp();
    Match_reloadAnimations(bank.records.data(), uint32_t(bank.records.size()), bank.base.data(),
                           uint32_t(bank.base.size()), nullptr, 0);
    Tackle_resolveAnimations();
    heardReports.clear();
    lunges.clear();
    Event_subscribe(EV_TACKLE_RESULT, 28, record<EV_TACKLE_RESULT>);
    Event_subscribe(EV_TACKLE_OVER, 28, record<EV_TACKLE_OVER>);
    Event_subscribe(EV_TACKLE_LUNGE, 0, onLunge);
    setPhase(PHASE_OPEN_PLAY);
    Match_settings()->optionBits = 0;  // injuries off: the fouls do not take the holder away
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < 11; i++)
        place(player(t, i), -1800 + 300 * i, t == 0 ? -2500 : 2500);
  }
  void TearDown() override
  {
    Tackle_resolveAnimations();
    Animate_shutdown();
    BehaviourTest::TearDown();
  }
  static PlayerObject *tackler() { return player(0, 5); }
  static PlayerObject *holder() { return player(1, 5); }
  // One simulation step of the clock, the animations and the two players.
  static void step()
  {
    Match_clock()->stepTicks = 2;
    Match_clock()->matchTicks += 2;
    Animate_tick(2 << 16);
    for (PlayerObject *p : {tackler(), holder()}) {
      p->actionTimer += 2;
      Player_update(p);
    }
  }
  // The holder with the ball at the origin, looking along +z at the
  // tackler who stands d in front of him, looking back.
  void frontDuel(int32_t d)
  {
    place(holder(), 0, 0);
    placeBall(0, 0, 0, holder());
    holder()->loco.heading = 0;
    Player_setAction(holder(), ACTION_NONE, 0, 0, 0, 0);
    place(tackler(), 0, d);
    tackler()->loco.heading = 512;
    tackler()->control = &pad;
  }
  // Steps until the tackle is over (at most n steps).
  void runTackle(int n = 120)
  {
    for (int i = 0; i < n && tackler()->action == ACTION_TACKLE; i++)
      step();
  }
  static int outcome()
  {
    for (const Report &r : heardReports)
      if (r.code == EV_TACKLE_OVER)
        return r.words[6];
    return 0;
  }
};

TEST_F(TackleState, FrontSlideKnocksTheBallAwayAlongTheLunge)
{
  frontDuel(40);
  ASSERT_EQ(Tackle_try(tackler(), 1), 1);
  ASSERT_EQ(tackler()->action, ACTION_TACKLE);
  EXPECT_EQ(tackler()->actionScratch, 5);
  EXPECT_EQ(Tackle_isSlideEarly(tackler()), 1);
  const Point3 from = Ball_record()->position;
  runTackle();
  ASSERT_EQ(heardReports.size(), 2u);
  EXPECT_EQ(heardReports[0].code, EV_TACKLE_RESULT);
  EXPECT_EQ(heardReports[1].code, EV_TACKLE_OVER);
  for (const Report &r : heardReports) {
    EXPECT_EQ(r.words[3], TACKLE_REPORT_SLIDE_EARLY);
    EXPECT_EQ(r.words[6], TACKLE_KNOCKED_AWAY);
    for (int w : {0, 1, 2, 4, 5})
      EXPECT_EQ(r.words[w], 0);
  }
  // Knocked loose, towards where the lunge ends, a tackle-pair distance
  // from where the ball was.
  EXPECT_EQ(Ball_record()->owner, nullptr);
  int32_t lo = 0, hi = 0;
  Attr_tacklePair(tackler(), &lo, &hi);
  const Point3 &to = Ball_record()->targetPoint;
  const int32_t d = Fix_approxLength(to.x - from.x, to.z - from.z);
  EXPECT_GE(d, std::min(lo, hi) - 2);
  EXPECT_LE(d, std::max(lo, hi) + 2);
  EXPECT_LT(to.z, from.z);  // the tackler lunged along -z
  EXPECT_EQ(lunges.size(), 1u);
  // He touched it last: the loose ball was last played by him, the holder
  // before him, and the possession clock restarted for his team.
  EXPECT_EQ(Ball_record()->previousOwner, tackler());
  EXPECT_EQ(Ball_record()->ownerBeforeThat, holder());
  EXPECT_EQ(Ball_record()->lastKicker, tackler());
}

// A side slide's entry sends a won ball along its contact bone: across the
// lunge here, not towards where the lunge ends.
TEST_F(TackleState, SideSlideKnocksTheBallAwayAlongTheContactBone)
{
  frontDuel(40);
  place(tackler(), 40, 0);  // on the holder's right, facing the ball
  tackler()->loco.heading = 768;
  ASSERT_EQ(Tackle_try(tackler(), 1), 1);
  ASSERT_EQ(tackler()->actionScratch, 7);
  const Point3 from = Ball_record()->position;
  for (int i = 0; i < 120 && tackler()->action == ACTION_TACKLE && heardReports.empty(); i++)
    step();
  ASSERT_EQ(outcome(), TACKLE_KNOCKED_AWAY);
  int8_t dx = 0, dy = 0, dz = 0;
  Animate_findContactBone(Player_currentAnimId(tackler()), 0, &dx, &dy, &dz);
  ASSERT_NE(dx, 0);  // the fixture's bone sweeps sideways
  const int32_t lunge = tackler()->anim.baseAngle;
  const int32_t bone = Animate_fold(MATH_atan2(dx, dz) + lunge);
  const Point3 &to = Ball_record()->targetPoint;
  const int32_t knocked = MATH_atan2(to.x - from.x, to.z - from.z);
  EXPECT_LE(std::abs(Animate_fold(knocked - bone)), 8) << knocked << " " << bone;
  EXPECT_GE(std::abs(Animate_fold(knocked - lunge)), 100) << knocked << " " << lunge;
  int32_t lo = 0, hi = 0;
  Attr_tacklePair(tackler(), &lo, &hi);
  const int32_t d = Fix_approxLength(to.x - from.x, to.z - from.z);
  EXPECT_GE(d, std::min(lo, hi) - 2);
  EXPECT_LE(d, std::max(lo, hi) + 2);
}

TEST_F(TackleState, SlideIsJudgedOnlyInsideItsWindow)
{
  frontDuel(40);
  ASSERT_EQ(Tackle_try(tackler(), 1), 1);
  for (int i = 0; i < 120 && tackler()->action == ACTION_TACKLE && heardReports.empty(); i++) {
    step();
    if (heardReports.empty()) {
      EXPECT_EQ(Ball_record()->owner, holder()) << i;
    }
  }
  ASSERT_FALSE(heardReports.empty());
  EXPECT_GE(Animate_currentFrame(&tackler()->anim), kWindowStart);
}

TEST_F(TackleState, SidestepperDodgesAndTheTackleMisses)
{
  frontDuel(40);
  holder()->flags |= PF_CONTEXT_MARK;
  Player_setAction(holder(), ACTION_SIDESTEP, 0, 0, 0, 0);
  // A charge from behind the holder rides over a sidestepper.
  place(tackler(), 0, -40);
  tackler()->loco.heading = 0;
  ASSERT_EQ(Tackle_try(tackler(), 2), 1);
  const int32_t dodge = Player_currentAnimId(holder());
  EXPECT_TRUE(dodge == 434 || dodge == 435) << dodge;
  runTackle();
  EXPECT_EQ(outcome(), TACKLE_MISSED_SIDESTEP);
}

// A successful skill move the tackle's kind is weak against beats it: the
// tackle reports a miss and does not get the ball.
TEST_F(TackleState, SuccessfulMoveBeatsTheTackle)
{
  for (const bool success : {true, false}) {
    heardReports.clear();
    frontDuel(40);
    const uint32_t roll[1] = {success ? 0u : 99u};
    Match_scriptRandom(roll);
    holder()->kickKind = 79;
    Player_setAction(holder(), ACTION_SPECIAL_KICK, 1, 0, 0, 0);
    Match_scriptRandom({});
    ASSERT_EQ(holder()->action, ACTION_SPECIAL_KICK);
    ASSERT_EQ((Match_playState()->matchFlags & (1u << 16)) != 0, success);
    ASSERT_EQ(Tackle_try(tackler(), 0), 1);
    runTackle();
    if (success) {
      EXPECT_EQ(outcome(), TACKLE_MISSED);
      EXPECT_NE(Ball_record()->owner, tackler());
    } else {
      // The same tackle against a failed move takes the ball.
      EXPECT_EQ(outcome(), TACKLE_WON);
    }
    Player_setAction(holder(), ACTION_IDLE, 0, 0, 0, 0);
    Player_setAction(tackler(), ACTION_IDLE, 0, 0, 0, 0);
  }
}

// The drag-backs leave the holder a recovery time when they end.
TEST_F(TackleState, DragBackEndsWithItsRecoveryTime)
{
  frontDuel(400);
  holder()->kickKind = 84;
  Player_setAction(holder(), ACTION_SPECIAL_KICK, 1, 0, 0, 0);
  for (int i = 0; i < 200 && holder()->action == ACTION_SPECIAL_KICK; i++)
    step();
  EXPECT_NE(holder()->action, ACTION_SPECIAL_KICK);
  EXPECT_EQ(holder()->trickTicks, Attr_kickValue(holder()));
  EXPECT_EQ(Attr_kickValue(holder()), 90);
}

// A tackle that can win now runs up while it is out of reach: no lunge in
// the first steps, the gap closing; one still 480 or more away from his
// target once 30 units have passed gives up without a report.
TEST_F(TackleState, RunUpClosesTheGapOrGivesUpFarAway)
{
  struct Case {
    int32_t gap;
    bool reaches;  // lunges and reports an outcome
  };
  for (const Case c : {Case{160, true}, Case{700, false}}) {
    heardReports.clear();
    frontDuel(c.gap);
    ASSERT_EQ(Tackle_try(tackler(), 0), 1) << c.gap;
    step();
    EXPECT_EQ(tackler()->action, ACTION_TACKLE) << c.gap;
    EXPECT_EQ(tackler()->actionStep, 1) << c.gap;  // still running up
    EXPECT_LT(tackler()->loco.posZ, c.gap) << c.gap;
    runTackle();
    EXPECT_EQ(outcome() != 0, c.reaches) << c.gap;
    EXPECT_NE(tackler()->action, ACTION_TACKLE) << c.gap;  // over, not stuck
    Player_setAction(tackler(), ACTION_IDLE, 0, 0, 0, 0);
  }
}

} // namespace
