// Stand-in until the curve slideshow exists (with the curve bar's screens):
// its manager answers "no content" (no display object), so the objects that
// would show it show their still or nothing. The 3D backdrops setting is
// kept here.
#pragma once
#include <cstdint>

#include "pc/source/fe/fescene3d.h"

struct Dispobj;

// The curve slideshow: manager made, no curve content.
void *CURVEcreateManager();
Dispobj *CURVEopen(void *manager, int kind, int flags, uint32_t objectId);
void CURVEfreeManager(void *manager);


int FE3DbackdropsOn();
void FE3DsetBackdrops(int on);
