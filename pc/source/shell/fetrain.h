// Training progress: the current category and exercise of the 24 drills in
// 6 categories, and a two-bit state per exercise (3 = done).
#pragma once
#include <cstdint>

struct TrainingProgress {
  uint8_t category;
  uint8_t exercise;
  uint8_t states[13];
  uint8_t menuopen;
};

enum { FETRAIN_CATEGORIES = 6, FETRAIN_DONE = 3 };

void FETRAINinitOnce();
void FETRAINprepare();
int FETRAINgetCategory();
int FETRAINgetExercise();
void FETRAINsetCategory(int category);
void FETRAINsetExercise(int exercise);
void FETRAINselect(int category, int exercise);
int FETRAINgetExerciseCount(int category);
int FETRAINgetState(int category, int exercise);
int FETRAINisDone(int category, int exercise);
int FETRAINisCategoryDone();
void FETRAINsetState(int state);
void FETRAINclearAll();
void FETRAINclearCategory(int category);
int FETRAINgetDrill();
void FETRAINsetMenuOpen(int flag);
int FETRAINisMenuOpen();
// Tests: the next FETRAINinitOnce is the first again.
void FETRAINreset();
