// Stand-ins for the match render modules the manager calls before they are
// built: each does nothing. Stand-ins until the players and markers exist:
// each module removes its own. None is left.
#include "pc/source/rm/rmmodules.h"
