// Goalkeeping: the per-team goalkeeper words, the rules of when a goalkeeper
// may use his hands, his per-step update and the goalkeeper action states.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;
struct ControlState;

// Clears both teams' goalkeeper words and resets the goalkeeper action
// blocks (match init, every restart reset, every period start).
void Keeper_resetAll();
// Clears one team's goalkeeper words.
void Keeper_clearTeamWords(int team);
// Toggles the team's alternation bit and answers it.
bool Keeper_toggleAlternation(int team);
// After a goalkeeper has given up the ball: a human controller moves on, he
// is his team's last releasing keeper, his re-handle bar may clear.
void Keeper_afterRelease(PlayerObject *keeper);
// The hold-ball state word of the player's team (non-zero: the goalkeeper
// is made to hold the ball).
int32_t Keeper_getHoldState(const PlayerObject *player);
// 1 when the goalkeeper is not barred from using his hands.
int Keeper_mayHandle(const PlayerObject *player);
// 1 when he may handle and the point lies in the penalty area at his end.
int Keeper_mayHandleAt(const PlayerObject *player, const Point3 &point);
// 1 when the goalkeeper may pick the ball up where he stands.
int Keeper_mayPickUp(const PlayerObject *player);
// Handling allowed (bit 0 of the team's keeper flag word) := value & 1.
void Keeper_setHandlingAllowed(const PlayerObject *player, int value);
// The goalkeeper's per-step update, run by the team pass instead of the
// outfield update for the player in formation slot 0.
void Player_updateKeeper(PlayerObject *player);

// The steering control state of the player's team (null: the computer).
ControlState *Keeper_getHumanController(const PlayerObject *player);
void Keeper_setHumanController(const PlayerObject *player, ControlState *state);
int Keeper_isHandlingAllowed(const PlayerObject *player);
int Keeper_isRehandleBarred(const PlayerObject *player);
void Keeper_setRehandleBar(const PlayerObject *player, int on);
// The ball held in the hands while he is in 517, 520 or 521.
int Keeper_hasCaughtBall(const PlayerObject *player);
// 1 in open play while a human steers the goalkeeper and no team mate owns
// the ball.
int Keeper_isRushActive(const PlayerObject *player);
// 1 at an opponents' free kick whose spot lies in his own third.
int Keeper_freeKickAgainst(const PlayerObject *player);
// Where he guards: his angle point when it is worth the move (or a human
// steers him), else his current target.
void Keeper_guardPoint(const PlayerObject *player, Point3 *out);
// Between ball and goal: the ball when rushing, a depth point when the ball
// is far, near the post when it is wide, else on the line from the goal
// centre to the ball.
void Keeper_anglePoint(const PlayerObject *player, Point3 *out);
void Keeper_depthPoint(const PlayerObject *player, Point3 *out);
// The ball wide (|x| >= 1440) and deep in his half.
int Keeper_ballWide(const PlayerObject *player);
// 1 while his wall gesture (animation 167 or 168) runs at a free kick or a
// corner.
int Keeper_wallSignal(const PlayerObject *player);
// Where a goalkeeper's animation stands against its contact window: state
// 0 before the window (or after the animation ended), the touch inside it,
// 1 past it or when another requested animation runs (an abort).
void Keeper_contactWindow(PlayerObject *player, int32_t animation, int32_t *state, int32_t *touching,
                          int32_t *ended);
// Gives the player the ball formally: a controller when his team has
// humans, no active goalkeeper, the ball at his feet.
void Action_takeBall(PlayerObject *player);

// Holding the ball: the per-team hold records, the distribution mode (0
// none; 1, 12..15 throw; 4 kick; 11 drop; 16 forced by the deadline), the
// aim of a pass to the team's pass target and his run target kept in his
// area.
void Keeper_initHoldBall();
int32_t Keeper_distributionMode(int team);
void Keeper_setDistributionMode(int team, int32_t mode);
void Keeper_distributionTarget(PlaneVector *out, const PlayerObject *keeper);
void Keeper_clampToArea(PlayerObject *keeper);

// The save planners the guard asks, in its order, and the blocks of their
// states.
int Keeper_planClaim(PlayerObject *keeper, int kind, Point3 *point);
int Keeper_reactToShot(PlayerObject *keeper, int32_t *side);
int Keeper_shouldCloseDown(PlayerObject *keeper);
int Keeper_planDive(PlayerObject *keeper, int32_t *entry);
int Keeper_interceptPlan(PlayerObject *keeper);
void Keeper_initClaim();
void Keeper_initShotSave();
void Keeper_initIntercept();
void Keeper_initCloseDown();
void Keeper_initDive();

// The goalkeeper states' handlers (512..521).
void Keeper_guard(PlayerObject *player);
void Keeper_holdBall(PlayerObject *player);
void Keeper_freeKickGuard(PlayerObject *player);
void Keeper_penaltyGuard(PlayerObject *player);
void Keeper_intercept(PlayerObject *player);
void Keeper_closeDown(PlayerObject *player);
void Keeper_dive(PlayerObject *player);
void Keeper_pickUp(PlayerObject *player);
void Keeper_claim(PlayerObject *player);
void Keeper_shotSave(PlayerObject *player);
