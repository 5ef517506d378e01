// Player rules; see the header.
#include "pc/source/players/player_rules.h"

#include <cstdlib>

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchstate_standin.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

namespace {

MatchPlayState &play() { return *Match_playState(); }

bool offsideRuleOn() { return (Match_settingsStandin()->optionBits & 2u) != 0; }

bool inOwnHalf(const PlayerObject *p, int32_t z) { return (z >= 0) == (p->team && p->team->end == 1); }

void callOffside(PlayerObject *p, int32_t depth)
{
  Referee_setIncident(7, p, nullptr, Player_position(p), 0, depth);
  Referee_makeDecision(8, p->team->otherTeam ? p->team->otherTeam->index : 1 - p->team->index);
}

int32_t restartRadius(int phase)
{
  if (phase == PHASE_KICK_OFF)
    return Pitch_geometry()->centreCircleRadius;
  return phase == PHASE_THROW_IN ? 192 : 480;
}

} // namespace

int32_t Player_offsideDepth(const PlayerObject *p)
{
  if (!p || !p->team || inOwnHalf(p, p->loco.posZ))
    return 0;
  const int32_t diff = p->team->offsideLine - p->loco.posZ;
  if (p->team->end == 0)
    return diff < 0 ? -diff : 0;
  return diff >= 0 ? diff : 0;
}

int Player_beyondOffsideLine(const PlayerObject *p)
{
  if (!offsideRuleOn() || play().phase == PHASE_THROW_IN || !p->team)
    return 0;
  const int32_t line = p->team->offsideLine, z = p->loco.posZ;
  return p->team->end == 0 ? z > line : z <= line;
}

void Player_markOffsideAtKick(PlayerObject *kicker, const PlaneVector &kick)
{
  const int phase = play().phase;
  if (!kicker || !kicker->team || Match_settingsStandin()->matchKind == 1 || phase == PHASE_PENALTY ||
      phase == PHASE_SHOOTOUT_KICK || Match_clock()->offsideFreeTicks > 0 || !offsideRuleOn())
    return;
  TeamRecord &t = *kicker->team;
  // Towards the own goal nobody is offside; square passes are checked.
  if ((t.end == 1 && kick.dz > 0) || (t.end == 0 && kick.dz < 0))
    return;
  PlayerObject *m = t.mostAdvancedPlayer;
  if (!m || inOwnHalf(m, m->loco.posZ) || m == kicker || m == play().setPieceTaker)
    return;
  PlayerObject *r = t.designatedReceiver;
  if ((Ball_record()->flags & BF_GOAL_COMING) || !r) {
    for (int i = 0; i < t.playerCount; i++) {
      PlayerObject *p = t.players[i];
      if (const int32_t d = Player_offsideDepth(p)) {
        p->offsideDepth = d;
        t.teamFlags |= TF_OFFSIDE_RECORDED;
      }
    }
    return;
  }
  const int32_t d = Player_offsideDepth(r);
  if (r->anim.ctrlFlags & AC_BUSY) {
    r->offsideDepth = d;
    t.teamFlags |= TF_OFFSIDE_RECORDED;
  } else if (d != 0 && r->action != 386 && r->action != 387 && r->action != 390 && r->action != 513) {
    callOffside(r, d);
  }
}

void Player_offsideOnReceive(PlayerObject *p)
{
  if (!p || !p->team)
    return;
  const int32_t d = p->offsideDepth;
  TeamRecord *other = p->team->otherTeam;
  if (other)
    Team_clearOffsidePositions(other->index);
  Team_clearOffsidePositions(p->team->index);
  p->offsideDepth = 0;
  if (d != 0 && other && other->deepestPlayer)
    callOffside(p, d);
}

void Player_onsideTarget(const PlayerObject *p, const Point3 &point, Point3 *out)
{
  *out = point;
  if (!offsideRuleOn() || play().phase == PHASE_THROW_IN || !p->team || inOwnHalf(p, point.z))
    return;
  const PlayerObject *owner = Ball_record()->owner;
  if (owner && owner->team == p->team->otherTeam && owner->formationSlot == 0)
    return;
  const int32_t line = p->team->offsideLine;
  if (p->team->end == 0 && point.z > line)
    out->z = line - 48;
  else if (p->team->end == 1 && point.z <= line)
    out->z = line + 48;
}

int Player_outsideRestartCircle(const Point3 &point)
{
  const Point3 &r = Ball_record()->restartPoint;
  return Fix_approxLength(r.x - point.x, r.z - point.z) >= restartRadius(play().phase);
}

void Player_keepRestartDistance(PlayerObject *p)
{
  if (!p || !p->team || !p->loco.goal)
    return;
  const MatchPlayState &s = play();
  const int phase = s.phase;
  LocoRecord &l = p->loco;
  Point3 target = *l.goal;
  if (phase == PHASE_KICK_OFF && !inOwnHalf(p, l.posZ))
    return;
  const BallRecord &b = *Ball_record();
  if (phase == PHASE_GOAL_KICK || phase == PHASE_PENALTY || phase == PHASE_SHOOTOUT_KICK) {
    if (phase != PHASE_GOAL_KICK && (p->action == 389 || p->action == 391 || p->action == 768))
      return;
    if (p->formationSlot != 0) {
      Pitch_keepOutOfArea(b.position.z > 0 ? 1 : 0, Player_position(p), &target, b.position.z);
      Player_runTo(p, target);
    }
    return;
  }
  const bool other = p->team->index != s.restartTeam;
  if (!(other || (phase == PHASE_KICK_OFF && p->action == 4)))
    return;
  if (!(s.matchFlags & 2u) || p->action == 394)
    return;
  const int32_t r = restartRadius(phase) + ((s.matchFlags & 0x20u) ? 32 : 0);
  if (l.toBall.length >= r + 144)
    return;
  PlaneVector v;
  Fix_vectorExact(b.restartPoint, target, &v);
  const int32_t c = Loco_headingToTarget(&l);
  const int32_t a = MATH_asin(r, l.toBall.length);
  const int32_t e = l.toBall.heading;
  if (!(v.length <= r || (e < c && c < e + a) || (e - a < c && c < e)))
    return;
  int32_t f = MATH_atan2(v.dx, v.dz);
  const PitchGeometry &g = *Pitch_geometry();
  if (std::abs(target.x) > g.halfWidth || std::abs(target.z) > g.halfLength)
    f += 512;
  const int32_t back = e - 512;
  const int32_t sdiff = Loco_fold(f - back);
  if (std::abs(sdiff) > 28)
    f = sdiff <= 0 ? back - 28 : back + 28;
  Point3 spot{};
  Fix_pointAtAngle(b.restartPoint, r + 16, f, &spot);
  spot.y = 0;
  Player_runTo(p, spot);
  if (p->control)
    p->stickX = p->stickZ = 0;
}

int Player_yieldsBallTo(const PlayerObject *a, const PlayerObject *b)
{
  const BallRecord &ball = *Ball_record();
  if (ball.owner == b)
    return 1;
  if (ball.owner == a || ball.position.y > 171)
    return 0;
  if (b->reactionDelay == 0 && b->loco.toBall.length < a->loco.toBall.length && b->loco.toBall.length < 56) {
    const int32_t x = std::abs(Loco_fold(b->loco.toBall.heading - b->loco.heading));
    const int32_t y = std::abs(Loco_fold(b->loco.toBall.heading - a->loco.toBall.heading));
    if (x <= 340 && y < 85)
      return 1;
  }
  return a->reactionDelay != 0;
}
