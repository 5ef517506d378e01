// The group draws: "SC21" shows the qualifying groups (up to nine groups of
// up to six teams, three columns), "SC22" the final round's four groups (two
// columns). Each group's names fill "TX" + (10 x (group + 1) + 1) and the five
// objects that follow it; the flag "FL00" marks the user's group. "BN00"
// draws the groups again, up to the tournament's hundredth redraw; a draw
// that was changed is committed when the screen is left.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC21_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t SC22_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void fesc21_showGroups();
void fesc21_placeMarker(int group);
void fesc22_placeMarker(int group);
void fesc21_checkRedraws();
// Tests: whether a redraw was made since the screen opened.
int fesc21_redrawMade();
