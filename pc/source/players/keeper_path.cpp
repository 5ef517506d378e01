// The goalkeeper's ball-path routines: how urgent a coming ball is, where
// its path leaves the pitch and whether it passes near his goal, the inner
// part of his area, holding the ball in front of him and knocking it away,
// and the two scans over the prediction ring (through a plane, past a
// height).
#include "pc/source/players/keeper.h"

#include "pc/source/match/event.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"

#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/keeper_common.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player_reach.h"

#include <algorithm>
#include <cstdlib>

using namespace keeper;

namespace {

// The two scans over the ring.
struct PlaneScan {
  // Set by a start that finds a path, cleared once the slots run out; while it is 0 the matching
  // next call answers 0 at once.
  int32_t active;
  int32_t slot;     // the next slot to look at
  int32_t left;     // slots still to look at
  Point3 point, normal;  // the plane (16.16)
  Point3 last;      // the last point looked at (16.16)
  int32_t lastTicks;
  // Side of the last point as sideOf gives it: 1, -1, or 0 when that point lies exactly on the
  // plane.
  int32_t side;
  uint32_t flags;
};
struct HeightScan {
  int32_t active;
  int32_t slot, left;
  int32_t height;  // 16.16
  Point3 last;
  int32_t lastTicks;
  uint32_t flags;
};
// There is one scan of each kind for the whole game, so a new start discards the running one of
// its kind.
PlaneScan g_plane;
HeightScan g_height;

int32_t sideOf(const Point3 &p, const Point3 &point, const Point3 &normal)
{
  // The sign of the dot product tells the side. The first term is widened to 64 bits so that the
  // sum of the three products cannot overflow.
  const int64_t d = int64_t(Fix_mul(p.x - point.x, normal.x)) + Fix_mul(p.y - point.y, normal.y) +
                    Fix_mul(p.z - point.z, normal.z);
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

Point3 slotPoint(int32_t slot)
{
  const BallSlot &s = ball().path.slots[slot];
  return Point3{s.x, s.y, s.z};
}

int32_t nextSlot(int32_t s) { return s + 1 >= BALL_PATH_SLOTS ? 0 : s + 1; }

bool postAhead() { return eventAhead(ball().path.marker[BM_FRAME_HIT]); }
bool goalAreaAhead() { return eventAhead(ball().path.marker[BM_GOAL_AREA]); }

// The whole-unit point of a flight event still ahead.
bool eventPoint(int32_t marker, Point3 *out)
{
  if (!eventAhead(marker))
    return false;
  int32_t ahead = 0;
  uint32_t flags = 0;
  return Ball_getPathPoint(marker, out, &ahead, &flags) != 0;
}

// Animations whose parry off a post comes back with z reversed.
bool reversesOffPost(int32_t id)
{
  return (id >= 109 && id <= 112) || id == 121 || id == 127 || id == 128 || id == 173 || id == 174;
}

} // namespace

// The save state passes the ticks left minus the ticks its save needs to strike, and holds the
// dive back on a 1. At -2 the answer is still 0; at -3 it is 1, unless a goalkeeper of either team
// holds the ball or a post hit or goal area entry lies ahead.
int Keeper_shotUrgency(int32_t value)
{
  const BallRecord &b = ball();
  const bool held = b.owner && b.owner->formationSlot == 0;
  return value < -2 && !held && !postAhead() && !goalAreaAhead() ? 1 : 0;
}

int Keeper_insideWidth(const PlayerObject *k, const Point3 &p)
{
  // Besides the width, the point must be at most 96 short of his goal line or beyond it.
  // Multiplying by endSign lets one comparison serve both ends.
  return std::abs(p.x) <= pitch().halfWidth - 96 && endSign(k) * p.z >= pitch().halfLength - 96 ? 1 : 0;
}

int Keeper_pointInGoalArea(int end, const Point3 &p)
{
  // Only the sign of z is tested, so the caller must supply a point near the goal line; z of 0
  // belongs to neither end.
  const bool side = end == 1 ? p.z > 0 : p.z < 0;
  return side && p.y <= pitch().goalHeight + 48 && std::abs(p.x) <= 228 + 80 ? 1 : 0;
}

// Answers 1 for a ball he can leave alone: Keeper_reactToShot then plans no save, unless a penalty
// guess is set.
int Keeper_ballZone(const PlayerObject *k)
{
  const BallRecord &b = ball();
  if (b.owner || (b.previousOwner && b.previousOwner->team == k->team))
    return 0;
  if (goalAreaAhead())
    return 0;
  Point3 out;
  if (!eventPoint(b.path.marker[BM_FIRST_OUT], &out))
    return 0;
  if (!Keeper_insideWidth(k, out))
    return 1;
  if (Keeper_pointInGoalArea(endOf(k), out))
    return 0;
  // What remains leaves near his goal line but clear of the goal. It counts only when the ball is
  // high both now and on its way out, and was aimed off the pitch.
  return b.position.y > 341 && out.y > 341 && !Pitch_isOnPitch(b.targetPoint) ? 1 : 0;
}

int Keeper_pathNearGoal(const PlayerObject *k)
{
  const BallRecord &b = ball();
  const int end = endOf(k);
  const bool onHisSide = endSign(k) * b.position.z > 0;
  Point3 p;
  if (onHisSide && ((eventPoint(b.path.marker[BM_GOAL_AREA], &p) && Keeper_pointInGoalArea(end, p)) ||
                    (eventPoint(b.path.marker[BM_FIRST_OUT], &p) && Keeper_pointInGoalArea(end, p))))
    return 1;
  const bool towards = endSign(k) * b.velocity.z > 0;
  if (!towards)
    return 0;
  // A ball that has no roll start ahead is followed along the straight line below only if it is
  // already in the goal area.
  if (!eventAhead(b.path.marker[BM_ROLL_START]) && !Pitch_inGoalAreaAt(end, b.position))
    return 0;
  // With direction (kOne, 0) this is the goal line itself. A ball moving away was turned down
  // above, because its line would meet the goal line behind it.
  const Point3 line{0, 0, goalZ(k)};
  Point3 meet;
  if (!Fix_intersectLines(b.position, b.velocity.x, b.velocity.z, line, kOne, 0, &meet))
    return 0;
  return Keeper_pointInGoalArea(end, meet);
}

int Keeper_insideInnerArea(const PlayerObject *k, const Point3 &p, int strict)
{
  const int32_t depth = endSign(k) * p.z;  // towards his goal line
  const int32_t front = pitch().halfLength - pitch().penaltyAreaDepth;
  if (std::abs(p.x) > pitch().halfPenaltyAreaWidth - 160 || depth < front + 160)
    return 0;
  // With strict set the depth may reach the goal line; without it the area ends 16 short.
  return depth <= (strict ? pitch().halfLength : pitch().halfLength - 16) ? 1 : 0;
}

void Keeper_carryBall(PlayerObject *k)
{
  BallRecord &b = ball();
  if (b.owner != k || !(b.flags & BF_HELD) || b.dribbler != k)
    return;
  if (std::abs(k->loco.posX) > pitch().halfPenaltyAreaWidth)
    return;
  // At least two ball radii inside his goal line.
  const int32_t limit = pitch().halfLength - 2 * b.radius;
  // The overshoot is measured at the ball, but the goalkeeper is the one moved back by it. With a
  // half length of 1000 and a radius of 5 the limit is 990, so a ball at depth 993 shifts him 3.
  const int32_t over = endSign(k) * b.position.z - limit;
  if (over > 0)
    Loco_snapTo(&k->loco, Point3{k->loco.posX, 0, k->loco.posZ - endSign(k) * over});
}

// At most one of the three results is set, and none while the clip still runs. The ball is kept
// inside the line on each call, before that check.
void Keeper_holdProgress(PlayerObject *k, int32_t *held, int32_t *dropped, int32_t *ended)
{
  *held = *dropped = *ended = 0;
  Keeper_carryBall(k);
  if (!animEnded(k))
    return;
  const BallRecord &b = ball();
  // Ownership is tested first, so a ball that now belongs to someone else ends the hold whatever
  // its flags say.
  if (b.owner != k)
    *ended = 1;
  else if (b.flags & BF_HELD)
    *held = 1;
  else if (b.position.y < 16)
    *dropped = 1;
  else
    *ended = 1;
}

void Keeper_parry(PlayerObject *k, int32_t dx, int32_t height, int32_t dz)
{
  const BallRecord &b = ball();
  const int32_t anim = Player_currentAnimId(k);
  const bool punch = anim == 412;
  // dx and dz are relative to the animation, hence the added base angle. When both are 0 the ball
  // goes along the base angle itself.
  const int32_t dir = Loco_fold((dx || dz ? MATH_atan2(dx, dz) : 0) + k->anim.baseAngle);
  const int32_t along = int32_t(MATH_isqrt(uint32_t(dx * dx + dz * dz)));
  // One and a half times the length, turned into 16.16: a length of 4 gives 6.0. A quarter of the
  // ball's own velocity is added below.
  const int32_t h = (along * 3 << 16) / 2;
  Point3 v{Fix_mul(MATH_sin(dir), h) + b.velocity.x / 4, 0, Fix_mul(MATH_cos(dir), h) + b.velocity.z / 4};
  v.y = (height * 3 << 16) / 2 + b.velocity.y / 4;
  // 19661 is about 0.3 in 16.16, so a punch keeps less than a third of its rise.
  if (punch)
    v.y = Fix_mul(v.y, 19661);
  const int32_t lo = punch ? 7 * kOne : 5 * kOne, hi = punch ? 15 * kOne : 10 * kOne;
  const int32_t speed = Fix_length3(v);
  if (speed == 0) {
    // Nothing to scale: away along the parry direction at the lowest speed.
    v = Point3{Fix_mul(MATH_sin(dir), lo), 0, Fix_mul(MATH_cos(dir), lo)};
  } else if (speed < lo || speed > hi) {
    // One factor for all three components changes the speed and keeps the direction: an ordinary
    // parry at 20.0 is over its limit of 10.0 and is halved.
    const int32_t f = MATH_div(speed < lo ? lo : hi, speed);
    v = Point3{Fix_mul(v.x, f), Fix_mul(v.y, f), Fix_mul(v.z, f)};
  }
  Ball_launchVelocity(k, v, 0, 1, 0);
  // postAhead reads the path markers as they stand after the launch above, so this test must not
  // move ahead of it.
  if (postAhead()) {
    if (reversesOffPost(anim))
      v.z = -v.z;
    Ball_launchVelocity(k, v, 0, 1, 0);
  }
}

// A ball that is in the goal before the tick cannot be met there. (Its
// entry into the goal area would rule out every save of a goalkeeper who
// stands in his goal area, as he mostly does.)
int Keeper_ballAtFrame(int32_t t)
{
  // Negative ticks mean no goal entry to worry about. With an entry at 12, tick 12 still answers 1
  // and tick 13 answers 0.
  const int32_t g = eventTicks(ball().path.marker[BM_GOAL_ENTRY]);
  return g >= 0 && g < t ? 0 : 1;
}

PlayerObject *Keeper_referencePlayer(TeamRecord *team)
{
  if (!team)
    return nullptr;
  PlayerObject *key = team->ballSidePlayer;
  const BallRecord &b = ball();
  PlayerObject *prev = b.previousOwner;
  // The previous owner may replace the ball-side player only if that player is not the designated
  // receiver. He must also be within 80 of the ball and strictly nearer, so a tie keeps the
  // ball-side player.
  if (prev && prev->team == team && prev != key && key != team->designatedReceiver) {
    const int32_t dp = distance(Player_position(prev), b.position);
    if (dp <= 80 && (!key || dp < distance(Player_position(key), b.position)))
      return prev;
  }
  return key;
}

int Keeper_pathCrossing(const Point3 &state, const Point3 &point, const Point3 &normal)
{
  return sideOf(state, point, normal);
}

int Keeper_startPlaneScan(const Point3 &point, const Point3 &normal)
{
  const BallRecord &b = ball();
  g_plane = PlaneScan{};
  if (b.path.count <= 0)
    return 0;
  Point3 n = normal;
  // Halving all components keeps the direction, which is all sideOf needs, and holds each within
  // 1.0: (4, 0, 2) becomes (2, 0, 1), then (1, 0, 0.5).
  while (std::abs(n.x) > kOne || std::abs(n.y) > kOne || std::abs(n.z) > kOne)
    n = Point3{n.x / 2, n.y / 2, n.z / 2};
  g_plane.active = 1;
  g_plane.slot = b.path.start;
  g_plane.left = b.path.count;
  g_plane.point = point;
  g_plane.normal = n;
  // The ball's present position stands in as the point before the first slot, so a crossing on the
  // way to that slot is found too.
  g_plane.last = b.position16;
  g_plane.lastTicks = 0;
  g_plane.side = sideOf(b.position16, point, n);
  return 1;
}

// Gives the last point before the path changes side, with its ticks, but the flags of the slot
// after it. The cursor has already moved on, so another call looks for the next crossing.
int Keeper_pathEntry(Point3 *point, int32_t *ticks, uint32_t *flags, int32_t *fromPositive)
{
  if (!g_plane.active)
    return 0;
  const BallPath &path = ball().path;
  while (g_plane.left > 0) {
    const int32_t slot = g_plane.slot;
    g_plane.slot = nextSlot(slot);
    g_plane.left--;
    const Point3 p = slotPoint(slot);
    const int32_t side = sideOf(p, g_plane.point, g_plane.normal);
    const int32_t before = g_plane.side;
    const Point3 last = g_plane.last;
    const int32_t lastTicks = g_plane.lastTicks;
    g_plane.last = p;
    g_plane.lastTicks = Ball_pathTicksAt(&path, slot);
    g_plane.side = side;
    // Reaching the plane counts, leaving it does not: sides 1, 0, -1 report one crossing, at the
    // step to 0, and a ball that starts on the plane reports none for moving off it.
    if (before != 0 && side != before) {
      *point = last;
      *ticks = lastTicks;
      *flags = path.slots[slot].flags;
      *fromPositive = before > 0 ? 1 : 0;
      return 1;
    }
  }
  g_plane.active = 0;
  return 0;
}

int Keeper_startHeightScan(int32_t height)
{
  const BallRecord &b = ball();
  g_height = HeightScan{};
  if (b.path.count <= 0)
    return 0;
  g_height.active = 1;
  g_height.slot = b.path.start;
  // Capped at the ring's size so that no slot is visited twice.
  g_height.left = std::min<int32_t>(b.path.count, BALL_PATH_SLOTS);
  // The height comes in whole units, unlike the plane's point, which must already be 16.16.
  g_height.height = height << 16;
  g_height.last = b.position16;
  g_height.lastTicks = 0;
  g_height.flags = b.tickFlags;
  return 1;
}

int Keeper_nextHeightCrossing(Point3 *point, int32_t *ticks, uint32_t *flags)
{
  if (!g_height.active)
    return 0;
  const BallPath &path = ball().path;
  const int32_t h = g_height.height;
  while (g_height.left > 0) {
    const int32_t slot = g_height.slot;
    g_height.slot = nextSlot(slot);
    g_height.left--;
    const Point3 p = slotPoint(slot);
    const Point3 last = g_height.last;
    const int32_t lastTicks = g_height.lastTicks;
    const uint32_t lastFlags = g_height.flags;
    g_height.last = p;
    g_height.lastTicks = Ball_pathTicksAt(&path, slot);
    g_height.flags = path.slots[slot].flags;
    // A point exactly at the height counts as above it, and both rising and falling crossings are
    // reported. For height 100, points at 90 and 104 give the second, being 4 away rather than 10;
    // a tie also goes to the later point.
    if ((last.y < h) == (p.y < h))
      continue;
    // The nearer of the two points around that height.
    if (std::abs(last.y - h) < std::abs(p.y - h)) {
      *point = last;
      *ticks = lastTicks;
      *flags = lastFlags;
    } else {
      *point = p;
      *ticks = g_height.lastTicks;
      *flags = g_height.flags;
    }
    return 1;
  }
  g_height.active = 0;
  return 0;
}

namespace keeper {

bool fromOpponentsKick(const PlayerObject *k)
{
  const BallRecord &b = ball();
  return b.lastKicker && b.lastKicker->team != k->team && b.kickKind != 0;
}

void countSave(PlayerObject *k)
{
  // The other team is credited with the shot on target, his own with the save, so call this once
  // per touch.
  MatchRecord_team(teamOf(k) ^ 1)->shotsOnTarget++;
  MatchRecord_team(teamOf(k))->saves++;
  PlayerObject *payload[1] = {k};
  Event_broadcast(EV_BALL_DEFLECTED, payload, sizeof payload);
}

void keeperTakes(PlayerObject *k, int32_t kind, int32_t strength)
{
  struct {
    PlayerObject *keeper;
    int32_t kind, strength;
  } payload{k, kind, strength};
  // The payload is a local and ends with this function, so a listener that needs it later must
  // copy it.
  Event_broadcast(EV_KEEPER_TAKES_BALL, &payload, sizeof payload);
}

// Turns the hold's progress into the next action. After TOUCH_MOVED_ON the new action is already
// set and the caller must not reset it; TOUCH_CLIP_ENDED leaves that reset to the caller.
int afterTouch(PlayerObject *k)
{
  int32_t held = 0, dropped = 0, ended = 0;
  Keeper_holdProgress(k, &held, &dropped, &ended);
  if (held) {
    Referee_makeDecision(4, teamOf(k));
    Player_setAction(k, ACTION_KEEPER_HOLD_BALL, 1, 0, 0, 0);
    return TOUCH_MOVED_ON;
  }
  if (dropped) {
    Action_takeBall(k);
    Player_setAction(k, ACTION_FREE_PLAY, 1, 0, 1, 0);
    return TOUCH_MOVED_ON;
  }
  return ended ? TOUCH_CLIP_ENDED : TOUCH_GOING_ON;
}

} // namespace keeper
