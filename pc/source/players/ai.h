// The computer's judgement shared by the action states: the aiming points at
// the goal mouths, the on-ball plan block of the computer ball holder, a
// pass's freedom from opponents and support-run targets.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// Derives the aiming points at the goal mouths from the goal's width and
// height (pitch set-up).
void Ai_initAimPoints();
// Aim point 0..8 (row x 3 + column; rows from under the bar to the ground,
// columns from -x to +x) as (x, height, 0); z is the goal line's.
Point3 Ai_aimPoint(int index);
// Clears the on-ball plan block and draws a new plan value 0..3 from the
// match random generator.
void Ai_resetOnBallPlan();
// Counts the on-ball plan's timers down by the step's ticks.
void Ai_countDownOnBallPlan(int32_t ticks);
// A kick by the plan's deciding player holds the plan off for 20 time units.
void Ai_holdOffOnBallPlan(const PlayerObject *kicker);
// 2 minus the number of opponents close to the passer or the receiver,
// never below 0; the vector from passer to receiver may be null.
int32_t Ai_passFreedom(const PlayerObject *passer, const PlayerObject *receiver, const PlaneVector *pass);
// Kick aiming. A shot at a goal-mouth point with a random error (modes
// 0..7; power -1 lets the kick choose); a pass at the team mate given or
// found in the aimed direction with a lead, or a kick along it (the
// receiver, or none); the kick length without a receiver; the lead in
// front of a receiver; the direction to the attacked goal's centre.
void Ai_aimShot(PlayerObject *player, PlaneVector *vector, int32_t *power, int32_t *height, int mode,
                int32_t errorFactor);
// The direction a kick is aimed in (stored for a human) and the team mate
// found in it.
PlayerObject *Ai_aimDirection(PlayerObject *player, int aimType, int32_t *direction, PlaneVector *vector);
PlayerObject *Ai_aimKick(PlayerObject *player, PlaneVector *vector, int aimType, int leadMode, int humanFlag,
                         PlayerObject *receiver);
int32_t Ai_kickPowerForRole(const PlayerObject *player, int32_t direction, int aimType);
void Ai_passToMate(const PlayerObject *passer, const PlayerObject *receiver, int leadMode, int aimType,
                   int32_t *lead, int32_t *direction);
int32_t Ai_angleToEndGoal(const PlayerObject *player);
int32_t Ai_fixMul3(int32_t a, int32_t b);
// The kick set-up of a kind at the contact frame: the aim is stored, no new
// request is built.
void Ai_kickKindForced(PlayerObject *player, int kind, int32_t argument);
// The computer ball holder's choice in free play: 1 when it acted (a kick
// set up and under way); the direction he dribbles in; a goalkeeper's
// distribution of the ball he holds at his feet.
int Ai_onBallDecision(PlayerObject *player);
int32_t Ai_dribbleDirection(const PlayerObject *player);
// 1 when the player, in his attacking half with nobody else on the ball, is
// no farther from the attacked goal centre than their nearest outfield
// player; the vector's dx, dz are set to that goal centre (length kept).
int Ai_shootingChance(const PlayerObject *player, PlaneVector *vector);
void Ai_distribute(PlayerObject *player, int now);
// A first-time pass (kick type 4 or 6) of a computer team is aimed again at
// the team's pass target as it is fired.
void Ai_followUpPass(PlayerObject *passer);
// A target point for a forward run or into the gap between two opponents.
void Ai_runBetween(const PlayerObject *player, const PlayerObject *a, const PlayerObject *b, int32_t reach,
                   Point3 *out);
