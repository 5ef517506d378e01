// The in-match choose-sides screens; see the header.
#include "pc/source/be/besc14.h"

#include "pc/source/be/besc13.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc14.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

namespace {

// Remembers that start was pressed on this visit, so that a back message after it keeps the new
// sides.
int32_t s_startPressed;

// Takes only the init message for itself: it sets the row count and does not pass the message to
// SC14_handler. Everything later goes the same way as on OV14.
int32_t withRows(int count, FEscreen *screen, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN) {
    FESCGLOB_set_side_rows(count);
    s_startPressed = 0;
    return 0;
  }
  return OV14_handler(screen, message, argument);
}

} // namespace

int32_t OV14_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    s_startPressed = 0;
    return SC14_handler(screen, message, argument);
  case FEMSG_POST_INIT_SCREEN:
    s_startPressed = 0;
    return SC14_handler(screen, message, argument);
  case FEMSG_EXIT_SCREEN:
    // The match takes the side bytes and re-attaches its controllers on
    // every way out, also when nothing changed.
    Match_syncControllerSides();
    return SC14_handler(screen, message, argument);
  case FEMSG_BACK:
    // After start, SC14_handler does not see the back message; only the phase is restored.
    if (s_startPressed) {
      fesc14_restorePhase();
      return 0;
    }
    return SC14_handler(screen, message, argument);
  case FEMSG_START_GOTO:
    // Set before any of the returns below, since a later back message depends on it.
    s_startPressed = 1;
    // After a decided match in mode 23 whose bracket has been shown, start goes on to the next
    // match through EXIT_RESTART. The argument "XXXX" leaves the match state alone.
    if (FETMgetGameMode() == 23 && (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED) && besc13_bracketShown()) {
      if (argument == FE4CC("XXXX"))
        return 0;
      BEMENU_gotoMenu(0, 0);
      Match_queueRequest(REQ_RESUME);
      Match_setExitCode(EXIT_RESTART);
      return 1;
    }
    // An empty history means there is no menu to return to, so the match itself resumes. Otherwise
    // 0 is returned and nothing is closed here.
    if (FESYShistoryCount() == 0) {
      BEMENU_gotoMenu(0, 0);
      Match_queueRequest(REQ_RESUME);
      Match_setExitCode(EXIT_RUNNING);
      return 1;
    }
    return 0;
  // Answered here, so SC14_handler never gets this message from the in-match screens.
  case FEMSG_GOTO_SCREEN:
    return 0;
  default:
    return SC14_handler(screen, message, argument);
  }
}

int32_t OV15_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(2, screen, m, a); }
int32_t OV16_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(4, screen, m, a); }
int32_t OV17_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(5, screen, m, a); }
int32_t OV18_handler(FEscreen *screen, uint32_t m, uint32_t a) { return withRows(8, screen, m, a); }
