// Body contact between players: when two players run into each other their
// velocities are exchanged like two bodies of different mass, and each side
// that was pushing may be knocked down with a fall chosen from the
// direction, strength and timing of the push (action 128). A push from the
// ball or from a tackle uses the same knock-down. Push kinds: 0 none,
// 1 soft, 2 hard, 3 judged from the change of velocity.
//
// A player's "frame count" below is the length of his current animation in
// whole frames; his raised height is the root height of his pose less 57
// (never below 0).
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"

struct PlayerObject;
struct AnimController;

// Outcome flag bits.
enum : uint32_t {
  CONTACT_STAGE_1 = 0x1,    // raised height below 24
  CONTACT_STAGE_2 = 0x2,
  CONTACT_HARD = 0x100000,  // push kind 2
  CONTACT_SOFT = 0x200000,  // push kind 1
};

// Two players meet: 1 when they touch (close enough and not moving apart).
// A point given replaces the player's own position. A player whose frame
// count is 32 or less does not push. Each status gets the push kind judged
// for that player, 0 when he did not fall. Event 48 (A, B) when anyone fell.
int Contact_resolve(PlayerObject *a, PlayerObject *b, const Point3 *pointA, const Point3 *pointB, int pushA,
                    int pushB, int *statusA, int *statusB);
// A push of the ball or a tackle along a direction, against the time (the
// ball's height) that decides whether it comes early; 1 when he fell.
int Contact_applyImpulse(PlayerObject *player, int kind, int32_t direction, int32_t time);
// Starts the fall the outcome flags choose (action 128, run at once) with
// its root travelling along the direction; 1 when the fall started.
int Contact_knockDown(PlayerObject *player, uint32_t flags, int32_t direction);

// The parts.
void Contact_position(const Point3 *point, Point3 *out, const PlayerObject *player);
int Contact_closeEnough(const PlayerObject *a, const PlayerObject *b, const Point3 &pa, const Point3 &pb);
// 16.16 elastic exchange of one velocity component.
void Contact_shareVelocity(int32_t va, int32_t vb, int32_t ma, int32_t mb, int32_t *outA, int32_t *outB);
int Contact_distanceStatus(const PlayerObject *player, int32_t vx, int32_t vz, int32_t newVx, int32_t newVz,
                           int push);
void Contact_deflect(int32_t ownVx, int32_t ownVz, int32_t *newVx, int32_t *newVz);
void Contact_separateAngles(int32_t *a, int32_t *b);
// 0 behind, 4 in front, 1..3 and 5..7 the sides, by the direction against
// his heading.
int Contact_directionClass(const PlayerObject *player, int32_t direction);
uint32_t Contact_timingFlags(int directionClass, int32_t time, const PlayerObject *player);
uint32_t Contact_kindFlags(int directionClass, int mirrored);
uint32_t Contact_kindBit(int push);
uint32_t Contact_stage(const PlayerObject *player);
int Contact_isEarly(const PlayerObject *player, int32_t time);
void Contact_damp(const PlayerObject *player, int push, int32_t *direction);
uint32_t Contact_outcomeFlags(const PlayerObject *player, int directionClass, int push, int32_t time);

// The fall animation of the outcome flags (the fall variant chooser).
int32_t Contact_fallAnimation(uint32_t flags);
// 1 when a new fall may start: the controller is not busy, or its animation
// is not one of the guarded ones (every fall and four more).
int Contact_canInterrupt(const AnimController *controller, int32_t newFall);
