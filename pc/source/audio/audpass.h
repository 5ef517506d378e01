// Passing and possession commentary: follows the ball from foot to foot,
// remembers each kick and judges a moment later what it became (a
// clearance, a goal kick, a switch of play, a long-range shot), comments on
// passes that reach a team-mate or are cut out, centres into the box, runs
// with the ball and beaten defenders, names the player on the ball, and
// keeps the play situation and the match ratings of these moments.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// Play situations (the engine's code of what the ball is doing).
enum {
  SIT_OPEN = 0,
  SIT_AERIAL = 1,
  SIT_CORNER = 2,
  SIT_FREE_KICK = 3,
  SIT_PENALTY = 4,
  SIT_THROW_IN = 5,
  SIT_RUN = 6,
  SIT_CLEARED = 7,
  SIT_GOAL_KICK = 8,
  SIT_KEEPER_HOLDS = 9,
  SIT_INTO_AREA = 10,
};

// Match start and period start.
void Commentary_resetPassing();
void Commentary_watchPossession();
void Commentary_onKick(PlayerObject *kicker, int kind);
void Commentary_runKickCheck();
void Commentary_onFirstTouch(PlayerObject *receiver);
void Commentary_onReception(PlayerObject *receiver);
void Commentary_talkAboutPlayer(PlayerObject *player);
void Commentary_talkAboutMatch();
// The small reactions: 63 aerial ball, 67 special kick, 75 free kick taken,
// 76 corner taken, 100 ball out, 80/81 a period over.
void Commentary_onPassingEvent(int code, PlayerObject *player);
// The play situation, set by the reactions and read by them.
void Commentary_setSituation(int situation);
int Commentary_situation();
int Commentary_previousSituation();
// The ball-out flag (event 100), read and cleared by the goal-kick line.
int Commentary_ballOut();
void Commentary_setBallOut(int flag);
// The kick memory that other reactions read or clear.
PlayerObject *Commentary_lastKicker();
void Commentary_clearLastKicker();
int Commentary_kickKind();
Point3 Commentary_kickPosition();
int Commentary_aerialOut();
// The possession watch: the last holder seen, the player whose run was
// last talked about, and where the holder took the ball (z).
PlayerObject *Commentary_lastHolder();
PlayerObject *Commentary_runTalked();
int32_t Commentary_holderTookZ();
// Where the ball is predicted to go.
bool Audio_goalPredicted();
bool Audio_outPredicted();
bool Audio_inPenaltyArea(const Point3 &p);
bool Audio_inGoalArea(const Point3 &p);
