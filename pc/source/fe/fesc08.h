// SC08, the team tactics settings: four instructions of the managed team,
// each a list of two or three choices kept in the first tactic preset of
// its stored set-up, beside the team's formation diagram. Leaving forward or
// switching to the other team stores the changes; leaving back with changes
// asks first.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC08_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// 1 when a list's selected row differs from its stored preset byte.
int fesc08_isChanged();
// Copies the selected rows into the preset and stores the set-up.
void fesc08_store();
void fesc08_setUp();
