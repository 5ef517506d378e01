// The computer ball holder's decision through the real team records, ball
// and kick controller, with scripted draws and their counts: the shooting
// chance against the goalkeeper's distance, the clearance of a blocked pass,
// the ball in the own area, the pressure at AI level 0, and dribble steps
// turned at the touchlines and the attacked goal line.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/pitch.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/onball.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/shotaim.h"
#include "pc/source/players/tackle.h"

#include <vector>

namespace {

using behaviourtest::BehaviourTest;

constexpr int32_t ONE = 0x10000;

// Team 0 attacks +z, team 1 -z. Everybody starts off the pitch, team 0
// beside its own half and team 1 beside team 0's half, where they rate as
// no receivers, block nothing and stand farther from either goal centre
// than any holder below.
class OnBall : public BehaviourTest {
protected:
  const PitchGeometry &g = *Pitch_geometry();
  void SetUp() override
  {
    BehaviourTest::SetUp();
    ASSERT_EQ(Team_get(0)->end, 0);
    for (int t = 0; t < 2; t++) {
      for (int i = 0; i < 11; i++)
        put(player(t, i), g.halfWidth + 400, (t == 0 ? -1 : 1) * 300 * i);
      TeamRecord &tr = *Team_get(t);
      tr.humanCount = 0;
      tr.skillLevel = 1;
      tr.tacticalLevel = 2;
      tr.teamFlags = 0;
      tr.committedPlayer = tr.calledPlayer = tr.designatedReceiver = nullptr;
      tr.chaser = nullptr;
      tr.lastReleasingKeeper = nullptr;
      tr.deepestPlayer = tr.mostAdvancedPlayer = nullptr;
      tr.goalSideCount = 5;
      tr.attackCount = 0;
    }
    setPhase(PHASE_OPEN_PLAY);
    Match_playState()->possessionTicks = 0;
    Ai_setDribbleCount(0);
  }
  static void put(PlayerObject *p, int32_t x, int32_t z)
  {
    place(p, x, z);
    p->loco.velocity = PlaneVector{};
    p->loco.lastBallDistance = 0;
    PlayerPair_reset();
  }
  // The holder in free play facing along heading, the ball at his feet.
  static void holder(PlayerObject *p, int32_t x, int32_t z, int32_t heading, int32_t ballHeight = 0)
  {
    put(p, x, z);
    p->loco.heading = p->loco.direction = heading;
    placeBall(x, ballHeight, z, p);
    Player_setAction(p, ACTION_FREE_PLAY, 0, 1, 0, 0);
    p->loco.lastBallDistance = 0;
  }
  // Every draw answers 1 from here on; the count starts at 0.
  static void drawOnes()
  {
    static const std::vector<uint32_t> ones(256, 1);
    Match_scriptRandom(ones);
    Match_resetDrawCount();
  }
};

// With a shooting chance the holder dribbles at the goal while the
// goalkeeper stays beyond 224 of the ball (448 while he comes out) and
// weighs the shot at that distance or nearer: with his candidate 1000 from
// the goal centre one more draw (mod 16) decides, and leaving free play
// draws the plan value.
TEST_F(OnBall, TheShootingChanceDribblesUntilTheGoalkeeperIsNear)
{
  const struct {
    int32_t keeper;
    bool out;
    bool shoots;
  } cases[] = {{225, false, false}, {224, false, true}, {449, true, false}, {448, true, true}};
  PlayerObject *p = player(0, 9);
  PlayerObject *keeper = player(1, 0);
  const int32_t z = g.halfLength - 1000;
  for (const auto &c : cases) {
    SetUp();
    holder(p, 0, z, 0);
    put(keeper, 0, z + c.keeper);
    Team_get(1)->lastReleasingKeeper = keeper;
    if (c.out)
      Team_get(1)->teamFlags |= TF_KEEPER_OUT;
    // The shot candidates alone, with the same draws.
    drawOnes();
    ShotCandidate shots[5];
    Ai_aimPoint(p, shots);
    const uint64_t aim = Match_drawCount();
    drawOnes();
    const int acted = Ai_onBallDecision(p);
    EXPECT_EQ(acted, c.shoots ? 1 : 0) << c.keeper;
    EXPECT_EQ(Team_get(0)->shooter, p) << c.keeper;
    // Candidates, the hold flag and the depth line; then the shot's draw
    // and the plan's.
    EXPECT_EQ(Match_drawCount(), aim + 2 + (c.shoots ? 2 : 0)) << c.keeper;
    if (c.shoots) {
      EXPECT_EQ(p->action, ACTION_KICK_BALL);
      EXPECT_EQ(p->kick.kind, 3);
    } else {
      EXPECT_EQ(p->action, ACTION_FREE_PLAY);
      const PlaneVector step = Ai_dribbleStep(p);
      EXPECT_EQ(step.heading, 0) << "straight at the goal centre";
      EXPECT_GT(step.dz, 0);
    }
  }
}

// A pass that cannot be played (no receiver rates) is cleared: with the
// ball at 114 or higher 2880 straight forward at power 342; just below, the
// unpressed holder dribbles on instead.
TEST_F(OnBall, ABlockedPassWithTheBallHighIsCleared)
{
  PlayerObject *p = player(0, 6);
  PlayerObject *opp = player(1, 6);
  for (int32_t height : {113, 114}) {
    SetUp();
    holder(p, 0, -600, 0, height);
    put(opp, 0, 1500);
    Team_get(1)->chaser = opp;
    drawOnes();
    const int acted = Ai_onBallDecision(p);
    EXPECT_EQ(acted, height >= 114 ? 1 : 0) << height;
    if (height >= 114) {
      EXPECT_EQ(p->action, ACTION_KICK_BALL);
      EXPECT_EQ(p->kick.vector.length, 2880);
      EXPECT_EQ(p->kick.vector.dx, 0);
      EXPECT_EQ(p->kick.vector.dz, 2880);
      EXPECT_EQ(p->kick.launchA, 342);
      EXPECT_EQ(p->kick.kind, 1);
    } else {
      EXPECT_EQ(p->action, ACTION_FREE_PLAY);
      EXPECT_EQ(Ai_dribbleStep(p).heading, 0);
    }
  }
}

// With the ball in his own penalty area the holder makes no hold draw and
// feels pressure from half as far again: an opponent 400 ahead makes him
// pass (a kick, the depth draw and the plan's); just outside the area the
// same opponent is no pressure and he dribbles round him (hold, depth and
// the two skill-move draws).
TEST_F(OnBall, InTheOwnAreaThePressureGrowsByHalfAndHePasses)
{
  PlayerObject *p = player(0, 3);
  PlayerObject *opp = player(1, 9);
  const struct {
    int32_t z;
    int acted;
    uint64_t draws;
  } cases[] = {{-(g.halfLength - 500), 1, 2}, {-(g.halfLength - 1000), 0, 4}};
  for (const auto &c : cases) {
    SetUp();
    holder(p, 0, c.z, 0);
    put(opp, 0, c.z + 400);
    Team_get(1)->chaser = opp;
    drawOnes();
    EXPECT_EQ(Ai_onBallDecision(p), c.acted) << c.z;
    EXPECT_EQ(Match_drawCount(), c.draws) << c.z;
    EXPECT_EQ(p->action, c.acted ? ACTION_KICK_BALL : ACTION_FREE_PLAY) << c.z;
  }
}

// At AI level 0 the pressure distance loses a quarter: an opponent 250
// ahead (within 288, beyond 216) presses a level-1 holder, who dribbles
// round him as the last resort (the counter rises), but not a level-0
// holder, whose unpressed dribble leaves the counter as it was.
TEST_F(OnBall, AtLevel0ThePressureDistanceIsAQuarterShorter)
{
  PlayerObject *p = player(0, 6);
  PlayerObject *opp = player(1, 6);
  for (int level : {1, 0}) {
    SetUp();
    Team_get(0)->skillLevel = level;
    holder(p, 0, -300, 0);
    p->trickTicks = 90;  // recovering from a skill move: none now
    put(opp, 0, -50);
    Team_get(1)->chaser = opp;
    drawOnes();
    EXPECT_EQ(Ai_onBallDecision(p), 0) << level;
    EXPECT_EQ(Ai_dribbleCount(), level == 1 ? 1 : 0) << level;
  }
}

// A dribble step that would end within 288 of the attacked goal line is
// turned along it (-x at the +z end, +x at the -z end); one that would end
// within 288 of a touchline, heading out, is turned straight forward.
TEST_F(OnBall, DribbleStepsTurnAtTheLines)
{
  // Near the goal line: an opponent close in front blocks every candidate
  // and nobody is near the ball, so the holder steps straight forward.
  const struct {
    int team;
    int32_t dx, dz, heading;
  } goalLine[] = {{0, -24, 0, -256}, {1, 24, 0, 256}};
  for (const auto &c : goalLine) {
    SetUp();
    const int32_t s = c.team == 0 ? 1 : -1;
    PlayerObject *p = player(c.team, 9);
    holder(p, 900, s * (g.halfLength - 290), c.team == 0 ? 0 : 512);
    put(player(1 - c.team, 5), 843, s * (g.halfLength - 272));
    drawOnes();
    EXPECT_EQ(Ai_onBallDecision(p), 0) << c.team;
    const PlaneVector step = Ai_dribbleStep(p);
    EXPECT_EQ(step.dx, c.dx) << c.team;
    EXPECT_EQ(step.dz, c.dz) << c.team;
    EXPECT_EQ(step.heading, c.heading) << c.team;
  }
  // Near a touchline: he turns to the team mate he set aside, who stands
  // beyond it.
  for (int32_t side : {1, -1}) {
    SetUp();
    PlayerObject *p = player(0, 6);
    PlayerObject *mate = player(0, 7);
    holder(p, side * (g.halfWidth - 300), -600, 0);
    put(mate, side * (g.halfWidth + 400), -600);
    Team_get(0)->committedPlayer = mate;
    drawOnes();
    EXPECT_EQ(Ai_onBallDecision(p), 0) << side;
    const PlaneVector step = Ai_dribbleStep(p);
    EXPECT_EQ(step.dx, 0) << side;
    EXPECT_EQ(step.dz, 24) << side;
    EXPECT_EQ(step.heading, 0) << side;
  }
}


// The called player shoots at once; outside the attacking third his shot is
// aimed when he is in his attacking half, and in his own half he has none
// and the decision goes on (here an unpressed dribble).
TEST_F(OnBall, TheCalledPlayerShootsFromHisAttackingHalfOnly)
{
  const struct {
    int32_t z;
    bool shoots;
  } cases[] = {{g.halfLength - 1000, true}, {200, true}, {-200, false}};
  PlayerObject *p = player(0, 9);
  for (const auto &c : cases) {
    SetUp();
    holder(p, 0, c.z, 0);
    Team_get(0)->calledPlayer = p;
    drawOnes();
    EXPECT_EQ(Ai_onBallDecision(p), c.shoots ? 1 : 0) << c.z;
    EXPECT_EQ(p->action, c.shoots ? ACTION_KICK_BALL : ACTION_FREE_PLAY) << c.z;
    if (c.shoots) {
      EXPECT_EQ(p->kick.kind, 3) << c.z;
    }
  }
}

// The dribble heading round the opponents' player nearest the ball: turned
// by the arcsine of 128 over half his distance, 228 inside 160, at least
// 85; one behind or beside him turns the aim a further 85 away.
TEST_F(OnBall, TheDribbleDirectionTurnsRoundTheNearestOpponent)
{
  PlayerObject *p = player(0, 6);
  PlayerObject *opp = player(1, 6);
  const struct {
    int32_t dx, dz, heading;
  } cases[] = {{0, 100, -228}, {0, 159, -228}, {0, 1000, -85}, {0, -300, 85}, {-400, 0, 85}, {400, 0, -85}};
  for (const auto &c : cases) {
    put(p, 0, -600);
    put(opp, c.dx, -600 + c.dz);
    Team_get(1)->chaser = opp;
    EXPECT_EQ(Ai_dribbleDirection(p), c.heading) << c.dx << " " << c.dz;
  }
  // On the same spot: a heading, no division by the distance.
  put(opp, 0, -600);
  const int32_t h = Ai_dribbleDirection(p);
  EXPECT_TRUE(h >= -512 && h <= 512) << h;
  Team_get(1)->chaser = nullptr;
  EXPECT_EQ(Ai_dribbleDirection(p), 0) << "nobody: straight at the goal centre";
}


// A ball into the box from wide in the attacking third: a receiver in the
// area rated above sB gets a lob at his target; rated lower (here with an
// opponent near his lane, at AI level 0, where sB is 95) the ball goes to a random point 144 or 656
// inside the goal line, 0..863 wide on the positive side, moved to 1056
// from the holder towards the middle when it lies nearer him.
TEST_F(OnBall, ABallIntoTheBoxGoesToTheReceiverOrARandomPoint)
{
  const struct {
    int level;
    uint32_t draw;  // every draw: 53 mod 54 puts the depth line 992 out
    bool lob;
    int32_t x, inside;
  } cases[] = {{1, 539, true, 0, 0}, {1, 863, true, 0, 0}, {0, 215, false, 215, 144}, {0, 539, false, 539, 656},
               {0, 863, false, 544, 656}};
  PlayerObject *p = player(0, 9);
  PlayerObject *r = player(0, 10);
  for (const auto &c : cases) {
    SetUp();
    Team_get(0)->skillLevel = c.level;
    const int32_t px = 1600, pz = g.halfLength - 600;
    ASSERT_GT(px, (1056 + g.halfWidth) / 2);
    holder(p, px, pz, 0);
    put(r, 0, g.halfLength - 900);
    if (!c.lob)
      put(player(1, 5), 150, g.halfLength - 600);  // near the receiver's lane
    put(player(1, 6), px, pz + 100);            // close in front of the holder
    const std::vector<uint32_t> script(256, c.draw);
    Match_scriptRandom(script);
    ReceiverRating ratings[11];
    ReceiverBest best[3];
    int32_t idx[2];
    Ai_rateReceivers(p, ratings, best, idx, -1, 0);
    ASSERT_EQ(best[0].bestIndex, 10);
    ASSERT_GT(ratings[10].rating, c.lob ? 75 : 0) << c.draw;
    if (!c.lob) {
      ASSERT_LE(ratings[10].rating, 95) << c.draw;
    }
    ASSERT_TRUE(Pitch_inPenaltyArea(Point3{ratings[10].x, 0, ratings[10].z}));
    Match_scriptRandom(script);
    EXPECT_EQ(Ai_onBallDecision(p), 1) << c.draw;
    EXPECT_EQ(p->action, ACTION_KICK_BALL);
    const PlaneVector &v = p->kick.vector;
    if (c.lob) {
      // His risk value is the power, at least 228 when not 0; 0 plays it
      // along the ground.
      const int32_t risk = ratings[10].risk;
      const int32_t power = risk > 0 && risk < 228 ? 228 : risk;
      EXPECT_EQ(v.dx, ratings[10].x - px);
      EXPECT_EQ(v.dz, ratings[10].z - pz);
      EXPECT_EQ(p->kick.launchA, power);
      EXPECT_EQ(p->kick.kind, power ? 1 : 2);
    } else {
      EXPECT_EQ(v.dx, c.x - px) << c.draw;
      EXPECT_EQ(v.dz, g.halfLength - c.inside - pz) << c.draw;
      EXPECT_EQ(p->kick.launchA, Fix_approxLength(v.dx, v.dz) / 16 + 142) << c.draw;
      EXPECT_EQ(p->kick.kind, 1) << "a lofted ball";
    }
  }
}


// A skill move against a sliding opponent: knock-on 79 is played at once, a
// 384-unit kick along the travel direction in the kick state; any other
// move (here 80) enters the special-kick state. Every draw 0 leaves the
// last rule that fits, 79; every draw 1 the first, 80.
TEST_F(OnBall, KnockOn79IsAKickOtherMovesEnterTheSpecialKick)
{
  int slide = -1;
  for (int e = 0; e < TACKLE_ENTRIES && slide < 0; e++)
    if (TackleTable[e].kind == 1 && (TackleTable[e].direction == TACKLE_FRONT || TackleTable[e].direction == TACKLE_BEHIND))
      slide = e;
  ASSERT_GE(slide, 0);
  PlayerObject *p = player(0, 6);
  PlayerObject *opp = player(1, 6);
  for (uint32_t v : {0u, 1u}) {
    SetUp();
    Team_get(0)->skillLevel = 2;
    holder(p, 0, -300, 0);
    put(opp, 0, -100);
    opp->action = ACTION_TACKLE;
    opp->actionScratch = slide;
    ASSERT_TRUE(Tackle_isSlideEarly(opp));
    Team_get(1)->chaser = opp;
    const std::vector<uint32_t> script(256, v);
    Match_scriptRandom(script);
    EXPECT_EQ(Ai_onBallDecision(p), 1) << v;
    EXPECT_EQ(Ai_dribbleCount(), 0) << "the plan is reset on leaving free play";
    if (v == 0) {
      EXPECT_EQ(p->action, ACTION_KICK_BALL);
      EXPECT_EQ(p->kick.vector.dx, 0);
      EXPECT_EQ(p->kick.vector.dz, 384);
      EXPECT_EQ(p->kick.launchA, 64);
      EXPECT_EQ(p->kick.kind, 12);
      EXPECT_EQ(Ball_record()->dribbler, p);
    } else {
      EXPECT_EQ(p->action, ACTION_SPECIAL_KICK);
      EXPECT_EQ(p->kickKind, 80);
    }
  }
}


// Round an opponent near a touchline the dribble step is bent to run along
// it, keeping its way up the pitch, and the same on either side: the
// mirrored situation gives the mirrored step.
TEST_F(OnBall, TheStepRoundAnOpponentIsBentAlongEitherTouchline)
{
  PlayerObject *p = player(0, 6);
  PlayerObject *opp = player(1, 6);
  const struct {
    int32_t bearing, heading;
  } cases[] = {{-350, 0}, {-300, 0}};
  for (const auto &c : cases) {
    int32_t got[2];
    for (int side = 0; side < 2; side++) {
      const int32_t s = side == 0 ? 1 : -1;
      SetUp();
      holder(p, s * (g.halfWidth - 100), 0, 0);
      p->trickTicks = 90;  // no skill move
      Point3 at;
      Fix_pointAtAngle(Point3{p->loco.posX, 0, 0}, 400, s * c.bearing, &at);
      put(opp, at.x, at.z);
      PlaneVector step{};
      Ai_chooseSpecialKick(p, opp, 400, s * c.bearing, 0, &step);
      got[side] = step.heading;
    }
    EXPECT_EQ(got[0], c.heading) << c.bearing;
    EXPECT_EQ(got[1], -got[0]) << c.bearing << ": the mirror image";
  }
}


// At AI level 0 every pass threshold is 20 higher: a forward receiver rated
// between 88 and 107 gets the pass at level 1 and not at level 0, where the
// unpressed holder dribbles on.
TEST_F(OnBall, AtLevel0ThePassThresholdsAre20Higher)
{
  PlayerObject *p = player(0, 6);
  PlayerObject *r = player(0, 10);
  for (int32_t rz : {400, 700}) {
    for (int level : {1, 0}) {
      SetUp();
      Team_get(0)->skillLevel = level;
      holder(p, 0, -600, 0);
      put(r, 300, -600 + rz);
      put(player(1, 5), 600, -400 + rz);  // near his lane
      drawOnes();
      ReceiverRating ratings[11];
      ReceiverBest best[3];
      int32_t idx[2];
      Ai_rateReceivers(p, ratings, best, idx, -1, 0);
      ASSERT_EQ(best[0].bestIndex, 10);
      ASSERT_GE(ratings[10].rating, 88) << rz;
      ASSERT_LT(ratings[10].rating, 108) << rz;
      drawOnes();
      EXPECT_EQ(Ai_onBallDecision(p), level == 1 ? 1 : 0) << rz << " " << level;
      EXPECT_EQ(Team_get(0)->designatedReceiver, level == 1 ? r : nullptr) << rz << " " << level;
    }
  }
}

} // namespace
