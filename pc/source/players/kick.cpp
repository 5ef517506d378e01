// The kick controller: a request (launch, target, power, spin and kick
// type) with the kick animation chosen by style, direction class and
// motion, and the firing at the animation's contact frame, where the ball
// must be at the foot.
#include "pc/source/players/kick.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kContactReach = 38;  // plan and height reach of the foot at the contact
// In this phase Kick_fire cancels a pending kick instead of launching it.
constexpr int kPhaseKickBarred = 11;
// Serves both as a style that asks for no clip and as the animId stored for it; Kick_fire skips
// its contact test when it finds this id with negative contact ticks.
constexpr int32_t kNoAnimation = 13;

// Counts launches and reach misses; a kick dropped for the barred phase or another owner enters
// neither count.
KickStats stats;

// The kick animations resolved and measured once per restart reset: the id
// played, the ticks to the action window, and the root's travel there.
struct KickClip {
  int16_t resolved;
  int16_t contactTicks;
  int32_t distance, direction;
  bool measured;
};
KickClip clips[ANIM_RECORDS];

// Negative contactTicks mean there is no usable contact, and Kick_buildRequest then zeroes the
// root travel.
KickClip measure(int32_t id)
{
  KickClip c{};
  c.resolved = int16_t(Animate_resolveId(id));
  c.contactTicks = int16_t(Animate_measureSpan(c.resolved, 0, AF_WINDOW, 0, 0, &c.distance, &c.direction));
  c.measured = true;
  return c;
}

// An id outside the table is measured afresh into one shared static, so the returned reference
// holds only until the next such call. Ids inside it are measured once and kept.
const KickClip &clipFor(int32_t id)
{
  static KickClip none{};
  if (id < 0 || id >= ANIM_RECORDS)
    return none = measure(id);
  if (!clips[id].measured)
    clips[id] = measure(id);
  return clips[id];
}

// Brings an angle, 1024 units to the turn, into -511..512. For example 700 becomes -324, and -512
// becomes 512, so a half turn has a single form.
int32_t fold(int32_t a)
{
  a &= 1023;
  return a > 512 ? a - 1024 : a;
}

int32_t headingOf(int32_t dx, int32_t dz) { return MATH_atan2(dx, dz) & 1023; }

// The kick tables: by row (0 standing, 1 moving) and class 0..3, the pair
// (mirrored, plain).
using KickTable = int16_t[2][4][2];
// Styles read these as follows: kPasses for 2, kSoft for 0, kFirm for 1, 7 and unlisted ones.
// Class 3 holds the same pairs in all three tables.
constexpr KickTable kPasses = {{{222, 221}, {241, 242}, {243, 244}, {231, 232}},
                               {{212, 211}, {207, 208}, {209, 210}, {201, 202}}};
constexpr KickTable kFirm = {{{216, 215}, {227, 228}, {229, 230}, {231, 232}},
                             {{200, 199}, {200, 199}, {197, 198}, {201, 202}}};
constexpr KickTable kSoft = {{{218, 217}, {233, 234}, {235, 236}, {231, 232}},
                             {{220, 219}, {203, 204}, {205, 206}, {201, 202}}};

int32_t pick(int32_t mirrored, int32_t plain, bool m) { return m ? mirrored : plain; }
// The masks keep the index in range, so class 4 would read the class 0 column.
int32_t fromTable(const KickTable &t, int row, int cls, bool m) { return t[row & 1][cls & 3][m ? 0 : 1]; }

bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }

int32_t distance(const Point3 &a, const Point3 &b) { return Fix_approxLength(a.x - b.x, a.z - b.z); }

// The other team's goal line z for the player.
int32_t attackedGoalZ(const PlayerObject *p)
{
  const PitchGeometry &g = *Pitch_geometry();
  return p->team && p->team->end == 1 ? -g.halfLength : g.halfLength;
}

bool inAttackingThird(const PlayerObject *p)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t z = p->loco.posZ;
  // A sixth of the length beyond the centre line is where the last third begins: with a length of
  // 6000, z must pass 1000 towards the goal.
  return p->team && p->team->end == 1 ? z < -g.length / 6 : z > g.length / 6;
}

bool inOwnHalf(const PlayerObject *p)
{
  return p->team && (p->team->end == 1 ? p->loco.posZ > 0 : p->loco.posZ < 0);
}

// Style 2's chipped shot for the called player: the ball heading into the
// opponents' penalty area and the nearest defender not much nearer it.
bool calledChip(const PlayerObject *p, int cls)
{
  // Class 3 is refused, as is a player within 128 of the target.
  const TeamRecord *t = p->team;
  if (!t || t->calledPlayer != p || cls > 2)
    return false;
  const Point3 &target = Ball_record()->targetPoint;
  const int attackedEnd = t->end == 0 ? 1 : 0;
  if (!Pitch_inPenaltyAreaAt(attackedEnd, target))
    return false;
  const int32_t mine = distance(Player_position(p), target);
  if (mine <= 128)
    return false;
  const PlayerObject *key = t->otherTeam ? t->otherTeam->ballSidePlayer : nullptr;
  // Passes when the opponent is nearer the target or less than 160 farther: mine 300 and theirs
  // 450 passes, theirs 460 does not. With no opponent recorded, 16000 makes the test fail at
  // ordinary distances.
  const int32_t theirs = key ? distance(Player_position(key), target) : 16000;
  return theirs - mine < 160;
}

// Reads the aim vector and KICK_MIRRORED from the controller, so both must be set first. Besides
// returning the unresolved clip id it sets the playing angle and may replace the caller's type and
// direction class.
int32_t chooseAnimation(KickController *k, PlayerObject *p, int32_t style, int32_t variant, int32_t *type, int *cls,
                        int row, int32_t *angle)
{
  const bool m = (k->flags & KICK_MIRRORED) != 0;
  const int32_t heading = p->loco.heading;
  const int32_t aimLength = k->vector.length;
  const int32_t aimHeading = k->vector.heading;
  const int phase = Match_playState()->phase;
  int32_t id = 0;
  switch (style) {
  case 0:
    *angle = heading;
    // Outside open play the moving row is used whatever the player's motion, except at kick-off,
    // which keeps the row passed in.
    if (!openPlay())
      row = phase == PHASE_KICK_OFF ? row : 1;
    // The short-aim clips apply below 480 in open play only; the class 3 one also changes the kick
    // type to 14, which Kick_fire later passes to the launch.
    if (openPlay() && row == 1 && *cls == 2 && aimLength < 480)
      id = pick(191, 193, m);
    else if (openPlay() && *cls == 3 && aimLength < 480)
      id = 185, *type = 14;
    else
      id = fromTable(kSoft, row, *cls, m);
    break;
  case 1:
    *angle = heading;
    if (!openPlay() && p->formationSlot == 0) {
      id = pick(196, 195, m);
      break;
    }
    if (!openPlay())
      row = 1;
    id = fromTable(kFirm, row, *cls, m);
    break;
  case 2: {
    PlayerObject *kicker = Ball_record()->lastKicker;
    // Sent while the clip is being chosen, so it goes out before contact and whether or not the
    // kick later connects.
    Event_broadcast(EV_ATTEMPT_ON_GOAL, &kicker, sizeof kicker);
    *angle = heading;
    if (calledChip(p, *cls))
      id = pick(224, 225, m);
    else if (openPlay() && *cls == 3 && aimLength < 480)
      id = 185, *type = 14;
    else
      id = fromTable(kPasses, openPlay() ? row : 1, *cls, m);
    break;
  }
  // Class 4 lies outside the four direction classes, which makes Kick_directionWindow accept any
  // direction.
  case 3:
    *cls = 4, id = 223;
    break;
  case 4:
    if (aimLength <= 720) {
      id = pick(192, 194, m);
    } else if (*cls != 0 || (Match_random() & 3) <= 2) {
      id = pick(239, 240, m);
      // Clips 8 and 9 need a player in the attacking third aiming up the pitch, with more than
      // half the aim's length along z. The body is then turned about a quarter turn off the aim,
      // hence the forced class 2.
      const bool awayFromOwnEnd = p->team && (p->team->end == 0 ? k->vector.dz > 0 : k->vector.dz < 0);
      if (inAttackingThird(p) && awayFromOwnEnd && std::abs(k->vector.dz) > aimLength / 2)
        id = pick(8, 9, m);
      *angle = fold(aimHeading + (m ? 256 : -255));
      *cls = 2;
      break;
    } else {
      id = 238;
    }
    *angle = heading;
    break;
  // The clip plays facing directly away from the aim: aim 100 gives 612, folded to -412. One draw
  // in four picks clip 1.
  case 5:
    *cls = 0;
    id = (Match_random() & 3) == 0 ? 1 : 186;
    *angle = fold(aimHeading + 512);
    break;
  case 6: {
    // Faces the ball rather than the current heading; Kick_buildRequest measures the direction
    // class from the same bearing, and the two must agree.
    const BallRecord &b = *Ball_record();
    *angle = headingOf(b.position.x - p->loco.posX, b.position.z - p->loco.posZ);
    if (variant == 0)
      id = 226;
    else
      id = *cls == 0 ? 25 : *cls == 3 ? 24 : pick(213, 214, m);
    break;
  }
  case 7: {
    *angle = heading;
    const TeamRecord *t = p->team;
    if (t && t->calledPlayer == p && *cls <= 2 && (Match_random() & 3) == 0) {
      id = pick(224, 225, m);
      break;
    }
    id = fromTable(kFirm, row, *cls, m);
    if (row == 1 && (*cls == 2 || *cls == 3)) {
      // A mask of 7, 3 or 1 gives a chance of 1 in 8, 4 or 2, so higher difficulty picks 187/188
      // more often. Animation mode 4 halves the mask, and at the top difficulty it becomes 0,
      // which succeeds every time.
      static const int32_t kMask[5] = {7, 7, 3, 3, 1};
      int32_t mask = kMask[std::clamp(Match_settings()->difficulty, 0, 4)];
      if (p->anim.mode == 4)
        mask >>= 1;
      if ((Match_random() & uint32_t(mask)) == 0)
        id = pick(187, 188, m);
    }
    // A second, independent 1 in 8 chance that also covers standing kicks. Moving with mask 3, the
    // two together give 1 - 3/4 * 7/8, or 11 in 32.
    if ((*cls == 2 || *cls == 3) && (Match_random() & 7) == 0)
      id = pick(187, 188, m);
    break;
  }
  case 11:
    *cls = 0, id = 237;
    break;
  case 12:
    *cls = 4, id = 79;
    break;
  case 8:
  case 9:
  case 10: {
    // Style 8's variants come from the variant choice; until it names them
    // style 8 takes style 9's clips.
    *cls = 0;
    const PitchGeometry &g = *Pitch_geometry();
    // Clip 141 is taken outside the penalty area and also within 320 inside its side or front
    // edge; 138 and 140 need more room than that.
    const bool wide = std::abs(p->loco.posX) > g.halfPenaltyAreaWidth - 320;
    const bool deep = std::abs(p->loco.posZ) < g.halfLength + 320 - g.penaltyAreaDepth;
    id = wide || deep ? 141 : style == 10 ? 140 : 138;
    *angle = heading;
    break;
  }
  default:
    *angle = heading;
    id = fromTable(kFirm, row, *cls, m);
    break;
  }
  return id;
}

} // namespace

// Not a pure query: it draws from the match random sequence for some styles, and style 2
// broadcasts an attempt on goal on each call.
int32_t Kick_animationFor(PlayerObject *player, int32_t style, int32_t variant, int row, int *cls, int32_t *type,
                          int32_t *angle)
{
  return chooseAnimation(&player->kick, player, style, variant, type, cls, row, angle);
}

const KickStats &Kick_stats() { return stats; }

// Clears the cache, then measures the ids the chooser can return so none is measured during play.
// These ids index clips directly and must stay below ANIM_RECORDS; one left out is still measured
// by clipFor on first use.
void Kick_initAnimations()
{
  static const int16_t kOthers[] = {1,   8,   9,   24,  25,  79,  138, 140, 141, 185, 186, 187, 188, 191, 192, 193,
                                    194, 195, 196, 213, 214, 223, 224, 225, 226, 237, 238, 239, 240};
  for (KickClip &c : clips)
    c = KickClip{};
  for (const KickTable *t : {&kPasses, &kFirm, &kSoft})
    for (const auto &row : *t)
      for (const auto &pair : row)
        for (int16_t id : pair)
          clips[id] = measure(id);
  for (int16_t id : kOthers)
    clips[id] = measure(id);
}

void Kick_init(KickController *kick, PlayerObject *player)
{
  *kick = KickController{};
  kick->player = player;
  // -1 means no forced kind; 0 and above makes Kick_fire call Ai_kickKindForced.
  kick->requestedKind = -1;
  kick->contactTicks = -1;
}

void Kick_cancel(KickController *kick)
{
  // KICK_FIRED and KICK_MIRRORED survive a cancel, and the dribbler is cleared only if it is this
  // player.
  kick->flags &= ~(KICK_PENDING | KICK_BUILT);
  BallRecord &b = *Ball_record();
  if (kick->player && b.dribbler == kick->player)
    b.dribbler = nullptr;
}

void Kick_setAim(PlayerObject *player, int32_t launchKind, int32_t targetMode, const Point3 &target, int32_t a,
                 int32_t b, int32_t spin)
{
  KickController &k = player->kick;
  k.launchKind = launchKind;
  k.aimMode = targetMode;
  k.target = target;
  k.launchA = a;
  k.launchB = b;
  k.spin = spin;
  // The receiver is captured at request time, so Kick_fire can put it back even if the team's
  // choice changes before contact.
  k.receiver = player->team ? player->team->designatedReceiver : nullptr;
}

// Behind means more than 384 of 1024 units apart, or over 135 degrees; exactly 384 does not count,
// though Kick_buildRequest already puts it in class 3.
int Kick_isBehind(int32_t a, int32_t b) { return std::abs(fold(a - b)) > 384; }

int Kick_buildRequest(PlayerObject *p, const PlaneVector &aim, int32_t launchKind, int absolute, const Point3 *target,
                      int32_t a, int32_t b, int32_t spin, int32_t type, int32_t style, int32_t variant)
{
  KickController &k = p->kick;
  k.player = p;
  k.vector = aim;
  k.vector.length = MATH_length(std::abs(aim.dx), std::abs(aim.dz));
  k.vector.heading = headingOf(aim.dx, aim.dz);
  k.flags |= KICK_BUILT;
  k.requestedKind = -1;
  Kick_setAim(p, launchKind, absolute, target ? *target : Point3{aim.dx, 0, aim.dz}, a, b, spin);
  // From the player's own half this request drops to style 1, which uses the firm table and sends
  // no attempt-on-goal event.
  if (type == 3 && style == 2 && inOwnHalf(p))
    style = 1;
  int32_t angle = k.vector.heading;
  int cls = 0;
  // With no clip to play the kick becomes pending at once, so Kick_fire can launch it without
  // Kick_playAnimation.
  if (style == kNoAnimation) {
    k.contactTicks = -1;
    k.rootDistance = 0;
    k.flags &= ~KICK_EARLY_CONTACT;
    k.flags |= KICK_PENDING;
    k.animId = int16_t(kNoAnimation);
  } else {
    int32_t from = p->loco.heading;
    if (style == 6) {
      const BallRecord &ball = *Ball_record();
      from = headingOf(ball.position.x - p->loco.posX, ball.position.z - p->loco.posZ);
    }
    const int32_t rel = fold(k.vector.heading - from);
    // An aim straight ahead, rel 0, counts as mirrored.
    if (rel <= 0)
      k.flags |= KICK_MIRRORED;
    else
      k.flags &= ~KICK_MIRRORED;
    const int32_t r = std::abs(rel);
    // Heading 100 and aim 900 differ by 800, which folds to -224: mirrored, class 2. The classes
    // cover 0-84, 85-198, 199-383 and 384-512.
    cls = r <= 84 ? 0 : r <= 198 ? 1 : r >= 384 ? 3 : 2;
    const int row = p->anim.mode >= 2 && p->anim.mode <= 4 ? 1 : 0;
    // The mirror flag and vector must be final here. The call may overwrite type, cls and angle,
    // which is why they are stored only afterwards.
    const KickClip &clip = clipFor(chooseAnimation(&k, p, style, variant, &type, &cls, row, &angle));
    const int32_t id = clip.resolved;
    k.animId = int16_t(id);
    const int32_t dist = clip.distance, dir = clip.direction, ticks = clip.contactTicks;
    k.contactTicks = int16_t(ticks);
    if (ticks >= 0 && ticks < Animate_windowEnd(id))
      k.flags |= KICK_EARLY_CONTACT;
    else
      k.flags &= ~KICK_EARLY_CONTACT;
    k.rootDistance = ticks < 0 ? 0 : dist;
    // The measured travel direction is relative to the clip, so the playing angle is added to turn
    // it into a pitch direction.
    k.rootDirection = ticks < 0 ? 0 : fold(dir + angle);
  }
  k.kind = type;
  k.kickAngle = int16_t(fold(angle));
  k.directionClass = uint8_t(cls);
  // A relative target is an offset from the ball and takes its x and z from the aim; its height is
  // kept.
  if (!absolute) {
    k.target.x = aim.dx;
    k.target.z = aim.dz;
  }
  return 1;
}

int Kick_requestTowards(KickController *kick, const PlaneVector &aim, const Point3 *target, int32_t a, int32_t height,
                        int32_t spin, int32_t type, int32_t style, int32_t variant)
{
  PlayerObject *p = kick->player;
  if (!p)
    return 0;
  // The height travels in target.y, which launch kind 6 hands to Ball_kickAlong through the
  // default case of Kick_fire.
  Point3 t = target ? Point3{target->x, height, target->z} : Point3{aim.dx, height, aim.dz};
  return Kick_buildRequest(p, aim, 6, target ? 1 : 0, &t, a, 0, spin, type, style, variant);
}

int Kick_setAnimation(KickController *kick, int32_t id, int32_t contactTicks, int32_t rootDistance, int32_t angle)
{
  // A pending kick keeps its clip and timing; the caller gets 0 and nothing changes.
  if (kick->flags & KICK_PENDING)
    return 0;
  kick->animId = int16_t(id);
  kick->contactTicks = int16_t(contactTicks);
  kick->rootDistance = rootDistance;
  kick->kickAngle = int16_t(angle);
  return 1;
}

void Kick_playAnimation(KickController *kick)
{
  if ((kick->flags & KICK_PENDING) || !kick->player)
    return;
  // Setting the flag makes repeated calls do nothing until the kick fires or is cancelled, so the
  // clip is not restarted.
  kick->flags |= KICK_PENDING;
  kick->flags &= ~KICK_FIRED;
  Animate_play(&kick->player->anim, kick->animId, nullptr, kick->kickAngle);
}

void Kick_directionWindow(const KickController *kick, int32_t *low, int32_t *high)
{
  static const int32_t kOffsets[4][2] = {{-82, 82}, {85, 196}, {199, 381}, {381, -381}};
  if (kick->directionClass > 3) {
    // A fixed direction: any direction will do.
    *low = -511;
    *high = 512;
    return;
  }
  int32_t a = kOffsets[kick->directionClass][0], b = kOffsets[kick->directionClass][1];
  // Mirroring reflects the offsets, which swaps their order, so min and max sort them again. Kick
  // angle 100, class 2, mirrored: -99 and -281, giving low -281 and high -99.
  if (kick->flags & KICK_MIRRORED)
    a = -a, b = -b;
  a = fold(kick->kickAngle + a);
  b = fold(kick->kickAngle + b);
  *low = std::min(a, b);
  *high = std::max(a, b);
}

KickProfile Kick_chooseProfile(int32_t heading, int airborne, int32_t ballHeight, int outfield, uint32_t styleFlags,
                               int32_t dx, int32_t dz)
{
  // A zero offset has no direction and never counts as behind.
  const bool behind = (dx || dz) && Kick_isBehind(heading, headingOf(dx, dz));
  // Bit 0x40 wins over 0x10, and neither set gives 1.
  const int e = (styleFlags & 0x40) ? 2 : (styleFlags & 0x10) ? 0 : 1;
  constexpr KickProfile B{12, 3}, C{6, 4}, D{5, 5}, E{4, 6}, F{1, 1}, G{2, 0}, H{3, 2}, F2{1, 1}, G2{2, 0},
      H2{3, 1};
  if (airborne)
    return behind ? D : E;
  // Needs exactly 0x30; any further bit falls through to the tests below. Airborne has already
  // been handled and outranks it.
  if (styleFlags == 48)
    return behind ? F : B;
  if (outfield)
    return e == 0 ? F2 : e == 1 ? G2 : behind ? G2 : H2;
  if (ballHeight <= 56)
    return e == 0 ? F : e == 1 ? G : H;
  if (ballHeight <= 113)
    return C;
  return behind ? D : E;
}

int Kick_fire(KickController *kick)
{
  if (!(kick->flags & KICK_PENDING) || !kick->player)
    return 0;
  PlayerObject *p = kick->player;
  BallRecord &b = *Ball_record();
  // Another player owning the ball by contact time voids the kick; a loose ball or the kicker's
  // own does not.
  if (Match_playState()->phase == kPhaseKickBarred || (b.owner && b.owner != p)) {
    Kick_cancel(kick);
    return 0;
  }
  TeamRecord *team = p->team;
  if (kick->kind == 4 && team && team->humanCount == 0) {
    // The flags are lowered around the call so that it runs with no kick pending on this player,
    // then restored for the launch below.
    kick->flags &= ~(KICK_PENDING | KICK_BUILT);
    Ai_followUpPass(p);
    kick->flags |= KICK_PENDING | KICK_BUILT;
  }
  if (!(kick->animId == kNoAnimation && kick->contactTicks < 0)) {
    const int32_t plan = Fix_approxLength(b.position.x - p->loco.posX, b.position.z - p->loco.posZ);
    // Ball height is compared with the animated root's height, not the ground position alone.
    const int32_t height = std::abs(b.position.y - (p->loco.posY + p->anim.rootY));
    bool miss = plan > kContactReach || height > kContactReach;
    // Kind 4 also misses when the ball is moving away: at distance 20 after 18 it fails, though 20
    // is within reach. A last distance of 0 disables this test.
    if (kick->kind == 4 && plan > 16 && plan > p->loco.lastBallDistance && p->loco.lastBallDistance > 0)
      miss = true;
    if (miss) {
      stats.missed++;
      Kick_cancel(kick);
      return 0;
    }
  }
  if (kick->requestedKind >= 0)
    Ai_kickKindForced(p, kick->requestedKind, b.position.y);
  PlaneVector aim = kick->vector;
  Point3 target = kick->target;
  // An absolute target is re-aimed from where the ball is now, since it may have moved since the
  // request; a relative one is added to the ball's position.
  if (kick->aimMode == 1) {
    Fix_vectorExact(b.position, target, &aim);
  } else {
    target.x = b.position.x + kick->target.x;
    target.z = b.position.z + kick->target.z;
  }
  int32_t spin = kick->spin;
  if (spin == 0 && (kick->kind == 1 || kick->kind == 3)) {
    bool curl = true;
    if (kick->kind == 3) {
      const int32_t f = headingOf(-p->loco.posX, attackedGoalZ(p) - p->loco.posZ);
      int32_t g = (f - 512) & 1023;
      if (fold(f) > 0)
        g = 1024 - g;
      // No curl when the goal centre's heading is within 56 of a quarter turn to either side.
      // Heading 256 gives g 256, difference 0, so none; heading 0 gives g 512, difference 256, so
      // curl.
      curl = std::abs(256 - g) >= 57;
    }
    if (curl) {
      const PitchGeometry &geo = *Pitch_geometry();
      const int32_t edge = std::min(geo.halfWidth - std::abs(b.position.x), geo.halfLength - std::abs(b.position.z));
      // Draws 1500 to 9000 in steps of 500, capped at 25 per unit to the nearest boundary line. A
      // ball 100 from the line caps a draw of 4000 at 2500; on or past the line the spin is 0.
      spin = int32_t(Match_random() & 15) * 500 + 1500;
      spin = std::min(spin, std::max(edge, 0) * 25);
    }
  }
  // Only the mirror flag decides the sign; any sign given in the request is dropped.
  spin = std::abs(spin);
  if (kick->flags & KICK_MIRRORED)
    spin = -spin;
  const int type = kick->kind & 0xFF;
  // Read before the launch, which may itself change the owner.
  const bool owned = b.owner == p;
  switch (kick->launchKind) {
  case 0:
    Ball_kickPushAhead(p, aim);
    break;
  case 1:
    Ball_launchVelocity(p, target, spin, 0, type);
    break;
  case 2:
    Ball_kickGroundPass(p, target, kick->launchA, type);
    break;
  case 3:
    Ball_kickToPoint(p, target, kick->launchA, spin, type);
    break;
  case 4:
    Ball_kickLob(p, target, spin, kick->launchB, kick->launchA, type);
    break;
  case 5:
    Ball_kickAtSpeed(p, target, kick->launchA, spin, type);
    break;
  default:
    Ball_kickAlong(p, aim, kick->launchA, target.y, spin, type);
    break;
  }
  // A kicker who did not own the ball takes ownership and releases it at once.
  if (!owned) {
    Ball_setOwner(p, 0);
    Ball_releaseOwner(p);
  }
  if (kick->receiver && team) {
    team->designatedReceiver = kick->receiver;
    team->chaser = kick->receiver;
  }
  // The human controller follows a pass, but only to a receiver.
  if (p->control && team && kick->receiver && !team->designatedReceiver->control && !team->committedPlayer) {
    if (team->humanCount < 2)
      Team_switchControl(p, kick->receiver);
    else
      Team_grabHumanControl(kick->receiver, p, 0);
  }
  struct {
    PlayerObject *kicker;
    int32_t type;
  } payload{p, type};
  Event_broadcast(EV_BALL_KICKED, &payload, sizeof payload);
  Ai_holdOffOnBallPlan(p);
  Kick_cancel(kick);
  // Must follow Kick_cancel, which ends the pending state so that a second call returns 0 rather
  // than launching again.
  kick->flags |= KICK_FIRED;
  stats.fired++;
  return 1;
}
