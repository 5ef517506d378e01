// The deathmatch set-up: "SC40" enters national teams from the fixed list
// "BF00" (not entered -> human -> computer -> not entered, a mark "DM" 10+n
// per row) and chooses four or eight entrants in the popup list "BP00"; the
// entrant column is "TX10" and the seven objects after it, with the icons
// "dm00" and the seven after them. The entrants are kept between visits.
// Starting fills every empty slot with a computer team; a start with
// computer entrants only is refused.
#pragma once
#include <cstdint>

struct FEscreen;
struct FEobj;

int32_t SC40_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void fesc40_toggleEntrant(int teamId);
void fesc40_showTeam(FEobj *flag, int teamId);
void fesc40_showRank();
void fesc40_showListMarks();
void fesc40_drawEntrants();
void fesc40_saveEntrants();
void fesc40_restoreEntrants();
void fesc40_fillComputerEntrants();
// Set by the main menu: the next opening starts a new deathmatch.
void fesc40_setFirstVisit();
int fesc40_firstVisit();
