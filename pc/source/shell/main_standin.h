// Stand-ins for the services the program's start-up, main loops and shutdown
// call before their own modules exist: chat lines (subsystem 14); the tournament
// front end is its own module, included for the spine. Each does the
// least the spine needs; the ones the start-up order names note themselves
// in the start-up log.
#pragma once
#include "pc/source/data/fetm.h"
#include "pc/source/match/loading.h"
// The sound request manager and the audio start-up are the real modules.
#include "pc/source/audio/audio.h"
#include "pc/source/audio/srm.h"
// The front-end screen globals: the real module.
#include "pc/source/fe/fescglob.h"

#include <cstdint>

// Chat: the real module.
#include "pc/source/comm/fechat.h"
// The host settings exchange: the real module.
#include "pc/source/fe/fesc82.h"
