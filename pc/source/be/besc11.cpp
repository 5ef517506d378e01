// The in-match training menu; see the header.
#include "pc/source/be/besc11.h"

#include "mosk/cmn/mem.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs the menu shown over a training exercise. Opening it writes the exercise's texts and marks
// the menu as open; a button then restarts the exercise, carries on, or opens a question whose
// answer leads to another menu. Each way out clears the open mark. The small block only remembers
// the last variant button, and the menu works without it if the allocation fails.
struct Be11Mem {
  uint32_t variant;  // the variant button chosen last, 0 none
};
Be11Mem *m;

const uint16_t kTitles[6] = {433, 697, 434, 700, 701, 703};
const uint16_t kDescriptions[6] = {728, 715, 720, 735, 740, 749};
const uint16_t kHints[6] = {816, 800, 806, 823, 828, 832};

void show(const char *id, int text)
{
  if (FEobj *o = FEOBJfindById(FE4CC(id))) {
    FEOBJclearText(o);
    o->textId = uint16_t(text);
  }
}

void closeMenu(int exitCode)
{
  Match_queueRequest(REQ_RESUME);
  Match_setExitCode(exitCode);
  FETRAINsetMenuOpen(0);
}

} // namespace

// Each category has one title and a run of consecutive description and hint ids, with e as the
// offset. Category 2, exercise 3 gives 434, 720 + 3 = 723 and 806 + 3 = 809. A category outside 0
// to 5 is clamped and a negative e becomes 0, but e has no upper limit here.
void besc11_exerciseTexts(int c, int e, int out[3])
{
  c = std::clamp(c, 0, 5);
  e = std::max(e, 0);
  out[0] = kTitles[c];
  out[1] = kDescriptions[c] + e;
  out[2] = kHints[c] + e;
}

void besc11_showExercise()
{
  int t[3];
  besc11_exerciseTexts(FETRAINgetCategory(), FETRAINgetExercise(), t);
  show("TX50", t[0]);
  show("TX51", t[1]);
  show("TX00", t[2]);
}

int32_t OV11_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    m = static_cast<Be11Mem *>(MEM_alloc("be11_mem", sizeof(Be11Mem), MEM_FROMTOP));
    if (m)
      std::memset(m, 0, sizeof *m);
    besc11_showExercise();
    FETRAINsetMenuOpen(1);
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    // The highlight starts on BN04 when the exercise has a nonzero state, otherwise on BN03.
    FESYSsetHiliteAndPointer(
        FE4CC(FETRAINgetState(FETRAINgetCategory(), FETRAINgetExercise()) != 0 ? "BN04" : "BN03"));
    return 0;
  case FEMSG_SELECT: {
    const int n = FEUTILidNumber(argument);
    if (FEUTILidToText(argument)[0] != 'B' || n < 0 || n > 7)
      return 0;
    if (n <= 2) {
      // Releases the variant pressed before, so that the three buttons act as one choice.
      if (m && m->variant)
        FEOBJunselectButton(m->variant);
      if (m)
        m->variant = argument;
      closeMenu(EXIT_RESTART);
    } else if (n == 3) {
      closeMenu(EXIT_RUNNING);
    } else if (n == 6) {
      // The button's own id names the box, which is how the answer below tells BN06 from BN07.
      FESCGLOB_open_two_button_box(argument, 993);
    } else if (n == 7) {
      FESCGLOB_open_two_button_box(argument, 2016);
    }
    return 0;
  }
  case FEMSG_UNSELECT:
    return 7;
  case FEMSG_BOX_BUTTON0:
    if (argument == 12496146u) {
      FESYSsetHiliteAndPointer(FE4CC("BN04"));
    } else if (argument == FE4CC("BN06")) {
      FETRAINsetMenuOpen(0);
      BEMENU_gotoMenu(22, 0);
    } else if (argument == FE4CC("BN07")) {
      FETRAINsetMenuOpen(0);
      BEMENU_gotoMenu(23, 0);
    }
    return 0;
  case FEMSG_BACK:
  case FEMSG_START_GOTO:
    return 1;
  case FEMSG_DESTROY_SCREEN:
    if (m) {
      MEM_free(m);
      m = nullptr;
    }
    return 0;
  default:
    return 0;
  }
}
