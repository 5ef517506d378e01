// Training progress: the state bits, category completion and drill numbers.
#include "pc/source/shell/fetrain.h"

#include <gtest/gtest.h>

namespace {

// The selection is shared state: FETRAINsetState writes to the exercise last given to
// FETRAINselect, while FETRAINgetState and FETRAINisDone name theirs.
TEST(Training, StatesLiveInTheirBits)
{
  FETRAINreset();
  FETRAINinitOnce();
  FETRAINselect(2, 5);
  FETRAINsetState(FETRAIN_DONE);
  EXPECT_TRUE(FETRAINisDone(2, 5));
  EXPECT_FALSE(FETRAINisDone(2, 4));
  EXPECT_EQ(FETRAINgetState(2, 4), 0);
  FETRAINselect(2, 4);
  FETRAINsetState(1);
  EXPECT_EQ(FETRAINgetState(2, 5), 3); // neighbour kept
  // The states survive a later first-entry call.
  FETRAINinitOnce();
  EXPECT_TRUE(FETRAINisDone(2, 5));
  // Category 2 was selected before the call, so the 0 shows that it puts the selection back though
  // it keeps the states.
  EXPECT_EQ(FETRAINgetCategory(), 0);
}

TEST(Training, CategoryDoneLooksAtItsOwnExercises)
{
  FETRAINreset();
  FETRAINinitOnce();
  for (int e = 0; e < 3; e++) {
    FETRAINselect(4, e);
    // Asked before each exercise is marked, so none, one and two done out of three all count as
    // unfinished.
    EXPECT_EQ(FETRAINisCategoryDone(), 0);
    FETRAINsetState(FETRAIN_DONE);
  }
  EXPECT_EQ(FETRAINisCategoryDone(), 1);
  FETRAINclearCategory(4);
  EXPECT_EQ(FETRAINgetCategory(), 4);
  // Clearing moves the selection too, from exercise 2 to 6.
  EXPECT_EQ(FETRAINgetExercise(), 6);
  EXPECT_EQ(FETRAINisCategoryDone(), 0);
}

TEST(Training, DrillNumbers)
{
  // Drills are numbered on through the categories: category 5 starts at 20, so its exercise 3 is
  // drill 23.
  struct Case {
    int c, e, drill;
  } cases[] = {{0, 0, 0}, {0, 2, 2}, {1, 3, 6}, {2, 5, 12}, {3, 0, 13}, {4, 2, 19}, {5, 3, 23},
               {6, 0, 0}, {0, 3, 0}, {5, 6, 0}}; // past a category's exercises: drill 0
  for (const Case &c : cases) {
    FETRAINselect(c.c, c.e);
    EXPECT_EQ(FETRAINgetDrill(), c.drill) << c.c << "," << c.e;
  }
  int total = 0;
  for (int c = 0; c < FETRAIN_CATEGORIES; c++)
    total += FETRAINgetExerciseCount(c);
  EXPECT_EQ(total, 24);
  FETRAINsetMenuOpen(1);
  EXPECT_EQ(FETRAINisMenuOpen(), 1);
  FETRAINclearAll();
  EXPECT_EQ(FETRAINisMenuOpen(), 0);
}

} // namespace
