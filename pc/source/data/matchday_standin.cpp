// Stand-in match-day team set-up; see the header.
#include "pc/source/data/matchday_standin.h"

#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/match/matchstate_standin.h"

bool MATCHDAYstandin_setTeam(int side, int teamId, TeamSetup *out)
{
  TeamInfo team;
  TeamSetup setup{};
  if (side < 0 || side > 1 || !KQDBgetTeam(&team, teamId) || !TEAMDBbuildTeamSetup(&setup, teamId, 0))
    return false;
  KqdbSquadList list;
  KQDBbuildSquadList(&team, &setup, &list);
  PlayerInfo players[SQUAD_MAX];
  PlayerStatus status[SQUAD_MAX];
  int count = 0;
  for (int i = 0; i < list.lineUp + list.substitutes && count < TEAMDB_MATCH_SQUAD; i++) {
    if (!KQDBgetPlayer(&players[count], list.ids[i], 0))
      continue;
    KQDBgetPlayerStats(&status[count], list.ids[i]);
    count++;
  }
  if (out)
    *out = setup;
  if (!Match_setTeamPart(side, team, players, status, count, setup))
    return false;
  // Outside a competition: the team's own set-play choices, no first leg and
  // no deciding limits.
  MatchSettingsTeam &part = Match_settings()->teams[side];
  for (int i = 0; i < 3; i++) {
    part.freeKickRoutines[i] = team.setPlay[i];
    part.cornerRoutines[i] = team.setPlay[3 + i];
    part.decidingLimits[i] = -1;
  }
  part.firstLegGoals = 0;
  return true;
}
