// Quick ball decisions of the computer: distributing the ball to the best
// team mate or clearing it, the set-piece pass to one of the team's three
// set-piece members, where a pass to a running receiver should go, and the
// support points beside or between other players. Each pass ends in a kick
// request through the player's kick controller.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// Added to every threshold: 20 at AI level 0, else 0.
int32_t Ai_levelBonus(const PlayerObject *player);
// Pass by the best receiver, throw to the nearest mate, or clear; then the
// kick state (768).
void Ai_distribute(PlayerObject *player, int32_t style);
// 1 when a pass to one of the three set-piece members was requested.
int Ai_setPiecePass(PlayerObject *taker);
// Where a pass to the receiver should go: ahead of his run, or towards the
// attacked goal when he stands.
void Ai_leadPoint(const PlayerObject *passer, const PlayerObject *receiver, Point3 *out);
// A point at distance from the player beside the other player (side 1 or 0).
void Ai_sidestepTarget(const PlayerObject *player, const PlayerObject *other, int32_t distance, int side,
                       Point3 *out);
// 1 when the player should go for the ball against the opponent.
int Ai_chaseDecision(PlayerObject *player, const PlayerObject *opponent);
// 1 when the chaser set up a kick to play where the ball lands (argument:
// the kick's height).
int Ai_chaseChoice(PlayerObject *player, int32_t argument);
// A first-time shot or pass of the ball coming to him; 1 when it arrives
// more than 25 ticks from now.
int Ai_firstTimeChoice(PlayerObject *player);
// The computer ball holder's choice: 1 when a kick was requested.
int Ai_onBallDecision(PlayerObject *player);
// Where the player meets the ball against the opponent: the ball itself
// (answer 0), or a point cutting it off near a touchline or goal line, or
// in front of a bounce the opponent would reach first (answer 1). direct:
// 1 when he plays the ball itself.
int Ai_interceptPoint(const PlayerObject *player, const PlayerObject *opponent, Point3 *out, int *direct, int late);
