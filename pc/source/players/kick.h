// The kick request each player carries: built by the kick set-up, fired at
// the contact frame of the kick animation, where the ball is launched as
// requested; and the special kicks with their move rule.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

struct KickController {
  PlayerObject *player;    // the player it is bound to
  PlayerObject *receiver;  // the team's pass target when the request was built
  PlaneVector vector;      // the aim
  int32_t launchKind;      // 0 push ahead .. 6 along the aim
  int32_t aimMode;         // 1 the target is an absolute point, else an offset from the ball
  Point3 target;
  int32_t launchA;  // ticks, speed or apex height, as the launch kind reads it
  int32_t launchB;  // the high-arc choice of a lob
  int32_t spin;     // 0: the kick chooses
  int32_t requestedKind;  // a kick kind re-applied at the contact; -1 none
  int16_t animId;
  int32_t rootDistance;   // root travel from the start to the contact frame
  int32_t rootDirection;  // its direction plus the kick angle
  int16_t kickAngle;
  int16_t contactTicks;   // ticks to the action window; -1 not measured
  int32_t kind;           // the kick type handed to the launch and the kick event
  uint8_t directionClass; // 0 ahead, 1 half side, 2 side, 3 behind, 4 fixed
  uint32_t flags;
};

enum : uint32_t {
  KICK_EARLY_CONTACT = 1u << 0,  // the contact falls before the window's end
  KICK_MIRRORED = 1u << 1,       // the target's relative angle is 0 or less
  KICK_PENDING = 1u << 2,        // under way: the animation waits for the contact
  KICK_BUILT = 1u << 3,
  KICK_FIRED = 1u << 4,
};

// The kick profile: the kick type and style for a played ball.
struct KickProfile {
  int32_t type, style;
};

// Clears the record, binds it to the player and clears its pending bits.
void Kick_init(KickController *kick, PlayerObject *player);
// Clears the under-way and built bits; when its player is the ball's last
// dribbler, that pointer is cleared.
void Kick_cancel(KickController *kick);
// Non-zero when a request is pending and the player's root is within 38 of
// the ball in height and octagonal distance: the ball is launched as
// requested. Otherwise the request is cancelled and the result is 0.
int Kick_fire(KickController *kick);
// Builds a request along the aim vector (or at the target point when one is
// given, its y the height): launch value, height, spin, kick type, style
// and variant as the launch takes them.
int Kick_requestTowards(KickController *kick, const PlaneVector &aim, const Point3 *target, int32_t launch,
                        int32_t height, int32_t spin, int32_t kickType, int32_t style, int32_t variant);
// Resolves and measures the kick animations (every restart reset).
void Kick_initAnimations();
// The ball-release frame callback (the player module's): fires the updating
// player's pending kick.
void Kick_contactCallback(void *controller);
// A skill move against an opponent: the move animation id, or -1. range is
// the caller's distance value, bearing the direction to the opponent
// relative to the player's heading, heading the opponent's heading relative
// to the player's travel direction.
int32_t Kick_specialRule(const PlayerObject *player, const PlayerObject *opponent, int32_t range, int32_t bearing,
                         int32_t heading);
// The special-kick states' handlers (1024, 1025).
void Kick_special(PlayerObject *player);
void Kick_toChase(PlayerObject *player);

// Sets up a kick of kind 1..25 (other kinds: a zero kick with the default
// parameters) and builds its request.
void Kick_setupKind(PlayerObject *player, int kind, int32_t argument);
// Request building (`Kick_requestTowards` above). Aim vectors are pitch
// offsets; target may be null.
int Kick_buildRequest(PlayerObject *player, const PlaneVector &aim, int32_t launchKind, int absolute,
                      const Point3 *target, int32_t a, int32_t b, int32_t spin, int32_t type, int32_t style,
                      int32_t variant);
void Kick_setAim(PlayerObject *player, int32_t launchKind, int32_t targetMode, const Point3 &target, int32_t a,
                 int32_t b, int32_t spin);
// The kick animation (before resolution) for a style on row 0 (standing)
// or 1 (moving) and direction class cls, by the request's mirrored bit and
// aim; the style may change the class, the kick type and the angle.
int32_t Kick_animationFor(PlayerObject *player, int32_t style, int32_t variant, int row, int *cls, int32_t *type,
                          int32_t *angle);
int Kick_setAnimation(KickController *kick, int32_t id, int32_t contactTicks, int32_t rootDistance, int32_t angle);
void Kick_playAnimation(KickController *kick);
int Kick_isBehind(int32_t a, int32_t b);
KickProfile Kick_chooseProfile(int32_t heading, int airborne, int32_t ballHeight, int outfield, uint32_t styleFlags,
                               int32_t dx, int32_t dz);
// The window of directions the request's class covers around the kick
// angle; a fixed class covers the whole turn.
void Kick_directionWindow(const KickController *kick, int32_t *low, int32_t *high);

// What the kick module has counted since the match began (tests, tools):
// kicks fired and kicks that missed the ball at the contact frame.
struct KickStats {
  int32_t fired, missed;
};
const KickStats &Kick_stats();
