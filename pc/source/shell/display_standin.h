// Stand-ins for the 3D engine's (subsystem 7, which replaces them)
// display calls that the display modes, the program's start-up and shutdown
// use before that engine exists. The engine's display calls open the
// display through the library (the first mode through GRAPH_setdisplay,
// later ones through the driver), clear and flip every page, and show the
// front end's frames as cleared pages. Each call is noted in the start-up log
// where the start-up order names it.
#pragma once
#include <cstdint>

void T3D_openEngine();
void T3D_closeEngine();
int T3D_closeDisplay();
int T3D_resetDisplayMode(int width, int height, int depth, int pages, int depthBuffer, int fullScreen);
void T3D_resetRenderStates();
// One frame of a screen not drawn yet: the hidden page cleared and shown,
// then a wait for the next timer tick (the window's events are pumped while
// it waits). Nothing while no display mode is set.
void T3D_showClearedFrame();
// The mode last set through T3D_resetDisplayMode (tests).
void T3D_lastMode(int *width, int *height, int *depth, int *depthBuffer);
