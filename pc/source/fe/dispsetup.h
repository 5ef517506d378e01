// The front end's display set-up: the four display fonts, loaded once for
// the front end, the in-match menus and the loading screens. Fonts 0 and 1
// are the smaller faces on screens narrower than 640 pixels.
#pragma once
#include <cstdint>

struct Font;

enum { DISPOBJ_FONTS = 4 };

// Opens the display objects around a run of the screen system: chooses
// texture or 2D mode from the rasterizer driver, makes the lists, loads the
// display fonts. Counted: a nested open starts again with no objects, only
// the last shutdown frees.
void DISPOBJinit();
void DISPOBJshutdown();
int DISPOBJusers();
// The picture format of texture mode (7 ARGB 4444, 6 ARGB 8888), 0 in 2D mode.
int DISPOBJtextureFormat();

// The title archive of a language ("e_title.viv" .. "d_title.viv" in
// data\cmn\fe\fsh\), registered once until closed; language -1 is the one
// set in the options. Language 1 has none: only its folder is searched.
// Closing unregisters the archive that was opened.
void DISPOBJopenTitleArchive(int language = -1);
void DISPOBJcloseTitleArchive();
// The title archive registered now (null when none), whether one is open.
const char *DISPOBJtitleArchive();
int DISPOBJtitleArchiveOpen();
// A log of the calls (tests): 'c' and '0'+the options language for a close,
// '0'+language for an open.
const char *DISPOBJtitleArchiveTrace();
void DISPOBJtitleArchiveTraceClear();

// The version line ("Version F01, built on ... at ...") in display font 0 at
// pixel (300, 300) while switched on; off at every open.
void DISPOBJdrawVersion();
int DISPOBJtoggleVersion();

void DISPOBJloadFonts();
void DISPOBJfreeFonts();
// A display font (null when not loaded or its file was refused).
Font *DISPOBJgetFont(int index);
// The file of display font index for the current screen width.
const char *DISPOBJfontFile(int index);
int DISPOBJfontsLoaded();
