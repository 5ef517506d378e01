// The knock-out draw "SC32": the pairings of stage 0 (four, or two in the
// classic tournament) in "TX10" and the objects that follow it, the user's
// pairing marked by the flag "FL00". Only the classic tournament offers a
// redraw ("BN00"), and a redraw always changes the pairings. "SC23" (the
// final round's quarter-finals) and "SC71" (the classic tournament's draw)
// are the same screen under other ids.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC32_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC23_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC71_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void fesc32_showPairings();
void fesc32_placeMarker(int pairing);
void fesc32_checkRedraws();
// Tests: whether a redraw was made since the screen opened.
int fesc32_redrawMade();
