// The title and attract screen "SC91", where the program starts: the intro
// movies on the first arrival; then, every 3 seconds of title left alone,
// a demonstration match and the movies in turn; any press leaves for the
// main menu and ends the attract round for good.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t fesc91_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Tests: the clock in milliseconds (nullptr: the library timer's ticks
// through its rate) and the movies' player (nullptr: the real one; it gets
// the movie and whether it may be skipped, and answers 1 when skipped).
void FESC91setClock(uint32_t (*clock)());
void FESC91setMoviePlayer(int (*play)(int movie, int skippable));
