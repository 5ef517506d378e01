// The support run: a team mate of the ball holder runs to where the
// holder's kick request is aimed.
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_rules.h"

namespace {

constexpr uint32_t kOffsideRule = 1u << 1;  // match option bits

bool beyondOffsideLine(const PlayerObject *p)
{
  const TeamRecord *t = p->team;
  if (!t)
    return false;
  return t->end == 0 ? p->loco.posZ > t->offsideLine : p->loco.posZ <= t->offsideLine;
}

} // namespace

void Action_supportRun(PlayerObject *player)
{
  player->loco.moveFlags |= 1;
  // His run for the restart's pass is his place: the set-up does not wait
  // for him to walk to another.
  player->flags &= ~PF_REPOSITIONING;
  if (player->actionStep != 0)
    return;
  const BallRecord &b = *Ball_record();
  const PlayerObject *owner = b.owner;
  if (!owner || owner->team != player->team) {
    Player_resetAction(player);
    return;
  }
  player->flags &= ~PF_AUTO_FACE;
  Loco_setFacingPoint(&player->loco, b.position);
  const KickController &k = owner->kick;
  Point3 target;
  if (k.aimMode == 1) {
    target = k.target;
  } else {
    const bool open = Match_playState()->phase == PHASE_OPEN_PLAY;
    const Point3 from = open ? Player_position(owner) : b.restartPoint;
    target = Point3{from.x + k.vector.dx, 0, from.z + k.vector.dz};
  }
  Point3 held;
  Player_onsideTarget(player, target, &held);
  const bool offsideRule = (Match_settings()->optionBits & kOffsideRule) != 0;
  const int32_t away = Fix_approxLength(held.x - player->loco.posX, held.z - player->loco.posZ);
  if (offsideRule && Match_playState()->phase != PHASE_THROW_IN && beyondOffsideLine(player) && away > 64) {
    Player_boost(player, player->loco.sprintSpeed);
    Player_runVia(player, held);
  } else {
    Player_runTo(player, held);
  }
}
