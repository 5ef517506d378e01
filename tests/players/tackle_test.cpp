// Tackles through the real teams and ball: the table by kind and approach,
// the approach bands, who may start which tackle, the standing tackle's
// from-behind rule, the slide rules by area and third, the states other
// modules read, the injury roll and the foul the referee is told of.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/flow.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/players/control.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

#include "mosk/cmn/math.h"
#include "pc/source/players/animate.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using behaviourtest::BehaviourTest;

struct Heard {
  int code;
  uint8_t bytes[32];
};
std::vector<Heard> heard;
template <int Code> void record(int, const void *payload)
{
  Heard h{Code, {}};
  if (payload)
    std::memcpy(h.bytes, payload, sizeof h.bytes);
  heard.push_back(h);
}
int count(int code)
{
  int n = 0;
  for (const Heard &h : heard)
    n += h.code == code;
  return n;
}

class Tackles : public BehaviourTest {
protected:
  ControlState pad{};
  void SetUp() override
  {
    BehaviourTest::SetUp();
    heard.clear();
    Event_subscribe(EV_TACKLE, 16, record<EV_TACKLE>);
    Event_subscribe(EV_TACKLE_FOUL, 16, record<EV_TACKLE_FOUL>);
    Event_subscribe(EV_TACKLE_FROM_BEHIND, 8, record<EV_TACKLE_FROM_BEHIND>);
    Event_subscribe(EV_PLAYER_INJURED, 8, record<EV_PLAYER_INJURED>);
    Event_subscribe(EV_PLAYER_INJURED_OUT, 8, record<EV_PLAYER_INJURED_OUT>);
    setPhase(PHASE_OPEN_PLAY);
    // Everybody well away from the middle; the tests bring in whom they use.
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < 11; i++) {
        place(player(t, i), -1800 + 300 * i, 2600 * ownSign(t));
        player(t, i)->reactionDelay = 0;
      }
    Team_get(0)->deepestPlayer = Team_get(1)->deepestPlayer = nullptr;
  }
  // +1 when the team's own goal is at +z.
  static int32_t ownSign(int t) { return (Team_get(t)->end & 1) ? 1 : -1; }
  static PlayerObject *tackler() { return player(0, 5); }
  static PlayerObject *holder() { return player(1, 5); }
  // The opponent holds the ball at (x, z); the tackler stands at (px, pz).
  static void duel(int32_t x, int32_t z, int32_t px, int32_t pz)
  {
    place(holder(), x, z);
    placeBall(x, 0, z, holder());
    place(tackler(), px, pz);
  }
  // Puts the tackler into the tackle state with the entry, as a started
  // tackle holds it.
  static void inEntry(PlayerObject *p, int entry)
  {
    p->action = ACTION_TACKLE;
    p->actionScratch = entry;
  }
};

TEST_F(Tackles, EntriesByKindAndDirectionAndTheirAnimations)
{
  for (int kind = 0; kind < 4; kind++)
    for (int dir = 0; dir < 4; dir++)
      EXPECT_EQ(Tackle_findEntry(kind, dir), kind < 3 ? kind * 4 + dir : -1) << kind << " " << dir;
  const struct {
    int entry, first, end, phase;
    int32_t anim;
  } cases[] = {
      {4, 1, 0, 1, 333}, {4, 0, 0, 1, 334}, {4, 1, 1, 1, 417}, {4, 0, 1, 1, 418},
      {9, 1, 1, 1, 419}, {1, 1, 0, 1, 341}, {0, 0, 1, 1, 416}, {12, 1, 0, 1, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Tackle_entryAnim(c.entry, c.first, c.end, c.phase), c.anim) << c.entry;
  // Phase 0 is the start pair, the end flag does not count there.
  EXPECT_EQ(Tackle_entryAnim(7, 1, 1, 0), Tackle_startAnim(7, 1));
  EXPECT_EQ(Tackle_entryAnim(7, 0, 0, 0), Tackle_startAnim(7, 0));
}

TEST_F(Tackles, ApproachBandsAgainstTheTargetsHeading)
{
  // a: where the tackler stands seen from the target, against the target's
  // heading; turn: the direction to the target against the tackler's
  // heading (128 or more is side 0).
  const struct {
    int32_t a, turn;
    int direction;
  } cases[] = {
      {0, 0, TACKLE_FRONT},     {120, 0, TACKLE_FRONT},   {-120, 0, TACKLE_FRONT},
      {136, 0, TACKLE_SIDE_B},  {376, 200, TACKLE_SIDE_A}, {-300, -200, TACKLE_SIDE_B},
      {392, 0, TACKLE_BEHIND},  {512, 0, TACKLE_BEHIND},  {-400, -200, TACKLE_BEHIND},
  };
  PlayerObject *t = holder(), *p = tackler();
  for (const auto &c : cases) {
    place(t, 0, 0);
    t->loco.heading = 0;
    Point3 at;
    Fix_pointAtAngle(Point3{0, 0, 0}, 1000, c.a, &at);
    place(p, at.x, at.z);
    p->loco.heading = Animate_fold(MATH_atan2(-at.x, -at.z) - c.turn);
    EXPECT_EQ(Tackle_approachDirection(p, t), c.direction) << c.a << " " << c.turn;
  }
}

TEST_F(Tackles, ComputerOutOfReachGetsNoEntryHumanGetsOne)
{
  duel(0, 0, 289, 0);
  PlayerObject *p = tackler();
  EXPECT_EQ(Tackle_chooseEntry(p, holder(), 0), -1);
  EXPECT_EQ(Tackle_try(p, 0), 0);
  EXPECT_NE(p->action, ACTION_TACKLE);
  p->control = &pad;
  EXPECT_GE(Tackle_chooseEntry(p, holder(), 0), 0);
  p->control = nullptr;
  place(p, 288, 0);
  EXPECT_GE(Tackle_chooseEntry(p, holder(), 0), 0);
}

TEST_F(Tackles, NoTargetAndNoOwnerCountsAsFromTheFront)
{
  placeBall(0, 0, 0);
  place(tackler(), 100, 0);
  for (int kind = 0; kind < 3; kind++)
    EXPECT_EQ(Tackle_chooseEntry(tackler(), nullptr, kind), Tackle_findEntry(kind, TACKLE_FRONT));
}

TEST_F(Tackles, EitherKindWithNeitherAllowedStartsNothing)
{
  // Beyond standing range, in the middle third where a slide is never
  // chosen: no draw, no entry, no tackle.
  duel(0, 0, 200, 0);
  Match_resetDrawCount();
  EXPECT_EQ(Tackle_chooseEntry(tackler(), holder(), 3), -1);
  EXPECT_EQ(Tackle_try(tackler(), 3), 0);
  EXPECT_NE(tackler()->action, ACTION_TACKLE);
  EXPECT_EQ(Match_drawCount(), 0u);
  EXPECT_EQ(count(EV_TACKLE), 0);
}

TEST_F(Tackles, StandingTackleFromBehindNeedsFewGoalSide)
{
  const int32_t own = ownSign(0);
  // Team mates goal-side of the ball, far from the duel.
  for (int i = 1; i <= 4; i++)
    place(player(0, i), -1500 + 300 * i, 1200 * own);
  const struct {
    int32_t distance;
    int direction, line;
    int32_t possession;
    int allowed;
  } cases[] = {
      {100, TACKLE_BEHIND, 1, 500, 0}, {100, TACKLE_FRONT, 1, 500, 1}, {100, TACKLE_SIDE_A, 1, 500, 1},
      {100, TACKLE_BEHIND, 2, 500, 1}, {100, TACKLE_BEHIND, 2, 120, 0}, {161, TACKLE_FRONT, 2, 500, 0},
      {160, TACKLE_FRONT, 2, 500, 1},
  };
  for (const auto &c : cases) {
    duel(0, 0, c.distance, 0);
    tackler()->line = c.line;
    Match_playState()->possessionTicks = c.possession;
    TeamAi_countAroundBall(0);  // the team update keeps the goal-side count
    EXPECT_EQ(Tackle_closeRangeAllowed(tackler(), holder(), c.direction), c.allowed)
        << c.distance << " " << c.direction << " " << c.line << " " << c.possession;
  }
}

TEST_F(Tackles, SlideRulesByThirdWithScriptedDraws)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t own = ownSign(0);
  // In the own third but not beyond a quarter of the width, where the
  // wide-ball rule answers without a draw.
  const int32_t ownThirdZ = g.length / 6 + 8;
  ASSERT_LT(ownThirdZ, g.widthQuarter);
  const struct {
    int32_t z;
    uint32_t draw;
    int allowed;
    uint64_t draws;
  } cases[] = {
      {own * ownThirdZ, 19, 1, 1}, {own * ownThirdZ, 20, 0, 1}, {own * ownThirdZ, 51, 1, 1},
      {-own * 1500, 9, 1, 1},      {-own * 1500, 10, 0, 1},     {-own * 1500, 41, 1, 1},
      {0, 0, 0, 0},
      // Wide of the quarter in the own third: yes without a draw.
      {own * (g.widthQuarter + 40), 31, 1, 0},
  };
  for (const auto &c : cases) {
    duel(0, c.z, 100, c.z);
    const uint32_t draw[1] = {c.draw};
    Match_scriptRandom(draw);
    Match_resetDrawCount();
    EXPECT_EQ(Tackle_longRangeAllowed(tackler(), holder()), c.allowed) << c.z << " " << c.draw;
    EXPECT_EQ(Match_drawCount(), c.draws) << c.z;
    Match_scriptRandom({});
  }
  // Too close for a slide; no target at all allows one.
  duel(0, 0, 63, 0);
  EXPECT_EQ(Tackle_longRangeAllowed(tackler(), holder()), 0);
  placeBall(0, 0, 0);
  place(tackler(), 200, 0);
  EXPECT_EQ(Tackle_longRangeAllowed(tackler(), nullptr), 1);
}

TEST_F(Tackles, PickNearerTakesTheShorterRunUp)
{
  duel(0, 0, 40, 0);
  EXPECT_EQ(Tackle_pickNearer(tackler(), holder(), -1, -1), -1);
  EXPECT_EQ(Tackle_pickNearer(tackler(), holder(), 1, -1), 1);
  EXPECT_EQ(Tackle_pickNearer(tackler(), holder(), -1, 5), 5);
  // A missing first entry counts 288: a longer run-up keeps it missing.
  duel(0, 0, 1200, 0);
  EXPECT_EQ(Tackle_pickNearer(tackler(), holder(), -1, 5), -1);
}

TEST_F(Tackles, StatesOtherModulesReadFollowTheEntry)
{
  duel(0, 0, 100, 0);
  PlayerObject *p = tackler();
  const struct {
    int entry;
    int standing, charge, contact, early;
  } cases[] = {
      {0, 1, 0, 0, 0}, {3, 1, 0, 0, 0}, {4, 0, 0, 1, 0},  {5, 0, 0, 0, 1},
      {6, 0, 0, 0, 1}, {7, 0, 0, 1, 0}, {8, 0, 1, 0, 0},  {11, 0, 1, 0, 0},
  };
  for (const auto &c : cases) {
    inEntry(p, c.entry);
    EXPECT_EQ(Tackle_isStanding(p), c.standing) << c.entry;
    EXPECT_EQ(Tackle_isCharge(p), c.charge) << c.entry;
    EXPECT_EQ(Tackle_isSlideInContact(p), c.contact) << c.entry;
    EXPECT_EQ(Tackle_isSlideEarly(p), c.early) << c.entry;
  }
  // A side slide still far from its target is early; entry 5 never is in
  // contact, however near.
  place(p, 300, 0);
  inEntry(p, 4);
  EXPECT_EQ(Tackle_isSlideEarly(p), 1);
  place(p, 10, 0);
  inEntry(p, 5);
  EXPECT_EQ(Tackle_isSlideInContact(p), 0);
  // Out of the state nothing holds, whatever the sub-index says.
  p->action = ACTION_IDLE;
  EXPECT_EQ(Tackle_isStanding(p) | Tackle_isCharge(p) | Tackle_isSlideEarly(p) | Tackle_isSlideInContact(p), 0);
}

TEST_F(Tackles, TackleStartedWhileOwnTeamHasTheBallEndsAtOnce)
{
  place(player(0, 6), 0, 0);
  placeBall(0, 0, 0, player(0, 6));
  place(tackler(), 60, 0);
  tackler()->control = &pad;
  EXPECT_EQ(Tackle_try(tackler(), 0), 1);
  EXPECT_NE(tackler()->action, ACTION_TACKLE);
  EXPECT_EQ(count(EV_TACKLE), 0);
  tackler()->control = nullptr;
}

TEST_F(Tackles, TryRefusals)
{
  duel(0, 0, 60, 0);
  PlayerObject *p = tackler();
  p->reactionDelay = 5;
  EXPECT_EQ(Tackle_try(p, 0), 0);
  p->reactionDelay = 0;
  setPhase(PHASE_THROW_IN);
  EXPECT_EQ(Tackle_try(p, 0), 0);
  setPhase(PHASE_OPEN_PLAY);
  EXPECT_EQ(Tackle_try(holder(), 0), 0);  // the ball owner
  p->playerData->entryFlags |= PD_INJURED;
  EXPECT_EQ(Tackle_try(p, 2), 0);
  p->playerData->entryFlags &= ~PD_INJURED;
  EXPECT_NE(p->action, ACTION_TACKLE);
  // A card being shown refuses it, even in open play; the same tackle
  // starts once the booking is over.
  Referee_state()->stepNumber = STEP_BOOKING;
  EXPECT_EQ(Tackle_try(p, 0), 0);
  EXPECT_NE(p->action, ACTION_TACKLE);
  Referee_state()->stepNumber = 0;
  EXPECT_EQ(Tackle_try(p, 0), 1);
  EXPECT_EQ(p->action, ACTION_TACKLE);
}

// The roll over half lengths with match option bit 0 (full chance) on and
// off: a draw above the chance is 3, else 4; a standing tackle rolls
// nothing.
TEST_F(Tackles, InjuryRollByHalfLengthAndFullChance)
{
  const struct {
    int32_t half;
    bool full;
    int entry;
    uint32_t draw;
    int result;
  } cases[] = {
      {45, true, 8, 0, 4},  {45, true, 8, 1, 4},  {45, true, 8, 2, 3},  {45, false, 8, 0, 4},
      {45, false, 8, 1, 3}, {45, true, 4, 0, 4},  {45, true, 4, 1, 3},  {45, false, 6, 0, 4},
      {5, true, 8, 13, 4},  {5, true, 8, 14, 3},  {5, false, 8, 6, 4},  {5, false, 8, 7, 3},
      {5, true, 4, 3, 4},   {5, true, 4, 4, 3},   {5, true, 4, 103, 4},
  };
  MatchSettings &s = *Match_settings();
  for (const bool injuriesOn : {true, false}) {
    for (const auto &c : cases) {
      heard.clear();
      duel(0, 0, 60, 0);
      PlayerObject *t = holder();
      t->playerData->entryFlags &= ~PD_INJURED;
      t->flags &= ~PF_DOWN;
      s.halfLength = c.half;
      s.optionBits = (c.full ? 1u : 0u) | (injuriesOn ? 4u : 0u);
      inEntry(tackler(), c.entry);
      const uint32_t draw[1] = {c.draw};
      Match_scriptRandom(draw);
      EXPECT_EQ(Tackle_injuryRoll(tackler(), t), c.result) << c.half << " " << c.full << " " << c.draw;
      Match_scriptRandom({});
      EXPECT_EQ(count(EV_PLAYER_INJURED), injuriesOn ? 1 : 0);
      EXPECT_EQ(count(EV_PLAYER_INJURED_OUT), injuriesOn && c.result == 4 ? 1 : 0);
      Ball_releaseOwner(t);
      Player_setAction(t, ACTION_IDLE, 0, 1, 0, 0);
    }
  }
  inEntry(tackler(), 0);
  Match_resetDrawCount();
  EXPECT_EQ(Tackle_injuryRoll(tackler(), holder()), 1);
  EXPECT_EQ(Match_drawCount(), 0u);
}

// Every judged contact is a foul: event 91 with the target and severity,
// the incident of the tackle's class and decision 7 for the fouled team;
// with injuries off the foul stands and nobody is hurt.
TEST_F(Tackles, FoulTellsTheRefereeTheClassAndTheFouledTeam)
{
  MatchSettings &s = *Match_settings();
  s.halfLength = 45;
  s.optionBits = 1;  // full chance, injuries off
  const struct {
    int entry, contact;
    uint32_t draw;
    int cls, severity;
    bool behind;
  } cases[] = {
      {0, 1, 50, 0, 1, false}, {2, 0, 50, 1, 0, true}, {4, 2, 50, 3, 2, false},
      {6, 2, 50, 4, 2, true},  {8, 2, 50, 5, 2, false}, {10, 2, 0, 6, 3, true},
  };
  Match_traceOn(true);
  for (const auto &c : cases) {
    heard.clear();
    Match_clearTrace();
    duel(0, 0, 60, 0);
    inEntry(tackler(), c.entry);
    *Referee_incident() = RefereeIncident{};
    Referee_state()->decisionFlags = 0;
    const uint32_t draw[1] = {c.draw};
    Match_scriptRandom(draw);
    Tackle_foul(tackler(), holder(), c.contact);
    Match_scriptRandom({});
    ASSERT_EQ(count(EV_TACKLE_FOUL), 1) << c.entry;
    for (const Heard &h : heard)
      if (h.code == EV_TACKLE_FOUL) {
        const void *words[2];
        std::memcpy(words, h.bytes, sizeof words);
        EXPECT_EQ(words[0], holder());
        EXPECT_EQ(intptr_t(words[1]), c.severity) << c.entry;
      }
    EXPECT_EQ(count(EV_TACKLE_FROM_BEHIND), c.behind ? 1 : 0) << c.entry;
    EXPECT_EQ(count(EV_PLAYER_INJURED) + count(EV_PLAYER_INJURED_OUT), 0);
    const RefereeIncident &n = *Referee_incident();
    EXPECT_EQ(n.kind, c.cls) << c.entry;
    EXPECT_EQ(n.offender, tackler());
    // The incident names the fouled player; the referee's judgement of it
    // (a draw against his strictness) is the flow tests' concern.
    EXPECT_EQ(n.victim, holder()) << c.entry;
  }
  Match_traceOn(false);
}

TEST_F(Tackles, ChargeAtTheNearestOpponent)
{
  placeBall(0, 0, 900);
  place(tackler(), 0, 0);
  place(holder(), 50, 60);
  place(player(1, 6), -200, 0);
  EXPECT_EQ(Tackle_target(tackler(), 2), holder());
  // Other kinds go for the ball owner, and only when he is an opponent.
  EXPECT_EQ(Tackle_target(tackler(), 0), nullptr);
  placeBall(0, 0, 900, player(1, 6));
  EXPECT_EQ(Tackle_target(tackler(), 1), player(1, 6));
}

} // namespace
