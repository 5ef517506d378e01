// The shot aim point: five candidate points over the mouth of the goal the
// player attacks, each tested for length, blocking opponents and the
// goalkeeper and scored by facing, distance and the angle the goal presents.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// The same ten words as a receiver rating.
struct ShotCandidate {
  int32_t x, y, z;
  int32_t powerHint;  // -1 none
  int32_t spread;     // 0..100, 0 not possible
  int32_t facing;
  int32_t distance;
  int32_t angle;
  int32_t total;
  int32_t unused;
};

// Fills the five candidates and answers the index of the best (ties to the
// later one in evaluation order 0, 1, 4, 3, 2).
int32_t Ai_aimPoint(const PlayerObject *player, ShotCandidate out[5]);
// 0..100, 0 when the shot cannot be made; may lower the target (low shot)
// or raise it (chip) and set the power hint.
int32_t Ai_aimSpread(const PlayerObject *player, Point3 *target, const PlaneVector &vector, int32_t *powerHint);
int32_t Ai_aimFacingScore(const PlayerObject *player, int32_t direction, int32_t middle, int32_t low);
int32_t Ai_aimZoneScore(const PlayerObject *player, int32_t length, int32_t powerHint);
int32_t Ai_aimAngleScore(const PlayerObject *player);
// 1 when the opponent cannot block a shot in direction.
int32_t Ai_aimBlockScore(const PlayerObject *player, const PlayerObject *opponent, int32_t direction);
// 20 at or below low, 100 at or above high, 40, 60, 80 between.
int32_t Ai_scoreBands(int32_t value, int32_t low, int32_t high);
// The rounded 16.16 multiply.
int32_t Ai_fixMul2(int32_t a, int32_t b);
