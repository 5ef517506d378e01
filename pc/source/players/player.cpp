// The player object and its per-step update; see the header.
#include "pc/source/players/player.h"

#include <cstdlib>

#include "mosk/cmn/math.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/players/action.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/control.h"
#include "pc/source/players/stamina.h"
#include "pc/source/players/teamai.h"

namespace {

// A player standing upright facing +z, in whole units from his feet, with
// the proportions of the animation rig (bones 4-6 and 10-12 on the +x side):
// pelvis (0), spine (1), neck (2), head (3), arms (4-6, 7-9), legs (10-12,
// 13-15).
const int16_t kStandingPose[16][3] = {
    {0, 59, 0},   {0, 73, 0},   {0, 99, 0},  {0, 107, 0}, {11, 95, 0},  {11, 77, 0},
    {11, 61, 0},  {-11, 95, 0}, {-11, 77, 0}, {-11, 61, 0}, {6, 56, 0},   {6, 29, 0},
    {6, 3, 0},    {-6, 56, 0},  {-6, 29, 0}, {-6, 3, 0},
};

// While this is null the skeleton comes from the animation. Once set, the function replaces both
// the animated and the standing pose for every player passed to Player_buildBones.
PlayerBonesFn g_bonesSource;

// Multiplying whole-unit offsets by the 16.16 sine and cosine gives 16.16 directly, so no shift
// follows. With sine 1 and cosine 0, the hand at x = 11 lands 11 units towards -z. Heights are
// measured from the ground and take nothing from the player's record.
void standingBones(const PlayerObject *player, Point3 bones[16])
{
  int32_t s, c;
  MATH_sincos(player->loco.heading, &s, &c);
  for (int i = 0; i < 16; i++) {
    int32_t x = kStandingPose[i][0], z = kStandingPose[i][2];
    // Body x turns with the heading to (cos h, -sin h).
    bones[i].x = player->loco.fixX + x * c + z * s;
    bones[i].y = int32_t(kStandingPose[i][1]) << 16;
    bones[i].z = player->loco.fixZ - x * s + z * c;
  }
}

} // namespace

namespace {

constexpr int kPhaseOpenPlay = 9;
// Detours are allowed in every play phase but 5.
constexpr uint8_t kDetourByPhase[14] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int32_t kDefaultRunSpeed = 0x48000;  // 4.5

// Static storage starts zeroed, so reciprocalsBuilt is false until the table is first filled.
struct PlayerModule {
  int32_t reciprocals[180];
  bool reciprocalsBuilt;
};
PlayerModule pm;

MatchPlayState &play() { return *Match_playState(); }
int32_t stepTicks() { return Match_clock()->stepTicks; }
bool openPlay() { return play().phase == kPhaseOpenPlay; }
bool fatigueOn() { return Match_settings()->staminaOn != 0; }
bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }
bool ownsBall(const PlayerObject *p) { return Ball_record()->owner == p; }

// The animation flags are the upper half of moveFlags: 0x4000000 becomes 0x400. Raising bits
// through this function keeps the two in step; code that changes moveFlags directly has to repeat
// the shift.
void setMoveFlags(PlayerObject *p, uint32_t bits)
{
  p->loco.moveFlags |= bits;
  p->anim.animFlags = int32_t(p->loco.moveFlags) >> 16;
}

// A point is in the attacking third of the team defending end e when
// (z + thirdLineZ[e] >= 0) differs from e.
bool inAttackingThird(const PlayerObject *p, int32_t z)
{
  const int e = p->team ? p->team->end & 1 : 0;
  return (z + Pitch_geometry()->thirdLineZ[e] >= 0) != (e != 0);
}

// "Ahead" means greater z for end 0 and smaller z for end 1. A player without a team is treated as
// end 0. At equal z the answer is true for end 0 and false for end 1.
bool aheadOf(const PlayerObject *p, const PlayerObject *g)
{
  const int e = p->team ? p->team->end & 1 : 0;
  return (p->loco.posZ - g->loco.posZ >= 0) != (e != 0);
}

// Bit 0 is the shown mark, bits 1 to 15 the number, and the symbol starts at bit 16. word(true, 3,
// 76) gives 0x4C0007. The 15-bit mask stops a large or negative number from running into the
// symbol.
uint32_t word(bool shown, int32_t number, uint32_t symbol)
{
  return (shown ? 1u : 0u) | (uint32_t(number & 0x7FFF) << 1) | (symbol << 16);
}

// The facing of a ball owner: who he looks at, and whether he keeps facing
// the ball.
void ownerFacing(PlayerObject *p)
{
  // Two results are worked out separately: `look` sets the animation's turn target, while `keep`
  // decides whether the body's facing stays on the ball even when he is moving.
  LocoRecord &l = p->loco;
  bool keep = true;
  TeamRecord *other = p->team ? p->team->otherTeam : nullptr;
  PlayerObject *P = other ? other->ballSidePlayer : nullptr;
  PlayerObject *K = other ? other->goalkeeper : nullptr;
  PlayerObject *G = play().passTarget;
  PlayerObject *look = P;
  if (!G) {
    // Without a pass target he watches the opponents' ball-side player. He switches to their
    // goalkeeper when deep in the attacking third beyond the penalty area's front line, or when
    // the ball-side player is more than 288 units away.
    if (K && ((std::abs(l.posZ) > Pitch_geometry()->penaltyAreaFrontZ && inAttackingThird(p, l.posZ)) ||
              (P && PlayerPair_distance(p, P) > 288))) {
      look = K;
      keep = false;
    }
  } else {
    // A missing opponent counts as infinitely far, which selects the last branch below, the one
    // that can do without P.
    const int32_t d = P ? PlayerPair_distance(p, P) : 0x7FFFFFFF;
    const bool advanced = inAttackingThird(p, l.posZ) && aheadOf(p, G);
    if (d < 144) {
      look = P;
      if (d < 96)
        keep = false;
    } else if (d < 336) {
      // Between 144 and 335 units the opponent holds his look if he is within 171 angle units of
      // the direction of travel, or if the owner is already past his pass target in the attacking
      // third.
      const int32_t a = std::abs(Loco_fold(PlayerPair_angle(p, P) - l.direction));
      look = advanced || a < 171 ? P : G;
    } else {
      look = advanced ? (K ? K : P) : G;
    }
  }
  // Two players on the same spot have no angle between them, so zero distance falls back to the
  // heading, as does having nobody to look at.
  const int32_t face = look && PlayerPair_distance(p, look) != 0 ? PlayerPair_angle(p, look) : l.heading;
  p->anim.turnTarget = int16_t(face);
  if (l.velocity.length == 0 || keep)
    l.facing = l.toBall.heading;
  if (keep) {
    // When stepFlags already carries the bit it is renewed unless four random bits are all zero,
    // about 15 times in 16. Otherwise it can start only after more than 120 possession ticks, at
    // about one step in four.
    if (l.stepFlags & 0x4000000) {
      if (Match_random() & 15)
        setMoveFlags(p, 0x4000000);
    } else if (play().possessionTicks > 120 && (Match_random() & 3) == 0) {
      setMoveFlags(p, 0x4000000);
    }
  }
}

// Both slots share one hookContext, so setting either replaces the context of the other. The
// function in the other slot stays stored, but the state bits now select this one. The slot must
// be 1 or 2 to fit those two bits.
void setHook(PlayerObject *p, uint32_t slot, PlayerHookFn fn, void *context)
{
  (slot == 1 ? p->hookSlot1 : p->hookSlot2) = fn;
  p->hookContext = context;
  p->flags = (p->flags & ~PF_HOOK_STATE) | (slot << 4);
}

} // namespace

void Player_buildBones(const PlayerObject *player, Point3 bones[16])
{
  if (g_bonesSource)
    return g_bonesSource(player, bones);
  if (!player->anim.motion)
    return standingBones(player, bones);
  // Only the translation of each of the first 16 matrices is used; the rotations are dropped.
  BoneMatrix m[SKELETON_BONES];
  Pose pose;
  Motion_buildSkeleton(player->anim.motion, m, &pose);
  for (int i = 0; i < 16; i++)
    bones[i] = Point3{m[i].t[0], m[i].t[1], m[i].t[2]};
}

void Player_setBonesSource(PlayerBonesFn fn) { g_bonesSource = fn; }

int32_t Player_fixMul(int32_t a, int32_t b) { return Fix_mul(a, b); }

int32_t Player_currentAnimLength(const PlayerObject *player) { return Animate_currentLength(&player->anim); }
int32_t Player_currentAnimId(const PlayerObject *player)
{
  return player->anim.record ? player->anim.record->id : 0;
}

void Player_initReciprocals()
{
  // Zero has no reciprocal, so its entry is a plain 0 and the division loop starts at 1.
  pm.reciprocals[0] = 0;
  for (int i = 1; i < 180; i++)
    pm.reciprocals[i] = MATH_div(1, i);
  pm.reciprocalsBuilt = true;
}

int32_t Player_reciprocal(int32_t i)
{
  // The table is filled on first use, so callers need no set-up call. An index outside 0 to 179
  // yields 0 instead of reading past the table; index 4 yields 16384, a quarter in 16.16.
  if (!pm.reciprocalsBuilt)
    Player_initReciprocals();
  return i < 0 || i >= 180 ? 0 : pm.reciprocals[i];
}

void Player_initModule() {}
int Player_preStep() { return 0; }

Point3 Player_position(const PlayerObject *player) { return Point3{player->loco.posX, 0, player->loco.posZ}; }

// The result refers to live data, either the point behind loco.goal or loco.target itself. Copy it
// if it must survive a later change of target.
const Point3 &Player_runTarget(const PlayerObject *player)
{
  return player->loco.goal ? *player->loco.goal : player->loco.target;
}

// The engaged flag is refreshed before the motion because Player_runTo reads it. The action
// handler runs after the player has moved, so it sees this step's position.
void Player_update(PlayerObject *player)
{
  // Kick_contactCallback finds its player here and not through its argument, so this must be set
  // before anything that can trigger a contact.
  play().updatingPlayer = player;
  Player_updateEngagedFlag(player);
  player->flags &= ~PF_TARGET_KEPT;
  const int phase = play().phase;
  // The range test comes before the lookup because the table has just 14 entries. Match flag 0x20
  // switches detours off whatever the phase, and so does the early part of a slide or a charge.
  int detour = !(play().matchFlags & 0x20) && phase >= 0 && phase < 14 && kDetourByPhase[phase];
  if (Tackle_isSlideEarly(player) || Tackle_isCharge(player))
    detour = 0;
  Player_stepMotion(player, &player->loco, (player->flags & PF_AUTO_FACE) != 0,
                    (player->flags & PF_AUTO_SPEED) != 0, detour);
  LocoRecord &l = player->loco;
  // Cleared after the motion has used them, so that bits raised by the action handler and the
  // lines below outlast this call. Clearing later would wipe out the handler's bits.
  l.moveFlags = 0;
  player->anim.animFlags = 0;
  // A hook in slot 2 stands in for the action handler, which is skipped while that state lasts. A
  // hook waiting in slot 1 leaves the handler running.
  if (player->actionHandler && !(play().matchFlags & (1u << 20)) && (player->flags & PF_HOOK_STATE) != (2u << 4))
    player->actionHandler(player);
  if (!openPlay())
    Player_keepRestartDistance(player);
  const BallRecord &b = *Ball_record();
  uint32_t e = ownsBall(player) && (b.flags & BF_HELD) ? 0x4010008u : 0u;
  if (openPlay()) {
    // The two distances keep the flag from flickering: it comes on below 1440 and, once stepFlags
    // shows it, holds until 1920. At 1600 units it is therefore kept but not started.
    if (player->action == 778)
      e |= 0x10000000;
    else if (l.toBall.length < 1440 || (l.toBall.length < 1920 && (l.stepFlags & 0x1000000)))
      e |= 0x1000000;
  } else if (l.moveFlags & 1) {
    // moveFlags was zeroed after the motion, so bit 0 has been raised since then, while the action
    // handler or the restart-distance step ran.
    e |= 0x4000000;
  }
  if (injured(player))
    e |= 0x80000;
  setMoveFlags(player, e);
  Animate_attachBall(&player->anim);
  player->indicatorCount = Player_updateIndicator(player, player->indicator);
}

// The boost is settled before the speed cap, and both before Loco_update, which then moves the
// player with the cap and facing chosen here. The detour is put in place first and taken out last.
void Player_stepMotion(PlayerObject *player, LocoRecord *l, int autoFace, int autoSpeed, int detourAllowed)
{
  const int32_t ticks = stepTicks();
  const BallRecord &b = *Ball_record();
  // 1. A detour bends this step's movement only.
  bool detoured = false, restoreAsTarget = false;
  // A copy is needed because l->goal is a pointer, and setting the detour may change what it
  // points to.
  Point3 before{};
  if (detourAllowed && l->goal) {
    before = *l->goal;
    Point3 d = before;
    if (Player_detourPlayers(player, &d)) {
      detoured = true;
      // Read before the run calls below, which may change the flag, so it records whether the
      // original goal was a plain target or a via point.
      restoreAsTarget = !(l->locoFlags & LF_VIA);
      // A shift of 160 units or less simply moves the target; a larger one, or a goal that is
      // already a via point, is set as a via point. A shift of 100 retargets him, while 200 sends
      // him round.
      if (Fix_approxLength(d.x - before.x, d.z - before.z) > 160 || (l->locoFlags & LF_VIA))
        Player_runVia(player, d);
      else
        Player_runTo(player, d);
    }
  }
  // 2. Boost.
  bool boosting = false;
  if (Player_updateBoost(player)) {
    setMoveFlags(player, MV_SPRINT);
    boosting = true;
  } else if (ownsBall(player) && l->velocity.length > l->runSpeed && l->toBall.length > 96) {
    // An owner moving above his run speed with the ball more than 96 units ahead is treated as
    // sprinting, and his boost is renewed for 15 ticks without a call to Player_boost.
    setMoveFlags(player, MV_SPRINT);
    player->boostTicks = 15;
    boosting = true;
  }
  // 3. Speed cap.
  if (autoSpeed) {
    // With no boost and no human control the cap is left as it stands, for instance as
    // Player_chooseRunSpeed set it.
    if (boosting)
      l->speedCap = player->boostSpeed;
    else if (player->control)
      Control_stickSpeed(player);
  }
  // 4. A high ball.
  const int32_t height = b.position.y;
  if (height > 114) {
    setMoveFlags(player, 0x2000000);
    // The higher the ball, the lower the lean value, eased by distance at one unit per 256. A ball
    // at height 150 and 512 units away gives 2 - 150 + 114 = -34.
    player->anim.leanTarget = int16_t((l->toBall.length >> 8) - height + 114);
  }
  // 5. Facing.
  if (!autoFace) {
    player->anim.turnTarget = int16_t(l->heading);
  } else {
    if (l->stepFlags & 2)
      setMoveFlags(player, 1);
    if (boosting && l->toBall.length > 384)
      setMoveFlags(player, 0x4000001);
    if (ownsBall(player)) {
      ownerFacing(player);
    } else {
      // In open play he faces the focus point if there is one, otherwise the restart point.
      // Standing exactly on that point gives no direction, so his heading is used.
      const Point3 look = openPlay() && play().focusPoint ? *play().focusPoint : b.restartPoint;
      const int32_t dx = look.x - l->posX, dz = look.z - l->posZ;
      const int32_t face = dx || dz ? Loco_fold(MATH_atan2(dx, dz)) : l->heading;
      l->facing = face;
      player->anim.turnTarget = int16_t(face);
    }
  }
  // 6. The body movement of a special kick.
  if (player->trickTicks != 0) {
    if (openPlay() && ownsBall(player)) {
      setMoveFlags(player, 0x42000000);
      // The facing step above may have raised this bit, so the trick has to come after it. The bit
      // is cleared directly, which is why animFlags is derived again on the next line.
      l->moveFlags &= ~0x4000000u;
      player->anim.animFlags = int32_t(l->moveFlags) >> 16;
      player->anim.leanTarget = 128;
      // The rate is trickTicks / 16 in 16.16, held between 2.0 and 4.0. With 48 ticks left it is
      // 3.0; below 32 it stays at 2.0 and above 64 at 4.0.
      const int32_t rate = player->trickTicks << 12;
      player->anim.swayRate = rate < 0x20000 ? 0x20000 : rate > 0x40000 ? 0x40000 : rate;
      player->trickTicks = ticks >= player->trickTicks ? 0 : player->trickTicks - ticks;
    } else {
      // Losing the ball or leaving open play ends the trick at once; the remaining ticks are not
      // saved.
      player->trickTicks = 0;
    }
  }
  // 7.
  Loco_update(l, ticks);
  // 8.
  if (detoured) {
    // The original goal returns in the form it had, so the next step judges its detour from the
    // real destination and bends do not add up.
    if (restoreAsTarget)
      Player_runTo(player, before);
    else
      Player_runVia(player, before);
  }
}

void Player_chooseRunSpeed(PlayerObject *player)
{
  int32_t cap = kDefaultRunSpeed;
  // An active boost outranks everything below, including the goalkeeper's fixed cap. Outside open
  // play the cap is 7.0 in phase 0 and 6.75 in other phases, whatever the action.
  if (player->boostTicks != 0 && !player->boostExhausted) {
    cap = player->boostSpeed;
  } else if (!openPlay()) {
    cap = play().phase == 0 ? 0x70000 : 0x6C000;
  } else {
    const PlayerObject *owner = Ball_record()->owner;
    switch (player->action) {
    case 4:
      // Action 4 drops to 4.5 while a goalkeeper in action 513 owns the ball, whichever team he
      // plays for. Otherwise it is 6.5 for a team with flag 2 and 7.0 without.
      if (owner && owner->formationSlot == 0 && owner->action == 513)
        cap = kDefaultRunSpeed;
      else
        cap = player->team && (player->team->teamFlags & 2) ? 0x68000 : 0x70000;
      break;
    case 775:
    case 777:
      cap = inAttackingThird(player, player->loco.posZ) ? player->loco.runSpeed : 0x6C000;
      break;
    default:
      cap = kDefaultRunSpeed;
    }
    // Placed after the switch so that in open play a goalkeeper gets 7.0 whatever his action.
    if (player->formationSlot == 0)
      cap = 0x70000;
  }
  player->loco.speedCap = cap;
}

// The stick changes the cap only when PF_STICK_SPEED is set, and the flag is used up by doing so.
// Without it, or without a polar reading, the player gets his full run speed.
int32_t Control_stickSpeed(PlayerObject *player)
{
  if (!player->control)
    return player->loco.speedCap;
  LocoRecord &l = player->loco;
  int32_t magnitude = 0, angle = 0;
  int32_t cap = l.runSpeed;
  if (Control_stickPolar(player->control, &magnitude, &angle) && (player->flags & PF_STICK_SPEED)) {
    player->flags &= ~PF_STICK_SPEED;
    // The 16.16 magnitude falls into bands: below 0.4 gives 1.6, below 0.65 gives 4.5, and above
    // that it scales the run speed. At a run speed of 6.0, a magnitude of 0.8 gives 4.8.
    if (magnitude == 0)
      cap = 0;
    else if (magnitude < 0x6666)
      cap = 0x19999;
    else if (magnitude < 0xA666)
      cap = kDefaultRunSpeed;
    else
      cap = Fix_mul(magnitude, l.runSpeed);
    // This floor of 6.75 comes last, so in action 774 even a centred stick keeps him running while
    // the ball is more than 66 units away.
    if (player->action == 774 && l.toBall.length > 66 && cap < 0x6C000)
      cap = 0x6C000;
  }
  l.speedCap = cap;
  return cap;
}

void Player_boost(PlayerObject *player, int32_t speed)
{
  if (injured(player) || player->trickTicks != 0)
    return;
  if (!player->control) {
    // Computer players boost only if their team has a human or its boost setting is on, and only
    // up to a meter of 180. Player_updateBoost allows 240, so they start no new boost in the last
    // quarter.
    const TeamRecord *t = player->team;
    if (!t || !(t->humanCount > 0 || Team_boostSetting(t->index)))
      return;
    if (player->boostMeter > 180)
      return;
  }
  setMoveFlags(player, 1);
  player->boostSpeed = speed;
  // The time is reset, not added to, so repeated calls hold a boost going and it runs out 15 ticks
  // after the last one.
  player->boostTicks = 15;
}

// Returns 1 while the boost takes effect in this step, including the step in which the last ticks
// run out. It counts time down, so it must run once per step.
int Player_updateBoost(PlayerObject *player)
{
  if (player->boostMeter == 0 && player->boostTicks == 0)
    return 0;
  const int32_t ticks = stepTicks();
  if (fatigueOn()) {
    if (player->boostTicks > 0) {
      player->boostTicks = player->boostTicks > ticks ? player->boostTicks - ticks : 0;
      // Effort grows even when exhaustion refuses the boost below, because it counts ticks of
      // requested boost.
      player->boostEffort += ticks;
      if (!player->boostExhausted && player->boostMeter < 240) {
        player->boostMeter += ticks;
        return 1;
      }
      // Exhaustion latches: it is lifted only when the meter is back at 0, not when it merely
      // falls below 240. While boost ticks remain, the meter does not recover.
      player->boostExhausted = 1;
      return 0;
    }
    // Recovery is twice as fast as use: a meter of 240 needs 120 ticks without boosting to empty
    // and lift the exhaustion.
    player->boostMeter -= 2 * ticks;
    if (player->boostMeter <= 0) {
      player->boostMeter = 0;
      player->boostExhausted = 0;
    }
    return 0;
  }
  // With fatigue off the meter is held at 0, so nothing but boostTicks limits a boost.
  player->boostMeter = 0;
  player->boostExhausted = 0;
  if (player->boostTicks > 0) {
    player->boostTicks = player->boostTicks > ticks ? player->boostTicks - ticks : 0;
    return 1;
  }
  return 0;
}

bool Player_updateStamina(PlayerObject *player)
{
  bool changed = false;
  if (fatigueOn() && player->playerData) {
    const int32_t s = Player_computeStamina(player);
    if (s != player->playerData->stamina) {
      player->playerData->stamina = uint16_t(s);
      // Attribute bytes 1, 5 and 6 come from skills 28, 21 and 22.
      static const int kIndex[3] = {1, 5, 6}, kSource[3] = {28, 21, 22};
      // The attribute bytes are rewritten in place, always starting from the squad member's own
      // skill, so penalties do not pile up over repeated calls. A skill of 9 is capped at 6 and a
      // penalty of 2 leaves 4; a skill of 1 stops at 0.
      uint8_t *attr = const_cast<uint8_t *>(player->attributes);
      const uint8_t *member = reinterpret_cast<const uint8_t *>(player->squadMember);
      for (int i = 0; i < 3; i++) {
        const int32_t penalty = Attr_fatiguePenalty(kIndex[i], player);
        if (penalty && attr && member) {
          const int32_t src = member[kSource[i]] < 6 ? member[kSource[i]] : 6;
          attr[kIndex[i]] = uint8_t(src - penalty > 0 ? src - penalty : 0);
        }
      }
      changed = true;
    }
  }
  // Cleared whether or not the stamina changed, so the next call counts only the boost ticks since
  // this one.
  player->boostEffort = 0;
  return changed;
}

// Input in the same direction adds to the value, opposite input replaces it at once, and no input
// moves it towards zero by `step` without crossing. With no input and a step of 64, 192 becomes
// 128; an input of -10 would make it -10.
int32_t Control_ease(int32_t input, int32_t value, int32_t step)
{
  if (value == 0)
    return input;
  if (value > 0) {
    if (input > 0)
      return value + input;
    if (input < 0)
      return input;
    return value - step > 0 ? value - step : 0;
  }
  if (input < 0)
    return value + input;
  if (input > 0)
    return input;
  return value + step < 0 ? value + step : 0;
}

void Control_stickTarget(PlayerObject *player, Point3 *out)
{
  const HumanControl *c = player->control;
  int32_t magnitude = 0, angle = 0;
  if (c && Control_stickPolar(c, &magnitude, &angle)) {
    // A centred stick stops the target at once, while the last branch, with no reading at all,
    // lets it fade. Any other magnitude counts as a full push, since only the angle is used.
    if (magnitude == 0) {
      player->stickX = player->stickZ = 0;
    } else {
      player->stickX = Fix_mul(192, MATH_sin(angle));
      player->stickZ = Fix_mul(192, MATH_cos(angle));
    }
  } else if (c && (c->stepX || c->stepZ)) {
    // Each axis is reduced to its sign, so a diagonal sets both to 192 and reaches further than a
    // straight push.
    player->stickX = 192 * ((c->stepX > 0) - (c->stepX < 0));
    player->stickZ = 192 * ((c->stepZ > 0) - (c->stepZ < 0));
  } else {
    // From 192 the push is gone after six ticks, at 32 per tick.
    player->stickX = Control_ease(0, player->stickX, stepTicks() * 32);
    player->stickZ = Control_ease(0, player->stickZ, stepTicks() * 32);
  }
  *out = Point3{player->loco.posX + 2 * player->stickX, 0, player->loco.posZ + 2 * player->stickZ};
  // The target lies at twice the push, 384 units ahead on a full one, and could otherwise fall
  // outside the pitch near its edge.
  Pitch_clampToPitch(out);
}

// Engaged is the default. It is dropped only for a computer player in action 4 who is at least 960
// units from the ball and 480 from it along z, and whom none of the role tests below keeps
// involved.
void Player_updateEngagedFlag(PlayerObject *player)
{
  player->flags |= PF_ENGAGED;
  const BallRecord &b = *Ball_record();
  const TeamRecord *t = player->team;
  if (player->action != 4 || player->loco.toBall.length < 960 || player->control ||
      std::abs(player->loco.posZ - b.position.z) < 480 || !t)
    return;
  if (player->supportRole == 6 &&
      (inAttackingThird(player, b.position.z) || TeamAi_assessAttack(t->otherTeam ? t->otherTeam->index : 1) ||
       (t->teamFlags & (1u << 10))))
    return;
  if (player->supportRole == 4 && (t->teamFlags & (1u << 9)))
    return;
  if (b.owner && b.owner->team == t && player->supportRole < 4)
    return;
  player->flags &= ~PF_ENGAGED;
}

void Player_runTo(PlayerObject *player, const Point3 &point)
{
  player->flags &= ~PF_CONTESTING;
  // A disengaged player with a hook in slot 2 ignores small corrections in open play. With the
  // ball 1600 units away the limit is 200: a new point 150 away is ignored if his present goal is
  // 100 away, but taken if it is 170 away.
  if (!(player->flags & PF_ENGAGED) && (player->flags & PF_HOOK_STATE) == (2u << 4)) {
    const int32_t e = Fix_approxLength(point.x - player->loco.posX, point.z - player->loco.posZ);
    if (e <= player->loco.toBall.length / 8 && e >= player->loco.toGoal.length && openPlay()) {
      player->flags |= PF_TARGET_KEPT;
      return;
    }
  }
  Loco_setTarget(&player->loco, point);
}

int Player_runVia(PlayerObject *player, const Point3 &point)
{
  player->flags &= ~PF_CONTESTING;
  return Loco_setViaPoint(&player->loco, point);
}

// An installed hook is never replaced here; the call returns 0. The other results are not slot
// numbers: 2 means slot 1, waiting until the action can be interrupted, and 1 means slot 2, in
// effect at once. `force` chooses slot 1 even when the action is interruptible.
int Player_installHook(PlayerObject *player, PlayerHookFn slot2, PlayerHookFn slot1, void *context, int force)
{
  if (player->flags & PF_HOOK_STATE)
    return 0;
  if (!(player->flags & PF_ACTION_INTERRUPTIBLE) || force) {
    setHook(player, 1, slot1, context);
    return 2;
  }
  setHook(player, 2, slot2, context);
  return 1;
}

int Player_removeHook(PlayerObject *player)
{
  if (!(player->flags & PF_HOOK_STATE))
    return 0;
  player->hookSlot1 = player->hookSlot2 = nullptr;
  player->hookContext = nullptr;
  player->flags &= ~PF_HOOK_STATE;
  return 1;
}

void Player_setHook1(PlayerObject *player, PlayerHookFn fn, void *context) { setHook(player, 1, fn, context); }

int Player_setHook2(PlayerObject *player, PlayerHookFn fn, void *context)
{
  // A refusal leaves any hook already installed untouched.
  if (!(player->flags & PF_ACTION_INTERRUPTIBLE))
    return 0;
  setHook(player, 2, fn, context);
  return 1;
}

// A result of 0 comes only from a hook that asks to continue in slot 2; in every other case,
// including no hook ready to run, it is 1. A hook in slot 1 is held back until the action is
// interruptible.
int Player_runHook(PlayerObject *player)
{
  const uint32_t state = (player->flags & PF_HOOK_STATE) >> 4;
  PlayerHookFn fn = nullptr;
  if (state == 1 && (player->flags & PF_ACTION_INTERRUPTIBLE))
    fn = player->hookSlot1;
  else if (state == 2)
    fn = player->hookSlot2;
  if (!fn)
    return 1;
  // Both start null, so a hook that answers 1 or 3 must fill in the next function, and the context
  // if it needs one. Any answer other than 1, 2 or 3 leaves the present hook installed as it was.
  void *next = nullptr, *context = nullptr;
  switch (fn(player, player->hookContext, player->action, &next, &context)) {
  case 1:
    setHook(player, 1, reinterpret_cast<PlayerHookFn>(next), context);
    return 1;
  case 2:
    Player_removeHook(player);
    return 1;
  case 3:
    setHook(player, 2, reinterpret_cast<PlayerHookFn>(next), context);
    return 0;
  default:
    return 1;
  }
}

uint32_t Player_indicatorCode(int32_t slot) { return FECONTRL_getControllerPad(slot); }

int32_t Player_updateIndicator(PlayerObject *player, uint32_t words[9])
{
  // Only the shown bit and the symbol are reset; the old number survives so that keepNumber can
  // show it again.
  for (int i = 0; i < 9; i++)
    words[i] = (words[i] & 0xFFFEu) | (76u << 16);
  const TeamRecord *t = player->team;
  const TeamRecord *o = t ? t->otherTeam : nullptr;
  // The words have already been hidden by this point, so returning here leaves no old mark lit.
  if (CutScene_state() == 8 || !t || (t->humanCount == 0 && (!o || o->humanCount == 0)))
    return 0;
  int shown = 0;
  auto show = [&](int i, int32_t number, uint32_t symbol) {
    words[i] = word(true, number, symbol);
    shown++;
  };
  auto keepNumber = [&](int i) { return int32_t((words[i] >> 1) & 0x7FFF); };
  const BallRecord &b = *Ball_record();
  const PlayerObject *owner = b.owner;
  const bool owns = owner == player;
  if (injured(player))
    show(8, 0, 76);
  bool shown2 = false, shown5 = false;
  // The target of a human's pass is marked with the passer's pad, not his own. shown2 then keeps
  // the later code from overwriting word 6 or adding the manoeuvre mark.
  if (play().passTarget == player && owner && owner->control) {
    const uint32_t pad = Player_indicatorCode(owner->control->slot);
    show(2, keepNumber(2), pad);
    show(6, 3, pad);
    shown2 = true;
  } else if (player->setPieceSlot >= 0 && !openPlay()) {
    show(5, player->setPieceSlot, 76);
    shown5 = true;
  }
  if (!player->control) {
    if ((player->flags & PF_MANOEUVRE) && !shown2 && !shown5)
      show(3, 0, uint32_t(t->manoeuvre));
    return shown;
  }
  const uint32_t pad = Player_indicatorCode(player->control->slot);
  show(owns ? 0 : 1, 0, pad);
  if (!shown2)
    show(6, keepNumber(6), uint32_t(player->control->slot));
  if (owns) {
    const PlayerObject *g = play().passTarget;
    if (g && g->loco.posX != player->loco.posX && g->loco.posZ != player->loco.posZ) {
      // The mask turns a negative angle into a 15-bit number that fits the word: -100 becomes
      // 32668.
      const int32_t h = MATH_atan2(g->loco.posX - player->loco.posX, g->loco.posZ - player->loco.posZ) & 0x7FFF;
      show(4, h, 71);
    }
    // The number shown is a tenth of the stamina, rounded down: 73 shows as 7.
    if (!injured(player) && player->playerData)
      show(7, player->playerData->stamina / 10, pad);
  }
  return shown;
}

// `out` must have room for nine words; hidden ones are copied too, and the count returned covers
// the shown ones alone.
int32_t Player_getIndicator(const PlayerObject *player, uint32_t *out)
{
  for (int i = 0; i < 9; i++)
    out[i] = player->indicator[i];
  return player->indicatorCount;
}

int Player_isReceiverFallingBehind(const PlayerObject *player)
{
  return play().lastKickReceiver == player && player->loco.toBall.length > player->loco.lastBallDistance;
}

void Player_clearLocoCallback(PlayerObject *player, int) { player->loco.positionHook = nullptr; }

// A null point means his formation place for the given phase. The new action is set near the end,
// once the flags, timers and script fields have been cleared.
void Player_resetAt(PlayerObject *player, const Point3 *point, int phase)
{
  if (!player)
    return;
  Point3 at;
  if (point)
    at = *point;
  else
    Formation_zoneTarget(phase, player, &at, -1);
  at.y = 0;
  LocoRecord &l = player->loco;
  // A null goal marks a motion record that has not been set up, which must be initialised before
  // he can be placed.
  if (!l.goal)
    Loco_init(&l, &player->anim, at);
  const Point3 ball = Ball_record()->position;
  Loco_placeStanding(&l, &at, &ball);
  l.facing = l.heading;
  player->actionTimer = 0;
  player->flags &= ~PF_REPOSITIONING;
  player->flags |= PF_AUTO_FACE | PF_AUTO_SPEED;
  player->reactionDelay = 0;
  player->flags |= PF_ENGAGED;
  player->flags &= ~(PF_IN_WALL | PF_RESERVED | PF_DOWN | PF_CLEARED_AT_RESET | PF_LINE_EXCLUDED_A | PF_LINE_EXCLUDED_B);
  player->boostTicks = player->boostEffort = player->boostMeter = player->boostExhausted = 0;
  player->trickTicks = 0;
  player->kickKind = -1;
  player->kickAngle = 0;
  player->kickPower = 0;
  player->storedAim = KICK_NO_AIM;
  player->flags &= ~PF_MANOEUVRE;
  player->jockeyStart = 0;
  player->markTimer = 0;
  player->script = nullptr;
  // Only the low 16 bits are cleared; the upper half of scriptPos is kept.
  player->scriptPos = int32_t(uint32_t(player->scriptPos) & 0xFFFF0000u);
  player->scriptFlags = 0x80000000u;
  player->setPieceSlot = -1;
  player->flags &= ~(PF_CONTEXT_MARK | PF_TARGET_KEPT);
  player->keeperFlightSerial = -1;
  player->freePlayMemoryA = 5689;
  Player_setAction(player, 0, 0, 0, 0, 0);
  Animate_resetToDefaultPose(&player->anim, 0);
  Kick_init(&player->kick, player);
}

void Player_initPhysique(PlayerObject *player)
{
  // The scales are about 0.9, 0.967, 1.033 and 1.1 in 16.16. Classes above 3 use the last, a
  // player without data the first, and a goalkeeper is exactly 1.0.
  static const int32_t kScale[4] = {58982, 63351, 67720, 72089};
  const int size = player->playerData ? player->playerData->sizeClass : 0;
  player->anim.scale = player->formationSlot == 0 ? 0x10000 : kScale[size < 3 ? size : 3];
  player->boostTicks = player->boostMeter = 0;
  Player_applyAbilities(player);
}

void Player_applyAbilities(PlayerObject *player)
{
  LocoRecord &l = player->loco;
  Loco_setAccel(&l, Attr_acceleration(player));
  l.sprintAccel = Attr_deceleration(player);
  // The reciprocal is stored beside its source, so any change to sprintAccel must renew it.
  l.sprintAccelRecip = MATH_recip(l.sprintAccel);
  l.runSpeed = Attr_runSpeed(player);
  l.sprintSpeed = Attr_sprintSpeed(player);
  l.speedCap = l.runSpeed;
  l.turnAbility = 10;
  Loco_setTurnRate(&l, Attr_turnRate(player));
  // Fatigue runs opposite to stamina: 100 gives level 0, 60 gives 6 and 0 gives 15. A player
  // without data counts as fully rested.
  const int32_t stamina = player->playerData ? player->playerData->stamina : 100;
  Animate_setFatigueLevel(&player->anim, (1500 - 15 * stamina) / 100);
}

void Player_chooseDefaultAction(PlayerObject *player)
{
  const int a = player->action;
  if (a == 398 || (a >= 1152 && a <= 1154))
    return;
  TeamRecord *t = player->team;
  if (!t)
    return;
  const BallRecord &b = *Ball_record();
  const PlayerObject *owner = b.owner;
  // Starting from the current action lets a branch keep it by doing nothing. Player_setAction is
  // called only on a real change, so a running action is not restarted.
  int next = a;
  if (play().phase == 0) {
    next = 4;
  } else if (owner) {
    if (owner == player) {
      t->ballSidePlayer = player;
    } else if (owner->team == t) {
      next = t->designatedReceiver == player ? 777 : 4;
    } else if (openPlay()) {
      // The order sets the priority: a ball held by the goalkeeper sends everyone to 4, then the
      // challenger gets 642, and only after that the ball-side player gets 640 and gives up his
      // mark.
      if (owner->formationSlot == 0 && (b.flags & BF_HELD))
        next = 4;
      else if (TeamAi_getChallenger(t->index) == player)
        next = 642;
      else if (t->ballSidePlayer == player) {
        next = 640;
        TeamAi_releaseMark(player);
      }
    }
  } else if (openPlay()) {
    const PlayerObject *receiver = play().lastKickReceiver;
    PlayerObject *chaser = t->chaser;
    // A provisional choice for a loose ball, which the tests below may override for the receiver,
    // the chaser or the designated receiver.
    if (player != play().chaseExcluded)
      next = 4;
    if (receiver && receiver->team == t) {
      if (player == receiver)
        next = 775;
      else if (player == chaser && (b.speed == 0 || chaser->control))
        next = 775;
    } else if (player == chaser && chaser->action != 771 && chaser->action != 768 &&
               chaser->previousAction != 771 && !(receiver && receiver == t->goalkeeper)) {
      next = 775;
    } else if (player == t->designatedReceiver) {
      next = 777;
    }
  } else if (!player->control) {
    next = 4;
  }
  if (next != a)
    Player_setAction(player, next, 0, 0, 0, 0);
}

// Ends the dribble first, whatever becomes of the kick. A kick without flag 4 goes no further, and
// one whose kind has a low byte of 15 or more is cancelled instead of fired.
void Kick_contactCallback(void *)
{
  PlayerObject *p = play().updatingPlayer;
  if (!p)
    return;
  BallRecord &b = *Ball_record();
  if (b.dribbler == p)
    b.dribbler = nullptr;
  if (!(p->kick.flags & 4u))
    return;
  if ((p->kick.kind & 0xFF) >= 15) {
    Kick_cancel(&p->kick);
    return;
  }
  TeamRecord *t = p->team;
  if (Kick_fire(&p->kick)) {
    if (t && t->calledPlayer == p)
      t->calledPlayer = nullptr;
    Player_markOffsideAtKick(p, p->kick.vector);
    if (p->previousAction == 386 || p->previousAction == 513)
      Ball_suppressContactsFor(30);
    // The receiver is stored before the reaction delays are set, because that call is given the
    // new value.
    play().lastKickReceiver = t ? t->designatedReceiver : nullptr;
    if (openPlay() && t && t->otherTeam)
      Team_setReactionDelays(t->otherTeam->index, 1, play().lastKickReceiver);
    return;
  }
  // The kick did not fire, so a receiver left from an earlier kick must not remain: neither this
  // player as last receiver nor his team's designated one.
  if (play().lastKickReceiver == p)
    play().lastKickReceiver = nullptr;
  if (t)
    t->designatedReceiver = nullptr;
}

int32_t Player_rootHeight(const PlayerObject *player)
{
  return player->anim.motion ? Motion_getRootHeight(player->anim.motion) >> 16 : 0;
}
