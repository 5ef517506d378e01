// The players' models at five levels of detail and their three shadow
// models, made procedurally on the match skeleton: tapered limbs, a torso
// with shorts, a head with ten hair styles, short and long sleeves, open and
// closed hands and (at the highest level) the referee's cards. Every part
// carries the material its kit texture is bound to, with a flat colour that
// reads as a footballer when no texture is bound.
#pragma once
#include "tools/t3dwrite/t3dwrite.h"

// Level 0 "sl" .. 4 "sh". 24 bones: 14 body bones, then 10 face bones.
T3wModel PM_playerModel(int level);
// Shadow model 0 (levels 0 and 1), 1 (level 2), 2 (levels 3 and 4): the
// same body in one flat material, drawn flattened onto the ground.
T3wModel PM_shadowModel(int shadow);
// Triangle budget of each level.
int PM_triangleLimit(int level);
