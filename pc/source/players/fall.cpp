// Falls, dives and injuries; see the header.
#include "pc/source/players/fall.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchstate_standin.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record_standin.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/variant.h"

const int32_t DIVE_ANIMATIONS[3] = {401, 7, 189};

namespace {

// Match option bits.
constexpr uint32_t OPT_INJURIES = 1u << 2;
constexpr int ACTION_WAIT_INJURED = 130;

void broadcast(int code, PlayerObject *a, PlayerObject *b = nullptr, PlayerObject *c = nullptr)
{
  PlayerObject *payload[3] = {a, b, c};
  Event_broadcast(code, payload, sizeof payload);
}

bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }

} // namespace

int Player_injure(int kind, PlayerObject *player)
{
  // Kinds outside 1..4 would mark him down without the injured state that
  // gets him up again, leaving him out of every search: they do nothing.
  if (!player || kind < 1 || kind > 4)
    return 0;
  const MatchSettings &s = *Match_settings();
  if (!(s.optionBits & OPT_INJURIES) || injured(player) || s.matchKind == 1)
    return 0;
  if (kind == 1) {
    player->flags &= ~PF_DOWN;
    return 1;
  }
  player->flags |= PF_DOWN;
  if (kind == 4) {
    TeamRecord *team = player->team;
    if (team)
      team->injuredOnPitch++;
    if (player->playerData) {
      player->playerData->entryFlags |= PD_INJURED;
      player->playerData->injuryByte = 0;
    }
    if (uint8_t *levels = const_cast<uint8_t *>(player->attributes))
      for (int i = 0; i < 12; i++)
        levels[i] = 1;
    Player_applyAbilities(player);
    player->loco.moveFlags |= 0x80000;
    broadcast(EV_PLAYER_INJURED_OUT, player);
    if (team && team->humanCount == 0) {
      const int sub = Team_chooseSubstitute(team->index, player->indexInTeam, 0);
      if (sub != SQUAD_NONE) {
        Team_editLineup(team->index, player->squadIndex, sub);
        Team_commitLineup(team->index);
      }
    }
  }
  broadcast(EV_PLAYER_INJURED, player);
  Player_setAction(player, ACTION_WAIT_INJURED, 0, 0, kind, 0);
  return 1;
}

int32_t Action_injuredEvent(int32_t id, int32_t defaultNext, void **nextChooser)
{
  const PlayerObject *p = Match_playState()->updatingPlayer;
  if (!p || !injured(p))
    return defaultNext;
  if (id == 403 || (id >= 421 && id <= 423)) {
    *reinterpret_cast<AnimChooserFn *>(nextChooser) = Action_injuredEvent;
    return 30;
  }
  if (p->action == ACTION_WAIT_INJURED) {
    if (id == 30 || (id >= 406 && id <= 408) || id == 424)
      return 26;
  } else if (id == 30) {
    return 12;
  }
  return defaultNext;
}
