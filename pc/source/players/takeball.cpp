// Taking the ball: the formal hand-over of a loose ball to the player who
// has met it.
#include "pc/source/match/ball.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/player.h"

void Action_takeBall(PlayerObject *player)
{
  TeamRecord *team = player->team;
  if (team && team->humanCount > 0)
    Team_grabHumanControl(player, nullptr, 0);
  if (team)
    team->lastReleasingKeeper = nullptr;  // no goalkeeper is active any more
  Ball_setOwner(player, 0);
}
