// Stand-ins for the services the program's start-up, main loops and shutdown
// call before their own modules exist: the sound request manager and audio
// (subsystem 9), chat
// lines (subsystem 14) and highlight files (subsystem 8); the tournament
// front end is its own module, included for the spine. Each does the
// least the spine needs; the ones the start-up order names note themselves
// in the start-up log.
#pragma once
#include "pc/source/data/fetm.h"
#include "pc/source/match/loading.h"

#include <cstdint>

// The front-end screen globals: the real module.
#include "pc/source/fe/fescglob.h"

void SRM_init();
void SRM_shutdown();
void Audio_setHeapSize(int32_t bytes);
void Audio_init();
void Audio_shutdown();
void FECHATopen();
void FECHATclose();
void Highlight_scanFiles();
void fesc82_syncHostSettings();
