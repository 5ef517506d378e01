// The match conditions screen (SC96): seven lists (stadium, kick-off, day,
// month, weather, round, pitch) whose choices are kept for the next visit;
// picking a stadium hands it and the kick-off hour to the match and starts
// it. Slots 92 and 94 hold handlers that answer every message with 0.
#pragma once
#include "pc/source/fe/fescreens.h"

#include <cstdint>

enum { FESC96_LISTS = 7, FESC96_STADIUMS = 34 };

// The seven lists' kept values (the start values of the next visit), kept
// beside the options and carried in the host settings.
uint8_t *fesc96_conditions();
// Entries of each list.
int fesc96_listSize(int list);
