// The match flow: everything that happens while the ball is not in open play
// runs as a short queue of numbered flow steps (the whistle after a foul, the
// booking, the sending-off, the goal celebration, the walk to the restart
// places, substitutions, the waits for the presentation, the end of a
// period). A referee decision empties the queue, pushes its script and enters
// the first step; each step is a small state machine run once per simulation
// step, and enters the next one when it is done. Steps that wait for the
// presentation stop in AwaitResume until Referee_queueResume releases them.
//
// This module also holds the referee's record and its per-step driver,
// Referee_step, which the simulation step calls after the ball.
#pragma once
#include "pc/source/match/fixmath.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/loco.h"

#include <cstdint>

struct PlayerObject;

// The one current incident the referee judges.
struct RefereeIncident {
  int32_t kind;        // 0..6 fouls, 7 offside, 8 tackle during a dive, 11/13 a dive
  int32_t cardLevel;   // 0 none, 1 yellow, 2 red
  int32_t secondYellow;
  Point3 position;     // on the pitch, y 0
  int32_t inOwnArea;   // in the offender's own penalty area
  int32_t extra;       // the offside depth
  PlayerObject *offender;
  PlayerObject *victim;
  int32_t value;       // severity 1..4
  const void *offenderControl;
  const void *victimControl;
};

enum { FLOW_SLOTS = 8, FLOW_RESUMES = 5, FLOW_STEPS = 21 };

struct FlowRing {
  int32_t readIndex;
  int32_t writeIndex;  // always free: six steps wait behind the current one
  int32_t slots[FLOW_SLOTS];
};

// What a pending decision keeps: the incident, the ball's exit point, or the
// scorer and own-goal player, by the decision kind.
struct DecisionData {
  RefereeIncident incident;
  Point3 exitPoint;
  PlayerObject *scorer;
  PlayerObject *ownGoalPlayer;
};

using AdvantagePollFn = int (*)(uint32_t ticks);  // 0 wait, 1 give, 2 play on
using FlowStepFn = void (*)();
using DecisionHandlerFn = void (*)(int kind, int team);

enum : uint32_t {
  DF_PENDING = 1u << 0,
  DF_ADVANTAGE = 1u << 1,
};

struct RefereeState {
  int32_t mode;  // 0 normal, 1 training, 2 shoot-out
  int32_t pendingDecision, pendingTeam;
  DecisionData savedData;
  uint32_t decisionFlags;
  AdvantagePollFn advantagePoll;
  uint32_t advantageTicks;
  FlowStepFn stepHandler;
  int32_t stepNumber;
  uint32_t stepFlags;
  int32_t subStep;
  int32_t resumeCount;
  int32_t resumeTicks[FLOW_RESUMES];
  int32_t bookingEvent;
  uint32_t stepTimer;  // match-time ticks since the step or sub-step began
  FlowRing ring;
  // The referee figure, moved like a player.
  AnimController figureAnim;
  LocoRecord figureLoco;
  int32_t speedFactors[2];  // 16.16
  int32_t figureSpeed;      // normal speed, 16.16
  int32_t figureAccel;
  int32_t figureFatigue;
  // The clock's announcement memories: the last displayed time checked for
  // the other matches' goals, the period second of the early event.
  int32_t lastMinuteChecked;
  int32_t earlySecondSent;
};

// Play phases the flow and the referee use beyond those of the match core.
enum {
  PHASE_BOOKING = 10,
  PHASE_STOPPAGE = 11,
  PHASE_WALK_OUT = 12,
  PHASE_NEXT_PERIOD = 14,
  PHASE_MATCH_DRAWN = 15,
  PHASE_MATCH_WON = 16,
  PHASE_WON_BY_LIMITS = 17,
  PHASE_SHOOTOUT_MISSED = 19,
  PHASE_GOAL_KICK_WAIT = 20,
};

// Match flags the flow sets and clears.
enum : uint32_t {
  MF_REPOSITIONING = 1u << 0,
  MF_RESTART_PENDING = 1u << 1,
  MF_SUBSTITUTING = 1u << 2,
  MF_PLAY_STOPPED = 1u << 5,
  MF_CARD_RECORDING = 1u << 15,
};

// Flow step numbers.
enum {
  STEP_NONE = 0,
  STEP_POSITIONING = 1,
  STEP_SET_UP_RESTART = 2,
  STEP_BOOKING = 3,
  STEP_SEND_OFF = 4,
  STEP_FOUL_WHISTLE = 5,
  STEP_PHASE13 = 6,
  STEP_PHASE19 = 7,
  STEP_APPLY_OUTCOME = 8,
  STEP_TAKE_RESTART = 9,
  STEP_PERIOD_START = 10,
  STEP_PLACE_RESTART = 11,
  STEP_WAIT_BALL_DEAD = 12,
  STEP_REFEREE_TO_SPOT = 13,
  STEP_PAUSE = 14,
  STEP_PHASE20 = 15,
  STEP_AWAIT_RESUME = 16,
  STEP_SUBSTITUTIONS = 17,
  STEP_PLAYERS_IDLE = 18,
  STEP_PERIOD_OVER = 19,
  STEP_WAIT_180 = 20,
};

RefereeState *Referee_state();
RefereeIncident *Referee_incident();
DecisionHandlerFn Referee_decisionHandler();

void Flow_clearSteps();
void Flow_pushStep(int step);
void Flow_nextStep();
// Stacks a resume for the next AwaitResume; a sixth while five wait is
// refused and logged. Mode 0 adds the ticks to the match clock when taken.
void Referee_queueResume(int32_t clockTicks);
// Resumes refused since the program started (five were waiting).
int32_t Referee_refusedResumes();
void Referee_step();
void Referee_resetFlow();
void Referee_reset();
void Referee_startPeriod(int periodKind);
bool Referee_isShowingCard();
void Referee_applyOutcomePhase();
void Flow_queueDrillResult();
// Every step's handler entered and the step number (tests and tools): called
// with each step entered, null for none.
using FlowTraceFn = void (*)(int step);
void Flow_setTrace(FlowTraceFn fn);
