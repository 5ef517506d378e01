// Reach geometry of one player: where he meets a moving point, where he must
// start an animation so that its strike meets a target, where an animation
// leaves the ball, which reach animation meets the predicted ball in time,
// how far he gets towards a point, and detours round a circular obstacle.
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"

struct PlayerObject;

struct ReachCandidate {
  int32_t animId;
  int32_t rivalNear;
  int32_t rivalFar;
  int32_t apexLimit;
  int32_t apexCheck;
  int32_t faceVelocity;
  int32_t onPitchOnly;
  int32_t needHands;
  int32_t noHands;
  int32_t ticksToStrike;
  int32_t spanDistance, spanDirection;
  int32_t rootAngle;
  int32_t strikeHeight;
  int32_t usable;
  int32_t dropped;
  Point3 runUpPoint;
};

int32_t Player_interceptPoint(const Point3 &runner, int32_t speed, const Point3 &point, int32_t vx, int32_t vz,
                              int32_t boundX, int32_t boundZ, Point3 *out);
void Player_leadVector(const PlayerObject *player, int32_t length, int32_t heading, PlaneVector *out);
int Player_pointSide(const PlayerObject *player, const Point3 &point);
int Player_relativeDirection(const PlayerObject *player, const PlayerObject *other, const int32_t *heading);
void Player_alignStrike(const PlayerObject *player, int32_t id, const Point3 &target, int32_t dx, int32_t dz,
                        const Point3 *face, Point3 *out);
void Player_runUpPoint(const PlayerObject *player, int32_t distance, int32_t direction, int32_t rootAngle,
                       const Point3 &target, int32_t dx, int32_t dz, const Point3 *face, Point3 *out);
int Animate_predictEndPoint(int32_t id, const Point3 &start, const Point3 &target, int32_t dx, int32_t dz,
                            Point3 *out);
int Player_chooseReachAnimation(const PlayerObject *player, const PlayerObject *rival, ReachCandidate *c,
                                int count, int32_t *tick, Point3 *ballOut, int32_t *waitOut, Point3 *pointOut,
                                int32_t *idOut);
int Player_reachableTowards(const PlayerObject *player, const Point3 &target, const Point3 &face, int32_t budget,
                            Point3 *out, int32_t *outHeading);
int Player_canTouchPoint(PlayerObject *player, const Point3 &point, int32_t distance, int32_t height);
void Player_predictPosition(const PlayerObject *player, int32_t ticks, Point3 *out);
int Player_canReachLandingPoint(const PlayerObject *player);
void Player_dribbleTouch(PlayerObject *player);
int Player_sidestepTouch(PlayerObject *player);
int Player_pointsWithin(const Point3 &a, const Point3 &b, int32_t distance);
int Player_detourAround(const PlayerObject *player, const Point3 &centre, int32_t radius, Point3 *target);
int Player_detourPassed(const Point3 &p, const Point3 &p1, const Point3 &p2, const Point3 &target);
int Player_detourBlockedAhead(const Point3 &p, const Point3 &centre, int32_t r, const Point3 &target);
int Player_detourBlockedSide(const Point3 &p, const Point3 &centre, int32_t r, const Point3 &target);
int Player_detourBetween(const Point3 &p, const Point3 &centre, const Point3 &p1, const Point3 &p2,
                         const Point3 &target);
void Player_detourPickTangent(const Point3 &centre, const Point3 &p, const Point3 &p1, const Point3 &p2,
                              Point3 *target);
void Player_detourEdgePoint(const Point3 &p, const Point3 &centre, int32_t radius, Point3 *target);
