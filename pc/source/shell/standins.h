// Stand-ins for neighbouring services the shell calls before they exist:
// small recording versions, each replaced when its own module is built.
#pragma once
#include <cstdint>

// Title archive of the display objects: remembers what was opened and closed.
void DISPOBJcloseTitleArchive();
void DISPOBJopenTitleArchive(int language);
// A log of the calls: 'c' and '0'+the options language for a close,
// '0'+language for an open.
const char *STANDIN_titlelog();
void STANDIN_titlelogclear();

// The display's driver class (display.h) set directly (tests).
void STANDIN_setsoftwaredriver(int software);
