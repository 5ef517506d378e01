// The training menu "SC60": the six categories of training exercises with
// how many of each are completed, the exercises of the chosen category with
// a tick at each completed one; an exercise (or start) goes on to the
// one-pad side select SC61 and from there to the training match. The curve
// bar's two extra entries clear the shown category's progress or all of it,
// each after a question.
#pragma once
#include <cstdint>

struct FEscreen;

enum { FESC60_CATEGORIES = 6, FESC60_ROWS = 6, FESC60_BOX_CATEGORY = 1041973, FESC60_BOX_ALL = 992051 };

int32_t SC60_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void fesc60_showCategoryCounts();
void fesc60_showExercises();

// The texts of a category: its title and its first exercise (exercise j
// shows the first + j); the front end's table and the match's differ.
int fesc60_titleText(int category, int backEnd);
int fesc60_firstExerciseText(int category, int backEnd);
// A category's count text "completed/exercises", as the screen shows it.
void fesc60_countText(int category, char out[8]);
// Tests: the shown category and the exercise chosen last (-1 closed).
int fesc60_category();
int fesc60_exercise();
