// The save and load screens: "SC98" saves the game into one of the twenty
// save slots, "SC97" loads one. Both show the slots in the list "BF00" and
// preview four slots from the first one shown: "TX" 3i the slot's title,
// "TX" 3i+1 and 3i+2 its two description lines. An empty slot is saved at
// once, a used one asks first; a damaged slot file shows as such and
// choosing it opens a box naming the file, loading nothing. A failed write
// opens the save module's failure box and keeps the old slot.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC98_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC97_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The list texts of the twenty slots refilled into "BF00".
void fesc98_showListTexts();
// The four preview rows from slot first on.
void fesc98_showPreview(int first);
// The text id the list shows for a slot (0..19); 0 while no screen is open.
int fesc98_listText(int slot);
