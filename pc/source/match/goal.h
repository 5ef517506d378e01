// The goal animation: the ripple of the two nets and the swing of the four
// corner flagposts when the ball touches them. It is presentation only, in
// single-precision floats, and never feeds back into the simulation; the
// renderer draws it and the replay records it frame by frame.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct GoalVec {
  float x, y, z;
};

// Net 0 hangs in the +z goal, net 1 in the -z goal.
struct GoalNet {
  GoalVec rest;
  GoalVec current;
  GoalVec velocity;
  GoalVec lineCentre;
  float heading;  // radians
  float phase;    // ripple
  float rate;
};

struct CornerFlag {
  GoalVec position;
  float heading;  // radians
  float angle;    // swing
  float speed;
};

// The goal block of a replay frame: corner flags {angle, heading, unused},
// net current points, nets {phase, heading, unused}, then the net cloth.
struct GoalReplayRecord {
  float entries[8][3];
  uint8_t cloth[567];
};

void Goal_init();
void Goal_resetNets();
void Goal_resetPosts();
// Once per live game tick, with the ball's position (pitch units) and its
// 16.16 velocity.
void Goal_animateNets(const Point3 &ballPos, const Point3 &ballVel);
bool Goal_ballNear(const GoalVec &point, const GoalVec &ballPos, float radius);
// A corner flag (0..3): position, heading and swing angle; from the replay
// frame while a replay shows. 0 for a bad index.
int Goal_getPostVibration(int flag, GoalVec *pos, float *heading, float *angle);
// A water bottle (0..1) standing beside a touch line: position, heading and
// tilt (nothing moves them). 0 for a bad index.
int Goal_getBottlePose(int bottle, GoalVec *pos, float *heading, float *angle);
// A net (0..1): current point, heading and phase; from the replay frame while
// a replay shows. 0 for a bad index.
int Goal_getNetRipple(int net, GoalVec *pos, float *heading, float *phase);
// While a replay shows, the cloth state in its goal block; else null.
const uint8_t *Goal_getReplayAnimation();
void Goal_snapshotAnimation(void *record);
void Goal_shutdown();
// Direct access to the animated objects (for the renderer and tests).
GoalNet *Goal_net(int net);
CornerFlag *Goal_flag(int flag);
