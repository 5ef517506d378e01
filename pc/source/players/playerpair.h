// The player-pair cache: for each of the 231 unordered pairs of the 22
// players, the last octagonal distance and direction between them with the
// match tick each was computed at. A value is reused while it is at most 10
// ticks old, so the many pair queries of a tick cost a lookup.
#pragma once
#include <cstdint>

struct PlayerObject;

// One cached pair, direction from the lower-numbered player to the higher.
struct PlayerPairEntry {
  int32_t angle;           // 1024ths of a turn, -511..512
  int32_t distance;        // octagonal
  uint32_t distanceStamp;  // match tick of the last distance
  uint32_t angleStamp;     // match tick of the last direction
};

constexpr int PLAYER_PAIR_COUNT = 231;

// Clears the whole cache; every entry computes at its next query.
void PlayerPair_reset();
// The pair index 0..230 of two different players and swapped = 1 when a has
// the higher player number (team index x 11 + place in the team). Answers
// false for the same player or a player outside the two teams.
bool PlayerPair_index(const PlayerObject *a, const PlayerObject *b, int32_t *index, int32_t *swapped);
// Octagonal distance between two players' positions; 0 for the same player.
int32_t PlayerPair_distance(const PlayerObject *a, const PlayerObject *b);
// Heading from a to b, 1024ths of a turn in -511..512; 0 for the same player.
int32_t PlayerPair_angle(const PlayerObject *a, const PlayerObject *b);
// The cached entry of a pair index (tests).
const PlayerPairEntry &PlayerPair_entry(int32_t index);
// The direction a player means to go: his human controller's stick when it
// is deflected, else his heading.
int32_t Player_stickOrHeading(const PlayerObject *p);
