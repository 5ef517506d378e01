// Stand-in until the render detail settings land: the one detail value the
// front end reads. The palette, render-state and texture calls the front end
// makes are the 3D engine's own (pal8.h, t3d.h), included here for its users.
#pragma once
#include <cstdint>

#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"

// The render-detail block's first setting (the 8-bit back-end fill reads it).
int Render_detailFirstSetting();
