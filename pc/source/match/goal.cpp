// The goal animation; see the header.
#include "pc/source/match/goal.h"

#include "pc/source/match/pitch.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/standins.h"

#include <cmath>
#include <cstring>

// The cloth state is copied into the record whole.
static_assert(sizeof(GoalReplayRecord::cloth) == CLOTH_STATE_BYTES);

namespace {

// Moves two bouncing net points and four swinging corner flags when the ball comes near, and hands
// their poses to callers. Goal_init places everything and registers Goal_snapshotAnimation, which
// packs the poses into a replay record. Goal_animateNets advances the live state by one step per
// call. The pose getters for nets and flags read that state, or the record while a replay is
// showing, so the writer and the getters must agree on the layout of its entries.
constexpr float kHalfPi = 1.5707963f;
constexpr float kPi = 3.1415925f;

struct GoalState {
  GoalNet nets[2];
  CornerFlag flags[4];
  // The ripple's own random source: the animation must never draw from the
  // match generator, which all linked machines share.
  uint32_t rippleSeed;
};

GoalState goal;

// A linear congruential step that returns 15 bits from the upper half of the seed. From seed 1 the
// first result is 16838, which has bit 0x40 set.
uint32_t ripple_random()
{
  goal.rippleSeed = goal.rippleSeed * 1103515245u + 12345u;
  return (goal.rippleSeed >> 16) & 0x7FFF;
}

// Null tells the getters to use the live state.
const GoalReplayRecord *shown_record()
{
  if (!Match_isReplayShowing())
    return nullptr;
  void *block = nullptr;
  Replay_getGoalState(&block);
  return static_cast<const GoalReplayRecord *>(block);
}

} // namespace

void Goal_init()
{
  Replay_setGoalFrameCallback(Goal_snapshotAnimation);
  const PitchGeometry &g = *Pitch_geometry();
  float hl = float(g.halfLength), hw = float(g.halfWidth), hg = float(g.halfGoalWidth);
  // The two nets hang at slightly different offsets.
  goal.nets[0].rest = {hg - 12.0f, 0.0f, hl + 48.0f};
  goal.nets[0].lineCentre = {0.0f, 0.0f, hl};
  goal.nets[1].rest = {hg - 8.0f, 0.0f, -(hl + 32.0f)};
  goal.nets[1].lineCentre = {0.0f, 0.0f, -hl};
  goal.flags[0].position = {hw, 0.0f, hl};
  goal.flags[1].position = {-hw, 0.0f, hl};
  goal.flags[2].position = {-hw, 0.0f, -hl};
  goal.flags[3].position = {hw, 0.0f, -hl};
  goal.rippleSeed = 1;
  // The resets come after the rest places are set, because the nets copy theirs into the current
  // position.
  Goal_resetNets();
  Goal_resetPosts();
}

void Goal_resetNets()
{
  for (GoalNet &n : goal.nets) {
    n.current = n.rest;
    n.velocity = {0.0f, 0.0f, 0.0f};
    n.heading = 0.0f;
    n.phase = 0.0f;
    n.rate = 0.0f;
  }
}

void Goal_resetPosts()
{
  for (CornerFlag &f : goal.flags) {
    f.heading = 0.0f;
    f.angle = 0.0f;
    f.speed = 0.0f;
  }
}

bool Goal_ballNear(const GoalVec &point, const GoalVec &ballPos, float radius)
{
  // Comparing squares avoids a root. Height counts too, and a ball exactly at the radius is not
  // near.
  float dx = ballPos.x - point.x, dy = ballPos.y - point.y, dz = ballPos.z - point.z;
  return dx * dx + dy * dy + dz * dz < radius * radius;
}

void Goal_animateNets(const Point3 &ballPos, const Point3 &ballVel)
{
  const GoalVec ball = {float(ballPos.x), float(ballPos.y), float(ballPos.z)};
  const float bvx = float(ballVel.x) / 65535.0f;
  const float bvz = float(ballVel.z) / 65535.0f;

  // A settled net starts a ripple when the ball reaches it.
  for (GoalNet &n : goal.nets) {
    // Both exact zero tests hold only after a reset or a finished bounce, so a net in motion
    // ignores further touches.
    if (n.current.y == 0.0f && n.velocity.y == 0.0f && Goal_ballNear(n.current, ball, 12.0f)) {
      n.velocity.y = 15.0f;
      // The sum is about 1.646, added to the phase on each moving step.
      n.rate = 0.39269906f + 0.785f + 15.0f / 32.0f;
      n.phase = 0.0f;
      n.heading = std::atan2(bvz, bvx);
      n.velocity.x = bvx > 20.0f ? 20.0f : bvx;
      n.velocity.z = bvz > 20.0f ? 20.0f : bvz;
    }
  }
  // A flag at rest starts swinging when the ball comes close.
  for (CornerFlag &f : goal.flags) {
    if (f.speed == 0.0f && f.angle == 0.0f && Goal_ballNear(f.position, ball, 32.0f)) {
      f.speed = (std::fabs(bvx) + std::fabs(bvz)) / 30.0f;
      f.angle = 0.0f;
      f.heading = std::atan2(bvz, bvx);
    }
  }
  for (GoalNet &n : goal.nets) {
    // Both conditions are needed: the upward speed may pass through zero in mid-air, and the net
    // must still fall from there.
    if (n.velocity.y == 0.0f && n.current.y < 0.1f)
      continue;
    n.current.x += n.velocity.x;
    n.current.y += n.velocity.y;
    n.current.z += n.velocity.z;
    // From a start of 15 the height runs 15, 26.4, 34.2 and so on to a peak of 39, then drops
    // below ground on the tenth step with speed -21. The bounce turns that into 4.2.
    n.velocity.y -= 3.6f;
    n.phase += n.rate;
    if (n.current.y <= 0.0f) {
      // Bounce off the ground, losing most of the motion.
      n.velocity.y = -0.4f * n.velocity.y / 2.0f;
      n.velocity.x *= 0.4f;
      n.velocity.z *= 0.4f;
      n.rate *= 0.4f;
      if (ripple_random() & 0x40)
        n.rate = -n.rate;
      n.current.y = 0.0f;
      // Small bounces are cut to exactly zero, which ends the motion and lets a new touch start
      // it. The drift in x and z stays until Goal_resetNets.
      if (n.velocity.y < 1.5f)
        n.velocity.y = 0.0f;
    }
  }
  for (CornerFlag &f : goal.flags) {
    // Pulls the angle back by about 16 percent per step, while the speed below loses about 9
    // percent.
    if (f.angle != 0.0f)
      f.angle -= f.angle * 0.25f / kHalfPi;
    f.angle += f.speed;
    f.speed = f.speed / 1.1f;
    // Reflects the swing at a quarter turn: 1.7 becomes about 1.44 and the speed changes sign.
    if (f.angle > kHalfPi) {
      f.angle = kPi - f.angle;
      f.speed = -f.speed;
    } else if (f.angle < -kHalfPi) {
      f.angle = -kPi - f.angle;
      f.speed = -f.speed;
    }
    // Without this cut the values would only shrink towards zero, and the rest test above would
    // keep failing.
    if (f.angle > -0.002f && f.angle < 0.002f && f.speed > -0.002f && f.speed < 0.002f) {
      f.angle = 0.0f;
      f.speed = 0.0f;
    }
  }
}

int Goal_getPostVibration(int flag, GoalVec *pos, float *heading, float *angle)
{
  if (flag < 0 || flag >= 4)
    return 0;
  // The position is read live even in a replay, since flags stay where Goal_init put them.
  const CornerFlag &f = goal.flags[flag];
  *pos = f.position;
  if (const GoalReplayRecord *r = shown_record()) {
    *angle = r->entries[flag][0];
    *heading = r->entries[flag][1];
  } else {
    *heading = f.heading;
    *angle = f.angle;
  }
  return 1;
}

int Goal_getNetRipple(int net, GoalVec *pos, float *heading, float *phase)
{
  if (net < 0 || net >= 2)
    return 0;
  const GoalNet &n = goal.nets[net];
  if (const GoalReplayRecord *r = shown_record()) {
    *pos = {r->entries[4 + net][0], r->entries[4 + net][1], r->entries[4 + net][2]};
    *phase = r->entries[6 + net][0];
    *heading = r->entries[6 + net][1];
  } else {
    *pos = n.current;
    *heading = n.heading;
    *phase = n.phase;
  }
  return 1;
}

const uint8_t *Goal_getReplayAnimation()
{
  // The pointer leads into the replay's own block and is null when no replay is showing.
  const GoalReplayRecord *r = shown_record();
  return r ? r->cloth : nullptr;
}

void Goal_snapshotAnimation(void *record)
{
  GoalReplayRecord *r = static_cast<GoalReplayRecord *>(record);
  // Clears the components that the loops below leave unset. Entries 0 to 3 hold flags, 4 and 5 net
  // positions, 6 and 7 net phase and heading.
  std::memset(r->entries, 0, sizeof r->entries);
  for (int k = 0; k < 4; k++) {
    r->entries[k][0] = goal.flags[k].angle;
    r->entries[k][1] = goal.flags[k].heading;
  }
  for (int k = 0; k < 2; k++) {
    const GoalNet &n = goal.nets[k];
    r->entries[4 + k][0] = n.current.x;
    r->entries[4 + k][1] = n.current.y;
    r->entries[4 + k][2] = n.current.z;
    r->entries[6 + k][0] = n.phase;
    r->entries[6 + k][1] = n.heading;
  }
  Cloth_copyState(r->cloth);
}

void Goal_shutdown() {}

// Gives access to the live net, not the replay record; an index out of range gives null.
GoalNet *Goal_net(int net) { return net >= 0 && net < 2 ? &goal.nets[net] : nullptr; }

CornerFlag *Goal_flag(int flag) { return flag >= 0 && flag < 4 ? &goal.flags[flag] : nullptr; }

int Goal_getBottlePose(int bottle, GoalVec *pos, float *heading, float *angle)
{
  if (bottle < 0 || bottle >= 2)
    return 0;
  // Beside the touch lines, one on each side, each near the other end.
  const PitchGeometry &g = *Pitch_geometry();
  // With width 1000 and length 2000, bottle 0 stands at x 620, z -400 and bottle 1 at x -620, z
  // 400.
  const float side = bottle ? -1.0f : 1.0f;
  *pos = {side * (float(g.width) / 2 + 120.0f), 0.0f, -side * (float(g.length) / 2 - 600.0f)};
  *heading = 0.0f;
  *angle = 0.0f;
  return 1;
}
