// Ball launches: the flight maths (exponential, logarithm, Lambert W and the
// closed-form flight formulas for the ball's drag and gravity), the flight
// tables built from the ball's own integrator, the launch solvers and the
// launch operations the kick code calls.
#include "pc/source/match/ball.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/balltables.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/players/player.h"

namespace {

constexpr int32_t ONE = 0x10000;

// Vertical-flight constants (16.16). The drag takes 235/65536 of the speed
// per tick (rate l), gravity is 12124/65536 per tick (g).
constexpr int32_t kWScale = 182420805;           // 1024 e
constexpr int32_t kRate = int32_t(0xFFFC5250);   // -1024 l
constexpr int32_t kTerminal = int32_t(0xFFCC6895);
constexpr int32_t kInvRateA = 18276456;
constexpr int32_t kApexScale = int32_t(0xFD84DB43);
constexpr int32_t kHeightScale = int32_t(0xFFFEC26E);
constexpr int32_t kApexHeightScale = int32_t(0xFFFFFB0A);
constexpr int32_t kInvRateB = int32_t(0xFEE99FAC);  // -1 / l
constexpr int32_t kRiseScale = 962560;
constexpr int32_t kGravityScale = int32_t(0xFFD0A400);
constexpr int32_t kWOffset = int32_t(0xE874AC47);
constexpr int32_t kWSpeed = int32_t(0xFF8B2C0D);
constexpr int32_t kSpeedScale = int32_t(0xFEA60CAC);
constexpr int32_t kApexExp = int32_t(0xFFFDB7EA);

// Ground-roll parameters by roll factor f: 512 ln f, 1/(1-f), 4(1-f), 1/ln f.
constexpr int32_t kDragParams[6][4] = {
    {int32_t(0xFFF84307), 4369066, 3932, int32_t(0xFFBDD5A8)},   // 0.985
    {int32_t(0xFFF84307), 4369066, 3932, int32_t(0xFFBDD5A8)},   // 0.985
    {int32_t(0xFFF067A7), 2184533, 7864, int32_t(0xFFDF2B52)},   // 0.97
    {int32_t(0xFFE5BCE3), 1310720, 13107, int32_t(0xFFEC8119)},  // 0.95
    {int32_t(0xFFEB1962), 1638400, 10485, int32_t(0xFFE780DF)},  // 0.96
    {int32_t(0xFFF5A7FE), 3276800, 5242, int32_t(0xFFCE806F)},   // 0.98, before any type
};

constexpr int32_t kPushVertical[BALL_PUSH_ROWS] = {98304,  131072, 140902, 144179, 147456, 163840,
                                                   180224, 196608, 212992, 229376, 262144, 294912};

struct FlightTables {
  int32_t drag[4] = {kDragParams[5][0], kDragParams[5][1], kDragParams[5][2], kDragParams[5][3]};
  uint16_t travel[BALL_TABLE_TICKS];
  uint16_t spin[BALL_TABLE_TICKS];
  int32_t pushRows[BALL_PUSH_ROWS][4];  // vertical speed, distance, ticks, unit distance
};

FlightTables tables;

int32_t iabs(int32_t v) { return v < 0 ? -v : v; }

int32_t sq(int32_t v) { return Fix_mul(v, v); }

// Fix_mul(v, v) without the wrap of its 32-bit result.
int64_t sq64(int32_t v)
{
  int64_t p = int64_t(v) * v;
  return (p >> 16) + ((p >> 15) & 1);
}

// Whole-unit planar distance between two 16.16 points, back in 16.16.
int32_t planarDistance(const Point3 &from, const Point3 &to)
{
  return MATH_length((to.x - from.x) >> 16, (to.z - from.z) >> 16) << 16;
}

int32_t fineHeading(const Point3 &from, const Point3 &to) { return MATH_atan2fine(to.x - from.x, to.z - from.z); }

// The heading corrected for the curl of a spin over a number of ticks.
int32_t spinCorrected(int32_t heading, int32_t spin, int32_t ticks)
{
  int32_t h = heading - Fix_mul(spin, tables.spin[ticks]);
  if (h > 65536)
    h -= 65536;
  else if (h < 0)
    h += 65536;
  return h;
}

void velocityAt(int32_t horizontal, int32_t vy, int32_t fineHeadingValue, Point3 *out)
{
  int32_t s, c;
  MATH_sincosfine(fineHeadingValue, &s, &c);
  *out = {Fix_mul(horizontal, s), vy, Fix_mul(horizontal, c)};
}

Point3 spot16() { return Ball_record()->position16; }

Point3 to16(const Point3 &p) { return {p.x << 16, p.y << 16, p.z << 16}; }

// Common ending of a launch: held flag cleared, speed, kicker, flight.
void launch(PlayerObject *kicker, const Point3 &v, int32_t spin, int kind, int32_t ticks)
{
  BallRecord &b = *Ball_record();
  b.flags &= ~BF_HELD;
  b.speed = Fix_approxLength(v.x, v.z);
  if (kicker) {
    Ball_setKicker(kicker, kind);
    b.touchValue = 0;
  }
  Ball_startFlight(&b.path, v.x, v.y, v.z, spin, ticks);
}

} // namespace

// ---- Fixed-point exponential, logarithm and Lambert W ----

int32_t Fix_exp(int32_t x)
{
  if (x == 0)
    return ONE;
  if (x < -681391)
    return 0;
  bool negative = x < 0;
  uint32_t u = negative ? uint32_t(-int64_t(x)) : uint32_t(x);
  // Beyond about e^10.4 the result no longer fits.
  if (u > 681391u)
    return negative ? 0 : 0x7FFFFFFF;
  int32_t result = 0;
  bool first = true;
  for (int k = 0; u != 0; k++, u >>= 5) {
    int j = int(u & 31);
    if (j == 0)
      continue;
    int32_t e = kBallExpTable[k][j - 1];
    result = first ? e : Fix_mul(result, e);
    first = false;
  }
  return negative ? MATH_recip(result) : result;
}

int32_t Fix_log(int32_t x)
{
  if (x <= 0)
    return -0x7FFFFFFF;
  bool negate = false;
  if (x < ONE) {
    x = MATH_recip(x);
    negate = true;
  }
  int32_t result = 0;
  for (int k = 3; k >= 0; k--) {
    int lo = 0, hi = k == 3 ? 20 : 31;
    while (lo != hi) {
      int half = (lo + hi) >> 1;
      int mid = half + (lo == half ? 1 : 0);
      if (x < kBallExpTable[k][mid - 1])
        hi = mid - 1;
      else
        lo = mid;
    }
    if (lo > 0)
      x = MATH_div(x, kBallExpTable[k][lo - 1]);
    result = result * 32 + lo;
  }
  return negate ? -result : result;
}

namespace {

int32_t upperEntry(int i) { return int32_t(kBallLambertUpper[i]) - ONE; }
int32_t lowerEntry(int i) { return int32_t(kBallLambertLower[i]) - (i < 256 ? 176947 : 129761); }

int32_t lerpEntries(int32_t (*entry)(int), int i, int j, int32_t f)
{
  return Fix_mul(entry(i), ONE - f) + Fix_mul(entry(j), f);
}

} // namespace

int32_t Fix_lambertWLower(int32_t x)
{
  int32_t b = Fix_mul(kWScale, -x);
  int i = (b >> 16) - 513, j = i + 1;
  if (j > 511 || i < 0)
    return 0;
  return lerpEntries(lowerEntry, i, j, b & 0xFFFF);
}

int Fix_lambertW(int32_t x, int32_t *upper, int32_t *lower)
{
  if (x > 0)
    return 0;
  int32_t b = Fix_mul(kWScale, -x);
  int i = (b >> 16) - 513, j = i + 1;
  if (j > 511) {
    j = 511;
    i = i < 511 ? i : 511;
  }
  if (i < 0) {
    i = 0;
    j = j > 0 ? j : 0;
  }
  int32_t f = b & 0xFFFF;
  *upper = lerpEntries(upperEntry, i, j, f);
  *lower = lerpEntries(lowerEntry, i, j, f);
  return 1;
}

// ---- Flight formulas ----

int32_t Ball_groundTimeForDistance(int32_t d, int32_t v)
{
  const int32_t C = tables.drag[2], D = tables.drag[3];
  return -Fix_mul(Fix_log(ONE + MATH_div(Fix_mul(C, d) >> 2, v)), D);
}

int32_t Ball_groundSpeedForTime(int32_t d, int32_t t)
{
  if (t < 0x8000)
    return 0xF0000;
  const int32_t A = tables.drag[0], C = tables.drag[2];
  return MATH_div(Fix_mul(d, C), ONE - Fix_exp(Fix_mul(A, t) >> 9)) >> 2;
}

int32_t Ball_timeToApex(int32_t vy)
{
  return Fix_mul(Fix_log(MATH_recip(ONE - (Fix_mul(vy, kApexScale) >> 15))), kInvRateB);
}

int32_t Ball_speedForApexTime(int32_t t) { return Fix_mul(kTerminal, ONE - Fix_exp(Fix_mul(-kRate, t) >> 10)); }

int32_t Ball_heightAfter(int32_t h, int32_t t)
{
  return h + Fix_mul(kTerminal, t + Fix_mul(kInvRateA, ONE - Fix_exp(Fix_mul(-kRate, t) >> 10)));
}

int32_t Ball_verticalSpeedFor(int32_t h0, int32_t h1, int32_t t)
{
  if (t < 0x8000)
    return 0xF0000;
  return MATH_div((Fix_mul(kRiseScale, h1 - h0) >> 12) - (Fix_mul(kGravityScale, t) >> 8),
                  ONE - Fix_exp(Fix_mul(kRate, t) >> 10)) +
         kTerminal;
}

int Ball_timesAtHeight(int32_t h0, int32_t h1, int32_t vy, int32_t *later, int32_t *earlier)
{
  int32_t d = Fix_mul(kHeightScale, h1 - h0);
  int32_t e = Fix_mul(vy, kSpeedScale);
  int32_t q = (d - e) >> 6;
  int32_t x = Fix_mul(Fix_mul(kWSpeed, vy) + kWOffset, Fix_exp(Fix_mul(q, kRate) >> 10)) >> 14;
  int32_t w0, w1;
  if (!Fix_lambertW(x, &w0, &w1))
    return 0;
  int32_t c = q + kInvRateA;
  *later = c - Fix_mul(w0, kInvRateB);
  *earlier = c - Fix_mul(w1, kInvRateB);
  return 1;
}

int32_t Ball_timeToApexHeight(int32_t h0, int32_t apex)
{
  int32_t y = Fix_exp(Fix_mul(kApexExp, apex - h0) >> 15);
  int32_t w = Fix_lambertWLower(Fix_mul(kWOffset, y) >> 14);
  if (w == 0)
    return -1;
  return Fix_mul(kInvRateB, w) + Fix_mul(apex - h0, kApexHeightScale) - kInvRateA;
}

int32_t Ball_ticksForDistance(int32_t distance, int32_t speed)
{
  const uint16_t *e = tables.travel;
  // No distance is the smallest ratio there is: the longest flight.
  if (distance <= 0)
    return 319;
  int32_t r = MATH_div(speed, distance);
  if (r > e[1])
    return 1;
  if (r < e[319])
    return 319;
  int32_t lo = 1, hi = 319, best = 319, bestDiff = 0xFFFFFFF, span;
  do {
    span = hi - lo;
    int32_t mid = lo + (span >> 1);
    int32_t diff = int32_t(e[mid]) - r;
    if (diff > 0)
      lo = mid + 1;
    else if (diff < 0)
      hi = mid - 1;
    else
      span = 0;
    if (iabs(diff) < iabs(bestDiff)) {
      best = mid;
      bestDiff = diff;
    }
  } while (span > 0);
  return best;
}

// ---- Tables ----

void Ball_setDragParams(int type)
{
  int row = type >= 0 && type <= 4 ? type : 5;
  for (int i = 0; i < 4; i++)
    tables.drag[i] = kDragParams[row][i];
}

void Ball_dragParams(int32_t out[4])
{
  for (int i = 0; i < 4; i++)
    out[i] = tables.drag[i];
}

const uint16_t *Ball_travelTable() { return tables.travel; }
const uint16_t *Ball_spinTable() { return tables.spin; }
const int32_t (*Ball_pushAheadRows())[4] { return tables.pushRows; }

namespace {

// One tick of the planar drag-and-spin recurrence: the along axis keeps its
// drag, the across axis gains the curl.
void dragSpinTick(int32_t &along, int32_t &across, int32_t &s, bool acrossFirst)
{
  int32_t nAlong = along - Fix_mul(235, along);
  int32_t nAcross = across - Fix_mul(235, across);
  if (s != 0) {
    if (acrossFirst) {
      nAcross += Fix_mul(Fix_mul(s, nAlong), 10000);
      nAlong -= Fix_mul(Fix_mul(s, nAcross), 10000);
    } else {
      nAlong += Fix_mul(Fix_mul(s, nAcross), 10000);
      nAcross -= Fix_mul(Fix_mul(s, nAlong), 10000);
    }
    s = Fix_mul(s, 63963);
  }
  along = nAlong;
  across = nAcross;
}

void buildDragTables()
{
  int32_t vx = ONE, vz = 0, x = 0, z = 0, s = 1000;
  tables.travel[0] = 0;
  for (int i = 1; i < BALL_TABLE_TICKS; i++) {
    int32_t nvx = vx, nvz = vz;
    dragSpinTick(nvx, nvz, s, false);
    x += vx;
    z += vz;
    int32_t e = MATH_div(ONE, MATH_length(x >> 16, z >> 16) << 16);
    tables.travel[i] = uint16_t(e > 0xFFFF || e < 0 ? 0xFFFF : e);
    vx = nvx;
    vz = nvz;
  }
}

void buildSpinTables()
{
  int32_t vz = 4 * ONE, vx = 0, x = 0, z = 0, s = -1000;
  tables.spin[0] = 0;
  for (int i = 1; i < BALL_TABLE_TICKS; i++) {
    int32_t nvz = vz, nvx = vx;
    dragSpinTick(nvz, nvx, s, true);
    x += vx;
    z += vz;
    tables.spin[i] = uint16_t(MATH_div(MATH_atan2fine(x, z), -1000) & 0xFFFF);
    vx = nvx;
    vz = nvz;
  }
}

void buildPushRows()
{
  BallRecord &b = *Ball_record();
  const uint32_t serial = b.flightSerial;
  for (int r = 0; r < BALL_PUSH_ROWS; r++) {
    int32_t *row = tables.pushRows[r];
    row[0] = kPushVertical[r];
    Ball_placeAt(Point3{0, 0, 0}, 0, 0);
    Ball_startFlight(&b.path, ONE, row[0], 0, 0, BALL_PATH_SLOTS);
    row[2] = b.path.marker[BM_ROLL_START] + 5;
    Point3 p{0, 0, 0}, q{0, 0, 0};
    if (Ball_getPathPoint16(row[2], &p, nullptr, nullptr))
      Ball_getPathPoint16(row[2] + 1, &q, nullptr, nullptr);
    else
      q = p;
    row[3] = p.x;
    row[1] = Fix_mul(8, MATH_div(p.x, q.x - p.x));
  }
  Ball_placeAt(Point3{0, 0, 0}, 0, 0);
  b.flightSerial = serial;
}

} // namespace

void Ball_buildFlightTables()
{
  buildDragTables();
  buildSpinTables();
  Goal_initCollision();
  buildPushRows();
}

// ---- Solvers ----

int Ball_solveGroundPass(const Point3 &from, const Point3 &to, int32_t ticks, int32_t maxSpeed, Point3 *out)
{
  int result = 0;
  int32_t d = planarDistance(from, to);
  int32_t speed = Ball_groundSpeedForTime(d, ticks << 16);
  if (speed > maxSpeed) {
    speed = 0x230000;
    result |= BALL_SOLVE_CAPPED;
  }
  velocityAt(speed, 0, fineHeading(from, to), out);
  return result;
}

int Ball_solveLaunchByTime(const Point3 &from, const Point3 &to, int32_t spin, int32_t ticks, Point3 *out)
{
  if (ticks < 0 || ticks >= BALL_TABLE_TICKS) {
    *out = {0, 0, 0};
    return BALL_SOLVE_CAPPED;
  }
  int result = 0;
  int32_t d = planarDistance(from, to);
  int32_t h = Fix_mul(tables.travel[ticks], d);
  int32_t vy = Ball_verticalSpeedFor(from.y, to.y, ticks << 16);
  if (h > 0x230000) {
    h = 0x230000;
    result |= BALL_SOLVE_CAPPED;
  }
  if (vy > 0x190000) {
    vy = 0x190000;
    result |= BALL_SOLVE_CAPPED;
  }
  velocityAt(h, vy, spinCorrected(fineHeading(from, to), spin, ticks), out);
  return result;
}

int Ball_solveLaunchBySpeed(const Point3 &from, const Point3 &to, int32_t spin, int32_t speed, int32_t maxVertical,
                            Point3 *out)
{
  int32_t d = planarDistance(from, to);
  int32_t t = Ball_ticksForDistance(d, speed);
  if (t < 0 || t >= BALL_TABLE_TICKS) {
    *out = {0, 0, 0};
    return BALL_SOLVE_CAPPED;
  }
  int result = 0;
  int32_t g = Fix_mul(tables.travel[t], d);
  if (iabs(g - speed) > 0x8000)
    result |= BALL_SOLVE_SPEED_CHANGED;
  int32_t vy = Ball_verticalSpeedFor(from.y, to.y, t << 16);
  if (vy > maxVertical || vy < -maxVertical) {
    vy = vy > 0 ? maxVertical : -maxVertical;
    result |= BALL_SOLVE_CAPPED;
  }
  velocityAt(g, vy, spinCorrected(fineHeading(from, to), spin, t), out);
  return result;
}

int Ball_solveLaunchByApex(const Point3 &from, const Point3 &to, int32_t spin, int32_t apexHeight, int rising,
                           int32_t maxH, int32_t maxV, Point3 *out)
{
  if (apexHeight < from.y)
    apexHeight = from.y + 4 * ONE;
  int32_t ta = Ball_timeToApexHeight(from.y, apexHeight);
  int32_t vy = Ball_speedForApexTime(ta);
  // A target height the lob never reaches has no pass time: out of range.
  int32_t later = -ONE, earlier = -ONE;
  if (!Ball_timesAtHeight(from.y, to.y, vy, &later, &earlier))
    later = earlier = -ONE;
  int32_t t = (rising && ta >= 0) ? earlier : later;
  int32_t other = t == earlier ? later : earlier;
  if (t < 0 && other > 0)
    t = other;
  int32_t ticks = (t + 0x8000) >> 16;
  if (ticks < 0 || ticks >= BALL_TABLE_TICKS) {
    *out = {0, 0, 0};
    return BALL_SOLVE_CAPPED;
  }
  int result = 0;
  int32_t h = Fix_mul(tables.travel[ticks], planarDistance(from, to));
  // The squares are taken in 64 bits: a long, low lob asks for a horizontal
  // speed whose 16.16 square does not fit 32 bits, and a wrapped square
  // would let it through uncapped.
  int64_t limit = sq64(maxH) + sq64(maxV), have = sq64(h) + sq64(vy);
  if (have > limit) {
    int32_t f = MATH_sqrtfix(int32_t((limit << 16) / have));
    h = Fix_mul(h, f);
    vy = Fix_mul(vy, f);
    result = BALL_SOLVE_CAPPED;
  }
  if (vy > maxV || vy < -maxV) {
    vy = vy > 0 ? maxV : -maxV;
    result = BALL_SOLVE_CAPPED;
  }
  velocityAt(h, vy, spinCorrected(fineHeading(from, to), spin, ticks), out);
  return result;
}

void Ball_shotSpeedLimits(const PlayerObject *kicker, int32_t *maxV, int32_t *maxH)
{
  const BallRecord &b = *Ball_record();
  int32_t d = MATH_sqrtfix(sq(b.speed) + sq(b.velocity.y));
  int32_t anim = Player_currentAnimId(kicker);
  *maxH = Fix_mul(d, 19660) + (anim == 189 || anim == 190 ? 19 : 9) * ONE;
  Point3 at{kicker->loco.posX, kicker->loco.posY, kicker->loco.posZ};
  int otherEnd = kicker->team ? Team_get(kicker->team->index ^ 1)->end : 1;
  if (kicker->kick.aimMode != 1 || kicker->kick.receiver) {
    int32_t v = Fix_mul(d, 13107) + 5 * ONE;
    *maxV = v < 12 * ONE ? v : 12 * ONE;
    if (*maxH > 18 * ONE)
      *maxH = 18 * ONE;
  } else if (Pitch_inPenaltyAreaAt(otherEnd, at)) {
    *maxH = 24 * ONE;
    *maxV = 0;
  } else {
    *maxH = 18 * ONE;
    *maxV = 4 * ONE;
  }
}

int32_t Ball_shotPowerBonus(const PlayerObject *kicker, const PlaneVector &offset)
{
  const int32_t L = offset.length;
  if (L < 720 || L > 1920)
    return 0;
  int32_t diff = (offset.heading - kicker->loco.heading) & 1023;
  if (diff > 512)
    diff -= 1024;
  if (iabs(diff) > 242)
    return 0;
  int32_t run = kicker->loco.velocity.length >> 16;
  if (run < 4)
    return 0;
  int32_t attr = kicker->attributes ? kicker->attributes[5] : 0;
  int32_t e = (attr + run + 1) * (attr + run + 1);
  if (e > (L - 720) / 4)
    e = (L - 720) / 4;
  if (e > (1920 - L) / 4)
    e = (1920 - L) / 4;
  return int32_t((Match_random() % uint32_t(e + 1)) >> 4);
}

void Ball_predictCarry(int32_t heading, int32_t horizontal, int32_t vy, int32_t, PlaneVector *out,
                       int32_t *apexHeight)
{
  *apexHeight = Ball_heightAfter(0, Ball_timeToApex(vy)) >> 16;
  int32_t later = 0, earlier = 0;
  Ball_timesAtHeight(0, 0, vy, &later, &earlier);
  // A landing time outside the table is read at its nearest end.
  int32_t t = MATH_clamp((later + 0x8000) >> 16, 1, BALL_TABLE_TICKS - 1);
  Fix_polarVector(MATH_div(horizontal, tables.travel[t]) >> 16, heading, out);
}

// ---- Launches ----

void Ball_setKicker(PlayerObject *kicker, int kind)
{
  BallRecord &b = *Ball_record();
  MatchPlayState &play = *Match_playState();
  if (play.chaseExcluded != kicker)
    play.chaseExcluded = nullptr;
  if (TeamRecord *own = kicker->team) {
    TeamRecord *other = Team_get(own->index ^ 1);
    b.lastKickerOfTeam[own->index & 1] = kicker;
    other->committedPlayer = nullptr;
    other->ballSidePlayer = nullptr;
    if (own->ballSidePlayer != kicker && own->ballSidePlayer != own->designatedReceiver)
      own->ballSidePlayer = nullptr;
  }
  b.lastKicker = kicker;
  b.kickKind = kind;
}

int Ball_kickGroundPass(PlayerObject *kicker, const Point3 &target, int32_t ticks, int kind)
{
  BallRecord &b = *Ball_record();
  Point3 spot = spot16();
  Ball_placeAt(spot, 0, 1);
  Point3 v;
  int r = Ball_solveGroundPass(spot, Point3{target.x << 16, 0, target.z << 16}, ticks, 30 * ONE, &v);
  b.targetPoint = {target.x, 0, target.z};
  b.arrivalTick = ticks;
  launch(kicker, v, 0, kind, 60);
  return r;
}

int Ball_kickToPoint(PlayerObject *kicker, const Point3 &target, int32_t ticks, int32_t spin, int kind)
{
  Point3 spot = spot16();
  Ball_placeAt(spot, 0, 1);
  Ball_record()->spin = spin;
  Point3 v;
  int r = Ball_solveLaunchByTime(spot, to16(target), spin, ticks, &v);
  launch(kicker, v, spin, kind, 60);
  return r;
}

int Ball_kickLob(PlayerObject *kicker, const Point3 &target, int32_t spin, int rising, int32_t apexHeight, int kind)
{
  Point3 spot = spot16();
  Ball_placeAt(spot, 0, 1);
  Ball_record()->spin = spin;
  Point3 v;
  int r = Ball_solveLaunchByApex(spot, to16(target), spin, apexHeight, rising, 30 * ONE, 25 * ONE, &v);
  launch(kicker, v, spin, kind, 60);
  return r;
}

int Ball_kickAtSpeed(PlayerObject *kicker, const Point3 &target, int32_t speed, int32_t spin, int kind)
{
  int32_t maxH = 30 * ONE, maxV = 25 * ONE;
  // The caps of a shot depend on the ball's motion before the kick.
  if (kind == 4 && kicker)
    Ball_shotSpeedLimits(kicker, &maxV, &maxH);
  if (speed > maxH)
    speed = maxH;
  Point3 spot = spot16();
  Ball_placeAt(spot, 0, 1);
  Ball_record()->spin = spin;
  Point3 v;
  int r = Ball_solveLaunchBySpeed(spot, to16(target), spin, speed, maxV, &v);
  launch(kicker, v, spin, kind, 60);
  return r;
}

int Ball_kickAlong(PlayerObject *kicker, const PlaneVector &offset, int32_t apex, int32_t height, int32_t spin,
                   int kind)
{
  int32_t maxH = 30 * ONE, maxV = 25 * ONE;
  if (kicker) {
    if (kind == 4)
      Ball_shotSpeedLimits(kicker, &maxV, &maxH);
    if (maxH > 0x1B0000)
      maxH = 0x1B0000;
    if (kind == 3 && Match_playState()->phase == PHASE_OPEN_PLAY) {
      maxH += Ball_shotPowerBonus(kicker, offset) * ONE;
      if (maxH > 0x280000)
        maxH = 0x280000;
    }
  }
  Point3 spot = spot16();
  Point3 target{spot.x + (offset.dx << 16), 0, spot.z + (offset.dz << 16)};
  Ball_placeAt(spot, 0, 1);
  Ball_record()->spin = spin;
  Point3 v{0, 0, 0};
  int r = 0;
  if (offset.length > 15) {
    if (kind == 2 || kind == 14)
      return Ball_kickPushAhead(kicker, offset);
    target.y = height << 16;
    if (apex <= 0)
      r = Ball_solveLaunchBySpeed(spot, target, spin, maxH, maxV, &v);
    else
      r = Ball_solveLaunchByApex(spot, target, spin, apex << 16, 0, maxH, maxV, &v);
  }
  launch(kicker, v, spin, kind, 60);
  return r;
}

int Ball_kickPushAhead(PlayerObject *kicker, const PlaneVector &offset)
{
  BallRecord &b = *Ball_record();
  Point3 spot = spot16();
  Ball_placeAt(spot, 0, 1);
  if (spot.y > 0) {
    spot.y = 0;
    Ball_placeAt(spot, 0, 1);
  }
  Point3 target{spot.x + (offset.dx << 16), 0, spot.z + (offset.dz << 16)};
  const int32_t L = offset.length;
  Point3 v;
  int r = 0;
  int32_t arrival;
  if (L <= 800) {
    int32_t t = Ball_groundTimeForDistance(L << 16, 9 * ONE);
    r = Ball_solveGroundPass(spot, target, t >> 16, 50 * ONE, &v);
    arrival = (t + 0x8000) >> 16;
  } else {
    int row = BALL_PUSH_ROWS - 1;
    for (int i = 0; i < BALL_PUSH_ROWS; i++) {
      if (tables.pushRows[i][1] >= L) {
        row = i;
        break;
      }
    }
    int32_t s = MATH_div(L << 16, tables.pushRows[row][3]);
    int32_t sn, cs;
    MATH_sincos(MATH_atan2(offset.dx, offset.dz), &sn, &cs);
    v = {Fix_mul(sn, s), tables.pushRows[row][0], Fix_mul(cs, s)};
    arrival = tables.pushRows[row][2];
  }
  b.arrivalTick = arrival;
  if (L > 800)
    b.flags |= BF_LONG_PUSH;
  b.targetPoint = {target.x >> 16, 0, target.z >> 16};
  launch(kicker, v, 0, 2, 60);
  return r;
}

void Ball_launchVelocity(PlayerObject *kicker, const Point3 &velocity, int32_t spin, int32_t touchValue, int kind)
{
  BallRecord &b = *Ball_record();
  Point3 spot = spot16();
  Ball_placeAt(spot, 0, 1);
  b.spin = spin;
  b.flags &= ~BF_HELD;
  b.speed = Fix_approxLength(velocity.x, velocity.z);
  if (kicker) {
    Ball_setKicker(kicker, kind);
    b.touchValue = touchValue;
  }
  Ball_startFlight(&b.path, velocity.x, velocity.y, velocity.z, spin, 60);
}

void Ball_rebound(PlayerObject *player, const Point3 &N, int32_t factor, int32_t touchValue)
{
  BallRecord &b = *Ball_record();
  b.flags &= ~BF_UNGAINED;
  const Point3 v = b.velocity;
  int32_t s = MATH_sqrtfix(sq(v.x) + sq(v.y) + sq(v.z));
  Point3 n{0, 0, 0};
  if (s != 0)
    n = {MATH_div(-v.x, s), MATH_div(-v.y, s), MATH_div(-v.z, s)};
  int32_t r = 2 * (Fix_mul(n.x, N.x) + Fix_mul(n.y, N.y) + Fix_mul(n.z, N.z));
  int32_t m = Fix_mul(factor, s);
  Point3 out{Fix_mul(Fix_mul(r, N.x) - n.x, m), Fix_mul(Fix_mul(r, N.y) - n.y, m), Fix_mul(Fix_mul(r, N.z) - n.z, m)};
  Point3 spot = spot16();
  Ball_placeAt(spot, 0, 1);
  b.flags &= ~BF_HELD;
  b.speed = Fix_approxLength(out.x, out.z);
  if (player) {
    Ball_setKicker(player, 0);
    b.touchValue = touchValue;
  }
  Ball_startFlight(&b.path, out.x, out.y, out.z, 0, 8);
}

void Ball_pushAtHeading(PlayerObject *player, int32_t heading, int32_t speed)
{
  BallRecord &b = *Ball_record();
  Point3 spot = spot16();
  int32_t vy = 0;
  if (b.position.y > 7)
    vy = MATH_clamp(b.velocity.y, -6 * ONE, 6 * ONE);
  else
    spot.y = 0;
  Ball_placeAt(spot, 0, 1);
  int32_t s, c;
  MATH_sincos(heading, &s, &c);
  Point3 v{Fix_mul(speed, s), vy, Fix_mul(speed, c)};
  launch(player, v, 0, 2, 5);
}

void Ball_stop() { Ball_launchVelocity(nullptr, Point3{0, 0, 0}, 0, 1, 0); }
