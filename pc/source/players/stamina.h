// Stamina, fatigue and detours: the energy a player spends by running and by
// effort, from which his stamina (0..100, 100 fresh) falls during the match,
// and the check that steers a moving player round team mates and opponents
// standing on his way. (The fatigue penalty on his abilities is an attribute
// getter, Attr_fatiguePenalty.)
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"

struct PlayerObject;

// Stamina spent per time unit of running and per time unit of effort
// (boosting), 16.16, by his stamina level (attribute 2); 0 while the period
// has no length.
int32_t Kick_runEnergy(const PlayerObject *player);
int32_t Kick_effortEnergy(const PlayerObject *player);
// The new stamina from the time since the last stamina pass and the effort
// counter, 0..100; at 5 or less he first suffers an exhaustion injury.
int32_t Player_computeStamina(PlayerObject *player);
// 1 when a player within 240 stands on the way to the out point (his run
// target) and out now holds a detour point round him (radius 48).
int Player_detourPlayers(PlayerObject *player, Point3 *out);
// Detour points written since the last reset (the match simulator's count).
int32_t Player_detourCount(int team);
void Player_resetDetourCount();
