// Stand-ins, until the 3D engine and the front-end presentation
// (subsystems 7 and 11) exist, for the texture and font calls the loading
// screens make: releasing and preparing texture memory, the display fonts,
// and the soft font's colour. Texts are
// not drawn but noted in the loading trace ("text font x y text").
#pragma once
#include <cstdint>

void T3D_releaseTextures();
void T3D_prepareTextures();
void DISPOBJloadFonts();
void DISPOBJfreeFonts();
void DISPOBJdrawText(int font, int x, int y, const char *text);
// Whether the display fonts are loaded (tests).
int LoadingStandin_fontsLoaded();
