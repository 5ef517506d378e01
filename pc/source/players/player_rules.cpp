// Player rules; see the header.
#include "pc/source/players/player_rules.h"

#include <cstdlib>

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/contact.h"
#include "pc/source/players/player.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"

namespace {

MatchPlayState &play() { return *Match_playState(); }

bool offsideRuleOn() { return (Match_settings()->optionBits & 2u) != 0; }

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
  if (!kicker || !kicker->team || Match_settings()->matchKind == 1 || phase == PHASE_PENALTY ||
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

namespace {

struct ReceiverRow {
  int32_t forward, backward, minimum, maximum, angleLimit, shift;
};
constexpr ReceiverRow kReceiverRows[5] = {
    {512, 512, 96, 2400, 228, 4},   {3200, 720, 560, 4800, 199, 4}, {3200, 2400, 1920, 5600, 114, 4},
    {512, 512, 480, 2400, 171, 3},  {2080, 2080, 480, 3840, 256, 4},
};

PlayerObject *g_lastSwitchChoice;

} // namespace

void Control_stickAimPoint(const PlayerObject *p, Point3 *out)
{
  const HumanControl *c = p->control;
  const int32_t dx = c ? (c->stepX > 0) - (c->stepX < 0) : 0, dz = c ? (c->stepZ > 0) - (c->stepZ < 0) : 0;
  int32_t far = Pitch_geometry()->halfLength - 480;
  if (p->loco.posZ < 0)
    far = -far;
  *out = Point3{480 * dx, 0, far + 288 * dz};
}

PlayerObject *Player_findReceiverInDirection(const Point3 &from, const PlayerObject *passer, int32_t e,
                                             TeamRecord *team, int kind, int32_t c)
{
  // Kinds 0..4 have a row; kind 6 searches row 1 at four times the distance.
  if (!team || kind < 0 || kind == 5 || kind > 6)
    return nullptr;
  const int row = kind == 6 ? 1 : kind;
  const ReceiverRow &w = kReceiverRows[row];
  if (kind == 4 && passer && passer->control) {
    Point3 aim;
    Control_stickAimPoint(passer, &aim);
    PlaneVector v;
    Fix_vectorExact(Player_position(passer), aim, &v);
    c = v.length;
    e = MATH_atan2(v.dx, v.dz);
  } else if (kind == 6) {
    c = 4 * c;
  } else {
    const int32_t ownGoal = passer && passer->team && passer->team->end == 1 ? 0 : 512;
    c = passer && std::abs(Loco_fold(e - ownGoal)) < 171 ? w.backward : w.forward;
  }
  PlayerObject *best = nullptr;
  int32_t bestCost = 0x200000;
  for (int i = 0; i < team->playerCount; i++) {
    PlayerObject *q = team->players[i];
    if ((q->flags & (PF_RESERVED | PF_DOWN)) || (passer && q->currentSlot == passer->currentSlot))
      continue;
    if (q->formationSlot == 0 && kind != 0)
      continue;
    const int32_t dx = q->loco.posX - from.x, dz = q->loco.posZ - from.z;
    const int32_t l = Fix_approxLength(dx, dz);
    if (l < w.minimum || l > w.maximum)
      continue;
    int32_t wgap = std::abs(Loco_fold(MATH_atan2(dx, dz) - e));
    const bool manoeuvre = (q->flags & PF_MANOEUVRE) && q->team && (q->team->manoeuvre == 2 || q->team->manoeuvre == 3);
    if (manoeuvre)
      wgap >>= 1;
    if (wgap > w.angleLimit)
      continue;
    int32_t cost = manoeuvre ? 0 : wgap + (std::abs(l - c) >> w.shift);
    if (q->formationSlot == 0)
      cost += cost >> 1;
    if (cost < bestCost) {
      bestCost = cost;
      best = q;
    }
  }
  return best;
}

PlayerObject *Control_lastSwitchChoice() { return g_lastSwitchChoice; }

int Control_switchPlayer(PlayerObject *p, int transfer)
{
  const BallRecord &b = *Ball_record();
  if (!p || !p->team || b.owner == p)
    return 0;
  TeamRecord &t = *p->team;
  const MatchPlayState &s = play();
  PlayerObject *k = s.setPieceTaker;
  PlayerObject *choice = nullptr;
  const int phase = s.phase;
  if (k && (phase == 1 || phase == 2 || phase == 3 || phase == 5 || phase == 7 || k->action == 513)) {
    for (int n = 0; n < t.playerCount && !choice; n++) {
      PlayerObject *q = t.players[(p->indexInTeam + n) % t.playerCount];
      if (q->formationSlot != 0 && !q->control && q != k)
        choice = q;
    }
  } else {
    const TeamRecord *o = t.otherTeam;
    const int32_t g = o && o->chaser && t.chaser ? o->chaser->loco.toBall.length - t.chaser->loco.toBall.length : 1;
    if ((!b.owner && g >= -127) || (t.teamFlags & TF_ATTACKING) || g >= 0 || t.humanCount > 1) {
      const Point3 at = t.designatedReceiver ? Player_position(t.designatedReceiver) : b.targetPoint;
      if (phase == PHASE_OPEN_PLAY) {
        if ((b.owner && b.owner->action == 390) || t.humanCount > 1)
          choice = Team_nearestAiPlayer(at, &t, 255);
        else
          choice = Team_nearestEligible(at, &t, 255, 1);
      } else {
        choice = Team_nearestAiPlayer(at, &t, 255);
      }
    } else {
      choice = Team_pickBallChaser(b.targetPoint, &t, 255);
    }
  }
  if (!choice)
    return 1;
  g_lastSwitchChoice = choice;
  if (choice == p)
    return 2;
  if (!transfer)
    return 1;
  Team_switchControl(p, choice);
  t.calledPlayer = nullptr;
  return 1;
}

bool Keeper_isBarredInArea(const PlayerObject *p)
{
  return p && p->formationSlot == 0 && p->team && Pitch_inPenaltyAreaAt(p->team->end, Player_position(p)) &&
         !Keeper_mayHandle(p);
}

void Player_clearTeamRoles(PlayerObject *p)
{
  if (!p || !p->team)
    return;
  TeamRecord &t = *p->team;
  if (t.designatedReceiver == p)
    t.designatedReceiver = nullptr;
  if (t.calledPlayer == p)
    t.calledPlayer = nullptr;
  if (t.committedPlayer == p)
    t.committedPlayer = nullptr;
  if (play().lastKickReceiver == p)
    play().lastKickReceiver = nullptr;
}

int Control_forceFeedback(PlayerObject *p, int effect, int32_t direction, int32_t amount)
{
  if (!p || !p->control)
    return 0;
  return Control_sendFeedback(p->control, effect, direction - p->loco.heading, amount);
}

int Player_touchesAnyOpponent(PlayerObject *p, int flag)
{
  if (!p || !p->team || !p->team->otherTeam)
    return 0;
  TeamRecord &o = *p->team->otherTeam;
  for (int i = 0; i < o.playerCount; i++)
    if (Contact_resolve(p, o.players[i], nullptr, nullptr, flag ? 0 : 3, 3, nullptr, nullptr))
      return 1;
  return 0;
}
