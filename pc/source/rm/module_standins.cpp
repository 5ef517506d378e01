// Stand-ins for the match render modules the manager calls before they are
// built: each does nothing. Stand-ins until the players and markers exist:
// each module removes its own. None is left: the players' shade table is the
// player renderer's own.
#include "pc/source/rm/rmmodules.h"
