// Stand-ins, until the front-end presentation (subsystem 11) exists, for
// the font calls the loading screens make: the display fonts. Texts are
// not drawn but noted in the loading trace ("text font x y text").
#pragma once
#include <cstdint>

#include "pc/source/t3d/t3d.h"

void DISPOBJloadFonts();
void DISPOBJfreeFonts();
void DISPOBJdrawText(int font, int x, int y, const char *text);
// Whether the display fonts are loaded (tests).
int LoadingStandin_fontsLoaded();
