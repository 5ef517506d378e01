// The classic tournaments' entry "SC70": one of ten historic four-team
// championships (the years 1960, 1964, ..., 1996) picked from the year list
// "BP00" (as many years as the unlock level offers; at level 1 only 1960,
// shown in "TX01"), then one of its four teams on the buttons
// "BN00".."BN03"; the chosen team's flag "FL00" and rank "TX00". Going on
// to the draw "SC71" hands the team to the tournament. "SC68" is empty.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC70_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC68_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void fesc70_chooseSlot(int slot);
void fesc70_chooseKind(int kind);
// The chosen slot (0..3).
int fesc70_slot();
