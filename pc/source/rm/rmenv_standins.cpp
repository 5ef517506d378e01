// Stand-in until the front end's 3D backdrop: its sky number is 0.
#include "pc/source/rm/rmmodules.h"

int FESCENEgetSkyNumber() { return 0; }
