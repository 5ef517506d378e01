// Stand-in teams; see the header.
#include "pc/source/match/team_standin.h"

#include "pc/source/match/ball.h"
#include "pc/source/players/player_standin.h"

namespace {

// Holds both teams and their match records in one static object, hands out pointers into it and
// updates the possession flags. The record links start out null, and Team_resetStandin sets them.
struct StandinState {
  TeamRecord teams[2];
  MatchTeamRecord records[2];
};

StandinState teamState;

} // namespace

TeamRecord *Team_get(int index) { return &teamState.teams[index & 1]; }

void Team_resetStandin()
{
  teamState = StandinState{};
  for (int i = 0; i < 2; i++) {
    teamState.teams[i].index = i;
    teamState.teams[i].end = i;
    teamState.teams[i].record = &teamState.records[i];
  }
}

int Team_updatePossessionFlags(PlayerObject *player, int gained)
{
  if (!player || !player->team)
    return 0;
  TeamRecord *own = player->team;
  TeamRecord *other = Team_get(own->index ^ 1);
  if (gained) {
    other->inPossession = 0;
    // A gain by slot 0 never raises the flag; it lowers it when the ball has no previous owner,
    // and otherwise leaves it alone.
    if (player->formationSlot != 0)
      own->inPossession = 1;
    else if (!Ball_record()->previousOwner)
      own->inPossession = 0;
  } else if (Ball_record()->kickKind == 4) {
    own->inPossession = other->inPossession = 0;
  }
  return own->inPossession;
}
