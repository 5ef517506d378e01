/*
 * Passes the software-driver switch straight on to the display module.
 */
#include "pc/source/shell/standins.h"
#include "pc/source/shell/display.h"

void STANDIN_setsoftwaredriver(int s) { SYSsetSoftwareDriver(s); }
