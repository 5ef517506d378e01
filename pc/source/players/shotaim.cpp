// Shot aim point. Each call draws from the match generator in a fixed order
// (error angle, error side, height, candidate order, then per candidate the
// chip height and the goalkeeper's draws), so the draws are lock-step state.
#include "pc/source/players/shotaim.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Chooses where on the goal line a shot is aimed. Ai_aimPoint rolls one sideways error, lays out
// five points across the goal and scores each through the helpers above it. Ai_aimSpread acts as
// the gate: it weighs opponents against the line, may change height and power hint, and its 0
// leaves a point without the other scores. The power hint must be set before Ai_aimZoneScore reads
// it, so the order of these calls matters.
constexpr int32_t kLongestShot = 1728;
constexpr int32_t kHintDistance = 768;
constexpr int32_t kBlockAngle = 85;
constexpr int32_t kKeeperReach = 80;
constexpr int32_t kKeeperRush = 224, kKeeperRushOut = 96;
constexpr int32_t kBlockerRadius = 48;
constexpr int32_t kFreeRunner = 128, kFreeRunnerAngle = 171, kOwnBoxExtra = 48;
constexpr int32_t kBarHeight = 152;
constexpr int32_t kPostX = 228;
constexpr int32_t kCloseOutAction = ACTION_KEEPER_CLOSE_DOWN;

const int32_t kMidDistance[5] = {80, 60, 50, 0, 0};
const int32_t kLongDistance[5] = {20, 10, 5, 0, 0};
const int32_t kFarDistance[5] = {10, 5, 0, 0, 0};
const int32_t kAngleBelow14[5] = {40, 20, 5, 0, 0};
const int32_t kAngleBelow43[5] = {50, 35, 20, 20, 20};
const int32_t kAngleBelow114[5] = {100, 90, 60, 60, 60};
const int32_t kAngleBelow171[5] = {100, 100, 95, 95, 95};

int32_t attackedGoalZ(const PlayerObject *p)
{
  // Without a team, end 1 is taken as the attacked one.
  const int end = p->team ? p->team->end ^ 1 : 1;
  return Pitch_geometry()->goalLineZ[end];
}

int32_t mentality(const PlayerObject *p)
{
  const int32_t m = p->team ? p->team->tacticalLevel : 2;
  // The clamp keeps the level a valid index into the five-entry score tables.
  return m < 0 ? 0 : m > 4 ? 4 : m;
}

// Penalty areas: |x| < 1056, deeper than half length - 864; own is the end
// the team defends.
bool inBoxAt(int32_t x, int32_t z, int32_t goalZ)
{
  const int32_t hl = Pitch_geometry()->halfLength;
  return std::abs(x) < 1056 && std::abs(z) > hl - 864 && (z < 0) == (goalZ < 0);
}
// Only the sign of goalZ matters to inBoxAt, so negating the attacked goal's z selects the
// opposite end.
bool inOwnBox(const PlayerObject *p) { return inBoxAt(p->loco.posX, p->loco.posZ, -attackedGoalZ(p)); }
bool inAttackedBox(const PlayerObject *p) { return inBoxAt(p->loco.posX, p->loco.posZ, attackedGoalZ(p)); }

bool isBehind(int32_t a, int32_t b) { return Ai_angleDiff(a, b) > 384; }

} // namespace

int32_t Ai_fixMul2(int32_t a, int32_t b) { return Fix_mul(a, b); }

int32_t Ai_scoreBands(int32_t value, int32_t low, int32_t high)
{
  if (value <= low)
    return 20;
  if (value >= high)
    return 100;
  // With low 20 and high 100, a value of 59 scores 40, 60 to 79 score 60 and 80 to 99 score 80.
  // The low test comes first, so crossed limits cannot reach the span arithmetic with a negative
  // span.
  const int32_t span = high - low;
  if (value < low + span / 2)
    return 40;
  if (value < low + span * 3 / 4)
    return 60;
  return 80;
}

int32_t Ai_aimFacingScore(const PlayerObject *p, int32_t direction, int32_t middle, int32_t low)
{
  // Full marks reach to a quarter turn off his facing; 342 is about 120 degrees.
  const int32_t a = Ai_angleDiff(direction, p->loco.facing);
  return a < 256 ? 100 : a < 342 ? middle : low;
}

int32_t Ai_aimZoneScore(const PlayerObject *p, int32_t length, int32_t powerHint)
{
  // At level 2, length 1000 scores 5, a hint above 204 makes it 55, and standing in the attacked
  // box makes it 105.
  const int32_t k = mentality(p);
  int32_t s;
  if (length < 288)
    s = 200;
  else if (length < 576)
    s = 150;
  else if (length < 960)
    s = kMidDistance[k];
  else if (length < 1344)
    s = kLongDistance[k] + (powerHint > 204 ? 50 : 0);
  else
    s = kFarDistance[k];
  return s + (inAttackedBox(p) ? 50 : 0);
}

int32_t Ai_aimAngleScore(const PlayerObject *p)
{
  const int32_t z = attackedGoalZ(p);
  const int32_t a = MATH_atan2(kPostX - p->loco.posX, z - p->loco.posZ);
  const int32_t b = MATH_atan2(-kPostX - p->loco.posX, z - p->loco.posZ);
  // The angle the goal fills as seen from the player. From 1000 straight out it is about 73, which
  // falls in the band below 114 and scores 60 at level 2.
  const int32_t g = Ai_angleDiff(a, b);
  const int32_t k = mentality(p);
  return g < 14 ? kAngleBelow14[k] : g < 43 ? kAngleBelow43[k] : g < 114 ? kAngleBelow114[k]
       : g < 171 ? kAngleBelow171[k] : 100;
}

int32_t Ai_aimBlockScore(const PlayerObject *p, const PlayerObject *q, int32_t dir)
{
  // Answers 1 when q leaves the direction free and 0 when he blocks it, which takes both being
  // inside the radius and within 171 of dir.
  const int32_t b = PlayerPair_angle(p, q);
  const int32_t c = q->loco.speedCap;
  const int32_t d = Ai_angleDiff(b, q->loco.direction);
  const int32_t e = Ai_angleDiff(dir, p->loco.facing);
  const int32_t shift = MATH_clamp(c >> 17, 0, 15);
  // The product is formed unsigned because it can exceed 32 bits; it then wraps, where signed
  // overflow would be undefined.
  const int32_t f = Fix_mul(int32_t(uint32_t(c - (d << shift)) * 1024u), e);
  const int32_t radius = kFreeRunner + f / 32 + (inOwnBox(p) ? kOwnBoxExtra : 0);
  return PlayerPair_distance(p, q) >= radius || Ai_angleDiff(b, dir) > kFreeRunnerAngle ? 1 : 0;
}

int32_t Ai_aimSpread(const PlayerObject *p, Point3 *target, const PlaneVector &vector, int32_t *hint)
{
  const int32_t L = vector.length;
  if (L > kLongestShot)
    return 0;
  TeamRecord *other = p->team ? p->team->otherTeam : nullptr;
  // A shot more than 384 off his facing is refused here if the nearest opponent blocks it, before
  // this function draws any random number.
  if (other && isBehind(vector.heading, p->loco.facing)) {
    const PlayerObject *n = Team_nearestPlayer(Player_position(p), other, 0, nullptr);
    if (n && !Ai_aimBlockScore(p, n, vector.heading))
      return 0;
  }
  // The lifted height is 88 to 103, but never more than half the length: a shot of 100 gets 50.
  const int32_t h = std::min(L / 2, kBarHeight + int32_t(Match_random() % 16u) - 64);
  int32_t l = 100;
  for (int i = 0; other && i < other->playerCount; ++i) {
    const PlayerObject *q = other->players[i];
    const int32_t m = PlayerPair_distance(p, q);
    const int32_t t = Ai_angleDiff(PlayerPair_angle(p, q), vector.heading);
    const int32_t blocker = MATH_asin(kBlockerRadius, m / 2);
    if (q == other->goalkeeper) {
      // Scores how far the shot passes from the goalkeeper: 20 inside his body's angle, 100 beyond
      // his reach. With no goalkeeper in the list it stays 100.
      l = Ai_scoreBands(t, blocker, MATH_asin(kKeeperReach, m / 2));
      const int32_t rush = kKeeperRush + (q->action == kCloseOutAction ? kKeeperRushOut : 0);
      // A goalkeeper within 224, or 320 while closing down, is beaten low or high on an even draw,
      // three times in four. The distance test comes first, so a distant one uses up no draw.
      if (m < rush && Match_random() % 4u != 0) {
        if (Match_random() & 1u) {
          target->y = 0;
          *hint = 0;
        } else {
          target->y = h;
        }
      } else if (l <= 30) {
        target->y = h;
        // The goalkeeper stands nearer to the shooter than halfway, so a lift over him doubles the
        // score from 20 to 40. A length of 960 gives hint 265, always above the 204 that
        // Ai_aimZoneScore looks for.
        if (L > kHintDistance && m < L / 2) {
          *hint = L / 16 + 205;
          l *= 2;
        }
      }
    } else if (t < std::min(kBlockAngle, blocker)) {
      // An outfield opponent on the line rejects the point outright, even if the goalkeeper was
      // scored earlier in the loop.
      return 0;
    }
  }
  // Beyond 864 a quarter is taken off, so 100 becomes 75.
  return L > 864 ? l - l / 4 : l;
}

int32_t Ai_aimPoint(const PlayerObject *p, ShotCandidate out[5])
{
  int32_t spreadA = 0, spreadB = 0;
  Attr_passSpread(p, &spreadA, &spreadB);
  int32_t r = Match_randomRange(0, spreadB);
  const int32_t goalZ = attackedGoalZ(p);
  const int32_t d = Fix_approxLength(-p->loco.posX, goalZ - p->loco.posZ);
  // Closer than 1200 the error angle shrinks in proportion: at 600 it is halved.
  if (d < 1200)
    r = r * d / 1200;
  int32_t e = Fix_mul(d, MATH_sin(r));
  if (Match_random() & 1u)
    e = -e;
  const int32_t m = std::min(d / 2, kBarHeight + 32);
  // The guard avoids a remainder by zero when he is practically on the goal centre.
  const int32_t y = m > 0 ? int32_t(Match_random() % uint32_t(m)) : 0;
  const int32_t side = (Match_random() & 1u) ? 1 : -1;
  const int32_t xs[5] = {204, 114 * side, 0, -114 * side, -212};
  static const int kOrder[5] = {0, 1, 4, 3, 2};
  const bool attacker = p->line == 3;
  const int32_t range = Attr_passRange(p);
  int32_t bestTotal = -1, bestIndex = 0;
  for (int n : kOrder) {
    ShotCandidate &c = out[n];
    c = ShotCandidate{xs[n], y, goalZ, -1, 0, 0, 0, 0, 0, 0};
    Point3 target{c.x, c.y, c.z};
    PlaneVector v;
    Fix_vectorApproxAngle(Player_position(p), target, &v);
    // Scores see the length capped at his range, so the 1728 limit is tested against the capped
    // value.
    v.length = std::min(v.length, range);
    c.spread = Ai_aimSpread(p, &target, v, &c.powerHint);
    c.y = target.y;
    if (c.spread != 0) {
      c.facing = Ai_aimFacingScore(p, v.heading, attacker ? 100 : 70, attacker ? 100 : 35);
      c.distance = Ai_aimZoneScore(p, v.length, c.powerHint);
      c.angle = Ai_aimAngleScore(p);
      // 655 is about a hundredth of 65536, which turns the product into a percentage: spread 100
      // and facing 70 give about 70.
      const int32_t product = Ai_fixMul2(c.spread * c.facing, 655);
      c.total = product + 3;
      if (product != 0)
        c.total += (c.distance + c.angle) / 2;
    }
    // The error is added after scoring, so points are judged by the intended aim while the
    // returned x includes the miss.
    c.x += e;
    // Equal totals go to the later point in kOrder, so the centre, visited last, wins a tie.
    if (c.total >= bestTotal) {
      bestTotal = c.total;
      bestIndex = n;
    }
  }
  return bestIndex;
}
