// Stand-ins for the graphics platform and the 3D engine's display calls that
// the display modes, the program's start-up and shutdown and the activation
// hook use before the window, font, texture, zone and engine modules exist:
// no window is opened and nothing is drawn. The window's message handlers are
// kept in a table and a sent message runs its handler at once on the sending
// thread (there is no window thread yet). Each call is noted in the start-up
// log where the start-up order names it.
#pragma once
#include <cstdint>

using GraphMsgHandler = intptr_t (*)(void *user, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                     intptr_t *result);

GraphMsgHandler GRAPH_getmsghandler(uint32_t message);
void GRAPH_setmsghandler(uint32_t message, GraphMsgHandler handler);
void *GRAPH_gethwnd();
intptr_t GRAPH_sendmessage(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int GRAPH_iswindowthread();
// Tests: while held, a sent message is not run (a window thread that does not
// answer) and the send returns 0.
void GRAPH_standinHoldMessages(bool hold);
void GRAPH_setkeyhook(int on, void *callback);
void GRAPH_close();
int SYS_setenv(const char *assignment);
void FONT_setdriver(int driver);
void FONT_initsystem();
void ZONE_init(int zones, void (*callback)());
void DTEX_reset();

void T3D_openEngine();
void T3D_closeEngine();
void T3D_closeDisplay();
int T3D_resetDisplayMode(int width, int height, int depth, int pages, int depthBuffer, int fullScreen);
void T3D_resetRenderStates();
// The mode last set through T3D_resetDisplayMode (tests).
void T3D_lastMode(int *width, int *height, int *depth, int *depthBuffer);
