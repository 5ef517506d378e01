// Team manoeuvres: one collective move per team at a time, 1 the step-up
// (the defenders move up to a line to leave the forward offside), 2 and 3
// timed runs of one player along the offside line, 4 the double team (two
// players close down one opponent). The team update runs the manoeuvre
// every step while it lasts; the players taking part are in the action
// states 896..899 and carry the manoeuvre flag. The state lives in the team
// record (`manoeuvre` and the manoeuvre block).
#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/jockey.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A bit of manoeuvreFlags. While it is set the manoeuvre stays active but has nothing to act on;
// its players see the bit in their own action step and drop out, and can be taken on again later.
constexpr uint32_t kPaused = 1u << 0;
// In ticks, compared with manoeuvreTimer.
constexpr int32_t kStepUpTime = 360;
constexpr int32_t kLevelGap = 240;   // the forward this close to the ball is level with it
constexpr int kTrapMax = 6;
constexpr int32_t kApartAngle = 114; // double-teamers come from different sides
// 5 units a tick in 16.16; holds the runner back along the offside line.
constexpr int32_t kRunSpeedCap = 0x50000;

const BallRecord &ball() { return *Ball_record(); }
const PitchGeometry &geo() { return *Pitch_geometry(); }
bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }
Point3 at(const PlayerObject *p) { return Player_position(p); }
int32_t dist(const Point3 &a, const Point3 &b) { return Fix_approxLength(b.x - a.x, b.z - a.z); }
// Equal points have no direction, so they give 0 without calling atan2.
int32_t heading(const Point3 &a, const Point3 &b)
{
  return a.x == b.x && a.z == b.z ? 0 : Animate_fold(MATH_atan2(b.x - a.x, b.z - a.z));
}
bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }
// Capped at 11, the size of the sorting array in TeamAi_startDoubleTeam.
int onPitch(const TeamRecord &t) { return std::clamp(t.playerCount, 0, 11); }

// The team AI takes a player into a manoeuvre only from a state that may be
// broken off, or from another manoeuvre.
bool available(const PlayerObject *p) { return (p->action >> 7) == 7 || (p->flags & PF_ACTION_INTERRUPTIBLE); }

// The team's frame turned so that its own goal is at -z.
int32_t sign(const TeamRecord &t) { return (t.end & 1) ? -1 : 1; }
int32_t ownGoalZ(const TeamRecord &t) { return geo().goalLineZ[t.end & 1]; }
int32_t attackedGoalZ(const TeamRecord &t) { return geo().goalLineZ[(t.end & 1) ? 0 : 1]; }
Point3 ownGoal(const TeamRecord &t) { return Point3{0, 0, ownGoalZ(t)}; }

bool keeperHolding(const PlayerObject *p)
{
  return p && p->formationSlot == 0 && ball().owner == p && (ball().flags & BF_HELD);
}

// A player leaves the double team.
void leaveDoubleTeam(PlayerObject *p, bool reset)
{
  TeamRecord &t = *p->team;
  // Counted down just for a player still marked in a running double team, so he is not subtracted
  // twice or from another manoeuvre. Pass reset as false when he has already been given a new
  // action.
  if ((p->flags & PF_MANOEUVRE) && t.manoeuvre == 4 && t.engagedCount > 0)
    t.engagedCount--;
  p->flags &= ~PF_MANOEUVRE;
  if (reset)
    Player_resetAction(p);
}

// The offside reference of the timed runs in the team's turned frame: the
// most advanced of the half-way line, the ball and the opponents' deepest
// player.
int32_t runReference(const TeamRecord &t)
{
  // With sign -1, the ball at z -300 and the deepest opponent at -500, the reference is 500.
  const int32_t s = sign(t);
  int32_t ref = std::max(0, s * ball().position.z);
  if (t.otherTeam && t.otherTeam->deepestPlayer)
    ref = std::max(ref, s * t.otherTeam->deepestPlayer->loco.posZ);
  return ref;
}

// The computer-controlled outfield team mate, not the ball owner, nearest
// the corner by |dx| + |dz|.
PlayerObject *runnerFor(TeamRecord &t, const Point3 &corner)
{
  PlayerObject *best = nullptr;
  int64_t bestD = 0;
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    // A formationSlot of 0 is the keeper. Players under user control are left alone.
    if (!p || p->formationSlot == 0 || p->control || ball().owner == p || !available(p))
      continue;
    const int64_t d = std::abs(int64_t(p->loco.posX) - corner.x) + std::abs(int64_t(p->loco.posZ) - corner.z);
    // Strictly nearer, so the earlier player in the list wins a tie; null if nobody qualifies.
    if (!best || d < bestD) {
      best = p;
      bestD = d;
    }
  }
  return best;
}

// Recomputes the trap line from the opposing forward and the ball each step and recruits defenders
// behind it. Places freed by players who drop out are filled again.
void runStepUp(TeamRecord &t)
{
  if (!openPlay()) {
    TeamAi_endManoeuvre(t.index);
    return;
  }
  const PlayerObject *owner = ball().owner;
  // The trap has lasted long enough, or the team has won the ball. A loose ball does not end it.
  if (t.manoeuvreTimer > kStepUpTime || (owner && owner->team == &t)) {
    TeamAi_endManoeuvre(t.index);
    return;
  }
  const PlayerObject *front = t.otherTeam ? t.otherTeam->mostAdvancedPlayer : nullptr;
  if (!front) {
    t.manoeuvreFlags |= kPaused;
    return;
  }
  const int32_t s = sign(t);
  const int32_t b = s * front->loco.posZ;
  // Whichever of the ball's position and its target point lies nearer the own goal, so a pass
  // played back towards the defence already counts.
  const int32_t r = std::min(s * ball().position.z, s * ball().targetPoint.z);
  // With the forward at -900 and the ball at -500 the gap is 400 and the line comes to -740. With
  // the ball at 200 the advance is cut to 240 and the line is -660.
  const int32_t gap = std::abs(r - b);
  if (gap < kLevelGap) {
    t.manoeuvreFlags |= kPaused;
    return;
  }
  // Up from the forward towards the ball, never into the opponents' half.
  const int32_t line = std::min(b + std::min(gap - kLevelGap, kLevelGap), 0);
  // Back from the turned frame to pitch coordinates, as TeamAi_stepUp reads it.
  t.trapLineZ = s * line;
  for (int i = 0; i < onPitch(t) && t.trapCount < kTrapMax; i++) {
    PlayerObject *p = t.players[i];
    if (!p || p->formationSlot == 0 || p->control || (p->flags & PF_MANOEUVRE) || !available(p))
      continue;
    // Takes those level with the line or nearer their own goal; players already ahead of it need
    // not step up. The manoeuvre mark is set later, by TeamAi_stepUp.
    if (s * p->loco.posZ <= line) {
      t.trapCount++;
      Player_setAction(p, ACTION_STEP_UP, 0, 0, 0, 0);
    }
  }
  t.manoeuvreFlags &= ~kPaused;
}

// Target index 0 follows whoever has the ball, while 1 to 3 stay on one set-piece player. Each
// step this checks that the target still makes sense, then tops up the pair.
void runDoubleTeam(TeamRecord &t)
{
  const int index = t.targetIndex;
  const bool open = openPlay();
  if (!open && index == 0) {
    TeamAi_endManoeuvre(t.index);
    return;
  }
  const BallRecord &b = ball();
  PlayerObject *owner = b.owner;
  const PlayerObject *passTarget = t.otherTeam ? t.otherTeam->designatedReceiver : nullptr;
  if (owner) {
    // Nobody can be closed down once the own team has the ball, nor, when following the owner,
    // while the ball is held.
    if ((index == 0 && (b.flags & BF_HELD)) || owner->team == &t) {
      TeamAi_endManoeuvre(t.index);
      return;
    }
    if (owner != t.doubleTarget) {
      // Following the ball, the pair is chosen afresh for the new owner. A fixed target is given
      // up in open play unless the pass is meant for him.
      if (index == 0) {
        TeamAi_startDoubleTeam(t.index, owner);
      } else if (open && passTarget != t.doubleTarget) {
        TeamAi_endManoeuvre(t.index);
        return;
      }
    }
  } else if (open && index != 0) {
    // The ball is loose: a fixed target is worth marking just as long as he is the intended
    // receiver.
    if (passTarget != t.doubleTarget) {
      TeamAi_endManoeuvre(t.index);
      return;
    }
  } else if (PlayerObject *current = TeamAi_manoeuvreTarget(t.index, index)) {
    if (current != t.doubleTarget)
      TeamAi_startDoubleTeam(t.index, current);
  } else {
    t.doubleTarget = nullptr;
    t.manoeuvreFlags |= kPaused;
    return;
  }
  t.manoeuvreFlags &= ~kPaused;
  // TeamAi_startDoubleTeam starts its count from zero, so this picks the whole pair again and does
  // not merely add the missing player.
  if (t.engagedCount < 2 && t.playerCount > 2)
    TeamAi_startDoubleTeam(t.index, index != 0 ? t.doubleTarget : TeamAi_manoeuvreTarget(t.index, 0));
  if (PlayerObject *closer = t.doubleCloser; closer && closer != t.ballSidePlayer) {
    // The key player who stepped out to close the ball down joins again.
    t.doubleCloser = nullptr;
    // The mark is tested so that he is not counted twice.
    if (!(closer->flags & PF_MANOEUVRE)) {
      closer->flags |= PF_MANOEUVRE;
      t.engagedCount++;
    }
    Player_setAction(closer, ACTION_DOUBLE_TEAM, 0, 0, 0, 0);
  }
}

// The timed runs: step 0 in towards the middle (A) or out to the touch line
// (B), step 1 along the offside line.
void coverCorner(PlayerObject *p, int state)
{
  TeamRecord *team = p->team;
  if (!team) {
    Player_resetAction(p);
    return;
  }
  TeamRecord &t = *team;
  const PlayerObject *owner = ball().owner;
  // The mark is taken off this player alone; the team's manoeuvre is left as it is because it
  // belongs to others now.
  if (t.manoeuvre != state) {
    p->flags &= ~PF_MANOEUVRE;
    Player_resetAction(p);  // another manoeuvre runs or none: he only leaves
    return;
  }
  // The run has lost its purpose: he kicked or has the ball, is the one nearest to it for his
  // team, the opponents won it, or a user took him over. This ends it for the team too.
  if (p == ball().lastKicker || p == t.ballSidePlayer || (owner && (owner == p || owner->team != &t)) ||
      p->control) {
    TeamAi_endManoeuvre(t.index);
    Player_resetAction(p);
    return;
  }
  p->flags |= PF_MANOEUVRE;
  const int32_t s = sign(t);
  const int32_t ref = runReference(t);
  const int32_t e = s * p->loco.posZ;
  const int32_t x = p->loco.posX;
  LocoRecord &l = p->loco;
  Point3 target{x, 0, p->loco.posZ};
  if (p->actionStep == 0) {
    int32_t tx = 0;
    // 128 units inside the touch line on the side stored by startTimedRun.
    if (state == 3)
      tx = (t.cornerSide ? 1 : -1) * (geo().halfWidth - 128);
    // Moves up while running across, by 160 or more, but stops 160 short of the reference. At x
    // 300, depth 100 and reference 500, the wish is 760 and the limit gives 340.
    const int32_t z = std::min(e + std::max(960 - std::abs(x), 160), ref - 160);
    target = Point3{tx, 0, s * z};
    Player_boost(p, l.sprintSpeed);
    Player_runTo(p, target);
    // Judged by the sideways position alone; how far up he has come does not matter.
    const bool reached = state == 2 ? std::abs(x) <= 160 : std::abs(x - tx) <= 80;
    if (reached)
      p->actionStep = 1;
    return;
  }
  // More than 160 beyond the reference he would be well offside, so the run is over.
  if (e > ref + 160) {
    TeamAi_endManoeuvre(t.index);
    Player_resetAction(p);
    return;
  }
  int32_t tx = x;
  // Run A drifts towards the ball's side; run B keeps to its touch line.
  if (state == 2)
    tx = x + (ball().position.x >= 0 ? 240 : -240);
  // The target is set again from his own position each step, so it stays 160 ahead and he does not
  // arrive.
  target = Point3{tx, 0, s * (e + 160)};
  if (std::abs(ref - e) < 240)
    Player_boost(p, std::min(l.sprintSpeed, kRunSpeedCap));
  else
    l.speedCap = std::min(l.runSpeed, kRunSpeedCap);
  Player_runTo(p, target);
}

void startTimedRun(int team, int state)
{
  TeamRecord &t = *Team_get(team);
  // The runs are timed against the opponents' last line, which needs at least two of them.
  if (!t.otherTeam || t.otherTeam->playerCount < 2)
    return;
  // Starting the same run again releases its old runner first. Players of a different manoeuvre
  // are not reset here; they leave when their own step finds the number changed.
  if (t.manoeuvre == state) {
    PlayerObject *old = state == 2 ? t.cornerRunnerA : t.cornerRunnerB;
    TeamAi_endManoeuvre(team);
    if (old)
      Player_resetAction(old);
  }
  t.manoeuvre = state;
  t.manoeuvreTimer = 0;
  t.manoeuvreFlags = 0;
  const int32_t bx = ball().position.x;
  Point3 corner;
  if (state == 2) {
    // The corner serves just to choose the runner. With the ball at x 100, run A looks near the
    // far corner at the attacked end, and run B near the corner on the ball's side at the own end.
    corner = Point3{bx >= 0 ? -geo().halfWidth : geo().halfWidth, 0, attackedGoalZ(t)};
  } else {
    t.cornerSide = bx >= 0 ? 1 : 0;
    corner = Point3{bx >= 0 ? geo().halfWidth : -geo().halfWidth, 0, ownGoalZ(t)};
  }
  PlayerObject *runner = runnerFor(t, corner);
  (state == 2 ? t.cornerRunnerA : t.cornerRunnerB) = runner;
  if (!runner) {
    // Without a runner the number set above must be cleared again, or the team would seem busy.
    TeamAi_endManoeuvre(team);
    return;
  }
  runner->flags |= PF_MANOEUVRE;
  Player_setAction(runner, state == 2 ? ACTION_COVER_CORNER_A : ACTION_COVER_CORNER_B, 0, 0, 0, 0);
}

} // namespace

// Sets up the state but picks nobody; runStepUp recruits as soon as it has a line.
void TeamAi_startStepUp(int team)
{
  TeamRecord &t = *Team_get(team);
  if (t.playerCount <= 4 || !t.otherTeam || t.otherTeam->playerCount <= 1)
    return;
  t.manoeuvre = 1;
  t.trapCount = 0;
  t.manoeuvreTimer = 0;
  t.manoeuvreFlags = 0;
}

// Index 0 falls back from the opposing owner to the last kicker and then to their player nearest
// the ball, so a loose ball still gives a target. Indices 1 to 3 read the set-piece list; others
// give null.
PlayerObject *TeamAi_manoeuvreTarget(int team, int index)
{
  TeamRecord &t = *Team_get(team);
  TeamRecord *other = t.otherTeam;
  if (!other)
    return nullptr;
  if (index == 0) {
    PlayerObject *owner = ball().owner;
    if (owner && owner->team == other)
      return owner;
    PlayerObject *last = ball().lastKicker;
    if (last && last->team == other)
      return last;
    return other->ballSidePlayer;
  }
  return index >= 1 && index <= 3 ? other->setPieceMembers[index - 1] : nullptr;
}

void TeamAi_clearManoeuvreMarks(int team)
{
  // Clears the marks but leaves the actions running, so each player leaves by himself at his next
  // action step.
  TeamRecord &t = *Team_get(team);
  for (PlayerObject *p : t.players)
    if (p)
      p->flags &= ~PF_MANOEUVRE;
}

void TeamAi_startDoubleTeam(int team, PlayerObject *target)
{
  TeamRecord &t = *Team_get(team);
  // Starts from nothing: earlier members lose their mark and drop out unless they are chosen again
  // below. They can be, since available accepts the manoeuvre states.
  t.engagedCount = 0;
  TeamAi_clearManoeuvreMarks(team);
  t.doubleTarget = target;
  t.doubleCloser = nullptr;
  if (!target)
    return;
  // Team mates nearest the target first; list order breaks ties.
  PlayerObject *order[11];
  int n = 0;
  for (int i = 0; i < onPitch(t); i++)
    if (t.players[i])
      order[n++] = t.players[i];
  const Point3 tp = at(target);
  std::stable_sort(order, order + n,
                   [&](const PlayerObject *a, const PlayerObject *b) { return dist(at(a), tp) < dist(at(b), tp); });
  // Two places, matching the bound of engagedCount in the loop.
  const PlayerObject *taken[2] = {};
  for (int k = 0; k < n && t.engagedCount < 2; k++) {
    PlayerObject *p = order[k];
    if (p->formationSlot == 0 || injured(p) || p->control || !available(p))
      continue;
    bool sameSide = false;
    // Compares the bearings to the target. With a first man at 0, one at 100 is rejected and one
    // at 200 accepted. If nobody comes from another side, one man goes alone.
    for (int j = 0; j < t.engagedCount; j++)
      sameSide |= std::abs(Animate_fold(heading(at(p), tp) - heading(at(taken[j]), tp))) <= kApartAngle;
    if (sameSide)
      continue;
    taken[t.engagedCount++] = p;
    p->flags |= PF_MANOEUVRE;
    Player_setAction(p, ACTION_DOUBLE_TEAM, 0, 0, 0, 0);
  }
}

// Returns how many players were engaged; a refused start leaves everything as it was and returns
// the present count.
int TeamAi_startManoeuvre4(int team, int index)
{
  TeamRecord &t = *Team_get(team);
  if (t.playerCount <= 2 || !t.otherTeam || t.otherTeam->playerCount <= 1)
    return t.engagedCount;
  PlayerObject *target = TeamAi_manoeuvreTarget(team, index);
  // Outside open play just a fixed set-piece target that exists is accepted, as runDoubleTeam
  // would end the other kind at once.
  if (!openPlay() && !(index != 0 && target))
    return t.engagedCount;
  t.manoeuvre = 4;
  t.manoeuvreTimer = 0;
  t.manoeuvreFlags = 0;
  t.engagedCount = 0;
  t.targetIndex = int16_t(index);
  TeamAi_startDoubleTeam(team, target);
  return t.engagedCount;
}

void TeamAi_coverCornerAStart(int team) { startTimedRun(team, 2); }
void TeamAi_coverCornerBStart(int team) { startTimedRun(team, 3); }

int TeamAi_getManoeuvre(int team)
{
  const TeamRecord &t = *Team_get(team);
  // A double team on a fixed set-piece target is reported as no manoeuvre.
  return t.manoeuvre == 4 && t.targetIndex != 0 ? 0 : t.manoeuvre;
}

// Players are not reset here: their action steps see the number 0 or the missing mark and return
// them to normal play.
void TeamAi_endManoeuvre(int team)
{
  TeamAi_clearManoeuvreMarks(team);
  Team_get(team)->manoeuvre = 0;
}

void TeamAi_runManoeuvre(int team)
{
  TeamRecord &t = *Team_get(team);
  // Advanced before the manoeuvre runs, so its time limit includes this step.
  t.manoeuvreTimer += Match_clock()->stepTicks;
  switch (t.manoeuvre) {
  case 1:
    runStepUp(t);
    break;
  case 2:
  case 3:
    // The runner's own state ends a timed run; outside open play it ends.
    if (!openPlay())
      TeamAi_endManoeuvre(team);
    break;
  case 4:
    runDoubleTeam(t);
    break;
  default:
    break;
  }
}

void TeamAi_stepUp(PlayerObject *p)
{
  TeamRecord *team = p->team;
  // The trap is over or paused, or a user took him over. Giving his place back lets runStepUp
  // recruit someone else.
  if (!team || team->manoeuvre != 1 || (team->manoeuvreFlags & kPaused) || p->control) {
    if (team && team->trapCount > 0)
      team->trapCount--;
    p->flags &= ~PF_MANOEUVRE;
    Player_resetAction(p);
    return;
  }
  p->flags |= PF_MANOEUVRE;
  // He plays normally first. If that put him into another action, the trap must not override it.
  Action_play(p);
  if (p->action != ACTION_STEP_UP)
    return;
  const int32_t s = sign(*team);
  Point3 target = Player_runTarget(p);
  // Steps in just when his normal run would leave him behind the line, and then changes the depth
  // but not x. With sign -1 and the line at z 740, a target at 900 is moved to 740.
  if (s * target.z < s * team->trapLineZ) {
    target.z = team->trapLineZ;
    target.y = 0;
    Player_boost(p, p->loco.sprintSpeed);
    Player_runTo(p, target);
  }
}

void TeamAi_coverCornerA(PlayerObject *p) { coverCorner(p, 2); }
void TeamAi_coverCornerB(PlayerObject *p) { coverCorner(p, 3); }

void TeamAi_doubleTeam(PlayerObject *p)
{
  TeamRecord *team = p->team;
  if (!team) {
    Player_resetAction(p);
    return;
  }
  TeamRecord &t = *team;
  PlayerObject *target = t.doubleTarget;
  // The mark matters as well: when the pair is chosen again, those who were not picked leave here.
  if (t.manoeuvre != 4 || (t.manoeuvreFlags & kPaused) || !target || !(p->flags & PF_MANOEUVRE)) {
    leaveDoubleTeam(p, true);
    return;
  }
  const BallRecord &b = ball();
  // The ball is loose and he is nearest for his team, so he goes for it; runDoubleTeam lets him
  // rejoin once another man is nearer.
  if (!b.owner && p == t.ballSidePlayer) {
    t.doubleCloser = p;
    leaveDoubleTeam(p, true);
    return;
  }
  const Point3 here = at(p);
  Point3 point;
  if (openPlay()) {
    const Point3 tt = Player_runTarget(target);
    const Point3 from{tt.x, 0, tt.z};
    // In open play he aims 96 units goal-side of where the target is running to, blocking the way
    // to his own goal.
    Fix_pointAtAngle(from, 96, heading(from, ownGoal(t)), &point);
  } else {
    const Point3 tp = at(target);
    // Otherwise he stands 96 units from the target on the side he comes from, so the two men keep
    // apart.
    Fix_pointAtAngle(tp, 96, heading(tp, here), &point);
  }
  point.y = 0;
  const bool holding = keeperHolding(target);
  const int32_t d = dist(here, point);
  // Sprints when far off, except towards a keeper with the ball in his hands.
  if (d > 320 && !holding)
    Player_boost(p, p->loco.sprintSpeed);
  if (b.owner == target && !holding && d < 192 && b.position.y < 32 &&
      Jockey_challengeScore(p, target, dist(here, b.position)) > 0) {
    // Raised for the attempt and taken back if no tackle starts, so that he cannot be pulled out
    // of the double team by it.
    p->flags |= PF_ACTION_INTERRUPTIBLE;
    if (Tackle_try(p, 3)) {
      // No reset here, as that would cancel the tackle just begun.
      leaveDoubleTeam(p, false);
      return;
    }
    p->flags &= ~PF_ACTION_INTERRUPTIBLE;
  }
  Player_runTo(p, point);
}
