// The team AI: attack mode with the push and go-wide bits and the chosen
// shooter, support roles and attack limits, the counts around the ball
// line, the defensive line with its posts, the play-on judgement after a
// foul and the set-piece members at the team's own restarts. The team
// update serves one team per step; these routines read and write the team
// records only.
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t kWide = 1056;
constexpr int32_t kRoleLimit[5] = {5, 4, 4, 3, 2};  // by mentality
constexpr int32_t kGoalSideReach = 48, kAttackReach = 96;
// Stands in for the distance of a missing player, so a side without one loses a nearness
// comparison against nearly any real distance.
constexpr int32_t kNobody = 0x7FFF;
constexpr int32_t kLineToTarget = 96, kLineInside = 384, kLineAhead = 576, kLineDepth = 288;
constexpr int32_t kSpanEdge = 288, kPostX = 228;
constexpr uint32_t kLineExcluded = PF_LINE_EXCLUDED_A | PF_LINE_EXCLUDED_B;

const PitchGeometry &pitch() { return *Pitch_geometry(); }
const BallRecord &ball() { return *Ball_record(); }
bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }
int onPitch(const TeamRecord &t) { return std::clamp(t.playerCount, 0, 11); }
int32_t sgn(int32_t v) { return v < 0 ? -1 : 1; }
// z in the frame where the team's own goal lies at +z.
int32_t ownZ(const TeamRecord &t, int32_t z) { return t.end == 1 ? z : -z; }
// z is 0 at the halfway line, so a third begins a sixth of the length from it: with a length of
// 3600, own z below -600.
bool inAttackingThird(const TeamRecord &t, int32_t z) { return ownZ(t, z) < -pitch().length / 6; }
bool inDefensiveThird(const TeamRecord &t, int32_t z) { return ownZ(t, z) > pitch().length / 6; }
bool inAttackingHalf(const TeamRecord &t, int32_t z) { return ownZ(t, z) <= 0; }
int32_t distance(const Point3 &a, const PlayerObject *p)
{
  return p ? Fix_approxLength(a.x - p->loco.posX, a.z - p->loco.posZ) : kNobody;
}
bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }
Point3 shapeTarget(const PlayerObject *p)
{
  // A player without a team or a zone target is judged by where he stands, so callers get a usable
  // point either way.
  const Point3 *t = p->team ? Zone_target(p->team->index, p->zoneIndex) : nullptr;
  return t ? Point3{t->x, 0, t->z} : Player_position(p);
}

void releaseLine(TeamRecord &t)
{
  t.teamFlags &= ~TF_LINE_SET;
  // Goes over all 11 entries, not just the players on the pitch, so that nobody keeps a pointer
  // into linePosts once the line is given up.
  for (int i = 0; i < 11; i++)
    if (t.players[i])
      t.players[i]->linePoint = nullptr;
}

// Mean z of up to two players of a line group in Play, else the opponents'
// goal line.
void lineValues(const TeamRecord &t, int32_t *defence, int32_t *midfield)
{
  int32_t sum[2] = {0, 0}, n[2] = {0, 0};
  // Stops as soon as both groups have two men, so the order of t.players decides which ones count.
  for (int i = 0; i < onPitch(t) && (n[0] < 2 || n[1] < 2); i++) {
    const PlayerObject *p = t.players[i];
    if (!p || (p->line != 1 && p->line != 2) || p->action != ACTION_PLAY || injured(p) || (p->flags & kLineExcluded))
      continue;
    const int g = p->line - 1;
    if (n[g] < 2) {
      sum[g] += p->loco.posZ;
      n[g]++;
    }
  }
  // With nobody eligible, a group's value becomes the attacked goal line, the farthest point from
  // the own goal.
  const int32_t far = pitch().goalLineZ[t.end ^ 1];
  *defence = n[0] ? sum[0] / n[0] : far;
  *midfield = n[1] ? sum[1] / n[1] : far;
}

} // namespace

// --- attack mode -----------------------------------------------------------

int TeamAi_assessAttack(int team)
{
  TeamRecord &t = *Team_get(team);
  TeamRecord &o = *t.otherTeam;
  const BallRecord &b = ball();
  const PitchGeometry &g = pitch();
  t.teamFlags &= ~TF_PUSH;
  // This exit leaves shooter and go-wide as earlier calls set them; just the push bit has been
  // cleared by now.
  if (!t.chaser || !o.chaser)
    return 0;
  const Point3 target{b.targetPoint.x, 0, b.targetPoint.z};
  const int32_t d = Fix_approxLength(target.x - b.position.x, target.z - b.position.z);
  // The ball is bound towards the own goal and has more than half of halfLength to go: with
  // halfLength 1800, a distance over 900. The push bit is set and nothing further is judged.
  if (ownZ(t, target.z) > ownZ(t, b.position.z) && 2 * d > g.halfLength) {
    t.teamFlags |= TF_PUSH;
    return 0;
  }
  const bool open = openPlay();
  if (!open) {
    t.shooter = nullptr;
    t.teamFlags &= ~TF_GO_WIDE;
  }
  if (PlayerObject *owner = b.owner) {
    const bool mate = owner->team == &t;
    // Possession in open play cancels the opponents' shooter and wide attack at once, without
    // waiting for their own assessment.
    if (open && mate) {
      o.shooter = nullptr;
      o.teamFlags &= ~TF_GO_WIDE;
      if (owner->control) {
        if (inAttackingThird(t, owner->loco.posZ) && std::abs(owner->loco.posX) > kWide) {
          t.teamFlags |= TF_GO_WIDE;
          return 1;
        }
        const PlayerObject *deep = o.deepestPlayer;
        if (!deep)
          return 1;
        // In the attacking half a larger absolute z is nearer the opponents' goal line. An owner
        // at 1500 against a deepest opponent at 1400 is 100 past him, more than 96, so the
        // shooting chance is asked for.
        if (inAttackingHalf(t, owner->loco.posZ) && std::abs(owner->loco.posZ) - std::abs(deep->loco.posZ) > 96 &&
            Ai_shootingChance(owner, nullptr)) {
          t.shooter = owner;
          return 1;
        }
      }
    }
    if (open) {
      // A mate's ownership cleared this mark just above, so in effect it stops the team when an
      // opponent owns the ball and a shooter is named.
      if (o.shooter)
        return 0;
      // The go-wide bit outlasts the call that set it: until something clears it, the team counts
      // as attacking even after the owner has left the wide zone.
      if (t.teamFlags & TF_GO_WIDE)
        return 1;
    }
    t.shooter = nullptr;
    // For an opposing owner the exits below all give 0. For a mate, pressure decides: the
    // opponents' chaser within 192 while he is in his own penalty area, or closer than 96 in his
    // own third, turns the answer to 0.
    const int32_t oppToBall = o.chaser ? o.chaser->loco.toBall.length : kNobody;
    if (owner->team && Pitch_inPenaltyAreaAt(owner->team->end, Player_position(owner)) && oppToBall <= 192)
      return 0;
    const bool ownThird = owner->team && inDefensiveThird(*owner->team, owner->loco.posZ);
    if (!ownThird || oppToBall >= 96)
      return mate ? 1 : 0;
    return 0;
  }
  // No owner: judged by where the ball goes.
  t.teamFlags &= ~TF_GO_WIDE;
  o.shooter = nullptr;
  // Positive when this team's man is nearer to where the ball goes: 400 for the opponent and 250
  // for ours gives 150. If both are missing the result is 0.
  const int32_t h = distance(target, o.ballSidePlayer) - distance(target, t.ballSidePlayer);
  if (std::abs(target.x) > kWide) {
    if (inAttackingThird(o, target.z) && h >= -159)
      o.teamFlags |= TF_GO_WIDE;
    else if (inAttackingThird(t, target.z) && h < 160)
      t.teamFlags |= TF_GO_WIDE;
  } else {
    const int32_t peak = std::max(b.nextApexHeight, b.position.y);
    // A high ball into a penalty area that moves more than twice as fast across the pitch as along
    // it: 300 across and 100 along passes, since 150 exceeds 100. The bit goes to the team
    // attacking that end, which may be either side.
    if (peak > 114 && Pitch_inPenaltyArea(target) && std::abs(b.velocity.x) / 2 > std::abs(b.velocity.z))
      Team_get(Pitch_attackingTeamAt(target.z))->teamFlags |= TF_GO_WIDE;
  }
  if (const PlayerObject *last = b.lastKicker) {
    // A pass of this team is under way. It counts as an attack unless the receiver is in his own
    // penalty area while the opponents' front man is in their attacking third.
    if (last->team == &t && t.designatedReceiver) {
      const PlayerObject *p = t.designatedReceiver;
      const PlayerObject *front = o.mostAdvancedPlayer;
      if (Pitch_inPenaltyAreaAt(t.end, Player_position(p)) && front && inAttackingThird(o, front->loco.posZ))
        return 0;
      return 1;
    }
    if (last->team == &o && o.designatedReceiver)
      return 0;
  }
  // The opponents get a shooter unless this team is nearer by 96 or more, and just when their man
  // nearest the play is also their most advanced.
  if (open && h < 96 && o.ballSidePlayer && o.ballSidePlayer == o.mostAdvancedPlayer &&
      Ai_shootingChance(o.ballSidePlayer, nullptr)) {
    o.shooter = o.ballSidePlayer;
    return 0;
  }
  // Outside the own third a tie goes to this team; inside it the lead must exceed 96. So h = 50
  // gives 1 in midfield and 0 near the own goal.
  if (!inDefensiveThird(t, target.z))
    return inAttackingThird(t, target.z) || h >= 0 ? 1 : 0;
  return h > 96 ? 1 : 0;
}

// Works in two passes: first everyone gets role 6 or 4 within the limits, then the holder's
// partners are overwritten with roles 0 to 3. The passes can't be swapped, since the first would
// wipe out the partner roles.
void TeamAi_assignAttackRoles(int team)
{
  TeamRecord &t = *Team_get(team);
  const PlayerObject *owner = ball().owner;
  // While the ball is loose or with the opponents, the designated receiver is treated as the
  // holder, so the roles form around him early.
  const PlayerObject *holder = owner && owner->team == &t ? owner : t.designatedReceiver;
  const int32_t limit = kRoleLimit[std::clamp(t.tacticalLevel, 0, 4)];
  int32_t defenders = t.defenderLimit, midfielders = t.midfielderLimit, counted = 0;
  for (int i = 0; i < onPitch(t); i++) {
    // Walking order matters, because the limits are used up by whoever comes first.
    PlayerObject *p = t.slotOrderPlayers[i];
    if (!p)
      continue;
    if (p == holder) {
      p->supportRole = 6;
      continue;
    }
    if (p->line == 3) {
      p->supportRole = 6;
      counted++;
      continue;
    }
    p->supportRole = 4;
    if (counted >= limit)
      continue;
    if (p->line == 1 && defenders > 0) {
      p->supportRole = 6;
      counted++;
      defenders--;
    } else if (p->line == 2 && midfielders > 0) {
      p->supportRole = 6;
      counted++;
      midfielders--;
    }
  }
  if (!holder || holder->formationSlot < 0 || holder->formationSlot >= 16)
    return;
  for (int k = 0; k < 4; k++) {
    // 255 marks an empty partner entry. Slots beyond the current player count are skipped too, as
    // after a sending-off.
    const uint8_t slot = t.slotPartners[holder->formationSlot][k];
    if (slot == 255 || slot >= onPitch(t) || t.players[slot] == holder)
      continue;
    t.players[slot]->supportRole = k;
  }
}

void TeamAi_loadAttackLimits(int team)
{
  Match_traceCallArg("TeamAi_loadAttackLimits", team);
  TeamRecord &t = *Team_get(team);
  // A preset number above 2 falls back to preset 0, which keeps the index inside the table.
  const TacticPreset &p = t.teamData.presets[t.teamData.currentPreset <= 2 ? t.teamData.currentPreset : 0];
  t.defenderLimit = p.lineCounts[1];
  t.midfielderLimit = p.lineCounts[2];
}

// The two counts overlap on purpose of their reaches: with the ball at own z 500, a man from 452
// to 596 is in both. Their sum can therefore exceed the number of players counted.
void TeamAi_countAroundBall(int team)
{
  Match_traceCallArg("TeamAi_countAroundBall", team);
  TeamRecord &t = *Team_get(team);
  t.goalSideCount = t.attackCount = t.freeDefenderCount = 0;
  const int32_t ballZ = ownZ(t, ball().position.z);
  for (int i = 0; i < onPitch(t); i++) {
    const PlayerObject *p = t.players[i];
    if (!p || p->formationSlot == 0 || (p->flags & PF_DOWN) || injured(p))
      continue;
    const int32_t z = ownZ(t, p->loco.posZ);
    if (z >= ballZ - kGoalSideReach) {
      t.goalSideCount++;
      if (p->line == 1 && !p->markedOpponent && p != t.ballSidePlayer)
        t.freeDefenderCount++;
    }
    if (z <= ballZ + kAttackReach)
      t.attackCount++;
  }
}

int32_t TeamAi_goalSideCount(int team)
{
  // Gives the figure left by the last TeamAi_countAroundBall, so it is as old as that call; a team
  // without a record reads as 0.
  const TeamRecord *t = Team_get(team);
  return t ? t->goalSideCount : 0;
}

int32_t TeamAi_attackCount(int team)
{
  const TeamRecord *t = Team_get(team);
  return t ? t->attackCount : 0;
}

PlayerObject *TeamAi_shooter(int team)
{
  const TeamRecord *t = Team_get(team);
  return t ? t->shooter : nullptr;
}

// --- the defensive line ------------------------------------------------------

void TeamAi_updateDefensiveLine(int team)
{
  Match_traceCallArg("TeamAi_updateDefensiveLine", team);
  TeamRecord &t = *Team_get(team);
  const TeamRecord &o = *t.otherTeam;
  const BallRecord &b = ball();
  const PitchGeometry &g = pitch();
  const int32_t toOpponents = t.end == 1 ? -1 : 1;  // z direction of the attacked goal
  // Comes before the turn check, so a team that has begun to attack drops its line even on a step
  // that isn't its own.
  if ((t.teamFlags & TF_ATTACKING) && (t.teamFlags & TF_LINE_SET))
    releaseLine(t);
  if (t.index != Match_playState()->teamOrder)
    return;
  if (!openPlay()) {
    int32_t defence, midfield;
    lineValues(t, &defence, &midfield);
    const int32_t nearer = ownZ(t, defence) >= ownZ(t, midfield) ? defence : midfield;
    t.defensiveLine = nearer + 480 * toOpponents;
    t.midfieldLine = midfield + 720 * toOpponents;
    return;
  }
  const Point3 target{b.targetPoint.x, 0, b.targetPoint.z};
  // No line is held in these cases, and the old one is released so that defenders don't go on
  // following stale posts.
  if ((t.teamFlags & TF_ATTACKING) || inDefensiveThird(t, target.z) || o.playerCount < 3 ||
      (b.owner && b.owner->team == &t)) {
    if (t.teamFlags & TF_LINE_SET)
      releaseLine(t);
    return;
  }
  // a. The defenders that may hold the line, by their place in the defence.
  PlayerObject *slot[5] = {};
  int candidates = 0;
  int32_t sum = 0, free = 0;
  PlayerObject *last = nullptr;
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    if (!p || p->line != 1 || !(p->action == ACTION_PLAY || p->markedOpponent) || injured(p) ||
        (p->flags & kLineExcluded))
      continue;
    // Formation slots 1 to 5 map to places 0 to 4; the first man found for a place keeps it, and a
    // second one is not a candidate.
    const int s = p->formationSlot - 1;
    if (s < 0 || s > 4 || slot[s])
      continue;
    slot[s] = p;
    candidates++;
    last = p;
    if (!p->markedOpponent && free < 2) {
      sum += shapeTarget(p).z;
      free++;
    }
  }
  if (!candidates) {
    if (t.teamFlags & TF_LINE_SET)
      releaseLine(t);
    return;
  }
  int32_t line;
  // The line follows the shape targets of up to two unmarking defenders. If all are marking, the
  // last candidate's onside-corrected target is used instead.
  if (free) {
    line = sum / free;
  } else {
    Point3 held;
    Player_onsideTarget(last, shapeTarget(last), &held);
    line = held.z;
  }
  // b. 96 goal side of where the ball goes, 384 inside the goal lines.
  if (ownZ(t, line) < ownZ(t, target.z) + kLineToTarget)
    line = target.z - toOpponents * kLineToTarget;
  line = std::clamp(line, -(g.halfLength - kLineInside), g.halfLength - kLineInside);
  t.defensiveLine = line;
  // c. The width of the attack: opponents up to 576 in front of the line.
  int32_t lx = 0, lz = line, rx = 0, rz = line;
  int found = 0;
  bool any = false;
  // The ball-side opponent seeds the width however far upfield he is, but he adds to found just
  // when the loop below also accepts him.
  if (const PlayerObject *k = o.ballSidePlayer) {
    lx = rx = k->loco.posX;
    lz = rz = k->loco.posZ;
    any = true;
  }
  for (int i = 0; i < onPitch(o); i++) {
    const PlayerObject *q = o.players[i];
    if (!q || injured(q) || ownZ(t, q->loco.posZ) <= ownZ(t, line) - kLineAhead)
      continue;
    found++;
    if (!any || q->loco.posX < lx) {
      lx = q->loco.posX;
      lz = q->loco.posZ;
    }
    if (!any || q->loco.posX > rx) {
      rx = q->loco.posX;
      rz = q->loco.posZ;
    }
    any = true;
  }
  const int32_t lineDepth = g.halfLength - std::abs(line);
  auto project = [&](int32_t x, int32_t z) {
    const int32_t den = std::max(g.halfLength - std::abs(z), lineDepth);
    int32_t v = den > 0 ? int32_t(int64_t(x) * lineDepth / den) : x;
    return v < 0 ? std::clamp(v, kSpanEdge - g.halfWidth, -kPostX) : std::clamp(v, kPostX, g.halfWidth - kSpanEdge);
  };
  int32_t span[2] = {project(lx, lz), project(rx, rz)};
  // Projection can reverse the order: a left man at 600 level with the line stays there, while a
  // right man at 1000 twice as deep becomes 500.
  if (span[0] > span[1])
    std::swap(span[0], span[1]);
  // d. Defenders far off the line in z are set aside.
  PlayerObject *aside[5] = {};
  int asideCount = 0, slotted = 0;
  for (int s = 0; s < 5; s++) {
    if (!slot[s])
      continue;
    if (std::abs(slot[s]->loco.posZ - line) > kLineDepth) {
      aside[asideCount++] = slot[s];
      slot[s] = nullptr;
    } else {
      slotted++;
    }
  }
  // e. Posts wanted by the span.
  int32_t w = span[1] - span[0];
  int posts = w > 1152 ? 5 : w > 864 ? 4 : (w > 576 || Pitch_inPenaltyAreaAt(t.end, target)) ? 3 : w > 288 ? 2 : 1;
  if (candidates < posts) {
    static constexpr int32_t kSpanFor[4] = {288, 576, 864, 1152};
    // Narrows the span evenly to what the candidates can cover: width 1000 wants 4 posts, but 2
    // candidates cover 576, so each end moves in by 212.
    const int32_t cut = (w - kSpanFor[candidates - 1]) / 2;
    span[0] += cut;
    span[1] -= cut;
    posts = candidates;
  }
  // f. As many slotted defenders as posts.
  if (slotted < posts) {
    // Extra men are fetched just to match the opponents found. With 5 posts wanted, 2 slotted and
    // 3 found, posts becomes 3 and one man set aside is brought back, the latest first.
    if (slotted >= found)
      posts = slotted;
    else if (found < posts)
      posts = found;
    while (slotted < posts && asideCount > 0) {
      PlayerObject *p = aside[--asideCount];
      if (std::abs(p->loco.posZ - line) > g.length)
        continue;
      slot[std::clamp(p->formationSlot - 1, 0, 4)] = p;
      slotted++;
    }
    // At least one post remains, even when no defender could be slotted.
    posts = std::max(1, std::min(posts, slotted));
  }
  // Too many: an end defender at a time leaves, the one laterally farther
  // from his end of the span (the first end's on a tie).
  int first = t.end == 1 ? 4 : 0, second = t.end == 1 ? 0 : 4;
  const int step1 = first == 0 ? 1 : -1;
  // At least two places are filled while this runs, so both searches end on different men.
  while (slotted > posts) {
    while (!slot[first])
      first += step1;
    while (!slot[second])
      second -= step1;
    // Place 4 belongs to span[0] for end 1, place 0 otherwise; the span must still be in ascending
    // order here.
    const int32_t a = std::abs(shapeTarget(slot[first]).x - span[0]);
    const int32_t c = std::abs(shapeTarget(slot[second]).x - span[1]);
    if (a >= c)
      slot[first] = nullptr;
    else
      slot[second] = nullptr;
    slotted--;
  }
  // g. The posts, evenly from one end to the other at the line's z.
  releaseLine(t);
  for (Point3 &p : t.linePosts)
    p = Point3{};
  // For end 1 place 0 belongs at the high-x end, so the span is turned round to make the first
  // post match the lowest place.
  if (t.end == 1)
    std::swap(span[0], span[1]);
  for (int k = 0; k < posts; k++) {
    const int32_t x = posts == 1 ? (span[0] + span[1]) / 2 : span[0] + (span[1] - span[0]) * k / (posts - 1);
    t.linePosts[k] = Point3{x, 0, line};
  }
  int k = 0;
  for (int s = 0; s < 5 && k < posts; s++) {
    PlayerObject *p = slot[s];
    if (!p)
      continue;
    // Points into the team's record, so rewriting linePosts moves the defender's post too.
    p->linePoint = &t.linePosts[k++];
    if (p->markedOpponent)
      TeamAi_releaseMark(p->markedOpponent);
  }
  t.teamFlags |= TF_LINE_SET;
}

// --- play on after a foul ------------------------------------------------------

int TeamAi_advantageWorthwhile(int team)
{
  TeamRecord &t = *Team_get(team);
  const TeamRecord &o = *t.otherTeam;
  const BallRecord &b = ball();
  const bool beyond = ownZ(t, b.position.z) < -pitch().length / 4;
  const PlayerObject *owner = b.owner;
  if (owner && !(t.teamFlags & TF_ATTACKING))
    return 0;
  if (!owner) {
    if (beyond)
      return 1;
    // For a loose ball the team's nearest man is judged as though he had it.
    owner = Team_nearestToBall(&t, SLOT_NONE);
  }
  if (!owner || owner->team != &t)
    return 0;
  if (inAttackingHalf(t, owner->loco.posZ) &&
      (t.shooter || (t.teamFlags & TF_GO_WIDE) || Pitch_inPenaltyAreaAt(t.end ^ 1, Player_position(owner))))
    return 1;
  const int32_t margin = t.attackCount - o.goalSideCount;
  if (beyond && margin <= -3)
    return 0;
  // Needs at least two more attackers than goal-side opponents: 4 against 2 passes, 3 against 2
  // doesn't.
  return inAttackingThird(t, owner->loco.posZ) && margin > 1 ? 1 : 0;
}

// --- set-piece members -----------------------------------------------------------

void TeamAi_clearSetPieceTakers(int team)
{
  Match_traceCallArg("TeamAi_clearSetPieceTakers", team);
  TeamRecord &t = *Team_get(team);
  for (PlayerObject *&m : t.setPieceMembers) {
    if (m)
      m->setPieceSlot = -1;
    m = nullptr;
  }
}

// A player who already holds another slot swaps with the holder of slot n,
// or moves into it when it is empty.
void TeamAi_setSetPieceMember(int team, PlayerObject *player, int slot)
{
  if (slot < 0 || slot > 2)
    return;
  TeamRecord &t = *Team_get(team);
  PlayerObject *holder = t.setPieceMembers[slot];
  if (!player) {
    if (holder)
      holder->setPieceSlot = -1;
    t.setPieceMembers[slot] = nullptr;
    return;
  }
  const int old = player->setPieceSlot;
  // The team's entry is checked as well as the player's number, so an outdated setPieceSlot can't
  // overwrite somebody else's place.
  if (old >= 0 && old <= 2 && old != slot && t.setPieceMembers[old] == player) {
    t.setPieceMembers[old] = holder;
    if (holder)
      holder->setPieceSlot = old;
  } else if (holder && holder != player) {
    // The displaced man loses his number, which keeps the player's slot and the team's list in
    // agreement.
    holder->setPieceSlot = -1;
  }
  t.setPieceMembers[slot] = player;
  player->setPieceSlot = slot;
}

void TeamAi_prepareRestart(int team)
{
  const MatchPlayState &play = *Match_playState();
  const int phase = play.phase;
  if (play.restartTeam != team ||
      !(phase == PHASE_THROW_IN || phase == PHASE_CORNER || phase == PHASE_GOAL_KICK || phase == PHASE_FREE_KICK))
    return;
  TeamRecord &t = *Team_get(team);
  PlayerObject *taker = t.ballSidePlayer;
  if (!taker || taker->team != &t)
    return;
  const PitchGeometry &g = pitch();
  const Point3 ballAt{ball().position.x, 0, ball().position.z};
  const int32_t forward = t.end == 1 ? -1 : 1;
  const int32_t goalZ = g.goalLineZ[t.end ^ 1];
  // 1. Who may not take part.
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    // The sign makes positive mean towards the attacked goal. With forward -1 and the ball at 0, a
    // run target at -200 gives 200, over 160, and bars him.
    const bool ahead = phase == PHASE_FREE_KICK && (Player_runTarget(p).z - ballAt.z) * forward > 160;
    if (injured(p) || p->formationSlot == 0 || ahead)
      p->flags |= PF_RESERVED;
  }
  const Point3 from = Player_position(taker);
  PlayerObject *members[3] = {};
  auto choose = [&](int n, const Point3 &point) {
    PlayerObject *m = Team_nearestByTarget(point, &t, taker->currentSlot, nullptr);
    if (m && m != taker) {
      members[n] = m;
      // Marks him as taken before the next search, so the order of the choose calls sets who gets
      // first pick.
      m->flags |= PF_RESERVED;
    }
  };
  auto towards = [&](const Point3 &to, int32_t length) {
    Point3 out;
    Fix_pointAtAngle(from, length, MATH_atan2(to.x - from.x, to.z - from.z), &out);
    out.y = 0;
    return out;
  };
  const int32_t side = sgn(from.x);
  if (phase == PHASE_THROW_IN) {
    choose(0, Point3{side * (g.halfWidth - 576), 0, from.z});
    const Point3 corner{side * g.halfWidth, 0, goalZ};
    // Near the corner that direction leaves too little room, so at 479 or less the second man is
    // sought towards the centre spot.
    const bool far = Fix_approxLength(corner.x - from.x, corner.z - from.z) > 479;
    choose(1, towards(far ? corner : Point3{0, 0, 0}, 576));
    choose(2, towards(Point3{0, 0, goalZ}, 576));
  } else if (phase == PHASE_CORNER) {
    const int32_t z = goalZ - forward * 480;
    // The first choice is the side away from the taker: from the positive side, x is -228.
    choose(0, Point3{-side * kPostX, 0, z});
    choose(1, Point3{side * kPostX, 0, z});
    choose(2, Point3{0, 0, goalZ - forward * g.penaltyAreaDepth});
  } else {
    choose(0, ballAt);
    const int32_t r = phase == PHASE_FREE_KICK ? 720 : 960;
    int32_t z = from.z + forward * r;
    // Keeps the point on the pitch: with forward -1, a z of -2220 against a goal line at -2000
    // becomes -2000.
    if ((z - goalZ) * forward > 0)
      z = goalZ;
    const int32_t firstX = members[0] ? members[0]->loco.posX : ballAt.x;
    // Sends the second man towards the touchline on the other side of the ball from the first, so
    // the two options spread out. He goes half the way there, at most 2 * r.
    const int32_t touch = firstX >= ballAt.x ? -g.halfWidth : g.halfWidth;
    const int32_t dx = std::clamp((touch - from.x) / 2, -2 * r, 2 * r);
    choose(1, Point3{from.x + dx, 0, z});
    choose(2, Point3{from.x / 2, 0, (from.z + goalZ) / 2});
  }
  // 3. Everybody is available again; the members take their slots.
  for (int i = 0; i < onPitch(t); i++)
    t.players[i]->flags &= ~PF_RESERVED;
  // Clears the previous members first, so a slot for which nobody was found ends up empty instead
  // of keeping an old man.
  TeamAi_clearSetPieceTakers(team);
  for (int n = 0; n < 3; n++)
    if (members[n])
      TeamAi_setSetPieceMember(team, members[n], n);
}
