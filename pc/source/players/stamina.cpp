// Stamina and detours; see the header.
#include "pc/source/players/stamina.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/fall.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/playerpair.h"

namespace {

// Works out how fast a player tires and steers him round players in his way. Player_computeStamina
// turns the clock's stamina counter and the player's effort counter into spent stamina through the
// two energy rates, and returns the new value without storing it itself. Player_detourPlayers is
// independent of that; it counts its detours per team in g_detours.
constexpr int32_t ONE = 0x10000;
int32_t g_detours[2];

int32_t staminaLevel(const PlayerObject *p)
{
  if (!p->attributes)
    return 0;
  return p->attributes[2] > 6 ? 6 : p->attributes[2];
}

// base - step x (level + 1), over the period's length x 120.
int32_t energy(const PlayerObject *p, int32_t base, int32_t perLevel)
{
  const int32_t duration = Match_clock()->periodLength;
  if (duration <= 0)
    return 0;
  // At level 0 effort costs 55 - 2.5 = 52.5, at level 6 it costs 37.5. Over a period length of 45
  // the first gives 3440640 / 5400 = 637 in 16.16.
  const int32_t spend = base - Fix_mul(perLevel, (staminaLevel(p) + 1) * ONE);
  return int32_t(int64_t(spend) / (int64_t(duration) * 120));
}

} // namespace

int32_t Kick_runEnergy(const PlayerObject *player) { return energy(player, 35 * ONE, 54394); }

int32_t Kick_effortEnergy(const PlayerObject *player) { return energy(player, 55 * ONE, 0x28000); }

int32_t Player_computeStamina(PlayerObject *player)
{
  const int64_t run = int64_t(Kick_runEnergy(player)) * Match_clock()->staminaCounter;
  const int64_t effort = int64_t(Kick_effortEnergy(player)) * player->boostEffort;
  const int64_t stamina = player->playerData ? player->playerData->stamina : 100;
  // Both costs are summed before the shift, so their fractions count together.
  int64_t s = stamina - ((run + effort) >> 16);
  s = s < 0 ? 0 : s > 100 ? 100 : s;
  if (s <= 5)
    Player_injure(4, player);
  return int32_t(s);
}

int Player_detourPlayers(PlayerObject *player, Point3 *out)
{
  const LocoRecord &l = player->loco;
  // The early exits here and below leave out unwritten.
  if ((player->flags & PF_CONTESTING) || (!player->control && l.toBall.length > 800) ||
      Ball_record()->owner == player || player->anim.mode == ANIM_MODE_REQUESTED || player->action == 642)
    return 0;
  // Standing still with nowhere to go (arrived within 8 of his goal).
  if (l.velocity.dx == 0 && l.velocity.dz == 0 && l.toGoal.length < 8)
    return 0;
  *out = Player_runTarget(player);
  const int team = player->team ? player->team->index & 1 : 0;
  for (int t = 0; t < 2; t++) {
    const TeamRecord &tr = *Team_get(t);
    for (int i = 0; i < tr.playerCount && i < 11; i++) {
      const PlayerObject *o = tr.players[i];
      if (!o || o == player || PlayerPair_distance(player, o) >= 241)
        continue;
      // On the same spot there is no side to pass on, so the target is moved by one unit instead.
      if (o->loco.posX == l.posX && o->loco.posZ == l.posZ) {
        out->x += 1;
        g_detours[team]++;
        return 1;
      }
      // Where his animation carries him by its root, the root is where he is.
      Point3 at = Player_position(o);
      if (o->anim.motion && !(o->anim.ctrlFlags & AC_LOCO_POSITION))
        at = Point3{o->anim.motion->rootX >> 16, 0, o->anim.motion->rootZ >> 16};
      // The first player in team order who blocks the way ends the search, even if a nearer one
      // comes later.
      if (Player_detourAround(player, at, 48, out)) {
        g_detours[team]++;
        return 1;
      }
    }
  }
  return 0;
}

int32_t Player_detourCount(int team) { return g_detours[team & 1]; }
void Player_resetDetourCount() { g_detours[0] = g_detours[1] = 0; }
