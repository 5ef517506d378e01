// The chase and ball-meeting states through the real match step: a pass
// reaches its receiver, who chases, controls and plays on; a loose ball
// between two opponents gets one owner.
#include "mosk/cmn/math.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/action.h"
#include "pc/source/players/control.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "tests/match/behaviour_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using behaviourtest::BehaviourTest;

class Chase : public BehaviourTest {
protected:
  // Forward for team 0 along z.
  static int32_t fwd() { return Team_get(0)->end == 0 ? 1 : -1; }
  static int32_t f() { return fwd(); }
  // Everybody else far from the play.
  void clearPitch(std::initializer_list<const PlayerObject *> keep)
  {
    for (int t = 0; t < 2; t++)
      for (int i = 1; i < Team_get(t)->playerCount; i++) {
        PlayerObject *q = player(t, i);
        if (std::find(keep.begin(), keep.end(), q) == keep.end())
          place(q, (t ? -1 : 1) * (1800 - 60 * i), fwd() * (t ? 2400 : -2400));
      }
  }
};

// Distance of point q from the segment a..b (whole units, rounded down).
int32_t offSegment(const Point3 &a, const Point3 &b, const Point3 &q)
{
  const double dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
  double t = len2 > 0 ? ((q.x - a.x) * dx + (q.z - a.z) * dz) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - q.x, ez = a.z + t * dz - q.z;
  return int32_t(std::sqrt(ex * ex + ez * ez));
}

// A ground pass to a still, a crossing and a receding team mate: he chases
// it, controls it and plays on, taking it on its way to the point it was
// played to (never letting it run on past that point by more than 48).
TEST_F(Chase, APassReachesItsReceiverWhoChasesControlsAndPlaysOn)
{
  const struct {
    const char *name;
    int32_t vx, vz;  // the receiver's run when the pass is played, units a tick
  } cases[] = {{"still", 0, 0}, {"crossing", 4, 0}, {"receding", 0, 3}};
  for (const auto &c : cases) {
    SetUp();
    Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
    PlayerObject *a = player(0, 6), *b = player(0, 8);
    clearPitch({a, b});
    place(a, 0, fwd() * -700);
    place(b, -200, 0);
    placeBall(0, 0, fwd() * -670, a);
    a->loco.heading = a->loco.facing = MATH_atan2(-200, fwd() * 700);
    if (c.vx || c.vz) {
      const Point3 away{-200 + 60 * c.vx, 0, fwd() * 60 * c.vz};
      Player_runTo(b, away);
      b->loco.velocity = PlaneVector{c.vx << 16, fwd() * c.vz << 16, std::max(c.vx, c.vz) << 16,
                                     MATH_atan2(c.vx, fwd() * c.vz)};
      b->loco.direction = b->loco.heading = b->loco.velocity.heading;
    }
    Kick_setupKind(a, 8, 0);
    ASSERT_EQ(Team_get(0)->designatedReceiver, b) << c.name;
    Player_setAction(a, ACTION_KICK_BALL, 1, 1, 0, 0);
    ASSERT_EQ(Ball_record()->lastKicker, a) << c.name;
    const Point3 from = Ball_record()->position, lead = Ball_record()->targetPoint;
    std::vector<int> seen;
    int steps = 0;
    for (; steps < 150 && Ball_record()->owner != b; steps++) {
      Match_step(2 << 16, 2 << 16);
      if (seen.empty() || seen.back() != b->action)
        seen.push_back(b->action);
    }
    ASSERT_EQ(Ball_record()->owner, b) << c.name;
    EXPECT_EQ(seen.front(), ACTION_CHASE_BALL) << c.name;
    // The first touch handed him on to free play.
    EXPECT_EQ(b->action, ACTION_FREE_PLAY) << c.name;
    EXPECT_EQ(b->previousAction, ACTION_CONTROL_BALL) << c.name;
    const Point3 at = Ball_record()->position;
    const Point3 past{lead.x + (lead.x - from.x) * 48 / std::max(1, Fix_approxLength(lead.x - from.x, lead.z - from.z)),
                      0, lead.z + (lead.z - from.z) * 48 / std::max(1, Fix_approxLength(lead.x - from.x, lead.z - from.z))};
    EXPECT_LE(offSegment(from, past, at), 48) << c.name << " at " << at.x << "," << at.z << " lead " << lead.x << ","
                                              << lead.z;
  }
}


// A loose ball rolling between two opponents who both chase it: over 20
// seeds exactly one of them takes it, and the other does not go on to play
// it as well.
TEST_F(Chase, ALooseBallBetweenTwoOpponentsGetsOneOwner)
{
  int owners[2] = {};
  for (uint32_t seed = 0; seed < 20; seed++) {
    SetUp();
    Match_seedRandom(seed);
    Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
    PlayerObject *a = player(0, 7), *q = player(1, 7);
    clearPitch({a, q});
    place(a, -120, 300);
    place(q, 120, 300);
    placeBall(0, 0, 200);
    Ball_kickGroundPass(nullptr, Point3{0, 0, 320}, 60, 0);
    Team_get(0)->ballSidePlayer = a;
    Team_get(1)->ballSidePlayer = q;
    Player_setAction(a, ACTION_CHASE_BALL, 0, 1, 0, 0);
    Player_setAction(q, ACTION_CHASE_BALL, 0, 1, 0, 0);
    int steps = 0;
    for (; steps < 150 && !Ball_record()->owner; steps++)
      Match_step(2 << 16, 2 << 16);
    PlayerObject *owner = Ball_record()->owner;
    ASSERT_TRUE(owner == a || owner == q) << seed;
    PlayerObject *other = owner == a ? q : a;
    owners[owner == q]++;
    EXPECT_NE(other->action, ACTION_CONTROL_BALL) << seed;
    EXPECT_NE(other->action, ACTION_FREE_PLAY) << seed;
  }
  EXPECT_EQ(owners[0] + owners[1], 20);
}

// On arrival the chaser plays the ball only when it is low and close
// enough, and not a fast ball in the first 15 time units of its flight.
TEST_F(Chase, TheChaserTakesOnlyABallHeCanPlay)
{
  const struct {
    int32_t height, distance, flightTime, speed;
    bool takes;
  } cases[] = {
      {114, 30, 40, 0, true},  {115, 30, 40, 0, false}, {20, 56, 40, 0, true},
      {20, 57, 40, 0, false},  {20, 30, 15, 25, false}, {20, 30, 16, 25, true},
      {20, 30, 15, 24, true},
  };
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  PlayerObject *p = player(0, 7);
  clearPitch({p});
  Team_get(1)->ballSidePlayer = nullptr;
  for (const auto &c : cases) {
    placeBall(0, c.height, 300 + c.distance);
    BallRecord &b = *Ball_record();
    b.flightTime = c.flightTime;
    b.speed = c.speed << 16;
    place(p, 0, 300);
    p->loco.lastBallDistance = 0;
    p->reactionDelay = 0;
    Player_setAction(p, ACTION_CHASE_BALL, 0, 1, 0, 0);
    p->actionHandler(p);
    EXPECT_EQ(p->action != ACTION_CHASE_BALL, c.takes) << c.height << " " << c.distance << " " << c.flightTime;
  }
}

// The header's aim: 1840 long for a ball 57 high, 700 for one 114 high,
// never more than 142 off his heading.
TEST_F(Chase, TheHeadersAimFollowsTheBallsHeight)
{
  const struct {
    int32_t height, length;
  } cases[] = {{57, 1840}, {114, 700}, {80, 1380}, {100, 980}};
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  PlayerObject *p = player(0, 9);
  clearPitch({p});
  Team_get(1)->ballSidePlayer = nullptr;
  for (int32_t heading : {0, 300, 700}) {
    for (const auto &c : cases) {
      place(p, 400, fwd() * 1800);
      p->loco.heading = heading;
      placeBall(400, c.height, fwd() * 1800 + 20);
      Player_setAction(p, ACTION_AERIAL_BALL, 0, 1, 0, 0);
      p->actionStep = 2;
      p->kick.contactTicks = 0;
      p->actionHandler(p);
      EXPECT_EQ(Ball_record()->lastKicker, p) << c.height;
      const PlaneVector &v = p->kick.vector;
      EXPECT_NEAR(v.length, c.length, 2) << c.height << " heading " << heading;
      EXPECT_LE(std::abs(Loco_fold(v.heading - heading)), 142) << c.height << " heading " << heading;
    }
  }
}

// The volley test: a high ball in front of the attacked goal, not in his
// own half or too wide, which he reaches in time.
TEST_F(Chase, TheVolleyTestWantsAHighBallInFrontOfGoalInReach)
{
  const int32_t hl = Pitch_geometry()->halfLength, f = fwd();
  const struct {
    const char *name;
    Point3 point, player;
    int32_t t, ballHeight;
    bool reachable;
  } cases[] = {
      {"in front", {0, 0, f * (hl - 400)}, {0, 0, f * (hl - 900)}, 100, 100, true},
      {"too late", {0, 0, f * (hl - 400)}, {0, 0, f * (hl - 900)}, 71, 100, false},
      {"ball low", {0, 0, f * (hl - 400)}, {0, 0, f * (hl - 900)}, 100, 40, false},
      {"own half", {0, 0, -f * (hl - 400)}, {0, 0, -f * (hl - 900)}, 100, 100, false},
      {"too wide", {Pitch_geometry()->width / 4 + 1, 0, f * (hl - 400)}, {0, 0, f * (hl - 900)}, 100, 100, false},
      {"too deep", {0, 0, f * (hl - 900)}, {0, 0, f * (hl - 1200)}, 100, 100, false},
      {"goal side", {0, 0, f * (hl - 400)}, {0, 0, f * (hl - 200)}, 100, 100, false},
      {"across, centre side", {300, 0, f * (hl - 400)}, {200, 0, f * (hl - 600)}, 100, 100, false},
      {"across, outside", {300, 0, f * (hl - 400)}, {400, 0, f * (hl - 600)}, 100, 100, true},
  };
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  PlayerObject *p = player(0, 9);
  clearPitch({p});
  Team_get(1)->ballSidePlayer = nullptr;
  for (const auto &c : cases) {
    placeBall(c.point.x, c.ballHeight, c.point.z);
    Ball_record()->targetPoint = Point3{-2000, 0, 0};
    place(p, c.player.x, c.player.z);
    EXPECT_EQ(Action_ballReachable(p, c.point, c.t), c.reachable ? 1 : 0) << c.name;
  }
}

// A human dribbling along a line has his stick bent back into the pitch;
// a direction straight out is his own choice.
TEST_F(Chase, AHumansDribbleDirectionIsBentAtTheLines)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t hw = g.halfWidth, hl = g.halfLength;
  const struct {
    Point3 ball;
    int32_t in, out;
  } cases[] = {
      {{-hw + 50, 0, 0}, -40, 14},   {{-hw + 50, 0, 0}, -450, 498}, {{-hw + 50, 0, 0}, -256, -256},
      {{hw - 50, 0, 0}, 40, -14},    {{hw - 50, 0, 0}, 450, 526},   {{hw - 50, 0, 0}, 256, 256},
      {{500, 0, -hl + 50}, 300, 242}, {{500, 0, -hl + 50}, -300, -242}, {{500, 0, hl - 50}, 200, 270},
      {{500, 0, hl - 50}, -200, -270}, {{0, 0, 0}, -40, -40},
  };
  PlayerObject *p = player(0, 9);
  for (const auto &c : cases) {
    placeBall(c.ball.x, 0, c.ball.z);
    place(p, c.ball.x, -f() * 1000);
    EXPECT_EQ(FreePlay_bendAtLines(p, c.in & 1023), c.out & 1023) << c.ball.x << "," << c.ball.z << " " << c.in;
  }
}

// The called player's run: a meeting he can never reach ends at the end of
// the prediction and hands over to the chase; once the meeting time has
// passed he gives up the call.
TEST_F(Chase, TheCalledPlayersRunIsBounded)
{
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  TeamRecord &t = *Team_get(0);
  PlayerObject *p = player(0, 9);
  clearPitch({p});
  place(p, 0, 0);
  placeBall(-1500, 0, -2000);
  Ball_kickGroundPass(nullptr, Point3{-2000, 0, -2600}, 60, 0);
  t.calledPlayer = p;
  t.committedPlayer = p;
  t.calledKickKind = 3;
  Match_playState()->lastKickReceiver = p;
  Player_setAction(p, ACTION_RUN_FOR_PASS, 0, 1, 0, 0);
  p->actionHandler(p);
  EXPECT_EQ(p->action, ACTION_CHASE_BALL);
  EXPECT_EQ(p->actionStep, 1);
  EXPECT_LT(t.passMeetingTick - Ball_record()->flightTime, 180);

  Player_setAction(p, ACTION_RUN_FOR_PASS, 0, 1, 0, 0);
  p->actionStep = 2;
  p->reactionDelay = 0;
  t.calledPlayer = p;
  t.passMeetingTick = Ball_record()->flightTime - 1;
  p->actionHandler(p);
  EXPECT_NE(p->action, ACTION_RUN_FOR_PASS);
  EXPECT_EQ(t.calledPlayer, nullptr);
  EXPECT_EQ(t.committedPlayer, nullptr);
  EXPECT_GT(p->reactionDelay, 0);
}

// A human chaser far from a low ball who steers away with the stick tells
// the other team's chaser so (stage 6); steering at the ball he does not.
TEST_F(Chase, AHumanChaserSteeringAwayTellsTheOpponent)
{
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  PlayerObject *p = player(0, 7), *q = player(1, 7);
  clearPitch({p, q});
  place(p, 0, 0);
  place(q, 1500, 1500);
  placeBall(0, 0, 600);
  Team_get(1)->ballSidePlayer = q;
  Team_get(0)->humanCount = 1;
  ControlState c{};
  c.analogue = 1;
  c.stickMagnitude = 1 << 16;
  p->control = &c;
  for (int32_t angle : {512, 0}) {
    c.stickBaseAngle = c.stickRelAngle = int16_t(angle);
    q->intentRaised = 0;
    p->reactionDelay = 0;
    Player_setAction(p, ACTION_CHASE_BALL, 0, 1, 0, 0);
    p->actionHandler(p);
    const bool told = q->intentRaised && q->intentHold == 6 && (q->intentCode & 0x1FFFFFFF) == 2;
    EXPECT_EQ(told, angle == 512) << angle;
  }
  p->control = nullptr;
  Team_get(0)->humanCount = 0;
}
// The one-touch meet by the stick's direction against the ball's travel,
// in sixteenths of a turn centred on each direction; 381 with the stick at
// rest.
TEST_F(Chase, TheMeetAnimationFollowsTheStickAgainstTheBall)
{
  PlayerObject *p = player(0, 7);
  ControlState c{};
  c.stickMagnitude = 1 << 16;
  p->control = &c;
  placeBall(0, 0, 0);
  Ball_record()->velocity = Point3{0, 0, 3 << 16};  // travelling along +z
  const struct {
    int32_t stick;
    int32_t anim;
  } cases[] = {{0, 376},   {28, 376},   {36, 375},   {-60, 376}, {-100, 374}, {128, 373},
               {300, 379}, {512, 381},  {-470, 378}, {-490, 381}, {-300, 380}};
  for (const auto &k : cases) {
    c.stickBaseAngle = c.stickRelAngle = int16_t(k.stick & 1023);
    EXPECT_EQ(Action_meetKickAnim(p), k.anim) << k.stick;
  }
  c.stickMagnitude = 0;
  EXPECT_EQ(Action_meetKickAnim(p), 381);
  p->control = nullptr;
}

} // namespace
