// The front end's fixed team table: the 51 national teams, then the 40
// classic clubs. A team's place in it chooses its per-team files in the
// match renderer (the crowd's supporter colours) and the player viewer.
#pragma once
#include <cstdint>

enum { FESCGLOB_TEAM_TABLE = 91, FESCGLOB_NATIONAL_TEAMS = 51 };

extern const uint16_t FESCGLOB_teamTable[FESCGLOB_TEAM_TABLE];

// The team's index in the table, 0 when it is not there.
int FESCGLOB_get_team_index(int teamId);
