// Stand-in engine display calls and the modules not built yet; see the header.
#include "pc/source/shell/display_standin.h"

#include "mosk/cmn/synctask.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "pc/source/shell/startlog.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct StandinState {
  int width = 0, height = 0, depth = 0, depthBuffer = 0, pages = 0;
  bool open = false;
};

StandinState st;

// Every page cleared to the clear colour and flipped once.
void clearPages(int pages)
{
  if (!PLOXEN_entries.window || !PLOXEN_entries.clearwindow)
    return;
  for (int i = 0; i < (pages > 0 ? pages : 1); i++) {
    WINDOW_unset();
    PLOXEN_entries.window(2);
    PLOXEN_entries.clearwindow();
    if (PLOXEN_entries.sync)
      PLOXEN_entries.sync(0);
    WINDOW_flip();
  }
}

// A later mode change goes straight to the driver, as the engine does.
int switchMode(int width, int height, int depth, int pages, int depthBuffer)
{
  int kind = depthBuffer == 0 ? 0 : depthBuffer < 24 ? 1 : 2;
  int mode = GRAPH_choosemode(width, height, depth, pages, kind);
  const PloxenAbout *a = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
  if (!mode && a && (a->flags & PLOXEN_ABOUT_SOFTWARE))
    if ((mode = GRAPH_choosemode(width, height, depth, pages, 0)))
      kind = 0;
  if (!mode || !PLOXEN_entries.setvideomode)
    return 0;
  WINDOW_unset();
  if (!PLOXEN_entries.setvideomode(mode, pages, kind))
    return 0;
  GRAPH_settings.bits = depth;
  GRAPH_settings.pages = pages;
  GRAPH_setdisplaysize(width, height);
  return 1;
}

} // namespace

void T3D_openEngine() { MAINlog("T3D_openEngine"); }
void T3D_closeEngine() { MAINlog("T3D_closeEngine"); }

int T3D_closeDisplay()
{
  MAINlog("T3D_closeDisplay");
  if (!st.open)
    return 0;
  clearPages(st.pages);
  st.open = false;
  return 1;
}

int T3D_resetDisplayMode(int width, int height, int depth, int pages, int depthBuffer, int fullScreen)
{
  st.width = width;
  st.height = height;
  st.depth = depth;
  st.depthBuffer = depthBuffer;
  st.pages = pages;
  if (fullScreen)
    GRAPH_settings.flags |= 1;
  else
    GRAPH_settings.flags &= ~1;
  bool ok = GRAPH_getmode() ? switchMode(width, height, depth, pages, depthBuffer) != 0
                            : GRAPH_setdisplay(width, height, depth, pages, depthBuffer) != 0;
  if (ok) {
    clearPages(pages);
    st.open = true;
  }
  return 1;
}

void T3D_resetRenderStates() {}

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

void T3D_lastMode(int *width, int *height, int *depth, int *depthBuffer)
{
  if (width)
    *width = st.width;
  if (height)
    *height = st.height;
  if (depth)
    *depth = st.depth;
  if (depthBuffer)
    *depthBuffer = st.depthBuffer;
}
