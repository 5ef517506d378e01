// Distribution, set-piece passes, lead points, support points, the chaser's
// choices at a loose ball and the follow-up of a first-time pass. The draws
// of the match generator are taken in a fixed order, so they are part of the
// lock-step state.
#include "pc/source/players/decide.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/shotaim.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Ratings must reach these marks before a pass is made. Ai_levelBonus is added on top, so at skill
// level 0 a pass out of the own third needs 88 + 20 = 108.
constexpr int32_t kGoodLevel = 75, kOwnThirdLevel = 88, kMiddleLevel = 60;
constexpr int32_t kThrowRange = 1200;
constexpr int32_t kGoalPostX = 228;

const PitchGeometry &pitch() { return *Pitch_geometry(); }
// Mirrors z so that negative values lie towards the goal the team attacks and positive ones
// towards its own, whichever end it plays. A player without a team counts as end 0: z = 500
// becomes -500, in the attacking half.
int32_t ownFrameZ(const PlayerObject *p, int32_t z) { return p->team && p->team->end == 1 ? z : -z; }
int32_t ownFrameZ(const PlayerObject *p) { return ownFrameZ(p, p->loco.posZ); }
bool inAttackingThird(const PlayerObject *p) { return ownFrameZ(p) < -pitch().length / 6; }
bool inOwnThird(const PlayerObject *p) { return ownFrameZ(p) > pitch().length / 6; }
bool inOwnHalf(const PlayerObject *p) { return ownFrameZ(p) > 0; }
// +1 when the team attacks the goal at positive z.
int32_t forwardSign(const PlayerObject *p) { return p->team && p->team->end == 1 ? -1 : 1; }
// Headings have 1024 units to a full turn, with 0 along positive z and 512 along negative z. This
// must agree with forwardSign.
int32_t forwardHeading(const PlayerObject *p) { return p->team && p->team->end == 1 ? 512 : 0; }
int32_t attackedGoalZ(const PlayerObject *p) { return pitch().goalLineZ[p->team ? p->team->end ^ 1 : 1]; }
bool throwIn() { return Match_playState()->phase == PHASE_THROW_IN; }
Point3 ballPoint()
{
  const Point3 &b = Ball_record()->position;
  return Point3{b.x, 0, b.z};
}

// A vector along heading h with the given length.
PlaneVector polar(int32_t length, int32_t heading)
{
  PlaneVector v;
  Fix_polarVector(length, heading, &v);
  v.length = length;
  v.heading = heading;
  return v;
}
// Rebuilds dx and dz from the heading, so the components match the new length. Changing the length
// field alone would leave them stale.
PlaneVector withLength(const PlaneVector &v, int32_t length) { return polar(length, v.heading); }

void request(PlayerObject *p, const PlaneVector &v, int32_t power, int32_t height, int32_t spin, int32_t type,
             int32_t style, int32_t variant)
{
  Kick_requestTowards(&p->kick, v, nullptr, power, height, spin, type, style, variant);
}

} // namespace

int32_t Ai_levelBonus(const PlayerObject *p) { return p->team && p->team->skillLevel == 0 ? 20 : 0; }

void Ai_leadPoint(const PlayerObject *passer, const PlayerObject *r, Point3 *out)
{
  const Point3 &b = Ball_record()->position;
  // The lead grows with the ball's distance from the receiver: 640 away gives 10 + 18 = 28. A
  // moving receiver's speed is multiplied by it, while a slow one gets three times the number as a
  // plain distance, here 84.
  const int32_t lead = Fix_approxLength(b.x - r->loco.posX, b.z - r->loco.posZ) / 64 + 18;
  int32_t offset, heading;
  // A nearly still receiver has no useful run direction, so the point is set towards the middle of
  // the attacked goal line (x = 0).
  if (r->loco.velocity.length < LOCO_SLOW) {
    offset = 3 * lead;
    heading = MATH_atan2(-r->loco.posX, attackedGoalZ(passer) - r->loco.posZ);
  } else {
    offset = Fix_mul(r->loco.velocity.length, lead);
    heading = MATH_atan2(r->loco.velocity.dx, r->loco.velocity.dz);
  }
  // The cap of 480 keeps a fast receiver far from the ball from being led too far ahead.
  Fix_pointAtAngle(Player_position(r), std::min(offset, 480), heading, out);
  // The point stays 160 inside the touchlines and 320 inside the goal lines, so a run towards a
  // line doesn't draw the pass out of play.
  const int32_t xMax = pitch().halfWidth - 160, zMax = pitch().halfLength - 320;
  out->x = MATH_clamp(out->x, -xMax, xMax);
  out->z = MATH_clamp(out->z, -zMax, zMax);
  out->y = 0;
}

// Rates the receivers, then takes one of three ways: a pass to one who reaches the threshold, a
// throw to a near team mate, or a long clearance. With a team set, each way ends in a kick request
// followed by the kick action.
void Ai_distribute(PlayerObject *p, int32_t style)
{
  TeamRecord *team = p->team;
  if (!team)
    return;
  // A keeper with the ball in his hands uses the attacking-third mark of 75 even in his own third,
  // and his style and power are overridden further down.
  const bool holding = p == team->goalkeeper && p->action == ACTION_KEEPER_HOLD_BALL;
  const int32_t threshold =
      (inAttackingThird(p) || holding ? kGoodLevel : inOwnThird(p) ? kOwnThirdLevel : kMiddleLevel) +
      Ai_levelBonus(p);
  team->designatedReceiver = nullptr;
  ReceiverRating ratings[11];
  ReceiverBest best[3];
  int32_t indexes[2];
  Ai_rateReceivers(p, ratings, best, indexes, inOwnThird(p) ? 2 : -1, 0);
  // The second index is tried first and the first one is the fallback. The fallback is tested
  // against the threshold again below, so a poor one still leads to a throw or clearance.
  int32_t chosen = indexes[1];
  if (ratings[chosen].rating < threshold)
    chosen = indexes[0];
  const ReceiverRating &rt = ratings[chosen];
  const Point3 from = Player_position(p);
  PlaneVector v;
  Fix_vectorApproxAngle(from, Point3{rt.x, 0, rt.z}, &v);
  const bool thrown = throwIn();
  int32_t power;
  // A target closer than 48 is refused however good its rating is.
  if (rt.rating >= threshold && v.length >= 48) {
    team->designatedReceiver = team->players[chosen];
    // In a normal pass the risk field serves as the kick power, and 0 there means a type 2 kick. A
    // throw of 640 gets 20 + 10 = 30 here and 171 more at the end.
    power = thrown ? v.length / 32 + v.length / 64 : rt.risk;
  } else if (thrown) {
    // A throw-in is never cleared: it goes to the nearest team mate.
    p->flags |= PF_RESERVED;
    // The thrower is flagged as reserved for this one search, and the flag is taken off straight
    // after so that it doesn't affect later code.
    PlayerObject *n = Team_nearestToBall(team, SLOT_NONE);
    p->flags &= ~PF_RESERVED;
    if (n) {
      team->designatedReceiver = n;
      Fix_vectorApproxAngle(from, Player_position(n), &v);
      if (v.length > kThrowRange)
        v = withLength(v, kThrowRange);
    } else {
      // With no team mate found, the throw goes infield and forward. The offset of 600 by 1200 is
      // longer than the range, so the vector is then cut to 1200.
      const int32_t dx = p->loco.posX > 0 ? -600 : 600;
      const int32_t dz = kThrowRange * forwardSign(p);
      Fix_vectorApproxAngle(from, Point3{from.x + dx, 0, from.z + dz}, &v);
      v = withLength(v, std::min(v.length, kThrowRange));
    }
    power = v.length / 32 + v.length / 64;
  } else {
    // The clearance heading varies from 63 units on one side of straight forward to 64 on the
    // other, about 22 degrees each way.
    const int32_t heading = forwardHeading(p) + 64 - int32_t(Match_random() % 128u);
    Point3 point;
    Fix_pointAtAngle(ballPoint(), pitch().length / 2, Loco_fold(heading), &point);
    PlayerObject *n = Team_nearestPlayer(point, team, p->currentSlot, nullptr);
    if (n) {
      team->designatedReceiver = n;
      // The first vector is needed just for its length. The second aims at a point that much
      // divided by 16 further along z: 1600 gives 100.
      Fix_vectorApproxAngle(ballPoint(), Player_position(n), &v);
      Fix_vectorApproxAngle(ballPoint(), Point3{n->loco.posX, 0, n->loco.posZ + v.length / 16}, &v);
    } else {
      // No team mate stands behind this point to keep it in bounds, so it is clamped to the pitch.
      point.x = MATH_clamp(point.x, -pitch().halfWidth, pitch().halfWidth);
      point.z = MATH_clamp(point.z, -pitch().halfLength, pitch().halfLength);
      Fix_vectorApproxAngle(ballPoint(), point, &v);
    }
    // A clearance of 960 gets 120 + 60 = 180; short ones are raised to 114.
    power = std::max(v.length / 8 + v.length / 16, 114);
  }
  // The keeper's delivery goes by distance: up to 720 style 10, 721 to 1440 style 9 with at least
  // 142 power, and beyond that style 8. The last drops the earlier power: 1600 gives 200 + 114 =
  // 314.
  if (holding) {
    power = std::max(power, 114);
    if (v.length <= 1440) {
      style = 10;
      if (v.length >= 721) {
        style = 9;
        power = std::max(power, 142);
      }
    } else {
      style = 8;
      power = v.length / 8 + 114;
    }
  }
  int32_t type;
  if (thrown) {
    type = 9;
    Loco_setFacingVector(&p->loco, v.dx, v.dz);
  } else {
    // The type must be settled before a zero power is filled in below, because zero is what marks
    // the type 2 kick.
    type = power != 0 ? 1 : 2;
  }
  if (power == 0)
    power = v.length / 8;
  if (thrown)
    power += 171;
  request(p, v, power, -1, 0, type, style, p->loco.posY > 0 ? 1 : 0);
  Player_setAction(p, ACTION_KICK_BALL, 0, 0, 0, 0);
}

// Takes the first member who reaches the threshold, not the best one, so the order of
// setPieceMembers is the order of preference. On a 0 no kick is requested and the designated
// receiver stays empty.
int Ai_setPiecePass(PlayerObject *taker)
{
  TeamRecord *team = taker->team;
  if (!team)
    return 0;
  const int32_t threshold = kGoodLevel + Ai_levelBonus(taker);
  team->designatedReceiver = nullptr;
  const bool thrown = throwIn();
  for (PlayerObject *member : team->setPieceMembers) {
    if (!member || member == taker)
      continue;
    Point3 target;
    Ai_leadPoint(taker, member, &target);
    PlaneVector v;
    Fix_vectorApproxAngle(ballPoint(), target, &v);
    // A throw is held between 192 and 1600, and a kick to two thirds of the pitch length. This
    // comes before the lane test so that the lane is judged at the length that will be played.
    if (thrown)
      v = withLength(v, MATH_clamp(v.length, 192, 1600));
    else if (v.length > 2 * (pitch().length / 3))
      v = withLength(v, 2 * (pitch().length / 3));
    int32_t risk = 0;
    if (Ai_passLaneOpen(taker, member, target, v, &risk, 0) < threshold)
      continue;
    const int32_t L = v.length;
    if (thrown) {
      request(taker, v, L / 64 + L / 8 + 90, 90, 1, 9, 11, 0);
    } else {
      // A zero risk beyond 320 is turned into a powered kick: 800 gives 100 + 142 = 242. At 320 or
      // less it stays 0 and becomes the type 2 kick.
      int32_t power = risk == 0 && L > 320 ? L / 8 + 142 : risk;
      power = MATH_clamp(power, 0, 1600);
      // The powered kick is requested 160 past the target, though its power was worked out from
      // the unextended length.
      if (power != 0)
        request(taker, withLength(v, L + 160), power, -1, 1, 1, 1, 0);
      else
        request(taker, v, power, -1, 1, 2, 0, 0);
    }
    team->designatedReceiver = member;
    return 1;
  }
  return 0;
}

// Finds the tip of a triangle whose two equal sides are dist long and whose base joins the
// players, so the point is dist from both. With both distances 200, g is about 85 units and the
// heading is 171, or 60 degrees, off the line to q.
void Ai_sidestepTarget(const PlayerObject *p, const PlayerObject *q, int32_t dist, int side, Point3 *out)
{
  const int32_t g = MATH_asin(PlayerPair_distance(p, q), 2 * dist);
  const int32_t toQ = PlayerPair_angle(p, q);
  int32_t d = Loco_fold(side == 1 ? toQ + g - 256 : toQ - g + 256);
  Fix_pointAtAngle(Player_position(p), dist, d, out);
  // Flipping the sign for side 1 lets one test serve both sides. A point that has crossed to the
  // wrong side of straight forward is replaced by a run straight forward. For end 0 and side 1, a
  // heading of -171 is kept but 129 is replaced.
  if (side == 1)
    d = -d;
  const bool ownGoalEnd1 = p->team && p->team->end == 1;
  if ((ownGoalEnd1 && d > 0) || (!ownGoalEnd1 && d < 0))
    Fix_pointAtAngle(Player_position(p), dist, forwardHeading(p), out);
  out->y = 0;
}

// Picks a first point from whichever of a and b are given, corrects it for a near team mate and
// for direction, then keeps it away from the pitch edges. Random draws happen in some branches
// only, so changing a condition shifts the later draws too.
void Ai_runBetween(const PlayerObject *p, const PlayerObject *a, const PlayerObject *b, int32_t dist, Point3 *out)
{
  const Point3 at = Player_position(p);
  const int32_t hl = pitch().halfLength, hw = pitch().halfWidth;
  auto towardsGoalEnd = [&]() {
    // The post on his own side of the pitch is used, so the run doesn't cross the goal mouth.
    const Point3 post{p->loco.posX < 0 ? -kGoalPostX : kGoalPostX, 0, attackedGoalZ(p)};
    Fix_pointAtAngle(at, dist, MATH_atan2(post.x - at.x, post.z - at.z), out);
  };
  // A zero distance also lands here and gives his own position, which keeps zero out of the
  // division in Ai_sidestepTarget.
  if ((!a && !b) || dist == 0) {
    towardsGoalEnd();
  } else if (!a) {
    Ai_sidestepTarget(p, b, dist, 1, out);
  } else if (!b) {
    Ai_sidestepTarget(p, a, dist, 0, out);
  } else {
    const int32_t line = hl - 864;
    const bool deep = ownFrameZ(p) < -(line + 96);
    // The z range of the attacked box, ordered low to high for either end.
    const int32_t zLo = p->team && p->team->end == 1 ? -hl : line;
    const int32_t zHi = p->team && p->team->end == 1 ? -line : hl;
    if (deep && !Team_nearestOpponentInBox(p, -hw, hw, zLo, zHi, dist, SLOT_NONE)) {
      dist /= 2;
      *out = Point3{at.x, 0, at.z - dist * forwardSign(p)};
    } else {
      const int32_t ga = PlayerPair_angle(p, a), gb = PlayerPair_angle(p, b);
      // Less than 44 units, about 15 degrees, is too narrow to run through. In his own third he
      // goes round one of the two at random; elsewhere he makes for the goal.
      if (gb - ga < 44) {
        if (inOwnThird(p)) {
          if (Match_random() & 1u)
            Ai_sidestepTarget(p, a, dist, 1, out);
          else
            Ai_sidestepTarget(p, b, dist, 0, out);
        } else {
          towardsGoalEnd();
        }
      } else {
        // Runs along the middle of the gap: angles of -100 and 60 give -20.
        Fix_pointAtAngle(at, dist, Loco_fold(ga + (gb - ga) / 2), out);
      }
    }
    uint32_t nd = 0;
    PlayerObject *mate = p->team ? Team_nearestPlayer(*out, p->team, p->currentSlot, &nd) : nullptr;
    // A team mate within 288 would share the same space, so the point is moved beside him. The
    // side is drawn only in that case.
    if (mate && mate != p && PlayerPair_distance(p, mate) <= 288)
      Ai_sidestepTarget(p, mate, dist, int(Match_random() & 1u), out);
    // A point far off the way the team plays is pulled in along his heading.
    const int32_t rel = Ai_angleDiff(MATH_atan2(out->x - at.x, out->z - at.z), forwardHeading(p));
    // More than 198 units, about 70 degrees, off the playing direction counts as too far.
    if (rel > 198)
      Fix_pointAtAngle(at, dist / 2, p->loco.heading, out);
  }
  // Near a goal line the planned point is dropped. In the strip by the touchline he goes forward
  // from his own half or infield from the other; elsewhere he stays where he is.
  if (std::abs(out->z) > hl - 288) {
    *out = at;
    if (std::abs(at.x) > hw - 576) {
      if (inOwnHalf(p))
        out->z += dist * forwardSign(p);
      else
        out->x += at.x > 0 ? -dist : dist;
    }
  } else if (std::abs(out->x) > hw - 576) {
    *out = Point3{at.x, 0, at.z + dist * forwardSign(p)};
  }
  // Needed after the corrections above, since they start from his own position, which may itself
  // lie outside these margins.
  out->x = MATH_clamp(out->x, -(hw - 576), hw - 576);
  out->z = MATH_clamp(out->z, -(hl - 288), hl - 288);
  out->y = 0;
}

namespace {

bool inAttackedBoxAt(const PlayerObject *p, const Point3 &q)
{
  return std::abs(q.x) < 1056 && ownFrameZ(p, q.z) < -(pitch().halfLength - 864);
}

// Negative once the tick has passed, so callers that need a duration must clamp it.
int32_t ticksUntil(int32_t tick) { return tick - int32_t(Match_clock()->matchTicks); }

} // namespace

int Ai_chaseDecision(PlayerObject *p, const PlayerObject *opp)
{
  if (!opp || !p->team)
    return 0;
  const int32_t level = p->team->skillLevel;
  // At skill levels 0 and 1 half of the chances are given up, each level reading its own bit. From
  // level 2 on no number is drawn here.
  if (level < 2 && !((Match_random() >> (4 * level)) & 1u))
    return 0;
  const BallRecord &b = *Ball_record();
  const Point3 t{b.targetPoint.x, 0, b.targetPoint.z};
  const int32_t d = Fix_approxLength(t.x - p->loco.posX, t.z - p->loco.posZ);
  const int32_t od = Fix_approxLength(t.x - opp->loco.posX, t.z - opp->loco.posZ);
  const int32_t heading = MATH_atan2(t.x - p->loco.posX, t.z - p->loco.posZ);
  const int32_t r =
      Loco_reachableDistance(&p->loco, p->loco.sprintSpeed, heading, std::max(ticksUntil(b.arrivalTick), 0), 1, 0);
  // He needs 96 to spare at a sprint: a reach of 500 for a ball 420 away leaves 80 and is refused.
  if (r - d < 96)
    return 0;
  // In the attacked box reach alone is enough. In his own box he also goes when he is less than 48
  // further from the ball than the opponent.
  if (std::abs(t.x) < 1056 && std::abs(t.z) > pitch().halfLength - 864) {
    if (ownFrameZ(p, t.z) < 0)
      return 1;
    return d - od < 48 ? 1 : 0;
  }
  if (d < od)
    return 1;
  // When up to 144 further away he goes one time in 32. The number is drawn only inside that
  // margin.
  return d < od + 144 && Match_random() % 32u == 0 ? 1 : 0;
}

// Chooses between shot, pass and clearance as seen from the point where the ball will arrive. With
// a team set a kick is requested in every case, so a 0 means the ball is close and not that
// nothing was done.
int Ai_firstTimeChoice(PlayerObject *p)
{
  TeamRecord *team = p->team;
  if (!team)
    return 0;
  const int32_t bonus = Ai_levelBonus(p);
  const int32_t good = kGoodLevel + bonus, low = kMiddleLevel + bonus;
  team->designatedReceiver = nullptr;
  const BallRecord &b = *Ball_record();
  const Point3 f{b.targetPoint.x, 0, b.targetPoint.z};
  ReceiverRating ratings[11];
  ReceiverBest best[3];
  int32_t indexes[2];
  Ai_rateReceivers(p, ratings, best, indexes, 2, 1);
  ShotCandidate shots[5];
  const ShotCandidate &shot = shots[Ai_aimPoint(p, shots)];
  int32_t chosen = ratings[indexes[1]].rating >= good ? indexes[1] : indexes[0];
  bool shoot = team->calledPlayer == p || inAttackedBoxAt(p, f);
  bool clear = false;
  if (!shoot) {
    // With no good receiver in the first group, a shot from just outside the box is tried, then
    // the second group. If that fails as well, a ball deep before his own goal is cleared, and
    // otherwise the earlier choice stands.
    if (best[0].best < good) {
      const int32_t line = -(pitch().halfLength - 864) + 240;
      const Point3 &g = pitch().goalCentre[team->end ^ 1];
      // The line lies 240 in front of the box, but the goal centre must also be within 960, which
      // rules out wide positions.
      shoot = ownFrameZ(p, f.z) <= line && std::abs(f.x) < 1200 && Fix_approxLength(g.x - f.x, g.z - f.z) < 960;
      if (!shoot) {
        if (best[1].best < good)
          clear = std::abs(f.x) < 1056 && ownFrameZ(p, f.z) > pitch().length / 4;
        else
          chosen = best[1].bestIndex;
      }
    } else {
      chosen = best[0].bestIndex;
    }
  }
  const int result = ticksUntil(b.arrivalTick) > 25 ? 1 : 0;
  PlaneVector v;
  if (shoot) {
    Fix_vectorApproxAngle(f, Point3{shot.x, shot.y, shot.z}, &v);
    // The lower limit of -1 lets a power hint of -1 through unchanged, where passes are clamped at
    // 0.
    Kick_requestTowards(&p->kick, v, nullptr, MATH_clamp(shot.powerHint, -1, 1600), shot.y, 0, 4, 6, result);
    return result;
  }
  int32_t power;
  const ReceiverRating &rt = ratings[chosen];
  if (clear || rt.rating < low) {
    const Point3 &g = pitch().goalCentre[team->end ^ 1];
    Point3 point;
    // The search point lies 2160 from the landing point, in the direction from the player to the
    // goal centre.
    Fix_pointAtAngle(f, 2880 * 3 / 4, MATH_atan2(g.x - p->loco.posX, g.z - p->loco.posZ), &point);
    PlayerObject *n = Team_nearestPlayer(point, team, p->currentSlot, nullptr);
    Point3 aim = point;
    if (n) {
      team->designatedReceiver = n;
      aim = Point3{n->loco.posX, 0, n->loco.posZ + 144 * forwardSign(p)};
    }
    Fix_vectorApproxAngle(f, aim, &v);
    power = v.length / 8 + 142;
  } else {
    team->designatedReceiver = team->players[chosen];
    Fix_vectorApproxAngle(f, Point3{rt.x, 0, rt.z}, &v);
    // Unlike in Ai_distribute, the risk only tells whether the kick is powered; the power itself
    // comes from the distance.
    power = rt.risk != 0 ? v.length / 8 + 142 : 0;
  }
  Kick_requestTowards(&p->kick, v, nullptr, MATH_clamp(power, 0, 1600), -1, 0, 4, 6, result);
  return result;
}

int Ai_interceptPoint(const PlayerObject *p, const PlayerObject *opp, Point3 *out, int *direct, int late)
{
  const BallRecord &b = *Ball_record();
  *out = Point3{b.position.x, 0, b.position.z};
  *direct = 1;
  const int32_t hw = pitch().halfWidth, hl = pitch().halfLength;
  const int32_t dx = b.position.x - p->loco.posX, dz = b.position.z - p->loco.posZ;
  const bool touch = std::abs(b.position.x) > hw - 128 && std::abs(dx) > 2 * std::abs(dz);
  const bool goalLine = std::abs(b.position.z) > hl - 128 && std::abs(dz) > 2 * std::abs(dx);
  // Both can't hold at once, as each needs its own offset to be more than twice the other. Equal
  // therefore means neither applies, and he plays the ball itself.
  if (touch == goalLine)
    return 0;
  // The next two bounces, as ticks ahead (negative: not predicted).
  auto bounceAhead = [&](int n) {
    // Bounce ticks count from the start of the flight, so the elapsed time is taken off. A tick
    // outside the predicted path gives -1 as well.
    if (b.path.bounces.count <= n)
      return -1;
    const int32_t t = b.path.bounces.tick[n] - b.flightTime;
    return Ball_pathIndex(&b.path, t) >= 0 ? t : -1;
  };
  const int32_t next = bounceAhead(0), second = bounceAhead(1);
  if (next >= 0 && second >= 0 && ownFrameZ(p, b.position.z) < 0)
    return 0;
  if (!late && next >= 0) {
    const int32_t oppTerm =
        opp ? Fix_approxLength(b.position.x - opp->loco.posX, b.position.z - opp->loco.posZ) / 4 : 0;
    // For an opponent 400 away the limit is 100 + 60 = 160 ticks. The point lies 96 from the ball
    // on the player's side, and direct stays 1 although the answer is 1.
    if (b.lastKicker && b.lastKicker->team != p->team && next < oppTerm + 60) {
      Fix_pointAtAngle(b.position, 96, MATH_atan2(-dx, -dz), out);
      out->y = 0;
      return 1;
    }
  }
  const Point3 &run = Player_runTarget(p);
  if (touch) {
    // He is outside when he is more than 27 nearer the touchline than the ball, on the same side.
    // The offset is then 16 instead of 112, so he first swings wide round the ball and then closes
    // in.
    const bool outside = (b.position.x > 0) == (p->loco.posX > 0) && std::abs(p->loco.posX) > std::abs(b.position.x) + 27;
    const int32_t v = std::abs(run.x - p->loco.posX) <= 32 || outside ? 16 : 112;
    out->z += p->loco.posZ > out->z ? v : -v;
    out->x += b.position.x > 0 ? v : -v;
  } else {
    // The same approach with x and z exchanged, for a ball by the goal line.
    const bool outside = (b.position.z > 0) == (p->loco.posZ > 0) && std::abs(p->loco.posZ) > std::abs(b.position.z) + 27;
    const int32_t v = std::abs(run.z - p->loco.posZ) <= 32 || outside ? 16 : 112;
    out->x += p->loco.posX > out->x ? v : -v;
    out->z += b.position.z > 0 ? v : -v;
  }
  *direct = 0;
  return 1;
}

namespace {

// The shot bases of the free-play decision by mentality (the tactical level).
constexpr int32_t kShotBase[5] = {120, 130, 145, 155, 160};
// A ball above this height is rated with the last argument 1, and may be cleared from outside the
// own third.
constexpr int32_t kHighBall = 114;

bool humanless(const TeamRecord *t) { return t->humanCount == 0; }

bool ballInOwnBox(const PlayerObject *p) { return Pitch_inPenaltyAreaAt(p->team->end, Ball_record()->position); }

// The hold flag of the free-play decision: the team keeps the ball while few
// of its players are ahead of it and many opponents are behind it.
bool holdFlag(const PlayerObject *p)
{
  // Leaves before the draw, so a ball in the own box uses up no random number.
  if (ballInOwnBox(p))
    return false;
  const uint32_t r = Match_random();
  const TeamRecord *t = p->team;
  const int32_t a = TeamAi_attackCount(t->index);
  const int32_t d = (t->otherTeam ? TeamAi_goalSideCount(t->otherTeam->index) : 0) - a;
  // One draw serves all the cases. With fewer than two in attack the chance to hold rises with d:
  // 3 in 4 at 2, 15 in 16 at 3, and 127 in 128 above that.
  return (a < 2 && d == 2 && r % 4 != 0) || (a < 2 && d == 3 && r % 16 != 0) ||
         (a < 2 && d > 3 && r % 128 != 0) || (a == 2 && d > 4 && (r & 1)) ||
         (!(ownFrameZ(p) < 0) && a < t->playerCount / 2 && r % 16 != 0);
}

// The kick of a loose-ball choice: kind 1 (a played ball), 2 (along the
// ground) or 3 (a shot), through the kick profile.
void chaseKick(PlayerObject *p, PlaneVector v, int32_t power, int kind, const ShotCandidate *shot, int32_t ballHeight)
{
  // A shot skips the clamp so that a negative power hint reaches the kick unchanged.
  if (kind != 3)
    power = MATH_clamp(power, 0, 1600);
  // A zero power is replaced by a small one: a length of 640 gives 20 + 5 = 25.
  if (power == 0)
    power = v.length / 32 + v.length / 128;
  const uint32_t flags = kind == 3 ? 64 : kind == 1 ? 16 : 32;
  const bool outfield = !(p->team && p == p->team->goalkeeper);
  const KickProfile profile =
      Kick_chooseProfile(p->loco.heading, p->loco.posY != 0, ballHeight, outfield, flags, v.dx, v.dz);
  Point3 point;
  if (shot)
    point = Point3{shot->x, shot->y, shot->z};
  Kick_requestTowards(&p->kick, v, shot ? &point : nullptr, power, shot ? shot->y : -1, 0, profile.type, profile.style,
                      p->loco.posY > 0 ? 1 : 0);
  TeamRecord *t = p->team;
  // After such a short ball the kicker is remembered as committed. Ai_chaseChoice then stops his
  // team mates at that check, until his own next call clears it.
  if (humanless(t) && ownFrameZ(p) < 0 && profile.type == 2 && v.length < 240 && p->supportRole == 6)
    t->committedPlayer = p;
}

} // namespace

// Goes through the choices in order: the called player's shot, a ball into the box, a shot on
// merit, a pass, and a clearance if the chosen rating is low. A 0 means no kick was requested, and
// the designated receiver is then empty.
int Ai_chaseChoice(PlayerObject *p, int32_t ballHeight)
{
  TeamRecord *team = p->team;
  if (!team)
    return 0;
  const PitchGeometry &g = pitch();
  const PlayerObject *opp = team->otherTeam ? team->otherTeam->ballSidePlayer : nullptr;
  // Without an opponent the distance is the largest value, so the tests for a close one fail
  // without a null check.
  const int32_t oppDistance = opp ? PlayerPair_distance(p, opp) : INT32_MAX;
  const int32_t bonus = Ai_levelBonus(p);
  const int32_t high = kOwnThirdLevel + bonus, good = kGoodLevel + bonus, low = kMiddleLevel + bonus;
  const int32_t level = MATH_clamp(team->skillLevel, 0, 2);
  // For tactical level 2 and skill level 1 this is (145 + 60) / 2 = 102, plus 8, minus 16, so 94.
  const int32_t shotLevel = (kShotBase[MATH_clamp(team->tacticalLevel, 0, 4)] + 60) / 2 + 8 * level - 16;
  team->designatedReceiver = nullptr;
  ReceiverRating ratings[11];
  ReceiverBest best[3];
  int32_t indexes[2];
  Ai_rateReceivers(p, ratings, best, indexes, inOwnThird(p) ? 2 : -1, ballHeight > kHighBall ? 1 : 0);
  ShotCandidate shots[5];
  const ShotCandidate &shot = shots[Ai_aimPoint(p, shots)];
  // Must come before the committed-player check below, or he would be stopped by his own mark.
  if (humanless(team) && team->committedPlayer == p)
    team->committedPlayer = nullptr;
  const Point3 from = Player_position(p);
  auto shoot = [&] {
    PlaneVector v;
    Fix_vectorApproxAngle(from, Point3{shot.x, 0, shot.z}, &v);
    chaseKick(p, v, shot.powerHint, 3, &shot, ballHeight);
    return 1;
  };
  if (team->calledPlayer == p)
    return shoot();
  const bool hold = holdFlag(p);
  // The random part runs from 0 to 848 in steps of 16, so how near the goal line a ball into the
  // box starts varies from call to call.
  const int32_t depth = g.halfLength - 240 - 16 * int32_t(Match_random() % 54u);
  const int32_t goalZ = attackedGoalZ(p);
  const int32_t fwd = forwardSign(p);
  const bool inAttackedBox = Pitch_inPenaltyAreaAt(team->end ^ 1, from);

  // A ball into the box from the attacking third.
  if (inAttackingThird(p) && !inAttackedBox && best[0].best > 0 &&
      (std::abs(p->loco.posZ) > depth || std::abs(p->loco.posZ) > g.halfLength - 864 + 432)) {
    const ReceiverRating &rt = ratings[best[0].bestIndex];
    if (Pitch_inPenaltyArea(Point3{rt.x, 0, rt.z}) || (Match_random() & 1u)) {
      PlayerObject *receiver = team->players[best[0].bestIndex];
      Point3 aim{rt.x, 0, rt.z + 192 * fwd};
      int32_t power = rt.risk;
      // A target under 720 away is swapped for the team mate nearest a spot 576 in front of goal.
      // Power -1 marks that it must be worked out again from the new length.
      if (Fix_approxLength(aim.x - from.x, aim.z - from.z) < 720) {
        const Point3 spot{0, 0, goalZ - 576 * fwd};
        uint32_t d = 0;
        receiver = Team_nearestPlayer(spot, team, SLOT_NONE, &d);
        if (!receiver || d > 960)
          return 0;
        aim = Point3{receiver->loco.posX, 0, receiver->loco.posZ + 192 * fwd};
        power = -1;
      }
      PlaneVector v;
      Fix_vectorApproxAngle(from, aim, &v);
      if (power < 0)
        power = v.length / 8 + 114;
      team->designatedReceiver = receiver;
      chaseKick(p, v, std::max(power, 228), 2, nullptr, ballHeight);
      return 1;
    }
  }
  if ((team->committedPlayer && team->committedPlayer->control) || (humanless(team) && team->committedPlayer))
    return 0;
  if (inAttackedBox || shot.total >= shotLevel)
    return shoot();

  // The pass ladder: a receiver who qualifies at the level, the good one
  // first. (A humanless team with a reserved player has not kicked at all.)
  auto qualifies = [&](int k, int32_t at) {
    // The good entry wins over the best one when both reach the mark; -1 means neither does.
    if (best[k].good >= at)
      return best[k].goodIndex;
    return best[k].best >= at ? best[k].bestIndex : -1;
  };
  int32_t chosen = qualifies(0, high);
  // The lower mark of 75 is accepted from the first group only when the team is holding and an
  // opponent is within 287.
  if (chosen < 0 && hold && oppDistance <= 287)
    chosen = qualifies(0, good);
  if (chosen < 0)
    chosen = qualifies(1, good);
  if (chosen < 0)
    return 0;
  const ReceiverRating &rt = ratings[chosen];
  PlaneVector v;
  if (rt.rating < low) {
    const TeamRecord *other = team->otherTeam;
    if ((other && TeamAi_attackCount(other->index) < 2) || (!inOwnThird(p) && ballHeight <= kHighBall))
      return 0;
    // A clearance straight forward, bent round a close opponent.
    int32_t heading = forwardHeading(p);
    if (opp && oppDistance < 240) {
      const int32_t half = std::max(oppDistance / 2, 1);
      const int32_t bend = (Match_random() & 1u) ? std::min(MATH_asin(64, half), int32_t(171)) : MATH_asin(128, half);
      const int32_t toOpp = PlayerPair_angle(p, opp);
      const int32_t off = Loco_fold(heading - toOpp);
      // If straight forward lies within the bend of the opponent, the heading moves to the edge on
      // the side where it already is. With him at 20 and a bend of 113, heading 0 becomes -93.
      if (bend >= std::abs(off))
        heading = Loco_fold(toOpp + (off >= 0 ? bend : -bend));
    }
    v = polar(g.halfWidth, heading);
    chaseKick(p, v, 342, 1, nullptr, ballHeight);
    return 1;
  }
  team->designatedReceiver = team->players[chosen];
  Fix_vectorApproxAngle(from, Point3{rt.x, 0, rt.z}, &v);
  chaseKick(p, v, rt.risk, rt.risk != 0 ? 1 : 2, nullptr, ballHeight);
  return 1;
}

// Aims the follow-up at the receiver's present position instead of the one used for the first
// request. It does nothing without a designated receiver or when the kick is not of kind 4 or 6.
void Ai_followUpPass(PlayerObject *p)
{
  TeamRecord *team = p->team;
  KickController &k = p->kick;
  const PlayerObject *target = team ? team->designatedReceiver : nullptr;
  if (!target || (k.kind != 4 && k.kind != 6))
    return;
  const int32_t pair = PlayerPair_distance(p, target);
  const Point3 from = Player_position(p);
  // Raised towards +z whichever way the team attacks, as the distribution's
  // clearance is.
  const Point3 aim{target->loco.posX, 0, target->loco.posZ + pair / 16};
  PlaneVector v;
  Fix_vectorApproxAngle(from, aim, &v);
  int32_t lowEdge = 0, highEdge = 0;
  Kick_directionWindow(&k, &lowEdge, &highEdge);
  // The new heading is held inside the window the kick still allows, so the receiver may be missed
  // to one side if he has moved beyond it.
  const int32_t heading = MATH_clamp(Loco_fold(v.heading), lowEdge, highEdge);
  // A kick already built gets a fresh request with a quarter of the length as power. Otherwise the
  // request is built here, with the distance held between 80 and 800.
  if (k.flags & KICK_BUILT) {
    Kick_requestTowards(&k, polar(v.length, heading), nullptr, v.length / 4, -1, 0, 4, 6, 1);
    return;
  }
  const int32_t distance = MATH_clamp(v.length, 80, 800);
  Point3 point;
  Fix_pointAtAngle(from, distance, heading, &point);
  point.y = -192;
  Kick_buildRequest(p, polar(distance, heading), 5, 1, &point, 15 << 16, 0, 0, 4, 6, 0);
}
