// The basic states of group 0: Idle, Wait, None, Position and Play. Off
// the ball a player is steered every update towards his stick point when a
// human controls him, else towards his shape target held onside.
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cstdlib>

namespace {

constexpr uint32_t kRestartDistance = 1u << 1;  // match flags: opponents keep the restart distance
constexpr uint32_t kStoppage = 1u << 5;         // match flags: a stoppage
constexpr uint32_t kAttackMode = 1u << 1;       // team flags
constexpr uint32_t kPushMode = 1u << 9;         // team flags
constexpr int kPhaseBooking = 10;
constexpr int kPhaseMarkingOff = 12;
// Action_wait moves the player on to Idle once actionTimer has reached this value.
constexpr int32_t kWaitTime = 60;
// Limit on actionTimer in Action_playRestartWait, so that a player who cannot reach a legal place
// does not stay in the walk without end.
constexpr int32_t kWalkGiveUp = 900;
constexpr int32_t kAnimInjured = 27, kAnimGetUp = 28;
constexpr uint32_t kBurst = 0x4000001;  // motion request bits 0 and 26

MatchPlayState &play() { return *Match_playState(); }
bool stoppage() { return (play().matchFlags & kStoppage) != 0; }

// The mask keeps the result at 0 or 1 for use as an index. A player without a team counts as team
// 0.
int teamIndex(const PlayerObject *p) { return p->team ? p->team->index & 1 : 0; }

// Works on a copy, so putting y on the ground leaves the zone's own point unchanged.
Point3 shapeTarget(const PlayerObject *p)
{
  Point3 t = *Zone_target(teamIndex(p), p->zoneIndex);
  t.y = 0;
  return t;
}

Point3 onside(const PlayerObject *p, const Point3 &point)
{
  Point3 out;
  Player_onsideTarget(p, point, &out);
  return out;
}

// A human-controlled player follows his stick outside penalties, the
// shoot-out and bookings.
bool humanSteer(PlayerObject *p)
{
  // In the three excluded phases nothing is written and the earlier run target stands. Callers
  // here ignore the result and test control themselves.
  const int phase = play().phase;
  if (!p->control || phase == PHASE_PENALTY || phase == PHASE_SHOOTOUT_KICK || phase == kPhaseBooking)
    return false;
  Point3 t;
  Control_stickTarget(p, &t);
  Player_runTo(p, t);
  p->flags |= PF_STICK_SPEED;
  return true;
}

// End 0 owns negative z and end 1 positive z. The halfway line, z = 0, belongs to both, and a
// player without a team has no own half.
bool ownHalf(const PlayerObject *p, int32_t z) { return p->team && (p->team->end == 0 ? z <= 0 : z >= 0); }

// The player the other team's AI has chosen to shoot, or none.
const PlayerObject *otherShooter(const PlayerObject *p)
{
  return p->team && p->team->otherTeam ? TeamAi_shooter(p->team->otherTeam->index) : nullptr;
}

void runToShapeTarget(PlayerObject *p, bool clamp)
{
  // The onside correction comes before the clamp, so where clamping is asked for, the pitch
  // boundary has the last word.
  Point3 t = onside(p, shapeTarget(p));
  if (clamp)
    Pitch_clampToPitch(&t);
  Player_runTo(p, t);
}

} // namespace

void Action_idle(PlayerObject *player)
{
  // Steering comes before the delay test, so a human's player follows the stick even while his
  // reaction delay runs. The delay stops computer players alone from going further.
  humanSteer(player);
  if (!player->control && player->reactionDelay != 0)
    return;
  if (play().phase == PHASE_OPEN_PLAY) {
    if (player->reactionDelay == 0)
      Player_setAction(player, ACTION_PLAY, 0, 0, 0, 0);
    return;
  }
  if (stoppage()) {
    Player_setAction(player, ACTION_PLAY, 1, 0, 0, 0);
    return;
  }
  if (!player->control)
    runToShapeTarget(player, true);
}

void Action_wait(PlayerObject *player)
{
  humanSteer(player);
  if (player->actionTimer >= kWaitTime)
    Player_setAction(player, ACTION_IDLE, 1, 0, 0, 0);
}

void Action_none(PlayerObject *) {}

void Action_position(PlayerObject *player)
{
  TeamRecord *team = player->team;
  const int phase = play().phase;
  const PlayerObject *keeper = team ? team->goalkeeper : nullptr;
  LocoRecord &l = player->loco;
  // Marking gives way to the shape position in the listed phases and while his own goalkeeper
  // holds the ball. A team without a goalkeeper counts as not holding it.
  if (player->markedOpponent && phase != kPhaseMarkingOff && phase != PHASE_KICK_OFF && phase != PHASE_GOAL_KICK &&
      (!keeper || keeper->action != ACTION_KEEPER_HOLD_BALL)) {
    Action_markOpponent(player);
    if (team && (team->teamFlags & kPushMode))
      Player_boost(player, l.sprintSpeed);
  } else {
    const Point3 target = player->linePoint ? *player->linePoint : shapeTarget(player);
    const Point3 here = Player_position(player);
    // Passing his own position through the onside rule shows whether he is onside now: if x and z
    // come back unchanged he is, and his target can be used after the same correction.
    const Point3 held = onside(player, here);
    if (held.x == here.x && held.z == here.z) {
      Player_runTo(player, onside(player, target));
    } else {
      // He is offside here. A target nearer his own goal than the onside point brings him back by
      // itself; otherwise he heads for the onside point first. For end 0 with held.z = 300, a
      // target at z = 200 is run to, while one at 500 is not.
      const bool ownGoalSide = team && (team->end == 0 ? target.z < held.z : target.z > held.z);
      if (ownGoalSide) {
        Player_runVia(player, target);
      } else {
        Point3 to = held;
        // On the way back he moves sideways too if the target is wide enough. With held.z = 600
        // the limit is 300, so a target x of 350 is taken and one of 250 leaves held.x.
        if (std::abs(target.x) > std::abs(held.z) / 2)
          to.x = target.x;
        Player_runTo(player, to);
      }
    }
    if (Fix_approxLength(l.target.x - l.posX, l.target.z - l.posZ) > 256)
      Player_boost(player, l.sprintSpeed);
  }

  // Stopping the shooter.
  if (const PlayerObject *shooter = otherShooter(player)) {
    l.speedCap = l.runSpeed;
    const PlayerObject *marked = player->markedOpponent;
    const bool markedBack = marked && ownHalf(player, marked->loco.posZ) && Pitch_inPenaltyArea(Player_position(marked));
    if (team && shooter == team->otherTeam->mostAdvancedPlayer && player->line == 1 && !markedBack) {
      Player_boost(player, l.sprintSpeed);
      const BallRecord &b = *Ball_record();
      const PitchGeometry &g = *Pitch_geometry();
      Point3 meet;
      // Plans with the mean of present and running speed, so a standing player is credited with
      // half his running speed.
      const int32_t speed = (l.velocity.length + l.runSpeed) / 2;
      // The meeting is sought from the ball's position but with the shooter's velocity, as if he
      // carried it along. A negative result means no meeting; the player then covers the midpoint
      // between ball and own goal, so a ball at (200, 400) and a goal line at z = 1000 give (100,
      // 700).
      if (Player_interceptPoint(Player_position(player), speed, b.position, shooter->loco.velocity.dx,
                                shooter->loco.velocity.dz, g.halfWidth, g.halfLength, &meet) >= 0) {
        Player_runVia(player, meet);
      } else {
        const Point3 goal{0, 0, g.goalLineZ[team->end & 1]};
        Player_runTo(player, Point3{(b.position.x + goal.x) / 2, 0, (b.position.z + goal.z) / 2});
      }
    }
  }

  // Final boost.
  if (!team)
    return;
  if (team->teamFlags & kPushMode) {
    if (player->line != 3 || team->deepestPlayer == player)
      Player_boost(player, l.sprintSpeed);
  } else {
    const int32_t toTarget = Fix_approxLength(l.target.x - l.posX, l.target.z - l.posZ);
    const Point3 &flight = Ball_record()->targetPoint;
    // Measures how far upfield of him the ball's target point lies, negative if behind him. For
    // end 0 at posZ = 100, a target at z = 500 gives 400 and allows the boost; one at 600 gives
    // 500 and does not.
    const int32_t nearerOwnGoal = team->end == 0 ? flight.z - l.posZ : l.posZ - flight.z;
    if (toTarget > 384 && nearerOwnGoal < 432)
      Player_boost(player, l.sprintSpeed);
  }
}

void Action_playRestartTarget(PlayerObject *player, Point3 *target)
{
  const int phase = play().phase;
  if (player->stickX == 0 && player->stickZ == 0) {
    if (phase == PHASE_KICK_OFF && stoppage())
      *target = onside(player, shapeTarget(player));
    else if ((phase == PHASE_FREE_KICK || phase == PHASE_GOAL_KICK) && play().passTarget != player)
      *target = onside(player, *target);
  }
  // Comes last so that it binds stick and shape targets alike: at kick-off each side stays at
  // least 32 units inside its own half. For end 1, a target z of -50 becomes 32.
  if (phase == PHASE_KICK_OFF && player->team) {
    if (player->team->end == 1 && target->z < 32)
      target->z = 32;
    else if (player->team->end == 0 && target->z > -32)
      target->z = -32;
  }
}

// Returns 1 when the player may carry on with his normal update. It returns 0 while he still walks
// to a legal place; the run has then been ordered and target overwritten, so the caller must not
// steer him again.
int Action_playRestartWait(PlayerObject *player, Point3 *target)
{
  player->flags |= PF_REPOSITIONING;
  const int phase = play().phase;
  const bool distanceRule = (play().matchFlags & kRestartDistance) != 0;
  const Point3 here = Player_position(player);
  bool clear = false;
  if (phase > PHASE_SHOOTOUT_KICK) {
    clear = true;
  } else if (phase == PHASE_KICK_OFF) {
    clear = ownHalf(player, here.z) && (!distanceRule || Player_outsideRestartCircle(here));
  } else if (phase == PHASE_THROW_IN || phase == PHASE_CORNER || phase == PHASE_FREE_KICK) {
    // The restarting team has no distance to keep here, so its players are clear at once.
    clear = teamIndex(player) == play().restartTeam || !distanceRule || Player_outsideRestartCircle(here);
  } else {
    const int32_t rz = Ball_record()->restartPoint.z;
    // A player in the half away from the restart point is clear even inside that half's penalty
    // area.
    const bool otherHalf = (rz < 0) != (here.z < 0);
    clear = otherHalf || !Pitch_inPenaltyArea(here);
  }
  if (clear) {
    // Zeroing the timer makes the give-up limit count from the last update on which he was clear.
    player->actionTimer = 0;
    player->flags &= ~PF_REPOSITIONING;
  }
  if (player->actionTimer >= kWalkGiveUp)
    player->flags &= ~PF_REPOSITIONING;
  if (!(player->flags & PF_REPOSITIONING))
    return 1;
  *target = onside(player, shapeTarget(player));
  Player_runTo(player, *target);
  Player_chooseRunSpeed(player);
  return 0;
}

void Action_play(PlayerObject *player)
{
  LocoRecord &l = player->loco;
  const int phase = play().phase;
  // Called last on the paths that use it, because in a shoot-out its run order must replace the
  // one given before.
  auto shootout = [&] {
    if (Match_clock()->periodKind == PERIOD_SHOOTOUT)
      runToShapeTarget(player, true);
  };
  if (Player_currentAnimId(player) == kAnimInjured) {
    Animate_play(&player->anim, kAnimGetUp, nullptr, l.heading);
    return;
  }
  if (phase != PHASE_OPEN_PLAY) {
    if (!player->control)
      Action_findReactionTarget(player);
  } else {
    const MatchSettings &s = *Match_settings();
    if (s.matchKind == 1 && Match_typeState()->type == MATCH_TYPE_PENALTIES) {
      Player_runTo(player, Player_position(player));
      return;
    }
  }
  l.speedCap = l.runSpeed;
  Point3 target = l.target;
  if (stoppage() && !Action_playRestartWait(player, &target)) {
    shootout();
    return;
  }
  Player_chooseRunSpeed(player);
  if (player->control && phase != PHASE_PENALTY && phase != PHASE_SHOOTOUT_KICK) {
    if (phase == kPhaseBooking) {
      shootout();
      return;
    }
    player->flags |= PF_AUTO_FACE;
    Control_stickTarget(player, &target);
    player->flags |= PF_STICK_SPEED;
    if (phase != PHASE_OPEN_PLAY)
      Action_playRestartTarget(player, &target);
    Pitch_clampToPitch(&target);
    Player_runTo(player, target);
    shootout();
    return;
  }
  // Only penalty and shoot-out kicks bring a controlled player here, and the stick does not move
  // him in them.
  if (player->control) {
    shootout();
    return;
  }
  switch (phase) {
  case PHASE_OPEN_PLAY:
    if (l.velocity.length <= 0)
      Action_backToStand(player);
    [[fallthrough]];
  case PHASE_THROW_IN:
  case PHASE_CORNER:
  case PHASE_GOAL_KICK:
  case PHASE_FREE_KICK:
  case 7: {
    TeamRecord *team = player->team;
    const bool attack = team && (team->teamFlags & kAttackMode);
    if (attack) {
      Point3 t = shapeTarget(player);
      const PlayerObject *owner = Ball_record()->owner;
      if (owner && owner != player && owner->team == team) {
        const Point3 ownerAt = Player_position(owner);
        // The owner is already near this player's place, so this player moves towards the owner's
        // place instead, by at most 480. With dx = 800 and d = 960, x shifts by 400. The 64-bit
        // product prevents overflow, and d cannot be zero in that branch.
        if (Fix_approxLength(ownerAt.x - t.x, ownerAt.z - t.z) <= 320) {
          const Point3 o = shapeTarget(owner);
          const int32_t dx = o.x - t.x, dz = o.z - t.z, d = Fix_approxLength(dx, dz);
          if (d > 480)
            t = Point3{t.x + int32_t(int64_t(dx) * 480 / d), 0, t.z + int32_t(int64_t(dz) * 480 / d)};
          else
            t = o;
        }
      }
      Player_runTo(player, onside(player, t));
    } else {
      Action_position(player);
    }
    if (phase == PHASE_OPEN_PLAY) {
      player->flags &= ~PF_AUTO_FACE;
      l.facing = l.toBall.heading;
      // Attackers with a support role below 4 use tighter limits, so they ask for the burst at
      // shorter distances from their target.
      const bool close = attack && player->supportRole < 4;
      const int32_t nearLimit = close ? 144 : 240, farLimit = close ? 288 : 480;
      const int32_t toTarget = Fix_approxLength(l.target.x - l.posX, l.target.z - l.posZ);
      const bool via = (l.locoFlags & LF_VIA) != 0;
      const bool boosting = player->boostTicks > 0 && !player->boostExhausted;
      if ((via && l.toBall.length > 384 && (toTarget > nearLimit || boosting)) ||
          (!via && toTarget > farLimit && (l.stepFlags & 2)))
        l.moveFlags |= kBurst;
    }
    break;
  }
  default:
    runToShapeTarget(player, false);
    break;
  }
  shootout();
}
