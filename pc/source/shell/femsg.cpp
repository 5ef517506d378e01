// Screen messages, their default actions and the screen record.
#include "pc/source/shell/femsg.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/felay.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"

#include <cstdio>
#include <cstring>

// Routes numbered messages to the handler picked by the screen's number, and wraps that call in
// default actions that run before, after or instead of it. A handler or default may move to
// another screen, so FEMSGsend copies the number and id first and compares them afterwards before
// it goes on. The FESCR functions keep the record these paths read: opening stores the id and
// number and then builds the layout, while closing sends the destroy message before it wipes the
// id.
ScreenHandlerTable ScreenHandlerTables = {};

namespace {
bool sameScreen(const FEscreen *s, const char *id) { return std::strncmp(s->id, id, sizeof s->id) == 0; }

// The range depends on the table in use: number 98 can have a handler in the front end (100 slots)
// but gives none in the back end (97 slots).
ScreenHandler handlerFor(const FEscreen *s)
{
  int n = s->number;
  if (FESYSisBackEnd())
    return n >= 0 && n < FEMSG_BACKSLOTS ? ScreenHandlerTables.backEnd[n] : nullptr;
  return n >= 0 && n < FEMSG_FRONTSLOTS ? ScreenHandlerTables.frontEnd[n] : nullptr;
}

void gotoCode(uint32_t code)
{
  // Five bytes are the four id characters and the one after them; the zeroed rest ends the name
  // whatever that fifth byte holds.
  char d[8] = {};
  std::memcpy(d, FEUTILidToText(code), 5);
  FESYSgotoScreen(d);
}

// The start action of the back end: to the match's menu overlay, or from
// the overlay back to the match.
void backEndStart(FEscreen *s)
{
  uint32_t overlay = FESCGLOB_get_menu_overlay();
  if (overlay && s->number == FEUTILidNumber(overlay)) {
    FESYSqueueSound(4, 100);
    Match_queueRequest(2);
  } else {
    FESYSqueueSound(7, 100);
    BEMENU_gotoMenu(1, 0);
  }
}

// Default of a curve-bar entry kind other than 14; the handler has not
// claimed it.
void curveDefault(FEscreen *s, uint32_t kind)
{
  // These kinds open a fixed screen and return, so they never reach the switch below.
  static const struct {
    uint32_t kind;
    const char *screen;
  } pushes[] = {{4, "SC97"}, {5, "SC98"}, {6, "SC01"}, {7, "SC93"}, {9, "SC99"}, {12, "SC90"}, {17, "SC80"}, {18, "SC81"}};
  for (const auto &p : pushes)
    if (p.kind == kind) {
      FESYSgotoScreenAndPush(p.screen);
      return;
    }
  switch (kind) {
  case 0: {
    FESYSsetHistoryPush(1);
    uint32_t start = s->startDest;
    // "BTNA" stands for the destination of the button that was hilited before the curve bar; the
    // handler is asked about that resolved destination, and a missing button or empty destination
    // does nothing.
    if (start == FE4CC("BTNA")) {
      FEobj *o = FEOBJfindById(FESYSgetCurveReturnHilite());
      if (o && o->destination) {
        uint32_t dest = o->destination;
        if (FEMSGsend(s, FEMSG_START_GOTO, dest) != 1)
          gotoCode(dest);
      }
    } else if (start == FE4CC("RTRN")) {
      if (FEMSGsend(s, FEMSG_START_GOTO, start) != 1)
        FEMSGsend(s, FEMSG_BACK, 0);
    } else if (start) {
      if (FEMSGsend(s, FEMSG_START_GOTO, start) != 1)
        gotoCode(start);
    } else if (FESYSisBackEnd()) {
      backEndStart(s);
    }
    break;
  }
  case 1:
  case 2:
    FEMSGsend(s, FEMSG_BACK, 0);
    break;
  case 3:
    FESCGLOB_open_two_button_box(FE4CC("MBQW"), 2016);
    break;
  case 10:
    FESYSleaveCurveBar();
    break;
  case 15:
    FEMSGsendDirect(s, FEMSG_CURVE_EXTRA1, 0);
    break;
  case 16:
    FEMSGsendDirect(s, FEMSG_CURVE_EXTRA2, 0);
    break;
  default:
    break;
  }
}
} // namespace

void FEMSGsetHandler(int backEnd, int slot, ScreenHandler handler)
{
  // A slot outside the chosen table is ignored; a null handler makes the slot answer 0 again.
  if (backEnd && slot >= 0 && slot < FEMSG_BACKSLOTS)
    ScreenHandlerTables.backEnd[slot] = handler;
  else if (!backEnd && slot >= 0 && slot < FEMSG_FRONTSLOTS)
    ScreenHandlerTables.frontEnd[slot] = handler;
}

void FEMSGclearHandlers() { ScreenHandlerTables = {}; }

int32_t FEMSGsendDirect(FEscreen *s, uint32_t message, uint32_t argument)
{
  // Suppressed ticks answer 2 rather than 0, so a caller can tell them from a screen without a
  // handler.
  if (message == FEMSG_TICK_SCREEN && !FESYSticksEnabled())
    return FEMSG_RETURN_MSG_NOT_PROCESSED;
  ScreenHandler h = handlerFor(s);
  if (!h || message == FEMSG_NONE)
    return 0;
  return h(s, message, argument);
}

// A case that ends in break goes on to the shared handler call at the bottom; a case that returns
// has called the handler itself or replaced it. Mixing the two would run the handler twice for one
// message.
int32_t FEMSGsend(FEscreen *s, uint32_t message, uint32_t argument)
{
  int number = s->number;
  char id[8];
  std::memcpy(id, s->id, sizeof id);
  FEobj *o = FEOBJfindById(argument);
  auto changed = [&] { return s->number != number; };
  int32_t r = 0;
  switch (message) {
  case FEMSG_POST_INIT_SCREEN:
    if (const char *text = FETMgetPendingMessage()) {
      FEBOXopen(1, FE4CC("mbtm"));
      FEBOXsetLine(0, text);
      FEBOXsetButtonText(0, 933);
      FETMsetBackdropForAction();
    }
    // Runs with or without a message, and only after the text has been handed to the box.
    FETMclearPendingAction();
    break;
  case FEMSG_BACK:
    r = FEMSGsendDirect(s, message, argument);
    if (r != 1) {
      FESYSgotoLastPushedScreen();
      // Still being on the same screen means the history led nowhere else; in the back end that
      // leaves the menu through the same request the start action uses.
      if (sameScreen(s, id) && FESYSisBackEnd()) {
        Match_queueRequest(2);
        Match_setExitCode(0);
      }
    }
    return 0;
  case FEMSG_HILITE_CHANGED:
    FESYSsetHilite(argument);
    // The handler gets the id the screen record holds after the change, not the id that was asked
    // for.
    argument = s->hiliteId;
    break;
  case FEMSG_ADJUST_UP:
  case FEMSG_ADJUST_DOWN:
  case FEMSG_ADJUST_LEFT:
  case FEMSG_ADJUST_RIGHT: {
    r = FEMSGsendDirect(s, message, argument);
    FEobj *h = FESCRgetHiliteObject(s);
    // 5 clears the hilited object's style and keeps the slider still; other answers let the
    // default move it.
    if (r == 5) {
      if (h)
        DISPOBJclearStyle(h->display2);
    } else if (h && !changed()) {
      bool vertical = message == FEMSG_ADJUST_UP || message == FEMSG_ADJUST_DOWN;
      int want = vertical ? FESUB_SLIDER_V : FESUB_SLIDER_H;
      // A slider reacts only along its own axis: left moves a horizontal one by -1 and down a
      // vertical one by 1, while up leaves a horizontal one alone.
      if (h->subKind == want)
        FEOBJmoveSlider(h, message == FEMSG_ADJUST_UP || message == FEMSG_ADJUST_LEFT ? -1 : 1);
    }
    return r;
  }
  case FEMSG_SELECT:
    r = FEMSGsendDirect(s, message, argument);
    if (r == 6)
      return 6;
    // After a screen change the id would be looked up among the new screen's objects, so the
    // default is skipped.
    if (!changed())
      FEOBJselectButton(argument);
    return r;
  case FEMSG_UNSELECT:
    r = FEMSGsendDirect(s, message, argument);
    if (r == 7)
      return 7;
    if (!changed())
      FEOBJunselectButton(argument);
    return r;
  case FEMSG_CHANGE_SCREEN: {
    // Done before the handler, which may leave the screen this button belongs to.
    FEOBJunselectButton(argument);
    r = FEMSGsendDirect(s, message, argument);
    if (changed() || !sameScreen(s, id))
      return 0;
    if (r == 1 || r == 3)
      return r;
    // Looked up again because the handler may have deleted or replaced the object found at the
    // top.
    o = FEOBJfindById(argument);
    if (o && o->destination) {
      FESYSsetHistoryPush(1);
      gotoCode(o->destination);
    }
    return r;
  }
  case FEMSG_BOX_BUTTON0:
    if (argument == FE4CC("MBQM")) {
      FESYSgotoScreen("SC00");
      return 0;
    }
    if (argument == FE4CC("MBQW")) {
      FESYSsetQuit(2);
      return 0;
    }
    if (argument == FESYS_QUITBOX && FESYSisQuitBoxOpen()) {
      FESCRsoundHook(7, 100);
      FESYSgotoScreen("SC00");
      FESYSsetQuitBoxOpen(0);
      return 0;
    }
    // Other boxes only release a pending message here; the handler still receives the button.
    if (FETMgetPendingMessage())
      FETMfreeMessage();
    break;
  case FEMSG_BOX_BUTTON1:
    if (argument == FESYS_QUITBOX && FESYSisQuitBoxOpen())
      FESYSsetQuitBoxOpen(0);
    break;
  case FEMSG_CURVE_BUTTON:
    if (argument == 14) {
      FESCGLOB_swap_team_management_team();
      FESYSleaveCurveBar();
      break;
    }
    r = FEMSGsendDirect(s, message, argument);
    if (r == 1 || r == 3)
      return r;
    if (!changed())
      curveDefault(s, argument);
    return 0;
  case FEMSG_START_GOTO:
    if (!FESYSisBackEnd()) {
      int mode = FETMgetGameMode();
      int next = FETMgetNextScreenNumber();
      // On the screen the pending action was waiting for, a nonzero result is the destination and
      // the handler is not asked; zero leaves the message to the handler.
      if (next >= 0 && s->number == next) {
        uint32_t a = FETMrunPendingAction();
        if (a) {
          if (a == FE4CC("SC00"))
            FESYSsetAskBeforeMainMenu(0);
          gotoCode(a);
          return 1;
        }
      } else if (next == -1 && FETMhasTournament() && (mode == 4 || mode == 5 || mode == 24) &&
                 FETMisTournamentComplete()) {
        FESYSsetAskBeforeMainMenu(0);
        FESYSgotoScreen("SC00");
        return 1;
      }
    }
    break;
  default:
    break;
  }
  (void)o;
  // The handler is picked by the current number, so after a change the message would reach the
  // wrong screen's handler.
  if (changed())
    return 0;
  return FEMSGsendDirect(s, message, argument);
}

// ---------------------------------------------------------------------------
// The screen record

void FESCRscreenOpen(FEscreen *s, const char *id)
{
  std::memset(s->id, 0, sizeof s->id);
  std::snprintf(s->id, sizeof s->id, "%s", id);
  s->number = FEUTILidNumber(FE4CC(s->id));
  FELAYbuildScreenFromLay(s, s->id);
  TEXTclearStrings();
  s->startDest = LAYMANgetStartDest(&s->startDestIsId);
  s->inputDevice = FESYSgetLastPadIndex();
}

void FESCRscreenClose(FEscreen *s)
{
  // The objects go first, so a handler for FEMSG_DESTROY_SCREEN can no longer look them up.
  FEOBJclose();
  // An empty id means no screen is open, so a second close sends no message.
  if (s->id[0]) {
    FEMSGsend(s, FEMSG_DESTROY_SCREEN, 0);
    FESCGLOB_free_blocks();
    FESCRcloseHook();
    FESCRafterCloseHook(0);
  }
  FESYSsetHilite(0);
  std::memset(s->previousId, 0, sizeof s->previousId);
  std::memcpy(s->previousId, s->id, sizeof s->previousId - 1);
  std::memset(s->id, 0, sizeof s->id);
  s->startDest = 0;
  s->startDestIsId = 0;
  s->previousHiliteId = 0;
  s->frameCount = 0;
}

void FESCRdrawObjects(FEscreen *s) { FEOBJdrawList(s->objects); }

uint32_t FESCRhiliteObject(FEscreen *s, FEobj *o) { return FESCRhiliteObjById(s, o ? o->id : 0); }

uint32_t FESCRhiliteObjById(FEscreen *s, uint32_t id)
{
  // Recorded before the lookup: if the new id is unknown, the hilite stays and the previous id
  // becomes equal to it.
  s->previousHiliteId = s->hiliteId;
  if (id == 0 || FEUTILnormaliseId(id) == FE4CC("NULL")) {
    s->hiliteId = 0;
    s->hiliteObject = nullptr;
    return 0;
  }
  FEobj *o = FEOBJfindById(id);
  if (!o)
    return 0;
  s->hiliteId = o->id;
  s->hiliteObject = o;
  return o->id;
}

// Looks the id up anew instead of using the stored pointer, so a deleted object gives none.
FEobj *FESCRgetHiliteObject(FEscreen *s) { return s->hiliteId ? FEOBJfindById(s->hiliteId) : nullptr; }

void FESCRtickCount(FEscreen *s)
{
  // Skips 0 when the counter wraps, because FEOBJdraw takes 0 as the first frame and then draws
  // even invisible objects.
  if (++s->frameCount == 0)
    s->frameCount = 1;
}

int FESCRsoundHook(int, int) { return 0; }
void FESCRcloseHook() {}
void FESCRafterCloseHook(int) {}
void FESCRgotoHook(int) {}
