// The match core: the state of one match (clock, period plan, play state),
// the restart reset, the period start, the pre-step with fast-forward, the
// step-break list and the simulation step that runs every match module in
// its fixed order. Times are 16.16 values in units of 1/60 s.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>
#include <span>

struct PlayerObject;

struct MatchClock {
  int32_t periodLength;    // clock seconds of the current period
  int32_t matchSeconds;    // clock seconds of the match so far
  int32_t periodSeconds;   // clock seconds of this period, added time included
  int32_t addedSeconds;
  int32_t tickInSecond;    // 0..59
  uint32_t matchTicks;     // whole simulation ticks since the restart reset
  int32_t accumulatedTicks;
  int32_t accumulatedFraction;
  int32_t stepTicks;       // whole simulation ticks of the current step
  int32_t stepFraction;    // simulation time carried to the next step
  int32_t stoppageTicks;
  int32_t graceTicks;
  int32_t clockTicks;      // whole clock ticks of the current step
  int32_t clockFraction;
  int32_t offsideFreeTicks;
  int32_t typeWord;        // used by the match-type set-up
  int32_t tacticsCounter;
  int32_t fiveMinuteTicks;
  int32_t staminaCounter;
  int32_t eventCountdown;
  uint32_t contactFreeTick;  // no ball-body contact before this match tick
  int32_t periodKind;
  int32_t periodIndex;
  uint32_t clockFlags;
};

enum : uint32_t {
  CLOCK_STOPPAGE = 1u << 0,
  CLOCK_AWAITING_KICK_OFF = 1u << 1,
  CLOCK_ADDED_TIME_SHOWN = 1u << 2,
  CLOCK_PERIOD_ENDED = 1u << 3,
  CLOCK_MATCH_DECIDED = 1u << 4,
  CLOCK_PERIOD_OVER = 1u << 5,
  CLOCK_BIT6 = 1u << 6,
};

struct MatchPeriod {
  int32_t kind;  // 0 first half, 1 second half, 2 extra time, 3 shoot-out, 4 free play
  int32_t length;
  int32_t team0End;
  int32_t kickOffTeam;
};

enum { MATCH_PERIODS = 6 };

struct MatchPlayState {
  int32_t phase;
  int32_t pendingPhase;
  int32_t refereeWord;
  int32_t previousPhase;
  int32_t teamOrder;   // 1: team 0 is stepped first
  int32_t tacticsTeam;
  int32_t periodWord;
  int32_t restartTeamEnd;
  int32_t restartTeam;
  int32_t ownerTeam;
  int32_t continueAllowed[2];
  int32_t possessionTicks;
  int32_t slowPossessionTicks;
  int32_t specialKickCount;  // special kicks since the last change of possession
  uint32_t matchFlags;
  int32_t fastForwardCount;
  // Cleared at period start.
  PlayerObject *lastKickReceiver;
  PlayerObject *chaseExcluded;
  PlayerObject *throwInTaker;
  PlayerObject *penaltyTaker;
  PlayerObject *setPieceTaker;
  PlayerObject *markingPlayer;
  int32_t stepWord;  // cleared at the start of every step
  PlayerObject *flightMemoPlayer;
  uint32_t flightMemoSerial;
  const Point3 *focusPoint;
  int32_t aimMode;
  int32_t aimWords[2];
  Point3 aimPoint;
  int32_t aimMore[3];
  int32_t team0EndThisPeriod;
  uint8_t restartBytes[7];
  int32_t setPieceControl;
  Point3 wallPoints[3];
  PlayerObject *passTarget;      // the highlighted pass target
  PlayerObject *updatingPlayer;  // the player whose update or animation runs  // the free-kick wall's far end, middle and near end
  int32_t lastScore[2];  // final score of the last match, home and away: the match end and a forfeit write it
  // The referee's: the goal's scorer and own-goal player, the player the
  // presentation shows at a stoppage, the one being substituted, and the
  // period's outcome (kind, phase, winner 0, 1 or 2 none).
  PlayerObject *scorer;
  PlayerObject *ownGoalPlayer;
  PlayerObject *presentationPlayer;
  PlayerObject *substitutionPlayer;
  int32_t outcomeKind;
  int32_t outcomePhase;
  int32_t outcomeWinner;
  // The restart takers': the player who took the restart (he must not play
  // the ball again before another has), the taker who kicked, and the
  // restart's time-out in time units (300 after a throw-in or a corner).
  PlayerObject *restartKicker;
  PlayerObject *kickedTaker;
  int32_t restartTimeout;
  // Human control: the passer the highlighted pass target was chosen for.
  PlayerObject *passSource;
};

enum : uint32_t {
  MF_REASSIGN_CONTROL = 1u << 3,
  MF_FAST_FORWARD = 1u << 6,
  MF_COUNT_SKIPPED_TIME = 1u << 8,
  MF_MENU_SHOWN = 1u << 11,
  MF_SCRIPTED_HOLD = 1u << 20,
  MF_OPEN_PLAY_BEGUN = 1u << 21,
};

enum {
  PHASE_KICK_OFF = 0,
  PHASE_THROW_IN = 1,
  PHASE_CORNER = 2,
  PHASE_GOAL_KICK = 3,
  PHASE_PENALTY = 4,
  PHASE_FREE_KICK = 5,
  PHASE_SHOOTOUT_KICK = 6,
  PHASE_PLACED = 8,
  PHASE_OPEN_PLAY = 9,
  PHASE_CELEBRATION = 13,
};

enum { PERIOD_SHOOTOUT = 3 };

enum { BREAK_ENTRIES = 20 };

MatchClock *Match_clock();
MatchPlayState *Match_playState();
MatchPeriod *Match_periodPlan();  // six entries

// The animation archive and the records block (archive 2) come with their
// loaded sizes, so the animation system reads only inside them; the records
// block is written to (its first word is cleared when its records are taken).
void Match_init(std::span<const uint8_t> animArchive, const void *animSource2, int animArg, std::span<uint8_t> archive2,
                const void *setPlayArchive, const void *formationData, int animFlags);
void Match_shutdown();
// An extra animation bank (its size in bytes) joins the loaded ones, and
// leaves again; 1 when done and no layer still plays a clip of a detached
// bank. A bank is refused while a layer plays a clip of a detached one.
int Match_loadAnimationBank(const uint8_t *bank, uint32_t size);
int Match_unloadAnimationBank();
// Sets the animation system up again from a records block and two banks,
// and puts every player of both teams and the referee figure back in the
// default pose.
void Match_reloadAnimations(uint8_t *records, uint32_t recordsSize, const uint8_t *base, uint32_t baseSize,
                            const uint8_t *bank, uint32_t bankSize);
void Match_resetForRestart(uint32_t seed);
void Match_setPeriodPlan(int index, int plan);
void Match_startPeriod(int index);
void Match_resetPlayState();
void Match_setPlayPhase(int phase, int team);

void Match_preStep(int32_t elapsed, int32_t clockTime);
void Match_step(int32_t elapsed, int32_t clockTime);
void Clock_accumulate(int32_t time);

void Clock_initBreaks();
int Clock_scheduleBreak(int32_t ticks);
// Step breaks refused (list full or a time out of range) since the program
// began (tools).
int32_t Clock_refusedBreaks();
void Clock_runSteps(int32_t elapsed, int32_t clockTime, int32_t maxStep);
// The busy list's deltas in order (tests); returns the count.
int Clock_breakDeltas(int32_t *out, int max);

void Match_requestFastForward(uint32_t flags);
void Match_cancelFastForward(uint32_t flags);
void Match_setScriptedHold();
void Match_clearScriptedHold();
void Clock_getDisplayTime(uint32_t *seconds, uint32_t *added);

void Match_refreshTeamPlayers(int updateStamina);
void Match_stopScenes();
void Match_attachController(int slot, int side, int ignored, int padValue);
// Attaches every slot that steers a player again, to his team, with the
// slot's configuration (a training set-up).
void Match_reattachControllers();
void Match_updateSideHumanFlag(int side);
void Ball_setFlightMemo(PlayerObject *player);
PlayerObject *Ball_getFlightMemo();
const void *Match_getFormationData();

// Host hooks; the defaults answer 2 and 0.
using MatchHookFn = int (*)(int, int);
void Match_setHooks(MatchHookFn hookA, MatchHookFn hookB);

// Speed factors of the four game speeds (16.16).
extern const int32_t MATCH_SPEED_FACTORS[4];
