// The training menu "OV11" of game mode 25: the current exercise's title,
// description and hint, three variants that restart the exercise, carry
// on, the training menu, and leave or quit behind their boxes.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV11_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Writes the training texts of the screen: the category's title, the
// exercise's description and its hint.
void besc11_showExercise();
// The text ids those three show for category c (0..5) and exercise e.
void besc11_exerciseTexts(int c, int e, int out[3]);
