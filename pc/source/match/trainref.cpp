// The training referee; see the header.
#include "pc/source/match/trainref.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/decision.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/team.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/math.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Referees the practice match types, in which rounds are played one after another.
// Referee_stepTraining runs the clock and watches the ball, raising decisions;
// Referee_onTrainingDecision answers a decision by replacing the queued flow steps and starting
// the next one. Flow_stepTakeRestart is such a step and stays current until the aim is confirmed.
// The shared resultPending flag closes a round: while it is set, further decisions are dropped, so
// the first outcome stands.
MatchPlayState &play() { return *Match_playState(); }
MatchClock &clock() { return *Match_clock(); }
MatchTypeState &mts() { return *Match_typeState(); }

void push(std::initializer_list<int> steps)
{
  for (int s : steps)
    Flow_pushStep(s);
}

// The round is over: its result shows, then the next one is placed.
void endRound(int result)
{
  mts().roundOutcome = result;
  mts().resultPending = 1;
  push({STEP_POSITIONING, STEP_PLAYERS_IDLE, STEP_PERIOD_START, STEP_AWAIT_RESUME, STEP_PLACE_RESTART});
}

// Does not choose the outcome; roundOutcome must be set before the call. resultPending goes up
// before the broadcast, so a decision raised by a listener is already ignored.
void leftArea()
{
  mts().resultPending = 1;
  Event_broadcast(EV_FLOW_WAIT_END);
  push({STEP_PERIOD_START, STEP_PLACE_RESTART});
}

// The taker of a practice restart: the first of the restart team's list,
// facing up the pitch, with a human if the team has one.
void setUpTaker()
{
  TeamRecord *t = Team_get(play().restartTeam & 1);
  PlayerObject *taker = t && t->playerCount > 0 ? t->players[0] : nullptr;
  const BallRecord &b = *Ball_record();
  if (taker) {
    // The heading comes from the ball's sideways offset and its distance to the line z =
    // halfLength, so it points at the middle of that line.
    SetPiece_setTaker(taker, MATH_atan2(b.position.x, Pitch_geometry()->halfLength - b.position.z), 0);
    SetPiece_giveToHuman(taker);
  }
  Match_setTypeAimPoint();
}

// A practice point anywhere outside the penalty areas.
void drawPracticePoint()
{
  const PitchGeometry &g = *Pitch_geometry();
  Point3 a{0, 0, 0};
  // The draws leave the areas almost at once; the cap only guards a
  // scripted generator that keeps answering the same value.
  for (int tries = 0; tries < 1000; tries++) {
    // Gives x from halfWidth down to halfWidth - width + 1; a width of 10 with halfWidth 5 gives 5
    // to -4. z is never negative, which keeps the point in the practice half. The max avoids a
    // division by zero.
    a.x = g.halfWidth - int32_t(Match_random() % uint32_t(std::max(1, g.width)));
    a.z = int32_t(Match_random() % uint32_t(std::max(1, g.halfLength)));
    if (!Pitch_inPenaltyArea(a))
      break;
  }
  play().aimPoint = a;
}

} // namespace

void Referee_stepTraining()
{
  MatchClock &c = clock();
  if (!(c.clockFlags & (CLOCK_PERIOD_ENDED | CLOCK_AWAITING_KICK_OFF | CLOCK_STOPPAGE))) {
    c.tickInSecond += c.clockTicks;
    // A loop, since one step may add more than a second. 50 ticks plus 15 make 65, which counts
    // one second and carries 5.
    while (c.tickInSecond >= 60) {
      c.tickInSecond -= 60;
      c.matchSeconds++;
      c.periodSeconds++;
      // Tested after every single second, so the exact comparison cannot be jumped over by a large
      // tick step, and later seconds do not raise the decision again.
      if (c.periodSeconds == c.periodLength + c.addedSeconds)
        Referee_makeDecision(DEC_PERIOD_END, 0);
    }
  }
  if (play().phase != PHASE_OPEN_PLAY)
    return;
  const BallRecord &b = *Ball_record();
  // Kick-off practice uses both halves; the other types are confined to z >= 0.
  if (mts().type == MATCH_TYPE_KICK_OFFS || b.position.z >= 0) {
    if (b.flags & BF_OUT_OF_PLAY)
      Referee_checkBallOut();
    return;
  }
  // The ball crossed into the other half: the practice area is left.
  if (!mts().resultPending)
    mts().roundOutcome = ROUND_LEFT_AREA;
  Referee_makeDecision(DEC_DRILL_OUT, play().restartTeam);
}

void Referee_onTrainingDecision(int kind, int team)
{
  MatchTypeState &m = mts();
  if (m.resultPending || kind == DEC_OFFSIDE)
    return;
  MatchPlayState &p = play();
  // Steps left from the previous decision must go before new ones are pushed, or they would run as
  // well.
  Flow_clearSteps();
  p.restartTeam = team;
  switch (kind) {
  case DEC_PERIOD_START:
    Match_setTypeRestartPoint();
    switch (m.type) {
    case MATCH_TYPE_CORNERS:
      p.pendingPhase = PHASE_CORNER;
      Flow_pushStep(STEP_TAKE_RESTART);
      break;
    case MATCH_TYPE_FREE_KICKS:
      p.pendingPhase = PHASE_FREE_KICK;
      Flow_pushStep(STEP_TAKE_RESTART);
      break;
    case MATCH_TYPE_KICK_OFFS:
      p.pendingPhase = PHASE_KICK_OFF;
      break;
    case MATCH_TYPE_PENALTIES:
      p.pendingPhase = PHASE_PENALTY;
      break;
    case MATCH_TYPE_THROW_INS:
      p.pendingPhase = PHASE_THROW_IN;
      Flow_pushStep(STEP_TAKE_RESTART);
      break;
    default:
      break;
    }
    Flow_pushStep(STEP_SET_UP_RESTART);
    break;
  case DEC_THROW_IN:
  case DEC_CORNER:
  case DEC_GOAL_KICK:
  case DEC_FOUL:
  case DEC_NEAR_MISS:
    // In corner practice, for example, a throw-in for team 0 gives ROUND_LEFT_AREA and one for
    // team 1 gives ROUND_NONE. Penalties are settled by any of these decisions.
    endRound(m.type == MATCH_TYPE_PENALTIES  ? ROUND_SETTLED
             : m.type == MATCH_TYPE_KICK_OFFS ? ROUND_NONE
             : team == 0                      ? ROUND_LEFT_AREA
                                              : ROUND_NONE);
    if (m.type == MATCH_TYPE_KICK_OFFS)
      Event_broadcast(EV_RESTART_TAKEN_READY);
    break;
  // Ends the round only in penalty practice; elsewhere both teams get new roles and the round goes
  // on.
  case DEC_KEEPER_HOLDS:
    if (m.type == MATCH_TYPE_PENALTIES) {
      endRound(ROUND_SETTLED);
    } else {
      Team_assignRestartRoles(0);
      Team_assignRestartRoles(1);
    }
    break;
  case DEC_GOAL:
    // The team is the one the goal counts for, own goals included.
    endRound(team == 0 ? ROUND_TEAM0 : ROUND_TEAM1);
    m.drillRestart = 1;
    break;
  case DEC_PERIOD_END:
    m.roundOutcome = ROUND_TIME_UP;
    leftArea();
    break;
  case DEC_DRILL_OUT:
    leftArea();
    break;
  case DEC_PLAY_RESUMES: {
    MatchClock &c = clock();
    Referee_state()->stepTimer = 0;
    c.clockFlags &= ~(CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF);
    p.matchFlags &= ~MF_RESTART_PENDING;
    Ball_record()->flags &= ~BF_OUT_OF_PLAY;
    // Points at the live ball position and not at a copy, so the focus follows the ball.
    p.focusPoint = &Ball_record()->position;
    Match_setPlayPhase(PHASE_OPEN_PLAY, team);
    Team_clearMotionCallbacks(0, 1);
    Team_clearMotionCallbacks(1, 1);
    if (m.type == MATCH_TYPE_PENALTIES)
      Flow_pushStep(STEP_WAIT_BALL_DEAD);
    Event_broadcast(EV_PLAY_RESUMED);
    break;
  }
  default:
    break;
  }
  // Read after the switch on purpose: DEC_PLAY_RESUMES has just cleared the stoppage flag, so set
  // play is normally not told about it.
  if (clock().clockFlags & CLOCK_STOPPAGE)
    SetPlay_onRefereeDecision();
  Flow_nextStep();
}

void Flow_stepTakeRestart()
{
  MatchTypeState &m = mts();
  if (m.type == MATCH_TYPE_KICK_OFFS || m.type == MATCH_TYPE_PENALTIES) {
    Flow_nextStep();
    return;
  }
  RefereeState &rs = *Referee_state();
  MatchPlayState &p = play();
  // The sub-steps fall through, so the first call does the setup, clears the timer and already
  // looks at the aim. Later calls only wait.
  if (rs.subStep == 0) {
    p.matchFlags |= MF_PLAY_STOPPED;
    p.phase = p.pendingPhase;
    setUpTaker();
    Event_broadcast(EV_RESTART_TAKE);
    rs.subStep = 1;
  }
  if (rs.subStep == 1) {
    rs.stepTimer = 0;
    rs.subStep = 2;
  }
  if (p.matchFlags & MF_REASSIGN_CONTROL)
    setUpTaker();
  const HumanControl *control = SetPiece_aim()->aimControl;
  bool done = false;
  // With no human aiming there is nobody to wait for: a random point is drawn and the step
  // finishes in this call.
  if (!control) {
    drawPracticePoint();
    done = true;
  } else {
    if (PlayerObject *h = control->player) {
      // Repeated on every call while aiming, so the delay never drops below the lockout and the
      // player stays standing where he is.
      h->reactionDelay = std::max(h->reactionDelay, Attr_lockoutTicks(h));
      const Point3 at = Player_position(h);
      Loco_placeStanding(&h->loco, &at, nullptr);
    }
    // Bits 4 to 11 confirm the aim: 0x010 finishes the step, 0x00F does not.
    done = (control->processed & 0xFF0u) != 0;
  }
  // Runs on waiting calls too, so the position is kept within limits during aiming and not just at
  // the end.
  Match_clampRestartPosition(control ? control->processed : 0);
  if (!done)
    return;
  Match_setTypeRestartPoint();
  SetPiece_clearTaker();
  Flow_nextStep();
}
