// Stand-in match-day team set-up; see the header.
#include "pc/source/data/matchday_standin.h"

#include "mosk/pc/sys.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/matchday.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session_standin.h"

bool MATCHDAYstandin_setTeam(int side, int teamId, TeamSetup *out)
{
  TeamInfo team;
  TeamSetup setup{};
  if (side < 0 || side > 1 || !KQDBgetTeam(&team, teamId) || !TEAMDBbuildTeamSetup(&setup, teamId, 0))
    return false;
  KqdbSquadList list;
  KQDBbuildSquadList(&team, &setup, &list);
  const bool oneOff = FETMglobals()->oneOffMatch != 0;
  PlayerInfo players[SQUAD_MAX]{};
  PlayerStatus status[SQUAD_MAX]{};
  int count = 0;
  const int listed = list.lineUp + list.substitutes + list.reserves + list.further + list.unavailable;
  int next = 0;
  for (; next < list.lineUp + list.substitutes && count < MATCH_SQUAD; next++) {
    if (!KQDBgetPlayer(&players[count], list.ids[next], 0))
      continue;
    KQDBgetPlayerStats(&status[count], list.ids[next]);
    // Outside a one-off match a player starts as rested as his fatigue lets him.
    if (!oneOff)
      status[count].fatigue = uint8_t(100 - status[count].fatigue / 4);
    count++;
  }
  if (out)
    *out = setup;
  if (!Match_setTeamPart(side, team, players, status, count, setup))
    return false;
  MatchSettingsTeam &part = Match_settings()->teams[side];
  for (int i = 0; i < count; i++)
    MatchRecord_team(side)->squad[i].startStamina = oneOff ? 100 : status[i].fatigue;
  // Outside a competition: the team's own set-play choices, no group row,
  // no first leg and no deciding limits.
  for (int i = 0; i < 3; i++) {
    part.freeKickRoutines[i] = team.setPlay[i];
    part.cornerRoutines[i] = team.setPlay[3 + i];
    part.decidingLimits[i] = -1;
  }
  part.groupPosition = 0;
  part.played = part.points = part.goalsAgainst = part.goalsFor = part.won = part.lost = part.drawn = 0;
  part.firstLegGoals = 0;
  part.flags = team.clubFlag == 0 ? TEAMPART_NATIONAL : 0;
  // The home side's reserves in a one-off match: the squad players the
  // set-up leaves out, at full condition.
  if (side == 0 && oneOff) {
    PlayerInfo reserves[RESERVES_MAX]{};
    PlayerStatus reserveStatus[RESERVES_MAX]{};
    int n = 0;
    for (int i = next; i < listed && i < int(sizeof list.ids / sizeof list.ids[0]) && n < RESERVES_MAX; i++) {
      if (!KQDBgetPlayer(&reserves[n], list.ids[i], 0))
        continue;
      KQDBgetPlayerStats(&reserveStatus[n], list.ids[i]);
      n++;
    }
    Match_setReserves(reserves, reserveStatus, n);
  }
  return true;
}

bool MATCHDAYstandin_setTeams(int homeId, int awayId)
{
  if (!KQDBfilesAttached() && !FETMloadDatabase()) {
    SYS_errorhook("The football database cannot be loaded: the match has no teams\n");
    return false;
  }
  const int ids[2] = {homeId, awayId};
  for (int side = 0; side < 2; side++)
    if (!MATCHDAYstandin_setTeam(side, ids[side], nullptr)) {
      SYS_errorhook("No team %d in the football database\n", ids[side]);
      return false;
    }
  MatchSettings &s = *Match_settings();
  const TeamInfo &home = *s.teams[0].teamInfo, &away = *s.teams[1].teamInfo;
  const bool rivals = home.rivalId == away.teamId || away.rivalId == home.teamId;
  s.flags = rivals ? s.flags | MATCHFLAG_RIVALS : s.flags & ~uint32_t(MATCHFLAG_RIVALS);
  s.homeSetting = home.homeSetting;
  TOURNchooseMatchKits();
  // Outside a competition the match is a normal one, played once.
  s.matchKind = 0;
  s.tieMode = 0;
  s.leg = 2;
  return true;
}
