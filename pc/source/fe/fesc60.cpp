// The training menu; see the header.
#include "pc/source/fe/fesc60.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/feutil.h"

#include <cstdio>
#include <cstring>

namespace {

// The category titles and first exercise names: front end, match.
const int kTitle[2][FESC60_CATEGORIES] = {{5600, 5601, 5602, 5603, 5604, 5605}, {5200, 5201, 5202, 5203, 5204, 5205}};
// Exercise j of a category has the text first + j: in the front end, category 1's exercise 2 is
// 5609 + 2 = 5611.
const int kFirst[2][FESC60_CATEGORIES] = {{5606, 5609, 5613, 5619, 5623, 5626}, {728, 715, 720, 735, 740, 749}};
enum { CLEAR_CATEGORY_TEXT = 5630, CLEAR_ALL_TEXT = 5631 };

// The menu's own choice, kept apart from the training module's current exercise. It exists from
// the screen's opening until its destruction; the functions called from outside accept a null
// block.
struct Block {
  int32_t category;
  int32_t exercise;
  // Normalised id of the selected category button, remembered so that it can be released when
  // another is chosen.
  uint32_t categoryButton;
  // One "done/total" string per category, at most seven characters and the terminator.
  char counts[FESC60_CATEGORIES][8];
};
Block *s_b;

FEobj *find(const char *prefix, int n) { return FEOBJfindById(FEUTILmakeId(prefix, n)); }

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}

// A layout without the object shows nothing of it.
void showText(FEobj *o, int textId)
{
  if (o)
    fesc90_setTextId(o, textId);
}
void showString(FEobj *o, const char *s)
{
  if (o)
    fesc90_setString(o, s);
}

// Zero without a block, which makes every exercise number out of range for the callers.
int exerciseCount() { return s_b ? FETRAINgetExerciseCount(s_b->category) : 0; }

void openClearBox(uint32_t box, int text)
{
  FEBOXopen(2, box);
  FEBOXsetLineId(0, text);
  FEBOXsetButtonId(0, 70);
  FEBOXsetButtonId(1, 71);
}

// The block must exist; callers check it. The exercise is selected before the screen changes, so
// that SC61 opens with the choice already made.
void play()
{
  FETRAINselect(s_b->category, s_b->exercise);
  FESYSgotoScreenAndPush("SC61");
}

} // namespace

// Any non-zero backEnd picks the match texts. A category out of range gives text 0 instead of
// reading past the table.
int fesc60_titleText(int c, int backEnd) { return c >= 0 && c < FESC60_CATEGORIES ? kTitle[backEnd ? 1 : 0][c] : 0; }
int fesc60_firstExerciseText(int c, int backEnd)
{
  return c >= 0 && c < FESC60_CATEGORIES ? kFirst[backEnd ? 1 : 0][c] : 0;
}

// Adds up the done results of the category's exercises: two done out of three gives "2/3". The
// output is cut to fit the eight bytes.
void fesc60_countText(int c, char out[8])
{
  const int n = FETRAINgetExerciseCount(c);
  int done = 0;
  for (int e = 0; e < n; e++)
    done += FETRAINisDone(c, e);
  std::snprintf(out, 8, "%01d/%01d", done, n);
}

// Returns -1 while the menu has no block, which cannot be confused with category 0.
int fesc60_category() { return s_b ? s_b->category : -1; }
int fesc60_exercise() { return s_b ? s_b->exercise : -1; }

void fesc60_showCategoryCounts()
{
  if (!s_b)
    return;
  if (FEobj *title = FEOBJfindById(FE4CC("TX50"))) {
    fesc90_setTextId(title, fesc60_titleText(s_b->category, 0));
    title->alpha = 255;
  }
  // Counts are refreshed for all categories, though the title above belongs to the chosen one
  // alone.
  for (int c = 0; c < FESC60_CATEGORIES; c++) {
    fesc60_countText(c, s_b->counts[c]);
    showString(find("tx", c), s_b->counts[c]);
  }
}

// Fits a fixed set of rows to the category's exercise count. With four exercises, rows 0 to 3 are
// shown and the rest are made invisible with their old texts left in place.
void fesc60_showExercises()
{
  if (!s_b)
    return;
  fesc60_showCategoryCounts();
  const int n = exerciseCount();
  for (int j = 0; j < FESC60_ROWS; j++) {
    const int on = j < n ? 255 : 0;
    if (j < n)
      showText(find("tx", 10 + j), fesc60_firstExerciseText(s_b->category, 0) + j);
    setAlpha(find("tx", 10 + j), on);
    setAlpha(find("cr", j), on);
    setAlpha(find("bn", 10 + j), on);
    // The range test comes first, so the done state is asked for existing exercises only.
    setAlpha(find("tk", j), j < n && FETRAINisDone(s_b->category, j) ? 255 : 0);
  }
}

int32_t SC60_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  // The number in the argument's id serves two messages: 0 and up are category buttons, 10 and up
  // are exercise buttons.
  const int number = FEUTILidNumber(argument);
  FEobj *o = nullptr;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FETMopen(25);
    if (!s_b)
      s_b = static_cast<Block *>(MEM_alloc("sc60_mem", int32_t(sizeof(Block)), MEM_defaultflags | MEM_FROMTOP));
    if (!s_b)
      return 0;
    // Zero means category 0 and exercise 0, matching the button and the training selection set
    // just below.
    std::memset(s_b, 0, sizeof *s_b);
    FEOBJselectButton(FE4CC("BN00"));
    s_b->categoryButton = FE4CC("BN00");
    FETRAINselect(0, 0);
    fesc60_showCategoryCounts();
    fesc60_showExercises();
    FETRAINsetMenuOpen(1);
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    FESYSsetHiliteAndPointer(FE4CC("BN10"));
    return 0;
  case FEMSG_DESTROY_SCREEN:
    if (s_b)
      MEM_free(s_b);
    s_b = nullptr;
    // The flag means "a training menu is shown": left set, the training
    // match would keep the menu's camera and hide its hints.
    FETRAINsetMenuOpen(0);
    return 0;
  // Both start messages play the exercise chosen last, whatever is highlighted, and return 1 even
  // when there is no block.
  case FEMSG_START_PRESSED:
  case FEMSG_START_GOTO:
    if (s_b)
      play();
    return 1;
  case FEMSG_SELECT:
    o = FEOBJfindById(argument);
    // Curve objects are ignored whatever their number, as are ids outside the category range.
    if (!s_b || (o && o->subKind == FESUB_CURVE) || number < 0 || number >= FESC60_CATEGORIES)
      return 0;
    // The old button is released only if a different one was chosen; otherwise picking the current
    // category again would unselect it.
    if (s_b->categoryButton && s_b->categoryButton != FEUTILnormaliseId(argument))
      FEOBJunselectButton(s_b->categoryButton);
    // The exercise chosen last may lie beyond the new category's count: a
    // category change starts again at its first exercise.
    if (s_b->category != number)
      s_b->exercise = 0;
    s_b->category = number;
    s_b->categoryButton = FEUTILnormaliseId(argument);
    fesc60_showExercises();
    // Moves the highlight to the first exercise row, ready for a choice in the new category.
    FESYSsetHiliteAndPointer(FE4CC("BN10"));
    return 0;
  case FEMSG_UNSELECT:
    return 7;
  case FEMSG_CHANGE_SCREEN:
    o = FEOBJfindById(argument);
    // Rows beyond the category's count are rejected: with four exercises, 10 to 13 are accepted
    // and 14 is not.
    if (!s_b || (o && o->subKind == FESUB_CURVE) || number < 10 || number - 10 >= exerciseCount())
      return 0;
    s_b->exercise = number - 10;
    play();
    return 6;
  case FEMSG_CURVE_EXTRA1:
    openClearBox(FESC60_BOX_CATEGORY, CLEAR_CATEGORY_TEXT);
    return 0;
  case FEMSG_CURVE_EXTRA2:
    openClearBox(FESC60_BOX_ALL, CLEAR_ALL_TEXT);
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (!s_b || (argument != FESC60_BOX_ALL && argument != FESC60_BOX_CATEGORY))
      return 0;
    if (argument == FESC60_BOX_ALL)
      FETRAINclearAll();
    else
      FETRAINclearCategory(s_b->category);
    // Clearing moves the training module's current exercise; the menu's
    // choice stays what it was.
    FETRAINselect(s_b->category, s_b->exercise);
    FETRAINsetMenuOpen(1);
    // The counts and ticks are read from the training module, so they are redrawn after the
    // clearing.
    fesc60_showCategoryCounts();
    fesc60_showExercises();
    return 0;
  default:
    return 0;
  }
}
