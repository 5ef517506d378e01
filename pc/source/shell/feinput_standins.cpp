// Stand-ins for the display, chat, controller and screen-global
// services of the input tick.
#include "pc/source/shell/feinput_standins.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/shell/fe3d_standin.h"

#include <algorithm>
#include <cstring>

namespace {
struct {
  int secondTeam = 1;
} s_fi;
} // namespace

void FECHATcancelEntry() {}
int FECONTRL_findNetworkPad(uint32_t) { return -1; }
int FESCGLOB_has_second_team() { return s_fi.secondTeam; }
void FESCGLOB_set_has_second_team(int flag) { s_fi.secondTeam = flag; }

void FEINPUT_standinReset() { s_fi = {}; }
