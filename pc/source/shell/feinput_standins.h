// Stand-ins for the services the input tick, the message box and the curve
// bar call before their own modules exist: nothing for now. Each keeps the least state its callers need; tests
// set it.
#pragma once

#include <cstdint>

#include "pc/source/fe/dispcoord.h"

// Chat entry: the real module.
#include "pc/source/comm/fechat.h"
// Controller sides in a linked game: the real module.
#include "pc/source/comm/fecontrl.h"
// Screen globals: the real module (a second team-management team).
#include "pc/source/fe/fescglob.h"

void FEINPUT_standinReset();
