// The computer ball holder's decision in free play: shoot, pass, play the
// ball into the box, dribble, shield or try a skill move, judged by
// pressure, position, the team's tactics and its AI level. Every random
// choice draws from the match generator in a fixed order, so the number and
// order of the draws are lock-step state; tests pin them with scripted
// values.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/onball.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/shotaim.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Pass thresholds (20 higher at AI level 0), shot thresholds by mentality.
constexpr int32_t kPassA = 88, kPassB = 75, kPassC = 60, kLevel0Bonus = 20;
// Lowered by 8 for each AI level below 2: mentality 2 at level 0 gives 145 - 16 = 129, and the
// stricter threshold is 189.
constexpr int32_t kShotBase[5] = {120, 130, 145, 155, 160};
constexpr int32_t kShotSecond = 60;
// By the octant of the nearest opponent around the travel direction.
constexpr int32_t kPressure[8] = {288, 240, 192, 192, 192, 192, 192, 240};
// Distances indexed like kPressure, but smallest for an opponent directly behind the travel
// direction.
constexpr int32_t kTackleThreat[8] = {192, 192, 144, 104, 96, 104, 144, 192};
// At level 2 the test passes for every draw, but the draw is still taken.
constexpr int32_t kSkillChance[3] = {16, 24, 32};  // out of 32, by AI level
constexpr int32_t kKeeperLimit = 224, kKeeperLimitOut = 448;
constexpr int32_t kCentringDepth = 240;
constexpr int32_t kStep = 24, kStepMax = 48, kBoxStep = 6;
constexpr int32_t kCloseA = 336, kCloseB = 432;
constexpr int32_t kBoostMargin = 192;
constexpr int32_t kFacing = 114;
constexpr int32_t kHighBall = 114, kLowBall = 57;
constexpr int32_t kClearance = 2880, kClearancePower = 342;
constexpr int32_t kNobody = 2400;
constexpr int32_t kPostX = 228;
constexpr int32_t kBoxHalfWidth = 1056, kBoxDepth = 864;
constexpr int32_t kInsideTouch = 192;
constexpr int32_t kEdge = 288;
constexpr int32_t kForget = 576;
constexpr int32_t kGiveAndGoTime = 30, kGiveAndGoForget = 180;
constexpr int32_t kKnockOnKind = 79;

// The shared on-ball plan block of the computer ball holder.
struct OnBallPlan {
  // Whose step is stored below; other players get a freshly computed direction.
  PlayerObject *decider;
  int32_t value;         // 0..3, drawn at every reset
  int32_t dribbleCount;  // dribble decisions of the current holder
  int32_t timer;         // counted down every step
  PlaneVector step;      // the last dribble step, read by free play
};
// One block for both teams, so it describes just the latest holder to dribble.
OnBallPlan plan;

const PitchGeometry &pitch() { return *Pitch_geometry(); }
const BallRecord &ball() { return *Ball_record(); }
int32_t fold(int32_t a) { return Loco_fold(a); }
int32_t headingOf(int32_t dx, int32_t dz) { return fold(MATH_atan2(dx, dz)); }
// Uses up one value per call. Many calls sit behind && or ||, so reordering such a condition
// changes how many values are drawn.
int32_t draw() { return int32_t(Match_random()); }

bool end1(const PlayerObject *p) { return p->team && p->team->end == 1; }
// z in the frame where the player's own goal lies at +z.
int32_t ownFrameZ(const PlayerObject *p, int32_t z) { return end1(p) ? z : -z; }
// Headings have 1024 units to a turn: 0 is +z, 256 is +x and 512 is -z.
int32_t forwardHeading(const PlayerObject *p) { return end1(p) ? 512 : 0; }
int32_t forwardSign(const PlayerObject *p) { return end1(p) ? -1 : 1; }
int32_t attackedGoalZ(const PlayerObject *p) { return pitch().goalLineZ[p->team ? p->team->end ^ 1 : 1]; }
int attackedEnd(const PlayerObject *p) { return p->team ? p->team->end ^ 1 : 1; }
Point3 ballPoint() { return Point3{ball().position.x, 0, ball().position.z}; }
int32_t ballDistance(const PlayerObject *q)
{
  return Fix_approxLength(ball().position.x - q->loco.posX, ball().position.z - q->loco.posZ);
}
// The player's distance to the ball has grown since the last step.
bool gettingFarther(const PlayerObject *q)
{
  return q->loco.lastBallDistance > 0 && ballDistance(q) > q->loco.lastBallDistance;
}
bool injured(const PlayerObject *q) { return q->playerData && (q->playerData->entryFlags & PD_INJURED); }
int32_t sgn(int32_t v) { return v < 0 ? -1 : 1; }

PlaneVector polar(int32_t length, int32_t heading)
{
  PlaneVector v;
  Fix_polarVector(length, fold(heading), &v);
  return v;
}

// The arcsine turn around an opponent at distance d: 228 inside 160, at
// least 85.
int32_t dodgeAngle(int32_t d)
{
  if (d < 160)
    return 228;
  return std::max(MATH_asin(128, d / 2), int32_t(85));
}

// The aim of a dribble at the attacked goal line: its centre, or with the
// go-wide bit the point 192 inside the near touchline.
Point3 goalLineAim(const PlayerObject *p)
{
  // On the centre line of the pitch sgn gives 1, so the +x side is taken.
  const bool wide = p->team && (p->team->teamFlags & TF_GO_WIDE);
  const int32_t x = wide ? sgn(p->loco.posX) * (pitch().halfWidth - kInsideTouch) : 0;
  return Point3{x, 0, attackedGoalZ(p)};
}

// --- the option's ends -------------------------------------------------

void rate(OnBallOption &d) { Ai_bestReceiver(d.p, &d); }

bool qualifies(const OnBallOption &d, int32_t i, int32_t s) { return d.ratings[i].rating >= s; }
// Team mate 0 qualifies only with a risk value of 0.
bool qualifiesOutfield(const OnBallOption &d, int32_t i, int32_t s)
{
  return qualifies(d, i, s) && (i != 0 || d.ratings[i].risk == 0);
}

// The 1 returned here travels up to Ai_onBallDecision and means that a kick was started; 0 means a
// dribble step.
int execute(OnBallOption &d)
{
  Ai_executeOnBall(d.p, &d);
  return 1;
}

// Needs a valid shot index. The target is flat; the aim height is taken from the candidate in
// Ai_executeOnBall.
int shoot(OnBallOption &d)
{
  const ShotCandidate &c = d.shots[d.shot];
  d.kind = 3;
  d.hint = 2;
  d.power = c.powerHint;
  Fix_vectorApproxAngle(Player_position(d.p), Point3{c.x, 0, c.z}, &d.target);
  return execute(d);
}

bool hasShot(const OnBallOption &d) { return d.shot >= 0; }
int32_t shotTotal(const OnBallOption &d) { return hasShot(d) ? d.shots[d.shot].total : 0; }

int finish(OnBallOption &d);
int chooseSpecial(OnBallOption &d)
{
  Ai_chooseSpecialKick(d.p, d.opp, d.oppDist, d.bearing, d.hold ? 1 : 0, &d.step);
  return finish(d);
}

// Pass to the receiver of index i.
int pass(OnBallOption &d, int32_t i)
{
  TeamRecord &t = *d.team;
  // In an all-computer team the set-aside partner overrides the chosen index if his lane value is
  // above 50.
  if (t.humanCount == 0 && t.committedPlayer) {
    for (int j = 0; j < 11 && j < t.playerCount; j++)
      if (t.players[j] == t.committedPlayer && d.ratings[j].lane > 50)
        i = j;
  }
  d.hint = 0;
  const ReceiverRating &r = d.ratings[i];
  const Point3 from = Player_position(d.p);
  // Without an opponent the pass goes ahead whatever its rating. A positive rating below sC still
  // passes in 15 of 16 draws; zero or less does not.
  if (!d.opp || (r.rating > 0 && (r.rating >= d.sC || draw() % 16 != 0))) {
    Fix_vectorApproxAngle(from, Point3{r.x, 0, r.z}, &d.target);
    d.power = r.risk;
    t.designatedReceiver = t.players[i];
  } else {
    // He keeps the ball while fewer than two opponents are counted goal side, or when it is low
    // and outside his own third.
    if (TeamAi_goalSideCount(d.other->index) < 2)
      return chooseSpecial(d);
    if (!d.ownThird && ball().position.y <= kLowBall)
      return chooseSpecial(d);
    // The ball is cleared.
    const PlayerObject *front = t.mostAdvancedPlayer;
    if (ball().position.y >= kHighBall) {
      d.target = polar(kClearance, forwardHeading(d.p));
      d.power = kClearancePower;
      d.hint = 6;
    } else if (front == d.p || !front) {
      Fix_vectorApproxAngle(from, Point3{r.x, 0, r.z}, &d.target);
      d.power = r.risk;
    } else {
      Fix_vectorApproxAngle(ballPoint(), Player_position(front), &d.target);
      // Beyond 1920 the power is a quarter of the distance: 2400 gives 600. Nearer targets get 0,
      // which selects kind 2 below.
      d.power = d.target.length > 1920 ? d.target.length / 4 : 0;
    }
    const Point3 at{from.x + d.target.dx, 0, from.z + d.target.dz};
    // The clearance has no chosen receiver, so the team mate nearest its end point is named,
    // leaving out the kicker.
    t.designatedReceiver = Team_nearestPlayer(at, &t, d.p->currentSlot, nullptr);
  }
  d.kind = d.power != 0 ? 1 : 2;
  return execute(d);
}

int passChosen(OnBallOption &d)
{
  rate(d);
  return pass(d, d.receiver);
}

// The dribble step goes to the locomotion, or a skill move is played.
int finish(OnBallOption &d)
{
  PlayerObject *p = d.p;
  TeamRecord &t = *d.team;
  // setUp cleared kickKind, so a value here was chosen during this decision.
  if (p->kickKind >= 0) {
    plan.dribbleCount++;
    if (p->kickKind == kKnockOnKind) {
      Kick_requestTowards(&p->kick, polar(384, p->loco.direction), nullptr, 64, -1, 0, 12, 12, 0);
      if (Ball_record()->owner == p)
        Ball_record()->dribbler = p;
      Player_setAction(p, ACTION_KICK_BALL, 0, 0, 0, 0);
    } else {
      Player_setAction(p, ACTION_SPECIAL_KICK, 0, 0, 0, 0);
    }
    return 1;
  }
  // The lead adjustment comes before the edge tests, which must judge the step that will really be
  // made.
  Player_leadVector(p, d.step.length, d.step.heading, &d.step);
  const PitchGeometry &g = pitch();
  const int32_t endX = p->loco.posX + d.step.dx, endZ = p->loco.posZ + d.step.dz;
  // Less than 288 from a goal line. This branch comes first, so a step into a corner is handled
  // here and not by the touchline rule.
  if (std::abs(endZ) > g.halfLength - kEdge) {
    if (hasShot(d) && shotTotal(d) >= d.t2)
      return shoot(d);
    // The draw happens only in the attacking half with no human reserved; three of four draws look
    // for a pass.
    if (!d.humanReserved && d.attHalf && draw() % 4 != 0) {
      rate(d);
      const ReceiverRating &r = d.ratings[d.receiver];
      if (r.rating > d.sC) {
        t.designatedReceiver = t.players[d.receiver];
        Fix_vectorApproxAngle(Player_position(p), Point3{r.x, 0, r.z}, &d.target);
        d.power = r.risk;
        d.kind = d.power != 0 ? 1 : 2;
        d.hint = 0;
        return execute(d);
      }
    }
    // Along the attacked goal line instead of over it.
    if (d.attHalf && d.step.dz != 0 && sgn(d.step.dz) == forwardSign(p)) {
      // The length is kept and only the direction changes, with the heading set to match: -256 is
      // -x, 256 is +x.
      const int32_t len = d.step.length;
      d.step.dz = 0;
      if (p->loco.posZ > 0) {
        d.step.dx = -len;
        d.step.heading = -256;
      } else {
        d.step.dx = len;
        d.step.heading = 256;
      }
    }
  } else if (std::abs(endX) > g.halfWidth - kEdge && d.step.dx != 0 && sgn(d.step.dx) == sgn(endX)) {
    // Straight forward instead of over the touchline.
    d.step.dx = 0;
    d.step.dz = forwardSign(p) * d.step.length;
    d.step.heading = forwardHeading(p);
  }
  t.designatedReceiver = nullptr;
  plan.dribbleCount++;
  // Stored after all corrections, so Ai_dribbleStep returns the step as it was finally bent.
  plan.step = d.step;
  plan.decider = p;
  return 0;
}

void setStep(OnBallOption &d, int32_t length, int32_t heading) { d.step = polar(length, heading); }

void boost(PlayerObject *p) { Player_boost(p, p->loco.sprintSpeed); }

// --- the decision's steps ------------------------------------------------

void setUp(OnBallOption &d, PlayerObject *p)
{
  d.p = p;
  d.team = p->team;
  d.other = d.team->otherTeam;
  TeamRecord &t = *d.team;
  const TeamRecord &o = *d.other;
  const PitchGeometry &g = pitch();
  const BallRecord &b = ball();
  // Without this a skill move from an earlier decision would be played again by finish.
  p->kickKind = -1;
  t.shooter = nullptr;
  t.designatedReceiver = nullptr;
  d.level = std::clamp(t.skillLevel, 0, 2);
  const int mentality = std::clamp(t.tacticalLevel, 0, 4);
  const int32_t bonus = d.level == 0 ? kLevel0Bonus : 0;
  d.sA = kPassA + bonus;
  d.sB = kPassB + bonus;
  d.sC = kPassC + bonus;
  d.t1 = kShotBase[mentality] - 8 * (2 - d.level);
  d.t2 = d.t1 + kShotSecond;
  const PlayerObject *keeper = o.lastReleasingKeeper;
  d.keeperDist = keeper ? ballDistance(keeper) : kNobody;
  d.keeperLimit = (o.teamFlags & TF_KEEPER_OUT) ? kKeeperLimitOut : kKeeperLimit;
  d.opp = o.chaser;
  if (d.opp) {
    // Taken from the ball, not from the player, to the opponent.
    d.bearing = headingOf(d.opp->loco.posX - b.position.x, d.opp->loco.posZ - b.position.z);
    d.oppDist = ballDistance(d.opp);
  } else {
    // With nobody chasing, the bearing points towards his own goal, so the imagined opponent is
    // behind him.
    d.bearing = end1(p) ? 0 : 512;
    d.oppDist = kNobody;
  }
  // Adding 64 centres octant 0 on the travel direction: a difference of -64 to 63 gives 0, 100
  // gives 1 and -70 gives 7.
  d.octant = ((fold(d.bearing - p->loco.direction) + 64) & 1023) / 128;
  const int32_t pz = ownFrameZ(p, p->loco.posZ);
  // Reaches 240 in front of the penalty area, so it is wider than inBox, and it uses the ball's
  // depth but the player's width.
  d.nearBox = ownFrameZ(p, b.position.z) <= -(g.halfLength - kBoxDepth) + kCentringDepth &&
              std::abs(p->loco.posX) < 1200;
  // The length is measured over the whole pitch, so a sixth of it from the centre line marks off a
  // third.
  d.ownThird = pz > g.length / 6;
  d.ballOwnBox = Pitch_inPenaltyAreaAt(t.end, ballPoint());
  d.attThird = pz < -g.length / 6;
  d.attHalf = pz <= 0;
  d.inBox = Pitch_inPenaltyAreaAt(attackedEnd(p), Player_position(p));
  d.hold = false;
  d.humanReserved = t.committedPlayer && t.committedPlayer->control;
  d.step = PlaneVector{};
  // Also points step at the attacked goal, which later branches use as their running direction.
  // Its dx and dz are set but not its heading.
  d.lane = Ai_countLaneOpponents(p, &d.step, &d.laneNear);
  // Outside the attacking third no shot is aimed, and hasShot turns the shooting branches off.
  d.shot = d.attThird ? int(Ai_aimPoint(p, d.shots)) : -1;
  d.rated = false;
  d.receiver = 0;
  d.kind = d.hint = d.power = 0;
  d.target = PlaneVector{};
  // The partner has the ball back, so the give-and-go is over.
  if (t.humanCount == 0 && t.committedPlayer == p)
    t.committedPlayer = nullptr;
}

// Decides whether he should shield the ball and wait for support. One draw serves all the clauses,
// so the number of draws does not depend on the counts.
void holdFlag(OnBallOption &d)
{
  if (d.ballOwnBox)
    return;
  const uint32_t r = Match_random();
  const int32_t a = d.team->attackCount;
  const int32_t dd = TeamAi_goalSideCount(d.other->index) - a;
  // With one attacker and four opponents goal side, dd is 3 and he holds in 15 of 16 draws.
  d.hold = (a < 2 && dd == 2 && r % 4 != 0) || (a < 2 && dd == 3 && r % 16 != 0) ||
           (a < 2 && dd > 3 && r % 128 != 0) || (a == 2 && dd > 4 && (r & 1)) ||
           (!d.attHalf && a < d.team->playerCount / 2 && r % 16 != 0);
}

// Step 4: into the box, the shooting chance, the shot. -1 goes on.
int attackSteps(OnBallOption &d)
{
  PlayerObject *p = d.p;
  TeamRecord &t = *d.team;
  const PitchGeometry &g = pitch();
  // Drawn before any test, so it costs one value even when no cross is considered. The line lies
  // 144 to 992 inside the goal line.
  const int32_t depth = g.halfLength - 144 - 16 * (draw() % 54);
  // a. Ball into the box.
  if (d.attThird && std::abs(p->loco.posX) > (kBoxHalfWidth + g.halfWidth) / 2 && d.laneNear >= 1) {
    t.teamFlags |= TF_GO_WIDE;
    rate(d);
    const int32_t i = d.best[0].bestIndex;
    const ReceiverRating &r = d.ratings[i];
    if (r.rating > 0 && std::abs(p->loco.posZ) > depth && std::abs(p->loco.posX) > kBoxHalfWidth &&
        Pitch_inPenaltyArea(Point3{r.x, 0, r.z})) {
      const Point3 from = Player_position(p);
      if (r.rating > d.sB) {
        Fix_vectorApproxAngle(from, Point3{r.x, 0, r.z}, &d.target);
        // A lofted ball gets at least 228; a power of 0 stays 0 and selects kind 2.
        d.power = r.risk > 0 && r.risk < 228 ? 228 : r.risk;
      } else {
        // No receiver is good enough, so a spot 144 or 656 in front of the goal line is aimed at.
        const int32_t inside = (draw() & 512) ? 656 : 144;
        const int32_t goalZ = attackedGoalZ(p);
        Point3 at{int32_t(draw() % 864), 0, goalZ - sgn(goalZ) * inside};
        // Keeps the ball travelling at least 1056 across: from x 1300 a spot at 500 is moved to
        // 244.
        if (std::abs(at.x - from.x) < kBoxHalfWidth)
          at.x = from.x - sgn(from.x) * kBoxHalfWidth;
        Fix_vectorApproxAngle(from, at, &d.target);
        // A distance of 1056 gives 66 + 142 = 208.
        d.power = d.target.length / 16 + 142;
      }
      d.kind = d.power != 0 ? 1 : 2;
      // Style 7 is the one that Ai_executeOnBall does not replace with the kick profile's style.
      d.hint = d.power != 0 ? 7 : 0;
      return execute(d);
    }
  }
  // b. Shooting chance.
  const BallRecord &b = ball();
  // A success leaves the vector to the goal centre in step, which the distance test and the run
  // below use.
  if (d.attHalf && (!b.owner || b.owner == p) && Ai_shootingChance(p, &d.step)) {
    t.shooter = p;
    t.teamFlags &= ~TF_GO_WIDE;
    const bool consider = (d.inBox && draw() % 8 == 0 && d.shot > 0 && shotTotal(d) >= d.t2) ||
                          d.keeperDist <= d.keeperLimit;
    if (consider) {
      if (hasShot(d)) {
        const int32_t toGoal = Fix_approxLength(d.step.dx, d.step.dz);
        // Close to goal he gets two tries, 31 of 32 and then 15 of 16; further out just the
        // second. Failing both falls through to the later tests.
        if (toGoal < kBoxDepth / 2 && draw() % 32 != 0)
          return shoot(d);
        if (draw() % 16 != 0)
          return shoot(d);
      }
    } else {
      // He carries the ball on towards the goal centre, in short steps once inside the box.
      setStep(d, d.inBox ? kBoxStep : kStep, headingOf(d.step.dx, d.step.dz));
      if (!d.nearBox && d.level > 0)
        boost(p);
      return finish(d);
    }
  }
  // c. The goalkeeper is near.
  if (hasShot(d) && d.keeperDist < d.keeperLimit)
    return shoot(d);
  // d. A shot or a forward pass.
  if (t.humanCount > 0 || !t.committedPlayer || Match_playState()->possessionTicks >= kGiveAndGoTime) {
    if (hasShot(d) && shotTotal(d) >= d.t2)
      return shoot(d);
    rate(d);
    const ReceiverBest &c0 = d.best[0];
    if (qualifies(d, c0.goodIndex, d.sA))
      return pass(d, c0.goodIndex);
    if (qualifies(d, c0.bestIndex, d.sA))
      return pass(d, c0.bestIndex);
    // A ball at this height is passed on even if no receiver reached the threshold.
    if (b.position.y >= kHighBall)
      return pass(d, d.receiver);
  }
  return -1;
}

// Sets how long he may keep the ball and how near an opponent must come to count as pressure. In
// his own half no draw is taken.
void pressureSteps(OnBallOption &d)
{
  const int32_t base = d.level == 0 ? 20 : 10;
  int32_t h = base;
  if (d.attThird)
    h += draw() % 32;
  else if (d.attHalf)
    h += draw() % 16;
  // A free lane buys time: base 10 plus a draw of 20 becomes 120.
  if (d.lane == 0)
    h *= 4;
  d.holdTime = h;
  int32_t pr = kPressure[d.octant];
  // The weakest level reacts later: 288 in front becomes 216. The box bonus below uses the full
  // table value, so there it is 216 + 144 = 360.
  if (d.level == 0)
    pr -= pr / 4;
  if (d.ballOwnBox)
    pr += kPressure[d.octant] / 2;
  // The speed difference is 16.16, so a ball faster by 0.5 widens the distance by 32 and a slower
  // one narrows it.
  if (gettingFarther(d.p))
    pr += int32_t((int64_t(ball().speed - d.p->loco.velocity.length) * 64) >> 16);
  d.pressure = pr;
}

// Step 9: the opponent is within the pressure distance.
int underPressure(OnBallOption &d)
{
  PlayerObject *p = d.p;
  TeamRecord &t = *d.team;
  const PitchGeometry &g = pitch();
  // A close opponent ends the give-and-go, which keeps pass from switching to the partner.
  if (t.humanCount == 0 && d.oppDist <= kForget)
    t.committedPlayer = nullptr;
  const int32_t backHeading = forwardHeading(p) + 512;
  const bool oppFarther = gettingFarther(d.opp);
  // a. Back to goal.
  if (std::abs(fold(p->loco.direction - backHeading)) <= kFacing && d.octant >= 3 && d.octant <= 5 &&
      d.oppDist < kTackleThreat[d.octant]) {
    rate(d);
    const int k = d.hold && !d.ownThird ? 2 : 1;
    const PlayerObject *last = ball().lastKicker;
    // Both receiver lists are tried, the preferred one first: holding outside his own third starts
    // with list 2, otherwise list 1.
    for (int cls : {k, 3 - k}) {
      const int32_t i = d.best[cls].bestIndex;
      if (!qualifies(d, i, d.sB))
        continue;
      // The ball goes straight back to the last kicker in just one of 16 draws.
      if (t.players[i] == last && draw() % 16 != 0)
        continue;
      return pass(d, i);
    }
    return pass(d, d.receiver);
  }
  // b. The opponent is tackling.
  if (Tackle_isSlideEarly(d.opp) || Tackle_isStanding(d.opp)) {
    rate(d);
    if (hasShot(d) && (d.inBox || (d.nearBox && draw() % 8 != 0))) {
      const int32_t wide = std::abs(p->loco.posX) - kPostX;
      // Rules out narrow angles: at x 900 and 300 from the goal line, 672 exceeds 600 and there is
      // no shot.
      if (wide < 0 || wide <= 2 * (g.halfLength - std::abs(p->loco.posZ)))
        return shoot(d);
    }
    const int32_t i1 = d.best[1].bestIndex;
    if (d.ratings[i1].rating > d.sB && (draw() & 1))
      return pass(d, i1);
    if (d.ballOwnBox || (t.humanCount == 0 && t.committedPlayer) || d.ownThird)
      return pass(d, d.receiver);
    if (d.level > 0 && d.oppDist < 288 && qualifies(d, d.best[0].bestIndex, d.sC))
      return pass(d, d.best[0].bestIndex);
    return chooseSpecial(d);
  }
  // c. In the box with opponents in the lane.
  if (d.inBox && hasShot(d) && d.laneNear >= 2)
    return shoot(d);
  // d. The attacking third.
  if (d.attThird) {
    if (!d.inBox && d.nearBox && d.lane == 0) {
      // An opponent who is losing ground is no hurry, so he dribbles on in 31 of 32 draws.
      if (oppFarther && draw() % 32 != 0)
        return chooseSpecial(d);
      if (hasShot(d))
        return shoot(d);
    }
    if (d.laneNear >= 3 && d.nearBox) {
      // One in 3, 5 or 7 by level. It is drawn before hasShot is asked, so the draw count does not
      // depend on having a shot.
      const bool q = draw() % (2 * d.level + 3) == 0;
      if (hasShot(d) && (shotTotal(d) > d.t1 || q))
        return shoot(d);
      rate(d);
      if (qualifiesOutfield(d, d.best[0].bestIndex, d.sB))
        return pass(d, d.best[0].bestIndex);
      if (qualifiesOutfield(d, d.best[1].bestIndex, d.sB))
        return pass(d, d.best[1].bestIndex);
      // Positive when the opponent stands nearer to the attacked goal than the holder does.
      const int32_t nearer = ownFrameZ(p, p->loco.posZ) - ownFrameZ(p, d.opp->loco.posZ);
      if (hasShot(d) && d.oppDist < 288 && nearer >= 128)
        return shoot(d);
    }
    // A copy, so step keeps its direction to goal if the run is refused.
    PlaneVector run = d.step;
    if (!d.inBox && d.laneNear >= 2 && Ai_bylineRun(p, &run)) {
      d.step = run;
      t.teamFlags |= TF_GO_WIDE;
      t.shooter = nullptr;
      if (d.oppDist < 240) {
        rate(d);
        if (qualifies(d, d.best[0].goodIndex, d.sB))
          return pass(d, d.best[0].goodIndex);
        if (qualifies(d, d.best[0].bestIndex, d.sB))
          return pass(d, d.best[0].bestIndex);
        return chooseSpecial(d);
      }
      // The run sets only dx and dz, so the heading has to be worked out again.
      setStep(d, kStep, headingOf(d.step.dx, d.step.dz));
      if (!d.nearBox && d.level > 0)
        boost(p);
      return finish(d);
    }
  }
  // e, f. Near the own goal.
  if (d.ballOwnBox)
    return passChosen(d);
  // Here a lost ball would leave few or none behind him, so the pass limit widens to 576.
  if ((d.ownThird || t.deepestPlayer == p) && d.oppDist < kForget)
    return passChosen(d);
  // g. Held long enough.
  const int32_t held = Match_playState()->possessionTicks;
  if (held > d.holdTime + 30) {
    if (std::abs(fold(p->loco.heading - backHeading)) <= 85)
      return passChosen(d);
    // One draw in 64 at level 0, one in 4 at level 1, and every draw at level 2, where the mask is
    // 0.
    const int n = std::max(0, 4 * (2 - d.level) - 2);
    const int32_t oppToBall = headingOf(ball().position.x - d.opp->loco.posX, ball().position.z - d.opp->loco.posZ);
    // True when he runs away from an opponent who keeps up with him.
    const bool q = std::abs(fold(p->loco.direction - oppToBall)) <= kFacing && !oppFarther &&
                   (uint32_t(draw()) & ((1u << n) - 1)) == 0;
    if (held > 90 || q) {
      rate(d);
      if (qualifiesOutfield(d, d.best[0].bestIndex, d.sB))
        return pass(d, d.best[0].bestIndex);
      // q forces this pass even below the threshold; after 90 ticks without q a good rating is
      // still needed.
      if (q || qualifiesOutfield(d, d.best[1].bestIndex, d.sB))
        return pass(d, d.best[1].bestIndex);
    }
  }
  // h. Last.
  if (d.oppDist > kTackleThreat[d.octant] && plan.dribbleCount < d.holdTime)
    return chooseSpecial(d);
  // Drawn before the box test, so both ways below use up this value.
  const int32_t e = 384 + 16 * (draw() % 16);
  if (!d.inBox) {
    rate(d);
    if (qualifies(d, d.best[1].goodIndex, d.sB))
      return pass(d, d.best[1].goodIndex);
    if (qualifies(d, d.best[1].bestIndex, d.sB))
      return pass(d, d.best[1].bestIndex);
    if (plan.dribbleCount > d.holdTime && qualifies(d, d.best[2].bestIndex, d.sA))
      return pass(d, d.best[2].bestIndex);
    return chooseSpecial(d);
  }
  // From 384 to 624: further than this from the centre line he shoots, otherwise in one draw of
  // 32.
  if (hasShot(d) && (draw() % 32 == 0 || std::abs(p->loco.posZ) > e))
    return shoot(d);
  return chooseSpecial(d);
}

} // namespace

// --- the on-ball plan block ------------------------------------------------

void Ai_resetOnBallPlan()
{
  Match_traceCall("Ai_resetOnBallPlan");
  plan.decider = nullptr;
  plan.dribbleCount = 0;
  plan.timer = 0;
  plan.value = int32_t(Match_random() & 3);
}

void Ai_countDownOnBallPlan(int32_t ticks)
{
  Match_traceCall("Ai_countDownOnBallPlan");
  // Stops at 0, even when more ticks pass than are left.
  plan.timer = plan.timer > ticks ? plan.timer - ticks : 0;
}

void Ai_holdOffOnBallPlan(const PlayerObject *kicker)
{
  if (kicker && kicker == plan.decider)
    plan.timer = 20;
}

int32_t Ai_dribbleCount() { return plan.dribbleCount; }
void Ai_setDribbleCount(int32_t count) { plan.dribbleCount = count; }
// The decider gets the step his last dribble decision left; anyone else gets 24 units in a newly
// judged direction.
PlaneVector Ai_dribbleStep(const PlayerObject *player)
{
  if (player && player == plan.decider)
    return plan.step;
  return polar(kStep, Ai_dribbleDirection(player));
}

// --- support routines ------------------------------------------------------

int Ai_shootingChance(const PlayerObject *player, PlaneVector *vector)
{
  const BallRecord *b = Ball_record();
  if (!player || !player->team || (b->owner && b->owner != player))
    return 0;
  const int32_t goalZ = attackedGoalZ(player);
  // Own half: on the other side of the centre line from the attacked goal.
  if ((goalZ > 0 && player->loco.posZ < 0) || (goalZ < 0 && player->loco.posZ > 0))
    return 0;
  const Point3 centre{0, 0, goalZ};
  // Written before the distance test, so it is set even when the answer is no.
  if (vector) {
    vector->dx = centre.x - player->loco.posX;
    vector->dz = centre.z - player->loco.posZ;
  }
  const uint32_t mine = uint32_t(Fix_approxLength(player->loco.posX - centre.x, player->loco.posZ - centre.z));
  uint32_t theirs = SEARCH_NOBODY;
  // Their outfield player nearest the goal centre (slot 0, the goalkeeper, excluded).
  if (!Team_nearestPlayer(centre, player->team->otherTeam, 0, &theirs))
    return 1;
  // A tie favours the ball holder.
  return theirs >= mine ? 1 : 0;
}

// Returns opponents inside a narrow cone towards the goal; laneNear adds those close by. Slot 0
// and players with AC_BUSY are left out.
int32_t Ai_countLaneOpponents(const PlayerObject *player, PlaneVector *vector, int32_t *laneNear)
{
  int32_t lane = 0, near = 0;
  const TeamRecord *o = player->team ? player->team->otherTeam : nullptr;
  int32_t toGoal = forwardHeading(player);
  if (o) {
    // ballFromGoal runs from the opponents' goal to the ball, so it is reversed here and its
    // heading turned by 512.
    vector->dx = -o->ballFromGoal.dx;
    vector->dz = -o->ballFromGoal.dz;
    toGoal = fold(o->ballFromGoal.heading + 512);
    for (int i = 0; i < o->playerCount && i < 11; i++) {
      const PlayerObject *q = o->players[i];
      if (!q || q->formationSlot == 0 || (q->anim.ctrlFlags & AC_BUSY))
        continue;
      const int32_t d = std::abs(fold(PlayerPair_angle(player, q) - toGoal));
      const int32_t m = PlayerPair_distance(player, q);
      // Within 85 units, about 30 degrees, an opponent counts at any distance. Outside that cone
      // he must be within 288 and 199 units of angle, or within 144 at any angle.
      if (d < 85)
        lane++;
      else if ((m < 288 && d < 199) || m < 144)
        near++;
    }
  }
  if (laneNear)
    *laneNear = lane + near;
  return lane;
}

// Checks for a free way to the goal line near the corner. It needs a start outside the middle half
// of the pitch, and writes the vector only on success.
int Ai_bylineRun(const PlayerObject *player, PlaneVector *vector)
{
  const PitchGeometry &g = pitch();
  if (std::abs(player->loco.posX) <= g.width / 4)
    return 0;
  const Point3 from = Player_position(player);
  const Point3 to{sgn(from.x) * (g.halfWidth - kInsideTouch), 0, attackedGoalZ(player)};
  PlaneVector v;
  Fix_vectorApproxAngle(from, to, &v);
  const TeamRecord *o = player->team ? player->team->otherTeam : nullptr;
  for (int i = 0; o && i < o->playerCount && i < 11; i++) {
    const PlayerObject *q = o->players[i];
    if (!q || q->formationSlot == 0 || (q->flags & PF_DOWN) || injured(q))
      continue;
    // Blocking takes an opponent in the first half of the way and within 43 units, about 15
    // degrees, of the line.
    if (PlayerPair_distance(player, q) < v.length / 2 &&
        std::abs(fold(PlayerPair_angle(player, q) - v.heading)) < 43)
      return 0;
  }
  vector->dx = v.dx;
  vector->dz = v.dz;
  return 1;
}

int32_t Ai_dribbleDirection(const PlayerObject *player)
{
  const Point3 from = Player_position(player);
  const Point3 to = goalLineAim(player);
  int32_t aim = headingOf(to.x - from.x, to.z - from.z);
  const TeamRecord *o = player->team ? player->team->otherTeam : nullptr;
  const PlayerObject *opp = o ? o->chaser : nullptr;
  // No opponent to avoid, so the plain aim stands.
  if (!opp || opp == player)
    return aim;
  const int32_t g = dodgeAngle(PlayerPair_distance(player, opp));
  const int32_t toHim = PlayerPair_angle(player, opp);
  const int32_t o2 = fold(aim - toHim);
  // An opponent well off the path bends the aim away from him by at most 85; one nearer to it is
  // passed at the full dodge angle, on the side where the aim lies. Aim 0, opponent at 50 and
  // dodge 100 give -50.
  if (std::abs(o2) > 171)
    aim += o2 > 0 ? std::min(g, int32_t(85)) : -std::min(g, int32_t(85));
  else
    aim = toHim + (o2 > 0 ? g : -g);
  return fold(aim);
}

// Writes a dribble step and may pick a skill move, left in kickKind for finish to play. The order
// of the tests fixes how many draws are used.
void Ai_chooseSpecialKick(PlayerObject *player, const PlayerObject *opp, int32_t oppDist, int32_t bearing, int hold,
                          PlaneVector *step)
{
  if (!step)
    return;
  const PitchGeometry &g = pitch();
  const TeamRecord *t = player->team;
  const int level = t ? std::clamp(t->skillLevel, 0, 2) : 1;
  const Point3 from = Player_position(player);
  // 1. Aim: out to the wing deep in his own half with the opponent close,
  // else at the attacked goal line.
  Point3 to;
  // The wing spot lies nearer the centre line than he does, so it leads out of his own third as
  // well as to the side.
  if (oppDist < 320 && ownFrameZ(player, from.z) > g.length / 4 && std::abs(from.x) < kBoxHalfWidth)
    to = Point3{sgn(from.x) * (g.halfWidth - kInsideTouch), 0, -forwardSign(player) * (g.length / 6)};
  else
    to = goalLineAim(player);
  const int32_t aim = headingOf(to.x - from.x, to.z - from.z);
  int32_t turn = dodgeAngle(oppDist);
  const int32_t o = fold(aim - bearing);
  int32_t heading;
  // 3. Shielding: his back to the opponent.
  if (hold && std::abs(o) > 185) {
    heading = o > 0 ? bearing - 512 - turn : bearing - 512 + turn;
    *step = polar(kStep, heading);
    return;
  }
  // 4. Round the opponent.
  int32_t start = bearing;
  // The opponent is well off the path, so the aim itself is bent, by no more than 100.
  if (std::abs(o) > 171) {
    turn = std::min(turn, int32_t(100));
    start = aim;
  }
  heading = fold(start + (o > 0 ? turn : -turn));
  player->kickKind = -1;
  // 5. Skill move.
  int32_t kind = -1;
  if (player->trickTicks == 0 && opp) {
    // Level 2 skips this draw and reacts to each tackle; lower levels do so in one of 8.
    if (level == 2 || draw() % 8 == 0) {
      if (Tackle_isStanding(opp) && oppDist <= 96)
        kind = 84;
      else if (Tackle_isSlideEarly(opp) && oppDist <= 144)
        kind = from.x >= 0 ? 81 : 80;
    }
    // Reached too when the tackle test found nothing, so one decision can use two draws here.
    if (kind < 0 && draw() % 32 < kSkillChance[level])
      kind = Kick_specialRule(player, opp, oppDist, fold(bearing - player->loco.heading),
                              fold(opp->loco.heading - player->loco.direction));
    if (kind >= 0) {
      player->kickKind = int16_t(kind);
      player->kickAngle = int16_t(bearing);
    }
  }
  if (kind < 0) {
    // 6. Bent at the pitch's edges, judged by the ball: along the touchline
    // (keeping the run's way up or down the pitch), along the goal line
    // (keeping its way across).
    const Point3 &b = ball().position;
    const bool wide = std::abs(b.x) > g.halfWidth - 128;
    const bool atEnd = std::abs(b.z) > g.halfLength - 128;
    // Near a corner both flags are set and neither rule applies, so the heading is left as it is.
    if (wide && !atEnd) {
      // At the +x touchline a heading of 200 becomes 0 and one of 300 becomes 512.
      if (b.x > 0 && heading > 0)
        heading = heading < 256 ? 0 : 512;
      else if (b.x < 0 && heading < 0)
        heading = -heading < 256 ? 0 : 512;
    } else if (atEnd && !wide) {
      const bool ownHalf = ownFrameZ(player, from.z) > 0;
      if (ownHalf || std::abs(b.x) < kPostX) {
        // Adding 256 makes the sign tell +z from -z, as the plain heading's sign tells +x from -x.
        const int32_t h2 = fold(heading + 256);
        if (b.z > 0 && h2 > 0)
          heading = h2 < 256 ? -256 : 256;
        else if (b.z < 0 && h2 < 0)
          heading = -h2 < 256 ? -256 : 256;
      }
    }
    heading = fold(heading);
    // He sprints only when the way leads off the opponent and needs no sharp turn, and not in
    // front of the attacked goal line, where there is little room.
    const bool away = std::abs(fold(heading - bearing)) > 171;
    const bool along = std::abs(fold(player->loco.direction - heading)) <= 85;
    const bool place = ownFrameZ(player, from.z) > 0 || std::abs(from.z) <= g.halfLength - kBoxDepth ||
                       (std::abs(from.x) >= kBoxHalfWidth && std::abs(fold(heading - forwardHeading(player))) >= 171);
    if (away && along && level > 0 && place)
      boost(player);
  }
  *step = polar(kStep, heading);
}

// --- the decision ------------------------------------------------------------

void Ai_bestReceiver(PlayerObject *player, OnBallOption *option)
{
  OnBallOption &d = *option;
  if (d.rated)
    return;
  d.rated = true;
  Ai_rateReceivers(player, d.ratings, d.best, d.bestIndexes, d.ownThird ? 2 : -1, 0);
  // The first choice of list 1 wins if it reaches sA; otherwise that of list 0 is taken, whatever
  // its rating.
  d.receiver = d.ratings[d.bestIndexes[1]].rating >= d.sA ? d.bestIndexes[1] : d.bestIndexes[0];
}

// Turns the option into a kick request and the kick action. The profile, judged by body position
// and the ball's predicted height, may change the kind, so a planned shot can end as another kick.
void Ai_executeOnBall(PlayerObject *player, OnBallOption *option)
{
  OnBallOption &d = *option;
  // A shot's power is not limited here.
  if (d.kind != 3)
    d.power = std::clamp(d.power, int32_t(0), int32_t(1600));
  const uint32_t style = d.kind == 3 ? 64 : d.kind == 1 ? 16 : 32;
  Point3 ahead = ball().position;
  Ball_predictPosition(20, 1, &ahead);
  const KickProfile k = Kick_chooseProfile(player->loco.heading, player->loco.posY != 0, ahead.y,
                                           player->formationSlot != 0, style, d.target.dx, d.target.dz);
  d.kind = k.type;
  if (d.hint != 7)
    d.hint = k.style;
  // Both conditions are needed: a profile of type 3 without a candidate has no aim height to use.
  if (k.type != 3 || d.shot < 0) {
    Kick_requestTowards(&player->kick, d.target, nullptr, d.power, -1, 0, k.type, d.hint,
                        player->loco.posY > 0 ? 1 : 0);
  } else {
    const ShotCandidate &c = d.shots[d.shot];
    const Point3 at{c.x, c.y, c.z};
    // Keeps the power at least 16 above the aim height; 0 is left alone because it selects the
    // separate request below.
    if (d.power > 0)
      d.power = std::max(d.power, c.y + 16);
    if (d.power != 0)
      Kick_requestTowards(&player->kick, d.target, &at, d.power, c.y, 0, k.type, d.hint, 0);
    else
      Kick_requestTowards(&player->kick, d.target, &at, 0, c.y, 0, 2, 0, 0);
  }
  Player_setAction(player, ACTION_KICK_BALL, 0, 0, 0, 0);
  TeamRecord *t = player->team;
  // Starts a give-and-go: after a short pass of type 2 in the attacking half, the passer is
  // remembered so that the next holder can play him in.
  if (t && t->humanCount == 0 && ownFrameZ(player, player->loco.posZ) <= 0 && k.type == 2 &&
      d.target.length < 240 && player->supportRole == 6)
    t->committedPlayer = player;
}

// Makes one decision: 1 if a kick or skill move was started, 0 if he dribbles on or cannot decide.
// Shots and crosses come first, then pressure, and each step relies on what the earlier ones
// stored in the option.
int Ai_onBallDecision(PlayerObject *player)
{
  if (!player || !player->team || !player->team->otherTeam)
    return 0;
  OnBallOption d;
  setUp(d, player);
  TeamRecord &t = *d.team;
  // 2. The called player shoots; outside the attacking third his shot is
  // aimed now, and outside the attacking half he has none.
  if (t.calledPlayer == player) {
    if (!hasShot(d) && d.attHalf)
      d.shot = int(Ai_aimPoint(player, d.shots));
    if (hasShot(d))
      return shoot(d);
  }
  holdFlag(d);
  // With a team mate under human control set aside, the attacking steps and their draws are
  // skipped.
  if (!d.humanReserved) {
    const int r = attackSteps(d);
    if (r >= 0)
      return r;
  }
  // Computed before the give-and-go test, because finish and the later branches share its draw
  // order.
  pressureSteps(d);
  // 6. A give-and-go: he turns to the team mate he set aside.
  if (t.humanCount == 0 && t.committedPlayer) {
    const int32_t held = Match_playState()->possessionTicks;
    if (held < kGiveAndGoTime) {
      const int32_t a = PlayerPair_angle(player, t.committedPlayer);
      // Within 128 units he stands still and waits for the partner; beyond that he turns with a
      // normal step.
      if (std::abs(a) > 128)
        setStep(d, kStep, a);
      else
        d.step = PlaneVector{};
      return finish(d);
    }
    if (held > kGiveAndGoForget)
      t.committedPlayer = nullptr;
  }
  // 7. Nobody near: straight on.
  if (!d.opp) {
    setStep(d, kStep, forwardHeading(player));
    return finish(d);
  }
  // 8. Out of pressure.
  if (d.oppDist >= d.pressure || d.humanReserved) {
    Player_runTo(player, ballPoint());
    if (d.oppDist <= kCloseA || (d.oppDist <= kCloseB && d.octant == 0)) {
      Ai_chooseSpecialKick(player, d.opp, d.oppDist, d.bearing, d.hold ? 1 : 0, &d.step);
    } else {
      const bool ahead = d.octant == 0 || d.octant == 1 || d.octant == 7;
      // With the opponent ahead the step grows with the distance: 2400 gives 37, up to 1536 gives
      // 24, and 3072 or more gives 48.
      const int32_t len = ahead ? std::clamp(d.oppDist / 64, kStep, kStepMax) : kStep;
      setStep(d, len, d.attThird ? headingOf(d.step.dx, d.step.dz) : forwardHeading(player));
      if (d.oppDist >= d.pressure + kBoostMargin && !d.hold)
        boost(player);
    }
    // Cancels the increase in finish, so free dribble steps do not count towards the limit used
    // under pressure.
    plan.dribbleCount--;
    return finish(d);
  }
  return underPressure(d);
}
