// Stand-in for the front end's frame until the front-end presentation
// (subsystem 11) draws its screens: the engine's display calls themselves
// are the 3D engine's (pc/source/t3d/t3d.h, included here for the callers).
#pragma once
#include <cstdint>

#include "pc/source/t3d/t3d.h"

// One frame of a screen not drawn yet: the hidden page cleared and shown,
// then a wait for the next timer tick (the window's events are pumped while
// it waits). Nothing while no display mode is set.
void T3D_showClearedFrame();
