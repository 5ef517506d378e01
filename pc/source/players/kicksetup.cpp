// Kick set-up by kind 1..25: where the ball goes (a shot at a goal-mouth
// point with an error, a pass to the team mate in the aimed direction with
// a lead, or a kick of a given length), how hard and how high, with which
// launch kind, kick type and style; the request goes to the kick
// controller. A human aims with his stick: a shot at the goal-mouth point
// the stick points to, a pass in the stick's direction.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Turns a numbered kick kind into a launch request in three stages: aim, shape and hand over.
// Kick_setupKind sends shots to Ai_aimShot and passes to Ai_aimKick, which looks for a receiver
// along the aimed direction and leads him through Ai_passToMate. Both give back a vector measured
// from origin(), which is then clamped in length and given a power from the kind's row in
// paramsFor. The record su is shared by these functions during one set-up, so its aimMode must be
// reset before any aiming. Angles run 1024 to a turn, with 0 along +z and 256 along +x, and
// factors are 16.16.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kNear = 320;  // within this of the ball a kick starts from the ball

struct SetupState {
  int aimMode;  // -1 no shot switch, 0, 1 turn into kind 1, 2 turn into kind 2
  // Set while Ai_kickKindForced runs: a human's stored aim then wins over his stick, and the
  // result goes to Kick_setAim instead of a full request.
  bool forced;
};
SetupState su;

// Brings an angle into -511..512, so that its absolute value is the smaller turn: 1000 becomes
// -24, while 512 stays 512.
int32_t fold(int32_t a)
{
  a &= 1023;
  return a > 512 ? a - 1024 : a;
}

int32_t headingOf(int32_t dx, int32_t dz) { return MATH_atan2(dx, dz) & 1023; }

uint32_t draw() { return Match_random(); }

const PitchGeometry &geo() { return *Pitch_geometry(); }

// A team with end 1 attacks towards -z. A player without a team is treated like end 0.
int32_t attackedGoalZ(const PlayerObject *p) { return p->team && p->team->end == 1 ? -geo().halfLength : geo().halfLength; }

// The halfway line is z 0, so a third begins a sixth of the pitch length beyond it.
bool inAttackingThird(const PlayerObject *p)
{
  const int32_t z = p->loco.posZ;
  return p->team && p->team->end == 1 ? z < -geo().length / 6 : z > geo().length / 6;
}

bool inDefensiveThird(const PlayerObject *p)
{
  const int32_t z = p->loco.posZ;
  return p->team && p->team->end == 1 ? z > geo().length / 6 : z < -geo().length / 6;
}

bool inOwnHalf(const PlayerObject *p, int32_t z) { return p->team && (p->team->end == 1 ? z > 0 : z < 0); }

// The start point on the ground for aiming: the ball when it is near, else the player himself. Aim
// and target must both be taken from here, or the vector and the absolute point would disagree.
Point3 origin(const PlayerObject *p)
{
  const BallRecord &b = *Ball_record();
  const Point3 at = Player_position(p);
  return Fix_approxLength(b.position.x - at.x, b.position.z - at.z) <= kNear ? Point3{b.position.x, 0, b.position.z}
                                                                             : Point3{at.x, 0, at.z};
}

PlaneVector vectorTo(const Point3 &from, const Point3 &to)
{
  PlaneVector v{};
  Fix_vectorExact(from, to, &v);
  v.heading = headingOf(v.dx, v.dz);  // the exact vector leaves the heading unset
  return v;
}

PlaneVector polar(int32_t length, int32_t heading)
{
  PlaneVector v{};
  Fix_polarVector(length, heading, &v);
  return v;
}

// The folded angle in steps of 128 as an index 0..3 (512 counts as 3).
int angleStep(int32_t a)
{
  const int32_t f = std::abs(fold(a));
  return std::min(f / 128, 3);
}

// A human's stick: pushed or not, its direction and its amount (16.16).
struct Stick {
  bool pushed, analogue;
  int32_t heading, amount;
};
Stick stickOf(const PlayerObject *p)
{
  Stick s{};
  if (!p->control)
    return s;
  int32_t x = 0, z = 0;
  Control_stickVector(p->control, kOne, &x, &z);
  int32_t magnitude = 0, angle = 0;
  s.analogue = Control_stickPolar(p->control, &magnitude, &angle) != 0;
  s.pushed = x != 0 || z != 0;
  s.heading = s.pushed ? headingOf(x, z) : 0;
  s.amount = s.analogue ? magnitude : kOne;
  return s;
}

// The goal-mouth point a stick aims at: direction index 0 with the stick at
// rest, else 1..8 by eighths of a turn from +x round through -z.
int stickAimPoint(const PlayerObject *p, const Stick &s)
{
  // Both tables are needed because the stick is in pitch axes while the point numbers depend on
  // the way of attack. A push straight at the attacked goal gives point 1 either way: heading 0 is
  // index 7 in the first table, heading 512 is index 3 in the second.
  static const int kEndZero[9] = {4, 5, 8, 7, 6, 3, 0, 1, 2}, kOther[9] = {4, 5, 2, 1, 0, 3, 6, 7, 8};
  // The extra 64 centres each eighth on its direction, so headings 192..319 all count as +x and
  // give index 1.
  const int index = s.pushed ? 1 + int(((s.heading - 256 + 64) & 1023) >> 7) : 0;
  const bool endZero = p->team && p->team->end == 0 && Match_clock()->periodKind != PERIOD_SHOOTOUT;
  return (endZero ? kEndZero : kOther)[index];
}

// The human power control's factor; a player who never set it kicks at 1.0.
int32_t powerFactor(const PlayerObject *p) { return p->kickPower > 0 ? p->kickPower : kOne; }

// One row of kick constants. Power is normally base + length / divisor, and the length is first
// held within minLength..maxLength.
struct KindParams {
  int32_t base, divisor, type, style, minLength, maxLength, launchKind;
  bool lob;
};

KindParams paramsFor(int kind)
{
  // The row for kinds without a case of their own: 4, 7, 23 and 24.
  KindParams k{160, 32, 1, 1, 480, 5760, 6, false};
  switch (kind) {
  case 0:
  case 1:
    k = {96, 44, 1, 1, 0, 1600, 6, false};
    break;
  case 2:
  case 5:
  case 8:
  case 22:
    k = {0, 32, 2, 0, 192, 1440, 6, false};
    break;
  case 3:
    k = {178, 3, 1, 1, 32, 64, 6, false};
    break;
  case 6:
  case 18:
  case 21:
    k = {19, 64, 3, 2, 0, 2160, 6, false};
    break;
  case 9:
    k = {0, 64, 6, 4, 160, 1920, 5, false};
    break;
  case 10:
    k = {160, 32, 6, 4, 480, 5760, 6, false};
    break;
  case 11:
    k = {48, 50, 6, 4, 320, 1920, 6, false};
    break;
  case 12:
    k = {160, 22, 4, 6, 0, 1440, 6, true};
    break;
  case 13:
    k = {0, 128, 4, 6, 80, 800, 5, true};
    break;
  case 14:
    k = {24, 64, 4, 6, 240, 1680, 6, true};
    break;
  case 15:
  case 16:
  case 17:
    k = {142, 64, 5, 5, 320, 1920, 6, false};
    break;
  case 19:
  case 20:
    k = {160, 60, 1, 1, 480, 5760, 6, false};
    break;
  case 25:
    k = {146, 24, 9, 11, 192, 1600, 6, false};
    break;
  default:
    break;
  }
  return k;
}

// Error factors by kind 1..25 (16.16).
int32_t errorFactor(int kind)
{
  if (kind == 3 || kind == 23 || kind == 24)
    return kOne / 2;
  if (kind >= 10 && kind <= 19)
    return kOne + kOne / 2;
  return kOne;
}

// The Ai_aimShot mode for a kind that aims as a shot, or -1 for one that aims by other means. For
// kinds 6, 11, 14, 17 and 21 the mode also depends on whether a human controls the player.
int shotMode(const PlayerObject *p, int kind)
{
  switch (kind) {
  case 1:
  case 23:
    return 3;
  case 2:
  case 22:
    return 4;
  case 18:
    return 2;
  case 6:
  case 11:
  case 14:
  case 17:
  case 21:
    return !p->control ? 1 : (kind == 14 || kind == 17) ? 5 : 0;
  default:
    return -1;
  }
}

} // namespace

int32_t Ai_fixMul3(int32_t a, int32_t b) { return Fix_mul(a, b); }

// The heading from the player to the centre of the goal his team attacks.
int32_t Ai_angleToEndGoal(const PlayerObject *p) { return headingOf(-p->loco.posX, attackedGoalZ(p) - p->loco.posZ); }

// Gives the length of a kick that has no receiver, in pitch units rather than launch power. Slot 0
// and aim type 2 have fixed lengths; otherwise the room left along dir decides.
int32_t Ai_kickPowerForRole(const PlayerObject *p, int32_t dir, int aimType)
{
  if (p->formationSlot == 0)
    return aimType == 2 ? 1840 : 960;
  if (aimType == 2)
    return 1600;
  // The nearer of the side and end lines along the direction.
  const int32_t s = MATH_sin(dir), c = MATH_cos(dir);
  // Starts at the largest value so that the first line crossed replaces it. A zero sine or cosine
  // means the direction runs parallel to that pair of lines, and skipping it also avoids a
  // division by zero.
  int32_t d = 0x7FFFFFFF;
  if (s != 0) {
    const int32_t edge = s > 0 ? geo().halfWidth - p->loco.posX : geo().halfWidth + p->loco.posX;
    // Distance to the line divided by the sine gives the distance along the direction: 500 to the
    // side line at sine 0.5 is 1000. The 64-bit value is needed because a small sine makes the
    // quotient very large; a player already over the line counts as 0 away.
    d = std::min<int64_t>(d, (int64_t(std::max(edge, 0)) << 16) / std::abs(s));
  }
  if (c != 0) {
    const int32_t edge = c > 0 ? geo().halfLength - p->loco.posZ : geo().halfLength + p->loco.posZ;
    d = std::min<int64_t>(d, (int64_t(std::max(edge, 0)) << 16) / std::abs(c));
  }
  // With 1000 units of room the kick is 552 long, which stops 448 short of the line.
  return d > 1760 ? 1280 : d > 544 ? d - 448 : 960;
}

void Ai_passToMate(const PlayerObject *passer, const PlayerObject *r, int leadMode, int aimType, int32_t *lead,
                   int32_t *dir)
{
  // Works out how far ahead of the receiver, and in which direction, the ball is to arrive. The
  // outputs start as no lead along his own travel, so the early returns below leave valid values.
  const int phase = Match_playState()->phase;
  const int32_t forward = passer->team && passer->team->end == 1 ? 512 : 0;
  const Point3 from = origin(passer), to = Player_position(r);
  const PlaneVector pass = vectorTo(from, to);
  const int32_t length = pass.length;
  const int32_t travel = r->loco.direction;
  const bool narrow = aimType == 1 || aimType == 6;
  *lead = 0;
  *dir = travel;
  // A receiver on a team manoeuvre that runs him through is led short.
  if ((r->flags & PF_MANOEUVRE) && r->team && (r->team->manoeuvre == 2 || r->team->manoeuvre == 3))
    leadMode = 2;
  // A throw-in ignores the lead mode: a receiver at 2.0 or slower gets a fixed 32, a faster one a
  // distance worked out from his movement.
  if (phase == PHASE_THROW_IN) {
    *lead = r->loco.velocity.length <= 2 * kOne ? 32 : Loco_reachableDistance(&r->loco, r->loco.speedCap, travel, 65, 0, 0);
    return;
  }
  if (leadMode == 0)
    return;
  int32_t l = 0;
  if (leadMode == 3) {
    Point3 aim;
    // Mode 3 leads the receiver towards the point the passer's stick marks, by 480 at most.
    Control_stickAimPoint(passer, &aim);
    const PlaneVector v = vectorTo(to, aim);
    *dir = v.heading;
    l = std::min(v.length, int32_t(480));
  } else if (narrow) {
    // Aim types 1 and 6 play the ball to the side of the receiver away from his nearest opponent.
    // With a pass of 1000 and an opponent 200 from him the lead is 0.15 x 800, about 120.
    const TeamRecord *other = passer->team ? passer->team->otherTeam : nullptr;
    uint32_t gap = SEARCH_NOBODY;
    PlayerObject *near = other ? Team_nearestPlayer(to, const_cast<TeamRecord *>(other), SLOT_NONE, &gap) : nullptr;
    if (near && gap <= 320) {
      *dir = vectorTo(Player_position(near), to).heading;
      l = std::clamp(Fix_mul(length - int32_t(gap), 0x2666), 0, 320);
    } else {
      l = Fix_mul(length, 0x1999) + 48;
    }
  } else {
    // At a free kick or corner the other aim types play straight to the receiver, with no lead.
    if (phase == PHASE_FREE_KICK || phase == PHASE_CORNER)
      return;
    const bool backwards = passer->team && (passer->team->end == 0 ? pass.dz < 0 : pass.dz > 0);
    // A ball played back to a mate in the passer's own half gets a short lead of 48..128 along the
    // mate's own run, not towards the attacked goal. It returns before the goalkeeper limit.
    if (backwards && inOwnHalf(passer, to.z)) {
      const int32_t f = inDefensiveThird(passer) ? kOne / 8 : kOne * 3 / 8;
      *lead = std::clamp(Fix_mul(length, f), 48, 128);
      return;
    }
    *dir = forward;
    if (leadMode == 2) {
      static const int32_t kScale[4] = {kOne, 0xCCCD, 0x8000, 0x3333};
      l = Fix_mul(length, inDefensiveThird(passer) ? 0x5000 : 0x5999);
      // The more the receiver's run turns away from the attack, the shorter the lead: x 1, 0.8,
      // 0.5 or 0.2 for each further eighth of a turn.
      l = std::clamp(Fix_mul(l, kScale[angleStep(travel - forward)]), 80, 480);
    } else {
      static const int32_t kScale[4] = {kOne, 0xE666, 0xC000, 0x8CCD};
      // Example: a pass of 1000 gives 320 + 0.35 x 1000 = 670, and a receiver running square
      // across the pitch (step 2) cuts it to about 502.
      l = std::clamp(320 + Fix_mul(length, 0x5999), 320, 1280);
      l = std::max(Fix_mul(l, kScale[angleStep(travel - forward)]), 160);
    }
  }
  // The opponents' goalkeeper limits the lead in the attacking third.
  const TeamRecord *other = passer->team ? passer->team->otherTeam : nullptr;
  if (inAttackingThird(passer) && other && other->goalkeeper) {
    const int32_t dx = other->goalkeeper->loco.posX - to.x;
    int32_t dz = other->goalkeeper->loco.posZ - to.z;
    if (passer->team->end == 1)
      dz = -dz;
    // The quotient is the point straight ahead of the receiver that is equally far from him and
    // from the goalkeeper; the ball is kept 32 short of it, but at least 80 ahead. With dx 300 and
    // dz 600 that is 375 - 32 = 343. A goalkeeper level with or behind the receiver sets no limit,
    // which also keeps the divisor above zero.
    if (dz > 0)
      l = std::min<int64_t>(l, std::max<int64_t>((int64_t(dx) * dx + int64_t(dz) * dz) / (2 * dz) - 32, 80));
  }
  *lead = l;
}

namespace {
// The direction he kicks in: a computer his facing; a human the aim stored
// when the kick was set up, else his stick (his facing with the stick at
// rest), kept for the contact.
int32_t aimHeading(PlayerObject *p)
{
  int32_t d = p->loco.facing & 1023;
  if (p->control) {
    const Stick stick = stickOf(p);
    // A forced re-aim keeps the direction chosen at set-up even if the stick has moved since. With
    // nothing stored it falls through to the stick.
    if (su.forced && p->storedAim != KICK_NO_AIM)
      d = p->storedAim & 1023;
    else if (stick.pushed)
      d = stick.heading;
    p->storedAim = d;
  }
  return d;
}
} // namespace

// Writes the aimed direction even when no receiver is found, as the caller then kicks along it.
// For aim type 6 vector is also an input: its length is passed to the search.
PlayerObject *Ai_aimDirection(PlayerObject *p, int aimType, int32_t *direction, PlaneVector *vector)
{
  const int32_t d = aimHeading(p);
  *direction = d;
  TeamRecord *team = p->team;
  if (!team)
    return nullptr;
  const BallRecord &b = *Ball_record();
  // The called player searches from the ball's target point rather than from where the ball is
  // now, except for aim types 1, 2 and 6.
  const Point3 searchFrom = team->calledPlayer == p && aimType != 1 && aimType != 2 && aimType != 6
                                ? Point3{b.targetPoint.x, 0, b.targetPoint.z}
                                : Point3{b.position.x, 0, b.position.z};
  return Player_findReceiverInDirection(searchFrom, p, d, team, aimType, aimType == 6 ? vector->length : 0);
}

// Fills vector with the way to a receiver, or to open ground when there is none. A receiver handed
// in skips both the search and the switch to a shot. On the early null returns vector is not
// written, so callers must initialise it.
PlayerObject *Ai_aimKick(PlayerObject *p, PlaneVector *vector, int aimType, int leadMode, int humanFlag,
                         PlayerObject *r)
{
  (void)humanFlag;
  TeamRecord *team = p->team;
  // A computer player whose team has committed to one receiver may not aim at another.
  if (!p->control && team && team->committedPlayer && team->committedPlayer != r)
    return nullptr;
  const Point3 from = origin(p);
  int32_t d = 0;
  if (r) {
    // The direction is not needed with a fixed receiver, but the call also stores a human's aim
    // for the contact.
    d = aimHeading(p);
  } else {
    r = Ai_aimDirection(p, aimType, &d, vector);
    if (team && inAttackingThird(p) && su.aimMode != -1) {
      const Point3 goal{0, 0, attackedGoalZ(p)};
      const PlaneVector toGoal = vectorTo(from, goal);
      bool poor = !r;
      if (r) {
        const PlaneVector toMate = vectorTo(from, Player_position(r));
        // The cross product over the goal distance is how far the mate stands off the line to the
        // goal. With the goal at (0, 800) and a mate at (20, 900) it is 20, within the 28 allowed.
        // The products need 64 bits.
        const int64_t off = (int64_t(toMate.dx) * toGoal.dz - int64_t(toMate.dz) * toGoal.dx) / std::max(toGoal.length, 1);
        poor = std::llabs(off) > 28 || toMate.length > toGoal.length + 384;
      }
      // With no useful mate, a goal within 1056 and the aim within 85 (about 30 degrees) of it,
      // the pass is dropped. Kick_setupKind reads the 2 and shoots instead.
      if (poor && aimType == 0 && toGoal.length <= 1056 && std::abs(fold(d - toGoal.heading)) <= 85) {
        su.aimMode = 2;
        return nullptr;
      }
    }
  }
  Point3 target;
  if (r) {
    int32_t lead = 0, dir = 0;
    Ai_passToMate(p, r, leadMode, aimType, &lead, &dir);
    PlaneVector l = polar(lead, dir);
    const Point3 at = Player_position(r);
    target = Point3{at.x + l.dx, 0, at.z + l.dz};
    target.x = std::clamp(target.x, -geo().halfWidth + 80, geo().halfWidth - 80);
    // A longer lead widens the margin to the end lines: a lead of 480 keeps the ball 280 from the
    // +z line and 220 from the -z line.
    target.z = std::clamp(target.z, lead / 8 - geo().halfLength + 160, geo().halfLength - lead / 4 - 160);
  } else {
    const int32_t length = aimType == 6 ? vector->length : Ai_kickPowerForRole(p, d, aimType);
    const PlaneVector v = polar(length, d);
    target = Point3{from.x + v.dx, 0, from.z + v.dz};
  }
  *vector = vectorTo(from, target);
  return r;
}

// Picks a point to shoot at, then adds errors in direction, length and height from the player's
// spread and the factor e. A power of -1 tells Kick_setupKind to work it out from the kind's row.
void Ai_aimShot(PlayerObject *p, PlaneVector *vector, int32_t *power, int32_t *height, int mode, int32_t e)
{
  const Point3 from = origin(p);
  const bool taker = p->action == ACTION_PENALTY_TAKER || p->action == ACTION_SHOOTOUT_TAKER;
  // Mode 2 is a long ball straight up the pitch, so it does not count as an attempt on goal.
  if (mode != 2) {
    PlayerObject *kicker = Ball_record()->lastKicker;
    Event_broadcast(EV_ATTEMPT_ON_GOAL, &kicker, sizeof kicker);
  }
  static const int kOuter[6] = {0, 3, 6, 2, 5, 8}, kCentre[3] = {1, 4, 7};
  auto outer = [] { return Ai_aimPoint(kOuter[draw() % 6]); };
  auto centre = [] { return Ai_aimPoint(kCentre[draw() % 3]); };
  Point3 aim;
  const Stick stick = stickOf(p);
  const bool scaled = taker && stick.analogue;
  if (mode == 2) {
    aim = Point3{p->loco.posX, 160, 0};
  } else if (mode == 6) {
    aim = outer();
  } else if (p->control) {
    aim = Ai_aimPoint(stickAimPoint(p, stick));
    if (scaled) {
      // The shift makes the coordinates 16.16 for the product. At half stick an x of 160 becomes
      // 84.
      const int32_t amount = Fix_mul(stick.amount, 0x10CCD);  // x 1.05
      aim.x = Fix_mul(aim.x << 16, amount) >> 16;
      aim.y = Fix_mul(aim.y << 16, amount) >> 16;
    }
  } else if (mode == 7) {
    const uint32_t r = draw() % 128;
    // Mode 7 is replaced here because the height and length steps below test for the final mode: 1
    // time in 16 it becomes the low shot of mode 4.
    mode = r < 8 ? 4 : 0;
    const PlayerObject *keeper = p->team && p->team->otherTeam ? p->team->otherTeam->goalkeeper : nullptr;
    if (r % 8 == 0) {
      aim = centre();
    } else if (!keeper || std::abs(keeper->loco.posX) < 32) {
      // The further the goalkeeper stands from the middle, the likelier a shot at the side he
      // leaves open. At 132 off centre, 99 of the 132 draws exceed 32, a chance of 75 percent. The
      // test for 32 above also keeps this modulus from being zero.
      aim = outer();
    } else if (int32_t(draw() % uint32_t(std::abs(keeper->loco.posX))) > 32) {
      aim = Point3{keeper->loco.posX > 0 ? -164 : 164, 0, 0};
      // Half of these shots aim at height 76, three in eight along the ground and one in eight at
      // 120.
      aim.y = (draw() & 1) ? 76 : (draw() % 4 != 0 ? 0 : 120);
    } else {
      aim = outer();
    }
  } else {
    aim = draw() % 128 <= 100 ? outer() : centre();
  }
  int32_t h = aim.y;
  // A penalty or shoot-out taker shoots at the goal behind the spot: a
  // shoot-out is kicked at one end by both teams, whichever end each attacks.
  const int32_t goalZ =
      taker ? (Ball_record()->restartPoint.z < 0 ? -geo().halfLength : geo().halfLength) : attackedGoalZ(p);
  Point3 target{aim.x, 0, goalZ};
  // Close to the end line and in front of goal, the target moves 160 beyond the player, so the
  // shot still goes forward instead of almost along the line. From 40 out it lies 120 behind the
  // goal line.
  if (geo().halfLength - std::abs(p->loco.posZ) < 160 && std::abs(p->loco.posX) <= 308 &&
      !inOwnHalf(p, p->loco.posZ))
    target.z = p->loco.posZ + (p->loco.posZ > 0 ? 160 : -160);
  if (mode == 5 && (aim.y == 0))
    h -= 80 + int32_t(draw() % 240);
  int32_t spreadA = 0, spreadB = 0;
  Attr_passSpread(p, &spreadA, &spreadB);
  static const int32_t kFacing[5] = {kOne, 0x14000, 0x18000, 0x1C000, 0x20000};
  // A shot turned away from the player's facing is less exact: the spread grows by a quarter for
  // each eighth of a turn, up to double when he faces the opposite way. Penalty and shoot-out
  // takers are exempt.
  const int32_t facingOff = std::abs(fold(p->loco.facing - headingOf(target.x - from.x, target.z - from.z)));
  const int32_t facing = taker ? kOne : kFacing[std::min(facingOff / 128, 4)];
  int32_t s = Fix_mul(Fix_mul(spreadB, e), facing);
  if (scaled)
    s /= 2;
  // From 16.16 to whole units; at least 1, because it is used as a modulus below.
  s = std::max(s >> 16, 1);
  // The difference of two draws centres the error on 0 and makes small errors commoner than large
  // ones.
  int32_t a = int32_t(draw() % uint32_t(s)) - int32_t(draw() % uint32_t(s));
  PlaneVector toTarget = vectorTo(from, target);
  int32_t L = toTarget.length;
  L += int32_t(int64_t(L) * a / 1440);
  // Below 1200 the direction error shrinks with the distance: at 600 it is halved.
  if (L < 1200)
    a = int32_t(int64_t(a) * L / 1200);
  if (mode != 2 && mode != 3) {
    // The height error is negative two times in three, so shots stray low more often than high.
    int32_t herr = int32_t(draw() % uint32_t(s) + draw() % uint32_t(s) + draw() % uint32_t(s) + draw() % 16);
    if (draw() % 3 != 0)
      herr = -herr;
    h += int32_t(int64_t(L) * herr / 1600);
    if (taker && h < 0)
      h = 0;
  }
  *power = -1;
  if (mode == 2) {
    *power = L / 32 + 320;
  } else if (mode == 4) {
    // The low shot discards the aimed height and its error: at 640 it goes to 640 / 128 + 20 = 25.
    h = L >= 1664 ? 32 : L / 128 + 20;
  } else if (mode == 3) {
    h = std::max(h, 128);
    *power = std::clamp(L / 16 + h, 160, 400);
  }
  // A human aiming a straight shot from inside the penalty area is truer.
  if (p->control && stick.analogue && !taker && p->team && Pitch_inPenaltyAreaAt(p->team->end ^ 1, from) &&
      std::abs(fold(toTarget.heading - Ai_angleToEndGoal(p))) <= 114)
    a = int32_t(int64_t(a) * L / 1728);
  *height = h;
  const int32_t dir = toTarget.heading + a;
  // Mode 4 aims well past the goal: 960 becomes 1680, which the limit of kind 2 then cuts to 1440.
  const int32_t len = mode == 2 ? 1680 + 32 * int32_t(draw() % 8) : mode == 4 ? L * 7 / 4 : L;
  *vector = polar(len, dir);
}

void Kick_setupKind(PlayerObject *p, int kind, int32_t argument)
{
  PlaneVector vector{};
  int32_t height = 0, power = -1;
  PlayerObject *targetPlayer = nullptr;
  // Must come before any aiming, since Ai_aimKick tests it. The value -1 keeps kinds 9, 10, 12 and
  // 13 from turning into a shot.
  su.aimMode = kind == 9 || kind == 10 || kind == 12 || kind == 13 ? -1 : 0;
  if (kind < 1 || kind > 25) {
    kind = 0;
  } else if (shotMode(p, kind) >= 0) {
    Ai_aimShot(p, &vector, &power, &height, shotMode(p, kind), errorFactor(kind));
  } else if (kind == 3) {
    height = 114;
    // The ball is pushed 48 ahead of the player's facing, and he is his own receiver.
    vector = polar(48, p->loco.facing & 1023);
    targetPlayer = p;
  } else if (kind == 25) {
    height = 90;
    targetPlayer = Ai_aimKick(p, &vector, 0, 1, 0, Match_playState()->passTarget);
  } else {
    const int aimType = kind == 7 || kind == 8 ? 1 : kind == 9 || kind == 13 ? 0 : kind == 19 || kind == 20 ? 3 : 2;
    int leadMode = 1;
    height = 90;
    if (kind == 5 || kind == 8 || kind == 9 || kind == 16)
      leadMode = 0, height = 0;
    else if (kind == 12 || kind == 13)
      leadMode = 3, height = 0;
    else if (kind == 19 || kind == 20)
      leadMode = 4;
    // Handing over the committed player himself satisfies the check in Ai_aimKick that refuses a
    // different receiver.
    PlayerObject *reserved = !p->control && p->team ? p->team->committedPlayer : nullptr;
    targetPlayer = Ai_aimKick(p, &vector, aimType, leadMode, p->control && (kind == 19 || kind == 20), reserved);
    // The kind is changed before paramsFor is read, so that length limits, power and kick type all
    // fit the shot.
    if (su.aimMode == 2) {
      kind = 2;
      Ai_aimShot(p, &vector, &power, &height, 4, errorFactor(2));
    } else if (su.aimMode == 1) {
      kind = 1;
      Ai_aimShot(p, &vector, &power, &height, 3, errorFactor(1));
    }
  }
  if (p->action == ACTION_THROW_IN_TAKER)
    height = 90;

  KindParams k = paramsFor(kind);
  int32_t spin = 0;
  // Spin falls off near the end line: 2500 at 100 units from it, and the full 8000 from 320 on.
  if (kind == 19 || kind == 20)
    spin = std::min((geo().halfLength - std::abs(Ball_record()->position.z)) * 25, 8000);
  if (kind == 9 || kind == 13)
    height = -192;
  // Clamping keeps the heading and changes the length, and so moves the target too. A zero vector
  // is left alone, as it has no direction to stretch.
  if (kind != 3 && vector.length > 0) {
    const int32_t len = std::clamp(vector.length, k.minLength, k.maxLength);
    if (len != vector.length)
      vector = polar(len, vector.heading);
  }
  // These kinds keep a power already set by their aiming; one still at -1 goes through the formula
  // below all the same.
  const bool keepsPower = kind == 1 || kind == 2 || kind == 6 || kind == 9 || kind == 11 || kind == 13 ||
                          kind == 14 || kind == 17 || kind == 18;
  if (kind == 9)
    power = vector.length >= 1088 ? vector.length / 64 : 16;
  else if (kind == 13)
    power = vector.length >= 2048 ? vector.length / 128 : 15;
  else if (!keepsPower || power < 0) {
    // Kick types 4, 5 and 6 replace the divisor of their row, so changing it there has no effect
    // on them. Kind 10 with argument 20 and length 800 gives 148 + 800 / 8 = 248.
    int32_t base = k.base, divisor = k.divisor;
    if (k.type == 4 || k.type == 5 || k.type == 6) {
      if (kind == 10 || kind == 12)
        base = argument + 128, divisor = 8;
      else
        divisor = 32;
    }
    // A human's power factor scales the divisor, not the result: in kind 7 a factor of 1.5 turns
    // 32 into 48, so a length of 960 adds 20 instead of 30. The floor of 1 prevents a division by
    // zero.
    if (kind == 4 || kind == 7 || kind == 19 || kind == 20)
      divisor = std::max(Fix_mul(divisor << 16, powerFactor(p)) >> 16, int32_t(1));
    power = base;
    if (vector.length != 0 && k.type != 3)
      power += vector.length / divisor;
  }
  // Written for shots as well, where the null clears the receiver of an earlier pass.
  if (p->team)
    p->team->designatedReceiver = targetPlayer;
  const Point3 from = origin(p);
  const Point3 target{from.x + vector.dx, height, from.z + vector.dz};
  // A forced set-up passes just a new aim and launch, without the kick type, style or variant of a
  // full request.
  if (su.forced)
    Kick_setAim(p, k.launchKind, 1, target, power, 0, spin);
  else
    Kick_buildRequest(p, vector, k.launchKind, 1, &target, power, 0, spin, k.type, k.style, k.lob ? 1 : 0);
}

// Aims the kick again with the direction stored at set-up. The stored aim is cleared afterwards so
// that it cannot steer a later kick.
void Ai_kickKindForced(PlayerObject *p, int kind, int32_t argument)
{
  su.forced = true;
  Kick_setupKind(p, kind, argument);
  su.forced = false;
  p->storedAim = KICK_NO_AIM;
}
