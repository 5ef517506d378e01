// Stand-ins for the display, chat and controller
// services of the input tick.
#include "pc/source/shell/feinput_standins.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"

#include <algorithm>
#include <cstring>


void FEINPUT_standinReset() {}
