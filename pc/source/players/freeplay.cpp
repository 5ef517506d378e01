// Free play: the player with the ball at his feet in open play dribbles
// it, turns with it and pushes it on, steered by the stick or by the
// computer's on-ball decision, until he kicks, sidesteps or loses it.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/onball.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/player_rules.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Steps the player who owns the ball in open play. Action_freePlay first goes through the exits
// (ball lost, called kick, yielding, distribution, sidestep) and a high ball, and only then
// through the first-touch step machine, the turn animations and the push. The vector dribble is
// one for the whole file and is set from the stick in step 0, while actionStep, actionArg1,
// actionArg2 and the two freePlayMemory fields carry a player's progress between calls. Headings
// are 1024ths of a turn with 0 towards +z and 256 towards +x; speeds are 16.16 fixed point.
constexpr int32_t kOne = 0x10000;
constexpr uint32_t kSidestepAsked = 1u << 18;
// Lies outside the -511..512 that fold returns; freePlayMemoryA holds it while an animation
// without a steered direction plays.
constexpr int32_t kNoTurn = 5689;
constexpr int kNoVariant = 6;

// The dribble direction the human dribbler has chosen; length 0: the stick
// is at rest.
PlaneVector dribble;

// Brings an angle to -511..512 so that differences can be compared by size: 700 becomes -324, and
// 512 stays 512.
int32_t fold(int32_t a)
{
  a &= 1023;
  return a > 512 ? a - 1024 : a;
}

int32_t headingOf(int32_t dx, int32_t dz) { return MATH_atan2(dx, dz) & 1023; }

bool ended(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_CYCLE) != 0; }

int32_t ballDistance(const PlayerObject *p)
{
  const BallRecord &b = *Ball_record();
  return Fix_approxLength(b.position.x - p->loco.posX, b.position.z - p->loco.posZ);
}

bool ballGettingFarther(const PlayerObject *p)
{
  // With no earlier distance (0 or less) there is nothing to compare, and the ball counts as not
  // running away.
  return p->loco.lastBallDistance > 0 && ballDistance(p) > p->loco.lastBallDistance;
}

Point3 ballPoint() { return Point3{Ball_record()->position.x, 0, Ball_record()->position.z}; }

Point3 ballAhead()
{
  const BallRecord &b = *Ball_record();
  // A negative index means no slot on the path, and the ball's present point serves instead. Slots
  // are 16.16, so the shift by 16 gives whole units.
  const int32_t s = Ball_pathIndex(&b.path, 5);
  if (s >= 0)
    return Point3{b.path.slots[s].x >> 16, 0, b.path.slots[s].z >> 16};
  return ballPoint();
}

int32_t leadSpeed(const PlayerObject *p) { return Fix_mul(p->loco.sprintSpeed, kOne); }

// Keeps up with a ball that runs away from him.
void follow(PlayerObject *p, bool condition)
{
  if (!condition)
    return;
  // Action_freePlay sets PF_AUTO_SPEED again on each call, and Player_updateKeeper shows what it
  // does: the cap goes back to runSpeed. It has to be cleared for the higher cap to last.
  p->flags &= ~PF_AUTO_SPEED;
  p->loco.speedCap = std::max(Ball_record()->speed + 2 * kOne, p->loco.runSpeed);
  p->loco.moveFlags |= 1u << 20;
}

bool boosting(const PlayerObject *p) { return p->boostTicks > 0 && !p->boostExhausted; }

// The current animation has played past half its length.
bool pastHalf(const PlayerObject *p)
{
  // A length of 0 or less gives false. With 20 frames, frame 10 is not yet past half and frame 11
  // is.
  const int32_t length = Player_currentAnimLength(p);
  return length > 0 && Animate_currentFrame(&p->anim) * 2 > length;
}

} // namespace

// The order of the stages is their priority: each one either sets a run target or a new action and
// returns, or falls through to the next.
void Action_freePlay(PlayerObject *p)
{
  BallRecord &b = *Ball_record();
  LocoRecord &l = p->loco;
  TeamRecord *team = p->team;
  p->flags |= PF_AUTO_SPEED;
  if (Match_playState()->phase != PHASE_OPEN_PLAY || b.owner != p || ballDistance(p) > 192) {
    Player_resetAction(p);
    return;
  }
  // A goalkeeper who carries the ball out of his area holds it as any
  // outfield player would: he is no longer the team's active goalkeeper.
  if (team && team->lastReleasingKeeper == p && !Pitch_inPenaltyAreaAt(team->end, Player_position(p)))
    Action_takeBall(p);
  // The team mate a human called plays the kick he was called for.
  if (team && team->calledPlayer == p && !(p->anim.ctrlFlags & AC_BUSY)) {
    Kick_setupKind(p, team->calledKickKind, b.position.y);
    Player_setAction(p, ACTION_KICK_BALL, 0, 0, 0, 0);
    return;
  }
  PlayerObject *key = team && team->otherTeam ? team->otherTeam->ballSidePlayer : nullptr;
  if (key && Player_yieldsBallTo(p, key)) {
    Ball_releaseOwner(p);
    // The larger value wins, so a longer delay that is already running is not cut short by the
    // lockout.
    p->reactionDelay = std::max(p->reactionDelay, Attr_lockoutTicks(p));
    Player_resetAction(p);
    return;
  }
  // Slot 0 is the goalkeeper's (Keeper_mayPickUp asks for it); without a human he distributes at
  // once instead of dribbling.
  if (p->formationSlot == 0 && !p->control) {
    Ai_distribute(p, 1);
    return;
  }
  if (p->flags & kSidestepAsked) {
    Player_setAction(p, ACTION_SIDESTEP, 1, 0, 0, 0);
    return;
  }
  l.moveFlags |= 1u | (1u << 6) | (1u << 24);
  if (b.position.y > 56) {
    if (ballGettingFarther(p)) {
      Player_runVia(p, ballPoint());
    } else {
      // The target lies on his own side of a high ball, at most 32 from it. From 100 away he runs
      // to 32 short of the ball; from 20 away the target is about where he stands, so he does not
      // back off.
      const int32_t d = std::min(ballDistance(p), int32_t(32));
      PlaneVector v{};
      Fix_polarVector(d, headingOf(l.posX - b.position.x, l.posZ - b.position.z), &v);
      Player_runTo(p, Point3{b.position.x + v.dx, 0, b.position.z + v.dz});
    }
    return;
  }
  const Point3 p5 = ballAhead();
  if (!Action_reactToOpponent(key, p))
    Action_findReactionTarget(p);

  // The step machine: 1 and 2 follow a first touch.
  if (p->actionStep == 2) {
    // When the time is up the step becomes 0 and the step 0 block below runs in this same call.
    if (p->actionTimer > 9) {
      p->actionStep = 0;
    } else {
      l.speedCap = boosting(p) ? l.sprintSpeed : l.runSpeed;
      Player_runVia(p, p5);
      return;
    }
  }
  if (p->actionStep == 1) {
    // An animation that ends within the first ticks leaves the step at 1, so step 0 is skipped and
    // control goes straight to turning and pushing.
    if (p->actionTimer > 3)
      p->actionStep = 0;
    else if (!ended(p))
      return;
  }
  if (p->actionStep == 0) {
    const int32_t away = ballDistance(p);
    if (p->control) {
      if (away > 66 && ended(p)) {
        follow(p, p->actionArg2 != 0);
        Player_runVia(p, p5);
        return;
      }
      Point3 stick;
      Control_stickTarget(p, &stick);
      if (p->stickX || p->stickZ) {
        const int32_t len = Fix_approxLength(p->stickX, p->stickZ);
        Player_leadVector(p, std::min(len, int32_t(192)), FreePlay_bendAtLines(p, headingOf(p->stickX, p->stickZ)),
                          &dribble);
      } else {
        // The vector outlives the call, so it must be cleared or the last direction would go on
        // steering.
        dribble = PlaneVector{};
      }
    } else if (away > 95 && ended(p)) {
      follow(p, p->actionArg2 != 0);
      Player_runVia(p, p5);
      return;
    }
    bool touched = false;
    if (p->actionArg1 == 0) {
      // Marked before the tests, so a first touch that fails them is not tried again on later
      // calls.
      p->actionArg1 = 1;
      const int32_t speed = l.velocity.length;
      if (ended(p) && b.position.y < 32 && (!p->control || dribble.length || speed > kOne / 2)) {
        const int32_t s = std::min(speed, leadSpeed(p));
        int32_t dir, dist;
        // Four ticks of his run plus 68, and 16 more when boosting: at speed 3.0 that is 12 + 68 =
        // 80, or 96 boosted.
        const int32_t longer = ((4 * int64_t(s)) >> 16) + 2 + 66 + (boosting(p) ? 16 : 0);
        if (speed > kOne / 2) {
          dir = l.direction;
          dist = longer;
        } else {
          dir = p->control ? dribble.heading : Ai_dribbleDirection(p);
          // At walking pace he reaches farther only when faster than 0.3 and turning no more than
          // about 60 degrees; otherwise the touch goes 66.
          dist = speed > 0x4CCC && std::abs(fold(dir - l.direction)) <= 170 ? longer : 66;
        }
        PlaneVector v{};
        Fix_polarVector(dist, dir, &v);
        Point3 at{l.posX + v.dx, 0, l.posZ + v.dz};
        Point3 inside = at;
        Pitch_clampToPitch(&inside);
        // The touch is for a ball more than 60 degrees off the way he wants to go. If clamping
        // moves the point, it lies off the pitch and no touch is made.
        if (std::abs(fold(l.toBall.heading - dir)) > 171 && inside.x == at.x && inside.z == at.z) {
          Ball_kickGroundPass(p, at, 10, 0);
          Clock_scheduleBreak(10);
          Player_runVia(p, at);
          p->actionTimer = 0;
          // Lasts only if the computer's decision below ends the call; otherwise step 1 replaces
          // it.
          p->actionStep = 2;
          touched = true;
        }
      }
    }
    if (!p->control && Ai_onBallDecision(p))
      return;
    if (touched) {
      p->actionStep = 1;
      return;
    }
  }

  // Turning with the ball.
  // The computer dribbles along the step his on-ball decision stored.
  const PlaneVector aiStep = p->control ? PlaneVector{} : Ai_dribbleStep(p);
  const bool steered = p->control ? dribble.length != 0 : aiStep.length != 0;
  const int32_t dribbleHeading = p->control ? dribble.heading : aiStep.heading;
  if (!ended(p)) {
    if (p->anim.ctrlFlags & AC_BUSY) {
      Player_runVia(p, ballPoint());
      return;
    }
    // While the wish stays within 57 (20 degrees) of the heading the animation was started for, it
    // plays on; a larger change may break it off. Unsteered, a turn may be broken off only in its
    // first half.
    const bool sameTurn = steered ? std::abs(fold(p->freePlayMemoryA - dribbleHeading)) < 57
                                  : p->freePlayMemoryA == kNoTurn || pastHalf(p);
    if (sameTurn) {
      Player_runVia(p, ballPoint());
      return;
    }
  } else if (ballDistance(p) > 66) {
    follow(p, !boosting(p) && p->actionArg2 != 0);
    Player_runVia(p, p5);
    return;
  } else {
    p->flags |= PF_STICK_SPEED;
  }
  if (ended(p) || p->actionArg2 == 0) {
    int variant = kNoVariant, kind = 0;
    int32_t direction = kNoTurn;
    if (steered) {
      // Beyond 341 (120 degrees) it is kind 1, beyond 199 (70 degrees) kind 2, and a smaller turn
      // needs no animation. Wish 900 with heading 100 gives 800, folded to -224: variant 1.
      const int32_t d = fold(dribbleHeading - l.heading);
      if (std::abs(d) > 341)
        variant = d < 0 ? 3 : 4, kind = 1;
      else if (std::abs(d) > 199)
        variant = d < 0 ? 1 : 2, kind = 2;
      direction = dribbleHeading;
    } else if (b.speed > kOne / 2) {
      variant = 0, kind = 3;
    }
    if (variant != kNoVariant) {
      // An animation of the same kind is left running; starting it anew on each call would hold it
      // at its beginning.
      if (!ended(p) && p->freePlayMemoryB == kind) {
        Player_runVia(p, ballPoint());
        return;
      }
      if (Animate_playVariant(&p->anim, variant, l.heading)) {
        p->freePlayMemoryA = direction;
        p->freePlayMemoryB = kind;
        if (variant == 0)
          Player_leadVector(p, 32, headingOf(b.velocity.x, b.velocity.z), &dribble);
        Player_dribbleTouch(p);
        return;
      }
    }
    // The running animation no longer fits and no other was started, so he goes back to standing
    // and gives up the dribbler mark.
    if (!ended(p)) {
      Animate_play(&p->anim, ANIM_STAND, nullptr, l.direction);
      if (b.dribbler == p)
        b.dribbler = nullptr;
    }
  }

  // Pushing the ball on.
  const int32_t away = ballDistance(p);
  if (ballGettingFarther(p) || away <= 57) {
    if (steered) {
      int32_t dir = dribbleHeading;
      if (l.velocity.length > LOCO_SLOW) {
        // On the run the push may leave his direction by at most 85 (30 degrees): running at 0 and
        // steering 200 pushes at 85.
        const int32_t off = std::clamp(fold(dir - l.direction), -85, 85);
        dir = (l.direction + off) & 1023;
      }
      // The dribble offset (whole units, at most 64) scaled up to a speed.
      const PlaneVector lead = p->control ? dribble : aiStep;
      // An offset of 64 shifted by 10 is a speed of 1.0. A closer ball is pushed harder: at 40
      // away the shift grows by 2, giving 4.0.
      const int shift = (Match_settings()->groundCondition == 1 ? 9 : 10) + (away < 56 ? (56 - away) / 8 : 0);
      const int32_t vx = lead.dx * (1 << shift) + l.velocity.dx, vz = lead.dz * (1 << shift) + l.velocity.dz;
      int32_t speed = Fix_approxLength(vx, vz);
      // The cap is 1.25 times his own speed: running at 3.0, a push of 6.0 becomes 3.75. From a
      // stand the cap would be 0, and the floor of 2.0 below still moves the ball.
      if (speed >= 2 * kOne)
        speed = std::min(speed, Fix_mul(std::min(l.velocity.length, leadSpeed(p)), 0x14000));
      speed = std::max(speed, 2 * kOne);
      Ball_pushAtHeading(p, dir, speed);
      p->actionArg2 = (l.moveFlags >> 20) & 1;
      Player_runVia(p, p5);
    } else {
      follow(p, p->actionArg2 != 0);
      Player_runTo(p, Player_position(p));
    }
    return;
  }
  follow(p, p->actionArg2 != 0);
  Player_runVia(p, p5);
}

// Turns a heading that would slant gently over a nearby line to 14 (about 5 degrees) inside it.
// Headings more than 84 (30 degrees) outwards pass unchanged, so he can still run out on purpose.
int32_t FreePlay_bendAtLines(const PlayerObject *p, int32_t direction)
{
  const PitchGeometry &g = *Pitch_geometry();
  const Point3 &b = Ball_record()->position;
  int32_t d = fold(direction);
  const bool attackingThird =
      p->team && (p->team->end == 1 ? p->loco.posZ < -g.length / 6 : p->loco.posZ > g.length / 6);
  // The goal line rule skips the strips along the touchlines, which the second block handles, and
  // the middle of the attacking third, where he may run straight at the goal.
  if (std::abs(b.x) < g.halfWidth - 95 && std::abs(b.z) > g.halfLength - 96 &&
      !(attackingThird && std::abs(b.x) < 228)) {
    if (b.z <= 0) {
      // Here 256 runs along the goal line and larger values lean out towards -z: 300 becomes 242.
      if (d >= 257 && d <= 340)
        d = 242;
      else if (d >= -340 && d <= -257)
        d = -242;
    } else {
      if (d >= 172 && d <= 255)
        d = 270;
      else if (d >= -255 && d <= -172)
        d = -270;
    }
  }
  if (std::abs(b.x) >= g.halfWidth - 95) {
    if (b.x < 0) {
      if (d >= -84 && d <= -1)
        d = 14;
      else if (d < -427)
        d = 498;
    } else {
      if (d >= 1 && d <= 84)
        d = -14;
      else if (d > 427)
        d = 526;
    }
  }
  // Back to 0..1023: -14 becomes 1010.
  return d & 1023;
}
