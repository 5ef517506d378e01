// Stand-in for the virtual coordinates and the front-end pointer of the
// display objects, until the front-end presentation (subsystem 11) exists: the
// conversions between screen pixels and the 928 x 768 virtual space, the
// pointer's shown flag and the display's pointer offset.
#pragma once

#include "pc/source/shell/dispobj.h"
#include "pc/source/shell/scrscale.h"

float DISPOBJscreenToVirtualX(float x);
float DISPOBJscreenToVirtualY(float y);
// The pointer offset chosen by the display, (0, 0) or (3, 4).
void DISPOBJgetPointerOffset(int *x, int *y);
void DISPOBJsetPointerOffset(int x, int y);
