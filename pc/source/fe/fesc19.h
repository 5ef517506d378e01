// The pre-match screen: the last front-end screen before a match. It shows
// the two teams' flags and names and the facts of the coming match, takes
// no input, and starts the match on its third frame. One handler serves
// seven screens, each with its own layout and its own facts: SC09 (a
// one-off match), SC19 (friendly), SC39 (championship), SC49 (deathmatch),
// SC59 (goal target), SC69 (training), SC79 (classic tournament).
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC19_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC09_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC39_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC49_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC59_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC69_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC79_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void fesc19_showMatchLength();
void fesc19_showDate();
void fesc19_showWeather();
void fesc19_showTimePlace();
void fesc19_showRoundTitle();
void fesc19_showVenue();
void fesc19_showDeathmatchPairs();
void fesc19_showTargetGoals();
void fesc19_showTraining();
void fesc19_showOneOffMatch();
void fesc19_showFacts(int screenNumber);
// Tests: the text of string slot 0..9 ("" when it holds none).
const char *fesc19_slot(int slot);
