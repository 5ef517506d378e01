// The 3D backdrops setting.
#pragma once
#include <cstdint>

#include "pc/source/fe/fescene3d.h"

int FE3DbackdropsOn();
void FE3DsetBackdrops(int on);
