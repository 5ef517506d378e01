// Pass evaluation: every team mate rated as a receiver of a pass from the
// computer ball holder (is the lane open, who reaches the point first, where
// the target lies, how the team likes to play), the best candidates per
// target class, and the pass freedom count between two players.
//
// Distances are octagonal, directions 1024 units per turn with 0 along +z;
// folded angle differences lie in 0..512.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;
struct LocoRecord;

// One per team mate in team-list order.
struct ReceiverRating {
  int32_t zoneClass;  // 0..2
  int32_t x, y, z;    // the receiving point
  int32_t risk;       // 0 for a short pass, else the lift a long one needs
  int32_t lane;       // 0..100, 0 refused
  int32_t facing;
  int32_t position;
  int32_t role;
  int32_t rating;
};

// The best candidates of one target class.
struct ReceiverBest {
  int32_t best, bestIndex;
  int32_t good, goodIndex;  // candidates whose position and role sum exceeds 140
};

// Rates every team mate standing on the pitch (not the goalkeeper, not the
// passer). bestIndexes: the overall best and the overall best good index.
// Candidates of skipClass (-1: none) are rated but never kept as best.
void Ai_rateReceivers(const PlayerObject *passer, ReceiverRating ratings[11], ReceiverBest best[3],
                      int32_t bestIndexes[2], int skipClass, int laneFlag);
// Rates one receiver at a target; the planar vector from the passer to the
// target comes back in vector.
void Ai_evaluateReceiver(const PlayerObject *passer, const PlayerObject *receiver, const Point3 &target,
                         int32_t facingMid, int32_t facingLow, int32_t forwardAngle, ReceiverRating *rating,
                         PlaneVector *vector, int laneFlag);
// The lane score 0..100 of a pass along vector to the receiver's target;
// 0 when the pass is refused. risk: 0 short, else the lift.
int32_t Ai_passLaneOpen(const PlayerObject *passer, const PlayerObject *receiver, const Point3 &target,
                        const PlaneVector &vector, int32_t *risk, int laneFlag);
// The class of a target in the frame where the passer's own goal lies at
// +z: 0 forward, 1 wide or square, 2 backward or too far.
int32_t Ai_receiverZone(const PlayerObject *passer, int32_t angle, int32_t passerZ, int32_t targetZ, int32_t targetX,
                        int32_t length);
int32_t Ai_receiverPositionScore(const PlayerObject *passer, const PlayerObject *receiver, int32_t length,
                                 int32_t risk);
// Draws once from the match generator.
int32_t Ai_receiverRoleScore(const PlayerObject *passer, const PlayerObject *receiver, int32_t zoneClass);
int32_t Ai_facingScore(const PlayerObject *passer, int32_t direction, int32_t middle, int32_t low);
// Ticks a runner needs to reach the point at his mean speed.
int32_t Ai_timeToPoint(const LocoRecord &loco, const Point3 &point);
int32_t Ai_interceptMargin(int32_t length, int short_);
int32_t Ai_interceptScore(int32_t receiverTime, int32_t opponentTime, int32_t margin);
int32_t Ai_passScore(int32_t margin, int ownThird);
// The rounded 16.16 multiply.
int32_t Ai_fixMul(int32_t a, int32_t b);
// The folded difference of two directions, 0..512.
int32_t Ai_angleDiff(int32_t a, int32_t b);
