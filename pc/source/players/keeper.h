// Goalkeeping: the per-team goalkeeper words, the rules of when a goalkeeper
// may use his hands, his per-step update and the goalkeeper action states.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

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
