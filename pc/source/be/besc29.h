// The highlight playlist "OV29": the automatic highlights recorded during the
// match, filtered by kind (all, goals, cards), from which the user plays one
// or all of them back to back in the replay menu "OV24". Before the first
// playback of a match it puts the match objects into a state fit for
// replaying.
#pragma once
#include <cstdint>

struct FEscreen;
struct LsHighlightSlotManager;

int32_t OV29_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The open screen's slot manager (null while closed).
LsHighlightSlotManager *besc29_manager();
// The opacities of BN00..BN03 for a shown playlist kind and the counts of
// the kind shown when the screen opened and now.
void besc29_buttonStates(int kindShown, int openingCount, int currentCount, int out[4]);
