// The match settings' old header name, kept only so that work begun before
// the rename still builds; include matchsettings.h.
#pragma once
#include "pc/source/match/matchsettings.h"
