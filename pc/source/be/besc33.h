// The training menu over a training match ("OV33"): the front end's
// category list, counts and exercise rows, but choosing an exercise
// restarts the training match with it at once. Exercises that the training
// pad cannot play (a pad family with too few buttons) are greyed and
// refused.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV33_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// 1 when a pad of the controller icon family can play the exercise.
int besc33_isExerciseAllowed(int family, int category, int exercise);
void besc33_showCategoryCounts();
void besc33_showExercises();
// Tests: the pad family read at the opening, the shown category (-1 closed).
int besc33_padFamily();
int besc33_category();
