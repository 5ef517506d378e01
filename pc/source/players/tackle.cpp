// Tackles; see the header.
#include "pc/source/players/tackle.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/contact.h"
#include "pc/source/players/fall.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cstdlib>

// Carries a tackle from the decision to start one through to the win, miss or foul it ends in.
// Tackle_try picks a row of this table by kind (0 standing, 1 slide, 2 charge) and direction; the
// row index lives in actionScratch and is valid only while the action is ACTION_TACKLE.
// Action_tackle then steps through run-up, lunge, a single contact frame and recovery, with
// results sent out as events and fouls passed to the referee. Of a row's six animations the first
// pair starts from afar, the second serves a near aim point, and the third a near one when the
// target barely moves in a sidestep.
const TackleEntry TackleTable[TACKLE_ENTRIES] = {
    {{343, 344, 343, 344, 415, 416}, 0, 0, 0}, {{341, 342, 341, 342, 415, 416}, 0, 1, 0},
    {{343, 344, 343, 344, 415, 416}, 0, 2, 0}, {{343, 344, 343, 344, 415, 416}, 0, 3, 0},
    {{34, 35, 333, 334, 417, 418}, 1, 0, 7},   {{347, 347, 347, 347, 417, 418}, 1, 1, 3},
    {{33, 33, 33, 33, 417, 418}, 1, 2, 7},     {{349, 350, 333, 334, 417, 418}, 1, 3, 7},
    {{5, 6, 5, 6, 419, 420}, 2, 0, 1},         {{340, 340, 340, 340, 419, 420}, 2, 1, 1},
    {{348, 348, 348, 348, 419, 420}, 2, 2, 3}, {{348, 348, 348, 348, 419, 420}, 2, 3, 3},
};

namespace {

constexpr uint32_t OPT_FULL_INJURY_CHANCE = 1u << 0;
constexpr uint32_t MF_SPECIAL_KICK_SUCCEEDS = 1u << 16;
constexpr int32_t kNear = 128;
// Serves two purposes: the distance a missing entry is given in Tackle_pickNearer, and the
// distance from the ball beyond which a player without a control does not tackle.
constexpr int32_t kNoRunUp = 288;   // the run-up of a missing entry; a computer's reach
constexpr int32_t kSlowSidestep = 0x18000;  // 1.5 units a tick
constexpr int32_t kSidestepStill = 0x10000; // 1.0

TackleStats stats;

// The start pairs as resolved at match init.
struct StartPairs {
  int32_t id[TACKLE_ENTRIES][2];
  // Filled with the table's own ids so that Tackle_startAnim has usable values before
  // Tackle_resolveAnimations replaces them.
  StartPairs()
  {
    for (int e = 0; e < TACKLE_ENTRIES; e++)
      for (int i = 0; i < 2; i++)
        id[e][i] = TackleTable[e].anim[i];
  }
};
StartPairs starts;

Point3 pos(const PlayerObject *p) { return Player_position(p); }
Point3 ballPos() { return Ball_record()->position; }
int32_t dist(const Point3 &a, const Point3 &b) { return Fix_approxLength(b.x - a.x, b.z - a.z); }
// The heading from a to b; a zero vector has heading 0.
int32_t heading(const Point3 &a, const Point3 &b)
{
  return a.x == b.x && a.z == b.z ? 0 : MATH_atan2(b.x - a.x, b.z - a.z);
}
int32_t fold(int32_t a) { return Animate_fold(a); }
bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }
bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }
bool opponent(const PlayerObject *a, const PlayerObject *b) { return a && b && a->team != b->team; }
bool sidestepping(const PlayerObject *p) { return p && p->action == ACTION_SIDESTEP; }
// Reads the cycle flag, so it answers whether the playing animation has run through, whichever
// animation that is.
bool animEnded(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_CYCLE) != 0; }
bool mayPickUp(const PlayerObject *p) { return p && p->formationSlot == 0 && Keeper_mayPickUp(p); }

// Null unless the player is in a tackle with a valid row. Many functions below dereference the
// result unchecked, so they may be called only during a tackle.
const TackleEntry *entryOf(const PlayerObject *p)
{
  const int e = Tackle_entryOf(p);
  return e < 0 ? nullptr : &TackleTable[e];
}

bool playsOneOf(const PlayerObject *p, int32_t a, int32_t b)
{
  // Id 0 counts as no animation, so it matches nothing even if one of the candidates were 0.
  const int32_t id = Player_currentAnimId(p);
  return id != 0 && (id == a || id == b);
}

// Which end of the pitch he defends: +1 when his own goal is at +z.
int32_t ownSign(const PlayerObject *p) { return p->team && (p->team->end & 1) ? 1 : -1; }

// Must run while the tackler's action is still the tackle: the report kind and the outcome counter
// both come from his entry. The same words go out twice, first as the result and then as the end
// of the tackle.
void report(PlayerObject *tackler, int32_t outcome)
{
  int32_t words[TACKLE_REPORT_WORDS] = {};
  words[3] = Tackle_reportKind(tackler);
  words[6] = outcome;
  Event_broadcast(EV_TACKLE_RESULT, words, sizeof words);
  Event_broadcast(EV_TACKLE_OVER, words, sizeof words);
  if (const TackleEntry *e = entryOf(tackler))
    if (e->kind < 3 && outcome >= 1 && outcome <= 4)
      stats.outcomes[e->kind][outcome]++;
}

} // namespace

void Tackle_missed(PlayerObject *tackler, const PlayerObject *target)
{
  report(tackler, sidestepping(target) ? TACKLE_MISSED_SIDESTEP : TACKLE_MISSED);
}
void Tackle_hitKicker(PlayerObject *tackler, const PlayerObject *target) { Tackle_missed(tackler, target); }
void Tackle_wonOutright(PlayerObject *tackler) { report(tackler, TACKLE_KNOCKED_AWAY); }
void Tackle_wonBall(PlayerObject *tackler) { report(tackler, TACKLE_WON); }

// The point to aim at after t and its velocity (16.16 per tick).
void Tackle_targetVelocity(PlayerObject *player, PlayerObject *target, int32_t t, Point3 *out, int32_t *vx, int32_t *vz)
{
  const TackleEntry &e = *entryOf(player);
  // Against a keeper who may pick the ball up, in a charge, or in a side slide at contact, the man
  // is the goal and his motion is predicted. In the remaining cases the ball is.
  if (target && (mayPickUp(target) || e.kind == 2 || Tackle_isSlideInContact(player))) {
    Player_predictPosition(target, t, out);
    *vx = target->loco.velocity.dx;
    *vz = target->loco.velocity.dz;
    return;
  }
  const BallRecord &b = *Ball_record();
  Tackle_predictBall(t, out);
  *vx = b.velocity.x;
  *vz = b.velocity.z;
  // Close in, the prediction is dropped for the ball's present place: within 48 units of the
  // target, or when the predicted point is within 48 and at least 8 ticks ahead. The velocity
  // handed back stays the ball's.
  const Point3 at = pos(player);
  if ((target && dist(at, pos(target)) <= 48) || (dist(at, *out) <= 48 && t >= 8))
    *out = b.position;
}

int32_t Tackle_approachSide(PlayerObject *player, PlayerObject *target, const Point3 &point)
{
  // Both velocity components must be under 1.5 units a tick; this selects the third animation
  // pair, and only when the point is also near.
  const bool standing = sidestepping(target) && std::abs(target->loco.velocity.dx) < kSlowSidestep &&
                        std::abs(target->loco.velocity.dz) < kSlowSidestep;
  return Tackle_entryAnim(Tackle_entryOf(player), Player_pointSide(player, point), standing,
                          Player_isNearPoint(player, point));
}

void Tackle_aimPoint(PlayerObject *player, PlayerObject *target, Point3 *point)
{
  const TackleEntry &e = *entryOf(player);
  // Only a standing or slide tackle from behind on an opponent who may not pick the ball up gets
  // the shifted aim; everything else takes the small push at the end.
  if (target && !mayPickUp(target) && e.direction == TACKLE_BEHIND && e.kind != 2 &&
      !Tackle_isSlideInContact(player)) {
    const bool slowSidestep = sidestepping(target) && target->loco.velocity.length <= kSidestepStill;
    // A slowly sidestepping target with no failed attempts against him gives 100, which a roll of
    // 0 to 99 cannot fail. Once attemptCount is above zero the tackler's attribute decides.
    const int32_t chance =
        slowSidestep ? (target->attemptCount ? Attr_tackleTime(player) : 100) : Attr_tackleReach(player);
    if (int32_t(Match_random() % 100) < chance) {
      int32_t turn = 512;
      if (slowSidestep)
        turn = Player_pointSide(target, pos(player)) ? 256 : -256;
      // Moves the aim 32 units from the old point, along the line from tackler to point turned by
      // 512, or by 256 to the side given by where the tackler stands relative to the sidestepper.
      Fix_pointAtAngle(*point, 32, fold(heading(pos(player), *point) + turn), point);
      return;
    }
  }
  Tackle_pushAimPoint(player, point);
}

void Tackle_pushAimPoint(const PlayerObject *player, Point3 *point)
{
  // Pulls the aim 4 units back towards the player.
  Fix_pointAtAngle(*point, 4, heading(*point, pos(player)), point);
}

void Tackle_runUp(PlayerObject *player, int32_t vx, int32_t vz, const Point3 &point, Point3 stand)
{
  const Point3 at = pos(player);
  if (dist(at, stand) > 80) {
    const int32_t ax = std::abs(vx), az = std::abs(vz);
    // Estimates the length of the velocity as the larger part plus half the smaller: parts of 4
    // and 3 units give 5.5, where the exact length is 5.
    const int32_t speed = std::max(ax, az) + std::min(ax, az) / 2;
    Point3 meet;
    // If no meeting point is found, the standing spot passed in is kept.
    if (Player_interceptPoint(at, speed, stand, vx, vz, 0, 0, &meet))
      stand = meet;
  }
  Player_runTo(player, stand);
  Player_runVia(player, point);
  Player_boost(player, player->loco.sprintSpeed);
}

void Tackle_startLunge(PlayerObject *player, PlayerObject *target, int32_t anim, Point3 point, const Point3 &stand)
{
  // Shifts only the local copy of the point, so the caller's aim stays as it was.
  Tackle_aimPoint(player, target, &point);
  int32_t d = 0, dir = 0;
  // Counts the time from the start of the animation to its strike, held to at least 1 so that the
  // slide and the reach below have a positive duration.
  const int32_t span = std::max<int32_t>(1, Animate_measureSpan(anim, 0, AF_STRIKE, 0, 1, &d, &dir));
  Point3 from = pos(player);
  int32_t angle = player->loco.heading;
  // Starts from his present place and heading and lets the helper move both towards the standing
  // spot, with a budget of 5 units per tick of the span: a span of 12 gives 60.
  Player_reachableTowards(player, stand, point, span * 5, &from, &angle);
  Animate_play(&player->anim, anim, nullptr, angle);
  Clock_scheduleBreak(span);
  // The difference between the reachable place and where he stands is covered by the slide during
  // the span.
  Animate_setSlide(&player->anim, from.x - player->loco.posX, from.z - player->loco.posZ, span);
  const TackleEntry &e = *entryOf(player);
  if (sidestepping(target) && (e.kind == 1 || e.kind == 2)) {
    const int32_t dodge = Player_pointSide(target, pos(player)) ? 435 : 434;
    Animate_play(&target->anim, dodge, nullptr, heading(pos(target), pos(player)));
  }
  // Asked after the new animation has been started, because the answer depends on which animation
  // the player is in.
  if (Tackle_isSlideEarly(player))
    Event_broadcast(EV_TACKLE_LUNGE, &player, sizeof player);
}

// Against a sidestepping target the tackler's end animations ride over him.
int Tackle_againstSidestep(const PlayerObject *tackler, const PlayerObject *target, int32_t anim)
{
  const TackleEntry &e = *entryOf(tackler);
  return sidestepping(target) && (e.kind == 1 || e.kind == 2) && e.direction == TACKLE_BEHIND &&
         Player_isNearPoint(tackler, pos(target)) && (anim == e.anim[4] || anim == e.anim[5]);
}

// Returns 1 only when Contact_resolve finds a contact, first at the given point and then without
// one. A push by mere closeness still returns 0, so it does not count as a contact for the
// caller's foul test.
int Tackle_bodyContact(PlayerObject *tackler, PlayerObject *target, const Point3 &point, int *kind)
{
  const TackleEntry &e = *entryOf(tackler);
  *kind = e.kind == 1 || e.kind == 2 ? 2 : 1;
  Point3 at{point.x, point.y + Ball_record()->radius, point.z};
  // In the end animations of a slide or charge the contact is measured at the tackler's own body,
  // 80 units up, instead of at the ball.
  if (e.kind != 0 && playsOneOf(tackler, e.anim[4], e.anim[5]))
    at = Point3{tackler->loco.posX, 80, tackler->loco.posZ};
  int sa = 0, sb = 0;
  if (Contact_resolve(tackler, target, &at, nullptr, *kind, 0, &sa, &sb) ||
      Contact_resolve(tackler, target, nullptr, nullptr, *kind, 0, &sa, &sb))
    return 1;
  // Leaves the target unpushed where the end animation is meant to pass over him.
  if (Tackle_againstSidestep(tackler, target, Player_currentAnimId(tackler)))
    return 0;
  if (dist(pos(tackler), pos(target)) <= 80)
    // Timed like a collision: by how high the pushing body (the tackler) stands.
    Contact_applyImpulse(target, *kind, heading(at, pos(target)), Player_rootHeight(tackler));
  return 0;
}

void Tackle_recoveryPoint(const PlayerObject *player, const PlayerObject *target, Point3 *point, int32_t *reach,
                   int32_t *height)
{
  const TackleEntry &e = *entryOf(player);
  const BallRecord &b = *Ball_record();
  // Gives the point he must touch, with the allowed reach and height. The man counts with a height
  // of 800, the ball with only 24. The reach to the ball is 16 against a sidestepper, 32 if
  // somebody owns or dribbles it, and 8 when it is loose.
  if (target && mayPickUp(target) && e.kind != 0) {
    *point = pos(target), *reach = 48, *height = 800;
  } else if (target && (e.kind == 2 || Tackle_isSlideInContact(player))) {
    *point = pos(target), *reach = 32, *height = 800;
  } else {
    *point = b.position;
    *reach = sidestepping(target) ? 16 : (b.owner || b.dribbler) ? 32 : 8;
    *height = 24;
  }
}

namespace {

void knockAway(PlayerObject *player, PlayerObject *target)
{
  // The old owner must let go before the ball is put on the ground and kicked, so that it is no
  // longer tied to him.
  if (target)
    Ball_releaseOwner(target);
  Point3 end;
  Animate_predictEnd(&player->anim, &end);
  Point3 knock;
  Tackle_ballKnockPoint(player, end, &knock);
  const BallRecord &b = *Ball_record();
  Ball_placeAt(Point3{b.position.x, 0, b.position.z}, 0, 0);
  Ball_kickGroundPass(player, knock, 60, 0);
  // The tackler touched it last: the possession record moves to his team
  // before the ball runs loose.
  Ball_setOwner(player, 0);
  Ball_releaseOwner(player);
  Tackle_wonOutright(player);
}

// The contact frame: reached once the animation is inside its action window.
void contactFrame(PlayerObject *player, PlayerObject *target)
{
  const TackleEntry &e = *entryOf(player);
  // Counts each contact frame reached, including the ones judged a miss just below.
  if (e.kind < 3)
    stats.contacts[e.kind]++;
  const int32_t id = Player_currentAnimId(player);
  const int32_t frame = Animate_currentFrame(&player->anim);
  const BallRecord &b = *Ball_record();
  // A frame past the action window, or an animation already over, is a miss. Against a sidestepper
  // it also raises attemptCount, held at 255, which later affects the odds in Tackle_aimPoint.
  if (frame > Animate_windowEnd(id) || animEnded(player)) {
    if (sidestepping(target) && target->attemptCount < 255)
      target->attemptCount++;
    Tackle_missed(player, target);
    return;
  }
  if (target && Tackle_catchesKicker(target, player)) {
    Tackle_hitKicker(player, target);
    return;
  }
  // A ball held in the hands of the slot 0 player cannot be tackled away, and a standing tackle
  // does nothing against one who may pick it up.
  const bool keeperHolds = target && target->formationSlot == 0 && b.owner == target && (b.flags & BF_HELD);
  if (keeperHolds || (mayPickUp(target) && e.kind == 0))
    return;
  Point3 rp;
  int32_t reach = 0, height = 0;
  Tackle_recoveryPoint(player, target, &rp, &reach, &height);
  if (!Player_canTouchPoint(player, rp, reach, height))
    return;
  if (target) {
    Tackle_lockTarget(player, target);
    int contact = 0;
    // The body contact test runs first even for a keeper who may pick the ball up, since it sets
    // the contact kind and pushes him. Against such a keeper the foul follows whether or not
    // bodies met.
    if ((e.kind != 0 || !mayPickUp(target)) && (Tackle_bodyContact(player, target, rp, &contact) || mayPickUp(target)))
      Tackle_foul(player, target, contact);
  }
  // A charge goes for the man, so it is reported as missed even after it has reached him.
  if (e.kind == 2) {
    // The row reference stays usable here even if a foul call ended the tackle, because it points
    // into the constant table and not into the player.
    Tackle_missed(player, target);
  } else if ((e.flags & TACKLE_WINS_OUTRIGHT) || (!b.owner && int32_t(Match_random() % 100) < Attr_tackleChance(player))) {
    knockAway(player, target);
  } else {
    Ball_setOwner(player, 0);
    // The ball may refuse the new owner, so the dribbler is set only after checking that he really
    // has it.
    if (Ball_record()->owner == player)
      Ball_record()->dribbler = player;
    Tackle_wonBall(player);
  }
}

} // namespace

void Tackle_resolveAnimations()
{
  Match_traceCall("Tackle_resolveAnimations");  // match init's order is traced
  for (int e = 0; e < TACKLE_ENTRIES; e++)
    for (int i = 0; i < 2; i++)
      starts.id[e][i] = Animate_resolveId(TackleTable[e].anim[i]);
}

int32_t Tackle_startAnim(int entry, int firstOfPair)
{
  if (entry < 0 || entry >= TACKLE_ENTRIES)
    return -1;
  return starts.id[entry][firstOfPair ? 0 : 1];
}

int Tackle_entryOf(const PlayerObject *player)
{
  // The single test for a running tackle. Functions that return 0 or -1 for players who are not
  // tackling rely on it.
  if (!player || player->action != ACTION_TACKLE || player->actionScratch < 0 ||
      player->actionScratch >= TACKLE_ENTRIES)
    return -1;
  return player->actionScratch;
}

int Player_isNearPoint(const PlayerObject *player, const Point3 &point) { return dist(pos(player), point) <= kNear; }

PlayerObject *Tackle_target(const PlayerObject *player, int kind)
{
  // A charge looks for the nearest opponent with or without the ball. Other kinds need an opponent
  // who owns the ball, so a loose ball gives null.
  if (kind == 2)
    return player->team ? Team_nearestPlayer(pos(player), player->team->otherTeam, SLOT_NONE, nullptr) : nullptr;
  PlayerObject *owner = Ball_record()->owner;
  return opponent(player, owner) ? owner : nullptr;
}

int Tackle_findEntry(int kind, int direction)
{
  for (int i = 0; i < TACKLE_ENTRIES; i++)
    if (TackleTable[i].kind == kind && TackleTable[i].direction == direction)
      return i;
  return -1;
}

int Tackle_approachDirection(const PlayerObject *player, const PlayerObject *target)
{
  // Compares the target's heading with the direction from him to the tackler: 0 means the tackler
  // stands right where the target is facing. With a target heading of 0, a tackler at 400 is
  // behind, one at 100 in front, and one at 128 to 384 at the side.
  const int32_t back = std::abs(fold(heading(pos(target), pos(player)) - target->loco.heading));
  if (back > 384)
    return TACKLE_BEHIND;
  if (back < 128)
    return TACKLE_FRONT;
  // The two sides are told apart by the tackler's own heading, not the target's. Negative turns
  // and those under 128 fall to side B.
  const int32_t side = fold(heading(pos(player), pos(target)) - player->loco.heading);
  return side >= 128 ? TACKLE_SIDE_A : TACKLE_SIDE_B;
}

int32_t Tackle_entryAnim(int entry, int firstOfPair, int end, int phase)
{
  if (entry < 0 || entry >= TACKLE_ENTRIES)
    return -1;
  // Phase 0 uses the resolved start ids; the later pairs come straight from the table. With end
  // set and the second of the pair wanted, the index is 2 * 2 + 1 = 5.
  if (phase == 0)
    return Tackle_startAnim(entry, firstOfPair);
  const int pair = end ? 2 : 1;
  return TackleTable[entry].anim[pair * 2 + (firstOfPair ? 0 : 1)];
}

void Tackle_predictBall(int32_t ticks, Point3 *out)
{
  const BallRecord &b = *Ball_record();
  // A loose ball uses the ball's own prediction; if that fails, or someone has the ball, it moves
  // in a straight line. At 2 units a tick for 10 ticks that adds 20 units, and the height is left
  // unchanged.
  if (!b.owner && !b.dribbler && Ball_predictPosition(ticks, 1, out))
    return;
  *out = Point3{b.position.x + (Fix_mul(ticks << 16, b.velocity.x) >> 16), b.position.y,
                b.position.z + (Fix_mul(ticks << 16, b.velocity.z) >> 16)};
}

int32_t Tackle_runUpDistance(const PlayerObject *player, const PlayerObject *, int entry)
{
  // Measures with the second start animation in every case, as the side he will strike from is not
  // yet chosen.
  const int32_t id = Tackle_startAnim(entry, 0);
  int32_t d = 0, dir = 0;
  const int32_t t = std::max<int32_t>(0, Animate_measureSpan(id, 0, AF_STRIKE, 0, 1, &d, &dir));
  Point3 ball;
  Tackle_predictBall(t, &ball);
  // He meets the ball on the line from where he stands now.
  Point3 stand;
  const Point3 face = pos(player);
  Player_alignStrike(player, id, ball, 0, 0, &face, &stand);
  return dist(pos(player), stand);
}

int Tackle_pickNearer(const PlayerObject *player, const PlayerObject *target, int a, int b)
{
  if (b < 0)
    return a;
  // A missing first entry counts as 288 away, so the second must be nearer than that: at 300 the
  // result is -1 and no tackle starts. On equal distances the first entry wins.
  const int32_t da = a < 0 ? kNoRunUp : Tackle_runUpDistance(player, target, a);
  return Tackle_runUpDistance(player, target, b) < da ? b : a;
}

int Tackle_closeRangeAllowed(const PlayerObject *player, const PlayerObject *, int direction)
{
  if (dist(pos(player), ballPos()) > 160)
    return 0;
  const bool defender = player->line == 1 || Match_playState()->possessionTicks <= 120;
  if (direction == TACKLE_BEHIND && defender && player->team && TeamAi_goalSideCount(player->team->index) > 2)
    return 0;
  return 1;
}

int Tackle_longRangeAllowed(const PlayerObject *player, const PlayerObject *target)
{
  const Point3 at = pos(player), ball = ballPos();
  if (dist(at, ball) < 64)
    return 0;
  if (!target || (target->team && TeamAi_shooter(target->team->index)))
    return 1;
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t own = ownSign(player);
  const int32_t goalZ = own * g.halfLength;
  // He is goal side only when at least 64 units nearer than the ball to his own goal line,
  // measured along the pitch.
  const bool goalSide = std::abs(at.z - goalZ) + 64 <= std::abs(ball.z - goalZ);
  const bool ownHalf = at.z * own > 0;
  // Absolute values make this cover the penalty areas at both ends. In the opponents' half he
  // needs a ball between the posts, a goal-side place, and the ball and target in clearly
  // different directions. In his own half a goal-side place and different directions are enough,
  // or failing all three tests, a place more central than the ball.
  if (std::abs(ball.x) < g.halfPenaltyAreaWidth && std::abs(ball.z) > g.penaltyAreaFrontZ) {
    const bool towards = std::abs(fold(heading(at, ball) - heading(at, pos(target)))) <= 70;
    const bool inPosts = std::abs(ball.x) < g.halfGoalWidth;
    if (!ownHalf)
      return !towards && inPosts && goalSide;
    if (towards || goalSide || inPosts)
      return !towards && goalSide;
    return std::abs(at.x) < std::abs(ball.x);
  }
  const int32_t third = ball.z * own;  // positive towards his own goal
  // Positions count from the halfway line, so a sixth of the length marks off a third: with a
  // length of 6000 the middle third runs from -1000 to 1000.
  const bool ownThird = third > g.length / 6, attackingThird = third < -(g.length / 6);
  if (ownThird && std::abs(ball.z) > g.widthQuarter)
    return 1;
  if (player->team && player->team->deepestPlayer == player && !goalSide) {
    // The sign of this product tells whether he is running away from the ball. It needs 64 bits
    // because a 16.16 velocity times a pitch distance can exceed 32.
    const int64_t away = int64_t(player->loco.velocity.dx) * (ball.x - at.x) +
                         int64_t(player->loco.velocity.dz) * (ball.z - at.z);
    if (away < 0)
      return 1;
  }
  // Passes for 20 of the 32 possible values in his own third and for 10 in the attacking third;
  // the middle third ends in a plain refusal.
  if (ownThird)
    return (Match_random() & 31) < 20;
  if (attackingThird)
    return (Match_random() & 31) <= 9;
  return 0;
}

int Tackle_chooseEntry(PlayerObject *player, PlayerObject *target, int kind)
{
  if (!player->control && dist(pos(player), ballPos()) > kNoRunUp)
    return -1;
  // A loose ball with no opponent to measure against counts as from the front.
  const PlayerObject *against = target ? target : Ball_record()->owner;
  const int direction = against && against != player ? Tackle_approachDirection(player, against) : TACKLE_FRONT;
  // With a kind of 0 to 2 only the direction is worked out, without the range tests, so
  // Action_tackle can call this again and stay in the same kind. Kind 3 leaves the choice between
  // standing and slide to distance.
  if (kind >= 0 && kind <= 2)
    return Tackle_findEntry(kind, direction);
  if (kind != 3)
    return -1;
  const int a = Tackle_closeRangeAllowed(player, target, direction) ? Tackle_findEntry(0, direction) : -1;
  const int b = Tackle_longRangeAllowed(player, target) ? Tackle_findEntry(1, direction) : -1;
  if (a < 0 && b < 0)
    return -1;
  return Tackle_pickNearer(player, target, a, b);
}

int Tackle_try(PlayerObject *player, int kind)
{
  // No tackle while the referee shows a card, whatever the play phase says.
  if (!player || (kind == 2 && injured(player)) || Ball_record()->owner == player || !openPlay() ||
      Referee_isShowingCard() || player->reactionDelay > 0 || player->action == ACTION_TACKLE)
    return 0;
  const int entry = Tackle_chooseEntry(player, Tackle_target(player, kind), kind);
  if (entry < 0)
    return 0;
  // The entry travels as an action argument, which step 0 of Action_tackle copies into
  // actionScratch.
  Player_setAction(player, ACTION_TACKLE, 1, 0, entry, 0);
  // A handler run put off by deep nesting still leaves the entry readable.
  if (player->action == ACTION_TACKLE && player->actionStep == 0)
    player->actionScratch = entry;
  return 1;
}

int Tackle_isStanding(const PlayerObject *player)
{
  const TackleEntry *e = entryOf(player);
  return e && e->kind == 0;
}

int Tackle_isCharge(const PlayerObject *player)
{
  const TackleEntry *e = entryOf(player);
  return e && e->kind == 2;
}

// Only side slides can be in contact; those from the front or behind stay early throughout. The
// start and end animations rule it out, the middle pair confirms it, and with any other animation
// the distance to the ball owner decides.
int Tackle_isSlideInContact(const PlayerObject *player)
{
  const TackleEntry *e = entryOf(player);
  if (!e || e->kind != 1 || e->direction == TACKLE_FRONT || e->direction == TACKLE_BEHIND)
    return 0;
  const int entry = Tackle_entryOf(player);
  // The start ids are checked both as listed and as resolved, and before the middle pair, so a row
  // that uses one id in both pairs counts as starting.
  if (playsOneOf(player, e->anim[4], e->anim[5]) || playsOneOf(player, e->anim[0], e->anim[1]) ||
      playsOneOf(player, Tackle_startAnim(entry, 1), Tackle_startAnim(entry, 0)))
    return 0;
  if (playsOneOf(player, e->anim[2], e->anim[3]))
    return 1;
  const PlayerObject *target = Tackle_target(player, 1);
  return target && Player_isNearPoint(player, pos(target));
}

int Tackle_isSlideEarly(const PlayerObject *player)
{
  const TackleEntry *e = entryOf(player);
  return e && e->kind == 1 && !Tackle_isSlideInContact(player);
}

int32_t Tackle_reportKind(const PlayerObject *player)
{
  const TackleEntry *e = entryOf(player);
  if (!e)
    return TACKLE_REPORT_NONE;
  switch (e->kind) {
  case 0: return TACKLE_REPORT_STANDING;
  case 1: return Tackle_isSlideInContact(player) ? TACKLE_REPORT_SLIDE_CONTACT : TACKLE_REPORT_SLIDE_EARLY;
  case 2: return TACKLE_REPORT_CHARGE;
  default: return TACKLE_REPORT_NONE;
  }
}

int Tackle_catchesKicker(const PlayerObject *target, const PlayerObject *tackler)
{
  if (!(Match_playState()->matchFlags & MF_SPECIAL_KICK_SUCCEEDS))
    return 0;
  const TackleEntry *e = entryOf(tackler);
  if (!e)
    return 0;
  const int32_t id = Player_currentAnimId(target);
  if (e->kind == 0)
    return id == 78 || id == 79 || id == 84 || id == 85;
  if (e->kind == 1)
    return id == 79 || id == 80 || id == 81;
  return 0;
}

int Tackle_canWinNow(const PlayerObject *player, const PlayerObject *)
{
  const TackleEntry *e = entryOf(player);
  return e && (e->kind == 0 || e->kind == 2 || Tackle_isSlideInContact(player));
}

// Returns a foul class, not a yes or no: 0 or 1 standing, 3 or 4 slide, 5 or 6 charge, the higher
// one from behind. It also broadcasts an event when from behind, so each call has an effect.
int Tackle_isFromBehind(PlayerObject *tackler)
{
  const TackleEntry &e = *entryOf(tackler);
  const bool behind = e.direction == TACKLE_BEHIND;
  if (behind)
    Event_broadcast(EV_TACKLE_FROM_BEHIND, &tackler, sizeof tackler);
  switch (e.kind) {
  case 1: return behind ? 4 : 3;
  case 2: return behind ? 6 : 5;
  default: return behind ? 1 : 0;
  }
}

int Tackle_injuryRoll(PlayerObject *tackler, PlayerObject *target)
{
  const TackleEntry &e = *entryOf(tackler);
  if (e.kind == 0)
    return 1;
  const MatchSettings &s = *Match_settings();
  // Longer halves lower the chance: a charge with a halfLength of 2 gives 81 / 3 = 27, or 13
  // without the option. The clamp keeps the divisor at 1 or more.
  int32_t chance = (e.kind == 2 ? 81 : 18) / (std::max(0, s.halfLength) + 1);
  if (!(s.optionBits & OPT_FULL_INJURY_CHANCE))
    chance /= 2;
  // The chance itself still counts as serious, so 13 means 14 rolls out of 100, and even a chance
  // of 0 leaves one.
  const int r = int32_t(Match_random() % 100) > chance ? 3 : 4;
  if (r == 4)
    stats.seriousInjuries++;
  Player_injure(r, target);
  return r;
}

void Tackle_foul(PlayerObject *tackler, PlayerObject *target, int contactKind)
{
  const int cls = Tackle_isFromBehind(tackler);
  // No injury is rolled when either player is in slot 0. The contact kind below can still raise
  // the result to 3, so such a contact reaches the referee.
  int r = tackler->formationSlot != 0 && target->formationSlot != 0 ? Tackle_injuryRoll(tackler, target) : 0;
  int32_t severity = 0;
  if (r == 4) {
    severity = 3;
  } else if (contactKind == 1 || contactKind == 2) {
    severity = contactKind;
    r = 3;
  }
  const void *payload[2] = {target, reinterpret_cast<const void *>(intptr_t(severity))};
  Event_broadcast(EV_TACKLE_FOUL, payload, sizeof payload);
  // The event above goes out even in this case; only the counter and the referee are skipped.
  if (r == 0)
    return;
  stats.fouls++;
  Referee_setIncident(cls, tackler, target, pos(target), r, 0);
  if (target->team)
    Referee_makeDecision(7, target->team->index);
}

void Tackle_lockTarget(const PlayerObject *tackler, PlayerObject *target)
{
  const TackleEntry &e = *entryOf(tackler);
  // Takes the larger value, so a longer delay already running is not cut short.
  target->reactionDelay = std::max(target->reactionDelay, e.kind == 0 ? 60 : 90);
}

void Tackle_ballKnockPoint(const PlayerObject *player, const Point3 &end, Point3 *out)
{
  const TackleEntry &e = *entryOf(player);
  int32_t dir = heading(pos(player), end);
  if (e.flags & TACKLE_ALONG_BONE) {
    int8_t dx = 0, dy = 0, dz = 0;
    Animate_findContactBone(Player_currentAnimId(player), 0, &dx, &dy, &dz);
    // The bone's offset is relative to the animation, so its base angle is added to get a
    // direction on the pitch. A bone with no sideways offset gives the base angle alone.
    dir = fold((dx || dz ? MATH_atan2(dx, dz) : 0) + player->anim.baseAngle);
  }
  int32_t lo = 0, hi = 0;
  Attr_tacklePair(player, &lo, &hi);
  // The two attribute values may come in either order, so they are sorted before the random
  // distance is drawn.
  const int32_t d = Match_randomRange(std::min(lo, hi), std::max(lo, hi));
  const Point3 ball = ballPos();
  Fix_pointAtAngle(Point3{ball.x, 0, ball.z}, d, dir, out);
  out->y = 0;
}

void Action_tackle(PlayerObject *player)
{
  // Step 0 does its set-up and goes on into step 1 in the same call.
  if (player->actionStep == 0) {
    player->actionScratch = player->actionArg1;
    player->actionStep = 1;
    if (Tackle_entryOf(player) >= 0)
      stats.started[TackleTable[player->actionScratch].kind]++;
  }
  if (Tackle_entryOf(player) < 0) {
    Player_resetAction(player);
    return;
  }
  const TackleEntry &e = TackleTable[player->actionScratch];
  PlayerObject *target = Tackle_target(player, e.kind);
  const BallRecord &b = *Ball_record();
  switch (player->actionStep) {
  case 1: {
    // A team mate, or the player himself, has won the ball during the run-up, so the tackle is
    // dropped.
    if (b.owner && b.owner->team == player->team) {
      Player_resetAction(player);
      return;
    }
    PlayerObject *pair[2] = {player, target};
    Event_broadcast(EV_TACKLE, pair, sizeof pair);
    // Direction is judged again on every run-up call, as both players have moved. The kind cannot
    // change, so the entry reference taken above still has the right kind.
    const int refined = Tackle_chooseEntry(player, target, e.kind);
    if (refined >= 0)
      player->actionScratch = refined;
    Point3 point;
    int32_t vx = 0, vz = 0;
    // The animation depends on the aim point and the aim point on the animation's time to strike.
    // A guess of 15 ticks breaks the circle: it picks the animation, whose measured span then
    // gives the final prediction.
    Tackle_targetVelocity(player, target, 15, &point, &vx, &vz);
    const int32_t anim = Tackle_approachSide(player, target, point);
    int32_t reach = 0, dir = 0;
    const int32_t span = std::max<int32_t>(0, Animate_measureSpan(anim, 0, AF_STRIKE, 0, 1, &reach, &dir));
    Tackle_targetVelocity(player, target, span, &point, &vx, &vz);
    Point3 stand;
    const Point3 from = pos(player);
    Player_alignStrike(player, anim, point, vx, vz, &from, &stand);
    // Only a standing tackle, a charge or a side slide in contact runs up first; an early slide
    // lunges from where he is.
    if (Tackle_canWinNow(player, target)) {
      const Point3 at = pos(player);
      const int32_t toAim = dist(at, point);
      // For the first 30 counts of the timer he keeps running while more than 23 units from the
      // standing spot, if the aim is no nearer to him than to that spot or lies beyond the
      // animation's reach. After that he lunges anyway, unless the target is 480 or more away.
      if (player->actionTimer < 30) {
        if (dist(at, stand) > 23 && (toAim >= dist(stand, point) || reach < toAim)) {
          Tackle_runUp(player, vx, vz, point, stand);
          return;
        }
      } else if (target && dist(at, pos(target)) >= 480) {
        Player_resetAction(player);
        return;
      }
    }
    Tackle_startLunge(player, target, anim, point, stand);
    player->actionStep = 2;
    break;
  }
  case 2: {
    const int32_t id = Player_currentAnimId(player);
    // The check for the animation's end keeps him from waiting forever for a window that was never
    // reached.
    if (Animate_currentFrame(&player->anim) < Animate_windowStart(id) && !animEnded(player))
      break;
    contactFrame(player, target);
    // The contact may have put the player into another action, whose step must not be overwritten.
    if (player->action == ACTION_TACKLE)
      player->actionStep = 3;
    break;
  }
  case 3:
    if (!animEnded(player))
      break;
    if (b.owner == player) {
      // He goes on with the ball along its present course, at the slower of its speed and his
      // running speed plus half a unit a tick.
      const int32_t speed = std::min(b.speed, player->loco.runSpeed) + 0x8000;
      Ball_pushAtHeading(player, heading(Point3{0, 0, 0}, Point3{b.velocity.x, 0, b.velocity.z}), speed);
      if (player->team && player->team->humanCount > 0)
        Team_grabHumanControl(player, nullptr, 0);
      Player_setAction(player, ACTION_FREE_PLAY, 0, 0, 1, 0);
    } else {
      Player_resetAction(player);
    }
    break;
  default:
    break;
  }
}

const TackleStats &Tackle_stats() { return stats; }
void Tackle_resetStats() { stats = TackleStats{}; }
