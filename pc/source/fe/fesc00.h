// The main menu "SC00": where every return to the top of the front end
// settles the last activity (game mode none, the one-off match's default
// teams, the user's options and, after a competition, the saved database
// edits and configuration), shows the match length and the difficulty,
// offers the classic tournaments once unlocked and, after 30 seconds
// without input, starts a demonstration match. The buttons' destinations
// are the layout's.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t fesc00_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The match length's line as shown ("" while the screen is closed).
const char *FESC00matchLengthText();
// Tests: the idle clock in milliseconds (nullptr: the screen system's
// ticks through the library timer's rate).
void FESC00setClock(uint32_t (*clock)());
