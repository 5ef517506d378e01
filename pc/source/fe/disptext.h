// Text display objects: a string in one of the four display fonts, on one
// line or wrapped to a width, kept as font meshes rebuilt only when the
// text, the font or the pixel place changed. Also measuring. Main thread
// only.
#pragma once
#include "pc/source/fe/dispobj.h"

Dispobj *DISPOBJcreateText(const char *text, float x, float y);
void DISPOBJsetText(Dispobj *object, const char *text);
// Width in virtual units of the characters from .. to - 1.
float DISPOBJmeasureSubstring(int font, const char *text, int from, int to);
// A text's extent in pixels in a display font (either out may be null).
// Without the display fonts (tests of the screens) a character measures a
// fixed 8 x 16.
void DISPOBJmeasureText(int font, const char *text, float *width, float *height);
// Draws a text at once at a pixel place in a display font (the loading
// screens, the version line); the debug text takes font 0.
void DISPOBJdrawText(int font, const char *text, int x, int y);
void DISPOBJdrawDebugText(const char *text, int x, int y);
// Lines of the last wrapped build of a text object (tests).
int DISPOBJtextLineCount(const Dispobj *object);
