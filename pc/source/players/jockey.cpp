// The jockey and marking states; see the header.
#include "pc/source/players/jockey.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/marking.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Moves a defender who faces the ball's holder, and a marker. Action_jockey first leaves the job
// to a better placed key player, then follows the stick or meets a loose ball; against a holder it
// sets the jockey line once, and from then on weighs a challenge score against a limit, gets a
// target from Jockey_interceptPoint and tackles or runs. The line lives in jockeyStart in pitch
// coordinates and is rewritten at each step. Most reckoning is done in a turned frame with the
// player's own goal at -z, so a smaller z means nearer his goal.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kSlow = 0x4CCC;  // 0.3 a time unit
constexpr uint32_t MV_FACING_BALL = 1u << 17;
constexpr uint32_t MV_CLOSE_IN = 1u << 0;
constexpr int32_t kAreaDepth = 864;  // from the goal line
constexpr int32_t kLineMargin = 288; // the jockey line stays this far inside a goal line

// The score needed to challenge, by row and by zone from his own goal line (column 0) to the far
// one (column 4). Numbers fall towards his own goal, so he challenges sooner there.
const int32_t kTimeLimits[3][5] = {
    {150, 200, 220, 250, 250},
    {80, 130, 150, 180, 180},
    {30, 80, 100, 130, 130},
};
// Indexed by the angle between the two men's bearings to the ball in steps of 64. The factor rises
// from 0.1 to 1.0 around a quarter turn and beyond, then falls to 0.7 at exactly 512. Entry 0 is
// not reached, as Jockey_challengeScore returns earlier for it.
const int32_t kAngleFactor[9] = {0, 0x1999, 0x3333, 0x9999, 0xE666, kOne, kOne, 0xCCCC, 0xB333};
const int32_t kGaps[5] = {320, 320, 192, 192, 192};
// Chances out of 32 by skill level: 5, 10 and 20.
const int32_t kGiveWay[3] = {5, 10, 20};

const BallRecord &ball() { return *Ball_record(); }
const PitchGeometry &geo() { return *Pitch_geometry(); }
bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }
Point3 at(const PlayerObject *p) { return Player_position(p); }
Point3 ballPoint() { return Point3{ball().position.x, 0, ball().position.z}; }
int32_t dist(const Point3 &a, const Point3 &b) { return Fix_approxLength(b.x - a.x, b.z - a.z); }
// Two equal points have no bearing between them; 0 is returned for them.
int32_t heading(const Point3 &a, const Point3 &b)
{
  return a.x == b.x && a.z == b.z ? 0 : Animate_fold(MATH_atan2(b.x - a.x, b.z - a.z));
}
int32_t toBall(const PlayerObject *p) { return heading(at(p), ballPoint()); }
int32_t ballDistance(const PlayerObject *p) { return dist(at(p), ballPoint()); }
// The size of the turn between two headings, 0..512, whichever way round is shorter.
int32_t angleOff(int32_t a, int32_t b) { return std::abs(Animate_fold(a - b)); }
int level(const TeamRecord *t) { return t ? std::clamp(t->skillLevel, 0, 2) : 0; }
int32_t possessionTime()
{
  return int32_t(Match_clock()->matchTicks - ball().possessionChangeTick);
}

// The frame of the player's team turned so that its own goal is at -z.
int32_t sign(const PlayerObject *p) { return p->team && (p->team->end & 1) ? -1 : 1; }
// Multiplying by the sign twice gives the number back, so the same step leads into the turned
// frame and out of it.
int32_t turned(const PlayerObject *p, int32_t z) { return sign(p) * z; }

// Zones of a z in the turned frame of the player's team.
int32_t sixth() { return geo().length / 6; }
bool inOwnThird(int32_t tz) { return tz < -sixth(); }
bool inAttackingThird(int32_t tz) { return tz > sixth(); }
// True at both ends of the pitch; the caller has to know which third the z is in.
bool inAreaDepth(int32_t tz) { return std::abs(tz) > geo().halfLength - kAreaDepth; }
bool isDefender(const PlayerObject *p) { return p->line == 1; }
int32_t shapeZ(const PlayerObject *p)
{
  const Point3 *t = p->team ? Zone_target(p->team->index, std::clamp(p->zoneIndex, 0, 10)) : nullptr;
  return t ? t->z : p->loco.posZ;
}
// The limits are symmetric about the halfway line, so it works in either frame.
int32_t clampLine(int32_t c) { return std::clamp(c, -(geo().halfLength - kLineMargin), geo().halfLength - kLineMargin); }

// Where the line from the centre of the player's own goal line to the ball
// crosses z (the ball's x when the ball lies on the goal line).
int32_t lineXAt(const PlayerObject *p, int32_t z)
{
  const int32_t gz = geo().goalLineZ[p->team && (p->team->end & 1) ? 1 : 0];
  const Point3 b = ballPoint();
  if (b.z == gz)
    return b.x;
  // With the goal line at -2000 and the ball at x 400, z 0, the line crosses z -1000 at 400 * 1000
  // / 2000 = 200.
  return int32_t(int64_t(b.x) * (int64_t(z) - gz) / (int64_t(b.z) - gz));
}

void pushAlong(const Point3 &from, Point3 *target, int32_t by)
{
  // Without a distance there is no direction to push in, and the target stays as it is.
  if (from.x == target->x && from.z == target->z)
    return;
  Fix_pointAtAngle(*target, by, heading(from, *target), target);
  target->y = 0;
}

} // namespace

// Action_jockey compares with <=, so even a wait of 0 rules out a challenge while the timer stands
// at 0.
int32_t Jockey_waitingTime(int lvl) { return lvl <= 0 ? 120 : 0; }

// From 85 (30 degrees) at the ball up to 171 (60 degrees): at 1391 it is 86 + 85 = 171, so the two
// halves join without a jump.
int32_t Jockey_angleTolerance(int32_t d) { return d < 1392 ? d / 16 + 85 : 171; }

int32_t Jockey_timeLimits(const PlayerObject *p, const Point3 &point, int row)
{
  const int32_t A = Attr_teamValueA(p), B = Attr_teamValueB(p), C = Attr_teamValueC(p);
  const int32_t T = possessionTime();
  // Once possession has lasted longer than A the limit is 0 and any score from 0 up is enough.
  if (A < T)
    return 0;
  int32_t bonus = B < T ? -50 : 0;
  const int32_t tz = turned(p, point.z);
  // The point lies C or more behind his jockey line, nearer his own goal, so the limit drops.
  if (tz <= turned(p, p->jockeyStart) - C)
    bonus -= 80;
  int entry;
  if (inAttackingThird(tz))
    entry = inAreaDepth(tz) ? 4 : 3;
  else if (inOwnThird(tz))
    entry = inAreaDepth(tz) ? 0 : 1;
  else
    entry = 2;
  // Level 0 lowers the limit by 32, level 1 by 16, level 2 not at all. Row 1 in the middle zone
  // after B has passed, at level 1: -50 + 150 - 16 = 84.
  return bonus + kTimeLimits[std::clamp(row, 0, 2)][entry] + level(p->team) * 16 - 32;
}

int32_t Jockey_challengeScore(const PlayerObject *p, const PlayerObject *h, int32_t D)
{
  const bool kicking = (h->kick.flags & 4u) != 0;
  const int ownEnd = p->team && (p->team->end & 1) ? 1 : 0;
  // A score of 0 here covers a holder who is tackling, and fresh possession (under 60) unless the
  // ball is bound for the player's own area or the holder is kicking.
  if (Tackle_isSlideEarly(h) || Tackle_isStanding(h) ||
      (possessionTime() < 60 && !Pitch_inPenaltyAreaAt(ownEnd, ball().targetPoint) && !kicking))
    return 0;
  // 200 beats every limit of row 1, the row Action_jockey uses; the highest there is 180.
  if (D < 32)
    return 200;
  const int32_t hd = ballDistance(h);
  // Zero or less means he is at least as near the ball as the holder. At D 50 against 60 the score
  // is 80 - 56 + 100 = 124; level at 60 it is -56.
  const int32_t diff = D - hd;
  if (diff <= 0)
    return -8 * diff - 56 + (D < 56 ? 100 : 0);
  const int32_t e = angleOff(toBall(p), toBall(h));
  // Both men see the ball within 64 of the same bearing, so he stands behind the holder or beside
  // him.
  if (e / 64 == 0)
    return 50;
  int32_t score = hd / 2;
  const PlaneVector &vp = p->loco.velocity, &vh = h->loco.velocity;
  if (vp.length > 0x18000 && vh.length > 0x38000) {
    // With both running fast, what counts is how directly the holder comes at him: 0 off is
    // head-on and gives 50, and from 400 off it gives nothing.
    const int32_t g = angleOff(toBall(p), h->loco.direction - 512);
    score += std::max(0, 50 - g / 8);
  } else {
    // Otherwise similar velocities help: each 1.0 of difference costs 4 points, so 2.0 apart
    // leaves 42.
    score += std::max(0, 50 - (Fix_approxLength(vp.dx - vh.dx, vp.dz - vh.dz) >> 14));
  }
  if (vh.length < kSlow)
    score += 30;
  // The full 70 up to a distance of 160, falling to -2 from 448 on.
  score += 70 - std::clamp(D - 160, 0, 288) / 4;
  return Fix_mul(score, kAngleFactor[std::min(e / 64, 8)]);
}

// Gives the full gap while the holder is in his own half. Beyond it the gap shrinks as he nears
// the goal, except for index 2: index 1 at z 400 gives 160 - 50 = 110, and at z 800 the 64 floor
// applies.
int32_t Jockey_sideDistance(int index, const PlayerObject *h)
{
  index = std::clamp(index, 0, 4);
  const Point3 hp = at(h);
  const bool ownHalf = turned(h, hp.z) < 0;
  if (!ownHalf && Pitch_inPenaltyArea(hp))
    return 64;
  int32_t gap = kGaps[index];
  if (!ownHalf && index != 2)
    gap = gap / 2 - (std::abs(hp.z) >> (4 - index));
  return std::max(gap, 64);
}

// Works in the player's turned frame, so a smaller value is deeper and each min pulls the line
// back towards his goal. Only the last line turns the result into a pitch z.
void Jockey_goalSidePoint(PlayerObject *p, const PlayerObject *h, int index, int32_t D)
{
  int32_t c = turned(p, h->loco.posZ) - Jockey_sideDistance(index, h);
  if (isDefender(p))
    c = std::min(c, -sixth());
  if (turned(h, h->loco.posZ) < -sixth() && index != 2)
    c = std::min(c, std::min(turned(p, shapeZ(p)), 0));
  const int32_t e = turned(p, p->loco.posZ);
  // If the line would fall behind him while he already stands between goal and ball, he keeps his
  // own depth instead of dropping off.
  if (c < e && p->team && angleOff(toBall(p), p->team->ballFromGoal.heading) <= Jockey_angleTolerance(D))
    c = e;
  p->jockeyStart = sign(p) * clampLine(c);
}

// Returns 0 with a holding point on the goal side, or goes for the ball and returns whether that
// point is over 64 away. The jockey line is rewritten in either case, so a call moves it even when
// the caller drops the point.
int Jockey_interceptPoint(PlayerObject *p, const PlayerObject *h, Point3 *out, int32_t a, int32_t D,
                          int challenge)
{
  const int32_t s = sign(p);
  const int32_t d = turned(p, ball().position.z);
  int32_t c = turned(p, p->jockeyStart);
  const int32_t e = turned(p, p->loco.posZ);
  const int32_t hAngle = angleOff(toBall(p), a);
  const int32_t tol = Jockey_angleTolerance(D);
  // The bearing from goal to ball, measured from his goal's straight-ahead direction, so that both
  // ends compare alike.
  const int32_t turnedA = std::abs(Animate_fold(s < 0 ? a + 512 : a));
  const int32_t hz = turned(p, h->loco.posZ);  // the holder attacks towards -z here
  // The ball is in his own third, 60 to 120 degrees off the goal axis: he keeps his depth and
  // stands near the ball instead of on the line.
  const bool wide = hz < -sixth() && turnedA > 171 && turnedA < 341;
  const int32_t gap = Jockey_sideDistance(1, h);
  int32_t reach = 0;
  if (wide) {
    c = e;
    reach = std::min(gap + 64, D);
  } else {
    if (hAngle < tol) {
      if (d < c + gap && D > 320)
        c = d - gap;
      // Being goal-side already, he does not let the line fall behind him.
      c = std::max(c, e);
    }
    // The ball is more than the gap in front of the line, so the line moves up to it; a defender's
    // stops at the edge of his own third.
    if (c + gap < d) {
      c = d - gap;
      if (isDefender(p))
        c = std::min(c, -sixth());
    } else if (hz > sixth() && possessionTime() < 720) {
      int32_t st = std::min(turned(p, shapeZ(p)), 0);
      if (hAngle < tol)
        st = std::max(st, e);
      c = std::min(c, st);
    }
  }
  c = clampLine(c);
  p->jockeyStart = s * c;

  const Point3 hp = at(h);
  const bool holderOwnHalf = hz > 0;
  const int32_t hSpeed = h->loco.velocity.length;
  const Point3 b = ballPoint();
  // He holds only while the ball is in front of the line, no challenge is on and the holder is not
  // in the area before the player's goal. He must also have room (192), be close (160), face a
  // slow holder or be nearly on the goal line's bearing.
  if (d >= c && !challenge && (holderOwnHalf || !Pitch_inPenaltyArea(hp)) &&
      (d >= c + 192 || D <= 160 || hSpeed <= kSlow || hAngle <= 85)) {
    if (wide) {
      Fix_pointAtAngle(b, reach, Animate_fold(a - 512), out);
      out->y = 0;
      return 0;
    }
    // With less than 192 of room he drops by half of what is missing: 100 in front gives 46.
    if (d < c + 192)
      c -= (c + 192 - d) / 2;
    out->z = s * c;
    // The x comes from the line between goal and ball, which keeps him between the two.
    out->x = lineXAt(p, out->z);
    out->y = 0;
    return 0;
  }
  const LocoRecord &l = p->loco;
  if (hz < 0 && Pitch_inPenaltyArea(hp)) {
    Fix_pointAtAngle(b, 96, Animate_fold(a - 512), out);
  } else {
    int32_t v;
    if (l.velocity.length <= kSlow) {
      v = l.runSpeed - kOne;
    } else {
      const int32_t w = angleOff(l.direction, toBall(p));
      v = l.runSpeed - kOne / 2 - (w + 64) / 128;
    }
    v = std::max(v, 0);
    if (Player_interceptPoint(at(p), v, b, h->loco.velocity.dx, h->loco.velocity.dz, geo().halfWidth,
                              geo().halfLength, out) < 0) {
      // No meeting point was found, so he aims where the ball would be after 32 ticks at its
      // present velocity.
      const Point3 &bv = ball().velocity;
      *out = Point3{b.x + int32_t((int64_t(bv.x) * 32) >> 16), 0, b.z + int32_t((int64_t(bv.z) * 32) >> 16)};
    }
  }
  out->y = 0;
  return dist(at(p), *out) > 64 ? 1 : 0;
}

// Runs in two steps: the first only sets the line and restarts the timer, the second judges and
// moves. The checks before them are made on each call, so he can be replaced or taken over by a
// human at any time.
void Action_jockey(PlayerObject *p)
{
  TeamRecord *t = p->team;
  if (!openPlay() || !t) {
    Player_resetAction(p);
    return;
  }
  PlayerObject *K = t->ballSidePlayer;
  PlayerObject *O = ball().owner;
  const int32_t D = ballDistance(p);
  const int32_t S = p->loco.runSpeed;
  const int32_t a = t->ballFromGoal.heading;
  const Point3 b = ballPoint();
  LocoRecord &l = p->loco;

  // Giving way to the key player.
  bool yielding = false;
  if (K && K != p) {
    const int32_t dK = angleOff(toBall(K), a), dP = angleOff(toBall(p), a);
    const int32_t kd = ballDistance(K);
    const bool nearerAxis = (b.x > 0 && b.x > K->loco.posX) || (b.x < 0 && b.x < K->loco.posX);
    // He gives way when the key player is within 240, or is near the goal-ball bearing and clearly
    // better placed by angle (28) or distance (128), or beats him on both while the ball lies
    // farther out than the key player.
    const bool give = PlayerPair_distance(p, K) < 240 || (dK < 100 && (dK < dP - 28 || kd + 128 < D)) ||
                      (dP > dK && nearerAxis && kd < D);
    if (give) {
      // Close to the ball he may, by level, try for it before leaving; yielding then counts as a
      // challenge.
      if (D < 128 && int32_t(Match_random() & 31) < kGiveWay[level(t)]) {
        yielding = true;
      } else {
        Player_resetAction(p);
        return;
      }
    }
  }
  if (Loco_isFacingBall(&l))
    l.moveFlags |= MV_FACING_BALL;
  if (p->control) {
    l.moveFlags |= MV_FACING_BALL;
    p->flags |= PF_STICK_SPEED | PF_AUTO_FACE;
    Point3 target;
    Control_stickTarget(p, &target);
    Player_runTo(p, target);
    return;
  }
  if (p->reactionDelay > 0)
    return;
  const PlayerObject *goalSide = Team_nearestGoalSide(b, t, 0);
  const int32_t d19 = goalSide ? angleOff(toBall(goalSide), a) : 0;

  if (!O) {
    p->flags |= PF_AUTO_FACE;
    // Nobody holds the ball: only the key player goes for it and the others keep their last
    // target.
    if (p != K)
      return;
    Point3 meet;
    const int32_t v = std::max(S - kOne, 0);
    if (Player_interceptPoint(at(p), v, b, ball().velocity.x, ball().velocity.z, geo().halfWidth, geo().halfLength,
                              &meet) >= 0) {
      Pitch_clampToPitch(&meet);
      meet.y = 0;
      Player_runVia(p, meet);
    } else {
      Player_runVia(p, b);
    }
    return;
  }
  // Cleared so that the facing point set next, the ball, holds while he moves sideways or back.
  p->flags &= ~PF_AUTO_FACE;
  Loco_setFacingPoint(&l, b);
  if (p->actionStep == 0) {
    Jockey_goalSidePoint(p, O, 1, D);
    // The waiting time is counted from here.
    p->actionTimer = 0;
    p->actionStep = 1;
    return;
  }

  const int32_t limit = Jockey_timeLimits(p, ball().targetPoint, 1);
  const int32_t score = Jockey_challengeScore(p, O, D);
  // While he waits the score cannot make him challenge, however low the
  // limit has come down.
  const bool waiting = p->actionTimer <= Jockey_waitingTime(level(t));

  TeamRecord *other = t->otherTeam;
  // Against their most advanced man a second defender joins in, provided his current action may be
  // interrupted.
  if (other && O == other->mostAdvancedPlayer) {
    PlayerObject *second = Team_pickBallChaser(at(O), t, SLOT_NONE);
    if (second && second != p && (second->flags & PF_ACTION_INTERRUPTIBLE))
      Player_setAction(second, ACTION_JOCKEY, 0, 0, 0, 0);
  }
  // Whether this player may tackle by himself: in a team without humans, or as a computer player
  // when both teams have humans and the difficulty is 1.
  const bool assisted = t->humanCount == 0 || (!p->control && other && t->humanCount > 0 && other->humanCount > 0 &&
                                               Match_settings()->difficulty == 1);
  const PlayerObject *previous = ball().previousOwner;
  // The team has just lost the ball high up the pitch: the nearby player goes straight for it.
  if (assisted && previous && previous->team == t && D < 192 && inAttackingThird(turned(p, b.z)))
    yielding = true;
  const bool challenge = yielding || (!waiting && score >= limit);

  Point3 target{};
  const int moved = Jockey_interceptPoint(p, O, &target, a, D, challenge);
  const int32_t dT = dist(at(p), target);

  const int ownEnd = t->end & 1;
  const Point3 &ft = ball().targetPoint;
  const bool targetInOwnArea = turned(p, ft.z) < 0 && Pitch_inPenaltyAreaAt(ownEnd, ft);
  if (assisted && ball().position.y < 57 && D < 288 &&
      (challenge || (targetInOwnArea && (moved || (O->kick.flags & 4u))))) {
    // A tackle that does not start falls through to the movement below, whereas a yielding player
    // who could not try one leaves the state, unless he is the key player.
    if (Tackle_try(p, 3))
      return;
  } else if (yielding && p != K) {
    Player_resetAction(p);
    return;
  }

  bool holding;
  if (t->humanCount > 0)
    holding = dT < 240;
  else
    holding = !(moved || (dT >= 240 && d19 >= 85));
  if (holding)
    l.speedCap = S;
  else
    Player_boost(p, l.sprintSpeed);

  if (l.locoFlags & LF_VIA) {
    if (dT > 96)
      l.moveFlags |= MV_CLOSE_IN;
    else
      holding = true;
  } else if (l.toBall.length > l.lastBallDistance) {
    l.moveFlags |= MV_CLOSE_IN;
  }
  Pitch_clampToPitch(&target);
  target.y = 0;
  if (holding) {
    Player_runTo(p, target);
    return;
  }
  // A target this close is moved 8 farther along his way.
  if (dT < 32)
    pushAlong(at(p), &target, 8);
  Player_runVia(p, target);
}

void Action_markOpponent(PlayerObject *p)
{
  const PlayerObject *o = p->markedOpponent;
  // With nobody to mark he keeps his state and his last run target.
  if (!o)
    return;
  const int tightness = openPlay() && p->team ? TeamAi_markingStyle(p->team->index) : 3;
  Point3 point;
  TeamAi_markingPoint(o, tightness, &point);
  Player_runTo(p, point);
}
