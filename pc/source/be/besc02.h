// The team sheet "OV02": match team 0's squad and reserves before play as
// the line-up's list (besc05); any two players change places at once, in
// the squad, the reserve list and every preset of the team's stored set-up.
// Leaving back after changes asks, and its first answer puts everything
// back as it was when the screen opened.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV02_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Puts back the squad, reserve list, presets and reserve ids saved when the
// screen opened.
void besc02_restoreBackup();
