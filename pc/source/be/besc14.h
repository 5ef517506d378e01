// The in-match choose-sides screens "OV14".."OV18": the front end's sides
// screens over the match, with the match teams' flags, names and players as
// the limits. Leaving re-attaches the match's controllers every time; start
// keeps the new sides even when back is pressed after it, and goes back to
// the menu it came from, or on with the match (in a deathmatch after full
// time, the next match).
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV14_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV15_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV16_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV17_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV18_handler(FEscreen *screen, uint32_t message, uint32_t argument);
