// The next match day: "SC31" shows its date, the stage and round titles and
// the day's unplayed fixtures with venue and kick-off (four rows at most);
// "SC30" limits those to the user's group and lists the same day's fixtures
// of the other groups below (the classic tournament's SC73 forwards to
// SC31); "SC29" is an empty screen.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC31_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC30_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC29_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void fesc31_showDate();
// The rows filled (0..4).
int fesc31_showDay();
void fesc30_showOtherGroups();
