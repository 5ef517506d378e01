// Body contact between players; see the header.
#include "pc/source/players/contact.h"

#include <cstdlib>

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/players/action.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/player_rules.h"

namespace {

constexpr int32_t ONE = 0x10000;
// Velocities are exchanged at 60 / 52.49 of their size.
constexpr int64_t kVelocityScale = 3440209;  // 52.49

struct ContactKind {
  uint32_t flags, mirrored;
  int timing;  // 3: three bands of height, 2: two
};
const ContactKind ContactKindTable[8] = {{16, 32, 3},   {528, 288, 3}, {576, 320, 2}, {544, 272, 3},
                                         {32, 16, 3},   {288, 528, 3}, {320, 576, 2}, {272, 544, 3}};

int32_t raisedHeight(const PlayerObject *p)
{
  const int32_t r = Player_rootHeight(p) - 57;
  return r > 0 ? r : 0;
}

// How high a player's body stands: the root height of his current pose. A
// player whose root is 32 or lower is on the ground and pushes nobody; the
// same height stands in a contact position's y and is compared with the
// other's raised height. (Read as the animation's frame count, as the
// contact rules are sometimes put, no running cycle of 16-32 frames could
// ever knock anyone down.)
int32_t bodyHeight(const PlayerObject *p) { return Player_rootHeight(p); }

int32_t toScaled(int32_t v) { return int32_t((int64_t(v) * 60 * ONE) / kVelocityScale); }
int32_t fromScaled(int32_t v) { return int32_t((int64_t(v) * kVelocityScale) / (60 * ONE)); }

int64_t squared(int64_t x, int64_t z) { return x * x + z * z; }

int32_t headingOf(int32_t dx, int32_t dz) { return Loco_fold(MATH_atan2(dx, dz)); }

void setVelocity(PlayerObject *p, int32_t vx, int32_t vz)
{
  PlaneVector &v = p->loco.velocity;
  v.dx = vx;
  v.dz = vz;
  v.length = MATH_length(vx, vz);
  if (vx || vz)
    v.heading = headingOf(vx, vz);
}

} // namespace

void Contact_position(const Point3 *point, Point3 *out, const PlayerObject *player)
{
  *out = point ? *point : Point3{player->loco.posX, bodyHeight(player), player->loco.posZ};
}

int Contact_closeEnough(const PlayerObject *a, const PlayerObject *b, const Point3 &pa, const Point3 &pb)
{
  if (std::abs(pa.x - pb.x) > 40 || std::abs(pa.z - pb.z) > 40)
    return 0;
  // Not moving apart: no farther from each other one tick ahead.
  Point3 na, nb;
  Player_predictPosition(a, 2, &na);
  Player_predictPosition(b, 2, &nb);
  const int64_t now = squared(a->loco.posX - b->loco.posX, a->loco.posZ - b->loco.posZ);
  const int64_t next = squared(na.x - nb.x, na.z - nb.z);
  return now >= next;
}

void Contact_shareVelocity(int32_t va, int32_t vb, int32_t ma, int32_t mb, int32_t *outA, int32_t *outB)
{
  const int32_t sum = ma + mb;
  if (sum == 0) {
    *outA = va;
    *outB = vb;
    return;
  }
  const int32_t d = va - vb;
  *outA = vb + Fix_mul(MATH_div(ma - mb, sum), d);
  *outB = vb + Fix_mul(MATH_div(2 * ma, sum), d);
}

int Contact_distanceStatus(const PlayerObject *, int32_t vx, int32_t vz, int32_t newVx, int32_t newVz, int push)
{
  if (push != 3)
    return push;
  const int64_t dx = newVx - vx, dz = newVz - vz;
  const int64_t change = (dx * dx + dz * dz) >> 16;  // 16.16
  if (change >= int64_t(144) * ONE)
    return 2;
  if (change > int64_t(9) * ONE)
    return 1;
  return 0;
}

void Contact_deflect(int32_t ownVx, int32_t ownVz, int32_t *newVx, int32_t *newVz)
{
  if (ownVx || ownVz) {
    const int32_t own = headingOf(ownVx, ownVz);
    const int32_t now = headingOf(*newVx, *newVz);
    const int32_t diff = Loco_fold(now - own);
    if (diff >= -255 && diff <= 256) {
      // Mirrored about his own direction, keeping its length.
      const int32_t length = MATH_length(*newVx, *newVz);
      int32_t s, c;
      MATH_sincos(Loco_fold(now - 2 * diff), &s, &c);
      *newVx = Fix_mul(s, length);
      *newVz = Fix_mul(c, length);
      return;
    }
  }
  *newVx = -*newVx;
  *newVz = -*newVz;
}

void Contact_separateAngles(int32_t *a, int32_t *b)
{
  const int32_t diff = Loco_fold(*b - *a);
  if (diff < -42 || diff > 42)
    return;
  const int32_t push = (43 - std::abs(diff)) / 2;
  if (diff >= 0) {
    *a = Loco_fold(*a - push);
    *b = Loco_fold(*b + push);
  } else {
    *a = Loco_fold(*a + push);
    *b = Loco_fold(*b - push);
  }
}

int Contact_directionClass(const PlayerObject *player, int32_t direction)
{
  const int32_t r = Loco_fold(direction - player->loco.heading);
  if (r >= -39 && r <= 46)
    return 4;
  if (r >= 47 && r <= 132)
    return 5;
  if (r >= 133 && r <= 390)
    return 6;
  if (r >= 391 && r <= 476)
    return 7;
  if (r >= -469 && r <= -384)
    return 1;
  if (r >= -383 && r <= -126)
    return 2;
  if (r >= -125 && r <= -40)
    return 3;
  return 0;
}

uint32_t Contact_timingFlags(int directionClass, int32_t time, const PlayerObject *player)
{
  const int32_t p = raisedHeight(player);
  if (ContactKindTable[directionClass & 7].timing == 3)
    return time < p + 38 ? 0x2000u : time < p + 76 ? 0x4000u : 0x1000u;
  return time < p + 57 ? 0x10000u : 0x8000u;
}

uint32_t Contact_kindFlags(int directionClass, int mirrored)
{
  const ContactKind &k = ContactKindTable[directionClass & 7];
  return mirrored ? k.mirrored : k.flags;
}

uint32_t Contact_kindBit(int push) { return push == 1 ? CONTACT_SOFT : push == 2 ? CONTACT_HARD : 0u; }

uint32_t Contact_stage(const PlayerObject *player)
{
  return raisedHeight(player) < 24 ? CONTACT_STAGE_1 : CONTACT_STAGE_2;
}

int Contact_isEarly(const PlayerObject *player, int32_t time) { return time < raisedHeight(player) + 41; }

void Contact_damp(const PlayerObject *player, int push, int32_t *direction)
{
  const PlaneVector &v = player->loco.velocity;
  if (push != 1 || raisedHeight(player) >= 24 || (std::abs(v.dx) < ONE && std::abs(v.dz) < ONE))
    return;
  const int32_t travel = player->loco.direction;
  const int32_t d = Loco_fold(*direction - travel);
  if (d > 171)
    *direction = Loco_fold(travel + 171);
  else if (d < -171)
    *direction = Loco_fold(travel - 171);
}

uint32_t Contact_outcomeFlags(const PlayerObject *player, int directionClass, int push, int32_t time)
{
  return Contact_kindFlags(directionClass, 0) | Contact_timingFlags(directionClass, time, player) |
         Contact_stage(player) | Contact_kindBit(push);
}

int Contact_knockDown(PlayerObject *player, uint32_t flags, int32_t direction)
{
  const int32_t fall = Contact_fallAnimation(flags);
  if (!fall || !Contact_canInterrupt(&player->anim, fall) || player->action == 256)
    return 0;
  int32_t distance = 0, r = 0;
  Animate_measureSpan(fall, 0, AF_END, 0, 0, &distance, &r);
  const int32_t a = (direction - r) & 1023;
  Player_setAction(player, 128, 1, 0, fall, a);
  // A player whose action is locked does not fall.
  if (player->action != 128)
    return 0;
  if (flags & CONTACT_HARD)
    Control_forceFeedback(player, 5, a, 15);
  else
    Control_forceFeedback(player, 4, a, 10);
  if (flags & CONTACT_STAGE_2) {
    PlayerObject *payload[1] = {player};
    Event_broadcast(EV_PLAYER_KNOCKED_DOWN, payload, sizeof payload);
  }
  Player_clearTeamRoles(player);
  return 1;
}

int Contact_applyImpulse(PlayerObject *player, int kind, int32_t direction, int32_t time)
{
  if (!player || kind == 0 || bodyHeight(player) <= 32)
    return 0;
  const int32_t size = kind == 2 ? 10 * ONE : 3 * ONE;
  int32_t s, c;
  MATH_sincos(direction, &s, &c);
  int32_t px = Fix_mul(s, size), pz = Fix_mul(c, size);
  int32_t d = Loco_fold(direction);
  if (Contact_isEarly(player, time)) {
    // A low push trips him: it acts against the direction it came from.
    px = -px;
    pz = -pz;
    d = Loco_fold(direction + 512);
  }
  setVelocity(player, player->loco.velocity.dx + px, player->loco.velocity.dz + pz);
  Contact_damp(player, kind, &d);
  const int cls = Contact_directionClass(player, d);
  return Contact_knockDown(player, Contact_outcomeFlags(player, cls, kind, time), d);
}

int Contact_resolve(PlayerObject *a, PlayerObject *b, const Point3 *pointA, const Point3 *pointB, int pushA,
                    int pushB, int *statusA, int *statusB)
{
  int sa = 0, sb = 0;
  if (statusA)
    *statusA = 0;
  if (statusB)
    *statusB = 0;
  if (!a || !b || a == b)
    return 0;
  // 1. A player in a short animation does not push.
  if (bodyHeight(a) <= 32)
    pushA = 0;
  if (bodyHeight(b) <= 32)
    pushB = 0;
  if (!pushA && !pushB)
    return 0;
  // 2.
  Point3 pa, pb;
  Contact_position(pointA, &pa, a);
  Contact_position(pointB, &pb, b);
  if (!Contact_closeEnough(a, b, pa, pb))
    return 0;
  // 3. A player who does not push stands like a wall.
  const int32_t ma = pushA ? Attr_contactStrength(a) * ONE : 256 * ONE;
  const int32_t mb = pushB ? Attr_contactStrength(b) * ONE : 256 * ONE;
  // 4.
  int32_t dirA = headingOf(pa.x - pb.x, pa.z - pb.z);  // from B to A
  int32_t dirB = Loco_fold(dirA + 512);
  const int earlyA = Contact_isEarly(a, bodyHeight(b));
  const int earlyB = Contact_isEarly(b, bodyHeight(a));
  // 5. The exchange, at the scaled size.
  const int32_t ax = toScaled(a->loco.velocity.dx), az = toScaled(a->loco.velocity.dz);
  const int32_t bx = toScaled(b->loco.velocity.dx), bz = toScaled(b->loco.velocity.dz);
  int32_t nax, nbx, naz, nbz;
  Contact_shareVelocity(ax, bx, ma, mb, &nax, &nbx);
  Contact_shareVelocity(az, bz, ma, mb, &naz, &nbz);
  sa = Contact_distanceStatus(a, ax, az, nax, naz, pushA);
  sb = Contact_distanceStatus(b, bx, bz, nbx, nbz, pushB);
  // 6. The early one glances off; the other keeps his own velocity.
  if (earlyA && !earlyB) {
    Contact_deflect(ax, az, &nax, &naz);
    nbx = bx;
    nbz = bz;
  } else if (earlyB && !earlyA) {
    Contact_deflect(bx, bz, &nbx, &nbz);
    nax = ax;
    naz = az;
  }
  setVelocity(a, fromScaled(nax), fromScaled(naz));
  setVelocity(b, fromScaled(nbx), fromScaled(nbz));
  // 7. Each falls the way his new velocity takes him.
  if (nax || naz)
    dirA = headingOf(nax, naz);
  if (nbx || nbz)
    dirB = headingOf(nbx, nbz);
  Contact_damp(a, sa, &dirA);
  Contact_damp(b, sb, &dirB);
  const int classA = Contact_directionClass(a, dirA), classB = Contact_directionClass(b, dirB);
  // Two players both out of their animations do not fall the same way.
  if ((a->anim.ctrlFlags & AC_CYCLE) && (b->anim.ctrlFlags & AC_CYCLE))
    Contact_separateAngles(&dirA, &dirB);
  // 8. A push judged as nothing knocks nobody down.
  if (sa && !Contact_knockDown(a, Contact_outcomeFlags(a, classA, sa, bodyHeight(b)), dirA))
    sa = 0;
  if (sb && !Contact_knockDown(b, Contact_outcomeFlags(b, classB, sb, bodyHeight(a)), dirB))
    sb = 0;
  // 9.
  if (sa || sb) {
    PlayerObject *payload[2] = {a, b};
    Event_broadcast(EV_PLAYER_CONTACT, payload, sizeof payload);
  }
  if (statusA)
    *statusA = sa;
  if (statusB)
    *statusB = sb;
  return 1;
}
