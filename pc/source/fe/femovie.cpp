// Movie play-and-wait; see the header.
#include "pc/source/fe/femovie.h"

#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/key.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "mosk/pc/zone.h"
#include "pc/source/comm/mply.h"
#include "pc/source/fe/fmv.h"
#include "pc/source/shell/fescript.h"

namespace {

FEMovieRequest s_request;

void clearPage(bool hidden)
{
  if (hidden)
    WINDOW_hidden();
  else
    WINDOW_display();
  WINDOW_clear(0);
  GRAPH_flushwindow();
}

} // namespace

void FEMOVIEopen()
{
  s_request = {};
  s_request.width = GRAPH_displaywidth() > 0 ? GRAPH_displaywidth() : 640;
  s_request.height = GRAPH_displayheight() > 0 ? GRAPH_displayheight() : 480;
  FMVinit();
}

void FEMOVIEstop() { FMVstop(); }
void FEMOVIEclose() { FMVshutdown(); }

void FEMOVIEframe()
{
  FMVupdate();
  // The window's events are pumped too, so that closing the window or a
  // termination request ends the program during a movie as in any wait.
  SYNCTASK_poll(0);
  if (PLOXEN_entries.pageflip)
    PLOXEN_entries.pageflip();
  ZONE_reset();
}

int FEMOVIEplayWait(int movie, int skippable)
{
  s_request.movie = movie;
  s_request.flags = 0;
  clearPage(true);
  clearPage(false);
  WINDOW_unset();
  int skipped = 0;
  // A movie that cannot be played counts as ended.
  if (FMVplay(&s_request))
    while (!s_request.done) {
      if (skippable && (KEY_isdown(1) || MPLYreadAnyPad())) {
        FEMOVIEstop();
        skipped = 1;
        break;
      }
      FEMOVIEframe();
      FESCRIPTmovieFrame();
    }
  clearPage(false);
  WINDOW_unset();
  PRINT_printf(PRINT_CH_SYSTEM, "FEMOVIEplayWait - movie %d %s\n", movie, skipped ? "skipped" : "ended");
  return skipped;
}
