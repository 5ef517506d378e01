// The in-match team roles "OV04": the nine set-piece takers and the six
// set-play slots of the managed side of the running match, as on the set
// pieces screen but without the animated routine: the pitch shows a still
// line-up per page, the page's slots are three lines of text, and any
// player of the match squad may take a role, substitutes included. Leaving
// forward with changes hands them to the match at once.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV04_handler(FEscreen *screen, uint32_t message, uint32_t argument);
