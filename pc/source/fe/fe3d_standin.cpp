// Stand-ins for the front end's 3D content; see the header.
#include "pc/source/fe/fe3d_standin.h"

#include "pc/source/data/kqdbrec.h"

namespace {
struct {
  int backdrops;
  int curveManager;
} s;
} // namespace

void *CURVEcreateManager() { return &s.curveManager; }
Dispobj *CURVEopen(void *, int, int, uint32_t) { return nullptr; }
void CURVEfreeManager(void *) {}


int FE3DbackdropsOn() { return s.backdrops; }
void FE3DsetBackdrops(int on) { s.backdrops = on ? 1 : 0; }
