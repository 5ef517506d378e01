// The goalkeeper off his line: intercepting a loose ball that enters his
// goal area in front of him, coming out at a ball holder who runs at goal,
// and claiming a high ball that comes down in or near his area. Each plan is
// kept per team and per ball flight.
#include "pc/source/players/keeper.h"

#include "pc/source/match/event.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/keeper_common.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/tackle.h"

#include <algorithm>

using namespace keeper;

namespace {

// The measured halves of one reaching animation.
struct Reach {
  // Ticks, distance and direction run from the start of the clip to its strike; height is the
  // ball's height at the strike. The bytes describe the contact bone and are passed on to
  // Keeper_parry.
  int32_t ticks, distance, direction, height;
  int8_t bytes[3];
};

void measure(int32_t id, Reach *r)
{
  *r = Reach{};
  r->ticks = Animate_measureSpan(id, 0, AF_STRIKE, 0, 1, &r->distance, &r->direction);
  r->height = std::max(Animate_ballHeightAt(id, AF_STRIKE), 0);
  Animate_findContactBone(id, 0, &r->bytes[0], &r->bytes[1], &r->bytes[2]);
}

// The ball rests, or its flight has a landing still to come: a plan found
// wanting now stays wanting for the flight.
bool settledFlight()
{
  const BallRecord &b = ball();
  return (b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0) || b.arrivalTick >= b.flightTime;
}

// The first point where the path comes down through a height, the next one
// when the first is still rising.
bool descentAt(int32_t height, Point3 *point, int32_t *ticks)
{
  // This sets up the scan that the Keeper_nextHeightCrossing calls below continue, so it has to
  // come first.
  if (!Keeper_startHeightScan(height))
    return false;
  uint32_t flags = 0;
  Point3 p;
  if (!Keeper_nextHeightCrossing(&p, ticks, &flags))
    return false;
  // A ball that rises through the height at tick 5 and falls back through it at tick 20 gives 20.
  if (!(flags & BS_NOT_RISING) && !Keeper_nextHeightCrossing(&p, ticks, &flags))
    return false;
  *point = whole(p);
  return true;
}

// Back along the line from the goal centre to a point (0 or 512 by end
// when they meet).
Point3 backFrom(const PlayerObject *k, const Point3 &from, const Point3 &p, int32_t d)
{
  const int32_t f = from.x == p.x && from.z == p.z ? (endOf(k) == 1 ? 512 : 0) : headingTo(from, p);
  Point3 s;
  // The negative distance steps back from p towards from: with p 300 units away and d = 40 the
  // result lies 260 from it. Intercepting passes the keeper's own position as from; closing down
  // and claiming pass the goal centre.
  Fix_pointAtAngle(p, -d, f, &s);
  s.y = 0;
  return s;
}

// Ticks from the strike to the release. Callers add this to the contact time before giving up, so
// a late keeper keeps his chance until the window has closed.
int32_t windowTail(int32_t anim)
{
  int32_t d = 0, r = 0;
  const int32_t t = Animate_measureSpan(anim, AF_STRIKE, AF_RELEASE, 0, 0, &d, &r);
  return t > 0 ? t : 0;
}

bool aborted(const PlayerObject *k, int32_t id, int32_t state, int32_t touching, int32_t ended)
{
  return state == 1 && !touching && !ended && Player_currentAnimId(k) != id;
}

// Intercepting.

constexpr int32_t kInterceptAnim = 158;
Reach g_intercept;

// Refusals are remembered too: answer 0 with invalid 0 means no for the whole flight. The contact
// and its time count only when answer is 1.
struct InterceptBlock {
  uint32_t serial;
  uint32_t contactTime;
  Point3 contact;
  int32_t invalid;
  int32_t answer;
  BreakMemo breaks;
};
InterceptBlock g_ib[2];

// Coming out.

constexpr int32_t kCloseAnims[2] = {129, 130};
// Two pairs, the first for kCloseAnims[0] and the second for kCloseAnims[1]; within a pair the
// ball held comes first. Clip 130 without the ball is followed by index 2 + 1, clip 93.
constexpr int32_t kCloseHolds[4] = {94, 95, 92, 93};
Reach g_close[2];
// Set when he touches an opponent during the closing clip and cleared at each pass through step 0;
// the end of the clip uses it to judge a foul.
int32_t g_closeContact;
BreakMemo g_closeBreaks[2];

// Claiming.

struct ClaimEntry {
  // The two depths bound how far the take-off point may lie in front of the goal line; strength is
  // handed to keeperTakes.
  int32_t anim, minDepth, maxDepth, strength;
  uint32_t flags;  // bit 0 reference test, bit 1 punch, bit 2 take-off on the goal side
};
// Flags 6 sets bits 1 and 2, so the last entry is a punch from a take-off on the goal side. The
// middle one adds only the race against the reference player.
constexpr ClaimEntry kClaims[3] = {{136, 16, 1600, 1, 0}, {131, 16, 1600, 1, 1}, {412, 16, 1600, 1, 6}};
Reach g_claim[3];

struct ClaimPlan {
  Point3 takeOff;
  uint32_t serial;
  uint32_t takeOffTime;
  Point3 contact;
  int32_t invalid;
  int32_t answer;
  PlayerObject *reference;
};
// invalid here is a delayed reset for all three plans: a finished claim sets it, and the next
// planning call clears the plans and then the flag.
struct ClaimBlock {
  int32_t invalid;
  ClaimPlan plans[3];
  BreakMemo breaks;
};
ClaimBlock g_cb[2];

} // namespace

// Intercepting a loose ball.

void Keeper_initIntercept()
{
  for (InterceptBlock &b : g_ib) {
    b = InterceptBlock{};
    b.invalid = 1;
  }
  measure(kInterceptAnim, &g_intercept);
}

int Keeper_interceptPlan(PlayerObject *k, Point3 *contact, int32_t *ticks)
{
  InterceptBlock &ib = g_ib[teamOf(k)];
  const BallRecord &b = ball();
  // A stored yes or no is returned before the ownership and handling checks below, so it holds for
  // the flight even if those would now fail.
  if (ib.serial == b.flightSerial && !ib.invalid) {
    *contact = ib.contact;
    *ticks = int32_t(ib.contactTime - now());
    return ib.answer;
  }
  if (b.owner || !Keeper_mayHandle(k) || Keeper_ballZone(k) == 1)
    return 0;
  Point3 c;
  int32_t t = 0;
  if (Keeper_pathNearGoal(k) && descentAt(g_intercept.height, &c, &t)) {
    const Point3 g = goalCentre(k);
    // Besides lying in both areas, the contact may be no farther from the goal centre than he is,
    // so he never goes for a ball beyond his own distance from goal.
    if (Keeper_pointInGoalArea(endOf(k), c) && distance(g, c) <= distanceTo(k, g) && k->team &&
        Pitch_inPenaltyAreaAt(k->team->end, c) && Keeper_ballAtFrame(t)) {
      ib.serial = b.flightSerial;
      ib.contact = c;
      ib.contactTime = now() + uint32_t(t);
      ib.answer = 1;
      ib.invalid = 0;
      // The break falls where the clip has to start, not at the contact: a contact in 30 ticks
      // with a strike 12 ticks into the clip asks for a break in 18.
      scheduleOnce(ib.breaks, t - g_intercept.ticks);
      *contact = c;
      *ticks = t;
      return 1;
    }
  }
  // An unsettled flight leaves nothing stored, so the next call searches again.
  if (settledFlight()) {
    ib.serial = b.flightSerial;
    ib.answer = 0;
    ib.invalid = 0;
  }
  return 0;
}

void Keeper_intercept(PlayerObject *k)
{
  InterceptBlock &ib = g_ib[teamOf(k)];
  // Invalidating lets the same flight be planned afresh; without it the stored answer would be
  // returned again.
  const auto end = [&](bool invalidate) {
    if (invalidate)
      ib.invalid = 1;
    Player_resetAction(k);
  };
  switch (k->actionStep) {
  case 0: {
    Point3 C;
    int32_t ticks = 0;
    if (!Keeper_interceptPlan(k, &C, &ticks)) {
      end(false);
      return;
    }
    const Reach &r = g_intercept;
    // The starting point lies short of the contact by the clip's reach, on the line from where he
    // stands now.
    const Point3 S = backFrom(k, Player_position(k), C, r.distance);
    // Ticks until the clip must start for its strike to meet the ball.
    const int32_t w = ticks - r.ticks;
    // On this branch he neither runs nor starts the clip, and gives up only when the contact time
    // and the clip's touch window have both passed.
    if (Keeper_shotUrgency(w)) {
      if (ticks + windowTail(kInterceptAnim) < 0)
        end(true);
      return;
    }
    if (w > 0) {
      Player_boost(k, k->loco.sprintSpeed);
      Player_runTo(k, S);
      return;
    }
    Point3 Q;
    int32_t angle = k->loco.heading;
    Player_reachableTowards(k, S, C, 5 * r.ticks, &Q, &angle);
    // Too far to slide there during the clip. Only the plan is dropped; the action stays in step
    // 0, so the next update plans again or ends it.
    if (distanceTo(k, Q) > 80) {
      ib.invalid = 1;
      return;
    }
    Animate_play(&k->anim, kInterceptAnim, nullptr, Loco_fold(angle - r.direction));
    if (r.ticks > 0)
      Animate_setSlide(&k->anim, Q.x - k->loco.posX, Q.z - k->loco.posZ, r.ticks);
    scheduleOnce(ib.breaks, r.ticks);
    k->keeperFlightSerial = int32_t(ball().flightSerial);
    k->actionStep = 1;
    return;
  }
  case 1: {
    int32_t state = 0, touching = 0, ended = 0;
    Keeper_contactWindow(k, kInterceptAnim, &state, &touching, &ended);
    if (aborted(k, kInterceptAnim, state, touching, ended)) {
      end(true);
      return;
    }
    if (touching) {
      // Judged before Ball_setOwner below, while the keeper has not yet been made the owner.
      if (!shootout() && fromOpponentsKick(k))
        countSave(k);
      // He is made owner and released at once, so the touch is his but the ball is loose again
      // when the parry acts on it.
      Ball_setOwner(k, 1);
      Ball_releaseOwner(k);
      Keeper_parry(k, g_intercept.bytes[0], g_intercept.bytes[1], g_intercept.bytes[2]);
      Keeper_noteTouch(KT_INTERCEPT);
      keeperTakes(k, 0, 2);
      k->actionStep = 2;
      return;
    }
    if (ended || state == 1)
      k->actionStep = 2;
    return;
  }
  default: {
    const int touch = afterTouch(k);
    if (touch == TOUCH_CLIP_ENDED)
      end(true);
    return;
  }
  }
}

// Coming out at the holder.

void Keeper_initCloseDown()
{
  for (int s = 0; s < 2; s++) {
    measure(kCloseAnims[s], &g_close[s]);
    g_closeBreaks[s] = BreakMemo{};
  }
  g_closeContact = 0;
}

int32_t Keeper_closeDownAnim(int32_t, int first) { return kCloseAnims[first ? 0 : 1]; }
void Keeper_closeDownReach(int32_t, int first, int32_t *ticks, int32_t *d, int32_t *dir)
{
  const Reach &r = g_close[first ? 0 : 1];
  *ticks = r.ticks, *d = r.distance, *dir = r.direction;
}
void Keeper_closeDownHoldAnimation(int32_t, int first, int holding, int32_t *animation)
{
  *animation = kCloseHolds[(first ? 0 : 2) + (holding ? 0 : 1)];
}
int Keeper_closeDownContact() { return g_closeContact; }

// Names the clip to follow the closing one. The callback is not handed a player, so it takes the
// one being updated and leaves nextId alone unless he is closing down.
int32_t Keeper_closeDownEvent(int32_t id, int32_t nextId, void **)
{
  const PlayerObject *k = play().updatingPlayer;
  if (!k || k->action != ACTION_KEEPER_CLOSE_DOWN)
    return nextId;
  const BallRecord &b = ball();
  int32_t hold;
  Keeper_closeDownHoldAnimation(0, id == kCloseAnims[0], b.owner == k && (b.flags & BF_HELD), &hold);
  return hold;
}

namespace {
// The holder: the owner, or with a loose ball the last owner just after his
// kick.
PlayerObject *closeDownHolder()
{
  const BallRecord &b = ball();
  if (b.owner)
    return b.owner;
  // A kick 10 ticks ago still leaves the kicker as holder; at 16 ticks there is none. Possession
  // must also have changed more than 3 ticks ago.
  const uint32_t sinceKick = now() - b.path.startStamp;
  const uint32_t sinceOwner = now() - b.possessionChangeTick;
  if (b.previousOwner && b.lastKicker == b.previousOwner && sinceKick <= 15 && sinceOwner > 3)
    return b.previousOwner;
  return nullptr;
}
} // namespace

// This is 0 for a keeper without a human controller even when an opponent has the ball, and 0
// outside open play.
int Keeper_opponentHasBall(const PlayerObject *k)
{
  const PlayerObject *o = ball().owner;
  return o && o->team != k->team && openPlay() && Keeper_getHumanController(k) ? 1 : 0;
}

// Predicts where a running opponent will cross into the penalty area he attacks, and in how many
// ticks, assuming he keeps his velocity. There is no answer if he stands still or is already
// inside.
int Keeper_blockPosition(const PlayerObject *h, int32_t *ticks, Point3 *point)
{
  if (!h->team)
    return 0;
  const PitchGeometry &g = pitch();
  const int end = h->team->end ^ 1;
  const int32_t sign = end == 1 ? 1 : -1;
  const int32_t vx = h->loco.velocity.dx, vz = h->loco.velocity.dz;
  const Point3 at = Player_position(h);
  if ((vx == 0 && vz == 0) || Pitch_inPenaltyAreaAt(end, at))
    return 0;
  const int32_t line = g.halfLength - g.penaltyAreaDepth;
  const int32_t depth = sign * at.z;
  if (depth < line) {
    if (sign * vz <= 0)
      return 0;
    // Velocity is 16.16 per tick, so the gap is shifted up before dividing: 100 units at 2.5 a
    // tick (163840) gives 40 ticks.
    const int32_t t = int32_t((int64_t(line - depth) << 16) / std::abs(vz));
    const int32_t x = at.x + (Fix_mul(vx, t << 16) >> 16);
    if (std::abs(x) > g.halfPenaltyAreaWidth)
      return 0;
    *ticks = t;
    *point = Point3{x, 0, sign * line};
    return 1;
  }
  // He is already level with the area but wide of it, so he can enter only through its side line
  // and must be moving inwards.
  const int32_t side = at.x > 0 ? 1 : -1;
  if (side * vx >= 0)
    return 0;
  const int32_t gap = std::abs(at.x) - g.halfPenaltyAreaWidth;
  const int32_t t = int32_t((int64_t(gap) << 16) / std::abs(vx));
  const int32_t z = at.z + (Fix_mul(vz, t << 16) >> 16);
  // The crossing must lie between the front of the area and the goal line, or he misses the side
  // line altogether.
  if (sign * z < line || sign * z > g.halfLength)
    return 0;
  *ticks = t;
  *point = Point3{side * g.halfPenaltyAreaWidth, 0, z};
  return 1;
}

int Keeper_shouldCloseDown(PlayerObject *k)
{
  if (!Keeper_mayHandle(k) || !k->team)
    return 0;
  PlayerObject *h = closeDownHolder();
  if (!h || h->team == k->team)
    return 0;
  if (distance(Player_position(h), ball().position) > 96)
    return 0;
  if (Keeper_opponentHasBall(k))
    return 1;
  if (endSign(k) * h->loco.posZ <= 0 || !Pitch_inPenaltyAreaAt(k->team->end, Player_position(k)))
    return 0;
  // The larger limit once he is coming out keeps a kick from calling him back: with the kicker 300
  // units away he does not start, but carries on if already under way.
  const int32_t kickLimit = k->action == ACTION_KEEPER_CLOSE_DOWN ? 481 : 241;
  if (h->action == ACTION_KICK_BALL && distanceTo(k, Player_position(h)) >= kickLimit)
    return 0;
  const Point3 g = goalCentre(k);
  if (distance(Player_position(h), g) < Attr_keeperRushRange(k) || !ball().owner)
    return 1;
  PlaneVector v;
  if (!Ai_shootingChance(h, &v))
    return 0;
  // Half a turn is 512, so 256 lets the holder face up to a quarter turn away from the goal centre
  // on either side.
  return std::abs(Loco_fold(h->loco.facing - headingTo(Player_position(h), g))) <= 256 ? 1 : 0;
}

void Keeper_closeDown(PlayerObject *k)
{
  BallRecord &b = ball();
  // Tested only in step 0; once the clip has started it is played through.
  if (k->actionStep == 0 && !Keeper_shouldCloseDown(k)) {
    Player_resetAction(k);
    return;
  }
  if (k->actionStep != 2)
    holdKeyPlayer(k);
  switch (k->actionStep) {
  case 0: {
    g_closeContact = 0;
    PlayerObject *h = b.owner ? b.owner : b.previousOwner;
    const int first = Player_pointSide(k, b.position);
    const Reach &r = g_close[first ? 0 : 1];
    const int32_t T = std::max(r.ticks, 0);
    Point3 P{b.position.x, 0, b.position.z};
    if (h) {
      // Aims at where the holder will be when the strike comes: 2.5 units a tick over 10 ticks
      // moves the point 25 units.
      P.x += Fix_mul(h->loco.velocity.dx, T << 16) >> 16;
      P.z += Fix_mul(h->loco.velocity.dz, T << 16) >> 16;
    }
    Point3 pb;
    P.y = Ball_predictPosition(T, 0, &pb) ? pb.y : b.position.y;
    // On the line from goal to the aimed point, one clip reach short of it, so that he stands
    // between the ball and the goal.
    const Point3 S = backFrom(k, goalCentre(k), Point3{P.x, 0, P.z}, r.distance);
    bool go = false;
    // A ball predicted 32 or higher at the strike is out of reach for this clip, and he only keeps
    // moving into position.
    if (P.y < 32) {
      go = distanceTo(k, S) <= 24 || (distanceTo(k, P) < distance(S, P) && distanceTo(k, P) <= r.distance);
      const bool chased = k->team && (k->team->chaser || k->team->otherTeam->chaser);
      // A holder in the middle of his kick with nobody chasing: from more than 240 units away it
      // is treated as a shot to save, nearer than that he goes at once.
      if (h && h->action == ACTION_KICK_BALL && !chased) {
        if (distanceTo(k, P) > 240) {
          int32_t entry = 0;
          if (Keeper_reactToShot(k, &entry)) {
            Player_setAction(k, ACTION_KEEPER_SHOT_SAVE, 1, 0, entry, 0);
            return;
          }
        } else {
          go = true;
        }
      }
    }
    if (go) {
      Point3 Q, end;
      int32_t angle = k->loco.heading;
      Player_reachableTowards(k, S, P, 5 * T, &Q, &angle);
      const int32_t id = kCloseAnims[first ? 0 : 1];
      // If the clip would carry him out of the area he tries a tackle instead. A failed prediction
      // keeps the clip, unlike Keeper_diveLeavesArea, which counts it as leaving.
      if (Animate_predictEndPoint(id, Q, P, 0, 0, &end) && !Keeper_insideInnerArea(k, end, 1)) {
        Tackle_try(k, 1);
        return;
      }
      Animate_play(&k->anim, id, Keeper_closeDownEvent, Loco_fold(angle - r.direction));
      if (T > 0)
        Animate_setSlide(&k->anim, Q.x - k->loco.posX, Q.z - k->loco.posZ, T);
      scheduleOnce(g_closeBreaks[teamOf(k)], T);
      k->actionArg2 = id;
      k->actionStep = 1;
      return;
    }
    Point3 to = S;
    const bool holderInArea = h && Pitch_inPenaltyAreaAt(endOf(k), Player_position(h));
    if (!Keeper_opponentHasBall(k) && !holderInArea) {
      int32_t bt = 0;
      Point3 bp;
      if (h && Keeper_blockPosition(h, &bt, &bp)) {
        // When his sprint plus 120 units covers the distance to the crossing point he can afford
        // to wait at the guard point; otherwise he keeps heading for S.
        const int32_t run =
            Loco_reachableDistance(&k->loco, k->loco.sprintSpeed, headingTo(Player_position(k), bp), bt, 1, 0);
        if (distanceTo(k, bp) < run + 120)
          Keeper_guardPoint(k, &to);
      } else {
        Keeper_guardPoint(k, &to);
      }
    }
    // Automatic facing is turned off so that he keeps looking at the ball whichever way he runs.
    k->flags &= ~PF_AUTO_FACE;
    const int32_t hb = headingTo(Player_position(k), b.position);
    k->loco.heading = k->loco.facing = hb;
    if (distanceTo(k, to) > 0) {
      Player_runTo(k, to);
      Player_runVia(k, to);
    }
    return;
  }
  case 1: {
    int32_t state = 0, touching = 0, ended = 0;
    const int32_t id = k->actionArg2;
    Keeper_contactWindow(k, id, &state, &touching, &ended);
    if (aborted(k, id, state, touching, ended)) {
      Player_resetAction(k);
      return;
    }
    // Touching an opponent is noted and ends this update before the ball is looked at.
    if (Player_touchesAnyOpponent(k, 1)) {
      g_closeContact = 1;
      return;
    }
    if (touching && b.owner != k) {
      if (!shootout() && fromOpponentsKick(k))
        MatchRecord_team(teamOf(k))->saves++;
      Ball_setOwner(k, 1);
      b.dribbler = k;
      Keeper_noteTouch(KT_CLOSE_DOWN);
      keeperTakes(k, 6, 2);
      k->actionStep = 2;
      return;
    }
    if (ended || state == 1) {
      // A foul needs a noted contact, a human controller and a clip that ended without the ball
      // becoming his.
      if (g_closeContact && Keeper_getHumanController(k) && b.owner != k) {
        // If the keeper was himself the previous owner, the fouled man is the owner before him.
        PlayerObject *fouled = b.previousOwner == k ? b.ownerBeforeThat : b.previousOwner;
        if (fouled && fouled->team != k->team) {
          PlayerObject *payload[2] = {k, fouled};
          Event_broadcast(EV_TACKLE, payload, sizeof payload);
          Referee_setIncident(2, k, fouled, Player_position(fouled), 3, 0);
          Referee_makeDecision(7, teamOf(k) ^ 1);
        }
      }
      k->actionStep = 2;
    }
    return;
  }
  default: {
    // While he holds the ball and is still in contact with an opponent, the closing clip is not
    // handed on to afterTouch.
    if (b.owner == k && (b.flags & BF_HELD) && Player_currentAnimId(k) == k->actionArg2 &&
        Player_touchesAnyOpponent(k, 1))
      return;
    const int touch = afterTouch(k);
    if (touch == TOUCH_CLIP_ENDED)
      Player_resetAction(k);
    return;
  }
  }
}

// Claiming a high ball.

void Keeper_initClaim()
{
  for (ClaimBlock &c : g_cb) {
    c = ClaimBlock{};
    c.invalid = 1;
    for (ClaimPlan &p : c.plans)
      p.invalid = 1;
  }
  for (int i = 0; i < 3; i++)
    measure(kClaims[i].anim, &g_claim[i]);
}

int32_t Keeper_opponentsNear(const PlayerObject *k, const Point3 &p, int32_t d)
{
  const TeamRecord *o = k->team ? k->team->otherTeam : nullptr;
  int32_t n = 0;
  for (int i = 0; o && i < o->playerCount && i < 11; i++)
    if (o->players[i] && distance(Player_position(o->players[i]), p) < d)
      n++;
  return n;
}

int Keeper_planClaim(PlayerObject *k, int entry, Point3 *takeOff, int32_t *ticks, Point3 *contact)
{
  if (entry < 0 || entry > 2 || !k->team)
    return 0;
  ClaimBlock &cb = g_cb[teamOf(k)];
  ClaimPlan &plan = cb.plans[entry];
  const ClaimEntry &e = kClaims[entry];
  const Reach &r = g_claim[entry];
  const BallRecord &b = ball();
  // Carries out the reset that the end of a claim asked for, for every entry and not just the one
  // being planned.
  if (cb.invalid) {
    for (ClaimPlan &p : cb.plans)
      p.invalid = 1;
    cb.invalid = 0;
  }
  if (Keeper_ballZone(k) == 1 || b.owner)
    return 0;
  PlayerObject *reference = Keeper_referencePlayer(k->team->otherTeam);
  const auto answer = [&]() {
    *takeOff = plan.takeOff;
    *ticks = int32_t(plan.takeOffTime - now());
    *contact = plan.contact;
    return plan.answer;
  };
  // Entries with bit 0 depend on the reference player and are planned anew when he changes. After
  // the keeper's own touch the plan stands regardless.
  if ((plan.serial == b.flightSerial && !plan.invalid && (!(e.flags & 1) || plan.reference == reference)) ||
      (b.dribbler == k && plan.serial == b.flightSerial))
    return answer();
  const int32_t top = std::max(b.position.y, b.nextApexHeight);
  Point3 C;
  int32_t t = 0;
  if (top <= 0 || !Keeper_mayHandle(k) || !descentAt(r.height, &C, &t)) {
    // The refusal is stored only when the ball gets as high as the contact height; below that the
    // question stays open for a later call.
    if (top >= r.height && settledFlight()) {
      plan.serial = b.flightSerial;
      plan.answer = 0;
      plan.invalid = 0;
    }
    return 0;
  }
  Point3 V;
  if (!Ball_predictVelocity(t, 0, &V))
    V = b.velocity;
  const Point3 at = Player_position(k);
  const int32_t factor = Attr_teamKeeperFactor(k);
  // Compares the distance with what he can sprint before the clip has to start, scaled by the
  // team's keeper factor. Already standing on the spot always passes, even with no ticks left.
  const auto canMake = [&](const Point3 &S) {
    if (at.x == S.x && at.z == S.z)
      return true;
    const int32_t run = Loco_reachableDistance(&k->loco, k->loco.sprintSpeed, headingTo(at, S),
                                               std::max(t - r.ticks, 0), 1, 0);
    return distance(at, S) < Fix_mul(run, factor);
  };
  Point3 S;
  bool make;
  if (e.flags & 4) {
    S = backFrom(k, goalCentre(k), C, r.distance);
    make = canMake(S);
  } else {
    Player_alignStrike(k, e.anim, C, V.x, V.z, nullptr, &S);
    make = canMake(S);
    // The ball drops more than twice as fast as it travels: V = (1, -5, 1) gives 2 * 2 = 4 < 5.
    // Its direction of travel then hardly matters, so the strike is aligned again without it.
    const bool steep = V.y < 0 && 2 * (std::abs(V.x) + std::abs(V.z)) < std::abs(V.y);
    if (!make && steep) {
      Player_alignStrike(k, e.anim, C, 0, 0, nullptr, &S);
      make = canMake(S);
    }
  }
  const PitchGeometry &g = pitch();
  const Point3 &L = b.launchPoint;
  // A cross from wide near the goal line that comes down in the goal area, clearly closer to its
  // launch point than the goal centre is. For such a ball the race with the reference player is
  // waived.
  const bool wide = Pitch_inGoalAreaAt(k->team->end, C) && distance(L, C) + 96 < distance(L, goalCentre(k)) &&
                    std::abs(L.x) > g.halfPenaltyAreaWidth && g.halfLength - std::abs(L.z) < g.penaltyAreaDepth;
  bool stands = make;
  if (stands && (e.flags & 1) && !wide && reference) {
    const Point3 ra = Player_position(reference);
    const int32_t run = Loco_reachableDistance(&reference->loco, reference->loco.sprintSpeed, headingTo(ra, C), t, 1, 1);
    // The opponent must fall at least 400 units short of the ball when it arrives. At 700 away
    // with a run of 250 the claim stands (300 >= 250); at 600 it does not.
    stands = distance(ra, C) - 400 >= run;
  }
  stands = stands && Keeper_opponentsNear(k, C, Attr_keeperDistance(k, C)) < 2;
  // Distance of the take-off point from the goal line into the pitch, the same for both ends
  // through endSign.
  const int32_t depth = g.halfLength - endSign(k) * S.z;
  stands = stands && depth >= e.minDepth && depth <= e.maxDepth && Pitch_inPenaltyAreaAt(k->team->end, C);
  // A catch must finish inside the penalty area, since he still has the ball in his hands; a punch
  // is exempt.
  if (stands && !(e.flags & 2)) {
    Point3 end;
    if (Animate_predictEndPoint(e.anim, S, C, 0, 0, &end) && !Pitch_inPenaltyAreaAt(k->team->end, end))
      stands = false;
  }
  if (stands && Keeper_ballAtFrame(t)) {
    plan.takeOff = S;
    plan.contact = C;
    plan.serial = b.flightSerial;
    plan.takeOffTime = now() + uint32_t(t - r.ticks);
    plan.reference = reference;
    plan.answer = 1;
    plan.invalid = 0;
    scheduleOnce(cb.breaks, t - r.ticks);
    return answer();
  }
  if (b.position.y < r.height)
    return 0;
  if (settledFlight()) {
    plan.serial = b.flightSerial;
    plan.answer = 0;
    plan.invalid = 0;
  }
  return 0;
}

void Keeper_claim(PlayerObject *k)
{
  ClaimBlock &cb = g_cb[teamOf(k)];
  BallRecord &b = ball();
  const int entry = k->actionArg1 >= 0 && k->actionArg1 <= 2 ? k->actionArg1 : 0;
  const ClaimEntry &e = kClaims[entry];
  const Reach &r = g_claim[entry];
  const auto end = [&]() {
    // Drops all three plans at the next planning call, so another entry can be tried on the same
    // flight.
    cb.invalid = 1;
    Player_resetAction(k);
  };
  if (k->actionStep != 3)
    holdKeyPlayer(k);
  switch (k->actionStep) {
  case 0:
    // Step 0 only notes the flight and falls through, so the run starts on the same update.
    k->keeperFlightSerial = int32_t(b.flightSerial);
    k->actionStep = 1;
    [[fallthrough]];
  case 1: {
    Point3 S, C;
    int32_t ticks = 0;
    if (!Keeper_planClaim(k, entry, &S, &ticks, &C)) {
      end();
      return;
    }
    if (ticks > 0) {
      Player_boost(k, k->loco.sprintSpeed);
      Player_runTo(k, S);
      return;
    }
    if (ticks < 0)
      k->keeperFlightSerial = -1;
    if (Keeper_shotUrgency(ticks)) {
      // Here ticks counts down to the take-off and not to the contact as in intercepting, so the
      // ticks to the strike are added before the touch window.
      if (ticks + r.ticks + windowTail(e.anim) < 0)
        end();
      return;
    }
    Point3 Q;
    int32_t angle = k->loco.heading;
    const bool reached = Player_reachableTowards(k, S, C, 5 * std::max(r.ticks, 0), &Q, &angle) != 0;
    Animate_play(&k->anim, e.anim, nullptr, Loco_fold(angle - r.direction));
    scheduleOnce(cb.breaks, r.ticks);
    if (r.ticks > 0)
      Animate_setSlide(&k->anim, Q.x - k->loco.posX, Q.z - k->loco.posZ, r.ticks);
    if (!reached)
      k->keeperFlightSerial = -1;
    k->actionStep = 2;
    return;
  }
  case 2: {
    int32_t state = 0, touching = 0, ended = 0;
    Keeper_contactWindow(k, e.anim, &state, &touching, &ended);
    if (aborted(k, e.anim, state, touching, ended)) {
      end();
      return;
    }
    if (touching && b.owner != k) {
      // The save counts only while the ball's first bounce or its arrival is still to come.
      const bool landing = eventAhead(b.path.marker[BM_FIRST_BOUNCE]) || b.arrivalTick >= b.flightTime;
      if (!shootout() && fromOpponentsKick(k) && landing)
        countSave(k);
      int32_t kind;
      // A punch releases the ball straight after taking it so that it can be parried away; a catch
      // keeps him as owner.
      if (e.flags & 2) {
        Ball_setOwner(k, 1);
        Ball_releaseOwner(k);
        Keeper_parry(k, r.bytes[0], r.bytes[1], r.bytes[2]);
        kind = 1;
      } else {
        Ball_setOwner(k, 1);
        b.dribbler = k;
        kind = 2;
      }
      Keeper_noteTouch(kind == 1 ? KT_PUNCH : KT_CLAIM);
      keeperTakes(k, kind, e.strength);
      k->actionScratch = 1;  // touched
      return;
    }
    // After a punch has met the ball he stays in this step for as long as he is touching an
    // opponent.
    if ((e.flags & 2) && k->actionScratch && Player_touchesAnyOpponent(k, 1))
      return;
    if (ended || state == 1)
      k->actionStep = 3;
    return;
  }
  default: {
    // Without the ball in his hands he waits here until he is clear of opponents.
    if (!((b.owner == k && (b.flags & BF_HELD)) || !Player_touchesAnyOpponent(k, 1)))
      return;
    const int touch = afterTouch(k);
    // The action is not reset here, only the plans are dropped; the reset belongs to the case
    // where the clip has run out.
    if (touch == TOUCH_MOVED_ON)
      cb.invalid = 1;
    else if (touch == TOUCH_CLIP_ENDED)
      end();
    return;
  }
  }
}
