// The in-match one-pad side select; see the header.
#include "pc/source/be/besc21.h"

#include "pc/source/comm/mply.h"
#include "pc/source/fe/fesc61.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/feutil.h"

namespace {

// Holds one chosen pad and a saved fallback while the screen is open. Init takes the pad on side 0
// and notes the match phase, each tick lets fesc61_keepOnePad change the choice, start copies it
// to saved and back copies saved over it. Exit works from chosen alone, so back has to come before
// exit for a change to be undone.
struct {
  uint8_t chosen = FESC61_NONE;
  uint8_t saved = FESC61_NONE;
  int32_t savedPhase;
} s;

enum { NO_PAD_TEXT = 5206 };

// Returns 1 after opening the message box when no pad is chosen, and 0 once the choice is saved.
int32_t confirm()
{
  if (s.chosen == FESC61_NONE) {
    FESCGLOB_open_ok_box(FE4CC("MBOK"), NO_PAD_TEXT);
    return 1;
  }
  s.saved = s.chosen;
  return 0;
}

} // namespace

void besc21_tick() { s.chosen = uint8_t(fesc61_keepOnePad(s.chosen)); }
void besc21_showPad(int pad, int type, int chosen) { fesc61_showPad(pad, type, chosen); }
void besc21_clearSides() { fesc61_clearSides(); }
int besc21_chosen() { return s.chosen; }
int besc21_savedChoice() { return s.saved; }

int32_t OV21_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_TICK_SCREEN:
    besc21_tick();
    return 0;
  case FEMSG_INIT_SCREEN:
    FESCGLOB_set_side_rows(1);
    s.chosen = FESC61_NONE;
    // The training match's pad is the one on side 0; every other pad is
    // freed.
    for (int p = 0; p < FESC61_PADS; p++) {
      if (s.chosen == FESC61_NONE && fesc61_side(p) == 0)
        s.chosen = uint8_t(p);
      else
        fesc61_setSide(p, FEPAD_SIDE_NONE);
    }
    s.saved = s.chosen;
    fesc61_openRow();
    if (s.chosen == FESC61_NONE) {
      besc21_showPad(0, 0, 0);
    } else {
      besc21_showPad(s.chosen, FEINPUTgetPadType(s.chosen), 1);
      // The pad is on side 1 only while the screen is open; exit moves it to side 0 again.
      fesc61_setSide(s.chosen, 1);
    }
    // Read before phase 1 is set, or exit would restore 1 instead of the earlier phase.
    s.savedPhase = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
    MPLYcommand(MPLY_SET_PHASE, nullptr, 1);
    return 0;
  case FEMSG_EXIT_SCREEN:
    besc21_clearSides();
    if (s.chosen != FESC61_NONE) {
      fesc61_setSide(s.chosen, 0);
      FESCGLOB_set_one_pad_slot(s.chosen);
    }
    Match_syncControllerSides();
    MPLYcommand(MPLY_SET_PHASE, nullptr, s.savedPhase);
    return 0;
  case FEMSG_BACK:
    s.chosen = s.saved;
    return 0;
  case FEMSG_START_PRESSED:
    return confirm();
  case FEMSG_CURVE_BUTTON:
    return argument == 0 ? confirm() : 0;
  default:
    return 0;
  }
}
