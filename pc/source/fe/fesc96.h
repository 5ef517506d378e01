// The match conditions screen (SC96): seven lists (stadium, kick-off, day,
// month, weather, round, pitch) whose choices are kept for the next visit;
// picking a stadium hands it and the kick-off hour to the match and starts
// it. Slots 92 and 94 hold handlers that answer every message with 0.
#pragma once
#include <cstdint>

struct FEscreen;

enum { FESC96_LISTS = 7, FESC96_STADIUMS = 34 };

// The seven lists' kept values (the start values of the next visit), kept
// beside the options and carried in the host settings.
uint8_t *fesc96_conditions();
// Entries of each list.
int fesc96_listSize(int list);

int32_t fesc96_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Slots 92 and 94: every message answered with 0.
int32_t fesc96_emptyHandler(FEscreen *screen, uint32_t message, uint32_t argument);
// Whether a stadium may be picked (every one may).
bool fesc96_stadiumAvailable(int stadium);
