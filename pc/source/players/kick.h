// The kick request each player carries: built by the kick set-up, fired at
// the contact frame of the kick animation, where the ball is launched as
// requested; and the special kicks with their move rule.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

struct KickController {
  PlaneVector vector;
  int32_t kind;  // the kick kind handed to the ball launch (low byte)
  uint32_t flags;  // bit 2 pending
  PlayerObject *receiver;  // the team's designated receiver when it was built
  int32_t aimMode;  // 1 a plain aim
  PlayerObject *player;  // the player it is bound to
};

enum : uint32_t { KICK_PENDING = 1u << 2 };

// Clears the record, binds it to the player and clears its pending bits.
void Kick_init(KickController *kick, PlayerObject *player);
// Clears the pending bits; when its player is the ball's pending kicker or
// last dribbler, that pointer is cleared.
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

// Kicks the provisional kick module has fired (tests, tools).
int KickStandin_fireCount();
