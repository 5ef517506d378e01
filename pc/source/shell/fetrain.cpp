/*
 * Keeps the training selection and packs the exercise states four to a byte, two bytes to a
 * category. FETRAINsetState and FETRAINgetDrill work on the current selection, so it has to be set
 * first, while FETRAINgetState takes its own pair. Both state calls go through locate, which turns
 * a pair into a byte and a shift or refuses it.
 */
#include "pc/source/shell/fetrain.h"

#include <cstring>

namespace {

struct TrainState {
  TrainingProgress p{};
  int initialised = 0;
};
TrainState tr;

const int counts[FETRAIN_CATEGORIES] = {3, 4, 6, 4, 3, 4};
// Running sums of counts (3, 3 + 4 = 7, 7 + 6 = 13), so the two tables must change together.
const int firstdrill[FETRAIN_CATEGORIES] = {0, 3, 7, 13, 17, 20};

// The byte and shift of an exercise's state; false outside the 13 bytes.
bool locate(int c, int e, int *byte, int *shift)
{
  if (c < 0 || c >= FETRAIN_CATEGORIES || e < 0 || e > 7)
    return false;
  *byte = 2 * c + e / 4;
  *shift = 2 * (e % 4);
  return *byte < 13;
}

} // namespace

void FETRAINinitOnce()
{
  tr.p.category = 0;
  tr.p.exercise = 0;
  // Later calls reset the selection but keep the recorded states.
  if (!tr.initialised)
    FETRAINclearAll();
  tr.initialised = 1;
}

void FETRAINprepare() {}
int FETRAINgetCategory() { return tr.p.category; }
int FETRAINgetExercise() { return tr.p.exercise; }
void FETRAINsetCategory(int c) { tr.p.category = uint8_t(c); }
void FETRAINsetExercise(int e) { tr.p.exercise = uint8_t(e); }
void FETRAINselect(int c, int e)
{
  FETRAINsetCategory(c);
  FETRAINsetExercise(e);
}

int FETRAINgetExerciseCount(int c) { return c >= 0 && c < FETRAIN_CATEGORIES ? counts[c] : 0; }

int FETRAINgetState(int c, int e)
{
  int byte, shift;
  return locate(c, e, &byte, &shift) ? (tr.p.states[byte] >> shift) & 3 : 0;
}

int FETRAINisDone(int c, int e) { return FETRAINgetState(c, e) == FETRAIN_DONE; }

int FETRAINisCategoryDone()
{
  int c = tr.p.category;
  int n = FETRAINgetExerciseCount(c);
  for (int e = 0; e < n; e++)
    if (!FETRAINisDone(c, e))
      return 0;
  return 1;
}

void FETRAINsetState(int state)
{
  int byte, shift;
  if (!locate(tr.p.category, tr.p.exercise, &byte, &shift))
    return;
  // The old two bits are cleared before the new ones go in; the other three exercises in the byte
  // keep theirs.
  tr.p.states[byte] = uint8_t((tr.p.states[byte] & ~(3 << shift)) | (state & 3) << shift);
}

void FETRAINclearAll()
{
  std::memset(tr.p.states, 0, sizeof tr.p.states);
  tr.p.menuopen = 0;
}

void FETRAINclearCategory(int c)
{
  // Works by moving the selection, so it ends on category c, exercise 6.
  FETRAINsetCategory(c);
  for (int e = 0; e <= 6; e++) {
    FETRAINsetExercise(e);
    FETRAINsetState(0);
  }
}

int FETRAINgetDrill()
{
  int c = tr.p.category, e = tr.p.exercise;
  // An exercise beyond its category's count has no drill of its own.
  if (c >= FETRAIN_CATEGORIES || e >= counts[c])
    return 0;
  // Category 2, exercise 5 gives 7 + 5 = 12.
  return firstdrill[c] + e;
}

void FETRAINsetMenuOpen(int flag) { tr.p.menuopen = uint8_t(flag); }
int FETRAINisMenuOpen() { return tr.p.menuopen; }
void FETRAINreset()
{
  tr = TrainState{};
}
