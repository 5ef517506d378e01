// The action-state machine. Every player is at every moment in one of 57
// action states; its handler runs once per simulation step and drives him
// through that state's small step machine. An action code is group x 128 +
// index: ten groups of 5, 3, 1, 15, 10, 3, 11, 4, 2 and 3 states. Everything
// that changes what a player does goes through Player_setAction, which
// clears the state's step words, copies the entry's flags into the player's
// flag word, installs the handler and lets an active behaviour hook see the
// new code.
#pragma once
#include <cstdint>

struct PlayerObject;
struct Point3;

using ActionHandlerFn = void (*)(PlayerObject *player);

enum : int32_t {
  // Group 0: basic states.
  ACTION_IDLE = 0,  // the rest state of an outfield player
  ACTION_WAIT = 1,
  ACTION_NONE = 2,
  ACTION_POSITION = 3,
  ACTION_PLAY = 4,
  // Group 1: falls and injury.
  ACTION_FALL = 128,
  ACTION_DIVE = 129,
  ACTION_INJURED = 130,
  // Group 2.
  ACTION_TACKLE = 256,
  // Group 3: restarts and stoppages.
  ACTION_KICK_OFF_TAKER = 384,
  ACTION_KICK_OFF_PARTNER = 385,
  ACTION_THROW_IN_TAKER = 386,
  ACTION_CORNER_TAKER = 387,
  ACTION_FREE_KICK_TAKER = 388,
  ACTION_PENALTY_TAKER = 389,
  ACTION_GOAL_KICK_TAKER = 390,
  ACTION_SHOOTOUT_TAKER = 391,
  ACTION_STOPPAGE_WALK_A = 392,
  ACTION_SET_PIECE_TAKER_B = 393,
  ACTION_WALL_PLAYER = 394,
  ACTION_CELEBRATE = 395,
  ACTION_STOPPAGE_WALK_B = 396,
  ACTION_STOPPAGE_WALK_C = 397,
  ACTION_CONFRONT = 398,
  // Group 4: the goalkeeper.
  ACTION_KEEPER_GUARD = 512,  // the rest state of a goalkeeper
  ACTION_KEEPER_HOLD_BALL = 513,
  ACTION_KEEPER_FREE_KICK_GUARD = 514,
  ACTION_KEEPER_PENALTY_GUARD = 515,
  ACTION_KEEPER_INTERCEPT = 516,
  ACTION_KEEPER_CLOSE_DOWN = 517,
  ACTION_KEEPER_DIVE = 518,
  ACTION_KEEPER_PICK_UP = 519,
  ACTION_KEEPER_CLAIM = 520,
  ACTION_KEEPER_SHOT_SAVE = 521,
  // Group 5: marking and pressing.
  ACTION_JOCKEY = 640,
  ACTION_MARK_OPPONENT = 641,
  ACTION_PRESS = 642,
  // Group 6: open play.
  ACTION_KICK_BALL = 768,
  ACTION_AERIAL_BALL = 769,
  ACTION_RUN_FOR_PASS = 770,
  ACTION_FIRST_TIME = 771,
  ACTION_MEET_BALL = 772,
  ACTION_CONTROL_BALL = 773,
  ACTION_FREE_PLAY = 774,  // the state open-play handlers fall back to
  ACTION_CHASE_BALL = 775,
  ACTION_APPROACH_KICK = 776,
  ACTION_SUPPORT_RUN = 777,
  ACTION_SIDESTEP = 778,
  // Group 7: team manoeuvres.
  ACTION_STEP_UP = 896,
  ACTION_COVER_CORNER_A = 897,
  ACTION_COVER_CORNER_B = 898,
  ACTION_DOUBLE_TEAM = 899,
  // Group 8: special kicks.
  ACTION_SPECIAL_KICK = 1024,
  ACTION_TO_CHASE = 1025,
  // Group 9: script-driven states.
  ACTION_SCRIPT_MOVE = 1152,
  ACTION_SCRIPT_HOLD = 1153,
  ACTION_SCRIPT_DROP_BALL = 1154,
};

constexpr int ACTION_GROUPS = 10;
constexpr int ACTION_STATES = 57;

// Entry flags.
enum : uint32_t {
  ACTION_INTERRUPTIBLE = 1u << 0,    // may be broken off from outside
  ACTION_NO_BODY_CONTACT = 1u << 1,  // the loose ball ignores his body
};

struct ActionEntry {
  ActionHandlerFn handler;  // null: nothing runs
  uint32_t flags;
};

// One group's entries and how many it has.
struct ActionGroup {
  const ActionEntry *entries;
  int32_t count;
};

// The ten groups in group order.
extern const ActionGroup ActionTable[ACTION_GROUPS];

// The entry of an action code, or null for a code outside the table.
const ActionEntry *Action_entry(int32_t code);

// Switches the player into the state code. runNow: the new handler also runs
// once inside the call; force: the switch also happens when he is already in
// that state. A frozen player keeps his state; a code outside the table is
// refused with a report and changes nothing.
void Player_setAction(PlayerObject *player, int32_t code, int runNow, int force, int32_t arg1, int32_t arg2);
// Back to the rest state: Play for the goalkeeper (which the switch turns
// into KeeperGuard), Idle for anyone else.
void Player_resetAction(PlayerObject *player);

// Nested switches that run their handler at once are bounded: past this
// depth the new handler waits for the player's next update.
constexpr int ACTION_MAX_NESTING = 16;

struct ActionStats {
  int32_t deepestNesting;  // the deepest nesting of handler runs inside switches
  int32_t deferredRuns;    // handler runs put off to the next update
  int32_t refusedCodes;    // switches to codes outside the table
};
const ActionStats &Action_stats();
void Action_resetStats();

// State handlers, one argument (the player), run once per update.
void Action_idle(PlayerObject *player);
void Action_wait(PlayerObject *player);
void Action_none(PlayerObject *player);
void Action_position(PlayerObject *player);
void Action_play(PlayerObject *player);
// Play's restart helpers: a human player's stick target outside open play,
// and the stoppage walk (1 when he is free to play normally).
void Action_playRestartTarget(PlayerObject *player, Point3 *target);
int Action_playRestartWait(PlayerObject *player, Point3 *target);
// Reactions to opponents: one opponent reacts to the player; a finished
// reaction pose ends.
void Action_findReactionTarget(PlayerObject *player);
// The opponent reacts to the player (1), or nothing happens (0).
int Action_reactToOpponent(PlayerObject *opponent, PlayerObject *player);
// Gives the player the ball: a controller when his team has human ones, and
// no active goalkeeper any more.
void Action_takeBall(PlayerObject *player);
// Two opponents both playing the ball first time: one winner per flight,
// drawn by strength, who may knock the other over.
void Action_contestBall(PlayerObject *player);
void Action_backToStand(PlayerObject *player);
void Action_tackle(PlayerObject *player);
void Action_kickOffTaker(PlayerObject *player);
void Action_kickOffPartner(PlayerObject *player);
void Action_throwInTaker(PlayerObject *player);
void Action_setPieceTaker(PlayerObject *player);  // corners, free kicks, 393
void Action_penaltyTaker(PlayerObject *player);   // penalties and the shoot-out
void Action_goalKickTaker(PlayerObject *player);
void Action_stoppageWalk(PlayerObject *player);  // 392, 396, 397
void Action_wallPlayer(PlayerObject *player);
void Action_celebrate(PlayerObject *player);
void Action_confront(PlayerObject *player);
void Action_jockey(PlayerObject *player);
void Action_markOpponent(PlayerObject *player);
void Action_press(PlayerObject *player);
void Action_kickBall(PlayerObject *player);
void Action_aerialBall(PlayerObject *player);
void Action_runForPass(PlayerObject *player);
void Action_firstTime(PlayerObject *player);
void Action_meetBall(PlayerObject *player);
void Action_controlBall(PlayerObject *player);
void Action_freePlay(PlayerObject *player);
void Action_chaseBall(PlayerObject *player);
void Action_approachKick(PlayerObject *player);
void Action_supportRun(PlayerObject *player);
void Action_sidestep(PlayerObject *player);
// The tests and moves the ball-meeting states share: 1 when a high ball can
// be attacked at point within t time units (the volley test); 1 when the
// player slid the rest of the way to his run target over t; the one-touch
// meet animation by direction; 1 when a computer player left the ball to
// the opposing key player who is already going for it and waits first time.
int Action_ballReachable(PlayerObject *player, const Point3 &point, int32_t t);
int Action_slideToBall(PlayerObject *player, int32_t t);
int32_t Action_meetKickAnim(PlayerObject *player);
int Action_meetWaitsForMate(PlayerObject *player);
// The chaser's boost choice (shadowing: he shadows the opposing key player),
// and whether a human pushes the stick within 114 of his angle to the ball.
int Action_chaseTargetPoint(PlayerObject *player, int shadowing);
int Action_chaseStickAngle(const PlayerObject *player);
// A human dribbler's stick direction near the lines: directions that would
// run the ball out along a touch line or into a goal line are bent back.
int32_t FreePlay_bendAtLines(const PlayerObject *player, int32_t direction);

// Falls, dives and injury (fall.cpp). Fall: argument 1 the fall animation,
// argument 2 the angle to play it at; Injured: argument 1 the injury kind.
void Action_fall(PlayerObject *player);
void Action_dive(PlayerObject *player);
void Action_injured(PlayerObject *player);
// The frame callback of falls and of the injured state: the animation that
// follows id (default: the record's own follow-up).
int32_t Action_injuredEvent(int32_t id, int32_t defaultNext, void **nextChooser);
// The script-driven states (scriptstate.cpp): a training drill or restart
// script sets the locomotion target and the drill values, these carry its
// orders out.
void Action_scriptMove(PlayerObject *player);
void Action_scriptHold(PlayerObject *player);
void Action_scriptDropBall(PlayerObject *player);
