// The one-pad side select; see the header.
#include "pc/source/fe/fesc61.h"

#include "pc/source/comm/mply.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

namespace {

// Keeps a one-row side select down to a single pad. Each tick reads the pads' side bytes, settles
// on one pad at side 1, clears the others and redraws the row. The choice is carried from tick to
// tick in s.chosen, so opening resets it before the first tick. Opening also saves the MPLY phase
// before setting it to 1, and leaving puts the saved one back.
struct {
  uint8_t chosen = FESC61_NONE;
  int32_t savedPhase;
  int arrowX;  // the row's origin: the layout places the arrow at -10 from it
} s;

enum { TRAINING_PREMATCH = 69, PUSHED_SOUND = 10, NO_PAD_TEXT = 5632 };

} // namespace

// Pads are numbered straight through: pad 6 is pad 2 of machine 1.
int fesc61_side(int pad) { return FEPADgetSide(pad / 4, pad % 4); }
void fesc61_setSide(int pad, int side) { FEPADsetSide(pad / 4, pad % 4, side); }

void fesc61_clearSides()
{
  for (int p = 0; p < FESC61_PADS; p++)
    fesc61_setSide(p, FEPAD_SIDE_NONE);
}

void fesc61_openRow()
{
  // Must run before the first fesc61_showPad, which moves the arrow. An arrow laid out at x 90
  // gives origin 100; it then stands at 90 without a pad and at 118 with one.
  const FEobj *arrow = FEOBJfindById(FE4CC("ARR1"));
  s.arrowX = arrow ? arrow->x + 10 : 0;
}

void fesc61_showPad(int pad, int type, int chosen)
{
  FEobj *icon = FEOBJfindById(FE4CC("CT01")), *arrow = FEOBJfindById(FE4CC("ARR1"));
  if (chosen && type != 0) {
    if (icon) {
      icon->shape = FESCGLOB_get_pad_icon_id(FESCGLOB_get_pad_icon_family(pad), pad);
      icon->alpha = 255;
    }
    if (arrow) {
      arrow->shape = FE4CC("arrl");
      arrow->x = int16_t(s.arrowX + 18);
      arrow->colour = FE4CC("arrv");
      arrow->colourRow = uint8_t(pad);
    }
  } else {
    if (icon)
      icon->alpha = 0;
    if (arrow) {
      arrow->shape = FE4CC("arrr");
      arrow->x = int16_t(s.arrowX - 10);
      arrow->colour = FE4CC("blue");
      arrow->colourRow = 2;
    }
  }
  if (FEobj *hidden = FEOBJfindById(FE4CC("TX01")))
    hidden->alpha = 0;
}

int fesc61_keepOnePad(int chosen)
{
  int p = -1;
  // The pad chosen last tick has precedence: while it stays on side 1 the scan below is skipped,
  // whatever the others do. If it left, another pad on side 1 takes over in this same tick.
  if (chosen != FESC61_NONE) {
    if (fesc61_side(chosen) == 1)
      p = chosen;
    else
      FESYSqueueSound(PUSHED_SOUND, 100);  // pushed back
  }
  if (p == -1) {
    p = FESC61_PADS;
    for (int r = 0; r < FESC61_PADS; r++)
      if (fesc61_side(r) == 1) {
        FESYSqueueSound(PUSHED_SOUND, 100);
        p = r;
        break;
      }
  }
  // Clearing comes before the winner's byte is set again, so a losing push is gone by the next
  // tick.
  fesc61_clearSides();
  if (p == FESC61_PADS) {
    fesc61_showPad(0, 0, 0);
    return FESC61_NONE;
  }
  fesc61_showPad(p, FEINPUTgetPadType(p), 1);
  fesc61_setSide(p, 1);
  return p;
}

void fesc61_tick() { s.chosen = uint8_t(fesc61_keepOnePad(s.chosen)); }
int fesc61_chosen() { return s.chosen; }

int32_t SC61_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_TICK_SCREEN:
    fesc61_tick();
    return 0;
  case FEMSG_INIT_SCREEN:
    FESCGLOB_set_side_rows(1);
    FETMsetNextMatchTeams();
    s.chosen = FESC61_NONE;
    fesc61_clearSides();
    fesc61_openRow();
    fesc61_showPad(0, 0, 0);
    s.savedPhase = MPLYcommand(MPLY_GET_PHASE, nullptr, 0);
    MPLYcommand(MPLY_SET_PHASE, nullptr, 1);
    return 0;
  case FEMSG_PRE_EXIT:
    // Going on to the match needs a pad; other ways out are let through without one.
    if (FEUTILidNumber(argument) == TRAINING_PREMATCH && s.chosen == FESC61_NONE) {
      FESCGLOB_open_ok_box(FE4CC("MBOK"), NO_PAD_TEXT);
      return 1;
    }
    return 0;
  case FEMSG_EXIT_SCREEN:
    // s.chosen outlives the clearing, so the chosen pad can be given side 0 as the one pad with a
    // side.
    fesc61_clearSides();
    if (s.chosen != FESC61_NONE) {
      fesc61_setSide(s.chosen, 0);
      FESCGLOB_set_one_pad_slot(s.chosen);
    }
    MPLYcommand(MPLY_SET_PHASE, nullptr, s.savedPhase);
    return 0;
  case FEMSG_GOTO_SCREEN:
    if (FETMglobals()->oneOffMatch && FEUTILidNumber(argument) == TRAINING_PREMATCH)
      return int32_t(FE4CC("SC09"));
    return 0;
  default:
    return 0;
  }
}
