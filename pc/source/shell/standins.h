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

// The game set-up block and the match settings block. The game mode is one
// word for the whole program, kept in the tournament globals
// (FETMglobals()->gameMode); the set-up block has no copy of its own.
struct StandinGameSetup {
  uint8_t bytes[256];
  uint8_t setupflag;
};
struct StandinMatchSettings {
  uint8_t bytes[512];
  int32_t startfield; // the field that the reset sets to 1
};
extern StandinGameSetup FEgameSetup;
extern StandinMatchSettings FEmatchSettings;
