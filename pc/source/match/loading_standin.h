// Stand-in, until the front end's text objects exist, for the text call the
// loading screens make: texts are not drawn but noted in the loading trace
// ("text font x y text"). The display fonts are the front end's own.
#pragma once
#include <cstdint>

#include "pc/source/t3d/t3d.h"

#include "pc/source/fe/dispsetup.h"

void DISPOBJdrawText(int font, int x, int y, const char *text);
