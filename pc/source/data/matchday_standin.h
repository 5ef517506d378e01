// Stand-in for the team half of the match-day set-up outside a competition:
// a side of the match settings from a database team, its set-up built
// through the team set-up and its match squad of up to eighteen (the
// line-up, then the substitutes of the squad list). The tournament's
// match-day set-up replaces it.
#pragma once
#include "pc/source/data/teamsetup.h"

// False for an unknown team or a bad side; the side is then left as it was.
// The built set-up is copied to setup when given.
bool MATCHDAYstandin_setTeam(int side, int teamId, TeamSetup *setup);
