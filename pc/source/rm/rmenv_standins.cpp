// Stand-ins until the stadium module: the environment's calls into it do
// nothing, and the stadium is never the detailed one (so the daylight fade
// does not run). Stand-in until the front end's 3D backdrop: its sky number
// is 0.
#include "pc/source/rm/rmmodules.h"

void Stadium_open(int, int) {}
void Stadium_close() {}
void Stadium_setColourSets(int, int) {}
void Stadium_setDayNightLevel(float) {}
int Stadium_isDetailed() { return 0; }
int FESCENEgetSkyNumber() { return 0; }
