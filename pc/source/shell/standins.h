// Stand-ins for neighbouring services the shell calls before they exist:
// small recording versions of the display objects' title archive, replaced
// by the front-end presentation (subsystem 11). The software-driver switch
// below is no stand-in: a test's way to set the real display's driver class.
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
