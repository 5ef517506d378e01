// The in-match set pieces "OV30": the front end's set-pieces screen (the
// free-kick and corner routines of the three slots each with their
// animated preview, and the nine set-piece takers among the players on the
// pitch) over the managed side of the running match. Leaving forward with
// changes hands the routines and takers to the match at once.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV30_handler(FEscreen *screen, uint32_t message, uint32_t argument);
