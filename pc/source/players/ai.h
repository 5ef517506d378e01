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
// 2 minus the number of opponents close to the passer or the receiver,
// never below 0; the vector from passer to receiver may be null.
int32_t Ai_passFreedom(const PlayerObject *passer, const PlayerObject *receiver, const PlaneVector *pass);
// The passer of a lofted ball played ahead starts his follow-up run.
void Ai_followUpPass(PlayerObject *passer);
// A target point for a forward run or into the gap between two opponents.
void Ai_runBetween(const PlayerObject *player, const PlayerObject *a, const PlayerObject *b, int32_t reach,
                   Point3 *out);
