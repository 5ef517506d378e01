// Two made-up teams of 22 for the fuzz targets (a keeper, then outfield
// players by position code), so that every squad size an input names can be
// seated without the built football database.
#pragma once
#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/matchsettings.h"

#include <cstdint>

inline bool FUZZ_setTeams()
{
  for (int side = 0; side < 2; side++) {
    TeamInfo info{};
    info.teamId = uint16_t(1318 + side);
    PlayerInfo players[SQUAD_MAX] = {};
    for (int i = 0; i < SQUAD_MAX; i++) {
      players[i].id = uint16_t(side * 100 + i + 1);
      players[i].position = players[i].dbPosition = uint8_t(i == 0 ? 0 : 1 + (i - 1) % 18);
    }
    if (!Match_setTeamPart(side, info, players, nullptr, SQUAD_MAX, MatchTeamData{}))
      return false;
  }
  return true;
}
