// Stand-in for the front-end pointer of the display objects until the
// display set-up (subsystem 11) exists: the display's pointer offset. The conversions
// between screen pixels and the virtual space are the display objects' own
// (pc/source/fe/dispcoord.h).
#pragma once

#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/scrscale.h"

// The pointer offset chosen by the display, (0, 0) or (3, 4).
void DISPOBJgetPointerOffset(int *x, int *y);
void DISPOBJsetPointerOffset(int x, int y);
