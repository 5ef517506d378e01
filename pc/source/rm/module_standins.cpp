// Stand-ins for the match render modules the manager calls before they are
// built: each does nothing. Stand-ins until the players and markers exist:
// each module removes its own.
#include "pc/source/rm/rmmodules.h"

// Stand-in until the player renderer.
void RenderPlayers_buildShadeTable() {}
