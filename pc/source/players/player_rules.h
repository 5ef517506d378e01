// Player rules: offside when a pass is played or received, onside run
// targets, the distance opponents keep from a restart, and precedence at a
// loose ball.
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"

struct PlayerObject;

void Player_markOffsideAtKick(PlayerObject *kicker, const PlaneVector &kick);
int32_t Player_offsideDepth(const PlayerObject *player);
void Player_offsideOnReceive(PlayerObject *player);
void Player_onsideTarget(const PlayerObject *player, const Point3 &point, Point3 *out);
int Player_beyondOffsideLine(const PlayerObject *player);
void Player_keepRestartDistance(PlayerObject *player);
int Player_outsideRestartCircle(const Point3 &point);
int Player_yieldsBallTo(const PlayerObject *a, const PlayerObject *b);
