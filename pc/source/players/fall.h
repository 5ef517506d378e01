// Falls, dives and injuries (the action states 128 Fall, 129 Dive and 130
// Injured): a player knocked over by body contact plays a fall and gets up;
// a player goes down near an opponent and the referee may give a foul for
// him or against him; an injured player lies on the ground, gets up and may
// be replaced (the handlers are declared with the other states in
// action.h). Injury kinds: 1 a knock (no state change), 2 and 3 a short
// injury (he goes down), 4 a serious one (he cannot go on).
#pragma once
#include <cstdint>

struct PlayerObject;

// Applies an injury of kind 1..4 when injuries are on; 0 when nothing was
// done (any other kind, injuries off, training, a player already injured).
int Player_injure(int kind, PlayerObject *player);

// The dive animations, one drawn at random when dives are not judged.
extern const int32_t DIVE_ANIMATIONS[3];
