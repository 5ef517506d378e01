// Shielding and pressing; see the header.
#include "pc/source/players/shield.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/control.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

#include <cstdlib>

namespace {

// Decides, tick by tick, how a shielding holder turns his body and how one opponent closes in on
// him. Both actions lean on TeamAi_getChallenger: the holder asks it whom to turn against, and the
// presser leaves his action once it no longer names him. The holder measures two animations with
// Sidestep_chooseAnimation and plays one only if it screens the ball better than standing still.
// The presser picks a target in Press_approach, which Press_blockingPoint may bend round the ball,
// while the holder's actionTimer gates when he may start and when he may tackle.
constexpr int32_t kChallengeRange = 320;
constexpr int32_t kStandingSpeed = 0x10000;  // below 1.0 a tick he stands
constexpr uint32_t MV_PRESS_CONTACT = 0x100000;

int32_t heading(const Point3 &a, const Point3 &b)
{
  return a.x == b.x && a.z == b.z ? 0 : MATH_atan2(b.x - a.x, b.z - a.z);
}
int32_t dist(const Point3 &a, const Point3 &b) { return Fix_approxLength(b.x - a.x, b.z - a.z); }
bool animEnded(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_CYCLE) != 0; }
const Point3 &ownGoal(const PlayerObject *p) { return Pitch_geometry()->goalCentre[p->team && (p->team->end & 1)]; }

PlayerObject *nearestToBall(TeamRecord *team) { return team ? Team_nearestToBall(team, SLOT_NONE) : nullptr; }

void faceBall(PlayerObject *p)
{
  p->flags &= ~PF_AUTO_FACE;
  Loco_setFacingPoint(&p->loco, Ball_record()->position);
}

} // namespace

// The answer depends on the owner being in ACTION_SIDESTEP, so when the holder leaves that action,
// Action_press resets as well. Only the nearest player is tested: at 320 from the ball he
// qualifies, at 321 the answer is null.
PlayerObject *TeamAi_getChallenger(int team)
{
  TeamRecord *t = Team_get(team);
  const BallRecord &b = *Ball_record();
  if (!t || !b.owner || b.owner->team == t || b.owner->action != ACTION_SIDESTEP)
    return nullptr;
  PlayerObject *n = nearestToBall(t);
  return n && dist(Player_position(n), b.position) <= kChallengeRange ? n : nullptr;
}

int32_t Sidestep_angleBetween(const Point3 &a, const Point3 &b, const Point3 &c)
{
  // Folding before taking the absolute value handles the wrap of the 1024-unit circle: headings
  // 1000 and 20 are 44 apart, not 980.
  return std::abs(Animate_fold(heading(c, b) - heading(c, a)));
}

void Sidestep_chooseAnimation(const PlayerObject *player, int32_t anim, int32_t *angle, Point3 *end, Point3 *ball)
{
  const Point3 at = Player_position(player);
  const int32_t code = Animate_strikeFrame(Animate_resolveId(anim)) >= 0 ? AF_STRIKE : AF_WINDOW;
  int32_t d = 0, dir = 0;
  // A negative span counts as 0 ticks. If the prediction fails, the ball's present position is the
  // meeting point.
  const int32_t ticks = std::max<int32_t>(0, Animate_measureSpan(anim, 0, code, 0, 1, &d, &dir));
  Point3 meet = Ball_record()->position;
  if (!Ball_predictPosition(ticks, 1, &meet))
    meet = Ball_record()->position;
  *angle = Animate_fold(heading(at, meet) - dir);
  // The turn is the heading to the meeting point less the animation's own direction there: heading
  // 300 with dir 40 gives 260. Both release directions need the same turn, so a dire of 100 puts
  // end along 360.
  int32_t de = 0, dire = 0, db = 0, dirb = 0;
  Animate_measureSpan(anim, 0, AF_RELEASE, 0, 0, &de, &dire);
  Animate_measureSpan(anim, 0, AF_RELEASE, 0, 1, &db, &dirb);
  *end = at;
  Fix_pointAtAngle(at, de, Animate_fold(*angle + dire), end);
  *ball = at;
  Fix_pointAtAngle(at, db, Animate_fold(*angle + dirb), ball);
  end->y = ball->y = 0;
}

void Action_sidestep(PlayerObject *player)
{
  BallRecord &b = *Ball_record();
  if (b.owner != player) {
    Player_resetAction(player);
    return;
  }
  if (!(player->flags & PF_CONTEXT_MARK)) {
    Player_setAction(player, ACTION_FREE_PLAY, 0, 0, 1, 0);
    return;
  }
  player->loco.speedCap = 0;
  const Point3 at = Player_position(player);
  if (player->actionStep == 0) {
    // While the ball is higher than 57 he stays in step 0 and runs to it; actionTimer restarts
    // only once it is low enough.
    if (b.position.y > 57) {
      Player_runTo(player, b.position);
      return;
    }
    player->actionTimer = 0;
    // Below 1.0 a tick he skips the touch. Otherwise step 1 repeats until Player_sidestepTouch
    // answers nonzero, then step 2 follows in the same tick.
    player->actionStep = player->loco.velocity.length < kStandingSpeed ? 2 : 1;
  }
  if (player->actionStep == 1) {
    if (!Player_sidestepTouch(player))
      return;
    player->actionStep = 2;
  }
  TeamRecord *other = player->team ? player->team->otherTeam : nullptr;
  PlayerObject *presser = other ? TeamAi_getChallenger(other->index) : nullptr;
  // With nobody inside challenge range, the nearest opponent at any distance still decides which
  // way to turn.
  if (!presser)
    presser = nearestToBall(other);
  faceBall(player);
  if (!animEnded(player))
    return;
  if (b.position.y == 0 && b.speed > 0 && dist(at, b.position) < 32)
    Ball_stop();
  int32_t best = -1, bestAngle = 0;
  int32_t bestD = 0;
  if (presser) {
    const Point3 pp = Player_position(presser);
    // The angle is taken at the ball, between the holder and the presser: 0 means his body is
    // exactly in between. The 14 is a margin in favour of staying: at 40 an animation must get
    // below 26, and at 14 or less none can win.
    int32_t stay = Sidestep_angleBetween(at, pp, b.position) - 14;
    bestD = stay < 0 ? 0 : stay;
    for (int32_t anim : {287, 288}) {
      int32_t angle = 0;
      Point3 e, bp;
      Sidestep_chooseAnimation(player, anim, &angle, &e, &bp);
      const int32_t d = Sidestep_angleBetween(e, pp, bp);
      if (d < bestD) {
        bestD = d;
        best = anim;
        bestAngle = angle;
      }
    }
  }
  if (best >= 0) {
    Animate_play(&player->anim, best, nullptr, bestAngle);
    // The dribbler is set only when a sidestep starts; without one it is cleared only if it was
    // this player.
    b.dribbler = player;
  } else if (b.dribbler == player) {
    b.dribbler = nullptr;
  }
  // His own position is the target, so he holds his ground.
  Player_runTo(player, at);
}

int Press_isGoalSide(const PlayerObject *presser, const PlayerObject *holder)
{
  if (PlayerPair_distance(presser, holder) > 480)
    return 0;
  const Point3 h = Player_position(holder);
  return std::abs(Animate_fold(heading(h, Player_position(presser)) - heading(h, ownGoal(presser)))) <= 86;
}

void Press_blockingPoint(const PlayerObject *player, const Point3 &centre, int32_t radius, Point3 *target)
{
  const Point3 at = Player_position(player);
  const int32_t toCentre = heading(at, centre);
  if (target->x != at.x && target->z != at.z && std::abs(Animate_fold(heading(at, *target) - toCentre)) >= 256)
    return;
  Point3 t1, t2;
  Fix_circleTangentPoints(centre, radius, at, &t1, &t2);
  const int32_t e = dist(at, centre);
  // From outside the circle, a target wider than both tangents has a clear path and is kept.
  if (e >= radius) {
    const int32_t a1 = std::abs(Animate_fold(heading(at, t1) - toCentre));
    const int32_t a2 = std::abs(Animate_fold(heading(at, t2) - toCentre));
    const int32_t aT = std::abs(Animate_fold(heading(at, *target) - toCentre));
    if (aT > std::max(a1, a2))
      return;
  }
  // The target is also kept when it lies short of the circle: 200 from the centre with radius 64,
  // that means up to 136 away. Inside the circle the left side is negative, so he is always sent
  // out.
  if (e - radius >= dist(at, *target))
    return;
  const Point3 &nearer = dist(t1, *target) <= dist(t2, *target) ? t1 : t2;
  Point3 out = centre;
  // The detour passes the tangent point nearer the target, 8 outside the circle, so radius 64 puts
  // it 72 from the centre.
  Fix_pointAtAngle(centre, radius + 8, heading(centre, nearer), &out);
  out.y = 0;
  *target = out;
}

void Press_approach(PlayerObject *player, int computer)
{
  player->flags &= ~(PF_AUTO_FACE | PF_AUTO_SPEED);
  faceBall(player);
  player->loco.speedCap = player->loco.sprintSpeed;
  player->loco.moveFlags |= MV_PRESS_CONTACT;
  const BallRecord &b = *Ball_record();
  const Point3 at = Player_position(player);
  Point3 target = at;
  if (!computer) {
    const ControlState *c = player->control;
    // With the stick centred the target stays his own position, which moves him only if he is
    // within 64 of the ball.
    if (c && (c->stepX || c->stepZ))
      Fix_pointAtAngle(at, 800, MATH_atan2(c->stepX, c->stepZ), &target);
  } else {
    const Point3 &goal = ownGoal(player);
    const Point3 from = b.owner ? Player_position(b.owner) : b.position;
    // Coinciding points would give heading 0 for either end, so the team's end picks the direction
    // instead.
    int32_t dir = heading(from, goal);
    if (from.x == goal.x && from.z == goal.z)
      dir = player->team && (player->team->end & 1) ? 0 : 512;
    Fix_pointAtAngle(b.position, 112, dir, &target);
  }
  target.y = 0;
  Press_blockingPoint(player, b.position, 64, &target);
  Player_runTo(player, target);
}

void Action_press(PlayerObject *player)
{
  const BallRecord &b = *Ball_record();
  PlayerObject *holder = b.owner;
  if (!player->team || !holder || holder->team == player->team ||
      TeamAi_getChallenger(player->team->index) != player) {
    Player_resetAction(player);
    return;
  }
  // On a team with human players, one without a controller waits until the holder's timer reaches
  // 120. Everyone waits for his current animation to end.
  if ((player->team->humanCount > 0 && !player->control && holder->actionTimer < 120) || !animEnded(player))
    return;
  if (player->control) {
    Press_approach(player, 0);
    return;
  }
  if (holder->actionTimer >= 60 && Press_isGoalSide(player, holder)) {
    // Kind 1 comes up 30 times in 100. The draw is made only once the timer and goal-side tests
    // pass, and a refused tackle falls through to the approach.
    const int kind = Match_random() % 100 >= 70 ? 1 : 0;
    if (Tackle_try(player, kind))
      return;
  }
  Press_approach(player, 1);
}
