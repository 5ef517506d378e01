// Pass evaluation. All scores are integers or rounded 16.16 products; the
// lane test stops at the first opponent that decides it, and the role score
// draws once per rated receiver, so the draws are part of the lock-step
// state.
#include "pc/source/players/passeval.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/playerpair.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Tunable constants, read at every use.
struct PassTuning {
  // A pass counts as short below 480 with the lane flag set and below 1920 without it; only short
  // passes start with risk 0.
  int32_t shortWithFlag = 480, shortWithoutFlag = 1920;
  int32_t minimumPass = 192;
  int32_t highBallLongPass = 2880, highBall = 114;
  int32_t blockedLaneLong = 1200;
  int32_t laneRadiusMin = 64, laneRadiusMax = 160;
  // Angles use 1024 units per turn, so the lane's half-angle stays between about 15 and 45
  // degrees.
  int32_t laneAngleMin = 43, laneAngleMax = 128;
  int32_t behindReceiver = 85;
  int32_t lineUpBonus = 25;
  int32_t facingFirst = 256, facingSecond = 342;
  int32_t equalTimes = 60;
  int32_t tieScore = 50, lateScore = 40, earlyScore = 60;
  int32_t timeSpanLow = -300, timeSpanHigh = 300;
  int32_t marginNormal = 40, marginOwnThird = 90, marginFloor = -150;
  int32_t goodSum = 140;
  int32_t forwardLeadCap = 336;
  int32_t zoneAngles[3] = {171, 284, 341};
  int32_t zoneLengths[3] = {384, 624, 1920};
  int32_t boxHalfWidth = 1056, boxDepth = 864;
};
const PassTuning kTune;

// Rows are the target class (0 to 2) and columns the clamped tactical level (0 to 4). At level 4
// classes 0 and 1 score the same, while at level 0 only class 0 scores.
const uint8_t kRoleScore[3][5] = {{100, 100, 80, 50, 40}, {0, 10, 30, 30, 40}, {0, 5, 10, 10, 10}};
// By distance band, then pass style.
const uint8_t kDistanceScore[4][3] = {{0, 20, 0}, {20, 60, 30}, {40, 50, 30}, {20, 5, 70}};
// Rows: own half deep, own half near the middle, attacking half near the
// middle, attacking half deep; columns by pass style.
const uint8_t kAreaWide[4][3] = {{40, 40, 40}, {20, 0, 20}, {30, 20, 40}, {30, 20, 35}};
const uint8_t kAreaCentral[4][3] = {{0, 20, 0}, {20, 40, 0}, {20, 40, 10}, {50, 50, 50}};

// No routine chooses another column yet: every team plays style 0.
constexpr int kPassStyle = 0;

const PitchGeometry &pitch() { return *Pitch_geometry(); }
int32_t halfLength() { return pitch().halfLength; }
int32_t pitchLength() { return pitch().length; }

// z in the frame where the team's own goal lies at +z.
int32_t ownFrameZ(const PlayerObject *p, int32_t z) { return p->team && p->team->end == 1 ? z : -z; }
int32_t ownFrameZ(const PlayerObject *p) { return ownFrameZ(p, p->loco.posZ); }
bool inAttackingHalf(const PlayerObject *p) { return ownFrameZ(p) < 0; }
// The own goal is at +z in this frame, so the middle third runs from -length/6 to +length/6 and
// belongs to neither third test.
bool inAttackingThird(const PlayerObject *p) { return ownFrameZ(p) < -pitchLength() / 6; }
bool inOwnThird(const PlayerObject *p) { return ownFrameZ(p) > pitchLength() / 6; }
// Inside the penalty area of the half the player's team attacks.
bool inAttackedBox(const PlayerObject *team, int32_t x, int32_t z)
{
  // The team argument only supplies the direction of play; x and z may be any point, such as a
  // pass target. There is no check against the goal line, so a point beyond it also counts as
  // inside.
  return std::abs(x) < kTune.boxHalfWidth && ownFrameZ(team, z) < -(halfLength() - kTune.boxDepth);
}
bool inAttackedBox(const PlayerObject *p) { return inAttackedBox(p, p->loco.posX, p->loco.posZ); }

int32_t mentality(const PlayerObject *p)
{
  const int32_t m = p->team ? p->team->tacticalLevel : 2;
  // The level is a column index into kRoleScore, so it must stay within 0..4. A player without a
  // team gets the middle column.
  return m < 0 ? 0 : m > 4 ? 4 : m;
}

// Passing x before z puts direction 0 along +z, matching the headings these angles are compared
// with.
int32_t directionTo(const Point3 &from, const Point3 &to) { return MATH_atan2(to.x - from.x, to.z - from.z); }

bool onPitch(const PlayerObject *p)
{
  return std::abs(p->loco.posX) <= pitch().halfWidth && std::abs(p->loco.posZ) <= halfLength();
}

void keep(int32_t value, int32_t index, int32_t *best, int32_t *bestIndex)
{
  // Ties go to the later index. Because the bests start at -1, even a rating of 0 is kept when
  // nothing better came before it.
  if (value >= *best) {
    *best = value;
    *bestIndex = index;
  }
}

} // namespace

int32_t Ai_fixMul(int32_t a, int32_t b) { return Fix_mul(a, b); }

int32_t Ai_angleDiff(int32_t a, int32_t b) { return std::abs(Loco_fold(a - b)); }

int32_t Ai_timeToPoint(const LocoRecord &loco, const Point3 &point)
{
  const int32_t d = Fix_approxLength(point.x - loco.posX, point.z - loco.posZ);
  // The divisor works out as the run speed plus half the current speed; the sum is formed in 64
  // bits so that it cannot overflow before the halving.
  const int32_t speed = int32_t((int64_t(loco.velocity.length) + 2 * int64_t(loco.runSpeed)) / 2);
  return MATH_muldiv(d, 65536, speed);
}

// A pass of 960 gives 30 when short and 60 otherwise.
int32_t Ai_interceptMargin(int32_t length, int short_) { return short_ ? length >> 5 : (length >> 5) * 2; }

// Here m is the receiver's time, o the opponent's and c the margin for the ball. Gaps under 60
// score 50; beyond that, a leading receiver scores 60 to 100 and a trailing one 40 down to 0.
int32_t Ai_interceptScore(int32_t m, int32_t o, int32_t c)
{
  int32_t d = o - m;
  if (std::abs(d) < kTune.equalTimes)
    return kTune.tieScore;
  if (d < 0) {
    // When the opponent would be there before the margin has run out, his lead counts only from
    // the margin. With m 200, o 100 and c 150 the gap shrinks from -100 to -50, and the score is
    // 34 instead of 27.
    if (c >= o) {
      if (c >= m)
        return kTune.lateScore;
      d = c - m;
    }
    // Falls from 40 at a tie to 0 at the end of the span: the later the
    // receiver, the worse the pass.
    return d < kTune.timeSpanLow ? 0 : kTune.lateScore + kTune.lateScore * d / -kTune.timeSpanLow;
  }
  // The mirrored case: a receiver who is there before the margin gains nothing by waiting, so his
  // lead also counts from c. A lead of 150 then scores 80.
  if (c >= m) {
    if (c >= o)
      return kTune.earlyScore;
    d = o - c;
  }
  return d > kTune.timeSpanHigh ? 100 : kTune.earlyScore + (100 - kTune.earlyScore) * d / kTune.timeSpanHigh;
}

// v is the receiver's lead in ticks. The own third asks for 90 instead of 40 for full marks, so a
// lead of 20 scores 75 elsewhere but only 61 there. A deficit of 75 scores 28, and the floor of 5
// keeps a late receiver distinct from a refused pass, which is 0.
int32_t Ai_passScore(int32_t v, int ownThird)
{
  const int32_t b = ownThird ? kTune.marginOwnThird : kTune.marginNormal;
  if (v >= b)
    return 100;
  if (v > 0)
    return 50 * v / b + 50;
  if (v <= kTune.marginFloor)
    return 5;
  return 45 * v / -kTune.marginFloor + 50;
}

int32_t Ai_facingScore(const PlayerObject *p, int32_t direction, int32_t middle, int32_t low)
{
  // The passer's own facing is compared with the pass direction: full marks up to a quarter turn
  // either side, middle up to about 120 degrees, low behind him.
  const int32_t a = Ai_angleDiff(direction, p->loco.facing);
  return a < kTune.facingFirst ? 100 : a < kTune.facingSecond ? middle : low;
}

int32_t Ai_receiverZone(const PlayerObject *, int32_t a, int32_t passerZ, int32_t targetZ, int32_t targetX,
                        int32_t length)
{
  const int32_t L = pitchLength();
  const int32_t hl = halfLength();
  const bool wide = std::abs(targetX) >= kTune.boxHalfWidth;
  // With the passer in the attacking third, a target is backward only if it lies more than 384
  // behind him and also short of the penalty area's front line; max picks the more lenient of the
  // two. With half length 2640 and the passer at -2400, the limit is -1776, not -2016.
  if (passerZ < -L / 6) {
    const int32_t line = std::max(passerZ + kTune.zoneLengths[0], -(hl - kTune.boxDepth));
    if (targetZ > line)
      return 2;
    if (wide)
      return 1;
    return targetZ < kTune.boxDepth - hl || a < kTune.zoneAngles[0] ? 0 : 1;
  }
  // A target deep in the own half is backward unless it is a wide ball ahead of the passer within
  // 284 units of forward.
  if (targetZ >= L / 4)
    return targetZ < passerZ && wide && a <= kTune.zoneAngles[1] ? 0 : 2;
  if (a < kTune.zoneAngles[0])
    return 0;
  // Sideways targets, and slightly backward ones under 624, are square. Central ones in the last
  // quarter of the pitch are promoted to forward, and those longer than 1920 drop to class 2.
  if (a < kTune.zoneAngles[1] || (a < kTune.zoneAngles[2] && length < kTune.zoneLengths[1])) {
    if (!wide && targetZ < -L / 4)
      return 0;
    return length <= kTune.zoneLengths[2] ? 1 : 2;
  }
  return 2;
}

int32_t Ai_passLaneOpen(const PlayerObject *passer, const PlayerObject *receiver, const Point3 &target,
                        const PlaneVector &vector, int32_t *risk, int laneFlag)
{
  *risk = 0;
  const TeamRecord *team = passer->team;
  if (!team || team->playerCount < 2)
    return 0;
  const int32_t L = vector.length, H = vector.heading;
  bool isShort = L < (laneFlag ? kTune.shortWithFlag : kTune.shortWithoutFlag);
  const Point3 at = Player_position(receiver);
  const int32_t d = directionTo(at, target);
  // The lift is 9/64 of the length but at least 228: 1600 gives 228 and 1920 gives 270. It is
  // stored before the refusals below, so a refused pass can still carry a nonzero risk.
  const int32_t e = std::max(L / 8 + L / 64, 228);
  *risk = isShort ? 0 : e;
  if (L < kTune.minimumPass)
    return 0;
  if (Ball_record()->position.y > kTune.highBall && L > kTune.highBallLongPass)
    return 0;
  if (Match_playState()->phase == PHASE_THROW_IN && L > kTune.blockedLaneLong)
    return 0;
  const bool areaOk = !inAttackedBox(passer, target.x, target.z);

  TeamRecord *other = team->otherTeam;
  for (int i = 0; other && i < other->playerCount; ++i) {
    const PlayerObject *q = other->players[i];
    const int32_t m = PlayerPair_distance(passer, q);
    // diff is positive when the opponent is nearer to the passer than the target is. One more than
    // 240 beyond the target cannot block the lane.
    const int32_t diff = L - m;
    if (diff < -240)
      continue;
    const bool wall = (q->flags & PF_IN_WALL) != 0;
    // The blocking radius grows with distance, from 64 up to 160 (800 away gives 100), and is then
    // turned into an angle seen from the passer. A man in the wall keeps the fixed radius 64 and
    // skips the angle clamp.
    const int32_t r = wall ? MATH_asin(kTune.laneRadiusMin, m)
                           : MATH_clamp(MATH_asin(MATH_clamp(m / 8, kTune.laneRadiusMin, kTune.laneRadiusMax), m),
                                        kTune.laneAngleMin, kTune.laneAngleMax);
    if (Ai_angleDiff(H, PlayerPair_angle(passer, q)) >= r)
      continue;
    // An opponent farther off than the target who would have to chase from behind the receiver's
    // run does not block.
    const int32_t t = Ai_angleDiff(PlayerPair_angle(q, receiver), d);
    if (t < kTune.behindReceiver && diff < 0)
      continue;
    if (laneFlag && m < kTune.minimumPass)
      continue;
    // The ball can go over an opponent in the lane only if the pass is at least 1200 long, he is
    // not beyond the target, and, without the lane flag, he is at least 240 from the passer. He
    // must also be 240 short of the target unless that lies in the attacked box. Wall men are
    // exempt from all of this.
    if (!wall && (diff < 0 || L < kTune.blockedLaneLong || (!laneFlag && m < 240) || (diff < 240 && areaOk)))
      return 0;
    *risk = e;
    // The pass is now a lifted one, which doubles the margin and selects the intercept score
    // below. Later opponents in the list are not examined.
    isShort = false;
    break;
  }

  uint32_t nd = 0;
  const PlayerObject *n = other ? Team_nearestPlayer(target, other, SLOT_NONE, &nd) : nullptr;
  const int32_t tr = Ai_timeToPoint(receiver->loco, target);
  // With no opponent found, four times the receiver's own time stands in, so he normally wins the
  // race.
  const int32_t to = n ? Ai_timeToPoint(n->loco, target) : 4 * tr;
  const int32_t margin = Ai_interceptMargin(L, isShort);
  int32_t score;
  // A nonzero risk is at least 228, so this test separates lifted passes from short ones. For
  // short ones both times are raised to the margin first: with margin 30, times 20 and 50 give a
  // lead of 20, not 30.
  if (*risk >= 115)
    score = Ai_interceptScore(tr, to, margin);
  else
    score = Ai_passScore(std::max(to, margin) - std::max(tr, margin), inOwnThird(receiver));
  // Subtracting 512 reverses the direction, giving the one from the opponent back to the passer. A
  // receiver whose run points that way, within 85 units, earns the bonus.
  if (n && Ai_angleDiff(PlayerPair_angle(passer, n) - 512, d) < kTune.behindReceiver)
    score = std::min(score + kTune.lineUpBonus, 100);
  return score;
}

void Ai_evaluateReceiver(const PlayerObject *passer, const PlayerObject *receiver, const Point3 &target,
                         int32_t facingMid, int32_t facingLow, int32_t forwardAngle, ReceiverRating *out,
                         PlaneVector *vector, int laneFlag)
{
  Fix_vectorApproxAngle(Player_position(passer), target, vector);
  const int32_t a = Ai_angleDiff(vector->heading, forwardAngle);
  out->x = target.x;
  out->y = target.y;
  out->z = target.z;
  out->zoneClass =
      Ai_receiverZone(passer, a, ownFrameZ(passer), ownFrameZ(passer, target.z), target.x, vector->length);
  // This leaves before the lane test, so lane, risk and facing keep whatever the caller put in the
  // record.
  if (vector->length > pitchLength() / 4 && out->zoneClass == 2) {
    out->rating = 0;
    return;
  }
  int32_t lane = Ai_passLaneOpen(passer, receiver, target, *vector, &out->risk, laneFlag);
  // Inside the attacked box a poor lane is raised to 50, but a refused one stays 0.
  if (inAttackedBox(receiver) && lane >= 1 && lane <= 49)
    lane = 50;
  out->lane = lane;
  out->facing = Ai_facingScore(passer, vector->heading, facingMid, facingLow);
  // 655/65536 is about one hundredth, so this is lane times facing as a percentage, rounded to a
  // multiple of four. Lane 85 and facing 70 give 59, then 60. A product that rounds to 0 is
  // treated like a refusal by Ai_rateReceivers.
  out->rating = (Ai_fixMul(lane * out->facing, 655) + 2) & ~3;
}

int32_t Ai_receiverPositionScore(const PlayerObject *passer, const PlayerObject *receiver, int32_t L, int32_t risk)
{
  const int32_t len = pitchLength();
  int32_t s[4];
  for (int i = 0; i < 4; ++i)
    s[i] = kDistanceScore[i][kPassStyle];
  const int32_t third = std::min(len / 3, 1680);
  // A receiver in the own third favours short support: the second band doubles to 40, while the
  // third falls to 10 and the fourth to 0.
  if (inOwnThird(receiver)) {
    s[1] *= 2;
    s[2] = 10;
    s[3] = 0;
  } else if (!(inAttackingHalf(receiver) && !inAttackingThird(passer))) {
    s[2] = L > third ? 0 : 15;
    s[3] = L > third ? 0 : 5;
  }
  int32_t score;
  if (L < kTune.minimumPass)
    score = s[0];
  else if (L < std::min(len / 5, 960))
    score = s[1];
  else if (L < third)
    score = risk > 114 ? s[2] / 2 : s[2];
  else if (L < std::min(len / 2, 2640))
    score = s[3];
  else
    score = 0;
  const bool attacking = inAttackingHalf(receiver);
  const bool deep = std::abs(receiver->loco.posZ) > len / 4;
  const int row = attacking ? (deep ? 3 : 2) : (deep ? 0 : 1);
  const bool wide = std::abs(receiver->loco.posX) >= pitch().width / 4;
  return score + (wide ? kAreaWide : kAreaCentral)[row][kPassStyle];
}

int32_t Ai_receiverRoleScore(const PlayerObject *passer, const PlayerObject *receiver, int32_t zoneClass)
{
  const int32_t k = mentality(passer);
  int32_t sA = kRoleScore[0][k], sB = kRoleScore[1][k], sC = kRoleScore[2][k];
  if (inAttackedBox(receiver)) {
    sA += 20;
    if (std::abs(receiver->loco.posX) < 684)
      sA += 30;
  }
  // The draw must happen even when the test below fails, since making it conditional would shift
  // every later draw. It moves the line by 0 to 416 towards the goal line, so the bonus for a wide
  // passer near the byline starts at a varying depth.
  const int32_t r = int32_t(Match_random() % 27u);
  const int32_t line = halfLength() - kTune.boxDepth + 16 * r;
  if (inAttackingHalf(passer) && std::abs(passer->loco.posZ) > line &&
      std::abs(passer->loco.posX) > pitch().halfWidth - kTune.boxHalfWidth)
    sA += 80;
  if (!inAttackingHalf(receiver) && inAttackingThird(passer))
    sC = 0;
  return zoneClass == 0 ? sA : zoneClass == 1 ? sB : sC;
}

void Ai_rateReceivers(const PlayerObject *passer, ReceiverRating ratings[11], ReceiverBest best[3],
                      int32_t bestIndexes[2], int skipClass, int laneFlag)
{
  const TeamRecord *team = passer->team;
  const int32_t forwardAngle = team && team->end == 1 ? 512 : 0;
  int32_t overall = -1, overallGood = -1;
  bestIndexes[0] = bestIndexes[1] = 0;
  // -1 marks a class without a candidate. The indexes start at 0, which is also a valid player
  // index, so an index alone does not prove that anyone was found.
  for (int c = 0; c < 3; ++c)
    best[c] = ReceiverBest{-1, 0, -1, 0};
  for (int i = 0; i < 11; ++i)
    ratings[i] = ReceiverRating{};
  if (!team)
    return;
  const BallRecord &ball = *Ball_record();
  const bool runTargets =
      (team->teamFlags & TF_ATTACKING) != 0 && Match_playState()->teamOrder != team->index;
  for (int i = 0; i < team->playerCount && i < 11; ++i) {
    const PlayerObject *r = team->players[i];
    if (r == passer || r == team->goalkeeper || !onPitch(r))
      continue;
    Point3 target;
    if (runTargets) {
      target = r->runPoint;
    } else {
      const int32_t toBall = Fix_approxLength(ball.position.x - r->loco.posX, ball.position.z - r->loco.posZ);
      // The receiver is led towards the attacked goal by a quarter of his distance to the ball:
      // 800 gives 200, and the cap of 336 is reached at 1344.
      const int32_t lead = std::min(toBall / 4, kTune.forwardLeadCap);
      target = Point3{r->loco.posX, 0, r->loco.posZ + (team->end == 1 ? -lead : lead)};
    }
    ReceiverRating &rt = ratings[i];
    PlaneVector v;
    Ai_evaluateReceiver(passer, r, target, 70, 35, forwardAngle, &rt, &v, laneFlag);
    int32_t sum = 0;
    // Refused receivers get no bonus and cause no random draw, so any change to the lane rules
    // also changes the number of draws.
    if (rt.rating != 0) {
      rt.position = Ai_receiverPositionScore(passer, r, v.length, rt.risk);
      rt.role = Ai_receiverRoleScore(passer, r, rt.zoneClass);
      sum = rt.position + rt.role;
      // One eighth of the sum is added, so 160 is worth 20 points and lane and facing remain
      // dominant.
      rt.rating += sum >> 3;
    }
    // The skip comes after the rating, so the record is complete and the draw has been made
    // whichever class is skipped.
    if (rt.zoneClass == skipClass)
      continue;
    ReceiverBest &b = best[rt.zoneClass];
    // The overall best is never below a class best, so a rating that fails here could not have
    // improved the overall one either.
    if (rt.rating >= b.best) {
      keep(rt.rating, i, &b.best, &b.bestIndex);
      keep(rt.rating, i, &overall, &bestIndexes[0]);
    }
    if (sum > kTune.goodSum && rt.rating >= b.good) {
      keep(rt.rating, i, &b.good, &b.goodIndex);
      keep(rt.rating, i, &overallGood, &bestIndexes[1]);
    }
  }
}

int32_t Ai_passFreedom(const PlayerObject *passer, const PlayerObject *receiver, const PlaneVector *pass)
{
  const int32_t L = pass ? pass->length : PlayerPair_distance(passer, receiver);
  // Both limits grow with the pass length: at 400 an opponent crowds the passer within 112 and the
  // receiver within 160.
  const int32_t c = MATH_clamp(L - 288, 48, 288);
  const int32_t a = MATH_clamp(L - 240, 48, 384);
  int32_t count = 2;
  const TeamRecord *other = passer->team ? passer->team->otherTeam : nullptr;
  for (int i = 0; other && i < other->playerCount && count > 0; ++i) {
    const PlayerObject *q = other->players[i];
    auto crowds = [&](const PlayerObject *who, int32_t limit) {
      const int32_t dist = PlayerPair_distance(who, q);
      const int k = Player_relativeDirection(who, q, nullptr);
      if (dist < limit || (k == 1 && dist < 48) || (k >= 2 && dist < limit / 3))
        return dist < 48 && k != 1 ? 2 : 1;
      return 0;
    };
    int drop = crowds(passer, c);
    // The receiver is tested only if the opponent does not already crowd the passer, so nobody is
    // charged twice. The count starts at 2 and the loop ends once it reaches 0.
    if (!drop && receiver)
      drop = crowds(receiver, a);
    count = std::max(count - drop, 0);
  }
  return count;
}
