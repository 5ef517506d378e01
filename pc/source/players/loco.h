// Locomotion: the part of a player that moves him over the pitch. While his
// animation is a running cycle the record steers and accelerates him towards
// his goal point within his limits; otherwise it follows the root motion of
// the animation. Each step it hands position and facing to the animation
// controller.
//
// Positions are pitch units (whole and 16.16), speeds 16.16 units per tick,
// angles 1024ths of a turn kept in -511..512.
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"

struct AnimController;
struct LocoRecord;

using LocoPositionHookFn = int (*)(LocoRecord *loco, Point3 *position);

enum : uint32_t {
  LF_VIA = 0x1,           // via-point active
  LF_SIDE_LEFT = 0x2,     // sideways gait towards the heading's negative side
  LF_GOAL_HEADING = 0x4,  // toGoal.heading is cached
  LF_REAIM = 0x8,         // the next target is taken even when unchanged
};

enum : uint32_t {
  MV_FOLLOW_DIRECTION = 0x1,
  MV_KEEP_SPEED = 0x2,
  MV_SLOW_TURN = 0x4,
  MV_CAP_1_5 = 0x8,
  MV_CAP_4_0 = 0x10,
  MV_CAP_6_5 = 0x20,
  MV_TURN_FACTOR = 0x40,
  MV_TURN_POSITIVE = 0x80,
  MV_TURN_NEGATIVE = 0x100,
  MV_SPRINT = 0x100000,
};

struct LocoRecord {
  AnimController *animCtl;
  int32_t fixX, fixY, fixZ;
  int32_t rootHeading;
  int32_t rootDirection;
  int32_t turnAbility;
  int32_t posX, posY, posZ;
  int32_t fracX, fracY, fracZ;
  Point3 target;
  Point3 via;
  Point3 *goal;
  uint32_t locoFlags;
  PlaneVector toGoal;
  PlaneVector toBall;
  int32_t lastBallDistance;
  int32_t heading;
  int32_t direction;
  int32_t turnStep;
  int32_t facing;
  int32_t octant;
  int32_t offsetAngle;
  int32_t gait;  // 0 forward, 1 sideways, 2 backwards
  PlaneVector velocity;  // length: the speed, 16.16
  int32_t speedCap;
  int32_t sprintSpeed;
  int32_t runSpeed;
  int32_t turnFactor;
  int32_t decel;
  int32_t accel;
  int32_t sprintAccel;
  int32_t accelRecip, sprintAccelRecip, decelRecip;
  uint32_t moveFlags;
  uint32_t stepFlags;
  LocoPositionHookFn positionHook;
};

constexpr int32_t LOCO_SLOW = 0x4CCC;  // 0.3 units a tick

int32_t Loco_fold(int32_t angle);
void Loco_init(LocoRecord *loco, AnimController *controller, const Point3 &at);
void Loco_update(LocoRecord *loco, int32_t ticks);
int Loco_turnStep(LocoRecord *loco, int32_t ticks);
void Loco_speedStep(LocoRecord *loco, int32_t ticks, int overshoot);
void Loco_applyRootMotion(LocoRecord *loco, int32_t ticks, int keepStill);
void Loco_setTarget(LocoRecord *loco, const Point3 &point);
int Loco_setViaPoint(LocoRecord *loco, const Point3 &point);
void Loco_dropViaPoint(LocoRecord *loco);
void Loco_snapTo(LocoRecord *loco, const Point3 &point);
void Loco_placeStanding(LocoRecord *loco, const Point3 *point, const Point3 *face);
int32_t Loco_headingToTarget(LocoRecord *loco);
int Loco_isFacingBall(const LocoRecord *loco);
int Loco_isTurnDone(const LocoRecord *loco);
void Loco_setFacingVector(LocoRecord *loco, int32_t dx, int32_t dz);
void Loco_setFacingPoint(LocoRecord *loco, const Point3 &point);
int32_t Loco_reachableDistance(const LocoRecord *loco, int32_t cap, int32_t heading, int32_t ticks, int sprint,
                               int forwardCap);
void Loco_setAccel(LocoRecord *loco, int32_t rate);
void Loco_setTurnRate(LocoRecord *loco, int32_t rate);
int32_t Loco_fixMul(int32_t a, int32_t b);
// The gait of an offset angle from the thresholds of the current gait.
int32_t Loco_gaitFor(int32_t gait, int32_t offsetAngle);
