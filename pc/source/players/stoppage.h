// Players out of play: walking off when play is over, standing in a wall,
// celebrating a goal, confronting an opponent, and the reaction poses of
// players near an opponent.
#pragma once
#include <cstdint>

struct PlayerObject;

// 1 when the reactor started a reaction pose towards the opponent.
int Action_reactToOpponent(PlayerObject *opponent, PlayerObject *reactor);
// Ends finished reactions around the player and lets one opponent react.
void Action_findReactionTarget(PlayerObject *player);
// Ends a running reaction; a player who stands (or confronts) takes the
// default pose.
void Action_backToStand(PlayerObject *player);
// 1 while the player's reaction pose runs.
int Action_reactionRunning(const PlayerObject *player);
