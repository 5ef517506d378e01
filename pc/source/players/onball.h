// The computer ball holder's on-ball decision and its support routines. The
// option record lives for one decision; the plan block (the dribble counter
// and the last dribble step, which free play reads) lives between them.
#pragma once
#include "pc/source/match/fixmath.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/shotaim.h"

#include <cstdint>

struct PlayerObject;
struct TeamRecord;

// One decision: what the set-up found, the thresholds, and the option being
// built (kind 1 lob or ball into the box, 2 pass, 3 shot; the kick type once
// executed).
struct OnBallOption {
  PlayerObject *p;
  TeamRecord *team, *other;
  int level;
  int32_t sA, sB, sC, t1, t2;
  int32_t keeperDist, keeperLimit;
  PlayerObject *opp;  // the opponents' player nearest the ball, or none
  int32_t bearing, oppDist, octant;
  bool nearBox, ownThird, ballOwnBox, attThird, attHalf, inBox, hold, humanReserved;
  int32_t lane, laneNear, holdTime, pressure;
  PlaneVector step;
  int shot;  // the chosen shot candidate, -1 none
  ShotCandidate shots[5];
  bool rated;
  int32_t receiver;
  ReceiverRating ratings[11];
  ReceiverBest best[3];
  int32_t bestIndexes[2];
  int32_t kind, hint, power;
  PlaneVector target;
};

// Rates the receivers once per decision (class 2 skipped in the own
// defensive third) and chooses the overall best good receiver, or the
// overall best when the good one is rated below sA.
void Ai_bestReceiver(PlayerObject *player, OnBallOption *option);
// The option becomes a kick request and action 768.
void Ai_executeOnBall(PlayerObject *player, OnBallOption *option);
// The 24-unit dribble step near an opponent, possibly a skill move (the
// player's requested kick kind 0 or more) or, with hold, a shielding turn.
void Ai_chooseSpecialKick(PlayerObject *player, const PlayerObject *opp, int32_t oppDist, int32_t bearing, int hold,
                          PlaneVector *step);
// 1 with a clear run to the byline on his wing (dx, dz of vector written).
int Ai_bylineRun(const PlayerObject *player, PlaneVector *vector);
// Opponents in the lane from the player towards the attacked goal; laneNear
// adds those close to him. dx, dz of vector: the ball to that goal's centre.
int32_t Ai_countLaneOpponents(const PlayerObject *player, PlaneVector *vector, int32_t *laneNear);
// The plan block: the dribble counter; the last dribble step stored for
// the player (before his first decision in free play: 24 along his dribble
// direction).
int32_t Ai_dribbleCount();
void Ai_setDribbleCount(int32_t count);
PlaneVector Ai_dribbleStep(const PlayerObject *player);
