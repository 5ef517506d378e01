// The normal decision handler, the ball-out check and the restart points;
// see the header.
#include "pc/source/match/decision.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/shootout.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/team.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"

#include <cstdlib>
#include <initializer_list>

namespace {

// Turns the ball leaving the pitch, and the referee's other decisions, into the next restart.
// Referee_checkBallOut works out from the crossing point who touched the ball last and what is
// awarded, leaves the scorer in the play state and asks for a decision. Referee_onDecision then
// stores the pending phase and the restart team, queues the flow steps and starts the first.
// Referee_setRestartPoint reads that restart team to choose an end, so the team has to be stored
// before it is called.
MatchPlayState &play() { return *Match_playState(); }
MatchClock &clock() { return *Match_clock(); }
MatchSettings &settings() { return *Match_settings(); }

// Gives -1 for no player or no team, which matches neither side, so callers can compare without a
// null test.
int teamOf(const PlayerObject *p) { return p && p->team ? p->team->index : -1; }

void push(std::initializer_list<int> steps)
{
  for (int s : steps)
    Flow_pushStep(s);
}

void broadcastPair(int code, PlayerObject *keeper, PlayerObject *scorer)
{
  PlayerObject *payload[2] = {keeper, scorer};
  Event_broadcast(code, payload, sizeof payload);
}

// Clock seconds, with the seconds played beyond the period's length taken
// off in added time.
int32_t eventTime()
{
  const MatchClock &c = clock();
  // A goal at match second 5460, with 2760 seconds played of a 2700 second period, is recorded at
  // 5400.
  return c.matchSeconds - (c.periodSeconds > c.periodLength ? c.periodSeconds - c.periodLength : 0);
}

void onGoal(int team)
{
  MatchPlayState &p = play();
  MatchClock &c = clock();
  c.clockFlags |= CLOCK_STOPPAGE;
  PlayerObject *scorer = p.scorer, *own = p.ownGoalPlayer;
  // The players outrank the team argument, which counts only when there is no scorer. For an own
  // goal by team 0, team 1 scores and team 0 both concedes and restarts.
  int scoringTeam = scorer ? teamOf(scorer) : team & 1;
  if (own)
    scoringTeam = 1 - teamOf(own);
  const int conceding = own ? teamOf(own) : 1 - scoringTeam;
  p.restartTeam = conceding;
  const bool penalty = p.previousPhase == PHASE_PENALTY && scorer && scorer == p.penaltyTaker;
  // For an own goal the scorer is the player who put it in, so it is filed under his own team with
  // the own-goal flag set.
  if (scorer)
    MatchRecord_addGoal(teamOf(scorer), scorer->indexInTeam, own != nullptr, penalty, eventTime());
  PlayerObject *keeper = Team_getGoalkeeper(conceding);
  if (!own && scorer)
    MatchRecord_team(teamOf(scorer))->shotsOnTarget++;
  p.matchFlags &= ~0x200u;
  const int32_t limit = settings().goalLimit;
  const bool golden = c.periodKind == 2;
  // The score is read after MatchRecord_addGoal, so the goal just scored counts towards the limit.
  const bool limitReached =
      c.periodKind == 4 && limit > 0 && MatchRecord_get()->score[team & 1] >= limit;
  if (golden || limitReached) {
    c.clockFlags |= CLOCK_PERIOD_ENDED;
    Event_broadcast(EV_GOAL_SCORED);
    broadcastPair(EV_GOAL_DETAILS, keeper, scorer);
    if (golden)
      Event_broadcast(EV_MATCH_OVER);
    push({STEP_POSITIONING, STEP_PHASE13, STEP_AWAIT_RESUME});
    const MatchRecord &r = *MatchRecord_get();
    Referee_finishWithWinner(r.score[0] > r.score[1] ? 0 : 1);
    push({STEP_AWAIT_RESUME, STEP_PERIOD_OVER});
    return;
  }
  p.pendingPhase = PHASE_KICK_OFF;
  Event_broadcast(EV_GOAL_SCORED);
  broadcastPair(EV_GOAL_DETAILS, keeper, scorer);
  Referee_setRestartPoint(PHASE_KICK_OFF);
  push({STEP_POSITIONING, STEP_PHASE13, STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
}

} // namespace

void Referee_onDecision(int kind, int team)
{
  MatchPlayState &p = play();
  MatchClock &c = clock();
  // Steps left from an earlier decision are dropped first; otherwise they would run mixed with the
  // ones queued below.
  Flow_clearSteps();
  p.restartTeam = team;
  const RefereeIncident &inc = *Referee_incident();
  switch (kind) {
  case DEC_PERIOD_START:
    // CLOCK_AWAITING_KICK_OFF makes Clock_advance return at once until DEC_PLAY_RESUMES clears it,
    // so the walk-out takes no match time.
    c.clockFlags |= CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF;
    p.pendingPhase = PHASE_KICK_OFF;
    Match_setPlayPhase(PHASE_WALK_OUT, team);
    Event_broadcast(EV_KICK_OFF_AWARDED);
    push({STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    break;
  case DEC_THROW_IN:
    c.clockFlags |= CLOCK_STOPPAGE;
    p.pendingPhase = PHASE_THROW_IN;
    Event_broadcast(EV_THROW_IN_AWARDED);
    push({STEP_POSITIONING, STEP_PLAYERS_IDLE, STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    break;
  case DEC_CORNER:
    c.clockFlags |= CLOCK_STOPPAGE;
    p.pendingPhase = PHASE_CORNER;
    Event_broadcast(p.phase == PHASE_PENALTY ? EV_GOAL_KICK_AWARDED : EV_CORNER_AWARDED);
    MatchRecord_team(team)->corners++;
    push({STEP_POSITIONING, STEP_PLAYERS_IDLE, STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    break;
  case DEC_GOAL_KICK:
    c.clockFlags |= CLOCK_STOPPAGE;
    p.pendingPhase = PHASE_GOAL_KICK;
    Event_broadcast(EV_GOAL_KICK_AWARDED);
    push({STEP_POSITIONING, STEP_PLAYERS_IDLE, STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    break;
  // Play goes on here: no stoppage is set, no restart is pending and no steps are queued.
  case DEC_KEEPER_HOLDS:
    Team_assignRestartRoles(0);
    Team_assignRestartRoles(1);
    break;
  case DEC_GOAL:
    onGoal(team);
    break;
  case DEC_FOUL:
    c.clockFlags |= CLOCK_STOPPAGE;
    p.pendingPhase = inc.inOwnArea ? PHASE_PENALTY : PHASE_FREE_KICK;
    // The restart goes to the offender's opponents. With no offender known, team is taken as the
    // side that fouled, so the other one gets it.
    p.restartTeam = inc.offender && inc.offender->team ? 1 - inc.offender->team->index : 1 - (team & 1);
    MatchRecord_countFoul();
    push({STEP_POSITIONING, STEP_BOOKING, STEP_AWAIT_RESUME, STEP_SEND_OFF, STEP_SET_UP_RESTART});
    break;
  case DEC_OFFSIDE:
    c.clockFlags |= CLOCK_STOPPAGE;
    p.pendingPhase = PHASE_FREE_KICK;
    // Unlike for a foul, with no offender known team is taken as the side that gets the kick.
    p.restartTeam = inc.offender && inc.offender->team ? 1 - inc.offender->team->index : team;
    MatchRecord_countOffence();
    push({STEP_FOUL_WHISTLE, STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    break;
  case DEC_PERIOD_END: {
    c.clockFlags |= CLOCK_STOPPAGE | CLOCK_PERIOD_ENDED;
    p.pendingPhase = PHASE_PLACED;
    // Has to come before the broadcast below, which reads outcomeKind to choose between the end of
    // a period and the end of the match.
    Referee_decidePeriodOutcome();
    p.matchFlags |= MF_PLAY_STOPPED;
    Event_broadcast(p.outcomeKind == OUTCOME_MORE_PERIODS ? EV_PERIOD_END : EV_MATCH_OVER);
    Team_clearMotionCallbacks(0, 0);
    Team_clearMotionCallbacks(1, 0);
    Flow_pushStep(STEP_POSITIONING);
    if (!Team_mustForfeit(0) && !Team_mustForfeit(1))
      Flow_pushStep(STEP_PLAYERS_IDLE);
    push({STEP_APPLY_OUTCOME, STEP_AWAIT_RESUME, STEP_PERIOD_OVER});
    break;
  }
  case DEC_PLAY_RESUMES:
    c.clockFlags &= ~(CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF);
    p.matchFlags &= ~MF_RESTART_PENDING;
    Ball_record()->flags &= ~BF_OUT_OF_PLAY;
    // Points at the live ball position rather than a copy, so the focus follows the ball in open
    // play.
    p.focusPoint = &Ball_record()->position;
    Match_setPlayPhase(PHASE_OPEN_PLAY, team);
    Team_clearMotionCallbacks(0, 1);
    Team_clearMotionCallbacks(1, 1);
    Event_broadcast(EV_PLAY_RESUMED);
    break;
  case DEC_NEAR_MISS:
    c.clockFlags |= CLOCK_STOPPAGE;
    p.pendingPhase = PHASE_GOAL_KICK;
    Event_broadcast(EV_NEAR_MISS);
    Event_broadcast(EV_GOAL_KICK_AWARDED);
    push({STEP_PHASE20, STEP_PLAYERS_IDLE, STEP_AWAIT_RESUME, STEP_SET_UP_RESTART});
    break;
  case DEC_SEND_OFF: {
    c.clockFlags |= CLOCK_STOPPAGE;
    p.pendingPhase = PHASE_FREE_KICK;
    PlayerObject *o = inc.offender;
    p.restartTeam = o && o->team ? 1 - o->team->index : 0;
    // The red card of a menu send-off is recorded with the decision itself.
    if (o && o->team)
      MatchRecord_applyCard(o->team->index, o->squadIndex, 2);
    Event_broadcast(EV_SEND_OFF_ORDERED);
    push({STEP_POSITIONING, STEP_AWAIT_RESUME, STEP_SEND_OFF, STEP_SET_UP_RESTART});
    break;
  }
  default:
    break;
  }
  // Tests the flag rather than the kind, so resumed play, which has just cleared it, skips the
  // set-play work.
  if (c.clockFlags & CLOCK_STOPPAGE)
    SetPlay_onRefereeDecision();
  Flow_nextStep();
}

void Referee_checkBallOut()
{
  MatchPlayState &p = play();
  BallRecord &b = *Ball_record();
  const PitchGeometry &g = *Pitch_geometry();
  // The player answerable for the ball is its owner, or else the previous owner, or else the last
  // kicker.
  PlayerObject *resp = b.owner ? b.owner : b.previousOwner ? b.previousOwner : b.lastKicker;
  // With nobody to blame, the team last in possession counts.
  const int respTeam = resp && resp->team ? resp->team->index : (p.ownerTeam & 1);
  const Point3 exit = b.incidentPoint;
  // The whole ball must be over: with a half width of 1000 and a radius of 10, x 1010 is out and
  // 1009 is not. The touch line is tested first, so it wins when the ball also passed a goal line.
  if (std::abs(exit.x) >= g.halfWidth + b.radius) {
    Referee_makeDecision(DEC_THROW_IN, 1 - respTeam);
    return;
  }
  bool straightOut = false;
  // A throw-in that nobody else touched cannot score. The flag skips the goal branch, and the ball
  // is treated as having gone over the goal line.
  if (p.previousPhase == PHASE_THROW_IN && resp && resp == p.throwInTaker) {
    Event_broadcast(EV_THROW_IN_STRAIGHT_OUT);
    straightOut = true;
  }
  const bool shootout = clock().periodKind == PERIOD_SHOOTOUT;
  if ((b.flags & BF_WAS_GOAL) && !straightOut) {
    // In a shoot-out the scoring side comes from the kicking order, not from the end the ball went
    // in at.
    const int scoring = shootout ? Shootout_teamToKick() & 1 : Pitch_attackingTeamAt(exit.z);
    const int conceding = 1 - scoring;
    PlayerObject *scorer = nullptr, *own = nullptr;
    const bool rebound = b.kickKind == 0;
    if (teamOf(b.lastKicker) == scoring)
      scorer = b.lastKicker;
    // The tests run from weak to strong evidence, and a later one overwrites an earlier one: a
    // player of the scoring side who has the ball outranks the last kicker.
    if (teamOf(b.owner) == scoring)
      scorer = b.owner;
    // When the ball came off the conceding goalkeeper with kick kind 0, the goal goes to the
    // scoring side's last kicker. That may be null, and then the fallback below applies.
    if (b.lastKicker && teamOf(b.lastKicker) == conceding && b.lastKicker == Team_getGoalkeeper(conceding) && rebound)
      scorer = b.lastKickerOfTeam[scoring];
    // A conceding player who has the ball is charged with an own goal, except the goalkeeper on
    // such a rebound.
    if (b.owner && teamOf(b.owner) == conceding &&
        (b.owner != Team_getGoalkeeper(conceding) || !rebound)) {
      own = scorer = b.owner;
    }
    // A goal needs a name, so with no candidate it becomes an own goal by the conceding side's
    // last kicker, its owner of the ball, or its player nearest the exit point.
    if (!scorer) {
      TeamRecord *ct = Team_get(conceding);
      own = b.lastKickerOfTeam[conceding];
      if (!own && teamOf(b.owner) == conceding)
        own = b.owner;
      if (!own)
        own = Team_nearestPlayer(exit, ct, 255, nullptr);
      scorer = own;
    }
    p.continueAllowed[0] = p.continueAllowed[1] = 1;
    const bool human0 = !settings().teams[0].noHuman, human1 = !settings().teams[1].noHuman;
    if (human0 || human1) {
      const bool scoringHuman = scoring == 0 ? human0 : human1;
      p.continueAllowed[scoring] = 1;
      // Only a human scoring side shuts the other out. With team 0 human and team 1 not, a goal by
      // team 0 gives 1 and 0, while a goal by team 1 leaves both at 1.
      p.continueAllowed[conceding] = scoringHuman ? 0 : 1;
    }
    // Both are stored before the decision is made, because onGoal reads them from the play state.
    p.scorer = scorer;
    p.ownGoalPlayer = own;
    Referee_makeDecision(DEC_GOAL, scoring);
    return;
  }
  // Over a goal line outside the goal.
  const int lineEnd = exit.z > 0 ? 1 : 0;
  const int defending = Team_get(0)->end == lineEnd ? 0 : 1;
  const int attacking = 1 - defending;
  // A miss counts as a shot only if the ball crossed within the penalty area's width and was last
  // played by the attacking side. The previous owner is considered only when there is neither a
  // kicker nor an owner.
  if (!shootout && !Ball_markerAhead(b.path.marker[BM_GOAL_ENTRY]) && std::abs(exit.x) <= g.halfPenaltyAreaWidth) {
    PlayerObject *shooter = nullptr;
    if (b.lastKicker && teamOf(b.lastKicker) == attacking && b.kickKind != 9)
      shooter = b.lastKicker;
    else if (!b.lastKicker && !b.owner && teamOf(b.previousOwner) == attacking)
      shooter = b.previousOwner;
    if (shooter) {
      MatchRecord_team(attacking)->shotsWide++;
      PlayerObject *payload = shooter;
      Event_broadcast(EV_SHOT_WIDE, &payload, sizeof payload);
    }
  }
  int kind = respTeam == defending ? DEC_CORNER : DEC_GOAL_KICK;
  if (kind == DEC_GOAL_KICK && p.previousPhase != PHASE_PENALTY && resp) {
    const Point3 at = Player_position(resp);
    const bool sameHalf = (at.z > 0) == (b.position.z > 0);
    const int32_t z = std::abs(at.z);
    // A goal kick becomes a near miss when the player answerable stands around the front of the
    // penalty area, in the ball's half. With the front at z 2000 the band runs from 1712 to 2240.
    if (sameHalf && z >= g.penaltyAreaFrontZ - 288 && z <= g.penaltyAreaFrontZ + 240 &&
        std::abs(at.x) <= g.goalAreaWidth + 288)
      kind = DEC_NEAR_MISS;
  }
  // The award goes against the side that touched the ball last: a corner to the attackers, a goal
  // kick to the defenders.
  Referee_makeDecision(kind, 1 - respTeam);
}

void Referee_setRestartPoint(int phase)
{
  BallRecord &b = *Ball_record();
  const PitchGeometry &g = *Pitch_geometry();
  const MatchPlayState &p = play();
  const MatchSettings &s = settings();
  Point3 r;
  const Point3 exit{b.incidentPoint.x, 0, b.incidentPoint.z};
  // In a drill the ball restarts from where it lies, whatever the phase.
  if (s.matchKind == 1 && Match_typeState()->type == MATCH_TYPE_DRILL) {
    b.restartPoint = b.position;
    return;
  }
  const int end = Team_get(p.restartTeam & 1)->end & 1;
  switch (phase) {
  case PHASE_KICK_OFF:
    r = g.centreSpot;
    break;
  case PHASE_THROW_IN:
    r = Point3{exit.x > 0 ? exit.x - 32 : exit.x + 32, 0, exit.z};
    break;
  case PHASE_CORNER:
    Pitch_cornerSpot(exit, &r);
    break;
  case PHASE_GOAL_KICK:
  case PHASE_GOAL_KICK_WAIT:
    Pitch_goalKickSpot(exit, &r);
    break;
  case PHASE_PENALTY:
    // Takes the spot at the end opposite the restart team's own; the shoot-out case below indexes
    // by the team's own end instead.
    r = g.penaltySpot[1 - end];
    break;
  case PHASE_FREE_KICK: {
    r = Referee_incident()->position;
    const int32_t mx = g.halfWidth - 80, mz = g.halfLength - 80;
    // Keeps the kick 80 inside the lines, and 288 from the goal line in front of the goal area.
    // With a half length of 3000, z 2950 becomes 2920, or 2712 when x is near the middle.
    r.x = r.x > mx ? mx : r.x < -mx ? -mx : r.x;
    r.z = r.z > mz ? mz : r.z < -mz ? -mz : r.z;
    if (std::abs(r.x) < g.halfGoalAreaWidth) {
      const int32_t lz = g.halfLength - 288;
      r.z = r.z > lz ? lz : r.z < -lz ? -lz : r.z;
    }
    r.y = 0;
    break;
  }
  case PHASE_SHOOTOUT_KICK:
    r = g.penaltySpot[end];
    break;
  default:
    r = exit;
    break;
  }
  // The last limit holds for each phase that gets here: a restart point may lie at most 64 outside
  // the lines, however far out the ball went.
  const int32_t ox = g.halfWidth + 64, oz = g.halfLength + 64;
  r.x = r.x > ox ? ox : r.x < -ox ? -ox : r.x;
  r.z = r.z > oz ? oz : r.z < -oz ? -oz : r.z;
  b.restartPoint = r;
}
