// The match-flow step machine and the referee's per-step driver; see the
// header.
#include "pc/source/match/flow.h"

#include "mosk/cmn/print.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/decision.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/match/shootout.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/player_rules.h"

#include <cstring>

namespace {

// Runs stoppages and restarts as a ring of queued steps, and drives the referee once per match
// step. Step numbers are pushed into the ring; Flow_nextStep makes the next one current and calls
// its handler at once, and Referee_step then calls that handler again until the flow moves on.
// Handlers that wait keep their place in the shared sub-step and step timer, which each advance
// sets back to zero. A step that awaits a resume is left when Referee_step takes up a queued
// request. Referee_startPeriod chooses the mode and the decision handler that the rest works by.
constexpr int32_t ONE = 65536;

RefereeState rs;
RefereeIncident incident;
DecisionHandlerFn decisionHandler = Referee_onDecision;
FlowTraceFn traceFn = nullptr;

MatchPlayState &play() { return *Match_playState(); }
MatchClock &clock() { return *Match_clock(); }
MatchSettings &settings() { return *Match_settings(); }

void allPlayers(int action)
{
  Team_setAllPlayerStates(0, action, 255, 255);
  Team_setAllPlayerStates(1, action, 255, 255);
}

// "Waits N": the step stays until its timer passes N, then ends.
void waitThenNext(uint32_t n)
{
  if (rs.stepTimer > n) {
    Event_broadcast(EV_FLOW_WAIT_END);
    Flow_nextStep();
  }
}

// The figure heads through a point 96 units from the incident towards it.
void figureToIncident()
{
  const Point3 &at = incident.position;
  const LocoRecord &l = rs.figureLoco;
  const Point3 p{at.x + (at.x <= l.posX ? 96 : -96), 0, at.z + (at.z <= l.posZ ? 96 : -96)};
  Loco_setTarget(&rs.figureLoco, p);
}

void broadcastPlayer(int code, PlayerObject *player)
{
  // The payload is the pointer, not the player's data, so a null player travels as a null pointer.
  PlayerObject *payload = player;
  Event_broadcast(code, &payload, sizeof payload);
}

void stepPositioning()
{
  Match_setPlayPhase(PHASE_PLACED, play().restartTeam);
  Flow_nextStep();
}

void setUpSub0()
{
  MatchPlayState &p = play();
  Referee_releaseKeeperBalls();
  if (p.pendingPhase == PHASE_KICK_OFF)
    Match_resetPlayState();
  p.matchFlags &= ~0x80000u;
  p.matchFlags |= MF_REPOSITIONING | MF_RESTART_PENDING | MF_PLAY_STOPPED;
  Team_setRepositioning(0, 1);
  Team_setRepositioning(1, 1);
  Referee_setRestartPoint(p.pendingPhase);
  BallRecord &b = *Ball_record();
  Ball_placeAt(b.restartPoint, 0, 0);
  // Points into the live ball record, so the focus follows the ball without further updates.
  p.focusPoint = &b.position;
  TeamAi_updateShape(p.pendingPhase, 1);
  Team_moveToRestartPlaces(0, p.pendingPhase);
  Team_moveToRestartPlaces(1, p.pendingPhase);
  Loco_placeStanding(&rs.figureLoco, nullptr, nullptr);
  Team_faceBall(0);
  Team_faceBall(1);
  Match_setPlayPhase(p.pendingPhase, p.restartTeam);
  rs.stepTimer = 0;
}

// Sub 1: 0 when the substitutions were queued (the step is over).
bool setUpSub1()
{
  MatchPlayState &p = play();
  int team = 0, slot = 255;
  const bool started = clock().matchSeconds > 0 || clock().periodSeconds > 0;
  // Pending substitutions are looked up only once the match or period clock has moved, and not in
  // a shootout; otherwise the restart is set up straight away.
  if (!started || clock().periodKind == PERIOD_SHOOTOUT || !Team_nextPendingSubstitution(&team, &slot)) {
    Referee_placeFigure(p.pendingPhase);
    Referee_placeFigureStanding();
    Team_faceBall(0);
    Team_faceBall(1);
    if (p.pendingPhase == PHASE_KICK_OFF)
      Control_assignAllNearestToBall();
    uint8_t payload[20] = {};
    Event_broadcast(EV_RESTART_SET_UP, payload, sizeof payload);
    rs.stepTimer = 0;
    return true;
  }
  // Leaves the restart for now. The flow waits for a resume, makes the substitutions, waits again
  // and then starts a fresh STEP_SET_UP_RESTART from sub-step 0.
  Event_broadcast(EV_SUBSTITUTIONS_PENDING);
  Flow_pushStep(STEP_AWAIT_RESUME);
  Flow_pushStep(STEP_SUBSTITUTIONS);
  Flow_pushStep(STEP_AWAIT_RESUME);
  Flow_pushStep(STEP_SET_UP_RESTART);
  Flow_nextStep();
  return false;
}

void stepSetUpRestart()
{
  MatchPlayState &p = play();
  // Sub-steps 0, 1 and 3 run on in one call unless the shootout wait holds them; 4 is first tried
  // on the next call and runs on into 5.
  switch (rs.subStep) {
  case 0:
    setUpSub0();
    rs.subStep = 1;
    [[fallthrough]];
  case 1:
    // Flow_nextStep has already made another step current and reset subStep, so writing subStep
    // here would disturb that step.
    if (!setUpSub1())
      return;
    rs.subStep = 3;
    [[fallthrough]];
  case 3:
    // A shootout kick is held until the timer, restarted in setUpSub1, reaches 180.
    if (p.pendingPhase == PHASE_SHOOTOUT_KICK && rs.stepTimer <= 179)
      return;
    rs.stepTimer = 0;
    rs.subStep = 4;
    return;
  case 4:
    // Goes on when neither team is still repositioning, or after 2400 ticks at the latest, so one
    // player who never arrives cannot hold up the match.
    if ((Team_isRepositioning(0) || Team_isRepositioning(1)) && rs.stepTimer < 2400)
      return;
    p.matchFlags &= ~MF_REPOSITIONING;
    rs.stepTimer = 0;
    rs.subStep = 5;
    [[fallthrough]];
  case 5: {
    const int ph = p.phase;
    // The timer was restarted when sub-step 4 ended, so these four restarts wait 60 ticks more;
    // other phases go straight on.
    if ((ph == PHASE_KICK_OFF || ph == PHASE_PENALTY || ph == PHASE_FREE_KICK || ph == PHASE_SHOOTOUT_KICK) &&
        rs.stepTimer < 60)
      return;
    // The event is held back in one case only: a free kick whose incident carries no card.
    if (!(ph == PHASE_FREE_KICK && incident.cardLevel == 0)) {
      uint8_t payload[20] = {};
      Event_broadcast(EV_RESTART_TAKEN_READY, payload, sizeof payload);
    }
    TeamAi_prepareRestart(0);
    TeamAi_prepareRestart(1);
    p.matchFlags &= ~(0x1000u | MF_PLAY_STOPPED);
    Match_cancelFastForward(3);
    p.matchFlags &= ~0xC0u;
    p.matchFlags &= ~0x4000u;
    Flow_nextStep();
    return;
  }
  default:
    return;
  }
}

// The card time: running seconds, cut at the end of the regular period.
int32_t cardTime()
{
  const MatchClock &c = clock();
  int32_t t = c.matchSeconds;
  // Seconds beyond the period's length are taken off: with a length of 2700, 2760 period seconds
  // and 5460 match seconds give 5400.
  if (c.periodSeconds > c.periodLength)
    t -= c.periodSeconds - c.periodLength;
  return t;
}

void stepBooking()
{
  // Set on every call, because figureMoveFlags runs before the handler in Referee_step and clears
  // the flag while the phase is PHASE_BOOKING.
  rs.figureLoco.moveFlags |= 1;
  MatchPlayState &p = play();
  if (rs.subStep == 0) {
    Match_setPlayPhase(PHASE_BOOKING, p.restartTeam);
    incident.secondYellow = 0;
    // Outcomes: 1 for no card, 2 for a level 1 card, 3 for a level 1 card to a player already
    // booked, 4 for a level 2 card given directly.
    int outcome = 1;
    PlayerObject *o = incident.offender;
    if (incident.cardLevel != 0 && o && o->team) {
      const int team = o->team->index;
      const int squad = o->squadIndex;
      // Read before this card is applied, so it tells of an earlier booking. The squad index is
      // checked against the 22 places before it is used.
      const bool booked = squad >= 0 && squad < 22 && (MatchRecord_team(team)->squad[squad].entryFlags & PD_BOOKED);
      if (incident.cardLevel == 1 && booked) {
        // Applied as level 1 and only then raised to 2, so MatchRecord_applyCard gets the card as
        // shown while MatchRecord_addCard below gets it as a level 2 card.
        MatchRecord_applyCard(team, squad, 1);
        incident.cardLevel = 2;
        incident.secondYellow = 1;
      } else {
        MatchRecord_applyCard(team, squad, incident.cardLevel);
      }
      MatchRecord_addCard(team, o->indexInTeam, incident.cardLevel == 2, cardTime());
      p.matchFlags |= MF_CARD_RECORDING;
      outcome = incident.secondYellow ? 3 : incident.cardLevel == 2 ? 4 : 2;
    }
    allPlayers(397);
    p.presentationPlayer = incident.victim;
    Event_broadcast(EV_BOOKING_START);
    // The outcome travels in entry 7; the other nine entries stay zero.
    int32_t payload[10] = {};
    payload[7] = outcome;
    Event_broadcast(EV_CARD_SHOWN, payload, sizeof payload);
    p.matchFlags &= ~(0x10u | MF_PLAY_STOPPED | MF_CARD_RECORDING);
    rs.bookingEvent = outcome == 1 ? EV_BOOKING_NO_CARD : EV_BOOKING_CARD;
    Event_broadcast(rs.bookingEvent);
    rs.stepTimer = 0;
    rs.subStep = 1;
    return;
  }
  waitThenNext(60);
}

void stepSendOff()
{
  PlayerObject *o = incident.offender;
  if (o && o->team) {
    const int team = o->team->index;
    // Taken before the player is removed, for the switch of control at the end.
    const bool human = o->control != nullptr;
    const int squad = o->squadIndex;
    // Only a player whom the record marks unavailable is removed; after any other card the step
    // simply ends.
    if (squad >= 0 && squad < 22 && (MatchRecord_team(team)->squad[squad].entryFlags & PD_UNAVAILABLE)) {
      Animate_playIdle(&o->anim);
      Team_removePlayer(team, o->indexInTeam);
      // A match of kind 1 is never forfeited. Otherwise the team plays on with a new role order
      // unless Team_mustForfeit says it cannot.
      if (settings().matchKind == 1 || !Team_mustForfeit(team)) {
        Team_buildRoleOrder(team, Team_get(team)->humanCount == 0 ? 1 : 0);
        broadcastPlayer(EV_PLAYER_SENT_OFF, o);
      } else {
        MatchRecord_awardMatch(team);
        Event_broadcast(EV_MATCH_FORFEITED);
        // Drops the steps still queued, so that after a forfeit only what the decision queues can
        // follow.
        Flow_clearSteps();
        Referee_makeDecision(DEC_PERIOD_END, 0);
      }
      if (human)
        Control_switchPlayer(o, 1);
    }
  }
  Flow_nextStep();
}

void stepFoulWhistle()
{
  if (rs.subStep == 0) {
    Match_setPlayPhase(PHASE_STOPPAGE, play().restartTeam);
    allPlayers(ACTION_STOPPAGE_WALK_B);
    broadcastPlayer(EV_FOUL_STOPPAGE, incident.offender);
    play().presentationPlayer = incident.offender;
    figureToIncident();
    Event_broadcast(EV_FOUL_WHISTLE);
    rs.stepTimer = 0;
    rs.subStep = 1;
    return;
  }
  waitThenNext(60);
}

void stepPhase13()
{
  if (rs.subStep == 0) {
    Match_setPlayPhase(PHASE_CELEBRATION, play().restartTeam);
    Event_broadcast(EV_STOPPAGE_SCENE);
    rs.stepTimer = 0;
    rs.subStep = 1;
    return;
  }
  waitThenNext(60);
}

void stepPhase19()
{
  Referee_placeFigure(play().pendingPhase);
  Match_setPlayPhase(PHASE_SHOOTOUT_MISSED, play().restartTeam);
  Flow_nextStep();
}

void stepApplyOutcome()
{
  Referee_applyOutcomePhase();
  Event_broadcast(EV_OUTCOME_APPLIED);
  Event_broadcast(EV_RESTART_READY);
  Flow_nextStep();
}


void stepPeriodStart()
{
  if (rs.subStep == 0) {
    if (Training_drillRestartFlag())
      Event_broadcast(EV_STOPPAGE_SCENE);
    Match_startTypeRound();
    clock().clockFlags |= CLOCK_AWAITING_KICK_OFF;
    Match_setPlayPhase(PHASE_PLACED, 0);
    rs.stepTimer = 0;
    rs.subStep = 1;
    return;
  }
  // Reached on the next referee step, with no timer to pass. The flag that Flow_queueDrillResult
  // set is dropped here, after the first pass has used it to raise the scene event.
  Training_setDrillRestartFlag(false);
  Event_broadcast(EV_RESTART_READY);
  rs.stepTimer = 0;
  Flow_nextStep();
}

void stepPlaceRestart()
{
  Match_placeTeamsForRestart();
  Match_placeTypeStart();
  Flow_nextStep();
}

void stepWaitBallDead()
{
  // A ruling is already on its way, so no second decision is made.
  if (rs.decisionFlags & DF_PENDING) {
    Flow_nextStep();
    return;
  }
  const BallRecord &b = *Ball_record();
  // Waits for a ball that is both still and unowned, but for no more than 180 ticks, so a ball
  // held by a player cannot stall the flow.
  if ((b.speed == 0 && !b.owner) || rs.stepTimer > 179) {
    Referee_makeDecision(DEC_THROW_IN, 0);
    Flow_nextStep();
  }
}

void stepRefereeToSpot()
{
  if (rs.subStep == 0) {
    Match_setPlayPhase(PHASE_STOPPAGE, play().restartTeam);
    figureToIncident();
    Event_broadcast(EV_REFEREE_TO_SPOT);
    rs.stepTimer = 0;
    rs.subStep = 1;
    return;
  }
  waitThenNext(60);
}

void stepPause()
{
  if (rs.subStep == 0) {
    Match_setPlayPhase(PHASE_STOPPAGE, play().restartTeam);
    allPlayers(ACTION_STOPPAGE_WALK_B);
    figureToIncident();
    rs.stepTimer = 0;
    rs.subStep = 1;
    return;
  }
  waitThenNext(60);
}

void stepPhase20()
{
  Match_setPlayPhase(PHASE_GOAL_KICK_WAIT, play().restartTeam);
  Flow_nextStep();
}

// Empty on purpose: bit 0 of its table flags lets Referee_step end the step when a resume is
// queued.
void stepAwaitResume() {}

void stepSubstitutions()
{
  MatchPlayState &p = play();
  int team = 0, slot = 255;
  // Each pass carries one substitution out; a refused one ends the list.
  for (int guard = 0; guard < 22 && Team_nextPendingSubstitution(&team, &slot); guard++) {
    p.matchFlags |= MF_SUBSTITUTING;
    // A slot beyond the team's player count gives null, and the start event then carries a null
    // pointer.
    p.substitutionPlayer = slot < Team_get(team)->playerCount ? Team_get(team)->players[slot] : nullptr;
    broadcastPlayer(EV_SUBSTITUTION_START, p.substitutionPlayer);
    const int done = Team_applyPendingSubstitution(team);
    // Sent for a refused substitution too, so each start event is followed by a done event.
    Event_broadcast(EV_SUBSTITUTION_DONE);
    if (!done)
      break;
  }
  Event_broadcast(EV_SUBSTITUTIONS_OVER);
  p.matchFlags &= ~(0x80000u | MF_SUBSTITUTING);
  Flow_nextStep();
}

void stepPlayersIdle()
{
  if (rs.subStep == 0) {
    allPlayers(ACTION_STOPPAGE_WALK_B);
    rs.stepTimer = 0;
    rs.subStep = 1;
    return;
  }
  waitThenNext(60);
}

// Does not call Flow_nextStep, so the step stays current and the event is raised on each pass
// until other code replaces the step.
void stepPeriodOver()
{
  clock().clockFlags |= CLOCK_PERIOD_OVER;
  Event_broadcast(EV_PERIOD_OVER);
}

void stepWait180() { waitThenNext(180); }

struct FlowStepEntry {
  FlowStepFn handler;
  uint32_t flags;  // bit 0: announce the wait for a resume on entry
};

// Indexed by step number, so the order must match the STEP_ constants. Entry 0 is the idle state:
// no handler, and Referee_step leaves the timer alone.
const FlowStepEntry kSteps[FLOW_STEPS] = {
    {nullptr, 0},           {stepPositioning, 0},  {stepSetUpRestart, 0}, {stepBooking, 0},
    {stepSendOff, 0},       {stepFoulWhistle, 0},  {stepPhase13, 0},      {stepPhase19, 0},
    {stepApplyOutcome, 0},  {Flow_stepTakeRestart, 0},  {stepPeriodStart, 0},  {stepPlaceRestart, 0},
    {stepWaitBallDead, 0},  {stepRefereeToSpot, 0}, {stepPause, 0},       {stepPhase20, 0},
    {stepAwaitResume, 1},   {stepSubstitutions, 0}, {stepPlayersIdle, 0}, {stepPeriodOver, 0},
    {stepWait180, 0},
};

void figureMoveFlags()
{
  const int ph = play().phase;
  rs.figureLoco.moveFlags = ph != PHASE_OPEN_PLAY && ph != PHASE_BOOKING ? 1u : 0u;
  // Only bit 0 can be set above, so the upper half is zero and this clears the figure's animation
  // flags.
  rs.figureAnim.animFlags = int32_t(rs.figureLoco.moveFlags >> 16);
}

void randomEvent()
{
  MatchClock &c = clock();
  if (!(settings().optionBits & (1u << 11)) || c.eventCountdown != 0)
    return;
  // Rearmed before any of the returns below, to 10 plus 0 to 15, so the next countdown starts
  // between 10 and 25.
  c.eventCountdown = 10 + int32_t(Match_random() & 15);
  BallRecord &b = *Ball_record();
  // Picked before the ball is released; for a loose ball the previous owner stands in.
  PlayerObject *who = b.owner ? b.owner : b.previousOwner;
  if (b.owner)
    Ball_releaseOwner(b.owner);
  if (!who || !who->team)
    return;
  const int team = who->team->index;
  Team_playAnimation(team, 403, 406);
  Team_setAllPlayerStates(team, ACTION_IDLE, 255, 255);
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < t.playerCount; i++)
    t.players[i]->reactionDelay = 0;
}

} // namespace

RefereeState *Referee_state() { return &rs; }
RefereeIncident *Referee_incident() { return &incident; }
DecisionHandlerFn Referee_decisionHandler() { return decisionHandler; }
void Flow_setTrace(FlowTraceFn fn) { traceFn = fn; }

void Flow_clearSteps()
{
  // Slot 0 stands for the step just left: the first push lands in slot 1 and Flow_nextStep moves
  // onto it. Call this before queueing into a ring that has run dry, because the read and write
  // index then meet and Flow_nextStep zeroes the slot at the read index.
  rs.ring = FlowRing{0, 1, {}};
}

void Flow_pushStep(int step)
{
  FlowRing &r = rs.ring;
  // The mask needs FLOW_SLOTS to be a power of two. One slot always stays free, so that a full
  // ring can be told from an empty one; a step pushed into a full ring is dropped.
  const int32_t next = (r.writeIndex + 1) & (FLOW_SLOTS - 1);
  if (next == r.readIndex)
    return;
  r.slots[r.writeIndex] = step;
  r.writeIndex = next;
}

void Flow_nextStep()
{
  FlowRing &r = rs.ring;
  // Slots are zeroed as they are left, so when the read index catches up with the write index it
  // finds 0, the idle step.
  r.slots[r.readIndex] = 0;
  if (r.readIndex != r.writeIndex)
    r.readIndex = (r.readIndex + 1) & (FLOW_SLOTS - 1);
  int32_t n = r.slots[r.readIndex];
  // A number outside the table becomes the idle step and never indexes kSteps.
  if (n < 0 || n >= FLOW_STEPS)
    n = 0;
  rs.stepNumber = n;
  rs.stepHandler = kSteps[n].handler;
  rs.stepFlags = kSteps[n].flags;
  // Reset before the handler runs, since handlers take sub-step 0 as their first call.
  rs.stepTimer = 0;
  rs.subStep = 0;
  rs.speedFactors[0] = rs.speedFactors[1] = ONE;
  if (traceFn && n)
    traceFn(n);
  if (rs.stepFlags & 1)
    Event_broadcast(EV_FLOW_AWAIT_RESUME);
  // Called at once, without waiting for the next referee step. A handler that ends straight away
  // calls Flow_nextStep again from inside, so several steps may have passed on return, and a
  // handler must leave the step state alone after advancing.
  if (rs.stepHandler)
    rs.stepHandler();
}

namespace {
int32_t s_refusedResumes = 0;
}
int32_t Referee_refusedResumes() { return s_refusedResumes; }

void Referee_queueResume(int32_t clockTicks)
{
  if (rs.resumeCount >= FLOW_RESUMES) {
    s_refusedResumes++;
    PRINT_printf(PRINT_CH_GENERAL, "Referee_queueResume - %d resumes wait already, request refused\n",
                 int(rs.resumeCount));
    return;
  }
  if (rs.resumeCount < 0)
    rs.resumeCount = 0;
  rs.resumeTicks[rs.resumeCount++] = clockTicks;
}

void Referee_step()
{
  MatchPlayState &p = play();
  const BallRecord &b = *Ball_record();
  p.stepWord = 0;
  // During a scripted hold only the clock (in mode 0) and the figure move. Decisions, steps, their
  // timer and queued resumes all stand still until the flag goes.
  if (p.matchFlags & MF_SCRIPTED_HOLD) {
    if (rs.mode == 0)
      Clock_advance(clock().clockTicks);
    Referee_stepFigure();
    rs.figureLoco.moveFlags = 0;
    rs.figureAnim.animFlags = 0;
    Animate_attachBall(&rs.figureAnim);
    return;
  }
  if (rs.decisionFlags & DF_PENDING)
    Referee_pollDecision();
  if (rs.mode == 0) {
    if (rs.stepNumber != STEP_BOOKING && p.phase == PHASE_OPEN_PLAY && (b.flags & BF_OUT_OF_PLAY))
      Referee_checkBallOut();
    if (p.phase == PHASE_OPEN_PLAY) {
      Referee_placeFigure(PHASE_OPEN_PLAY);
      randomEvent();
    }
  } else if (rs.mode == 1) {
    Referee_stepTraining();
  } else if (rs.stepNumber != STEP_BOOKING && p.phase == PHASE_OPEN_PLAY && (b.flags & BF_OUT_OF_PLAY)) {
    Referee_checkBallOut();
  }
  if (rs.mode == 0)
    Clock_advance(clock().clockTicks);
  Referee_stepFigure();
  figureMoveFlags();
  if (rs.stepNumber) {
    // Advanced before the handler runs, so the handler's waits already include this step's ticks.
    rs.stepTimer += uint32_t(clock().stepTicks);
    if (rs.stepHandler)
      rs.stepHandler();
    // Each resume ends one waiting step. The loop goes round again only if the step after it waits
    // too and another request is left; the newest request is used first.
    while (rs.resumeCount > 0 && (rs.stepFlags & 1)) {
      const int32_t ticks = rs.resumeTicks[--rs.resumeCount];
      if (rs.mode == 0)
        Clock_advance(ticks);
      Flow_nextStep();
    }
  }
  // With no step current, leftover resumes are dropped; otherwise they would end a later wait at
  // once.
  if (rs.stepNumber == 0)
    rs.resumeCount = 0;
  Animate_attachBall(&rs.figureAnim);
}

// Clears the flow and the figure's pace but keeps its position, the incident and the mode, so it
// can run between periods; Referee_reset also rebuilds the figure and the incident.
void Referee_resetFlow()
{
  Flow_clearSteps();
  rs.stepHandler = nullptr;
  rs.stepNumber = 0;
  rs.stepFlags = 0;
  rs.subStep = 0;
  rs.stepTimer = 0;
  rs.speedFactors[0] = rs.speedFactors[1] = ONE;
  rs.decisionFlags &= ~(DF_PENDING | DF_ADVANTAGE);
  rs.advantagePoll = nullptr;
  rs.advantageTicks = 0;
  rs.lastMinuteChecked = rs.earlySecondSent = -1;
  rs.figureSpeed = 4 * ONE;
  // 3 * 65536 / 2 = 98304, which is 1.5 in 16.16.
  rs.figureAccel = 3 * ONE / 2;
  rs.figureLoco.runSpeed = rs.figureLoco.speedCap = rs.figureSpeed;
  Loco_setAccel(&rs.figureLoco, rs.figureAccel);
  rs.figureFatigue = 0;
  Animate_setFatigueLevel(&rs.figureAnim, 0);
  Animate_resetToDefaultPose(&rs.figureAnim, 0);
}

void Referee_reset()
{
  rs.figureAnim = AnimController{};
  rs.figureLoco = LocoRecord{};
  incident = RefereeIncident{};
  Loco_init(&rs.figureLoco, &rs.figureAnim, Referee_startPoint());
  Animate_resetToDefaultPose(&rs.figureAnim, 1);
  Referee_resetFlow();
}

void Referee_startPeriod(int periodKind)
{
  Referee_resetFlow();
  // Tested before the period kind, so a match of kind 1 gets mode 1 even if the period is a
  // shootout. Only mode 0 lets Referee_step advance the clock.
  if (settings().matchKind == 1) {
    rs.mode = 1;
    decisionHandler = Referee_onTrainingDecision;
    Loco_setTarget(&rs.figureLoco, Point3{10000, 0, 10000});
  } else if (periodKind == PERIOD_SHOOTOUT) {
    Referee_placeFigure(PHASE_SHOOTOUT_KICK);
    decisionHandler = Referee_onShootoutDecision;
    rs.mode = 2;
  } else {
    Referee_placeFigure(PHASE_KICK_OFF);
    decisionHandler = Referee_onDecision;
    rs.mode = 0;
    if (clock().periodIndex == 0)
      Loco_setTarget(&rs.figureLoco, Referee_startPoint());
  }
  Referee_placeFigureStanding();
}

bool Referee_isShowingCard() { return rs.stepNumber == STEP_BOOKING; }

void Referee_applyOutcomePhase()
{
  Referee_releaseKeeperBalls();
  MatchPlayState &p = play();
  Referee_placeFigure(p.outcomePhase);
  Match_setPlayPhase(p.outcomePhase, p.restartTeam);
}

void Flow_queueDrillResult()
{
  Flow_clearSteps();
  // Set before the steps run, because stepPeriodStart reads it to decide whether to raise the
  // scene event.
  Training_setDrillRestartFlag(true);
  Flow_pushStep(STEP_POSITIONING);
  Flow_pushStep(STEP_WAIT_180);
  Flow_pushStep(STEP_PERIOD_START);
  Flow_pushStep(STEP_AWAIT_RESUME);
  Flow_pushStep(STEP_PLACE_RESTART);
  Flow_nextStep();
  // By now stepPositioning has run and ended within Flow_nextStep, so subscribers are called with
  // the 180-tick wait as the current step.
  Event_broadcast(EV_DRILL_RESULT);
}
