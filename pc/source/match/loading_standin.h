// Stand-ins, until the front-end presentation (subsystem 11) exists, for
// the font calls the loading screens make: the display fonts,
// the soft font's colour and the driver's drawing-window choice. Texts are
// not drawn but noted in the loading trace ("text font x y text").
#pragma once
#include <cstdint>

#include "pc/source/t3d/t3d.h"

void DISPOBJloadFonts();
void DISPOBJfreeFonts();
void DISPOBJdrawText(int font, int x, int y, const char *text);
void SOFTFONTsetColour(int32_t colour);
// Selects the driver's drawing window (2 the back page); 0 without a driver.
int PLOXEN_window(int page);
// Whether the display fonts are loaded (tests).
int LoadingStandin_fontsLoaded();
