// The front end's display set-up: the four display fonts, loaded once for
// the front end, the in-match menus and the loading screens. Fonts 0 and 1
// are the smaller faces on screens narrower than 640 pixels.
#pragma once
#include <cstdint>

struct Font;

enum { DISPOBJ_FONTS = 4 };

void DISPOBJloadFonts();
void DISPOBJfreeFonts();
// A display font (null when not loaded or its file was refused).
Font *DISPOBJgetFont(int index);
// The file of display font index for the current screen width.
const char *DISPOBJfontFile(int index);
int DISPOBJfontsLoaded();
