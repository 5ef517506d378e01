// The in-match training menu; see the header.
#include "pc/source/be/besc33.h"

#include "mosk/cmn/mem.h"
#include "pc/source/fe/fesc60.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/feutil.h"

#include <cstdio>
#include <cstring>

namespace {

// The menu's state while it is open. The pad family is read once at INIT, so the greyed rows stay
// the same until the menu is opened again.
struct Block {
  int32_t category;
  int32_t exercise;
  uint32_t categoryButton;
  char counts[FESC60_CATEGORIES][8];
  int32_t padFamily;
};
Block *s_b;

// The exercises a family cannot play, one bit per exercise of each
// category: family 4 (four buttons), family 5 (two buttons).
constexpr uint8_t kRefused4[FESC60_CATEGORIES] = {0x00, 0x04, 0x02, 0x02, 0x04, 0x0F};
// Bit n set means exercise n is refused: 0x3E is binary 111110, so in category 2 exercises 1 to 5
// are refused and 0 is left.
constexpr uint8_t kRefused5[FESC60_CATEGORIES] = {0x06, 0x06, 0x3E, 0x0A, 0x06, 0x0F};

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

// "BN0" or "BN1" and one digit.
uint32_t idWithDigit(char second, int n)
{
  // A number outside 0 to 9 becomes digit 0, so the id keeps its four characters.
  const char id[5] = {'B', 'N', second, char('0' + (n < 0 || n > 9 ? 0 : n)), 0};
  return FE4CC(id);
}

bool allowed(int category, int exercise) { return s_b && besc33_isExerciseAllowed(s_b->padFamily, category, exercise); }

} // namespace

// Out-of-range arguments give 0, and families 0 to 3 can play everything without a look at the
// tables. For family 4, category 1, exercise 2, the mask 0x04 shifted right by 2 leaves 1, so the
// answer is 0.
int besc33_isExerciseAllowed(int family, int category, int exercise)
{
  if (category < 0 || category >= FESC60_CATEGORIES || exercise < 0 || exercise > 7 || family < 0 || family > 5)
    return 0;
  if (family <= 3)
    return 1;
  const uint8_t refused = family == 4 ? kRefused4[category] : kRefused5[category];
  return (refused >> exercise & 1) ? 0 : 1;
}

int besc33_padFamily() { return s_b ? s_b->padFamily : -1; }
int besc33_category() { return s_b ? s_b->category : -1; }

void besc33_showCategoryCounts()
{
  if (!s_b)
    return;
  if (FEobj *title = FEOBJfindById(FE4CC("TX50"))) {
    fesc90_setTextId(title, fesc60_titleText(s_b->category, 1));
    title->alpha = 255;
  }
  for (int c = 0; c < FESC60_CATEGORIES; c++) {
    // The text is written into the block and not into a local array, so it lasts as long as the
    // menu does.
    fesc60_countText(c, s_b->counts[c]);
    showString(find("tx", c), s_b->counts[c]);
  }
}

void besc33_showExercises()
{
  if (!s_b)
    return;
  besc33_showCategoryCounts();
  const int n = FETRAINgetExerciseCount(s_b->category);
  for (int j = 0; j < FESC60_ROWS; j++) {
    // A row past the category's count gets alpha 0, a refused one 127 and a playable one 255. The
    // tick mark further down depends on being done, not on the pad.
    const int on = j >= n ? 0 : allowed(s_b->category, j) ? 255 : 127;
    if (j < n)
      showText(find("tx", 10 + j), fesc60_firstExerciseText(s_b->category, 1) + j);
    setAlpha(find("tx", 10 + j), on);
    setAlpha(find("cr", j), on);
    setAlpha(find("bn", 10 + j), on);
    setAlpha(find("tk", j), j < n && FETRAINisDone(s_b->category, j) ? 255 : 0);
  }
}

int32_t OV33_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  const int number = FEUTILidNumber(argument);
  switch (message) {
  case FEMSG_INIT_SCREEN:
    // A block left from an earlier INIT is used again instead of allocating a second one; the
    // memset clears it in both cases.
    if (!s_b)
      s_b = static_cast<Block *>(MEM_alloc("be33_mem", int32_t(sizeof(Block)), MEM_defaultflags | MEM_FROMTOP));
    if (!s_b)
      return 0;
    std::memset(s_b, 0, sizeof *s_b);
    s_b->padFamily = FESCGLOB_get_pad_icon_family(FESCGLOB_get_one_pad_slot());
    return 0;
  case FEMSG_POST_INIT_SCREEN: {
    if (!s_b)
      return 0;
    const int c = FETRAINgetCategory();
    // A stored category out of range falls back to 0, because it is used as an index into the
    // refusal tables and for the button's id.
    s_b->category = c >= 0 && c < FESC60_CATEGORIES ? c : 0;
    s_b->exercise = FETRAINgetExercise();
    s_b->categoryButton = idWithDigit('0', s_b->category);
    FEOBJselectButton(s_b->categoryButton);
    // The highlight starts on the current exercise if the pad can play it, otherwise on the
    // category button, so it does not open on a greyed row.
    FESYSsetHiliteAndPointer(allowed(s_b->category, s_b->exercise) ? idWithDigit('1', s_b->exercise)
                                                                    : s_b->categoryButton);
    besc33_showCategoryCounts();
    besc33_showExercises();
    return 0;
  }
  case FEMSG_DESTROY_SCREEN:
    if (s_b)
      MEM_free(s_b);
    s_b = nullptr;
    return 0;
  case FEMSG_SELECT: {
    FEobj *o = FEOBJfindById(argument);
    if (!s_b || (o && o->subKind == FESUB_CURVE) || number < 0)
      return 0;
    if (number < 7) {
      // The old category button is released only when another one is chosen. Ids are compared and
      // stored in normalised form.
      if (s_b->categoryButton && s_b->categoryButton != FEUTILnormaliseId(argument))
        FEOBJunselectButton(s_b->categoryButton);
      // A number below 7 that is no category leaves the shown category as it was.
      s_b->category = number < FESC60_CATEGORIES ? number : s_b->category;
      s_b->categoryButton = FEUTILnormaliseId(argument);
      besc33_showExercises();
      return 0;
    }
    // Exercise rows are numbered from 10, so 13 is exercise 3; the numbers 7 to 9 come out
    // negative and are ignored.
    const int e = number - 10;
    if (e < 0 || e >= FETRAINgetExerciseCount(s_b->category))
      return 0;
    // A greyed exercise needs buttons the training pad does not have.
    if (!allowed(s_b->category, e))
      return 6;
    // Reached only for an exercise that exists and the pad can play. The selection is stored
    // before the match is asked to resume and restart.
    s_b->exercise = e;
    FETRAINselect(s_b->category, e);  // the restart reads the drill from it
    Match_queueRequest(REQ_RESUME);
    Match_setExitCode(EXIT_RESTART);
    return 0;
  }
  case FEMSG_UNSELECT:
    return 7;
  default:
    return 0;
  }
}
