// The computer ball holder's decision: shooting chance first (the team AI
// and the goalkeeper read it too).
#include "pc/source/match/ball.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/player.h"

namespace {

int32_t attackedGoalZ(const PlayerObject *p)
{
  const int end = p->team ? p->team->end ^ 1 : 1;
  return Pitch_geometry()->goalLineZ[end];
}

}  // namespace

int Ai_shootingChance(const PlayerObject *player, PlaneVector *vector)
{
  const BallRecord *ball = Ball_record();
  if (!player || !player->team || (ball->owner && ball->owner != player))
    return 0;
  const int32_t goalZ = attackedGoalZ(player);
  // Own half: on the other side of the centre line from the attacked goal.
  if ((goalZ > 0 && player->loco.posZ < 0) || (goalZ < 0 && player->loco.posZ > 0))
    return 0;
  const Point3 centre{0, 0, goalZ};
  if (vector) {
    vector->dx = centre.x - player->loco.posX;
    vector->dz = centre.z - player->loco.posZ;
  }
  const uint32_t mine = uint32_t(Fix_approxLength(player->loco.posX - centre.x, player->loco.posZ - centre.z));
  uint32_t theirs = SEARCH_NOBODY;
  // Their outfield player nearest the goal centre (slot 0, the goalkeeper, excluded).
  if (!Team_nearestPlayer(centre, player->team->otherTeam, 0, &theirs))
    return 1;
  return theirs >= mine ? 1 : 0;
}
