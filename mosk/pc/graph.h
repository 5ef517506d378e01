// The game window, its message handlers and keyboard, and the display opened
// through the rasterizer driver.
//
// The window is served by the thread that pumps its events, which is the
// main thread: SYNCTASK_poll and every library wait pump it (GRAPH_pump), so
// handlers run on the main thread, one at a time, under the message-table
// lock. Messages posted from other threads wait for the next pump. The
// display lock is re-entrant, so pumping while holding it is safe.
//
// Window messages keep their Windows numbers (see HOST_MSG_ in
// host/host_input.h); 0x466 asks the window to close.
#pragma once
#include <cstdint>

struct SyncLock;

// The one display context of the library.
struct DisplayContext {
  void *window;       // null while there is no window
  uint8_t fullscreen; // 1 a desktop-sized window, 0 framed
  int32_t width, height;
  int32_t x, y;       // screen position of the client area (0, 0 full screen)
  // The DirectDraw part: the object a driver handed over and its change
  // counter, the palette and its dirty range, the mode list.
  void *ddraw;
  int32_t ddrawchanges;
  void *ddrawpalette;
  uint32_t palette[256];
  int16_t dirtyfirst, dirtylast;
  void *modes;
  int32_t nmodes;
  int32_t lasterror;
};
extern DisplayContext GRAPH_context;

// handler(display context, window, message, wparam, lparam, result) ->
// nonzero when handled (the window answers *result), 0 for default handling.
using GraphMsgHandler = intptr_t (*)(void *context, void *window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam, intptr_t *result);

enum : uint32_t { GRAPH_MSG_CLOSEREQUEST = 0x466 };
enum { GRAPH_MAX_HANDLERS = 128 };

// Window (the game window and its message loop).
void *GRAPH_init(int width, int height, int fullscreen);
void GRAPH_close();
void *GRAPH_gethwnd();
int GRAPH_setmsghandler(uint32_t message, GraphMsgHandler handler);
GraphMsgHandler GRAPH_getmsghandler(uint32_t message);
// Posts a message to the window (send nonzero on the window's thread: runs
// it at once). 1 when it went out, 0 without a window.
int GRAPH_postmessage(uint32_t message, intptr_t lparam, uintptr_t wparam, int send);
void GRAPH_placewindow(int x, int y, int width, int height);
void GRAPH_centrewindow(int width, int height);
void GRAPH_fullwindow();
void GRAPH_setcursorpos(DisplayContext *context, int x, int y);
void GRAPH_getclientsize(int *width, int *height);
void GRAPH_showwindow(int show);
void GRAPH_foreground();
// Replaces the quit task that a close of the window adds (null: the task).
void GRAPH_setquitcallback(void (*fn)());
// The app-active flag.
int GRAPH_appactive();
// The window-change callback (the movie display and the paint handler).
void GRAPH_setchangecallback(void (*fn)());
// Runs the message loop once: the host's events and the posted messages.
// Window thread only (elsewhere it does nothing); returns the messages run.
int GRAPH_pump();
int GRAPH_iswindowthread();
// The message-table lock (the cursor shares it); null before it exists.
SyncLock *GRAPH_msglock();
SyncLock *GRAPH_createmsglock();

// Keyboard (the ring of keys and the key-down table the key handlers fill).
using GraphKeyHook = int (*)(int modifier, int key);
int GRAPH_getkey();
int GRAPH_peekkey();
void GRAPH_setkeybufsize(int n);
void GRAPH_setkeyhook(int trapalt, GraphKeyHook callback);
void GRAPH_removekeyhook();
// The raw-key flag: key-downs enter the ring as scan codes, translated when
// read, and no key is special.
void GRAPH_setrawkeys(int raw);
int GRAPH_rawkeys();
// The key-down table: nonzero while the key (scan code & 127) is held.
int GRAPH_keydown(int scancode);
void GRAPH_clearkeydown();

// Display (opened through the rasterizer driver).
struct DisplaySettings {
  int32_t mode; // the driver's 1-based mode number, 0 while none is set
  int32_t width, height;
  int32_t bits;
  int32_t flags; // bit 0 full screen, bit 5 resizable frame, bit 7 DirectDraw emulation
  int32_t pages;
};
extern DisplaySettings GRAPH_settings;
int GRAPH_setdisplay(int width, int height, int bits, int pages, int depthrequest);
int GRAPH_choosemode(int width, int height, int bits, int pages, int depthkind);
int GRAPH_scoremode(int mode, int width, int height, int bits, int pages, int depthkind);
int GRAPH_opendisplay(int windowed);
int GRAPH_closedisplay(int closewindow);
void GRAPH_shutdowndisplay();
int SYS_driverlocked();
// The display lock (created on first use, never freed).
SyncLock *GRAPH_displaylock();
// The current display size (the mode's size; tests and tools set it).
int GRAPH_displaywidth();
int GRAPH_displayheight();
void GRAPH_setdisplaysize(int width, int height);
// Tests: back to the state before the first display (closes what is open).
void GRAPH_resetdisplay();
