// The in-match set pieces "OV30": the front end's set-pieces screen (the
// free-kick and corner routines of the three slots each with their
// animated preview, and the nine set-piece takers among the players on the
// pitch) over the managed side of the running match. Leaving forward with
// changes hands the routines and takers to the match at once.
#pragma once
#include <cstdint>

struct FEscreen;
struct TeamInfo;
struct TeamSetup;
struct PlayerInfo;

int32_t OV30_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// The side's team data as the set-pieces screens take it (player ids in
// preset 0's slots and the roles, the routines in the team record), a squad
// player by id, and the commit into the match: a role whose holder is not
// among the first 18 squad entries keeps the holder the match had.
void besc30_load(TeamInfo *team, TeamSetup *setup);
int besc30_player(uint16_t id, PlayerInfo *out);
void besc30_commit(const TeamInfo &team, const TeamSetup &setup);
