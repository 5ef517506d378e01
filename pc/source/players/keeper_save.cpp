// Shot saves and penalties: the 36-entry save table measured from the
// animation bank, where the ball's path crosses the line the goalkeeper
// covers, the choice of save after his reaction delay, the save state (wait,
// move, play the save and resolve the touch) and the penalty guard with its
// guess of one of the nine cells of the goal.
#include "pc/source/players/keeper.h"

#include "pc/source/data/fetm.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper_common.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player_reach.h"

#include <algorithm>
#include <cstdlib>

using namespace keeper;

namespace {

enum : uint32_t { SE_FOOT = 1, SE_NEEDS_TIME = 2 };

struct SaveEntry {
  int16_t anim[2];
  int8_t outcome, strength;
  uint8_t flags;
  int16_t hold[4];  // first holding, first not, second holding, second not
};

constexpr int16_t N = -1;
constexpr SaveEntry kSaves[KEEPER_SAVE_ENTRIES] = {
    {{133, 134}, 0, 2, 0, {96, 96, 436, 436}}, {{163, 164}, 4, 1, 0, {N, N, N, N}},
    {{158, 159}, 7, 1, 0, {N, N, N, N}},       {{160, 161}, 1, 2, 0, {96, 96, 436, 436}},
    {{151, 152}, 0, 2, 0, {94, 95, 92, 93}},   {{149, 150}, 0, 2, 0, {96, 96, 436, 436}},
    {{173, 174}, 7, 1, 0, {N, N, N, N}},       {{144, 145}, 0, 2, 0, {94, 95, 92, 93}},
    {{142, 143}, 3, 1, 0, {N, N, N, N}},       {{99, 100}, 2, 1, 0, {94, 95, 92, 93}},
    {{162, 162}, 7, 1, 0, {N, N, N, N}},       {{136, 136}, 2, 1, 2, {N, N, N, N}},
    {{148, 148}, 2, 0, 2, {N, N, N, N}},       {{132, 132}, 2, 0, 2, {N, N, N, N}},
    {{146, 146}, 2, 0, 2, {N, N, N, N}},       {{97, 97}, 2, 0, 2, {N, N, N, N}},
    {{117, 118}, 7, 1, 0, {N, N, N, N}},       {{127, 128}, 8, 1, 0, {N, N, N, N}},
    {{109, 110}, 8, 1, 0, {N, N, N, N}},       {{113, 114}, 7, 2, 0, {N, N, N, N}},
    {{107, 108}, 2, 1, 0, {94, 95, 92, 93}},   {{119, 120}, 7, 2, 0, {96, 96, 436, 436}},
    {{175, 176}, 4, 2, 0, {96, 96, 436, 436}}, {{125, 126}, 1, 2, 0, {94, 95, 92, 93}},
    {{101, 102}, 2, 1, 0, {94, 95, 92, 93}},   {{115, 116}, 3, 1, 0, {N, N, N, N}},
    {{121, 122}, 8, 1, 0, {N, N, N, N}},       {{123, 124}, 4, 2, 0, {96, 96, 14, 14}},
    {{111, 112}, 4, 1, 0, {N, N, N, N}},       {{103, 104}, 2, 1, 0, {94, 95, 92, 93}},
    {{105, 106}, 0, 2, 0, {96, 96, 436, 436}}, {{2, 2}, 5, 1, 1, {N, N, N, N}},
    {{3, 3}, 5, 1, 1, {N, N, N, N}},           {{391, 392}, 6, 1, 1, {N, N, N, N}},
    {{386, 387}, 6, 1, 1, {N, N, N, N}},       {{25, 25}, 8, 2, 1, {N, N, N, N}},
};

struct SaveMeasure {
  int32_t ticks[2], distance[2], direction[2];
  int32_t strikeHeight;
  int32_t cells[2];
  int8_t bytes[2][3];
};
SaveMeasure g_measure[KEEPER_SAVE_ENTRIES];

// One per team.
struct KeeperSaveBlock {
  int32_t guess;  // 1..9, -1 none
  int32_t reactionDelay;
  int32_t sideClass;  // 0, 1, 2 centre
  int32_t saveAnim;
  int32_t pathInvalid;
  int32_t ballSide;
  int32_t entry;
  uint32_t serial;
  uint32_t arrival;
  Point3 goalPoint;
  int32_t answer;
  // Not part of the plan: the breaks asked for, the buttons seen last tick,
  // the team's controller to give its keeper at the next penalty.
  BreakMemo breaks;
  uint32_t lastButtons;
  int32_t nextController;
};
KeeperSaveBlock g_save[2];

KeeperSaveBlock &block(const PlayerObject *k) { return g_save[teamOf(k)]; }

bool isParry(int32_t outcome) { return outcome == 1 || outcome == 3 || outcome == 4 || outcome == 7 || outcome == 8; }
bool isCatch(int32_t outcome) { return outcome == 0 || outcome == 2; }

int32_t eventKind(int32_t outcome)
{
  static const int32_t kinds[9] = {4, 3, 2, 5, 1, 10, 10, 0, 5};
  return outcome >= 0 && outcome < 9 ? kinds[outcome] : 0;
}

bool validEntry(int32_t e) { return e >= 0 && e < KEEPER_SAVE_ENTRIES; }

int32_t columnOf(int32_t cell) { return (cell - 1) % 3; }  // 0 first, 2 last

void endSave(PlayerObject *k)
{
  block(k).pathInvalid = 1;
  Player_resetAction(k);
}

int32_t flip() { return (Match_settings()->optionBits & (1u << 14)) ? 512 : 0; }

// The animation for a side: the first when the point lies on side 1.
int sideIndex(int32_t side) { return side ? 0 : 1; }

// Ticks from the strike frame to the end of the action window (0 without).
int32_t windowTail(int32_t anim)
{
  int32_t d = 0, r = 0;
  const int32_t t = Animate_measureSpan(anim, AF_STRIKE, AF_RELEASE, 0, 0, &d, &r);
  return t > 0 ? t : 0;
}

// The side of the keeper on which X lies, judged facing the coming ball:
// the frame the stand point of a save is laid out in. His running heading
// would give the other clip when he sprints across his goal, and the
// stand point for it on the far side of the ball's line.
int32_t saveSide(const PlayerObject *k, const Point3 &X, const Point3 &V)
{
  const Point3 at = Player_position(k);
  if ((V.x == 0 && V.z == 0) || (at.x == X.x && at.z == X.z))
    return Player_pointSide(k, X);
  const int32_t facing = MATH_atan2(-V.x, -V.z) + flip();
  return ((headingTo(at, X) - facing) & 1023) > 512;
}

} // namespace

// The table.

int32_t Keeper_saveAnim(int32_t e, int first) { return validEntry(e) ? kSaves[e].anim[first ? 0 : 1] : -1; }

void Keeper_saveReach(int32_t e, int first, int32_t *ticks, int32_t *d, int32_t *dir)
{
  const int s = first ? 0 : 1;
  *ticks = validEntry(e) ? g_measure[e].ticks[s] : -1;
  *d = validEntry(e) ? g_measure[e].distance[s] : 0;
  *dir = validEntry(e) ? g_measure[e].direction[s] : 0;
}

void Keeper_saveHoldAnimation(int32_t e, int first, int holding, int32_t *animation)
{
  *animation = validEntry(e) ? kSaves[e].hold[(first ? 0 : 2) + (holding ? 0 : 1)] : -1;
}

void Keeper_saveBytes(int32_t e, int first, int8_t out[3])
{
  for (int i = 0; i < 3; i++)
    out[i] = validEntry(e) ? g_measure[e].bytes[first ? 0 : 1][i] : 0;
}

void Keeper_measureSave(int32_t first, int32_t second, int32_t rows, int32_t columns, int32_t *firstCell,
                        int32_t *secondCell)
{
  const PitchGeometry &g = pitch();
  const int32_t ids[2] = {first, second};
  int32_t cells[2];
  for (int s = 0; s < 2; s++) {
    int32_t height = std::min(std::max(Animate_ballHeightAt(ids[s], AF_STRIKE), 0) + 8, g.goalHeight - 1);
    const int32_t band = std::max(g.goalHeight / rows, 1);
    const int32_t row = rows - 1 - std::min(height / band, rows - 1);
    int32_t d = 0, dir = 0;
    Animate_measureSpan(ids[s], 0, AF_STRIKE, 0, 1, &d, &dir);
    const int32_t reach = std::abs(Fix_mul(MATH_sin(dir), d << 16) >> 16);
    const int32_t colWidth = std::max(g.goalWidth / columns, 1);
    // Counted from the outside of the goal: 0 the outer column.
    const int32_t out = MATH_clamp((g.halfGoalWidth - reach) / colWidth, 0, columns / 2);
    int32_t col = s == 0 ? columns - 1 - out : out;
    if (first == second)
      col = columns / 2;
    cells[s] = row * columns + col + 1;
  }
  *firstCell = cells[0];
  *secondCell = cells[1];
}

KeeperSaveInfo Keeper_saveInfo(int32_t e)
{
  if (!validEntry(e))
    return KeeperSaveInfo{-1, {-1, -1}, -1, 0};
  return KeeperSaveInfo{g_measure[e].strikeHeight, {g_measure[e].cells[0], g_measure[e].cells[1]}, kSaves[e].outcome,
                        kSaves[e].flags};
}

void Keeper_initShotSave()
{
  for (KeeperSaveBlock &b : g_save) {
    b = KeeperSaveBlock{};
    b.guess = -1;
    b.pathInvalid = 1;
  }
  for (int e = 0; e < KEEPER_SAVE_ENTRIES; e++) {
    SaveMeasure &m = g_measure[e];
    m = SaveMeasure{};
    for (int s = 0; s < 2; s++) {
      const int32_t id = kSaves[e].anim[s];
      m.ticks[s] = Animate_measureSpan(id, 0, AF_STRIKE, 0, 1, &m.distance[s], &m.direction[s]);
      // The hands' movement across the strike frame: their movement into it
      // and out of it, added. Out of it alone is the clip's return, which in
      // a standing side save draws the hands back to the body, and his parry
      // then sent the ball on along his line, across the goal.
      int8_t in[3], out[3];
      Animate_findContactBone(id, 1, &in[0], &in[1], &in[2]);
      Animate_findContactBone(id, 0, &out[0], &out[1], &out[2]);
      for (int i = 0; i < 3; i++)
        m.bytes[s][i] = int8_t(std::clamp(int32_t(in[i]) + int32_t(out[i]), -128, 127));
    }
    m.strikeHeight = std::max(Animate_ballHeightAt(kSaves[e].anim[0], AF_STRIKE), 0);
    Keeper_measureSave(kSaves[e].anim[0], kSaves[e].anim[1], 3, 3, &m.cells[0], &m.cells[1]);
  }
}

int32_t Keeper_storedGuess(int team) { return g_save[team & 1].guess; }
void Keeper_setStoredGuess(int team, int32_t cell) { g_save[team & 1].guess = cell; }
KeeperSavePlan Keeper_savePlan(int team)
{
  const KeeperSaveBlock &b = g_save[team & 1];
  return KeeperSavePlan{b.guess, b.reactionDelay, b.sideClass, b.pathInvalid, b.ballSide, b.entry};
}

int32_t Keeper_shotSaveEvent(int32_t animation, int32_t fallback, void *)
{
  // The hold animation of the running save for whether he holds the ball.
  const PlayerObject *k = play().updatingPlayer;
  if (!k)
    return fallback;
  const int32_t e = k->actionArg1;
  if (!validEntry(e))
    return fallback;
  const bool first = kSaves[e].anim[0] == animation;
  const BallRecord &b = ball();
  int32_t hold;
  Keeper_saveHoldAnimation(e, first, b.owner == k && (b.flags & BF_HELD), &hold);
  return hold >= 0 ? hold : fallback;
}

namespace {
int32_t saveEventChooser(int32_t id, int32_t nextId, void **) { return Keeper_shotSaveEvent(id, nextId, nullptr); }
} // namespace

// The goal plane.

void Keeper_goalCrossing(const PlayerObject *k, Point3 *point, Point3 *normal)
{
  const Point3 at = Player_position(k);
  const Point3 &bp = ball().position;
  const bool onBall = at.x == bp.x && at.z == bp.z;
  const int32_t d = onBall ? (endOf(k) == 1 ? 512 : 0) : headingTo(at, bp);
  Fix_pointAtAngle(at, std::min(16, distance(at, bp)), d, point);
  point->y = 0;
  *normal = Point3{MATH_sin(d), 0, MATH_cos(d)};
  // The line through him square to d, met with his goal line.
  const Point3 line{0, 0, goalZ(k)};
  Point3 meet;
  const int32_t hw = pitch().halfGoalWidth + 32;
  if (!Fix_intersectLines(at, MATH_cos(d), -MATH_sin(d), line, kOne, 0, &meet) || std::abs(meet.x) >= hw)
    return;
  int32_t s;
  if (std::abs(at.z - goalZ(k)) < std::abs(bp.z - goalZ(k))) {
    s = meet.x > 0 ? 1 : -1;
    const bool hisSide = (meet.x > 0) == (at.x > 0);
    if (hisSide && std::abs(meet.x) < std::abs(at.x))
      s = -s;
  } else {
    s = bp.x > 0 ? 1 : -1;
  }
  const Point3 post{s * hw, 0, goalZ(k)};
  int32_t h;
  if (post.x == at.x && post.z == at.z)
    h = onBall ? (at.x < 0 ? -256 : 256) : d;
  else
    h = MATH_atan2(post.z - at.z, at.x - post.x);
  *normal = Point3{MATH_sin(h), 0, MATH_cos(h)};
}

int Keeper_shotPath(PlayerObject *k, Point3 *goalPoint, int32_t *ticks)
{
  KeeperSaveBlock &s = block(k);
  const BallRecord &b = ball();
  if ((b.flightSerial == s.serial && !s.pathInvalid && Keeper_pathNearGoal(k)) || b.dribbler == k) {
    *goalPoint = s.goalPoint;
    *ticks = int32_t(s.arrival - now());
    return s.answer;
  }
  Point3 point, normal;
  Keeper_goalCrossing(k, &point, &normal);
  const Point3 point16{point.x << 16, point.y << 16, point.z << 16};
  if (Keeper_startPlaneScan(point16, normal)) {
    Point3 p;
    int32_t t = 0, positive = 0;
    uint32_t flags = 0;
    if (Keeper_pathEntry(&p, &t, &flags, &positive) && (t < 1 || Keeper_ballAtFrame(t))) {
      s.goalPoint = whole(p);
      s.serial = b.flightSerial;
      s.arrival = now() + uint32_t(t);
      s.answer = 1;
      s.pathInvalid = 0;
      if (k->action != ACTION_KEEPER_PENALTY_GUARD)
        return 0;
      *goalPoint = s.goalPoint;
      *ticks = t;
      return 1;
    }
  }
  const bool atRest = b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0;
  if (b.arrivalTick >= b.flightTime || atRest) {
    s.serial = b.flightSerial;
    s.answer = 0;
    s.pathInvalid = 0;
  }
  return 0;
}

int32_t Keeper_computeSave(PlayerObject *k, const Point3 &X, int32_t a)
{
  KeeperSaveBlock &s = block(k);
  const PitchGeometry &g = pitch();
  const int32_t guess = s.guess;
  int32_t r = 0;
  if (guess < 0) {
    int32_t lo = 0, hi = 0;
    Attr_keeperReachPair(k, &lo, &hi);
    r = Match_randomRange(lo, hi);
  }
  const Point3 at = Player_position(k);
  Point3 V;
  if (!Ball_predictVelocity(a, 0, &V))
    V = ball().velocity;
  const int32_t side = saveSide(k, X, V);
  s.sideClass = std::abs(X.x - at.x) < g.goalWidth / 6 ? 2 : !side;
  s.ballSide = side;
  const bool canHandle = Keeper_mayHandle(k) && k->team && Pitch_inPenaltyAreaAt(k->team->end, X);
  if (!canHandle)
    r = 0;
  s.reactionDelay = r;
  scheduleFirst(s.breaks, 1, r);
  const int32_t Vsum = std::abs(V.x >> 16) + std::abs(V.y >> 16) + std::abs(V.z >> 16);
  const int32_t Vspeed = Fix_length3(V);
  const int si = sideIndex(side);
  for (int pass = 1; pass <= 10; pass++) {
    const int32_t window = (pass - 1) * 8 + 24;
    int32_t best = -1, bestCost = 0, bestShort = 0;
    // A save whose strike comes after the ball is there is tried only in a
    // pass where none strikes in time. The plan is made again every tick:
    // once the ticks left fell below his save's strike, a slower save he
    // already stood for (no way left to run) won as the better one, and he
    // dived with it and met the ball a tick or two after it had passed.
    for (int32_t n = 0; n < 2 * KEEPER_SAVE_ENTRIES && !(n == KEEPER_SAVE_ENTRIES && best >= 0); n++) {
      const int32_t j = n % KEEPER_SAVE_ENTRIES;
      const SaveEntry &e = kSaves[j];
      const SaveMeasure &m = g_measure[j];
      if (std::abs(m.strikeHeight - X.y) > window)
        continue;
      if ((m.ticks[si] > a) != (n >= KEEPER_SAVE_ENTRIES))
        continue;
      if ((e.flags & SE_FOOT) ? canHandle : !canHandle)
        continue;
      const int32_t strike = m.ticks[si];
      if (strike < 0)
        continue;
      if ((e.flags & SE_NEEDS_TIME) && (strike > a || Vspeed >= (a / 2 + 18) * kOne))
        continue;
      const bool parry = isParry(e.outcome);
      const bool bestSolid = best >= 0 && !isParry(kSaves[best].outcome);
      if (parry && ((bestSolid && bestCost == 0) || Vsum < 5))
        continue;
      if (guess > 0) {
        const bool reaches = m.cells[0] == guess || m.cells[1] == guess;
        const bool middle = columnOf(guess) == 1 && columnOf(m.cells[0]) == 1;
        if (!reaches && !middle)
          continue;
      }
      Point3 P;
      Player_alignStrike(k, e.anim[si], X, V.x, V.z, nullptr, &P);
      if (!parry) {
        Point3 end;
        if (Animate_predictEndPoint(e.anim[si], P, X, 0, 0, &end) && k->team &&
            !Pitch_inPenaltyAreaAt(k->team->end, end) && !Pitch_inGoal(k->team->end, end))
          continue;
      }
      const int32_t toP = distance(at, P);
      int32_t shortfall = 0, reach = 0;
      if (toP > 0) {
        reach = Loco_reachableDistance(&k->loco, k->loco.sprintSpeed, headingTo(at, P), std::max(a - strike - r, 0),
                                       1, 0);
        if (e.flags & SE_NEEDS_TIME) {
          reach -= 32;
          if (toP > 48 && reach < toP)
            continue;
        }
        shortfall = std::max(toP - reach, 0);
      }
      const int32_t D = std::max(distance(P, X) - distance(at, X), 0);
      int32_t E = 0;
      if (shortfall > 0) {
        Point3 part;
        Fix_pointAtAngle(at, std::max(reach, 0), headingTo(at, P), &part);
        E = std::abs(Loco_fold(headingTo(P, X) - headingTo(part, X)));
      }
      const int32_t cost = shortfall + D / 2 + 3 * E + (m.distance[si] * 3) / 4;
      if (best < 0) {
        best = j, bestCost = cost, bestShort = shortfall;
        continue;
      }
      const bool bestParry = isParry(kSaves[best].outcome);
      if (!parry && shortfall == 0 && bestParry) {
        best = j, bestCost = cost, bestShort = shortfall;
        continue;
      }
      if (cost < bestCost && !(parry && !bestParry && bestShort == 0))
        best = j, bestCost = cost, bestShort = shortfall;
    }
    if (best >= 0) {
      scheduleOnce(s.breaks, a - g_measure[best].ticks[si]);
      return best;
    }
  }
  return -1;
}

int Keeper_reactToShot(PlayerObject *k, int32_t *entry)
{
  KeeperSaveBlock &s = block(k);
  const BallRecord &b = ball();
  if (b.owner || !k->team)
    return 0;
  if (s.guess < 0 && Keeper_ballZone(k) == 1)
    return 0;
  Point3 X;
  int32_t a = 0;
  if (!Pitch_inPenaltyAreaAt(k->team->end, Player_position(k)) || !Keeper_shotPath(k, &X, &a))
    return 0;
  const int32_t high = Keeper_mayHandle(k) ? 171 : 143;
  if (endSign(k) * X.z < pitch().halfLength - 48 && X.y >= high) {
    s.pathInvalid = 1;
    return 0;
  }
  if (!Pitch_inPenaltyAreaAt(k->team->end, X) && !Pitch_inGoal(k->team->end, X))
    return 0;
  const int32_t e = Keeper_computeSave(k, X, a);
  if (e < 0)
    return 0;
  int32_t de = 0, ct = 0, tt = 0, an = 0;
  Point3 cp, tp;
  if (Keeper_planDive(k, &de, &ct, &cp, &tt, &tp, &an) && Keeper_diveAllowed(de))
    return 0;
  s.entry = e;
  *entry = e;
  return 1;
}

int Keeper_planShotSave(PlayerObject *k, int32_t entry, Point3 *stand, int32_t *ticks, Point3 *goalPoint)
{
  if (!Keeper_shotPath(k, goalPoint, ticks))
    return 0;
  int32_t de = 0, ct = 0, tt = 0, an = 0;
  Point3 cp, tp;
  if (Keeper_planDive(k, &de, &ct, &cp, &tt, &tp, &an) && Keeper_diveAllowed(de))
    return 0;
  KeeperSaveBlock &s = block(k);
  const int32_t e = Keeper_computeSave(k, *goalPoint, *ticks);
  if (e >= 0)
    s.entry = e;
  else if (!validEntry(entry))
    return 0;
  const int32_t use = e >= 0 ? e : entry;
  Point3 V;
  if (!Ball_predictVelocity(*ticks, 0, &V))
    V = ball().velocity;
  Player_alignStrike(k, kSaves[use].anim[sideIndex(s.ballSide)], *goalPoint, V.x, V.z, nullptr, stand);
  return 1;
}

// The save state.

void Keeper_shotSave(PlayerObject *k)
{
  KeeperSaveBlock &s = block(k);
  BallRecord &b = ball();
  Point3 P, X;
  int32_t a = 0;
  const int planned = Keeper_planShotSave(k, k->actionArg1, &P, &a, &X);
  if (k->actionStep <= 1 && !planned) {
    s.reactionDelay = 0;
    k->reactionDelay = 0;
    endSave(k);
    return;
  }
  if (planned && k->actionStep <= 1)
    k->actionArg1 = s.entry;
  const int32_t e = validEntry(k->actionArg1) ? k->actionArg1 : 0;
  const SaveEntry &entry = kSaves[e];
  if (k->actionStep != 3 && (!k->team || k->team->designatedReceiver != k))
    holdKeyPlayer(k);
  switch (k->actionStep) {
  case 0: {
    const bool noDelay = (entry.flags & SE_NEEDS_TIME) || s.guess > 0 || s.sideClass == 2;
    if (!noDelay)
      k->reactionDelay = std::max(k->reactionDelay, s.reactionDelay);
    const int32_t strike = g_measure[e].ticks[sideIndex(s.ballSide)];
    scheduleOnce(s.breaks, std::max(noDelay ? 0 : s.reactionDelay, a - std::max(strike, 0)));
    k->keeperFlightSerial = int32_t(b.flightSerial);
    k->actionStep = 1;
    [[fallthrough]];
  }
  case 1: {
    if (k->reactionDelay > 0) {
      Player_runTo(k, Player_position(k));
      return;
    }
    k->flags &= ~PF_AUTO_FACE;
    Loco_setFacingVector(&k->loco, b.position.x - k->loco.posX, b.position.z - k->loco.posZ);
    if (flip())
      k->loco.facing = Loco_fold(k->loco.facing + flip());
    Player_boost(k, k->loco.sprintSpeed);
    int first;
    if (s.guess > 0)
      first = columnOf(s.guess) == 0 ? 0 : columnOf(s.guess) == 2 ? 1 : s.ballSide;
    else
      first = s.ballSide;
    const int si = first ? 0 : 1;
    const int32_t anim = entry.anim[si];
    const int32_t strike = std::max(g_measure[e].ticks[si], 0);
    const int32_t wait = a - strike;
    if (wait > 0) {
      Player_runTo(k, P);
      return;
    }
    if (s.guess < 0 && Keeper_shotUrgency(wait)) {
      // A plan whose contact has passed the end of the save's window is
      // no plan any more.
      if (a + windowTail(anim) < 0)
        endSave(k);
      return;
    }
    int32_t angle = k->loco.heading;
    Point3 Q = Player_position(k);
    const int guessSide = s.guess > 0 ? Keeper_penaltySide(s.guess) : -1;
    // A guess of the column on the other side from the ball dives straight
    // to the guessed side, wherever the ball goes; a guess of the ball's
    // column, of the middle, or none, dives for the reach point. A column's
    // side is the ball side of the other column (the first column's clip is
    // the second one), so equal sides mean the ball went the other way.
    // Diving for the reach point with the other column's clip turns him to
    // face his goal, and his parry then goes in.
    const bool otherSide = guessSide >= 0 && guessSide != 2 && guessSide == s.ballSide;
    bool reached = true;
    if (otherSide) {
      // Turned from his heading, which already says which end he keeps:
      // the first column is on his left at either end, as the save clips'
      // cells are measured.
      const bool positive = guessSide == 1;
      angle = Loco_fold(k->loco.heading + (positive ? 256 : -255));
    } else {
      reached = Player_reachableTowards(k, P, X, strike * (s.guess > 0 ? 10 : 5), &Q, &angle) != 0;
    }
    int32_t rd = 0, rdir = 0, rt = 0;
    Keeper_saveReach(e, first, &rt, &rd, &rdir);
    Animate_play(&k->anim, anim, saveEventChooser, Loco_fold(angle - rdir));
    s.entry = e;
    s.saveAnim = anim;
    scheduleOnce(s.breaks, strike);
    // The body slides to the reach point unless the guess took him the
    // other way or to the middle while the ball goes wide.
    if (s.guess < 0 || guessSide == s.sideClass) {
      if (strike > 0)
        Animate_setSlide(&k->anim, Q.x - k->loco.posX, Q.z - k->loco.posZ, strike);
      if (!reached)
        k->keeperFlightSerial = -1;
    }
    k->actionStep = 2;
    return;
  }
  case 2: {
    s.guess = -1;
    int32_t state = 0, touching = 0, ended = 0;
    Keeper_contactWindow(k, s.saveAnim, &state, &touching, &ended);
    if (state == 1 && !touching && Player_currentAnimId(k) != s.saveAnim && !ended) {
      endSave(k);
      return;
    }
    if (touching) {
      if (!shootout() && fromOpponentsKick(k) && !k->team->inPossession)
        countSave(k);
      const int first = s.saveAnim == entry.anim[0];
      Keeper_noteTouch(isCatch(entry.outcome) ? KT_CATCH : isParry(entry.outcome) ? KT_PARRY : KT_BLOCK);
      if (isCatch(entry.outcome)) {
        Ball_setOwner(k, 1);
        b.dribbler = k;
      } else if (isParry(entry.outcome)) {
        Ball_setOwner(k, 1);
        Ball_releaseOwner(k);
        int8_t bytes[3];
        Keeper_saveBytes(e, first, bytes);
        Keeper_parry(k, bytes[0], bytes[1], bytes[2]);
      } else {
        Action_takeBall(k);
        Ball_setOwner(k, 0);
        const Point3 v{MATH_clamp(-b.velocity.x, -16384, 16384), 0, MATH_clamp(-b.velocity.z, -16384, 16384)};
        Ball_launchVelocity(nullptr, v, 0, 0, 0);
      }
      keeperTakes(k, eventKind(entry.outcome), entry.strength);
      k->actionStep = 3;
      return;
    }
    if (ended || state == 1)
      k->actionStep = 3;
    return;
  }
  default: {
    const int touch = afterTouch(k);
    if (touch == TOUCH_MOVED_ON)
      s.pathInvalid = 1;
    else if (touch == TOUCH_CLIP_ENDED)
      endSave(k);
    return;
  }
  }
}

// Penalties.

int Keeper_penaltySide(int32_t cell)
{
  const int32_t c = columnOf(cell);
  return c == 0 ? 1 : c == 1 ? 2 : 0;
}

int Keeper_isThirdVariant(int32_t cell) { return cell % 3 == 2 ? 1 : 0; }

namespace {
constexpr int32_t kCells[9] = {5, 2, 3, 6, 9, 8, 7, 4, 1};

// The pad direction 0..8 (centre, then clockwise from up).
// The three guessing buttons: logical buttons 0..2 of the processed word.
uint32_t guessButtons(const ControlState &c) { return (c.processed >> 4) & 7u; }

int32_t padDirection(const ControlState &c)
{
  static const int32_t dirs[3][3] = {{6, 5, 4}, {7, 0, 3}, {8, 1, 2}};  // [z + 1][x + 1]
  return dirs[MATH_clamp(c.stepZ, -1, 1) + 1][MATH_clamp(c.stepX, -1, 1) + 1];
}
} // namespace

int32_t Keeper_penaltyGuess(PlayerObject *k)
{
  KeeperSaveBlock &s = block(k);
  const ControlState *c = k->control;
  if (!c)
    return kCells[Match_random() % 9];
  const uint32_t held = guessButtons(*c);
  const uint32_t pressed = held & ~s.lastButtons;
  s.lastButtons = held;
  if (!held)
    return s.guess;
  int32_t cell;
  if (c->analogue && c->stickMagnitude > 0) {
    int32_t x = 0, z = 0;
    Control_stickVector(c, 100, &x, &z);
    if (endOf(k) == 0)
      x = -x, z = -z;
    const int32_t col = x < -40 ? 0 : x > 40 ? 2 : 1;
    const int32_t row = z > 40 ? 0 : z < -40 ? 2 : 1;
    cell = row * 3 + col + 1;
  } else {
    cell = kCells[padDirection(*c)];
  }
  return cell != 5 || s.guess == 5 || pressed ? cell : s.guess;
}

namespace {

// The controller the incident recorded for one of his team mates, if any.
ControlState *incidentController(const PlayerObject *k)
{
  const RefereeIncident *incident = Referee_incident();
  if (!incident)
    return nullptr;
  for (const void *recorded : {incident->offenderControl, incident->victimControl})
    for (int n = 0; recorded && n < CONTROL_SLOTS; n++) {
      ControlState *c = Control_slot(n);
      if (c == recorded && c->player && c->player->team == k->team)
        return c;
    }
  return nullptr;
}

// A human team's keeper facing a penalty takes one of its controllers: at a
// shoot-out the one of the kick's round, in training the drill's (the
// team's first), the controller of a team mate the incident names, else
// the team's controllers in turn.
void giveController(PlayerObject *k, const KeeperSaveBlock &s)
{
  if (k->control || !k->team || k->team->humanCount <= 0)
    return;
  if (play().phase == PHASE_SHOOTOUT_KICK) {
    Control_assignNth(int(MatchRecord_get()->shootout.round), k);
  } else if (FETMglobals()->gameMode == 1) {
    Control_assignNth(0, k);
  } else if (ControlState *c = incidentController(k)) {
    Team_switchControl(c->player, k);
  } else {
    Control_assignNth(s.nextController, k);
  }
}

} // namespace

void Keeper_penaltyGuard(PlayerObject *k)
{
  KeeperSaveBlock &s = block(k);
  const Point3 spot{0, 0, (ball().restartPoint.z < 0 ? -1 : 1) * (pitch().halfLength - 6)};
  giveController(k, s);
  switch (k->actionStep) {
  case 0:
    s.nextController++;
    k->flags |= PF_REPOSITIONING;
    if (k->team)
      k->team->ballSidePlayer = k;
    s.guess = 5;
    s.lastButtons = k->control ? guessButtons(*k->control) : 0;
    Player_runTo(k, spot);
    k->actionStep = 1;
    return;
  case 1:
    if (distanceTo(k, spot) <= 8 && k->loco.velocity.length < LOCO_SLOW) {
      k->flags &= ~PF_REPOSITIONING;
      Loco_snapTo(&k->loco, spot);
      k->actionStep = 2;
      if (!k->control)
        s.guess = Keeper_penaltyGuess(k);
    } else {
      Player_runTo(k, spot);
    }
    return;
  default: {
    k->flags &= ~PF_AUTO_FACE;
    Loco_setFacingVector(&k->loco, 0, -endSign(k) * 100);
    if (k->control) {
      s.guess = Keeper_penaltyGuess(k);
      if (!guessButtons(*k->control)) {
        const int32_t limit = pitch().halfGoalWidth - pitch().goalWidth / 3;
        int32_t dx = 0;
        if (k->control->analogue && k->control->stickMagnitude > 0) {
          int32_t x = 0, z = 0;
          Control_stickVector(k->control, 100, &x, &z);
          dx = x > 40 ? 16 : x < -40 ? -16 : 0;
        } else {
          dx = 16 * MATH_clamp(k->control->stepX, -1, 1);
        }
        const Point3 to{MATH_clamp(k->loco.posX + dx, -limit, limit), 0, spot.z};
        if (dx)
          Loco_snapTo(&k->loco, to);
      }
    }
    // He answers the kick as it is taken: the ball struck and loose ahead of
    // the referee's return to open play, which waits for the kicker's clip.
    const BallRecord &b = ball();
    const bool struck = !b.owner && b.lastKicker && b.lastKicker->team != k->team &&
                        (b.velocity.x || b.velocity.y || b.velocity.z);
    if (openPlay() || struck) {
      int32_t entry = 0;
      if (Keeper_reactToShot(k, &entry))
        Player_setAction(k, ACTION_KEEPER_SHOT_SAVE, 1, 0, entry, 0);
      else if (openPlay())
        Player_resetAction(k);
    }
    return;
  }
  }
}
