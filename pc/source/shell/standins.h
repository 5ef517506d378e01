// The software-driver switch below is no stand-in: a test's way to set the
// real display's driver class. The title archive is the display set-up's
// (pc/source/fe/dispsetup.h, included here for the shell's callers).
#pragma once
#include <cstdint>

#include "pc/source/fe/dispsetup.h"

// The display's driver class (display.h) set directly (tests).
void STANDIN_setsoftwaredriver(int software);
