// Stand-in front-end frame; see the header.
#include "pc/source/shell/display_standin.h"

#include "mosk/cmn/synctask.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"

// Clears the hidden page, flips it into view and holds the caller until the timer moves on; the
// tick is sampled before events are pumped, so pumping time counts towards the wait.
void T3D_showClearedFrame()
{
  if (!GRAPH_getmode() || !PLOXEN_entries.window)
    return;
  WINDOW_unset();
  PLOXEN_entries.window(2);
  if (PLOXEN_entries.clearwindow)
    PLOXEN_entries.clearwindow();
  GRAPH_flushwindow();
  WINDOW_flip();
  const uint32_t seen = TIMER_systick.load();
  SYNCTASK_poll(0);
  TIMER_waitpass(seen);
}
