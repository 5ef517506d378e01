// Player rules: offside when a pass is played or received, onside run
// targets, the distance opponents keep from a restart, and precedence at a
// loose ball.
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"

struct PlayerObject;
struct TeamRecord;

void Player_markOffsideAtKick(PlayerObject *kicker, const PlaneVector &kick);
int32_t Player_offsideDepth(const PlayerObject *player);
void Player_offsideOnReceive(PlayerObject *player);
void Player_onsideTarget(const PlayerObject *player, const Point3 &point, Point3 *out);
int Player_beyondOffsideLine(const PlayerObject *player);
void Player_keepRestartDistance(PlayerObject *player);
int Player_outsideRestartCircle(const Point3 &point);
int Player_yieldsBallTo(const PlayerObject *a, const PlayerObject *b);
void Control_stickAimPoint(const PlayerObject *player, Point3 *out);
// The team mate a pass in direction e at distance c goes to; null when none
// (and for a search kind the table does not have).
PlayerObject *Player_findReceiverInDirection(const Point3 &from, const PlayerObject *passer, int32_t e,
                                             TeamRecord *team, int kind, int32_t c);
int Control_switchPlayer(PlayerObject *player, int transfer);
// The player the last switch chose (a training drill reads it).
PlayerObject *Control_lastSwitchChoice();
bool Keeper_isBarredInArea(const PlayerObject *player);
void Player_clearTeamRoles(PlayerObject *player);
int Control_forceFeedback(PlayerObject *player, int effect, int32_t direction, int32_t amount);
int Player_touchesAnyOpponent(PlayerObject *player, int flag);
