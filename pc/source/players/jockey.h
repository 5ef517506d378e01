// The jockeying defender (action 640, Action_jockey in action.h) and the
// marker (641, Action_markOpponent): the jockey keeps goal-side of the ball
// on a line of his own (the player's jockey line, a z), closes in, chooses
// from timing, position and angle when to tackle, and gives way to a better
// placed team mate; the marker runs to the marking point of the opponent he
// marks. Times are match time units, angles 1024ths of a turn.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// How long the defender may wait before challenging, for a point and a row
// (0..2) of the time-limit table.
int32_t Jockey_timeLimits(const PlayerObject *player, const Point3 &point, int row);
// The score of challenging the holder now, D the player's distance to the ball.
int32_t Jockey_challengeScore(const PlayerObject *player, const PlayerObject *holder, int32_t distance);
int32_t Jockey_angleTolerance(int32_t distance);
// The gap to keep in front of the holder (index 0..4).
int32_t Jockey_sideDistance(int index, const PlayerObject *holder);
// Sets the jockey line goal-side of the holder.
void Jockey_goalSidePoint(PlayerObject *player, const PlayerObject *holder, int index, int32_t distance);
// Sets the jockey line and the point to move to; 1 when that point is more
// than 64 from the player.
int Jockey_interceptPoint(PlayerObject *player, const PlayerObject *holder, Point3 *out, int32_t goalToBall,
                          int32_t distance, int challenge);
// The AI level's waiting time before the first challenge (level 0..2).
int32_t Jockey_waitingTime(int level);
