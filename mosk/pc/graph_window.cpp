// The game window: its message-handler table, the message loop that the
// pump runs, and the library's own handlers.
#include "mosk/pc/graph.h"

#include "host/host_input.h"
#include "host/host_sys.h"
#include "host/host_window.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/cursor.h"
#include "mosk/pc/ddraw.h"
#include "mosk/pc/graph_internal.h"
#include "mosk/pc/key.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

// Routes window messages to handlers kept in a table sorted by message number. Messages come from
// the host through sink or from GRAPH_postmessage through a queue, and both end in deliver, which
// runs the handler and may add a character message. GRAPH_pump drives this on the window's thread;
// the quit and close handlers only set flags, which the pump acts on once the queue is empty.
// GRAPH_createmsglock must run before messages flow, since it installs the handlers, so GRAPH_init
// calls it before creating the window.
DisplayContext GRAPH_context{};

namespace {

struct Handler {
  uint32_t message;
  GraphMsgHandler fn;
};

struct Posted {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

struct WindowModule {
  std::atomic<SyncLock *> msglock{nullptr};
  std::mutex createguard;
  // The first count entries are in ascending message order, which the binary search in find
  // depends on.
  Handler table[GRAPH_MAX_HANDLERS] = {};
  int count = 0;
  int registrations = 0;
  std::atomic<uint8_t> appactive{0};
  bool closerequest = false;
  bool quitposted = false;
  void (*quitcallback)() = nullptr;
  std::atomic<void (*)()> changecallback{WINDOW_displaychanged};
  bool inhibited = false;
  std::mutex postguard; // the posted-message queue: any thread posts
  std::vector<Posted> posted;
  // Nonzero while GRAPH_pump runs: it refuses a nested pump and tells GRAPH_close that it was
  // called from inside the loop.
  int pumping = 0;
};

WindowModule wm;

// Holds the message-table lock for a scope.
struct TableLock {
  SyncLock *l;
  // Creates the lock if needed. The same thread may already hold it (graph_setupinput does while
  // it registers handlers), so the lock has to allow nested entry.
  TableLock() : l(GRAPH_createmsglock()) { LOCK_enter(l); }
  ~TableLock() { LOCK_leave(l); }
};

// The pointer is good only while the table lock is held, as adding or removing a handler moves the
// entries.
Handler *find(uint32_t message)
{
  Handler *end = wm.table + wm.count;
  Handler *h = std::lower_bound(wm.table, end, message,
                                [](const Handler &a, uint32_t m) { return a.message < m; });
  // The search stops at the first entry not below the message, so equality is still to be checked:
  // with 5, 20 and 26 in the table, 21 lands on 26 and gives null.
  return h != end && h->message == message ? h : nullptr;
}

void sort_table()
{
  std::sort(wm.table, wm.table + wm.count, [](const Handler &a, const Handler &b) { return a.message < b.message; });
}

// One message through the table; the default handling does nothing.
intptr_t dispatch(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
  // Held while the handler runs, so another thread can't change the table under it.
  TableLock g;
  intptr_t result = 0;
  Handler *h = find(message);
  // A nonzero return means the handler took the message and its result counts; after a zero return
  // the result is dropped.
  if (h && h->fn && h->fn(&GRAPH_context, GRAPH_context.window, message, wparam, lparam, &result))
    return result;
  return 0;
}

// The window's own translation into characters: a key-down of a key that is
// not special becomes a character message at once, with the modifiers held
// now.
void deliver(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
  dispatch(message, wparam, lparam);
  // Bits 16 to 22 hold the scan code and bit 24 marks an extended key, which adds 0x80: lparam
  // 0x01480001 gives 0x48 + 0x80 = 0xC8.
  const int code = int((lparam >> 16) & 0x7F) | ((lparam >> 24) & 1 ? 0x80 : 0);
  if ((message == HOST_MSG_KEYDOWN || message == HOST_MSG_SYSKEYDOWN) && !GRAPH_rawkeys() &&
      !graph_specialkey(code))
    if (int c = graph_translatekey(code))
      dispatch(HOST_MSG_CHAR, uintptr_t(c), lparam);
}

void sink(uint32_t message, uintptr_t wparam, intptr_t lparam) { deliver(message, wparam, lparam); }

int quit_task(int, int)
{
  WINDOW_unset();
  SYNCTASK_remove(quit_task);
  SYS_exit();
}


void read_position()
{
  // A full-screen window is taken to sit at the origin, so the host isn't asked.
  if (GRAPH_context.fullscreen) {
    GRAPH_context.x = GRAPH_context.y = 0;
    return;
  }
  HOST_windowposition(GRAPH_context.window, &GRAPH_context.x, &GRAPH_context.y);
}

intptr_t on_activateapp(void *, void *, uint32_t, uintptr_t wparam, intptr_t, intptr_t *)
{
  wm.appactive.store(wparam ? 1 : 0);
  return 0;
}

intptr_t on_activate(void *, void *, uint32_t, uintptr_t wparam, intptr_t, intptr_t *)
{
  // The low word tells active from inactive and the high word is nonzero when minimised:
  // 0x00010001 is active but minimised, and is treated as a loss of focus.
  const bool active = (wparam & 0xFFFF) != 0, minimised = (wparam >> 16) != 0;
  if (active && !minimised)
    return 0; // the keyboard hook of other systems: nothing to install here
  GRAPH_clearkeydown();
  HOST_showcursor(true);
  return 0;
}

intptr_t on_moveorsize(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
  // The window may still be null here, because GRAPH_init stores it only after the host has
  // created it.
  if (!GRAPH_context.fullscreen && GRAPH_context.window) {
    read_position();
    graph_notifychange();
  }
  return 0;
}

intptr_t on_close(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
  // Only noted here; GRAPH_pump runs the quit callback or queues quit_task after the remaining
  // messages.
  wm.quitposted = true;
  return 1;
}

intptr_t on_paint(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
  if (GRAPH_context.fullscreen) {
    HOST_windowraise(GRAPH_context.window);
    // Nothing is done under the lock: entering and leaving it just waits until its current holder
    // is finished.
    LOCK_enter(GRAPH_displaylock());
    LOCK_leave(GRAPH_displaylock());
  } else {
    graph_notifychange();
  }
  return 1;
}

intptr_t on_erase(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *) { return GRAPH_context.fullscreen; }

intptr_t on_settingchange(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
  // The screen saver stays off for a full-screen window, whatever changed.
  if (GRAPH_context.fullscreen && wm.inhibited)
    HOST_inhibitscreensaver(true);
  return 0;
}

intptr_t on_syscommand(void *, void *, uint32_t, uintptr_t wparam, intptr_t, intptr_t *)
{
  // The low four bits are not part of the command, so 0xF063 counts as 0xF060.
  switch (wparam & 0xFFF0) {
  case 0xF020: // minimise
  case 0xF030: // maximise
  case 0xF060: // close
  case 0xF120: // restore
    return 0;
  default:
    return GRAPH_context.fullscreen ? 1 : 0;
  }
}

intptr_t on_closerequest(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
  wm.closerequest = true;
  return 1;
}

intptr_t on_mousedown(void *, void *, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t *)
{
  // The casts to 16 bits keep the sign, so positions left of or above the window stay negative:
  // lparam 0x0005FFFE is x -2, y 5.
  CURSOR_update(int16_t(lparam & 0xFFFF), int16_t((lparam >> 16) & 0xFFFF), int(wparam & 7), 1);
  return 0;
}

// Also serves mouse movement, which passes the buttons held but, like a release, no press.
intptr_t on_mouseup(void *, void *, uint32_t, uintptr_t wparam, intptr_t lparam, intptr_t *)
{
  CURSOR_update(int16_t(lparam & 0xFFFF), int16_t((lparam >> 16) & 0xFFFF), int(wparam & 7), 0);
  return 0;
}

void pump_hook()
{
  if (SYS_ismainthread())
    GRAPH_pump();
}

// The end of the message loop: the close request destroys the window.
void destroy_window()
{
  wm.closerequest = false;
  // The display is released first, while the context still names its window.
  if (GRAPH_context.ddraw && GRAPH_context.modes)
    DDRAW_release(&GRAPH_context);
  void *w = GRAPH_context.window;
  // Cleared before the host destroys the window, so a message raised meanwhile finds no window and
  // GRAPH_postmessage turns new ones away.
  GRAPH_context.window = nullptr;
  HOST_windowdestroy(w);
}

} // namespace

void graph_notifychange()
{
  // Loaded once, so a callback cleared by another thread between the test and the call can't lead
  // to a null call.
  if (void (*fn)() = wm.changecallback.load())
    fn();
}

SyncLock *GRAPH_msglock() { return wm.msglock.load(); }

SyncLock *GRAPH_createmsglock()
{
  if (SyncLock *l = wm.msglock.load())
    return l;
  std::lock_guard<std::mutex> g(wm.createguard);
  // Tested again under the guard, since another thread may have created the lock while this one
  // waited.
  if (!wm.msglock.load())
    wm.msglock.store(LOCK_create());
  graph_setupinput();
  return wm.msglock.load();
}

void graph_setupinput()
{
  static std::once_flag once;
  std::call_once(once, [] {
    // The lock must be stored before TableLock is used: its constructor calls GRAPH_createmsglock,
    // which would otherwise come back into this call_once and hang.
    wm.msglock.store(wm.msglock.load() ? wm.msglock.load() : LOCK_create());
    TableLock g;
    GRAPH_setmsghandler(HOST_MSG_ACTIVATEAPP, on_activateapp);
    GRAPH_setmsghandler(HOST_MSG_ACTIVATE, on_activate);
    GRAPH_setmsghandler(HOST_MSG_MOVE, on_moveorsize);
    GRAPH_setmsghandler(HOST_MSG_SIZE, on_moveorsize);
    GRAPH_setmsghandler(HOST_MSG_CLOSE, on_close);
    GRAPH_setmsghandler(HOST_MSG_PAINT, on_paint);
    GRAPH_setmsghandler(20, on_erase);
    GRAPH_setmsghandler(26, on_settingchange);
    GRAPH_setmsghandler(274, on_syscommand);
    GRAPH_setmsghandler(GRAPH_MSG_CLOSEREQUEST, on_closerequest);
    for (uint32_t m : {HOST_MSG_LBUTTONDOWN, HOST_MSG_MBUTTONDOWN, HOST_MSG_RBUTTONDOWN, HOST_MSG_LBUTTONDBLCLK,
                       HOST_MSG_MBUTTONDBLCLK, HOST_MSG_RBUTTONDBLCLK})
      GRAPH_setmsghandler(m, on_mousedown);
    for (uint32_t m : {HOST_MSG_LBUTTONUP, HOST_MSG_MBUTTONUP, HOST_MSG_RBUTTONUP, HOST_MSG_MOUSEMOVE})
      GRAPH_setmsghandler(m, on_mouseup);
    graph_installkeyhandlers();
    HOST_setmessagesink(sink);
    SYNCTASK_pumphook.store(pump_hook);
  });
}

void *GRAPH_init(int width, int height, int fullscreen)
{
  GRAPH_createmsglock();
  wm.registrations++;
  wm.appactive.store(1);
  GRAPH_context.width = width;
  GRAPH_context.height = height;
  GRAPH_context.fullscreen = fullscreen ? 1 : 0;
  void *w = HOST_windowcreate("TAVO 2000", width, height, fullscreen != 0, (GRAPH_settings.flags & 0x20) != 0);
  if (!w) {
    wm.registrations--;
    return nullptr;
  }
  // Asks the host which mode the window really got, as the choices below depend on it and not on
  // the request.
  GRAPH_context.fullscreen = HOST_windowfullscreen(w) ? 1 : 0;
  GRAPH_context.window = w;
  // Flags left over from an earlier window would make the first pump close or quit the new one.
  wm.closerequest = false;
  wm.quitposted = false;
  // The cursor shape goes, the Caps Lock state starts clear and the lock
  // keys are switched off.
  HOST_showcursor(false);
  KEY_clearcapslock();
  KEY_setlock(0, 0);
  KEY_setlock(1, 0);
  KEY_setlock(2, 0);
  if (GRAPH_context.fullscreen) {
    HOST_windowraise(w);
    HOST_inhibitscreensaver(true);
    wm.inhibited = true;
  } else {
    // A framed window leaves the screen saver to the desktop.
    HOST_inhibitscreensaver(false);
    HOST_windowraise(w);
    GRAPH_centrewindow(width, height);
  }
  read_position();
  wm.appactive.store(1);
  return w;
}

void GRAPH_close()
{
  if (GRAPH_context.window) {
    if (wm.inhibited) {
      HOST_inhibitscreensaver(false);
      wm.inhibited = false;
    }
    // The window goes at the next turn of its loop, run here; inside a
    // handler (the loop already running) it goes at once. Elsewhere than
    // on the window's thread the next pump closes it.
    if (GRAPH_iswindowthread() && wm.pumping) {
      destroy_window();
    } else {
      GRAPH_postmessage(GRAPH_MSG_CLOSEREQUEST, 0, 0, 0);
      GRAPH_pump();
    }
  }
  if (wm.registrations > 0)
    wm.registrations--;
}

void *GRAPH_gethwnd() { return GRAPH_context.window; }

// Adds, replaces or, with a null handler, removes an entry. Returns 0 when the table is full or
// there was nothing to remove.
int GRAPH_setmsghandler(uint32_t message, GraphMsgHandler handler)
{
  TableLock g;
  Handler *h = find(message);
  if (h && handler) {
    h->fn = handler;
    return 1;
  }
  if (h) {
    // The largest number sorts the entry to the end, where lowering count drops it: 5, 20, 26
    // without 20 becomes 5, 26, max with count 2. The sort must come before count is lowered.
    h->message = UINT32_MAX;
    sort_table();
    wm.count--;
    return 1;
  }
  if (!handler || wm.count >= GRAPH_MAX_HANDLERS)
    return 0;
  wm.table[wm.count++] = Handler{message, handler};
  sort_table();
  return 1;
}

GraphMsgHandler GRAPH_getmsghandler(uint32_t message)
{
  TableLock g;
  Handler *h = find(message);
  return h ? h->fn : nullptr;
}

// Note that lparam comes before wparam here, the reverse of deliver. A send from another thread is
// queued like a post and doesn't wait for the handler; without a window the message is dropped and
// 0 returned.
int GRAPH_postmessage(uint32_t message, intptr_t lparam, uintptr_t wparam, int send)
{
  if (!GRAPH_context.window)
    return 0;
  if (send && GRAPH_iswindowthread()) {
    deliver(message, wparam, lparam);
    return 1;
  }
  std::lock_guard<std::mutex> g(wm.postguard);
  wm.posted.push_back(Posted{message, wparam, lparam});
  return 1;
}

int GRAPH_iswindowthread() { return SYS_ismainthread() ? 1 : 0; }

int GRAPH_pump()
{
  if (!GRAPH_iswindowthread() || wm.pumping)
    return 0;
  wm.pumping++;
  int n = HOST_inputpump();
  // Handlers may post more messages, so batches are taken until the queue is found empty.
  for (;;) {
    std::vector<Posted> batch;
    {
      std::lock_guard<std::mutex> g(wm.postguard);
      // Swapping frees the guard before handlers run; a handler that posts would otherwise lock
      // the same mutex twice.
      batch.swap(wm.posted);
    }
    if (batch.empty())
      break;
    for (const Posted &p : batch) {
      deliver(p.message, p.wparam, p.lparam);
      n++;
    }
  }
  if (wm.quitposted) {
    wm.quitposted = false;
    if (wm.quitcallback)
      wm.quitcallback();
    else
      SYNCTASK_add(quit_task, 1, 10);
  }
  // The window is tested again because the quit callback may already have closed it; pumping is
  // still set then, so GRAPH_close destroys it at once.
  if (wm.closerequest && GRAPH_context.window)
    destroy_window();
  if (GRAPH_context.window && GRAPH_context.fullscreen) {
    if (wm.appactive.load()) {
      if (!SYS_driverlocked())
        HOST_showcursor(false);
    } else if (!HOST_windowminimised(GRAPH_context.window)) {
      HOST_windowraise(GRAPH_context.window);
    }
  }
  wm.pumping--;
  return n;
}

void GRAPH_placewindow(int x, int y, int width, int height)
{
  void *w = GRAPH_context.window;
  if (!w)
    return;
  if (width == 0 || height == 0)
    HOST_windowsize(w, &width, &height);
  // A position counts only when both parts are nonzero; otherwise -1, -1 goes to the host, which
  // is how GRAPH_centrewindow asks for the centre.
  if (x && y)
    HOST_windowplace(w, x, y, width, height);
  else
    HOST_windowplace(w, -1, -1, width, height);
  read_position();
  // The size is read back, as the host may not have granted what was asked.
  HOST_windowsize(w, &GRAPH_context.width, &GRAPH_context.height);
}

void GRAPH_centrewindow(int width, int height) { GRAPH_placewindow(0, 0, width, height); }

void GRAPH_fullwindow()
{
  int w = 0, h = 0;
  HOST_windowdesktop(&w, &h);
  GRAPH_placewindow(0, 0, w, h);
}

void GRAPH_setcursorpos(DisplayContext *, int x, int y)
{
  HOST_warpmouse(x, y);
  HOST_showcursor(false);
}

void GRAPH_getclientsize(int *width, int *height) { HOST_windowsize(GRAPH_context.window, width, height); }
void GRAPH_showwindow(int show) { HOST_windowshow(GRAPH_context.window, show != 0); }
void GRAPH_foreground() { HOST_windowraise(GRAPH_context.window); }
void GRAPH_setquitcallback(void (*fn)()) { wm.quitcallback = fn; }
int GRAPH_appactive() { return wm.appactive.load(); }
void GRAPH_setchangecallback(void (*fn)()) { wm.changecallback.store(fn); }
