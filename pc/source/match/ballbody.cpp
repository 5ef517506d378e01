// The loose ball against the players' bodies: each advanced tick the ball's
// movement is tested against 13 capsule segments of every nearby player's
// skeleton; the first segment met deflects the ball, counts as a touch and may
// knock the player over or count as a save.
#include "pc/source/match/ball.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/players/contact.h"
#include "pc/source/players/player.h"

namespace {

constexpr int32_t ONE = 0x10000;

// Bones a and b index the 16 points filled by Player_buildBones; radius and factor are 16.16.
struct Segment {
  int8_t a, b;
  int32_t radius, factor;
};

// The row number is the part number Ball_hitsBody reports, so the order matters: rows 0 to 2, the
// chain of bones 3-2-1-0, are the only parts where a hit can push the player. In the first row
// 452001 is a radius of about 6.9 units and 39321 a factor of 0.6.
const Segment kSegments[13] = {
    {3, 2, 452001, 39321},  {2, 1, 739639, 32768},  {1, 0, 739639, 16384},  {4, 5, 287637, 16384},
    {5, 6, 246546, 16384},  {7, 8, 287637, 16384},  {8, 9, 246546, 16384},  {0, 10, 452001, 19660},
    {10, 11, 369819, 32768}, {11, 12, 369819, 26214}, {0, 13, 452001, 19660}, {13, 14, 369819, 39321},
    {14, 15, 369819, 26214},
};

int32_t lo3(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t hi3(int32_t a, int32_t b) { return a < b ? b : a; }

void broadcastPlayer(int code, PlayerObject *player)
{
  PlayerObject *payload[1] = {player};
  Event_broadcast(code, payload, sizeof payload);
}

// Has to be asked before the contact is resolved, because the contact changes possession and
// replaces the flight whose goal-entry marker is read here.
bool goalBoundFor(const PlayerObject *player)
{
  const BallRecord &b = *Ball_record();
  const PlayerObject *ref = b.owner ? b.owner : (b.previousOwner ? b.previousOwner : b.lastKicker);
  return ref && ref->team != player->team && Ball_markerAhead(b.path.marker[BM_GOAL_ENTRY]);
}

} // namespace

int32_t Ball_bodyPartFactor(int part) { return part >= 0 && part < 13 ? kSegments[part].factor : 0; }

void Ball_suppressContactsFor(int32_t ticks)
{
  MatchClock &c = *Match_clock();
  uint32_t until = c.matchTicks + uint32_t(ticks);
  // The pause is only ever lengthened: with contacts blocked until tick 150, a request for 30
  // ticks at tick 100 leaves 150 in place.
  if (until > c.contactFreeTick)
    c.contactFreeTick = until;
}

int32_t Ball_bodyReach(const PlayerObject *player)
{
  if (player->formationSlot == 0)
    return 171;
  // With L the animation length, this is 171 * sin(acos(L / 85.5)), in whole units: L = 0 gives
  // 171, L = 51 about 137, and L = 85 about 18, which the floor raises to 40.
  int32_t a = MATH_acosfix(MATH_div(Player_currentAnimLength(player) << 16, 0x558000));
  int32_t s = MATH_sin(a);
  if (s == 0)
    return 40;
  int32_t reach = Fix_mul(171, s);
  return reach < 40 ? 40 : reach;
}

int Ball_hitsBone(const Point3 *bones, int ia, int ib, int32_t radius, int32_t *t, Point3 *normal, Point3 *hit)
{
  const BallRecord &ball = *Ball_record();
  const int32_t r = ball.radius << 16;
  const Point3 P0{ball.previousTick16.x, ball.previousTick16.y + r, ball.previousTick16.z};
  const Point3 P1{ball.position16.x, ball.position16.y + r, ball.position16.z};
  const Point3 d{P1.x - P0.x, P1.y - P0.y, P1.z - P0.z};
  // Without movement there is no direction to normalise for the ray.
  if (d.x == 0 && d.y == 0 && d.z == 0)
    return 0;
  const Point3 &A = bones[ia], &B = bones[ib];
  // Adding the ball's radius to the bone's lets the ball be treated as a point, its centre, which
  // is why r was added to y above.
  const int32_t R = radius + r;
  const int32_t p0[3] = {P0.x, P0.y, P0.z}, p1[3] = {P1.x, P1.y, P1.z};
  const int32_t a[3] = {A.x, A.y, A.z}, b[3] = {B.x, B.y, B.z};
  for (int k = 0; k < 3; k++) {
    int32_t mn = lo3(a[k], b[k]) - R, mx = hi3(a[k], b[k]) + R;
    // Cheap rejection: both ends of the movement lie beyond the same face of the bone's enlarged
    // box.
    if ((p0[k] < mn && p1[k] < mn) || (p0[k] > mx && p1[k] > mx))
      return 0;
  }
  Point3 dir, axis;
  Fix_normalize3(d, &dir);
  Fix_normalize3(Point3{B.x - A.x, B.y - A.y, B.z - A.z}, &axis);
  int32_t tIn, tOut;
  Point3 n;
  if (!Fix_rayCylinderHit(P0, dir, A, axis, R, &tIn, &tOut, &n))
    return 0;
  // tIn is a distance along the unit direction in 16.16 units, not a fraction of the tick as in
  // the goal tests.
  const Point3 Q{P0.x + Fix_mul(dir.x, tIn), P0.y + Fix_mul(dir.y, tIn), P0.z + Fix_mul(dir.z, tIn)};
  const int32_t q[3] = {Q.x, Q.y, Q.z};
  for (int k = 0; k < 3; k++) {
    // The hit must lie near the bone's own extent and within this tick's movement; the 2 units of
    // slack absorb rounding. The outputs are written only when both hold.
    int32_t widen = R + 2 * ONE;
    if (q[k] < lo3(a[k], b[k]) - widen || q[k] > hi3(a[k], b[k]) + widen)
      return 0;
    if (q[k] < lo3(p0[k], p1[k]) - 2 * ONE || q[k] > hi3(p0[k], p1[k]) + 2 * ONE)
      return 0;
  }
  *t = tIn;
  *normal = n;
  *hit = Q;
  return 1;
}

int Ball_hitsBody(const PlayerObject *player, Point3 *normal, int *part)
{
  Point3 bones[16];
  Player_buildBones(player, bones);
  int32_t best = 32767 * ONE;
  int found = 13;
  for (int i = 0; i < 13; i++) {
    int32_t t;
    Point3 n, h;
    // The strict comparison keeps the lower part number when two segments are met at the same
    // distance.
    if (Ball_hitsBone(bones, kSegments[i].a, kSegments[i].b, kSegments[i].radius, &t, &n, &h) && t < best) {
      best = t;
      found = i;
      *normal = n;
    }
  }
  *part = found;
  return found < 13;
}

int Ball_tryBodyContact(PlayerObject *player)
{
  BallRecord &b = *Ball_record();
  MatchPlayState &play = *Match_playState();
  // Everything up to the body test only refuses and changes nothing, so a miss leaves possession
  // and receivers as they were.
  if (Ball_bodyReach(player) < player->loco.toBall.length)
    return 0;
  // While a kick's receiver is set, nobody in that receiver's team is struck.
  if (play.lastKickReceiver && play.lastKickReceiver->team == player->team)
    return 0;
  if (player->team && player->team->designatedReceiver == player)
    return 0;
  if (player == b.lastKicker || (player->flags & PF_NO_BODY_CONTACT))
    return 0;
  if (b.lastKicker && (Tackle_isStanding(b.lastKicker) || Tackle_isSlideEarly(b.lastKicker)))
    return 0;
  Point3 normal{0, 0, 0};
  int part;
  if (!Ball_hitsBody(player, &normal, &part))
    return 0;
  for (int i = 0; i < 2; i++) {
    Team_get(i)->designatedReceiver = nullptr;
    Team_get(i)->ballSidePlayer = nullptr;
  }
  play.lastKickReceiver = nullptr;
  // Possession is given and released in one go, so the contact counts as a touch without the
  // player keeping the ball.
  Ball_setOwner(player, 0);
  Ball_releaseOwner(player);
  // Only a flight younger than 60 ticks pushes an outfield player: strength 2 above 18.0 units per
  // tick, 1 above 13.0. This has to precede the rebound, which starts a new flight and so replaces
  // the stamp, speed and heading read here.
  if (Match_clock()->matchTicks - b.path.startStamp < 60u && part <= 2 && player->formationSlot != 0) {
    if (b.speed > 0x120000)
      Contact_applyImpulse(player, 2, b.rollHeading, b.position.y);
    else if (b.speed > 0xD0000)
      Contact_applyImpulse(player, 1, b.rollHeading, b.position.y);
  }
  Ball_rebound(player, normal, kSegments[part].factor, 1);
  return 1;
}

int Ball_checkBodyContacts()
{
  BallRecord &b = *Ball_record();
  const MatchClock &clock = *Match_clock();
  if (b.owner || b.position.y >= 172)
    return 0;
  if (b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0)
    return 0;
  if (clock.matchTicks < clock.contactFreeTick)
    return 0;
  // The scan goes in team and list order, not by distance, and ends at the first contact, so one
  // call deflects the ball at most once.
  for (int ti = 0; ti < 2; ti++) {
    TeamRecord *team = Team_get(ti);
    for (int i = 0; i < team->playerCount && i < 11; i++) {
      PlayerObject *player = team->players[i];
      if (!player)
        continue;
      if (player->formationSlot != 0) {
        bool goalBound = goalBoundFor(player);
        if (Ball_tryBodyContact(player)) {
          broadcastPlayer(goalBound ? EV_BALL_HITS_PLAYER_C : EV_BALL_HITS_PLAYER, player);
          return 1;
        }
        continue;
      }
      // A keeper whose stored serial equals the current flight's is passed over until a new flight
      // begins.
      if (uint32_t(player->keeperFlightSerial) == b.flightSerial)
        continue;
      bool goalBound = goalBoundFor(player);
      if (Ball_tryBodyContact(player)) {
        broadcastPlayer(EV_BALL_HITS_PLAYER_B, player);
        // The marker now belongs to the flight after the deflection. A save, and the other team's
        // shot on target, count only if the ball was going in before and no longer is.
        if (goalBound && !Ball_markerAhead(b.path.marker[BM_GOAL_ENTRY]) && clock.periodKind != PERIOD_SHOOTOUT) {
          TeamRecord *other = Team_get(team->index ^ 1);
          MatchRecord_team(other->index)->shotsOnTarget++;
          MatchRecord_team(team->index)->saves++;
          broadcastPlayer(EV_BALL_DEFLECTED, player);
        }
        return 1;
      }
    }
  }
  return 0;
}
