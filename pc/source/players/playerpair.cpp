/*
 * Answers distance and direction queries between two players from a table shared by all callers.
 * PlayerPair_index turns the pair into a table slot, and the query recomputes the slot when it is
 * unknown or too old. Pairs without a slot are computed directly each time. A player moved
 * abruptly can show his old values for up to ten ticks unless PlayerPair_reset is called.
 */
#include "pc/source/players/playerpair.h"

#include <array>
#include <bitset>

#include "mosk/cmn/math.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/fixmath.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/control.h"

namespace {

std::array<PlayerPairEntry, PLAYER_PAIR_COUNT> cache;
// Entries computed since the last reset: a cleared entry holds 0 with fresh
// stamps, which must not be taken for a real distance or direction.
std::bitset<PLAYER_PAIR_COUNT> distanceKnown, angleKnown;

// Team 1, place 3 gives 14; -1 marks a player who has no slot in the table.
int32_t playerNumber(const PlayerObject *p)
{
  if (!p->team || p->team->index < 0 || p->team->index > 1 || p->indexInTeam < 0 || p->indexInTeam > 10)
    return -1;
  return p->team->index * 11 + p->indexInTeam;
}

// Folds a heading into -511..512.
int32_t fold(int32_t h)
{
  h &= 1023;
  return h > 512 ? h - 1024 : h;
}

int32_t octagonal(const PlayerObject *a, const PlayerObject *b)
{
  return Fix_approxLength(b->loco.posX - a->loco.posX, b->loco.posZ - a->loco.posZ);
}

// The unsigned difference survives counter wrap, and a clock set back gives a huge age, which
// forces a new computation.
bool fresh(bool known, uint32_t stamp, uint32_t now) { return known && now - stamp <= 10u; }

}  // namespace

void PlayerPair_reset()
{
  cache.fill(PlayerPairEntry{});
  distanceKnown.reset();
  angleKnown.reset();
}

bool PlayerPair_index(const PlayerObject *a, const PlayerObject *b, int32_t *index, int32_t *swapped)
{
  int32_t m = playerNumber(a), n = playerNumber(b);
  if (m < 0 || n < 0 || m == n)
    return false;
  *swapped = m > n ? 1 : 0;
  // With m the lower number, the rows of the triangle follow one another: (0,1) gives 0, (0,21)
  // gives 20, (1,2) gives 21 and (20,21) gives 230.
  if (m > n) {
    const int32_t t = m;
    m = n;
    n = t;
  }
  *index = n + 22 * m - (m + 1) * (m + 2) / 2;
  return true;
}

int32_t PlayerPair_distance(const PlayerObject *a, const PlayerObject *b)
{
  if (a == b)
    return 0;
  int32_t i = 0, swapped = 0;
  if (!PlayerPair_index(a, b, &i, &swapped))
    return octagonal(a, b);
  const uint32_t now = Match_clock()->matchTicks;
  PlayerPairEntry &e = cache[size_t(i)];
  if (fresh(distanceKnown[size_t(i)], e.distanceStamp, now))
    return e.distance;
  e.distance = octagonal(a, b);
  e.distanceStamp = now;
  distanceKnown.set(size_t(i));
  return e.distance;
}

int32_t PlayerPair_angle(const PlayerObject *a, const PlayerObject *b)
{
  if (a == b)
    return 0;
  int32_t i = 0, swapped = 0;
  if (!PlayerPair_index(a, b, &i, &swapped))
    return fold(MATH_atan2(b->loco.posX - a->loco.posX, b->loco.posZ - a->loco.posZ));
  const uint32_t now = Match_clock()->matchTicks;
  PlayerPairEntry &e = cache[size_t(i)];
  // The slot holds the direction from lower to higher number, so a swapped query turns it by half
  // on storing and again on reading: -200 is stored as 312 and read back as -200. The distance is
  // refreshed along with it.
  if (!fresh(angleKnown[size_t(i)], e.angleStamp, now)) {
    const int32_t h = fold(MATH_atan2(b->loco.posX - a->loco.posX, b->loco.posZ - a->loco.posZ));
    e.distance = octagonal(a, b);
    e.angle = swapped ? fold(h + 512) : h;
    e.distanceStamp = e.angleStamp = now;
    distanceKnown.set(size_t(i));
    angleKnown.set(size_t(i));
  }
  return swapped ? fold(e.angle + 512) : e.angle;
}

const PlayerPairEntry &PlayerPair_entry(int32_t index) { return cache[size_t(index) % cache.size()]; }

int32_t Player_stickOrHeading(const PlayerObject *p)
{
  const HumanControl *c = p->control;
  if (c && (c->stepX != 0 || c->stepZ != 0))
    return MATH_atan2(c->stepX, c->stepZ);
  return p->loco.heading;
}
