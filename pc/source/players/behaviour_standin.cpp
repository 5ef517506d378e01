// Stand-ins for player behaviour services whose modules are still to come;
// each names the tracker issue that replaces it. They read and write the
// real player records.
#include "pc/source/players/player.h"
#include "pc/source/players/tackle.h"

// Tracker issue 27: the entry kind is kept in actionArg1 and the contact
// phase is reached once actionStep is non-zero.
int Tackle_isStanding(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 0; }
int Tackle_isCharge(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 2; }
int Tackle_isSlideEarly(const PlayerObject *player)
{
  return player->action == 256 && player->actionArg1 == 1 && player->actionStep == 0;
}
