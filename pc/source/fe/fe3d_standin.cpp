// The 3D backdrops setting; see the header.
#include "pc/source/fe/fe3d_standin.h"

#include "pc/source/data/kqdbrec.h"

namespace {
struct {
  int backdrops;
} s;
} // namespace

int FE3DbackdropsOn() { return s.backdrops; }
void FE3DsetBackdrops(int on) { s.backdrops = on ? 1 : 0; }
