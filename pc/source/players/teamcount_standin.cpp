// Stand-in until tracker issue 25 (the team AI keeps these in the team
// record): the goal-side and attack counts computed on demand from the
// players and the ball, and no chosen shooter.
#include "pc/source/match/ball.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"

int32_t TeamAi_goalSideCount(int team)
{
  const TeamRecord *t = Team_get(team);
  if (!t)
    return 0;
  const int32_t ballZ = Ball_record()->position.z;
  const int32_t own = (t->end & 1) ? 1 : -1;
  int32_t count = 0;
  for (int i = 0; i < t->playerCount && i < 11; i++) {
    const PlayerObject *p = t->players[i];
    if (!p || p->formationSlot == 0 || (p->flags & PF_DOWN) ||
        (p->playerData && (p->playerData->entryFlags & PD_INJURED)))
      continue;
    if ((p->loco.posZ - ballZ) * own >= -48)
      count++;
  }
  return count;
}

int32_t TeamAi_attackCount(int team)
{
  const TeamRecord *t = Team_get(team);
  if (!t)
    return 0;
  const int32_t ballZ = Ball_record()->position.z;
  const int32_t forward = (t->end & 1) ? -1 : 1;
  int32_t count = 0;
  for (int i = 0; i < t->playerCount && i < 11; i++) {
    const PlayerObject *p = t->players[i];
    if (!p || p->formationSlot == 0 || (p->flags & PF_DOWN) ||
        (p->playerData && (p->playerData->entryFlags & PD_INJURED)))
      continue;
    if ((p->loco.posZ - ballZ) * forward >= -96)
      count++;
  }
  return count;
}

PlayerObject *TeamAi_shooter(int) { return nullptr; }
