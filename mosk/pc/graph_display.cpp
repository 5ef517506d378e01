// The display opened through the rasterizer driver: the host services the
// driver calls, the mode choice, and the open, close and shutdown paths.
#include "mosk/pc/graph.h"

#include "host/host_window.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/ddraw.h"
#include "mosk/pc/graph_internal.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <atomic>
#include <cstdio>
#include <mutex>

// Opens, closes and shuts down the display through the driver's entry table, and gives the driver
// a table of services to call back. GRAPH_setdisplay loads a driver if none is present, opens the
// display, then picks and sets a mode. GRAPH_closedisplay undoes the open, while
// GRAPH_shutdowndisplay works only once a mode is set and also unloads a driver that the last
// GRAPH_setdisplay loaded. The open flag and the mode number are separate, since a display can be
// open with no mode set.
DisplaySettings GRAPH_settings = {0, 640, 480, 0, 9, 2};

namespace {

struct DisplayModule {
  std::atomic<SyncLock *> lock{nullptr};
  std::mutex createguard;
  int lastopen = 0;
  bool open = false;
  bool loadeddriver = false;
  std::atomic<int> driverlocked{0};
  bool service = false;
  // Neither registration flag is ever cleared, so each exit routine is registered once, however
  // often the display is reopened.
  bool exitregistered = false;
  bool shutdownregistered = false;
};

DisplayModule dm;

void svc_poll() { SYNCTASK_poll(0); }
void *svc_window() { return GRAPH_gethwnd(); }
int32_t svc_setmsghandler(uint32_t msg, PloxenMsgHandler fn) { return GRAPH_setmsghandler(msg, fn); }
PloxenMsgHandler svc_getmsghandler(uint32_t msg) { return GRAPH_getmsghandler(msg); }
intptr_t svc_handover(void *object) { return DDRAW_handover(&GRAPH_context, object); }

void svc_displaylock(int32_t enter)
{
  if (enter) {
    LOCK_enter(GRAPH_displaylock());
    // The flag is set after entering the lock and cleared before leaving it, so only the thread
    // holding the lock changes it.
    dm.driverlocked.store(1);
  } else {
    dm.driverlocked.store(0);
    LOCK_leave(GRAPH_displaylock());
  }
}

void svc_message(int32_t kind, const char *text)
{
  if (!text)
    text = "";
  // The driver's text goes through "%s", so percent signs in it are not taken as formats.
  if (kind == 0)
    SYS_errorhook("%s", text);
  else
    PRINT_printf(kind == 2 ? PRINT_CH_ALERT : PRINT_CH_GRAPHICS, "%s", text);
}

void svc_event(int32_t event, intptr_t arg)
{
  if (event == PLOXEN_EVENT_WINDOWCHANGED) {
    graph_notifychange();
  } else if (event == PLOXEN_EVENT_PRESENT && arg && GRAPH_iswindowthread()) {
    // Only the window's own thread touches the window.
    const auto *p = reinterpret_cast<const PloxenPresent *>(arg);
    HOST_windowpresent(GRAPH_context.window, p->pixels, p->pitch, p->width, p->height, p->format, p->palette);
  }
}

// The entries are positional and must keep the order of the fields in PloxenHostServices.
const PloxenHostServices services = {svc_poll,     svc_window,       svc_setmsghandler, svc_getmsghandler,
                                     svc_handover, svc_displaylock, svc_message,       svc_event};

int service_task(int, int)
{
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_SERVICE, 0);
  return 0;
}

void close_at_exit() { GRAPH_closedisplay(1); }

SyncLock *open_abort_hook()
{
  GRAPH_closedisplay(1);
  return nullptr;
}

// While a mode is set: on the main thread the display shuts down before the
// abort box; elsewhere the display lock is held during the box, and the
// window is left alone (only its own thread may touch it).
SyncLock *mode_abort_hook()
{
  if (SYS_ismainthread()) {
    GRAPH_shutdowndisplay();
    return nullptr;
  }
  LOCK_enter(GRAPH_displaylock());
  return GRAPH_displaylock();
}

const PloxenAbout *about() { return PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr; }

} // namespace

SyncLock *GRAPH_displaylock()
{
  // Once the lock exists this needs no mutex; the second test below, under the guard, keeps two
  // racing threads from creating two locks.
  if (SyncLock *l = dm.lock.load())
    return l;
  std::lock_guard<std::mutex> g(dm.createguard);
  if (!dm.lock.load())
    dm.lock.store(LOCK_create());
  return dm.lock.load();
}

int SYS_driverlocked() { return dm.driverlocked.load(); }

int GRAPH_scoremode(int mode, int width, int height, int bits, int pages, int depthkind)
{
  // A lower score is better: 0 is an exact match and 10000 means the mode cannot be used. Mode
  // numbers index the table directly from 1, so entry 0 is not considered.
  const PloxenAbout *a = about();
  if (!a || !a->modes || mode < 1 || uint32_t(mode) > a->nmodes)
    return 10000;
  const PloxenDisplayMode &m = a->modes[mode];
  if (m.width != width || m.height != height || !m.usable || (depthkind ? m.maxpagesdepth : m.maxpages) < pages)
    return 10000;
  // Too few bits cost double: for 16 wanted, a 24-bit mode scores 8 and a 15-bit one 2. An 8-bit
  // mode is refused for 16, while a 16-bit mode offered for 8 scores 4 * 8 = 32.
  int d = m.bits - bits;
  if (d < 0)
    d = -d * 2;
  if (m.bits <= 8)
    return bits > 8 ? 10000 : d;
  return bits > 8 ? d : 4 * d;
}

int GRAPH_choosemode(int width, int height, int bits, int pages, int depthkind)
{
  const PloxenAbout *a = about();
  if (!a)
    return 0;
  int best = 0, bestscore = 10000;
  for (uint32_t i = 1; i <= a->nmodes; i++) {
    const int s = GRAPH_scoremode(int(i), width, height, bits, pages, depthkind);
    // The strict comparison gives ties to the lower mode number and leaves 0 when every mode
    // scores 10000.
    if (s < bestscore) {
      best = int(i);
      bestscore = s;
      if (s == 0)
        break;
    }
  }
  return best;
}

int GRAPH_setdisplay(int width, int height, int bits, int pages, int request)
{
  if (!width)
    width = 640;
  if (!height)
    height = 480;
  if (!bits)
    bits = 16;
  if (!pages)
    pages = 2;
  // This must follow the default for bits: request 1 with 16 bits ends as depth kind 1, with 32
  // bits as kind 2.
  if (request == 1)
    request = bits;
  int depthkind = request == 0 ? 0 : request < 24 ? 1 : 2;

  dm.loadeddriver = false;
  if (!PLOXEN_entries.about) {
    const char *name = PLOXEN_lastname();
    // Without a driver named before, the software-class one.
    if (!PLOXEN_open(name ? name : PLOXEN_SOFT_DRIVER PLOXEN_DRIVER_SUFFIX))
      return 0;
    dm.loadeddriver = true;
  }
  // The open below sizes the window from these; a successful mode set replaces them with the real
  // page size.
  GRAPH_settings.width = width;
  GRAPH_settings.height = height;
  if (!GRAPH_opendisplay(!(GRAPH_settings.flags & 1)))
    return 0;
  // Runs only while no mode is set. It comes after the open, so the hook for a set mode replaces
  // the one the open may have installed.
  if (GRAPH_settings.mode == 0) {
    if (!dm.shutdownregistered) {
      dm.shutdownregistered = true;
      SYS_atexit(GRAPH_shutdowndisplay);
    }
    SYS_abortdisplayhook = mode_abort_hook;
    GRAPH_hookdriver();
  }
  int mode = GRAPH_choosemode(width, height, bits, pages, depthkind);
  const PloxenAbout *a = about();
  // A software driver may have no mode with enough pages beside a depth buffer, so the choice is
  // repeated without one.
  if (!mode && a && (a->flags & PLOXEN_ABOUT_SOFTWARE)) {
    if (int plain = GRAPH_choosemode(width, height, bits, pages, 0)) {
      mode = plain;
      depthkind = 0;
    }
  }
  // With no match, mode 1 is still tried and the driver decides whether it can be set.
  if (!mode)
    mode = 1;
  int result = 0;
  if (PLOXEN_entries.setvideomode && PLOXEN_entries.setvideomode(mode, pages, depthkind) && about()) {
    result = WINDOW_display();
    // The display window is copied before WINDOW_unset, so the settings below do not depend on the
    // current window.
    const Window page = *WINDOW_getdisplay();
    WINDOW_unset();
    if (result) {
      GRAPH_settings.mode = mode;
      GRAPH_settings.width = page.width;
      GRAPH_settings.height = page.height;
      GRAPH_settings.bits = page.depth;
      GRAPH_settings.pages = pages;
      PRINT_printf(PRINT_CH_GRAPHICS, "GRAPH_setdisplay - mode %d: %dx%dx%d, %d pages\n", mode, page.width,
                   page.height, page.depth, pages);
    }
  }
  return result;
}

int GRAPH_opendisplay(int windowed)
{
  if (!GRAPH_settings.width)
    GRAPH_settings.width = 640;
  if (!GRAPH_settings.height)
    GRAPH_settings.height = 480;
  GRAPH_displaylock();
  if (windowed) {
    // A windowed open replaces an existing window, while a full-screen open keeps it.
    if (GRAPH_gethwnd())
      GRAPH_close();
    if (!GRAPH_init(GRAPH_settings.width, GRAPH_settings.height, 0))
      return dm.lastopen;
  } else if (!GRAPH_gethwnd() && !GRAPH_init(GRAPH_settings.width, GRAPH_settings.height, 1)) {
    return dm.lastopen;
  }
  if (!PLOXEN_entries.setstate || !PLOXEN_entries.init)
    return dm.lastopen;
  // The driver is told the window kind, the window and the services before init, so that init can
  // use them.
  PLOXEN_entries.setstate(PLOXEN_STATE_WINDOWED, windowed);
  PLOXEN_entries.setstate(PLOXEN_STATE_WINDOW, reinterpret_cast<intptr_t>(GRAPH_gethwnd()));
  PLOXEN_entries.setstate(PLOXEN_STATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&services));
  const int r = PLOXEN_entries.init();
  if (!r) {
    GRAPH_close();
    return dm.lastopen;
  }
  // A nonzero answer means the driver wants regular service, and service_task then repeats this
  // same call.
  dm.service = PLOXEN_entries.setstate(PLOXEN_STATE_SERVICE, 0) != 0;
  if (dm.service)
    SYNCTASK_add(service_task, 1, 1);
  if (!dm.exitregistered) {
    dm.exitregistered = true;
    SYS_atexit(close_at_exit);
  }
  // A hook already in place is kept, so reopening with a mode set does not displace
  // mode_abort_hook.
  if (!SYS_abortdisplayhook)
    SYS_abortdisplayhook = open_abort_hook;
  dm.open = true;
  dm.lastopen = r;
  return r;
}

int GRAPH_closedisplay(int closewindow)
{
  // Exit, abort and shutdown can all end up here, so a repeated close does nothing.
  if (!dm.open)
    return 0;
  // The task goes first, so it cannot call into the driver after restore.
  if (dm.service) {
    SYNCTASK_remove(service_task);
    dm.service = false;
  }
  if (PLOXEN_entries.restore)
    PLOXEN_entries.restore();
  if (closewindow)
    GRAPH_close();
  dm.open = false;
  PRINT_printf(PRINT_CH_GRAPHICS, "GRAPH_closedisplay - display closed\n");
  // Only the hook of a plain open is removed here; GRAPH_shutdowndisplay clears the one for a set
  // mode.
  if (SYS_abortdisplayhook == open_abort_hook)
    SYS_abortdisplayhook = nullptr;
  return 0;
}

void GRAPH_shutdowndisplay()
{
  if (GRAPH_settings.mode == 0)
    return;
  WINDOW_unset();
  GRAPH_closedisplay(1);
  if (dm.loadeddriver) {
    // The driver is unhooked while it is still loaded, before the null open lets it go.
    GRAPH_unhookdriver();
    PLOXEN_open(nullptr);
    dm.loadeddriver = false;
  }
  GRAPH_settings.mode = 0;
  if (SYS_abortdisplayhook == mode_abort_hook)
    SYS_abortdisplayhook = nullptr;
}

int GRAPH_displaywidth() { return GRAPH_settings.width; }
int GRAPH_displayheight() { return GRAPH_settings.height; }

void GRAPH_setdisplaysize(int width, int height)
{
  GRAPH_settings.width = width;
  GRAPH_settings.height = height;
}

void GRAPH_resetdisplay()
{
  // The shutdown returns early when no mode is set, so the close after it catches a display that
  // was only opened.
  GRAPH_shutdowndisplay();
  GRAPH_closedisplay(1);
  GRAPH_close();
  WINDOW_reset();
  GRAPH_settings = DisplaySettings{0, 640, 480, 0, 9, 2};
  dm.lastopen = 0;
}
