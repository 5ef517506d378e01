// The cursor record, under the window's message-table lock.
#include "mosk/pc/cursor.h"

#include "host/host_input.h"
#include "mosk/cmn/lock.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/sys.h"

#include <atomic>

namespace {

// Every field but enabled is used with the message-table lock held; enabled is atomic because
// CURSOR_started and CURSOR_update read it without that lock. The latched copy changes only in
// CURSOR_init, CURSOR_setpos and CURSOR_latch, so between those calls a reader of it sees one
// steady position.
struct CursorState {
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int x = 0, y = 0;
  int counter = 0;
  int buttons = 0;
  std::atomic<bool> enabled{false};
  int latched_x = 0, latched_y = 0, latched_buttons = 0;
};

CursorState cs;

// Holds the message-table lock for a scope (nothing when it does not exist).
struct Guard {
  SyncLock *l;
  Guard() : l(GRAPH_msglock()) { if (l) LOCK_enter(l); }
  ~Guard() { if (l) LOCK_leave(l); }
};

int clampv(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

int CURSOR_init()
{
  SyncLock *l = GRAPH_createmsglock();
  LOCK_enter(l);
  cs.xmin = 0;
  cs.ymin = 0;
  cs.xmax = GRAPH_displaywidth();
  cs.ymax = GRAPH_displayheight();
  cs.x = cs.y = 0;
  cs.counter = 0;
  cs.buttons = 0;
  cs.latched_x = cs.latched_y = cs.latched_buttons = 0;
  // Set last, so that CURSOR_update ignores mouse input until the limits are in place.
  cs.enabled.store(true);
  LOCK_leave(l);
  SYS_hooks.cursordown = CURSOR_countdown;
  SYS_hooks.cursorup = CURSOR_countup;
  SYS_hooks.cursorlatch = CURSOR_latch;
  return 1;
}

bool CURSOR_started() { return cs.enabled.load(); }

void CURSOR_setlimits(int xmin, int ymin, int xmax, int ymax)
{
  int x, y, b;
  {
    Guard g;
    cs.xmin = xmin;
    cs.ymin = ymin;
    cs.xmax = xmax;
    cs.ymax = ymax;
    x = cs.x;
    y = cs.y;
    b = cs.buttons;
  }
  // Puts the stored position through the new limits, which are inclusive: x 700 with xmax 639
  // becomes 639 and the system pointer follows. This runs after the guard's scope because
  // CURSOR_update takes the lock itself.
  CURSOR_update(x, y, b, 0);
}

void CURSOR_getlimits(int *xmin, int *ymin, int *xmax, int *ymax)
{
  Guard g;
  if (xmin)
    *xmin = cs.xmin;
  if (ymin)
    *ymin = cs.ymin;
  if (xmax)
    *xmax = cs.xmax;
  if (ymax)
    *ymax = cs.ymax;
}

void CURSOR_read(int *buttons, int *x, int *y)
{
  Guard g;
  if (buttons)
    *buttons = cs.buttons;
  if (x)
    *x = cs.x;
  if (y)
    *y = cs.y;
}

void CURSOR_setpos(int x, int y)
{
  // The pointer move is queued for the thread that pumps the window, so any
  // thread may call this.
  Guard g;
  x = clampv(x, cs.xmin, cs.xmax);
  y = clampv(y, cs.ymin, cs.ymax);
  // The latched position moves too, so CURSOR_getlatched shows the jump without waiting for the
  // next latch.
  cs.x = cs.latched_x = x;
  cs.y = cs.latched_y = y;
  HOST_warpmouse(x, y);
}

void CURSOR_update(int x, int y, int buttons, int notify)
{
  if (!cs.enabled.load() || !GRAPH_msglock())
    return;
  {
    Guard g;
    int cx = clampv(x, cs.xmin, cs.xmax);
    int cy = clampv(y, cs.ymin, cs.ymax);
    cs.buttons = buttons;
    // Only a position that was clamped moves the system pointer; moves inside the limits leave it
    // alone.
    if (cx != x || cy != y)
      HOST_warpmouse(cx, cy);
    cs.x = cx;
    cs.y = cy;
  }
  // Called after the guard has gone, so the hook does not run under this function's lock.
  if (notify && SYS_hooks.mousebutton)
    SYS_hooks.mousebutton(buttons);
}

int CURSOR_latch()
{
  Guard g;
  cs.latched_x = cs.x;
  cs.latched_y = cs.y;
  cs.latched_buttons = cs.buttons;
  return 0;
}

int CURSOR_latchhook() { return SYS_hooks.cursorlatch(); }

int CURSOR_countup()
{
  Guard g;
  return ++cs.counter;
}

int CURSOR_countdown()
{
  Guard g;
  return --cs.counter;
}

void CURSOR_getlatched(int *buttons, int *x, int *y)
{
  Guard g;
  if (buttons)
    *buttons = cs.latched_buttons;
  if (x)
    *x = cs.latched_x;
  if (y)
    *y = cs.latched_y;
}

int CURSOR_count()
{
  Guard g;
  return cs.counter;
}
